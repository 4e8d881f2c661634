/*
 * Brings a backup file's contacts, chats and settings into the app's own stores, writes new
 * backups, and offers follow-up choices in sheets. importBackup looks at the file's first bytes
 * and takes one of three routes: a sealed container is decrypted to a temporary zip and read as
 * one, a plain zip is read directly, and anything else is parsed as JSON. The routes meet in
 * applyOrTell and applyBackup, which merge contacts first, then chats, then settings, since
 * settings may have to wait for the owner. The screen can close during any co_await, so widgets
 * are kept in a QPointer and tested again after a suspension before they are used. A bool result
 * of an import tells whether the merge ran to its end, not whether each setting was accepted.
 */
#include "app/ui/backup/backup_transfer.h"

#include "app/crypto/bech32.h"
#include "app/crypto/cvf.h"
#include "app/crypto/envelope.h"
#include "app/crypto/envelope_parse.h"
#include "app/facetkit/buttons.h"
#include "app/facetkit/sheets.h"
#include "app/facetkit/toast.h"
#include "app/generated/app_localizations.h"
#include "app/services/app_flags.h"
#include "app/services/archive_store.h"
#include "app/services/backup_store.h"
#include "app/services/chat_store.h"
#include "app/services/secure_store.h"
#include "app/ui/shared/file_dialogs.h"
#include "app/ui/lock/confirm_owner.h"
#include "app/ui/shared/settings_scope.h"
#include "app/ui/shared/storage_error_sheet.h"
#include "app/ui/shared/sheet_answers.h"
#include "platform/core/clock.h"
#include "platform/core/codecs.h"
#include "platform/core/errors.h"
#include "platform/core/exception_trace.h"
#include "platform/core/log.h"
#include "platform/core/private_files.h"
#include "platform/core/worker.h"
#include "platform/ui/theme.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPointer>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <algorithm>

