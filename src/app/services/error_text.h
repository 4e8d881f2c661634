#pragma once

#include "platform/core/errors.h"

#include <QString>

#include <exception>

namespace corvane {

// The text of any failure for a log line ("[Component] step failed: " + text).
inline QString errorText(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const platform::PlatformException &e) {
        return QStringLiteral("PlatformException(%1): %2").arg(e.code(), e.message());
    } catch (const platform::FileSystemException &e) {
        return QStringLiteral("%1 (%2)").arg(e.message(), e.path());
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

} // namespace corvane
