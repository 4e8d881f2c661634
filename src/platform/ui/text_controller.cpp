#include "platform/ui/text_controller.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace platform::ui {

namespace {

// The smallest [start, oldEnd) of `from` to replace by [start, newEnd) of `to`.
struct Difference {
    int start;
    int oldEnd;
    int newEnd;
};

Difference difference(const QString &from, const QString &to)
{
    const int limit = int(qMin(from.size(), to.size()));
    int prefix = 0;
    while (prefix < limit && from[prefix] == to[prefix])
        ++prefix;
    int suffix = 0;
    while (suffix < limit - prefix && from[from.size() - 1 - suffix] == to[to.size() - 1 - suffix])
        ++suffix;
    // Never split a surrogate pair between the kept and the replaced part.
    if (prefix > 0 && prefix < from.size() && from[prefix].isLowSurrogate())
        --prefix;
    if (suffix > 0 && from.size() - suffix > 0 && from[from.size() - suffix].isLowSurrogate()
        && from.size() - suffix - 1 >= prefix)
        --suffix;
    return {prefix, int(from.size()) - suffix, int(to.size()) - suffix};
}

} // namespace

TextController::TextController(QLineEdit *field, QObject *parent) : QObject(parent), m_line(field)
{
    m_lineText = field->text();
    connect(field, &QLineEdit::textChanged, this, [this] {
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

DocumentText *TextController::documentText() const
{
    // The field may be given another document.
    if (!m_document || m_document->document() != m_plain->document())
        m_document = DocumentText::of(m_plain->document());
    return m_document;
}

void TextController::syncLine() const
{
    const QString text = m_line->text();
    if (sameText(text, m_lineText))
        return;
    const Difference d = difference(m_lineText, text);
    m_lineEdit = {d.start, d.oldEnd - d.start, d.newEnd - d.start};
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
    const TextValue next = target.clamped();
    if (current == next)
        return;
    m_applying = true;
    if (m_line) {
        if (current.text != next.text) {
            const Difference d = difference(current.text, next.text);
            m_line->setSelection(d.start, d.oldEnd - d.start);
            // insert() records removing the selection and inserting as one
            // undo step; setText() would wipe the history instead.
            if (d.oldEnd > d.start || d.newEnd > d.start)
                m_line->insert(next.text.mid(d.start, d.newEnd - d.start));
        }
        if (next.selection.isCollapsed())
            m_line->setCursorPosition(next.selection.extent);
        else
            m_line->setSelection(next.selection.base, next.selection.extent - next.selection.base);
    } else if (m_plain) {
        QTextCursor cursor(m_plain->document());
        if (current.text != next.text) {
            const Difference d = difference(current.text, next.text);
            cursor.beginEditBlock();
            cursor.setPosition(d.start);
            cursor.setPosition(d.oldEnd, QTextCursor::KeepAnchor);
            cursor.insertText(next.text.mid(d.start, d.newEnd - d.start));
            cursor.endEditBlock();
        }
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
