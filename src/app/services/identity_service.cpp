#include "app/services/identity_service.h"

#include "app/crypto/bip39.h"
#include "platform/core/exception_trace.h"
#include "platform/core/log.h"
#include "platform/core/worker.h"
#include "app/services/secure_store.h"

#include <memory>
#include <optional>

namespace corvane {

namespace {

IdentityKeys deriveKeys(const QStringList &words) { return identityKeysFromSeed(mnemonicToSeed(words)); }

} // namespace

KeyStoreWriteException::KeyStoreWriteException(std::exception_ptr cause)
    : platform::Exception(platform::describe(cause)), m_cause(std::move(cause))
{
}

QCoro::Task<IdentityKeys> IdentityService::createIdentity(QStringList words)
{
    // The worker gets its own copy of the words and hands back only the keys.
    const QStringList copy(words.cbegin(), words.cend());
    auto derive = [copy] { return deriveKeys(copy); };
    const IdentityKeys keys = co_await platform::runInWorker(std::move(derive));

    SecureStore &store = SecureStore::instance();
    // Only the platform's storage services count as a refused write; the
    // retry happens outside the handler, where awaiting is allowed.
    std::exception_ptr refused;
    try {
        co_await store.saveIdentity(keys, words);
    } catch (const platform::PlatformException &) {
        refused = std::current_exception();
    } catch (const platform::FileSystemException &) {
        refused = std::current_exception();
    }
    if (refused) {
        platform::log(QStringLiteral("IdentityService"),
                      QStringLiteral("save failed, resetting storage: ") + platform::describe(refused) + QLatin1Char('\n')
                          + platform::traceOf(refused));
        std::exception_ptr retryFailure;
        try {
            co_await store.resetCorrupted();
            co_await store.saveIdentity(keys, words);
        } catch (...) {
            retryFailure = std::current_exception();
        }
        if (retryFailure)
            throw KeyStoreWriteException(retryFailure);
    }
    co_return keys;
}

} // namespace corvane
