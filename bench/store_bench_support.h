#pragma once

// Shared by the benches that drive the stores on a scratch folder: puts the
// process-wide stores and the platform seams back as a fresh process has them.

#include "app/services/archive_store.h"
#include "app/services/chat_store.h"
#include "app/services/secure_store.h"
#include "platform/storage/keychain.h"
#include "platform/storage/preferences.h"
#include "platform/storage/standard_dirs.h"

namespace store_bench {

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
