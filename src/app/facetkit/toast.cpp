/*
 * Shows a short message as a pill that fades in over a window, stays for a set time and fades out.
 * showAppToast puts an AppToast into the overlay layer with placementIn to position it; a timer or
 * a press in the window leads to dismiss, and after the fade the done callback takes the entry out
 * again. Measuring and painting share layOut, so lines break in the same places. The timers hold
 * the toast through a QPointer, since it may be gone when they fire.
 */
#include "app/facetkit/toast.h"

#include "app/facetkit/buttons.h"
#include "app/facetkit/popup_menu.h"
#include "app/facetkit/sheet_surface.h"
#include "platform/core/clock.h"
#include "platform/ui/overlay_layer.h"
#include "platform/ui/text_scale.h"
#include "platform/ui/theme.h"

#include <QEvent>
#include <QPainter>
#include <QPointer>
#include <QTextLayout>
#include <QtMath>

#include <algorithm>

namespace facetkit {

namespace {

using platform::Clock;
using std::chrono::milliseconds;

// Room for the shadow, which is moved down by the offset: blur 12 and offset 4 give 12 at the
// sides, 8 above and 16 below. An offset larger than the blur leaves 0 above.
QMargins shadowMarginsOf(const ToastStyle &style)
{
    const int blur = style.shadowBlur;
    return {blur, qMax(0, blur - style.shadowOffsetY), blur, blur + style.shadowOffsetY};
}

QTextOption wrapOption(Qt::LayoutDirection direction)
{
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setTextDirection(direction);
    // Every line starts at the reading start: the right in right to left.
    option.setAlignment(Qt::AlignAbsolute | Qt::AlignTop
                        | (direction == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft));
    return option;
}

// Lays the message out at `width` with the style's line height; the lines'
// natural widths and the height they take.
struct TextBlock {
    qreal widest = 0;
    qreal height = 0;
};

TextBlock layOut(QTextLayout &layout, qreal width, qreal lineHeight)
{
    TextBlock block;
    layout.beginLayout();
    qreal y = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        // The extra leading is shared above and below the glyphs.
        line.setPosition(QPointF(0, y + (lineHeight - line.height()) / 2));
        block.widest = qMax(block.widest, line.naturalTextWidth());
        y += lineHeight;
    }
    layout.endLayout();
    block.height = y;
    return block;
}

qreal lineHeightOf(const QFont &font, const ToastStyle &style)
{
    // pixelSize is -1 for a font set in points; 4/3 turns points into pixels at 96 dpi, so 12
    // points count as 16. The font's own height is the lower limit, for styles with a tight line
    // height.
    const qreal size = font.pixelSize() > 0 ? font.pixelSize() : font.pointSizeF() * 4.0 / 3.0;
    return qMax(size * style.lineHeight, qreal(QFontMetricsF(font).height()));
}

} // namespace

// ---- the pill ----

AppToastPill::AppToastPill(const QString &message, const ToastStyle &style, QWidget *parent)
    : QWidget(parent), m_message(message), m_style(style)
{
    // A line break in a message breaks the line in the pill too.
    m_shown = QString(message).replace(QLatin1Char('\n'), QChar::LineSeparator);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus);
    // paintEvent draws the pill in contentsRect, so these margins keep room for the shadow inside
    // the widget.
    setContentsMargins(shadowMarginsOf(style));
    platform::ui::TextScale::setTextRole(this, style.textRole);
    setAccessibleName(message);
    connect(&platform::ui::Theme::instance(), &platform::ui::Theme::changed, this, [this] { update(); });
}

void AppToastPill::setOpacity(qreal opacity)
{
    opacity = std::clamp(opacity, 0.0, 1.0);
    // qFuzzyCompare does not work against 0, so both sides are shifted by 1.
    if (qFuzzyCompare(opacity + 1, m_opacity + 1))
        return;
    m_opacity = opacity;
    update();
}

