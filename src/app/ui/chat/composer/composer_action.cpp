/*
 * Turns presses on one round button into composer actions: a tap moves to the next mode, a long
 * press opens a camera or starts a voice recording. The button widget turns mouse and touch events
 * into pointer events for the controller, which holds mode, phase and recording session and
 * signals changes that repaint the button. A voice press runs through two chained coroutines,
 * permission and then session start; both check the press token after their wait, since the press
 * may have ended meanwhile. After that, moving the pointer can cancel or lock, and the release
 * sends or discards.
 */
#include "app/ui/chat/composer/composer_action.h"

#include "app/facetkit/icon_paint.h"
#include "app/services/app_flags.h"
#include "platform/core/clock.h"
#include "platform/core/spawn.h"

#include <QMouseEvent>
#include <QPainter>
#include <QTouchEvent>

#include <algorithm>
#include <cmath>

namespace corvane {

namespace {

// The mouse shares one numbering with the touch points, so it takes a negative number to stay
// apart from their ids.
constexpr int kMousePointer = -1;

// The session is a by-value parameter, so this coroutine's frame keeps it alive until the cancel
// finishes, even when the controller is destroyed first.
QCoro::Task<void> cancelOwned(std::unique_ptr<RecordingSession> session)
{
    auto cancelling = session->cancel();
    co_await std::move(cancelling);
}

void spawnCancel(std::unique_ptr<RecordingSession> session)
{
    // Null is accepted, so callers can pass on releaseSession() without asking whether anything
    // was recording.
    if (session)
        platform::spawn(cancelOwned(std::move(session)), QStringLiteral("[Chat] voice cancel"));
}

} // namespace

// These names are also what gets stored; a renamed one would no longer be recognised and the
// controller would start in voice mode.
QString toString(ComposerActionMode mode)
{
    switch (mode) {
    case ComposerActionMode::voice: return QStringLiteral("voice");
    case ComposerActionMode::photo: return QStringLiteral("photo");
    case ComposerActionMode::video: return QStringLiteral("video");
    }
    return {};
}

// Compares with toString(), so both directions share one spelling. The match is case-sensitive:
// "Voice" gives nothing. A new mode must be added to this list too.
std::optional<ComposerActionMode> composerActionModeNamed(const QString &name)
{
    for (ComposerActionMode mode : {ComposerActionMode::voice, ComposerActionMode::photo, ComposerActionMode::video}) {
        if (toString(mode) == name)
            return mode;
    }
    return std::nullopt;
}

ComposerActionMode nextComposerActionMode(ComposerActionMode mode)
{
    // Relies on the enumerators being numbered 0 to 2 in this order: video is 2, and (2 + 1) % 3 =
    // 0 is voice again.
    return ComposerActionMode((int(mode) + 1) % 3);
}

// ---- the controller ----

ComposerActionController::ComposerActionController(ComposerActionCallbacks callbacks, QObject *parent)
    : QObject(parent), m_callbacks(std::move(callbacks))
{
    // A missing or unknown stored name leaves the default, voice.
    if (const std::optional<QString> stored = AppFlags::composerActionMode()) {
        if (const std::optional<ComposerActionMode> mode = composerActionModeNamed(*stored))
            m_mode = *mode;
    }
}

ComposerActionController::~ComposerActionController()
{
    dispose();
}

void ComposerActionController::notify()
{
    if (!m_disposed)
        Q_EMIT changed();
}

void ComposerActionController::onPointerDown(const ComposerPointerEvent &event)
{
    // One press is tracked at a time, and none starts before the phase is idle again. That also
    // blocks presses while a discard is still being shown.
    if (m_disposed || m_phase != ComposerVoicePhase::idle || m_downPointer)
        return;
    m_downPointer = event.pointer;
    m_longPressFired = false;
    if (m_longPressTimer)
        m_longPressTimer->cancel();
    // Copied out because the event is only a reference and is gone when the timer fires.
    const int pointer = event.pointer;
    const QPointF position = event.position;
    m_longPressTimer = platform::Clock::instance().start(longPress, [this, pointer, position] {
        if (m_downPointer != pointer)
            return;
        // Set before the action runs, so a release arriving during a capture callback already
        // counts as a long press and does not switch the mode.
        m_longPressFired = true;
        runLongPress(pointer, position);
    });
}

// Three answers: nothing for a pointer that is not tracked, false for a tap, true for a press
// whose long press has fired.
std::optional<bool> ComposerActionController::endPress(int pointer)
{
    if (!m_downPointer || *m_downPointer != pointer)
        return std::nullopt;
    const bool fired = m_longPressFired;
    if (m_longPressTimer)
        m_longPressTimer->cancel();
    m_downPointer.reset();
    m_longPressFired = false;
    return fired;
}

bool ComposerActionController::endVoicePressOf(int pointer)
{
    // In photo and video mode this is false, so the release after a camera long press has no
    // further effect.
    if (m_mode != ComposerActionMode::voice || m_voicePointer != pointer)
        return false;
    endVoicePress();
    return true;
}

void ComposerActionController::onPointerUp(const ComposerPointerEvent &event)
{
    const std::optional<bool> fired = endPress(event.pointer);
    if (!fired)
        return;
    if (!*fired) {
        cycleMode();
        return;
    }
    // Three releases stop here. After a lock or a cancel slide the voice pointer is already
    // cleared. While permission is still being asked the phase is idle, and the token cleared by
    // endVoicePressOf makes the waiting coroutine give up.
    if (!endVoicePressOf(event.pointer) || m_phase != ComposerVoicePhase::pressing)
        return;
    if (m_cancelArmed) {
        platform::spawn(cancelRecording(), QStringLiteral("[Chat] voice cancel"));
        return;
    }
    // The last elapsed signal may lag behind. With 950 ms signalled and 1020 ms really recorded,
    // the larger value counts and the recording is sent.
    if (m_session)
        m_elapsed = std::max(m_elapsed, m_session->currentElapsed());
    // Without a session the start has not finished yet; that counts as too short, and startSession
    // cancels its own session when it sees the ended token.
    if (m_session && m_elapsed >= minimumRecording) {
        platform::spawn(stopAndSend(), QStringLiteral("[Chat] voice send"));
        return;
    }
    if (m_callbacks.onTooShort)
        m_callbacks.onTooShort();
    platform::spawn(cancelRecording(), QStringLiteral("[Chat] voice cancel"));
}

void ComposerActionController::onPointerCancel(const ComposerPointerEvent &event)
{
    // Nothing and false both differ from true, so an interrupted tap does not switch the mode. An
    // interrupted hold is discarded however long it lasted, while a locked recording goes on
    // because no pointer drives it any more.
    if (endPress(event.pointer) == true && endVoicePressOf(event.pointer)
        && m_phase == ComposerVoicePhase::pressing)
        platform::spawn(cancelRecording(), QStringLiteral("[Chat] voice cancel"));
}

void ComposerActionController::onPointerMove(const ComposerPointerEvent &event)
{
    if (m_downPointer != event.pointer || !m_longPressFired || m_mode != ComposerActionMode::voice
        || m_phase != ComposerVoicePhase::pressing)
        return;
    onMicPointerMove(event);
}

void ComposerActionController::onMicPointerMove(const ComposerPointerEvent &event)
{
    if (m_voicePointer != event.pointer || m_phase != ComposerVoicePhase::pressing || !m_pressOrigin)
        return;
    qreal dx = event.position.x() - m_pressOrigin->x();
    const qreal dy = event.position.y() - m_pressOrigin->y();
    // Negative is toward the row's start, which lies right in right to left.
    if (m_pressMirrored)
        dx = -dx;
    // From 200 pixels on the recording is discarded with the pointer still down. Ending the voice
    // press first makes the later moves and the release do nothing.
    if (dx <= -cancelNowDistance) {
        endVoicePress();
        platform::spawn(cancelRecording(), QStringLiteral("[Chat] voice cancel"));
        return;
    }
    // Between 140 and 200 pixels the cancel is only armed. It is worked out anew for each move, so
    // sliding back disarms it.
    const bool armed = dx <= -cancelArmDistance;
    const bool lockReached = dy <= -lockDistance;
    // Both run from 0 to 1, and moves the other way stay at 0. A slide of 70 pixels toward the
    // start gives 70 / 140 = 0.5; 40 pixels up gives 40 / 80 = 0.5, as y grows downward.
    const qreal cancel = std::clamp(-dx / cancelArmDistance, 0.0, 1.0);
    const qreal lock = std::clamp(-dy / lockDistance, 0.0, 1.0);
    // Compares with the values last announced, not with the previous move, so a slow drag adds up
    // and is not lost. The threshold of 0.02 is 2.8 pixels of cancel slide or 1.6 of lock slide; a
    // change of the armed state passes at any size.
    const bool matters = std::abs(cancel - m_cancelProgress) > redrawThreshold
                         || std::abs(lock - m_lockProgress) > redrawThreshold || armed != m_cancelArmed
                         || (lockReached && m_phase != ComposerVoicePhase::locked);
    if (!matters)
        return;
    m_cancelProgress = cancel;
    m_lockProgress = lock;
    m_cancelArmed = armed;
    if (lockReached) {
        // From now on the pointer no longer drives the recording: its
        // release does nothing, the overlay's buttons decide.
        m_phase = ComposerVoicePhase::locked;
        m_voicePointer.reset();
    }
    notify();
}

void ComposerActionController::cycleMode()
{
    if (m_phase != ComposerVoicePhase::idle)
        return;
    m_mode = nextComposerActionMode(m_mode);
    notify();
    AppFlags::setComposerActionMode(toString(m_mode));
    if (m_callbacks.onModeHint)
        m_callbacks.onModeHint(m_mode);
}

void ComposerActionController::runLongPress(int pointer, QPointF position)
{
    // Runs while the pointer is still down, with the mode as it is when the timer fires.
    switch (m_mode) {
    case ComposerActionMode::video:
        if (m_callbacks.onCaptureVideo)
            m_callbacks.onCaptureVideo();
        break;
    case ComposerActionMode::photo:
        if (m_callbacks.onCapturePhoto)
            m_callbacks.onCapturePhoto();
        break;
    case ComposerActionMode::voice:
        startVoicePress(pointer, position);
        break;
    }
}

void ComposerActionController::startVoicePress(int pointer, QPointF position)
{
    if (m_voicePointer)
        return;
    m_voicePointer = pointer;
    // Tokens count up from 1, so 0 can mean "no press" and a new press is not confused with an
    // older one whose coroutine still waits.
    m_voiceToken = ++m_tokensIssued;
    // The point where the pointer went down, not where it is after the 250 ms, so drift during the
    // wait already counts toward a slide.
    m_pressOrigin = position;
    // Kept for the whole press, so a change of layout direction midway does not turn the slide
    // around.
    m_pressMirrored = m_rightToLeft;
    m_cancelArmed = false;
    m_cancelProgress = 0;
    m_lockProgress = 0;
    platform::spawn(beginVoiceAfterPermission(QPointer<ComposerActionController>(this), m_voiceToken),
                    QStringLiteral("[Chat] voice start"));
}

void ComposerActionController::endVoicePress()
{
    m_voicePointer.reset();
    // Matches no issued token, which tells a permission request or session start still in flight
    // that its press is over.
    m_voiceToken = 0;
}

// Static with a guarded pointer, because the controller can be destroyed during the wait and must
// be checked before it is used again.
QCoro::Task<void> ComposerActionController::beginVoiceAfterPermission(QPointer<ComposerActionController> self,
                                                                      quint64 token)
{
    bool granted = false;
    std::optional<VoiceRecorderError> failure;
    try {
        auto asking = AudioRecorderService::hasPermission();
        granted = co_await std::move(asking);
    } catch (const VoiceRecorderError &error) {
        failure = error;
    }
    if (!self || self->m_disposed)
        co_return;
    if (granted && !failure) {
        if (self->m_voiceToken != token)
            co_return; // released meanwhile
        // The phase changes before the session has started, so the slide already works while the
        // recorder is starting.
        self->m_phase = ComposerVoicePhase::pressing;
        self->notify();
        auto starting = startSession(self, token);
        co_await std::move(starting);
        co_return;
    }
    // A newer press may hold the voice state by now, so only the press this request belongs to is
    // ended. The error is reported either way.
    if (self->m_voiceToken == token)
        self->endVoicePress();
    if (self->m_callbacks.onVoiceError)
        self->m_callbacks.onVoiceError(failure ? *failure : VoiceRecorderError(VoiceRecorderErrorKind::permissionDenied));
}

QCoro::Task<void> ComposerActionController::startSession(QPointer<ComposerActionController> self, quint64 token)
{
    // At most one session exists or is being started at a time.
    if (!self || self->m_session || self->m_starting)
        co_return;
    self->m_starting = true;
    // The session lives in this frame until the controller takes it, so a
    // controller gone meanwhile still leaves nothing recording.
    std::unique_ptr<RecordingSession> session = AudioRecorderService::newSession();
    std::optional<VoiceRecorderError> failure;
    try {
        auto starting = session->start();
        co_await std::move(starting);
    } catch (const VoiceRecorderError &error) {
        failure = error;
    }
    // Cleared on success and failure alike, before the returns below; left set, it would block
    // every later recording.
    if (self)
        self->m_starting = false;
    if (failure) {
        if (!self || self->m_disposed)
            co_return;
        self->m_phase = ComposerVoicePhase::idle;
        if (self->m_voiceToken == token)
            self->endVoicePress();
        self->notify();
        if (self->m_callbacks.onVoiceError)
            self->m_callbacks.onVoiceError(*failure);
        co_return;
    }
    // The start succeeded but may no longer be wanted. If the user let go while it was pending,
    // the token is 0 and the new session is cancelled here. A lock keeps the token, so a press
    // locked during the start still gets its session.
    if (!self || self->m_disposed || self->m_phase == ComposerVoicePhase::idle || self->m_cancelling
        || self->m_voiceToken != token) {
        auto cancelling = session->cancel();
        co_await std::move(cancelling);
        co_return;
    }
    self->takeSession(std::move(session));
    self->m_elapsed = std::chrono::milliseconds(0);
    self->notify();
}

void ComposerActionController::takeSession(std::unique_ptr<RecordingSession> session)
{
    m_session = std::move(session);
    // The connection is kept so that releaseSession can cut it; a late tick would otherwise
    // overwrite the elapsed time after a reset.
    m_elapsedSub = connect(m_session.get(), &RecordingSession::elapsed, this, [this](qint64 ms) {
        m_elapsed = std::chrono::milliseconds(ms);
        notify();
    });
}

// Leaves m_session null, so the caller is the sole owner and amplitude() returns null. Works
// without a recording too.
std::unique_ptr<RecordingSession> ComposerActionController::releaseSession()
{
    QObject::disconnect(m_elapsedSub);
    m_elapsedSub = {};
    return std::move(m_session);
}

void ComposerActionController::resetVoiceState()
{
    // Back to idle is what lets onPointerDown accept presses again.
    m_phase = ComposerVoicePhase::idle;
    m_elapsed = std::chrono::milliseconds(0);
    m_cancelArmed = false;
    m_pressOrigin.reset();
    m_cancelProgress = 0;
    m_lockProgress = 0;
    m_voicePointer.reset();
    m_cancelling = false;
}

QCoro::Task<void> ComposerActionController::cancelRecording()
{
    // Taken before the wait; after it the members may only be reached through this pointer.
    const QPointer<ComposerActionController> self(this);
    // Makes a session start still in flight undo itself, as there may be no session to release
    // yet.
    m_voiceToken = 0;
    if (!m_cancelling) {
        m_cancelling = true;
        notify();
    }
    // Runs as its own task, so the time the discard state shows does not depend on how long the
    // cancel takes.
    spawnCancel(releaseSession());
    // The overlay shows its discard state meanwhile.
    auto waiting = platform::Clock::instance().sleep(cancelWait);
    co_await std::move(waiting);
    if (!self || self->m_disposed)
        co_return;
    self->resetVoiceState();
    self->notify();
}

QCoro::Task<void> ComposerActionController::stopAndSend()
{
    // The first call takes the session out at once, so a second one ends here.
    if (!m_session)
        co_return;
    const QPointer<ComposerActionController> self(this);
    std::unique_ptr<RecordingSession> session = releaseSession();
    m_voiceToken = 0;
    // Copies: the send runs even when the controller is gone by then; the
    // chat screen's send checks its own state.
    const auto sendVoice = m_callbacks.onSendVoice;
    const auto onError = m_callbacks.onVoiceError;
    std::optional<RecordingResult> result;
    std::optional<VoiceRecorderError> failure;
    try {
        auto stopping = session->stop();
        result = co_await std::move(stopping);
    } catch (const VoiceRecorderError &error) {
        failure = error;
    }
    session.reset();
    if (failure) {
        if (!self || self->m_disposed)
            co_return;
        self->resetVoiceState();
        self->notify();
        if (onError)
            onError(*failure);
        co_return;
    }
    // Reset before the send is awaited, so a new press is possible while the recording is still
    // being sent.
    if (self && !self->m_disposed) {
        self->resetVoiceState();
        self->notify();
    }
    if (sendVoice) {
        auto sending = sendVoice(*result);
        co_await std::move(sending);
    }
}

void ComposerActionController::dispose()
{
    if (m_disposed)
        return;
    // Set first, so nothing below can announce a change. The destructor calls this again, and the
    // check above makes that harmless.
    m_disposed = true;
    if (m_longPressTimer)
        m_longPressTimer->cancel();
    endVoicePress();
    // Uses the task that owns the session rather than cancelRecording, which works on the
    // controller.
    spawnCancel(releaseSession());
}

// ---- the button ----

ComposerActionButton::ComposerActionButton(ComposerActionController *controller,
                                           const facetkit::ChatComposerStyle &style, QWidget *parent)
    : QWidget(parent), m_controller(controller), m_style(style)
{
    setObjectName(QStringLiteral("composerActionButton"));
    setFixedSize(style.endColumn, style.buttonHeight);
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_AcceptTouchEvents);
    connect(controller, &ComposerActionController::changed, this, qOverload<>(&QWidget::update));
}

