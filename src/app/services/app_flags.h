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
// preference store reach the caller unchanged.
class AppFlags {
public:
    AppFlags() = delete;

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
    static QCoro::Task<void> setOnboarded();
    static QCoro::Task<std::optional<QString>> displayName();
    static QCoro::Task<void> setDisplayName(std::optional<QString> name);
    static QCoro::Task<QString> themeModeKey();
    static QCoro::Task<void> setThemeModeKey(QString mode);
    static QCoro::Task<std::optional<QString>> localeCode();
    static QCoro::Task<void> setLocaleCode(std::optional<QString> code);
    static QCoro::Task<double> textScale();
    static QCoro::Task<void> setTextScale(double scale);
    static QCoro::Task<double> chatTextScale();
    static QCoro::Task<void> setChatTextScale(double scale);
    static QCoro::Task<bool> chatTextScaleOn();
    static QCoro::Task<void> setChatTextScaleOn(bool on);
    static QCoro::Task<std::optional<qint64>> uiTab();
    static QCoro::Task<void> setUiTab(qint64 tab);

    // Security.
    static QCoro::Task<bool> biometricsEnabled();
    static QCoro::Task<void> setBiometricsEnabled(bool enabled);
    static QCoro::Task<qint64> pinWipeThreshold();
    static QCoro::Task<void> setPinWipeThreshold(qint64 threshold);
    static QCoro::Task<qint64> pinFailedCount();
    static QCoro::Task<void> setPinFailedCount(qint64 count);
    static QCoro::Task<qint64> relockSeconds();
    static QCoro::Task<void> setRelockSeconds(qint64 seconds);
    static QCoro::Task<bool> allowScreenshots();
    static QCoro::Task<void> setAllowScreenshots(bool allow);
    static QCoro::Task<bool> contactsOnlyIntake();
    static QCoro::Task<void> setContactsOnlyIntake(bool on);
    static QCoro::Task<bool> clipboardAutoDecrypt();
    static QCoro::Task<void> setClipboardAutoDecrypt(bool on);
    static QCoro::Task<void> setClipboardAutoDecryptAsked();

    // Backup bookkeeping.
    static QCoro::Task<std::optional<QDateTime>> lastBackupAt();
    static QCoro::Task<qint64> backupChangeCount();
    static QCoro::Task<void> bumpBackupChange();
    static QCoro::Task<void> markBackupTaken();
    static QCoro::Task<std::optional<QString>> backupDir();
    static QCoro::Task<std::optional<QByteArray>> backupDirBookmark();
    static QCoro::Task<std::optional<QString>> backupDirLabel();
    static QCoro::Task<void> setBackupDir(std::optional<QString> path,
                                          std::optional<QByteArray> bookmark = std::nullopt);
    static QCoro::Task<bool> autoBackupEnabled();
    static QCoro::Task<void> setAutoBackupEnabled(bool enabled);
    static QCoro::Task<bool> autoBackupError();
    static QCoro::Task<void> setAutoBackupError();
    static QCoro::Task<qint64> lastBackupDurationMs();
    static QCoro::Task<void> setLastBackupDurationMs(qint64 ms);
    static QCoro::Task<bool> archiveMigrated();
    static QCoro::Task<void> setArchiveMigrated();

    // Interface state and one-time offers.
    static QCoro::Task<bool> showDataTab();
    static QCoro::Task<void> setShowDataTab(bool show);
    static QCoro::Task<bool> hideDataTabAsked();
    static QCoro::Task<void> setHideDataTabAsked();
    static QCoro::Task<bool> showHelpTab();
    static QCoro::Task<void> setShowHelpTab(bool show);
    static QCoro::Task<bool> introPending();
    static QCoro::Task<void> setIntroPending(bool pending);
    static QCoro::Task<bool> nameOfferAsked();
    static QCoro::Task<void> setNameOfferAsked();
    static QCoro::Task<bool> linkTalvinOfferAsked();
    static QCoro::Task<void> setLinkTalvinOfferAsked();
    static QCoro::Task<bool> talvinPromoDismissed();
    static QCoro::Task<void> setTalvinPromoDismissed();
    static QCoro::Task<qint64> handoffManualCount();
    static QCoro::Task<void> bumpHandoffManualCount();
    static QCoro::Task<qint64> retyvoLastOffer();
    static QCoro::Task<void> setRetyvoLastOffer(qint64 msSinceEpoch);
    static QCoro::Task<bool> skipEncryptFileConfirm();
    static QCoro::Task<void> setSkipEncryptFileConfirm();
    static QCoro::Task<std::optional<QString>> composerActionMode();
    static QCoro::Task<void> setComposerActionMode(QString mode);
    static QCoro::Task<QStringList> recipientMru();
    static QCoro::Task<void> bumpRecipientMru(QString address);
    static QCoro::Task<QStringList> spellCustomWords();
    static QCoro::Task<void> addSpellCustomWord(QString word);
    static QCoro::Task<void> removeSpellCustomWord(QString word);
    static QCoro::Task<bool> spellAutocorrect();
    static QCoro::Task<void> setSpellAutocorrect(bool on);

    // Removes the profile's preferences (a wipe); keeps the choices that
    // outlive a profile and every key of other owners.
    static QCoro::Task<void> clear();

    // The settings block of the archive's metadata file, keys in a fixed order.
    static QCoro::Task<platform::Json> backupSettings();
};

} // namespace corvane