QSize AppToastPill::pillSizeFor(int maxWidth) const
{
    const QMargins pad = m_style.padding;
    const qreal textWidth = qMax(1, maxWidth - pad.left() - pad.right());
    QTextLayout layout(m_shown, font());
    layout.setTextOption(wrapOption(layoutDirection()));
    const TextBlock block = layOut(layout, textWidth, lineHeightOf(font(), m_style));
    // Shrinks to the widest line. With maxWidth 300 and 16 of padding per side the text wraps at
    // 268; a widest line of 120.3 gives 121 + 32 = 153. Rounding up leaves room for the same line
    // breaks when painting.
    const int width = qMin(maxWidth, qCeil(block.widest) + pad.left() + pad.right());
    return {width, qCeil(block.height) + pad.top() + pad.bottom()};
}

QSize AppToastPill::sizeHint() const
{
    const QSize pill = pillSizeFor(QWIDGETSIZE_MAX / 2);
    const QMargins shadow = contentsMargins();
    return pill.grownBy(shadow);
}

void AppToastPill::paintEvent(QPaintEvent *)
{
    if (m_opacity <= 0)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(m_opacity);
    const QRect pill = contentsRect();
    if (m_style.shadowBlur > 0)
        paintSurfaceShadow(painter, pill, m_style.radius, m_style.shadowBlur, m_style.shadowOffsetY,
                           m_style.shadow.color());
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_style.background.color());
    painter.drawRoundedRect(QRectF(pill), m_style.radius, m_style.radius);

    const QMargins pad = m_style.padding;
    const QRectF textArea = QRectF(pill).marginsRemoved(QMarginsF(pad));
    QTextLayout layout(m_shown, font());
    layout.setTextOption(wrapOption(layoutDirection()));
    layOut(layout, textArea.width(), lineHeightOf(font(), m_style));
    painter.setPen(m_style.text.color());
    layout.draw(&painter, textArea.topLeft());
}

void AppToastPill::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::LayoutDirectionChange)
        updateGeometry();
}

// ---- the toast ----

AppToast::AppToast(const QString &message, std::optional<QRect> centerOver, std::function<void()> onDone,
                   const ToastStyle &style, QWidget *parent)
    : AppToastPill(message, style, parent), m_centerOver(centerOver), m_onDone(std::move(onDone))
{
    // startFade begins at the current opacity, so it has to be 0 first.
    setOpacity(0);
    Clock &clock = Clock::instance();
    QPointer<AppToast> self(this);
    m_displayTimer = clock.start(milliseconds(style.durationMs), [self] {
        if (self)
            self->dismiss();
    });
    // Every press in the window, wherever it lands, ends the toast early;
    // the press itself goes on to what lies beneath.
    connect(&LastPointerPosition::instance(), &LastPointerPosition::pressed, this, [this](const QPoint &global) {
        const QWidget *top = window();
        if (top && top != this && top->rect().contains(top->mapFromGlobal(global)))
            dismiss();
    });
    startFade(1.0);
}

AppToast::~AppToast() = default;

namespace {

// A toast at the bottom rises above a filled button it would cover: the
// screen's primary action (Next, Send) stays in sight and takes clicks.
QRect clearOfPrimaryActions(const QWidget *overlay, QRect rect)
{
    QWidget *window = overlay ? overlay->window() : nullptr;
    if (!window)
        return rect;
    QList<QRect> faces;
    for (PrimaryButton *button : window->findChildren<PrimaryButton *>()) {
        // findChildren also finds buttons in dialogs parented to this window, which are windows of
        // their own.
        if (!button->isVisibleTo(window) || button->window() != window)
            continue;
        faces.append(QRect(overlay->mapFrom(window, button->mapTo(window, QPoint(0, 0))), button->size()));
    }
    // Lowest first, so a toast lifted above one button is checked against
    // the ones above it.
    std::sort(faces.begin(), faces.end(), [](const QRect &a, const QRect &b) { return a.top() > b.top(); });
    // A toast spanning 711 to 750 that meets a button with its top at 720 moves to 680 to 719; if
    // it then meets one spanning 670 to 709, it ends at 630 to 669.
    for (const QRect &face : faces) {
        if (face.intersects(rect))
            rect.moveBottom(face.top() - 1);
    }
    return rect;
}

} // namespace

