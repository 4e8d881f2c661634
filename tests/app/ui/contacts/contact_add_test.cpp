// Adding contacts through the clipboard and the QR road, with a fake scanner
// and a fake login flow.
#include "app/crypto/envelope.h"
#include "app/services/clipboard_scan.h"
#include "app/ui/contacts/contact_add_menu.h"
#include "app/facetkit/buttons.h"
#include "app/ui/contacts/contact_sheet_layout.h"
#include "contacts_test_support.h"
#include "platform/core/spawn.h"

#include <gtest/gtest.h>

using namespace corvane;
using testing_support::runSync;
using testing_support::waitUntil;

namespace {

// A seed of 64 equal bytes gives the same keys in each run, so the tests can put this address in a
// link and look for it later in the stores.
const IdentityKeys kPeer = identityKeysFromSeed(QByteArray(64, 'p'));

// Each test starts the flow with paste or scan, works the sheet that opens, and then reads the
// results from added, the toasts and the stores. The flows run as spawned coroutines, so a result
// has to be waited for before it is checked.
class ContactAddTest : public contacts_test::Fixture {
protected:
    // The base must run first: it installs the fake scanner and login calls and clears the
    // clipboard. The page shown here is the one route the tests count on, so routes().size() == 1
    // means that no sheet is open.
    void SetUp() override
    {
        Fixture::SetUp();
        page = new QWidget;
        showPage(page);
    }

    // Returns while the flow may still be running. The clipboard has to be filled before the
    // spawn, because the flow reads it on its own.
    void paste(const QString &text)
    {
        QGuiApplication::clipboard()->setText(text);
        platform::spawn(addContactFromClipboard(
                            page, keys, [this](const QString &peer) { imported.append(peer); },
                            [this](const Contact &contact) { added.append(contact); }),
                        QStringLiteral("[Test] paste"));
    }
    // The fake scanner answers with the member scanned, so it is set before the flow starts.
    // std::nullopt plays a scanner that was closed without a code.
    void scan(const std::optional<QString> &text)
    {
        scanned = text;
        platform::spawn(addContactFromQr(page, keys, [this](const Contact &contact) { added.append(contact); }),
                        QStringLiteral("[Test] scan"));
    }
    // Waits up to the default 3000 ms of inTop and gives null if no card shows, so callers assert
    // the pointer before using it.
    ContactSheetLayout *preview() { return inTop<ContactSheetLayout>(QStringLiteral("contactSheetLayout")); }
    QAbstractButton *addButton() { return inTop<QAbstractButton>(QStringLiteral("previewAdd")); }
    // The whole message must be equal, since contains on a string list compares complete entries.
    // A text that only begins the same way does not count.
    bool toastSaid(const QString &text)
    {
        return waitUntil([&] { return toasts().contains(text); });
    }

