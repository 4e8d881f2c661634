#include "app/ui/shared/seed_print.h"

#include "app/facetkit/toast.h"
#include "app/generated/app_localizations.h"
#include "app/l10n/locale_scope.h"
#include "platform/core/private_files.h"
#include "platform/core/spawn.h"
#include "platform/ui/navigator.h"
#include "platform/ui/route.h"
#include "app/services/vault_test_support.h"
#include "test_support.h"

#include <QAbstractButton>
#include <QPrinter>
#include <QPrinterInfo>
#include <QTest>

#include <QDir>
#include <QDirIterator>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#define ZX_USE_UTF8
#include <ZXing/ReadBarcode.h>

#include <gtest/gtest.h>

namespace {

// The first 12 words of the BIP-39 English test vectors (trezor/python-
// mnemonic, vectors.json, entropy 7f7f…7f).
const QStringList kWords = QStringLiteral("legal winner thank year wave sausage worth useful legal winner thank yellow")
                               .split(QLatin1Char(' '));

// The PDF rendered back at 144 dpi by poppler, from memory.
QImage render(const QByteArray &pdf)
{
    QProcess process;
    // The lone dash makes pdftoppm read the PDF from its standard input and, as no output name
    // follows, write the PNG to standard output.
    process.start(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("144"), QStringLiteral("-png"),
                                               QStringLiteral("-singlefile"), QStringLiteral("-")});
    // A null image tells the caller that the program could not be started.
    if (!process.waitForStarted())
        return {};
    process.write(pdf);
    // Marks the end of the input. Without it pdftoppm would keep waiting for more and the wait
    // below would run to its 30 s limit.
    process.closeWriteChannel();
    process.waitForFinished(30000);
    return QImage::fromData(process.readAllStandardOutput(), "PNG");
}

// Answers the text of each QR code found in the picture, so a missing or an extra code shows when
// the list is compared.
QStringList readQr(const QImage &picture)
{
    const QImage gray = picture.convertToFormat(QImage::Format_Grayscale8);
    // The view only borrows the pixels, so `gray` has to outlive it. QImage pads its rows to
    // multiples of 4 bytes, hence the explicit row length: a row 593 pixels wide takes 596 bytes.
    const ZXing::ImageView view(gray.constBits(), gray.width(), gray.height(), ZXing::ImageFormat::Lum,
                                int(gray.bytesPerLine()));
    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormat::QRCode);
    QStringList out;
    for (const ZXing::Result &result : ZXing::ReadBarcodes(view, hints))
        out.append(QString::fromStdString(result.text()));
    return out;
}

bool isGrey(QRgb pixel)
{
    // Accepts red from 129 to 187 with neighbouring channels at most 7 apart, which leaves room
    // for the softened edges of a thin line but keeps out black, white and colours.
    return qAbs(qRed(pixel) - 158) < 30 && qAbs(qRed(pixel) - qGreen(pixel)) < 8 && qAbs(qGreen(pixel) - qBlue(pixel)) < 8;
}

