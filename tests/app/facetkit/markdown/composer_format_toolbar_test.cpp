/*
 * Drives the formatting toolbar the way a user would, with mouse clicks on its chips and keys in
 * the fields, then reads the result back from the composer's text controller, the clipboard and
 * the focus. The fixture puts composer and toolbar on one page inside a navigator, and both work
 * on the same controller, so a test sets a value there, presses a chip and compares text and
 * selection. The link tests also look up the sheet under the window and fill it in. Focus checks
 * depend on the window being active, which SetUp waits for.
 */
#include "app/facetkit/action_chip.h"
#include "app/facetkit/chat_composer.h"
#include "app/facetkit/voice_recording_overlay.h"
#include "app/facetkit/markdown/composer_format_toolbar.h"
#include "app/facetkit/markdown/link_prompt_sheet.h"
#include "app/facetkit/sheet_blocks.h"
#include "platform/ui/navigator.h"
#include "platform/ui/text_controller.h"
#include "test_support.h"
#include "ui_state_guard.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using facetkit::AppActionChip;
using facetkit::ChatComposer;
using facetkit::ComposerFormatToolbar;
using facetkit::LinkPromptSheet;
using platform::ui::Navigator;
using platform::ui::Route;
using platform::ui::RouteKind;
using platform::ui::TextSelection;
using Chip = facetkit::ComposerFormatToolbar::Chip;
using testing_support::runSync;
using testing_support::waitUntil;

namespace {

// The linkUrlInvalid text appears again, word for word, in the link sheet test as the expected
// error, so the two must change together.
facetkit::MarkdownComposerL10n texts()
{
    facetkit::MarkdownComposerL10n l10n;
    l10n.bold = "Bold";
    l10n.link = "Link";
    l10n.linkInsertTitle = "Insert link";
    l10n.linkLabelHint = "Link text";
    l10n.linkUrlHint = "URL";
    l10n.linkUrlInvalid = "Doesn't look like a link";
    return l10n;
}

// A chat page with a composer and, above it, the toolbar on its field.
class ComposerFormatToolbarTest : public ::testing::Test {
protected:
    // A failed ASSERT here makes gtest skip the test body, so no test runs on a window that never
    // became active.
    void SetUp() override
    {
        Navigator::setAnimationsEnabled(false);
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        navigator = new Navigator;
        layout->addWidget(navigator);
        auto *page = new QWidget;
        auto *pageLayout = new QVBoxLayout(page);
        pageLayout->addStretch(1);
        composer = new ChatComposer;
        // The toolbar takes the composer's controller, so the composer has to exist first.
        toolbar = new ComposerFormatToolbar(composer->controller(), texts(), {}, {}, {});
        pageLayout->addWidget(toolbar);
        pageLayout->addWidget(composer);
        navigator->pushRoute(new Route(RouteKind::page, page));
        window.resize(800, 600);
        window.show();
        window.activateWindow();
        // hasFocus() is true only inside the active window, so activation is awaited before the
        // field asks for the focus.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        QCoreApplication::processEvents();
        composer->field()->setFocus();
        ASSERT_TRUE(waitUntil([&] { return composer->field()->hasFocus(); }));
    }
    // The clipboard belongs to the whole application, so it is emptied to keep one test's text
    // from reaching the next.
    void TearDown() override { QApplication::clipboard()->clear(); }

    platform::ui::TextController &controller() { return *composer->controller(); }
    void press(Chip chip) { QTest::mouseClick(toolbar->chip(chip), Qt::LeftButton); }

