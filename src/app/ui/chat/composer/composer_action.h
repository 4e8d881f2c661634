#pragma once

// The composer's action button and the controller behind it. While the
// composer is empty the button stands in the send circle's place: a tap
// switches between voice, photo and video; a press held for 250 ms acts.
// Photo and video open the camera; voice records for as long as the press
// lasts, a slide toward the row's start cancels, a slide up locks.

#include "app/facetkit/style_composer.h"
#include "app/services/audio_recorder_service.h"

#include <QAbstractButton>
#include <QPointF>
#include <QPointer>
#include <qcoro6/qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace corvane {

enum class ComposerActionMode { voice, photo, video };
enum class ComposerVoicePhase { idle, pressing, locked };

// The stored name of a mode: "voice", "photo", "video".
QString toString(ComposerActionMode mode);
// The mode of exactly that name.
std::optional<ComposerActionMode> composerActionModeNamed(const QString &name);
// voice -> photo -> video -> voice.
ComposerActionMode nextComposerActionMode(ComposerActionMode mode);

// A pointer as the controller sees it: which one (the mouse's left button
// or one touch point) and where, in global logical pixels.
struct ComposerPointerEvent {
    int pointer = 0;
    QPointF position;
};

struct ComposerActionCallbacks {
    // Seals and sends a finished recording.
    std::function<QCoro::Task<void>(RecordingResult result)> onSendVoice;
    std::function<void()> onCapturePhoto;
    std::function<void()> onCaptureVideo;
    std::function<void(ComposerActionMode mode)> onModeHint;
    std::function<void()> onTooShort;
    std::function<void(const VoiceRecorderError &error)> onVoiceError;
};

// The state of the action button and of a voice recording. Every visible
// change is announced by `changed`, never after dispose().
class ComposerActionController : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds longPress{250};
    static constexpr qreal cancelArmDistance = 140;
    static constexpr qreal cancelNowDistance = 200;
    static constexpr qreal lockDistance = 80;
    static constexpr qreal redrawThreshold = 0.02;
    static constexpr std::chrono::milliseconds minimumRecording{1000};
    static constexpr std::chrono::milliseconds cancelWait{320};

    // Reads the stored mode at once, so a tap made right after can never be
    // undone by a late read.
    explicit ComposerActionController(ComposerActionCallbacks callbacks, QObject *parent = nullptr);
    ~ComposerActionController() override;

    ComposerActionMode mode() const { return m_mode; }
    ComposerVoicePhase phase() const { return m_phase; }
    std::chrono::milliseconds elapsed() const { return m_elapsed; }
    qreal cancelProgress() const { return m_cancelProgress; }
    qreal lockProgress() const { return m_lockProgress; }
    bool cancelling() const { return m_cancelling; }
    bool cancelArmed() const { return m_cancelArmed; }
    // The running recording, whose `amplitude` signal carries its levels;
    // null when nothing records.
    RecordingSession *amplitude() const { return m_session.get(); }
    bool isDisposed() const { return m_disposed; }

    // Right to left the overlay's hint points the other way, and so does
    // the cancel slide. Read at each voice press.
    void setRightToLeft(bool rightToLeft) { m_rightToLeft = rightToLeft; }

    void onPointerDown(const ComposerPointerEvent &event);
    void onPointerMove(const ComposerPointerEvent &event);
    void onPointerUp(const ComposerPointerEvent &event);
    // A press that ended without a release.
    void onPointerCancel(const ComposerPointerEvent &event);

    // Discards the recording; the discard state shows for 320 ms.
    QCoro::Task<void> cancelRecording();
    // Finishes the recording and sends it; a second call does nothing.
    QCoro::Task<void> stopAndSend();

    // Stops everything; a running recording is cancelled and its file
    // deleted by a task that owns it.
    void dispose();

Q_SIGNALS:
    void changed();

private:
    void notify();
    void cycleMode();
    void runLongPress(int pointer, QPointF position);
    void startVoicePress(int pointer, QPointF position);
    void onMicPointerMove(const ComposerPointerEvent &event);
    // Stops tracking the press of `pointer`: whether its long press had
    // fired, or nothing when it was not the pointer tracked.
    std::optional<bool> endPress(int pointer);
    void endVoicePress();
    // Ends the voice press when `pointer` drives it.
    bool endVoicePressOf(int pointer);
    void resetVoiceState();
    void takeSession(std::unique_ptr<RecordingSession> session);
    std::unique_ptr<RecordingSession> releaseSession();
    static QCoro::Task<void> beginVoiceAfterPermission(QPointer<ComposerActionController> self, quint64 token);
    static QCoro::Task<void> startSession(QPointer<ComposerActionController> self, quint64 token);

    ComposerActionCallbacks m_callbacks;
    ComposerActionMode m_mode = ComposerActionMode::voice;
    ComposerVoicePhase m_phase = ComposerVoicePhase::idle;
    std::chrono::milliseconds m_elapsed{0};
    qreal m_cancelProgress = 0;
    qreal m_lockProgress = 0;
    bool m_cancelling = false;
    std::unique_ptr<RecordingSession> m_session;
    QMetaObject::Connection m_elapsedSub;
    std::optional<QPointF> m_pressOrigin;
    bool m_cancelArmed = false;
    std::optional<int> m_voicePointer;
    // Each voice press gets a token; a release, a cancel or disposal ends
    // it, and a recording start that finishes for an ended token is undone.
    quint64 m_voiceToken = 0;
    quint64 m_tokensIssued = 0;
    std::unique_ptr<platform::Timer> m_longPressTimer;
    bool m_longPressFired = false;
    std::optional<int> m_downPointer;
    bool m_disposed = false;
    bool m_rightToLeft = false;
    bool m_pressMirrored = false;
    bool m_starting = false;
};

// The circle in the send button's place: the mode's icon in white on the
// accent. Mouse and touch presses on it drive the controller.
class ComposerActionButton : public QWidget {
    Q_OBJECT
public:
    explicit ComposerActionButton(ComposerActionController *controller,
                                  const facetkit::ChatComposerStyle &style = facetkit::st::chatComposer(),
                                  QWidget *parent = nullptr);

    ComposerActionController *controller() const { return m_controller; }
    // The icon of the mode now shown.
    QString iconName() const;

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void cancelPress();

    QPointer<ComposerActionController> m_controller;
    const facetkit::ChatComposerStyle &m_style;
    std::optional<ComposerPointerEvent> m_pressed;
};

} // namespace corvane
