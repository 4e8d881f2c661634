#include "app/ui/shared/shared_actions.h"

#include "app/services/clipboard_scan.h"
#include "app/services/url_launcher.h"
#include "app/services/vault_test_support.h"
#include "app/ui/shared/file_dialogs.h"
#include "app/ui/shared/share_service.h"
#include "platform/channels/link_receiver.h"
#include "platform/core/errors.h"
#include "file_manager_test_support.h"
#include "shared_test_support.h"

#include <QClipboard>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDesktopServices>
#include <QDir>
#include <QMimeData>
#include <QTemporaryDir>
#include <QUrl>

using corvane::CopyOptions;
using corvane::ShareContent;
using corvane::ShareResult;
using corvane::ShareService;
using shared_test::Window;
using testing_support::runSync;
using testing_support::waitUntil;

namespace {

// Stands in for the desktop's URL handlers.
class UrlSink : public QObject {
    Q_OBJECT
public:
    // Lists schemes that must be refused next to those that may open. A link let through by
    // mistake then lands in `opened` and fails the test instead of starting a program.
    static constexpr const char *kSchemes[] = {"http", "https", "mailto", "file", "smb", "javascript", "data",
                                               "weird", "cv", "cvshare"};
    UrlSink()
    {
        for (const char *scheme : kSchemes)
            QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), this, "open");
    }
    ~UrlSink() override
    {
        for (const char *scheme : kSchemes)
            QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
    }
    QList<QUrl> opened;

public Q_SLOTS:
    void open(const QUrl &url) { opened << url; }
};

// --- clipboard --------------------------------------------------------------------

