/*
 * Keeps the program's preferences behind typed accessors over the platform's key-value store. One
 * table gives each key its name, default, wipe rule and the counter its writes move; most getters
 * read the store afresh, and the write helpers store a value and then call announce. Two
 * spell-check values are also mirrored in memory: their plain getters refresh the mirror from the
 * store, so one of those reads has to come first for the cached getters to reflect what was saved.
 * clear removes the keys that belong to a profile, and backupSettings gathers some settings as
 * JSON.
 */
#include "app/services/app_flags.h"

#include "platform/core/clock.h"
#include "platform/core/codecs.h"
#include "platform/core/errors.h"
#include "platform/storage/preferences.h"

#include <array>

namespace corvane {

// What lives in memory besides the store: the change counters and the mirrors of two spell-check
// keys. resetState replaces the whole object.
struct AppFlags::State {
    platform::Revision backup;
    platform::Revision flags;
    platform::Revision profile;
    // Empty until spellCustomWords reads the key or a word is added or removed.
    QStringList customWords;
    // The application root reads the key at start; until then autocorrect
    // counts as on, its default.
    bool autocorrect = true;
};

namespace {

// The type a key is stored with. Each accessor picks its own read or write helper and does not
// consult this, so a changed kind needs the same change in the accessor.
enum class Kind { boolean, integer, real, text, list, retired };
// Which counter a write moves.
enum class Counter { none, flags, backup, profile, flagsAndBackup };
// Whether a wipe removes the key or the choice outlives the profile.
enum class Clear { withProfile, keep };

// Each value is also the index of its row in kFlags. count must stay last, as it gives the table
// its size and has no row.
enum class Flag {
    onboarded, biometricsEnabled, displayName, alias, themeMode, appLocale, pinWipeThreshold, pinFailedCount,
    relockSeconds, uiTabLegacy, uiTabV3, lastBackupAt, backupChangeCount, backupDir, backupDirBookmark,
    backupDirLabel, autoBackupEnabled, autoBackupError, lastBackupDurationMs, chatListWidth, clipboardAutoDecrypt,
    clipboardAutoDecryptAsked, archiveMigrated, composerActionMode, skipEncryptFileConfirm, recipientMru,
    nameOfferAsked, retyvoLastOffer, spellCustomWords, spellAutocorrect, handoffManualCount, talvinPromoDismissed,
    linkTalvinOfferAsked, introPending, textScale, chatTextScale, chatTextScaleOn, allowScreenshots,
    offerBackupRestore, clearAfterEncrypt, contactsOnlyIntake, showDataTab, hideDataTabAsked, showHelpTab,
    count
};

struct FlagEntry {
    Flag flag;
    const char *key;
    Kind kind;
    // Booleans and numbers only; a text or list defaults to nothing.
    double defaultValue;
    Clear clear;
    Counter counter;
};

// Every preference the program keeps, in the order a wipe removes them. The
// key names and types are what earlier installations stored; a retired key
// has no getter and is only removed.
constexpr std::array<FlagEntry, size_t(Flag::count)> kFlags{{
    {Flag::onboarded, "onboarded", Kind::boolean, 0, Clear::withProfile, Counter::none},
    {Flag::biometricsEnabled, "biometrics_enabled", Kind::boolean, 0, Clear::withProfile, Counter::none},
    {Flag::displayName, "display_name", Kind::text, 0, Clear::withProfile, Counter::profile},
    {Flag::alias, "alias", Kind::retired, 0, Clear::withProfile, Counter::none},
    {Flag::themeMode, "theme_mode", Kind::text, 0, Clear::withProfile, Counter::none},
    {Flag::appLocale, "app_locale", Kind::text, 0, Clear::withProfile, Counter::none},
    {Flag::pinWipeThreshold, "pin_wipe_threshold", Kind::integer, 5, Clear::withProfile, Counter::none},
    {Flag::pinFailedCount, "pin_failed_count", Kind::integer, 0, Clear::withProfile, Counter::none},
    {Flag::relockSeconds, "relock_seconds", Kind::integer, 0, Clear::withProfile, Counter::none},
    {Flag::uiTabLegacy, "ui_tab", Kind::integer, 0, Clear::withProfile, Counter::none},
    {Flag::uiTabV3, "ui_tab_v3", Kind::integer, 0, Clear::withProfile, Counter::none},
    {Flag::lastBackupAt, "last_backup_at", Kind::integer, 0, Clear::withProfile, Counter::backup},
    {Flag::backupChangeCount, "backup_change_count", Kind::integer, 0, Clear::withProfile, Counter::backup},
    {Flag::backupDir, "backup_dir", Kind::text, 0, Clear::withProfile, Counter::flagsAndBackup},
    {Flag::backupDirBookmark, "backup_dir_bookmark", Kind::text, 0, Clear::withProfile, Counter::none},
    {Flag::backupDirLabel, "backup_dir_label", Kind::text, 0, Clear::withProfile, Counter::none},
    {Flag::autoBackupEnabled, "auto_backup_enabled", Kind::boolean, 0, Clear::withProfile, Counter::backup},
    {Flag::autoBackupError, "auto_backup_error", Kind::boolean, 0, Clear::withProfile, Counter::backup},
    {Flag::lastBackupDurationMs, "last_backup_duration_ms", Kind::integer, 0, Clear::withProfile, Counter::none},
    {Flag::chatListWidth, "chat_list_width", Kind::retired, 0, Clear::withProfile, Counter::none},
    {Flag::clipboardAutoDecrypt, "clipboard_auto_decrypt", Kind::boolean, 1, Clear::withProfile, Counter::flags},
    {Flag::clipboardAutoDecryptAsked, "clipboard_auto_decrypt_asked", Kind::boolean, 0, Clear::withProfile,
     Counter::none},
    {Flag::archiveMigrated, "archive_migrated_v1", Kind::boolean, 0, Clear::withProfile, Counter::none},
    {Flag::composerActionMode, "composer_action_mode", Kind::text, 0, Clear::withProfile, Counter::none},
    {Flag::skipEncryptFileConfirm, "skip_encrypt_file_confirm", Kind::boolean, 0, Clear::withProfile,
     Counter::none},
    {Flag::recipientMru, "recipient_picker_mru", Kind::list, 0, Clear::withProfile, Counter::none},
    {Flag::nameOfferAsked, "name_offer_asked", Kind::boolean, 0, Clear::withProfile, Counter::none},
    {Flag::retyvoLastOffer, "retyvo_promo_last_offer", Kind::integer, 0, Clear::withProfile, Counter::none},
    {Flag::spellCustomWords, "spell_custom_words", Kind::list, 0, Clear::withProfile, Counter::none},
    {Flag::spellAutocorrect, "spell_autocorrect", Kind::boolean, 1, Clear::withProfile, Counter::none},
    {Flag::handoffManualCount, "handoff_manual_count", Kind::integer, 0, Clear::withProfile, Counter::none},
    {Flag::talvinPromoDismissed, "talvin_promo_dismissed", Kind::boolean, 0, Clear::withProfile, Counter::none},
    {Flag::linkTalvinOfferAsked, "link_talvin_offer_asked", Kind::boolean, 0, Clear::withProfile, Counter::none},
    {Flag::introPending, "intro_pending", Kind::boolean, 0, Clear::withProfile, Counter::none},
    {Flag::textScale, "text_scale", Kind::real, 1.0, Clear::withProfile, Counter::none},
    {Flag::chatTextScale, "chat_text_scale", Kind::real, 1.0, Clear::withProfile, Counter::none},
    {Flag::chatTextScaleOn, "chat_text_scale_on", Kind::boolean, 0, Clear::withProfile, Counter::none},
    {Flag::allowScreenshots, "allow_screenshots", Kind::boolean, 0, Clear::withProfile, Counter::none},
    {Flag::offerBackupRestore, "offer_backup_restore", Kind::retired, 0, Clear::withProfile, Counter::none},
    {Flag::clearAfterEncrypt, "clear_after_encrypt", Kind::retired, 0, Clear::withProfile, Counter::none},
    // Choices that outlive a profile.
    {Flag::contactsOnlyIntake, "contacts_only_intake", Kind::boolean, 0, Clear::keep, Counter::flags},
    {Flag::showDataTab, "show_data_tab", Kind::boolean, 1, Clear::keep, Counter::flags},
    {Flag::hideDataTabAsked, "hide_data_tab_asked", Kind::boolean, 0, Clear::keep, Counter::none},
    {Flag::showHelpTab, "show_help_tab", Kind::boolean, 1, Clear::keep, Counter::flags},
}};

// Runs at compile time. A row in the wrong place fails because its flag differs from its index. A
// forgotten row fails too: the array fills its tail with zeroed rows, whose flag is onboarded,
// value 0, so the last index does not match.
constexpr bool tableInFlagOrder()
{
    for (size_t i = 0; i < kFlags.size(); ++i) {
        if (size_t(kFlags[i].flag) != i)
            return false;
    }
    return true;
}
static_assert(tableInFlagOrder(), "kFlags lists every Flag once, in declaration order");

constexpr qsizetype kRecipientMruLimit = 20;

// Plain indexing works because the static_assert ties row i to flag i. Flag::count has no row and
// must not be passed.
const FlagEntry &entry(Flag flag) { return kFlags[size_t(flag)]; }
QString keyOf(Flag flag) { return QString::fromLatin1(entry(flag).key); }

platform::Preferences &prefs() { return platform::Preferences::instance(); }

// The preference store answers "nothing" both for an absent key and for a
// value of another type; only the first is a default.
template <typename T>
std::optional<T> typed(Flag flag, std::optional<T> value)
{
    // If pin_failed_count held a text, getInt would give nothing although the key exists, and this
    // throws; with the key absent the empty optional goes back and the caller picks the default.
    if (!value && prefs().contains(keyOf(flag)))
        throw platform::FormatException(
            QStringLiteral("Preference \"%1\" holds a value of another type").arg(keyOf(flag)));
    return value;
}

std::optional<bool> readBool(Flag f) { return typed(f, prefs().getBool(keyOf(f))); }
std::optional<qint64> readInt(Flag f) { return typed(f, prefs().getInt(keyOf(f))); }
std::optional<double> readDouble(Flag f) { return typed(f, prefs().getDouble(keyOf(f))); }
std::optional<QString> readString(Flag f) { return typed(f, prefs().getString(keyOf(f))); }
// The table has no list default, so an absent key reads as an empty list.
QStringList readList(Flag f) { return typed(f, prefs().getStringList(keyOf(f))).value_or(QStringList{}); }

// Defaults are stored as double, so a nonzero one means true: clipboard_auto_decrypt has 1 and
// reads true until it is written.
bool boolOf(Flag f) { return readBool(f).value_or(entry(f).defaultValue != 0); }
qint64 intOf(Flag f) { return readInt(f).value_or(qint64(entry(f).defaultValue)); }
double realOf(Flag f) { return readDouble(f).value_or(entry(f).defaultValue); }

// Called after the store write, so that code reacting to the counter reads the new value. It bumps
// whether or not the value differs from the old one.
void announce(Flag f)
{
    AppFlags::State &state = AppFlags::state();
    switch (entry(f).counter) {
    case Counter::none:
        break;
    case Counter::flags:
        state.flags.bump();
        break;
    case Counter::backup:
        state.backup.bump();
        break;
    case Counter::profile:
        state.profile.bump();
        break;
    case Counter::flagsAndBackup:
        state.backup.bump();
        state.flags.bump();
        break;
    }
}

// A set that throws leaves the counter alone, as announce comes after it.
void writeBool(Flag f, bool value)
{
    prefs().setBool(keyOf(f), value);
    announce(f);
}

void writeInt(Flag f, qint64 value)
{
    prefs().setInt(keyOf(f), value);
    announce(f);
}

void writeReal(Flag f, double value)
{
    prefs().setDouble(keyOf(f), value);
    announce(f);
}

void writeString(Flag f, const QString &value)
{
    prefs().setString(keyOf(f), value);
    announce(f);
}

// Moves no counter, unlike the write helpers. setDisplayName, setBackupDir and markBackupTaken
// announce on their own after removing; clear does not, so a wipe moves none.
void remove(Flag f) { prefs().remove(keyOf(f)); }

// Blank counts as missing: "  " gives nothing, and " a b " gives "a b".
std::optional<QString> trimmedOrNone(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    QString trimmed = text->trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

// Built on first use, so no order of static initialisation matters, and held by pointer so that
// resetState can swap it.
std::unique_ptr<AppFlags::State> &stateSlot()
{
    static std::unique_ptr<AppFlags::State> state = std::make_unique<AppFlags::State>();
    return state;
}

} // namespace

AppFlags::State &AppFlags::state() { return *stateSlot(); }
// Destroys the old state: references from state, the revision getters and spellCustomWordsCached
// must not be used afterwards, and both mirrors return to their defaults without a store read.
void AppFlags::resetState() { stateSlot() = std::make_unique<State>(); }

platform::Revision &AppFlags::backupRevision() { return state().backup; }
platform::Revision &AppFlags::flagsRevision() { return state().flags; }
platform::Revision &AppFlags::profileRevision() { return state().profile; }

// Returns the mirror without touching the store, by reference: a later change to the word list
// shows through it.
const QStringList &AppFlags::spellCustomWordsCached() { return state().customWords; }
bool AppFlags::spellAutocorrectCached() { return state().autocorrect; }

// --- profile and appearance --------------------------------------------------

void AppFlags::setOnboarded() { writeBool(Flag::onboarded, true); }

// Trimmed on reading as well, so a stored blank name also counts as none.
std::optional<QString> AppFlags::displayName() { return trimmedOrNone(readString(Flag::displayName)); }

void AppFlags::setDisplayName(const std::optional<QString> &name)
{
    if (auto trimmed = trimmedOrNone(name))
        prefs().setString(keyOf(Flag::displayName), *trimmed);
    else
        remove(Flag::displayName);
    // One announcement covers both branches, as neither the direct setString nor remove moves the
    // profile counter.
    announce(Flag::displayName);
}

QString AppFlags::themeModeKey() { return readString(Flag::themeMode).value_or(QStringLiteral("system")); }
void AppFlags::setThemeModeKey(const QString &mode) { writeString(Flag::themeMode, mode); }

std::optional<QString> AppFlags::localeCode()
{
    auto code = readString(Flag::appLocale);
    // An empty code means the same as no key. It is not trimmed, unlike the display name.
    if (code && code->isEmpty())
        return std::nullopt;
    return code;
}

// Removing the key rather than storing an empty text lets localeCode report none; no announce is
// needed, since app_locale has Counter::none.
void AppFlags::setLocaleCode(const std::optional<QString> &code)
{
    if (code && !code->isEmpty())
        writeString(Flag::appLocale, *code);
    else
        remove(Flag::appLocale);
}

double AppFlags::textScale() { return realOf(Flag::textScale); }
void AppFlags::setTextScale(double scale) { writeReal(Flag::textScale, scale); }
double AppFlags::chatTextScale() { return realOf(Flag::chatTextScale); }
void AppFlags::setChatTextScale(double scale) { writeReal(Flag::chatTextScale, scale); }
bool AppFlags::chatTextScaleOn() { return boolOf(Flag::chatTextScaleOn); }
void AppFlags::setChatTextScaleOn(bool on) { writeBool(Flag::chatTextScaleOn, on); }

// The new key wins if present. Otherwise the old numbering is translated: 0 and 1 stay, and 2, 3
// or anything else becomes 3. The result is not written back; once setUiTab has run, the old key
// is no longer looked at. With neither key the caller gets nothing, not the table's 0.
std::optional<qint64> AppFlags::uiTab()
{
    if (auto tab = readInt(Flag::uiTabV3))
        return tab;
    if (auto legacy = readInt(Flag::uiTabLegacy)) {
        // The old numbering had two tabs before the one that is now 3.
        if (*legacy == 0 || *legacy == 1)
            return legacy;
        return 3;
    }
    return std::nullopt;
}

void AppFlags::setUiTab(qint64 tab) { writeInt(Flag::uiTabV3, tab); }

// --- security ----------------------------------------------------------------

bool AppFlags::biometricsEnabled() { return boolOf(Flag::biometricsEnabled); }
void AppFlags::setBiometricsEnabled(bool enabled) { writeBool(Flag::biometricsEnabled, enabled); }
qint64 AppFlags::pinWipeThreshold() { return intOf(Flag::pinWipeThreshold); }
void AppFlags::setPinWipeThreshold(qint64 threshold) { writeInt(Flag::pinWipeThreshold, threshold); }
qint64 AppFlags::pinFailedCount() { return intOf(Flag::pinFailedCount); }
void AppFlags::setPinFailedCount(qint64 count) { writeInt(Flag::pinFailedCount, count); }

// The change from 10 to 30 is made on each read and the stored 10 stays, so readers must come
// through here; backupSettings does.
qint64 AppFlags::relockSeconds()
{
    const qint64 seconds = intOf(Flag::relockSeconds);
    // 10 s is no longer offered; installations that chose it get the next step.
    return seconds == 10 ? 30 : seconds;
}

void AppFlags::setRelockSeconds(qint64 seconds) { writeInt(Flag::relockSeconds, seconds); }
bool AppFlags::allowScreenshots() { return boolOf(Flag::allowScreenshots); }
void AppFlags::setAllowScreenshots(bool allow) { writeBool(Flag::allowScreenshots, allow); }
bool AppFlags::contactsOnlyIntake() { return boolOf(Flag::contactsOnlyIntake); }
void AppFlags::setContactsOnlyIntake(bool on) { writeBool(Flag::contactsOnlyIntake, on); }
bool AppFlags::clipboardAutoDecrypt() { return boolOf(Flag::clipboardAutoDecrypt); }
void AppFlags::setClipboardAutoDecrypt(bool on) { writeBool(Flag::clipboardAutoDecrypt, on); }
void AppFlags::setClipboardAutoDecryptAsked() { writeBool(Flag::clipboardAutoDecryptAsked, true); }

// --- backup bookkeeping --------------------------------------------------------

std::optional<QDateTime> AppFlags::lastBackupAt()
{
    // An absent key means no backup time is known, so the table's 0 is not used: it would read as
    // the epoch.
    if (auto ms = readInt(Flag::lastBackupAt))
        return QDateTime::fromMSecsSinceEpoch(*ms);
    return std::nullopt;
}

qint64 AppFlags::backupChangeCount() { return intOf(Flag::backupChangeCount); }
// Reads, adds and writes: with 3 stored, 2 more gives 5. The write moves the backup counter.
void AppFlags::bumpBackupChange(qint64 changes)
{
    writeInt(Flag::backupChangeCount, intOf(Flag::backupChangeCount) + changes);
}

// Writes the keys directly and announces once at the end, so the backup counter moves a single
// time and after all three changes. Using writeInt would move it between them, with the time set
// but the old count still there.
void AppFlags::markBackupTaken()
{
    prefs().setInt(keyOf(Flag::lastBackupAt), platform::Clock::instance().nowMs());
    prefs().setInt(keyOf(Flag::backupChangeCount), 0);
    // Absent reads as false, so this lowers the flag; setAutoBackupError can just raise it.
    remove(Flag::autoBackupError);
    announce(Flag::lastBackupAt);
}

std::optional<QString> AppFlags::backupDir() { return trimmedOrNone(readString(Flag::backupDir)); }

std::optional<QByteArray> AppFlags::backupDirBookmark()
{
    const auto text = readString(Flag::backupDirBookmark);
    if (!text || text->isEmpty())
        return std::nullopt;
    QByteArray bytes = platform::decodeBase64(text->toLatin1(), platform::Base64Alphabet::standard,
                                              QStringLiteral("Preference \"backup_dir_bookmark\" is not valid Base64"));
    if (bytes.isEmpty())
        return std::nullopt;
    return bytes;
}

std::optional<QString> AppFlags::backupDirLabel() { return trimmedOrNone(readString(Flag::backupDirLabel)); }

// An absent or empty path drops the whole target, even if a bookmark is passed. A path without a
// bookmark removes the old one, so a bookmark does not stay behind for another folder. One
// announcement at the end moves both the backup and the flags counter.
void AppFlags::setBackupDir(const std::optional<QString> &path, const std::optional<QByteArray> &bookmark)
{
    if (path && !path->isEmpty()) {
        prefs().setString(keyOf(Flag::backupDir), *path);
        if (bookmark && !bookmark->isEmpty())
            prefs().setString(keyOf(Flag::backupDirBookmark), QString::fromLatin1(platform::encodeBase64(*bookmark)));
        else
            remove(Flag::backupDirBookmark);
    } else {
        remove(Flag::backupDir);
        remove(Flag::backupDirBookmark);
    }
    // A label belongs to the target it was made for.
    remove(Flag::backupDirLabel);
    announce(Flag::backupDir);
}

bool AppFlags::autoBackupEnabled() { return boolOf(Flag::autoBackupEnabled); }
void AppFlags::setAutoBackupEnabled(bool enabled) { writeBool(Flag::autoBackupEnabled, enabled); }
bool AppFlags::autoBackupError() { return boolOf(Flag::autoBackupError); }
void AppFlags::setAutoBackupError() { writeBool(Flag::autoBackupError, true); }
qint64 AppFlags::lastBackupDurationMs() { return intOf(Flag::lastBackupDurationMs); }
void AppFlags::setLastBackupDurationMs(qint64 ms) { writeInt(Flag::lastBackupDurationMs, ms); }
bool AppFlags::archiveMigrated() { return boolOf(Flag::archiveMigrated); }
void AppFlags::setArchiveMigrated() { writeBool(Flag::archiveMigrated, true); }

// --- interface state and one-time offers ---------------------------------------

bool AppFlags::showDataTab() { return boolOf(Flag::showDataTab); }
void AppFlags::setShowDataTab(bool show) { writeBool(Flag::showDataTab, show); }
bool AppFlags::hideDataTabAsked() { return boolOf(Flag::hideDataTabAsked); }
// Its row is marked keep, so the question stays answered across a wipe.
void AppFlags::setHideDataTabAsked() { writeBool(Flag::hideDataTabAsked, true); }
bool AppFlags::showHelpTab() { return boolOf(Flag::showHelpTab); }
void AppFlags::setShowHelpTab(bool show) { writeBool(Flag::showHelpTab, show); }
bool AppFlags::introPending() { return boolOf(Flag::introPending); }
void AppFlags::setIntroPending(bool pending) { writeBool(Flag::introPending, pending); }
bool AppFlags::nameOfferAsked() { return boolOf(Flag::nameOfferAsked); }
void AppFlags::setNameOfferAsked() { writeBool(Flag::nameOfferAsked, true); }
bool AppFlags::linkTalvinOfferAsked() { return boolOf(Flag::linkTalvinOfferAsked); }
void AppFlags::setLinkTalvinOfferAsked() { writeBool(Flag::linkTalvinOfferAsked, true); }
bool AppFlags::talvinPromoDismissed() { return boolOf(Flag::talvinPromoDismissed); }
void AppFlags::setTalvinPromoDismissed() { writeBool(Flag::talvinPromoDismissed, true); }
qint64 AppFlags::handoffManualCount() { return intOf(Flag::handoffManualCount); }
void AppFlags::bumpHandoffManualCount() { writeInt(Flag::handoffManualCount, intOf(Flag::handoffManualCount) + 1); }
qint64 AppFlags::retyvoLastOffer() { return intOf(Flag::retyvoLastOffer); }
void AppFlags::setRetyvoLastOffer(qint64 msSinceEpoch) { writeInt(Flag::retyvoLastOffer, msSinceEpoch); }
bool AppFlags::skipEncryptFileConfirm() { return boolOf(Flag::skipEncryptFileConfirm); }
void AppFlags::setSkipEncryptFileConfirm() { writeBool(Flag::skipEncryptFileConfirm, true); }
// No default is filled in, so the caller decides what an unset mode means.
std::optional<QString> AppFlags::composerActionMode() { return readString(Flag::composerActionMode); }
void AppFlags::setComposerActionMode(const QString &mode) { writeString(Flag::composerActionMode, mode); }
QStringList AppFlags::recipientMru() { return readList(Flag::recipientMru); }

// Most recent first, without repeats: with A, B, C stored, bumping C gives C, A, B. A new address
// on a full list makes 21 entries and the oldest is dropped. Addresses are compared exactly, and
// no counter moves.
void AppFlags::bumpRecipientMru(const QString &address)
{
    QStringList list = readList(Flag::recipientMru);
    list.removeOne(address);
    list.prepend(address);
    if (list.size() > kRecipientMruLimit)
        list.resize(kRecipientMruLimit);
    prefs().setStringList(keyOf(Flag::recipientMru), list);
}

// Also the way the mirror gets filled from the store; code that uses spellCustomWordsCached
// depends on this having run.
QStringList AppFlags::spellCustomWords()
{
    QStringList words = readList(Flag::spellCustomWords);
    state().customWords = words;
    return words;
}

// Compared without regard to case but stored as typed, less outer spaces: with "Qt" in the list,
// "QT" adds nothing. Blank words are ignored.
void AppFlags::addSpellCustomWord(const QString &word)
{
    const QString trimmed = word.trimmed();
    if (trimmed.isEmpty())
        return;
    QStringList words = readList(Flag::spellCustomWords);
    const QString lower = trimmed.toLower();
    for (const QString &entry : words) {
        if (entry.toLower() == lower)
            return;
    }
    words.append(trimmed);
    prefs().setStringList(keyOf(Flag::spellCustomWords), words);
    // Set after the store, so a write that throws leaves the mirror as it was.
    state().customWords = words;
}

// Drops each entry equal to the word apart from case. The word is not trimmed here, so it has to
// be passed as listed.
void AppFlags::removeSpellCustomWord(const QString &word)
{
    QStringList words = readList(Flag::spellCustomWords);
    const QString lower = word.toLower();
    words.removeIf([&](const QString &entry) { return entry.toLower() == lower; });
    prefs().setStringList(keyOf(Flag::spellCustomWords), words);
    state().customWords = words;
}

bool AppFlags::spellAutocorrect()
{
    const bool on = boolOf(Flag::spellAutocorrect);
    state().autocorrect = on;
    return on;
}

void AppFlags::setSpellAutocorrect(bool on)
{
    writeBool(Flag::spellAutocorrect, on);
    state().autocorrect = on;
}

// --- clear and backup settings ---------------------------------------------------

void AppFlags::clear()
{
    // A failing removal stops the rest; the ones before it stay removed.
    for (const FlagEntry &e : kFlags) {
        if (e.clear == Clear::keep)
            continue;
        // Each mirror is reset right after its own key goes, so it still agrees with the store if
        // a later removal throws.
        remove(e.flag);
        if (e.flag == Flag::spellCustomWords)
            state().customWords = QStringList{};
        else if (e.flag == Flag::spellAutocorrect)
            state().autocorrect = true;
    }
}

// Goes through the getters, so their corrections apply: a stored 10 relock seconds goes out as 30.
// locale and displayName are present as null when unset, while backupDir and its bookmark are left
// out.
platform::Json AppFlags::backupSettings()
{
    using platform::Json;
    auto textOrNull = [](const std::optional<QString> &text) { return text ? Json(platform::toStd(*text)) : Json(); };

    Json map = Json::object();
    map["themeMode"] = platform::toStd(themeModeKey());
    map["locale"] = textOrNull(localeCode());
    map["displayName"] = textOrNull(displayName());
    map["pinWipeThreshold"] = pinWipeThreshold();
    map["relockSeconds"] = relockSeconds();
    // A bookmark without a folder is not written. The bytes are encoded again as Base64, since
    // JSON text cannot hold them raw.
    if (auto dir = backupDir()) {
        map["backupDir"] = platform::toStd(*dir);
        if (auto bookmark = backupDirBookmark())
            map["backupDirBookmark"] = platform::encodeBase64(*bookmark).toStdString();
    }
    return map;
}

} // namespace corvane
