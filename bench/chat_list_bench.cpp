// What a long history costs a chat. Opening a conversation of 10,000
// messages and one scroll frame through it should cost about what they cost
// for 100: only the rows in view are widgets, the day of each message is
// worked out once per load and markdown is read only for built rows. So the
// ratios to an empty chat (opened, or repainted) of the two sizes should
// stay within 1.5x of each other.
//
// Measured twice: the chat screen with its frame and composer over the chat
// store holding the messages (what a person waits for), and the screen alone
// with the list handed over from memory (the screen's own share; the store's
// read of the list is printed beside it). The bare message list with text
// rows comes last, for the list's own share.
//   build/bin/chat_list_bench
//   dbus-run-session scripts/with-test-keyring build/bin/chat_list_bench   (adds the Secret Service read)
#include "app/crypto/identity_keys.h"
#include "app/facetkit/message_list_view.h"
#include "app/l10n/locale_scope.h"
#include "app/services/app_flags.h"
#include "app/services/chat_store.h"
#include "app/ui/chat/conversation/chat_screen.h"
#include "app/ui/chat/conversation/chat_screen_chrome.h"
#include "app/ui/chat/conversation/chat_screen_source.h"
#include "app/ui/chat/conversation/message_entries.h"
#include "app/ui/shell/flow_wiring.h"
#include "platform/ui/navigator.h"

#include "bench_ratios.h"
#include "store_bench_support.h"
#include "../tests/test_support.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QTemporaryDir>
#include <QUuid>
#include <QVBoxLayout>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <utility>

namespace {

using corvane::ChatMessage;
using corvane::ChatScreen;
using corvane::ChatStore;
using facetkit::MessageListView;

constexpr QSize kWindow(500, 760);  // a pushed chat page in a narrow window
constexpr int kScrollStep = 60;     // three wheel lines, one frame of a brisk scroll
constexpr int kScrollFrom = 1000;   // the scrolled stretch, inside both histories
constexpr int kScrollTo = 3000;

template <typename T>
T finish(QCoro::Task<T> task)
{
    return testing_support::runSync(std::move(task), 600000);
}

QString textOf(int index)
{
    static const QString words = QStringLiteral(
        "meet me at the station at nine and bring the tickets we talked about yesterday evening "
        "then lunch by the river if the weather holds otherwise the small place near the square ");
    const int length = 12 + (index * 37) % (words.size() - 12);
    return words.left(length);
}

// A conversation as people write one: both sides, about forty messages a
// day, now and then markdown, a few emoji alone, a file.
ChatMessage messageOf(int i)
{
    ChatMessage m;
    m.id = QStringLiteral("17180000%1-%2").arg(i, 5, 10, QLatin1Char('0')).arg(1000000 + i);
    m.outgoing = i % 3 != 0;
    m.at = QDateTime::fromMSecsSinceEpoch(1718000000000 + qint64(i) * 36 * 60000);
    if (i % 97 == 5) {
        m.fileName = QStringLiteral("photos-%1.zip").arg(i);
        m.fileSize = 1200000 + i;
        m.cvfName = QStringLiteral("%1.cvf").arg(i);
        m.armorSha = QString(64, QLatin1Char('a'));
        return m;
    }
    if (i % 10 == 3)
        m.text = QStringLiteral("**Plan** for [the trip](https://example.org/%1):\n- tickets\n- %2").arg(i).arg(textOf(i));
    else if (i % 50 == 7)
        m.text = QStringLiteral("\U0001F44D\U0001F389");
    else
        m.text = textOf(i);
    if (m.outgoing) {
        m.armored = store_bench::armorOf(i);
        m.armorSha = ChatStore::armorSha(m.armored);
    }
    return m;
}

QList<ChatMessage> conversationOf(int count)
{
    QList<ChatMessage> messages;
    messages.reserve(count);
    for (int i = 0; i < count; ++i)
        messages.append(messageOf(i));
    return messages;
}

// The chat history's mirror, left out: the screens only read.
class NoArchive final : public corvane::ChatArchive {
public:
    QCoro::Task<bool> appendMessage(QString, ChatMessage) override { co_return true; }
    QCoro::Task<bool> appendMessages(QString, QList<ChatMessage>, bool) override { co_return true; }
    QCoro::Task<void> removeMessages(QString, QList<ChatMessage>) override { co_return; }
    QCoro::Task<void> deletePeer(QString) override { co_return; }
};

// The stores on a scratch folder, the peer's chat holding `count` messages
// in its keychain item as the store keeps it.
struct StoreFixture {
    QTemporaryDir dir;
    NoArchive archive;
    std::shared_ptr<platform::Keychain> keychain;
    const corvane::IdentityKeys keys = corvane::identityKeysFromSeed(QByteArray(64, 'a'));
    const QString peer = corvane::identityKeysFromSeed(QByteArray(64, 'b')).address();

