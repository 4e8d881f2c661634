#include "host/main_window.h"

namespace corvane_host {

MainWindow::MainWindow(QWidget *parent) : QMainWindow(parent)
{
    setWindowTitle(QStringLiteral("Corvane"));
    setMinimumSize(360, 480);
    resize(defaultSize());
}

} // namespace corvane_host
