/*
 * Joins a headline, the QR text and a footer into the one text that is copied or shared; the
 * overload with a widget only looks up the localizations for the other.
 */
#include "app/ui/contacts/address_share_text.h"

#include "app/generated/app_localizations.h"

namespace corvane {

QString addressShareText(const AppLocalizations &l10n, bool own, const QString &qrText,
                         const std::optional<QString> &name)
{
    const QString trimmed = name ? name->trimmed() : QString();
    // The user's own address wins over a name: with own set, a name passed along is ignored.
    const QString headline = own                 ? l10n.myAddressHeadline()
                             : !trimmed.isEmpty() ? l10n.addressOfHeadline(trimmed)
                                                  : l10n.addressHeadline();
    return headline + QLatin1Char('\n') + qrText + QStringLiteral("\n\n--\n") + l10n.addressShareFooter();
}

QString addressShareText(const QWidget *context, bool own, const QString &qrText, const std::optional<QString> &name)
{
    return addressShareText(AppLocalizations::of(context), own, qrText, name);
}

} // namespace corvane
