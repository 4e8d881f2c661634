/*
 * Answers two standard folder paths, each with a process-wide override: a setter stores its path
 * in a global string, and the matching getter asks QStandardPaths only while that string is empty.
 */
#include "platform/storage/standard_dirs.h"

#include <QStandardPaths>

namespace platform {

namespace {
QString g_support;
QString g_genericData;
} // namespace

QString StandardDirs::applicationSupport()
{
    return g_support.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) : g_support;
}

QString StandardDirs::genericData()
{
    return g_genericData.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
                                   : g_genericData;
}

void StandardDirs::setApplicationSupport(const QString &path) { g_support = path; }
void StandardDirs::setGenericData(const QString &path) { g_genericData = path; }

} // namespace platform