TEST(CopyToClipboard, SetsTheClipboardMarksItSeenAndShowsTheToast)
{
    Window w;
    // Forgets earlier clipboard texts, so the answer of shouldProcess below depends on this copy
    // alone.
    corvane::ClipboardScan::resetState();
    // Filled beforehand to show that a copy leaves the primary selection as it was. The check is
    // skipped where the platform has none.
    QGuiApplication::clipboard()->setText(QStringLiteral("selection before"), QClipboard::Selection);
    corvane::copyToClipboard(w.page, QStringLiteral("cv1address"), QStringLiteral("Address copied"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(QClipboard::Clipboard), QStringLiteral("cv1address"));
    if (QGuiApplication::clipboard()->supportsSelection())
        EXPECT_EQ(QGuiApplication::clipboard()->text(QClipboard::Selection), QStringLiteral("selection before"));
    // The hint is reserved for secrets; an ordinary copy goes without it.
    EXPECT_FALSE(QGuiApplication::clipboard()->mimeData()->hasFormat(QStringLiteral("x-kde-passwordManagerHint")));
    // The scan remembers the trimmed text, so white space around it does
    // not make it new.
    EXPECT_FALSE(corvane::ClipboardScan::shouldProcess(QStringLiteral("  cv1address\n")));
    EXPECT_TRUE(w.toasts().contains(QStringLiteral("Address copied")));
}

TEST(CopyToClipboard, ASecretCarriesThePasswordManagerHint)
{
    Window w;
    // Clipboard managers that honour this KDE hint keep the text out of their history.
    corvane::copyToClipboard(w.page, QStringLiteral("seed words"), QStringLiteral("Copied"), {.secret = true});
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    ASSERT_TRUE(data);
    EXPECT_EQ(data->text(), QStringLiteral("seed words"));
    EXPECT_EQ(data->data(QStringLiteral("x-kde-passwordManagerHint")), QByteArray("secret"));
}

TEST(CopyToClipboard, WithoutAContextItStillCopies)
{
    Window w;
    // With no context there is no window to show a toast in. `w` exists only to prove that none
    // turns up in it.
    corvane::copyToClipboard(nullptr, QStringLiteral("plain"), QStringLiteral("Copied"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("plain"));
    EXPECT_TRUE(w.toasts().isEmpty());
}

// --- links ------------------------------------------------------------------------

TEST(OpenLinkExternally, OpensWhatHasASchemeAndRefusesTheRest)
{
    Window w;
    UrlSink sink;
    // Without a scheme this parses as a relative path, so it is refused before the desktop is
    // asked.
    corvane::openLinkExternally(w.page, QStringLiteral("corvane.app/terms"));
    EXPECT_TRUE(sink.opened.isEmpty());
    EXPECT_EQ(w.toasts(), QStringList{QStringLiteral("Couldn't open the link")});

    corvane::openLinkExternally(w.page, QStringLiteral("mailto:support@corvane.app?subject=Hi"));
    ASSERT_EQ(sink.opened.size(), 1);
    EXPECT_EQ(sink.opened[0].scheme(), QStringLiteral("mailto"));
    // Still the one toast from the refused link: a link that opens adds none.
    EXPECT_EQ(w.toasts().size(), 1);
}

// The desktop's opener refuses everything (xdg-open finds no program).
class RefusingDesktop {
public:
    RefusingDesktop()
    {
        // The opener holds `this`, so it must not stay installed longer than the object lives.
        corvane::setDesktopOpenerForTests([this](QUrl url) -> QCoro::Task<bool> {
            asked << url;
            co_return false;
        });
    }
    ~RefusingDesktop()
    {
        // Puts a forwarding opener in place, not an empty one, so that links reach
        // QDesktopServices again and with it the handlers of a UrlSink.
        corvane::setDesktopOpenerForTests(
            [](QUrl url) -> QCoro::Task<bool> { co_return QDesktopServices::openUrl(url); });
    }
    QList<QUrl> asked;
};

TEST(OpenLinkExternally, ALinkOrFolderTheDesktopCannotOpenIsTold)
{
    Window w;
    RefusingDesktop desktop;
    corvane::openLinkExternally(w.page, QStringLiteral("mailto:support@corvane.app?subject=Hi"));
    EXPECT_EQ(desktop.asked.size(), 1);
    EXPECT_EQ(w.toasts(), QStringList{QStringLiteral("Couldn't open the link")});

    // Label and target are equal, so no confirmation comes between and the refusal shows after a
    // single settle.
    std::optional<QCoro::Task<void>> opening(corvane::openMessageLink(
        w.page, QStringLiteral("https://example.org/a"), QStringLiteral("https://example.org/a")));
    Window::settle();
    EXPECT_EQ(desktop.asked.size(), 2);
    // The toasts add up within one window: one from the plain link, one from the message link.
    EXPECT_EQ(w.toasts().count(QStringLiteral("Couldn't open the link")), 2);

    QTemporaryDir dir;
    // Unlike the links, a reveal reports failure to its caller, as an exception.
    EXPECT_THROW(runSync(corvane::revealInFileManager(dir.path(), false)), platform::FileSystemException);
    EXPECT_EQ(desktop.asked.last(), QUrl::fromLocalFile(dir.path()));
}

struct LinkCase {
    const char *label;
    const char *target;
    // The one effect a link must have: launch opens it without asking, sheet shows a confirmation
    // with nothing opened yet, refuse shows a toast and opens nothing.
    enum { launch, sheet, refuse, address } outcome;
};

class MessageLinks : public ::testing::Test {
protected:
    // Starts the link and answers the toasts shown once the window has settled. A link that asks
    // first is still suspended at that point, so its task is kept in the fixture, where a test can
    // wait for it after clicking.
    QStringList runLink(Window &w, const QString &label, const QString &target)
    {
        auto opening = corvane::openMessageLink(w.page, label, target);
        task.emplace(std::move(opening));
        Window::settle();
        return w.toasts();
    }
    // The target the confirmation shows, without its invisible break and
    // direction marks; empty without a confirmation.
    static QString shownTarget(const Window &w)
    {
        auto *message = w.find<QLabel>(QStringLiteral("sheetMessage"));
        if (!message)
            return {};
        // Checked on each lookup, so that markup inside a link is shown as typed and cannot change
        // what the user reads.
        EXPECT_EQ(message->textFormat(), Qt::PlainText);
        QString shown = message->text();
        // A zero width space and the pair of directional isolates. They do not show on screen but
        // would make a comparison with the target fail.
        return shown.remove(QChar(0x200B)).remove(QChar(0x2066)).remove(QChar(0x2069));
    }
    std::optional<QCoro::Task<void>> task;
};

TEST_F(MessageLinks, FollowTheOnePolicy)
{
    // An empty label, or one equal to the target, opens at once, while a differing label asks. The
    // \xD0\xB0 is a Cyrillic letter that looks like a Latin a, and such a host asks even when the
    // label repeats it. The remaining schemes are refused, as is a cv: link that holds no valid
    // address.
    const LinkCase cases[] = {
        {"", "https://example.com/a?b=1", LinkCase::launch},
        {"https://example.com/a?b=1", "https://example.com/a?b=1", LinkCase::launch},
        {"", "mailto:anna@example.com", LinkCase::launch},
        {"my bank", "https://example.net/login", LinkCase::sheet},
        {"https://bank.example", "https://evil.example", LinkCase::sheet},
        {"", "https://\xD0\xB0pple.com", LinkCase::sheet},
        {"https://\xD0\xB0pple.com", "https://\xD0\xB0pple.com", LinkCase::sheet},
        {"", "file:///etc/passwd", LinkCase::refuse},
        {"", "javascript:alert(1)", LinkCase::refuse},
        {"", "data:text/html,hi", LinkCase::refuse},
        {"", "smb://server/share", LinkCase::refuse},
        {"", "weird:thing", LinkCase::refuse},
        {"", "example.com", LinkCase::refuse},
        {"", "cvshare:abc", LinkCase::refuse},
        {"", "cv://login?code=1", LinkCase::refuse},
        {"", "cv:notanaddress", LinkCase::refuse},
    };
    for (const LinkCase &c : cases) {
        SCOPED_TRACE(c.target);
        // New for each case, so the counts of toasts and opened links start at zero.
        Window w;
        UrlSink sink;
        vault_test::LogCapture log;
        const QStringList toasts = runLink(w, QString::fromUtf8(c.label), QString::fromUtf8(c.target));
        const bool sheetShown = w.find(QStringLiteral("confirmButton")) != nullptr;
        EXPECT_EQ(sheetShown, c.outcome == LinkCase::sheet);
        EXPECT_EQ(sink.opened.size(), c.outcome == LinkCase::launch ? 1 : 0);
        EXPECT_EQ(toasts.size(), c.outcome == LinkCase::refuse ? 1 : 0);
        // Holds for every outcome: a link from a message must not end up in the log, not even when
        // it is refused.
        EXPECT_FALSE(log.text().contains(QString::fromUtf8(c.target)));
    }
}

TEST_F(MessageLinks, ALabelStandingForAnotherTargetAsksFirst)
{
    for (const bool confirm : {true, false}) {
        Window w;
        UrlSink sink;
        // The %20 is there to show that the target is neither decoded for display nor changed
        // before it is opened.
        runLink(w, QStringLiteral("my bank"), QStringLiteral("https://example.net/login?x=%20y"));
        // The whole target, as it will be opened, in plain text.
        EXPECT_EQ(shownTarget(w), QStringLiteral("https://example.net/login?x=%20y"));
        EXPECT_EQ(w.find<QLabel>(QStringLiteral("sheetTitle"))->text(), QStringLiteral("Open this link?"));
        w.find<QAbstractButton>(confirm ? QStringLiteral("confirmButton") : QStringLiteral("cancelButton"))->click();
        // Either button ends the task, so once it is ready a link that was going to open has been
        // opened and the counts are final.
        ASSERT_TRUE(waitUntil([&] { return task->isReady(); }));
        if (confirm) {
            ASSERT_EQ(sink.opened.size(), 1);
            EXPECT_EQ(sink.opened[0], QUrl(QStringLiteral("https://example.net/login?x=%20y")));
        } else {
            EXPECT_TRUE(sink.opened.isEmpty());
        }
        EXPECT_TRUE(w.toasts().isEmpty());
    }
}

TEST_F(MessageLinks, AnInternationalHostShowsBothForms)
{
    {
        Window w;
        UrlSink sink;
        runLink(w, QStringLiteral("shop"), QStringLiteral("https://b\u00FCcher.de/x"));
        // Two lines: the host as written, then the ASCII form (Punycode) that name lookup uses.
        EXPECT_EQ(shownTarget(w), QStringLiteral("https://b\u00FCcher.de/x\nhttps://xn--bcher-kva.de/x"));
    }
    // A lookalike host that shows itself still asks, and names the host
    // it resolves to.
    Window w;
    UrlSink sink;
    runLink(w, QStringLiteral("https://\u0430pple.com"), QStringLiteral("https://\u0430pple.com"));
    // The second line gives the lookalike away: a host written with a Latin a would have no xn--
    // form.
    EXPECT_EQ(shownTarget(w), QStringLiteral("https://\u0430pple.com\nhttps://xn--pple-43d.com"));
    EXPECT_TRUE(sink.opened.isEmpty());
}

TEST_F(MessageLinks, AnAddressLinkGoesToTheProgramsOwnRoad)
{
    // The receiver is shared by the whole process, so it is reset before and after to keep this
    // test apart from the others.
    platform::LinkReceiver::resetInstance();
    QStringList received;
    auto subscription = platform::LinkReceiver::instance().subscribe([&](const QString &link) { received << link; });
    Window w;
    UrlSink sink;
    const QString address = QStringLiteral("cv1yfyjs50c4ghmj09l4ze2efm4t4583hmzmwzv8r6zugee06txqpasrqe94j");
    // The label differs from the target, which makes a web link ask first. An address link arrives
    // at the subscriber without a click.
    runLink(w, QStringLiteral("Anna"), QStringLiteral("cv:") + address);
    EXPECT_TRUE(sink.opened.isEmpty());
    EXPECT_TRUE(w.toasts().isEmpty());
    subscription.cancel();
    platform::LinkReceiver::resetInstance();
    EXPECT_EQ(received, QStringList{QStringLiteral("cv:") + address});
}

// --- reveal -----------------------------------------------------------------------

class Reveal : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Both tests depend on the session bus: one publishes a file manager on it, the other
        // looks up who is registered. Skipping in SetUp keeps the test body from running.
        if (!QDBusConnection::sessionBus().isConnected())
            GTEST_SKIP() << "no session bus";
        ASSERT_TRUE(dir.isValid());
    }
    QString touch(const QString &name)
    {
        const QString path = dir.filePath(name);
        vault_test::writeFile(path, "x");
        return path;
    }
    QTemporaryDir dir;
};