    QWidget *page = nullptr;
    QStringList imported;
    QList<Contact> added;
};

TEST_F(ContactAddTest, ALinkWithANameIsStoredAtOnceAndItsChatListed)
{
    // Gives cv:<address>?name=Bob. The name travels in the link, which is why the card can be
    // titled with it and no rename prompt follows.
    paste(QStringLiteral("cv:") + kPeer.address() + QStringLiteral("?name=Bob"));
    ContactSheetLayout *card = preview();
    ASSERT_TRUE(card);
    EXPECT_EQ(card->title(), QStringLiteral("Bob"));
    click(addButton());
    // The click only starts the adding. Waiting for the callback makes sure that the stores are
    // read after it is done.
    ASSERT_TRUE(waitUntil([&] { return !added.isEmpty(); }));
    EXPECT_EQ(added, (QList<Contact>{{QStringLiteral("Bob"), kPeer.address(), false}}));
    EXPECT_EQ(storedContacts(), added);
    EXPECT_EQ(navigator->routes().size(), 1); // no name was asked
    // Chats are listed per own address, and adding the contact must have made one with the peer
    // although no message was sent.
    const QList<ChatSummary> chats = runSync(ChatStore::instance().chats(keys.address()));
    EXPECT_TRUE(std::any_of(chats.begin(), chats.end(), [](const ChatSummary &c) { return c.peer == kPeer.address(); }));
}

TEST_F(ContactAddTest, ABareAddressAsksForANameAndADismissedPromptStoresNothing)
{
    paste(kPeer.address());
    ContactSheetLayout *card = preview();
    ASSERT_TRUE(card);
    EXPECT_EQ(card->title(), QStringLiteral("No name"));
    click(addButton());
    QWidget *prompt = inTop(QStringLiteral("renameField"));
    ASSERT_TRUE(prompt);
    platform::ui::Route::of(prompt)->pop(); // dismissed: the prompt opens inside the card
    // The card's button is busy while the flow waits for the prompt. Once it is free again the
    // dismissal has been handled, and only then does an empty store prove anything.
    ASSERT_TRUE(waitUntil([&] { return preview() && !qobject_cast<facetkit::ActionButton *>(addButton())->isBusy(); }));
    EXPECT_TRUE(storedContacts().isEmpty());
    EXPECT_TRUE(added.isEmpty());

    // Enter adds as the button does; the name asked for is stored.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The key goes where a real one would go, to the focused widget. If closing the prompt left
    // nothing focused, the card gets it.
    QWidget *target = QApplication::focusWidget() ? QApplication::focusWidget() : preview();
    QTest::keyClick(target, Qt::Key_Return);
    // The blanks around the name are there on purpose: "  Ann " has to be stored as "Ann".
    ASSERT_TRUE(typeName(QStringLiteral("  Ann ")));
    ASSERT_TRUE(waitUntil([&] { return !added.isEmpty(); }));
    EXPECT_EQ(storedContacts(), (QList<Contact>{{QStringLiteral("Ann"), kPeer.address(), false}}));
    EXPECT_TRUE(waitUntil([&] { return navigator->routes().size() == 1; }));
}

TEST_F(ContactAddTest, OwnAndExistingAddressesAreToldNotPreviewed)
{
    // A second peer, saved below without a name, for the toast that has no name to show.
    const IdentityKeys other = identityKeysFromSeed(QByteArray(64, 'q'));
    runSync(SecureStore::instance().upsertContact({QStringLiteral("Ann"), kPeer.address(), false}));
    runSync(SecureStore::instance().upsertContact({QString(), other.address(), false}));
    // Each row pairs a clipboard text with the exact toast. A nameless contact leaves nothing
    // after the colon, and an empty clipboard gets the same message as text without an address.
    const struct {
        QString text;
        QString toast;
    } cases[] = {
        {keys.address(), QStringLiteral("This is your own address")},
        {QStringLiteral("cv:") + keys.address() + QStringLiteral("?name=Me"), QStringLiteral("This is your own address")},
        {kPeer.address(), QStringLiteral("Already in contacts: Ann")},
        {other.address(), QStringLiteral("Already in contacts: ")},
        {QString(), QStringLiteral("The clipboard has no cv1... address")},
        {QStringLiteral("no address in here"), QStringLiteral("The clipboard has no cv1... address")},
    };
    // All rows run on one page. The route count stays at 1 after each, which shows that the toast
    // came instead of a preview card.
    for (const auto &c : cases) {
        paste(c.text);
        EXPECT_TRUE(toastSaid(c.toast)) << c.text.toStdString();
        EXPECT_EQ(navigator->routes().size(), 1);
    }
}

TEST_F(ContactAddTest, EnvelopesGoToTheIntakeAndFreeTextIsSearchedForAnAddress)
{
    // Addressed to the own address with the peer's keys, so it is a message this user could have
    // received.
    const QString envelope = encryptEnvelopeNow(QStringLiteral("hello"), keys.address(), kPeer);
    // Blanks in front and a line break behind must not keep the envelope from being recognised.
    paste(QStringLiteral("  ") + envelope + QStringLiteral("\n"));
    ASSERT_TRUE(inTop(QStringLiteral("intakeRows")));
    // After the paste the clipboard scan turns the same text down, so one envelope is not taken up
    // twice.
    EXPECT_FALSE(ClipboardScan::shouldProcess(envelope.trimmed()));
    // The sheet is closed before the next paste, because inTop looks only in the current route.
    top()->pop();
    EXPECT_TRUE(storedContacts().isEmpty());

    // Half an envelope: the sheet that asks for the whole block.
    paste(envelope.left(envelope.size() / 2));
    auto *message = inTop<QLabel>(QStringLiteral("sheetMessage"));
    ASSERT_TRUE(message);
    EXPECT_TRUE(message->text().startsWith(QStringLiteral("This does not look like a secret message.")));
    top()->pop();

    // Free text with an address somewhere previews that address.
    paste(QStringLiteral("Write to me at ") + kPeer.address() + QStringLiteral(" any time"));
    // The words around the address are dropped: the card's address field holds the bare address,
    // not the pasted sentence.
    ContactSheetLayout *card = preview();
    ASSERT_TRUE(card);
    EXPECT_EQ(card->body()->fields().address, kPeer.address());
}

// The steps share one page and the same counters, so their order matters: scans, logins and added
// keep growing from one scan to the next.
TEST_F(ContactAddTest, TheQrRoad)
{
    // A login code starts the login flow and adds nothing.
    scan(QStringLiteral("cvlogin:abc"));
    ASSERT_TRUE(waitUntil([&] { return logins.size() == 1; }));
    EXPECT_EQ(logins.first(), QStringLiteral("cvlogin:abc"));
    // A closed scanner does nothing; a code without an address says so.
    scan(std::nullopt);
    // The login scan was the first, so 2 means that the closed scanner was really asked. Waiting
    // for a missing effect alone would prove nothing.
    ASSERT_TRUE(waitUntil([&] { return scans == 2; }));
    scan(QStringLiteral("hello"));
    EXPECT_TRUE(toastSaid(QStringLiteral("The QR code has no cv1... address")));
    // Neither the login code, the closed scanner nor the plain text has left a sheet open.
    EXPECT_EQ(navigator->routes().size(), 1);
    // An address is previewed and, once added, handed to the caller.
    scan(QStringLiteral("cv:") + kPeer.address() + QStringLiteral("?name=Zo%C3%AB"));
    // %C3%AB is the percent-encoded UTF-8 form of ë, so the title checked next also proves that
    // the name is decoded.
    ASSERT_TRUE(preview());
    EXPECT_EQ(preview()->title(), QStringLiteral("Zoë"));
    click(addButton());
    // Exactly one, which also shows that the three scans before this one added nothing.
    ASSERT_TRUE(waitUntil([&] { return added.size() == 1; }));
    EXPECT_EQ(added.first().name, QStringLiteral("Zoë"));
    EXPECT_TRUE(storedContacts().size() == 1);
}

} // namespace
