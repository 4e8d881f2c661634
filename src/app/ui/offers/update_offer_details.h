#pragma once

// The sheet that offers a newer build found by the update check: version,
// release date and notes, and the download page on request. Whatever the
// answer, that build's offer counts as dismissed.

#include "app/services/update_check.h"

#include <QLocale>
#include <QString>
#include <QWidget>
#include <qcoro6/qcoro/qcorotask.h>

namespace corvane {

// Shows the offer; completes once it has closed and its answer has been
// acted on (the dismissal stored, and after Download the page opened).
QCoro::Task<void> showUpdateOfferSheet(QWidget *context, UpdateInfo update);

// The manifest's release date as the interface writes a date ("September
// 9, 2026"): an ISO 8601 date or date-time gives the calendar day written
// in it, whatever its offset and the local zone; anything else is given
// back as received.
QString formatReleaseDate(const QString &date, const QLocale &locale);

// The details placed in the sheet: the release date line and the notes,
// all plain text; null when the update has neither.
QWidget *updateOfferDetails(QWidget *context, const UpdateInfo &update);

} // namespace corvane
