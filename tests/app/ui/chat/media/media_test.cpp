// Media in a chat: the kind of a file, preview files made from real
// containers, the bubbles' state on fake players, the viewers and the
// hand-off of other files to the desktop.
#include "app/crypto/cvf.h"
#include "app/crypto/test_identities.h"
#include "app/facetkit/sheets.h"
#include "app/facetkit/tokens.h"
#include "app/services/archive_store.h"
#include "app/services/chat_store.h"
#include "app/services/preview_cache.h"
#include "app/services/media_previews_test_support.h"
#include "app/ui/chat/media/heif_image.h"
#include "app/ui/chat/bubbles/media_bubble.h"
#include "app/ui/chat/media/media_player.h"
#include "app/ui/chat/media/media_preview.h"
#include "app/ui/chat/media/media_viewers.h"
#include "app/ui/chat/bubbles/message_bubble.h"
#include "app/ui/shared/shared_test_support.h"
#include "app/ui/chat/media/fake_media_player.h"
#include "app/ui/chat/started_task.h"
#include "platform/core/private_files.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QMediaPlayer>
#include <QSlider>
#include <QTest>
#include <QVideoFrame>
#include <QVideoSink>
#include <QtEndian>

#include <sys/stat.h>

using namespace corvane;
using media_test::FakeMediaPlayer;
using media_test::FakePlayers;
using testing_support::Started;
using test_identities::alice;
using test_identities::bob;
using test_identities::carol;
using testing_support::waitUntil;
using vault_test::run;

namespace {

TEST(MediaKindTest, ByTheLastExtensionInAnyCase)
{
    // In archive.tar.gz only gz counts, which is no media type. A name that is nothing but an
    // extension, such as .heic, still has a kind, while an empty or absent name falls to other
    // instead of failing.
    const std::pair<std::optional<QString>, MediaKind> cases[] = {
        {QStringLiteral("Voice.M4A"), MediaKind::audio},   {QStringLiteral("archive.tar.gz"), MediaKind::other},
        {QStringLiteral("photo"), MediaKind::other},       {QStringLiteral(".heic"), MediaKind::image},
        {QStringLiteral(""), MediaKind::other},            {std::nullopt, MediaKind::other},
        {QStringLiteral("clip.final.WebM"), MediaKind::video},
    };
    for (const auto &[name, kind] : cases)
        EXPECT_EQ(mediaKindOfName(name), kind) << name.value_or(QStringLiteral("<none>")).toStdString();
}

TEST(MediaTimeTest, MinutesAreNeverWrappedIntoHours)
{
    // 205000 ms is 205 s, that is 3 minutes and 25 seconds. 75 minutes stay 75:00 and do not
    // become 1:15:00, and a negative time counts as zero.
    EXPECT_EQ(formatMediaTime(7000), QStringLiteral("00:07"));
    EXPECT_EQ(formatMediaTime(205000), QStringLiteral("03:25"));
    EXPECT_EQ(formatMediaTime(75 * 60000), QStringLiteral("75:00"));
    EXPECT_EQ(formatMediaTime(-5), QStringLiteral("00:00"));
}

TEST(AudioTransportTest, ButtonAndTapFollowThePlayer)
{
    // One state of the player, the icon it must give, and what a tap must leave behind: playing or
    // not, and the last seek, empty if there must be none.
    struct Case {
        const char *what;
        bool playing;
        qint64 position;
        bool completed;
        TransportIcon icon;
        bool playsAfter;
        std::optional<qint64> seekTo;
    };
    // A tap on a player paused mid-way is a stop: it goes back to 0 and stays silent, and so ends
    // in the state of the row above it, where the icon is play. At the end a tap both rewinds and
    // plays.
    const Case cases[] = {
        {"completed", false, 5000, true, TransportIcon::play, true, 0},
        {"playing", true, 2000, false, TransportIcon::pause, false, std::nullopt},
        {"paused at 0", false, 0, false, TransportIcon::play, true, std::nullopt},
        {"paused mid-way", false, 2000, false, TransportIcon::stop, false, 0},
    };
    for (const Case &c : cases) {
        FakeMediaPlayer player;
        // The length has to be known first: the fake's seek() leaves the completed state only for
        // a position below the length, and with a length of 0 not even a seek to 0 would.
        player.setLength(5000);
        player.stand(c.playing, c.position, c.completed);
        // The icon is read before the tap, which changes the state it is derived from.
        EXPECT_EQ(transportIcon(player), c.icon) << c.what;
        transportTap(player);
        EXPECT_EQ(player.playing(), c.playsAfter) << c.what;
        EXPECT_EQ(player.seeks.isEmpty() ? std::optional<qint64>() : player.seeks.last(), c.seekTo) << c.what;
    }
}

TEST(LauncherFileTest, DesktopEntriesScriptsAndProgramsAreRefused)
{
    QTemporaryDir dir;
    // The name or the content alone is enough to refuse: tool.py has no #! line, and readme.pdf
    // has nothing but that line against it. The last three rows must pass, so a check that refuses
    // everything fails as well. The ELF literal is split after \x7f because E is a hex digit and
    // would be read into the escape.
    const std::tuple<const char *, QByteArray, bool> cases[] = {
        {"notes.desktop", "[Desktop Entry]\nType=Application\nExec=sh -c true\n", true},
        {"report.pdf", "[Desktop Entry]\nType=Application\nExec=sh -c true\n", true}, // by content
        {"run.sh", "echo hi\n", true},
        {"readme.pdf", "#!/bin/sh\necho hi\n", true},
        {"tool.py", "print('hi')\n", true},
        {"lib.so", QByteArray("\x7f" "ELF\x02\x01\x01", 7) + QByteArray(64, '\0'), true},
        {"report.pdf", "%PDF-1.4\n%\xe2\xe3\xcf\xd3\n1 0 obj\n", false},
        {"photo.png", QByteArray("\x89PNG\r\n\x1a\n", 8), false},
        {"notes.txt", "just words\n", false},
    };
    int i = 0;
    for (const auto &[name, bytes, launcher] : cases) {
        // The running number keeps the two files named report.pdf apart and leaves the extension
        // at the end, where the check looks for it.
        const QString path = dir.filePath(QString::number(i++) + QStringLiteral("-") + QString::fromLatin1(name));
        vault_test::writeFile(path, bytes);
        EXPECT_EQ(isLauncherFile(path), launcher) << name;
    }
}

// A plain picture of the asked size, encoded in memory, so tests can choose a ratio without a
// fixture file. The buffer writes straight into the returned array.
QByteArray pngBytes(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(40, 120, 200));
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return out;
}

