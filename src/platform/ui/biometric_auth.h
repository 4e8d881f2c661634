#pragma once

#include <QString>
#include <qcoro6/qcoro/qcorotask.h>

#include <memory>

namespace platform::ui {

// The platform's biometric prompt. An authentication asks for biometrics
// only (no fallback to the device password), shows none of the platform's
// own error dialogs, is not kept alive across application switches and is
// marked as a sensitive transaction.
class BiometricAuth {
public:
    virtual ~BiometricAuth() = default;

    // The device has biometric hardware at all.
    virtual QCoro::Task<bool> isDeviceSupported() = 0;
    // Biometrics are enrolled and can be checked now.
    virtual QCoro::Task<bool> canCheckBiometrics() = 0;
    // Shows the prompt with `reason`; true when the user was recognised,
    // false when the prompt was cancelled or failed to recognise; throws
    // PlatformException when the prompt could not run.
    virtual QCoro::Task<bool> authenticate(QString reason) = 0;
};

// Linux desktops have no biometric prompt: unsupported, and an
// authentication answers false at once without showing anything.
class UnavailableBiometricAuth final : public BiometricAuth {
public:
    QCoro::Task<bool> isDeviceSupported() override;
    QCoro::Task<bool> canCheckBiometrics() override;
    QCoro::Task<bool> authenticate(QString reason) override;
};

// The process's prompt; UnavailableBiometricAuth unless one was installed.
BiometricAuth &biometricAuth();
// Installs `auth` for the process (tests install a fake); null restores
// the default.
void installBiometricAuth(std::unique_ptr<BiometricAuth> auth);

} // namespace platform::ui
