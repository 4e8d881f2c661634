#pragma once

#include <QMainWindow>

namespace corvane_host {

// The program's one main window: the frame the application library draws in.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(QWidget *parent = nullptr);

    static QSize defaultSize() { return {1100, 760}; }
};

} // namespace corvane_host
