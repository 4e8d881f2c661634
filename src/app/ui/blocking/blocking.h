#pragma once

#include <QString>
#include <QUrl>
#include <qcoro6/qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QWidget;

namespace corvane {

// The link of a prepared mail to the support mailbox (a build setting):
// subject and body percent-encoded as URI components, every UTF-8 byte
// outside A–Z a–z 0–9 - _ . ! ~ * ' ( ) as % and two upper-case hex digits.
QUrl mailto(const QString &body, const QString &subject);

// Opens a prepared error report to support with `details`; asks nothing.
void openErrorReportEmail(QWidget *context, const QString &details);

// The subjects and bodies of the two report mails.
QString blockReportSubject();
QString blockReportBody(const QString &address);
QString abuseReportSubject();
// The content is trimmed; a blank or missing one leaves its lines out.
QString abuseReportBody(const QString &address, const std::optional<QString> &content);

// Asks whether to block the sender; once confirmed (with the calling screen
// still shown) the address goes on the blocked list, its contact, chat,
// archive folder and avatar are deleted and `onBlocked` runs (the caller
// leaves the deleted chat). These steps run to the end once started; only
// the "Sender blocked" toast and the prepared report mail need the screen
// still shown.
QCoro::Task<void> confirmBlockPeer(QWidget *context, std::function<void()> onBlocked, QString address);

// Asks whether to report a message (its text, or a file's name); once
// confirmed opens a prepared abuse report to support with the address and
// the trimmed content. Blocks and deletes nothing.
QCoro::Task<void> reportAbuse(QWidget *context, QString address, std::optional<QString> content);

// The sheet of blocked addresses in the order they were blocked, each with
// an Unblock button that asks first. It follows every block and unblock,
// also those made elsewhere while it is open; completes when it closes.
QCoro::Task<void> showBlockedAddressesSheet(QWidget *context);

// The sheet's content (for tests and pictures).
QWidget *buildBlockedAddressesSheet();

} // namespace corvane