// A BMP header that claims 60,000 × 60,000 pixels and holds none.
QByteArray hugeBmpHeader()
{
    // 54 bytes are the 14 of the file header and the 40 of the info header, with no pixel after
    // them.
    QByteArray out(54, '\0');
    out[0] = 'B';
    out[1] = 'M';
    // BMP fields are little-endian at fixed offsets: start of the pixels at 10, size of the info
    // header at 14, width at 18, height at 22, planes at 26, bits per pixel at 28. At 24 bits the
    // claimed picture would need about 10.8 GB.
    qToLittleEndian<quint32>(54, out.data() + 10);
    qToLittleEndian<quint32>(40, out.data() + 14);
    qToLittleEndian<qint32>(60000, out.data() + 18);
    qToLittleEndian<qint32>(60000, out.data() + 22);
    qToLittleEndian<quint16>(1, out.data() + 26);
    qToLittleEndian<quint16>(24, out.data() + 28);
    return out;
}

// An unreadable fixture gives an empty array, not a failure; the decoding test asserts on that
// before it goes on.
QByteArray smallHeic()
{
    QFile file(QStringLiteral(CORVANE_FIXTURES_DIR "/media/small.heic"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The same picture whose boxes claim 20,000 × 20,000 pixels.
QByteArray hugeHeic()
{
    QByteArray bytes = smallHeic();
    // The search finds the four letters of the box type. Four bytes of version and flags follow
    // them, then the width and the height as big-endian 32-bit numbers, which puts these at 8 and
    // 12 from the match.
    const qsizetype box = bytes.indexOf("ispe");
    // Without the box there is nothing to change, and the empty result fails the caller's check
    // that it is a HEIF file.
    if (box < 0)
        return {};
    qToBigEndian<quint32>(20000, bytes.data() + box + 8);
    qToBigEndian<quint32>(20000, bytes.data() + box + 12);
    return bytes;
}

// HEIC through the one decoding path every picture takes: its ratio from the
// boxes, its pixels scaled as asked, and a claimed size over the cap refused.
TEST(HeifImageTest, DecodesThroughTheCommonPathAndRefusesClaimedSizes)
{
    const QByteArray small = smallHeic();
    ASSERT_FALSE(small.isEmpty());
    ASSERT_TRUE(isHeifImage(small));
    EXPECT_EQ(imageDisplaySize(small), QSize(96, 64));
    // A target of 0 asks for the picture at its full size.
    const QImage whole = decodeImageBytes(small, 0, false);
    ASSERT_EQ(whole.size(), QSize(96, 64));
    // A gradient from blue to red: the top row is blue, the bottom red.
    EXPECT_GT(whole.pixelColor(48, 1).blue(), whole.pixelColor(48, 1).red() + 80);
    // Column 48 is the middle of the width, and rows 1 and 62 lie just inside the edges. The
    // margin of 80 leaves room for lossy colours but not for a picture that is upside down.
    EXPECT_GT(whole.pixelColor(48, 62).red(), whole.pixelColor(48, 62).blue() + 80);
    // The last argument says which side the number limits. With false, 48 is the width and 96 × 64
    // becomes 48 × 32; with true, 16 is the height and the width follows as 96 × 16 / 64 = 24.
    EXPECT_EQ(decodeImageBytes(small, 48, false).size(), QSize(48, 32));
    EXPECT_EQ(decodeImageBytes(small, 16, true).size(), QSize(24, 16));
    EXPECT_EQ(decodeImageBytes(small, 500, false).size(), QSize(96, 64)); // never larger than the file

    const QByteArray huge = hugeHeic();
    // It must still be recognized as HEIF, or the refusals below would show an unknown format and
    // not the cap on the size.
    ASSERT_TRUE(isHeifImage(huge));
    EXPECT_EQ(imageDisplaySize(huge), std::nullopt);
    EXPECT_TRUE(decodeImageBytes(huge, 0, false).isNull());
    EXPECT_TRUE(decodeImageBytes(huge, 100, false).isNull());

    // Damaged files decode to nothing (the bubble shows its error box).
    for (const QByteArray &damaged : {small.left(40), small.left(small.indexOf("mdat") + 12)})
        EXPECT_TRUE(decodeImageBytes(damaged, 0, false).isNull()) << damaged.size();
    EXPECT_FALSE(isHeifImage(pngBytes(4, 4)));
}

// The desktop's player on a real file: loads, plays to the end into a video
// sink, and knows the length. Skipped where the backend cannot start.
TEST(RealMediaPlayerTest, PlaysAOneSecondWebmToItsEnd)
{
    std::unique_ptr<MediaPlayer> player = MediaPlayer::create();
    QVideoSink sink;
    int frames = 0;
    QObject::connect(&sink, &QVideoSink::videoFrameChanged, [&](const QVideoFrame &frame) {
        if (frame.isValid())
            ++frames;
    });
    // The sink is attached before the file is set, so frames are counted from the first one on.
    player->setVideoOutput(&sink);
    player->setVolume(0);
    player->setSource(QStringLiteral(CORVANE_FIXTURES_DIR "/media/one_second.webm"));
    bool loaded = false;
    // An exception leaves loaded false, so a backend that throws ends in the skip below just like
    // one that reports no success.
    try {
        loaded = run(waitForLoad(player.get(), std::chrono::seconds(10)));
    } catch (const std::exception &) {
    }
    if (!loaded)
        GTEST_SKIP() << "the media backend cannot start here: " << player->error().toStdString();
    player->play();
    // An error ends the wait too, so a backend that loads but cannot play is skipped at once and
    // does not run into the time limit.
    ASSERT_TRUE(waitUntil([&] { return player->completed() || !player->error().isEmpty(); }, 15000));
    if (!player->error().isEmpty())
        GTEST_SKIP() << "the media backend cannot play here: " << player->error().toStdString();
    EXPECT_NEAR(double(player->length()), 1000.0, 100.0);
    EXPECT_GT(frames, 0);
}

// Common ground for the bubble and viewer tests: the base's vault with a cache for stored
// messages, a window whose page takes the bubbles, and a counter for opened menus. Tests that need
// a player set FakePlayers before they build a widget.
class MediaTest : public media_previews_test::PreviewVaultTest {
protected:
    void SetUp() override
    {
        PreviewVaultTest::SetUp();
        win = std::make_unique<shared_test::Window>();
        // The height matters to the ratio test, which expects a tall picture to stop at 55 % of
        // these 800 pixels.
        win->window->resize(800, 800);
        shared_test::Window::settle();
    }
    void TearDown() override
    {
        // The window goes first, so that bubbles still on the page can give their files back while
        // the base's stores exist.
        win.reset();
        // The openers set by tests capture local lists by reference and must not stay set once the
        // test body has ended.
        setMediaFileOpenerForTests({});
        PreviewVaultTest::TearDown();
    }

    QWidget *page() const { return win->page; }

    MediaBubbleFields fields(const ChatMessage &message, bool interactive = true)
    {
        // A bubble that is not interactive gets an empty function for its menu, the state a chat
        // is in while messages are being selected.
        return MediaBubbleFields{alice(), peer(), message, QColor(Qt::black), interactive,
                                 interactive ? std::function<void()>([this] { ++menus; }) : std::function<void()>()};
    }
    // A bubble laid out in the page at `width`.
    template <typename B>
    B *show(B *bubble, int width = 400)
    {
        // The page becomes the bubble's parent, so a bubble that a test does not delete goes with
        // the window.
        bubble->setParent(page());
        page()->layout()->addWidget(bubble);
        // With the width fixed, the height is left to the bubble's own ratio.
        bubble->setFixedWidth(width);
        bubble->show();
        shared_test::Window::settle();
        return bubble;
    }
    platform::ui::Route *topRoute() const { return win->root->currentRoute(); }

    std::unique_ptr<shared_test::Window> win;
    int menus = 0;
};

TEST_F(MediaTest, FileBubbleHoldsOneReferenceThroughRetryClearingAndDisposal)
{
    FakePlayers players;
    const ChatMessage message = stored(QStringLiteral("clip.mp4"), QByteArray(5000, 'm'));
    auto *bubble = show(new VideoMediaBubble(fields(message)));
    ASSERT_TRUE(waitUntil([&] { return bubble->holding(); }));
    // The path is copied because it is checked again after the bubble has been deleted.
    const QString file = *bubble->file();

    // A retry gives its reference back before taking a new one; a clearing
    // takes a new one without giving any back (the cache forgot them all).
    bubble->retry();
    ASSERT_TRUE(waitUntil([&] { return bubble->holding(); }));
    run(MediaPreviewCache::instance().clearSession());
    // The clearing takes the hold away at once; the next wait is for the bubble to fetch the file
    // again without being asked.
    EXPECT_FALSE(bubble->holding());
    ASSERT_TRUE(waitUntil([&] { return bubble->holding(); }));
    // The second decryption ends at the same path, so the copied path still names the bubble's
    // file.
    EXPECT_TRUE(QFileInfo::exists(file));
    // One reference left: the bubble's, given back when it goes.
    delete bubble;
    // Had the retry or the clearing left one reference too many, the file would outlive the bubble
    // here.
    EXPECT_TRUE(gone(file));
    EXPECT_EQ(MediaPreviewCache::instance().heldFile(message.id), std::nullopt);

    // Gone while decrypting: the reference that arrives late is given back
    // (the file goes with it).
    const ChatMessage large = stored(QStringLiteral("long.mp4"), QByteArray(12 << 20, 'l'));
    auto *late = show(new VideoMediaBubble(fields(large)));
    // 12 MiB take long enough to decrypt for the progress to be seen strictly between 0 and 1,
    // which proves that the deletion below falls in the middle of the work.
    ASSERT_TRUE(waitUntil([&] { return late->progress() && *late->progress() > 0 && *late->progress() < 1; }));
    delete late;
    // The decryption runs on; its file, once given back, takes the
    // message's folder with it.
    EXPECT_TRUE(waitUntil([&] { return !QFileInfo::exists(previewFolder(large)); }, 20000));
    EXPECT_EQ(MediaPreviewCache::instance().heldFile(large.id), std::nullopt);
}

TEST_F(MediaTest, SelectingBubblesShowNoMenuAndTakeNoTaps)
{
    FakePlayers players;
    const ChatMessage message = stored(QStringLiteral("clip.mp4"), QByteArray(100, 'm'));
    ChatMessage missing = stored(QStringLiteral("gone.png"), pngBytes(8, 8));
    // With its container gone the image cannot be decrypted, which gives a failed bubble next to
    // the ready one.
    QFile::remove(run(ArchiveStore::instance().resolveCvf(peer(), *missing.cvfName)));

    auto *video = show(new VideoMediaBubble(fields(message, false)));
    auto *image = show(new ImageMediaBubble(fields(missing, false)));
    ASSERT_TRUE(waitUntil([&] { return video->holding() && image->failed(); }));
    EXPECT_EQ(video->menuButton(), nullptr);
    // Both viewers and retries start from a tap, so the route and the failed state are compared
    // before and after the clicks.
    platform::ui::Route *before = topRoute();
    QTest::mouseClick(video, Qt::LeftButton, {}, video->rect().center());
    QTest::mouseClick(image, Qt::LeftButton, {}, image->rect().center());
    shared_test::Window::settle();
    EXPECT_EQ(topRoute(), before); // nothing opened
    EXPECT_TRUE(image->failed());  // nor retried

    // Back to interactive: the menu button shows and runs the menu; a tap
    // on the failed image retries (and fails again).
    video->setInteractive(true, [this] { ++menus; });
    ASSERT_NE(video->menuButton(), nullptr);
    video->menuButton()->click();
    EXPECT_EQ(menus, 1);
    image->setInteractive(true, [this] { ++menus; });
    int changes = 0;
    QObject::connect(image, &MediaBubble::stateChanged, [&] { ++changes; });
    QTest::mouseClick(image, Qt::LeftButton, {}, image->rect().center());
    // The image has already failed, so that alone would prove nothing. Two changes are needed: one
    // when the retry starts and one when it fails.
    EXPECT_TRUE(waitUntil([&] { return changes >= 2 && image->failed(); }));
}

TEST_F(MediaTest, AudioBubbleLoadsItsFileAndShowsTimes)
{
    FakePlayers players;
    const ChatMessage message = stored(QStringLiteral("voice.m4a"), QByteArray(2000, 'a'));
    auto *bubble = show(new AudioMediaBubble(fields(message)));
    // Until the player has its file there are no times to show, only the placeholder.
    EXPECT_EQ(bubble->timeText(), QStringLiteral("--:--"));
    ASSERT_TRUE(waitUntil([&] { return bubble->holding(); }));
    // The cast holds because FakePlayers makes each player created in this test.
    auto *player = static_cast<FakeMediaPlayer *>(bubble->player());
    EXPECT_EQ(player->source, *bubble->file());

    // A length the player does not report keeps the bar at 0.
    player->stand(true, 5000);
    EXPECT_EQ(bubble->barValue(), 0.0);
    EXPECT_EQ(bubble->timeText(), QStringLiteral("00:00 / 00:00"));
    // setLength() tells no one; the stand() after it emits the change that makes the bubble read
    // both values. 5000 of 20000 gives 0.25.
    player->setLength(20000);
    player->stand(false, 5000);
    EXPECT_DOUBLE_EQ(bubble->barValue(), 0.25);
    EXPECT_EQ(bubble->timeText(), QStringLiteral("00:05 / 00:20"));

    // The button plays, with its ink spreading and gone; beside it a tap is
    // the message's, without ink.
    EXPECT_EQ(bubble->ripple(), std::nullopt);
    QTest::mouseClick(bubble, Qt::LeftButton, {}, bubble->buttonRect().center());
    EXPECT_EQ(player->seeks.value(0), 0); // paused mid-way: back to the start
    ASSERT_TRUE(bubble->ripple().has_value());
    // A condition that is never true turns waitUntil into a pause that keeps events running, here
    // long enough for the ink to spread but not to fade.
    waitUntil([] { return false; }, 120);
    ASSERT_TRUE(bubble->ripple().has_value());
    // The bubble is pictured with the ink on it and compared with a picture taken once the ink has
    // gone, so the ink has to be really painted.
    const QImage inked = bubble->grab().toImage();
    EXPECT_TRUE(waitUntil([&] { return !bubble->ripple(); }, 2000));
    EXPECT_NE(bubble->grab().toImage(), inked);
    // A point near the top right corner lies outside the button.
    QTest::mouseClick(bubble, Qt::LeftButton, {}, QPoint(bubble->width() - 4, 4));
    EXPECT_EQ(bubble->ripple(), std::nullopt);
    // ownsTapAt() takes global positions, so the points are mapped first.
    EXPECT_TRUE(bubble->ownsTapAt(bubble->mapToGlobal(bubble->buttonRect().center())));
    EXPECT_FALSE(bubble->ownsTapAt(bubble->mapToGlobal(QPoint(bubble->width() - 4, 4))));

    // A file the player cannot load: the error row, a tap retries.
    player->failNow(QStringLiteral("no decoder"));
    EXPECT_TRUE(bubble->playerFailed());
    QTest::mouseClick(bubble, Qt::LeftButton, {}, bubble->rect().center());
    // The failure is cleared by the click itself; the file comes back later, hence the wait after
    // it.
    EXPECT_FALSE(bubble->playerFailed());
    EXPECT_TRUE(waitUntil([&] { return bubble->holding(); }));
}

TEST_F(MediaTest, ImageBubbleTakesItsRatioCappedByTheWindow)
{
    const ChatMessage portrait = stored(QStringLiteral("tall.png"), pngBytes(600, 1200));
    auto *bubble = show(new ImageMediaBubble(fields(portrait)));
    // 400 × 3 / 4 = 300, the room kept before the picture's size is known.
    EXPECT_EQ(bubble->heightForWidth(400), 300); // 4:3 until measured
    ASSERT_TRUE(waitUntil([&] { return !bubble->frame().isNull(); }));
    EXPECT_DOUBLE_EQ(*bubble->aspect(), 0.5);
    // At a ratio of 0.5 a width of 400 would ask for 800, so the cap decides.
    EXPECT_EQ(bubble->heightForWidth(400), 440); // 55 % of the 800-high window
    // Decoded at the size it shows: the box is wider than the image's ratio,
    // so the width decides.
    EXPECT_EQ(bubble->frame().width(), qRound(400 * bubble->devicePixelRatioF()));
    // The file is gone, the bytes stay in memory.
    EXPECT_TRUE(MediaPreviewCache::instance().imageBytes(portrait.id));
    EXPECT_TRUE(gone(QDir(previewFolder(portrait)).filePath(QStringLiteral("tall.png"))));

    const ChatMessage wide = stored(QStringLiteral("wide.jpg"), pngBytes(400, 100));
    // The file is called .jpg but holds PNG bytes: the name picks the bubble, and the decoder goes
    // by the content.
    auto *landscape = show(new ImageMediaBubble(fields(wide)));
    ASSERT_TRUE(waitUntil([&] { return !landscape->frame().isNull(); }));
    // 400 / 4 = 100, well below the cap.
    EXPECT_EQ(landscape->heightForWidth(400), 100);
}

TEST_F(MediaTest, ImageBubbleRefusesClaimedAndOversizedImages)
{
    const ChatMessage huge = stored(QStringLiteral("huge.bmp"), hugeBmpHeader());
    const ChatMessage big = stored(QStringLiteral("big.png"), QByteArray(MediaPreviewCache::kMaxImageBytes + 1, 'x'));
    auto *claimed = show(new ImageMediaBubble(fields(huge)));
    auto *oversized = show(new ImageMediaBubble(fields(big)));
    // The two fail at different stages. The BMP is a tiny file and gets as far as the decoder,
    // which refuses the claimed size; the other is one byte over the limit and is stopped before
    // its bytes reach the cache.
    ASSERT_TRUE(waitUntil([&] { return claimed->decodeFailed() && oversized->failed(); }, 20000));
    EXPECT_TRUE(claimed->frame().isNull());
    EXPECT_EQ(MediaPreviewCache::instance().imageBytes(big.id), std::nullopt);
}

// A picture smaller than the page shows at its own size (scaling it up
// blurred it); a larger one is fitted inside the page, kept in proportion.
TEST(ImageViewerFit, SmallPicturesAtTheirSizeLargeOnesFitted)
{
    // The page is 1000 × 720 and the smaller scale wins. For 2000 × 1000 that is 1000 / 2000 =
    // 0.5, giving 1000 × 500; for 600 × 1600 it is 720 / 1600 = 0.45, giving 270 × 720. A scale
    // above 1, as for 640 × 480, is not used.
    const struct {
        QSize picture;
        QSizeF shown;
    } cases[] = {
        {{640, 480}, {640, 480}},
        {{2000, 1000}, {1000, 500}},
        {{600, 1600}, {270, 720}},
    };
    for (const auto &c : cases) {
        ImageZoomView view(pngBytes(c.picture.width(), c.picture.height()));
        view.resize(1000, 720);
        ASSERT_TRUE(waitUntil([&] { return view.decoded(); }));
        const QRectF shown = view.imageRect();
        EXPECT_NEAR(shown.width(), c.shown.width(), 0.5) << c.picture.width() << "x" << c.picture.height();
        EXPECT_NEAR(shown.height(), c.shown.height(), 0.5) << c.picture.width() << "x" << c.picture.height();
        // Whatever its size, the picture sits in the middle of the page.
        EXPECT_EQ(shown.center(), QPointF(500, 360));
    }
}

TEST_F(MediaTest, HeicPicturesShowInTheBubbleAndTheViewer)
{
    const ChatMessage photo = stored(QStringLiteral("IMG_0001.HEIC"), smallHeic());
    auto *bubble = show(new ImageMediaBubble(fields(photo)));
    ASSERT_TRUE(waitUntil([&] { return !bubble->frame().isNull(); }));
    // 96 / 64 = 1.5, so a width of 300 gives a height of 200.
    EXPECT_DOUBLE_EQ(*bubble->aspect(), 1.5);
    EXPECT_EQ(bubble->heightForWidth(300), 200);
    {
        // The viewer's task ends when the viewer is closed, so it is started here and finished
        // after Escape. The bytes come from the cache, which the bubble has filled.
        Started<void> viewing(
            openImagePreview(page(), *MediaPreviewCache::instance().imageBytes(photo.id), *photo.fileName));
        ImageZoomView *view = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (view = win->find<ImageZoomView>(QStringLiteral("imageZoomView"))); }));
        ASSERT_TRUE(waitUntil([&] { return view->decoded(); }));
        EXPECT_FALSE(view->broken());
        QTest::keyClick(win->window.get(), Qt::Key_Escape);
        ASSERT_TRUE(viewing.finish());
    }

    const ChatMessage claimed = stored(QStringLiteral("huge.heif"), hugeHeic());
    auto *refused = show(new ImageMediaBubble(fields(claimed)));
    ASSERT_TRUE(waitUntil([&] { return refused->decodeFailed(); }, 20000));
    EXPECT_TRUE(refused->frame().isNull());
}

