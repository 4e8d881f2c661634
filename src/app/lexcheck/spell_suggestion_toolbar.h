#pragma once

#include "app/facetkit/style_composer.h"
#include "app/lexcheck/spell_chip_style.h"
#include "app/lexcheck/spell_composer_engine.h"

#include <QAbstractButton>
#include <QColor>
#include <QPointer>
#include <QWidget>

#include <functional>

namespace lexcheck {

// The texts of the chips, filled by the host from its catalog.
struct LexcheckL10n {
    QString addToDictionaryLabel;
    QString closeTooltip;
    std::function<QString(const QString &word)> revertLabel;
};

// An outlined chip with a label. It shows keyboard focus, hover and press in
// the accent. It takes focus only from the keyboard, so a click leaves the
// message field focused with its selection.
class SpellSuggestionChip : public QAbstractButton {
    Q_OBJECT
public:
    SpellSuggestionChip(const QString &label, std::function<void()> onTap, const QColor &accentColor,
                        FocusNode *focusNode = nullptr, QWidget *parent = nullptr,
                        const SpellChipStyle &style = defaultSpellChipStyle());

    QString label() const { return text(); }
    // Whether it is drawn in the accent now.
    bool isActive() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    const SpellChipStyle &m_style;
    QColor m_accent;
};

// The stadium chip with a close icon that dismisses the toolbar.
class SpellCloseChip : public QAbstractButton {
    Q_OBJECT
public:
    SpellCloseChip(std::function<void()> onTap, const QString &tooltip, FocusNode *focusNode,
                   QWidget *parent = nullptr, const SpellChipStyle &style = defaultSpellChipStyle());

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    const SpellChipStyle &m_style;
};

// The chips for the misspelled span at the caret: up to five suggestions,
// "Add to dictionary" and the close chip, wrapping onto further lines. The
// chips form one focus group whose keys go to the engine. The host shows it
// above the field while the engine has a suggestion at the caret, and
// replaces it (deleteLater) when the engine changes.
class SpellSuggestionToolbar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxSuggestions = 5;

    SpellSuggestionToolbar(SpellComposerEngine *engine, const SuggestionSpan &span, LexcheckL10n l10n,
                           const QColor &accentColor, QWidget *parent = nullptr,
                           const SpellChipStyle &style = defaultSpellChipStyle());

    // The chips left to right in reading order: suggestions, add, close.
    QList<QAbstractButton *> chips() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<SpellComposerEngine> m_engine;
    QList<QAbstractButton *> m_chips;
};

// The one chip that offers to undo the last automatic correction:
// Revert “teh”  Ctrl+Z.
class SpellAutocorrectRevertChip : public QWidget {
    Q_OBJECT
public:
    SpellAutocorrectRevertChip(SpellComposerEngine *engine, const LexcheckL10n &l10n, const QColor &accentColor,
                               QWidget *parent = nullptr, const SpellChipStyle &style = defaultSpellChipStyle());

    SpellSuggestionChip *chip() const { return m_chip; }
    // The label for `word`: the catalog's text and the platform's undo keys.
    static QString labelFor(const LexcheckL10n &l10n, const QString &word);

private:
    SpellSuggestionChip *m_chip;
};

} // namespace lexcheck
