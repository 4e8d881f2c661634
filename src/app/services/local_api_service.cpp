#include "app/services/local_api_service.h"

#include "app/services/secure_store.h"

#include <memory>

namespace corvane {

namespace {

bool g_apiUnlocked = false;

std::unique_ptr<LocalApiService> &slot()
{
    static std::unique_ptr<LocalApiService> service;
    return service;
}

} // namespace

bool apiUnlocked()
{
    return g_apiUnlocked;
}

void setApiUnlocked(bool unlocked)
{
    g_apiUnlocked = unlocked;
}

LocalApiService &LocalApiService::instance()
{
    auto &service = slot();
    if (!service)
        service.reset(new LocalApiService());
    return *service;
}

void LocalApiService::resetInstance()
{
    slot().reset();
}

QCoro::Task<void> LocalApiService::queryPeerName(QString address)
{
    if (!isServerBound())
        co_return;
    SecureStore &store = SecureStore::instance();
    const IdentityKeys keys = co_await store.loadKeyPair();
    if (address == keys.address())
        co_return;
    const QList<Contact> contacts = co_await store.loadContacts();
    for (const Contact &contact : contacts) {
        if (contact.address == address && !contact.name.trimmed().isEmpty())
            co_return;
    }
    // The server may have gone while the keychain was read.
    if (!m_pairedEvents)
        co_return;
    platform::Json params = platform::Json::object();
    params["address"] = platform::toStd(address);
    m_pairedEvents(QStringLiteral("who"), params);
}

} // namespace corvane
