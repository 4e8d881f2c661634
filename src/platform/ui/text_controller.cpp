/*
 * Presents a line edit or a plain text edit as one TextValue and writes values back as small
 * edits. The field's own signals are passed on as changed(), except while setValue() holds
 * m_applying, so its several steps on the field end in a single signal. Edits of a line edit are
 * counted by comparing its text with the last one seen; a plain text edit takes its count from
 * DocumentText. setText() and setSelection() both go through setValue().
 */
#include "platform/ui/text_controller.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace platform::ui {


TextController::TextController(QLineEdit *field, QObject *parent) : QObject(parent), m_line(field)
{
    // The baseline for syncLine(): text the field already holds is not counted as an edit.
    m_lineText = field->text();
    connect(field, &QLineEdit::textChanged, this, [this] {
        // Runs while a value is being applied too, so edits made by setValue() are counted.
        syncLine();
        if (!m_applying)
            Q_EMIT changed();
    });
    connect(field, &QLineEdit::cursorPositionChanged, this, [this] {
        if (!m_applying)
            Q_EMIT changed();
    });
    connect(field, &QLineEdit::selectionChanged, this, [this] {
        if (!m_applying)
            Q_EMIT changed();
    });
}

TextController::TextController(QPlainTextEdit *field, QObject *parent) : QObject(parent), m_plain(field)
{
    // Made now, so the text is in step before whoever listens to the
    // document later reads it.
    documentText();
    connect(field, &QPlainTextEdit::textChanged, this, [this] {
        if (!m_applying)
            Q_EMIT changed();
    });
    connect(field, &QPlainTextEdit::cursorPositionChanged, this, [this] {
        if (!m_applying)
            Q_EMIT changed();
    });
    connect(field, &QPlainTextEdit::selectionChanged, this, [this] {
        if (!m_applying)
            Q_EMIT changed();
    });
}

QWidget *TextController::field() const
{
    if (m_line)
        return m_line;
    return m_plain;
}

TextValue TextController::value() const
{
    if (m_line) {
        const QString text = m_line->text();
        const int cursor = m_line->cursorPosition();
        if (!m_line->hasSelectedText())
            return {text, TextSelection::collapsed(cursor)};
        // In "hello", a selection dragged back from 4 to 1 has start 1, end 4 and the cursor at 1,
        // which gives base 4 and extent 1.
        const int start = m_line->selectionStart();
        const int end = start + m_line->selectionLength();
        // The caret sits at one end of the selection; the other end is where
        // the selection was started.
        return {text, cursor == start ? TextSelection{end, start} : TextSelection{start, end}};
    }
    if (m_plain) {
        const QTextCursor cursor = m_plain->textCursor();
        return {documentText()->text(), {cursor.anchor(), cursor.position()}};
    }
    return {};
}

// Needs a live m_plain; callers test it first.
DocumentText *TextController::documentText() const
{
    // The field may be given another document.
    if (!m_document || m_document->document() != m_plain->document())
        m_document = DocumentText::of(m_plain->document());
    return m_document;
}

// Called from textChanged and from the readers, so a listener that runs before this class's own
// slot still gets the current count. The later call finds equal text and does nothing.
void TextController::syncLine() const
{
    const QString text = m_line->text();
    if (sameText(text, m_lineText))
        return;
    m_lineEdit = smallestEdit(m_lineText, text);
    m_lineText = text;
    ++m_lineRevision;
}

quint64 TextController::revision() const
{
    if (m_line) {
        syncLine();
        return m_lineRevision;
    }
    return m_plain ? documentText()->revision() : 0;
}

TextEdit TextController::lastEdit() const
{
    if (m_line) {
        syncLine();
        return m_lineEdit;
    }
    if (!m_plain)
        return {};
    DocumentText *text = documentText();
    text->revision();
    return text->lastEdit();
}

void TextController::setValue(const TextValue &target)
{
    const TextValue current = value();
    // Clamped before comparing, so an out-of-range selection that lands where the field already
    // stands causes no edit and no signal.
    const TextValue next = target.clamped();
    if (current == next)
        return;
    // Listeners must not see the new text with an interim caret, so forwarding stays off until
    // both are in place.
    m_applying = true;
    if (m_line) {
        if (current.text != next.text) {
            // From "abcd" to "abXd", an edit with start 2, removed 1 and added 1 selects "c" and
            // inserts "X" over it.
            const TextEdit d = smallestEdit(current.text, next.text);
            m_line->setSelection(d.start, d.removed);
            // insert() records removing the selection and inserting as one
            // undo step; setText() would wipe the history instead.
            if (d.removed > 0 || d.added > 0)
                m_line->insert(next.text.mid(d.start, d.added));
        }
        // QLineEdit takes a start and a signed length: base 4 and extent 1 give length -3, which
        // leaves the caret at 1.
        if (next.selection.isCollapsed())
            m_line->setCursorPosition(next.selection.extent);
        else
            m_line->setSelection(next.selection.base, next.selection.extent - next.selection.base);
    } else if (m_plain) {
        QTextCursor cursor(m_plain->document());
        if (current.text != next.text) {
            const TextEdit d = smallestEdit(current.text, next.text);
            // The block joins the removal and the insertion into one undo step.
            cursor.beginEditBlock();
            cursor.setPosition(d.start);
            cursor.setPosition(d.start + d.removed, QTextCursor::KeepAnchor);
            cursor.insertText(next.text.mid(d.start, d.added));
            cursor.endEditBlock();
        }
        // The base becomes the anchor, then KeepAnchor moves just the position, so a backward
        // selection keeps its direction.
        cursor.setPosition(next.selection.base);
        cursor.setPosition(next.selection.extent, QTextCursor::KeepAnchor);
        m_plain->setTextCursor(cursor);
    }
    m_applying = false;
    Q_EMIT changed();
}

void TextController::setText(const QString &text)
{
    setValue({text, TextSelection::collapsed(int(text.size()))});
}

void TextController::setSelection(TextSelection selection)
{
    setValue({value().text, selection});
}

} // namespace platform::ui
