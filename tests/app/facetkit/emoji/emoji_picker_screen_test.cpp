/*
 * Drives the emoji picker with typed keys, presses and clicks, and checks what it shows, what it
 * records and what its task returns. A test builds a window first, then opens the picker from that
 * window's first page; the answer is written by a wrapping coroutine, and tests wait for its done
 * flag before they read the result. The fixture gives the services a preferences file in a
 * temporary directory and replaces the clock, so the typing pause and the long press run only as a
 * test advances it. Two tests outside the fixture check the column count and the glyphs of joined
 * sequences.
 */
#include "app/facetkit/emoji/emoji_dataset.h"
#include "app/facetkit/emoji/emoji_picker_screen.h"
#include "app/facetkit/emoji/recent_emojis_service.h"
#include "app/facetkit/emoji/skin_tone.h"
#include "app/facetkit/sheets.h"
#include "platform/core/clock.h"
#include "platform/storage/preferences.h"
#include "platform/ui/navigator.h"
#include "platform/ui/text_scale.h"
#include "test_support.h"
#include "ui_state_guard.h"

#include <QFontDatabase>
#include <QGlyphRun>
#include <QLineEdit>
#include <QPointer>
#include <QRawFont>
#include <QTextLayout>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace facetkit;
using platform::ui::Navigator;
using testing_support::waitUntil;

namespace {

EmojiPickerL10n texts()
{
    EmojiPickerL10n l10n;
    l10n.searchHint = QStringLiteral("Search emoji");
    l10n.searchResults = QStringLiteral("Search results");
    l10n.nothingFound = QStringLiteral("Nothing found");
    l10n.skinToneTitle = QStringLiteral("Choose skin tone");
    l10n.cancel = QStringLiteral("Cancel");
    l10n.categoryNames = {{EmojiCategory::recent, QStringLiteral("Recent")},
                          {EmojiCategory::smileys, QStringLiteral("Smileys & people")}};
    return l10n;
}

// A window of the given width whose area is a root navigator with an empty
// first page, as the program's main window has.
struct Window {
    explicit Window(int width)
    {
        auto *layout = new QVBoxLayout(&widget);
        layout->setContentsMargins(0, 0, 0, 0);
        navigator = new Navigator;
        layout->addWidget(navigator);
        page = new QWidget;
        navigator->pushRoute(new platform::ui::Route(platform::ui::RouteKind::page, page));
        widget.resize(width, 700);
        widget.show();
    }
    EmojiPickerScreen *picker() const { return widget.findChild<EmojiPickerScreen *>(); }

