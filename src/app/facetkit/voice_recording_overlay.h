#pragma once

#include "app/facetkit/style_composer.h"

#include <QList>
#include <QMetaMethod>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <chrono>
#include <functional>

class QGraphicsOpacityEffect;
class QPainter;
class QVariantAnimation;

namespace facetkit {

class OverlayRoundButton;
class VoiceRecordingFloat;
class VoiceWaveform;

enum class VoiceRecordingPhase { pressing, locked };
// "VoiceRecordingPhase." and the value's name.
QString toString(VoiceRecordingPhase phase);

// The overlay's texts, filled by its owner from a catalog.
struct VoiceRecordingL10n {
    QString discardTooltip;
    QString slideHint;
    QString cancelLabel;
};

// The timer: whole minutes, at least two digits, ":" and the remaining
// seconds in two digits (65 s is 01:05, 6000 s is 100:00).
QString voiceTimerText(std::chrono::milliseconds elapsed);

// The two spans of the exit (its value 0..1 over 320 ms): the microphone
// button's stretch collapses in the first 55 % (ease-out), then the whole
// overlay fades in the rest (ease-in).
struct VoiceExitSpans {
    qreal shrink = 0;
    qreal fade = 0;
};
VoiceExitSpans voiceExitSpans(qreal exitValue);

// The microphone button at a stretch p (0..1, how far the press has been
// dragged toward cancel): 44 wide at rest and 160 at full cancel, blended
// from the accent to red, with the cancel label fading in over the last
// 55 % of the drag.
struct MicButtonLook {
    qreal width = 0;
    QColor color;
    qreal labelOpacity = 0;
};
MicButtonLook micButtonLook(qreal stretch, const VoiceRecordingOverlayStyle &style = st::voiceRecordingOverlay());

// The halo of the microphone button: two pulse rings half a period apart
// and, during the entrance, a ring that sweeps out and fades.
struct MicPulse {
    qreal pulse = 0;
    qreal intro = 0;
    QColor color;
    qreal baseRadius = 22;
    qreal maxRadius = 0;
    qreal intensity = 1;

    friend bool operator==(const MicPulse &, const MicPulse &) = default;
};
// A filled circle about the centre of the halo's canvas.
struct PulseCircle {
    qreal radius = 0;
    QColor color;
};
QList<PulseCircle> micPulseCircles(const MicPulse &pulse);
void paintMicPulse(QPainter &painter, const MicPulse &pulse, const QPointF &centre);

// The waveform's bars in a box of `size`: the newest level at the right
// edge, one bar every `step` px, as many of the newest as fit; each a
// vertical line centred on the box's middle, 3 px at level 0 and H − 4 at 1.
QList<QLineF> waveformBars(const QList<qreal> &levels, const QSizeF &size, qreal step = 5);

// The bar that covers the composer's input row while a voice message is
// recorded. Pressing: the red dot, the timer, a slide-to-cancel hint, and
// over the bar's end a microphone button that stretches and reddens as the
// press is dragged toward cancel, and a lock button that rises as it is
// dragged up. Locked: a discard button, the dot, the timer, the live
// waveform and a send circle. The overlay decides nothing: it draws what it
// is given and calls onCancel or onSend from its buttons.
//
// The microphone button with its halo and the lock button reach beyond the
// row, so they are drawn in a layer above the window's content that lets
// the mouse through; while pressing, the overlay takes no mouse input either,
// so the owner's action button keeps its press.
class VoiceRecordingOverlay : public QWidget {
    Q_OBJECT
public:
    using Action = std::function<void()>;

    explicit VoiceRecordingOverlay(const VoiceRecordingOverlayStyle &style = st::voiceRecordingOverlay(),
                                   QWidget *parent = nullptr);
    ~VoiceRecordingOverlay() override;

