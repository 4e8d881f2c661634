/*
 * Tests the parts a chat screen is built from, each alone in a small window: the header, the
 * message area, the composer panel, the text scale and the rules that choose a mode or a move. The
 * header and the composer are driven by state pushed in from outside and report back through
 * callbacks or a signal, so the tests set a state, let the layout settle and read the widgets.
 */
#include "app/ui/chat/conversation/chat_screen_frame.h"

#include "app/facetkit/bars.h"
#include "app/facetkit/chat_composer.h"
#include "app/facetkit/search_field.h"
#include "app/facetkit/text_scale.h"
#include "app/facetkit/voice_recording_overlay.h"
#include "app/ui/chat/intake/file_drop_target.h"
#include "app/ui/shared/settings_scope.h"
#include "app/ui/shared/shared_test_support.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <gtest/gtest.h>

using corvane::ChatAppBar;
using corvane::ChatBarMode;
using corvane::ChatBarState;
using testing_support::waitUntil;

namespace {

TEST(ChatFrame, TheStripWaitsForTheContactsAndNeverShowsInNotes)
{
    struct Case {
        bool notes, loaded, contact, shown;
    };
    // Only a loaded chat with a non-contact that is not Notes shows the strip. The first row
    // matters most: before the contacts are loaded, "not a contact" is not yet known to be true.
    const Case cases[] = {
        {false, false, false, false}, {false, true, false, true}, {false, true, true, false},
        {true, true, false, false},   {true, false, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.notes << c.loaded << c.contact);
        EXPECT_EQ(corvane::showAddContactStrip(c.notes, c.loaded, c.contact), c.shown);
    }
    // Selecting wins when a search is open as well.
    EXPECT_EQ(corvane::chatBarMode(true, true), ChatBarMode::selecting);
    EXPECT_EQ(corvane::chatBarMode(false, true), ChatBarMode::searching);
    EXPECT_EQ(corvane::chatBarMode(false, false), ChatBarMode::normal);
}

TEST(ChatFrame, ThePageMovesIntoThePaneOnceAtTwoPanes)
{
    // The arguments are, in order: already in the pane, a pane to move to, and two panes showing.
    corvane::PaneMigration migration;
    EXPECT_FALSE(migration.shouldSchedule(false, true, false)); // narrow
    EXPECT_FALSE(migration.shouldSchedule(true, true, true));   // already in the pane
    EXPECT_FALSE(migration.shouldSchedule(false, false, true)); // nowhere to go
    // The three refusals above did not use up the single move. This call does, so the same
    // arguments give false on the next line.
    EXPECT_TRUE(migration.shouldSchedule(false, true, true));
    EXPECT_FALSE(migration.shouldSchedule(false, true, true));
    EXPECT_TRUE(migration.scheduled());
}

TEST(ChatFrame, TheHeaderShowsEachModeWithItsWaitingControlsDisabled)
{
    shared_test::Window w;
    int searches = 0;
    int closes = 0;
    // Only the two search callbacks are given. The title, the more button and the add-contact
    // button have none, and are expected to be shown but inactive.
    auto *bar = new ChatAppBar({.openSearch = [&] { ++searches; }, .closeSearch = [&] { ++closes; }});
    w.page->layout()->addWidget(bar);
    ChatBarState state;
    state.title = QStringLiteral("Alice");
    state.peer = QStringLiteral("cv1peer");
    bar->setState(state);
    w.settle();
    ASSERT_TRUE(bar->titleControl());
    EXPECT_EQ(bar->titleControl()->title(), QStringLiteral("Alice"));
    EXPECT_FALSE(bar->titleControl()->isInteractive());
    EXPECT_FALSE(bar->moreButton()->isEnabled());
    EXPECT_FALSE(bar->addContactButton());
    bar->searchButton()->click();
    EXPECT_EQ(searches, 1);

    state.showStrip = true;
    bar->setState(state);
    ASSERT_TRUE(bar->addContactButton());
    EXPECT_EQ(bar->addContactButton()->text(), QStringLiteral("Add to contacts"));
    EXPECT_FALSE(bar->addContactButton()->isEnabled());

    state.mode = ChatBarMode::searching;
    // Set while the header is still in normal mode: the search field exists in every mode, so its
    // text can be checked again after the switches.
    bar->searchEdit()->setText(QStringLiteral("abc"));
    bar->setState(state);
    w.settle();
    EXPECT_FALSE(bar->titleControl());
    EXPECT_TRUE(bar->searchField()->isVisible());
    EXPECT_TRUE(waitUntil([&] { return bar->searchEdit()->hasFocus(); }));
    // Looked up after the switch, since currentBar() depends on the mode.
    auto *close = bar->currentBar()->findChild<QAbstractButton *>(QStringLiteral("chatSearchClose"));
    ASSERT_TRUE(close);
    close->click();
    EXPECT_EQ(closes, 1);

    state.mode = ChatBarMode::selecting;
    state.selectedCount = 2;
    bar->setState(state);
    w.settle();
    auto *screenBar = qobject_cast<facetkit::ScreenBar *>(bar->currentBar());
    ASSERT_TRUE(screenBar);
    EXPECT_EQ(screenBar->title(), QStringLiteral("Selected: 2"));
    EXPECT_FALSE(bar->searchField()->isVisible());

    // Back to search: the query survived the other modes.
    state.mode = ChatBarMode::searching;
    bar->setState(state);
    EXPECT_EQ(bar->searchEdit()->text(), QStringLiteral("abc"));
}

TEST(ChatFrame, TheAccessoryRowGrowsOverTheBottomOfTheList)
{
    shared_test::Window w;
    auto *area = new corvane::ChatMessageArea;
    // Leaves ample room for the 40-pixel row, so its final height is not cut short.
    area->setMinimumHeight(300);
    w.page->layout()->addWidget(area);
    auto *list = new QWidget;
    area->setList(list);
    w.settle();
    auto *row = new QWidget;
    row->setFixedHeight(40);
    area->setAccessory(row);
    // Animated, not at once.
    EXPECT_LT(area->accessoryHeight(), 40);
    EXPECT_TRUE(waitUntil([&] { return area->accessoryHeight() == 40; }));
    // The row is fixed to the bottom edge and the list still fills the whole area, so the row
    // covers the list's end and does not shrink it.
    EXPECT_EQ(row->geometry().bottom(), area->rect().bottom());
    EXPECT_EQ(list->geometry(), area->rect());
    area->setAccessory(nullptr);
    // Removing the row brings the height back to 0, again polled because it may take time.
    EXPECT_TRUE(waitUntil([&] { return area->accessoryHeight() == 0; }));
}

TEST(ChatFrame, APressOnTheBodyTakesTheFocusAway)
{
    shared_test::Window w;
    auto *frame = new corvane::ChatScreenFrame({}, {});
    w.page->layout()->addWidget(frame);
    auto *composer = new corvane::ChatComposerPanel;
    frame->body()->setBottom(composer);
    w.settle();
    w.window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.window.get()));
    // The composer needs the focus first; otherwise the check after the click would pass without
    // proving anything.
    composer->focusComposer();
    ASSERT_TRUE(waitUntil([&] { return composer->composer()->field()->hasFocus(); }));
    QTest::mouseClick(frame->messageArea(), Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_TRUE(waitUntil([&] { return !composer->composer()->field()->hasFocus(); }));
    // The drop target lets everything through to the body.
    EXPECT_EQ(frame->dropTarget()->child(), frame->body());
    EXPECT_EQ(frame->dropTarget()->hint(), QStringLiteral("Drop to attach the file"));
}

