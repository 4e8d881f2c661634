// The routes the shell opens over its pages: the profile card, the contacts
// page as a card or a page of its own, and the overflow menu; and how they
// follow the window across the breakpoint.
#include "app/facetkit/adaptive_shell.h"
#include "app/facetkit/bars.h"
#include "app/facetkit/rename_sheet.h"
#include "app/generated/app_localizations.h"
#include "app/facetkit/sheet_blocks.h"
#include "app/services/app_flags.h"
#include "app/services/chat_store.h"
#include "app/services/secure_store.h"
#include "app/ui/chat/conversation/chat_screen.h"
#include "app/ui/contacts/contact_search_screen.h"
#include "app/ui/contacts/contacts_screen.h"
#include "app/ui/profile/profile_screen.h"
#include "app/ui/shared/list_selection_controller.h"
#include "app/ui/shared/peer_avatar.h"
#include "platform/core/spawn.h"
#include "platform/ui/text_scale.h"
#include "shell_test_support.h"

#include <QAbstractButton>
#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QStackedWidget>
#include <QTest>
#include "app/ui/picture_looks.h"

#include <gtest/gtest.h>

using namespace corvane;
using shell_test::waitUntil;

namespace {

// The tests start from a loaded shell with its offers done, so that navigator->routes() holds the
// root page alone, and then count routes to tell whether a card, page or menu is open. A width of
// 800 gives the wide layout and 500 the narrow one.
class ShellRoutesTest : public shell_test::ShellFixture {
protected:
    // A loaded shell whose offers have all run.
    QPointer<MainShell> loadedShell(int width = 800)
    {
        // A "clipboard" entry from an earlier shell would end the wait below before the new chain
        // has run, and a late offer could then land on top of the route under test.
        offers.calls.clear();
        auto shell = makeShell(std::nullopt, width);
        EXPECT_TRUE(waitLoaded(*shell) && shell->keys());
        EXPECT_TRUE(waitUntil([&] { return offers.calls.contains(QStringLiteral("clipboard")); }));
        return shell;
    }

    void resizeTo(int width)
    {
        resizeWindow(width);
        // The pause gives the shell time to react to the new width before the test looks at its
        // routes.
        waitUntil([] { return false; }, 30);
    }

    static void click(QWidget *widget)
    {
        QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
        // What the click posts is delivered here, before the caller looks for the result.
        QCoreApplication::processEvents();
    }

    // A visible widget named `name` in the newest route, once it shows.
    template <typename T = QWidget>
    T *inTop(const QString &name) const
    {
        T *found = nullptr;
        waitUntil([&] {
            // The newest route is asked for again at each try, since the route that is to hold the
            // widget may not be open yet. There may also be no route at all.
            found = top() ? top()->findChild<T *>(name) : nullptr;
            return found && found->isVisible();
        });
        // The wait may have run out with the widget missing or still hidden; the caller gets null
        // for both.
        return found && found->isVisible() ? found : nullptr;
    }

    // The visible more button under `area`.
    static QAbstractButton *moreIn(QWidget *area)
    {
        // More than one bar can hold a button of this name, so the hidden ones are passed over.
        for (auto *button : area->findChildren<QAbstractButton *>(QStringLiteral("barMore"))) {
            if (button->isVisible())
                return button;
        }
        return nullptr;
    }

    // Opens the menu from `more` and tells whether it offers Delete; the
    // menu is closed again.
    bool menuOffersDelete(QAbstractButton *more)
    {
        // The count before the click tells later when the menu is gone: with one route open the
        // menu makes it 2, and the wait ends when it is 1 again.
        const int before = navigator->routes().size();
        click(more);
        // A menu that does not open also gives false, so a test that expects false first waits for
        // the more button to be there.
        if (!inTop(QStringLiteral("shellMenuContacts")))
            return false;
        const bool withDelete = top()->findChild<QWidget *>(QStringLiteral("shellMenuDelete")) != nullptr;
        top()->pop();
        // The next menu must not be opened while this one is still closing, or its count would
        // start one too high.
        waitUntil([&] { return navigator->routes().size() == before; });
        return withDelete;
    }

