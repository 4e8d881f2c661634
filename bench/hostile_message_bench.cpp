// What a hostile message costs the window, against a plain text of the same
// size in the same run. For each shape a stranger can seal, the envelope is
// taken in as a paste would be (the intake sheet shown and closed, the chats
// list brought up to date), then its chat is opened and drawn with the
// message's bubble laid out. Afterwards a 40-character message from someone
// else is taken in and its chat opened, with the stores started afresh as
// after a restart, and compared with the same on a clean history.
//
// Targets: every shape within 3x of the plain 1 MB text (intake and open
// together); the plain text itself shown within half a second; peak memory
// within 2x of the plain one; the short message with a shape in the history
// within 2x of the clean one.
//   build/bin/hostile_message_bench
//   CORVANE_BENCH_SHAPES=word64k,table build/bin/hostile_message_bench   (some shapes only)
#include "app/crypto/envelope.h"
#include "app/crypto/identity_keys.h"
#include "app/facetkit/message_list_view.h"
#include "app/facetkit/sheets.h"
#include "app/l10n/locale_scope.h"
#include "app/services/app_flags.h"
#include "app/services/archive_store.h"
#include "app/services/chat_store.h"
#include "app/ui/chat/conversation/chat_screen.h"
#include "app/ui/chat/conversation/chat_screen_chrome.h"
#include "app/ui/chat/list/chat_list_screen.h"
#include "app/ui/chat/intake/envelope_import.h"
#include "app/ui/shell/flow_wiring.h"
#include "platform/ui/navigator.h"

#include "bench_process.h"
#include "bench_widgets.h"
#include "store_bench_support.h"
#include "../tests/test_support.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace {

using bench_process::peakKiB;
using bench_process::resetPeak;
using bench_process::runToEnd;
using corvane::ChatScreen;
using corvane::IdentityKeys;

constexpr QSize kMainWindow(1000, 760); // the chats list beside the pane
constexpr QSize kChatWindow(500, 760);  // a pushed chat page

const IdentityKeys &own()
{
    static const IdentityKeys keys = corvane::identityKeysFromSeed(QByteArray(64, 'a'));
    return keys;
}
const IdentityKeys &stranger()
{
    static const IdentityKeys keys = corvane::identityKeysFromSeed(QByteArray(64, 'b'));
    return keys;
}
const IdentityKeys &friendly()
{
    static const IdentityKeys keys = corvane::identityKeysFromSeed(QByteArray(64, 'c'));
    return keys;
}

// ---- the texts ----------------------------------------------------------------

QString repeated(const QString &piece, qsizetype length)
{
    QString out;
    out.reserve(length + piece.size());
    while (out.size() < length)
        out += piece;
    out.truncate(length);
    return out;
}

QString plainWords(qsizetype bytes)
{
    static const QStringList words = QStringLiteral(
        "meet me at the station at nine and bring the tickets we talked about yesterday evening then lunch by "
        "the river if the weather holds otherwise the small place near the square")
                                         .split(QLatin1Char(' '));
    QString out;
    out.reserve(bytes + 64);
    quint32 seed = 7;
    int inLine = 0;
    while (out.size() < bytes) {
        seed = seed * 1103515245u + 12345u;
        out += words[int((seed >> 16) % quint32(words.size()))];
        if (++inLine % 90 == 0)
            out += QStringLiteral(".\n");
        else
            out += QLatin1Char(' ');
    }
    return out;
}

QString nestedEmphases(int levels)
{
    QString open, close;
    for (int i = 0; i < levels; ++i) {
        open += i % 2 ? QLatin1Char('_') : QLatin1Char('*');
        close.prepend(i % 2 ? QLatin1Char('_') : QLatin1Char('*'));
    }
    return open + QStringLiteral("x") + close;
}

QString emojiRun(int count)
{
    QString out;
    for (int i = 0; i < count; ++i)
        out += QString::fromUcs4(std::u32string(1, char32_t(0x1F600 + i % 64)).data(), 1);
    return out;
}

QString pipeTable(int rows)
{
    QString out = QStringLiteral("|a|b|\n|---|---|\n");
    out += repeated(QStringLiteral("|x|y|\n"), qsizetype(rows) * 6);
    return out;
}

struct Shape {
    const char *name;
    std::function<QString()> text;
};

