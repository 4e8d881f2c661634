#include "app/services/app_flags.h"

#include "platform/core/clock.h"
#include "platform/core/codecs.h"
#include "platform/core/errors.h"
#include "platform/storage/preferences.h"

namespace corvane {

namespace {

namespace key {
const QString onboarded = QStringLiteral("onboarded");
const QString displayName = QStringLiteral("display_name");
const QString themeMode = QStringLiteral("theme_mode");
const QString appLocale = QStringLiteral("app_locale");
const QString textScale = QStringLiteral("text_scale");
const QString chatTextScale = QStringLiteral("chat_text_scale");
const QString chatTextScaleOn = QStringLiteral("chat_text_scale_on");
const QString uiTabV3 = QStringLiteral("ui_tab_v3");
const QString uiTabLegacy = QStringLiteral("ui_tab");
const QString biometricsEnabled = QStringLiteral("biometrics_enabled");
const QString pinWipeThreshold = QStringLiteral("pin_wipe_threshold");
const QString pinFailedCount = QStringLiteral("pin_failed_count");
const QString relockSeconds = QStringLiteral("relock_seconds");
const QString allowScreenshots = QStringLiteral("allow_screenshots");
const QString contactsOnlyIntake = QStringLiteral("contacts_only_intake");
const QString clipboardAutoDecrypt = QStringLiteral("clipboard_auto_decrypt");
const QString clipboardAutoDecryptAsked = QStringLiteral("clipboard_auto_decrypt_asked");
const QString lastBackupAt = QStringLiteral("last_backup_at");
const QString backupChangeCount = QStringLiteral("backup_change_count");
const QString backupDir = QStringLiteral("backup_dir");
const QString backupDirBookmark = QStringLiteral("backup_dir_bookmark");
const QString backupDirLabel = QStringLiteral("backup_dir_label");
const QString autoBackupEnabled = QStringLiteral("auto_backup_enabled");
const QString autoBackupError = QStringLiteral("auto_backup_error");
const QString lastBackupDurationMs = QStringLiteral("last_backup_duration_ms");
const QString archiveMigrated = QStringLiteral("archive_migrated_v1");
const QString showDataTab = QStringLiteral("show_data_tab");
const QString hideDataTabAsked = QStringLiteral("hide_data_tab_asked");
const QString showHelpTab = QStringLiteral("show_help_tab");
const QString introPending = QStringLiteral("intro_pending");
const QString nameOfferAsked = QStringLiteral("name_offer_asked");
const QString linkTalvinOfferAsked = QStringLiteral("link_talvin_offer_asked");
const QString talvinPromoDismissed = QStringLiteral("talvin_promo_dismissed");
const QString handoffManualCount = QStringLiteral("handoff_manual_count");
const QString retyvoLastOffer = QStringLiteral("retyvo_promo_last_offer");
const QString skipEncryptFileConfirm = QStringLiteral("skip_encrypt_file_confirm");
const QString composerActionMode = QStringLiteral("composer_action_mode");
const QString recipientMru = QStringLiteral("recipient_picker_mru");
const QString spellCustomWords = QStringLiteral("spell_custom_words");
const QString spellAutocorrect = QStringLiteral("spell_autocorrect");
} // namespace key

constexpr qsizetype kRecipientMruLimit = 20;

platform::Preferences &prefs()
{
    return platform::Preferences::instance();
}

// The preference store answers "nothing" both for an absent key and for a
// value of another type; only the first is a default.
template <typename T>
std::optional<T> typed(const QString &key, std::optional<T> value)
{
    if (!value && prefs().contains(key))
        throw platform::FormatException(QStringLiteral("Preference \"%1\" holds a value of another type").arg(key));
    return value;
}

std::optional<bool> readBool(const QString &key) { return typed(key, prefs().getBool(key)); }
std::optional<qint64> readInt(const QString &key) { return typed(key, prefs().getInt(key)); }
std::optional<double> readDouble(const QString &key) { return typed(key, prefs().getDouble(key)); }
std::optional<QString> readString(const QString &key) { return typed(key, prefs().getString(key)); }
std::optional<QStringList> readList(const QString &key) { return typed(key, prefs().getStringList(key)); }

std::optional<QString> trimmedOrNone(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    QString trimmed = text->trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

QStringList &customWordsCache()
{
    static QStringList words;
    return words;
}

bool &autocorrectCache()
{
    // The application root reads the key at start; until then autocorrect
    // counts as on, its default.
    static bool on = true;
    return on;
}

} // namespace

platform::Revision &AppFlags::backupRevision()
{
    static platform::Revision revision;
    return revision;
}

platform::Revision &AppFlags::flagsRevision()
{
    static platform::Revision revision;
    return revision;
}

platform::Revision &AppFlags::profileRevision()
{
    static platform::Revision revision;
    return revision;
}

const QStringList &AppFlags::spellCustomWordsCached() { return customWordsCache(); }
bool AppFlags::spellAutocorrectCached() { return autocorrectCache(); }

// --- profile and appearance --------------------------------------------------

QCoro::Task<void> AppFlags::setOnboarded()
{
    prefs().setBool(key::onboarded, true);
    co_return;
}

QCoro::Task<std::optional<QString>> AppFlags::displayName()
{
    co_return trimmedOrNone(readString(key::displayName));
}

QCoro::Task<void> AppFlags::setDisplayName(std::optional<QString> name)
{
    if (auto trimmed = trimmedOrNone(name))
        prefs().setString(key::displayName, *trimmed);
    else
        prefs().remove(key::displayName);
    profileRevision().bump();
    co_return;
}

QCoro::Task<QString> AppFlags::themeModeKey()
{
    co_return readString(key::themeMode).value_or(QStringLiteral("system"));
}

QCoro::Task<void> AppFlags::setThemeModeKey(QString mode)
{
    prefs().setString(key::themeMode, mode);
    co_return;
}

QCoro::Task<std::optional<QString>> AppFlags::localeCode()
{
    auto code = readString(key::appLocale);
    if (code && code->isEmpty())
        co_return std::nullopt;
    co_return code;
}

QCoro::Task<void> AppFlags::setLocaleCode(std::optional<QString> code)
{
    if (code && !code->isEmpty())
        prefs().setString(key::appLocale, *code);
    else
        prefs().remove(key::appLocale);
    co_return;
}

QCoro::Task<double> AppFlags::textScale() { co_return readDouble(key::textScale).value_or(1.0); }

QCoro::Task<void> AppFlags::setTextScale(double scale)
{
    prefs().setDouble(key::textScale, scale);
    co_return;
}

QCoro::Task<double> AppFlags::chatTextScale() { co_return readDouble(key::chatTextScale).value_or(1.0); }

QCoro::Task<void> AppFlags::setChatTextScale(double scale)
{
    prefs().setDouble(key::chatTextScale, scale);
    co_return;
}

QCoro::Task<bool> AppFlags::chatTextScaleOn() { co_return readBool(key::chatTextScaleOn).value_or(false); }

QCoro::Task<void> AppFlags::setChatTextScaleOn(bool on)
{
    prefs().setBool(key::chatTextScaleOn, on);
    co_return;
}

QCoro::Task<std::optional<qint64>> AppFlags::uiTab()
{
    if (auto tab = readInt(key::uiTabV3))
        co_return tab;
    if (auto legacy = readInt(key::uiTabLegacy)) {
        // The old numbering had two tabs before the one that is now 3.
        if (*legacy == 0 || *legacy == 1)
            co_return legacy;
        co_return 3;
    }
    co_return std::nullopt;
}

QCoro::Task<void> AppFlags::setUiTab(qint64 tab)
{
    prefs().setInt(key::uiTabV3, tab);
    co_return;
}

// --- security ----------------------------------------------------------------

QCoro::Task<bool> AppFlags::biometricsEnabled() { co_return readBool(key::biometricsEnabled).value_or(false); }

QCoro::Task<void> AppFlags::setBiometricsEnabled(bool enabled)
{
    prefs().setBool(key::biometricsEnabled, enabled);
    co_return;
}

QCoro::Task<qint64> AppFlags::pinWipeThreshold() { co_return readInt(key::pinWipeThreshold).value_or(5); }

QCoro::Task<void> AppFlags::setPinWipeThreshold(qint64 threshold)
{
    prefs().setInt(key::pinWipeThreshold, threshold);
    co_return;
}

QCoro::Task<qint64> AppFlags::pinFailedCount() { co_return readInt(key::pinFailedCount).value_or(0); }

QCoro::Task<void> AppFlags::setPinFailedCount(qint64 count)
{
    prefs().setInt(key::pinFailedCount, count);
    co_return;
}

QCoro::Task<qint64> AppFlags::relockSeconds()
{
    const qint64 seconds = readInt(key::relockSeconds).value_or(0);
    // 10 s is no longer offered; installations that chose it get the next step.
    co_return seconds == 10 ? 30 : seconds;
}

QCoro::Task<void> AppFlags::setRelockSeconds(qint64 seconds)
{
    prefs().setInt(key::relockSeconds, seconds);
    co_return;
}

QCoro::Task<bool> AppFlags::allowScreenshots() { co_return readBool(key::allowScreenshots).value_or(false); }

QCoro::Task<void> AppFlags::setAllowScreenshots(bool allow)
{
    prefs().setBool(key::allowScreenshots, allow);
    co_return;
}

QCoro::Task<bool> AppFlags::contactsOnlyIntake() { co_return readBool(key::contactsOnlyIntake).value_or(false); }

QCoro::Task<void> AppFlags::setContactsOnlyIntake(bool on)
{
    prefs().setBool(key::contactsOnlyIntake, on);
    flagsRevision().bump();
    co_return;
}

QCoro::Task<bool> AppFlags::clipboardAutoDecrypt() { co_return readBool(key::clipboardAutoDecrypt).value_or(true); }

QCoro::Task<void> AppFlags::setClipboardAutoDecrypt(bool on)
{
    prefs().setBool(key::clipboardAutoDecrypt, on);
    flagsRevision().bump();
    co_return;
}

QCoro::Task<void> AppFlags::setClipboardAutoDecryptAsked()
{
    prefs().setBool(key::clipboardAutoDecryptAsked, true);
    co_return;
}

// --- backup bookkeeping --------------------------------------------------------

QCoro::Task<std::optional<QDateTime>> AppFlags::lastBackupAt()
{
    if (auto ms = readInt(key::lastBackupAt))
        co_return QDateTime::fromMSecsSinceEpoch(*ms);
    co_return std::nullopt;
}

QCoro::Task<qint64> AppFlags::backupChangeCount() { co_return readInt(key::backupChangeCount).value_or(0); }

QCoro::Task<void> AppFlags::bumpBackupChange()
{
    prefs().setInt(key::backupChangeCount, readInt(key::backupChangeCount).value_or(0) + 1);
    backupRevision().bump();
    co_return;
}

QCoro::Task<void> AppFlags::markBackupTaken()
{
    prefs().setInt(key::lastBackupAt, platform::Clock::instance().nowMs());
    prefs().setInt(key::backupChangeCount, 0);
    prefs().remove(key::autoBackupError);
    backupRevision().bump();
    co_return;
}

QCoro::Task<std::optional<QString>> AppFlags::backupDir() { co_return trimmedOrNone(readString(key::backupDir)); }

QCoro::Task<std::optional<QByteArray>> AppFlags::backupDirBookmark()
{
    const auto text = readString(key::backupDirBookmark);
    if (!text || text->isEmpty())
        co_return std::nullopt;
    QByteArray bytes = platform::decodeBase64(text->toLatin1(), platform::Base64Alphabet::standard,
                                              QStringLiteral("Preference \"backup_dir_bookmark\" is not valid Base64"));
    if (bytes.isEmpty())
        co_return std::nullopt;
    co_return bytes;
}

QCoro::Task<std::optional<QString>> AppFlags::backupDirLabel()
{
    co_return trimmedOrNone(readString(key::backupDirLabel));
}

QCoro::Task<void> AppFlags::setBackupDir(std::optional<QString> path, std::optional<QByteArray> bookmark)
{
    if (path && !path->isEmpty()) {
        prefs().setString(key::backupDir, *path);
        if (bookmark && !bookmark->isEmpty())
            prefs().setString(key::backupDirBookmark, QString::fromLatin1(platform::encodeBase64(*bookmark)));
        else
            prefs().remove(key::backupDirBookmark);
    } else {
        prefs().remove(key::backupDir);
        prefs().remove(key::backupDirBookmark);
    }
    // A label belongs to the target it was made for.
    prefs().remove(key::backupDirLabel);
    backupRevision().bump();
    flagsRevision().bump();
    co_return;
}

QCoro::Task<bool> AppFlags::autoBackupEnabled() { co_return readBool(key::autoBackupEnabled).value_or(false); }

QCoro::Task<void> AppFlags::setAutoBackupEnabled(bool enabled)
{
    prefs().setBool(key::autoBackupEnabled, enabled);
    backupRevision().bump();
    co_return;
}

QCoro::Task<bool> AppFlags::autoBackupError() { co_return readBool(key::autoBackupError).value_or(false); }

QCoro::Task<void> AppFlags::setAutoBackupError()
{
    prefs().setBool(key::autoBackupError, true);
    backupRevision().bump();
    co_return;
}

QCoro::Task<qint64> AppFlags::lastBackupDurationMs() { co_return readInt(key::lastBackupDurationMs).value_or(0); }

QCoro::Task<void> AppFlags::setLastBackupDurationMs(qint64 ms)
{
    prefs().setInt(key::lastBackupDurationMs, ms);
    co_return;
}

QCoro::Task<bool> AppFlags::archiveMigrated() { co_return readBool(key::archiveMigrated).value_or(false); }

QCoro::Task<void> AppFlags::setArchiveMigrated()
{
    prefs().setBool(key::archiveMigrated, true);
    co_return;
}

// --- interface state and one-time offers ---------------------------------------

QCoro::Task<bool> AppFlags::showDataTab() { co_return readBool(key::showDataTab).value_or(true); }

QCoro::Task<void> AppFlags::setShowDataTab(bool show)
{
    prefs().setBool(key::showDataTab, show);
    flagsRevision().bump();
    co_return;
}

QCoro::Task<bool> AppFlags::hideDataTabAsked() { co_return readBool(key::hideDataTabAsked).value_or(false); }

QCoro::Task<void> AppFlags::setHideDataTabAsked()
{
    prefs().setBool(key::hideDataTabAsked, true);
    co_return;
}

QCoro::Task<bool> AppFlags::showHelpTab() { co_return readBool(key::showHelpTab).value_or(true); }

QCoro::Task<void> AppFlags::setShowHelpTab(bool show)
{
    prefs().setBool(key::showHelpTab, show);
    flagsRevision().bump();
    co_return;
}

QCoro::Task<bool> AppFlags::introPending() { co_return readBool(key::introPending).value_or(false); }

QCoro::Task<void> AppFlags::setIntroPending(bool pending)
{
    prefs().setBool(key::introPending, pending);
    co_return;
}

QCoro::Task<bool> AppFlags::nameOfferAsked() { co_return readBool(key::nameOfferAsked).value_or(false); }

QCoro::Task<void> AppFlags::setNameOfferAsked()
{
    prefs().setBool(key::nameOfferAsked, true);
    co_return;
}

QCoro::Task<bool> AppFlags::linkTalvinOfferAsked() { co_return readBool(key::linkTalvinOfferAsked).value_or(false); }

QCoro::Task<void> AppFlags::setLinkTalvinOfferAsked()
{
    prefs().setBool(key::linkTalvinOfferAsked, true);
    co_return;
}

QCoro::Task<bool> AppFlags::talvinPromoDismissed() { co_return readBool(key::talvinPromoDismissed).value_or(false); }

QCoro::Task<void> AppFlags::setTalvinPromoDismissed()
{
    prefs().setBool(key::talvinPromoDismissed, true);
    co_return;
}

QCoro::Task<qint64> AppFlags::handoffManualCount() { co_return readInt(key::handoffManualCount).value_or(0); }

QCoro::Task<void> AppFlags::bumpHandoffManualCount()
{
    prefs().setInt(key::handoffManualCount, readInt(key::handoffManualCount).value_or(0) + 1);
    co_return;
}

QCoro::Task<qint64> AppFlags::retyvoLastOffer() { co_return readInt(key::retyvoLastOffer).value_or(0); }

QCoro::Task<void> AppFlags::setRetyvoLastOffer(qint64 msSinceEpoch)
{
    prefs().setInt(key::retyvoLastOffer, msSinceEpoch);
    co_return;
}

QCoro::Task<bool> AppFlags::skipEncryptFileConfirm()
{
    co_return readBool(key::skipEncryptFileConfirm).value_or(false);
}

QCoro::Task<void> AppFlags::setSkipEncryptFileConfirm()
{
    prefs().setBool(key::skipEncryptFileConfirm, true);
    co_return;
}

QCoro::Task<std::optional<QString>> AppFlags::composerActionMode() { co_return readString(key::composerActionMode); }

QCoro::Task<void> AppFlags::setComposerActionMode(QString mode)
{
    prefs().setString(key::composerActionMode, mode);
    co_return;
}

QCoro::Task<QStringList> AppFlags::recipientMru() { co_return readList(key::recipientMru).value_or(QStringList{}); }

QCoro::Task<void> AppFlags::bumpRecipientMru(QString address)
{
    QStringList list = readList(key::recipientMru).value_or(QStringList{});
    list.removeOne(address);
    list.prepend(address);
    if (list.size() > kRecipientMruLimit)
        list.resize(kRecipientMruLimit);
    prefs().setStringList(key::recipientMru, list);
    co_return;
}

QCoro::Task<QStringList> AppFlags::spellCustomWords()
{
    QStringList words = readList(key::spellCustomWords).value_or(QStringList{});
    customWordsCache() = words;
    co_return words;
}

QCoro::Task<void> AppFlags::addSpellCustomWord(QString word)
{
    const QString trimmed = word.trimmed();
    if (trimmed.isEmpty())
        co_return;
    QStringList words = readList(key::spellCustomWords).value_or(QStringList{});
    const QString lower = trimmed.toLower();
    for (const QString &entry : words) {
        if (entry.toLower() == lower)
            co_return;
    }
    words.append(trimmed);
    prefs().setStringList(key::spellCustomWords, words);
    customWordsCache() = words;
}

QCoro::Task<void> AppFlags::removeSpellCustomWord(QString word)
{
    QStringList words = readList(key::spellCustomWords).value_or(QStringList{});
    const QString lower = word.toLower();
    words.removeIf([&](const QString &entry) { return entry.toLower() == lower; });
    prefs().setStringList(key::spellCustomWords, words);
    customWordsCache() = words;
    co_return;
}

QCoro::Task<bool> AppFlags::spellAutocorrect()
{
    const bool on = readBool(key::spellAutocorrect).value_or(true);
    autocorrectCache() = on;
    co_return on;
}

QCoro::Task<void> AppFlags::setSpellAutocorrect(bool on)
{
    prefs().setBool(key::spellAutocorrect, on);
    autocorrectCache() = on;
    co_return;
}

// --- clear and backup settings ---------------------------------------------------

QCoro::Task<void> AppFlags::clear()
{
    // The keys that outlive a profile (contacts-only intake, the tab choices)
    // and every key of other owners are deliberately missing here. A failing
    // removal stops the rest; the ones before it stay removed.
    const QString removed[] = {
        key::onboarded, key::biometricsEnabled, key::displayName, QStringLiteral("alias"), key::themeMode,
        key::appLocale, key::pinWipeThreshold, key::pinFailedCount, key::relockSeconds, key::uiTabLegacy,
        key::uiTabV3, key::lastBackupAt, key::backupChangeCount, key::backupDir, key::backupDirBookmark,
        key::backupDirLabel, key::autoBackupEnabled, key::autoBackupError, key::lastBackupDurationMs,
        QStringLiteral("chat_list_width"), key::clipboardAutoDecrypt, key::clipboardAutoDecryptAsked,
        key::archiveMigrated, key::composerActionMode, key::skipEncryptFileConfirm, key::recipientMru,
        key::nameOfferAsked, key::retyvoLastOffer, key::spellCustomWords, key::spellAutocorrect,
        key::handoffManualCount, key::talvinPromoDismissed, key::linkTalvinOfferAsked, key::introPending,
        key::textScale, key::chatTextScale, key::chatTextScaleOn, key::allowScreenshots,
        QStringLiteral("offer_backup_restore"), QStringLiteral("clear_after_encrypt"),
    };
    for (const QString &k : removed) {
        prefs().remove(k);
        if (k == key::spellCustomWords)
            customWordsCache() = QStringList{};
        else if (k == key::spellAutocorrect)
            autocorrectCache() = true;
    }
    co_return;
}

QCoro::Task<platform::Json> AppFlags::backupSettings()
{
    using platform::Json;
    auto textOrNull = [](const std::optional<QString> &text) { return text ? Json(platform::toStd(*text)) : Json(); };

    Json map = Json::object();
    map["themeMode"] = platform::toStd(co_await themeModeKey());
    map["locale"] = textOrNull(co_await localeCode());
    map["displayName"] = textOrNull(co_await displayName());
    map["pinWipeThreshold"] = co_await pinWipeThreshold();
    map["relockSeconds"] = co_await relockSeconds();
    if (auto dir = co_await backupDir()) {
        map["backupDir"] = platform::toStd(*dir);
        if (auto bookmark = co_await backupDirBookmark())
            map["backupDirBookmark"] = platform::encodeBase64(*bookmark).toStdString();
    }
    co_return map;
}

} // namespace corvane