namespace corvane {

using platform::Json;

namespace {

const QString kBackupGroup = QStringLiteral("Corvane Backup");
const QString kCvb = QStringLiteral("cvb");
// The older JSON form is read whole; nothing honest comes near this size.
constexpr qint64 kMaxJsonBackupBytes = qint64(64) << 20;

// One function object for the whole process, starting as confirmOwner. It is handed out by
// reference so that setImportOwnerConfirmation can replace it in place.
OwnerConfirmation &ownerConfirmation()
{
    static OwnerConfirmation confirm = confirmOwner;
    return confirm;
}

// Shared by the open and the save dialog, so both filter on the same extension. The extension is
// given without its dot.
QList<AcceptedTypeGroup> backupTypes()
{
    return {AcceptedTypeGroup{kBackupGroup, {kCvb}}};
}

// A null context drops the message silently. Callers still have to test the context themselves
// when they take the text from AppLocalizations::of(context), because that argument is evaluated
// before this test runs.
void toast(QWidget *context, const QString &text)
{
    if (context)
        facetkit::showAppToast(context, text);
}

QCoro::Task<void> showBackupError(QWidget *context, QString message)
{
    if (!context)
        co_return;
    facetkit::InfoSheetOptions options;
    options.icon = QStringLiteral("error_outline");
    options.iconColor = facetkit::kitColor(facetkit::KitColor::destructive);
    auto showing = facetkit::showInfoBottomSheet(context, AppLocalizations::of(context).close(), message, options);
    co_await std::move(showing);
}

// A failed step whose refusal the user sees as "not a backup file".
QCoro::Task<void> refuseAsNotBackup(QPointer<QWidget> context, QString stage, std::exception_ptr error)
{
    // Logged before the screen is tested, so the failure leaves a trace even when nobody is left
    // to see the sheet.
    platform::logFailureTraced(QStringLiteral("[importBackup] ") + stage, error);
    if (!context)
        co_return;
    auto showing = showBackupError(context, AppLocalizations::of(context).notBackupFile());
    co_await std::move(showing);
}

QCoro::Task<void> refuseAsWrongProfile(QPointer<QWidget> context)
{
    if (!context)
        co_return;
    auto showing = showBackupError(context, AppLocalizations::of(context).backupWrongProfile());
    co_await std::move(showing);
}

// Whether an import stops once its container is read: refused (the wrong
// profile's seal told before any other failure), or the screen gone.
QCoro::Task<bool> stopsAfterReading(QPointer<QWidget> context, bool wrongProfile, QString stage,
                                    std::exception_ptr failure)
{
    if (wrongProfile) {
        auto refusing = refuseAsWrongProfile(context);
        co_await std::move(refusing);
        co_return true;
    }
    if (failure) {
        auto refusing = refuseAsNotBackup(context, stage, failure);
        co_await std::move(refusing);
        co_return true;
    }
    // With nothing refused, a closed screen still stops the import. Nothing has been merged at
    // this point, so stopping leaves the stores as they were.
    co_return !context;
}

// Returns the lower-case form, and the prefix test looks at that form too, so an address written
// in capitals is accepted. parseCv1Backup uses the result as the chat key, and verifiedJsonChats
// compares that key with lower-cased senders; a mixed-case key would match no sender and lose the
// chat.
QString validatedAddress(const QString &text)
{
    const QString lower = text.toLower();
    decodeBech32(lower);
    if (!lower.startsWith(QStringLiteral("cv1")))
        throw platform::FormatException(QStringLiteral("Not a cv address"));
    return lower;
}

// Name and address must both be strings. The exception leaves parseCv1Backup as well, so one
// malformed contact refuses the whole file instead of being left out.
Contact validatedContact(const Json &value)
{
    if (!value.is_object())
        throw platform::FormatException(QStringLiteral("not a corvane backup file"));
    const auto name = value.find("name");
    const auto address = value.find("address");
    if (name == value.end() || !name->is_string() || address == value.end() || !address->is_string())
        throw platform::FormatException(QStringLiteral("not a corvane backup file"));
    // A missing or null favourite mark means false, while a value of another type, such as 1 or
    // "true", refuses the file.
    bool favourite = false;
    if (const auto fav = value.find("isFavorite"); fav != value.end() && !fav->is_null()) {
        if (!fav->is_boolean())
            throw platform::FormatException(QStringLiteral("not a corvane backup file"));
        favourite = fav->get<bool>();
    }
    return Contact{platform::fromStd(name->get<std::string>()),
                   validatedAddress(platform::fromStd(address->get<std::string>())), favourite};
}

// Effective strictness of the two protections; a larger number protects
// less (0 wipes never, a negative delay relocks never).
qint64 wipeStrictness(qint64 threshold)
{
    // Zero becomes 2^30, far above 7, the largest threshold applySettings accepts. With 5 stored,
    // a backup's 3 gives 3 <= 5 and applies at once, whereas its 0 gives 1073741824 <= 5, which is
    // false, so the owner is asked.
    return threshold == 0 ? (qint64(1) << 30) : threshold;
}

// Here 0 stays 0 and is the strictest value, the reverse of the wipe threshold. With 60 stored, a
// backup's 30 applies at once, while 300 or -1 (taken as 2^30) needs the owner.
qint64 relockStrictness(qint64 seconds)
{
    return seconds < 0 ? (qint64(1) << 30) : seconds;
}

// A missing key and a value that is not an integer look the same to the caller: both give nullopt,
// and the current setting stays untouched.
std::optional<qint64> intIn(const Json &settings, const char *key)
{
    const auto it = settings.find(key);
    if (it == settings.end() || !it->is_number_integer())
        return std::nullopt;
    return it->get<qint64>();
}

// An owner confirmed beforehand is not asked again. Otherwise a missing screen means no, and a yes
// counts only if the screen is still there when it arrives.
QCoro::Task<bool> ownerAllows(QPointer<QWidget> context, OwnerCheck check, QString reason)
{
    if (check == OwnerCheck::confirmed)
        co_return true;
    if (!context)
        co_return false;
    // The local copy keeps the function object alive while its task is suspended, even if
    // setImportOwnerConfirmation replaces the stored one in the meantime.
    OwnerConfirmation confirm = ownerConfirmation();
    auto asking = confirm(context, reason);
    const bool yes = co_await std::move(asking);
    co_return yes && context;
}

// False when the owner refused a setting that weakens the protection: the
// result must then not say the settings were applied.
QCoro::Task<bool> applySettings(QPointer<QWidget> context, Json settings, OwnerCheck check)
{
    bool refused = false;
    if (!settings.is_object())
        co_return true;
    // Without a scope, theme and language are skipped while the AppFlags settings further down
    // still apply. The plain pointer is used only before the first co_await of this function; code
    // added after a suspension would have to look the scope up again.
    CorvaneSettingsScope *scope = context ? CorvaneSettingsScope::maybeOf(context) : nullptr;
    if (const auto it = settings.find("themeMode"); it != settings.end() && it->is_string() && scope) {
        const QString mode = platform::fromStd(it->get<std::string>());
        if (mode == QLatin1String("system") || mode == QLatin1String("light") || mode == QLatin1String("dark"))
            scope->setThemeMode(themeModeFromKey(mode));
    }
    if (scope) {
        static const QStringList kLocales{QStringLiteral("ar"), QStringLiteral("bn"), QStringLiteral("en"),
                                          QStringLiteral("es"), QStringLiteral("fa"), QStringLiteral("fr"),
                                          QStringLiteral("pt"), QStringLiteral("ru"), QStringLiteral("tr")};
        // A missing or null locale clears the chosen language, unlike a missing theme, which
        // changes nothing. A code outside the list leaves the current language in place.
        const auto it = settings.find("locale");
        if (it == settings.end() || it->is_null())
            scope->setLocaleCode(std::nullopt);
        else if (it->is_string() && kLocales.contains(platform::fromStd(it->get<std::string>())))
            scope->setLocaleCode(platform::fromStd(it->get<std::string>()));
    }
    // As with the locale, a missing or null name clears the stored one, and so does a name of
    // nothing but spaces, because it is trimmed first. A value that is not a string is ignored.
    if (const auto it = settings.find("displayName"); it == settings.end() || it->is_null()) {
        AppFlags::setDisplayName(std::nullopt);
    } else if (it->is_string()) {
        const QString name = platform::fromStd(it->get<std::string>()).trimmed();
        AppFlags::setDisplayName(name.isEmpty() ? std::nullopt : std::optional<QString>(name));
    }
    // Thresholds other than these four are ignored and do not count as refused.
    if (const std::optional<qint64> threshold = intIn(settings, "pinWipeThreshold");
        threshold && (*threshold == 0 || *threshold == 3 || *threshold == 5 || *threshold == 7)) {
        bool allowed = wipeStrictness(*threshold) <= wipeStrictness(AppFlags::pinWipeThreshold());
        if (!allowed) {
            // The question's text needs the screen. Without one the reason is empty, which does no
            // harm: ownerAllows then answers without asking, yes for a confirmed owner and no
            // otherwise.
            const QString reason = context ? AppLocalizations::of(context).pinWipeTitle() : QString();
            auto asking = ownerAllows(context, check, reason);
            allowed = co_await std::move(asking);
        }
        if (allowed) {
            // The failure count restarts together with the threshold. Kept as it was, 4 failures
            // counted under a threshold of 5 would already lie beyond a new threshold of 3.
            AppFlags::setPinWipeThreshold(*threshold);
            AppFlags::setPinFailedCount(0);
        } else {
            refused = true;
        }
    }
    if (std::optional<qint64> seconds = intIn(settings, "relockSeconds")) {
        // 10 is not among the accepted delays and is taken as 30. The change comes before the
        // strictness test, so with 30 stored the comparison is 30 <= 30 and the owner is not
        // asked.
        if (*seconds == 10)
            seconds = 30;
        static const QList<qint64> kAccepted{0, 30, 60, 300, 600, -1};
        if (kAccepted.contains(*seconds)) {
            bool allowed = relockStrictness(*seconds) <= relockStrictness(AppFlags::relockSeconds());
            if (!allowed) {
                const QString reason = context ? AppLocalizations::of(context).relockTitle() : QString();
                auto asking = ownerAllows(context, check, reason);
                allowed = co_await std::move(asking);
            }
            if (allowed)
                AppFlags::setRelockSeconds(*seconds);
            else
                refused = true;
        }
    }
    // This build's bookmarks are the paths themselves, so a target saved here
    // is taken up again when it still exists and none is set.
    auto adopting = BackupStore::applyRestoredDir(settings);
    // Reached after a refusal too: the owner's no holds back the one setting it was asked about,
    // not the rest.
    co_await std::move(adopting);
    // Bumped after the writes above, so whoever reacts to it reads the new values and not a
    // half-applied set.
    AppFlags::flagsRevision().bump();
    co_return !refused;
}

// Merges contacts, chats and settings. The contacts change in one store
// update, so a contact another flow adds meanwhile stays. The merge runs to
// its end once begun, whether or not the screen stays; the settings (which
// may ask the owner) and the result sheet need it.
QCoro::Task<void> applyBackup(QPointer<QWidget> context, ChatStore::PeerMessages chats, QList<Contact> contacts,
                              std::optional<Json> settings, OwnerCheck check)
{
    // Added contacts are counted in first, updated ones in second. The pair is shared because the
    // merge function is moved into the store's update, while the counts are read here for the
    // result sheet once that update is over.
    auto counts = std::make_shared<std::pair<int, int>>(0, 0);
    std::function<void(QList<Contact> &)> merge = [contacts, counts](QList<Contact> &stored) {
        // Starting from zero inside the function means that, were the store to run it more than
        // once, the counts would describe the last run instead of a sum.
        counts->first = counts->second = 0;
        for (const Contact &imported : contacts) {
            // Addresses are matched without regard to case, and against the list as it grows. If
            // the backup names an address twice with different names, the first entry is appended
            // and counted as added, the second finds it and counts as an update, and the later
            // name stays.
            const QString key = imported.address.toLower();
            const auto same = std::find_if(stored.begin(), stored.end(),
                                           [&key](const Contact &c) { return c.address.toLower() == key; });
            if (same == stored.end()) {
                ++counts->first;
                stored.append(imported);
            } else if (*same != imported) {
                // A contact the backup holds as it is here is no update:
                // restoring a copy just saved reports, and counts, nothing.
                ++counts->second;
                *same = imported;
            }
        }
        // The sort ignores case and is stable, so contacts with equal names keep their order from
        // one import to the next.
        std::stable_sort(stored.begin(), stored.end(),
                         [](const Contact &a, const Contact &b) { return a.name.toLower() < b.name.toLower(); });
    };
    auto merging = SecureStore::instance().updateContacts(std::move(merge), SecureStore::WriteWhen::changed);
    co_await std::move(merging);
    // Runs for contacts that were already here unchanged as well, not just for added ones, so a
    // backup without chats still leaves a chat for its contacts.
    for (const Contact &contact : contacts) {
        auto ensuring = ChatStore::instance().ensureChat(contact.address);
        co_await std::move(ensuring);
    }
    if (!chats.empty()) {
        auto importing = ChatStore::instance().importMerge(std::move(chats));
        co_await std::move(importing);
    }
    // Stays false when the backup has no settings, when the screen is gone, and when the owner
    // refused one. The result sheet then reports the contact counts alone.
    bool settingsApplied = false;
    if (context && settings) {
        auto applying = applySettings(context, *settings, check);
        settingsApplied = co_await std::move(applying);
    }
    // The merge is complete by now. Returning without a sheet is no failure, and applyOrTell still
    // answers true.
    if (!context)
        co_return;
    const AppLocalizations &l10n = AppLocalizations::of(context);
    const QString message = settingsApplied ? l10n.importResultWithSettings(counts->first, counts->second)
                                            : l10n.importResult(counts->first, counts->second);
    facetkit::InfoSheetOptions options;
    options.icon = QStringLiteral("check");
    auto showing = facetkit::showInfoBottomSheet(context, l10n.close(), message, options);
    co_await std::move(showing);
}

// applyBackup, with a write that fails after the checks told as such
// instead of the result sheet. What was merged before it stays.
QCoro::Task<bool> applyOrTell(QPointer<QWidget> context, ChatStore::PeerMessages chats, QList<Contact> contacts,
                              std::optional<Json> settings, OwnerCheck check)
{
    // C++ does not allow co_await inside a catch block, so the exception is carried out in this
    // pointer and the sheet is shown after the handler has ended. The same pattern returns in the
    // import and export functions below.
    std::exception_ptr failure;
    try {
        auto applying = applyBackup(context, std::move(chats), std::move(contacts), std::move(settings), check);
        co_await std::move(applying);
        co_return true;
    } catch (...) {
        failure = std::current_exception();
    }
    platform::logFailure(QStringLiteral("[importBackup] apply"), failure);
    if (context) {
        auto telling = showStorageAccessError(context, failure);
        co_await std::move(telling);
    }
    co_return false;
}

// The older JSON form carries no seal of its own: a message counts only
// when its armor (or, for a file, its archived container) was sealed by the
// own address or the chat's peer, and its text and times come from what
// opens, not from the JSON beside it.
QCoro::Task<ChatStore::PeerMessages> verifiedJsonChats(std::map<QString, QList<ChatMessage>> chats,
                                                       IdentityKeys keys)
{
    // The peers in the map are already lower case, from validatedAddress, so lower-casing the own
    // address and the senders is enough for plain comparisons.
    const QString own = keys.address().toLower();
    ChatStore::PeerMessages verified;
    for (auto &[peer, messages] : chats) {
        QList<ChatMessage> kept;
        // Taken by value because the fields below are overwritten with what the sealed content
        // says; the entry that is kept is this corrected copy.
        for (ChatMessage message : messages) {
            try {
                QString sender;
                if (message.isFile()) {
                    auto resolving = ArchiveStore::instance().resolveCvf(peer, *message.cvfName);
                    const QString path = co_await std::move(resolving);
                    // The container must already lie in the local archive. A message whose file is
                    // not there is dropped without a log line, as there is nothing to check it
                    // against.
                    if (!QFileInfo(path).isFile())
                        continue;
                    auto reading = readCvfInfo(path, keys);
                    const CvfInfo info = co_await std::move(reading);
                    sender = info.sender.toLower();
                    message.text = info.note.value_or(QString());
                    message.sentAt = info.sentAt;
                    message.fileName = info.name;
                    message.fileSize = info.size;
                } else {
                    if (message.armored.isEmpty())
                        continue;
                    sender = senderAddressFromArmor(message.armored).toLower();
                    // The sender named by the armor is tested before decrypting, so a message from
                    // a third address costs no decryption. File messages learn their sender only
                    // from readCvfInfo and are held to the same rule by the test after both
                    // branches.
                    if (sender != own && sender != peer)
                        continue;
                    auto opening = decryptEnvelope(message.armored, keys);
                    const EnvelopeContent content = co_await std::move(opening);
                    message.text = content.text;
                    message.sentAt = content.sentAt;
                    message.meta = content.meta;
                    // Computed anew from the armor, so a digest that came with the JSON entry has
                    // no effect.
                    message.armorSha = ChatStore::armorSha(message.armored);
                }
                if (sender != own && sender != peer)
                    continue;
                // The direction also follows from the seal: the own address makes the message
                // outgoing, the peer's makes it incoming, whatever the entry claimed.
                message.outgoing = sender == own;
                kept.append(std::move(message));
            } catch (...) {
                // One message that does not open is logged and left out, and the loop goes on with
                // the next. An exception here does not end the import.
                platform::log(QStringLiteral("importBackup"),
                              QStringLiteral("message skipped: ") + platform::describe(std::current_exception()));
            }
        }
        // Peers with no message left are not entered. If that leaves the whole map empty,
        // applyBackup skips the chat merge.
        if (!kept.isEmpty())
            verified.emplace_back(peer, std::move(kept));
    }
    co_return verified;
}

// What the worker hands back: exactly one of the three is set. The exception travels as a value,
// so the calling coroutine decides how to tell the user.
struct JsonRead {
    std::optional<Cv1Backup> backup;
    std::exception_ptr error;
    bool tooLarge = false;
};

JsonRead readJsonBackupNow(const QString &path)
{
    JsonRead read;
    try {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            throw platform::FileSystemException(QStringLiteral("Cannot open the file"), path);
        // The size is tested first so that a huge file is not read at all.
        if (file.size() > kMaxJsonBackupBytes) {
            read.tooLarge = true;
            return read;
        }
        // Reading one byte past the limit catches a file that grew after its size was taken:
        // 67108864 bytes pass, while 67108865 come back as too large instead of being cut off and
        // parsed.
        const QByteArray bytes = file.read(kMaxJsonBackupBytes + 1);
        if (bytes.size() > kMaxJsonBackupBytes) {
            read.tooLarge = true;
            return read;
        }
        read.backup = parseCv1Backup(platform::decodeUtf8(bytes));
    } catch (...) {
        read.error = std::current_exception();
    }
    return read;
}

QCoro::Task<bool> importJsonBackup(QPointer<QWidget> context, QString path, OwnerCheck check)
{
    auto reading = platform::runInWorker([path] { return readJsonBackupNow(path); });
    JsonRead read = co_await std::move(reading);
    // The user sees the same sheet as for a malformed file, and the log tells the two cases apart.
    if (read.tooLarge) {
        platform::log(QStringLiteral("importBackup"), QStringLiteral("parse failed: file larger than 64 MiB"));
        if (context) {
            auto showing = showBackupError(context, AppLocalizations::of(context).notBackupFile());
            co_await std::move(showing);
        }
        co_return false;
    }
    if (read.error) {
        auto refusing = refuseAsNotBackup(context, QStringLiteral("parse"), read.error);
        co_await std::move(refusing);
        co_return false;
    }
    if (!context)
        co_return false;
    ChatStore::PeerMessages chats;
    // The key pair is loaded just for checking messages, so a file with contacts alone is imported
    // without touching it.
    if (!read.backup->chats.empty()) {
        auto loading = SecureStore::instance().loadKeyPair();
        const IdentityKeys keys = co_await std::move(loading);
        auto verifying = verifiedJsonChats(std::move(read.backup->chats), keys);
        chats = co_await std::move(verifying);
    }
    auto applying = applyOrTell(context, std::move(chats), std::move(read.backup->contacts),
                                std::move(read.backup->settings), check);
    co_return co_await std::move(applying);
}

// Treats both kinds of slash as separators: "a\b/c.cvb" gives "c.cvb". A path without a separator
// comes back whole.
QString lastSegment(const QString &path)
{
    QString normal = path;
    normal.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return normal.section(QLatin1Char('/'), -1);
}

} // namespace

// An empty function restores confirmOwner, so the stored function can be called without a test for
// emptiness.
void setImportOwnerConfirmation(OwnerConfirmation confirm)
{
    ownerConfirmation() = confirm ? std::move(confirm) : OwnerConfirmation(confirmOwner);
}

// The type and the contact list are required, though the list may be empty. Chats or settings of
// the wrong JSON type are ignored as a whole, but inside a chats object a bad address, a chat that
// is not a list or an entry that is not an object throws and refuses the file.
Cv1Backup parseCv1Backup(const QString &text)
{
    const Json root = platform::parseJson(text.toUtf8(), QStringLiteral("not a corvane backup file"));
    if (!root.is_object())
        throw platform::FormatException(QStringLiteral("not a corvane backup file"));
    const auto type = root.find("type");
    const auto contacts = root.find("contacts");
    if (type == root.end() || !type->is_string() || contacts == root.end() || !contacts->is_array())
        throw platform::FormatException(QStringLiteral("not a corvane backup file"));
    const std::string typeText = type->get<std::string>();
    if (typeText != "corvane_backup" && typeText != "corvane_contacts")
        throw platform::FormatException(QStringLiteral("not a corvane backup file"));

    Cv1Backup backup;
    for (const Json &element : *contacts)
        backup.contacts.append(validatedContact(element));
    if (const auto chats = root.find("chats"); chats != root.end() && chats->is_object()) {
        for (const auto &[key, value] : chats->items()) {
            const QString address = validatedAddress(platform::fromStd(key));
            if (!value.is_array())
                throw platform::FormatException(QStringLiteral("Chat of an address is not a list"));
            QList<ChatMessage> messages;
            for (const Json &entry : value) {
                if (!entry.is_object())
                    throw platform::FormatException(QStringLiteral("Chat message is not an object"));
                const auto fileName = entry.find("fileName");
                const auto cvfName = entry.find("cvfName");
                const bool namesFile = fileName != entry.end() && !fileName->is_null();
                const bool hasCvf = cvfName != entry.end() && !cvfName->is_null();
                // An entry that names a file but no container is left out instead of refusing the
                // backup: verifiedJsonChats finds a file message's container by that name and
                // could not check this one.
                if (namesFile && !hasCvf)
                    continue;
                messages.append(ChatMessage::fromJson(entry));
            }
            // The key is the lower-cased address, so two chats whose addresses differ only in case
            // share one entry, and the one visited last stays.
            backup.chats[address] = std::move(messages);
        }
    }
    if (const auto settings = root.find("settings"); settings != root.end() && settings->is_object())
        backup.settings = *settings;
    return backup;
}

// Looks at the two letters a zip file starts with. A shorter file gives false, but one that cannot
// be opened throws. This only picks the route; whether the zip is a backup shows when ArchiveStore
// reads it.
QCoro::Task<bool> looksLikeBackupZip(QString file)
{
    auto reading = platform::runInWorker([file] {
        QFile f(file);
        if (!f.open(QIODevice::ReadOnly))
            throw platform::FileSystemException(QStringLiteral("Cannot open the file"), file);
        return f.read(2) == QByteArrayLiteral("PK");
    });
    co_return co_await std::move(reading);
}

// Serves plain zip files and the zip that importBackupContainer has decrypted. Reading is finished
// and judged before the first write, so a file that is refused changes nothing.
QCoro::Task<bool> importBackupZip(QWidget *contextArg, QString file, OwnerCheck ownerCheck)
{
    QPointer<QWidget> context(contextArg);
    std::optional<ArchiveZipData> data;
    bool wrongProfile = false;
    std::exception_ptr failure;
    try {
        auto reading = ArchiveStore::instance().readZip(file);
        data = co_await std::move(reading);
    } catch (const ArchiveWrongProfileException &) {
        wrongProfile = true;
    } catch (...) {
        failure = std::current_exception();
    }
    auto judging = stopsAfterReading(context, wrongProfile, QStringLiteral("zip"), failure);
    if (co_await std::move(judging))
        co_return false;
    try {
        // Avatars go in before the merge. If one cannot be saved, the import stops with the
        // contacts, chats and settings untouched, while avatars saved before it stay.
        for (const auto &[address, bytes] : data->avatars) {
            auto saving = SecureStore::instance().saveContactAvatar(address, bytes);
            co_await std::move(saving);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // The pointer is reused from the reading step. It is null before the avatars are saved,
    // because a reading failure has already returned through stopsAfterReading.
    if (failure) {
        platform::logFailure(QStringLiteral("[importBackup] avatars"), failure);
        if (context) {
            auto telling = showStorageAccessError(context, failure);
            co_await std::move(telling);
        }
        co_return false;
    }
    auto applying = applyOrTell(context, std::move(data->messagesByPeer), std::move(data->contacts),
                                std::move(data->settings), ownerCheck);
    co_return co_await std::move(applying);
}

// Decrypts the container into a private temporary folder and passes the zip found there to
// importBackupZip. The steps that need no decryption come first, so a container of a foreign
// sender is turned away before its content is written to disk.
QCoro::Task<bool> importBackupContainer(QWidget *contextArg, QString file, OwnerCheck ownerCheck)
{
    QPointer<QWidget> context(contextArg);
    // Removed with everything in it when this returns or throws.
    QTemporaryDir work(QDir(platform::privateTempRoot()).filePath(QStringLiteral("cv_import_XXXXXX")));
    std::exception_ptr unusable;
    if (!work.isValid())
        unusable = std::make_exception_ptr(platform::FileSystemException(work.errorString(), work.path()));
    // A kill leaves the folder behind; while this holds it, the sweep at the
    // next start leaves it alone.
    std::shared_ptr<void> held;
    // The hold is declared after the folder object, so at the end it is released first and the
    // folder is removed next.
    if (!unusable) {
        try {
            held = BackupStore::holdImportWorkNow(work.path());
        } catch (...) {
            unusable = std::current_exception();
        }
    }
    if (unusable) {
        auto refusing = refuseAsNotBackup(context, QStringLiteral("container"), unusable);
        co_await std::move(refusing);
        co_return false;
    }
    const QString zip = work.filePath(QStringLiteral("backup.zip"));
    bool wrongProfile = false;
    std::exception_ptr failure;
    try {
        auto loading = SecureStore::instance().loadKeyPair();
        const IdentityKeys keys = co_await std::move(loading);
        // A backup counts only when the own identity sealed it: anyone who
        // knows the address can seal a container to it.
        auto peeking = readCvfInfo(file, keys);
        const CvfInfo info = co_await std::move(peeking);
        if (info.sender.toLower() != keys.address().toLower()) {
            wrongProfile = true;
        } else {
            auto opening = decryptCvf(file, zip, keys);
            co_await std::move(opening);
            // The own seal alone does not make a container a backup: archived chat files use the
            // same format, and the own address seals the outgoing ones. Such a file decrypts well
            // and is sorted out here by its content.
            auto judging = looksLikeBackupZip(zip);
            if (!co_await std::move(judging))
                throw platform::FormatException(QStringLiteral("not a backup container"));
        }
    } catch (const AuthenticationFailure &) {
        // Told as the wrong profile's, like a foreign sender, so the user is pointed to the
        // profile and not to a broken file.
        wrongProfile = true;
    } catch (...) {
        failure = std::current_exception();
    }
    auto judging = stopsAfterReading(context, wrongProfile, QStringLiteral("container"), failure);
    if (co_await std::move(judging))
        co_return false;
    auto importing = importBackupZip(context, zip, ownerCheck);
    // The import has to be awaited here. The folder is deleted when this coroutine ends, and the
    // zip must exist until importBackupZip has read it.
    co_return co_await std::move(importing);
}

// With a source given, no dialog opens. Without one, closing the file dialog returns false with no
// message, while a dialog that fails is logged and told in a toast.
QCoro::Task<bool> importBackup(QWidget *contextArg, std::optional<QString> source, OwnerCheck ownerCheck)
{
    QPointer<QWidget> context(contextArg);
    QString path;
    if (source) {
        path = *source;
    } else {
        std::optional<QString> chosen;
        std::exception_ptr failure;
        try {
            auto picking = openFile(backupTypes());
            chosen = co_await std::move(picking);
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure) {
            platform::logFailureTraced(QStringLiteral("[importBackup] pick"), failure);
            if (context)
                toast(context, AppLocalizations::of(context).fileOpenFailed());
            co_return false;
        }
        if (!chosen || !context)
            co_return false;
        path = *chosen;
    }
    // A pipe or a device could block whoever reads it.
    if (!platform::isRegularFileAt(path)) {
        platform::log(QStringLiteral("importBackup"), QStringLiteral("open failed: not a regular file"));
        if (context)
            toast(context, AppLocalizations::of(context).fileOpenFailed());
        co_return false;
    }

    bool result = false;
    // The container test comes first and the zip test second; JSON has no signature to look for
    // and takes what is left. A picture chosen by mistake thus ends in the JSON parser and is
    // refused as not a backup file.
    auto sniffing = looksLikeCvf(path);
    if (co_await std::move(sniffing)) {
        if (!context)
            co_return false;
        auto importing = importBackupContainer(context, path, ownerCheck);
        result = co_await std::move(importing);
    } else {
        auto zipSniffing = looksLikeBackupZip(path);
        if (co_await std::move(zipSniffing)) {
            if (!context)
                co_return false;
            auto importing = importBackupZip(context, path, ownerCheck);
            result = co_await std::move(importing);
        } else {
            auto importing = importJsonBackup(context, path, ownerCheck);
            result = co_await std::move(importing);
        }
    }
    // Uses the path the user chose, not the temporary zip, so the offer concerns the place where
    // the backup really lies.
    if (result && context) {
        auto offering = maybeOfferCloudBackupTarget(context, path);
        co_await std::move(offering);
    }
    co_return result;
}

QCoro::Task<bool> importBackupWithSourceChoice(QWidget *context)
{
    auto importing = importBackup(context);
    co_return co_await std::move(importing);
}

QCoro::Task<bool> showBackupProceedSheet(QWidget *context, QString message)
{
    facetkit::SheetBuilder builder = [message](QWidget *) -> QWidget * {
        const SheetHandle ref = makeSheetHandle();
        auto *content = new QWidget;
        content->setObjectName(QStringLiteral("backupProceedSheet"));
        auto *column = new QVBoxLayout(content);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(12);
        column->addWidget(new facetkit::AppBottomSheetInfoIcon(QStringLiteral("info")));
        QLabel *text = facetkit::sheetLabel(message, facetkit::TextRole::bodyLarge, -1,
                                            facetkit::ColorSpec{platform::ui::ColorRole::onSurface});
        text->setObjectName(QStringLiteral("sheetMessage"));
        text->setAlignment(Qt::AlignCenter);
        column->addWidget(text);
        auto *button = new facetkit::PrimaryButton(AppLocalizations::of(content).continueAction());
        button->setObjectName(QStringLiteral("backupProceedContinue"));
        button->setAction(closeSheetWith(ref, true));
        column->addWidget(button);
        return answeringSheet(ref, true, new facetkit::AppBottomSheetBody(content));
    };
    auto showing = facetkit::showAppBottomSheet<bool>(context, std::move(builder));
    const std::optional<bool> answer = co_await std::move(showing);
    // Only the Continue button answers true. A sheet closed without an answer gives an empty
    // optional, which is not equal to true, so the result is false.
    co_return answer == true;
}

// ---- export and offers ----

QString exportFileName(const QDate &day)
{
    // The parts are padded with zeros and run from year to day, so the files sort by day when
    // sorted by name. The suffix is left to the callers.
    return day.toString(QStringLiteral("yyyy-MM-dd"));
}

// Reduces a repeated suffix to one and adds a missing one: "a.cvb.cvb.cvb" loses four characters
// twice and becomes "a.cvb", and "a" becomes "a.cvb". Case is ignored in the test and kept in the
// result, so "a.CVB" is returned unchanged.
QString ensureCvbExtension(const QString &path)
{
    QString result = path;
    while (result.toLower().endsWith(QStringLiteral(".cvb.cvb")))
        result.chop(4);
    if (result.toLower().endsWith(QStringLiteral(".cvb")))
        return result;
    return result + QStringLiteral(".cvb");
}

// Judges by folder names alone, without asking the system. The last segment is the file itself and
// is removed first, so "docs/dropbox" is no match while "Dropbox/a.cvb" is. Names must match as a
// whole, except that a folder may merely begin with "onedrive", as "OneDrive - Work" does.
bool isCloudFolderPath(const QString &path)
{
    QString normal = path;
    normal.replace(QLatin1Char('\\'), QLatin1Char('/'));
    QStringList segments = normal.split(QLatin1Char('/'));
    if (!segments.isEmpty())
        segments.removeLast();
    static const QStringList kWords{QStringLiteral("cloudstorage"), QStringLiteral("mobile documents"),
                                    QStringLiteral("dropbox"),      QStringLiteral("my drive"),
                                    QStringLiteral("google drive"), QStringLiteral("icloud drive"),
                                    QStringLiteral("iclouddrive")};
    for (const QString &segment : std::as_const(segments)) {
        const QString lower = segment.toLower();
        if (kWords.contains(lower) || lower.startsWith(QStringLiteral("onedrive")))
            return true;
    }
    return false;
}

QCoro::Task<bool> exportBackup(QWidget *contextArg)
{
    QPointer<QWidget> context(contextArg);
    // The local day on the program's clock, which tests set.
    const QString day = exportFileName(platform::Clock::instance().now().date());
    // The name inside the backup is the day's, whatever file name the user picks in the panel.
    const QString headerName = day + QStringLiteral(".cvb");
    std::exception_ptr failure;
    try {
        // The panel adds the suffix to a bare name, so its own overwrite
        // question names the file that is really written.
        auto picking = getSaveLocation(day, backupTypes(), std::nullopt, kCvb);
        const std::optional<QString> chosen = co_await std::move(picking);
        if (!chosen)
            co_return false;
        const QString file = ensureCvbExtension(*chosen);
        auto writing = BackupStore::writeTo(file, headerName);
        co_await std::move(writing);
        // Noted only after the write has finished, so a cancelled or failed export does not count
        // as a backup taken.
        AppFlags::markBackupTaken();
        if (context)
            toast(context, AppLocalizations::of(context).backupSaved(file));
        co_return true;
    } catch (...) {
        failure = std::current_exception();
    }
    platform::log(QStringLiteral("exportBackup"), platform::describe(failure) + QLatin1Char('\n') + platform::traceOf(failure));
    if (context)
        toast(context, AppLocalizations::of(context).fileSaveFailed());
    co_return false;
}

QCoro::Task<void> maybeOfferCloudBackupTarget(QWidget *contextArg, QString file)
{
    QPointer<QWidget> context(contextArg);
    // The offer needs a .cvb file in a cloud folder, and it is not made over an existing choice: a
    // custom folder or automatic backup already switched on ends it here. JSON backups under
    // another extension drop out as well.
    if (!file.toLower().endsWith(QStringLiteral(".cvb")) || !isCloudFolderPath(file) || BackupStore::hasCustomDir()
        || AppFlags::autoBackupEnabled() || !context)
        co_return;
    const AppLocalizations &l10n = AppLocalizations::of(context);
    facetkit::ConfirmSheetOptions options;
    options.title = l10n.autoBackupAdoptTitle();
    options.message = l10n.autoBackupAdoptMessage(lastSegment(file));
    auto asking = facetkit::showAppConfirmBottomSheet(context, l10n.notNow(), l10n.enable(), options);
    const std::optional<bool> answer = co_await std::move(asking);
    if (answer != true || !context)
        co_return;
    auto adopting = BackupStore::adoptCustomTarget(file);
    const bool ok = co_await std::move(adopting);
    // Switched on only once the target has been adopted, so a failure leaves automatic backup off.
    // It comes before the screen test, because the owner has agreed and the setting needs no
    // screen.
    if (ok)
        AppFlags::setAutoBackupEnabled(true);
    if (!context)
        co_return;
    toast(context, ok ? AppLocalizations::of(context).backupCreatedToast() : AppLocalizations::of(context).fileSaveFailed());
    if (ok) {
        auto offering = maybeOfferHideDataTab(context);
        co_await std::move(offering);
    }
}

QCoro::Task<void> maybeOfferHideDataTab(QWidget *contextArg)
{
    QPointer<QWidget> context(contextArg);
    // Asks at most once, and only while automatic backup is on and the tab is still shown.
    if (!AppFlags::autoBackupEnabled() || !AppFlags::showDataTab() || AppFlags::hideDataTabAsked())
        co_return;
    // Recorded before the sheet opens, so closing the sheet without an answer also counts as
    // having been asked.
    AppFlags::setHideDataTabAsked();
    if (!context)
        co_return;
    const AppLocalizations &l10n = AppLocalizations::of(context);
    facetkit::ConfirmSheetOptions options;
    options.title = l10n.hideDataTabTitle();
    options.message = l10n.hideDataTabMessage();
    auto asking = facetkit::showAppConfirmBottomSheet(context, l10n.notNow(), l10n.hideAction(), options);
    const std::optional<bool> answer = co_await std::move(asking);
    // A dismissed sheet leaves the tab visible. The flag is written without testing the screen,
    // since it does not depend on it.
    if (answer == true)
        AppFlags::setShowDataTab(false);
}

} // namespace corvane
