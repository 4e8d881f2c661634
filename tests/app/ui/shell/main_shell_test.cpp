// The main shell: which tab opens, which destinations show and which one is
// selected, the badges, the pending values, and the shell over a keychain
// that holds an identity (or fails to load it).
#include "app/ui/shell/main_shell.h"

#include "app/crypto/test_identities.h"
#include "app/facetkit/adaptive_shell.h"
#include "app/facetkit/badge.h"
#include "app/facetkit/bars.h"
#include "app/l10n/locale_scope.h"
#include "app/services/archive_store.h"
#include "app/services/deep_links.h"
#include "app/services/update_check.h"
#include "app/services/vault_test_support.h"
#include "app/ui/chat/intake/file_drop_target.h"
#include "app/ui/shared/list_selection_controller.h"
#include "app/ui/shared/screen_bar.h"
#include "platform/channels/link_receiver.h"
#include "shell_test_support.h"

#include <QAbstractButton>
#include <QFuture>
#include <QLabel>
#include <QPromise>
#include <QStackedWidget>
#include <gtest/gtest.h>
#include <qcoro6/qcoro/qcorofuture.h>

using namespace corvane;
using testing_support::waitUntil;

namespace {

// A stored tab comes from the preferences, so it may be absent, out of range or point at a tab
// that no longer shows. Every such row ends on the chats: -1 and 7 fall back just as an absent
// value does.
TEST(ShellTabsTest, StoredTabIsHonouredOnlyInRangeAndNeverAsAHiddenDataTab)
{
    struct Case {
        std::optional<qint64> stored;
        bool showData;
        int expected;
    };
    // Hiding the data tab does not renumber the others. With it hidden, a stored 2 falls back to
    // the chats while a stored 3 still means the settings.
    const Case cases[] = {
        {std::nullopt, true, shell_tab::chats},
        {0, true, shell_tab::profile},
        {2, true, shell_tab::data},
        {2, false, shell_tab::chats},
        {3, false, shell_tab::settings},
        {4, true, shell_tab::chats}, // help is never a selected tab
        {7, true, shell_tab::chats},
        {-1, true, shell_tab::chats},
    };
    // The -99 only marks an absent value in the failure message. It differs from the stored values
    // in the table, so it cannot be mistaken for the -1 row.
    for (const Case &c : cases)
        EXPECT_EQ(restoredTab(c.stored, c.showData), c.expected) << c.stored.value_or(-99) << " " << c.showData;
}

TEST(ShellTabsTest, VisibleTabsAndTheSelectedDestination)
{
    struct Case {
        bool showData;
        bool showHelp;
        int tab;
        bool twoPane;
        QList<int> visible;
        // A position in the visible list, not a tab number. It is empty when the shown tab is not
        // in that list.
        std::optional<int> selected;
    };
    // With the data tab hidden the list is 0, 1, 3, 4, so the settings, tab 3, sit at position 2.
    // Tab 2 is then missing from the list and selects nothing.
    const Case cases[] = {
        {true, true, 1, false, {0, 1, 2, 3, 4}, 1},
        {true, true, 0, false, {0, 1, 2, 3, 4}, 0},
        // Two panes: the profile is a popup, its tab shows the chats.
        {true, true, 0, true, {0, 1, 2, 3, 4}, 1},
        {false, true, 3, false, {0, 1, 3, 4}, 2},
        {false, false, 3, true, {0, 1, 3}, 2},
        {false, true, 2, false, {0, 1, 3, 4}, std::nullopt},
    };
    for (const Case &c : cases) {
        const QList<int> visible = visibleTabs(c.showData, c.showHelp);
        EXPECT_EQ(visible, c.visible);
        // The tab goes through shownTab before its position is looked up. Tab 0 in two panes
        // becomes tab 1, which is found at position 1; in one pane it stays 0.
        EXPECT_EQ(selectedDestination(visible, shownTab(c.tab, c.twoPane)), c.selected) << c.tab << c.twoPane;
    }
    // Help gives the same answer in both layouts, while the profile depends on the second
    // argument: a popup in two panes, an ordinary page in one.
    EXPECT_EQ(tabSelection(shell_tab::help, false), TabSelection::showIntro);
    EXPECT_EQ(tabSelection(shell_tab::help, true), TabSelection::showIntro);
    EXPECT_EQ(tabSelection(shell_tab::profile, true), TabSelection::openProfilePopup);
    EXPECT_EQ(tabSelection(shell_tab::profile, false), TabSelection::select);
    EXPECT_EQ(tabSelection(shell_tab::data, true), TabSelection::select);
}

TEST(ShellTabsTest, BadgesFollowTheDataTabTheDangerAndTheOfferedUpdate)
{
    // The unread count 7 lands on the chats and 3 on the data tab. As that tab shows, the settings
    // stay at 0 and do not repeat its count.
    const BadgeInputs shown{7, 3, false, true, false};
    EXPECT_EQ(destinationBadge(shell_tab::chats, shown), (DestinationBadge{7, false, false}));
    EXPECT_EQ(destinationBadge(shell_tab::data, shown), (DestinationBadge{3, false, false}));
    EXPECT_EQ(destinationBadge(shell_tab::settings, shown), (DestinationBadge{0, false, false}));
    EXPECT_EQ(destinationBadge(shell_tab::profile, shown), DestinationBadge{});
    EXPECT_EQ(destinationBadge(shell_tab::help, shown), DestinationBadge{});

    // A hidden data tab hands its badge to the settings, red in danger.
    const BadgeInputs hidden{0, 1, true, false, true};
    EXPECT_EQ(destinationBadge(shell_tab::settings, hidden), (DestinationBadge{1, true, true}));
    // The data badge is still computed while its tab is hidden; leaving the tab out is the job of
    // visibleTabs. The last flag, the update dot, is set for the settings alone.
    EXPECT_EQ(destinationBadge(shell_tab::data, hidden), (DestinationBadge{1, true, false}));

    // The dot only for a build above the dismissed one.
    UpdateInfo update;
    // The comparison goes by build number and is strict: 20 against a dismissed 19 is offered, 20
    // against 20 is not. Without any update there is no offer, even with nothing dismissed.
    update.version = QStringLiteral("2.0");
    update.build = 20;
    EXPECT_TRUE(updateOffered(update, 19));
    EXPECT_FALSE(updateOffered(update, 20));
    EXPECT_FALSE(updateOffered(std::nullopt, 0));
}

// The second request equals the one still waiting. A listener told only of differences would miss
// it, and asking again for the same peer would do nothing.
TEST(ShellTabsTest, APendingValueSetTwiceToTheSamePeerNotifiesTwice)
{
    platform::Observable<std::optional<QString>> pending;
    QStringList seen;
    // Empty states are skipped, so a notification that comes from clearing the value does not
    // count towards the two expected ones.
    QObject::connect(&pending, &platform::ObservableBase::changed, [&] {
        if (pending.value())
            seen.append(*pending.value());
    });
    setPendingValue(pending, QStringLiteral("cv1peer"));
    setPendingValue(pending, QStringLiteral("cv1peer"));
    EXPECT_EQ(seen, (QStringList{"cv1peer", "cv1peer"}));
    // Taking a value also clears it, so one request is handled once and the second take finds
    // nothing.
    EXPECT_EQ(takePendingValue(pending), QStringLiteral("cv1peer"));
    EXPECT_EQ(pending.value(), std::nullopt);
    EXPECT_EQ(takePendingValue(pending), std::nullopt);
}

TEST(ScreenBarActionsTest, SearchOnlyWhenAskedAndMissingActionsDisabled)
{
    // The names below are compared as English text, so the language is fixed instead of following
    // the machine.
    LocaleScope scope(QLocale(QStringLiteral("en")));
    QWidget context;
    int scans = 0;
    // An empty search callback still yields a search button, only disabled. The shorter call
    // further down leaves the search out altogether, which is why it returns two widgets and not
    // three.
    const QList<QWidget *> withSearch =
        screenBarActions(&context, {}, [&] { ++scans; }, std::function<void()>());
    ASSERT_EQ(withSearch.size(), 3);
    EXPECT_EQ(withSearch[0]->accessibleName(), QStringLiteral("Search"));
    EXPECT_FALSE(withSearch[0]->isEnabled()); // no search screen yet
    EXPECT_EQ(withSearch[1]->accessibleName(), QStringLiteral("Scan QR"));
    EXPECT_TRUE(withSearch[1]->isEnabled());
    EXPECT_TRUE(withSearch[2]->toolTip().isEmpty());
    EXPECT_FALSE(withSearch[2]->isEnabled());
    // A disabled button ignores click(), so the count of 1 also proves that the button is live and
    // wired to the callback given.
    static_cast<QAbstractButton *>(withSearch[1])->click();
    EXPECT_EQ(scans, 1);
    // The test deletes the widgets itself. Qt takes a deleted child out of its parent, so the
    // context cannot delete one of them a second time.
    qDeleteAll(withSearch);

    const QList<QWidget *> plain = screenBarActions(&context, [] {}, [] {});
    ASSERT_EQ(plain.size(), 2);
    EXPECT_EQ(plain[0]->accessibleName(), QStringLiteral("Scan QR"));
    EXPECT_TRUE(plain[1]->isEnabled());
    qDeleteAll(plain);
}

// A chat store whose answers the test hands out, in any order.
struct GatedChats {
    // One promise for each call, in the order of the calls, so a test can answer calls[1] before
    // calls[0]. The list shares ownership, which keeps a promise usable while its call is
    // suspended.
    QList<std::shared_ptr<QPromise<QList<ChatSummary>>>> calls;

