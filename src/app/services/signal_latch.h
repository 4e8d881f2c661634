#pragma once

#include <QObject>
#include <qcoro6/qcoro/qcorosignal.h>
#include <qcoro6/qcoro/qcorotask.h>

namespace corvane {

// Turns "whichever of these signals comes first" into one awaitable event:
// connect every signal that ends the wait to fire(), then await wait().
class SignalLatch : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    bool isFired() const { return m_fired; }
    void fire()
    {
        if (m_fired)
            return;
        m_fired = true;
        Q_EMIT fired();
    }
    QCoro::Task<void> wait()
    {
        if (!m_fired)
            co_await qCoro(this, &SignalLatch::fired);
    }

Q_SIGNALS:
    void fired();

private:
    bool m_fired = false;
};

} // namespace corvane
