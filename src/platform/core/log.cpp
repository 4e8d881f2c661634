/*
 * Writes debug lines through qDebug without its quoting, and turns a held exception into text by
 * rethrowing it and matching its type.
 */
#include "platform/core/log.h"

#include "platform/core/errors.h"

#include <QDebug>

namespace platform {

void log(const QString &component, const QString &message)
{
    qDebug().noquote() << QStringLiteral("[%1] %2").arg(component, message);
}

QString describe(const std::exception_ptr &error)
{
    if (!error)
        return QStringLiteral("no error");
    try {
        // The handlers go from the most derived type to the least: FileSystemException is also an
        // Exception, and matched there it would lose its path.
        std::rethrow_exception(error);
    } catch (const FileSystemException &e) {
        return e.path().isEmpty() ? e.message() : QStringLiteral("%1 (%2)").arg(e.message(), e.path());
    } catch (const Exception &e) {
        return e.message();
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

void logFailure(const QString &where, const std::exception_ptr &error)
{
    qDebug().noquote() << where + QStringLiteral(" failed: ") + describe(error);
}

} // namespace platform