TEST(SeedPrint, TheCardReadsBackFromThePrintedPage)
{
    const auto l10n = corvane::seedCardL10n(QStringLiteral("en"));
    const QByteArray pdf = corvane::buildSeedPdf(*l10n, kWords);
    ASSERT_TRUE(pdf.startsWith("%PDF"));
    const QImage page = render(pdf);
    ASSERT_FALSE(page.isNull()) << "pdftoppm (poppler-utils) is needed";
    // A4 in points at 144 dpi: 595 × 842 pt.
    EXPECT_NEAR(page.width(), 595.2756 * 2, 2);
    // Two pixels per point: 1190.55 × 1683.78, with 2 pixels of tolerance for the renderer's
    // rounding.
    EXPECT_NEAR(page.height(), 841.8898 * 2, 2);

    const int midX = page.width() / 2;
    const int midY = page.height() / 2;
    // The card fills the top left quarter. The crop stops 2 pixels short of the middle to keep the
    // cut lines out.
    const QImage card = page.copy(0, 0, midX - 2, midY - 2);
    // Exactly one code, holding the words in order with single spaces between them.
    EXPECT_EQ(readQr(card), QStringList{kWords.join(QLatin1Char(' '))});

    // Grey dashes on both half lines: ink and gaps alternate along them.
    int greyOnVertical = 0;
    int whiteOnVertical = 0;
    for (int y = 0; y < page.height(); ++y) {
        const QRgb pixel = page.pixel(midX, y);
        // A line on the exact middle can land on either of two pixel columns after rounding, so
        // grey in one of them is enough, while a gap needs both to be white.
        greyOnVertical += isGrey(pixel) || isGrey(page.pixel(midX - 1, y));
        whiteOnVertical += pixel == qRgb(255, 255, 255) && page.pixel(midX - 1, y) == qRgb(255, 255, 255);
    }
    // The two counts work as a pair: a solid line would fail the one for white, a missing line the
    // one for grey. On a page 1684 pixels high each needs more than 421 rows.
    EXPECT_GT(greyOnVertical, page.height() / 4);
    EXPECT_GT(whiteOnVertical, page.height() / 4);
    int greyOnHorizontal = 0;
    for (int x = 0; x < page.width(); ++x)
        greyOnHorizontal += isGrey(page.pixel(x, midY)) || isGrey(page.pixel(x, midY - 1));
    EXPECT_GT(greyOnHorizontal, page.width() / 4);

    // Nothing but the cut lines outside the card's quarter.
    int ink = 0;
    for (int y = 0; y < page.height(); ++y) {
        for (int x = 0; x < page.width(); ++x) {
            // Left out are the card's quarter and a band 7 pixels wide around each cut line; the
            // remaining pixels must be pure white.
            if ((x < midX - 3 && y < midY - 3) || qAbs(x - midX) <= 3 || qAbs(y - midY) <= 3)
                continue;
            ink += page.pixel(x, y) != qRgb(255, 255, 255);
        }
    }
    EXPECT_EQ(ink, 0);
}

TEST(SeedPrint, ColumnsAndTheCardsLanguage)
{
    // The first column takes the extra word of an odd count: 13 words split into 7 and 6, and a
    // single word stands in the first.
    EXPECT_EQ(corvane::seedFirstColumnCount(12), 6);
    EXPECT_EQ(corvane::seedFirstColumnCount(13), 7);
    EXPECT_EQ(corvane::seedFirstColumnCount(1), 1);
    const struct {
        const char *interface;
        const char *card;
    } languages[] = {{"ar", "en"}, {"fa", "en"}, {"bn", "en"}, {"en", "en"}, {"es", "es"},
                     {"fr", "fr"}, {"pt", "pt"}, {"ru", "ru"}, {"tr", "tr"}, {"pt_BR", "pt"}};
    // The card's language can differ from the interface's: ar, fa and bn get an English card, and
    // a regional name such as pt_BR is reduced to its language.
    for (const auto &c : languages)
        EXPECT_EQ(corvane::seedCardL10n(QString::fromLatin1(c.interface))->localeName(), QString::fromLatin1(c.card))
            << c.interface;
}

// Every file below `root` (missing roots count as empty).
QStringList filesUnder(const QString &root)
{
    QStringList files;
    // Hidden and System widen the listing to dot files and to special entries such as sockets,
    // which QDir::Files alone would pass over.
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        files.append(it.next());
    return files;
}

