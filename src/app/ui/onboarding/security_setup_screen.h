#pragma once

#include <QWidget>
#include <qcoro6/qcoro/qcorotask.h>

class QAbstractButton;

namespace facetkit {
class SettingsListRow;
}

namespace corvane {

// The last onboarding page of a new profile: the wipe after wrong PINs and
// the relock delay, each stored as soon as it is chosen; Next opens the
// main shell with the introduction pending.
class SecuritySetupScreen : public QWidget {
    Q_OBJECT
public:
    // The values offered, in their order.
    static const QList<qint64> &wipeThresholds();
    static const QList<qint64> &relockDelays();

    explicit SecuritySetupScreen(QWidget *parent = nullptr);

    qint64 wipeThreshold() const { return m_wipeThreshold; }
    qint64 relockSeconds() const { return m_relockSeconds; }
    facetkit::SettingsListRow *wipeRow() const { return m_wipeRow; }
    facetkit::SettingsListRow *relockRow() const { return m_relockRow; }
    QAbstractButton *nextButton() const { return m_next; }

private:
    void load();
    void showValues();
    QCoro::Task<void> pickPinWipeThreshold();
    QCoro::Task<void> pickRelockSeconds();
    QCoro::Task<void> continueToShell();
    QCoro::Task<void> reportStorageError(std::exception_ptr error);

    qint64 m_wipeThreshold = 5;
    qint64 m_relockSeconds = 0;
    facetkit::SettingsListRow *m_wipeRow;
    facetkit::SettingsListRow *m_relockRow;
    QAbstractButton *m_next;
};

} // namespace corvane