TEST_F(MediaTest, OpenMediaMessageUsesWhatIsHeldAndReleasesOnce)
{
    FakePlayers players;
    // An image from memory: no decryption (the container is gone).
    const ChatMessage image = stored(QStringLiteral("p.png"), pngBytes(20, 10));
    // This puts the bytes in memory; with the container deleted next, a picture in the viewer can
    // have come from nowhere else.
    ASSERT_TRUE(run(ensureMediaPreviewImage(page(), alice(), image, {}, peer())));
    QFile::remove(run(ArchiveStore::instance().resolveCvf(peer(), *image.cvfName)));
    {
        Started<void> opening(openMediaMessage(page(), alice(), image, peer()));
        ASSERT_TRUE(waitUntil([&] { return win->find(QStringLiteral("imagePreviewScreen")) != nullptr; }));
        auto *view = win->find<ImageZoomView>(QStringLiteral("imageZoomView"));
        ASSERT_TRUE(waitUntil([&] { return view->decoded(); }));
        EXPECT_FALSE(view->broken());
        QTest::keyClick(win->window.get(), Qt::Key_Escape);
        ASSERT_TRUE(opening.finish());
    }

    // Audio while a bubble holds the file: the same file, no second copy.
    const ChatMessage audio = stored(QStringLiteral("v.ogg"), QByteArray(3000, 'o'));
    auto *bubble = show(new AudioMediaBubble(fields(audio)));
    ASSERT_TRUE(waitUntil([&] { return bubble->holding(); }));
    {
        Started<void> opening(openMediaMessage(page(), alice(), audio, peer()));
        AudioPlayerSheet *sheet = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (sheet = win->find<AudioPlayerSheet>(QStringLiteral("audioPlayerSheet"))); }));
        // The sheet must play the very path the bubble holds.
        EXPECT_EQ(static_cast<FakeMediaPlayer *>(sheet->player())->source, *bubble->file());
        facetkit::closeSheet(sheet);
        ASSERT_TRUE(opening.finish());
    }
    // The sheet's own release has to run before the file is looked for, or an extra release would
    // go unnoticed.
    shared_test::Window::settle();
    EXPECT_TRUE(QFileInfo::exists(*bubble->file())); // the bubble's reference stands
    const QString file = *bubble->file();
    delete bubble;
    EXPECT_TRUE(gone(file)); // and was the only one left

    // Without a bubble it decrypts again; closing gives the reference back.
    {
        Started<void> opening(openMediaMessage(page(), alice(), audio, peer()));
        AudioPlayerSheet *sheet = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (sheet = win->find<AudioPlayerSheet>(QStringLiteral("audioPlayerSheet"))); }));
        // No bubble is left to compare a path with, so the content is checked, and while the sheet
        // is open, since closing it gives the file back.
        EXPECT_EQ(vault_test::readFile(static_cast<FakeMediaPlayer *>(sheet->player())->source), QByteArray(3000, 'o'));
        facetkit::closeSheet(sheet);
        ASSERT_TRUE(opening.finish());
    }
    EXPECT_EQ(MediaPreviewCache::instance().heldFile(audio.id), std::nullopt);
}

