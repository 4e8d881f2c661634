/*
 * Paints a phrase as a QR code and numbered words on the top-left quarter of an A4 page, for a
 * printer or as PDF bytes. Both ways set the page with preparePage and then call paintSeedCard,
 * which scales the device to points and has paintSeedPage draw. printSeedPhrase first asks for
 * confirmation, then runs the print dialog and the painting as one job in BiometricPromptGate. The
 * dialog is a replaceable function held as shared state.
 */
#include "app/ui/shared/seed_print.h"

#include "app/facetkit/qr_code.h"
#include "app/facetkit/sheets.h"
#include "app/facetkit/toast.h"
#include "app/generated/app_localizations.h"
#include "app/services/signal_latch.h"
#include "app/ui/shared/file_dialogs.h"
#include "app/ui/shared/dialog_gate.h"
#include "platform/core/log.h"

#include <QBuffer>
#include <QDate>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>

#include <memory>

namespace corvane {

namespace {

// The page and the card in points: A4, and its top-left quarter.
constexpr qreal kPageWidth = 595.2756;
constexpr qreal kPageHeight = 841.8898;
constexpr qreal kPadding = 28;
constexpr qreal kQrSide = 150;
constexpr qreal kColumnGap = 24;
const QColor kCutLine(158, 158, 158);
const QColor kKeepSafe(198, 40, 40);
const QColor kDate(117, 117, 117);

// The card's own faces, bundled so the page looks the same on every system.
QString cardFamily()
{
    // The fonts are registered once, at the first call, which needs a running QGuiApplication. If
    // the regular face fails to load, its family list is empty and the plain name is used, which
    // Qt resolves or substitutes.
    static const QString family = [] {
        const int regular = QFontDatabase::addApplicationFont(QStringLiteral(":/fonts/Roboto-Regular.ttf"));
        QFontDatabase::addApplicationFont(QStringLiteral(":/fonts/Roboto-Bold.ttf"));
        const QStringList families = QFontDatabase::applicationFontFamilies(regular);
        return families.isEmpty() ? QStringLiteral("Roboto") : families.first();
    }();
    return family;
}

QFont cardFont(qreal points, bool bold = false)
{
    QFont font(cardFamily());
    // Point sizes follow the device's resolution. They match the page's coordinates when the
    // device has 72 dots per inch, where a point is one unit.
    font.setPointSizeF(points);
    font.setBold(bold);
    font.setKerning(true);
    return font;
}

SeedPrintDialog &printDialog();

// The system print dialog, opened without a nested loop. Its print-to-file
// choice is off: a file is exactly what the warning forbids.
QCoro::Task<QPrinter *> systemPrintDialog(QWidget *context, QPrinter *printer)
{
    // The window owns the dialog and may be destroyed during the wait; the QPointer then turns
    // null, which counts as a cancel.
    QPointer<QPrintDialog> dialog = new QPrintDialog(printer, context ? context->window() : nullptr);
    dialog->setObjectName(QStringLiteral("seedPrintDialog"));
    dressSystemDialog(dialog);
    dialog->setOption(QAbstractPrintDialog::PrintToFile, false);
    dialog->setOption(QAbstractPrintDialog::PrintSelection, false);
    dialog->setOption(QAbstractPrintDialog::PrintPageRange, false);
    // Either signal ends the wait: finished for an answer, destroyed for a dialog that goes away
    // with its window. The latch is the connections' context, so they end with this coroutine's
    // locals.
    SignalLatch latch;
    QObject::connect(dialog, &QDialog::finished, &latch, [&latch] { latch.fire(); });
    QObject::connect(dialog, &QObject::destroyed, &latch, [&latch] { latch.fire(); });
    dialog->open();
    co_await latch.wait();
    if (!dialog)
        co_return nullptr;
    const bool accepted = dialog->result() == QDialog::Accepted;
    dialog->deleteLater();
    co_return accepted ? printer : nullptr;
}

SeedPrintDialog &printDialog()
{
    // Starts as the system dialog; setSeedPrintDialog and resetSeedPrintDialog assign to it.
    static SeedPrintDialog dialog = systemPrintDialog;
    return dialog;
}

void preparePage(QPagedPaintDevice &device)
{
    device.setPageSize(QPageSize(QPageSize::A4));
    device.setPageOrientation(QPageLayout::Portrait);
    // With no margins the origin is the paper's corner, so the cut lines fall on the middle of the
    // sheet.
    device.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Point);
}

} // namespace