TEST(SeedPrint, ThePrintFlowWritesNoFileAndLogsNoWord)
{
    platform::ui::Navigator::setAnimationsEnabled(false);
    corvane::LocaleScope locale(QLocale(QStringLiteral("en_US")));
    QWidget window;
    window.resize(500, 700);
    auto *navigator = new platform::ui::Navigator(&window);
    navigator->setGeometry(0, 0, 500, 700);
    auto *page = new QWidget;
    navigator->pushRoute(new platform::ui::Route(platform::ui::RouteKind::page, page));
    window.show();

    // Fresh private root, temporary folder and home, so any file the flow
    // wrote would stand out.
    QTemporaryDir sandbox;
    ASSERT_TRUE(sandbox.isValid());
    // Kept for the end of the test, since the environment is shared by the whole process.
    const QByteArray savedTmp = qgetenv("TMPDIR");
    const QByteArray savedHome = qgetenv("HOME");
    const QString tmp = sandbox.filePath(QStringLiteral("tmp"));
    const QString home = sandbox.filePath(QStringLiteral("home"));
    QDir().mkpath(tmp);
    QDir().mkpath(home);
    qputenv("TMPDIR", QFile::encodeName(tmp));
    qputenv("HOME", QFile::encodeName(home));
    platform::setTemporaryBase(sandbox.filePath(QStringLiteral("private")));
    const QStringList roots{platform::privateTempRoot(), QDir::tempPath(), QDir::homePath()};
    // Proves that the redirection took effect. A root outside the sandbox would make the later
    // comparison look at folders that other programs write to as well.
    for (const QString &root : roots)
        EXPECT_TRUE(root.startsWith(sandbox.path())) << root.toStdString();
    QStringList before;
    for (const QString &root : roots)
        before += filesUnder(root);

    int dialogs = 0;
    bool fullA4 = false;
    // Acts as a user who accepts the dialog unchanged. The page setup is read here because this is
    // the state in which the flow hands the printer over.
    corvane::setSeedPrintDialog([&](QWidget *, QPrinter *printer) -> QCoro::Task<QPrinter *> {
        ++dialogs;
        fullA4 = printer->fullPage() && printer->pageLayout().pageSize().id() == QPageSize::A4;
        co_return printer;
    });
    vault_test::LogCapture log;
    bool done = false;
    // A coroutine lambda keeps its captures in the lambda object, not in the coroutine's frame.
    // `flow` is therefore a named local, declared before `running` so that it outlives it.
    auto flow = [&]() -> QCoro::Task<void> {
        co_await corvane::printSeedPhrase(page, kWords);
        done = true;
    };
    auto running = flow();
    QAbstractButton *print = nullptr;
    // The flow first asks for confirmation on a route above the page. The button is looked up anew
    // on each round, as that route may not be there yet, and is clicked only once it is visible.
    ASSERT_TRUE(testing_support::waitUntil([&] {
        platform::ui::Route *top = navigator->currentRoute();
        print = top ? top->findChild<QAbstractButton *>(QStringLiteral("confirmButton")) : nullptr;
        return print && print->isVisible();
    }));
    QTest::mouseClick(print, Qt::LeftButton);
    ASSERT_TRUE(testing_support::waitUntil([&] { return done; }));
    corvane::resetSeedPrintDialog();
    EXPECT_EQ(dialogs, 1);
    EXPECT_TRUE(fullA4);
    // With no printer the dialog's Print paints nothing, and says so.
    if (QPrinterInfo::availablePrinters().isEmpty()) {
        EXPECT_TRUE(vault_test::LogCapture::text().contains(QStringLiteral("[SeedPrint] print failed")));
        QStringList toasts;
        for (const facetkit::AppToastPill *pill : window.findChildren<facetkit::AppToastPill *>())
            toasts << pill->message();
        EXPECT_EQ(toasts, QStringList{QStringLiteral("Nothing was printed. Check the printer and try again.")});
    }

    QStringList after;
    for (const QString &root : roots)
        after += filesUnder(root);
    for (const QString &file : after)
        EXPECT_TRUE(before.contains(file)) << "new file " << file.toStdString();
    // Looked for word by word, so a log line with just a part of the phrase fails too.
    for (const QString &word : kWords)
        EXPECT_FALSE(vault_test::LogCapture::text().contains(word)) << word.toStdString();
    platform::setTemporaryBase({});
    for (const auto &[name, saved] : {std::pair("TMPDIR", savedTmp), std::pair("HOME", savedHome)}) {
        // qgetenv answers an empty array for an unset variable, so such a one is removed again
        // instead of being set to nothing.
        if (saved.isEmpty())
            qunsetenv(name);
        else
            qputenv(name, saved);
    }
}

} // namespace