TEST_F(MediaTest, AudioSheetSeeksWhereItsTrackIsClickedAndNamesTheFileLikeAName)
{
    FakePlayers players;
    const QString file = dir.filePath(QStringLiteral("voice.ogg"));
    vault_test::writeFile(file, QByteArray(64, 'o'));
    Started<void> showing(showAudioPlayerSheet(page(), file, QStringLiteral("voice.ogg")));
    AudioPlayerSheet *sheet = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (sheet = win->find<AudioPlayerSheet>(QStringLiteral("audioPlayerSheet"))); }));
    auto *player = static_cast<FakeMediaPlayer *>(sheet->player());
    // The slider needs a length to turn a place on its track into a time, so the player is loaded
    // before the clicks.
    player->finishLoading(10000);
    player->stand(false, 0);
    shared_test::Window::settle();
    QSlider *slider = sheet->slider();
    ASSERT_TRUE(slider->isEnabled());
    // One click ahead of the handle and one behind it. A click must jump to its place, 7500 and
    // then 2500 of 10000; the tolerance of 800 covers the space the handle takes on the track.
    for (const qreal fraction : {0.75, 0.25}) {
        player->seeks.clear();
        QTest::mouseClick(slider, Qt::LeftButton, {}, QPoint(qRound(slider->width() * fraction), slider->height() / 2));
        ASSERT_FALSE(player->seeks.isEmpty()) << fraction;
        EXPECT_NEAR(double(player->seeks.last()), 10000 * fraction, 800) << fraction;
        // The player's answer does not seek again.
        const qsizetype seeks = player->seeks.size();
        // A report from the player moves the slider. If that counted as a user's move, player and
        // slider would answer each other with seeks.
        player->stand(false, 5000);
        EXPECT_EQ(player->seeks.size(), seeks);
    }
    auto *name = win->find<QLabel>(QStringLiteral("audioName"));
    ASSERT_TRUE(name);
    EXPECT_EQ(name->font().pixelSize(), facetkit::AppFonts::nameStyle(name).font.pixelSize());
    EXPECT_EQ(name->font().pixelSize(), 26);
    facetkit::closeSheet(sheet);
    ASSERT_TRUE(showing.finish());
}

