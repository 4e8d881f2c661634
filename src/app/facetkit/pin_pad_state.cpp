#include "app/facetkit/pin_pad_state.h"

#include "platform/core/clock.h"
#include "platform/core/log.h"
#include "platform/core/spawn.h"

#include <QKeyEvent>
#include <QPointer>
#include <QTimer>
#include <qcoro6/qcoro/qcorotimer.h>

namespace facetkit {

namespace {

// Room for the longest PIN, so appending never moves the digits to a new
// buffer and leaves a copy behind in freed memory.
constexpr qsizetype kPinCapacity = 16;

bool isDigit(const QString &text)
{
    return text.size() == 1 && text.at(0) >= u'0' && text.at(0) <= u'9';
}

// Overwrites the characters in place (the buffer is never shared: the owner
// gets a copy of its own), so the digits do not outlive the entry.
void wipe(QString &text)
{
    if (text.isEmpty())
        return;
    volatile char16_t *data = reinterpret_cast<char16_t *>(text.data());
    for (qsizetype i = 0; i < text.size(); ++i)
        data[i] = 0;
    text.resize(0);
}

QCoro::Task<void> oneLoopTurn()
{
    QTimer turn;
    turn.setSingleShot(true);
    turn.start(0);
    co_await turn;
}

} // namespace

PinPadPanelState::PinPadPanelState(int length, Check onCompleted, QObject *parent)
    : QObject(parent), m_length(length), m_onCompleted(std::move(onCompleted))
{
    m_pin.reserve(kPinCapacity);
}

PinPadPanelState::~PinPadPanelState()
{
    wipe(m_pin);
}

void PinPadPanelState::wipeEntry()
{
    wipe(m_pin);
}

void PinPadPanelState::setLength(int length)
{
    if (length == m_length)
        return;
    m_length = length;
    wipeEntry();
    Q_EMIT changed();
}

void PinPadPanelState::append(const QString &digit)
{
    if (m_busy || m_pin.size() >= m_length || !isDigit(digit))
        return;
    m_pin.append(digit.at(0));
    m_error = false;
    Q_EMIT changed();
    if (m_pin.size() < m_length)
        return;
    m_busy = true;
    platform::spawn(verify(), QStringLiteral("[PinPad] check"));
}

void PinPadPanelState::backspace()
{
    if (m_busy || m_pin.isEmpty())
        return;
    m_pin[m_pin.size() - 1] = QChar(0);
    m_pin.chop(1);
    Q_EMIT changed();
}

void PinPadPanelState::clear()
{
    if (m_busy)
        return;
    wipeEntry();
    Q_EMIT changed();
}

QCoro::Task<void> PinPadPanelState::verify()
{
    QPointer<PinPadPanelState> self(this);
    {
        FrameWait wait = m_frameWait;
        QCoro::Task<void> shown = wait ? wait() : oneLoopTurn();
        co_await std::move(shown);
    }
    if (!self)
        co_return;

    m_spinnerTimer = platform::Clock::instance().start(kSpinnerDelay, [this] {
        if (m_busy && !m_spinner) {
            m_spinner = true;
            Q_EMIT changed();
        }
    });

    // A check that fails instead of answering counts as a rejection: the
    // pad must never stay busy and lock the user out. What the owner
    // counted of its attempts stays as the owner left it.
    bool accepted = false;
    {
        Check check = m_onCompleted;
        QString pin(m_pin.constData(), m_pin.size());
        try {
            if (!check)
                throw std::bad_function_call();
            QCoro::Task<bool> answer = check(std::move(pin));
            accepted = co_await std::move(answer);
        } catch (...) {
            platform::logFailure(QStringLiteral("[PinPad] check"), std::current_exception());
            accepted = false;
        }
        wipe(pin);
    }
    if (!self)
        co_return;
    m_spinnerTimer.reset();
    wipeEntry();

    if (accepted) {
        m_busy = false;
        m_spinner = false;
        Q_EMIT changed();
        co_return;
    }
    m_spinner = false;
    m_error = true;
    Q_EMIT changed();
    Q_EMIT rejected();
    QCoro::Task<void> hold = platform::Clock::instance().sleep(kRejectedHold);
    co_await std::move(hold);
    if (!self)
        co_return;
    m_busy = false;
    m_error = false;
    wipeEntry();
    Q_EMIT changed();
}

bool PinPadPanelState::isPanelKey(const QKeyEvent &event)
{
    // Shortcuts with Ctrl, Alt or Meta stay the application's.
    if (event.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    return isDigit(event.text()) || event.key() == Qt::Key_Backspace || event.key() == Qt::Key_Escape;
}

bool PinPadPanelState::onKeyEvent(const QKeyEvent &event)
{
    if (event.type() != QEvent::KeyPress || !isPanelKey(event))
        return false;
    if (isDigit(event.text()))
        append(event.text());
    else if (event.key() == Qt::Key_Backspace)
        backspace();
    else
        clear();
    return true;
}

} // namespace facetkit
