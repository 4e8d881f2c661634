/*
 * Keeps the misspelled spans of one field's text, tells which one the caret stands in, and edits
 * the text for corrections. A text change or caret move enters through onInputChanged, which drops
 * outdated state, may try an automatic correction and restarts the timer for runSpellCheck; an
 * accepted answer ends in setSpans and notify(). Spans are offsets into the text that was checked,
 * so suggestionAtCursor uses them only while the field still holds that text. The checks are
 * coroutines: after a wait they first test that the engine still lives and is not disposed.
 */
#include "app/lexcheck/spell_composer_engine.h"

#include "platform/core/spawn.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QPlainTextEdit>

namespace lexcheck {

using platform::ui::sameText;
using platform::ui::TextEdit;
using platform::ui::TextSelection;
using platform::ui::TextValue;

namespace {

const QString kComponent = QStringLiteral("SpellComposer");

// Auto-repeat is left out, so a held Tab takes one step among the chips instead of racing through
// them. A null event counts as no key.
bool isKeyDown(const QKeyEvent *event)
{
    return event && event->type() == QEvent::KeyPress && !event->isAutoRepeat();
}

// The widgets inside `group` that take focus from the keyboard, in the
// group's order.
QList<QWidget *> traversalOrder(QWidget *group)
{
    QList<QWidget *> order;
    if (!group)
        return order;
    // The search covers the whole subtree, so chips nested in inner containers are found too.
    for (QWidget *child : group->findChildren<QWidget *>()) {
        if ((child->focusPolicy() & Qt::TabFocus) && child->isVisible() && child->isEnabled())
            order.append(child);
    }
    return order;
}

} // namespace

bool SpellComposerEngine::isDelimiter(QChar c)
{
    switch (c.unicode()) {
    case u' ': case u'\n': case u'\t': case u'.': case u',': case u'!': case u'?': case u';': case u':':
    case u'\u2026': case u'(': case u')': case u'[': case u']': case u'{': case u'}': case u'\u00AB':
    case u'\u00BB': case u'"': case u'\'':
        return true;
    default:
        return false;
    }
}

SpellComposerEngine::SpellComposerEngine(std::function<bool()> autocorrectEnabled,
                                         platform::ui::TextController *controller, FocusNode *composerFocus,
                                         std::function<bool(const QString &)> isCustomWord,
                                         std::function<QLocale()> locale,
                                         std::function<QCoro::Task<void>(QString word)> onAddWord, QObject *parent)
    : QObject(parent),
      m_autocorrectEnabled(std::move(autocorrectEnabled)),
      m_controller(controller),
      m_composerFocus(composerFocus),
      m_locale(std::move(locale)),
      m_onAddWord(std::move(onAddWord)),
      m_service(std::move(isCustomWord))
{
    connect(controller, &platform::ui::TextController::changed, this, &SpellComposerEngine::onInputChanged);
    connect(&m_groupNode, &FocusNode::focusChanged, this, &SpellComposerEngine::onGroupFocusChanged);
    // Starting from the controller's present revision keeps a first signal that is a mere caret
    // move from passing for a typed character.
    m_lastRevision = controller->revision();
}

SpellComposerEngine::~SpellComposerEngine()
{
    dispose();
}

void SpellComposerEngine::notify()
{
    if (!m_disposed)
        Q_EMIT changed();
}

QLocale SpellComposerEngine::currentLocale() const
{
    return m_locale ? m_locale() : QLocale();
}

void SpellComposerEngine::onInputChanged()
{
    if (m_disposed || !m_listening || !m_controller)
        return;
    // Reading the value copies nothing, and every comparison below is one of
    // lengths unless the lengths agree: this runs twice on every keystroke.
    const TextValue value = m_controller->value();
    const int caret = value.selection.base;
    const bool moved = caret != m_lastCaret;
    // A dismissal holds for one text and one caret position; leaving the word and coming back
    // shows its suggestions again.
    if (!sameText(value.text, m_dismissedText) || moved) {
        m_dismissedRange.reset();
        m_dismissedText.clear();
    }
    // The spans are unchanged, but suggestionAtCursor() depends on the caret, so the host has to
    // ask again.
    if (moved && !m_spans.isEmpty())
        notify();
    m_lastCaret = caret;
    // The first edit after an automatic correction ends the chance to revert it; a caret move
    // alone does not.
    if (m_autocorrectResult && !sameText(value.text, *m_autocorrectResult)) {
        m_autocorrectOriginal.reset();
        m_autocorrectRange.reset();
        m_autocorrectResult.reset();
        notify();
    }
    // A delimiter typed is exactly one edit since the last look.
    const quint64 revision = m_controller->revision();
    if (revision != m_lastRevision) {
        // With 7 seen last, revision 8 is one edit and lastEdit() describes all of it. At 9 an
        // edit went by unseen, so lastEdit() tells only part of the change and no correction is
        // tried.
        const bool oneEdit = revision == m_lastRevision + 1;
        m_lastRevision = revision;
        if (oneEdit)
            maybeAutocorrectOnDelimiter(m_controller->lastEdit(), value);
    }
    scheduleSpellCheck();
}

void SpellComposerEngine::scheduleSpellCheck()
{
    // Each call starts the wait anew: changes at 0, 100 and 200 ms lead to one check, at 550 ms.
    if (m_debounce)
        m_debounce->cancel();
    m_debounce = platform::Clock::instance().start(kDebounce, [this] {
        platform::spawn(runSpellCheck(), kComponent + QStringLiteral(" check"));
    });
}

QCoro::Task<void> SpellComposerEngine::runSpellCheck()
{
    if (m_disposed || !m_controller)
        co_return;
    // Numbers the checks so that only the latest may store its answer. It is raised before the
    // empty-text exit, so clearing the field also voids an answer still on its way.
    const int generation = ++m_generation;
    const QString text = m_controller->text();
    if (text.isEmpty()) {
        if (!m_spans.isEmpty()) {
            setSpans({}, QString());
            notify();
        }
        co_return;
    }
    QPointer<SpellComposerEngine> self(this);
    auto checking = m_service.fetchSpellCheckSuggestions(currentLocale(), text);
    const std::optional<SuggestionSpans> answer = co_await std::move(checking);
    // `self` must be tested first: it lives in the coroutine's frame, while m_disposed belongs to
    // an engine that may be gone by now.
    if (!self || m_disposed || generation != m_generation)
        co_return;
    // A failed check counts as no misspellings, which clears the old spans rather than leaving
    // them beside a newer text.
    setSpans(answer.value_or(SuggestionSpans{}), text);
    notify();
}

void SpellComposerEngine::maybeAutocorrectOnDelimiter(const TextEdit &edit, const TextValue &after)
{
    if (!m_autocorrectEnabled || !m_autocorrectEnabled())
        return;
    // One character typed, nothing taken away.
    if (edit.removed != 0 || edit.added != 1)
        return;
    const TextSelection selection = m_controller->selection();
    if (!selection.isValid() || !selection.isCollapsed())
        return;
    const int caret = selection.extent;
    // The typed character sits at caret - 1 and needs at least one character before it, so a
    // delimiter at the very start of the text ends here.
    if (caret - 1 < 1 || caret - 1 >= after.text.size())
        return;
    const QChar typed = after.text[caret - 1];
    if (!isDelimiter(typed))
        return;
    // The character before the caret is the one typed, or one of a run of
    // the same character the typed one joined.
    const int from = qMin(edit.start, caret - 1);
    const int to = qMax(edit.start, caret - 1);
    if (to >= after.text.size())
        return;
    // Typing "." between "teh" and an existing "." gives "teh.." with the caret at 4, yet the edit
    // may be reported at 3 or at 4, as both read the same. Any other character between the two
    // positions means that the edit was not made at the caret.
    for (int i = from; i <= to; ++i) {
        if (after.text[i] != typed)
            return;
    }
    // A delimiter after another one ends no word: the second space in "teh  " tries nothing.
    if (isDelimiter(after.text[caret - 2]))
        return;
    // The word ends where the delimiter stands: for "teh " with the caret at 4, wordEnd is 3.
    platform::spawn(maybeAutocorrectWord(after.text, caret - 1), kComponent + QStringLiteral(" autocorrect"));
}

QCoro::Task<void> SpellComposerEngine::maybeAutocorrectWord(QString text, int wordEnd)
{
    QPointer<SpellComposerEngine> self(this);
    auto checking = m_service.fetchSpellCheckSuggestions(currentLocale(), text);
    const std::optional<SuggestionSpans> answer = co_await std::move(checking);
    // If the user typed on while the checker worked, the offsets no longer fit, and the correction
    // is dropped rather than made in the wrong place.
    if (!self || m_disposed || !m_controller || !answer || answer->isEmpty() || !sameText(m_controller->text(), text))
        co_return;
    const SuggestionSpan *found = nullptr;
    for (const SuggestionSpan &span : *answer) {
        // Span ends are exclusive, so the word in front of a delimiter at index 3 is the span that
        // ends at 3.
        if (span.end == wordEnd) {
            found = &span;
            break;
        }
    }
    // With two or more suggestions the choice is left to the user through the chips.
    if (!found || found->suggestions.size() != 1)
        co_return;
    const QString word = text.mid(found->start, found->end - found->start);
    const QString suggestion = found->suggestions.first();
    // A word whose correction was once reverted is left alone for the life of this engine, in
    // whatever letter case it returns.
    if (m_revertedWords.contains(word.toLower()) || suggestion == word)
        co_return;
    const int start = found->start;
    replaceRange(SpellRange{found->start, found->end}, suggestion, m_controller->selection().extent);
    if (!self || m_disposed || !m_controller)
        co_return;
    // Recorded only after the replacement, because the edit runs onInputChanged, which would find
    // the text differing from the recorded result and forget the record.
    m_autocorrectOriginal = word;
    // The range is that of the new word: "wich" at [0, 4) replaced by "which" is kept as [0, 5),
    // which is what a revert has to take out.
    m_autocorrectRange = SpellRange{start, start + int(suggestion.size())};
    m_autocorrectResult = m_controller->text();
    // The other offsets may have shifted, so nothing is offered until the next check answers.
    setSpans({}, m_controller->text());
    notify();
}

void SpellComposerEngine::replaceRange(SpellRange range, const QString &replacement, int caret)
{
    if (!m_controller)
        return;
    if (m_composerFocus && !m_composerFocus->hasFocus() && m_composerFocus->canRequestFocus())
        m_composerFocus->requestFocus();
    const QString text = m_controller->text();
    // Clamping start first and end against it keeps the range valid, if need be empty, for a text
    // shorter than expected.
    const int start = qBound(0, range.start, int(text.size()));
    const int end = qBound(start, range.end, int(text.size()));
    // One edit of exactly the range, as the user's own: a caret behind the
    // range moves with the text, a caret at its end lands after the
    // replacement, so "teh |" becomes "the |" and typing goes on after the
    // delimiter.
    const int delta = int(replacement.size()) - (end - start);
    // For "wich |" the caret is 5, the range [0, 4) and delta 1, so it ends at 6, still behind the
    // space. A caret inside the range goes to the replacement's end; one at or before its start
    // stays.
    int newCaret = qBound(0, caret, int(text.size()));
    if (newCaret >= end)
        newCaret += delta;
    else if (newCaret > start)
        newCaret = start + int(replacement.size());
    QString next = text;
    next.replace(start, end - start, replacement);
    m_controller->setValue(TextValue{next, TextSelection::collapsed(newCaret)});
}

void SpellComposerEngine::setSpans(SuggestionSpans spans, QString text)
{
    m_spans = std::move(spans);
    m_spansText = std::move(text);
    // The cached comparison was made against the former spans' text, so it must not outlive them.
    m_spansCheckedAt.reset();
}

bool SpellComposerEngine::spansBelongToText() const
{
    // Compared once per edit, not on every caret move: the row asks on each.
    const quint64 revision = m_controller->revision();
    // An unset m_spansCheckedAt equals no revision, which forces a comparison after each setSpans.
    // The controller must exist; suggestionAtCursor tests that beforehand.
    if (m_spansCheckedAt != revision) {
        m_spansMatch = sameText(m_controller->text(), m_spansText);
        m_spansCheckedAt = revision;
    }
    return m_spansMatch;
}

std::optional<SuggestionSpan> SpellComposerEngine::suggestionAtCursor() const
{
    if (m_spans.isEmpty() || !m_controller)
        return std::nullopt;
    const TextValue value = m_controller->value();
    if (!spansBelongToText() || !value.selection.isValid() || !value.selection.isCollapsed())
        return std::nullopt;
    const int caret = value.selection.base;
    const bool dismissalActive = m_dismissedRange && value.text == m_dismissedText;
    for (const SuggestionSpan &span : m_spans) {
        // Both ends count as inside: for [0, 3) the carets 0 to 3 match, so a word just typed to
        // its end is found.
        if (span.start <= caret && caret <= span.end) {
            if (dismissalActive && SpellRange{span.start, span.end} == *m_dismissedRange)
                return std::nullopt;
            return span;
        }
    }
    return std::nullopt;
}

void SpellComposerEngine::dismissToolbar()
{
    if (const std::optional<SuggestionSpan> span = suggestionAtCursor(); span && m_controller) {
        QString text = m_controller->text();
        int pos = span->end;
        // A word that ends the text has no place behind it that is outside the span, so "teh|"
        // becomes "teh |" with the caret at 4.
        const bool append = pos >= text.size();
        if (append) {
            text.append(QLatin1Char(' '));
            pos = int(text.size());
            // The added space is no typing: it neither starts a check nor a
            // correction.
            m_listening = false;
            m_controller->setValue(TextValue{text, TextSelection::collapsed(pos)});
            m_listening = true;
            // Without this the next caret move would see one new revision and take the added space
            // for a typed delimiter.
            m_lastRevision = m_controller->revision();
        } else if (m_controller->selection() != TextSelection::collapsed(pos)) {
            m_controller->setSelection(TextSelection::collapsed(pos));
        }
        // Caret and dismissal are stored after the move, since onInputChanged forgets a dismissal
        // whenever the caret differs from m_lastCaret.
        m_lastCaret = pos;
        m_dismissedRange = SpellRange{span->start, span->end};
        m_dismissedText = m_controller->text();
        notify();
    }
    // Runs even without a span at the caret, so Escape pressed among the chips still brings focus
    // back to the field.
    if (m_composerFocus && m_composerFocus->canRequestFocus())
        m_composerFocus->requestFocus();
}

void SpellComposerEngine::applySuggestion(const SuggestionSpan &span, const QString &suggestion)
{
    if (!m_controller || span.end > m_controller->text().size())
        return;
    // Passing the span's end as the caret puts it right behind the replacement, wherever it stood
    // before.
    replaceRange(SpellRange{span.start, span.end}, suggestion, span.end);
    // `span` may be an element of spans(), which this call replaces, so it must not be read from
    // here on.
    setSpans({}, m_controller ? m_controller->text() : QString());
    notify();
}

QCoro::Task<void> SpellComposerEngine::addWordToDictionary(SuggestionSpan span)
{
    if (!m_controller || span.end > m_controller->text().size())
        co_return;
    const QString word = m_controller->text().mid(span.start, span.end - span.start).trimmed();
    if (word.isEmpty())
        co_return;
    if (m_composerFocus && !m_composerFocus->hasFocus() && m_composerFocus->canRequestFocus())
        m_composerFocus->requestFocus();
    QPointer<SpellComposerEngine> self(this);
    if (m_onAddWord) {
        auto adding = m_onAddWord(word);
        // The word has to be stored before the new check starts, or that check would report it
        // again.
        co_await std::move(adding);
    }
    if (!self || m_disposed)
        co_return;
    // Clearing the spans hides the chips at once, without waiting for the new check.
    setSpans({}, m_controller ? m_controller->text() : QString());
    notify();
    platform::spawn(primeSpellCheck(), kComponent + QStringLiteral(" prime"));
}

std::optional<QString> SpellComposerEngine::autocorrectOriginal() const
{
    if (!m_autocorrectResult || !m_controller || !sameText(m_controller->text(), *m_autocorrectResult))
        return std::nullopt;
    return m_autocorrectOriginal;
}

void SpellComposerEngine::revertAutocorrect()
{
    if (!m_autocorrectOriginal || !m_autocorrectRange || !m_autocorrectResult || !m_controller
        || !sameText(m_controller->text(), *m_autocorrectResult))
        return;
    // Copied because the replacement changes the text, upon which onInputChanged resets these
    // members.
    const QString original = *m_autocorrectOriginal;
    const SpellRange range = *m_autocorrectRange;
    m_revertedWords.insert(original.toLower());
    // The caret is taken as at least the word's end, so it stays behind the word: "which |" at 6
    // becomes "wich |" at 5.
    replaceRange(range, original, qMax(m_controller->selection().extent, range.end));
    m_autocorrectOriginal.reset();
    m_autocorrectRange.reset();
    m_autocorrectResult.reset();
    notify();
}

bool SpellComposerEngine::handleComposerKey(const QKeyEvent *event)
{
    if (m_disposed || !isKeyDown(event))
        return false;
    const Qt::KeyboardModifiers mods = event->modifiers();
    const bool command = mods & (Qt::ControlModifier | Qt::MetaModifier);
    switch (event->key()) {
    case Qt::Key_Z:
        // Once the text has changed after a correction, the key is not used here and goes on to
        // the field.
        if (command && !(mods & Qt::ShiftModifier) && !(mods & Qt::AltModifier) && autocorrectOriginal()) {
            revertAutocorrect();
            return true;
        }
        return false;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: {
        if (command || (mods & Qt::AltModifier) || !suggestionAtCursor())
            return false;
        const bool backward = event->key() == Qt::Key_Backtab || (mods & Qt::ShiftModifier);
        // Going backward enters the chips at the last one, or at the first when no last chip is
        // attached.
        if (backward && m_lastChipNode.isAttached())
            m_lastChipNode.requestFocus(Qt::BacktabFocusReason);
        else if (m_firstChipNode.canRequestFocus())
            m_firstChipNode.requestFocus(backward ? Qt::BacktabFocusReason : Qt::TabFocusReason);
        // With a suggestion at the caret the key counts as used even if no chip could take focus,
        // so no tab character gets into the message.
        return true;
    }
    case Qt::Key_Escape:
        if (!suggestionAtCursor())
            return false;
        dismissToolbar();
        return true;
    default:
        return false;
    }
}

KeyResult SpellComposerEngine::handleGroupKey(FocusNode *, const QKeyEvent *event)
{
    if (m_disposed || !isKeyDown(event))
        return KeyResult::ignored;
    if (event->key() == Qt::Key_Escape) {
        dismissToolbar();
        return KeyResult::handled;
    }
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    // Arrows follow the chips as they stand on screen, right to left in a
    // right-to-left layout.
    const bool mirrored = m_groupNode.widget() && m_groupNode.widget()->layoutDirection() == Qt::RightToLeft;
    bool forward = false;
    bool backward = false;
    switch (event->key()) {
    case Qt::Key_Right:
        (mirrored ? backward : forward) = true;
        break;
    case Qt::Key_Left:
        (mirrored ? forward : backward) = true;
        break;
    case Qt::Key_Down:
        forward = true;
        break;
    case Qt::Key_Up:
    case Qt::Key_Backtab:
        backward = true;
        break;
    case Qt::Key_Tab:
        (shift ? backward : forward) = true;
        break;
    default:
        break;
    }
    if (!forward && !backward)
        return KeyResult::ignored;
    QWidget *focused = QApplication::focusWidget();
    if (!focused)
        return KeyResult::ignored;
    // The close button and the first chip are joined here into a ring; the list below serves the
    // steps between them.
    if (forward && m_closeNode.hasFocus()) {
        m_firstChipNode.requestFocus(Qt::TabFocusReason);
        return KeyResult::handled;
    }
    if (backward && m_firstChipNode.hasFocus()) {
        m_closeNode.requestFocus(Qt::BacktabFocusReason);
        return KeyResult::handled;
    }
    const QList<QWidget *> order = traversalOrder(m_groupNode.widget());
    const qsizetype at = order.indexOf(focused);
    if (at >= 0) {
        // Adding the size keeps the remainder from going negative: from 0 backward among 4
        // widgets, (0 - 1 + 4) % 4 gives 3.
        const qsizetype next = (at + (forward ? 1 : -1) + order.size()) % order.size();
        order[next]->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    }
    // The key is used up even when the focused widget is not in the list.
    return KeyResult::handled;
}

QCoro::Task<void> SpellComposerEngine::primeSpellCheck()
{
    if (m_disposed || !m_controller || m_controller->text().isEmpty())
        co_return;
    // The underlines belong to a plain text field; without a visible one there is nothing to
    // prime.
    auto *field = m_composerFocus ? qobject_cast<QPlainTextEdit *>(m_composerFocus->widget()) : nullptr;
    if (!field || !field->isVisible())
        co_return;
    QPointer<QPlainTextEdit> guardField(field);
    QPointer<SpellComposerEngine> self(this);
    const QString text = m_controller->text();
    auto checking = m_service.fetchSpellCheckSuggestions(currentLocale(), text);
    const std::optional<SuggestionSpans> answer = co_await std::move(checking);
    // Unlike runSpellCheck this takes no generation number and relies on the text being the same;
    // a failed check leaves the present spans in place.
    if (!self || m_disposed || !answer || !m_controller || !sameText(m_controller->text(), text))
        co_return;
    if (auto *highlighter = platform::ui::SpellCheckHighlighter::of(guardField))
        highlighter->setResults(text, *answer);
    setSpans(*answer, text);
    notify();
}

void SpellComposerEngine::onGroupFocusChanged()
{
    notify();
}

void SpellComposerEngine::dispose()
{
    if (m_disposed)
        return;
    // Set first, so that notify() stays silent from here on and checks still waiting give up when
    // they resume.
    m_disposed = true;
    if (m_controller)
        disconnect(m_controller, nullptr, this, nullptr);
    // Cut before the nodes are detached below, as detaching a focused group would otherwise report
    // a focus change to this engine.
    disconnect(&m_groupNode, nullptr, this, nullptr);
    if (m_debounce) {
        // The timer's callback uses this engine and must not fire after its end.
        m_debounce->cancel();
        m_debounce.reset();
    }
    for (FocusNode *node : {&m_firstChipNode, &m_lastChipNode, &m_closeNode, &m_groupNode})
        node->attach(nullptr);
}

} // namespace lexcheck
