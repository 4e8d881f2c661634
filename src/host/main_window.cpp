/*
 * Sets the main window's title and sizes, and emits closed() only once the base class has left the
 * close event accepted.
 */
#include "host/main_window.h"

#include <QCloseEvent>

namespace corvane_host {

MainWindow::MainWindow(QWidget *parent) : QMainWindow(parent)
{
    setWindowTitle(QStringLiteral("Corvane"));
    setMinimumSize(360, 480);
    resize(defaultSize());
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    QMainWindow::closeEvent(event);
    if (event->isAccepted())
        Q_EMIT closed();
}

} // namespace corvane_host
