/*
 * Applies text-size factors to widget trees and builds the sheet in which they are chosen. Factors
 * are stored through platform::ui::TextScale on a window or an area, and textScalerAt() reads them
 * back along the parent chain as nested scalers. In the sheet, a button or the slider computes a
 * new factor and passes it to onChanged without storing it. The owner answers with setValue(),
 * which updates the label and moves the slider with its signals blocked, so the answer does not
 * start another change.
 */
#include "app/facetkit/text_scale.h"

#include "app/facetkit/sheet_blocks.h"

#include "app/facetkit/settings.h"
#include "platform/ui/text_scale.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QMouseEvent>
#include <QSlider>
#include <QVBoxLayout>

#include <cmath>

namespace facetkit {

namespace {
// A double as the shortest text that reads back to it, always with a
// decimal point ("1.0", "1.15").
QString numberText(double value)
{
    // 1 gives "1" and becomes "1.0", 1.15 stays as it is, and a text with an exponent is left
    // alone.
    QString text = QString::number(value, 'g', QLocale::FloatingPointShortest);
    if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')))
        text += QStringLiteral(".0");
    return text;
}
} // namespace

QString CompositeTextScaler::toString() const
{
    // Recurses through the bases, so a single factor of 1.15 reads "CompositeTextScaler(base: no
    // scaling, factor: 1.15)".
    const QString base = m_base ? m_base->toString() : QStringLiteral("no scaling");
    return QStringLiteral("CompositeTextScaler(base: ") + base + QStringLiteral(", factor: ") + numberText(m_factor)
           + QStringLiteral(")");
}

// Compares the chains level by level, not their products: 1.2 over 1.1 differs from a single 1.32.
// Separately allocated chains with the same factors are equal.
bool operator==(const CompositeTextScaler &a, const CompositeTextScaler &b)
{
    if (a.m_factor != b.m_factor)
        return false;
    // With a base missing on either side, they match only if both are missing; past this point
    // both can be dereferenced.
    if (!a.m_base || !b.m_base)
        return !a.m_base && !b.m_base;
    return *a.m_base == *b.m_base;
}

std::shared_ptr<const CompositeTextScaler> textScalerAt(const QWidget *widget)
{
    // The walk stops at the first window, inclusive, so a dialog takes nothing from the window it
    // is parented to. Prepending puts the outermost widget first; a null widget leaves the chain
    // empty and the result null.
    QList<const QWidget *> chain;
    for (const QWidget *w = widget; w; w = w->isWindow() ? nullptr : w->parentWidget())
        chain.prepend(w);
    std::shared_ptr<const CompositeTextScaler> scaler;
    for (const QWidget *w : chain) {
        const double factor = platform::ui::TextScale::factorAt(w);
        // Neutral levels add no node, which is why an unscaled path returns nullptr. Each new
        // scaler wraps the previous one: a window at 1.1 holding an area at 1.2 gives factor() 1.2
        // and textScaleFactor() 1.32.
        if (factor != 1.0)
            scaler = std::make_shared<const CompositeTextScaler>(factor, scaler);
    }
    return scaler;
}

QString textScaleLabel(double factor)
{
    return QStringLiteral("x") + QString::number(factor, 'f', 2);
}

void applyInterfaceTextScale(QWidget *window, double factor)
{
    platform::ui::TextScale::setFactor(window, factor);
}

TextScaleArea::TextScaleArea(bool enabled, double interfaceFactor, double areaFactor, QWidget *child, QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (child)
        layout->addWidget(child);
    setScales(enabled, interfaceFactor, areaFactor);
}

void TextScaleArea::setScales(bool enabled, double interfaceFactor, double areaFactor)
{
    double ratio = 1.0;
    // The area sits inside an interface that is already scaled, so only the quotient is applied:
    // interface 1.2 and area 1.0 give about 0.833, and 1.2 × 0.833 is 1.0 again. A disabled area
    // or a non-positive interface factor leaves the ratio at 1.
    if (enabled && interfaceFactor > 0) {
        ratio = areaFactor / interfaceFactor;
        // Snaps to exactly 1.0, because textScalerAt() skips a level only on an exact match.
        if (std::abs(ratio - 1.0) < 0.000001)
            ratio = 1.0;
    }
    m_ratio = ratio;
    platform::ui::TextScale::setFactor(this, ratio);
}

double textScaleStep(double value, int steps)
{
    // Clamping comes first; the limits have two decimals themselves, so rounding cannot push the
    // result past them. A value off the grid stays off it: 0.97 plus one step is 1.02.
    const double stepped = qBound(kTextScaleMin, value + steps * kTextScaleStep, kTextScaleMax);
    return std::round(stepped * 100.0) / 100.0;
}

namespace st {
const ScaleSliderStyle &scaleSlider()
{
    static const ScaleSliderStyle style{
        .accent = {KitColor::accent},
        .height = 48,
        .thumbDiameter = 20,
        .trackHeight = 4,
        .trackRestAlpha = 0.24,
        .stepDot = 2,
        .stepDotAlpha = 0.6,
        .thumbHalo = 40,
        .states = stateAlphas(),
    };
    return style;
}
} // namespace st

namespace {

// (1.4 − 0.9) / 0.05 = 10, giving 11 positions from 0 to 10. It must follow any change to the
// limits or the step in the header.
constexpr int kSliderDivisions = 10;

// A round 48 × 48 button with the letter "A" in the accent at its size.
class ScaleStepButton : public QAbstractButton {
public:
    ScaleStepButton(qreal letterSize, const TextScaleSheetStyle &style, QWidget *parent)
        : QAbstractButton(parent), m_letterSize(letterSize), m_style(style)
    {
        setText(QStringLiteral("A"));
        setFixedSize(style.stepButton, style.stepButton);
        setCursor(Qt::PointingHandCursor);
        // Focus comes by keyboard only, so a click does not leave the focus highlight behind.
        setFocusPolicy(Qt::TabFocus);
        setAttribute(Qt::WA_Hover);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Keyboard focus shares the hover tone; a press takes precedence over both.
        if (isDown() || underMouse() || hasFocus()) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(m_style.accent.withAlpha(isDown() ? m_style.states.pressed : m_style.states.hover).color());
            painter.drawEllipse(rect());
        }
        QFont font = platform::ui::Theme::font(platform::ui::TextRole::bodyMedium, 1.0, m_style.stepWeight);
        // The letter follows the text scale in force here while the button keeps its size: 14 at a
        // factor of 1.15 is 16.1, drawn at 16 px. The lower bound of 1 is there because Qt rejects
        // a pixel size of 0.
        font.setPixelSize(qMax(1, qRound(m_letterSize * platform::ui::TextScale::resolve(this))));
        painter.setFont(font);
        painter.setPen(m_style.accent.color());
        painter.drawText(rect(), Qt::AlignCenter, text());
    }

private:
    qreal m_letterSize;
    TextScaleSheetStyle m_style;
};

// Its height is the whole gap between two rows, with a 1 px line halfway down: at 24 the line sits
// at y = 12. The colour is resolved on each paint.
class SheetDivider : public QWidget {
public:
    SheetDivider(const ColorSpec &color, int height) : m_color(color) { setFixedHeight(height); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter(this).fillRect(QRect(0, height() / 2, width(), 1), m_color.color());
    }

private:
    ColorSpec m_color;
};

// The scale slider drawn in the accent, track and thumb alike; the thumb
// jumps to where the track is pressed and follows a drag.
class AccentSlider : public QSlider {
public:
    explicit AccentSlider(const ScaleSliderStyle &style = st::scaleSlider())
        : QSlider(Qt::Horizontal), m_style(style)
    {
        setMinimumHeight(style.height);
        setAttribute(Qt::WA_Hover);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor accent = m_style.accent.color();
        const qreal y = height() / 2.0;
        const qreal left = travelStart();
        const qreal right = left + travel();
        const qreal thumbX = positionOf(value());
        const qreal track = m_style.trackHeight;
        QColor rest = accent;
        // Multiplies the accent's own alpha, so a translucent accent fades further and is not
        // reset to a fixed opacity.
        rest.setAlphaF(accent.alphaF() * m_style.trackRestAlpha);
        painter.setPen(Qt::NoPen);
        const bool rtl = isRightToLeft();
        const QRectF whole(left, y - track / 2, right - left, track);
        painter.setBrush(rest);
        painter.drawRoundedRect(whole, track / 2, track / 2);
        // The filled part runs from the minimum's end to the thumb, which is the right-hand side
        // in a right-to-left layout.
        const QRectF done = rtl ? QRectF(QPointF(thumbX, whole.top()), whole.bottomRight())
                                : QRectF(whole.topLeft(), QPointF(thumbX, whole.bottom()));
        painter.setBrush(accent);
        painter.drawRoundedRect(done, track / 2, track / 2);
        // A dot at every step, light on the filled part and accent beyond.
        for (int step = minimum(); step <= maximum(); ++step) {
            const qreal x = positionOf(step);
            // The dot under the thumb counts as filled, but the thumb is painted last and covers
            // it.
            const bool filled = rtl ? x >= thumbX : x <= thumbX;
            QColor dot = filled ? QColor(Qt::white) : accent;
            dot.setAlphaF(m_style.stepDotAlpha * (filled ? 1.0 : accent.alphaF()));
            painter.setBrush(dot);
            painter.drawEllipse(QPointF(x, y), m_style.stepDot / 2, m_style.stepDot / 2);
        }
        const qreal halo = m_style.states.overlay(isSliderDown(), false, underMouse());
        if (halo > 0) {
            QColor layer = accent;
            layer.setAlphaF(halo);
            painter.setBrush(layer);
            painter.drawEllipse(QPointF(thumbX, y), m_style.thumbHalo / 2, m_style.thumbHalo / 2);
        }
        painter.setBrush(accent);
        painter.drawEllipse(QPointF(thumbX, y), m_style.thumbDiameter / 2, m_style.thumbDiameter / 2);
    }

