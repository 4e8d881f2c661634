#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <qcoro6/qcoro/qcorotask.h>

#include <functional>
#include <memory>

class QPagedPaintDevice;
class QPainter;
class QPrinter;
class QWidget;

namespace corvane {

class AppLocalizations;

// Warns about where a seed card may be printed, then hands the card to the
// system print dialog (without its print-to-file choice). The card never
// touches the disk: it is painted straight onto the chosen printer.
QCoro::Task<void> printSeedPhrase(QWidget *context, QStringList words);

// The texts the card carries: the interface language's, except for the
// languages the card's fonts cannot shape well on paper (Arabic, Persian,
// Bengali), which get English.
std::unique_ptr<AppLocalizations> seedCardL10n(const QWidget *context);
std::unique_ptr<AppLocalizations> seedCardL10n(const QString &languageCode);

// The card on any paged device (the printer, the PDF below), the one way it
// is drawn: A4, scaled so one unit is one point. False when the device
// refuses the painter (no printer) or fails to finish the page.
bool paintSeedCard(QPagedPaintDevice &device, const AppLocalizations &l10n, const QStringList &words);
// The card as a one-page A4 PDF, in memory, painted by paintSeedCard.
QByteArray buildSeedPdf(const AppLocalizations &l10n, const QStringList &words);
// Paints the page (A4 in points, no margins) on a painter whose device
// measures `pointWidth` points across.
void paintSeedPage(QPainter &painter, const AppLocalizations &l10n, const QStringList &words);
// How many words the first column holds: half, rounded up.
int seedFirstColumnCount(int words);

// The print dialog, as printSeedPhrase opens it; a test puts a fake in.
// It completes with the printer to paint on, or nothing when cancelled.
using SeedPrintDialog = std::function<QCoro::Task<QPrinter *>(QWidget *context, QPrinter *printer)>;
void setSeedPrintDialog(SeedPrintDialog dialog);
void resetSeedPrintDialog();

} // namespace corvane
