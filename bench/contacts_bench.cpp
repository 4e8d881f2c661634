// What a long address book costs the contacts page. Opening the page and
// typing one letter into its search should cost about the same with 5,000
// contacts as with 50: only the rows in view are widgets, and the search
// filters the contacts it read once, so a keystroke reads nothing from the
// keychain. Target: the keystroke over 5,000 within 10x of the one over 50.
//   build/bin/contacts_bench
#include "app/crypto/identity_keys.h"
#include "app/l10n/locale_scope.h"
#include "app/services/chat_store.h"
#include "app/services/secure_store.h"
#include "app/ui/contacts/contact_search_screen.h"
#include "app/ui/contacts/contacts_screen.h"
#include "app/ui/shell/flow_wiring.h"

#include "bench_ratios.h"
#include "store_bench_support.h"
#include "../tests/test_support.h"

#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <memory>

namespace {

using corvane::Contact;
using corvane::ContactsPopup;

constexpr QSize kWindow(420, 760);

// The store's keychain with a count of its reads.
class CountingKeychain final : public platform::Keychain {
public:
    explicit CountingKeychain(std::shared_ptr<platform::Keychain> inner) : m_inner(std::move(inner)) {}
    QCoro::Task<std::optional<QString>> read(QString key) override
    {
        // Counted as soon as it is called, before the inner keychain is asked, so a read that
        // finds nothing counts too. Writes and removals pass through uncounted.
        ++reads;
        return m_inner->read(std::move(key));
    }
    QCoro::Task<void> write(QString key, QString value) override { return m_inner->write(std::move(key), std::move(value)); }
    QCoro::Task<void> remove(QString key) override { return m_inner->remove(std::move(key)); }
    QCoro::Task<void> removeAll() override { return m_inner->removeAll(); }
    int reads = 0;

private:
    std::shared_ptr<platform::Keychain> m_inner;
};

// The last digit picks the first name and the tens pick the surname, so a pair comes back after 80
// contacts and the number at the end keeps the full names apart. For 123, first[3] is Dmitri and
// (123 / 10) % 8 = 4 is Erdem, which gives "Dmitri Erdem 123".
QString nameOf(int i)
{
    static const char *first[] = {"Ann", "Bob", "Carla", "Dmitri", "Eve", "Farid", "Gül", "Hana", "Ivan", "Jo"};
    static const char *last[] = {"Adams", "Brook", "Chen", "Diaz", "Erdem", "Fox", "Grün", "Haddad"};
    return QStringLiteral("%1 %2 %3").arg(QString::fromUtf8(first[i % 10]), QString::fromUtf8(last[(i / 10) % 8])).arg(i);
}

struct Fixture {
    // Declared first, so destroyed last: the directory still exists when the destructor's body
    // calls resetStores().
    QTemporaryDir dir;
    std::shared_ptr<CountingKeychain> keychain;
    const corvane::IdentityKeys keys = corvane::identityKeysFromSeed(QByteArray(64, 'k'));

