#pragma once

#include <QMainWindow>

namespace corvane_host {

// The program's one main window: the frame the application library draws in.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(QWidget *parent = nullptr);

    static QSize defaultSize() { return {1100, 760}; }

Q_SIGNALS:
    // The window has closed for good: a close the application held back
    // (to say goodbye to the companions first) does not count.
    void closed();

protected:
    void closeEvent(QCloseEvent *event) override;
};

} // namespace corvane_host
