#pragma once

#include <QDateTime>
#include <qcoro6/qcoro/qcorotask.h>

#include <memory>
#include <optional>

class QObject;

namespace platform {
class Timer;
}

namespace corvane {

// Writes the backup by itself while auto-backup is on and changes are
// pending: on a one-shot timer that starts when changes appear (a hundred
// times the last backup's duration, one to thirty minutes), when the
// application goes to the background unless this service saved less than
// 30 seconds ago, and when the main shell or the data screen asks. A failed
// save is logged and recorded as `auto_backup_error`, and the timer is armed
// again; its callers never see a backup failure.
class AutoBackupService {
public:
    static AutoBackupService &instance();
    // Drops the instance (tests).
    static void resetInstance();

    AutoBackupService(const AutoBackupService &) = delete;
    AutoBackupService &operator=(const AutoBackupService &) = delete;
    ~AutoBackupService();

    // Follows the backup revision from now on (once per process) and arms
    // the timer when due.
    void start();
    QCoro::Task<void> onAppBackgrounded();
    // Saves now when auto-backup is on, changes are pending and no save of
    // this service runs. Only a failure to record a failed save reaches the
    // caller.
    QCoro::Task<void> save();

    static qint64 intervalFor(qint64 lastDurationMs);

    bool isTimerPending() const;

private:
    AutoBackupService();
    void rearm();

    std::unique_ptr<QObject> m_context;
    std::unique_ptr<platform::Timer> m_timer;
    bool m_saving = false;
    bool m_started = false;
    std::optional<qint64> m_lastSaveMs;
};

} // namespace corvane
