/*
 * Drives the whole settings screen through real clicks in a window and checks what the user would
 * then see. Wide windows keep a section or the profile beside the list, while narrow ones open
 * them as routes of the navigator, so the tests watch either the pane or the route count. Switches
 * and rows change by way of the stored flags or the settings scope, which is why most checks wait
 * for a condition after a click. Calls that leave the screen end in counters, here or in the base
 * fixture.
 */
#include "app/facetkit/badge.h"
#include "app/facetkit/pane_width.h"
#include "app/ui/shared/settings_scope.h"
#include "app/ui/settings/settings_screen.h"
#include "app/ui/settings/settings_style.h"
#include "platform/ui/theme.h"
#include "settings_test_support.h"

#include <QScrollArea>
#include <QSignalBlocker>
#include <gtest/gtest.h>

using namespace corvane;
using testing_support::waitUntil;

namespace {

class SettingsScreenTest : public settings_test::Fixture {
protected:
    // Sizes the window before building the screen, so its first layout already has the wanted
    // width. It must run before master() and dataBadge(), which read the pointer set here.
    SettingsScreen *openScreen(int width)
    {
        resizeWindow(width);
        screen = new SettingsScreen(
            keys, [this] { ++notesOpened; }, [this] { ++contactsOpened; },
            [this](const QString &address) { chatsOpened.append(address); });
        showPage(screen);
        return screen;
    }
    QWidget *master() const { return screen->masterList(); }
    // Searches afresh on each call and gives null when there is no badge, so a test can wait for
    // it to come or go.
    facetkit::BadgeCapsule *dataBadge() const
    {
        return master() ? master()->findChild<facetkit::BadgeCapsule *>(QStringLiteral("dataBadge")) : nullptr;
    }

    SettingsScreen *screen = nullptr;
    int notesOpened = 0;
    int contactsOpened = 0;
    QStringList chatsOpened;
};

TEST_F(SettingsScreenTest, SectionBesideTheListThenPagesInOnePane)
{
    openScreen(800);
    ASSERT_TRUE(screen->twoPane());
    // Nothing has been tapped yet: a wide screen starts with the interface section chosen.
    SettingsSectionScreen *pane = screen->paneSection();
    ASSERT_NE(pane, nullptr);
    EXPECT_EQ(pane->section(), SettingsSection::interface);
    EXPECT_TRUE(pane->embedded());
    EXPECT_TRUE(pane->isVisible());
    // Both positions are mapped to the screen, since the two widgets have different parents.
    EXPECT_GT(pane->mapTo(screen, QPoint()).x(), master()->mapTo(screen, QPoint()).x());
    EXPECT_TRUE(rowOf(master(), QStringLiteral("section:interface"))->isSelected());

    tap(master(), QStringLiteral("section:security"));
    // The pane is asked for again on each poll, as choosing a section can replace the widget; the
    // pointer from above is not used after this.
    ASSERT_TRUE(waitUntil([&] { return screen->paneSection() && screen->paneSection()->section() == SettingsSection::security; }));
    EXPECT_TRUE(rowOf(master(), QStringLiteral("section:security"))->isSelected());

    // One pane: the choice is kept, the marks and the pane go, and a tap on
    // the chosen section still opens it as a page.
    resizeWindow(500);
    EXPECT_FALSE(screen->twoPane());
    EXPECT_EQ(screen->selectedSection(), SettingsSection::security);
    EXPECT_FALSE(rowOf(master(), QStringLiteral("section:security"))->isSelected());
    // Here the pane is hidden but still exists, so paneSection() can be read in a narrow window.
    EXPECT_FALSE(screen->paneSection()->isVisible());
    // Compared with the count before the tap, so the check does not depend on how many routes the
    // fixture began with.
    const int before = int(navigator->routes().size());
    tap(master(), QStringLiteral("section:security"));
    ASSERT_TRUE(waitUntil([&] { return int(navigator->routes().size()) == before + 1; }));
    auto *page = top()->findChild<SettingsSectionScreen *>();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->section(), SettingsSection::security);
    EXPECT_FALSE(page->embedded());
}

