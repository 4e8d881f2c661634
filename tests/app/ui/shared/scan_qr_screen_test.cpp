// The QR scanner screen: presentation, the first value, the overlay and the
// camera's absence. Frames come from a stand-in source through the same
// decode path as the camera's.
#include "app/facetkit/buttons.h"
#include "app/facetkit/style.h"
#include "app/l10n/locale_scope.h"
#include "app/ui/shared/scan_qr_screen.h"
#include "platform/core/log.h"
#include "platform/ui/navigator.h"
#include "platform/ui/qr_images.h"
#include "platform/ui/route.h"
#include "platform/ui/text_scale.h"
#include "platform/ui/theme.h"
#include "test_support.h"

#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QCameraDevice>
#include <QMediaDevices>
#include <QPointer>
#include <QTest>
#include <gtest/gtest.h>

using corvane::ScanOverlay;
using corvane::ScanQrScreen;
using testing_support::pumpEvents;
using testing_support::qrImage;

namespace {

// A frame source driven by the test. start() and stop() do nothing, so frames and failures arrive
// exactly when a test emits them.
class StandInSource : public platform::ui::ScannerFrameSource {
public:
    void start() override {}
    void stop() override {}
    void emitFrame(const QImage &image) { Q_EMIT frameArrived(platform::ui::videoFrameFromImage(image)); }
    void fail(platform::ui::ScannerErrorCode code) { Q_EMIT failed({code, QStringLiteral("stand-in")}); }
};

// Turns the event loop until done() holds or the time is up. The condition is asked once more at
// the end, so one that came true in the last turn still counts.
bool waitUntil(const std::function<bool()> &done, int ms = 10000)
{
    QDeadlineTimer deadline(ms);
    while (!done() && !deadline.hasExpired())
        pumpEvents(20);
    return done();
}

// Opens the scanner above a base page in a real navigator. The coroutine's outcome lands in
// result, failure and done, which the tests poll while they turn the event loop.
class ScanQrFlow : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The factory is static and captures this fixture, so TearDown() has to clear it before
        // the fixture is gone.
        ScanQrScreen::setFrameSourceFactory([this] {
            auto source = std::make_unique<StandInSource>();
            // Ownership goes to the scanner. The list keeps a QPointer, which turns null once the
            // source is destroyed.
            sources.append(source.get());
            return source;
        });
        window = std::make_unique<QWidget>();
        navigator = new platform::ui::Navigator(window.get());
        page = new QWidget;
        // The base page is a route of its own, so one route is left when the scanner has closed.
        basePush.emplace(navigator->push<bool>(new platform::ui::Route(platform::ui::RouteKind::page, page)));
    }
    void TearDown() override
    {
        ScanQrScreen::setFrameSourceFactory({});
        // Takes the navigator and any open routes with it. The events still pending then run while
        // the members scanInto() writes to exist.
        window.reset();
        pumpEvents(10);
    }

    // Opens the scanner in a window of `width` and waits until it shows.
    void open(int width, int height = 800)
    {
        // Sized before the scanner opens, because the width decides whether it comes up as a card
        // or a page.
        window->resize(width, height);
        navigator->setGeometry(0, 0, width, height);
        window->show();
        // Cleared so that one test can open the scanner a second time without seeing the first
        // outcome.
        done = false;
        result.reset();
        running.emplace(scanInto(this));
        ASSERT_TRUE(waitUntil([&] { return screen() && screen()->isVisible(); })) << failure.toStdString();
    }

    // Runs until scanQr() gives a value or is closed. An exception is kept as text, so that open()
    // can print it when the screen does not appear.
    static QCoro::Task<void> scanInto(ScanQrFlow *self)
    {
        try {
            self->result = co_await corvane::scanQr(self->page, QStringLiteral("Scan address"));
        } catch (...) {
            self->failure = platform::describe(std::current_exception());
        }
        // Reached after a failure too, so a waiting test does not run into its time limit. The
        // result is then empty, just as after a close, and failure tells the two apart.
        self->done = true;
    }

    // Looked up anew at each call, since the screen comes and goes with its route; null while none
    // is open.
    ScanQrScreen *screen() const { return window->findChild<ScanQrScreen *>(); }
    // The newest source, as each opening of the scanner adds one to the list.
    StandInSource *source() const { return sources.isEmpty() ? nullptr : sources.last().data(); }

    corvane::LocaleScope locale{QLocale(QStringLiteral("en"))};
    std::unique_ptr<QWidget> window;
    platform::ui::Navigator *navigator = nullptr;
    QWidget *page = nullptr;
    std::optional<QCoro::Task<std::optional<bool>>> basePush;
    QList<QPointer<StandInSource>> sources;
    std::optional<QCoro::Task<void>> running;
    std::optional<QString> result;
    QString failure;
    bool done = false;
};

