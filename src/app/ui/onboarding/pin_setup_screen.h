#pragma once

#include <QString>
#include <QWidget>
#include <qcoro6/qcoro/qcorotask.h>

#include <optional>

namespace facetkit {
class PinPadPanel;
class PinPadScaffold;
} // namespace facetkit

namespace corvane {

// Sets the first PIN of a profile: the length, the PIN and its repetition,
// then (where the device has it) whether biometrics may unlock. After a
// restored backup it opens the main shell; otherwise the security setup
// follows. A PIN that cannot be stored is asked for again.
class PinSetupScreen : public QWidget {
    Q_OBJECT
public:
    explicit PinSetupScreen(bool restored, QWidget *parent = nullptr);
    ~PinSetupScreen() override;

    bool restored() const { return m_restored; }
    facetkit::PinPadScaffold *scaffold() const { return m_scaffold; }
    facetkit::PinPadPanel *panel() const;
    // Whether the first entry waits for its repetition.
    bool repeating() const { return m_first.has_value(); }
    int pinLength() const { return m_length; }
    bool biometricsAvailable() const { return m_biometricsAvailable; }

private:
    QCoro::Task<bool> onPinCompleted(QString pin);
    QCoro::Task<bool> finish(QString pin);
    QCoro::Task<void> checkBiometrics();
    void forgetFirstEntry();
    void showStep();

    bool m_restored;
    bool m_biometricsAvailable = false;
    std::optional<QString> m_first;
    int m_length = 4;
    facetkit::PinPadScaffold *m_scaffold;
};

} // namespace corvane
