/*
 * Gives the PIN guard a coroutine that shows the last-attempt sheet, so the guard needs no
 * knowledge of the sheet itself.
 */
#include "app/ui/lock/last_attempt_warning.h"

#include "app/facetkit/sheets.h"
#include "app/facetkit/style.h"
#include "app/l10n/locale_scope.h"
#include "app/services/pin_guard.h"

#include <QPointer>
#include <QWidget>

namespace corvane {

namespace {

QCoro::Task<void> showLastAttemptWarning(QObject *context)
{
    // The guard passes a plain QObject; a null context or one that is not a widget ends here
    // without a sheet.
    QPointer<QWidget> widget = qobject_cast<QWidget *>(context);
    if (!widget)
        co_return;
    const AppLocalizations &texts = AppLocalizations::of(widget);
    facetkit::InfoSheetOptions options;
    options.icon = QStringLiteral("warning_amber");
    options.iconColor = facetkit::kitColor(facetkit::KitColor::destructive);
    auto shown = facetkit::showInfoBottomSheet(widget, texts.close(), texts.lastPinAttemptWarning(), options);
    co_await std::move(shown);
}

} // namespace

void installLastAttemptWarning()
{
    setLastAttemptWarning(showLastAttemptWarning);
}

} // namespace corvane
