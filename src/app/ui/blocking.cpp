/*
 * Builds a mail link to the support mailbox and passes a prepared error report to the external
 * link opener.
 */
#include "app/ui/blocking.h"

#include "app/ui/shared/shared_actions.h"

#ifndef CORVANE_SUPPORT_EMAIL
#define CORVANE_SUPPORT_EMAIL "support@corvane.app"
#endif

namespace corvane {

namespace {

QByteArray uriComponent(const QString &text)
{
    // toPercentEncoding keeps the unreserved set (letters, digits, - . _ ~)
    // and writes upper-case hex; the mail link keeps ! * ' ( ) as well.
    return QUrl::toPercentEncoding(text, QByteArrayLiteral("!*'()"));
}

} // namespace

QUrl mailto(const QString &body, const QString &subject)
{
    // Both texts are encoded before joining, so an & typed in the body cannot start a new field:
    // "a&b" goes in as "a%26b".
    const QByteArray link = QByteArrayLiteral("mailto:") + QByteArrayLiteral(CORVANE_SUPPORT_EMAIL)
                            + QByteArrayLiteral("?subject=") + uriComponent(subject) + QByteArrayLiteral("&body=")
                            + uriComponent(body);
    return QUrl::fromEncoded(link, QUrl::StrictMode);
}

void openErrorReportEmail(QWidget *context, const QString &details)
{
    const QString body = QStringLiteral("Error details:\n") + details
                         + QStringLiteral("\n\nPlease describe what you were doing:\n\n");
    // toEncoded keeps the percent escapes and yields ASCII, so fromLatin1 loses nothing.
    openLinkExternally(context, QString::fromLatin1(mailto(body, QStringLiteral("Corvane: error report")).toEncoded()));
}

} // namespace corvane