TEST_F(MediaTest, OtherFilesGoToTheDesktopThroughAPrivateLinkAndLaunchersNever)
{
    QStringList opened;
    setMediaFileOpenerForTests([&](const QString &path) {
        opened << path;
        return true;
    });
    const QByteArray pdf = "%PDF-1.4\n%\xe2\xe3\xcf\xd3\n1 0 obj\n";
    const ChatMessage document = stored(QStringLiteral("report.pdf"), pdf);
    Started<void> opening(openMediaMessage(page(), alice(), document, peer()));
    ASSERT_TRUE(opening.finish());
    ASSERT_EQ(opened.size(), 1);
    // The handed path lies in the hand-off folder under the file's own name, so it does not depend
    // on the cache's copy, whose reference is already back.
    EXPECT_TRUE(opened[0].startsWith(mediaHandoffDir() + QLatin1Char('/')));
    EXPECT_EQ(QFileInfo(opened[0]).fileName(), QStringLiteral("report.pdf"));
    EXPECT_EQ(MediaPreviewCache::instance().heldFile(document.id), std::nullopt);
    // Released and cleared (the window lost the focus to the viewer): the
    // handed file stays for the application, private and not executable.
    run(MediaPreviewCache::instance().clearSession());
    // The check is that the file survives, so there is no event to wait for; a removal set off by
    // the clearing gets 200 ms to happen.
    waitUntil([] { return false; }, 200);
    EXPECT_EQ(vault_test::readFile(opened[0]), pdf);
    struct stat st{};
    ASSERT_EQ(::stat(QFile::encodeName(opened[0]).constData(), &st), 0);
    // Read and write for the owner and nothing else: no rights for group or others, and no execute
    // bit.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // The start-up cleaning empties it.
    run(cleanupMediaPreviewCache());
    EXPECT_FALSE(QFileInfo::exists(opened[0]));

    const ChatMessage launcher =
        stored(QStringLiteral("notes.desktop"), "[Desktop Entry]\nType=Application\nExec=sh -c true\n");
    Started<void> refusing(openMediaMessage(page(), alice(), launcher, peer()));
    ASSERT_TRUE(refusing.finish());
    // The count is still 1, so the launcher did not reach the opener; the toast tells the user,
    // and the decrypted file is given back on this way out too.
    EXPECT_EQ(opened.size(), 1);
    EXPECT_TRUE(win->toasts().contains(QStringLiteral("Failed to open the file")));
    EXPECT_EQ(MediaPreviewCache::instance().heldFile(launcher.id), std::nullopt);
}

