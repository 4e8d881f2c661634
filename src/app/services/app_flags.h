#pragma once

#include "platform/core/json.h"
#include "platform/core/observable.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <qcoro6/qcoro/qcorotask.h>

#include <optional>

namespace corvane {

// The user's settings, the backup bookkeeping, the remembered interface
// choices and the one-time offers, over the process's preference store
// (platform::Preferences::instance()). Static members only.
//
// A getter answers the key's default when the key is absent and fails with
// FormatException when the key holds a value of another type; errors of the
// preference store reach the caller unchanged. Reading and writing a
// preference is synchronous; only the onboarding question, which may have to
// ask the keychain, is a task.
class AppFlags {
public:
    AppFlags() = delete;

    // The process-wide change counters and memory copies. Tests call
    // resetState() so one test's bumps never show in the next.
    struct State;
    static State &state();
    static void resetState();

    // Change counters that screens and services observe.
    static platform::Revision &backupRevision();
    static platform::Revision &flagsRevision();
    static platform::Revision &profileRevision();

    // Memory copies for code that cannot wait.
    static const QStringList &spellCustomWordsCached();
    static bool spellAutocorrectCached();

    // Profile and appearance.
    // Whether this installation holds a finished identity; brings over the
    // state of installations that predate the `onboarded` preference.
    static QCoro::Task<bool> isOnboarded();
    static void setOnboarded();
    static std::optional<QString> displayName();
    static void setDisplayName(const std::optional<QString> &name);
    static QString themeModeKey();
    static void setThemeModeKey(const QString &mode);
    static std::optional<QString> localeCode();
    static void setLocaleCode(const std::optional<QString> &code);
    static double textScale();
    static void setTextScale(double scale);
    static double chatTextScale();
    static void setChatTextScale(double scale);
    static bool chatTextScaleOn();
    static void setChatTextScaleOn(bool on);
    static std::optional<qint64> uiTab();
    static void setUiTab(qint64 tab);

    // Security.
    static bool biometricsEnabled();
    static void setBiometricsEnabled(bool enabled);
    static qint64 pinWipeThreshold();
    static void setPinWipeThreshold(qint64 threshold);
    static qint64 pinFailedCount();
    static void setPinFailedCount(qint64 count);
    static qint64 relockSeconds();
    static void setRelockSeconds(qint64 seconds);
    static bool allowScreenshots();
    static void setAllowScreenshots(bool allow);
    static bool contactsOnlyIntake();
    static void setContactsOnlyIntake(bool on);
    static bool clipboardAutoDecrypt();
    static void setClipboardAutoDecrypt(bool on);
    static void setClipboardAutoDecryptAsked();

    // Backup bookkeeping.
    static std::optional<QDateTime> lastBackupAt();
    static qint64 backupChangeCount();
    // Adds `changes` to the count; throws when the preference file cannot
    // be written.
    static void bumpBackupChange(qint64 changes = 1);
    static void markBackupTaken();
    static std::optional<QString> backupDir();
    static std::optional<QByteArray> backupDirBookmark();
    static std::optional<QString> backupDirLabel();
    static void setBackupDir(const std::optional<QString> &path,
                             const std::optional<QByteArray> &bookmark = std::nullopt);
    static bool autoBackupEnabled();
    static void setAutoBackupEnabled(bool enabled);
    static bool autoBackupError();
    static void setAutoBackupError();
    static qint64 lastBackupDurationMs();
    static void setLastBackupDurationMs(qint64 ms);
    static bool archiveMigrated();
    static void setArchiveMigrated();

    // Interface state and one-time offers.
    static bool showDataTab();
    static void setShowDataTab(bool show);
    static bool hideDataTabAsked();
    static void setHideDataTabAsked();
    static bool showHelpTab();
    static void setShowHelpTab(bool show);
    static bool introPending();
    static void setIntroPending(bool pending);
    static bool nameOfferAsked();
    static void setNameOfferAsked();
    static bool linkTalvinOfferAsked();
    static void setLinkTalvinOfferAsked();
    static bool talvinPromoDismissed();
    static void setTalvinPromoDismissed();
    static qint64 handoffManualCount();
    static void bumpHandoffManualCount();
    static qint64 retyvoLastOffer();
    static void setRetyvoLastOffer(qint64 msSinceEpoch);
    static bool skipEncryptFileConfirm();
    static void setSkipEncryptFileConfirm();
    static std::optional<QString> composerActionMode();
    static void setComposerActionMode(const QString &mode);
    static QStringList recipientMru();
    static void bumpRecipientMru(const QString &address);
    static QStringList spellCustomWords();
    static void addSpellCustomWord(const QString &word);
    static void removeSpellCustomWord(const QString &word);
    static bool spellAutocorrect();
    static void setSpellAutocorrect(bool on);

    // Removes the profile's preferences (a wipe); keeps the choices that
    // outlive a profile and every key of other owners.
    static void clear();

    // The settings block of the archive's metadata file, keys in a fixed order.
    static platform::Json backupSettings();
};

} // namespace corvane
