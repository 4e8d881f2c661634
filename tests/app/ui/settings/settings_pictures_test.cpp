// Pictures of the settings for a person to look at: light and dark, text
// scale 1.0 and 1.4, English, Arabic and Bengali, narrow and wide.
// Run by hand:
// CORVANE_SHOTS=/tmp/shots corvane_tests --gtest_filter='SettingsPictures.*'
#include "app/services/secure_store.h"
#include "app/ui/root/settings_scope.h"
#include "app/ui/settings/settings_screen.h"
#include "platform/ui/text_scale.h"
#include "platform/ui/theme.h"
#include "settings_test_support.h"

#include <QDir>
#include <gtest/gtest.h>

using namespace corvane;
using testing_support::runSync;
using testing_support::waitUntil;

namespace {

using SettingsPictures = settings_test::Fixture;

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
    AppFlags::setShowDataTab(false);
    AppFlags::bumpBackupChange();
    UpdateCheck::active().set(true);
    QCoreApplication::setApplicationVersion(QStringLiteral("1.4.2"));

    struct Look {
        platform::ui::Brightness brightness;
        double scale;
        const char *locale;
    };
    const Look looks[] = {{platform::ui::Brightness::light, 1.0, "en"}, {platform::ui::Brightness::dark, 1.0, "en"},
                          {platform::ui::Brightness::light, 1.4, "en"}, {platform::ui::Brightness::dark, 1.4, "ar"},
                          {platform::ui::Brightness::light, 1.0, "ar"}, {platform::ui::Brightness::light, 1.0, "bn"}};
    for (const int width : {420, 1000}) {
        for (const Look &look : looks) {
            platform::ui::Theme::instance().setBrightness(look.brightness);
            locale->setLocale(QLocale(QString::fromLatin1(look.locale)));
            platform::ui::TextScale::setFactor(window.get(), look.scale);
            resizeWindow(width, 760);
            const QString tag = QStringLiteral("%1-%2-%3-%4")
                                    .arg(look.brightness == platform::ui::Brightness::dark ? QStringLiteral("dark")
                                                                                            : QStringLiteral("light"))
                                    .arg(look.scale)
                                    .arg(QString::fromLatin1(look.locale))
                                    .arg(width);
            const auto shot = [&](const QString &name) {
                waitUntil([] { return false; }, 250);
                EXPECT_TRUE(window->grab().save(QDir(out).filePath(name + QStringLiteral("-") + tag + QStringLiteral(".png"))));
            };
            while (!navigator->routes().isEmpty())
                navigator->removeRoute(navigator->routes().last());
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            auto *screen = new SettingsScreen(keys, {}, {}, {});
            showPage(screen);
            shot(QStringLiteral("settings"));
            for (const SettingsSection section : kSettingsSections) {
                const QString name = QStringLiteral("section-") + settingsSectionKey(section);
                if (width >= 600) {
                    screen->openSection(section);
                    shot(name);
                    continue;
                }
                screen->openSection(section);
                waitUntil([&] { return navigator->routes().size() == 2; });
                shot(name);
                navigator->removeRoute(navigator->routes().last());
            }
            if (width < 600)
                continue;
            screen->openSection(SettingsSection::security);
            waitUntil([&] { return rowOf(screen->paneSection(), QStringLiteral("showSeedPhrase")) != nullptr; });
            tap(screen->paneSection(), QStringLiteral("showSeedPhrase"));
            waitUntil([&] { return navigator->routes().size() == 2; });
            shot(QStringLiteral("seed"));
            navigator->removeRoute(navigator->routes().last());
            tap(screen->paneSection(), QStringLiteral("pinWipe"));
            waitUntil([&] { return navigator->routes().size() == 2; });
            shot(QStringLiteral("wipe-choice"));
            navigator->removeRoute(navigator->routes().last());
            screen->openProfile();
            shot(QStringLiteral("profile"));
        }
    }
    platform::ui::Theme::instance().setBrightness(platform::ui::Brightness::light);
}

} // namespace
