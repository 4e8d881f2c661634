#include "app/services/local_api_service.h"

#include "app/crypto/identity_keys.h"
#include "app/crypto/primitives.h"
#include "app/cv_ipc/activation.h"
#include "app/services/app_flags.h"
#include "app/services/cv_status_marker.h"
#include "app/services/local_api_params.h"
#include "app/services/secure_store.h"
#include "platform/core/clock.h"
#include "platform/core/codecs.h"
#include "platform/core/errors.h"
#include "platform/core/log.h"
#include "platform/core/spawn.h"

#include <QCoreApplication>
#include <QScopeGuard>
#include <QFile>
#include <QUrl>

#include <algorithm>
#include <memory>

namespace corvane {

using cv_ipc::CvIpcConnectionPtr;
using cv_ipc::CvIpcError;
using cv_ipc::CvIpcEvent;
using platform::Json;
namespace code = cv_ipc::code;
using local_api::failure;
using local_api::textParam;

QString local_api::textParam(const Json &params, const char *key)
{
    const auto value = params.find(key);
    if (value == params.end() || value->is_null())
        return {};
    if (!value->is_string())
        throw platform::FormatException(QStringLiteral("parameter \"%1\" must be a text").arg(QLatin1String(key)));
    return platform::fromStd(value->get_ref<const std::string &>());
}

namespace {

using namespace std::chrono_literals;

const QString kComponent = QStringLiteral("LocalApi");

bool g_apiUnlocked = false;

std::unique_ptr<LocalApiService> &slot()
{
    static std::unique_ptr<LocalApiService> service;
    return service;
}

bool isPairCode(const QString &code)
{
    if (code.size() != 4)
        return false;
    for (QChar c : code) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    return true;
}

QCoro::Task<void> refreshStatusMarker()
{
    const bool identity = co_await SecureStore::instance().hasKeyPair();
    co_await updateCvStatusMarker(identity);
}

CvIpcEvent event(const QString &name, Json params = Json::object())
{
    return CvIpcEvent{name, std::move(params)};
}

} // namespace

// --- the unlocked flag --------------------------------------------------------------

bool apiUnlocked()
{
    return g_apiUnlocked;
}

void setApiUnlocked(bool unlocked)
{
    g_apiUnlocked = unlocked;
    if (unlocked || !LocalApiService::hasInstance())
        return;
    // Only a wipe or a profile deletion lowers the flag: whatever was paired
    // belongs to a profile that no longer exists.
    LocalApiService &service = LocalApiService::instance();
    ++service.m_profileEpoch;
    service.unlinkConnections([](const IpcClient &) { return true; });
}

// --- avatars ------------------------------------------------------------------------

DecodedAvatar decodeAvatar(const QString &text)
{
    if (text.isEmpty())
        return {};
    const std::optional<QByteArray> bytes = platform::tryDecodeBase64(text.toLatin1());
    // toLatin1 turns what is not Latin-1 into '?', which Base64 refuses.
    if (!bytes || bytes->isEmpty())
        return {std::nullopt, QStringLiteral("bad_base64")};
    if (bytes->size() > kMaxAvatarBytes)
        return {std::nullopt, QStringLiteral("too_large")};
    return {bytes, std::nullopt};
}

// --- the service --------------------------------------------------------------------

LocalApiService::LocalApiService() : m_livePaired(std::make_unique<platform::Observable<bool>>(false)) {}
LocalApiService::~LocalApiService() = default;

LocalApiService &LocalApiService::instance()
{
    auto &service = slot();
    if (!service)
        service.reset(new LocalApiService());
    return *service;
}

bool LocalApiService::hasInstance()
{
    return bool(slot());
}

void LocalApiService::resetInstance()
{
    slot().reset();
}

cv_ipc::CvIpcServer::Handlers LocalApiService::handlers()
{
    using Method = QCoro::Task<Json> (LocalApiService::*)(CvIpcConnectionPtr, Json);
    const auto handler = [this](Method method) -> cv_ipc::CvIpcServer::Handler {
        return [this, method](CvIpcConnectionPtr connection, Json params) {
            return (this->*method)(std::move(connection), std::move(params));
        };
    };
    return {
        {QStringLiteral("hello"), handler(&LocalApiService::hello)},
        {QStringLiteral("getProfile"), handler(&LocalApiService::getProfile)},
        {QStringLiteral("encrypt"), handler(&LocalApiService::encrypt)},
        {QStringLiteral("decrypt"), handler(&LocalApiService::decrypt)},
        {QStringLiteral("encryptFile"), handler(&LocalApiService::encryptFile)},
        {QStringLiteral("decryptFile"), handler(&LocalApiService::decryptFile)},
        {QStringLiteral("show"), handler(&LocalApiService::show)},
        {QStringLiteral("unlink"), handler(&LocalApiService::unlink)},
        {QStringLiteral("setPeerInfo"), handler(&LocalApiService::setPeerInfo)},
        {QStringLiteral("status"), handler(&LocalApiService::status)},
    };
}

QCoro::Task<void> LocalApiService::start()
{
    if (m_server || m_starting)
        co_return;
    m_starting = true;
    platform::spawn(refreshStatusMarker(), QStringLiteral("[LocalApi] status marker"));
    try {
        m_server = co_await cv_ipc::CvIpcServer::bind(handlers());
        m_server->setConnectionsChanged([this] { refreshLivePaired(); });
    } catch (...) {
        platform::log(kComponent, QStringLiteral("bind failed: ") + cv_ipc::failureText(std::current_exception()));
    }
    m_starting = false;
}

QCoro::Task<void> LocalApiService::stop()
{
    if (!m_server)
        co_return;
    // From here on every notification is a no-op.
    std::unique_ptr<cv_ipc::CvIpcServer> server = std::move(m_server);
    server->setConnectionsChanged({});
    refreshLivePaired();
    server->broadcast(event(QStringLiteral("shutting_down")));
    co_await platform::Clock::instance().sleep(20ms);
    co_await server->close();
}

// --- guards -------------------------------------------------------------------------

IpcClient LocalApiService::requirePaired(const CvIpcConnectionPtr &connection)
{
    if (!connection->client)
        throw failure(code::notPaired, QStringLiteral("not_paired"));
    return *connection->client;
}

QCoro::Task<void> LocalApiService::requireUnlocked()
{
    if (!apiUnlocked())
        throw failure(code::locked, QStringLiteral("locked"));
    const bool hasKeys = co_await SecureStore::instance().hasKeyPair();
    if (!hasKeys)
        throw failure(code::locked, QStringLiteral("no identity yet"));
}

// --- hello and pairing --------------------------------------------------------------

QCoro::Task<Json> LocalApiService::hello(CvIpcConnectionPtr connection, Json params)
{
    const QString app = textParam(params, "app").trimmed();
    const QString name = textParam(params, "name").trimmed();
    if (app.isEmpty() || name.isEmpty())
        throw failure(code::badRequest, QStringLiteral("app and name are required"));
    const cv_ipc::CvClientActivation activation = cv_ipc::CvClientActivation::fromHello(params);
    const DecodedAvatar avatar = decodeAvatar(textParam(params, "avatar").trimmed());
    const QString token = textParam(params, "token");
    SecureStore &store = SecureStore::instance();

    if (!token.isEmpty()) {
        const QList<IpcClient> clients = co_await store.loadIpcClients();
        const QByteArray sent = token.toUtf8();
        for (const IpcClient &client : clients) {
            if (!constantTimeEquals(client.token.toUtf8(), sent))
                continue;
            connection->client = client;
            refreshLivePaired();
            if (avatar.bytes)
                co_await store.saveClientAvatar(client.app, *avatar.bytes);
            platform::spawn(queryOwnInfo(connection), QStringLiteral("[LocalApi] own info"));
            co_return helloResult(token, avatar.error);
        }
    }

    const QString pairCode = textParam(params, "pairCode").trimmed();
    if (isPairCode(pairCode)) {
        const IpcClient client = co_await pairWithCode(connection, app, name, pairCode, avatar.bytes);
        platform::spawn(queryOwnInfo(connection), QStringLiteral("[LocalApi] own info"));
        platform::spawn(returnFocusToClient(activation), QStringLiteral("[LocalApi] focus back"));
        co_return helloResult(client.token, avatar.error);
    }
    if (!token.isEmpty()) {
        Json unknown = Json::object();
        unknown["paired"] = false;
        co_return unknown;
    }
    throw failure(code::badRequest, QStringLiteral("pairCode (4 digits) is required for a new pairing"));
}

QCoro::Task<IpcClient> LocalApiService::pairWithCode(CvIpcConnectionPtr connection, QString app, QString name, QString code,
                                                std::optional<QByteArray> avatar)
{
    SecureStore &store = SecureStore::instance();
    const bool hasKeys = co_await store.hasKeyPair();
    if (!hasKeys)
        throw failure(code::locked, QStringLiteral("no identity yet"));
    if (!m_confirmPairing)
        throw failure(code::denied, QStringLiteral("denied"));
    // Questions of connections that are gone no longer count: they pass
    // their turn without a sheet.
    int live = 0;
    int ofApp = 0;
    for (const PendingPairing &pending : m_pendingPairings) {
        const auto asker = pending.connection.lock();
        if (!asker || asker->isClosed())
            continue;
        ++live;
        if (pending.app == app)
            ++ofApp;
    }
    if (live >= kMaxPendingPairings || ofApp >= kMaxPendingPairingsPerApp) {
        if (!m_pairingFloodLogged) {
            m_pairingFloodLogged = true;
            platform::log(QStringLiteral("LocalApi"), QStringLiteral("pairing refused: too many questions waiting"));
        }
        throw failure(code::denied, QStringLiteral("denied"));
    }
    const auto pending = m_pendingPairings.insert(m_pendingPairings.end(), PendingPairing{app, connection});
    auto unlisting = qScopeGuard([this, pending] {
        m_pendingPairings.erase(pending);
        if (m_pendingPairings.empty())
            m_pairingFloodLogged = false;
    });
    const quint64 epoch = m_profileEpoch;
    bool allowed = false;
    {
        // Held until the user has answered: the next request's sheet waits.
        platform::SerialQueue::Turn turn = co_await m_pairingChain.acquire();
        // The root may have gone while this request waited its turn, and
        // nobody is left to tell the answer to once the asker has gone.
        const ConfirmPairing confirm = m_confirmPairing;
        if (confirm && !connection->isClosed())
            allowed = co_await confirm(name, code, avatar);
    }
    // A wipe while the sheet was open: the answer was given for a profile
    // that no longer exists. An asker that went meanwhile gets no pairing
    // it could never use.
    if (!allowed || epoch != m_profileEpoch || connection->isClosed())
        throw failure(code::denied, QStringLiteral("denied"));
    const IpcClient client = co_await store.addIpcClient(app, name);
    connection->client = client;
    refreshLivePaired();
    // The application's earlier record, if any, was replaced with its token:
    // connections still paired with it lose the pairing now. Kept paired, they
    // would hold an access that no stored record names any more, so neither
    // "Connected apps" nor its revocation (which unpairs by the stored token)
    // could end it while they stay connected.
    unlinkConnections([&client](const IpcClient &paired) {
        return paired.app == client.app && paired.token != client.token;
    });
    if (avatar)
        co_await store.saveClientAvatar(client.app, *avatar);
    co_return client;
}

Json LocalApiService::helloResult(const QString &token, const std::optional<QString> &avatarError)
{
    Json result = Json::object();
    result["paired"] = true;
    result["token"] = platform::toStd(token);
    if (avatarError)
        result["avatarError"] = platform::toStd(*avatarError);
    result["launchPath"] = platform::toStd(QCoreApplication::applicationFilePath());
    const QString avatar = ownAvatar();
    if (!avatar.isEmpty())
        result["avatar"] = platform::toStd(avatar);
    result["caps"] = Json::array({"file_uri"});
    return result;
}

QString LocalApiService::ownAvatar()
{
    if (!m_ownAvatar) {
        QFile logo(QStringLiteral(":/assets/logo_256.png"));
        m_ownAvatar = logo.open(QIODevice::ReadOnly) ? QString::fromLatin1(platform::encodeBase64(logo.readAll()))
                                                     : QString();
    }
    return *m_ownAvatar;
}

QCoro::Task<void> LocalApiService::queryOwnInfo(CvIpcConnectionPtr connection)
{
    SecureStore &store = SecureStore::instance();
    const IdentityKeys keys = co_await store.loadKeyPair();
    const QString name = AppFlags::displayName().value_or(QString()).trimmed();
    const std::optional<QByteArray> avatar = co_await store.contactAvatar(keys.address());
    if (!name.isEmpty() && avatar)
        co_return;
    Json params = Json::object();
    params["address"] = platform::toStd(keys.address());
    connection->sendEvent(event(QStringLiteral("who"), std::move(params)));
}

QCoro::Task<void> LocalApiService::returnFocusToClient(cv_ipc::CvClientActivation activation)
{
    if (!activation.pid && activation.package.value_or(QString()).isEmpty())
        co_return;
    co_await platform::Clock::instance().sleep(150ms);
    try {
        const bool activated = co_await cv_ipc::CvIpcActivation::activate(activation);
        platform::log(kComponent, QStringLiteral("focus back to client: ") + (activated ? QLatin1String("true") : QLatin1String("false")));
    } catch (...) {
        platform::log(kComponent, QStringLiteral("focus back failed: ") + cv_ipc::failureText(std::current_exception()));
    }
}

// --- the other methods --------------------------------------------------------------

QCoro::Task<Json> LocalApiService::getProfile(CvIpcConnectionPtr connection, Json)
{
    requirePaired(connection);
    co_await requireUnlocked();
    const IdentityKeys keys = co_await SecureStore::instance().loadKeyPair();
    const std::optional<QString> name = AppFlags::displayName();
    Json profile = Json::object();
    profile["address"] = platform::toStd(keys.address());
    if (name)
        profile["name"] = platform::toStd(*name);
    profile["checkDigits"] = platform::toStd(digestDigits(keys.x25519Public()));
    co_return profile;
}

QCoro::Task<Json> LocalApiService::show(CvIpcConnectionPtr, Json)
{
    if (m_showWindow)
        m_showWindow();
    co_return Json::object();
}

QCoro::Task<Json> LocalApiService::unlink(CvIpcConnectionPtr connection, Json)
{
    const IpcClient client = requirePaired(connection);
    co_await SecureStore::instance().removeIpcClient(client.token);
    // Other connections of the token stay paired until they reconnect.
    connection->client.reset();
    refreshLivePaired();
    co_return Json::object();
}

QCoro::Task<Json> LocalApiService::status(CvIpcConnectionPtr, Json)
{
    Json result = Json::object();
    result["identity"] = co_await SecureStore::instance().hasKeyPair();
    co_return result;
}

// --- events -------------------------------------------------------------------------

int LocalApiService::sendToPaired(const CvIpcEvent &message)
{
    if (!m_server)
        return 0;
    const QString line = message.encode();
    int count = 0;
    for (const CvIpcConnectionPtr &connection : m_server->connections()) {
        if (!connection->client)
            continue;
        connection->sendLine(line);
        ++count;
    }
    return count;
}

void LocalApiService::unlinkConnections(const std::function<bool(const IpcClient &)> &matches)
{
    if (!m_server)
        return;
    for (const CvIpcConnectionPtr &connection : m_server->connections()) {
        if (!connection->client || !matches(*connection->client))
            continue;
        connection->client.reset();
        connection->sendEvent(event(QStringLiteral("unlinked")));
    }
    refreshLivePaired();
}

void LocalApiService::refreshLivePaired()
{
    m_livePaired->set(hasLivePairedClient());
}

bool LocalApiService::notifyOutgoing(const QString &armored, const QString &recipient)
{
    if (!m_server) {
        platform::log(kComponent, QStringLiteral("outgoing_message skip: server not bound"));
        return false;
    }
    Json params = Json::object();
    params["recipient"] = platform::toStd(recipient);
    params["armored"] = platform::toStd(armored);
    const int count = sendToPaired(event(QStringLiteral("outgoing_message"), std::move(params)));
    platform::log(kComponent, QStringLiteral("outgoing_message recipient=%1 pairedClients=%2 totalConnections=%3")
                                  .arg(recipient)
                                  .arg(count)
                                  .arg(m_server->connections().size()));
    return count > 0;
}

void LocalApiService::notifyUnlinked(const QString &token)
{
    unlinkConnections([&token](const IpcClient &client) { return client.token == token; });
}

bool LocalApiService::hasLivePairedClient() const
{
    if (!m_server)
        return false;
    const auto connections = m_server->connections();
    return std::any_of(connections.begin(), connections.end(),
                       [](const CvIpcConnectionPtr &connection) { return bool(connection->client); });
}

bool LocalApiService::isMailboxPing(const QString &uri)
{
    const QUrl url(uri);
    return url.scheme() == QLatin1String("cv") && url.host() == QLatin1String("ipc");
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
    Json params = Json::object();
    params["address"] = platform::toStd(address);
    // The server may have gone while the keychain was read; then nobody hears.
    if (m_server)
        sendToPaired(event(QStringLiteral("who"), std::move(params)));
    else if (m_pairedEvents)
        m_pairedEvents(QStringLiteral("who"), params);
}

} // namespace corvane
