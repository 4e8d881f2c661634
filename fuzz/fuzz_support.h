#pragma once

// Shared pieces of the fuzz targets: a Qt application object for the targets
// that await tasks, a fixed identity to seal to, and a blocking wait on a
// task (only harnesses may block like this).

#include "app/crypto/identity_keys.h"
#include "platform/core/errors.h"

#include "test_support.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QString>
#include <qcoro6/qcoro/qcorotask.h>

#include <cstdint>
#include <cstdlib>
#include <exception>
#include <optional>
#include <type_traits>

namespace fuzz_support {

// A broken promise of the code under test: libFuzzer and the corpus runner
// both report an abort with the input that caused it.
#define FUZZ_CHECK(condition)                                                                                        \
    do {                                                                                                             \
        if (!(condition)) {                                                                                          \
            std::fprintf(stderr, "fuzz check failed: %s (%s:%d)\n", #condition, __FILE__, __LINE__);               \
            std::abort();                                                                                            \
        }                                                                                                            \
    } while (false)

inline void ensureApplication()
{
    if (QCoreApplication::instance())
        return;
    static int argc = 1;
    static char name[] = "corvane_fuzz";
    static char *argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
}

inline const corvane::IdentityKeys &recipient()
{
    static const corvane::IdentityKeys keys = corvane::identityKeysFromSeed(QByteArray(64, 'f'));
    return keys;
}

inline QByteArrayView bytes(const uint8_t *data, size_t size)
{
    return QByteArrayView(reinterpret_cast<const char *>(data), qsizetype(size));
}

// Outside text arrives as UTF-8 with any damage; Qt replaces what is broken.
inline QString text(const uint8_t *data, size_t size) { return QString::fromUtf8(bytes(data, size)); }

// Drives the event loop until the task ends; yields its result or rethrows.
template <typename T>
T runSync(QCoro::Task<T> task)
{
    ensureApplication();
    return testing_support::runSync(std::move(task));
}

} // namespace fuzz_support
