#pragma once

// Shared pieces of the fuzz targets: a Qt application object for the targets
// that await tasks, a fixed identity to seal to, and a blocking wait on a
// task (only harnesses may block like this).

#include "app/crypto/envelope.h"
#include "app/crypto/identity_keys.h"
#include "app/crypto/primitives.h"
#include "platform/core/errors.h"

#include "test_support.h"

#include <openssl/crypto.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QList>
#include <QString>
#include <qcoro6/qcoro/qcorotask.h>

#include <cstdint>
#include <cstdlib>
#include <exception>
#include <optional>
#include <type_traits>

namespace fuzz_support {

// OpenSSL keeps an error state per thread and frees it when the thread ends,
// through a thread-exit hook that its own exit handler removes. Qt's global
// thread pool joins its threads from a static destructor, which may run after
// that handler: the states of those threads would then show up as leaks at
// exit. Without the exit handler the hook stays until the last thread is gone;
// what OpenSSL still holds at exit is reachable from its globals. This must run
// before any other OpenSSL call, hence a static initializer.
inline const bool kOpensslKeptToExit = OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr) == 1;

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

// The content key of every container and envelope the targets seal.
inline const QByteArray kContentKey(32, '\x5a');

// The parser targets skip X25519: every key agreement yields this one
// key-encryption key, and fixedSlots() holds kContentKey sealed under it.
inline const QByteArray kFixedKek(32, '\x4b');

inline std::optional<corvane::SecretBytes> fixedKekFor(QByteArrayView, QByteArrayView)
{
    return corvane::SecretBytes(kFixedKek);
}

// The sender and ephemeral keys written into inputs sealed with fixedSlots():
// any 32 bytes do, since no agreement is made with them.
inline const QByteArray kFixedSenderPub(32, '\x51');
inline const QByteArray kFixedEphPub(32, '\x45');

inline const QList<QByteArray> &fixedSlots()
{
    static const QList<QByteArray> slots{
        corvane::xchacha20Poly1305Seal(kFixedKek, QByteArray(corvane::kAeadNonceBytes, '\0'), kContentKey)};
    return slots;
}

// Runs `fn`, letting only the readers' documented refusals pass.
template <typename Fn>
void expectRefusalOr(Fn fn)
{
    try {
        fn();
    } catch (const platform::FormatException &) {
    } catch (const platform::RangeError &) {
    } catch (const corvane::AuthenticationFailure &) {
    }
}

} // namespace fuzz_support
