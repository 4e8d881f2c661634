/*
 * Tests the settings of AppFlags against the preference store: defaults, the key and type each
 * setter writes, the revision counters, and what clear() removes. Tests set a value through
 * AppFlags and look into prefs, or seed prefs directly with old or malformed values and read
 * through AppFlags. Counters are compared with a value taken at the start of the test, since
 * AppFlags is static and they need not begin at zero. The long table near the end ties setter,
 * key, stored type and the effect of clear() together.
 */
#include "app/services/app_flags.h"

#include "platform/core/codecs.h"
#include "vault_test_support.h"

#include <QFile>
#include <QVariant>

#include <functional>

using corvane::AppFlags;
using vault_test::run;

namespace {

class AppFlagsTest : public vault_test::VaultTest {};

TEST_F(AppFlagsTest, DefaultsWithoutStoredKeys)
{
    EXPECT_EQ(AppFlags::pinWipeThreshold(), 5);
    EXPECT_EQ(AppFlags::pinFailedCount(), 0);
    EXPECT_TRUE(AppFlags::clipboardAutoDecrypt());
    EXPECT_TRUE(AppFlags::showDataTab());
    EXPECT_TRUE(AppFlags::showHelpTab());
    EXPECT_TRUE(AppFlags::spellAutocorrect());
    EXPECT_EQ(AppFlags::themeModeKey(), QStringLiteral("system"));
    EXPECT_EQ(AppFlags::textScale(), 1.0);
    EXPECT_EQ(AppFlags::chatTextScale(), 1.0);
    EXPECT_FALSE(AppFlags::chatTextScaleOn());
    // nullopt keeps "never stored" apart from a stored 0, which is a valid tab, as the legacy test
    // below shows.
    EXPECT_EQ(AppFlags::uiTab(), std::nullopt);
    EXPECT_EQ(AppFlags::relockSeconds(), 0);
    EXPECT_EQ(AppFlags::displayName(), std::nullopt);
    EXPECT_EQ(AppFlags::localeCode(), std::nullopt);
    EXPECT_EQ(AppFlags::lastBackupAt(), std::nullopt);
    EXPECT_EQ(AppFlags::backupDir(), std::nullopt);
    EXPECT_EQ(AppFlags::backupDirBookmark(), std::nullopt);
    EXPECT_EQ(AppFlags::composerActionMode(), std::nullopt);
    EXPECT_TRUE(AppFlags::recipientMru().isEmpty());
    EXPECT_TRUE(AppFlags::spellCustomWords().isEmpty());
    EXPECT_FALSE(AppFlags::biometricsEnabled());
    EXPECT_FALSE(AppFlags::contactsOnlyIntake());
    EXPECT_FALSE(AppFlags::autoBackupEnabled());
    EXPECT_FALSE(AppFlags::autoBackupError());
    EXPECT_FALSE(AppFlags::introPending());
    EXPECT_EQ(AppFlags::retyvoLastOffer(), 0);
    // Has to stay after all the getters, or one that stores its default would go unnoticed.
    EXPECT_TRUE(prefs->keys().isEmpty()) << "getters must not write";
}

TEST_F(AppFlagsTest, RelockSecondsMapsTheRetiredTenSeconds)
{
    // Only 10 is changed. -1 and 0 must come back as they are, so a clamp to positive values would
    // break them. The check goes through setter and getter, so it holds whichever of them does the
    // mapping.
    const struct { qint64 stored, read; } cases[] = {{10, 30}, {-1, -1}, {0, 0}, {30, 30}, {600, 600}};
    for (const auto &c : cases) {
        AppFlags::setRelockSeconds(c.stored);
        EXPECT_EQ(AppFlags::relockSeconds(), c.read) << c.stored;
    }
}

TEST_F(AppFlagsTest, UiTabFallsBackOnTheLegacyKey)
{
    // Used while the current key is absent: 0 and 1 keep their number, and the other values tried,
    // -1 included, become 3.
    const struct { qint64 legacy, read; } cases[] = {{0, 0}, {1, 1}, {2, 3}, {4, 3}, {-1, 3}};
    for (const auto &c : cases) {
        prefs->setInt(QStringLiteral("ui_tab"), c.legacy);
        EXPECT_EQ(AppFlags::uiTab(), c.read) << c.legacy;
    }
    // Goes to a new key, ui_tab_v3, and is read back without the mapping: a legacy 2 would give 3.
    // The old key still holds -1 here and must be ignored.
    AppFlags::setUiTab(2);
    EXPECT_EQ(AppFlags::uiTab(), 2) << "the current key wins";
}

TEST_F(AppFlagsTest, DisplayNameIsTrimmedAndBlankRemovesIt)
{
    QList<quint64> seen;
    QObject::connect(&AppFlags::profileRevision(), &platform::Revision::changed, [&](quint64 v) { seen << v; });
    // Only the ends are trimmed; the space inside the name stays.
    AppFlags::setDisplayName(QStringLiteral("  Ann Lee \t"));
    EXPECT_EQ(prefs->getString(QStringLiteral("display_name")), QStringLiteral("Ann Lee"));
    EXPECT_EQ(AppFlags::displayName(), QStringLiteral("Ann Lee"));
    AppFlags::setDisplayName(QStringLiteral("   "));
    EXPECT_FALSE(prefs->contains(QStringLiteral("display_name")));
    // The name is already gone at this point, and the counter still moves, so a listener cannot
    // take a signal as proof of a change.
    AppFlags::setDisplayName(std::nullopt);
    EXPECT_EQ(seen.size(), 3) << "every call moves the profile counter";
    // The connection has no receiver object that could end it, and the lambda refers to the local
    // list. Left in place, a later change of the name would write to a list that no longer exists.
    // This call drops every connection of the counter, not just the one made here.
    QObject::disconnect(&AppFlags::profileRevision(), nullptr, nullptr, nullptr);
}

TEST_F(AppFlagsTest, EmptyLocaleRemovesTheKey)
{
    AppFlags::setLocaleCode(QStringLiteral("fa"));
    EXPECT_EQ(AppFlags::localeCode(), QStringLiteral("fa"));
    AppFlags::setLocaleCode(QString());
    EXPECT_FALSE(prefs->contains(QStringLiteral("app_locale")));
    EXPECT_EQ(AppFlags::localeCode(), std::nullopt);
    // Stored past the setter, which would have removed the key: the getter has to treat an empty
    // code as unset by itself.
    prefs->setString(QStringLiteral("app_locale"), QString());
    EXPECT_EQ(AppFlags::localeCode(), std::nullopt);
}

TEST_F(AppFlagsTest, BackupDirStoresPathBookmarkAndDropsTheLabel)
{
    const quint64 backup0 = AppFlags::backupRevision().value();
    const quint64 flags0 = AppFlags::flagsRevision().value();
    prefs->setString(QStringLiteral("backup_dir_label"), QStringLiteral("USB stick"));
    // The bookmark is raw bytes but is stored as base64 text. 01 02 ff becomes "AQL/", and the
    // slash shows the standard alphabet, not the URL-safe one.
    AppFlags::setBackupDir(QStringLiteral("/media/usb/backups"), QByteArray("\x01\x02\xff", 3));
    EXPECT_EQ(AppFlags::backupDir(), QStringLiteral("/media/usb/backups"));
    EXPECT_EQ(prefs->getString(QStringLiteral("backup_dir_bookmark")), QStringLiteral("AQL/"));
    EXPECT_EQ(AppFlags::backupDirBookmark(), QByteArray("\x01\x02\xff", 3));
    EXPECT_FALSE(prefs->contains(QStringLiteral("backup_dir_label")));

    // The old bookmark must go with the old path, or it would be read back as belonging to the new
    // folder.
    AppFlags::setBackupDir(QStringLiteral("/elsewhere"));
    EXPECT_FALSE(prefs->contains(QStringLiteral("backup_dir_bookmark"))) << "a target without a bookmark";

    prefs->setString(QStringLiteral("backup_dir_label"), QStringLiteral("x"));
    // An empty path removes all three keys, the label included, so no part of the old target stays
    // behind.
    AppFlags::setBackupDir(QString());
    for (const char *key : {"backup_dir", "backup_dir_bookmark", "backup_dir_label"})
        EXPECT_FALSE(prefs->contains(QString::fromLatin1(key))) << key;
    // Three calls, three steps on both counters, although each call touches several keys. The
    // direct writes to prefs move neither.
    EXPECT_EQ(AppFlags::backupRevision().value(), backup0 + 3);
    EXPECT_EQ(AppFlags::flagsRevision().value(), flags0 + 3);
}

TEST_F(AppFlagsTest, BackupBookkeeping)
{
    const quint64 backup0 = AppFlags::backupRevision().value();
    AppFlags::bumpBackupChange();
    AppFlags::bumpBackupChange();
    EXPECT_EQ(AppFlags::backupChangeCount(), 2);
    AppFlags::setAutoBackupError();
    EXPECT_TRUE(AppFlags::autoBackupError());

    // The backup time comes from the test clock, so the stored milliseconds can be compared
    // exactly.
    clock.setNow(1'766'000'123'456);
    // Also starts the bookkeeping anew: the change count returns to 0 and an earlier error mark is
    // removed, not set to false.
    AppFlags::markBackupTaken();
    EXPECT_EQ(prefs->getInt(QStringLiteral("last_backup_at")), 1'766'000'123'456);
    EXPECT_EQ(AppFlags::lastBackupAt()->toMSecsSinceEpoch(), 1'766'000'123'456);
    EXPECT_EQ(AppFlags::backupChangeCount(), 0);
    EXPECT_FALSE(prefs->contains(QStringLiteral("auto_backup_error")));
    // Two changes, one error and one finished backup make four steps. markBackupTaken counts once,
    // however many keys it touches.
    EXPECT_EQ(AppFlags::backupRevision().value(), backup0 + 4);
}

TEST_F(AppFlagsTest, CountersMoveOnlyForTheirSetters)
{
    const quint64 flags0 = AppFlags::flagsRevision().value();
    const quint64 backup0 = AppFlags::backupRevision().value();
    const quint64 profile0 = AppFlags::profileRevision().value();
    AppFlags::setShowDataTab(false);
    AppFlags::setShowHelpTab(false);
    AppFlags::setContactsOnlyIntake(true);
    AppFlags::setClipboardAutoDecrypt(false);
    EXPECT_EQ(AppFlags::flagsRevision().value(), flags0 + 4);
    // Moves the backup counter alone, whereas setBackupDir moves the flags counter too.
    AppFlags::setAutoBackupEnabled(true);
    EXPECT_EQ(AppFlags::backupRevision().value(), backup0 + 1);
    // Setters without a counter.
    AppFlags::setThemeModeKey(QStringLiteral("dark"));
    AppFlags::setPinWipeThreshold(3);
    AppFlags::setBiometricsEnabled(true);
    AppFlags::setTextScale(1.25);
    AppFlags::bumpHandoffManualCount();
    // clear() moves none of the three counters, so code that listens to them does not learn of it
    // that way.
    AppFlags::clear();
    EXPECT_EQ(AppFlags::flagsRevision().value(), flags0 + 4);
    EXPECT_EQ(AppFlags::backupRevision().value(), backup0 + 1);
    EXPECT_EQ(AppFlags::profileRevision().value(), profile0);
}

TEST_F(AppFlagsTest, RecipientMruMovesToFrontAndKeepsTwenty)
{
    // Gives a3, a2, a1; the repeated a1 then moves to the front instead of appearing twice.
    for (int i = 1; i <= 3; ++i)
        AppFlags::bumpRecipientMru(QStringLiteral("cv1a%1").arg(i));
    AppFlags::bumpRecipientMru(QStringLiteral("cv1a1"));
    EXPECT_EQ(AppFlags::recipientMru(),
              (QStringList{QStringLiteral("cv1a1"), QStringLiteral("cv1a3"), QStringLiteral("cv1a2")}));
    // Adds 18 to the three, one more than the limit of 20. a2 is at the end and drops out; a1
    // would have been the oldest but was used again, so a3 is now last.
    for (int i = 4; i <= 21; ++i)
        AppFlags::bumpRecipientMru(QStringLiteral("cv1a%1").arg(i));
    const QStringList list = AppFlags::recipientMru();
    ASSERT_EQ(list.size(), 20);
    EXPECT_EQ(list.first(), QStringLiteral("cv1a21"));
    EXPECT_FALSE(list.contains(QStringLiteral("cv1a2"))) << "the oldest is dropped";
    EXPECT_EQ(list.last(), QStringLiteral("cv1a3"));
}

TEST_F(AppFlagsTest, SpellCustomWordsIgnoreLetterCase)
{
    // Words are trimmed on entry. "QT" matches the stored "Qt" and is not added, so the first
    // spelling stays, and a blank word is ignored.
    AppFlags::addSpellCustomWord(QStringLiteral("  Qt "));
    AppFlags::addSpellCustomWord(QStringLiteral("corvane"));
    AppFlags::addSpellCustomWord(QStringLiteral("QT"));
    AppFlags::addSpellCustomWord(QStringLiteral("   "));
    const QStringList expected{QStringLiteral("Qt"), QStringLiteral("corvane")};
    EXPECT_EQ(prefs->getStringList(QStringLiteral("spell_custom_words")), expected);
    EXPECT_EQ(AppFlags::spellCustomWordsCached(), expected);

    // Adding would refuse "qT" next to "Qt", so the list is written directly. Removal must drop
    // every spelling of the word, not just the first match, and bring the cached list up to date.
    prefs->setStringList(QStringLiteral("spell_custom_words"),
                         {QStringLiteral("Qt"), QStringLiteral("corvane"), QStringLiteral("qT")});
    AppFlags::removeSpellCustomWord(QStringLiteral("qt"));
    EXPECT_EQ(AppFlags::spellCustomWords(), QStringList{QStringLiteral("corvane")});
    EXPECT_EQ(AppFlags::spellCustomWordsCached(), QStringList{QStringLiteral("corvane")});

    AppFlags::setSpellAutocorrect(false);
    EXPECT_FALSE(AppFlags::spellAutocorrectCached());
    // The cached values live outside the store, so clear() has to reset them too; otherwise they
    // would go on giving the old choices.
    AppFlags::clear();
    EXPECT_TRUE(AppFlags::spellAutocorrectCached());
    EXPECT_TRUE(AppFlags::spellCustomWordsCached().isEmpty());
}

TEST_F(AppFlagsTest, BackupSettingsHasItsKeysInOrder)
{
    // An unset locale or name is written as null, but the backup folder and its bookmark have no
    // key at all until they are set: five keys here, six with a folder, seven with both.
    EXPECT_EQ(platform::jsonBytes(AppFlags::backupSettings()),
              QByteArray(R"({"themeMode":"system","locale":null,"displayName":null,"pinWipeThreshold":5,)"
                         R"("relockSeconds":0})"));

    AppFlags::setThemeModeKey(QStringLiteral("dark"));
    AppFlags::setLocaleCode(QStringLiteral("ru"));
    AppFlags::setDisplayName(QStringLiteral("Ann"));
    // A stored 0 is a real value and must not fall back on the default of 5.
    AppFlags::setPinWipeThreshold(0);
    // Appears as 30 below, so the settings carry the mapped value and not the retired one.
    AppFlags::setRelockSeconds(10);
    AppFlags::setBackupDir(QStringLiteral("/b"));
    EXPECT_EQ(AppFlags::backupSettings().size(), 6u);
    AppFlags::setBackupDir(QStringLiteral("/b"), QByteArray("bm"));
    EXPECT_EQ(platform::jsonBytes(AppFlags::backupSettings()),
              QByteArray(R"({"themeMode":"dark","locale":"ru","displayName":"Ann","pinWipeThreshold":0,)"
                         R"("relockSeconds":30,"backupDir":"/b","backupDirBookmark":"Ym0="})"));
}

TEST_F(AppFlagsTest, ClearRemovesTheProfileAndKeepsTheRest)
{
    AppFlags::setOnboarded();
    AppFlags::setPinWipeThreshold(3);
    AppFlags::setPinFailedCount(2);
    AppFlags::setClipboardAutoDecrypt(false);
    AppFlags::setDisplayName(QStringLiteral("Ann"));
    AppFlags::setIntroPending(true);
    // No AppFlags setter writes these two any more, yet clear() must still find them by name.
    prefs->setString(QStringLiteral("alias"), QStringLiteral("legacy"));
    prefs->setInt(QStringLiteral("chat_list_width"), 300);
    // Kept: choices that outlive a profile, and keys of other owners.
    AppFlags::setContactsOnlyIntake(true);
    AppFlags::setShowDataTab(false);
    AppFlags::setHideDataTabAsked();
    AppFlags::setShowHelpTab(false);
    // Keys of other owners in the same store. They are the reason clear() cannot simply empty it.
    const QStringList others{QStringLiteral("update_check_last_success_ms"), QStringLiteral("emoji.recent.v1"),
                             QStringLiteral("pane_list_width"), QStringLiteral("corvane_window_x")};
    for (const QString &k : others)
        prefs->setInt(k, 7);

    AppFlags::clear();

    EXPECT_EQ(AppFlags::pinWipeThreshold(), 5);
    EXPECT_TRUE(AppFlags::clipboardAutoDecrypt());
    EXPECT_EQ(AppFlags::pinFailedCount(), 0);
    EXPECT_EQ(AppFlags::displayName(), std::nullopt);
    EXPECT_FALSE(prefs->contains(QStringLiteral("onboarded")));
    EXPECT_FALSE(prefs->contains(QStringLiteral("alias")));
    EXPECT_FALSE(prefs->contains(QStringLiteral("chat_list_width")));
    EXPECT_TRUE(AppFlags::contactsOnlyIntake());
    EXPECT_FALSE(AppFlags::showDataTab());
    EXPECT_TRUE(AppFlags::hideDataTabAsked());
    EXPECT_FALSE(AppFlags::showHelpTab());
    for (const QString &k : others)
        EXPECT_EQ(prefs->getInt(k), 7) << qPrintable(k);
    // Four kept choices and four foreign keys: the count shows that nothing else was left behind.
    EXPECT_EQ(prefs->keys().size(), 8);
}

// The key names and value types are what earlier installations stored and
// what the archive's metadata reads back: each setter's key, checked by type,
// and then which of them `clear` removes.
TEST_F(AppFlagsTest, EverySetterWritesItsKeyAndClearKeepsOnlyTheLastingChoices)
{
    using Set = std::function<void()>;
    const QStringList words{QStringLiteral("Word")};
    const QStringList mru{QStringLiteral("cv1a")};
    // One row for each key, with the value expected in the store and whether clear() keeps it.
    // Integers need qint64: a plain int would make a QVariant of another type and end in the
    // default branch, which reads a string list. setBackupDir has two rows because it writes two
    // keys. A new setter needs a row here, or the check of clear() at the end does not cover its
    // key.
    const struct { const char *key; Set set; QVariant stored; bool kept; } rows[] = {
        {"onboarded", [] { return AppFlags::setOnboarded(); }, true, false},
        {"display_name", [] { return AppFlags::setDisplayName(QStringLiteral(" Ann ")); }, QStringLiteral("Ann"), false},
        {"theme_mode", [] { return AppFlags::setThemeModeKey(QStringLiteral("dark")); }, QStringLiteral("dark"), false},
        {"app_locale", [] { return AppFlags::setLocaleCode(QStringLiteral("de")); }, QStringLiteral("de"), false},
        {"text_scale", [] { return AppFlags::setTextScale(1.5); }, 1.5, false},
        {"chat_text_scale", [] { return AppFlags::setChatTextScale(1.25); }, 1.25, false},
        {"chat_text_scale_on", [] { return AppFlags::setChatTextScaleOn(true); }, true, false},
        {"ui_tab_v3", [] { return AppFlags::setUiTab(2); }, qint64(2), false},
        {"biometrics_enabled", [] { return AppFlags::setBiometricsEnabled(true); }, true, false},
        {"pin_wipe_threshold", [] { return AppFlags::setPinWipeThreshold(7); }, qint64(7), false},
        {"pin_failed_count", [] { return AppFlags::setPinFailedCount(2); }, qint64(2), false},
        {"relock_seconds", [] { return AppFlags::setRelockSeconds(300); }, qint64(300), false},
        {"allow_screenshots", [] { return AppFlags::setAllowScreenshots(true); }, true, false},
        {"contacts_only_intake", [] { return AppFlags::setContactsOnlyIntake(true); }, true, true},
        {"clipboard_auto_decrypt", [] { return AppFlags::setClipboardAutoDecrypt(false); }, false, false},
        {"clipboard_auto_decrypt_asked", [] { return AppFlags::setClipboardAutoDecryptAsked(); }, true, false},
        {"backup_change_count", [] { return AppFlags::bumpBackupChange(); }, qint64(1), false},
        {"backup_dir", [] { return AppFlags::setBackupDir(QStringLiteral("/b"), QByteArray("ab")); },
         QStringLiteral("/b"), false},
        {"backup_dir_bookmark", [] { return AppFlags::setBackupDir(QStringLiteral("/b"), QByteArray("ab")); },
         QStringLiteral("YWI="), false},
        {"auto_backup_enabled", [] { return AppFlags::setAutoBackupEnabled(true); }, true, false},
        {"auto_backup_error", [] { return AppFlags::setAutoBackupError(); }, true, false},
        {"last_backup_duration_ms", [] { return AppFlags::setLastBackupDurationMs(1234); }, qint64(1234), false},
        {"archive_migrated_v1", [] { return AppFlags::setArchiveMigrated(); }, true, false},
        {"show_data_tab", [] { return AppFlags::setShowDataTab(false); }, false, true},
        {"hide_data_tab_asked", [] { return AppFlags::setHideDataTabAsked(); }, true, true},
        {"show_help_tab", [] { return AppFlags::setShowHelpTab(false); }, false, true},
        {"intro_pending", [] { return AppFlags::setIntroPending(true); }, true, false},
        {"name_offer_asked", [] { return AppFlags::setNameOfferAsked(); }, true, false},
        {"link_talvin_offer_asked", [] { return AppFlags::setLinkTalvinOfferAsked(); }, true, false},
        {"talvin_promo_dismissed", [] { return AppFlags::setTalvinPromoDismissed(); }, true, false},
        {"handoff_manual_count", [] { return AppFlags::bumpHandoffManualCount(); }, qint64(1), false},
        {"retyvo_promo_last_offer", [] { return AppFlags::setRetyvoLastOffer(99); }, qint64(99), false},
        {"skip_encrypt_file_confirm", [] { return AppFlags::setSkipEncryptFileConfirm(); }, true, false},
        {"composer_action_mode", [] { return AppFlags::setComposerActionMode(QStringLiteral("photo")); },
         QStringLiteral("photo"), false},
        {"recipient_picker_mru", [] { return AppFlags::bumpRecipientMru(QStringLiteral("cv1a")); }, mru, false},
        {"spell_custom_words", [] { return AppFlags::addSpellCustomWord(QStringLiteral("Word")); }, words, false},
        {"spell_autocorrect", [] { return AppFlags::setSpellAutocorrect(false); }, false, false},
    };
    for (const auto &row : rows) {
        const QString key = QString::fromLatin1(row.key);
        SCOPED_TRACE(row.key);
        // Empties the store itself, unlike AppFlags::clear(). The rows for bumped counts and for
        // the recent list expect a start from nothing: 1, and a single entry.
        prefs->clear();
        row.set();
        // Reads from prefs with the getter of the expected type and not through AppFlags, so a
        // default or a mapping there cannot hide a wrong key or type.
        switch (row.stored.typeId()) {
        case QMetaType::Bool:
            EXPECT_EQ(prefs->getBool(key), row.stored.toBool());
            break;
        case QMetaType::LongLong:
            EXPECT_EQ(prefs->getInt(key), row.stored.toLongLong());
            break;
        case QMetaType::Double:
            EXPECT_EQ(prefs->getDouble(key), row.stored.toDouble());
            break;
        case QMetaType::QString:
            EXPECT_EQ(prefs->getString(key), row.stored.toString());
            break;
        default:
            EXPECT_EQ(prefs->getStringList(key), row.stored.toStringList());
        }
    }

    // Second part: fills the store with everything at once, so that a single clear() faces all the
    // keys together.
    prefs->clear();
    for (const auto &row : rows)
        row.set();
    clock.setNow(1'766'000'000'000);
    // Adds last_backup_at, which has no row because its value depends on the clock.
    AppFlags::markBackupTaken();
    EXPECT_EQ(prefs->getInt(QStringLiteral("last_backup_at")), 1'766'000'000'000);
    // Keys no setter writes any more, which only `clear` removes.
    for (const char *legacy : {"ui_tab", "alias", "chat_list_width", "offer_backup_restore", "clear_after_encrypt",
                               "backup_dir_label"})
        prefs->setString(QString::fromLatin1(legacy), QStringLiteral("x"));

    AppFlags::clear();
    QStringList kept;
    for (const auto &row : rows) {
        if (row.kept)
            kept << QString::fromLatin1(row.key);
    }
    // Both lists are sorted, so the order of keys() does not matter. Comparing them whole catches
    // both a key that clear() misses and a lasting choice that it wrongly removes.
    QStringList left = prefs->keys();
    left.sort();
    kept.sort();
    EXPECT_EQ(left, kept);
}

TEST_F(AppFlagsTest, AValueOfAnotherTypeFailsTheGetter)
{
    // The text "5" is not converted, and the getter does not fall back on its default either: a
    // value of the wrong type is an error that the caller sees.
    prefs->setString(QStringLiteral("pin_wipe_threshold"), QStringLiteral("5"));
    EXPECT_THROW(AppFlags::pinWipeThreshold(), platform::FormatException);
    prefs->setInt(QStringLiteral("theme_mode"), 1);
    EXPECT_THROW(AppFlags::themeModeKey(), platform::FormatException);
    // The type is right here but the content is not. The decoding has to be strict, since
    // QByteArray::fromBase64 by default skips invalid characters and would return bytes.
    prefs->setString(QStringLiteral("backup_dir_bookmark"), QStringLiteral("not base64!"));
    EXPECT_THROW(AppFlags::backupDirBookmark(), platform::FormatException);
}

TEST_F(AppFlagsTest, PreferenceWriteFailuresReachTheCaller)
{
    // A file where the preference file's folder should be: no write can land.
    QFile blocker(dir.filePath(QStringLiteral("blocker")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // Setting up the store on this path succeeds; the failure comes only with the first write.
    platform::Preferences::setInstance(
        std::make_shared<platform::Preferences>(dir.filePath(QStringLiteral("blocker/prefs.ini"))));
    EXPECT_THROW(AppFlags::setPinFailedCount(1), platform::FileSystemException);
    EXPECT_THROW(AppFlags::bumpBackupChange(), platform::FileSystemException);
    // clear() has to report it as well: a caller that took it as done would believe the profile's
    // settings were gone.
    EXPECT_THROW(AppFlags::clear(), platform::FileSystemException);
}

} // namespace