    // Declared before the window, so it is constructed first and destroyed last, after the window
    // and its child widgets.
    testing_support::UiStateGuard guard;
    QWidget window;
    Navigator *navigator = nullptr;
    // Plain pointers that own nothing: the layouts give these widgets their parents. A test that
    // deletes one must reset its pointer.
    ChatComposer *composer = nullptr;
    ComposerFormatToolbar *toolbar = nullptr;
};

TEST_F(ComposerFormatToolbarTest, ARangeThatCollapsedIsStillFormattedAndTheFieldKeepsTheFocus)
{
    // The range 1 to 2 holds "b". Collapsing the selection to 3 must not lose it, because the bold
    // press below still wraps "b" and leaves the caret behind the closing marker, at 1 + 2 + 1 + 2
    // = 6.
    controller().setValue({"abc", TextSelection::range(1, 2)});
    controller().setSelection(TextSelection::collapsed(3));
    ASSERT_TRUE(toolbar->lastSelection());
    // A chip that accepted focus would take it from the field on every click.
    for (const Chip chip : {Chip::cut, Chip::bold, Chip::link, Chip::table, Chip::convertLayout})
        EXPECT_EQ(toolbar->chip(chip)->focusPolicy(), Qt::NoFocus);

    press(Chip::bold);
    EXPECT_EQ(controller().value().text, "a**b**c");
    EXPECT_EQ(controller().selection(), TextSelection::collapsed(6));
    EXPECT_TRUE(composer->field()->hasFocus());

    // A remembered range the text no longer holds is left alone.
    controller().setValue({"abcdef", TextSelection::range(2, 6)});
    // The remembered range 2 to 6 ends past this two-character text, so bold falls back to the
    // caret at 2 and inserts an empty pair of markers there.
    controller().setValue({"ab", TextSelection::collapsed(2)});
    press(Chip::bold);
    EXPECT_EQ(controller().value().text, "ab****");
}

// The host drops the toolbar when a selection collapses; the field it
// proxied must keep the focus, or the next keys typed go nowhere.
TEST_F(ComposerFormatToolbarTest, DroppingTheToolbarLeavesTheFieldItsFocus)
{
    controller().setValue({"abc", TextSelection::range(0, 2)});
    toolbar->deleteLater();
    // deleteLater() only posts an event. Sending the deferred deletes here destroys the toolbar
    // before the focus is checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    toolbar = nullptr;
    EXPECT_TRUE(composer->field()->hasFocus());
    // The key replaces the selected "ab", which shows that the selection survived as well as the
    // focus.
    QTest::keyClick(composer->field(), Qt::Key_X);
    EXPECT_EQ(controller().value().text, "xc");
}

TEST_F(ComposerFormatToolbarTest, TheClipboardCarriesPlainTextOnly)
{
    // The clipboard offers both formats, and the paste must take the plain one. It takes ownership
    // of the object, so nothing deletes it here.
    auto *mime = new QMimeData;
    mime->setHtml("<b>rich</b>");
    mime->setText("plain");
    QApplication::clipboard()->setMimeData(mime);
    controller().setValue({"ab", TextSelection::collapsed(1)});
    press(Chip::paste);
    EXPECT_EQ(controller().value().text, "aplainb");
    // The caret was at 1 and moves behind the five pasted characters.
    EXPECT_EQ(controller().selection(), TextSelection::collapsed(6));

    // Copy and cut without a range leave text and clipboard alone.
    QApplication::clipboard()->setText("kept");
    press(Chip::copy);
    press(Chip::cut);
    EXPECT_EQ(QApplication::clipboard()->text(), "kept");
    EXPECT_EQ(controller().value().text, "aplainb");

    controller().setValue({"aplainb", TextSelection::range(1, 6)});
    press(Chip::cut);
    EXPECT_EQ(QApplication::clipboard()->text(), "plain");
    EXPECT_FALSE(QApplication::clipboard()->mimeData()->hasHtml());
    EXPECT_EQ(controller().value(), (platform::ui::TextValue{"ab", TextSelection::collapsed(1)}));

    QApplication::clipboard()->clear();
    press(Chip::paste);
    EXPECT_EQ(controller().value().text, "ab");
}

TEST_F(ComposerFormatToolbarTest, TheLinkSheetFocusesTheRightFieldAndRefusesBadAddresses)
{
    controller().setValue({"see site now", TextSelection::range(4, 8)});
    press(Chip::link);
    // Looked up anew on each poll, since the sheet may appear only after some turns of the event
    // loop.
    LinkPromptSheet *sheet = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        sheet = window.findChild<LinkPromptSheet *>();
        return sheet && sheet->urlField()->hasFocus();
    }));
    // The selected range 4 to 8 has filled in the label, so only the address is left to type and
    // it gets the focus.
    EXPECT_EQ(sheet->labelField()->text(), "site");

    // Empty: the mark and the error look, no message; not a link: the
    // message. Both keep the sheet open with the focus in the address.
    sheet->submit();
    // The error is optional: unset means no error, while set but empty means the error look
    // without a message.
    ASSERT_TRUE(sheet->error());
    EXPECT_TRUE(sheet->error()->isEmpty());
    EXPECT_TRUE(sheet->requiredMarkShown());
    EXPECT_TRUE(sheet->errorLabel()->isHidden());
    for (const char *bad : {"not a link", "abc"}) {
        sheet->urlField()->setText(bad);
        EXPECT_FALSE(sheet->error()); // typing clears it
        QTest::keyClick(sheet->urlField(), Qt::Key_Return);
        EXPECT_EQ(sheet->error(), std::optional<QString>("Doesn't look like a link"));
        EXPECT_FALSE(sheet->errorLabel()->isHidden());
        EXPECT_TRUE(sheet->urlField()->hasFocus());
    }
    sheet->urlField()->setText("ab.cd");
    sheet->titleBar()->confirmButton()->click();
    ASSERT_TRUE(waitUntil([&] { return controller().value().text == "see [site](ab.cd) now"; }));
    // "see " is 4 characters and "[site](ab.cd)" is 13, so the caret right behind the link is at
    // 17.
    EXPECT_EQ(controller().selection(), TextSelection::collapsed(17));

    // Without a range the link text comes first.
    controller().setValue({"x", TextSelection::collapsed(1)});
    // Called directly rather than through the chip, so that the returned task can be held and run
    // to its end once the sheet is closed.
    auto prompt = facetkit::promptInsertLink(toolbar, composer->controller(), texts());
    ASSERT_TRUE(waitUntil([&] {
        const auto sheets = window.findChildren<LinkPromptSheet *>();
        // More than one sheet may be found, so the new one is told apart by its focused label
        // field.
        for (LinkPromptSheet *open : sheets) {
            if (open->labelField()->hasFocus())
                sheet = open;
        }
        return sheet && sheet->labelField()->hasFocus();
    }));
    // Return in the label moves on to the address instead of submitting.
    QTest::keyClick(sheet->labelField(), Qt::Key_Return);
    EXPECT_TRUE(sheet->urlField()->hasFocus());
    // Closing it inserts nothing.
    sheet->titleBar()->closeButton()->click();
    runSync(std::move(prompt));
    EXPECT_EQ(controller().value().text, "x");
}

} // namespace
