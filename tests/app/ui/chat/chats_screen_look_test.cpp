#include "app/facetkit/text_scale.h"
#include "app/services/chat_store.h"
#include "app/services/secure_store.h"
#include "app/ui/chat/chat_search_screen.h"
#include "app/ui/chat/chats_screen.h"
#include "app/ui/shared/list_selection_controller.h"
#include "chats_test_support.h"
#include "platform/ui/theme.h"

#include <QDir>

// Pictures of the chats screen for a person to look at: light and dark,
// text scale 1.0 and 1.4, English and Arabic, wide and narrow. Run by hand
// with CORVANE_SHOTS_DIR set and --gtest_also_run_disabled_tests.
class ChatsScreenLook : public chats_test::ScreenFixture {};

TEST_F(ChatsScreenLook, DISABLED_SavesPictures)
{
    const QString out = qEnvironmentVariable("CORVANE_SHOTS_DIR");
    ASSERT_FALSE(out.isEmpty());
    QDir().mkpath(out);
    const QString own = chats_test::ownKeys().address();
    auto add = [](const QString &peer, const QString &text) {
        testing_support::runSync(corvane::ChatStore::instance().addOutgoing(QStringLiteral("armor"), peer, text));
    };
    add(QStringLiteral("cv1qzy7s4lq7l8m3x0u9k2c6e0pzd4s7h3n5v8r2q6t9w4"), QStringLiteral("**Lunch** tomorrow at `12`?"));
    add(QStringLiteral("cv1pl3k9x8w7v6u5t4s3r2q1p0o9n8m7l6k5j4h3g2f1"), QStringLiteral("The report is attached; see section 3"));
    add(own, QStringLiteral("Remember: buy milk"));
    testing_support::runSync(corvane::SecureStore::instance().saveContacts(
        {{QStringLiteral("Ann Lee"), QStringLiteral("cv1pl3k9x8w7v6u5t4s3r2q1p0o9n8m7l6k5j4h3g2f1"), false}}));

    for (const char *lang : {"en_US", "ar"}) {
        locale.reset();
        locale = std::make_unique<corvane::LocaleScope>(QLocale(QString::fromLatin1(lang)));
        for (auto brightness : {platform::ui::Brightness::light, platform::ui::Brightness::dark}) {
            platform::ui::Theme::instance().setBrightness(brightness);
            for (double scale : {1.0, 1.4}) {
                for (int width : {1000, 480}) {
                    window = std::make_unique<QWidget>();
                    navigator = new platform::ui::Navigator(window.get());
                    resizeWindow(width, 640);
                    facetkit::applyInterfaceTextScale(window.get(), scale);
                    platform::Observable<bool> active{true};
                    corvane::PendingText open, share, paste;
                    corvane::ListSelectionController selection;
                    corvane::ChatsScreenFields fields{chats_test::ownKeys(), &active, &open, &share, &paste,
                                                      &selection, {}};
                    auto *screen = new corvane::ChatsScreen(fields);
                    showPage(screen);
                    testing_support::pumpEvents(300);
                    testing_support::waitUntil([] { return false; }, 300);
                    const QString name = QStringLiteral("%1/chats_%2_%3_%4_%5.png")
                                             .arg(out, QString::fromLatin1(lang),
                                                  brightness == platform::ui::Brightness::dark ? "dark" : "light")
                                             .arg(scale, 0, 'f', 1)
                                             .arg(width);
                    window->grab().save(name);
                    window.reset();
                }
            }
        }
    }
}
