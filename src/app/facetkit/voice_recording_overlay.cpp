/*
 * Draws the bar shown while a voice message is recorded, in two layers. The row itself paints the
 * timer, the blinking dot and the slide hint, and holds the buttons and waveform of the locked
 * phase; what reaches beyond it, the microphone with its halo and the lock button, is painted by a
 * separate entry in the window's overlay layer that calls back into paintFloat. Setters store
 * state and repaint just the layer concerned, while looping and one-shot animations supply the
 * values that painting reads. The animations begin at the first show, and the layer entry is
 * created then too.
 */
#include "app/facetkit/voice_recording_overlay.h"

#include "app/facetkit/control_action.h"
#include "app/facetkit/icon_paint.h"
#include "app/facetkit/progress_ring.h"
#include "app/facetkit/tokens.h"

#include "platform/ui/overlay_layer.h"
#include "platform/ui/plain_text.h"
#include "platform/ui/text_scale.h"
#include "platform/ui/theme.h"

#include <QEvent>
#include <QAbstractButton>
#include <QEasingCurve>
#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

#include <cmath>
#include <numbers>

namespace facetkit {

using platform::ui::TextRole;
using platform::ui::Theme;

namespace {

const QString kComponent = QStringLiteral("VoiceRecordingOverlay");
// The length of the level history; receiveLevel drops the oldest beyond it.
constexpr int kMaxLevels = 36;
constexpr int kPulseMs = 1600;
// For the chevron and the red dot this is the time of one leg, so a full there-and-back cycle
// takes twice as long.
constexpr int kChevronMs = 1100;
constexpr int kRedDotMs = 900;
constexpr int kIntroMs = 380;
constexpr int kExitMs = 320;
// The share of the exit given to its first part: 0.55 of 320 ms is 176 ms, which leaves 144 ms for
// the second.
constexpr qreal kExitSplit = 0.55;
// The stretch at which the cancel label starts to appear.
constexpr qreal kLabelStart = 0.45;

// The standard ease-out and ease-in curves (cubic Béziers).
const QEasingCurve &easeOut()
{
    // Built on the first call and shared afterwards. The segment lists two control points and the
    // end point; the curve starts at (0, 0) by itself.
    static const QEasingCurve curve = [] {
        QEasingCurve c(QEasingCurve::BezierSpline);
        c.addCubicBezierSegment(QPointF(0, 0), QPointF(0.58, 1), QPointF(1, 1));
        return c;
    }();
    return curve;
}

const QEasingCurve &easeIn()
{
    static const QEasingCurve curve = [] {
        QEasingCurve c(QEasingCurve::BezierSpline);
        c.addCubicBezierSegment(QPointF(0.42, 0), QPointF(1, 1), QPointF(1, 1));
        return c;
    }();
    return curve;
}

// Rises past 1 before it settles there, so what it scales briefly grows beyond its final size.
qreal easeOutBack(qreal t)
{
    static const QEasingCurve curve(QEasingCurve::OutBack);
    return curve.valueForProgress(t);
}

// Also works on an animation that is not running: it then gives the value where the animation
// stands, which is 0 for a driver that never started.
qreal value(const QVariantAnimation *animation)
{
    return animation->currentValue().toReal();
}

// Makes an animation that the parent owns and that the caller must start. It runs from 0 to 1, or
// with backAndForth from 0 to 1 and back to 0 so that a loop has no jump; a loop count of -1
// repeats without end.
QVariantAnimation *driver(QObject *parent, int durationMs, bool backAndForth, int loops)
{
    auto *animation = new QVariantAnimation(parent);
    animation->setStartValue(0.0);
    if (backAndForth) {
        animation->setKeyValueAt(0.5, 1.0);
        animation->setEndValue(0.0);
        animation->setDuration(2 * durationMs);
    } else {
        animation->setEndValue(1.0);
        animation->setDuration(durationMs);
    }
    animation->setLoopCount(loops);
    return animation;
}

// A soft shadow: rings of the shape grown outward with falling alpha.
void paintSoftShadow(QPainter &painter, const QRectF &rect, qreal radius, QColor color, qreal blur, qreal spread,
                     QPointF offset)
{
    const QRectF base = rect.adjusted(-spread, -spread, spread, spread).translated(offset);
    const int steps = qMax(1, qRound(blur / 2));
    const qreal alpha = color.alphaF();
    painter.save();
    painter.setPen(Qt::NoPen);
    // Goes from the widest ring inward, so the smaller, stronger rings pile up over the faint
    // ones. With a blur of 8 there are 4 rings, grown by 4, 3, 2 and 1, and their alphas rise from
    // about 0.09 to 0.375 of the colour's own.
    for (int i = steps; i >= 1; --i) {
        const qreal grow = blur / 2 * i / steps;
        color.setAlphaF(alpha / steps * (1.0 - qreal(i - 1) / steps) * 1.5);
        painter.setBrush(color);
        painter.drawRoundedRect(base.adjusted(-grow, -grow, grow, grow), radius + grow, radius + grow);
    }
    painter.restore();
}

} // namespace

QString toString(VoiceRecordingPhase phase)
{
    return phase == VoiceRecordingPhase::pressing ? QStringLiteral("VoiceRecordingPhase.pressing")
                                                  : QStringLiteral("VoiceRecordingPhase.locked");
}

QString voiceTimerText(std::chrono::milliseconds elapsed)
{
    // Cuts off part seconds and holds negative times at zero: 61900 ms gives 01:01. Two digits are
    // a minimum width, so 100 minutes reads 100:00.
    const qint64 seconds = qMax<qint64>(0, std::chrono::duration_cast<std::chrono::seconds>(elapsed).count());
    return QStringLiteral("%1:%2")
        .arg(seconds / 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

VoiceExitSpans voiceExitSpans(qreal exitValue)
{
    // The two parts follow each other without overlap. At 0.275 the first is half way through its
    // time and the second still at 0; from 0.55 on the first stays at 1 while the second runs.
    const qreal t = qBound<qreal>(0, exitValue, 1);
    return {easeOut().valueForProgress(qMin<qreal>(1, t / kExitSplit)),
            easeIn().valueForProgress(qMax<qreal>(0, (t - kExitSplit) / (1 - kExitSplit)))};
}

MicButtonLook micButtonLook(qreal stretch, const VoiceRecordingOverlayStyle &style)
{
    // The clamped stretch drives width, colour and label together. The label stays at 0 up to 0.45
    // and then takes the rest of the range: a stretch of 0.725 gives it an opacity of 0.5.
    const qreal p = qBound<qreal>(0, stretch, 1);
    const Brightness b = Theme::instance().brightness();
    return {style.micSize + style.micStretch * p, lerpColor(style.accent.color(b), style.recordingRed.color(b), p),
            qBound<qreal>(0, (p - kLabelStart) / (1 - kLabelStart), 1)};
}

QList<PulseCircle> micPulseCircles(const MicPulse &pulse)
{
    QList<PulseCircle> circles;
    // Intensity scales the alpha of each circle, so at zero there is nothing to draw and the list
    // stays empty.
    const qreal k = qBound<qreal>(0, pulse.intensity, 1);
    if (k <= 0)
        return circles;
    auto faded = [&pulse](qreal alpha) {
        QColor c = pulse.color;
        c.setAlphaF(c.alphaF() * qBound<qreal>(0, alpha, 1));
        return c;
    };
    for (int i = 0; i < 2; ++i) {
        // The two circles run half a cycle apart, so one is under way while the other starts over:
        // a pulse of 0.75 puts them at 0.75 and 0.25. fmod keeps the sign of its input, hence the
        // correction for a negative pulse.
        qreal t = std::fmod(pulse.pulse + 0.5 * i, 1.0);
        if (t < 0)
            t += 1;
        // Each circle grows from the button's edge to 0.6 of the maximum radius and has faded to
        // nothing when it gets there, which hides the jump back to the start.
        circles.append({pulse.baseRadius + (0.6 * pulse.maxRadius - pulse.baseRadius) * t,
                        faded(0.3 * k * qBound<qreal>(0, 1 - t, 1))});
    }
    // One extra ring runs out to the full radius during the entrance; at both ends of the intro it
    // is left out.
    if (pulse.intro > 0 && pulse.intro < 1) {
        circles.append({pulse.baseRadius + (pulse.maxRadius - pulse.baseRadius) * pulse.intro,
                        faded(0.45 * k * qBound<qreal>(0, 1 - pulse.intro, 1))});
    }
    return circles;
}

void paintMicPulse(QPainter &painter, const MicPulse &pulse, const QPointF &centre)
{
    painter.save();
    painter.setPen(Qt::NoPen);
    for (const PulseCircle &circle : micPulseCircles(pulse)) {
        painter.setBrush(circle.color);
        painter.drawEllipse(centre, circle.radius, circle.radius);
    }
    painter.restore();
}

QList<QLineF> waveformBars(const QList<qreal> &levels, const QSizeF &size, qreal step)
{
    QList<QLineF> bars;
    // Only whole steps count, so a bar is never cut at the edge. A width of 100 with a step of 6
    // fits 16 bars.
    const int fit = int(std::floor(size.width() / step));
    const int m = qMin<int>(fit, levels.size());
    if (m <= 0)
        return bars;
    const qreal H = size.height();
    const qreal mid = H / 2;
    // When the levels outnumber the places, the newest are kept: with 36 levels and 16 places
    // drawing starts at index 20.
    const qsizetype first = levels.size() - m;
    for (int i = 0; i < m; ++i) {
        const qreal level = levels[first + i];
        // Silence still shows a bar of 3, and a level of 1 reaches the height less 4. For a height
        // of 24, a level of 0.5 gives 11.5. The inner qMax keeps the upper bound from falling
        // below the lower one in a very low area.
        const qreal h = qBound<qreal>(3, 3 + level * (H - 7), qMax<qreal>(3, H - 4));
        // Bars are packed against the right edge, the newest last, so a short history leaves its
        // free space on the left. With 16 bars of step 6 in 100, the first stands at 5.5 and the
        // last at 95.5.
        const qreal x = size.width() - step * m + step * i + 1.5;
        bars.append(QLineF(x, mid - h / 2, x, mid + h / 2));
    }
    return bars;
}

// A round button of the locked bar: an icon, on a filled circle or on a
// state layer while hovered or pressed; the tap area is the whole square.
class OverlayRoundButton : public QAbstractButton {
public:
    OverlayRoundButton(const VoiceRecordingOverlayStyle &style, QString icon, int iconSize, int circle,
                       QWidget *parent)
        : QAbstractButton(parent), m_style(style), m_icon(std::move(icon)), m_iconSize(iconSize), m_circle(circle)
    {
        setFixedSize(style.tapTarget, style.tapTarget);
        // Taking no focus leaves the keyboard focus where it was when the button is pressed.
        setFocusPolicy(Qt::NoFocus);
        setCursor(Qt::PointingHandCursor);
    }
    // Optional: when set, the circle is always filled with this colour and no hover or press layer
    // is drawn. Being asked at paint time, it follows the theme.
    std::function<QColor()> fill;
    // Must be set before the first paint, which calls it without a check.
    std::function<QColor()> iconColor;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QRectF circle(0, 0, m_circle, m_circle);
        circle.moveCenter(QRectF(rect()).center());
        painter.setPen(Qt::NoPen);
        if (fill) {
            painter.setBrush(fill());
            painter.drawEllipse(circle);
        } else if (underMouse() || isDown()) {
            // The state layer is the icon's colour at a low alpha; pressed wins over hover.
            QColor layer = iconColor();
            layer.setAlphaF(isDown() ? st::stateAlphas().pressed : st::stateAlphas().hover);
            painter.setBrush(layer);
            painter.drawEllipse(circle);
        }
        paintNamedIcon(painter, m_icon, circle, m_iconSize, iconColor(), layoutDirection());
    }

private:
    const VoiceRecordingOverlayStyle &m_style;
    QString m_icon;
    int m_iconSize;
    int m_circle;
};

// The live waveform; it repaints only when the levels or the colour differ
// from what it drew last.
class VoiceWaveform : public QWidget {
public:
    VoiceWaveform(const VoiceRecordingOverlayStyle &style, QWidget *parent) : QWidget(parent), m_style(style)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    void setLevels(const QList<qreal> &levels, const QColor &color)
    {
        if (levels == m_levels && color == m_color)
            return;
        m_levels = levels;
        m_color = color;
        update();
    }
    const QList<qreal> &levels() const { return m_levels; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(m_color, m_style.waveformBarWidth, Qt::SolidLine, Qt::RoundCap));
        const QSizeF area = size();
        // Taken by value because right-to-left layouts flip the bar in place; the newest level
        // then stands at the left edge.
        for (QLineF bar : waveformBars(m_levels, area, m_style.waveformStep)) {
            if (layoutDirection() == Qt::RightToLeft)
                bar = QLineF(area.width() - bar.x1(), bar.y1(), area.width() - bar.x2(), bar.y2());
            painter.drawLine(bar);
        }
    }

private:
    // A reference, so the style object must outlive this widget: painting reads the bar width and
    // step from it.
    const VoiceRecordingOverlayStyle &m_style;
    QList<qreal> m_levels;
    QColor m_color;
};

// The layer entry that draws what reaches beyond the row: it covers the
// window, lets the mouse through and paints at the overlay's place.
class VoiceRecordingFloat : public QWidget {
public:
    explicit VoiceRecordingFloat(VoiceRecordingOverlay *overlay) : m_overlay(overlay) {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        // The layer entry can outlive the overlay or stay up while it is hidden; in both cases it
        // draws nothing.
        if (!m_overlay || !m_overlay->isVisible() || !parentWidget())
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // mapTo needs the entry's parent to be an ancestor of the overlay. Subtracting the entry's
        // own position turns the result into the entry's coordinates.
        m_overlay->paintFloat(painter, m_overlay->mapTo(parentWidget(), QPoint(0, 0)) - pos());
    }

private:
    QPointer<VoiceRecordingOverlay> m_overlay;
};

// Builds the animations, the child buttons and the waveform, and wires each to the layer it
// changes. No animation runs yet; start() does that on the first show.
VoiceRecordingOverlay::VoiceRecordingOverlay(const VoiceRecordingOverlayStyle &style, QWidget *parent)
    : QWidget(parent), m_style(style)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);

    m_pulse = driver(this, kPulseMs, false, -1);
    m_chevron = driver(this, kChevronMs, true, -1);
    m_redDot = driver(this, kRedDotMs, true, -1);
    m_intro = driver(this, kIntroMs, false, 1);
    m_exit = driver(this, kExitMs, false, 1);
    // Has no start or end value here, since setMicTarget sets both each time it begins a morph.
    m_micMorph = new QVariantAnimation(this);
    m_micMorph->setDuration(style.micMorphMs);
    m_lockIn = new QVariantAnimation(this);
    m_lockIn->setStartValue(0.0);
    m_lockIn->setEndValue(1.0);
    m_lockIn->setDuration(style.lockEntranceMs);
    // This curve goes past 1, so readers of the value must clamp it where more than 1 makes no
    // sense, as for an opacity.
    m_lockIn->setEasingCurve(QEasingCurve::OutBack);
    m_padlockSwap = driver(this, style.padlockSwapMs, false, 1);

    // Each driver repaints only what it moves.
    connect(m_pulse, &QVariantAnimation::valueChanged, this, [this] { updateFloat(); });
    connect(m_intro, &QVariantAnimation::valueChanged, this, [this] { updateFloat(); });
    connect(m_lockIn, &QVariantAnimation::valueChanged, this, [this] { updateFloat(); });
    connect(m_padlockSwap, &QVariantAnimation::valueChanged, this, [this] { updateFloat(); });
    connect(m_redDot, &QVariantAnimation::valueChanged, this, [this] { update(mirrored(m_dotRect).toAlignedRect()); });
    // One driver moves both the arrow of the slide hint and the arrow under the padlock, so both
    // layers repaint; in the locked phase neither arrow is drawn.
    connect(m_chevron, &QVariantAnimation::valueChanged, this, [this] {
        if (m_phase == VoiceRecordingPhase::pressing) {
            update(mirrored(m_contentRect).toAlignedRect());
            updateFloat();
        }
    });
    // m_micShown is the stretch on screen, as opposed to the target that micStretch() computes.
    connect(m_micMorph, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_micShown = v.toReal();
        updateFloat();
    });
    // Both the microphone's stretch and the overall opacity derive from the exit value, so each
    // step refreshes the two.
    connect(m_exit, &QVariantAnimation::valueChanged, this, [this] {
        setMicTarget();
        applyOpacity();
    });

    // Left disabled while the bar is fully opaque, so that ordinary painting does not go through
    // an offscreen image. The widget owns the effect.
    m_opacity = new QGraphicsOpacityEffect(this);
    m_opacity->setEnabled(false);
    setGraphicsEffect(m_opacity);

    m_discard = new OverlayRoundButton(style, QStringLiteral("delete"), style.discardIconSize, style.tapTarget, this);
    m_discard->iconColor = [this] { return m_style.discardRed.color(); };
    // The callback is read from the member at the moment of the click, so one set after
    // construction is used.
    connect(m_discard, &QAbstractButton::clicked, this, [this] { runControlAction(m_onCancel, kComponent); });
    m_send = new OverlayRoundButton(style, QStringLiteral("arrow_upward"), style.sendIconSize, style.sendDiameter,
                                    this);
    m_send->fill = [this] { return m_style.accent.color(); };
    m_send->iconColor = [this] { return m_style.onAccent.color(); };
    connect(m_send, &QAbstractButton::clicked, this, [this] { runControlAction(m_onSend, kComponent); });
    m_wave = new VoiceWaveform(style, this);

    // The waveform keeps a copy of its colour and has to be given the new one; the rest looks its
    // colours up while painting and needs only a repaint.
    connect(&Theme::instance(), &Theme::changed, this, [this] {
        m_wave->setLevels(m_levels, m_style.accent.color());
        update();
        updateFloat();
    });
    platform::ui::TextScale::setTextRole(this, TextRole::bodyMedium);
    // Comes last because it shows, hides and places the children created above.
    applyPhase();
}

