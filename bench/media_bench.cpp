// What inline images cost a chat. A scroll frame through 50 image messages
// (12-megapixel JPEGs whose bytes the preview cache already holds) should
// cost at most 1.5 times a frame through the same chat in text: rows decode
// their image on a worker at the size they show, and paint the decoded
// frame. While 20 bubbles decode at once, no gap between the interface
// thread's 16 ms ticks should reach 50 ms.
//   build/bin/media_bench
#include "app/crypto/identity_keys.h"
#include "app/facetkit/message_list_view.h"
#include "app/l10n/locale_scope.h"
#include "app/services/preview_cache.h"
#include "app/ui/chat/bubbles/media_bubble.h"
#include "app/ui/chat/bubbles/message_bubble.h"
#include "app/ui/shell/flow_wiring.h"
#include "platform/core/private_files.h"

#include "bench_ratios.h"
#include "bench_widgets.h"
#include "../tests/test_support.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

namespace {

using corvane::ChatMessage;
using facetkit::MessageListView;

constexpr QSize kWindow(500, 760);
constexpr int kScrollStep = 60;
constexpr int kMessages = 50;

template <typename T>
T finish(QCoro::Task<T> task)
{
    return testing_support::runSync(std::move(task), 600000);
}

const corvane::IdentityKeys &keys()
{
    static const corvane::IdentityKeys k = corvane::identityKeysFromSeed(QByteArray(64, 'a'));
    return k;
}

// A 12-megapixel photo-like JPEG (gradients and noise, so it does not
// compress to nothing).
QByteArray photoJpeg()
{
    QImage image(4000, 3000, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            line[x] = qRgb((x * 255 / 4000) ^ (y & 31), (y * 255 / 3000) ^ (x & 15), ((x + y) * 7) & 255);
    }
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 85);
    return out;
}

ChatMessage messageOf(int i, bool image)
{
    ChatMessage m;
    m.id = QStringLiteral("media-%1").arg(i);
    m.outgoing = i % 2 == 0;
    m.at = QDateTime::fromMSecsSinceEpoch(1718000000000 + qint64(i) * 60000);
    if (image) {
        m.fileName = QStringLiteral("photo-%1.jpg").arg(i);
        m.fileSize = 1;
        m.cvfName = QStringLiteral("%1.cvf").arg(i);
    } else {
        m.text = QStringLiteral("meet me at the station at nine and bring the tickets, message %1").arg(i);
    }
    return m;
}

// The cache holding the bytes of every image message, as after a first look.
struct CachedImages {
    QTemporaryDir dir;
    CachedImages()
    {
        platform::setTemporaryBase(dir.filePath(QStringLiteral("tmp")));
        const QByteArray jpeg = photoJpeg();
        auto &cache = corvane::MediaPreviewCache::instance();
        for (int i = 0; i < kMessages; ++i) {
            const ChatMessage m = messageOf(i, true);
            const QString file = cache.prepareDest(*m.fileName, m.id);
            QFile out(file);
            out.open(QIODevice::WriteOnly);
            out.write(jpeg);
            out.close();
            finish(cache.retain(file, m.id, true));
            cache.dropFileKeepImageBytes(m.id);
        }
    }
    ~CachedImages() { platform::setTemporaryBase({}); }
};

std::unique_ptr<MessageListView> makeList(bool images)
{
    auto view = std::make_unique<MessageListView>();
    view->setBuilder([images](const QString &, int index) {
        corvane::MessageBubbleFields fields;
        fields.message = messageOf(index, images);
        fields.peer = QStringLiteral("peer");
        fields.keys = keys();
        fields.onMenu = [] {};
        return new corvane::MessageBubble(fields);
    });
    QList<MessageListView::Entry> entries;
    for (int i = 0; i < kMessages; ++i)
        entries.append({QStringLiteral("m%1").arg(i), images ? 300 : 60});
    view->resize(kWindow);
    view->show();
    view->setEntries(entries);
    return view;
}

void finishFrame(QWidget &window)
{
    static QImage frame(kWindow, QImage::Format_ARGB32_Premultiplied);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    window.render(&frame);
}

