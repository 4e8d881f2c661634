/*
 * Chooses the one row that the accessory area shows for the composer and carries out that row's
 * actions. refresh() takes a snapshot with inputs(), lets accessoryFor() pick a kind by priority,
 * and has buildRow() make a widget only when the shown row no longer fits. The table and emoji
 * actions are coroutines that wait for another screen, so they check their QPointers again
 * afterwards and then change the text through the composer's controller.
 */
#include "app/ui/chat/composer/chat_accessory.h"

#include "app/facetkit/action_chip.h"
#include "app/facetkit/chat_composer.h"
#include "app/facetkit/style_buttons.h"
#include "app/facetkit/voice_recording_overlay.h"
#include "app/facetkit/icons.h"
#include "app/facetkit/markdown/composer_format_toolbar.h"
#include "app/facetkit/markdown/markdown_help_screen.h"
#include "app/facetkit/markdown/message_format_actions.h"
#include "app/facetkit/markdown/table_editor_screen.h"
#include "app/facetkit/tiles.h"
#include "app/facetkit/tokens.h"
#include "app/generated/app_localizations.h"
#include "app/keyshift/selection_layout.h"
#include "app/lexcheck/app_spelling.h"
#include "app/lexcheck/focus_node.h"
#include "app/lexcheck/spell_composer_engine.h"
#include "app/lexcheck/spell_suggestion_toolbar.h"
#include "app/ui/chat/conversation/chat_screen_frame.h"
#include "platform/core/spawn.h"
#include "platform/ui/navigator.h"
#include "platform/ui/route.h"
#include "platform/ui/text_scale.h"
#include "platform/ui/text_controller.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextDocument>