VoiceRecordingOverlay::~VoiceRecordingOverlay()
{
    disconnect(m_levelConnection);
    // The float was put in the overlay layer and is not a child of this widget, so it is not
    // deleted along with it. It may already be gone, hence the check.
    if (m_float)
        delete m_float.data();
}

QSize VoiceRecordingOverlay::sizeHint() const
{
    return {320, m_style.height};
}

QWidget *VoiceRecordingOverlay::discardButton() const
{
    return m_discard;
}

QWidget *VoiceRecordingOverlay::sendButton() const
{
    return m_send;
}

QWidget *VoiceRecordingOverlay::waveform() const
{
    return m_wave;
}

void VoiceRecordingOverlay::setL10n(const VoiceRecordingL10n &l10n)
{
    m_l10n = l10n;
    platform::ui::setPlainToolTip(m_discard, l10n.discardTooltip);
    m_discard->setAccessibleName(l10n.discardTooltip);
    // The slide hint is painted in the row and the cancel label in the float, so new texts need
    // both repaints.
    update();
    updateFloat();
}

void VoiceRecordingOverlay::setPhase(VoiceRecordingPhase phase)
{
    if (phase == m_phase)
        return;
    m_phase = phase;
    applyPhase();
}

// Switches between the two looks. The buttons and the waveform exist in both phases and are merely
// hidden while pressing; the layout is redone because the dot and timer start further in when the
// discard button is there. The float repaints since it draws only while pressing.
void VoiceRecordingOverlay::applyPhase()
{
    const bool locked = m_phase == VoiceRecordingPhase::locked;
    // While pressing, the press belongs to the owner's action button.
    setAttribute(Qt::WA_TransparentForMouseEvents, !locked);
    m_discard->setVisible(locked);
    m_send->setVisible(locked);
    m_wave->setVisible(locked);
    layoutBar();
    update();
    updateFloat();
}

