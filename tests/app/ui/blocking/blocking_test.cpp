/*
 * Tests the mail links and the blocking flows: first how mailto encodes its texts and what the two
 * report mails say, then the dialogs together with the stores they change. The fixture registers a
 * handler for the mailto scheme, so a mail that is opened lands in a list and no mail program
 * starts. The dialog tests spawn a flow, answer its question through the fixture and then look at
 * the stores and the caught links, waiting where an effect arrives later.
 */
#include "app/ui/blocking/blocking.h"

#include <gtest/gtest.h>

using corvane::mailto;

namespace {

TEST(Mailto, SubjectAndBodyArePercentEncodedAsUriComponents)
{
    // The body is the first argument and the subject the second, yet the link carries the subject
    // first. The body holds the characters that would break a query if they stayed raw: & starts a
    // new item, = splits name from value, # starts the fragment.
    const QUrl link = mailto(QStringLiteral("a b\nc:d&e=f?g/h#i%j+k"), QStringLiteral("Corvane: error report"));
    const QByteArray encoded = link.toEncoded();
    const qsizetype query = encoded.indexOf('?');
    ASSERT_GT(query, 0);
    EXPECT_TRUE(encoded.startsWith("mailto:"));
    EXPECT_FALSE(encoded.mid(7, query - 7).isEmpty()); // the support mailbox
    EXPECT_EQ(encoded.mid(query),
              QByteArrayLiteral("?subject=Corvane%3A%20error%20report&body=a%20b%0Ac%3Ad%26e%3Df%3Fg%2Fh%23i%25j%2Bk"));
}

TEST(Mailto, KeepsOnlyTheUnreservedMarksAndEncodesUtf8Bytes)
{
    // é is two bytes in UTF-8 and € three, so they give %C3%A9 and %E2%82%AC, while the marks in
    // the body pass through untouched.
    const QByteArray encoded = mailto(QStringLiteral("-_.!~*'()AZaz09"), QStringLiteral("é€ [x]")).toEncoded();
    EXPECT_TRUE(encoded.endsWith("?subject=%C3%A9%E2%82%AC%20%5Bx%5D&body=-_.!~*'()AZaz09")) << encoded.constData();
}

} // namespace

// ---- the report mails, blocking and the blocked list ----

#include "app/crypto/envelope.h"
#include "app/facetkit/text_scale.h"
#include "app/services/cvf_intake.h"
#include "app/ui/contacts/contacts_test_support.h"
#include "platform/core/spawn.h"

#include <QDesktopServices>
#include <QScopeGuard>
#include <QUrlQuery>

namespace {

using namespace corvane;
using testing_support::runSync;
using testing_support::waitUntil;

TEST(ReportMails, BodiesAndSubjects)
{
    EXPECT_EQ(blockReportSubject(), QStringLiteral("Corvane: blocked user report"));
    EXPECT_EQ(blockReportBody(QStringLiteral("cv1x")),
              QStringLiteral("Blocked address: cv1x\n\nPlease describe the problem:\n\n"));
    EXPECT_EQ(abuseReportSubject(), QStringLiteral("Corvane: abuse report"));
    const QString head = QStringLiteral("Abuse report from Corvane.\n\nReported address: cv1x\n");
    const QString tail = QStringLiteral("\nPlease describe the problem:\n");
    // The content is trimmed before it is used: a text of blanks alone counts as no content, and
    // the whole section with its heading is left out, just as for nullopt.
    const struct {
        std::optional<QString> content;
        QString body;
    } cases[] = {
        {QStringLiteral("spam link "), head + QStringLiteral("\nReported content:\nspam link\n") + tail},
        {QStringLiteral("  \n "), head + tail},
        {std::nullopt, head + tail},
    };
    for (const auto &c : cases)
        EXPECT_EQ(abuseReportBody(QStringLiteral("cv1x"), c.content), c.body);
    EXPECT_TRUE(abuseReportBody(QStringLiteral("a"), QString()).endsWith(QLatin1Char('\n')));
}

// Catches the mail links the program opens.
class MailSink : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
public Q_SLOTS:
    // QDesktopServices calls this by its name through the meta-object system, so it has to stay a
    // slot taking one QUrl, and a new name must also go into setUrlHandler.
    void open(const QUrl &url) { opened.append(url); }
};

class BlockingTest : public contacts_test::Fixture {
protected:
    void SetUp() override
    {
        Fixture::SetUp();
        QDesktopServices::setUrlHandler(QStringLiteral("mailto"), &sink, "open");
        page = new QWidget;
        showPage(page);
    }
    void TearDown() override
    {
        // The handler is registered for the whole process, not for this fixture, so it is taken
        // off here to give later tests the default handling back.
        QDesktopServices::unsetUrlHandler(QStringLiteral("mailto"));
        Fixture::TearDown();
    }
    MailSink sink;
    QWidget *page = nullptr;
    const IdentityKeys peer = identityKeysFromSeed(QByteArray(64, 'z'));
};