    void mousePressEvent(QMouseEvent *event) override
    {
        if (event->button() != Qt::LeftButton) {
            QSlider::mousePressEvent(event);
            return;
        }
        // Marks the drag that the move and release handlers test for, since QSlider's own press
        // handling is bypassed.
        setSliderDown(true);
        setValue(valueAt(event->position().x()));
        // A press on the current value changes nothing in setValue(), so the halo needs its own
        // repaint.
        update();
        event->accept();
    }
    void mouseMoveEvent(QMouseEvent *event) override
    {
        if (!isSliderDown()) {
            QSlider::mouseMoveEvent(event);
            return;
        }
        setValue(valueAt(event->position().x()));
        event->accept();
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (!isSliderDown()) {
            QSlider::mouseReleaseEvent(event);
            return;
        }
        setSliderDown(false);
        update();
        event->accept();
    }

private:
    // The thumb's centre travels between half a halo from either end.
    qreal travelStart() const { return m_style.thumbHalo / 2; }
    // Half a halo is kept free at both ends so it is not cut off. The minimum of 1 keeps valueAt()
    // from dividing by zero in a widget no wider than the halo.
    qreal travel() const { return qMax(1.0, width() - m_style.thumbHalo); }
    // At a width of 240 the travel is 200, starting at 20, so step 3 of 10 lies at x = 80, or at
    // 160 when mirrored.
    qreal positionOf(int at) const
    {
        const int span = qMax(1, maximum() - minimum());
        const qreal part = qreal(at - minimum()) / span;
        return travelStart() + (isRightToLeft() ? 1 - part : part) * travel();
    }
    // The inverse of positionOf(), rounded to the nearest step: at a width of 240, x = 87 is 67 /
    // 200 = 0.335 and gives step 3. Positions beyond the ends clamp to the first or last step.
    int valueAt(qreal x) const
    {
        qreal part = qBound(0.0, (x - travelStart()) / travel(), 1.0);
        if (isRightToLeft())
            part = 1 - part;
        return minimum() + qRound(part * (maximum() - minimum()));
    }