void VoiceRecordingOverlay::setElapsed(std::chrono::milliseconds elapsed)
{
    // Compares the shown texts, so several updates within one second cost no layout or repaint. A
    // new text can change the timer's width and with it the place of the content beside it.
    const bool textChanged = voiceTimerText(elapsed) != voiceTimerText(m_elapsed);
    m_elapsed = elapsed;
    if (textChanged) {
        layoutBar();
        update();
    }
}

void VoiceRecordingOverlay::setCancelProgress(qreal progress)
{
    // Clamped before the comparison, so dragging on beyond the end counts as no change.
    progress = qBound<qreal>(0, progress, 1);
    if (progress == m_cancelProgress)
        return;
    m_cancelProgress = progress;
    // Widens the microphone toward the new progress; its morph repaints the float, so only the
    // hint's area is left to update here.
    setMicTarget();
    update(mirrored(m_contentRect).toAlignedRect());
}

void VoiceRecordingOverlay::setLockProgress(qreal progress)
{
    progress = qBound<qreal>(0, progress, 1);
    if (progress == m_lockProgress)
        return;
    // Asked before and after the new progress is stored, so the swap animation runs only when the
    // padlock really opens or closes, not on each step of the drag.
    const bool wasClosed = padlockClosed();
    m_lockProgress = progress;
    if (padlockClosed() != wasClosed) {
        m_padlockWasClosed = wasClosed;
        m_padlockSwap->stop();
        m_padlockSwap->start();
    }
    updateFloat();
}

