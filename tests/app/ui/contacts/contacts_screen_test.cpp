// The contacts page offscreen: selection, deleting, the search, the card,
// pending addresses and overlapping loads.
#include "app/ui/contacts/contact_rows.h"
#include "app/ui/contacts/contact_search_screen.h"
#include "app/ui/contacts/contact_sheet_layout.h"
#include "app/ui/contacts/contacts_screen.h"
#include "app/ui/contacts/lazy_rows_view.h"
#include "app/ui/shared/list_selection_controller.h"
#include "contacts_test_support.h"

#include <QFuture>
#include <QPromise>
#include <gtest/gtest.h>
#include <qcoro6/qcoro/qcorofuture.h>

using namespace corvane;
using testing_support::runSync;
using testing_support::waitUntil;

namespace {

// The same letter gives the same address, so a test can derive an address again instead of passing
// it around.
QString addressOf(char seed)
{
    return identityKeysFromSeed(QByteArray(64, seed)).address();
}

// A test stores contacts, makes the page and waits for loaded before it touches a row. What the
// page reports back lands in picked and opened; the rest is read from the list, the selection
// controller or the stores.
class ContactsScreenTest : public contacts_test::Fixture {
protected:
    // Also makes a chat for each contact, so that the deleting test has chats that can disappear.
    // Everything is finished on return, so a page made afterwards finds it.
    void store(const QList<Contact> &contacts)
    {
        runSync(SecureStore::instance().saveContacts(contacts));
        for (const Contact &contact : contacts)
            runSync(ChatStore::instance().ensureChat(contact.address));
    }

    // Without an argument the page shows the stored contacts. A test passes its own source to
    // decide what a load returns and when.
    void makePage(ContactsSource source = {})
    {
        ContactsPageFields fields{keys};
        // The page gets a pointer to the fixture's member, which is how a value set by a test
        // reaches a page that is already open.
        fields.pendingContact = &pending;
        fields.onPicked = [this](const Contact &contact) { picked.append(contact); };
        fields.onOpen = [this](const QString &address) { opened.append(address); };
        fields.contacts = std::move(source);
        page = new ContactsPopup(fields);
        showPage(page);
    }
    ContactsScreen *list() const { return page->list(); }
    // Tells a load still on its way from one that found nothing: an empty list counts as loaded.
    bool loaded() const { return list() && list()->contacts().has_value(); }

    // Rows are built lazily, so the widget is looked up again on each try until it is visible. The
    // key is "c:" and the address. It works only for a row within the view.
    ContactRow *row(const QString &address) const
    {
        ContactRow *found = nullptr;
        waitUntil([&] {
            found = list() ? qobject_cast<ContactRow *>(list()->listView()->widgetFor(QStringLiteral("c:") + address))
                           : nullptr;
            return found && found->isVisible();
        });
        return found;
    }
    static void rightClick(QWidget *widget)
    {
        QTest::mouseClick(widget, Qt::RightButton, {}, widget->rect().center());
        QCoreApplication::processEvents();
    }
    // Press and release hit the same point, so this can't be taken for a drag.
    void longPress(QWidget *widget)
    {
        QTest::mousePress(widget, Qt::LeftButton, {}, widget->rect().center());
        // Holds the button for the configured time plus 150 ms, a margin that lets the long press
        // fire before the release.
        waitUntil([] { return false; }, facetkit::st::contactsList().longPressMs + 150);
        QTest::mouseRelease(widget, Qt::LeftButton, {}, widget->rect().center());
        QCoreApplication::processEvents();
    }
    // Runs the event loop for 50 ms, for cases where nothing is expected to change and there is no
    // condition to wait for.
    void settle() { waitUntil([] { return false; }, 50); }

