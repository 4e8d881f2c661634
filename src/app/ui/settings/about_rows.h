#pragma once

#include "app/ui/settings/settings_rules.h"

#include <QWidget>
#include <qcoro6/qcoro/qcorotask.h>

class QVBoxLayout;

namespace corvane {

// Raises manualUpdateCheckActive for its life: every way out of a manual
// check (its sheet closed, its page gone, a failure) lowers it again. Two
// checks at once keep it up until both are done.
class ManualUpdateCheckGuard {
public:
    ManualUpdateCheckGuard();
    ~ManualUpdateCheckGuard();
    ManualUpdateCheckGuard(const ManualUpdateCheckGuard &) = delete;
    ManualUpdateCheckGuard &operator=(const ManualUpdateCheckGuard &) = delete;
};

// The About section's rows: the version (five quick taps open the
// walkthrough), the build and its date, and, while the update check is in
// use, a check for updates by hand.
class AboutRows : public QWidget {
    Q_OBJECT
public:
    explicit AboutRows(QWidget *parent = nullptr);

    int tapCount() const { return m_taps.count(); }
    bool checking() const { return m_checking; }

    // A tap on the Version row, at the process clock's time.
    void tapVersion();
    // A tap on Check for updates: nothing while a check runs; else the check
    // and the sheet that answers it.
    QCoro::Task<void> checkUpdates();

    // The version text as the row shows it.
    static QString versionText();

private:
    void rebuild();

    VersionTapCounter m_taps;
    bool m_checking = false;
    QVBoxLayout *m_layout = nullptr;
};

} // namespace corvane