    StoreFixture(int count, bool secretService = false)
    {
        keychain = store_bench::useScratchStores(dir, secretService);
        ChatStore::setArchive(&archive);
        if (count > 0) {
            platform::Json list = platform::Json::array();
            for (const ChatMessage &message : conversationOf(count))
                list.push_back(message.toJson());
            finish(keychain->write(ChatStore::kMessagesPrefix + peer, QString::fromUtf8(platform::jsonBytes(list))));
        }
    }
    ~StoreFixture()
    {
        try {
            finish(platform::Keychain::instance().removeAll());
        } catch (...) {
        }
        ChatStore::setArchive(nullptr);
        store_bench::resetStores();
    }
};

// The screen's reads answered from memory: the list as the store last read
// it, nothing else.
class MemorySource final : public corvane::ChatScreenSource {
public:
    explicit MemorySource(QList<ChatMessage> messages) : m_messages(std::move(messages))
    {
        setForTests(this);
    }
    ~MemorySource() override { setForTests(nullptr); }

    QCoro::Task<QList<ChatMessage>> messages(QString) override { co_return QList<ChatMessage>(m_messages); }
    QCoro::Task<int> markRead(QString) override { co_return 0; }
    QCoro::Task<QList<corvane::Contact>> contacts() override { co_return QList<corvane::Contact>{}; }
    QCoro::Task<bool> hasLinkedApps() override { co_return false; }
    platform::Revision &chatsRevision() override { return m_chats; }
    platform::Revision &contactsRevision() override { return m_contacts; }
    platform::Revision &linkedAppsRevision() override { return m_linked; }
    platform::Observable<bool> &liveCompanion() override { return m_live; }

private:
    QList<ChatMessage> m_messages;
    platform::Revision m_chats, m_contacts, m_linked;
    platform::Observable<bool> m_live{false};
};

// A window holding one chat screen with its chrome, as the chats list pushes
// it.
struct ChatWindow {
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    ChatScreen *screen = nullptr;