namespace corvane {

using platform::ui::TextSelection;
using platform::ui::TextValue;

// The values are matched to the struct's fields by position, so this order must follow the
// declaration: two swapped strings would still compile and label the wrong buttons. formatTable()
// stands here twice because it fills two fields.
facetkit::MarkdownComposerL10n markdownComposerL10n(const AppLocalizations &l10n)
{
    return facetkit::MarkdownComposerL10n{
        l10n.formatBold(),
        l10n.formatItalic(),
        l10n.formatUnderline(),
        l10n.formatStrike(),
        l10n.formatCode(),
        l10n.formatQuote(),
        l10n.formatHeading(),
        l10n.formatLink(),
        l10n.formatTable(),
        l10n.formatLinkInsertTitle(),
        l10n.formatLinkLabelHint(),
        l10n.formatLinkUrlHint(),
        l10n.formatLinkUrlInvalid(),
        l10n.formatTable(),
        l10n.tableAddColumn(),
        l10n.tableRemoveColumn(),
        l10n.tableHeaderHint(),
        l10n.formatConvertLayout(),
        l10n.markdownHelpTitle(),
        l10n.markdownHelpIntro(),
        l10n.formatCodeBlock(),
        l10n.formatBulletedList(),
        l10n.formatNumberedList(),
        l10n.formatTaskList(),
        l10n.formatTaskListTodo(),
        l10n.formatTaskListDone(),
        l10n.formatHorizontalRule(),
    };
}

facetkit::EmojiPickerL10n emojiPickerL10n(const AppLocalizations &l10n)
{
    using facetkit::EmojiCategory;
    facetkit::EmojiPickerL10n texts;
    texts.searchHint = l10n.emojiPickerSearchHint();
    texts.searchResults = l10n.emojiPickerSearchResults();
    texts.nothingFound = l10n.nothingFound();
    texts.skinToneTitle = l10n.emojiSkinToneSheetTitle();
    texts.cancel = l10n.cancel();
    texts.categoryNames = {
        {EmojiCategory::recent, l10n.emojiCategoryRecent()},
        {EmojiCategory::smileys, l10n.emojiCategorySmileys()},
        {EmojiCategory::animals, l10n.emojiCategoryAnimals()},
        {EmojiCategory::foods, l10n.emojiCategoryFoods()},
        {EmojiCategory::activities, l10n.emojiCategoryActivities()},
        {EmojiCategory::travel, l10n.emojiCategoryTravel()},
        {EmojiCategory::objects, l10n.emojiCategoryObjects()},
        {EmojiCategory::symbols, l10n.emojiCategorySymbols()},
        {EmojiCategory::flags, l10n.emojiCategoryFlags()},
    };
    return texts;
}

// ---- the pure parts ----

std::optional<facetkit::TextRange> tableRangeAtCaret(const TextValue &value)
{
    const TextSelection &selection = value.selection;
    // Only a bare caret can ask for a table. An extent past the end, as a selection older than the
    // text may have, is refused before the codec gets it.
    if (!selection.isValid() || !selection.isCollapsed() || selection.extent > value.text.size())
        return std::nullopt;
    return facetkit::MarkdownTableCodec::tableRangeAt(value.text, selection.extent);
}

// Reads only the lines around the caret instead of joining the whole document into one string, so
// a long draft stays cheap on every refresh. A caret line without a pipe ends the search at once.
std::optional<facetkit::TextRange> tableRangeAtCaret(const QTextDocument &document, const TextSelection &selection)
{
    if (!selection.isValid() || !selection.isCollapsed())
        return std::nullopt;
    // A position outside the document gives an invalid block, which the check below refuses, so no
    // separate length test is needed.
    const QTextBlock caretBlock = document.findBlock(selection.extent);
    const auto isTableLine = [](const QTextBlock &block) {
        const QString line = block.text();
        return line.contains(QLatin1Char('|')) && !QStringView(line).trimmed().isEmpty();
    };
    if (!caretBlock.isValid() || !isTableLine(caretBlock))
        return std::nullopt;
    // A table is a run of lines that hold a pipe: the codec reads that run.
    QTextBlock first = caretBlock;
    while (first.previous().isValid() && isTableLine(first.previous()))
        first = first.previous();
    QTextBlock last = caretBlock;
    while (last.next().isValid() && isTableLine(last.next()))
        last = last.next();
    QString lines;
    // The end is tested after the text is added, so a run of one line still yields that line, and
    // no newline follows the last one.
    for (QTextBlock block = first;; block = block.next()) {
        lines += block.text();
        if (block == last)
            break;
        // A block boundary takes up one position in the document, so one newline keeps offsets in
        // `lines` in step with document positions.
        lines += QLatin1Char('\n');
    }
    const qsizetype offset = first.position();
    // The codec counts from the start of the run. With the run at 40 and the caret at 52 it is
    // asked about 12, and an answer of 0 to 30 becomes 40 to 70 in the document.
    std::optional<facetkit::TextRange> range = facetkit::MarkdownTableCodec::tableRangeAt(lines, selection.extent - offset);
    if (range) {
        range->start += offset;
        range->end += offset;
    }
    return range;
}

// The order of the tests is the priority, and the first match wins: searching or selecting hides
// the row, then come the revert chip, the format toolbar for selected text, the table chip and the
// spelling toolbar. The revert chip is decided before the focus test, so it stays when the
// composer loses focus.
Accessory accessoryFor(const AccessoryInputs &inputs)
{
    Accessory answer;
    if (inputs.searching || inputs.selecting)
        return answer;
    if (inputs.autocorrectOriginal) {
        answer.kind = AccessoryKind::revertChip;
        answer.revertWord = inputs.autocorrectOriginal;
        return answer;
    }
    if (!inputs.hasFocus)
        return answer;
    const TextSelection &selection = inputs.selection;
    if (selection.isValid() && !selection.isCollapsed()) {
        answer.kind = AccessoryKind::formatToolbar;
        return answer;
    }
    if (inputs.tableAtCaret) {
        answer.kind = AccessoryKind::editTableChip;
        answer.table = inputs.tableAtCaret;
        return answer;
    }
    if (inputs.suggestion) {
        answer.kind = AccessoryKind::spellingToolbar;
        answer.span = inputs.suggestion;
    }
    return answer;
}

TextValue insertEmoji(const TextValue &value, const QString &emoji)
{
    const int length = int(value.text.size());
    int start = value.selection.start();
    int end = value.selection.end();
    // Without a valid selection the emoji goes to the end of the text.
    if (!value.selection.isValid()) {
        start = length;
        end = length;
    }
    // Clamping keeps a selection that reaches past the text from placing the caret beyond its end.
    start = std::clamp(start, 0, length);
    end = std::clamp(end, 0, length);
    TextValue next;
    // A selection is replaced: with 1 to 3 selected in "hello" the result is "h", the emoji and
    // "lo". Lengths are in UTF-16 units, so an emoji of two units leaves the caret at 3.
    next.text = value.text.left(start) + emoji + value.text.mid(end);
    next.selection = TextSelection::collapsed(start + int(emoji.size()));
    return next;
}

// Replaces the range only if it still holds exactly `source`, and otherwise returns nothing. Text
// typed before the table shifts it and normally makes the comparison fail too, so the edit is
// dropped instead of landing in the wrong place.
std::optional<TextValue> writeBackTable(const TextValue &current, const facetkit::TextRange &range,
                                        const QString &source, const QString &table)
{
    // The length comes first: a range of 4 to 9 in a text cut down to 7 characters is refused
    // without comparing.
    if (current.text.size() < range.end
        || QStringView(current.text).mid(range.start, range.end - range.start) != source)
        return std::nullopt;
    TextValue next;
    next.text = current.text.left(range.start) + table + current.text.mid(range.end);
    // The caret goes right behind the new table: a start of 4 and a table of 12 characters give
    // 16.
    next.selection = TextSelection::collapsed(int(range.start + table.size()));
    return next;
}

// ---- the row ----

namespace {

// The kit's chip is a square that fits one glyph; "Edit table" needs the
// width of its label at the text size in force.
class EditTableChip : public facetkit::AppActionChip {
public:
    using AppActionChip::AppActionChip;

protected:
    // The width depends on the font and on the text scale resolved for this widget, so it is
    // measured again at each event that can change either, before the base class handles the
    // event.
    bool event(QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::Polish:
        case QEvent::FontChange:
        case QEvent::ParentChange:
        case QEvent::Show:
            fitLabel();
            break;
        default:
            break;
        }
        return AppActionChip::event(event);
    }

private:
    void fitLabel()
    {
        const facetkit::ActionChipStyle &style = facetkit::st::actionChip();
        QFont labelFont = font();
        // QFont refuses a pixel size of zero or less, hence the lower bound of 1. A label size of
        // 14 at a scale of 1.3, for example, gives 18.2 and is rounded to 18.
        labelFont.setPixelSize(qMax(1, qRound(style.labelPixelSize * platform::ui::TextScale::resolve(this))));
        const int width = QFontMetrics(labelFont).horizontalAdvance(text()) + style.side;
        // Setting the width only when it differs avoids a needless new layout each time the chip
        // is shown or polished.
        if (width != this->width())
            setFixedWidth(width);
    }
};

} // namespace

