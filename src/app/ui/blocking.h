#pragma once

#include <QString>
#include <QUrl>

class QWidget;

namespace corvane {

// The link of a prepared mail to the support mailbox (a build setting):
// subject and body percent-encoded as URI components, every UTF-8 byte
// outside A–Z a–z 0–9 - _ . ! ~ * ' ( ) as % and two upper-case hex digits.
QUrl mailto(const QString &body, const QString &subject);

// Opens a prepared error report to support with `details`; asks nothing.
void openErrorReportEmail(QWidget *context, const QString &details);

} // namespace corvane