    ChatWindow(const corvane::IdentityKeys &keys, const QString &peer)
    {
        corvane::ChatScreenFields fields{keys};
        fields.peer = peer;
        fields.active = true;
        auto *layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        screen = new ChatScreen(std::move(fields));
        corvane::installChatScreenChrome(screen);
        layout->addWidget(screen);
        window->resize(kWindow);
        window->show();
        while (!screen->messages() || !screen->contactsLoaded())
            testing_support::pumpEvents(50);
    }
    ~ChatWindow()
    {
        window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

// One frame: the window drawn as the screen would draw it, after the layout
// work the event loop has queued.
void finishFrame(QWidget &window)
{
    static QImage frame(kWindow, QImage::Format_ARGB32_Premultiplied);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    window.render(&frame);
}

void openChat(benchmark::State &state, bool fromStore)
{
    const int count = int(state.range(0));
    StoreFixture store(count);
    std::unique_ptr<MemorySource> memory;
    if (!fromStore)
        memory = std::make_unique<MemorySource>(finish(ChatStore::instance().messages(store.peer)));
    for (auto _ : state) {
        auto chat = std::make_unique<ChatWindow>(store.keys, store.peer);
        finishFrame(*chat->window);
        state.PauseTiming();
        chat.reset();
        state.ResumeTiming();
    }
}

void scrollChat(benchmark::State &state)
{
    const int count = int(state.range(0));
    StoreFixture store(count);
    ChatWindow chat(store.keys, store.peer);
    MessageListView *list = chat.screen->listView();
    finishFrame(*chat.window);
    if (count == 0) {
        // The empty chat's repaint.
        for (auto _ : state)
            finishFrame(*chat.window);
        return;
    }
    if (list->maxExtent() < kScrollTo + kScrollStep)
        state.SkipWithError("history too short for the scrolled stretch");
    // Measuring the rows it builds may correct the offset a little.
    list->jumpTo(kScrollFrom);
    int direction = 1;
    for (auto _ : state) {
        if (list->offset() + kScrollStep * direction > kScrollTo ||
            list->offset() + kScrollStep * direction < kScrollFrom / 2)
            direction = -direction;
        list->jumpTo(list->offset() + kScrollStep * direction);
        finishFrame(*chat.window);
        state.PauseTiming();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
}

void readStore(benchmark::State &state, bool secretService)
{
    StoreFixture store(int(state.range(0)), secretService);
    for (auto _ : state)
        benchmark::DoNotOptimize(finish(ChatStore::instance().messages(store.peer)));
}

// A jump in a chat of 10,000 with animations off: to the oldest message
// (range 1) or to the message one screen above the newest (range 0), from
// the newest end each time, until the row is reached and flashing.
void BM_Jump(benchmark::State &state)
{
    const int count = 10000;
    platform::ui::Navigator::setAnimationsEnabled(false);
    StoreFixture store(0);
    MemorySource memory(conversationOf(count));
    ChatWindow chat(store.keys, store.peer);
    MessageListView *list = chat.screen->listView();
    finishFrame(*chat.window);
    // One screen up: the newest message whose row starts above the view.
    int target = 0;
    if (state.range(0) == 0) {
        for (int i = count - 1; i >= 0; --i) {
            QWidget *row = list->widgetFor(corvane::messageEntryKey(messageOf(i).id));
            if (!row || row->mapTo(list->viewport(), QPoint(0, 0)).y() < 0) {
                target = i;
                break;
            }
        }
    }
    const QString id = messageOf(target).id;
    for (auto _ : state) {
        state.PauseTiming();
        list->jumpTo(0);
        finishFrame(*chat.window);
        state.ResumeTiming();
        finish(ChatScreen::jump(chat.screen, id));
        finishFrame(*chat.window);
    }
    if (chat.screen->flashId() != id)
        state.SkipWithError("the jump did not reach its message");
    platform::ui::Navigator::setAnimationsEnabled(true);
}

void BM_OpenChat(benchmark::State &state) { openChat(state, true); }
void BM_OpenScreen(benchmark::State &state) { openChat(state, false); }
void BM_ScrollChat(benchmark::State &state) { scrollChat(state); }
void BM_StoreRead(benchmark::State &state) { readStore(state, false); }
void BM_StoreReadSecretService(benchmark::State &state) { readStore(state, true); }

// ---- the bare list with text rows ----

QList<MessageListView::Entry> entriesOf(int count)
{
    QList<MessageListView::Entry> entries;
    entries.reserve(count);
    for (int i = 0; i < count; ++i)
        entries.append({QStringLiteral("m%1").arg(i), 48});
    return entries;
}

std::unique_ptr<MessageListView> makeList()
{
    auto view = std::make_unique<MessageListView>();
    view->setBuilder([](const QString &, int index) {
        auto *label = new QLabel(textOf(index));
        label->setWordWrap(true);
        label->setContentsMargins(12, 6, 12, 6);
        return label;
    });
    view->resize(kWindow);
    view->show();
    return view;
}

void BM_OpenList(benchmark::State &state)
{
    const QList<MessageListView::Entry> entries = entriesOf(int(state.range(0)));
    for (auto _ : state) {
        auto view = makeList();
        view->setEntries(entries);
        finishFrame(*view);
        state.PauseTiming();
        view.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
}

void BM_ScrollList(benchmark::State &state)
{
    auto view = makeList();
    view->setEntries(entriesOf(int(state.range(0))));
    if (state.range(0) == 0) {
        for (auto _ : state)
            finishFrame(*view);
        return;
    }
    view->jumpTo(kScrollFrom);
    int direction = 1;
    for (auto _ : state) {
        if (view->offset() + kScrollStep * direction > kScrollTo ||
            view->offset() + kScrollStep * direction < kScrollFrom)
            direction = -direction;
        view->jumpTo(view->offset() + kScrollStep * direction);
        finishFrame(*view);
        state.PauseTiming();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
}

// subject / reference: above 1 means the subject costs more.
void printCost(const bench_ratios::Reporter &reporter, const char *label, const std::string &subject,
               const std::string &reference)
{
    const double s = reporter.timeOf(subject);
    const double r = reporter.timeOf(reference);
    if (s <= 0 || r <= 0) {
        std::printf("%-62s  (not measured)\n", label);
        return;
    }
    std::printf("%-62s  %.2fx\n", label, s / r);
}

// The four ratios to the empty case and the two growth figures of one
// family of benchmarks (`open`/`scroll` followed by /0, /100, /10000).
void printFamily(const bench_ratios::Reporter &reporter, const char *title, const std::string &open,
                 const std::string &scroll)
{
    std::printf("\n%s\n", title);
    printCost(reporter, "  open 100 / open empty", open + "/100", open + "/0");
    printCost(reporter, "  open 10,000 / open empty", open + "/10000", open + "/0");
    printCost(reporter, "  scroll frame in 100 / repaint of the empty one", scroll + "/100", scroll + "/0");
    printCost(reporter, "  scroll frame in 10,000 / repaint of the empty one", scroll + "/10000", scroll + "/0");
    printCost(reporter, "  10,000 against 100, open (target: within 1.5x)", open + "/10000", open + "/100");
    printCost(reporter, "  10,000 against 100, scroll frame (target: within 1.5x)", scroll + "/10000",
              scroll + "/100");
}

QtMessageHandler g_qtMessages = nullptr;

// The offscreen platform says this for every window it shows.
void dropWindowHintNotes(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (!message.contains(QLatin1String("propagateSizeHints")))
        g_qtMessages(type, context, message);
}

} // namespace

int main(int argc, char **argv)
{
    g_qtMessages = qInstallMessageHandler(dropWindowHintNotes);
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    corvane::installFeatureFlows();
    corvane::LocaleScope locale(QLocale(QStringLiteral("en")));
    benchmark::Initialize(&argc, argv);
    const bool secretService = !qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS");
    using Bench = void (*)(benchmark::State &);
    const std::pair<const char *, Bench> sized[] = {{"BM_OpenChat", BM_OpenChat},     {"BM_OpenScreen", BM_OpenScreen},
                                                    {"BM_ScrollChat", BM_ScrollChat}, {"BM_OpenList", BM_OpenList},
                                                    {"BM_ScrollList", BM_ScrollList}};
    for (const auto &[name, fn] : sized)
        benchmark::RegisterBenchmark(name, fn)->Arg(0)->Arg(100)->Arg(10000)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_Jump", BM_Jump)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_StoreRead", BM_StoreRead)->Arg(100)->Arg(10000)->Unit(benchmark::kMillisecond);
    if (secretService)
        benchmark::RegisterBenchmark("BM_StoreReadSecretService", BM_StoreReadSecretService)
            ->Arg(100)->Arg(10000)->Iterations(5)->Unit(benchmark::kMillisecond);
    bench_ratios::Reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    std::printf("\nCost against the empty chat (lower is cheaper):\n");
    printFamily(reporter, "The chat screen over the chat store:", "BM_OpenChat", "BM_ScrollChat");
    printFamily(reporter, "The chat screen, its list handed over from memory (no store read):", "BM_OpenScreen",
                "BM_ScrollChat");
    printFamily(reporter, "The bare message list, text rows:", "BM_OpenList", "BM_ScrollList");

    std::printf("\nA jump in 10,000 messages, animations off:\n");
    printCost(reporter, "  to the oldest / one screen up (target: within 3x)", "BM_Jump/1", "BM_Jump/0");

    auto ms = [&](const std::string &name) { return reporter.timeOf(name) * 1000; };
    std::printf("\nThe chat store's read of the list (not the screen's):\n");
    std::printf("%-62s  %.2f ms\n", "  100 messages, in memory", ms("BM_StoreRead/100"));
    std::printf("%-62s  %.2f ms\n", "  10,000 messages, in memory", ms("BM_StoreRead/10000"));
    if (secretService) {
        std::printf("%-62s  %.2f ms\n", "  100 messages, Secret Service",
                    ms("BM_StoreReadSecretService/100/iterations:5"));
        std::printf("%-62s  %.2f ms\n", "  10,000 messages, Secret Service",
                    ms("BM_StoreReadSecretService/10000/iterations:5"));
    }
    std::printf("%-62s  %.2f ms / %.2f ms\n", "  whole open of 10,000 / of which the store's read",
                ms("BM_OpenChat/10000"), ms("BM_StoreRead/10000"));
    return 0;
}