ComposerAccessory::ComposerAccessory(ComposerAccessoryHost host, QObject *parent)
    : QObject(parent), m_host(std::move(host))
{
}

AccessoryInputs ComposerAccessory::inputs() const
{
    AccessoryInputs in;
    // Both callbacks are optional; one that is not set counts as false.
    in.searching = m_host.searching && m_host.searching();
    in.selecting = m_host.selecting && m_host.selecting();
    ChatComposerPanel *composer = m_host.composer;
    if (!composer)
        return in;
    lexcheck::SpellComposerEngine *spell = composer->spell();
    const QPlainTextEdit *field = composer->composer()->field();
    const QTextCursor cursor = field->textCursor();
    // The anchor goes first and the caret second, so a selection dragged backwards keeps its
    // direction, and two equal values mean a bare caret.
    in.selection = TextSelection{cursor.anchor(), cursor.position()};
    in.hasFocus = composer->focusNode()->hasFocus();
    if (spell && !spell->isDisposed()) {
        in.autocorrectOriginal = spell->autocorrectOriginal();
        // Focus inside the spelling row counts as focus of the composer. Otherwise moving from the
        // text to a suggestion would make accessoryFor() take away the very row that was just
        // entered.
        in.hasFocus = in.hasFocus || spell->groupNode().hasFocus() || spell->firstChipNode().hasFocus()
                      || spell->lastChipNode().hasFocus() || spell->closeNode().hasFocus();
    }
    // What only a focused composer shows is only looked for then.
    if (in.hasFocus) {
        in.tableAtCaret = tableRangeAtCaret(*field->document(), in.selection);
        if (spell && !spell->isDisposed())
            in.suggestion = spell->suggestionAtCursor();
    }
    return in;
}