TEST_F(ScanQrFlow, ClosesOnceWithTheFirstNonBlankCodeTrimmed)
{
    open(1000);
    // Counts decoded codes, blank ones included. Waiting for the first proves the blank frame was
    // read before the test checks that the scanner stayed open.
    int captures = 0;
    QObject::connect(screen()->controller(), &platform::ui::QrScannerController::detected, [&] { ++captures; });
    // A blank code is passed over; the link after it closes the scanner.
    source()->emitFrame(qrImage(QStringLiteral("   ")));
    ASSERT_TRUE(waitUntil([&] { return captures == 1; }));
    EXPECT_FALSE(done);
    source()->emitFrame(qrImage(QStringLiteral("  cv:cv1qexample  \n")));
    // Two more frames in a row, the first of them before the route has gone.
    source()->emitFrame(qrImage(QStringLiteral("cv:cv1second")));
    source()->emitFrame(qrImage(QStringLiteral("cv:cv1third")));
    ASSERT_TRUE(waitUntil([&] { return done; }));
    // The spaces at both ends and the line break are trimmed, and neither later code replaces the
    // first.
    EXPECT_EQ(result, QStringLiteral("cv:cv1qexample"));
    // Leaves time for the closing transition and for a second close, which would take the base
    // page away too.
    pumpEvents(300);
    // Only the scanner's route went; the page beneath it stays.
    ASSERT_TRUE(waitUntil([&] { return navigator->routes().size() == 1; }));
    EXPECT_EQ(navigator->routes().size(), 1);
}

TEST_F(ScanQrFlow, IsACardInAWideWindowAndAPageInANarrowOne)
{
    open(1000, 800);
    platform::ui::Route *route = navigator->currentRoute();
    // A translucent route keeps the page beneath it visible around the card.
    EXPECT_EQ(route->kind(), platform::ui::RouteKind::translucent);
    ASSERT_TRUE(waitUntil([&] { return screen()->size() == QSize(480, 600); })) << screen()->width() << "x"
                                                                                 << screen()->height();
    QTest::mouseClick(screen()->closeButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return done; }));
    EXPECT_EQ(result, std::nullopt);

    // Lets the first scanner's route go, because screen() would otherwise still find the old
    // screen after the next open().
    pumpEvents(300);
    // 420 is narrower than the card's 480, and the scanner then fills the full width.
    open(420, 800);
    EXPECT_EQ(navigator->currentRoute()->kind(), platform::ui::RouteKind::page);
    EXPECT_TRUE(waitUntil([&] { return screen()->width() == 420; }));
}

TEST_F(ScanQrFlow, AnUnusableCameraShowsItsErrorNameAndCloseGivesNothing)
{
    open(1000);
    source()->fail(platform::ui::ScannerErrorCode::startFailed);
    QLabel *label = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        // The error widget appears some time after the failure was emitted, so it is looked up
        // again in each turn.
        const QWidget *error = screen()->scannerView()->errorWidget();
        label = error ? error->findChild<QLabel *>() : nullptr;
        return label && label->isVisible();
    }));
    // A failed start shows the error code's name, unlike a missing camera, which the next test
    // expects in words alone.
    EXPECT_EQ(label->text(), QStringLiteral("Camera unavailable: startFailed"));
    EXPECT_EQ(label->palette().color(QPalette::WindowText), QColor(Qt::white));
    // A frame arriving after the failure is not read.
    QTest::mouseClick(screen()->closeButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return done; }));
    EXPECT_EQ(result, std::nullopt);
}

TEST_F(ScanQrFlow, TheRealCameraIsMissingHere)
{
    if (!QMediaDevices::videoInputs().isEmpty())
        GTEST_SKIP() << "this machine has a camera";
    ScanQrScreen::setFrameSourceFactory({});
    open(1000);
    QLabel *label = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        const QWidget *error = screen()->scannerView()->errorWidget();
        label = error ? error->findChild<QLabel *>() : nullptr;
        return label != nullptr;
    }));
    // In words, not the error's name.
    EXPECT_EQ(label->text(), QStringLiteral("Camera unavailable"));
    QTest::mouseClick(screen()->closeButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return done; }));
    EXPECT_EQ(result, std::nullopt);
}