const std::vector<Shape> &shapes()
{
    constexpr qsizetype mb = 1'000'000;
    static const std::vector<Shape> all{
        {"word64k", [] { return QString(64 * 1024, QLatin1Char('x')); }},
        {"delimiters", [] { return repeated(QStringLiteral("**_[`"), mb); }},
        {"brackets", [] { return QString(mb, QLatin1Char('[')); }},
        {"backticks", [] { return QString(mb, QLatin1Char('`')); }},
        {"emphases", [] { return nestedEmphases(50'000); }},
        {"emoji", [] { return emojiRun(100'000); }},
        {"zwj", [] { return repeated(QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466"),
                                     10'000 * 11); }},
        {"combining", [] { return QStringLiteral("a") + QString(500'000, QChar(0x0301)); }},
        {"table", [] { return pipeTable(50'000); }},
        {"quotes", [] { return QString(100'000, QLatin1Char('>')) + QStringLiteral(" x"); }},
        {"links", [] { return repeated(QStringLiteral("[a](b.io) "), 100'000 * 10); }},
        // Just under the size the markdown pass still takes on.
        {"delims60k", [] { return repeated(QStringLiteral("**_[`"), 60'000); }},
        {"brackets60k", [] { return QString(60'000, QLatin1Char('[')); }},
        {"backtick60k", [] { return QString(60'000, QLatin1Char('`')); }},
        {"emph60k", [] { return nestedEmphases(30'000); }},
        {"table60k", [] { return pipeTable(10'000); }},
        {"quotes60k", [] { return QString(60'000, QLatin1Char('>')) + QStringLiteral(" x"); }},
        {"links60k", [] { return repeated(QStringLiteral("[a](b.io) "), 60'000); }},
    };
    return all;
}

// ---- the program around it ------------------------------------------------------

// The stores on a scratch folder and the main window with the chats list,
// as after a start of the program.
struct Session {
    QTemporaryDir dir;
    std::unique_ptr<QWidget> window;
    corvane::ChatListScreen *chats = nullptr;
    platform::Observable<bool> active{true};

    Session()
    {
        store_bench::useScratchStores(dir, false);
        corvane::AppFlags::setArchiveMigrated();
        runToEnd(corvane::ArchiveStore::instance().init(own()));
        open();
    }
    ~Session()
    {
        close();
        store_bench::resetStores();
    }

    void open()
    {
        window = std::make_unique<QWidget>();
        auto *layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        auto *root = new platform::ui::Navigator;
        layout->addWidget(root);
        corvane::ChatListScreenFields fields{own()};
        fields.active = &active;
        chats = new corvane::ChatListScreen(fields);
        root->pushRoute(new platform::ui::Route(platform::ui::RouteKind::page, chats));
        window->resize(kMainWindow);
        window->show();
        testing_support::pumpEvents(10);
    }
    void close()
    {
        window.reset();
        chats = nullptr;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // The program quit and started again on the same stores.
    void restart()
    {
        close();
        corvane::ChatStore::resetInstance();
        corvane::SecureStore::resetInstance();
        open();
    }
};

void finishFrame(QWidget &window)
{
    QImage frame(window.size(), QImage::Format_ARGB32_Premultiplied);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    window.render(&frame);
}

// Closes the intake sheet as soon as it shows.
class SheetCloser {
public:
    explicit SheetCloser(QWidget *window)
    {
        m_timer.setInterval(1);
        QObject::connect(&m_timer, &QTimer::timeout, [window] {
            if (QWidget *rows = window->findChild<QWidget *>(QStringLiteral("intakeRows")))
                facetkit::closeSheet(rows);
        });
        m_timer.start();
    }

private:
    QTimer m_timer;
};

// The paste taken in, the sheet shown and closed, the chats list showing the
// sender's row, drawn.
double intake(Session &session, const QString &armor, const QString &peer)
{
    QElapsedTimer timer;
    timer.start();
    {
        SheetCloser closing(session.window.get());
        runToEnd(corvane::importEnvelope(session.chats, armor, own()));
    }
    const QString rowName = QStringLiteral("chatRow:") + peer;
    while (!session.chats->findChild<QWidget *>(rowName))
        testing_support::pumpEvents(1);
    finishFrame(*session.window);
    return double(timer.nsecsElapsed()) / 1e9;
}

// The chat opened as a page and drawn with its newest bubble laid out.
double openChat(const QString &peer)
{
    QElapsedTimer timer;
    timer.start();
    auto window = std::make_unique<QWidget>();
    corvane::ChatScreenFields fields{own()};
    fields.peer = peer;
    fields.active = true;
    auto *layout = new QVBoxLayout(window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    auto *screen = new ChatScreen(std::move(fields));
    corvane::installChatScreenChrome(screen);
    layout->addWidget(screen);
    window->resize(kChatWindow);
    window->show();
    while (!screen->messages() || !screen->contactsLoaded())
        testing_support::pumpEvents(1);
    finishFrame(*window);
    if (screen->listView()->builtKeys().isEmpty())
        qFatal("the chat built no row");
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    window.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return seconds;
}

struct Figures {
    double intake = 0, open = 0;
    qint64 peakKiB = 0;
    double laterIntake = 0, laterOpen = 0; // the short message afterwards
    double total() const { return intake + open; }
    double later() const { return laterIntake + laterOpen; }
};

const QString kShort = QStringLiteral("see you at the station at nine, bring it");

Figures run(const QString &shapeArmor, const QString &shortArmor)
{
    Figures figures;
    Session session;
    if (!shapeArmor.isEmpty()) {
        resetPeak();
        figures.intake = intake(session, shapeArmor, stranger().address());
        figures.open = openChat(stranger().address());
        figures.peakKiB = peakKiB();
    }
    session.restart();
    figures.laterIntake = intake(session, shortArmor, friendly().address());
    figures.laterOpen = openChat(friendly().address());
    return figures;
}

} // namespace

int main(int argc, char **argv)
{
    bench_widgets::prepareOffscreen();
    QApplication app(argc, argv);
    corvane::installFeatureFlows();
    corvane::LocaleScope locale(QLocale(QStringLiteral("en")));
    platform::ui::Navigator::setAnimationsEnabled(false);

    QStringList wanted;
    if (!qEnvironmentVariableIsEmpty("CORVANE_BENCH_SHAPES"))
        wanted = qEnvironmentVariable("CORVANE_BENCH_SHAPES").split(QLatin1Char(','));

    auto seal = [](const QString &text, const IdentityKeys &from) {
        return corvane::encryptEnvelopeNow(text, own().address(), from);
    };
    const QString shortArmor = seal(kShort, friendly());

    // Fonts, caches and the first window come up once before anything counts.
    run(seal(plainWords(20'000), stranger()), shortArmor);

    // CORVANE_BENCH_NO_REFERENCE=1 leaves the references out (absolute
    // figures only), for shapes that take minutes.
    const bool references = qEnvironmentVariableIsEmpty("CORVANE_BENCH_NO_REFERENCE");
    const Figures clean = references ? run({}, shortArmor) : Figures{};
    const Figures plain = references ? run(seal(plainWords(1'000'000), stranger()), shortArmor) : Figures{};
    std::printf("plain 1 MB of words: intake %.3f s, open %.3f s, together %.3f s (target: 0.5 s); peak %lld MiB\n",
                plain.intake, plain.open, plain.total(), plain.peakKiB / 1024);
    std::printf("40 characters on a clean history: intake %.3f s, open %.3f s\n\n", clean.laterIntake,
                clean.laterOpen);
    std::printf("%-11s %9s %9s %8s %8s %8s | %9s %8s\n", "shape", "intake s", "open s", "x plain", "peak MiB",
                "x plain", "later s", "x clean");
    std::fflush(stdout);
    for (const Shape &shape : shapes()) {
        if (!wanted.isEmpty() && !wanted.contains(QLatin1String(shape.name)))
            continue;
        const Figures f = run(seal(shape.text(), stranger()), shortArmor);
        std::printf("%-11s %9.3f %9.3f %7.2fx %8lld %7.2fx | %9.3f %7.2fx\n", shape.name, f.intake, f.open,
                    f.total() / plain.total(), f.peakKiB / 1024, double(f.peakKiB) / double(plain.peakKiB),
                    f.later(), f.later() / clean.later());
        std::fflush(stdout);
    }
    std::printf("\ntargets: x plain within 3x (time) and 2x (peak); later within 2x of the clean history\n");
    return 0;
}
