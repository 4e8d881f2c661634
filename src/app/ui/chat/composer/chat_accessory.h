#pragma once

// The row over the composer (the revert chip, the format toolbar, "Edit
// table" or the spelling suggestions), the table wizard and editor, the
// formatting help and the emoji picker's insertion.

#include "app/facetkit/emoji/emoji_picker_screen.h"
#include "app/facetkit/markdown/markdown_l10n.h"
#include "app/facetkit/markdown/markdown_table_codec.h"
#include "platform/ui/spell_check_highlighter.h"
#include "platform/ui/text_value.h"

#include <QObject>
#include <QPointer>
#include <qcoro6/qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QTextDocument;
class QWidget;

namespace lexcheck {
class FocusNode;
class SpellComposerEngine;
} // namespace lexcheck

namespace corvane {

class AppLocalizations;
class ChatComposerPanel;
class ChatMessageArea;

facetkit::MarkdownComposerL10n markdownComposerL10n(const AppLocalizations &l10n);
facetkit::EmojiPickerL10n emojiPickerL10n(const AppLocalizations &l10n);

enum class AccessoryKind { none, revertChip, formatToolbar, editTableChip, spellingToolbar };

// What the row depends on.
struct AccessoryInputs {
    bool searching = false;
    bool selecting = false;
    // The last autocorrection, while it can still be reverted.
    std::optional<QString> autocorrectOriginal;
    // The composer field or one of the spelling chips' focus nodes.
    bool hasFocus = false;
    platform::ui::TextSelection selection;
    // The pipe table around a valid collapsed caret (tableRangeAtCaret).
    std::optional<facetkit::TextRange> tableAtCaret;
    std::optional<platform::ui::SuggestionSpan> suggestion;
};

// What the row shows: its kind and what that kind shows.
struct Accessory {
    AccessoryKind kind = AccessoryKind::none;
    std::optional<QString> revertWord;
    std::optional<platform::ui::SuggestionSpan> span;
    std::optional<facetkit::TextRange> table;

    friend bool operator==(const Accessory &, const Accessory &) = default;
};

// First match wins: none while searching or selecting; the revert chip
// whatever has the focus; without the focus none; a selection the format
// toolbar; a caret in a pipe table "Edit table"; a suggestion at the caret
// the spelling toolbar.
Accessory accessoryFor(const AccessoryInputs &inputs);

// The table at a valid collapsed caret.
std::optional<facetkit::TextRange> tableRangeAtCaret(const platform::ui::TextValue &value);
// The same read from a document: only the lines around the caret, so a
// keystroke in a long message does not copy the whole text.
std::optional<facetkit::TextRange> tableRangeAtCaret(const QTextDocument &document,
                                                     const platform::ui::TextSelection &selection);

// The text with `emoji` in place of the selection (forward or backward);
// with no valid selection it goes at the end. The caret follows it.
platform::ui::TextValue insertEmoji(const platform::ui::TextValue &value, const QString &emoji);

// The edited table written back over `range`, the caret after it, unless
// the text under the range changed meanwhile (then nothing).
std::optional<platform::ui::TextValue> writeBackTable(const platform::ui::TextValue &current,
                                                      const facetkit::TextRange &range, const QString &source,
                                                      const QString &table);

// What the chat's composer row needs around it.
struct ComposerAccessoryHost {
    QPointer<QWidget> context;
    QPointer<ChatComposerPanel> composer;
    QPointer<ChatMessageArea> area;
    std::function<bool()> searching;
    std::function<bool()> selecting;
    // After a keyboard-layout conversion: the offer of the keyboard fixer.
    std::function<void()> offerAfterConversion;
};

// Keeps the row over the composer in step with the composer, its focus and
// the spelling engine: the row is replaced only when its answer changes.
class ComposerAccessory : public QObject {
    Q_OBJECT
public:
    explicit ComposerAccessory(ComposerAccessoryHost host, QObject *parent = nullptr);

    // Recomputes the answer and replaces the row when it changed.
    void refresh();
    const Accessory &current() const { return m_current; }
    QWidget *row() const { return m_row; }
    // How many rows were built so far.
    int builds() const { return m_builds; }

    AccessoryInputs inputs() const;

    QCoro::Task<void> insertTableViaWizard();
    QCoro::Task<void> editTableAtCursor();
    QCoro::Task<void> pickEmoji();
    void showMarkdownHelp();
    void convertLayout();

private:
    QWidget *buildRow(const Accessory &accessory);

    ComposerAccessoryHost m_host;
    Accessory m_current;
    QPointer<QWidget> m_row;
    int m_builds = 0;
};

} // namespace corvane
