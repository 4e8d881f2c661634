/*
 * Asks before a destructive step by filling in the app's confirm sheet, with the confirm button in
 * the destructive colour.
 */
#include "app/ui/shared/confirm_destructive.h"

#include "app/facetkit/sheets.h"
#include "app/facetkit/tokens.h"
#include "app/generated/app_localizations.h"

namespace corvane {

QCoro::Task<std::optional<bool>> confirmDestructive(QWidget *context, QString title, QString message,
                                                    QString confirmLabel)
{
    const AppLocalizations &l10n = AppLocalizations::of(context);
    facetkit::ConfirmSheetOptions options;
    options.title = std::move(title);
    options.message = std::move(message);
    options.confirmColor = facetkit::kitColor(facetkit::KitColor::destructive);
    // Not a coroutine itself: it returns the sheet's own task, so the caller gets that answer
    // unchanged.
    return facetkit::showAppConfirmBottomSheet(context, l10n.cancel(), std::move(confirmLabel), std::move(options));
}

} // namespace corvane
