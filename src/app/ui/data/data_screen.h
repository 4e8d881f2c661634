#pragma once

#include "app/services/archive_store.h"
#include "app/services/backup_store.h"
#include "app/ui/shared/latest_ticket.h"

#include <QPointer>
#include <QWidget>
#include <qcoro6/qcoro/qcorotask.h>

#include <optional>

class QVBoxLayout;

namespace facetkit {
class PrimaryButton;
}

namespace corvane {

// What the archive holds and where the backup lives, with the backup
// actions: save now, restore, choose or reset the file, autosave, and the
// current copy's menu (change, restore, share, show in folder). Shown as the
// shell's Data tab and in the settings' Data section; while one exists it
// fills DataScreenHooks (Ctrl+S saves, Ctrl+O restores) and empties them
// when it goes.
class DataScreen : public QWidget {
    Q_OBJECT
public:
    explicit DataScreen(QWidget *parent = nullptr);
    ~DataScreen() override;

    // The state as last applied.
    struct State {
        qint64 changes = 0;
        bool busy = false;
        std::optional<BackupCopy> copy;
        bool customTarget = false;
        QString targetName = QStringLiteral("corvane_backup.cvb");
        std::optional<QString> revealFolder;
        ArchiveStats stats;
        bool autosave = false;
        bool autosaveFailed = false;
    };
    const State &state() const { return m_state; }
    bool canSave() const;

    // The actions, as the screen's controls and the hooks run them.
    QCoro::Task<void> reload();
    QCoro::Task<void> create();
    QCoro::Task<void> importAction();
    QCoro::Task<void> toggleAutoBackup(bool value);
    QCoro::Task<void> pickBackupFile(bool enableAutoBackup = false);
    QCoro::Task<void> useDefaultTarget();
    QCoro::Task<void> openTargetMenu();
    QCoro::Task<void> showChangesSheet();
    QCoro::Task<void> openDataFolder();

    // Dates and counts as the screen shows them, in the interface locale.
    static QString formatDate(const QDateTime &time, const QString &localeName);
    static QString formatCount(qint64 count, const QString &localeName);

private:
    void rebuild();
    void addInformationSection(QVBoxLayout *column);
    void addBackupSection(QVBoxLayout *column);
    QWidget *backupTargetRow();
    QWidget *autosaveRow();
    QCoro::Task<void> finishAdopt(bool ok, bool enableAutoBackup);
    QCoro::Task<std::optional<int>> showAutoBackupSheet();
    QCoro::Task<void> share(BackupCopy copy);
    QCoro::Task<void> restore(BackupCopy copy);
    void setBusy(bool busy);

    State m_state;
    LatestTicket m_reload;
    QVBoxLayout *m_column = nullptr;
    QWidget *m_content = nullptr;
};

} // namespace corvane
