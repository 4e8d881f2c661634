// Whether this installation already holds a finished identity: the start-up
// gate's question. Installations older than the `onboarded` preference kept
// only the keychain item; they are brought over here once.
#include "platform/core/errors.h"
#include "platform/storage/preferences.h"
#include "app/services/app_flags.h"
#include "app/services/secure_store.h"

namespace corvane {

QCoro::Task<bool> AppFlags::isOnboarded()
{
    const QString onboardedKey = QStringLiteral("onboarded");
    platform::Preferences &prefs = platform::Preferences::instance();
    const std::optional<bool> onboarded = prefs.getBool(onboardedKey);
    if (!onboarded && prefs.contains(onboardedKey))
        throw platform::FormatException(QStringLiteral("Preference \"onboarded\" holds a value of another type"));
    if (onboarded.value_or(false))
        co_return true;

    SecureStore &store = SecureStore::instance();
    const bool hasKeys = co_await store.hasKeyPair();
    if (!hasKeys)
        co_return false;
    setOnboarded();
    // The legacy item stays: only SecureStore::setBiometricsEnabled removes it.
    const bool biometrics = co_await store.biometricsEnabledLegacy();
    if (biometrics)
        setBiometricsEnabled(true);
    co_return true;
}

} // namespace corvane