QRect AppToast::placementIn(const QSize &area) const
{
    const ToastStyle &style = toastStyle();
    const QRect band = m_centerOver.value_or(QRect(0, 0, area.width(), area.height()));
    const QSize pill = pillSizeFor(qMax(1, band.width() - 2 * style.sideMargin));
    QRect rect(QPoint(0, 0), pill);
    if (m_centerOver) {
        rect.moveCenter(band.center());
    } else {
        rect.moveLeft((area.width() - pill.width()) / 2);
        // QRect's bottom row belongs to the rectangle, hence the 1: in an area 800 high with a gap
        // of 24, the pill ends on row 775 and 24 rows stay free.
        rect.moveBottom(area.height() - style.bottomGap - 1);
        const QMargins shadow = contentsMargins();
        // The shadow counts in the check, so it is lifted off the button too.
        rect = clearOfPrimaryActions(parentWidget(), rect.marginsAdded(shadow)).marginsRemoved(shadow);
    }
    return rect.marginsAdded(contentsMargins());
}

void AppToast::dismiss()
{
    // The display timer and a press can both come here; a second run would restart the fade and
    // put off the removal.
    if (m_hiding)
        return;
    m_hiding = true;
    if (m_displayTimer)
        m_displayTimer->cancel();
    startFade(0.0);
    QPointer<AppToast> self(this);
    m_doneTimer = Clock::instance().start(milliseconds(toastStyle().fadeMs), [self] {
        if (!self)
            return;
        self->m_frameTimer.reset();
        self->setOpacity(0);
        // The callback is moved out before it runs, so it runs once and outlives a toast deleted
        // by it; nothing touches self afterwards.
        if (auto done = std::exchange(self->m_onDone, {}))
            done();
    });
}

void AppToast::startFade(qreal to)
{
    // A dismissal halfway through the fade in goes down from the opacity reached, without a jump.
    m_fadeFrom = opacity();
    m_fadeTo = to;
    m_fadeStart = Clock::instance().nowMs();
    if (!m_frameTimer || !m_frameTimer->isActive()) {
        QPointer<AppToast> self(this);
        m_frameTimer = Clock::instance().start(
            milliseconds(toastStyle().frameMs),
            [self] {
                if (self)
                    self->tick();
            },
            true);
    }
}

void AppToast::tick()
{
    const int fadeMs = qMax(1, toastStyle().fadeMs);
    // With a fade of 200 ms, 50 ms in gives 0.25; fading from 0.8 to 0 then shows 0.6. Past the
    // end it is held at 1, which stops the frame timer.
    const qreal t = std::clamp(qreal(Clock::instance().nowMs() - m_fadeStart) / fadeMs, 0.0, 1.0);
    setOpacity(m_fadeFrom + (m_fadeTo - m_fadeFrom) * t);
    if (t >= 1.0 && m_frameTimer)
        m_frameTimer->cancel();
}

// ---- the operation ----

void showAppToast(QWidget *context, const QString &message, std::optional<QRect> centerOver)
{
    platform::ui::OverlayLayer *overlay = context ? platform::ui::OverlayLayer::of(context) : nullptr;
    if (!overlay || !overlay->host())
        return;
    LastPointerPosition::install();

    // The entry is removed once, however often the toast reports done.
    struct Removal {
        QPointer<platform::ui::OverlayLayer> overlay;
        QPointer<QWidget> entry;
        bool removed = false;
    };
    // Copies of the callback share this one state, so the removed flag holds for them all.
    auto removal = std::make_shared<Removal>();
    removal->overlay = overlay;
    auto remove = [removal] {
        if (removal->removed)
            return;
        removal->removed = true;
        if (removal->overlay && removal->entry)
            removal->overlay->remove(removal->entry);
    };
    auto *toast = new AppToast(message, centerOver, remove);
    // The toast takes the callback in its constructor, so its own pointer can only be filled in
    // afterwards.
    removal->entry = toast;
    overlay->insert(toast, [toast](const QSize &area, QWidget *) { return toast->placementIn(area); });
}

} // namespace facetkit