TEST_F(MediaTest, VideoPageStartsWithinTwelveSecondsAndPlaysAgainFromTheEnd)
{
    FakePlayers players;
    QStringList opened;
    setMediaFileOpenerForTests([&](const QString &path) {
        opened << path;
        return true;
    });
    const QString file = dir.filePath(QStringLiteral("clip.webm"));
    vault_test::writeFile(file, QByteArray(64, '\x1a'));

    // No start within 12 s: the failure content, whose Play hands it out.
    {
        Started<void> page1(openVideoPreview(page(), file, QStringLiteral("clip.webm")));
        ASSERT_TRUE(waitUntil([&] { return win->find(QStringLiteral("videoStarting")) != nullptr; }));
        // The fixture's clock is moved by hand, so the limit is tested without waiting for it. 11
        // s must change nothing, and one more second reaches 12.
        clock.advance(std::chrono::seconds(11));
        shared_test::Window::settle();
        EXPECT_EQ(win->find(QStringLiteral("videoFailed")), nullptr);
        clock.advance(std::chrono::seconds(1));
        ASSERT_TRUE(waitUntil([&] { return win->find(QStringLiteral("videoFailed")) != nullptr; }));
        win->find<QAbstractButton>(QStringLiteral("videoPlayExternal"))->click();
        ASSERT_EQ(opened.size(), 1);
        QTest::keyClick(win->window.get(), Qt::Key_Escape);
        ASSERT_TRUE(page1.finish());
    }

    // Closed while starting: the player goes once the start returns.
    {
        Started<void> page2(openVideoPreview(page(), file, QStringLiteral("clip.webm")));
        // The list also keeps entries of players that are gone, so the second page's player is the
        // second entry even if the first was deleted.
        ASSERT_TRUE(waitUntil([&] { return players.last() != nullptr && FakeMediaPlayer::made.size() == 2; }));
        // A QPointer turns null when the player is deleted, which is how the test sees it go.
        QPointer<FakeMediaPlayer> starting = players.last();
        QTest::keyClick(win->window.get(), Qt::Key_Escape);
        ASSERT_TRUE(page2.finish());
        shared_test::Window::settle();
        // The page is closed, but its start is still waiting for the player, which must stay alive
        // until then.
        ASSERT_TRUE(starting);
        const int before = FakeMediaPlayer::disposed;
        // Loading lets the waiting start return. The player must then be destroyed exactly once,
        // which the counter shows.
        starting->finishLoading(1000);
        EXPECT_TRUE(waitUntil([&] { return !starting; }));
        EXPECT_EQ(FakeMediaPlayer::disposed, before + 1);
    }

    // At the end a tap plays from the start.
    {
        Started<void> page3(openVideoPreview(page(), file, QStringLiteral("clip.webm")));
        ASSERT_TRUE(waitUntil([&] { return FakeMediaPlayer::made.size() == 3; }));
        FakeMediaPlayer *player = players.last();
        player->finishLoading(1000);
        QWidget *view = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (view = win->find(QStringLiteral("videoPlayerView"))) != nullptr; }));
        // The view starts playing by itself once the file has loaded.
        EXPECT_TRUE(player->playing());
        player->stand(false, 1000, true);
        QTest::mouseClick(view, Qt::LeftButton, {}, view->rect().center());
        // The default of -1 makes a missing seek fail; without it an empty list would also read as
        // 0.
        EXPECT_EQ(player->seeks.value(0, -1), 0);
        EXPECT_TRUE(player->playing());
        QTest::mouseClick(view, Qt::LeftButton, {}, view->rect().center());
        EXPECT_FALSE(player->playing());

        // The bar: played (accent) over buffered over the bare track.
        player->bufferedTo = 600;
        // bufferedTo is a plain field and tells no one, so the change sent by stand() makes the
        // bar read it. Of 1000 ms, 200 are played and 600 buffered.
        player->stand(false, 200);
        QWidget *bar = win->find(QStringLiteral("videoSeekBar"));
        ASSERT_TRUE(bar);
        shared_test::Window::settle();
        const QImage shot = win->window->grab().toImage();
        auto at = [&](qreal fraction) {
            const QPoint local(qRound(bar->width() * fraction), bar->height() / 2);
            // The bar's point is mapped to the window and then scaled, because the grabbed picture
            // is in device pixels.
            return shot.pixelColor(bar->mapTo(win->window.get(), local) * shot.devicePixelRatio());
        };
        // With the borders at 0.2 and 0.6, the samples at 0.1, 0.4 and 0.8 fall in the played, the
        // buffered and the bare part.
        const QColor played = at(0.1), buffered = at(0.4), track = at(0.8);
        EXPECT_GT(played.blue(), played.red() + 60);
        EXPECT_NE(buffered, track);
        EXPECT_GT(buffered.lightness(), track.lightness());
        EXPECT_NE(buffered, played);
        QTest::keyClick(win->window.get(), Qt::Key_Escape);
        ASSERT_TRUE(page3.finish());
    }
}