void ComposerAccessory::refresh()
{
    if (!m_host.area)
        return;
    const Accessory next = accessoryFor(inputs());
    // An equal answer keeps the present widget, along with any focus inside it. The row itself is
    // compared as well, so an answer that calls for a row is built again if that row is null.
    if (next == m_current && bool(m_row) == (next.kind != AccessoryKind::none))
        return;
    m_current = next;
    m_row = next.kind == AccessoryKind::none ? nullptr : buildRow(next);
    m_host.area->setAccessory(m_row);
}

QWidget *ComposerAccessory::buildRow(const Accessory &accessory)
{
    ChatComposerPanel *composer = m_host.composer;
    if (!composer)
        return nullptr;
    ++m_builds;
    const AppLocalizations &l10n = AppLocalizations::of(m_host.context);
    const QColor accent = facetkit::kitColor(facetkit::KitColor::accent);
    lexcheck::SpellComposerEngine *spell = composer->spell();
    // The row's callbacks may run when this object is already gone, so they hold a QPointer and do
    // nothing once it is null.
    const QPointer<ComposerAccessory> self(this);
    QWidget *row = nullptr;
    switch (accessory.kind) {
    case AccessoryKind::none:
        return nullptr;
    case AccessoryKind::revertChip:
        // accessoryFor() picks this kind only from a word that inputs() read off a live engine, so
        // refresh() does not get here with a null `spell`.
        row = new lexcheck::SpellAutocorrectRevertChip(spell, lexcheck::appLexcheckL10n(l10n), accent);
        break;
    case AccessoryKind::formatToolbar:
        row = new facetkit::ComposerFormatToolbar(
            composer->composer()->controller(), markdownComposerL10n(l10n),
            [self] {
                if (self)
                    platform::spawn(self->insertTableViaWizard(), QStringLiteral("[Chat] table"));
            },
            [self] {
                if (self)
                    self->showMarkdownHelp();
            },
            [self] {
                if (self)
                    self->convertLayout();
            });
        break;
    case AccessoryKind::editTableChip: {
        const QIcon icon(facetkit::iconPixmap(QStringLiteral("table_chart"), facetkit::st::actionChip().iconSize,
                                              platform::ui::ColorRole::onSurfaceVariant,
                                              QGuiApplication::layoutDirection(), qApp->devicePixelRatio()));
        auto *chip = new EditTableChip(icon, l10n.editTable(), [self] {
            if (self)
                platform::spawn(self->editTableAtCursor(), QStringLiteral("[Chat] edit table"));
        });
        chip->setObjectName(QStringLiteral("editTableChip"));
        // A press leaves the composer focused, its caret in the table.
        chip->setFocusPolicy(Qt::NoFocus);
        row = new QWidget;
        auto *layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        // Leading follows the layout direction, so the chip sits on the right in a right-to-left
        // language; the stretch behind it takes up the spare width.
        layout->addWidget(facetkit::chipsHalo(chip), 0, Qt::AlignLeading);
        layout->addStretch(1);
        break;
    }
    case AccessoryKind::spellingToolbar:
        // The span is set whenever this kind is, because accessoryFor() fills both together, so it
        // can be dereferenced here.
        row = new lexcheck::SpellSuggestionToolbar(spell, *accessory.span, lexcheck::appLexcheckL10n(l10n), accent);
        break;
    }
    // A widget that has named itself keeps its name. The table chip's name is on the chip, not on
    // its row, so that row gets the general one.
    if (row && row->objectName().isEmpty())
        row->setObjectName(QStringLiteral("composerAccessory"));
    return row;
}