TEST_F(BlockingTest, BlockingDeletesContactAndChatTellsAndOpensTheMail)
{
    runSync(SecureStore::instance().upsertContact({QStringLiteral("Zed"), peer.address(), false}));
    runSync(ChatStore::instance().ensureChat(peer.address()));
    int left = 0;
    platform::spawn(confirmBlockPeer(page, [&] { ++left; }, peer.address()), QStringLiteral("[Test] block"));
    ASSERT_TRUE(answer(true));
    // Both the callback and the mail mark the end of the flow. The stores are read right after
    // without another wait, so the deletions and the block have to be done by then.
    ASSERT_TRUE(waitUntil([&] { return left == 1 && sink.opened.size() == 1; }));
    EXPECT_TRUE(storedContacts().isEmpty());
    const QList<ChatSummary> chats = runSync(ChatStore::instance().chats(keys.address()));
    EXPECT_FALSE(std::any_of(chats.begin(), chats.end(), [&](const ChatSummary &c) { return c.peer == peer.address(); }));
    EXPECT_EQ(runSync(SecureStore::instance().loadBlockedAddresses()), QStringList{peer.address()});
    EXPECT_TRUE(waitUntil([&] { return toasts().contains(QStringLiteral("Sender blocked")); }));
    const QUrlQuery query(sink.opened.first());
    EXPECT_EQ(query.queryItemValue(QStringLiteral("subject"), QUrl::FullyDecoded), blockReportSubject());
    EXPECT_TRUE(query.queryItemValue(QStringLiteral("body"), QUrl::FullyDecoded)
                    .startsWith(QStringLiteral("Blocked address: ") + peer.address()));

    // A cancelled block changes nothing.
    runSync(SecureStore::instance().setAddressBlocked(peer.address(), false));
    platform::spawn(confirmBlockPeer(page, [&] { ++left; }, peer.address()), QStringLiteral("[Test] block"));
    ASSERT_TRUE(answer(false));
    // The condition can't become true, so this just keeps waiting for 100 ms. Without it the
    // checks would pass even if a wrong block were still on its way.
    waitUntil([] { return false; }, 100);
    EXPECT_EQ(left, 1);
    EXPECT_TRUE(runSync(SecureStore::instance().loadBlockedAddresses()).isEmpty());
}

TEST_F(BlockingTest, TheBlockedSheetFollowsBlocksAndAnUnblockTakesEnvelopesAgain)
{
    platform::spawn(showBlockedAddressesSheet(page), QStringLiteral("[Test] sheet"));
    ASSERT_TRUE(inTop(QStringLiteral("noBlockedAddresses")));
    // A block made elsewhere while the sheet is open.
    runSync(SecureStore::instance().setAddressBlocked(peer.address(), true));
    auto *unblock = inTop<QAbstractButton>(QStringLiteral("unblock:") + peer.address());
    ASSERT_TRUE(unblock);
    // The same envelope is offered twice, refused while its sender is blocked and taken after the
    // unblock. The count of 1 at the end shows that the refused attempt neither stored a message
    // nor used the envelope up.
    const QString envelope = encryptEnvelopeNow(QStringLiteral("hi"), keys.address(), peer);
    EXPECT_THROW(runSync(intakeIncomingEnvelope(envelope, keys)), SenderBlockedException);

    click(unblock);
    ASSERT_TRUE(answer(true));
    ASSERT_TRUE(inTop(QStringLiteral("noBlockedAddresses")));
    EXPECT_NO_THROW(runSync(intakeIncomingEnvelope(envelope, keys)));
    EXPECT_EQ(runSync(ChatStore::instance().messages(peer.address())).size(), 1);
}