void VoiceRecordingOverlay::setAmplitude(QObject *stream, const QMetaMethod &levelSignal)
{
    // Nothing to do when the same source is still connected, or when there was no source and there
    // still is none. The same source with a lost connection is connected again.
    if (stream == m_stream && levelSignal == m_levelSignal && (m_levelConnection || !stream))
        return;
    disconnect(m_levelConnection);
    m_levelConnection = {};
    m_stream = stream;
    m_levelSignal = levelSignal;
    if (stream && levelSignal.isValid()) {
        // The slot is found by its text signature, so renaming receiveLevel or changing its
        // parameter must be matched here; otherwise the lookup yields an invalid method and no
        // level arrives. The signal's arguments have to be compatible with one double.
        const QMetaMethod slot = metaObject()->method(metaObject()->indexOfSlot("receiveLevel(double)"));
        m_levelConnection = connect(stream, levelSignal, this, slot);
    }
}

void VoiceRecordingOverlay::receiveLevel(double level)
{
    m_levels.append(level);
    // With 36 levels held, the next one pushes out the first, so the list is always in order of
    // arrival with the newest at the end.
    if (m_levels.size() > kMaxLevels)
        m_levels.remove(0, m_levels.size() - kMaxLevels);
    m_wave->setLevels(m_levels, m_style.accent.color());
}

