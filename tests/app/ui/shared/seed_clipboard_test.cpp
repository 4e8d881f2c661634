/*
 * Follows a seed phrase on the clipboard from the copy to its wipe after a minute, unless other
 * text has replaced it by then. The tests advance the fixture's clock by hand, so the timers fire
 * without real waiting. The pending state belongs to the process, not to a page, which is why
 * teardown ends with a wipe.
 */
#include "app/ui/shared/seed_clipboard.h"

#include "app/ui/onboarding/onboarding_test_support.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include <chrono>

using corvane::copySeedToClipboard;
using corvane::seedClipboardPending;
using corvane::wipeSeedClipboardIfPending;
using namespace std::chrono_literals;

namespace {

using platform::ui::Route;

const QString kPhrase = QStringLiteral("abandon ability able about above absent absorb abstract absurd abuse access "
                                       "accident");

// Counts how often the clipboard's content is asked for.
class CountingMimeData : public QMimeData {
public:
    // Mutable because retrieveData is const.
    mutable int reads = 0;

protected:
    QVariant retrieveData(const QString &type, QMetaType preferred) const override
    {
        // QMimeData's own accessors, such as text() and data(), fetch through this method, so a
        // read is counted whichever of them is used.
        ++reads;
        return QMimeData::retrieveData(type, preferred);
    }
};

class SeedClipboardTest : public onboarding_test::OnboardingTest {
protected:
    void SetUp() override
    {
        OnboardingTest::SetUp();
        page = new QWidget;
        showPage(page);
    }
    void TearDown() override
    {
        // Drops a phrase the test left pending before the fixture itself is torn down, so it
        // cannot carry over into the next test.
        wipeSeedClipboardIfPending();
        OnboardingTest::TearDown();
    }
    static QString clipboardText(QClipboard::Mode mode = QClipboard::Clipboard)
    {
        return QGuiApplication::clipboard()->text(mode);
    }

    QWidget *page = nullptr;
};

TEST_F(SeedClipboardTest, TheCopyIsMarkedSecretAndWipedAfterAMinute)
{
    copySeedToClipboard(page, kPhrase);
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    ASSERT_TRUE(data);
    EXPECT_EQ(data->text(), kPhrase);
    EXPECT_EQ(data->data(QStringLiteral("x-kde-passwordManagerHint")), QByteArrayLiteral("secret"));
    EXPECT_TRUE(seedClipboardPending());

    // Tested on both sides of the limit: still there at 59 s, gone at 60 s.
    clock.advance(59s);
    EXPECT_EQ(clipboardText(), kPhrase);
    clock.advance(1s);
    EXPECT_EQ(clipboardText(), QString());
    EXPECT_FALSE(seedClipboardPending());
    EXPECT_EQ(clock.pendingTimers(), 0);
}

TEST_F(SeedClipboardTest, ASecondCopyMovesTheWipe)
{
    // The copy at 0 s would be wiped at 60 s; the one at 30 s moves that to 90 s. The text is
    // checked at 60, 89 and 90 s.
    copySeedToClipboard(page, kPhrase);
    clock.advance(30s);
    copySeedToClipboard(page, kPhrase);
    // The first minute would end here: its timer was dropped.
    clock.advance(30s);
    EXPECT_EQ(clipboardText(), kPhrase);
    clock.advance(29s);
    EXPECT_EQ(clipboardText(), kPhrase);
    clock.advance(1s);
    EXPECT_EQ(clipboardText(), QString());
}

TEST_F(SeedClipboardTest, TextCopiedSinceIsLeftAlone)
{
    copySeedToClipboard(page, kPhrase);
    QGuiApplication::clipboard()->setText(QStringLiteral("something else"));
    // When the minute ends the content no longer equals the phrase, so it stays, yet the pending
    // state ends all the same.
    clock.advance(60s);
    EXPECT_EQ(clipboardText(), QStringLiteral("something else"));
    EXPECT_FALSE(seedClipboardPending());

    // A phrase that only contains the pending one is not it either.
    copySeedToClipboard(page, kPhrase);
    // One trailing space makes it a different text; a prefix or trimmed comparison would wipe it.
    QGuiApplication::clipboard()->setText(kPhrase + QLatin1Char(' '));
    wipeSeedClipboardIfPending();
    EXPECT_EQ(clipboardText(), kPhrase + QLatin1Char(' '));
}

TEST_F(SeedClipboardTest, AnEarlyWipeClearsAtOnceAndStopsTheTimer)
{
    copySeedToClipboard(page, kPhrase);
    // The toast runs timers of its own on the same clock.
    const int withWipe = clock.pendingTimers();
    wipeSeedClipboardIfPending();
    EXPECT_EQ(clipboardText(), QString());
    EXPECT_EQ(clock.pendingTimers(), withWipe - 1);
    // The timer would find nothing to do; what is copied later stays.
    QGuiApplication::clipboard()->setText(QStringLiteral("later"));
    clock.advance(60s);
    EXPECT_EQ(clipboardText(), QStringLiteral("later"));
}

TEST_F(SeedClipboardTest, ClosingTheWindowWipesBeforeItGoes)
{
    copySeedToClipboard(page, kPhrase);
    // The clock is not advanced, so only the close can have emptied the clipboard.
    window->close();
    EXPECT_EQ(clipboardText(), QString());
    EXPECT_FALSE(seedClipboardPending());
}

TEST_F(SeedClipboardTest, NothingPendingReadsNothing)
{
    auto *data = new CountingMimeData;
    data->setText(kPhrase);
    // The clipboard takes ownership; the pointer stays usable as long as this remains its content.
    QGuiApplication::clipboard()->setMimeData(data);
    // Counted after the data is set, to leave out reads made while setting it.
    const int before = data->reads;
    // The clipboard holds the very phrase, but not through copySeedToClipboard, so the wipe has to
    // stop before it looks at the content.
    wipeSeedClipboardIfPending();
    EXPECT_EQ(data->reads, before);
    EXPECT_EQ(clipboardText(), kPhrase);
}

TEST_F(SeedClipboardTest, ThePrimarySelectionIsWipedWhereThePlatformHasOne)
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    if (!clipboard->supportsSelection())
        GTEST_SKIP() << "this platform has no primary selection";
    copySeedToClipboard(page, kPhrase);
    // Filled by hand, as marking the text with the mouse would do. Both places must be empty after
    // one wipe.
    clipboard->setText(kPhrase, QClipboard::Selection);
    wipeSeedClipboardIfPending();
    EXPECT_EQ(clipboardText(QClipboard::Selection), QString());
    EXPECT_EQ(clipboardText(), QString());
}

} // namespace
