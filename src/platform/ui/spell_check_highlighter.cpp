#include "platform/ui/spell_check_highlighter.h"

#include "platform/core/spawn.h"
#include "platform/ui/document_text.h"
#include "platform/ui/theme.h"

#include <QPlainTextEdit>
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
    m_resultsText = text;
    m_results = spans;
    m_current = m_field && sameText(fieldText(), text);
    const bool underlines = resultsAreCurrent() && !m_results.isEmpty();
    // Nothing was and nothing is underlined: no need to walk the document.
    if (underlines || m_shown)
        rehighlight();
    m_shown = underlines;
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
    const bool underlines = m_current && !m_results.isEmpty();
    if (underlines || m_shown)
        rehighlight();
    m_shown = underlines;
    m_pending = true;
    if (!m_checking)
        platform::spawn(checkLoop(), QStringLiteral("spell check"));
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
