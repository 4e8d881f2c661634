/*
 * Draws the row of chips for a misspelled word and the single chip that offers to take back an
 * automatic correction, and turns taps into calls on SpellComposerEngine. The toolbar builds its
 * chips once from a span: suggestions, then add, then close, with prepareChip giving them the same
 * focus, tap, repaint and shadow setup. An event filter offers their key presses to the engine
 * before the chips see them. Tap handlers hold the engine through a QPointer, so it must exist
 * during construction but may go away later.
 */
#include "app/lexcheck/spell_suggestion_toolbar.h"

#include "app/facetkit/flow_layout.h"

#include "platform/core/spawn.h"
#include "platform/ui/plain_text.h"
#include "platform/ui/text_scale.h"

#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLayout>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>

#include <cmath>

namespace lexcheck {

using platform::ui::Theme;

namespace {

// The chips' row: left to right, wrapping onto further lines, each line's
// chips centred vertically in it; the whole mirrors in right-to-left.
facetkit::FlowLayout *chipFlowLayout(QWidget *parent, const SpellChipStyle &style)
{
    auto *layout = new facetkit::FlowLayout(style.spacing, style.runSpacing, parent);
    layout->setContentsMargins(style.rowPadding);
    return layout;
}

// The chip owns the effect through setGraphicsEffect. The effect holds a fixed colour, so a theme
// change has to set it again; the lambda reads style by reference, so the style must live as long
// as the chip.
void addShadow(QWidget *chip, const SpellChipStyle &style)
{
    auto *shadow = new QGraphicsDropShadowEffect(chip);
    shadow->setBlurRadius(style.shadowBlur);
    shadow->setOffset(0, style.shadowOffsetY);
    shadow->setColor(style.shadowColor());
    chip->setGraphicsEffect(shadow);
    QObject::connect(&Theme::instance(), &Theme::changed, shadow,
                     [shadow, &style] { shadow->setColor(style.shadowColor()); });
}

void prepareChip(QAbstractButton *chip, std::function<void()> onTap, FocusNode *focusNode, const SpellChipStyle &style)
{
    chip->setFocusPolicy(Qt::TabFocus);
    // Makes Qt repaint the chip when the pointer enters or leaves, which the underMouse tests in
    // the paint methods rely on.
    chip->setAttribute(Qt::WA_Hover);
    chip->setCursor(Qt::PointingHandCursor);
    chip->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // An empty onTap is allowed and makes the click do nothing; calling an empty std::function
    // would throw.
    QObject::connect(chip, &QAbstractButton::clicked, chip, [onTap = std::move(onTap)] {
        if (onTap)
            onTap();
    });
    QObject::connect(&Theme::instance(), &Theme::changed, chip, qOverload<>(&QWidget::update));
    if (focusNode)
        focusNode->attach(chip);
    addShadow(chip, style);
}

// Half the height as radius turns both ends into half circles: a box 30 high gets a radius of 15.
QPainterPath stadium(const QRectF &box)
{
    QPainterPath path;
    const qreal radius = box.height() / 2;
    path.addRoundedRect(box, radius, radius);
    return path;
}

} // namespace

SpellSuggestionChip::SpellSuggestionChip(const QString &label, std::function<void()> onTap, const QColor &accentColor,
                                         FocusNode *focusNode, QWidget *parent, const SpellChipStyle &style)
    : QAbstractButton(parent), m_style(style), m_accent(accentColor)
{
    setText(label);
    setAccessibleName(label);
    platform::ui::TextScale::setTextRole(this, style.textRole, style.textWeight);
    prepareChip(this, std::move(onTap), focusNode, style);
}

bool SpellSuggestionChip::isActive() const
{
    return hasFocus() || underMouse() || isDown();
}

// The text width is rounded up, as a box narrower than the text would make paintEvent elide it. An
// advance of 41.2 becomes 42, plus chipPaddingX on both sides, but not less than chipMinWidth. The
// height grows with the font: metrics 25.4 high give 26 + 8 = 34, used if chipHeight is smaller.
QSize SpellSuggestionChip::sizeHint() const
{
    const QFontMetricsF metrics(font());
    const int textWidth = int(std::ceil(metrics.horizontalAdvance(text())));
    const int height = qMax(m_style.chipHeight, int(std::ceil(metrics.height())) + 8);
    return {qMax(m_style.chipMinWidth, textWidth + 2 * m_style.chipPaddingX), height};
}

void SpellSuggestionChip::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A pen is centred on its path, so the path moves in by half the border; otherwise the outer
    // half of the stroke would be cut off at the widget's edge.
    const qreal inset = m_style.borderWidth / 2;
    const QPainterPath shape = stadium(QRectF(rect()).adjusted(inset, inset, -inset, -inset));
    const bool active = isActive();
    painter.fillPath(shape, active ? m_accent : m_style.restingBackground());
    if (!active)
        painter.strokePath(shape, QPen(m_style.color(m_style.restingBorder), m_style.borderWidth));
    painter.setPen(active ? m_style.activeTextColor() : m_style.color(m_style.restingText));
    painter.setFont(font());
    const QRect textBox = rect().adjusted(m_style.chipPaddingX, 0, -m_style.chipPaddingX, 0);
    painter.drawText(textBox, Qt::AlignCenter | Qt::TextSingleLine,
                     QFontMetrics(font()).elidedText(text(), Qt::ElideRight, textBox.width()));
}