    PendingContact pending;
    ContactsPopup *page = nullptr;
    QList<Contact> picked;
    QStringList opened;
    const QString ann = addressOf('a');
    const QString bob = addressOf('b');
    const QString cid = addressOf('c');
};

TEST_F(ContactsScreenTest, LongPressAndRightClickSelectAndSelectAllKeepsTheMode)
{
    store({{QStringLiteral("Ann"), ann, false}, {QStringLiteral("Bob"), bob, false}, {QString(), cid, false}});
    makePage();
    ASSERT_TRUE(waitUntil([&] { return loaded(); }));
    ListSelectionController *selection = page->selection();

    // A long press both starts the mode and selects the row. The plain click that follows takes
    // the row off again, and with none left the mode ends.
    longPress(row(ann));
    ASSERT_TRUE(waitUntil([&] { return selection->active(); }));
    EXPECT_EQ(list()->selected(), QStringList{ann});
    click(row(ann)); // the last one off ends the mode
    ASSERT_TRUE(waitUntil([&] { return !selection->active(); }));

    rightClick(row(bob));
    ASSERT_TRUE(waitUntil([&] { return selection->count() == 1; }));
    // The first call returns the handler and the second runs it. With one of three selected it
    // selects all three; run again it goes down to zero but stays in the mode, unlike clicking the
    // last row off.
    selection->onToggleAll()();
    EXPECT_TRUE(selection->allSelected());
    EXPECT_EQ(selection->count(), 3);
    selection->onToggleAll()();
    EXPECT_TRUE(selection->active());
    EXPECT_EQ(selection->count(), 0);
    EXPECT_FALSE(selection->allSelected());
    selection->onExit()();
    EXPECT_FALSE(selection->active());
}

TEST_F(ContactsScreenTest, DeletingAsksTheRightQuestionAndTakesTheChats)
{
    store({{QStringLiteral("Ann"), ann, false}, {QStringLiteral("Bob"), bob, false}, {QStringLiteral("Cid"), cid, false}});
    makePage();
    ASSERT_TRUE(waitUntil([&] { return loaded(); }));
    ListSelectionController *selection = page->selection();
    // The first pass deletes one contact and the second the remaining two, so both the singular
    // and the plural question are seen.
    const struct {
        QStringList addresses;
        QString question;
    } cases[] = {
        {{ann}, QStringLiteral("Delete contact?")},
        {{bob, cid}, QStringLiteral("Delete contacts?")},
    };
    for (const auto &c : cases) {
        // The first right click starts the selection and a further one adds to it, so the count
        // reaches the number of addresses in the case.
        for (const QString &address : c.addresses)
            rightClick(row(address));
        ASSERT_TRUE(waitUntil([&] { return selection->count() == c.addresses.size(); }));
        // Only opens the question. The deleting waits for the answer given below.
        selection->onDelete()();
        auto *title = inTop<QLabel>(QStringLiteral("sheetTitle"));
        ASSERT_TRUE(title);
        EXPECT_EQ(title->text(), c.question);
        ASSERT_TRUE(answer(true));
        // The end of the selection is the sign that the deleting is through, so the chats are read
        // only after it.
        ASSERT_TRUE(waitUntil([&] { return !selection->active(); }));
        const QList<ChatSummary> chats = runSync(ChatStore::instance().chats(keys.address()));
        for (const QString &address : c.addresses) {
            EXPECT_FALSE(std::any_of(chats.begin(), chats.end(), [&](const ChatSummary &s) { return s.peer == address; }));
        }
    }
    EXPECT_TRUE(storedContacts().isEmpty());
    // After both passes all three contacts are gone and the list must change to its empty text by
    // itself.
    ASSERT_TRUE(waitUntil([&] { return list()->showsEmptyText(); }));
    EXPECT_FALSE(selection->hasItems());
}

TEST_F(ContactsScreenTest, SearchEndsTheSelectionAndAPickOpensTheCardWhoseSendReachesOnPicked)
{
    store({{QStringLiteral("Alice"), ann, false}, {QStringLiteral("Natalia"), bob, false}});
    makePage();
    ASSERT_TRUE(waitUntil([&] { return loaded(); }));
    rightClick(row(ann));
    ASSERT_TRUE(waitUntil([&] { return page->selection()->active(); }));

    page->openSearch();
    // Checked without a wait: opening the search has to end the selection at once.
    EXPECT_FALSE(page->selection()->active());
    ContactSearchScreen *search = page->search();
    ASSERT_TRUE(search);
    ASSERT_TRUE(waitUntil([&] { return search->isLoaded() && search->searchEdit()->hasFocus(); }));
    QTest::keyClicks(search->searchEdit(), QStringLiteral("ali"));
    // Both names contain "ali", at the start in Alice and further in for Natalia, so Alice ranks
    // first.
    ASSERT_EQ(search->matches().size(), 2);
    EXPECT_EQ(search->matches().first().name, QStringLiteral("Alice"));
    // The highlight starts at 0. The first Down moves it to 1, the second wraps it back to 0, so
    // Return picks Alice.
    QTest::keyClick(search->searchEdit(), Qt::Key_Down);
    EXPECT_EQ(search->highlight(), 1);
    QTest::keyClick(search->searchEdit(), Qt::Key_Down);
    EXPECT_EQ(search->highlight(), 0);
    QTest::keyClick(search->searchEdit(), Qt::Key_Return);

    auto *send = inTop<QAbstractButton>(QStringLiteral("contactSend"));
    ASSERT_TRUE(send);
    // The search must already be closed when the card shows.
    EXPECT_FALSE(page->searching());
    click(send);
    ASSERT_TRUE(waitUntil([&] { return picked.size() == 1; }));
    EXPECT_EQ(picked.first().address, ann);
}

TEST_F(ContactsScreenTest, APendingAddressSetTwiceIsPreviewedTwice)
{
    makePage();
    ASSERT_TRUE(waitUntil([&] { return loaded(); }));
    // Both rounds use the very same value, so the second preview can't come from a difference in
    // content.
    const ParsedAddress parsed{QStringLiteral("Dan"), addressOf('d')};
    for (int round = 0; round < 2; ++round) {
        setPendingValue(pending, parsed);
        ContactSheetLayout *card = inTop<ContactSheetLayout>(QStringLiteral("contactSheetLayout"));
        ASSERT_TRUE(card) << round;
        EXPECT_EQ(card->title(), QStringLiteral("Dan"));
        // The page clears the value once it has taken it, which lets an equal one count as new in
        // the next round.
        EXPECT_EQ(pending.value(), std::nullopt);
        top()->pop();
        // Without this wait the next round could find the old card and pass without a new preview.
        ASSERT_TRUE(waitUntil([&] { return navigator->routes().size() == 1; }));
    }
}

TEST_F(ContactsScreenTest, TwoLoadsAnsweredInReverseKeepTheNewerList)
{
    // Keeps one unanswered promise per load, in the order the loads began, so the test chooses
    // which is answered first.
    std::vector<std::shared_ptr<QPromise<QList<Contact>>>> waiting;
    makePage([&]() -> QCoro::Task<QList<Contact>> {
        auto promise = std::make_shared<QPromise<QList<Contact>>>();
        promise->start();
        // Done before the coroutine first suspends, so the vector grows as soon as the load is
        // started. The size check right after reload depends on that.
        waiting.push_back(promise);
        QFuture<QList<Contact>> future = promise->future();
        co_return co_await future;
    });
    ASSERT_TRUE(waitUntil([&] { return waiting.size() == 1; }));
    list()->reload();
    ASSERT_EQ(waiting.size(), 2u);
    // Finishing the promise lets the waiting load go on, and the settling gives its result time to
    // reach the list before the next answer.
    const auto answerLoad = [&](size_t index, QList<Contact> value) {
        waiting[index]->addResult(std::move(value));
        waiting[index]->finish();
        settle();
    };
    // The newer load is answered first and the older one after it. The late answer must be
    // dropped, or the list would fall back to "Old".
    answerLoad(1, {{QStringLiteral("New"), ann, false}});
    answerLoad(0, {{QStringLiteral("Old"), bob, false}});
    ASSERT_TRUE(list()->contacts());
    EXPECT_EQ(*list()->contacts(), (QList<Contact>{{QStringLiteral("New"), ann, false}}));
}

TEST_F(ContactsScreenTest, OnlyTheRowsInViewAreBuilt)
{
    QList<Contact> many;
    // Padding to three digits, as in "Person 007", makes the order by text the same as the order
    // by number. All names begin with P, hence the single group checked at the end.
    for (int i = 0; i < 500; ++i)
        many.append({QStringLiteral("Person %1").arg(i, 3, 10, QLatin1Char('0')),
                     QStringLiteral("cv1x%1").arg(i), false});
    makePage([many]() -> QCoro::Task<QList<Contact>> { co_return many; });
    ASSERT_TRUE(waitUntil([&] { return loaded(); }));
    settle();
    // More than 3 proves that the view was filled at all, and fewer than 40 that it didn't build
    // the 500 rows. The exact number depends on row and window height, so it is left open.
    const QList<QWidget *> built = list()->listView()->builtWidgets();
    EXPECT_GT(built.size(), 3);
    EXPECT_LT(built.size(), 40);
    EXPECT_EQ(list()->groups().size(), 1);
}

} // namespace