void VoiceRecordingOverlay::setBusy(bool busy)
{
    m_busy = busy;
    updateFloat();
}

void VoiceRecordingOverlay::setCancelling(bool cancelling)
{
    if (cancelling == m_cancelling)
        return;
    m_cancelling = cancelling;
    // Ending a cancel returns the exit to its start, so the bar is opaque again at once. Beginning
    // one plays the exit if the overlay has been shown, and otherwise jumps to its end, since
    // there is nothing on screen to animate.
    m_exit->stop();
    if (!cancelling)
        m_exit->setCurrentTime(0);
    else if (m_started)
        m_exit->start();
    else
        m_exit->setCurrentTime(m_exit->duration());
    // Called directly as well, because the exit reports only changed values, while micStretch also
    // depends on the cancelling flag.
    setMicTarget();
    applyOpacity();
}

void VoiceRecordingOverlay::setBorderRadius(qreal radius)
{
    m_radius = radius;
    update();
}

qreal VoiceRecordingOverlay::overlayOpacity() const
{
    // Stays at 1 through the first 55 percent of the exit, so the microphone draws back before the
    // overlay fades.
    return qBound<qreal>(0, 1 - voiceExitSpans(value(m_exit)).fade, 1);
}

qreal VoiceRecordingOverlay::micStretch() const
{
    // While cancelling, the shrink takes the drag's stretch back: a progress of 0.8 with a shrink
    // of 0.5 gives 0.4, and a shrink of 1 gives 0 however far the drag went.
    const qreal s = m_cancelling ? voiceExitSpans(value(m_exit)).shrink : 0;
    return qBound<qreal>(0, m_cancelProgress * (1 - s), 1);
}

void VoiceRecordingOverlay::setMicTarget()
{
    const qreal target = micStretch();
    // Before the first show or while hidden the value jumps to its target, so no old morph plays
    // when the overlay appears.
    if (!m_started || !isVisible()) {
        m_micMorph->stop();
        m_micShown = target;
        return;
    }
    // The 1 is added because qFuzzyCompare is of no use near zero. A running morph is restarted
    // even if it happens to pass the target now, as it is heading for another value.
    if (qFuzzyCompare(1 + target, 1 + m_micShown) && m_micMorph->state() != QAbstractAnimation::Running)
        return;
    m_micMorph->stop();
    // Starts from the stretch on screen, so a target that changes midway causes no jump.
    m_micMorph->setStartValue(m_micShown);
    m_micMorph->setEndValue(target);
    m_micMorph->start();
}

void VoiceRecordingOverlay::applyOpacity()
{
    const qreal opacity = overlayOpacity();
    // The effect covers the row and its children but not the float, which lies in another widget;
    // paintFloat applies the same opacity itself.
    m_opacity->setOpacity(opacity);
    m_opacity->setEnabled(opacity < 1);
    updateFloat();
}

// All layout is worked out left to right and flipped here at the point of use. In a width of 320,
// a rectangle from 10 to 54 becomes 266 to 310. Flipping twice gives back the first one.
QRectF VoiceRecordingOverlay::mirrored(const QRectF &rect) const
{
    if (layoutDirection() != Qt::RightToLeft)
        return rect;
    return QRectF(width() - rect.right(), rect.top(), rect.width(), rect.height());
}