    QWidget widget;
    Navigator *navigator;
    QWidget *page; // the first page, where a screen opens the picker from
};

// Runs `task` until it ends, keeping its result.
struct Opened {
    // Starts a second coroutine that awaits the picker's task and writes into this object through
    // a raw pointer, so the object must stay at one address until done. Holding it by unique_ptr,
    // as open() does, keeps that true.
    explicit Opened(QCoro::Task<std::optional<QString>> task)
    {
        // The lambda captures nothing: a coroutine keeps its parameters in its own frame, while
        // captures would be gone with the lambda when the constructor returns.
        auto runner = [](QCoro::Task<std::optional<QString>> t, Opened *self) -> QCoro::Task<void> {
            // The result is written before done, so whoever sees done can read the answer.
            self->result = co_await std::move(t);
            self->done = true;
        };
        running = std::make_unique<QCoro::Task<void>>(runner(std::move(task), this));
    }
    // A picker still open when its test ends is closed and its task run to
    // the end, so the task never outlives the window it awaits.
    ~Opened()
    {
        // close is empty until open() fills it in. Tests declare the Window before the Opened, so
        // this runs while the window still exists.
        if (!done && close) {
            close();
            waitUntil([&] { return done; });
        }
    }
    bool done = false;
    std::optional<QString> result;
    std::function<void()> close;
    // Declared last and so destroyed first, while the members its coroutine writes to still exist.
    std::unique_ptr<QCoro::Task<void>> running;
};

// The grid of search results is listed without a category, so std::nullopt finds it. Null means
// the picker has no such grid, so ask only for a section that is there.
EmojiGrid *gridOf(EmojiPickerScreen *picker, std::optional<EmojiCategory> category)
{
    for (const auto &[c, grid] : picker->grids()) {
        if (c == category)
            return grid;
    }
    return nullptr;
}

// Compares the item's own emoji, not the shown text, so the plain 👍 is still found after a skin
// tone has restyled its cell. Gives -1 when it is absent.
int indexOf(EmojiGrid *grid, const QString &emoji)
{
    for (int i = 0; i < grid->items().size(); ++i) {
        if (grid->items()[i].emoji == emoji)
            return i;
    }
    return -1;
}

class EmojiPickerScreenTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Navigator::setAnimationsEnabled(false);
        platform::Preferences::setInstance(
            std::make_shared<platform::Preferences>(dir.filePath(QStringLiteral("prefs.json"))));
        // Both services are singletons that hold what they loaded. They are dropped once the new
        // store is set, or a list or tone from an earlier test would show up here.
        RecentEmojisService::resetInstance();
        SkinToneService::resetInstance();
        platform::Clock::setInstance(&clock);
        EmojiDataset::instance().ensureLoaded();
    }
    void TearDown() override
    {
        // The clock is a member of the fixture set by raw pointer, so the global pointer must be
        // cleared before the fixture is destroyed.
        platform::Clock::setInstance(nullptr);
        RecentEmojisService::resetInstance();
        SkinToneService::resetInstance();
        platform::Preferences::setInstance(nullptr);
    }

    // Opens the picker in `window` and waits until it shows its sections.
    std::unique_ptr<Opened> open(Window &window)
    {
        auto opened = std::make_unique<Opened>(showEmojiPickerScreen(window.page, texts()));
        EXPECT_TRUE(waitUntil([&] {
            return window.picker() && window.picker()->body() == EmojiPickerScreen::Body::sections;
        }));
        // The QPointer turns null when the picker is deleted, so a late call to close does
        // nothing.
        opened->close = [picker = QPointer<EmojiPickerScreen>(window.picker())] {
            if (picker)
                picker->closeWith(std::nullopt);
        };
        return opened;
    }

    void type(EmojiPickerScreen *picker, const QString &text)
    {
        picker->searchEdit()->setFocus();
        QTest::keyClicks(picker->searchEdit(), text);
    }

    void press(EmojiGrid *grid, int index)
    {
        // No release is sent, so the button stays down while the clock runs towards the long
        // press; the test sends the release itself.
        QTest::mousePress(grid, Qt::LeftButton, Qt::NoModifier, grid->cellRect(index).center());
    }

    testing_support::UiStateGuard uiState;
    QTemporaryDir dir;
    platform::FakeClock clock{1'000'000};
};

TEST(EmojiGridColumns, FollowTheWidthAndTheTextScale)
{
    // At scale 1.0 the first two widths give one column per 50 units: 300 / 50 = 6 and 500 / 50 =
    // 10. A width of 1000 gives 14, not 20, so the count does not keep growing in proportion.
    // Scale 1.4 brings 500 down to 7, as 500 / (50 × 1.4) is about 7.1.
    const struct {
        qreal width;
        qreal scale;
        int columns;
    } cases[] = {{300, 1.0, 6}, {500, 1.0, 10}, {1000, 1.0, 14}, {500, 1.4, 7}};
    for (const auto &c : cases)
        EXPECT_EQ(emojiGridColumns(c.width, c.scale), c.columns) << c.width << " at " << c.scale;
}

// The glyphs a cell draws for `emoji`, each named by the font it comes from.
QStringList drawnGlyphs(const QString &emoji)
{
    QTextLayout layout(emojiDrawnText(emoji), emojiFont(28));
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    QStringList glyphs;
    for (const QGlyphRun &run : layout.glyphRuns()) {
        for (const quint32 glyph : run.glyphIndexes()) {
            // Glyph 0 stands for a character the font has no shape for and is left out. A sequence
            // split into two pieces gives two entries, a joined one gives one.
            if (glyph != 0)
                glyphs << run.rawFont().familyName();
        }
    }
    return glyphs;
}

// A selector inside a sequence (heart on fire, mending heart, the rainbow
// flag, keycaps) used to split it into two drawn pieces that overflowed
// their cell; every such entry of the catalogue is one colour glyph.
TEST(EmojiCells, JoinedSequencesDrawAsOneColourGlyph)
{
    if (!QFontDatabase::hasFamily(QStringLiteral("Noto Color Emoji")))
        GTEST_SKIP() << "the colour emoji font is not installed";
    const QString heartOnFire = QString::fromUtf8("\u2764\uFE0F\u200D\U0001F525");
    EXPECT_EQ(drawnGlyphs(heartOnFire), QStringList{QStringLiteral("Noto Color Emoji")});
    EmojiDataset::instance().ensureLoaded();
    int joined = 0;
    for (const EmojiData &entry : EmojiDataset::instance().all()) {
        // Only a selector with something after it counts. Heart on fire has 5 UTF-16 units with
        // the selector at 1, so it qualifies; a plain heart with a selector has 2, so 1 + 1
        // reaches the end and it is passed over.
        const qsizetype selector = entry.emoji.indexOf(QChar(0xFE0F));
        if (selector < 0 || selector + 1 >= entry.emoji.size())
            continue;
        ++joined;
        EXPECT_EQ(drawnGlyphs(entry.emoji), QStringList{QStringLiteral("Noto Color Emoji")}) << entry.name.toStdString();
    }
    // Keeps the test from passing when the loop has found next to nothing to check.
    EXPECT_GT(joined, 20);
}