// Returns false both when the device refuses to start and when ending the page fails, so callers
// must check it.
bool paintSeedCard(QPagedPaintDevice &device, const AppLocalizations &l10n, const QStringList &words)
{
    QPainter painter;
    if (!painter.begin(&device))
        return false;
    // A device 1240 units wide gives a factor of about 2.08. The same factor serves both
    // directions, so the device must already be set to portrait A4.
    const qreal scale = device.width() / kPageWidth;
    painter.scale(scale, scale);
    paintSeedPage(painter, l10n, words);
    // Ended explicitly, as the painter's destructor could not report a failure.
    return painter.end();
}

int seedFirstColumnCount(int words)
{
    // 12 words give 6 and 13 give 7.
    return (words + 1) / 2;
}

std::unique_ptr<AppLocalizations> seedCardL10n(const QString &languageCode)
{
    // The card's fonts do not shape these scripts; their readers get the
    // English card rather than broken text on paper.
    const QString code = languageCode.section(QLatin1Char('_'), 0, 0).section(QLatin1Char('-'), 0, 0).toLower();
    // Only the lower-case language part is left by now: "ar_EG" and "AR-eg" both arrive as "ar".
    if (code == QLatin1String("ar") || code == QLatin1String("fa") || code == QLatin1String("bn"))
        return lookupAppLocalizations(QStringLiteral("en"));
    return lookupAppLocalizations(code);
}

std::unique_ptr<AppLocalizations> seedCardL10n(const QWidget *context)
{
    return seedCardL10n(AppLocalizations::of(context).localeName());
}