void VoiceRecordingOverlay::layoutBar()
{
    if (!m_wave)
        return; // a font arriving during construction
    const qreal H = height() > 0 ? height() : m_style.height;
    const bool locked = m_phase == VoiceRecordingPhase::locked;
    const qreal target = m_style.tapTarget;
    qreal x = m_style.sidePadding;
    const QRectF discard(x, (H - target) / 2, target, target);
    // The dot follows the discard button when locked, and only a small gap when that button is
    // hidden.
    x += locked ? target : m_style.pressingLeadGap;
    m_dotRect = QRectF(x, (H - m_style.dotDiameter) / 2, m_style.dotDiameter, m_style.dotDiameter);
    x = m_dotRect.right() + m_style.dotGap;
    const QFontMetricsF metrics(font());
    // Rounded up so that the last digit is not cut by a fraction of a pixel.
    m_timerRect = QRectF(x, 0, std::ceil(metrics.horizontalAdvance(timerText())), H);
    x = m_timerRect.right() + m_style.timerGap;
    // The leading edge of the send button. Its place is kept free in the pressing phase too, where
    // the float draws the microphone at that end. With a width of 320, a padding of 4 and a target
    // of 48, it is 268.
    const qreal end = width() - m_style.sidePadding - target;
    // Takes what is left between timer and button, and shrinks to zero, never below, in a very
    // narrow bar.
    m_contentRect = QRectF(x, 0, qMax<qreal>(0, end - x), H);
    m_discard->setGeometry(mirrored(discard).toRect());
    m_send->setGeometry(mirrored(QRectF(end, (H - target) / 2, target, target)).toRect());
    const QRectF wave(m_contentRect.left(), (H - m_style.waveformHeight) / 2, m_contentRect.width(),
                      m_style.waveformHeight);
    m_wave->setGeometry(mirrored(wave).toRect());
}

qreal VoiceRecordingOverlay::chevronValue() const
{
    return value(m_chevron);
}

void VoiceRecordingOverlay::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const Brightness b = Theme::instance().brightness();
    QPainterPath bar;
    bar.addRoundedRect(QRectF(rect()), m_radius, m_radius);
    painter.fillPath(bar, m_style.barFill.color());

    QColor dot = m_style.recordingRed.color(b);
    // The blink runs between the minimum alpha and full: with a minimum of 0.3, a driver value of
    // 0.5 gives 0.65.
    dot.setAlphaF(m_style.dotMinAlpha + (1 - m_style.dotMinAlpha) * value(m_redDot));
    painter.setPen(Qt::NoPen);
    painter.setBrush(dot);
    painter.drawEllipse(mirrored(m_dotRect));

    const bool rtl = layoutDirection() == Qt::RightToLeft;
    painter.setFont(font());
    painter.setPen(m_style.timerText.color());
    // Aligned left in both directions, which makes no difference because the rectangle is just as
    // wide as the text.
    painter.drawText(mirrored(m_timerRect), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, timerText());

    if (m_phase != VoiceRecordingPhase::pressing)
        return;
    // The slide hint follows the drag toward cancel and fades with it.
    const qreal opacity = qBound<qreal>(0, 1 - m_cancelProgress, 1);
    if (opacity <= 0 || m_contentRect.width() <= 0)
        return;
    painter.save();
    // The hint slides toward the timer as the drag goes on; the clip keeps it from being drawn
    // over it.
    painter.setClipRect(mirrored(m_contentRect));
    painter.setOpacity(opacity);
    const qreal shift = -m_style.hintTravel * m_cancelProgress;
    const QColor secondary = m_style.secondary.color();
    const qreal chevron = m_style.hintChevronSize;
    // Maps the driver's 0 to 1 onto minus to plus the nudge, so the arrow swings evenly about its
    // resting place. The text beside it moves with the drag but not with this swing.
    QRectF chevronRect(m_contentRect.left() + shift + (2 * m_style.hintChevronNudge * chevronValue() -
                                                       m_style.hintChevronNudge),
                       (height() - chevron) / 2, chevron, chevron);
    paintNamedIcon(painter, QStringLiteral("chevron_left"), mirrored(chevronRect), m_style.hintChevronSize,
                   secondary, layoutDirection());
    const qreal textLeft = m_contentRect.left() + shift + chevron + m_style.hintChevronGap;
    const QRectF textRect(textLeft, 0, qMax<qreal>(0, m_contentRect.right() - textLeft), height());
    // Resolved at each paint, so a changed text scale takes effect with the next repaint.
    QFont small = Theme::font(TextRole::bodySmall, platform::ui::TextScale::resolve(this));
    painter.setFont(small);
    painter.setPen(secondary);
    const QString hint = QFontMetricsF(small).elidedText(m_l10n.slideHint, Qt::ElideRight, textRect.width());
    painter.drawText(mirrored(textRect), Qt::AlignVCenter | (rtl ? Qt::AlignRight : Qt::AlignLeft) |
                                             Qt::TextSingleLine,
                     hint);
    painter.restore();
}