TEST_F(SettingsScreenTest, ProfileBesideOrInASheetAndTheBarButtons)
{
    openScreen(900);
    tap(master(), QStringLiteral("profile"));
    ASSERT_TRUE(waitUntil([&] { return screen->profileSelected(); }));
    EXPECT_EQ(screen->detail()->objectName(), QStringLiteral("settingsProfilePane"));
    // The detail side holds either the profile or a section, so there is no section pane while the
    // profile is chosen.
    EXPECT_EQ(screen->paneSection(), nullptr);
    tap(master(), QStringLiteral("section:about"));
    ASSERT_TRUE(waitUntil([&] { return screen->paneSection() != nullptr; }));
    EXPECT_FALSE(screen->profileSelected());

    // The overflow menu's Contacts entry, and a contact added by its code
    // opens its chat.
    auto *bar = screen->findChild<QWidget *>(QStringLiteral("settingsListBar"));
    ASSERT_NE(bar, nullptr);
    const QList<QAbstractButton *> buttons = bar->findChildren<QAbstractButton *>();
    ASSERT_GE(buttons.size(), 2);
    // The last button in the bar opens the overflow menu. The fake menu picks Contacts at once, so
    // both counters can be read straight after the click.
    click(buttons.last());
    EXPECT_EQ(menus, 1);
    EXPECT_EQ(contactsOpened, 1);

    resizeWindow(500);
    const int before = int(navigator->routes().size());
    tap(master(), QStringLiteral("profile"));
    ASSERT_TRUE(waitUntil([&] { return int(navigator->routes().size()) == before + 1; }));
}

TEST_F(SettingsScreenTest, HidingTheDataTabShowsTheBadgeAtOnce)
{
    // Two bumps before the screen opens make the count of 2 that the badge must show later.
    AppFlags::bumpBackupChange();
    AppFlags::bumpBackupChange();
    openScreen(900);
    ASSERT_TRUE(waitUntil([&] { return screen->dataBadgeCount() == 2; }));
    EXPECT_EQ(dataBadge(), nullptr); // the Data tab carries it

    SettingsSectionScreen *pane = screen->paneSection();
    // The switch is looked up through its row, which is only sure to be there once the stored
    // values have loaded.
    ASSERT_TRUE(waitUntil([&] { return pane->loaded(); }));
    click(switchOf(pane, QStringLiteral("showDataTab")));
    ASSERT_TRUE(waitUntil([&] { return dataBadge() != nullptr; }));
    EXPECT_EQ(dataBadge()->text(), QStringLiteral("2"));
    EXPECT_EQ(dataBadge()->fillColor(), facetkit::st::settingsScreen().badgeFill.color());
    EXPECT_FALSE(AppFlags::showDataTab());

    // A failed automatic backup turns it red.
    AppFlags::setAutoBackupEnabled(true);
    AppFlags::setAutoBackupError();
    ASSERT_TRUE(waitUntil([&] { return dataBadge() && dataBadge()->fillColor() == facetkit::kitColor(facetkit::KitColor::destructive); }));

    // Showing the tab again removes the badge, although the two changes and the backup error are
    // still stored.
    click(switchOf(pane, QStringLiteral("showDataTab")));
    ASSERT_TRUE(waitUntil([&] { return dataBadge() == nullptr; }));
}

TEST_F(SettingsScreenTest, TabSwitchesMoveOnlyWithTheStoredValue)
{
    SettingsSectionScreen *page = openSection(SettingsSection::interface);
    ASSERT_TRUE(switchOf(page, QStringLiteral("showHelpTab"))->value());
    {
        // Without the revision the page hears nothing: the switch stays.
        const QSignalBlocker quiet(&AppFlags::flagsRevision());
        click(switchOf(page, QStringLiteral("showHelpTab")));
        EXPECT_FALSE(AppFlags::showHelpTab());
        // Gives a queued update the chance to arrive, so that a switch that has not moved means
        // something.
        QCoreApplication::processEvents();
        EXPECT_TRUE(switchOf(page, QStringLiteral("showHelpTab"))->value());
    }
    // The blocker has gone out of scope, so this bump gets through and the page reads the value
    // stored earlier.
    AppFlags::flagsRevision().bump();
    ASSERT_TRUE(waitUntil([&] { return !switchOf(page, QStringLiteral("showHelpTab"))->value(); }));
}

