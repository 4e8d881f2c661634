#include "platform/storage/keychain.h"

#include "platform/core/errors.h"
#include "platform/core/json.h"
#include "platform/core/serial_queue.h"
#include "platform/core/worker.h"
#include "platform/storage/standard_dirs.h"
#include "platform/storage/vault_keychain.h"

#include <QCoreApplication>
#include <QDir>
#include <QFuture>
#include <QPromise>
#include <QTimer>
#include <qcoro6/qcoro/qcorofuture.h>
#include <qcoro6/qcoro/qcorotimer.h>
#include <qt6keychain/keychain.h>

#include <libsecret/secret.h>

namespace platform {

namespace {

std::shared_ptr<Keychain> &slot()
{
    static std::shared_ptr<Keychain> keychain;
    return keychain;
}

QString &serviceNameSlot()
{
    static QString name;
    return name;
}

QString errorCode(QKeychain::Error error)
{
    switch (error) {
    case QKeychain::NoError: return QStringLiteral("ok");
    case QKeychain::EntryNotFound: return QStringLiteral("not_found");
    case QKeychain::CouldNotDeleteEntry: return QStringLiteral("delete_failed");
    case QKeychain::AccessDeniedByUser: return QStringLiteral("access_denied_by_user");
    case QKeychain::AccessDenied: return QStringLiteral("access_denied");
    case QKeychain::NoBackendAvailable: return QStringLiteral("no_backend");
    case QKeychain::NotImplemented: return QStringLiteral("not_implemented");
    case QKeychain::OtherError: break;
    }
    return QStringLiteral("keychain_error");
}

using JobPtr = std::unique_ptr<QKeychain::Job>;

// Runs a QtKeychain job to its end. The job is connected before it starts,
// so an answer given at once is not missed. The caller owns the job.
QCoro::Task<void> runJob(QKeychain::Job *job)
{
    job->setAutoDelete(false);
    job->setInsecureFallback(false);
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    QFuture<void> done = promise->future();
    QObject::connect(job, &QKeychain::Job::finished, job, [promise](QKeychain::Job *) { promise->finish(); });
    job->start();
    co_await done;
}

[[noreturn]] void fail(QKeychain::Job *job)
{
    throw PlatformException(errorCode(job->error()), job->errorString());
}

} // namespace

Keychain &Keychain::instance()
{
    auto &keychain = slot();
    if (!keychain)
        keychain = std::make_shared<VaultKeychain>(
            serviceName(), QDir(StandardDirs::applicationSupport()).filePath(QStringLiteral("keychain")),
            std::make_shared<SecretServiceKeychain>(serviceName()));
    return *keychain;
}

void Keychain::setServiceName(const QString &name) { serviceNameSlot() = name; }

QString Keychain::serviceName()
{
    const QString &name = serviceNameSlot();
    return name.isEmpty() ? QCoreApplication::applicationName() : name;
}

void Keychain::setInstance(std::shared_ptr<Keychain> keychain)
{
    slot() = std::move(keychain);
}

// --- MemoryKeychain ---------------------------------------------------------

void MemoryKeychain::failWith(const QString &code, const QString &message)
{
    m_failCode = code;
    m_failMessage = message;
    m_failWritesOnly = false;
}

void MemoryKeychain::failWritesWith(const QString &code, const QString &message)
{
    failWith(code, message);
    m_failWritesOnly = true;
}

QCoro::Task<void> MemoryKeychain::turn() const
{
    if (m_answer == Answer::atOnce)
        co_return;
    // A real timer, not the application's clock: a test's fake clock must
    // not hold the keychain's answers back.
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(0);
    co_await timer;
}

void MemoryKeychain::check(bool writing) const
{
    if (!m_failCode.isEmpty() && (writing || !m_failWritesOnly))
        throw PlatformException(m_failCode, m_failMessage);
}

QCoro::Task<std::optional<QString>> MemoryKeychain::read(QString key)
{
    co_await turn();
    check(false);
    auto it = m_items.constFind(key);
    if (it == m_items.constEnd())
        co_return std::nullopt;
    co_return it.value();
}

QCoro::Task<void> MemoryKeychain::write(QString key, QString value)
{
    co_await turn();
    check(true);
    m_items.insert(key, value);
    co_return;
}

QCoro::Task<void> MemoryKeychain::remove(QString key)
{
    co_await turn();
    check(true);
    m_items.remove(key);
    co_return;
}

QCoro::Task<void> MemoryKeychain::removeAll()
{
    co_await turn();
    check(true);
    m_items.clear();
    co_return;
}

// --- SecretServiceKeychain --------------------------------------------------

SecretServiceKeychain::SecretServiceKeychain(QString service)
    : m_service(std::move(service)), m_indexQueue(std::make_unique<SerialQueue>())
{
}

SecretServiceKeychain::~SecretServiceKeychain() = default;

QString SecretServiceKeychain::indexKey() const { return indexKeyOf(m_service); }

QString SecretServiceKeychain::indexKeyOf(const QString &service)
{
    return service.toLower() + QStringLiteral(".keychain.index");
}

QCoro::Task<std::optional<QString>> SecretServiceKeychain::read(QString key)
{
    JobPtr owner(new QKeychain::ReadPasswordJob(m_service));
    auto *job = static_cast<QKeychain::ReadPasswordJob *>(owner.get());
    job->setKey(key);
    co_await runJob(job);
    if (job->error() == QKeychain::EntryNotFound)
        co_return std::nullopt;
    if (job->error() != QKeychain::NoError)
        fail(job);
    co_return job->textData();
}

QStringList SecretServiceKeychain::keysInIndex(const std::optional<QString> &text)
{
    QStringList keys;
    if (!text)
        return keys;
    try {
        const Json list = parseJson(text->toUtf8());
        if (list.is_array())
            for (const auto &item : list)
                if (item.is_string())
                    keys.append(fromStd(item.get<std::string>()));
    } catch (const FormatException &) {
        // A damaged index is rewritten on the next write; removeAll() does
        // not depend on it.
    }
    return keys;
}

namespace {

QString indexText(const QStringList &keys)
{
    Json list = Json::array();
    for (const QString &k : keys)
        list.push_back(toStd(k));
    return QString::fromUtf8(jsonBytes(list));
}

QCoro::Task<void> writeRaw(const QString &service, const QString &key, const QString &value)
{
    JobPtr owner(new QKeychain::WritePasswordJob(service));
    auto *job = static_cast<QKeychain::WritePasswordJob *>(owner.get());
    job->setKey(key);
    job->setTextData(value);
    co_await runJob(job);
    if (job->error() != QKeychain::NoError)
        fail(job);
}

QCoro::Task<void> removeRaw(const QString &service, const QString &key)
{
    JobPtr owner(new QKeychain::DeletePasswordJob(service));
    QKeychain::Job *job = owner.get();
    job->setKey(key);
    co_await runJob(job);
    if (job->error() != QKeychain::NoError && job->error() != QKeychain::EntryNotFound)
        fail(job);
}

// How QtKeychain stores an item in the Secret Service: the schema
// "org.qt.keychain" with the item's key as "user", the service as "server"
// and the value's encoding as "type". Matching ignores the schema name, as
// QtKeychain's own lookups do.
const SecretSchema *qtKeychainSchema()
{
    static const SecretSchema schema = {"org.qt.keychain",
                                        SECRET_SCHEMA_DONT_MATCH_NAME,
                                        {{"user", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                         {"server", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                         {"type", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                         {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}}};
    return &schema;
}

[[noreturn]] void failWith(GError *error, const QString &fallback)
{
    const QString message = error && error->message ? QString::fromUtf8(error->message) : fallback;
    g_clear_error(&error);
    throw PlatformException(QStringLiteral("keychain_error"), message);
}

// Deletes every item of the service from the Secret Service, whatever its
// key and whether or not any index lists it, then checks that none is left.
// Blocking: run it in a worker.
void clearService(const QByteArray &service)
{
    // Each call deletes what matches; a second call finds nothing. The bound
    // only guards against a service that claims deletions forever.
    for (int round = 0; round < 16; ++round) {
        GError *error = nullptr;
        const gboolean removed = secret_password_clear_sync(qtKeychainSchema(), nullptr, &error, "server",
                                                            service.constData(), nullptr);
        if (error)
            failWith(error, QStringLiteral("Cannot delete keychain items"));
        if (!removed)
            break;
    }
    GError *error = nullptr;
    GList *left = secret_password_search_sync(qtKeychainSchema(), SECRET_SEARCH_ALL, nullptr, &error, "server",
                                              service.constData(), nullptr);
    if (error)
        failWith(error, QStringLiteral("Cannot list keychain items"));
    const guint count = g_list_length(left);
    g_list_free_full(left, g_object_unref);
    if (count > 0)
        throw PlatformException(QStringLiteral("delete_failed"),
                                QStringLiteral("%1 keychain items could not be deleted").arg(count));
}

} // namespace

// The index lists the keys written, for a backend other than the Secret
// Service that QtKeychain may pick. Each item operation and its index update
// run in one turn of the queue, so the index never misses a stored item and
// removeAll() never overlaps a write.
QCoro::Task<void> SecretServiceKeychain::write(QString key, QString value)
{
    auto written = m_indexQueue->run([this, key, value]() -> QCoro::Task<void> {
        QStringList keys = keysInIndex(co_await read(indexKey()));
        if (!keys.contains(key)) {
            keys.append(key);
            co_await writeRaw(m_service, indexKey(), indexText(keys));
        }
        co_await writeRaw(m_service, key, value);
    });
    co_await std::move(written);
}

QCoro::Task<void> SecretServiceKeychain::remove(QString key)
{
    auto removed = m_indexQueue->run([this, key]() -> QCoro::Task<void> {
        co_await removeRaw(m_service, key);
        QStringList keys = keysInIndex(co_await read(indexKey()));
        if (keys.removeAll(key) > 0)
            co_await writeRaw(m_service, indexKey(), indexText(keys));
    });
    co_await std::move(removed);
}

QCoro::Task<void> SecretServiceKeychain::removeAll()
{
    auto removed = m_indexQueue->run([this]() -> QCoro::Task<void> {
        // What the index lists first, through QtKeychain's own backend;
        // then everything of the service the Secret Service holds, so an
        // item the index lost is deleted too.
        const QStringList keys = keysInIndex(co_await read(indexKey()));
        for (const QString &key : keys)
            co_await removeRaw(m_service, key);
        co_await removeRaw(m_service, indexKey());
        auto cleared = runInWorker([service = m_service.toUtf8()] { clearService(service); });
        co_await std::move(cleared);
    });
    co_await std::move(removed);
}

} // namespace platform