TEST(ChatFrame, TheChatTextSizeFollowsTheRootSettings)
{
    shared_test::Window w;
    auto *scope = new corvane::CorvaneSettingsScope(w.window.get());
    scope->load({.textScale = 1.2, .chatTextScale = 1.4, .chatTextScaleOn = false});
    auto *frame = new corvane::ChatScreenFrame({}, {});
    w.page->layout()->addWidget(frame);
    w.settle();
    // With the chat scale switched off, its 1.4 is ignored and the chat keeps the interface size,
    // a ratio of 1.
    EXPECT_DOUBLE_EQ(frame->textScaleArea()->ratio(), 1.0);
    scope->load({.textScale = 1.2, .chatTextScale = 1.4, .chatTextScaleOn = true});
    // The ratio is relative to the interface scale: 1.4 / 1.2 is about 1.167, and 1.2 times that
    // gives the wanted 1.4. Using 1.4 directly would enlarge the chat text to 1.68.
    EXPECT_NEAR(frame->textScaleArea()->ratio(), 1.4 / 1.2, 1e-9);
}

TEST(ChatFrame, TheTitleKeepsItsWholeTextWhenTheTextScaleGrows)
{
    shared_test::Window w;
    auto *bar = new ChatAppBar({});
    w.page->layout()->addWidget(bar);
    ChatBarState state;
    state.title = QStringLiteral("Notes");
    state.isNotes = true;
    bar->setState(state);
    w.settle();
    // Grows the scale and then returns to 1.0, so the label has to be measured again in both
    // directions. The title control is fetched anew in each pass in case the bar replaced it.
    for (const qreal scale : {1.4, 1.0}) {
        facetkit::applyInterfaceTextScale(w.window.get(), scale);
        w.settle();
        corvane::ChatTitleControl *title = bar->titleControl();
        ASSERT_TRUE(title);
        auto *label = title->findChild<QLabel *>();
        ASSERT_TRUE(label);
        // A label at least as wide as its text has no need to cut it off.
        EXPECT_GE(label->width(), label->fontMetrics().horizontalAdvance(QStringLiteral("Notes"))) << scale;
    }
}