TEST_F(SettingsScreenTest, InterfaceRowsFollowTheScope)
{
    // Created before the page, so the scope is already in the window when the rows are built.
    auto *scope = new CorvaneSettingsScope(window.get());
    SettingsSectionScreen *page = openSection(SettingsSection::interface);
    EXPECT_EQ(valueOf(page, QStringLiteral("language")), QStringLiteral("System"));
    EXPECT_EQ(valueOf(page, QStringLiteral("textSize")), QStringLiteral("x1.00"));
    EXPECT_EQ(rowOf(page, QStringLiteral("chatTextSize")), nullptr);

    click(switchOf(page, QStringLiteral("chatCustomTextSize")));
    ASSERT_TRUE(waitUntil([&] { return rowOf(page, QStringLiteral("chatTextSize")) != nullptr; }));
    EXPECT_TRUE(scope->chatTextScaleOn());
    // Directly below the switch.
    QWidget *chatSwitchRow = rowOf(page, QStringLiteral("chatCustomTextSize"));
    QWidget *chatSizeRow = rowOf(page, QStringLiteral("chatTextSize"));
    EXPECT_GT(chatSizeRow->mapTo(page, QPoint()).y(), chatSwitchRow->mapTo(page, QPoint()).y());
    // Its place is bounded from both sides: below its switch and above the clipboard row.
    EXPECT_LT(chatSizeRow->mapTo(page, QPoint()).y(),
              rowOf(page, QStringLiteral("clipboardAutoDecrypt"))->mapTo(page, QPoint()).y());

    // The first change clicked the switch itself; this one taps the row around it, which must
    // toggle the same setting.
    tap(page, QStringLiteral("chatCustomTextSize"));
    ASSERT_TRUE(waitUntil([&] { return rowOf(page, QStringLiteral("chatTextSize")) == nullptr; }));
    EXPECT_FALSE(scope->chatTextScaleOn());

    // The language sheet marks the first entry; choosing a code stores it.
    scope->setLocaleCode(QStringLiteral("xx"));
    ASSERT_TRUE(waitUntil([&] { return valueOf(page, QStringLiteral("language")) == QStringLiteral("System"); }));
    tap(page, QStringLiteral("theme"));
    QAbstractButton *dark = choiceRow(QStringLiteral("Dark"));
    ASSERT_NE(dark, nullptr);
    click(dark);
    // The choice reaches the scope first and the row's value follows from it, so each is waited
    // for in turn.
    ASSERT_TRUE(waitUntil([&] { return scope->themeMode() == ThemeMode::dark; }));
    ASSERT_TRUE(waitUntil([&] { return valueOf(page, QStringLiteral("theme")) == QStringLiteral("Dark"); }));
    scope->setThemeMode(ThemeMode::system);
}

TEST_F(SettingsScreenTest, AThemeChangeRepaintsEveryList)
{
    openScreen(900);
    SettingsSectionScreen *pane = screen->paneSection();
    ASSERT_TRUE(waitUntil([&] { return pane->loaded(); }));
    platform::ui::Theme::instance().setBrightness(platform::ui::Brightness::dark);
    QCoreApplication::processEvents();
    // Read after the change, so this is the dark value of the style and not the one the lists were
    // built with.
    const QColor dark = facetkit::st::settingsScreen().background.color();
    const auto background = [](QScrollArea *scroll) {
        return scroll->widget()->palette().color(QPalette::Window);
    };
    EXPECT_EQ(background(pane->findChild<QScrollArea *>(QStringLiteral("settingsSectionScroll"))), dark);
    EXPECT_EQ(background(screen->findChild<QScrollArea *>(QStringLiteral("settingsMasterScroll"))), dark);
    // The theme outlives this test's window, so light is put back for the tests that follow.
    platform::ui::Theme::instance().setBrightness(platform::ui::Brightness::light);
}

} // namespace
