/*
 * Hides a theme change behind a fading picture of the old look. cover() grabs the host and lays
 * the picture over it as a child; one timer lowers the opacity and another ends the fade. Input, a
 * resize or the end timer all lead to finish(), which acts once and leaves the deletion to the
 * event loop.
 */
#include "app/ui/root/theme_crossfade.h"

#include <QApplication>
#include <QEvent>
#include <QPainter>
#include <QTimer>

namespace corvane {

namespace {

// About one frame.
constexpr platform::Clock::Duration kFrame{16};

bool endsTheFade(QEvent::Type type)
{
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::Wheel:
    case QEvent::TouchBegin:
    case QEvent::TabletPress:
        return true;
    default:
        return false;
    }
}

} // namespace

ThemeCrossfade *ThemeCrossfade::cover(QWidget *host)
{
    if (!host || !host->isVisible() || host->size().isEmpty())
        return nullptr;
    // The picture is grabbed before the overlay exists, so the overlay is not in it.
    return new ThemeCrossfade(host, host->grab());
}

ThemeCrossfade::ThemeCrossfade(QWidget *host, QPixmap picture)
    : QWidget(host), m_picture(std::move(picture)), m_startMs(platform::Clock::instance().nowMs())
{
    setObjectName(QStringLiteral("themeCrossfade"));
    // Clicks pass through to the widgets beneath, so the press that ends the fade also does its
    // normal work.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setGeometry(host->rect());
    raise();
    show();
    platform::Clock &clock = platform::Clock::instance();
    m_ticker = clock.start(kFrame, [this] { step(); }, true);
    m_end = clock.start(platform::Clock::Duration(kDurationMs), [this] { finish(); });
    host->installEventFilter(this);
    // Input is watched from the next turn on: the key press that asked for
    // the change may still be on its way through the widgets.
    QTimer::singleShot(0, this, [this] {
        if (!m_finished)
            qApp->installEventFilter(this);
    });
}

// The opacity comes from the elapsed time, not from a count of ticks, so late ticks do not slow
// the fade: 50 ms of 200 gives 0.75, and beyond 200 it stays at 0.
void ThemeCrossfade::step()
{
    const qint64 elapsed = platform::Clock::instance().nowMs() - m_startMs;
    m_opacity = qMax(0.0, 1.0 - qreal(elapsed) / kDurationMs);
    update();
}

// May be called repeatedly, since a holder's pointer remains valid until the deferred deletion.
void ThemeCrossfade::finish()
{
    if (m_finished)
        return;
    m_finished = true;
    m_opacity = 0.0;
    // Cancelled, not destroyed: this may run inside one of their calls.
    m_ticker->cancel();
    m_end->cancel();
    qApp->removeEventFilter(this);
    if (parentWidget())
        parentWidget()->removeEventFilter(this);
    hide();
    deleteLater();
}

void ThemeCrossfade::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setOpacity(m_opacity);
    painter.drawPixmap(rect(), m_picture);
}

bool ThemeCrossfade::eventFilter(QObject *watched, QEvent *event)
{
    // The picture is stretched to the overlay's rectangle and no longer fits after a resize. The
    // event itself is passed on in either case.
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        finish();
    else if (endsTheFade(event->type()))
        finish();
    return QWidget::eventFilter(watched, event);
}

} // namespace corvane
