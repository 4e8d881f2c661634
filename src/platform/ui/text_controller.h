#pragma once

#include "platform/ui/document_text.h"
#include "platform/ui/text_value.h"

#include <QObject>
#include <QPointer>

class QLineEdit;
class QPlainTextEdit;

namespace platform::ui {

// The text and selection of one QLineEdit or QPlainTextEdit as a TextValue.
// setValue() applies a value as one edit: a single undo step takes it back,
// and only the part that differs is replaced, so the field keeps its scroll
// position and its undo history. Reading the value copies nothing: a plain
// text field's text is kept in step edit by edit (DocumentText).
class TextController : public QObject {
    Q_OBJECT
public:
    explicit TextController(QLineEdit *field, QObject *parent = nullptr);
    explicit TextController(QPlainTextEdit *field, QObject *parent = nullptr);

    // The field it drives (a QLineEdit or a QPlainTextEdit), null once gone.
    QWidget *field() const;

    TextValue value() const;
    QString text() const { return value().text; }
    TextSelection selection() const { return value().selection; }

    // Counts the edits of the text (a new selection alone is none). With
    // lastEdit() a reader that saw revision() - 1 knows what changed.
    quint64 revision() const;
    TextEdit lastEdit() const;

    void setValue(const TextValue &value);
    void setText(const QString &text);          // caret at the end
    void setSelection(TextSelection selection); // not an undo step
    void clear() { setText(QString()); }

Q_SIGNALS:
    // The text or the selection changed, by the user or by setValue().
    void changed();

private:
    DocumentText *documentText() const;
    void syncLine() const;

    QPointer<QLineEdit> m_line;
    QPointer<QPlainTextEdit> m_plain;
    mutable QPointer<DocumentText> m_document;
    // A line edit's text as last seen, its edits counted on demand.
    mutable QString m_lineText;
    mutable quint64 m_lineRevision = 0;
    mutable TextEdit m_lineEdit;
    bool m_applying = false;
};

} // namespace platform::ui