    explicit Fixture(int count)
    {
        keychain = std::make_shared<CountingKeychain>(store_bench::useScratchStores(dir, false));
        platform::Keychain::setInstance(keychain);
        corvane::SecureStore::resetInstance();
        QList<Contact> contacts;
        // Seeds repeat after 120 contacts, so 5,000 contacts share 120 keys; the index added to
        // the address tells those with the same key apart. The last field is true for 2 of 50
        // contacts and for 125 of 5,000.
        for (int i = 0; i < count; ++i)
            contacts.append({nameOf(i), corvane::identityKeysFromSeed(QByteArray(64, char(i % 120))).address()
                                            + QString::number(i),
                             i % 40 == 0});
        testing_support::runSync(corvane::SecureStore::instance().saveContacts(contacts), 600000);
    }
    ~Fixture() { store_bench::resetStores(); }
};

struct Page {
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    ContactsPopup *popup = nullptr;
    explicit Page(const corvane::IdentityKeys &keys)
    {
        auto *layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        popup = new ContactsPopup(corvane::ContactsPageFields{keys});
        layout->addWidget(popup);
        window->resize(kWindow);
        window->show();
        // The constructor returns only once the list exists and has its contacts, pumping events
        // meanwhile. In BM_OpenPage this wait is part of the measured time.
        while (!popup->list() || !popup->list()->contacts())
            testing_support::pumpEvents(5);
    }
    // The popup goes with the window that parents it. Objects waiting on deleteLater() are deleted
    // here as well, so their cost does not slip into a later timed part.
    ~Page()
    {
        window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

void finishFrame(QWidget &window)
{
    // One image serves all frames, so allocating it is not paid for each time. Pending layout
    // requests are delivered before rendering, otherwise the frame could show the geometry from
    // before the change.
    static QImage frame(kWindow, QImage::Format_ARGB32_Premultiplied);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    window.render(&frame);
}

std::atomic<int> g_keystrokeReads[2];

void BM_OpenPage(benchmark::State &state)
{
    Fixture store(int(state.range(0)));
    for (auto _ : state) {
        auto page = std::make_unique<Page>(store.keys);
        finishFrame(*page->window);
        // Tearing the page down is kept out of the time, and the next page opens with the old one
        // gone.
        state.PauseTiming();
        page.reset();
        state.ResumeTiming();
    }
}

void BM_SearchKeystroke(benchmark::State &state)
{
    Fixture store(int(state.range(0)));
    Page page(store.keys);
    page.popup->openSearch();
    corvane::ContactSearchScreen *search = page.popup->search();
    while (!search->isLoaded())
        testing_support::pumpEvents(5);
    finishFrame(*page.window);
    // The avatars of the rows first shown load once; what follows is the
    // keystrokes' own share.
    search->searchEdit()->setText(QStringLiteral("a"));
    search->searchEdit()->clear();
    testing_support::pumpEvents(50);
    // Taken after the warm-up, so reads made while saving, opening and loading do not count.
    const int before = store.keychain->reads;
    for (auto _ : state) {
        search->searchEdit()->setText(QStringLiteral("a"));
        finishFrame(*page.window);
        state.PauseTiming();
        // Setting a text the field already holds emits no textChanged, so it is emptied, untimed,
        // to make the next "a" a real change. processEvents() does not carry out deferred
        // deletions when no event loop is running, hence the separate call for them.
        search->searchEdit()->clear();
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
    // The sum over all iterations of this call, not a figure per keystroke. The library may call
    // the function several times while settling the iteration count; each call overwrites the
    // slot, so the last one is printed.
    g_keystrokeReads[state.range(0) > 100 ? 1 : 0] = store.keychain->reads - before;
}

QtMessageHandler g_qtMessages = nullptr;

void dropWindowHintNotes(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (!message.contains(QLatin1String("propagateSizeHints")))
        g_qtMessages(type, context, message);
}

} // namespace

int main(int argc, char **argv)
{
    g_qtMessages = qInstallMessageHandler(dropWindowHintNotes);
    // Has to precede QApplication, which chooses its platform plug-in while being constructed. A
    // platform set by the caller is kept.
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    corvane::installFeatureFlows();
    corvane::LocaleScope locale(QLocale(QStringLiteral("en")));
    benchmark::Initialize(&argc, argv);
    benchmark::RegisterBenchmark("BM_OpenPage", BM_OpenPage)->Arg(50)->Arg(5000)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_SearchKeystroke", BM_SearchKeystroke)
        ->Arg(50)
        ->Arg(5000)
        ->Unit(benchmark::kMillisecond);
    bench_ratios::Reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    // Subject over reference, so above 1 means dearer: 12 ms against 10 ms prints 1.20x. A time of
    // zero or less on either side prints "(not measured)" and avoids the division.
    const auto ratio = [&](const char *label, const std::string &subject, const std::string &reference) {
        const double s = reporter.timeOf(subject);
        const double r = reporter.timeOf(reference);
        if (s <= 0 || r <= 0)
            std::printf("%-58s  (not measured)\n", label);
        else
            std::printf("%-58s  %.2fx\n", label, s / r);
    };
    std::printf("\nCost of 5,000 contacts against 50 (lower is cheaper):\n");
    ratio("  open the page", "BM_OpenPage/5000", "BM_OpenPage/50");
    ratio("  one search keystroke (target: within 10x)", "BM_SearchKeystroke/5000", "BM_SearchKeystroke/50");
    std::printf("%-58s  %d / %d\n", "  keychain reads during the keystrokes (50 / 5,000)", g_keystrokeReads[0].load(),
                g_keystrokeReads[1].load());
    return 0;
}