TEST_F(Reveal, HandsTheWholeFileUriToTheFileManager)
{
    shared_test::FileManagerStandIn manager;
    // Published before the first reveal, because without a registered file manager the folder is
    // opened through the URL handlers instead.
    ASSERT_TRUE(manager.publish());
    UrlSink sink;
    // Spaces, accented and right-to-left letters, and characters that a shell would act on. Each
    // name has to arrive as one unbroken URI.
    const QStringList names = {QStringLiteral("with space.cvf"), QStringLiteral("\u00E9t\u00E9 \u0627\u0644.cvf"),
                               QStringLiteral("a;rm -rf b"), QStringLiteral("$(touch pwned)")};
    for (const QString &name : names) {
        const QString path = touch(name);
        runSync(corvane::revealInFileManager(path, true));
        ASSERT_FALSE(manager.shown.isEmpty());
        // The expected URI is percent-encoded, so the first name ends in with%20space.cvf; the
        // next check decodes it back to the same path.
        EXPECT_EQ(manager.shown.last(), QStringList{QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded)});
        EXPECT_EQ(QUrl(manager.shown.last().at(0)).toLocalFile(), path);
    }
    EXPECT_TRUE(sink.opened.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("pwned"))));
}

TEST_F(Reveal, WithoutAFileManagerTheFolderOpensNeverTheFile)
{
    // A precondition of the test: on a desktop where a file manager already owns this name, the
    // fallback would not be reached.
    ASSERT_FALSE(QDBusConnection::sessionBus().interface()->isServiceRegistered(
        QStringLiteral("org.freedesktop.FileManager1")));
    UrlSink sink;
    const QString file = touch(QStringLiteral("report.pdf"));
    // A file to be selected, a file without selection and a folder all lead to the same folder.
    // Opening the file's own URL would start the program for its type.
    runSync(corvane::revealInFileManager(file, true));
    runSync(corvane::revealInFileManager(file, false));
    runSync(corvane::revealInFileManager(dir.path(), false));
    const QUrl folder = QUrl::fromLocalFile(QFileInfo(dir.path()).absoluteFilePath());
    EXPECT_EQ(sink.opened, (QList<QUrl>{folder, folder, folder}));
}

