#include "app/lexcheck/spell_suggestion_toolbar.h"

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

// Chips left to right, wrapping onto further lines; each line's chips are
// centred vertically in it, and the whole mirrors in right-to-left.
class ChipFlowLayout : public QLayout {
public:
    ChipFlowLayout(QWidget *parent, const SpellChipStyle &style) : QLayout(parent), m_style(style)
    {
        setContentsMargins(style.rowPadding);
    }
    ~ChipFlowLayout() override
    {
        while (QLayoutItem *item = takeAt(0))
            delete item;
    }

    void addItem(QLayoutItem *item) override { m_items.append(item); }
    int count() const override { return int(m_items.size()); }
    QLayoutItem *itemAt(int index) const override { return m_items.value(index); }
    QLayoutItem *takeAt(int index) override
    {
        return index >= 0 && index < m_items.size() ? m_items.takeAt(index) : nullptr;
    }
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return arrange(QRect(0, 0, width, 0), false); }
    void setGeometry(const QRect &rect) override
    {
        QLayout::setGeometry(rect);
        arrange(rect, true);
    }
    QSize sizeHint() const override
    {
        // One line when there is room for it.
        const QMargins m = contentsMargins();
        int width = m.left() + m.right();
        int height = 0;
        for (QLayoutItem *item : m_items) {
            width += item->sizeHint().width();
            height = qMax(height, item->sizeHint().height());
        }
        width += m_style.spacing * qMax(0, int(m_items.size()) - 1);
        return {width, height + m.top() + m.bottom()};
    }
    QSize minimumSize() const override
    {
        const QMargins m = contentsMargins();
        QSize size;
        for (QLayoutItem *item : m_items)
            size = size.expandedTo(item->minimumSize());
        return size + QSize(m.left() + m.right(), m.top() + m.bottom());
    }

private:
    int arrange(const QRect &rect, bool place) const
    {
        const QMargins m = contentsMargins();
        const QRect area = rect.marginsRemoved(m);
        const bool mirrored = parentWidget() && parentWidget()->layoutDirection() == Qt::RightToLeft;
        struct Line {
            QList<QLayoutItem *> items;
            int height = 0;
        };
        QList<Line> lines(1);
        int x = 0;
        for (QLayoutItem *item : m_items) {
            const QSize hint = item->sizeHint();
            if (!lines.last().items.isEmpty() && x + m_style.spacing + hint.width() > area.width()) {
                lines.append(Line{});
                x = 0;
            }
            x += (lines.last().items.isEmpty() ? 0 : m_style.spacing) + hint.width();
            lines.last().items.append(item);
            lines.last().height = qMax(lines.last().height, hint.height());
        }
        int y = area.top();
        for (const Line &line : lines) {
            int lineX = 0;
            for (QLayoutItem *item : line.items) {
                const QSize hint = item->sizeHint();
                if (place) {
                    QRect box(area.left() + lineX, y + (line.height - hint.height()) / 2, hint.width(), hint.height());
                    if (mirrored)
                        box.moveLeft(area.left() + area.right() - box.right());
                    item->setGeometry(box);
                }
                lineX += hint.width() + m_style.spacing;
            }
            y += line.height + m_style.runSpacing;
        }
        return y - m_style.runSpacing - area.top() + m.top() + m.bottom();
    }

    const SpellChipStyle &m_style;
    QList<QLayoutItem *> m_items;
};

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
    chip->setAttribute(Qt::WA_Hover);
    chip->setCursor(Qt::PointingHandCursor);
    chip->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    QObject::connect(chip, &QAbstractButton::clicked, chip, [onTap = std::move(onTap)] {
        if (onTap)
            onTap();
    });
    QObject::connect(&Theme::instance(), &Theme::changed, chip, qOverload<>(&QWidget::update));
    if (focusNode)
        focusNode->attach(chip);
    addShadow(chip, style);
}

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
    auto *layout = new ChipFlowLayout(this, style);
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
        if (i == count - 1 && count >= 2)
            lastChip = chip;
        m_chips.append(chip);
    }
    engine->lastChipNode().attach(lastChip);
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

QString SpellAutocorrectRevertChip::labelFor(const LexcheckL10n &l10n, const QString &word)
{
    const QString label = l10n.revertLabel ? l10n.revertLabel(word) : word;
    return label + QStringLiteral("  ") + QKeySequence(QKeySequence::Undo).toString(QKeySequence::NativeText);
}

SpellAutocorrectRevertChip::SpellAutocorrectRevertChip(SpellComposerEngine *engine, const LexcheckL10n &l10n,
                                                       const QColor &accentColor, QWidget *parent,
                                                       const SpellChipStyle &style)
    : QWidget(parent)
{
    auto *layout = new ChipFlowLayout(this, style);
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
