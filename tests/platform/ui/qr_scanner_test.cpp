// The QR decoder and the scanner controller's frame path.
#include "platform/ui/qr_scanner_view.h"
#include "platform/ui/qr_images.h"
#include "test_support.h"

#include <QDeadlineTimer>
#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace platform::ui;
using testing_support::pumpEvents;
using testing_support::qrImage;

namespace {

// The link starts with "cv:" and so sorts before the seed phrase, which starts with "legal". The
// table of expected values below relies on that order.
const QString kAddressLink = QStringLiteral("cv:cv1qyfe5d3gm0dxzqv9s6n2tyw3hk8jgalw7ycu4nh");
const QString kSeed = QStringLiteral(
    "legal winner thank year wave sausage worth useful legal winner thank yellow");
const QString kLoginLink = QStringLiteral("cvlogin:Zm9vYmFyLXNlc3Npb24tdG9rZW4?app=com.example.chat");

// Sorting makes the comparison independent of the order in which the decoder reports codes. A code
// without text becomes "<binary>", so it still counts as one found code.
QStringList values(const ScanCapture &capture)
{
    QStringList out;
    for (const ScannedCode &code : capture.codes)
        out.append(code.rawValue ? *code.rawValue : QStringLiteral("<binary>"));
    out.sort();
    return out;
}

TEST(QrScanner, DecodesTheCodesOfAnImage)
{
    const QString padded = QStringLiteral("  hello, world \n");
    QByteArray binary;
    // 37 % 32 is 5, so the values run 0, 5, 10 and on, through each number below 32 twice in 64
    // bytes. NUL comes at i = 0 and i = 32, which is why this row passes true to qrImage: the
    // string encoder would stop at the first NUL.
    for (int i = 0; i < 64; ++i)
        binary.append(char((i * 37) % 32)); // control bytes and NULs: no text
    struct Case {
        const char *name;
        QImage image;
        QStringList expected; // sorted
    };
    const Case cases[] = {
        {"address link", qrImage(kAddressLink), {kAddressLink}},
        {"seed phrase", qrImage(kSeed), {kSeed}},
        {"sign-in link", qrImage(kLoginLink), {kLoginLink}},
        // The decoder keeps the blanks; the screen trims.
        {"text with blanks", qrImage(padded), {padded}},
        {"two codes", testing_support::sideBySide(qrImage(kAddressLink), qrImage(kSeed)), {kAddressLink, kSeed}},
        {"binary content has no text", qrImage(binary, 6, true), {QStringLiteral("<binary>")}},
        {"no code", QImage(400, 300, QImage::Format_RGB32), {}},
        {"null image", QImage(), {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QImage image = c.image;
        // A QImage made from a size has uninitialised pixels, so the blank case is painted here.
        // The null image also expects nothing, but must reach the decoder as null.
        if (c.expected.isEmpty() && !image.isNull())
            image.fill(Qt::white);
        EXPECT_EQ(values(decodeQrCodes(image)), c.expected);
    }
}

// Frames made by hand, fed through the source interface like the camera's.
class StillSource : public ScannerFrameSource {
public:
    void start() override { ++starts; }
    void stop() override { ++stops; }
    void emitFrame(const QImage &image) { Q_EMIT frameArrived(videoFrameFromImage(image)); }
    int starts = 0;
    int stops = 0;
};

TEST(QrScanner, DecodesFramesOneAtATimeAndKeepsOnlyTheNewestWaiting)
{
    // The controller takes over the source, so the raw pointer is fetched before the move. It is
    // still read after dispose(), so the source has to last as long as the controller.
    auto owned = std::make_unique<StillSource>();
    StillSource *source = owned.get();
    QrScannerController controller(std::move(owned));
    QList<ScanCapture> captures;
    QObject::connect(&controller, &QrScannerController::detected,
                     [&](const ScanCapture &capture) { captures.append(capture); });
    controller.start();
    EXPECT_EQ(source->starts, 1);

    // While the first frame is decoded, the second waits and the third
    // takes its place: two results, the first frame's and the third's.
    source->emitFrame(qrImage(QStringLiteral("first")));
    source->emitFrame(qrImage(QStringLiteral("second")));
    source->emitFrame(qrImage(QStringLiteral("third")));
    EXPECT_TRUE(controller.currentFrame().isValid());
    QDeadlineTimer deadline(10000);
    // The loop ends at two results or after ten seconds. The extra 50 ms afterwards gives an
    // unwanted result for "second" time to arrive and break the count.
    while (captures.size() < 2 && !deadline.hasExpired())
        pumpEvents(20);
    pumpEvents(50);
    ASSERT_EQ(captures.size(), 2);
    EXPECT_EQ(values(captures[0]), QStringList{QStringLiteral("first")});
    EXPECT_EQ(values(captures[1]), QStringList{QStringLiteral("third")});

    // A frame without a code reports nothing; after dispose nothing at all.
    source->emitFrame(QImage(64, 64, QImage::Format_RGB32));
    // No events are processed between the blank frame and this call, so its decoding may still be
    // under way. The 200 ms below give any late result the chance to show itself.
    controller.dispose();
    source->emitFrame(qrImage(QStringLiteral("late")));
    pumpEvents(200);
    EXPECT_EQ(captures.size(), 2);
    EXPECT_EQ(source->stops, 1);
    EXPECT_FALSE(controller.currentFrame().isValid());
}

TEST(QrScanner, CoverRectFillsTheAreaAndCropsTheRest)
{
    // To cover the area, the larger of the two ratios sets the scale. For 1920x1080 they are 0.25
    // and 0.556, giving about 1067x600, with some 293 cropped on each side; for 100x400 they are
    // 4.8 and 1.5, giving 480x1920.
    const QRectF area(0, 0, 480, 600);
    const QRectF wide = QrScannerView::coverRect(QSizeF(1920, 1080), area);
    EXPECT_DOUBLE_EQ(wide.height(), 600);
    EXPECT_GT(wide.width(), 480);
    EXPECT_EQ(wide.center(), area.center());
    const QRectF tall = QrScannerView::coverRect(QSizeF(100, 400), area);
    EXPECT_DOUBLE_EQ(tall.width(), 480);
    EXPECT_GT(tall.height(), 600);
}

} // namespace