QRectF VoiceRecordingOverlay::micButtonRect() const
{
    // Uses the stretch on screen, not the target. The outer edge stays put and the button grows
    // inward, toward the timer.
    const MicButtonLook look = micButtonLook(m_micShown, m_style);
    const qreal boxRight = width() - m_style.micInset;
    const qreal centreY = height() / 2.0;
    return mirrored(QRectF(boxRight - look.width, centreY - m_style.micSize / 2.0, look.width, m_style.micSize));
}

QRectF VoiceRecordingOverlay::lockButtonRect() const
{
    const QSizeF size = m_style.lockSize;
    // Negative, since the button floats above the row, and it rises as the lock nears: with a rest
    // of 60, a travel of 20 and a progress of 0.5, the top is at -70.
    const qreal top = -m_style.lockRestTop - m_style.lockTravel * m_lockProgress;
    return mirrored(QRectF(width() - m_style.lockInset - size.width(), top, size.width(), size.height()));
}

qreal VoiceRecordingOverlay::haloMaxRadius() const
{
    return m_style.haloWindowFactor * window()->width();
}

void VoiceRecordingOverlay::updateFloat()
{
    // There is no float before the first show or without an overlay layer, yet setters call this
    // at any time.
    if (m_float)
        m_float->update();
}

// Called from the layer entry's paint event with the overlay's top left corner in that entry's
// coordinates. After the translation the same coordinates apply as in the row, so the rectangle
// helpers serve both.
void VoiceRecordingOverlay::paintFloat(QPainter &painter, const QPoint &origin)
{
    if (m_phase != VoiceRecordingPhase::pressing)
        return;
    painter.save();
    painter.translate(origin);
    painter.setOpacity(overlayOpacity());
    // The lock button goes first so that the microphone and its halo lie over it.
    paintLockButton(painter);
    paintMicButton(painter);
    painter.restore();
}

void VoiceRecordingOverlay::paintMicButton(QPainter &painter)
{
    const qreal p = m_micShown;
    const MicButtonLook look = micButtonLook(p, m_style);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const QRectF button = micButtonRect();
    // The halo stands in the 44 px strip at the box's outer end.
    const qreal stripCentre = rtl ? m_style.micInset + m_style.micSize / 2.0
                                  : width() - m_style.micInset - m_style.micSize / 2.0;
    // The halo weakens as the button stretches: at a stretch of 0.25 its intensity is 0.75, and at
    // full stretch it is gone.
    paintMicPulse(painter,
                  {value(m_pulse), easeOut().valueForProgress(value(m_intro)), look.color, m_style.micSize / 2.0,
                   haloMaxRadius(), 1 - p},
                  QPointF(stripCentre, height() / 2.0));

    painter.save();
    // The entrance grows the button from 0.6 to full size with a slight overshoot, and the pulse
    // adds a swing of a tenth: after the entrance, a pulse of 0.25 gives 1.1 and 0.75 gives 0.9.
    // The sine is 0 at both ends of the cycle, so the loop shows no seam.
    const qreal scale = (0.6 + 0.4 * easeOutBack(value(m_intro))) *
                        (1 + 0.1 * std::sin(2 * std::numbers::pi * value(m_pulse)));
    // Moving to the centre and back makes the scale act about the button's middle and not the
    // overlay's corner.
    painter.translate(button.center());
    painter.scale(scale, scale);
    painter.translate(-button.center());
    // Half the height, not the width, so the circle turns into a pill as the button stretches.
    const qreal radius = m_style.micSize / 2.0;
    QColor shadow = look.color;
    shadow.setAlphaF(m_style.micShadowAlpha);
    paintSoftShadow(painter, button, radius, shadow, m_style.micShadowBlur, m_style.micShadowSpread, {});
    painter.setPen(Qt::NoPen);
    painter.setBrush(look.color);
    painter.drawRoundedRect(button, radius, radius);

    const QColor white = m_style.onAccent.color();
    const qreal lead = m_style.micLeadGap;
    const qreal icon = m_style.micIconSize;
    QRectF iconRect = rtl ? QRectF(button.right() - lead - icon, button.center().y() - icon / 2, icon, icon)
                          : QRectF(button.left() + lead, button.center().y() - icon / 2, icon, icon);
    // While busy a ring takes the icon's place, inset by 2 on each side and turned by the same
    // pulse that moves the halo.
    if (m_busy)
        paintProgressRing(painter, iconRect.adjusted(2, 2, -2, -2), white, 2, value(m_pulse));
    else
        paintNamedIcon(painter, QStringLiteral("mic"), iconRect, m_style.micIconSize, white, layoutDirection());
    if (look.labelOpacity > 0 && !m_l10n.cancelLabel.isEmpty()) {
        // Asked for at scale 1.0 because the next line replaces the size with the label's own,
        // already multiplied by the text scale.
        QFont font = Theme::font(TextRole::bodyMedium, 1.0, 600);
        font.setPixelSize(qMax(1, qRound(m_style.micLabelPixelSize * platform::ui::TextScale::resolve(this))));
        const qreal labelLeft = lead + icon + m_style.micLabelGap;
        const qreal labelWidth = qMax<qreal>(0, button.width() - labelLeft);
        const QRectF label = rtl ? QRectF(button.left(), button.top(), labelWidth, button.height())
                                 : QRectF(button.left() + labelLeft, button.top(), labelWidth, button.height());
        // Multiplied into the current opacity so the label also fades with the overlay. It is
        // drawn last, since the lowered opacity holds until the restore.
        painter.setOpacity(painter.opacity() * look.labelOpacity);
        painter.setFont(font);
        painter.setPen(white);
        const QString text = QFontMetricsF(font).elidedText(m_l10n.cancelLabel, Qt::ElideRight, label.width());
        painter.drawText(label, Qt::AlignVCenter | (rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::TextSingleLine,
                         text);
    }
    painter.restore();
}

void VoiceRecordingOverlay::paintLockButton(QPainter &painter)
{
    const qreal t = value(m_lockIn);
    // The entrance value overshoots 1: opacity is clamped, but the scale below uses it as it is,
    // so 1.1 gives a scale of 1.03.
    const qreal opacity = qBound<qreal>(0, t, 1);
    if (opacity <= 0)
        return;
    const QRectF box = lockButtonRect();
    const Brightness b = Theme::instance().brightness();
    painter.save();
    painter.setOpacity(painter.opacity() * opacity);
    const qreal scale = 0.7 + 0.3 * t;
    painter.translate(box.center());
    painter.scale(scale, scale);
    painter.translate(-box.center());
    const qreal radius = m_style.lockSize.width() / 2.0;
    paintSoftShadow(painter, box, radius, m_style.lockShadow.color(), m_style.lockShadowBlur, 0,
                    QPointF(0, m_style.lockShadowOffset));
    painter.setBrush(m_style.lockFill.color());
    painter.setPen(QPen(m_style.lockBorder.color(), 1));
    // The half pixel inset keeps the one pixel border wholly within the box.
    painter.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);

    const qreal padlock = m_style.padlockSize;
    const qreal chevron = m_style.lockChevronSize;
    // Centres padlock, gap and arrow as one stack: sizes of 20 and 14 with the gap of 2 make 36,
    // so the stack starts 18 above the middle.
    const qreal top = box.center().y() - (padlock + 2 + chevron) / 2;
    const QRectF padlockRect(box.center().x() - padlock / 2, top, padlock, padlock);
    const QColor secondary = m_style.secondary.color();
    // The padlock swaps with a short scale: the new one grows in as the
    // old one shrinks away.
    auto drawPadlock = [&](bool closed, qreal s) {
        if (s <= 0)
            return;
        painter.save();
        painter.translate(padlockRect.center());
        painter.scale(s, s);
        painter.translate(-padlockRect.center());
        paintNamedIcon(painter, closed ? QStringLiteral("lock") : QStringLiteral("lock_open"), padlockRect,
                       m_style.padlockSize, closed ? m_style.accent.color(b) : secondary, layoutDirection());
        painter.restore();
    };
    // Only a running swap counts. A driver that never started reads 0, which would leave the
    // padlock undrawn, so at rest the current one is taken at full size.
    const qreal swap = m_padlockSwap->state() == QAbstractAnimation::Running ? value(m_padlockSwap) : 1.0;
    // At 0.3 the old padlock is drawn at 0.7 of its size and the new one at 0.3, both about the
    // same centre.
    if (swap < 1)
        drawPadlock(m_padlockWasClosed, 1 - swap);
    drawPadlock(padlockClosed(), swap);
    const qreal nudge = 2 * m_style.lockChevronNudge * chevronValue() - m_style.lockChevronNudge;
    const QRectF chevronRect(box.center().x() - chevron / 2, padlockRect.bottom() + 2 + nudge, chevron, chevron);
    paintNamedIcon(painter, QStringLiteral("keyboard_arrow_up"), chevronRect, m_style.lockChevronSize, secondary,
                   layoutDirection());
    painter.restore();
}