// Pictures of the bubbles (loading, failed, ready) and the viewers for a
// person to look at: light and dark, text scale 1.0 and 1.4, Arabic and
// Bengali. Run by hand:
// CORVANE_SHOTS=/tmp/shots corvane_tests --gtest_filter='MediaTest.Pictures'
TEST_F(MediaTest, Pictures)
{
    const QString out = qEnvironmentVariable("CORVANE_SHOTS");
    if (out.isEmpty())
        GTEST_SKIP() << "set CORVANE_SHOTS to a folder for the pictures";
    QDir().mkpath(out);
    FakePlayers players;
    struct Look {
        const char *theme;
        double scale;
        const char *locale;
    };
    const Look looks[] = {{"light", 1.0, "en"}, {"dark", 1.0, "en"}, {"light", 1.4, "ar"}, {"dark", 1.4, "bn"}};
    const ChatMessage image = stored(QStringLiteral("Harbour at dusk.heic"), smallHeic());
    const ChatMessage video = stored(QStringLiteral("Birthday.mp4"), QByteArray(100, 'v'));
    ChatMessage audio = stored(QStringLiteral("Voice message.m4a"), QByteArray(100, 'a'));
    audio.text = QStringLiteral("Listen to this");
    ChatMessage broken = stored(QStringLiteral("gone.jpg"), pngBytes(8, 8));
    QFile::remove(run(ArchiveStore::instance().resolveCvf(peer(), *broken.cvfName)));
    for (const Look &look : looks) {
        // The old window is destroyed before the next is built, as locale, theme and text scale
        // are set anew for each look.
        win.reset();
        win = std::make_unique<shared_test::Window>(QString::fromLatin1(look.locale));
        shared_test::dressForPicture(win->window.get(), look.theme, look.scale, look.locale);
        win->window->resize(800, 1300);
        // The look becomes part of the file name, for example bubbles-light-1.4-ar.png.
        const QString stem =
            QStringLiteral("%1-%2-%3").arg(QString::fromLatin1(look.theme)).arg(look.scale).arg(QString::fromLatin1(look.locale));
        const auto shoot = [&](const QString &what) {
            // A pause with events running, so that what was just opened or changed is laid out and
            // painted before the grab.
            waitUntil([] { return false; }, 150);
            shared_test::Window::settle();
            EXPECT_TRUE(win->window->grab().save(QDir(out).filePath(what + QLatin1Char('-') + stem + ".png")));
        };
        QList<MessageBubble *> bubbles;
        int n = 0;
        for (const ChatMessage &m : {image, video, audio, broken}) {
            MessageBubbleFields f;
            f.message = m;
            // The sides alternate, so the image and the audio show as received and the video and
            // the broken picture as sent.
            f.message.outgoing = (n++ % 2) == 1;
            f.peer = peer();
            f.keys = alice();
            f.onMenu = [] {};
            auto *bubble = new MessageBubble(f, page());
            page()->layout()->addWidget(bubble);
            bubbles << bubble;
        }
        // The stretch takes the space that is left, so the bubbles keep their own heights at the
        // top.
        static_cast<QVBoxLayout *>(page()->layout())->addStretch(1);
        win->window->show();
        waitUntil([&] {
            for (MessageBubble *b : bubbles) {
                // A bubble holds the wait up only while it is fetching with neither a failure nor
                // progress to show, so a visible loading state may be in the picture.
                if (b->media()->ensuring() && !b->media()->failed() && !b->media()->progress())
                    return false;
            }
            return true;
        });
        // Index 2 is the audio message in the list above; the cast depends on that order.
        auto *audioBubble = static_cast<AudioMediaBubble *>(bubbles[2]->media());
        waitUntil([&] { return audioBubble->holding(); });
        if (auto *player = static_cast<FakeMediaPlayer *>(audioBubble->player())) {
            // 83000 and 31000 ms show as 01:23 and 00:31, with the bar a little over a third full.
            player->setLength(83000);
            player->stand(false, 31000);
        }
        shoot(QStringLiteral("bubbles"));

        Started<void> viewing(openImagePreview(page(), *MediaPreviewCache::instance().imageBytes(image.id),
                                               *image.fileName, [] {}));
        shoot(QStringLiteral("image-viewer"));
        QTest::keyClick(win->window.get(), Qt::Key_Escape);
        ASSERT_TRUE(viewing.finish());

        const QString clip = dir.filePath(QStringLiteral("clip.webm"));
        vault_test::writeFile(clip, QByteArray(64, 'c'));
        Started<void> playing(openVideoPreview(page(), clip, QStringLiteral("Birthday.mp4")));
        waitUntil([] { return false; }, 100);
        // Failing the player by hand shows the failure content without waiting out the start
        // limit. The pause before it gives the page time to create the player that last() returns.
        players.last()->failNow(QStringLiteral("unsupported"));
        shoot(QStringLiteral("video-failed"));
        QTest::keyClick(win->window.get(), Qt::Key_Escape);
        ASSERT_TRUE(playing.finish());

        Started<void> seeking(openVideoPreview(page(), clip, QStringLiteral("Birthday.mp4")));
        waitUntil([] { return false; }, 100);
        players.last()->finishLoading(10000);
        // Played to 3000 and buffered to 7000 of 10000, so all three parts of the bar can be seen.
        players.last()->bufferedTo = 7000;
        players.last()->stand(false, 3000);
        shoot(QStringLiteral("video-seek"));
        QTest::keyClick(win->window.get(), Qt::Key_Escape);
        ASSERT_TRUE(seeking.finish());

        Started<void> listening(showAudioPlayerSheet(page(), clip, QStringLiteral("Voice message.m4a")));
        waitUntil([] { return false; }, 100);
        players.last()->finishLoading(83000);
        players.last()->stand(true, 31000);
        shoot(QStringLiteral("audio-sheet"));
        facetkit::closeSheet(win->find(QStringLiteral("audioPlayerSheet")));
        ASSERT_TRUE(listening.finish());
    }
}

} // namespace
