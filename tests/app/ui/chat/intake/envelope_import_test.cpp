// The envelope intake: what the rows say, what the sheet offers, and what is
// shown (or kept quiet) for each outcome of the store's intake.
#include "app/ui/chat/intake/envelope_import.h"

#include "app/crypto/test_identities.h"
#include "app/facetkit/settings.h"
#include "app/ui/chat/intake/intake_test_support.h"
#include "app/ui/shared/shared_test_support.h"
#include "app/services/vault_test_support.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QTest>
#include <gtest/gtest.h>

using namespace corvane;
using shared_test::Window;
using testing_support::runSync;

namespace {

// Gives the address of the test identity made from one letter, so a test can refer to a sender or
// recipient without spelling the address out.
QString addressOf(char fill)
{
    return test_identities::identity(fill).address();
}

TEST(IntakeMetaRowsTest, DateTextIsLocalWithAsciiDigits)
{
    // Each case pairs a moment in UTC with the text it must give in its own zone, so the result
    // never depends on the zone of the machine running the test.
    struct Case {
        const char *zone;
        QDateTime utc;
        QString expected;
    };
    // Berlin is one hour ahead in winter, so 23:05 on 31 December becomes 00:05 on 1 January, and
    // day, month and year all roll over. Kolkata's half hour turns 18:35 into the same text. New
    // York is five hours behind on 5 March, so 14:07 becomes 09:07. The last case shows that day
    // and month are padded to two digits while the year 987 is not padded to four.
    const Case cases[] = {
        {"UTC", QDateTime(QDate(2026, 1, 1), QTime(0, 5), Qt::UTC), QStringLiteral("01.01.2026, 00:05")},
        {"Europe/Berlin", QDateTime(QDate(2025, 12, 31), QTime(23, 5), Qt::UTC),
         QStringLiteral("01.01.2026, 00:05")},
        {"Asia/Kolkata", QDateTime(QDate(2025, 12, 31), QTime(18, 35), Qt::UTC),
         QStringLiteral("01.01.2026, 00:05")},
        {"America/New_York", QDateTime(QDate(2025, 3, 5), QTime(14, 7), Qt::UTC),
         QStringLiteral("05.03.2025, 09:07")},
        {"UTC", QDateTime(QDate(987, 11, 20), QTime(23, 59), Qt::UTC), QStringLiteral("20.11.987, 23:59")},
    };
    // The interface language never changes the digits.
    LocaleScope arabic(QLocale(QStringLiteral("ar")));
    for (const Case &c : cases) {
        const QTimeZone zone(c.zone);
        // A system without zone data yields an invalid zone, so this stops with the zone's name
        // before a date comparison could mislead.
        ASSERT_TRUE(zone.isValid()) << c.zone;
        EXPECT_EQ(intakeDateText(c.utc, zone), c.expected) << c.zone;
    }
}

// The user's own address has to come out as "You" on either side, and the recipients keep the
// order of the list: bob then own gives "Bob, You".
TEST(IntakeMetaRowsTest, RowsNameTheUserAndTheContacts)
{
    LocaleScope english(QLocale(QStringLiteral("en")));
    const AppLocalizations &l10n = AppLocalizations::of(nullptr);
    const QString own = addressOf('a');
    const QString bob = addressOf('b');
    const QString carol = addressOf('c');
    const QList<Contact> contacts{{QStringLiteral("Bob"), bob}, {QStringLiteral("  "), carol}};
    // The moment and the zone are both given in UTC, so the expected date text is the same on
    // every machine.
    const QDateTime sent(QDate(2026, 1, 1), QTime(0, 5), Qt::UTC);
    const QTimeZone utc = QTimeZone::utc();
    const QString date = QStringLiteral("01.01.2026, 00:05");

    // The user's own message from another device: From "You", To the rest.
    EXPECT_EQ(intakeMetaRows(l10n, contacts, own, QStringList{bob, own}, own, sent, utc),
              (QList<IntakeRow>{{"From", "You"}, {"To", "Bob, You"}, {"Date", date}}));
    // No recipient list, or an empty one: no To row.
    EXPECT_EQ(intakeMetaRows(l10n, contacts, own, std::nullopt, bob, sent, utc),
              (QList<IntakeRow>{{"From", "Bob"}, {"Date", date}}));
    EXPECT_EQ(intakeMetaRows(l10n, contacts, own, QStringList{}, bob, sent, utc),
              (QList<IntakeRow>{{"From", "Bob"}, {"Date", date}}));
}

TEST(ElideToLinesTest, KeepsTwoLinesAndNeverLaysOutAHugeText)
{
    // Size and width are fixed because where a line ends depends on both. The font family is left
    // to the system, so the checks below use bounds and line starts rather than exact cut
    // positions.
    QFont font;
    font.setPixelSize(14);
    const int width = 200;
    EXPECT_EQ(elideToLines(QStringLiteral("Short"), font, width, 2), QStringLiteral("Short"));
    // A line break in the input comes back as a Unicode line separator, still one break between
    // two lines.
    EXPECT_EQ(elideToLines(QStringLiteral("one\ntwo"), font, width, 2),
              QStringLiteral("one") + QChar(QChar::LineSeparator) + QStringLiteral("two"));

    // The last line takes the rest, run together and cut where it ends.
    EXPECT_EQ(elideToLines(QStringLiteral("one\ntwo\nthree"), font, width, 2),
              QStringLiteral("one") + QChar(QChar::LineSeparator) + QStringLiteral("two three"));
    // The 200 letters after "two " are far wider than one line, so the second line must start with
    // "two" and end in an ellipsis (U+2026).
    const QString long3 = elideToLines(QStringLiteral("one\ntwo ") + QString(200, QLatin1Char('z')), font, width, 2);
    EXPECT_TRUE(long3.startsWith(QStringLiteral("one") + QChar(QChar::LineSeparator) + QStringLiteral("two")));
    EXPECT_TRUE(long3.endsWith(QChar(0x2026))) << long3.toStdString();

    // A single word of five million letters has no place to wrap, yet it must still fill two
    // lines: one separator, an ellipsis at the end and fewer than 200 characters in all.
    const QString huge(5'000'000, QLatin1Char('x'));
    const QString cut = elideToLines(huge, font, width, 2);
    EXPECT_LT(cut.size(), 200);
    EXPECT_TRUE(cut.endsWith(QChar(0x2026)));
    EXPECT_EQ(cut.count(QChar(QChar::LineSeparator)), 1);

    // Emoji and stacked marks are what cost in a layout: few of them are laid out.
    const QString emoji = elideToLines(QStringLiteral("\U0001F600").repeated(100'000), font, width, 2);
    // Each emoji takes two UTF-16 units, so 32 of them make 64. The two units on top leave room
    // for an ellipsis and a line separator.
    EXPECT_LE(emoji.size(), 2 * 32 + 2);
    EXPECT_TRUE(emoji.endsWith(QChar(0x2026)));
    // The base letter does not count towards the 32 marks kept: one letter, 32 marks and the
    // ellipsis remain of 500,001 characters.
    const QString marks = elideToLines(QStringLiteral("a") + QString(500'000, QChar(0x0301)), font, width, 2);
    EXPECT_EQ(marks, QStringLiteral("a") + QString(32, QChar(0x0301)) + QChar(0x2026));
}

// An intake whose outcome the test chooses.
struct FakeIntake {
    // Runs once for each intake. It may throw instead of returning, and the exception then reaches
    // the import through the task.
    std::function<EnvelopeIntake()> outcome;
    // The texts handed to the intake, added before the outcome runs, so an intake that throws is
    // counted too.
    QStringList texts;

    // The intake function keeps a pointer to this object, so the object must outlive the import
    // that uses it. The contacts are copied into their function and need no such care.
    EnvelopeImportSources sources(QList<Contact> contacts = {})
    {
        EnvelopeImportSources s;
        s.intake = [this](QString text, IdentityKeys) -> QCoro::Task<EnvelopeIntake> {
            texts.append(text);
            co_return outcome();
        };
        s.contacts = [contacts]() -> QCoro::Task<QList<Contact>> { co_return contacts; };
        return s;
    }
};

// Builds the result of a successful intake. With isNew false it stands for a message the store
// already had.
EnvelopeIntake stored(const QString &sender, const QString &text, bool isNew,
                      std::optional<QStringList> recipients = std::nullopt)
{
    EnvelopeIntake intake;
    intake.sender = sender;
    intake.content.text = text;
    // A fixed moment, so that a test can work out the expected Date row by itself.
    intake.content.sentAt = QDateTime(QDate(2026, 1, 1), QTime(0, 5), Qt::UTC);
    intake.content.recipients = std::move(recipients);
    // The sender's address is also the first field of the result. It is the value a test expects
    // back when the user chooses to go to the message.
    intake.result = {sender, QStringLiteral("1765000000000-42"), isNew};
    return intake;
}

class EnvelopeImportTest : public vault_test::VaultTest {
protected:
    void SetUp() override
    {
        VaultTest::SetUp();
        w = std::make_unique<Window>();
    }
    void TearDown() override
    {
        // The window goes before the base fixture is taken down, the reverse of the order in
        // SetUp.
        w.reset();
        VaultTest::TearDown();
    }

    platform::ui::Route *top() const { return w->root->currentRoute(); }
    // The page itself is the first route, so a second one means that something lies on top of it.
    bool sheetShown() const { return w->root->routes().size() > 1; }

    // Reads the rows of the topmost route in the order of the widget tree, which the tests rely on
    // when they compare by position.
    QList<IntakeRow> shownRows() const
    {
        QList<IntakeRow> rows;
        for (auto *row : top()->findChildren<facetkit::SettingsListRow *>())
            rows.append({row->options().title, intake_test::shownValue(row)});
        return rows;
    }

    // Sends the key to the widget that has the focus, as a real keyboard would, or to the window
    // when none has it. It settles before returning, so a sheet closed by the key is gone when the
    // next check runs.
    void press(int key)
    {
        QWidget *target = QApplication::focusWidget() ? QApplication::focusWidget() : w->window.get();
        QTest::keyClick(target, Qt::Key(key));
        Window::settle();
    }

    std::unique_ptr<Window> w;
    const IdentityKeys keys = test_identities::alice();
};

TEST_F(EnvelopeImportTest, EachOutcomeShowsItsOwnMessageAndTheClipboardCheckNone)
{
    const QString bob = addressOf('b');
    enum class Shown { nothing, sheet, blockedToast, unknownToast, failureSheet };
    struct Case {
        const char *what;
        std::function<EnvelopeIntake()> outcome;
        bool fromAutoScan;
        Shown shown;
        bool logged = false; // a refusal is no failure
    };
    // These three only throw, so the return type is written out. Without it they would return void
    // and could not be stored as an outcome.
    const auto blocked = [bob]() -> EnvelopeIntake { throw SenderBlockedException(bob); };
    const auto unknown = [bob]() -> EnvelopeIntake { throw UnknownSenderException(bob); };
    const auto broken = []() -> EnvelopeIntake { throw AuthenticationFailure(); };
    // The same outcome appears once found by the check and once pasted. Only a new message is
    // shown when the check found it; a repeat, a refusal or a failure is shown only after a paste.
    const Case cases[] = {
        {"new, found by the check", [bob] { return stored(bob, "hi", true); }, true, Shown::sheet},
        {"repeat, found by the check", [bob] { return stored(bob, "hi", false); }, true, Shown::nothing},
        {"repeat, pasted", [bob] { return stored(bob, "hi", false); }, false, Shown::sheet},
        {"blocked, found by the check", blocked, true, Shown::nothing},
        {"blocked, pasted", blocked, false, Shown::blockedToast},
        {"unknown, found by the check", unknown, true, Shown::nothing},
        {"unknown, pasted", unknown, false, Shown::unknownToast},
        {"broken, found by the check", broken, true, Shown::nothing, true},
        {"broken, pasted", broken, false, Shown::failureSheet, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        FakeIntake intake{c.outcome};
        // A new capture for each case, so a line logged by an earlier one cannot satisfy the
        // check.
        vault_test::LogCapture log;
        std::optional<QCoro::Task<std::optional<QString>>> task;
        // The import is started but not waited for, since an open sheet keeps it pending until it
        // is closed. What is on screen is checked in between.
        task.emplace(importEnvelope(w->page, QStringLiteral("armor"), keys, c.fromAutoScan, intake.sources()));
        Window::settle();
        const QLabel *message = top()->findChild<QLabel *>(QStringLiteral("sheetMessage"));
        switch (c.shown) {
        case Shown::nothing:
            EXPECT_FALSE(sheetShown());
            EXPECT_TRUE(w->toasts().isEmpty());
            break;
        case Shown::sheet:
            EXPECT_TRUE(top()->findChild<QWidget *>(QStringLiteral("intakeRows")));
            break;
        case Shown::blockedToast:
            EXPECT_EQ(w->toasts(), QStringList{"Message rejected: the sender is blocked"});
            EXPECT_FALSE(sheetShown());
            break;
        case Shown::unknownToast:
            EXPECT_EQ(w->toasts(), QStringList{"Message rejected: the sender is not in your contacts"});
            EXPECT_FALSE(sheetShown());
            break;
        case Shown::failureSheet:
            ASSERT_TRUE(message);
            EXPECT_TRUE(message->text().startsWith(QStringLiteral("Failed to decrypt.")));
            break;
        }
        // A broken envelope is logged even when the clipboard check found it and nothing is shown.
        EXPECT_EQ(log.text().contains(QStringLiteral("[envelope_import] intake failed: ")), c.logged);
        if (sheetShown())
            press(Qt::Key_Escape);
        // Every case ends without an address to go to, whether the sheet was closed with Escape or
        // never opened.
        EXPECT_EQ(runSync(std::move(*task)), std::nullopt);
        // The cases share one window. A toast left from "blocked, pasted" would make the next
        // case, which expects none, fail.
        for (auto *toast : w->window->findChildren<facetkit::AppToastPill *>())
            delete toast;
    }
}

TEST_F(EnvelopeImportTest, TheSheetDescribesTheMessageAndEnterGoesToIt)
{
    const QString own = keys.address();
    const QString bob = addressOf('b');
    FakeIntake intake{[own, bob] { return stored(own, "  **Hello** _there_\n", true, QStringList{bob}); }};
    auto task = importEnvelope(w->page, QStringLiteral("armor"), keys, false, intake.sources({{"Bob", bob}}));
    Window::settle();
    EXPECT_EQ(top()->findChild<QLabel *>(QStringLiteral("sheetTitle"))->text(), QStringLiteral("Secret message"));
    // The Date row uses the system's zone, so the expected text is computed with that zone too.
    // The Message row has lost the Markdown marks, the outer spaces and the line break.
    EXPECT_EQ(shownRows(), (QList<IntakeRow>{{"From", "You"},
                                             {"To", "Bob"},
                                             {"Date", intakeDateText(stored(own, "", true).content.sentAt,
                                                                     QTimeZone::systemTimeZone())},
                                             {"Message", "Hello there"}}));
    // Each value keeps its own direction inside the sheet's.
    for (auto *row : top()->findChildren<facetkit::SettingsListRow *>())
        EXPECT_TRUE(row->options().value.startsWith(QChar(0x2068)) && row->options().value.endsWith(QChar(0x2069)));
    // Space is no shortcut here; Enter is the first button.
    press(Qt::Key_Space);
    EXPECT_TRUE(sheetShown());
    press(Qt::Key_Return);
    // Enter yields the sender's address, here the user's own.
    EXPECT_EQ(runSync(std::move(task)), std::optional<QString>(own));
}

TEST_F(EnvelopeImportTest, BlankTextHasNoMessageRowAndTheSecondButtonGoesNowhere)
{
    const QString bob = addressOf('b');
    FakeIntake intake{[bob] { return stored(bob, " \n\t", true); }};
    auto task = importEnvelope(w->page, QStringLiteral("armor"), keys, false, intake.sources());
    Window::settle();
    // Without recipients there is no To row, and text of white space alone leaves no Message row,
    // so two rows remain.
    const QList<IntakeRow> rows = shownRows();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].label, QStringLiteral("From"));
    EXPECT_EQ(rows[1].label, QStringLiteral("Date"));
    auto *second = top()->findChild<QAbstractButton *>(QStringLiteral("intakeSecondButton"));
    ASSERT_TRUE(second);
    EXPECT_EQ(second->text(), QStringLiteral("Close"));
    QTest::mouseClick(second, Qt::LeftButton);
    EXPECT_EQ(runSync(std::move(task)), std::nullopt);
}

TEST_F(EnvelopeImportTest, AHugeMessageIsCutBeforeTheSheetLaysItOut)
{
    const QString bob = addressOf('b');
    const QString text = QStringLiteral("first line\n") + QString(3'000'000, QLatin1Char('y'));
    FakeIntake intake{[bob, text] { return stored(bob, text, true); }};
    auto task = importEnvelope(w->page, QStringLiteral("armor"), keys, false, intake.sources());
    Window::settle();
    const QList<IntakeRow> rows = shownRows();
    // From, Date and Message: there are no recipients, so the message is at index 2.
    ASSERT_EQ(rows.size(), 3);
    EXPECT_TRUE(rows[2].value.startsWith(QStringLiteral("first line") + QChar(QChar::LineSeparator)));
    // The bound is on the text held by the row, which shows that the three million letters never
    // reached the widget.
    EXPECT_LT(rows[2].value.size(), 400);
    press(Qt::Key_Escape);
    EXPECT_EQ(runSync(std::move(task)), std::nullopt);
}

TEST_F(EnvelopeImportTest, FailuresAfterTheMessageWasStoredReachTheCaller)
{
    const QString bob = addressOf('b');
    FakeIntake intake{[bob] { return stored(bob, "hi", true); }};
    EnvelopeImportSources sources = intake.sources();
    // The co_return after the throw makes this lambda a coroutine, so the exception is kept in the
    // task and appears when it is awaited. Without it the exception would leave the call itself.
    sources.contacts = []() -> QCoro::Task<QList<Contact>> {
        throw platform::StateError(QStringLiteral("keychain locked"));
        co_return QList<Contact>{};
    };
    auto task = importEnvelope(w->page, QStringLiteral("armor"), keys, false, sources);
    // Unlike a failed intake, which ends in a sheet or in silence, this one is thrown to whoever
    // awaits the import.
    EXPECT_THROW(runSync(std::move(task)), platform::StateError);
    EXPECT_FALSE(sheetShown());
}

TEST_F(EnvelopeImportTest, AContextThatGoesAwayShowsNothingMore)
{
    const QString bob = addressOf('b');
    auto *context = new QWidget(w->page);
    // Deletes the context from inside the intake, so it is already gone when the import gets its
    // answer. Deleting a child also takes it off its parent, so the page does not delete it again.
    FakeIntake intake{[bob, context] {
        delete context;
        return stored(bob, "hi", true);
    }};
    auto task = importEnvelope(context, QStringLiteral("armor"), keys, false, intake.sources());
    EXPECT_EQ(runSync(std::move(task)), std::nullopt);
    EXPECT_FALSE(sheetShown());
    EXPECT_EQ(intake.texts.size(), 1); // it was stored all the same
}

} // namespace
