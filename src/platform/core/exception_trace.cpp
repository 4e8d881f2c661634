/*
 * Describes a caught failure for the debug log: the readable name of the thrown type takes the
 * place of a stack trace and follows the message that describe gives.
 */
#include "platform/core/exception_trace.h"

#include "platform/core/log.h"

#include <QDebug>

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <typeinfo>

namespace platform {

QString traceOf(const std::exception_ptr &error)
{
    if (!error)
        return QStringLiteral("no error");
    QString type = QStringLiteral("unknown type");
    try {
        std::rethrow_exception(error);
    } catch (...) {
        // The ABI names the current exception only while a handler runs, hence the rethrow above.
        if (const std::type_info *info = abi::__cxa_current_exception_type()) {
            int status = 0;
            // __cxa_demangle allocates with malloc, so std::free releases the buffer; if it fails,
            // the mangled name is used.
            const std::unique_ptr<char, void (*)(void *)> name(
                abi::__cxa_demangle(info->name(), nullptr, nullptr, &status), std::free);
            type = QString::fromUtf8(status == 0 && name ? name.get() : info->name());
        }
    }
    return QStringLiteral("no stack trace (exceptions carry none); thrown: ") + type;
}

void logFailureTraced(const QString &where, const std::exception_ptr &error)
{
    qDebug().noquote() << where + QStringLiteral(" failed: ") + describe(error) + QLatin1Char('\n') + traceOf(error);
}

} // namespace platform