QCoro::Task<void> ComposerAccessory::insertTableViaWizard()
{
    // Copied into the coroutine's frame because this object may be deleted while the editor is
    // open; nothing after the wait reads m_host.
    const QPointer<QWidget> context = m_host.context;
    const QPointer<ChatComposerPanel> composer = m_host.composer;
    if (!context || !platform::ui::Navigator::maybeOf(context, true))
        co_return;
    auto pushing =
        facetkit::showTableEditorScreen(context, std::nullopt, markdownComposerL10n(AppLocalizations::of(context)));
    const std::optional<QString> table = co_await std::move(pushing);
    // An editor closed without a result and an empty table both leave the text as it was.
    if (!context || !composer || !table || table->isEmpty())
        co_return;
    // The controller is fetched after the wait, so the block goes into the text as it stands then,
    // not as it was when the editor opened.
    facetkit::MessageFormatActions::insertBlock(*composer->composer()->controller(), *table);
    composer->focusComposer();
}

QCoro::Task<void> ComposerAccessory::editTableAtCursor()
{
    const QPointer<QWidget> context = m_host.context;
    const QPointer<ChatComposerPanel> composer = m_host.composer;
    if (!context || !composer)
        co_return;
    platform::ui::TextController *controller = composer->composer()->controller();
    // Range and source are both cut from this one snapshot, so they belong together even if the
    // text changes while the editor is open.
    const TextValue taken = controller->value();
    const std::optional<facetkit::TextRange> range = tableRangeAtCaret(taken);
    if (!range || !platform::ui::Navigator::maybeOf(context, true))
        co_return;
    const QString source = taken.text.mid(range->start, range->end - range->start);
    auto pushing = facetkit::showTableEditorScreen(context, facetkit::MarkdownTableCodec::parse(source),
                                                   markdownComposerL10n(AppLocalizations::of(context)));
    const std::optional<QString> table = co_await std::move(pushing);
    // Unlike on insertion, an empty table is let through here: it replaces the old one with
    // nothing and so removes it from the text.
    if (!context || !composer || !table)
        co_return;
    // Dropped when the text under the table changed meanwhile (a paste, say).
    if (const std::optional<TextValue> next = writeBackTable(controller->value(), *range, source, *table)) {
        controller->setValue(*next);
        composer->focusComposer();
    }
}

QCoro::Task<void> ComposerAccessory::pickEmoji()
{
    const QPointer<QWidget> context = m_host.context;
    const QPointer<ChatComposerPanel> composer = m_host.composer;
    if (!context)
        co_return;
    auto picking = facetkit::showEmojiPickerScreen(context, emojiPickerL10n(AppLocalizations::of(context)));
    const std::optional<QString> emoji = co_await std::move(picking);
    if (!emoji || emoji->isEmpty() || !context || !composer)
        co_return;
    platform::ui::TextController *controller = composer->composer()->controller();
    // The value is read again once the picker has closed, so text that changed meanwhile is kept
    // and the emoji goes to the current selection.
    controller->setValue(insertEmoji(controller->value(), *emoji));
    composer->focusComposer();
}

void ComposerAccessory::showMarkdownHelp()
{
    // Nothing is written back when the help closes, so the task is started and left to itself.
    if (m_host.context)
        platform::spawn(facetkit::showMarkdownHelpScreen(m_host.context,
                                                         markdownComposerL10n(AppLocalizations::of(m_host.context))),
                        QStringLiteral("[Chat] markdown help"));
}

void ComposerAccessory::convertLayout()
{
    if (!m_host.composer)
        return;
    // The conversion stands first in the condition, so it runs even when the host gave no
    // callback. The callback follows only if the conversion reports success.
    if (keyshift::convertSelectionLayout(*m_host.composer->composer()->controller()) && m_host.offerAfterConversion)
        m_host.offerAfterConversion();
}

} // namespace corvane