SpellCloseChip::SpellCloseChip(std::function<void()> onTap, const QString &tooltip, FocusNode *focusNode,
                               QWidget *parent, const SpellChipStyle &style)
    : QAbstractButton(parent), m_style(style)
{
    platform::ui::setPlainToolTip(this, tooltip);
    // The chip has no text, so the tooltip also serves as the name a screen reader announces.
    setAccessibleName(tooltip);
    prepareChip(this, std::move(onTap), focusNode, style);
}

QSize SpellCloseChip::sizeHint() const
{
    return {m_style.closeWidth, m_style.chipHeight};
}

void SpellCloseChip::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal inset = m_style.borderWidth / 2;
    const QPainterPath shape = stadium(QRectF(rect()).adjusted(inset, inset, -inset, -inset));
    painter.fillPath(shape, m_style.restingBackground());
    // Focus shows as the suggestion chips show it, in the border.
    const bool active = hasFocus() || underMouse() || isDown();
    const QColor iconColor = m_style.color(m_style.closeIcon);
    painter.strokePath(shape, QPen(active ? iconColor : m_style.color(m_style.closeBorder), m_style.borderWidth));
    // A close cross inside a 16-pixel icon box (the glyph fills 14/24 of it).
    const qreal half = m_style.closeIconSize * 7.0 / 24.0;
    // For a 16-pixel icon, half is 16 * 7 / 24, about 4.67, so each stroke runs about 9.33 pixels
    // across and down; the round caps add a little beyond that.
    const QPointF centre = QRectF(rect()).center();
    painter.setPen(QPen(iconColor, m_style.closeIconStroke, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(centre + QPointF(-half, -half), centre + QPointF(half, half));
    painter.drawLine(centre + QPointF(-half, half), centre + QPointF(half, -half));
}

SpellSuggestionToolbar::SpellSuggestionToolbar(SpellComposerEngine *engine, const SuggestionSpan &span,
                                               LexcheckL10n l10n, const QColor &accentColor, QWidget *parent,
                                               const SpellChipStyle &style)
    : QWidget(parent), m_engine(engine)
{
    auto *layout = chipFlowLayout(this, style);
    const QStringList suggestions = span.suggestions.mid(0, kMaxSuggestions);
    const qsizetype count = suggestions.size();
    QAbstractButton *lastChip = nullptr;
    for (qsizetype i = 0; i < count; ++i) {
        const QString suggestion = suggestions[i];
        auto *chip = new SpellSuggestionChip(
            suggestion, [engine = QPointer(engine), span, suggestion] {
                if (engine)
                    engine->applySuggestion(span, suggestion);
            },
            accentColor, i == 0 ? &engine->firstChipNode() : nullptr, this, style);
        // The first chip already sits on firstChipNode, so a last chip is recorded from two
        // suggestions on: with three it is index 2; with none or one, lastChip stays null.
        if (i == count - 1 && count >= 2)
            lastChip = chip;
        m_chips.append(chip);
    }
    engine->lastChipNode().attach(lastChip);
    // With no suggestions the add chip stands first in the group and takes firstChipNode in their
    // place.
    auto *add = new SpellSuggestionChip(
        l10n.addToDictionaryLabel,
        [engine = QPointer(engine), span] {
            if (engine)
                platform::spawn(engine->addWordToDictionary(span), QStringLiteral("SpellComposer add word"));
        },
        accentColor, count == 0 ? &engine->firstChipNode() : nullptr, this, style);
    m_chips.append(add);
    auto *close = new SpellCloseChip(
        [engine = QPointer(engine)] {
            if (engine)
                engine->dismissToolbar();
        },
        l10n.closeTooltip, &engine->closeNode(), this, style);
    m_chips.append(close);
    for (QAbstractButton *chip : m_chips) {
        layout->addWidget(chip);
        chip->installEventFilter(this);
    }
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    engine->groupNode().attach(this);
}

QList<QAbstractButton *> SpellSuggestionToolbar::chips() const
{
    return m_chips;
}

// Returning true stops the event, so a key the engine handles does not reach the chip's own button
// handling. Other keys, key releases and any key after the engine is gone pass on as usual.
bool SpellSuggestionToolbar::eventFilter(QObject *watched, QEvent *event)
{
    // Every key a chip gets goes to the engine first: Tab and the arrows
    // move within the group and wrap around, Escape dismisses.
    if (event->type() == QEvent::KeyPress && m_engine) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (m_engine->handleGroupKey(&m_engine->groupNode(), key) == KeyResult::handled)
            return true;
    }
    return QWidget::eventFilter(watched, event);
}

// Falls back to the bare word when the catalog set no revertLabel. The shortcut is the platform's
// first Undo binding in native form, such as Ctrl+Z.
QString SpellAutocorrectRevertChip::labelFor(const LexcheckL10n &l10n, const QString &word)
{
    const QString label = l10n.revertLabel ? l10n.revertLabel(word) : word;
    return label + QStringLiteral("  ") + QKeySequence(QKeySequence::Undo).toString(QKeySequence::NativeText);
}

// The label is built once, from the original word the engine reports at construction; with none,
// labelFor gets an empty word. The chip is given no focus node of the engine.
SpellAutocorrectRevertChip::SpellAutocorrectRevertChip(SpellComposerEngine *engine, const LexcheckL10n &l10n,
                                                       const QColor &accentColor, QWidget *parent,
                                                       const SpellChipStyle &style)
    : QWidget(parent)
{
    auto *layout = chipFlowLayout(this, style);
    m_chip = new SpellSuggestionChip(
        labelFor(l10n, engine->autocorrectOriginal().value_or(QString())),
        [engine = QPointer(engine)] {
            if (engine)
                engine->revertAutocorrect();
        },
        accentColor, nullptr, this, style);
    layout->addWidget(m_chip);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
}

} // namespace lexcheck
