#pragma once

#include <QObject>
#include <QPointer>

#include <chrono>
#include <functional>

namespace corvane_host {

class MainWindow;

// Ends the program once its last window has gone. The main window counts
// until it has closed for good (its close sequence hides it first, while
// the companions are told, and closes it after); any other window of the
// program (the camera's capture window) counts while it shows. Store writes
// already running on the workers get a short while to land before `quit`
// is called.
class LastWindowQuit : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kStoreAllowance{3000};

    LastWindowQuit(MainWindow *mainWindow, std::function<void()> quit, QObject *parent = nullptr);
    ~LastWindowQuit() override;

    // The main window has closed for good; the program ends with its last
    // other window.
    bool mainWindowClosed() const { return m_mainClosed; }
    bool isQuitting() const { return m_quitting; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void scheduleCheck();
    void check();
    void quitOnceStoresSettle();

    QPointer<MainWindow> m_main;
    std::function<void()> m_quit;
    bool m_mainClosed = false;
    bool m_checkScheduled = false;
    bool m_quitting = false;
    bool m_qtQuitRule;
};

} // namespace corvane_host
