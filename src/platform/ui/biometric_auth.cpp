/*
 * Keeps the process's one biometric prompt and supplies a default that answers false to
 * everything.
 */
#include "platform/ui/biometric_auth.h"

namespace platform::ui {

namespace {

std::unique_ptr<BiometricAuth> &installed()
{
    static std::unique_ptr<BiometricAuth> auth;
    return auth;
}

} // namespace

QCoro::Task<bool> UnavailableBiometricAuth::isDeviceSupported()
{
    co_return false;
}

QCoro::Task<bool> UnavailableBiometricAuth::canCheckBiometrics()
{
    co_return false;
}

QCoro::Task<bool> UnavailableBiometricAuth::authenticate(QString)
{
    co_return false;
}

BiometricAuth &biometricAuth()
{
    std::unique_ptr<BiometricAuth> &auth = installed();
    // Also reached after null was installed, which is how the default comes back.
    if (!auth)
        auth = std::make_unique<UnavailableBiometricAuth>();
    return *auth;
}

void installBiometricAuth(std::unique_ptr<BiometricAuth> auth)
{
    // Destroys the former prompt, ending references biometricAuth() returned earlier.
    installed() = std::move(auth);
}

} // namespace platform::ui
