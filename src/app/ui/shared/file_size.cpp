/*
 * Turns byte counts into short size texts in steps of 1024, and wraps them in Unicode isolate
 * marks for use inside other text.
 */
#include "app/ui/shared/file_size.h"

#include <cmath>

namespace corvane {

QString formatFileSize(qint64 bytes)
{
    if (bytes < 1024)
        return QString::number(bytes) + QStringLiteral(" B");
    static const char *const units[] = {"KB", "MB", "GB", "TB"};
    double value = double(bytes);
    int unit = -1;
    // Stops at TB, the last unit, so 2048 TB stays "2048 TB". 1536 is divided once and gives "1.5
    // KB".
    while (value >= 1024 && unit + 1 < 4) {
        value /= 1024;
        ++unit;
    }
    const QString number = value < 10 ? QString::number(value, 'f', 1) : QString::number(std::round(value), 'f', 0);
    return number + QLatin1Char(' ') + QLatin1String(units[unit]);
}

QString fileSizeRun(qint64 bytes)
{
    // A size keeps its own order ("272 MB") inside a right-to-left sentence.
    return QChar(0x2068) + formatFileSize(bytes) + QChar(0x2069);
}

} // namespace corvane
