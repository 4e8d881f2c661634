#pragma once

#include "platform/ui/document_text.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QSyntaxHighlighter>
#include <qcoro6/qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QPlainTextEdit;

namespace platform::ui {


// A misspelled word as a spell checker reports it: [start, end) in UTF-16
// code units of the checked text, and its replacement candidates.
struct SuggestionSpan {
    int start = 0;
    int end = 0;
    QStringList suggestions;

    friend bool operator==(const SuggestionSpan &, const SuggestionSpan &) = default;
};
using SuggestionSpans = QList<SuggestionSpan>;

// What a field has to check its text: the spans of a whole text, or nullopt
// when checking failed.
using SpellCheckFunction = std::function<QCoro::Task<std::optional<SuggestionSpans>>(QString text)>;

// A field's own spell checking: underlines the misspelled words of its
// current results, but only while the field's text is the text they belong
// to, so an edit never leaves an underline on the wrong letters. After every
// change of the text it asks for a check; one check runs at a time and the
// newest text is checked next.
class SpellCheckHighlighter : public QSyntaxHighlighter {
    Q_OBJECT
public:
    SpellCheckHighlighter(QPlainTextEdit *field, SpellCheckFunction check);

    // The highlighter installed on `field`, if any.
    static SpellCheckHighlighter *of(const QPlainTextEdit *field);

    // The current results: the text they belong to and its spans.
    const QString &resultsText() const { return m_resultsText; }
    const SuggestionSpans &results() const { return m_results; }
    // Replaces the current results (a caller that checked the text itself).
    void setResults(const QString &text, const SuggestionSpans &spans);

    // Whether the current results belong to the field's text now.
    bool resultsAreCurrent() const;
    bool isChecking() const { return m_checking; }

Q_SIGNALS:
    void resultsChanged();

protected:
    void highlightBlock(const QString &text) override;

private:
    void onContentsChanged();
    // Takes away the underlines of `shown` and puts on the current ones.
    void refreshUnderlines(const SuggestionSpans &shown);
    // Formats again the lines of `spans`, moved by `edit` when they belong
    // to the text before it.
    void rehighlightSpans(const SuggestionSpans &spans, std::optional<TextEdit> edit);
    QCoro::Task<void> checkLoop();

    QString fieldText() const;

    QPointer<QPlainTextEdit> m_field;
    QPointer<DocumentText> m_text;
    SpellCheckFunction m_check;
    quint64 m_seenRevision = 0;
    // The text's revision when the underlines were last put on or taken off.
    quint64 m_shownRevision = 0;
    QString m_resultsText;
    SuggestionSpans m_results;
    bool m_checking = false;
    bool m_pending = false;
    // Whether the field holds the text the results belong to.
    bool m_current = false;
    bool m_shown = false;
};

} // namespace platform::ui