void paintSeedPage(QPainter &painter, const AppLocalizations &l10n, const QStringList &words)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setClipRect(QRectF(0, 0, kPageWidth, kPageHeight));

    // The cut lines over the whole page.
    QPen cut(kCutLine, 0.5);
    cut.setDashPattern({3 / 0.5, 3 / 0.5}); // dash lengths count in pen widths
    cut.setDashOffset(0);
    cut.setCapStyle(Qt::FlatCap);
    painter.setPen(cut);
    painter.drawLine(QPointF(kPageWidth / 2, 0), QPointF(kPageWidth / 2, kPageHeight));
    painter.drawLine(QPointF(0, kPageHeight / 2), QPointF(kPageWidth, kPageHeight / 2));

    // The quarter inside its padding starts at 28, 28 and measures about 241.6 by 364.9 points.
    const QRectF content(kPadding, kPadding, kPageWidth / 2 - 2 * kPadding, kPageHeight / 2 - 2 * kPadding);
    qreal y = content.top();
    // Draws centred, wrapped text at y and moves y down by the height it took. y is captured by
    // reference, so the steps between calls add the gaps. The height of 1e4 is just room to
    // measure in.
    const auto line = [&](const QString &text, const QFont &font, const QColor &color) {
        painter.setFont(font);
        painter.setPen(color);
        const QRectF box(content.left(), y, content.width(), 1e4);
        const QRectF used = painter.boundingRect(box, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, text);
        painter.drawText(QRectF(content.left(), y, content.width(), used.height()),
                         Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, text);
        y += used.height();
    };
    line(QStringLiteral("Corvane"), cardFont(16, true), Qt::black);
    y += 3;
    line(l10n.seedPhrase(), cardFont(11), Qt::black);
    y += 14;

    // The QR code as vector squares, one rectangle per run of dark modules.
    const facetkit::QrMatrix matrix =
        facetkit::QrMatrix::encode(words.join(QLatin1Char(' ')), facetkit::QrErrorLevel::low);
    // A matrix 29 modules wide gives squares of about 5.17 points.
    const qreal module = kQrSide / matrix.size();
    const qreal qrLeft = content.left() + (content.width() - kQrSide) / 2;
    QPainterPath modules;
    for (int row = 0; row < matrix.size(); ++row) {
        int col = 0;
        // Finds where a dark run starts and ends, then adds it as one rectangle: dark columns 0 to
        // 6 become a bar 7 modules wide, with no inner edges that could show as seams. Afterwards
        // col stands just past the run.
        while (col < matrix.size()) {
            if (!matrix.dark(col, row)) {
                ++col;
                continue;
            }
            const int start = col;
            while (col < matrix.size() && matrix.dark(col, row))
                ++col;
            modules.addRect(QRectF(qrLeft + start * module, y + row * module, (col - start) * module, module));
        }
    }
    // Paints places covered twice as well; the default odd-even rule would leave them white.
    modules.setFillRule(Qt::WindingFill);
    painter.fillPath(modules, Qt::black);
    y += kQrSide + 14;

    // The numbered words in two columns, the extra one of an odd count in
    // the first.
    const QFont wordFont = cardFont(10);
    // Measured for the painter's device, so the widths agree with the text as it is drawn there.
    const QFontMetricsF metrics(wordFont, painter.device());
    const int split = seedFirstColumnCount(int(words.size()));
    const auto numbered = [&](int i) { return QString::number(i + 1) + QStringLiteral(". ") + words.at(i); };
    // The widest entry from `from` up to but not including `to`; an empty range gives 0.
    const auto columnWidth = [&](int from, int to) {
        qreal width = 0;
        for (int i = from; i < to; ++i)
            width = std::max(width, metrics.horizontalAdvance(numbered(i)));
        return width;
    };
    const qreal firstWidth = columnWidth(0, split);
    const qreal secondWidth = columnWidth(split, int(words.size()));
    // A single word puts 1 in the first column and none in the second, so the gap is dropped and
    // the one column is centred alone.
    const qreal rowWidth = firstWidth + (split < words.size() ? kColumnGap + secondWidth : 0);
    const qreal left = content.left() + (content.width() - rowWidth) / 2;
    const qreal lineStep = metrics.height() + 2;
    painter.setFont(wordFont);
    painter.setPen(Qt::black);
    for (int i = 0; i < words.size(); ++i) {
        const bool first = i < split;
        const qreal x = first ? left : left + firstWidth + kColumnGap;
        // With 12 words, index 6 is row 0 of the second column, level with index 0. The added 1 is
        // half of the 2 extra points in a row's height.
        const qreal top = y + (first ? i : i - split) * lineStep + 1;
        // Qt places text given a point by its baseline, hence the ascent below the row's top.
        painter.drawText(QPointF(x, top + metrics.ascent()), numbered(i));
    }

    // The warning and the date at the card's bottom.
    const QFont dateFont = cardFont(8);
    const qreal dateHeight = QFontMetricsF(dateFont, painter.device()).height();
    const QFont safeFont = cardFont(9);
    painter.setFont(safeFont);
    // The warning wraps, so its height has to be known before it can be placed. It is measured
    // with the same font and flags that `line` draws with.
    const QRectF safeBox = painter.boundingRect(QRectF(content.left(), 0, content.width(), 1e4),
                                                Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap,
                                                l10n.seedPrintKeepSafe());
    // From here the layout counts up from the card's bottom, wherever the words ended: the date, a
    // gap of 6, then the warning. The two calls to `line` below walk back down and end at the
    // content's bottom edge.
    y = content.bottom() - dateHeight - 6 - safeBox.height();
    line(l10n.seedPrintKeepSafe(), safeFont, kKeepSafe);
    y += 6;
    // The fixed pattern gives the same form of date in each card language.
    line(QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")), dateFont, kDate);
    painter.restore();
}

