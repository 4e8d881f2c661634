#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

class QTextDocument;

namespace platform::ui {

// One edit of a text: [start, start + removed) of the text before it became
// [start, start + added) of the text after it.
struct TextEdit {
    int start = 0;
    int removed = 0;
    int added = 0;

    friend bool operator==(const TextEdit &, const TextEdit &) = default;
};

// The smallest edit that turns `before` into `after`; it never splits a
// surrogate pair.
TextEdit smallestEdit(QStringView before, QStringView after);

// Whether two texts are equal, at once when both are the same copy.
inline bool sameText(const QString &a, const QString &b)
{
    return a.size() == b.size() && (a.constData() == b.constData() || a == b);
}

// The plain text of a document, as QTextDocument::toPlainText() gives it,
// kept in step edit by edit: toPlainText() copies and rewrites the whole
// text, and several readers ask for it on every keystroke, so a long message
// made each keystroke cost its length several times over. Here an edit costs
// what it changed, and reading costs nothing. One per document, shared by
// everyone who reads the text.
class DocumentText : public QObject {
    Q_OBJECT
public:
    // The document's own, made on first use.
    static DocumentText *of(QTextDocument *document);

    QTextDocument *document() const;
    const QString &text();
    // Counts the edits that changed the text; a change of format alone is
    // none.
    quint64 revision();
    // The last edit that changed the text, as small as its two sides allow.
    TextEdit lastEdit() const { return m_lastEdit; }

private:
    explicit DocumentText(QTextDocument *document);
    void onContentsChange(int position, int removed, int added);
    // Reads the whole text again: the first time, and if an edit went by
    // unreported (an edit made while the document reported another).
    void reload();
    void sync();

    QPointer<QTextDocument> m_document;
    QString m_text;
    quint64 m_revision = 0;
    TextEdit m_lastEdit;
};

} // namespace platform::ui