void BM_ScrollFrame(benchmark::State &state)
{
    const bool images = state.range(0) == 1;
    auto view = makeList(images);
    finishFrame(*view);
    int direction = 1;
    for (auto _ : state) {
        const int next = view->offset() + kScrollStep * direction;
        if (next > view->maxExtent() || next < 0)
            direction = -direction;
        view->jumpTo(view->offset() + kScrollStep * direction);
        finishFrame(*view);
        state.PauseTiming();
        // The decodes that the frame started land between frames, as they
        // would while a person scrolls.
        testing_support::pumpEvents(5);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
}

// The longest gap between 16 ms ticks while 20 image bubbles decode; with
// `idleMs`, the same window without images ticking that long (what the
// machine's own load costs the thread, for comparison).
double longestTickGap(int idleMs = 0)
{
    QWidget window;
    auto *column = new QVBoxLayout(&window);
    window.resize(500, 4000);
    QList<corvane::ImageMediaBubble *> bubbles;
    for (int i = 0; i < (idleMs > 0 ? 0 : 20); ++i) {
        const ChatMessage m = messageOf(i, true);
        auto *bubble = new corvane::ImageMediaBubble(
            corvane::MediaBubbleFields{keys(), QStringLiteral("peer"), m, QColor(Qt::black), true, [] {}});
        column->addWidget(bubble);
        bubbles << bubble;
    }
    QElapsedTimer clock;
    qint64 last = 0;
    qint64 longest = 0;
    QTimer tick;
    tick.setInterval(16);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        longest = qMax(longest, now - last);
        last = now;
    });
    // Shown and laid out first: the decodes start after the first frame.
    window.show();
    QCoreApplication::processEvents();
    clock.start();
    tick.start();
    if (idleMs > 0) {
        testing_support::waitUntil([] { return false; }, idleMs);
        return double(longest);
    }
    const bool done = testing_support::waitUntil(
        [&] {
            for (auto *b : bubbles) {
                if (b->frame().isNull())
                    return false;
            }
            return true;
        },
        60000);
    if (!done)
        return -1;
    return double(longest);
}

double g_decodeMs = 0;

double longestTickGapWhileDecoding()
{
    // A first round warms what a running program has warm already: the
    // fonts of the progress ring, the JPEG reader.
    longestTickGap();
    QElapsedTimer took;
    took.start();
    const double gap = longestTickGap();
    g_decodeMs = double(took.elapsed());
    return gap;
}

// Names any single event that holds the thread beyond a frame (set
// MEDIA_BENCH_SLOW=1 to see them).
class TimedApplication : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject *receiver, QEvent *event) override
    {
        if (!qEnvironmentVariableIsSet("MEDIA_BENCH_SLOW"))
            return QApplication::notify(receiver, event);
        QElapsedTimer t;
        t.start();
        const int type = event->type();
        const bool r = QApplication::notify(receiver, event);
        if (t.elapsed() > 30)
            std::fprintf(stderr, "slow event %d to %s (%s): %lld ms\n", type, receiver->metaObject()->className(),
                         qPrintable(receiver->objectName()), t.elapsed());
        return r;
    }
};

} // namespace

int main(int argc, char **argv)
{
    bench_widgets::prepareOffscreen();
    TimedApplication app(argc, argv);
    corvane::installFeatureFlows();
    corvane::LocaleScope locale(QLocale(QStringLiteral("en")));
    benchmark::Initialize(&argc, argv);
    CachedImages cached;
    benchmark::RegisterBenchmark("BM_ScrollFrame", BM_ScrollFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
    bench_ratios::Reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    const double text = reporter.timeOf("BM_ScrollFrame/0");
    const double images = reporter.timeOf("BM_ScrollFrame/1");
    std::printf("\n%-62s  %.2fx\n", "scroll frame, 50 images / 50 texts (target: within 1.5x)",
                text > 0 ? images / text : 0.0);
    const double gap = longestTickGapWhileDecoding();
    std::printf("%-62s  %.1f ms\n", "longest gap between 16 ms ticks while 20 bubbles decode (target: under 50)", gap);
    std::printf("%-62s  %.1f ms\n", "  the same window idle as long (the machine's own share)", longestTickGap(int(g_decodeMs)));
    std::printf("%-62s  %.1f ms\n", "  the 20 decodes took", g_decodeMs);
    return 0;
}
