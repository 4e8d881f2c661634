#pragma once

// Shared by the benches that drive the stores on a scratch folder: puts the
// process-wide stores and the platform seams back as a fresh process has them.

#include "app/crypto/primitives.h"
#include "app/services/archive_store.h"
#include "app/services/chat_store.h"
#include "app/services/secure_store.h"
#include "platform/core/codecs.h"
#include "platform/storage/keychain.h"
#include "platform/storage/preferences.h"
#include "platform/storage/standard_dirs.h"
#include "platform/storage/vault_keychain.h"

#include <QTemporaryDir>
#include <QUuid>

#include <memory>

namespace store_bench {

// An armor of the size an ordinary short message seals to.
inline QString armorOf(int i)
{
    const QByteArray body = corvane::randomBytes(330);
    QString armor = QStringLiteral("-----BEGIN CORVANE MESSAGE-----\n");
    const QString base64 = QString::fromLatin1(platform::encodeBase64(body));
    for (qsizetype at = 0; at < base64.size(); at += 64)
        armor += base64.mid(at, 64) + QLatin1Char('\n');
    armor += QStringLiteral("-----END CORVANE MESSAGE----- %1").arg(i);
    return armor;
}

enum class Backend { memory, secretService, vault };

// Puts the stores on a scratch folder with a fresh keychain: in memory, a
// Secret Service service of its own, or the program's vault in the folder
// (its key in that Secret Service when a session bus is there, else in
// memory). Hands the keychain back.
inline std::shared_ptr<platform::Keychain> useScratchStores(const QTemporaryDir &dir, Backend backend)
{
    const QString service = QStringLiteral("CorvaneBench-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    std::shared_ptr<platform::Keychain> keychain;
    switch (backend) {
    case Backend::memory:
        keychain = std::make_shared<platform::MemoryKeychain>();
        break;
    case Backend::secretService:
        keychain = std::make_shared<platform::SecretServiceKeychain>(service);
        break;
    case Backend::vault: {
        std::shared_ptr<platform::Keychain> secrets = std::make_shared<platform::MemoryKeychain>();
        if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
            secrets = std::make_shared<platform::SecretServiceKeychain>(service);
        keychain = std::make_shared<platform::VaultKeychain>(service, dir.filePath(QStringLiteral("keychain")), secrets);
        break;
    }
    }
    platform::Keychain::setInstance(keychain);
    platform::Preferences::setInstance(
        std::make_shared<platform::Preferences>(dir.filePath(QStringLiteral("prefs.ini"))));
    platform::StandardDirs::setApplicationSupport(dir.filePath(QStringLiteral("support")));
    corvane::SecureStore::resetInstance();
    corvane::ChatStore::resetInstance();
    return keychain;
}

inline std::shared_ptr<platform::Keychain> useScratchStores(const QTemporaryDir &dir, bool secretService)
{
    return useScratchStores(dir, secretService ? Backend::secretService : Backend::memory);
}

inline void resetStores()
{
    corvane::ArchiveStore::resetInstance();
    corvane::ChatStore::resetInstance();
    corvane::SecureStore::resetInstance();
    platform::StandardDirs::setApplicationSupport({});
    platform::Preferences::setInstance(nullptr);
    platform::Keychain::setInstance(nullptr);
}

} // namespace store_bench