QString ComposerActionButton::iconName() const
{
    // Falls back to the microphone when the controller is gone.
    switch (m_controller ? m_controller->mode() : ComposerActionMode::voice) {
    case ComposerActionMode::voice: return QStringLiteral("mic");
    case ComposerActionMode::photo: return QStringLiteral("photo_camera");
    case ComposerActionMode::video: return QStringLiteral("videocam_filled");
    }
    return {};
}

void ComposerActionButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QRectF circle(0, 0, m_style.sendDiameter, m_style.sendDiameter);
    circle.moveCenter(QRectF(rect()).center());
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_style.sendFill.color());
    painter.drawEllipse(circle);
    facetkit::paintNamedIcon(painter, iconName(), circle, m_style.sendIconSize, m_style.sendContent.color(),
                             layoutDirection());
}

// m_pressed holds the one press being tracked, whether mouse or touch, so the two cannot drive the
// controller at once.
bool ComposerActionButton::event(QEvent *event)
{
    if (!m_controller)
        return QWidget::event(event);
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() != Qt::LeftButton || m_pressed)
            break;
        // Must come before the press is reported, as the voice press copies the direction when it
        // starts.
        m_controller->setRightToLeft(layoutDirection() == Qt::RightToLeft);
        // Global coordinates keep the slide distance right even if the button moves during the
        // press.
        m_pressed = ComposerPointerEvent{kMousePointer, mouse->globalPosition()};
        m_controller->onPointerDown(*m_pressed);
        return true;
    }
    case QEvent::MouseMove: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (m_pressed && m_pressed->pointer == kMousePointer)
            m_controller->onPointerMove({kMousePointer, mouse->globalPosition()});
        return true;
    }
    case QEvent::MouseButtonRelease: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() != Qt::LeftButton || !m_pressed || m_pressed->pointer != kMousePointer)
            break;
        // Cleared before the controller is told: its callbacks may hide the button or take the
        // window's focus, and cancelPress must then find nothing to cancel.
        m_pressed.reset();
        m_controller->onPointerUp({kMousePointer, mouse->globalPosition()});
        return true;
    }
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd: {
        auto *touch = static_cast<QTouchEvent *>(event);
        // One touch event can carry several points, each with its own state; only the tracked one
        // is followed.
        for (const QEventPoint &point : touch->points()) {
            const ComposerPointerEvent pointer{point.id(), point.globalPosition()};
            switch (point.state()) {
            case QEventPoint::Pressed:
                if (m_pressed)
                    break; // a second finger while one is tracked
                m_controller->setRightToLeft(layoutDirection() == Qt::RightToLeft);
                m_pressed = pointer;
                m_controller->onPointerDown(pointer);
                break;
            case QEventPoint::Updated:
                if (m_pressed && m_pressed->pointer == pointer.pointer)
                    m_controller->onPointerMove(pointer);
                break;
            case QEventPoint::Released:
                if (m_pressed && m_pressed->pointer == pointer.pointer) {
                    m_pressed.reset();
                    m_controller->onPointerUp(pointer);
                }
                break;
            default:
                break;
            }
        }
        // True even when no point was used: Qt sends the rest of a touch sequence only to a widget
        // that accepted its beginning.
        return true;
    }
    case QEvent::TouchCancel:
        cancelPress();
        return true;
    case QEvent::WindowDeactivate:
        cancelPress();
        break;
    default:
        break;
    }
    return QWidget::event(event);
}

void ComposerActionButton::hideEvent(QHideEvent *event)
{
    // A hidden button would not see the release, and the controller would wait for it and refuse
    // new presses.
    cancelPress();
    QWidget::hideEvent(event);
}

// A press that ends without a release: the window lost the focus, the
// button went away or the system took the touch.
void ComposerActionButton::cancelPress()
{
    if (!m_pressed)
        return;
    const ComposerPointerEvent pointer = *m_pressed;
    m_pressed.reset();
    if (m_controller)
        m_controller->onPointerCancel(pointer);
}

} // namespace corvane