    // The chats page took the peer and shows its chat.
    static bool chatShown(const QString &peer)
    {
        for (ChatScreen *screen : ChatScreen::liveScreens()) {
            if (screen->peer() == peer && screen->isVisible())
                return true;
        }
        return false;
    }
};

TEST_F(ShellRoutesTest, TheProfileCardFollowsTheBreakpointBothWays)
{
    storeIdentity();
    auto shell = loadedShell();
    shell->selectTab(shell_tab::profile);
    // In the wide layout the profile is a card over the current page, so selecting it leaves the
    // tab at chats.
    EXPECT_EQ(shell->tab(), shell_tab::chats);
    ASSERT_TRUE(waitUntil([&] { return shell->profilePopup() && shell->profilePopup() == top(); }));
    // A second press while it is open opens no second card.
    shell->openProfilePopup();
    // The two routes are the shell's own page and the card.
    EXPECT_EQ(navigator->routes().size(), 2);

    resizeTo(500);
    // Below the breakpoint the card closes and the profile becomes a real tab, which is also
    // stored as the last tab.
    ASSERT_TRUE(waitUntil([&] { return !shell->profilePopup() && navigator->routes().size() == 1; }));
    EXPECT_EQ(shell->tab(), shell_tab::profile);
    EXPECT_EQ(prefs->getInt(QStringLiteral("ui_tab_v3")), shell_tab::profile);
    EXPECT_EQ(shell->pages()->currentIndex(), shell_tab::profile);

    resizeTo(800);
    ASSERT_TRUE(waitUntil([&] { return shell->profilePopup() && shell->profilePopup() == top(); }));
    // The card is back and the chats stand behind it, so the page shown and the selected tab
    // differ here: tab() still says profile.
    EXPECT_EQ(shell->pages()->currentIndex(), shell_tab::chats);
    EXPECT_EQ(shell->tab(), shell_tab::profile);
}

// The profile popup is as tall as its card, not a fixed share of the window
// with an empty stretch below the card.
TEST_F(ShellRoutesTest, TheProfilePopupFitsItsCard)
{
    storeIdentity();
    auto shell = loadedShell();
    resizeWindow(1000, 900);
    shell->openProfilePopup();
    ASSERT_TRUE(waitUntil([&] { return shell->profilePopup() && shell->profilePopup() == top(); }));
    auto *page = inTop<ProfileScreen>(QStringLiteral("profileScreen"));
    ASSERT_TRUE(page);
    // The content has no height until its first layout, and comparing heights before that would
    // say nothing about the card.
    ASSERT_TRUE(waitUntil([&] { return page->isVisible() && page->content()->height() > 0; }));
    waitUntil([] { return false; }, 50);
    // The height the page asks for at its real width is the height the popup should have; 1 pixel
    // is left for rounding.
    EXPECT_NEAR(page->height(), page->heightForWidth(page->width()), 1);
    // With the window 900 high, 900 * 0.85 is 765, and less 100 the limit is 665. A popup
    // stretched to a fixed 765 would fail.
    EXPECT_LT(page->height(), int(900 * 0.85) - 100);
}

TEST_F(ShellRoutesTest, SendMessageOnTheProfileCardOpensTheNotesChat)
{
    storeIdentity();
    auto shell = loadedShell();
    // Starting on the settings makes the move to the chats below the work of the button.
    shell->selectTab(shell_tab::settings);
    shell->openProfilePopup();
    auto *send = inTop<QAbstractButton>(QStringLiteral("profileSend"));
    ASSERT_TRUE(send);
    click(send);
    ASSERT_TRUE(waitUntil([&] { return !shell->profilePopup() && navigator->routes().size() == 1; }));
    EXPECT_EQ(shell->tab(), shell_tab::chats);
    // The notes chat is the one whose peer is the user's own address.
    EXPECT_TRUE(waitUntil([&] { return chatShown(ownAddress()); }));
}

TEST_F(ShellRoutesTest, TheContactsPageMovesBetweenCardAndPageAsTheSameWidget)
{
    storeIdentity();
    // The contact is called Ann but uses the address of the ready-made identity bob.
    const QString ann = test_identities::bob().address();
    vault_test::run(store().saveContacts({{QStringLiteral("Ann"), ann, false}}));
    auto shell = loadedShell();
    shell->openContacts();
    ASSERT_TRUE(waitUntil([&] { return shell->contactsRoute() && shell->contactsRoute() == top(); }));
    EXPECT_EQ(top()->kind(), platform::ui::RouteKind::translucent);
    // The QPointer turns null when the page is deleted, so it can show both that the page survives
    // the moves and that it is gone at the end.
    QPointer<ContactsPopup> page = qobject_cast<ContactsPopup *>(shell->contactsPage());
    ASSERT_TRUE(page);
    // A second open while it shows does nothing.
    platform::ui::Route *card = shell->contactsRoute();
    shell->openContacts();
    EXPECT_EQ(navigator->routes().size(), 2);
    EXPECT_EQ(shell->contactsRoute(), card);

    page->openSearch();
    // The contacts have to be loaded before the typing, so that the search has Ann to find.
    ASSERT_TRUE(waitUntil([&] { return page->search() && page->search()->isLoaded(); }));
    QTest::keyClicks(page->search()->searchEdit(), QStringLiteral("an"));

    for (const int width : {500, 800}) {
        resizeTo(width);
        // 500 is below the 600 used here and expects a full page, 800 expects the translucent
        // card.
        const auto form = width < 600 ? platform::ui::RouteKind::page : platform::ui::RouteKind::translucent;
        ASSERT_TRUE(waitUntil([&] {
            return shell->contactsRoute() && shell->contactsRoute() == top() && top()->kind() == form &&
                   page && page->isVisible();
        })) << width;
        // The old route is replaced: a new one stacked on top of it would make 3.
        EXPECT_EQ(navigator->routes().size(), 2) << width;
        EXPECT_EQ(shell->contactsPage(), page.data()) << width;
        ASSERT_TRUE(page->search());
        // The typed text is state that a rebuilt page would have lost, so finding it again shows
        // that the search moved along with the page.
        EXPECT_EQ(page->search()->searchEdit()->text(), QStringLiteral("an")) << width;
    }

    // Writing to the contact from its card closes the page and opens the
    // chat.
    QTest::keyClick(page->search()->searchEdit(), Qt::Key_Return);
    auto *send = inTop<QAbstractButton>(QStringLiteral("contactSend"));
    ASSERT_TRUE(send);
    click(send);
    ASSERT_TRUE(waitUntil([&] { return !shell->contactsRoute() && navigator->routes().size() == 1; }));
    EXPECT_EQ(shell->tab(), shell_tab::chats);
    EXPECT_TRUE(waitUntil([&] { return chatShown(ann); }));
    // After the chat has opened, the page is deleted too and not kept hidden.
    EXPECT_TRUE(waitUntil([&] { return !page; }));
}

TEST_F(ShellRoutesTest, TheMenuOffersDeleteOnlyWhereThereAreChatsToDelete)
{
    storeIdentity();
    auto shell = loadedShell(800);
    // The list's own bar beside the chat: Delete once a chat besides the
    // notes exists.
    QWidget *chats = shell->page(shell_tab::chats);
    ASSERT_TRUE(waitUntil([&] { return moreIn(chats) != nullptr; }));
    // Only the notes chat can be there at this point, and it cannot be deleted.
    EXPECT_FALSE(menuOffersDelete(moreIn(chats)));
    vault_test::run(ChatStore::instance().ensureChat(test_identities::bob().address()));
    // The new chat reaches the list's selection some time after it is stored, and the menu depends
    // on that.
    ASSERT_TRUE(waitUntil([&] { return shell->selection()->hasItems(); }));
    EXPECT_TRUE(menuOffersDelete(moreIn(chats)));

    // The shell's bar over the chats in one pane: Delete starts selecting.
    resizeTo(500);
    // The bar is asked for anew at each use, so the checks do not depend on a bar found before the
    // layout or the tab changed.
    const auto bar = [&] { return shell->adaptiveShell()->screenBar(); };
    ASSERT_TRUE(waitUntil([&] { return moreIn(bar()) != nullptr; }));
    click(moreIn(bar()));
    auto *remove = inTop<QAbstractButton>(QStringLiteral("shellMenuDelete"));
    ASSERT_TRUE(remove);
    click(remove);
    ASSERT_TRUE(waitUntil([&] { return shell->selection()->active() && navigator->routes().size() == 1; }));
    // onExit() returns the handler, and the second pair of brackets calls it, as leaving the
    // selection does.
    shell->selection()->onExit()();
    ASSERT_TRUE(waitUntil([&] { return !shell->selection()->active(); }));
    // Not over another page, whatever the list holds.
    shell->selectTab(shell_tab::settings);
    ASSERT_TRUE(waitUntil([&] { return moreIn(bar()) != nullptr; }));
    EXPECT_FALSE(menuOffersDelete(moreIn(bar())));
    // Contacts opens the contacts, here as a page of its own.
    click(moreIn(bar()));
    auto *contacts = inTop<QAbstractButton>(QStringLiteral("shellMenuContacts"));
    ASSERT_TRUE(contacts);
    click(contacts);
    ASSERT_TRUE(waitUntil([&] { return shell->contactsRoute() && shell->contactsRoute() == top(); }));
    // The window is still 500 wide from the step above.
    EXPECT_EQ(top()->kind(), platform::ui::RouteKind::page);
}

TEST_F(ShellRoutesTest, ASavedOwnPictureChangesTheProfileIconInPlace)
{
    storeIdentity();
    auto shell = loadedShell();
    // The list is kept to compare with later: the first item, which holds the profile picture,
    // must still be the same widget after the picture changes.
    const auto items = shell->adaptiveShell()->navigationItems();
    ASSERT_FALSE(items.isEmpty());
    QPointer<PeerAvatar> icon = items.first()->findChild<PeerAvatar *>();
    ASSERT_TRUE(icon);
    // The icon has to start without a picture, or the change below could not be told from what was
    // there before.
    ASSERT_TRUE(waitUntil([&] { return icon && !icon->picture(); }));
    QImage image(8, 8, QImage::Format_ARGB32);
    image.fill(Qt::red);
    // A small picture is encoded in memory, and its bytes are kept so that the icon can be
    // compared with exactly what was stored.
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    vault_test::run(store().saveContactAvatar(ownAddress(), png));
    ASSERT_TRUE(waitUntil([&] { return icon && icon->picture() == png; }));
    // The same item is still first, so the picture was put into the existing icon and the
    // navigation was not rebuilt around it.
    EXPECT_EQ(shell->adaptiveShell()->navigationItems().first(), items.first());
}

// Pictures of the shell's menu, the contacts page in both forms, the name
// sheet and the profile card, for a person to look at: light and dark, text
// scale 1.0 and 1.4, English, Arabic and Bengali. Run by hand:
// CORVANE_SHOTS=/tmp/shots corvane_tests --gtest_filter='ShellRoutesTest.Pictures'
TEST_F(ShellRoutesTest, Pictures)
{
    const QString out = qEnvironmentVariable("CORVANE_SHOTS");
    if (out.isEmpty())
        GTEST_SKIP() << "set CORVANE_SHOTS to a folder for the pictures";
    QDir().mkpath(out);
    storeIdentity();
    // One contact has a Latin name and one an Arabic name, so both scripts show side by side in
    // each picture.
    vault_test::run(store().saveContacts({{QStringLiteral("Ann"), test_identities::bob().address(), false},
                                          {QStringLiteral("مريم"), test_identities::carol().address(), true}}));
    vault_test::run(ChatStore::instance().ensureChat(test_identities::bob().address()));
    // With a name stored the shell does not offer the name sheet by itself, and the one pictured
    // is the one opened below.
    AppFlags::setDisplayName(QStringLiteral("Robin"));
    auto shell = loadedShell(1000);
    for (const pictures::Look &look : pictures::looks()) {
        pictures::apply(look, locale, window.get());
        // The two widths give the two forms: cards at 1000, full pages at 420. A look gets four
        // pictures at the wide size and three at the narrow one.
        for (const int width : {1000, 420}) {
            resizeWindow(width, 760);
            const QString tag = pictures::tag(look, width);
            const auto shot = [&](const QString &name) {
                // A pause of 250 ms that lets the new route be laid out and painted before the
                // grab.
                waitUntil([] { return false; }, 250);
                EXPECT_TRUE(window->grab().save(QDir(out).filePath(name + QStringLiteral("-") + tag + QStringLiteral(".png"))));
            };
            const auto back = [&] {
                // Routes are closed from the top until the root page is left, so each picture
                // starts from the bare shell, however many routes the last step opened.
                while (navigator->routes().size() > 1)
                    top()->pop();
                waitUntil([&] { return navigator->routes().size() == 1; });
            };
            shell->selectTab(shell_tab::chats);
            // The more button sits in the list's own bar when wide and in the shell's bar when
            // narrow. The cast gives both branches the same pointer type.
            QWidget *area = width >= 600 ? shell->page(shell_tab::chats) : static_cast<QWidget *>(shell->adaptiveShell()->screenBar());
            ASSERT_TRUE(waitUntil([&] { return moreIn(area) != nullptr; }));
            click(moreIn(area));
            ASSERT_TRUE(inTop(QStringLiteral("shellMenuContacts")));
            shot(QStringLiteral("menu"));
            click(top()->findChild<QWidget *>(QStringLiteral("shellMenuContacts")));
            ASSERT_TRUE(waitUntil([&] { return shell->contactsRoute() == top() && shell->contactsPage()->isVisible(); }));
            shot(QStringLiteral("contacts"));
            back();

            // The texts are fetched inside the loop, after the look has been applied, so that they
            // come in its language.
            const AppLocalizations &l10n = AppLocalizations::of(shell);
            // The sheet's task ends when the sheet closes, and here back() closes it, so waiting
            // for the task at this point would hang.
            platform::spawn(facetkit::showRenameSheet(shell, l10n.nameLabel(), QString(), l10n.myName(),
                                                      l10n.profileNameHint(), l10n.profileNameOfferHelper()),
                            QStringLiteral("[Test] name"));
            ASSERT_TRUE(inTop(QStringLiteral("renameField")));
            shot(QStringLiteral("name"));
            back();

            // In the narrow form the profile is a tab and opens no card, so waiting for one would
            // fail.
            if (width >= 600) {
                shell->selectTab(shell_tab::profile);
                ASSERT_TRUE(waitUntil([&] { return shell->profilePopup() == top(); }));
                shot(QStringLiteral("profile"));
                back();
            }
        }
    }
}

} // namespace
