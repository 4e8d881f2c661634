#include "platform/ui/spell_check_highlighter.h"

#include "platform/core/spawn.h"
#include "platform/ui/document_text.h"
#include "platform/ui/theme.h"

#include <QPlainTextEdit>
#include <QSet>
#include <QTextBlock>
#include <QTextCharFormat>

namespace platform::ui {

SpellCheckHighlighter::SpellCheckHighlighter(QPlainTextEdit *field, SpellCheckFunction check)
    : QSyntaxHighlighter(field->document()), m_field(field), m_check(std::move(check))
{
    setObjectName(QStringLiteral("spellCheckHighlighter"));
    m_text = DocumentText::of(field->document());
    m_seenRevision = m_text->revision();
    connect(field->document(), &QTextDocument::contentsChanged, this, &SpellCheckHighlighter::onContentsChanged);
    connect(&Theme::instance(), &Theme::changed, this, [this] {
        if (m_shown)
            rehighlight();
    });
    if (!m_text->text().isEmpty()) {
        m_pending = true;
        platform::spawn(checkLoop(), QStringLiteral("spell check"));
    }
}

SpellCheckHighlighter *SpellCheckHighlighter::of(const QPlainTextEdit *field)
{
    return field ? field->document()->findChild<SpellCheckHighlighter *>(QStringLiteral("spellCheckHighlighter"),
                                                                          Qt::FindDirectChildrenOnly)
                 : nullptr;
}

QString SpellCheckHighlighter::fieldText() const
{
    return m_field && m_text ? m_text->text() : QString();
}

bool SpellCheckHighlighter::resultsAreCurrent() const
{
    return m_field && m_current;
}

void SpellCheckHighlighter::setResults(const QString &text, const SuggestionSpans &spans)
{
    const SuggestionSpans shown = m_results;
    m_resultsText = text;
    m_results = spans;
    m_current = m_field && sameText(fieldText(), text);
    refreshUnderlines(shown);
    Q_EMIT resultsChanged();
}

void SpellCheckHighlighter::onContentsChanged()
{
    // Formatting changes notify too; only a new text asks for a check.
    if (!m_field || !m_text || m_text->revision() == m_seenRevision)
        return;
    m_seenRevision = m_text->revision();
    // Underlines belong to one text: they go with any edit and come back
    // only for that text (an undo may bring it back).
    m_current = sameText(m_text->text(), m_resultsText);
    refreshUnderlines(m_results);
    m_pending = true;
    if (!m_checking)
        platform::spawn(checkLoop(), QStringLiteral("spell check"));
}

void SpellCheckHighlighter::refreshUnderlines(const SuggestionSpans &shown)
{
    const bool underlines = resultsAreCurrent() && !m_results.isEmpty();
    const quint64 revision = m_text ? m_text->revision() : 0;
    // Only the lines that held or will hold an underline are formatted
    // again, not the whole message; the shown ones moved with at most one
    // edit since they were put on.
    if (m_shown && revision != m_shownRevision && revision != m_shownRevision + 1) {
        rehighlight();
    } else {
        if (m_shown)
            rehighlightSpans(shown, revision == m_shownRevision ? std::nullopt : std::optional(m_text->lastEdit()));
        if (underlines)
            rehighlightSpans(m_results, std::nullopt);
    }
    m_shown = underlines;
    m_shownRevision = revision;
}

void SpellCheckHighlighter::rehighlightSpans(const SuggestionSpans &spans, std::optional<TextEdit> edit)
{
    QTextDocument *doc = document();
    if (!doc)
        return;
    const int length = doc->characterCount() - 1;
    QSet<int> done;
    for (const SuggestionSpan &span : spans) {
        int start = span.start;
        int end = span.end;
        if (edit && end > edit->start) {
            const int delta = edit->added - edit->removed;
            if (start >= edit->start + edit->removed) {
                start += delta;
                end += delta;
            } else {
                // The span was in the edit: its lines now.
                start = qMin(start, edit->start);
                end = qMax(end + delta, edit->start + edit->added);
            }
        }
        start = qBound(0, start, length);
        end = qBound(start, end, length);
        for (QTextBlock block = doc->findBlock(start); block.isValid() && block.position() <= end;
             block = block.next()) {
            if (!done.contains(block.position())) {
                done.insert(block.position());
                rehighlightBlock(block);
            }
        }
    }
}

QCoro::Task<void> SpellCheckHighlighter::checkLoop()
{
    QPointer<SpellCheckHighlighter> self(this);
    m_checking = true;
    while (self && m_pending && m_field) {
        m_pending = false;
        const QString text = fieldText();
        std::optional<SuggestionSpans> spans;
        if (!text.isEmpty()) {
            auto checking = m_check(text);
            spans = co_await std::move(checking);
        } else {
            spans = SuggestionSpans{};
        }
        if (!self || !m_field)
            co_return;
        // A failed check keeps what is shown; a newer text is checked next.
        if (spans && !m_pending)
            setResults(text, *spans);
    }
    if (self)
        m_checking = false;
}

void SpellCheckHighlighter::highlightBlock(const QString &text)
{
    // The length guards the moment between an edit and contentsChanged(),
    // when the highlighter already re-formats the edited block.
    if (m_results.isEmpty() || !resultsAreCurrent() || document()->characterCount() - 1 != m_resultsText.size())
        return;
    const int blockStart = currentBlock().position();
    const int blockEnd = blockStart + int(text.size());
    QTextCharFormat underline;
    underline.setUnderlineStyle(QTextCharFormat::SpellCheckUnderline);
    underline.setUnderlineColor(Theme::instance().color(ColorRole::error));
    for (const SuggestionSpan &span : m_results) {
        const int start = qMax(span.start, blockStart);
        const int end = qMin(span.end, blockEnd);
        if (start < end)
            setFormat(start - blockStart, end - start, underline);
    }
}

} // namespace platform::ui