    // Held by reference, so a style passed in must outlive the slider; the default is a static
    // object.
    const ScaleSliderStyle &m_style;
};

int sliderPosition(double value)
{
    // The nearest position for any factor: 1.0 gives 2, an off-grid 0.97 gives 1, and 2.0 is
    // clamped to 10.
    return qRound((qBound(kTextScaleMin, value, kTextScaleMax) - kTextScaleMin) / kTextScaleStep);
}

} // namespace

TextScaleSheetBody::TextScaleSheetBody(TextScaleSheetOptions options, const TextScaleSheetStyle &style,
                                       QWidget *parent)
    : QWidget(parent), m_options(std::move(options)), m_style(style)
{
    using platform::ui::TextScale;
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(style.padding);
    column->setSpacing(0);

    auto *header = new QHBoxLayout;
    // Theme-coloured labels: the palette's text colour does not follow a
    // change to the dark theme.
    QLabel *title = sheetLabel(m_options.title, style.title, style.titleWeight, style.text);
    m_valueLabel = sheetLabel(QString(), style.value, -1, style.text);
    m_valueLabel->setWordWrap(false);
    header->addWidget(title, 1);
    header->addWidget(m_valueLabel);
    column->addLayout(header);
    column->addSpacing(style.rowGap);

    auto *controls = new QHBoxLayout;
    controls->setSpacing(0);
    m_down = new ScaleStepButton(style.smallLetter, style, this);
    m_up = new ScaleStepButton(style.largeLetter, style, this);
    auto *slider = new AccentSlider;
    slider->setRange(0, kSliderDivisions);
    // Qt's default page step of 10 would cross the whole range at once.
    slider->setPageStep(1);
    m_slider = slider;
    controls->addWidget(m_down);
    controls->addWidget(slider, 1);
    controls->addWidget(m_up);
    column->addLayout(controls);

    connect(m_down, &QAbstractButton::clicked, this, [this] { step(-1); });
    connect(m_up, &QAbstractButton::clicked, this, [this] { step(+1); });
    // The slider counts from the minimum, so position 5 reports 1.15 whatever value is held,
    // whereas the buttons step from the held value.
    connect(slider, &QSlider::valueChanged, this, [this](int position) {
        if (m_options.onChanged)
            m_options.onChanged(textScaleStep(kTextScaleMin, position));
    });

    // Without both parts m_switch stays null, and setSwitchValue() then only records the value.
    if (!m_options.switchLabel.isEmpty() && m_options.onSwitchChanged) {
        column->addWidget(new SheetDivider(style.divider, style.dividerHeight));
        auto *row = new QHBoxLayout;
        QLabel *label = sheetLabel(m_options.switchLabel, style.switchLabel, -1, style.text);
        m_switch = new SettingsSwitch(m_options.switchValue, m_options.onSwitchChanged);
        row->addWidget(label, 1);
        row->addWidget(m_switch);
        column->addLayout(row);
    }
    showValue();
}

void TextScaleSheetBody::setValue(double value)
{
    m_options.value = value;
    showValue();
}

void TextScaleSheetBody::setSwitchValue(bool value)
{
    m_options.switchValue = value;
    if (auto *toggle = qobject_cast<SettingsSwitch *>(m_switch))
        toggle->setValue(value);
}

// The held value is left alone, so until the owner calls setValue() a second click reports the
// same factor again. At a limit the callback still runs, with the limit itself.
void TextScaleSheetBody::step(int steps)
{
    // No haptic tap on the desktop.
    if (m_options.onChanged)
        m_options.onChanged(textScaleStep(m_options.value, steps));
}

void TextScaleSheetBody::showValue()
{
    m_valueLabel->setText(textScaleLabel(m_options.value));
    // Unblocked, moving the slider would report its grid position as a user's change: a held 0.97
    // would come back through onChanged as 0.95.
    const QSignalBlocker quiet(m_slider);
    m_slider->setValue(sliderPosition(m_options.value));
}

} // namespace facetkit
