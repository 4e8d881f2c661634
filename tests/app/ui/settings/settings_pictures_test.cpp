// Pictures of the settings for a person to look at: light and dark, text
// scale 1.0 and 1.4, English, Arabic and Bengali, narrow and wide.
// Run by hand:
// CORVANE_SHOTS=/tmp/shots corvane_tests --gtest_filter='SettingsPictures.*'
#include "app/services/secure_store.h"
#include "app/ui/shared/settings_scope.h"
#include "app/ui/settings/settings_screen.h"
#include "platform/ui/text_scale.h"
#include "platform/ui/theme.h"
#include "settings_test_support.h"

#include "app/ui/picture_looks.h"

#include <QDir>
#include <gtest/gtest.h>

using namespace corvane;
using testing_support::runSync;
using testing_support::waitUntil;

namespace {

using SettingsPictures = settings_test::Fixture;

// Rebuilds the settings screen for each pairing of width and look, then photographs the list, the
// sections and, at wide widths, two sheets and the profile. Without CORVANE_SHOTS it skips before
// touching any state.
TEST_F(SettingsPictures, EverySection)
{
    const QString out = qEnvironmentVariable("CORVANE_SHOTS");
    if (out.isEmpty())
        GTEST_SKIP() << "set CORVANE_SHOTS to a folder for the pictures";
    QDir().mkpath(out);
    new CorvaneSettingsScope(window.get());
    runSync(SecureStore::instance().saveIdentity(
        keys, QStringLiteral("legal winner thank year wave sausage worth useful legal winner thank yellow")
                  .split(QLatin1Char(' '))));
    runSync(SecureStore::instance().addIpcClient(QStringLiteral("com.example.chat"), QStringLiteral("Talvin Chat")));
    AppFlags::addSpellCustomWord(QStringLiteral("Corvane"));
    AppFlags::addSpellCustomWord(QStringLiteral("ZXing"));
    // With the Data tab hidden and one backup change counted, the list has a data badge to show in
    // the pictures.
    AppFlags::setShowDataTab(false);
    AppFlags::bumpBackupChange();
    UpdateCheck::active().set(true);
    QCoreApplication::setApplicationVersion(QStringLiteral("1.4.2"));

    for (const int width : pictures::kWidths) {
        for (const pictures::Look &look : pictures::looks()) {
            pictures::apply(look, *locale, window.get());
            resizeWindow(width, 760);
            const QString tag = pictures::tag(look, width);
            const auto shot = [&](const QString &name) { pictures::shot(window.get(), out, name, tag); };
            // Removes the pages of the previous pairing, last first. The waits below count on
            // exactly two routes: this round's screen and whatever it opens.
            while (!navigator->routes().isEmpty())
                navigator->removeRoute(navigator->routes().last());
            // Deferred deletes are not run by a plain processEvents() here, so they are flushed by
            // hand; otherwise old screens could pile up over the rounds.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            auto *screen = new SettingsScreen(keys, {}, {}, {});
            showPage(screen);
            shot(QStringLiteral("settings"));
            for (const SettingsSection section : kSettingsSections) {
                const QString name = QStringLiteral("section-") + settingsSectionKey(section);
                // From 600 up the section appears beside the list and adds no route, so there is
                // nothing to wait for or remove.
                if (width >= 600) {
                    screen->openSection(section);
                    shot(name);
                    continue;
                }
                screen->openSection(section);
                // Narrow windows open the section as a second route. It is removed after its
                // picture, so the next section again makes two.
                waitUntil([&] { return navigator->routes().size() == 2; });
                shot(name);
                navigator->removeRoute(navigator->routes().last());
            }
            // The remaining pictures reach their rows through the pane, which narrow windows do
            // not show.
            if (width < 600)
                continue;
            screen->openSection(SettingsSection::security);
            // Rows can come after the pane itself, and tap() fails on a row that is not there yet.
            waitUntil([&] { return rowOf(screen->paneSection(), QStringLiteral("showSeedPhrase")) != nullptr; });
            tap(screen->paneSection(), QStringLiteral("showSeedPhrase"));
            waitUntil([&] { return navigator->routes().size() == 2; });
            shot(QStringLiteral("seed"));
            // Back to one route, so the next wait for two can only be met by the next sheet.
            navigator->removeRoute(navigator->routes().last());
            tap(screen->paneSection(), QStringLiteral("pinWipe"));
            waitUntil([&] { return navigator->routes().size() == 2; });
            shot(QStringLiteral("wipe-choice"));
            navigator->removeRoute(navigator->routes().last());
            screen->openProfile();
            shot(QStringLiteral("profile"));
        }
    }
    // The theme is shared by the whole process; without this, later tests would start in the
    // brightness of the last look.
    platform::ui::Theme::instance().setBrightness(platform::ui::Brightness::light);
}

} // namespace