    std::function<QCoro::Task<QList<ChatSummary>>(QString)> source()
    {
        // The captured pointer is used only before the first suspension; after it the coroutine
        // touches nothing but its own locals. The GatedChats object must still outlive any new
        // call, so the tests declare it before the shell.
        return [this](QString) -> QCoro::Task<QList<ChatSummary>> {
            auto promise = std::make_shared<QPromise<QList<ChatSummary>>>();
            promise->start();
            calls.append(promise);
            QFuture<QList<ChatSummary>> future = promise->future();
            co_return co_await future;
        };
    }
    // The waiting call resumes only once the result is in and the promise is finished. Each
    // promise can be answered once, with a single chat that carries the whole unread count.
    static void answer(QPromise<QList<ChatSummary>> &promise, int unread)
    {
        ChatSummary chat = ChatSummary::emptyOf(QStringLiteral("cv1peer"));
        chat.unreadCount = unread;
        promise.addResult(QList<ChatSummary>{chat});
        promise.finish();
    }
};

class MainShellTest : public shell_test::ShellFixture {
protected:
    // The recording offers with a chat store of the test's.
    MainShellSources withChats(GatedChats &chats)
    {
        // Only the chat source is replaced, the other sources stay those of the fixture. The
        // replacement keeps a pointer to the caller's object.
        MainShellSources sources = offers.sources();
        sources.chats = chats.source();
        return sources;
    }
};

// Follows one shell from the spinner through its tabs and across the layout breakpoint. The steps
// build on each other, so moving one changes what the later ones start from.
TEST_F(MainShellTest, SpinnerThenPagesThatSurviveTheBreakpoint)
{
    storeIdentity();
    prefs->setInt(QStringLiteral("ui_tab_v3"), 3);
    // Cleared first, so that the next check shows that it was making the shell that unlocked it.
    setApiUnlocked(false);
    auto shell = makeShell();
    EXPECT_TRUE(apiUnlocked());
    // The keys load asynchronously. Until they are there the shell has neither pages nor buttons
    // in its bar.
    EXPECT_EQ(shell->pages(), nullptr);
    EXPECT_TRUE(shell->adaptiveShell()->screenBar()->findChildren<QAbstractButton *>().isEmpty());
    ASSERT_TRUE(waitLoaded(*shell));
    ASSERT_TRUE(shell->keys());
    EXPECT_EQ(shell->keys()->address(), test_identities::alice().address());
    EXPECT_EQ(shell->tab(), shell_tab::settings);
    EXPECT_EQ(shell->pages()->currentIndex(), shell_tab::settings);
    EXPECT_EQ(shell->adaptiveShell()->navigationItems().size(), 5);
    EXPECT_FALSE(shell->chatsActive().value());
    // The shell's own drop area is on outside the chats and goes off once the chats page is
    // selected, as the check after openChatWith shows.
    EXPECT_TRUE(shell->dropArea()->isDropEnabled());
    ASSERT_TRUE(shell->chatsPageInputs());

    // Opening a chat selects the chats page, which takes the peer and
    // opens its chat in the pane.
    shell->openChatWith(QStringLiteral("cv1peer"));
    EXPECT_EQ(shell->tab(), shell_tab::chats);
    EXPECT_EQ(prefs->getInt(QStringLiteral("ui_tab_v3")), 1);
    EXPECT_TRUE(shell->chatsActive().value());
    EXPECT_FALSE(shell->dropArea()->isDropEnabled());
    // The request is already empty here because the chats page has taken it. The chat widget may
    // come later, hence the wait on the next check.
    EXPECT_EQ(shell->pendingOpen().value(), std::nullopt);
    EXPECT_TRUE(waitUntil([&] { return shell->findChild<QWidget *>(QStringLiteral("chat-cv1peer-0")) != nullptr; }));

    // Selecting chats turns the bar into the selection bar.
    shell->selection()->publish(true, false, 2, true);
    EXPECT_EQ(shell->adaptiveShell()->screenBar()->title(), QStringLiteral("Selected: 2"));
    EXPECT_TRUE(shell->adaptiveShell()->screenBar()->hasLeading());
    shell->selection()->publish(false, false, 0, true);
    EXPECT_EQ(shell->adaptiveShell()->screenBar()->title(), QStringLiteral("Chats"));

    // Help opens the introduction and never becomes the tab.
    shell->selectTab(shell_tab::help);
    EXPECT_EQ(shell->tab(), shell_tab::chats);

    // Only tabs 0 to 3 have a page, help has none. The pointers are kept to prove later that a
    // layout change reuses the pages; rebuilding them would lose their state.
    QList<QWidget *> pages;
    for (int tab = 0; tab < 4; ++tab)
        pages.append(shell->page(tab));
    EXPECT_TRUE(shell->adaptiveShell()->isWide());
    shell->resize(500, 640);
    QCoreApplication::processEvents();
    EXPECT_FALSE(shell->adaptiveShell()->isWide());
    // Selected while the shell is narrow, because in two panes the same call would open the popup
    // and leave the tab alone.
    shell->selectTab(shell_tab::profile);
    EXPECT_EQ(shell->pages()->currentIndex(), shell_tab::profile);
    shell->resize(900, 640);
    QCoreApplication::processEvents();
    // In two panes the profile tab shows the chats.
    EXPECT_EQ(shell->pages()->currentIndex(), shell_tab::chats);
    for (int tab = 0; tab < 4; ++tab)
        EXPECT_EQ(shell->page(tab), pages[tab]) << tab;
}

TEST_F(MainShellTest, HidingTheDataTabMovesItsBadgeToTheSettings)
{
    storeIdentity();
    // Both changes happen before the shell exists, so it has to read the stored count at its start
    // and cannot rely on announcements alone.
    AppFlags::bumpBackupChange();
    AppFlags::bumpBackupChange();
    auto shell = makeShell();
    ASSERT_TRUE(waitLoaded(*shell));
    ASSERT_TRUE(waitUntil([&] { return shell->backupBadge() == 2; }));
    // Looks up a badge by its position in the navigation, not by tab. A missing item or an item
    // without a capsule counts as 0.
    auto badgeAt = [&](int position) -> int {
        const auto items = shell->adaptiveShell()->navigationItems();
        auto *capsule = items.value(position) ? items[position]->findChild<facetkit::BadgeCapsule *>() : nullptr;
        return capsule ? capsule->count() : 0;
    };
    EXPECT_EQ(badgeAt(2), 2); // data
    EXPECT_EQ(badgeAt(3), 0); // settings

    // The data tab is selected before it is hidden, so the shell also has to leave a tab that
    // vanishes under it; it falls back to the chats.
    shell->selectTab(shell_tab::data);
    AppFlags::setShowDataTab(false); // announced on the flags revision
    EXPECT_FALSE(shell->showDataTab());
    EXPECT_EQ(shell->tab(), shell_tab::chats);
    EXPECT_EQ(shell->adaptiveShell()->navigationItems().size(), 4);
    // Position 2 belonged to the data tab before. With that gone the settings move up from
    // position 3, so the same 2 now stands for a moved badge.
    EXPECT_EQ(badgeAt(2), 2); // settings now
}

TEST_F(MainShellTest, OnlyTheNewestUnreadRefreshApplies)
{
    storeIdentity();
    GatedChats chats;
    auto shell = makeShell(withChats(chats));
    ASSERT_TRUE(waitLoaded(*shell));
    ASSERT_TRUE(waitUntil([&] { return chats.calls.size() == 1; }));
    // Starts a second refresh while the first is still unanswered, so that two are open at once.
    ChatStore::instance().revision().bump();
    ASSERT_TRUE(waitUntil([&] { return chats.calls.size() == 2; }));

    GatedChats::answer(*chats.calls[1], 5);
    ASSERT_TRUE(waitUntil([&] { return shell->totalUnread() == 5; }));
    // The older request ends last. Applying answers as they arrive would turn the 5 back into 2.
    GatedChats::answer(*chats.calls[0], 2);
    // The condition never holds, so this is a plain wait of 50 ms in which a stale answer could
    // still show up.
    waitUntil([] { return false; }, 50);
    EXPECT_EQ(shell->totalUnread(), 5);
}

TEST_F(MainShellTest, AKeyLoadFailureShowsTheErrorAndLeavesLinksQueued)
{
    // No identity is stored in this test, so the key load fails. The link arrives before the shell
    // is made and has to stay queued through that failure.
    DeepLinks::instance().init();
    platform::LinkReceiver::instance().push(QStringLiteral("cv:waiting"));
    GatedChats chats;
    vault_test::LogCapture log;
    auto shell = makeShell(withChats(chats));
    ASSERT_TRUE(waitLoaded(*shell));
    ASSERT_TRUE(shell->loadError());
    QStringList labels;
    for (QLabel *label : shell->findChildren<QLabel *>()) {
        // Visibility is judged relative to the shell, so a label counts even if the shell itself
        // is not on screen, while a hidden one is left out.
        if (label->isVisibleTo(shell.get()))
            labels.append(label->text());
    }
    EXPECT_TRUE(labels.contains(QStringLiteral("Failed to load keys: Identity keys are not stored"))) << labels.join('|').toStdString();
    EXPECT_TRUE(vault_test::LogCapture::text().contains(
        QStringLiteral("[MainShell] key load failed: Identity keys are not stored")));
    EXPECT_TRUE(shell->adaptiveShell()->screenBar()->findChildren<QAbstractButton *>().isEmpty());
    EXPECT_FALSE(shell->dropArea()->isDropEnabled());
    EXPECT_EQ(shell->pages(), nullptr);

    QStringList delivered;
    // Setting a handler delivers what is queued. Receiving the link here proves that the failed
    // shell never took it.
    DeepLinks::instance().setHandler([&](const QString &link) { delivered.append(link); });
    EXPECT_EQ(delivered, QStringList{"cv:waiting"});
    // The handler refers to a local list while DeepLinks is shared, so it must be removed before
    // the test returns.
    DeepLinks::instance().setHandler({});
}

TEST_F(MainShellTest, DisposalStopsListening)
{
    storeIdentity();
    GatedChats chats;
    auto shell = makeShell(withChats(chats));
    ASSERT_TRUE(waitLoaded(*shell));
    ASSERT_TRUE(waitUntil([&] { return chats.calls.size() == 1; }));
    // The first request is answered before the shell goes, so none is left open and a further call
    // could only come from a new refresh.
    GatedChats::answer(*chats.calls[0], 1);
    delete shell.data();
    // All three revisions the shell might listen to are bumped. A connection left behind would ask
    // the chat source again and make the count 2.
    ChatStore::instance().revision().bump();
    AppFlags::flagsRevision().bump();
    AppFlags::backupRevision().bump();
    waitUntil([] { return false; }, 50);
    EXPECT_EQ(chats.calls.size(), 1);
}

// The shell can go while its keys load (the profile wiped, the window
// replaced): the load that ends afterwards opens nothing for it.
TEST_F(MainShellTest, AShellGoneWhileItsKeysLoadOpensNoArchive)
{
    storeIdentity();
    QPromise<void> gate;
    gate.start();
    keychain->readGate = gate.future();
    auto shell = makeShell();
    // The gate taken out of the keychain together with a pending read means that the load has
    // begun and is now held. Deleting the shell earlier would not test a load in progress.
    ASSERT_TRUE(waitUntil([&] { return !keychain->readGate && keychain->pending > 0; }));
    delete shell.data();
    // Finished only after the deletion, so the load resumes with its shell already gone.
    gate.finish();
    ASSERT_TRUE(waitUntil([&] { return keychain->pending == 0; }));
    waitUntil([] { return false; }, 50);
    EXPECT_FALSE(ArchiveStore::instance().isActive());
}

} // namespace
