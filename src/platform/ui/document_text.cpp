#include "platform/ui/document_text.h"

#include <QTextCursor>
#include <QTextDocument>

namespace platform::ui {

namespace {

// The document's raw characters as toPlainText() writes them.
void toPlain(QString &text)
{
    for (QChar &c : text) {
        switch (c.unicode()) {
        case 0xfdd0: // the start of a frame
        case 0xfdd1: // the end of a frame
        case QChar::ParagraphSeparator:
        case QChar::LineSeparator:
            c = u'\n';
            break;
        case QChar::Nbsp:
            c = u' ';
            break;
        default:
            break;
        }
    }
}

} // namespace

TextEdit smallestEdit(QStringView before, QStringView after)
{
    const qsizetype limit = qMin(before.size(), after.size());
    qsizetype prefix = 0;
    while (prefix < limit && before[prefix] == after[prefix])
        ++prefix;
    qsizetype suffix = 0;
    while (suffix < limit - prefix && before[before.size() - 1 - suffix] == after[after.size() - 1 - suffix])
        ++suffix;
    // Never split a surrogate pair between the kept and the replaced part.
    if (prefix > 0 && prefix < before.size() && before[prefix].isLowSurrogate())
        --prefix;
    if (suffix > 0 && before.size() - suffix > 0 && before[before.size() - suffix].isLowSurrogate()
        && before.size() - suffix - 1 >= prefix)
        --suffix;
    return {int(prefix), int(before.size() - prefix - suffix), int(after.size() - prefix - suffix)};
}

DocumentText *DocumentText::of(QTextDocument *document)
{
    if (!document)
        return nullptr;
    if (auto *found = document->findChild<DocumentText *>(QString(), Qt::FindDirectChildrenOnly))
        return found;
    return new DocumentText(document);
}

DocumentText::DocumentText(QTextDocument *document) : QObject(document), m_document(document)
{
    m_text = document->toPlainText();
    // A document reports its edits once it has a layout; every field's
    // document has one.
    connect(document, &QTextDocument::contentsChange, this, &DocumentText::onContentsChange);
}

QTextDocument *DocumentText::document() const
{
    return m_document;
}

const QString &DocumentText::text()
{
    sync();
    return m_text;
}

quint64 DocumentText::revision()
{
    sync();
    return m_revision;
}

void DocumentText::sync()
{
    if (m_document && m_text.size() != m_document->characterCount() - 1)
        reload();
}

void DocumentText::reload()
{
    QString text = m_document ? m_document->toPlainText() : QString();
    if (sameText(text, m_text))
        return;
    m_lastEdit = smallestEdit(m_text, text);
    m_text = std::move(text);
    ++m_revision;
}

void DocumentText::onContentsChange(int position, int removed, int added)
{
    Q_UNUSED(removed);
    if (!m_document)
        return;
    // What follows the edit is the same before and after it; the reported
    // range may reach into the document's final separator, which is no text.
    const int oldLength = int(m_text.size());
    const int newLength = m_document->characterCount() - 1;
    const int start = qBound(0, position, qMin(oldLength, newLength));
    const int newEnd = qBound(start, position + added, newLength);
    const int oldEnd = oldLength - (newLength - newEnd);
    if (oldEnd < start) {
        reload();
        return;
    }
    QString inserted;
    if (newEnd > start) {
        QTextCursor cursor(m_document);
        cursor.setPosition(start);
        cursor.setPosition(newEnd, QTextCursor::KeepAnchor);
        inserted = cursor.selectedText();
        toPlain(inserted);
    }
    TextEdit edit = smallestEdit(QStringView(m_text).mid(start, oldEnd - start), inserted);
    // A change of format reports its range too.
    if (edit.removed == 0 && edit.added == 0)
        return;
    m_text.replace(start + edit.start, edit.removed, inserted.constData() + edit.start, edit.added);
    edit.start += start;
    m_lastEdit = edit;
    ++m_revision;
}

} // namespace platform::ui
