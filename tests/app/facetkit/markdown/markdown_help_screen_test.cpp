/*
 * Shows the formatting help screen with English texts and checks its cards against a fixed list of
 * titles and against the examples from markdownHelpExamples(). Each card pairs a source to copy
 * with a rendered preview, and the link card gets extra checks that its preview cannot be
 * activated. Cards are addressed by index, so their order is part of what is tested.
 */
#include "app/facetkit/markdown/markdown_help_screen.h"
#include "app/facetkit/markdown/message_text_view.h"
#include "ui_state_guard.h"

#include <QLabel>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>
#include <gtest/gtest.h>

using facetkit::MarkdownComposerL10n;
using facetkit::MarkdownHelpScreen;
using facetkit::MessageTextView;

namespace {

// These names also end up inside the examples: "Bold" gives the source "**Bold**", so changing one
// here changes the expected sources below.
MarkdownComposerL10n texts()
{
    MarkdownComposerL10n l10n;
    l10n.bold = "Bold";
    l10n.italic = "Italic";
    l10n.underline = "Underline";
    l10n.strike = "Strikethrough";
    l10n.code = "Monospace";
    l10n.quote = "Quote";
    l10n.heading = "Heading";
    l10n.link = "Link";
    l10n.tableEditorTitle = "Table";
    l10n.helpTitle = "Formatting";
    l10n.helpIntro = "Type these in a message:";
    l10n.codeBlock = "Code block";
    l10n.bulletedList = "Bulleted list";
    l10n.numberedList = "Numbered list";
    l10n.taskList = "Checklist";
    l10n.taskListTodo = "to do";
    l10n.taskListDone = "done";
    l10n.horizontalRule = "Divider";
    return l10n;
}

// Anchors are a character format, so every fragment of every block has to be looked at until one
// is found. An empty document has none.
bool hasAnchor(const QTextDocument &document)
{
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().isAnchor())
                return true;
    return false;
}

TEST(MarkdownHelpScreen, ShowsTheIntroAndFourteenCardsInOrder)
{
    testing_support::UiStateGuard guard;
    MarkdownHelpScreen screen(texts());
    screen.resize(420, 800);
    screen.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&screen));

    EXPECT_EQ(screen.introLabel()->text(), "Type these in a message:");
    const QStringList titles{"Bold", "Italic", "Underline", "Strikethrough", "Monospace", "Code block", "Quote",
                             "Link", "Heading", "Bulleted list", "Numbered list", "Checklist", "Divider", "Table"};
    // Asserted rather than expected, because the loop below indexes the cards by title position.
    ASSERT_EQ(screen.cards().size(), titles.size());
    for (qsizetype i = 0; i < titles.size(); ++i) {
        const MarkdownHelpScreen::Card &card = screen.cards()[i];
        EXPECT_EQ(card.title->text(), titles[i]);
        // Plain text format keeps a translated title from being read as markup.
        EXPECT_EQ(card.title->textFormat(), Qt::PlainText);
        // The source shows exactly what to type, selectable.
        EXPECT_EQ(card.source->document()->toPlainText(), facetkit::markdownHelpExamples(texts())[i].source);
        EXPECT_TRUE(card.source->textInteractionFlags() & Qt::TextSelectableByMouse);
    }
    EXPECT_EQ(screen.cards()[0].source->document()->toPlainText(), "**Bold**");
    // Index 7 is the link card and 8 the heading card, counted from zero in the list of titles.
    EXPECT_EQ(screen.cards()[7].source->document()->toPlainText(), "[Link](https://example.com)");
    EXPECT_EQ(screen.cards()[8].source->document()->toPlainText(), "# Heading");

    // The rendered link is only text: nothing to activate.
    const MessageTextView *link = screen.cards()[7].preview;
    // Three separate ways a link could stay live are ruled out: the span's link list, anchors in
    // the document, and mouse access to links. The word itself must still be shown.
    EXPECT_TRUE(link->span().links.empty());
    EXPECT_FALSE(hasAnchor(*link->document()));
    EXPECT_FALSE(link->textInteractionFlags() & Qt::LinksAccessibleByMouse);
    EXPECT_TRUE(link->document()->toPlainText().contains("Link"));
}

} // namespace