TEST(ChatFrame, TheComposerFollowsItsTextTheSendAndTheEdit)
{
    shared_test::Window w;
    auto *panel = new corvane::ChatComposerPanel;
    w.page->layout()->addWidget(panel);
    facetkit::ChatComposer *composer = panel->composer();
    EXPECT_FALSE(composer->canSend());
    EXPECT_FALSE(composer->emojiButton()->isEnabled());
    EXPECT_FALSE(composer->attachButton()->isEnabled());
    EXPECT_FALSE(composer->actionButton());
    int changes = 0;
    QObject::connect(panel, &corvane::ChatComposerPanel::composerChanged, [&] { ++changes; });
    // Spaces and a line break alone do not count as something to send.
    panel->setText(QStringLiteral("  \n "));
    EXPECT_FALSE(composer->canSend());
    panel->setText(QStringLiteral("hello"));
    EXPECT_TRUE(composer->canSend());
    // Only a lower bound, as the number of signals for one change of text is not fixed here.
    EXPECT_GT(changes, 0);
    // The cursor lands after the five letters of "hello", ready for more typing.
    EXPECT_EQ(composer->field()->textCursor().position(), 5);
    panel->setSending(true);
    // The text is still there, so it is the running send that blocks a second one.
    EXPECT_FALSE(composer->canSend());
    EXPECT_TRUE(composer->isBusy());
    panel->setSending(false);

    int cancels = 0;
    panel->setEditing(true, [&] { ++cancels; });
    ASSERT_TRUE(composer->header());
    auto *banner = qobject_cast<corvane::ChatEditBanner *>(composer->header());
    ASSERT_TRUE(banner);
    banner->cancelButton()->click();
    EXPECT_EQ(cancels, 1);
    // Ending the edit needs no callback and takes the banner away with it.
    panel->setEditing(false);
    EXPECT_FALSE(composer->header());
}

} // namespace
