// The local API's methods that seal and open texts and files for a companion
// and take a peer's name and avatar from it. What they seal and open enters
// the user's chats exactly as the application's own screens would file it.

#include "app/crypto/bech32.h"
#include "app/crypto/cvf.h"
#include "app/crypto/envelope.h"
#include "app/crypto/identity_keys.h"
#include "app/cv_ipc/exchange_folder.h"
#include "app/cv_ipc/file_exchange.h"
#include "app/services/app_flags.h"
#include "app/services/archive_store.h"
#include "app/services/chat_store.h"
#include "app/services/cvf_intake.h"
#include "app/services/local_api_params.h"
#include "app/services/local_api_service.h"
#include "app/services/secure_store.h"
#include "platform/core/errors.h"
#include "platform/core/json_depth.h"
#include "platform/core/log.h"
#include "platform/core/private_files.h"
#include "platform/core/spawn.h"
#include "platform/core/worker.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <unistd.h>
#include <utility>
#include <vector>

namespace corvane {

using cv_ipc::CvIpcConnectionPtr;
using local_api::failure;
using local_api::textParam;
using platform::Json;
namespace code = cv_ipc::code;

namespace {

// How deeply a companion's "meta.data" may nest. The value is copied and
// written out again by recursive code, so an unbounded depth would let a
// peer exhaust the stack; real metadata is a handful of levels deep.
constexpr int kMaxMetaDepth = 64;

// The envelope's meta text from the request's "meta": nothing when absent or
// null, else the compact {"type":…,"data":…} with "data" kept whenever the
// object has it (null included) and every other member dropped.
std::optional<QString> buildMeta(const Json &params)
{
    const auto meta = params.find("meta");
    if (meta == params.end() || meta->is_null())
        return std::nullopt;
    const auto type = meta->is_object() ? meta->find("type") : meta->end();
    if (!meta->is_object() || type == meta->end() || !type->is_string())
        throw failure(code::badRequest, QStringLiteral("meta must be an object with string \"type\""));
    if (type->get_ref<const std::string &>().empty())
        throw failure(code::badRequest, QStringLiteral("meta.type is empty"));
    Json built = Json::object();
    built["type"] = *type;
    if (const auto data = meta->find("data"); data != meta->end()) {
        if (platform::nestsDeeperThan(*data, kMaxMetaDepth))
            throw failure(code::badRequest, QStringLiteral("meta.data is nested too deeply"));
        built["data"] = *data;
    }
    return QString::fromUtf8(platform::jsonBytes(built));
}

QString text(std::exception_ptr error)
{
    return cv_ipc::failureText(error);
}

// "name" and "note" of encryptFile: trimmed, and empty counts as absent.
std::optional<QString> optionalText(const Json &params, const char *key)
{
    QString value = textParam(params, key).trimmed();
    if (value.isEmpty())
        return std::nullopt;
    return value;
}

// The input file of encryptFile and decryptFile: a content address is
// imported first (and the copy is then the caller's to delete), any other
// path must name an existing regular file.
struct InputFile {
    QString path;
    bool imported = false;
};

QCoro::Task<InputFile> resolveInput(QString path)
{
    // The system cuts a path at its first NUL, so "/etc/passwd\0.cvf" would
    // name another file than the companion's text says; a relative path
    // would resolve against this program's working folder. Both are refused
    // before the file system sees them.
    if (path.contains(QChar(u'\0')))
        throw failure(code::badRequest, QStringLiteral("path must not contain a NUL character"));
    if (cv_ipc::CvIpcFileExchange::isContentUri(path)) {
        try {
            co_return InputFile{co_await cv_ipc::CvIpcFileExchange::importFile(path), true};
        } catch (...) {
            throw failure(code::badRequest,
                          QStringLiteral("cannot read ") + path + QStringLiteral(": ") + text(std::current_exception()));
        }
    }
    if (!path.startsWith(QLatin1Char('/')))
        throw failure(code::badRequest, QStringLiteral("path must be absolute: ") + path);
    // A FIFO would block the reader for ever and a device would deliver an
    // endless or empty file.
    if (!platform::isRegularFileAt(path))
        throw failure(code::badRequest, QStringLiteral("file not found: ") + path);
    co_return InputFile{path, false};
}

// Deletes a file, ignoring any failure (the imported copy of a content
// address, which is of no further use).
QCoro::Task<void> deleteQuiet(QString path)
{
    auto removing = [path] { ::unlink(QFile::encodeName(path).constData()); };
    co_await platform::runInWorker(std::move(removing));
}

// A failure of sealing: an address that does not parse is the companion's
// `bad_address`, anything else the given code and prefix.
cv_ipc::CvIpcError sealingFailure(std::exception_ptr error, const QString &otherCode, const QString &prefix)
{
    try {
        std::rethrow_exception(error);
    } catch (const platform::FormatException &e) {
        return failure(code::badAddress, e.message());
    } catch (...) {
        return failure(otherCode, prefix + text(std::current_exception()));
    }
}

QString addressText(const Json &params, const char *key)
{
    return textParam(params, key).trimmed();
}

} // namespace

QCoro::Task<void> LocalApiService::requirePairedAndUnlocked(const CvIpcConnectionPtr &connection)
{
    requirePaired(connection);
    co_await requireUnlocked();
}

void LocalApiService::askForPeerName(const QString &address)
{
    platform::spawn(queryPeerName(address), QStringLiteral("[LocalApi] peer-name query"));
}

// --- encrypt ---------------------------------------------------------------------------

QCoro::Task<Json> LocalApiService::encrypt(CvIpcConnectionPtr connection, Json params)
{
    co_await requirePairedAndUnlocked(connection);
    const QString recipient = addressText(params, "recipient");
    const QString plaintext = textParam(params, "plaintext");
    if (recipient.isEmpty() || plaintext.isEmpty())
        throw failure(code::badRequest, QStringLiteral("recipient and plaintext are required"));
    const IdentityKeys keys = co_await SecureStore::instance().loadKeyPair();
    const std::optional<QString> meta = buildMeta(params);

    QString armored;
    try {
        armored = co_await encryptEnvelope(plaintext, recipient, keys, meta);
    } catch (...) {
        throw sealingFailure(std::current_exception(), code::internal, QString());
    }
    // The companion delivers it itself: handed off and delivered already, so
    // no "outgoing_message" offers it back.
    co_await ChatStore::instance().addOutgoing(armored, recipient, plaintext, true, true, meta);
    askForPeerName(recipient);
    Json result = Json::object();
    result["armored"] = platform::toStd(armored);
    co_return result;
}

// --- decrypt ---------------------------------------------------------------------------

QCoro::Task<Json> LocalApiService::decrypt(CvIpcConnectionPtr connection, Json params)
{
    co_await requirePairedAndUnlocked(connection);
    const QString armored = textParam(params, "armored");
    if (armored.isEmpty())
        throw failure(code::badRequest, QStringLiteral("armored is required"));
    const IdentityKeys keys = co_await SecureStore::instance().loadKeyPair();

    EnvelopeIntake intake;
    try {
        intake = co_await intakeIncomingEnvelope(armored, keys);
    } catch (...) {
        throw failure(code::badRequest, QStringLiteral("cannot decrypt: ") + text(std::current_exception()));
    }
    Json result = Json::object();
    result["plaintext"] = platform::toStd(intake.content.text);
    result["sender"] = platform::toStd(intake.sender);
    if (intake.content.meta)
        result["meta"] = platform::toStd(*intake.content.meta);
    result["sentAt"] = timeToEpochMs(intake.content.sentAt);
    co_return result;
}

// --- encryptFile -----------------------------------------------------------------------

QCoro::Task<Json> LocalApiService::encryptFile(CvIpcConnectionPtr connection, Json params)
{
    co_await requirePairedAndUnlocked(connection);
    const QString recipient = addressText(params, "recipient");
    const QString path = textParam(params, "path");
    if (recipient.isEmpty() || path.isEmpty())
        throw failure(code::badRequest, QStringLiteral("recipient and path are required"));
    const InputFile input = co_await resolveInput(path);

    std::exception_ptr failed;
    QString cvfName;
    QString target;
    try {
        const std::optional<QString> name = optionalText(params, "name");
        const std::optional<QString> note = optionalText(params, "note");
        const IdentityKeys keys = co_await SecureStore::instance().loadKeyPair();
        cvfName = ArchiveStore::newCvfName();
        // The archive names a peer's folder only after an address; what
        // does not parse is the companion's bad address, as the sealing
        // would have said.
        try {
            decodeBech32(recipient);
        } catch (const platform::FormatException &e) {
            throw failure(code::badAddress, e.message());
        }
        target = co_await ArchiveStore::instance().resolveCvf(recipient, cvfName);
        const QStringList recipients{recipient};
        try {
            // The container is written beside its name and renamed into
            // place only when whole: a failure leaves nothing in the archive.
            co_await encryptCvf(input.path, name, target, recipients, keys, note);
        } catch (...) {
            throw sealingFailure(std::current_exception(), code::internal, QStringLiteral("encrypt failed: "));
        }
    } catch (...) {
        failed = std::current_exception();
    }
    if (input.imported)
        co_await deleteQuiet(input.path);
    if (failed)
        std::rethrow_exception(failed);

    const IdentityKeys keys = co_await SecureStore::instance().loadKeyPair();
    const CvfInfo info = co_await readCvfInfo(target, keys);
    const QString digest = co_await ArchiveStore::fileSha(target);
    co_await ChatStore::instance().addOutgoingFile(info.name, info.size, recipient, digest, cvfName, info.note);
    askForPeerName(recipient);

    const QString copy = co_await cv_ipc::CvIpcExchangeFolder::copyIn(target, cvfName);
    Json result = Json::object();
    result["path"] = platform::toStd(copy);
    result["name"] = platform::toStd(cvfName);
    co_return result;
}

// --- decryptFile -----------------------------------------------------------------------

QCoro::Task<Json> LocalApiService::decryptFile(CvIpcConnectionPtr connection, Json params)
{
    co_await requirePairedAndUnlocked(connection);
    const QString path = textParam(params, "path");
    if (path.isEmpty())
        throw failure(code::badRequest, QStringLiteral("path is required"));
    const InputFile input = co_await resolveInput(path);
    const IdentityKeys keys = co_await SecureStore::instance().loadKeyPair();
    auto making = [id = ChatStore::newId()] { return cv_ipc::CvIpcExchangeFolder::makeOutFolder(id); };
    const QString folder = co_await platform::runInWorker(std::move(making));

    CvfInfo info;
    QString output;
    try {
        info = co_await readCvfInfo(input.path, keys);
        // The header's name is the sender's choice: it becomes one plain
        // file name here, whatever it holds.
        output = QDir(folder).filePath(platform::sanitizeFileName(info.name));
        info = co_await decryptCvf(input.path, output, keys);
    } catch (...) {
        throw failure(code::badRequest, QStringLiteral("cannot decrypt: ") + text(std::current_exception()));
    }

    std::exception_ptr refused;
    try {
        co_await intakeIncomingCvf(info, keys.address(), input.path);
    } catch (...) {
        refused = std::current_exception();
    }
    if (refused) {
        // A refused sender's plaintext must not reach the companion either.
        auto removing = [output, folder] {
            ::unlink(QFile::encodeName(output).constData());
            ::rmdir(QFile::encodeName(folder).constData());
        };
        co_await platform::runInWorker(std::move(removing));
        throw failure(code::internal, text(refused));
    }

    Json result = Json::object();
    result["path"] = platform::toStd(output);
    result["name"] = platform::toStd(info.name);
    result["size"] = info.size;
    result["sender"] = platform::toStd(info.sender);
    if (info.note)
        result["note"] = platform::toStd(*info.note);
    result["sentAt"] = timeToEpochMs(info.sentAt);
    co_return result;
}

// --- setPeerInfo -----------------------------------------------------------------------

QCoro::Task<Json> LocalApiService::setPeerInfo(CvIpcConnectionPtr connection, Json params)
{
    co_await requirePairedAndUnlocked(connection);
    const QString address = addressText(params, "address").toLower();
    const QString name = textParam(params, "name").trimmed();
    const QString avatarText = textParam(params, "avatar").trimmed();
    if (address.isEmpty() || (name.isEmpty() && avatarText.isEmpty()))
        throw failure(code::badRequest, QStringLiteral("address and at least one of name/avatar are required"));
    try {
        decodeBech32(address);
    } catch (const platform::FormatException &e) {
        throw failure(code::badAddress, e.message());
    }
    const DecodedAvatar avatar = decodeAvatar(avatarText);
    SecureStore &store = SecureStore::instance();
    const IdentityKeys keys = co_await store.loadKeyPair();

    const auto answer = [&avatar](bool applied) {
        Json result = Json::object();
        result["applied"] = applied;
        if (avatar.error)
            result["avatarError"] = platform::toStd(*avatar.error);
        return result;
    };

    bool applied = false;
    if (address == keys.address()) {
        // The user's own name is the user's to choose: a companion only
        // fills it in while none is set.
        if (!name.isEmpty() && !AppFlags::displayName()) {
            AppFlags::setDisplayName(name);
            applied = true;
        }
        if (avatar.bytes) {
            co_await store.saveContactAvatar(address, *avatar.bytes);
            applied = true;
        }
        co_return answer(applied);
    }

    const QList<Contact> contacts = co_await store.loadContacts();
    const auto isPeer = [&address](const Contact &contact) { return contact.address == address; };
    const bool hadContact = std::any_of(contacts.cbegin(), contacts.cend(), isPeer);
    bool hasChat = false;
    if (!hadContact) {
        const QList<ChatSummary> chats = co_await ChatStore::instance().chats(keys.address());
        hasChat = std::any_of(chats.cbegin(), chats.cend(),
                              [&address](const ChatSummary &chat) { return chat.peer == address; });
        // A stranger the user never wrote with: nothing is stored for it.
        if (!hasChat)
            co_return answer(false);
    }

    if (!name.isEmpty()) {
        // Decided again on the list as it is when written, so a change made
        // meanwhile by intake or a screen is neither lost nor overwritten.
        auto naming = [&](QList<Contact> &list) {
            const auto found = std::find_if(list.begin(), list.end(), isPeer);
            if (found == list.end()) {
                if (hasChat) {
                    list.append(Contact{name, address, false});
                    applied = true;
                }
            } else if (found->name.trimmed().isEmpty()) {
                *found = found->copyWith(name);
                applied = true;
            }
        };
        co_await store.updateContacts(std::move(naming), SecureStore::WriteWhen::changed);
    }
    if (avatar.bytes) {
        co_await store.saveContactAvatar(address, *avatar.bytes);
        applied = true;
    }
    co_return answer(applied);
}

} // namespace corvane