void VoiceRecordingOverlay::start()
{
    // Runs once in the overlay's life, so hiding and showing it again does not replay the
    // entrance.
    if (m_started)
        return;
    m_started = true;
    m_pulse->start();
    m_chevron->start();
    m_redDot->start();
    m_intro->start();
    m_lockIn->start();
}

void VoiceRecordingOverlay::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Created on the first show, and tried again on a later one if no layer was found. The entry
    // is given the layer's whole area, so the halo is not cut at the row's edges.
    if (!m_float) {
        if (auto *layer = platform::ui::OverlayLayer::of(this)) {
            auto *entry = new VoiceRecordingFloat(this);
            m_float = entry;
            layer->insert(entry, [](const QSize &area, QWidget *) { return QRect(QPoint(0, 0), area); });
        }
    } else {
        m_float->show();
    }
    start();
    layoutBar();
}

void VoiceRecordingOverlay::hideEvent(QHideEvent *event)
{
    // The float is not a child of this widget, so it does not hide along with it.
    if (m_float)
        m_float->hide();
    QWidget::hideEvent(event);
}

void VoiceRecordingOverlay::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutBar();
    updateFloat();
}

void VoiceRecordingOverlay::moveEvent(QMoveEvent *event)
{
    QWidget::moveEvent(event);
    // The float maps the overlay's position while painting, so a move needs a repaint there even
    // though the row looks the same.
    updateFloat();
}

void VoiceRecordingOverlay::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // A font changes the timer's width, and the direction changes where the children lie, so both
    // need a new layout and not just a repaint.
    if (event->type() == QEvent::LayoutDirectionChange || event->type() == QEvent::FontChange) {
        layoutBar();
        update();
        updateFloat();
    }
}

} // namespace facetkit