    void setL10n(const VoiceRecordingL10n &l10n);
    void setPhase(VoiceRecordingPhase phase);
    VoiceRecordingPhase phase() const { return m_phase; }
    void setElapsed(std::chrono::milliseconds elapsed);
    QString timerText() const { return voiceTimerText(m_elapsed); }
    void setCancelProgress(qreal progress);
    void setLockProgress(qreal progress);
    // The recorder's level stream: an object that emits one level (0..1)
    // per reading through `levelSignal`. The same object again keeps the
    // subscription; another one replaces it and the history goes on.
    template <typename Source>
    void setAmplitude(Source *stream, void (Source::*levelSignal)(double))
    {
        setAmplitude(stream, QMetaMethod::fromSignal(levelSignal));
    }
    void setAmplitude(QObject *stream, const QMetaMethod &levelSignal);
    void clearAmplitude() { setAmplitude(nullptr, QMetaMethod()); }
    QObject *amplitude() const { return m_stream; }
    bool isListening() const { return bool(m_levelConnection); }
    // The microphone button shows a spinner instead of the microphone.
    void setBusy(bool busy);
    // The recording is being discarded: the exit runs (or, before the
    // overlay is first shown, the overlay starts faded out).
    void setCancelling(bool cancelling);
    void setOnCancel(Action action) { m_onCancel = std::move(action); }
    void setOnSend(Action action) { m_onSend = std::move(action); }
    void setBorderRadius(qreal radius);

    // The last 36 levels, oldest first.
    const QList<qreal> &levels() const { return m_levels; }
    // The whole overlay's opacity now (1 − the exit's fade).
    qreal overlayOpacity() const;
    // The microphone button's stretch now, after the exit's shrink.
    qreal micStretch() const;
    // Where the buttons drawn above the row stand, in the overlay's
    // coordinates, before the entrance and breathing scale.
    QRectF micButtonRect() const;
    QRectF lockButtonRect() const;
    bool padlockClosed() const { return m_lockProgress >= 1; }
    QWidget *discardButton() const;
    QWidget *sendButton() const;
    QWidget *waveform() const;
    QWidget *floatingLayer() const { return m_float; }
    // The drivers: the pulse, chevron, red-dot, entrance and exit.
    QVariantAnimation *exitController() const { return m_exit; }
    QVariantAnimation *introController() const { return m_intro; }
    QVariantAnimation *pulseController() const { return m_pulse; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void changeEvent(QEvent *event) override;

private Q_SLOTS:
    void receiveLevel(double level);

private:
    friend class VoiceRecordingFloat;

    void start();
    void layoutBar();
    void applyPhase();
    void applyOpacity();
    void updateFloat();
    void paintFloat(QPainter &painter, const QPoint &origin);
    void paintMicButton(QPainter &painter);
    void paintLockButton(QPainter &painter);
    void setMicTarget();
    QRectF mirrored(const QRectF &rect) const;
    qreal haloMaxRadius() const;
    qreal chevronValue() const;

    const VoiceRecordingOverlayStyle &m_style;
    VoiceRecordingL10n m_l10n;
    VoiceRecordingPhase m_phase = VoiceRecordingPhase::pressing;
    std::chrono::milliseconds m_elapsed{0};
    qreal m_cancelProgress = 0;
    qreal m_lockProgress = 0;
    bool m_busy = false;
    bool m_cancelling = false;
    bool m_started = false;
    qreal m_radius = 24;
    Action m_onCancel;
    Action m_onSend;

    QPointer<QObject> m_stream;
    QMetaMethod m_levelSignal;
    QMetaObject::Connection m_levelConnection;
    QList<qreal> m_levels;

    QVariantAnimation *m_pulse = nullptr;
    QVariantAnimation *m_chevron = nullptr;
    QVariantAnimation *m_redDot = nullptr;
    QVariantAnimation *m_intro = nullptr;
    QVariantAnimation *m_exit = nullptr;
    // The implicit transitions: the button's size and colour, the lock's
    // entrance and the padlock's swap.
    QVariantAnimation *m_micMorph = nullptr;
    QVariantAnimation *m_lockIn = nullptr;
    QVariantAnimation *m_padlockSwap = nullptr;
    qreal m_micShown = 0;
    bool m_padlockWasClosed = false;

    QGraphicsOpacityEffect *m_opacity = nullptr;
    OverlayRoundButton *m_discard = nullptr;
    OverlayRoundButton *m_send = nullptr;
    VoiceWaveform *m_wave = nullptr;
    QPointer<QWidget> m_float;
    QRectF m_dotRect;
    QRectF m_timerRect;
    QRectF m_contentRect;
};

} // namespace facetkit
