#include "app/ui/shared/platform_names.h"

#include "platform/core/private_files.h"
#include "platform/storage/keychain.h"
#include "platform/ui/text_scale.h"

namespace corvane {

void applyPlatformNames()
{
    // Stored items and folders of earlier runs are found under these names;
    // they never change.
    platform::Keychain::setServiceName(QStringLiteral("Corvane"));
    platform::setPrivateTempPrefix(QStringLiteral("corvane"));
    platform::ui::TextScale::setPropertyPrefix("corvane");
}

} // namespace corvane