// Returns the document from memory, or an empty array when the painting failed.
QByteArray buildSeedPdf(const AppLocalizations &l10n, const QStringList &words)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        // The inner block destroys the writer before the buffer it writes to is closed.
        QPdfWriter writer(&buffer);
        // At 72 a point is one device unit. At 144 the painter's scale and the font's own
        // resolution would each double the text, making it twice too large for the layout.
        writer.setResolution(72);
        writer.setCreator(QStringLiteral("Corvane"));
        preparePage(writer);
        if (!paintSeedCard(writer, l10n, words))
            bytes.clear();
    }
    buffer.close();
    return bytes;
}

void setSeedPrintDialog(SeedPrintDialog dialog)
{
    printDialog() = std::move(dialog);
}

void resetSeedPrintDialog()
{
    printDialog() = systemPrintDialog;
}

// The words are taken by value and the context is held in a QPointer, because the coroutine goes
// on after its caller's arguments may be gone.
QCoro::Task<void> printSeedPhrase(QWidget *contextArg, QStringList words)
{
    QPointer<QWidget> context(contextArg);
    const AppLocalizations &l10n = AppLocalizations::of(context);
    facetkit::ConfirmSheetOptions options;
    options.title = l10n.attentionTitle();
    options.message = l10n.seedPrintWarning();
    options.icon = QStringLiteral("warning_amber");
    options.iconColor = facetkit::kitColor(facetkit::KitColor::destructive);
    auto asking = facetkit::showAppConfirmBottomSheet(context, l10n.cancel(), l10n.printAction(), options);
    const std::optional<bool> answer = co_await std::move(asking);
    // Stops on a refusal, on a sheet closed without an answer, which gives no value and so also
    // differs from true, and when the context went away meanwhile.
    if (answer != true || !context)
        co_return;
    std::shared_ptr<const AppLocalizations> card = seedCardL10n(context);
    // The card goes from memory to the printer: no file of it is written,
    // not even a temporary one.
    auto printer = std::make_shared<QPrinter>(QPrinter::HighResolution);
    printer->setOutputFormat(QPrinter::NativeFormat);
    // Coordinates then start at the paper's corner instead of the printable area's, as the cut
    // lines need.
    printer->setFullPage(true);
    printer->setResolution(72);
    preparePage(*printer);
    // A copy, so replacing the dialog during a print leaves this one as it is.
    const SeedPrintDialog dialog = printDialog();
    // The printer and the card are shared into the lambda, so the raw pointer given to the dialog
    // stays valid while the lambda lives. A lambda coroutine reads its captures from the function
    // object, which must therefore outlast the run.
    std::function<QCoro::Task<void>()> panel = [context, printer, dialog, card, words]() -> QCoro::Task<void> {
        auto showing = dialog(context, printer.get());
        QPrinter *chosen = co_await std::move(showing);
        if (!chosen)
            co_return;
        // The dialog can change the printer's settings, so file output is cleared and the page set
        // again before painting; paintSeedPage relies on portrait A4 without margins.
        chosen->setOutputFileName(QString());
        chosen->setFullPage(true);
        preparePage(*chosen);
        // Without a printer the dialog still accepts Print; the painter is
        // then refused, and nothing leaves the program. Say so: a card the
        // person believes printed is a backup they do not have.
        if (!paintSeedCard(*chosen, *card, words)) {
            platform::log(QStringLiteral("SeedPrint"), QStringLiteral("print failed: the printer refused the page"));
            // The window may have closed while the dialog was open, and the toast needs it.
            if (context)
                facetkit::showAppToast(context, AppLocalizations::of(context).printFailed());
        }
    };
    auto running = BiometricPromptGate::run<void>(std::move(panel));
    co_await std::move(running);
}

} // namespace corvane
