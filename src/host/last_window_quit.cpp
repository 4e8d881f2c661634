#include "host/last_window_quit.h"

#include "host/main_window.h"
#include "platform/core/log.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QThreadPool>
#include <QTimer>
#include <QWidget>

#include <memory>

namespace corvane_host {

namespace {

constexpr std::chrono::milliseconds kStorePoll{20};

// A window a person sees as one of the program's: not a menu, tooltip or
// other helper window.
bool countsAsWindow(const QWidget *widget)
{
    const Qt::WindowType type = widget->windowType();
    return (type == Qt::Window || type == Qt::Dialog) && widget->testAttribute(Qt::WA_QuitOnClose);
}

} // namespace

LastWindowQuit::LastWindowQuit(MainWindow *mainWindow, std::function<void()> quit, QObject *parent)
    : QObject(parent), m_main(mainWindow), m_quit(std::move(quit)),
      m_qtQuitRule(QGuiApplication::quitOnLastWindowClosed())
{
    // Qt's own rule would end the loop at once, or never: the main window
    // is already hidden when its close goes through.
    QGuiApplication::setQuitOnLastWindowClosed(false);
    connect(mainWindow, &MainWindow::closed, this, [this] {
        m_mainClosed = true;
        scheduleCheck();
    });
    qApp->installEventFilter(this);
}

LastWindowQuit::~LastWindowQuit()
{
    qApp->removeEventFilter(this);
    QGuiApplication::setQuitOnLastWindowClosed(m_qtQuitRule);
}

bool LastWindowQuit::eventFilter(QObject *watched, QEvent *event)
{
    if (m_mainClosed && (event->type() == QEvent::Hide || event->type() == QEvent::Close)) {
        if (auto *widget = qobject_cast<QWidget *>(watched); widget && widget->isWindow())
            scheduleCheck();
    }
    return false;
}

void LastWindowQuit::scheduleCheck()
{
    if (m_checkScheduled || m_quitting)
        return;
    m_checkScheduled = true;
    // Judged once the close or hide has gone through.
    QTimer::singleShot(0, this, [this] {
        m_checkScheduled = false;
        check();
    });
}

void LastWindowQuit::check()
{
    if (!m_mainClosed || m_quitting)
        return;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (widget != m_main && widget->isVisible() && countsAsWindow(widget))
            return;
    }
    m_quitting = true;
    quitOnceStoresSettle();
}

void LastWindowQuit::quitOnceStoresSettle()
{
    auto waited = std::make_shared<QElapsedTimer>();
    waited->start();
    auto idleTurns = std::make_shared<int>(0);
    auto *poll = new QTimer(this);
    poll->setInterval(kStorePoll);
    // The stores write on the workers; the end of one write may start the
    // next on a later turn of the loop, so the pool must stay idle for two
    // looks in a row.
    const auto tryQuit = [this, poll, waited, idleTurns] {
        const int busy = QThreadPool::globalInstance()->activeThreadCount();
        *idleTurns = busy > 0 ? 0 : *idleTurns + 1;
        const bool settled = *idleTurns >= 2;
        if (!settled && waited->elapsed() < kStoreAllowance.count())
            return;
        if (!settled)
            platform::log(QStringLiteral("main"),
                          QStringLiteral("store wait on quit failed: %1 worker(s) still busy").arg(busy));
        poll->stop();
        poll->deleteLater();
        if (m_quit)
            m_quit();
    };
    connect(poll, &QTimer::timeout, this, tryQuit);
    poll->start();
    tryQuit();
}

} // namespace corvane_host