// The languages and the text scale whose texts run longest, in a narrow and
// a wide window: each row keeps its Unblock button whole inside the sheet,
// beside its address (elided where the row is short of room), and the
// question opens at its own full height, not squashed into the short list.
TEST_F(BlockingTest, UnblockStaysInReachInArabicAndBengaliAtTheLargestTextScale)
{
    const IdentityKeys other = identityKeysFromSeed(QByteArray(64, 'y'));
    runSync(SecureStore::instance().setAddressBlocked(peer.address(), true));
    runSync(SecureStore::instance().setAddressBlocked(other.address(), true));
    facetkit::applyInterfaceTextScale(window.get(), 1.4);
    const auto inWindow = [&](const QWidget *widget) {
        return QRect(widget->mapTo(window.get(), QPoint(0, 0)), widget->size());
    };
    for (const char *language : {"ar", "bn"}) {
        for (const int width : {420, 1000}) {
            SCOPED_TRACE(std::string(language) + " " + std::to_string(width));
            locale->setLocale(QLocale(QString::fromLatin1(language)));
            resizeWindow(width, 760);
            platform::spawn(showBlockedAddressesSheet(page), QStringLiteral("[Test] sheet"));
            auto *unblock = inTop<QAbstractButton>(QStringLiteral("unblock:") + peer.address());
            ASSERT_TRUE(unblock);
            platform::ui::Route *sheet = top();
            // Cut down to the window, since a sheet may reach past its edge and a button out there
            // would count as contained though nobody can click it.
            const QRect surface = inWindow(sheet->content()) & window->rect();
            for (const QString &address : {peer.address(), other.address()}) {
                auto *button = inTop<QAbstractButton>(QStringLiteral("unblock:") + address);
                ASSERT_TRUE(button);
                const QRect place = inWindow(button);
                EXPECT_TRUE(surface.contains(place)) << "button " << place.x() << "+" << place.width()
                                                     << " sheet " << surface.x() << "+" << surface.width();
                auto *label = button->parentWidget()->findChild<QLabel *>(QStringLiteral("blockedAddress"));
                ASSERT_TRUE(label);
                EXPECT_FALSE(inWindow(label).intersects(place));
                EXPECT_TRUE(surface.contains(inWindow(label)));
                // The label shows the full address exactly when it has room: with 300 pixels of
                // text in a 250 pixel label it has to differ from the address. The tooltip carries
                // the full address in both cases.
                const bool fits = label->fontMetrics().horizontalAdvance(address) <= label->contentsRect().width();
                EXPECT_EQ(label->text() == address, fits) << label->text().toStdString();
                EXPECT_EQ(label->toolTip(), address);
            }

            click(unblock);
            auto *confirm = inTop<QAbstractButton>(QStringLiteral("confirmButton"));
            ASSERT_TRUE(confirm);
            auto *cancel = inTop<QAbstractButton>(QStringLiteral("cancelButton"));
            auto *title = inTop<QLabel>(QStringLiteral("sheetTitle"));
            ASSERT_TRUE(cancel && title);
            EXPECT_EQ(title->text(), AppLocalizations::of(page).unblockQuestion());
            // Once the card has settled at its height.
            waitUntil([&] { return title->height() >= title->heightForWidth(title->width()); }, 1000);
            // The result of the wait is not checked; on a timeout this comparison fails instead
            // and prints both heights.
            EXPECT_GE(title->height(), title->heightForWidth(title->width()));
            for (const QAbstractButton *button : {confirm, cancel})
                EXPECT_GE(button->height(), button->minimumSizeHint().height());
            const QRect question = inWindow(top()->content()) & window->rect();
            for (const QWidget *part : {static_cast<const QWidget *>(title), static_cast<const QWidget *>(confirm),
                                        static_cast<const QWidget *>(cancel)})
                EXPECT_TRUE(question.contains(inWindow(part)));
            // Declined, so both addresses stay blocked for the next language and width; the last
            // check of the test relies on it.
            ASSERT_TRUE(answer(false));
            ASSERT_TRUE(waitUntil([&] { return top() == sheet; }));
            sheet->pop();
            // Only the page's own route is left, so the next pass can't find buttons of the old
            // sheet.
            ASSERT_TRUE(waitUntil([&] { return navigator->routes().size() == 1; }));
        }
    }
    EXPECT_EQ(runSync(SecureStore::instance().loadBlockedAddresses()).size(), 2);
}

TEST_F(BlockingTest, AReportAsksThenMailsAndBlocksNothing)
{
    // The blanks around the content test the trimming on the way to the mail, as the expected body
    // is built from the trimmed text.
    platform::spawn(reportAbuse(page, peer.address(), QStringLiteral(" spam link ")), QStringLiteral("[Test] report"));
    ASSERT_TRUE(answer(true));
    ASSERT_TRUE(waitUntil([&] { return sink.opened.size() == 1; }));
    const QUrlQuery query(sink.opened.first());
    EXPECT_EQ(query.queryItemValue(QStringLiteral("body"), QUrl::FullyDecoded),
              abuseReportBody(peer.address(), QStringLiteral("spam link")));
    EXPECT_TRUE(runSync(SecureStore::instance().loadBlockedAddresses()).isEmpty());
}

} // namespace

#include "blocking_test.moc"
