/*
 * Turns the numbers of two settings into localized labels.
 */
#include "app/ui/shared/security_labels.h"

#include "app/generated/app_localizations.h"

namespace corvane {

QString relockLabel(const QWidget *context, qint64 seconds)
{
    const AppLocalizations &l10n = AppLocalizations::of(context);
    // Tested first, because the switch's default would name -1 as one minute, just as it does 45.
    if (seconds < 0)
        return l10n.relockNever();
    switch (seconds) {
    case 0:
        return l10n.relockAlways();
    case 30:
        return l10n.relockAfter30s();
    case 300:
        return l10n.relockAfter5m();
    case 600:
        return l10n.relockAfter10m();
    default:
        return l10n.relockAfter1m();
    }
}

QString pinWipeLabel(const QWidget *context, qint64 threshold)
{
    const AppLocalizations &l10n = AppLocalizations::of(context);
    // A threshold of 10 is named as 10 attempts; 0 and -1 both read as off.
    return threshold > 0 ? l10n.pinWipeAttempts(int(threshold)) : l10n.off();
}

} // namespace corvane