// --- share ------------------------------------------------------------------------

class FakeShare : public ShareService {
public:
    ShareResult result = ShareResult::shared;
    bool fail = false;
    int calls = 0;
    // Being a coroutine, it delivers its exceptions when the task is awaited, not at the call
    // itself.
    QCoro::Task<ShareResult> share(Request request) override
    {
        ++calls;
        // Comes before the preset failure, so invalid content raises an ArgumentError whatever the
        // test has set.
        validate(request.content);
        if (fail)
            throw platform::PlatformException(QStringLiteral("share"), QStringLiteral("sheet broke"));
        co_return result;
    }
};

class SystemShare : public vault_test::VaultTest {
protected:
    void SetUp() override
    {
        vault_test::VaultTest::SetUp();
        ShareService::setInstance(service);
        // Stands in for the app's gate around system panels. `depth` is 1 while a panel runs, and
        // the scope guard lowers it also when the panel throws. `panel` is taken by value, so it
        // lives in the coroutine's frame across suspensions.
        corvane::setDialogGate([this](std::function<QCoro::Task<void>()> panel) -> QCoro::Task<void> {
            ++depth;
            auto lower = qScopeGuard([this] { --depth; });
            co_await panel();
        });
    }
    void TearDown() override
    {
        // The gate refers to this fixture, so it is removed before the fixture goes away.
        corvane::setDialogGate({});
        ShareService::setInstance(nullptr);
        vault_test::VaultTest::TearDown();
    }
    // Starts a share and answers its result once it ends.
    std::optional<bool> *start()
    {
        // Captures nothing: the task and the target pointer are parameters, which live in the
        // coroutine's frame, so the coroutine can go on after this local lambda is gone.
        auto run = [](QCoro::Task<bool> t, std::optional<bool> *out) -> QCoro::Task<void> { *out = co_await std::move(t); };
        running.emplace(run(corvane::systemShare(nullptr, {.text = QStringLiteral("armor")}), &answer));
        return &answer;
    }
    std::shared_ptr<FakeShare> service = std::make_shared<FakeShare>();
    int depth = 0;
    // Empty while the share is still in progress.
    std::optional<bool> answer;
    std::optional<QCoro::Task<void>> running;
};

