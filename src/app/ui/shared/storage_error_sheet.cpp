/*
 * Turns a storage exception into one sentence of the user's language and shows it in an
 * information sheet, suspending the caller until that sheet completes.
 */
#include "app/ui/shared/storage_error_sheet.h"

#include "app/facetkit/sheets.h"
#include "app/facetkit/style.h"
#include "app/generated/app_localizations.h"
#include "platform/core/log.h"

namespace corvane {

QCoro::Task<void> showStorageAccessError(QWidget *context, std::exception_ptr error)
{
    // The texts come from the context before the first suspension, so it must be alive when this
    // is called.
    const AppLocalizations &l10n = AppLocalizations::of(context);
    facetkit::InfoSheetOptions options;
    options.icon = QStringLiteral("error_outline");
    options.iconColor = facetkit::kitColor(facetkit::KitColor::destructive);
    co_await facetkit::showInfoBottomSheet(context, l10n.close(), l10n.storageAccessError(platform::describe(error)),
                                           options);
}

} // namespace corvane