TEST_F(EmojiPickerScreenTest, AFullPageBelowTheBreakpointWithColumnsByItsWidth)
{
    Window window(500);
    auto opened = open(window);
    EmojiPickerScreen *picker = window.picker();
    EXPECT_EQ(platform::ui::Route::of(picker)->kind(), platform::ui::RouteKind::page);
    EXPECT_EQ(gridOf(picker, EmojiCategory::smileys)->columns(), 10);
    platform::ui::TextScale::setFactor(&window.widget, 1.4);
    EXPECT_TRUE(waitUntil([&] { return gridOf(picker, EmojiCategory::smileys)->columns() == 7; }));
    // No recent emoji yet: no recent section, eight catalogue sections.
    EXPECT_EQ(picker->availableCategories().size(), 8);
    EXPECT_EQ(picker->availableCategories().front(), EmojiCategory::smileys);
}

TEST_F(EmojiPickerScreenTest, TypingFiltersOnceAfterThePause)
{
    Window window(1000);
    auto opened = open(window);
    EmojiPickerScreen *picker = window.picker();
    QSignalSpy filtered(picker, &EmojiPickerScreen::queryChanged);

    // Keys come 100 ms apart, less than the 120 ms pause, so each starts the wait afresh. Counted
    // from the first key alone, the pause would end inside this loop and the count below would not
    // be 0.
    for (QChar c : QStringLiteral("smile")) {
        type(picker, c);
        clock.advance(std::chrono::milliseconds(100));
    }
    EXPECT_EQ(filtered.count(), 0);
    EXPECT_EQ(picker->body(), EmojiPickerScreen::Body::sections);
    // The last letter is already 100 ms old; 20 more make 120, and one query goes out for the
    // whole word.
    clock.advance(std::chrono::milliseconds(20));
    ASSERT_EQ(filtered.count(), 1);
    EXPECT_EQ(picker->query(), QStringLiteral("smile"));
    EXPECT_EQ(picker->body(), EmojiPickerScreen::Body::results);
    EXPECT_FALSE(gridOf(picker, std::nullopt)->items().isEmpty());

    // Spaces alone count as no query, so the sections come back.
    picker->searchEdit()->setText(QStringLiteral("   "));
    clock.advance(std::chrono::milliseconds(120));
    EXPECT_EQ(picker->body(), EmojiPickerScreen::Body::sections);
    picker->searchEdit()->setText(QStringLiteral("qqqzzzxxx"));
    clock.advance(std::chrono::milliseconds(120));
    EXPECT_EQ(picker->body(), EmojiPickerScreen::Body::nothingFound);
}

TEST_F(EmojiPickerScreenTest, APickIsRecordedAndClosesWithTheEmoji)
{
    Window window(500);
    auto opened = open(window);
    EmojiGrid *smileys = gridOf(window.picker(), EmojiCategory::smileys);
    const int grin = indexOf(smileys, QStringLiteral("😀"));
    // The fake clock stands still between press and release, so this is a tap and never a long
    // press.
    QTest::mouseClick(smileys, Qt::LeftButton, Qt::NoModifier, smileys->cellRect(grin).center());
    ASSERT_TRUE(waitUntil([&] { return opened->done; }));
    EXPECT_EQ(opened->result, QStringLiteral("😀"));
    EXPECT_EQ(RecentEmojisService::instance().recents(), QStringList{"😀"});
}

TEST_F(EmojiPickerScreenTest, CloseButtonAndEscapeGiveNothing)
{
    for (bool escape : {false, true}) {
        Window window(escape ? 1000 : 500);
        auto opened = open(window);
        EmojiPickerScreen *picker = window.picker();
        if (escape) {
            // Nothing in this test sets the focus, so the wait also checks that the search field
            // gets it unasked.
            ASSERT_TRUE(waitUntil([&] { return picker->searchEdit()->hasFocus(); }));
            QTest::keyClick(picker->searchEdit(), Qt::Key_Escape);
        } else {
            picker->closeButton()->click();
        }
        ASSERT_TRUE(waitUntil([&] { return opened->done; })) << escape;
        EXPECT_EQ(opened->result, std::nullopt);
    }
    EXPECT_TRUE(RecentEmojisService::instance().recents().isEmpty());
}