TEST_F(SystemShare, ADismissalAnswersFalseAtOnce)
{
    service->result = ShareResult::dismissed;
    start();
    // No event loop and no clock step in between, so a dismissal has to finish within the call. An
    // optional that is still empty would not equal false.
    EXPECT_EQ(answer, false);
    EXPECT_EQ(depth, 0);
}

TEST_F(SystemShare, ACompletedShareHoldsTheGateByTheRelockDelay)
{
    // Zero holds the gate for 2 s, both a delay of 60 s and never for 5 s.
    for (const qint64 relock : {0, 60, -1}) {
        SCOPED_TRACE(relock);
        corvane::AppFlags::setRelockSeconds(relock);
        // A share whose outcome the desktop does not tell counts as done: it is held just as long
        // and answers true.
        for (const ShareResult result : {ShareResult::shared, ShareResult::unknown}) {
            service->result = result;
            answer.reset();
            start();
            const int hold = relock == 0 ? 2000 : 5000;
            // One millisecond short of the limit, at 1999 or 4999 ms, the gate must still be up.
            clock.advance(std::chrono::milliseconds(hold - 1));
            // Gives a share that ended too early the chance to show it. Without this the check
            // could pass merely because its events had not run yet.
            testing_support::pumpEvents(20);
            EXPECT_FALSE(answer);
            EXPECT_EQ(depth, 1);
            clock.advance(std::chrono::milliseconds(1));
            // The last millisecond fires the timer; the rest of the coroutine may still need the
            // event loop.
            EXPECT_TRUE(waitUntil([&] { return answer.has_value(); }));
            EXPECT_EQ(answer, true);
            EXPECT_EQ(depth, 0);
        }
    }
}

TEST_F(SystemShare, AnErrorOfTheSheetReachesTheCallerWithTheGateDown)
{
    service->fail = true;
    // The exception passes through the gate on its way out, so this also checks that the guard
    // lowers it again.
    EXPECT_THROW(runSync(corvane::systemShare(nullptr, {.text = QStringLiteral("armor")})),
                 platform::PlatformException);
    EXPECT_EQ(depth, 0);
    service->fail = false;
    // An empty text counts as no content, just like a request with nothing in it.
    EXPECT_THROW(runSync(corvane::systemShare(nullptr, {.text = QString()})), platform::ArgumentError);
    EXPECT_THROW(runSync(corvane::systemShare(nullptr, {})), platform::ArgumentError);
    EXPECT_EQ(depth, 0);
}

} // namespace

#include "shared_actions_test.moc"
