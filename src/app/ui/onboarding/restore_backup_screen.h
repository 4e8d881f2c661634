#pragma once

#include <QString>
#include <QWidget>
#include <qcoro6/qcoro/qcorotask.h>

#include <optional>

class QAbstractButton;

namespace corvane {

// After a seed phrase import: offers to bring back contacts, chats and
// settings from a backup file before the PIN is set. While the page exists
// it takes the files opened with the program (those queued before it
// first); one import runs at a time and files opened meanwhile are ignored.
class RestoreBackupScreen : public QWidget {
    Q_OBJECT
public:
    explicit RestoreBackupScreen(QWidget *parent = nullptr);
    ~RestoreBackupScreen() override;

    bool busy() const { return m_busy; }
    QAbstractButton *chooseButton() const { return m_choose; }
    QAbstractButton *notNowButton() const { return m_notNow; }

    QCoro::Task<void> importFile(std::optional<QString> source);
    QCoro::Task<void> notNow();

private:
    void setBusy(bool busy);
    void continueTo(bool restored);

    bool m_busy = false;
    QAbstractButton *m_choose;
    QAbstractButton *m_notNow;
};

} // namespace corvane