TEST_F(EmojiPickerScreenTest, ALongPressOffersTonesThatRestyleEveryOpenPicker)
{
    Window first(1000);
    Window second(500);
    auto openedFirst = open(first);
    auto openedSecond = open(second);
    EmojiGrid *grid = gridOf(first.picker(), EmojiCategory::smileys);
    const int thumbs = indexOf(grid, QStringLiteral("👍"));
    ASSERT_GE(thumbs, 0);
    EXPECT_EQ(grid->shownText(thumbs), QStringLiteral("👍"));

    // A press shorter than the long press is a tap-in-waiting, not a sheet.
    press(grid, thumbs);
    // The threshold is 500 ms: at 499 there is no tone row, one more brings it.
    clock.advance(std::chrono::milliseconds(499));
    EXPECT_EQ(first.widget.findChild<SkinToneRow *>(), nullptr);
    clock.advance(std::chrono::milliseconds(1));
    ASSERT_TRUE(waitUntil([&] { return first.widget.findChild<SkinToneRow *>() != nullptr; }));
    // This press has already opened the tones, so its release must not pick the emoji as well.
    QTest::mouseRelease(grid, Qt::LeftButton, Qt::NoModifier, grid->cellRect(thumbs).center());
    EXPECT_FALSE(openedFirst->done);

    SkinToneRow *row = first.widget.findChild<SkinToneRow *>();
    // The plain emoji and five tones. The first is marked because no tone is set yet; index 3
    // gives medium.
    ASSERT_EQ(row->cells().size(), 6);
    EXPECT_TRUE(row->cells()[0]->isMarked());
    EXPECT_EQ(row->cells()[3]->text(), QStringLiteral("👍🏽"));
    row->cells()[3]->click();

    ASSERT_TRUE(waitUntil([&] { return openedFirst->done; }));
    EXPECT_EQ(openedFirst->result, QStringLiteral("👍🏽"));
    EXPECT_EQ(SkinToneService::instance().tone(), SkinTone::medium);
    // The second picker got no input, so its new look comes from the shared tone alone. 😀 takes no
    // tone and stays as it was.
    EmojiGrid *other = gridOf(second.picker(), EmojiCategory::smileys);
    EXPECT_EQ(other->shownText(indexOf(other, QStringLiteral("👍"))), QStringLiteral("👍🏽"));
    EXPECT_EQ(other->shownText(indexOf(other, QStringLiteral("😀"))), QStringLiteral("😀"));
    second.picker()->closeWith(std::nullopt);
}

TEST_F(EmojiPickerScreenTest, RecentEmojiShowAsPickedWithoutLongPress)
{
    platform::Preferences::instance().setStringList(RecentEmojisService::preferenceKey(), {"👍", "🫠x"});
    platform::Preferences::instance().setString(SkinToneService::preferenceKey(), QStringLiteral("dark"));
    Window window(500);
    auto opened = open(window);
    EmojiPickerScreen *picker = window.picker();
    EXPECT_EQ(picker->availableCategories().front(), EmojiCategory::recent);
    EmojiGrid *recent = gridOf(picker, EmojiCategory::recent);
    ASSERT_EQ(recent->items().size(), 2);
    // A recent emoji shows as it was stored, here without a tone, although the tone in force is
    // dark. The same emoji in its catalogue section does take dark.
    EXPECT_EQ(recent->shownText(0), QStringLiteral("👍"));
    EXPECT_EQ(recent->items()[0].name, QStringLiteral("Thumbs Up"));
    // Not in the catalogue: its own text is its name.
    EXPECT_EQ(recent->items()[1].name, QStringLiteral("🫠x"));
    EmojiGrid *smileys = gridOf(picker, EmojiCategory::smileys);
    EXPECT_EQ(smileys->shownText(indexOf(smileys, QStringLiteral("👍"))), QStringLiteral("👍🏿"));

    QSignalSpy asked(recent, &EmojiGrid::toneRequested);
    press(recent, 0);
    // Well past the 500 ms threshold, yet a recent emoji asks for no tones, and the release that
    // follows still picks it.
    clock.advance(std::chrono::milliseconds(600));
    EXPECT_EQ(asked.count(), 0);
    QTest::mouseRelease(recent, Qt::LeftButton, Qt::NoModifier, recent->cellRect(0).center());
    ASSERT_TRUE(waitUntil([&] { return opened->done; }));
    EXPECT_EQ(opened->result, QStringLiteral("👍"));
}

} // namespace
