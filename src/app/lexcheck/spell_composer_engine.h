#pragma once

#include "app/lexcheck/app_spell_check_service.h"
#include "app/lexcheck/focus_node.h"
#include "platform/core/clock.h"
#include "platform/ui/text_controller.h"

#include <QLocale>
#include <QObject>
#include <QPointer>
#include <QSet>

#include <functional>
#include <memory>
#include <optional>

class QKeyEvent;

namespace lexcheck {

// A text range [start, end) in UTF-16 code units.
struct SpellRange {
    int start = 0;
    int end = 0;
    friend bool operator==(const SpellRange &, const SpellRange &) = default;
};

enum class KeyResult { handled, ignored };

// The spelling logic of one message field: checks the text 350 ms after the
// last change, tells which misspelled word the caret stands in, applies
// suggestions, adds words to the user's dictionary, corrects a word by itself
// when a delimiter is typed after it and the checker has exactly one
// suggestion (revertible with Ctrl+Z until the next edit), and moves focus
// between the field and the suggestion chips. It draws nothing: the host
// rebuilds the chips on changed().
class SpellComposerEngine : public QObject {
    Q_OBJECT
public:
    SpellComposerEngine(std::function<bool()> autocorrectEnabled, platform::ui::TextController *controller,
                        FocusNode *composerFocus, std::function<bool(const QString &)> isCustomWord,
                        std::function<QLocale()> locale, std::function<QCoro::Task<void>(QString word)> onAddWord,
                        QObject *parent = nullptr);
    ~SpellComposerEngine() override;

    static constexpr std::chrono::milliseconds kDebounce{350};
    // The characters after which a word may be corrected by itself.
    static bool isDelimiter(QChar c);

    const AppSpellCheckService &service() const { return m_service; }

    FocusNode &firstChipNode() { return m_firstChipNode; }
    FocusNode &lastChipNode() { return m_lastChipNode; }
    FocusNode &closeNode() { return m_closeNode; }
    FocusNode &groupNode() { return m_groupNode; }

    // The misspelled span the caret stands in, unless it was dismissed.
    std::optional<SuggestionSpan> suggestionAtCursor() const;
    // Hides the toolbar for the span at the caret: the caret goes to the
    // word's end (a space is appended when the word ends the text).
    void dismissToolbar();
    void applySuggestion(const SuggestionSpan &span, const QString &suggestion);
    QCoro::Task<void> addWordToDictionary(SuggestionSpan span);

    // The word the last automatic correction replaced, while the text is
    // exactly as that correction left it.
    std::optional<QString> autocorrectOriginal() const;
    void revertAutocorrect();

    // The field's key hook: true when the key was used.
    bool handleComposerKey(const QKeyEvent *event);
    // The chip group's key handler.
    KeyResult handleGroupKey(FocusNode *node, const QKeyEvent *event);

    // Checks the current text now and hands the result to the field's
    // underlines.
    QCoro::Task<void> primeSpellCheck();

    void dispose();
    bool isDisposed() const { return m_disposed; }

    // The last result and the text it belongs to.
    const SuggestionSpans &spans() const { return m_spans; }
    const QString &spansText() const { return m_spansText; }

Q_SIGNALS:
    void changed();

private:
    void onInputChanged();
    void scheduleSpellCheck();
    QCoro::Task<void> runSpellCheck();
    void maybeAutocorrectOnDelimiter(const platform::ui::TextEdit &edit, const platform::ui::TextValue &after);
    QCoro::Task<void> maybeAutocorrectWord(QString text, int wordEnd);
    void replaceRange(SpellRange range, const QString &replacement, int caret);
    void onGroupFocusChanged();
    void setSpans(SuggestionSpans spans, QString text);
    // Whether the field's text is the text the spans belong to.
    bool spansBelongToText() const;
    QLocale currentLocale() const;
    void notify();

    std::function<bool()> m_autocorrectEnabled;
    QPointer<platform::ui::TextController> m_controller;
    QPointer<FocusNode> m_composerFocus;
    std::function<QLocale()> m_locale;
    std::function<QCoro::Task<void>(QString)> m_onAddWord;

    AppSpellCheckService m_service;
    SuggestionSpans m_spans;
    QString m_spansText;
    mutable std::optional<quint64> m_spansCheckedAt;
    mutable bool m_spansMatch = false;
    std::unique_ptr<platform::Timer> m_debounce;
    int m_generation = 0;
    int m_lastCaret = -1;
    FocusNode m_firstChipNode{QStringLiteral("spell-first-chip")};
    FocusNode m_lastChipNode{QStringLiteral("spell-last-chip")};
    FocusNode m_closeNode{QStringLiteral("spell-close")};
    FocusNode m_groupNode{QStringLiteral("spell-group")};
    std::optional<SpellRange> m_dismissedRange;
    QString m_dismissedText;
    // The text's revision the engine saw last.
    quint64 m_lastRevision = 0;
    std::optional<QString> m_autocorrectOriginal;
    std::optional<SpellRange> m_autocorrectRange;
    std::optional<QString> m_autocorrectResult;
    QSet<QString> m_revertedWords;
    bool m_disposed = false;
    bool m_listening = true;
};

} // namespace lexcheck