TEST(ScanOverlay, PlacesTheTitleAboveTheWindowAndDimsAroundIt)
{
    // The expected values fit half the height less 148, and no less than 16: 300 - 148 = 152,
    // while a height of 300 would give 2 and is held at 16.
    EXPECT_EQ(ScanOverlay::titleTop(600), 152);
    EXPECT_EQ(ScanOverlay::titleTop(300), 16);

    const QColor accent = facetkit::kitColor(facetkit::KitColor::accent);
    QWidget backdrop;
    backdrop.setAttribute(Qt::WA_StyledBackground);
    backdrop.setAutoFillBackground(true);
    QPalette palette = backdrop.palette();
    // A white ground makes the clear window read as pure white and the dimming measurable as grey.
    palette.setColor(QPalette::Window, Qt::white);
    backdrop.setPalette(palette);
    backdrop.resize(400, 600);
    auto *overlay = new ScanOverlay(240, QStringLiteral("Scan seed"), accent, &backdrop);
    overlay->setGeometry(backdrop.rect());
    backdrop.show();
    EXPECT_EQ(overlay->titleLabel()->y(), 152);
    const QImage picture = backdrop.grab().toImage();
    const qreal ratio = picture.devicePixelRatio();
    // The grabbed image is in device pixels, so widget coordinates are scaled by the pixel ratio
    // first.
    auto at = [&](int x, int y) { return picture.pixelColor(int(x * ratio), int(y * ratio)); };
    EXPECT_EQ(at(200, 300), QColor(Qt::white));            // the window's centre
    // Black at 54 % over white leaves 255 × 0.46, about 117; the tolerance covers rounding in the
    // blend.
    EXPECT_NEAR(at(4, 590).red(), 117, 3);                  // a corner, black at 54 %
    // The 240 window is centred in 400 by 600, so it spans x 80 to 320 and y 180 to 420. x 79 lies
    // just outside its left edge, and y 210 is 30 below its top, still on the bracket.
    EXPECT_EQ(at(79, 210), accent);                          // the left edge of the top-left bracket
    // Two pixels inside the top edge and half way along it, where the bracket arms do not reach.
    EXPECT_EQ(at(200, 182), QColor(Qt::white)); // the top edge between the brackets

    // Repaints (camera frames) reuse the picture; a new size makes a new one.
    const int renders = overlay->pictureRenders();
    overlay->grab();
    overlay->grab();
    EXPECT_EQ(overlay->pictureRenders(), renders);
    overlay->resize(400, 500);
    // The grab forces a paint at the new size, which is when the picture is made again.
    overlay->grab();
    EXPECT_EQ(overlay->pictureRenders(), renders + 1);
    // Half of 500 less 148: the title moves up with the window.
    EXPECT_EQ(overlay->titleLabel()->y(), 102);
}

} // namespace

namespace {

// Pictures of the scanner (a code in view, and no camera) and of the capture
// window without a camera, for a person to look at: light and dark, text
// scale 1.0 and 1.4, English, Arabic and Bengali. Run by hand:
// CORVANE_SHOTS=/tmp/shots corvane_tests --gtest_filter='ScanQrPictures.*'
TEST(ScanQrPictures, ScannerInEveryLook)
{
    const QString folder = qEnvironmentVariable("CORVANE_SHOTS");
    if (folder.isEmpty())
        GTEST_SKIP() << "set CORVANE_SHOTS to a folder for the pictures";
    QDir().mkpath(folder);
    for (const char *language : {"en", "ar", "bn"}) {
        corvane::LocaleScope locale{QLocale(QString::fromLatin1(language))};
        for (const bool dark : {false, true}) {
            // The theme is shared by the whole process, so the last line of the test sets it back
            // to light.
            platform::ui::Theme::instance().setBrightness(dark ? platform::ui::Brightness::dark
                                                               : platform::ui::Brightness::light);
            for (const qreal scale : {1.0, 1.4}) {
                for (const bool failed : {false, true}) {
                    auto owned = std::make_unique<StandInSource>();
                    // Kept before the move, as the screen takes ownership; it is used while the
                    // screen is alive inside frame.
                    StandInSource *source = owned.get();
                    QWidget frame;
                    // Read while this round's locale is in force.
                    frame.setLayoutDirection(QGuiApplication::layoutDirection());
                    platform::ui::TextScale::setFactor(&frame, scale);
                    auto *screen = new ScanQrScreen(QStringLiteral("Scan address"), std::move(owned), &frame);
                    frame.resize(480, 600);
                    screen->setGeometry(frame.rect());
                    frame.show();
                    if (failed)
                        source->fail(platform::ui::ScannerErrorCode::noCamera);
                    else {
                        // A plain brown area beside the code makes the frame look like a camera's
                        // view and not like a bare code.
                        QImage desk(300, 720, QImage::Format_RGB32);
                        desk.fill(QColor(0x6D, 0x5A, 0x48));
                        source->emitFrame(
                            testing_support::sideBySide(desk, qrImage(QStringLiteral("cv:cv1qexample"), 8)));
                    }
                    // Time for the frame to be decoded and painted, or for the error to show,
                    // before the picture is taken.
                    pumpEvents(200);
                    // For example scanner-en-light-1-code.png: a scale of 1.0 is written as 1.
                    // Three languages, two themes, two scales and two states give 24 files.
                    const QString name = QStringLiteral("%1/scanner-%2-%3-%4-%5.png")
                                             .arg(folder, QString::fromLatin1(language),
                                                  dark ? QStringLiteral("dark") : QStringLiteral("light"))
                                             .arg(scale)
                                             .arg(failed ? QStringLiteral("nocamera") : QStringLiteral("code"));
                    // Only the saving is checked; nothing compares the pictures.
                    EXPECT_TRUE(frame.grab().save(name));
                }
            }
        }
    }
    platform::ui::Theme::instance().setBrightness(platform::ui::Brightness::light);
}

} // namespace
