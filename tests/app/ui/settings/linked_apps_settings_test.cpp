// The Connected apps page against the local API on a real socket.
#include "app/facetkit/settings.h"
#include "app/l10n/locale_scope.h"
#include "app/services/local_api_service.h"
#include "app/ui/settings/settings_calls.h"
#include "app/ui/settings/settings_section_screen.h"
#include "app/services/local_api_fixture.h"
#include "platform/ui/navigator.h"
#include "platform/ui/route.h"
#include "ui_state_guard.h"

#include <QAbstractButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace corvane;
using local_api_test::Client;
using local_api_test::error;
using testing_support::waitUntil;

namespace {

// Fixture that shows the page in a plain window with its own navigator, while the base provides
// the local API that a test client connects to.
class LinkedAppsSettingsTest : public local_api_test::LocalApiFixture {
protected:
    void SetUp() override
    {
        LocalApiFixture::SetUp();
        platform::ui::Navigator::setAnimationsEnabled(false);
        // The page's texts depend on the locale, so it is fixed rather than taken from the
        // machine.
        locale = std::make_unique<LocaleScope>(QLocale(QStringLiteral("en_US")));
        window = std::make_unique<QWidget>();
        window->resize(800, 600);
        navigator = new platform::ui::Navigator(window.get());
        navigator->setGeometry(0, 0, 800, 600);
        // The default calls stay in place except for the link sheet, which is replaced by a
        // counter so that a tap can be checked without opening it.
        SettingsCalls calls = defaultSettingsCalls();
        calls.showLinkTalvinSheet = [this](QWidget *) -> QCoro::Task<void> {
            ++linkOffers;
            co_return;
        };
        setSettingsCalls(calls);
    }
    void TearDown() override
    {
        // The window takes the page with it, and pending deletions run at once. Only then are the
        // calls reset, since the page may use them and the replaced one points at this fixture.
        window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        resetSettingsCalls();
        locale.reset();
        LocalApiFixture::TearDown();
    }

    facetkit::SettingsListRow *appRow() const
    {
        // Rows are named after the app's identifier; hidden ones are skipped, so a row on its way
        // out counts as gone.
        for (auto *row : page->findChildren<facetkit::SettingsListRow *>(settingsRowName(QStringLiteral("app:com.example.chat")))) {
            if (row->isVisible())
                return row;
        }
        return nullptr;
    }
    QWidget *visible(const QString &name) const
    {
        for (auto *widget : page->findChildren<QWidget *>(name)) {
            if (widget->isVisible())
                return widget;
        }
        return nullptr;
    }

    testing_support::UiStateGuard uiState;
    std::unique_ptr<LocaleScope> locale;
    std::unique_ptr<QWidget> window;
    platform::ui::Navigator *navigator = nullptr;
    // Set by the test and owned by the widget tree, so it dangles once the window is destroyed.
    SettingsSectionScreen *page = nullptr;
    int linkOffers = 0;
};

TEST_F(LinkedAppsSettingsTest, RevokingUnlinksTheOpenConnection)
{
    page = new SettingsSectionScreen(SettingsSection::linkedApps, false);
    navigator->pushRoute(new platform::ui::Route(platform::ui::RouteKind::page, page));
    window->show();
    ASSERT_TRUE(waitUntil([&] { return visible(QStringLiteral("linkedAppsEmpty")) != nullptr; }));
    QWidget *offer = visible(settingsRowName(QStringLiteral("linkTalvin")));
    ASSERT_NE(offer, nullptr);
    QTest::mouseClick(offer, Qt::LeftButton, {}, offer->rect().center());
    ASSERT_TRUE(waitUntil([&] { return linkOffers == 1; }));

    Client client(path);
    ASSERT_TRUE(client.connected);
    const QString token = pair(client);
    ASSERT_FALSE(token.isEmpty());
    // Pairing happens over the socket, and the open page has to pick up the new app by itself.
    ASSERT_TRUE(waitUntil([&] { return appRow() != nullptr; }));
    EXPECT_EQ(appRow()->options().title, QStringLiteral("Chat"));

    auto *revoke = appRow()->findChild<QAbstractButton *>(QStringLiteral("revokeApp"));
    ASSERT_NE(revoke, nullptr);
    QTest::mouseClick(revoke, Qt::LeftButton);
    // The client sent nothing before this, so the event is pushed to it over the connection that
    // is still open.
    EXPECT_EQ(client.next(), platform::Json::parse(R"({"event":"unlinked"})"));
    // The same connection can still make calls, but it is refused as not paired; revoking does not
    // rely on the client leaving.
    EXPECT_EQ(client.call(2, QStringLiteral("getProfile"))["error"], error("not_paired", "not_paired"));
    ASSERT_TRUE(waitUntil([&] { return appRow() == nullptr; }));
    EXPECT_NE(visible(QStringLiteral("linkedAppsEmpty")), nullptr);
    // The stored record must go too, or the app would be linked again after a restart.
    EXPECT_TRUE(local_api_test::run(store().loadIpcClients()).isEmpty());
}

} // namespace
