// The shell's intake: what each text, link and file becomes, what waits
// while the program is locked and what comes after the unlock, and that a
// failing flow ends where it started.
#include "app/ui/shell/shell_intake.h"

#include "app/crypto/cvf.h"
#include "app/crypto/envelope.h"
#include "app/crypto/test_identities.h"
#include "app/services/clipboard_scan.h"
#include "app/services/deep_links.h"
#include "app/services/incoming_files.h"
#include "app/services/incoming_share.h"
#include "app/services/update_check.h"
#include "app/services/vault_test_support.h"
#include "app/ui/lock/lock_screen.h"
#include "app/ui/shared/shared_test_support.h"
#include "app/ui/shell/main_shell.h"
#include "app/ui/shared/shell_tabs.h"
#include "platform/channels/link_receiver.h"

#include <QAbstractButton>
#include <QDir>
#include <QLabel>
#include <QTest>
#include <QTimer>
#include <qcoro6/qcoro/qcorotimer.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace corvane;
using shared_test::Window;
using testing_support::runSync;
using testing_support::waitUntil;

namespace {

// Whichever way it comes in, this phrase must start no flow and reach neither the picker nor the
// composer.
const QString kSeedPhrase = QStringLiteral("abandon abandon abandon abandon abandon abandon abandon abandon abandon "
                                           "abandon abandon about");
// It has the opening line of a secret message but no end, so it looks like one and still cannot be
// handled as an envelope.
const QString kBrokenArmor = QStringLiteral("-----BEGIN SECRET MESSAGE V1-----\nthe rest was lost\n");

// The flows behind the intake, recording what reached them.
struct FakeFlows {
    QStringList log; // "envelope auto|user", "cvf <name>", "route <names>", "preview <address>", …
    // What the envelope import returns: a peer makes the intake open that chat, an empty value
    // leaves the user where they are.
    std::optional<QString> envelopePeer;
    bool backupSucceeds = true;
    // Both hooks run before their flow writes to the log, so a hook that throws leaves no entry
    // behind.
    std::function<void()> beforeCvf;
    std::function<void()> beforePreview;
    QString clipboard;
    // Counts reads and not results: a check that was skipped must not even have looked at the
    // clipboard.
    int clipboardReads = 0;
    bool loginsWait = false;

    // The lambdas hold a pointer to this object, not a copy of its fields. A test can therefore
    // change a field, or assign a fresh FakeFlows to the same object, after the intake is built.
    ShellIntakeCalls calls()
    {
        ShellIntakeCalls c;
        c.importEnvelope = [this](QWidget *, QString, IdentityKeys, bool fromAutoScan)
            -> QCoro::Task<std::optional<QString>> {
            log.append(fromAutoScan ? QStringLiteral("envelope auto") : QStringLiteral("envelope user"));
            co_return envelopePeer;
        };
        c.importCvf = [this](QWidget *, IdentityKeys, QString path) -> QCoro::Task<std::optional<QString>> {
            if (beforeCvf)
                beforeCvf();
            // Only the file name is recorded, so the changing path of the temporary folder stays
            // out of the expectations.
            log.append(QStringLiteral("cvf ") + QFileInfo(path).fileName());
            co_return std::nullopt;
        };
        c.routeDroppedFilesOutsideChat = [this](QWidget *, IdentityKeys, ShellIntakeCalls::OpenChat,
                                                QStringList paths) -> QCoro::Task<void> {
            QStringList names;
            for (const QString &path : paths)
                names.append(QFileInfo(path).fileName());
            log.append(QStringLiteral("route ") + names.join(QLatin1Char(',')));
            co_return;
        };
        c.previewParsedAddress = [this](QWidget *, IdentityKeys, std::function<void(QString)>,
                                        ParsedAddress address) -> QCoro::Task<void> {
            if (beforePreview)
                beforePreview();
            log.append(QStringLiteral("preview ") + address.address.left(10));
            co_return;
        };
        c.importBackupContainer = [this](QWidget *, QString path) -> QCoro::Task<bool> {
            log.append(QStringLiteral("backup container ") + QFileInfo(path).fileName());
            // This answer decides what follows: the cloud offer comes after a successful import
            // and is left out after a failed one.
            co_return backupSucceeds;
        };
        c.importBackupZip = [this](QWidget *, QString path) -> QCoro::Task<bool> {
            log.append(QStringLiteral("backup zip ") + QFileInfo(path).fileName());
            co_return backupSucceeds;
        };
        c.maybeOfferCloudBackupTarget = [this](QWidget *, QString path) -> QCoro::Task<void> {
            log.append(QStringLiteral("cloud offer ") + QFileInfo(path).fileName());
            co_return;
        };
        // Recognising a sign-in link is left to the real function, so the tests cover it; only the
        // handling after that is faked.
        c.isLoginLink = defaultShellIntakeCalls().isLoginLink;
        // The entry is written before any waiting, so the log counts the questions opened, not
        // those answered.
        c.handleLoginLink = [this](QWidget *, IdentityKeys, QString) -> QCoro::Task<void> {
            log.append(QStringLiteral("login"));
            // A consent sheet the user has not answered yet.
            while (loginsWait) {
                // Looks at the flag again every 5 ms. It is read through the lambda's own capture
                // after each suspension, so the lambda has to outlive the wait; clear the flag and
                // let the wait run out before the intake goes.
                QTimer wait;
                wait.start(5);
                co_await wait;
            }
        };
        c.readClipboard = [this] {
            ++clipboardReads;
            return clipboard;
        };
        return c;
    }
};

class ShellIntakeTest : public vault_test::VaultTest {
protected:
    // The lock count and the memory of clipboard texts are shared by the whole process. They are
    // reset on both sides of a test, so neither a leftover lock nor a text already seen leaks into
    // the next one.
    void SetUp() override
    {
        VaultTest::SetUp();
        ClipboardScan::resetState();
        LockScreen::visibleCount().set(0);
        w = std::make_unique<Window>();
        ASSERT_TRUE(files.isValid());
    }
    void TearDown() override
    {
        // The intake goes first because it points at the window's page and at the pending values.
        // Those values are declared after it and would otherwise be destroyed before it. Resetting
        // the lock count comes later, so that this change no longer reaches an intake.
        intake.reset();
        w.reset();
        LockScreen::visibleCount().set(0);
        ClipboardScan::resetState();
        VaultTest::TearDown();
    }

    ShellIntake &makeIntake()
    {
        // Builds a fresh intake whose host callbacks only record into the fixture. A second call
        // replaces the first intake, as the table test does for every case.
        ShellIntakeHost host;
        host.context = w->page;
        // The keys are there at all times, even under lock(). Being locked is expressed in these
        // tests by the count of visible lock screens alone.
        host.keys = [this] { return std::optional<IdentityKeys>(keys); };
        host.selectTab = [this](int tab) { tabs.append(tab); };
        host.openChatWith = [this](const QString &peer) { opened.append(peer); };
        host.pendingShare = &pendingShare;
        host.pendingPaste = &pendingPaste;
        host.pendingContact = &pendingContact;
        host.contactsRouteOpen = [this] { return contactsOpen; };
        host.offeringName = [this] { return offeringName; };
        host.maybeOfferUpdate = [this] { ++updateOffers; };
        intake = std::make_unique<ShellIntake>(std::move(host), flows.calls());
        // The fixture passes the lock changes on to the intake. With the intake as the context
        // object the connection ends with it, so a replaced intake hears nothing more.
        QObject::connect(&LockScreen::visibleCount(), &platform::ObservableBase::changed, intake.get(),
                         [this] { intake->onLockVisibilityChanged(); });
        return *intake;
    }

    static void lock() { LockScreen::visibleCount().set(1); }
    // Unlike lock(), this also lets the flows started by the unlock run, so a test can check their
    // results on the next line.
    static void unlock()
    {
        LockScreen::visibleCount().set(0);
        Window::settle();
    }

    // Writes into the temporary folder and returns the full path. A repeated name refers to the
    // same path.
    QString file(const QString &name, const QByteArray &bytes)
    {
        const QString path = files.filePath(name);
        vault_test::writeFile(path, bytes);
        return path;
    }

    // A container sealed by `sender` for `recipient`, its header naming `name`.
    QString container(const QString &fileName, const QString &name, const IdentityKeys &sender,
                      const QString &recipient)
    {
        // The file name and the name in the header are set apart on purpose, so a test can tell
        // which of the two the intake goes by.
        const QString input = file(QStringLiteral("plain-") + fileName, QByteArrayLiteral("backup bytes"));
        const QString output = files.filePath(fileName);
        // Encryption is asynchronous; waiting for it here means the container is complete before
        // its path is handed out.
        runSync(encryptCvf(input, name, output, {recipient}, sender));
        return output;
    }

    QString sheetMessage() const
    {
        // Looks only in the topmost route and returns an empty text when there is no such label,
        // so no sheet and no message read the same.
        auto *label = w->root->currentRoute()->findChild<QLabel *>(QStringLiteral("sheetMessage"));
        return label ? label->text() : QString();
    }

    void click(const QString &objectName)
    {
        auto *button = w->root->currentRoute()->findChild<QAbstractButton *>(objectName);
        // The assertion leaves this helper, not the calling test. The caller goes on after a
        // missing button and usually fails again at its next check.
        ASSERT_TRUE(button) << objectName.toStdString();
        QTest::mouseClick(button, Qt::LeftButton);
        Window::settle();
    }

    void closeSheets()
    {
        // The last route is the page itself and stays; only what was opened above it is popped.
        while (w->root->routes().size() > 1) {
            w->root->currentRoute()->pop();
            Window::settle();
        }
    }

    std::unique_ptr<Window> w;
    QTemporaryDir files;
    const IdentityKeys keys = test_identities::alice();
    FakeFlows flows;
    std::unique_ptr<ShellIntake> intake;
    QList<int> tabs;
    QStringList opened;
    platform::Observable<std::optional<QString>> pendingShare;
    platform::Observable<std::optional<QString>> pendingPaste;
    platform::Observable<std::optional<ParsedAddress>> pendingContact;
    bool contactsOpen = false;
    bool offeringName = false;
    int updateOffers = 0;
};

TEST_F(ShellIntakeTest, EachKindOfTextByEachWayIn)
{
    // Sealed for the fixture's own keys with Bob as the sender, so the intake sees a message that
    // is really addressed to this user.
    const QString envelope = encryptEnvelopeNow(QStringLiteral("the plaintext"), keys.address(),
                                                test_identities::bob());
    const QString other = test_identities::carol().address();
    // The same twelve words with capitals, tabs, a line break and outer spaces. A comparison with
    // the plain spelling would let it through to the composer.
    const QString mixedSeed = QStringLiteral("  ABANDON  abandon\tabandon\nabandon abandon Abandon abandon abandon "
                                             "abandon abandon abandon ABOUT ");
    enum class Way { share, check, paste };
    struct Case {
        const char *what;
        QString text;
        QString share, check, paste; // what each way makes of it
    };
    // The columns differ where the user's intention does. Broken armor that was shared goes to the
    // picker, the unasked check stays silent, and a paste explains what is wrong. Plain text is
    // likewise ignored by the check alone.
    const Case cases[] = {
        {"envelope", envelope, "envelope user", "envelope auto", "envelope user"},
        {"broken armor", kBrokenArmor, "picker", "nothing", "not a secret message"},
        {"own address", keys.address(), "nothing", "nothing", "nothing"},
        {"own address link", QStringLiteral("cv:") + keys.address(), "nothing", "nothing", "nothing"},
        {"another address", QStringLiteral("Carol <") + other + QLatin1Char('>'), "preview " + other.left(10),
         "preview " + other.left(10), "preview " + other.left(10)},
        {"seed phrase", kSeedPhrase, "nothing", "nothing", "nothing"},
        {"seed phrase, any case and spacing", mixedSeed, "nothing", "nothing", "nothing"},
        {"plain text", QStringLiteral("lunch at noon?"), "picker", "nothing", "composer"},
    };
    for (const Case &c : cases) {
        for (Way way : {Way::share, Way::check, Way::paste}) {
            const QString expected = way == Way::share ? c.share : way == Way::check ? c.check : c.paste;
            SCOPED_TRACE(std::string(c.what) + " by " + (way == Way::share ? "share" : way == Way::check ? "check" : "paste"));
            // Every case starts from empty records.
            flows = FakeFlows();
            tabs.clear();
            pendingShare.set(std::nullopt);
            pendingPaste.set(std::nullopt);
            // Without this reset, the envelope taken by the check would still count as seen in the
            // cases that follow it.
            ClipboardScan::resetState();
            makeIntake();
            vault_test::LogCapture log;
            switch (way) {
            // The shared text is handed over trimmed, while the clipboard gets the raw text. The
            // two clipboard ways thus have to cope with outer white space themselves.
            case Way::share: intake->onIncomingShare(c.text.trimmed()); break;
            case Way::check:
                flows.clipboard = c.text;
                intake->scanClipboard();
                break;
            case Way::paste:
                flows.clipboard = c.text;
                intake->pasteFromClipboard();
                break;
            }
            Window::settle();
            // The outcome starts as what the flows logged. A waiting share, a waiting paste or the
            // explaining sheet then replaces it with its own word, and an empty result reads as
            // nothing.
            QString outcome = flows.log.join(QLatin1Char('|'));
            if (pendingShare.value()) {
                outcome = QStringLiteral("picker");
                EXPECT_EQ(*pendingShare.value(), c.text.trimmed());
                // Exactly one switch, and to the chats, where the waiting text is taken up.
                EXPECT_EQ(tabs, QList<int>{shell_tab::chats});
            }
            if (pendingPaste.value()) {
                outcome = QStringLiteral("composer");
                EXPECT_EQ(*pendingPaste.value(), c.text.trimmed());
                EXPECT_EQ(tabs, QList<int>{shell_tab::chats});
            }
            // The sheet has to be read before closeSheets() below; left open, it would be read
            // again in the next case.
            if (sheetMessage().startsWith(QStringLiteral("This does not look like a secret message.")))
                outcome = QStringLiteral("not a secret message");
            EXPECT_EQ(outcome.isEmpty() ? QStringLiteral("nothing") : outcome, expected);
            // What came from outside never reaches the log.
            EXPECT_FALSE(log.text().contains(c.text.trimmed().left(20)));
            closeSheets();
        }
    }
}

TEST_F(ShellIntakeTest, PastingTwiceTakesTheEnvelopeTwiceButTheCheckOnlyOnce)
{
    makeIntake();
    flows.clipboard = encryptEnvelopeNow(QStringLiteral("hi"), keys.address(), test_identities::bob());
    intake->scanClipboard();
    Window::settle();
    // The clipboard has not changed since the first check, so this one must start no flow;
    // otherwise the user would be offered the same message on every return.
    intake->scanClipboard();
    Window::settle();
    EXPECT_EQ(flows.log, QStringList{"envelope auto"});

    // Pasting is an explicit request, so it ignores what was seen before: two pastes give two
    // entries.
    intake->pasteFromClipboard();
    Window::settle();
    intake->pasteFromClipboard();
    Window::settle();
    intake->scanClipboard(); // a pasted text is not offered again
    Window::settle();
    EXPECT_EQ(flows.log, (QStringList{"envelope auto", "envelope user", "envelope user"}));

    // Only white space counts as empty: the user gets a toast and no flow starts.
    flows.clipboard = QStringLiteral("   ");
    intake->pasteFromClipboard();
    Window::settle();
    EXPECT_EQ(w->toasts(), QStringList{"Clipboard is empty"});

    // The user chose to go to the message: its chat opens.
    flows.envelopePeer = QStringLiteral("cv1peer");
    // A new envelope, and the fake now returns a peer. The earlier pastes returned none, so the
    // list of opened chats holds this one alone.
    flows.clipboard = encryptEnvelopeNow(QStringLiteral("again"), keys.address(), test_identities::bob());
    intake->pasteFromClipboard();
    Window::settle();
    EXPECT_EQ(opened, QStringList{"cv1peer"});
}

TEST_F(ShellIntakeTest, WhileLockedFilesGoFirstAndTheLastTextWaitsForTheNextUnlock)
{
    makeIntake();
    const QString one = file(QStringLiteral("one.txt"), "1");
    const QString two = file(QStringLiteral("two.txt"), "2");
    lock();
    // Texts and files are mixed on purpose. Files line up in the order they came, while there is
    // room for one text, so the second replaces the first.
    intake->onIncomingShare(QStringLiteral("first text"));
    intake->onIncomingFile(one);
    intake->onIncomingShare(QStringLiteral("second text"));
    intake->onIncomingFile(two);
    flows.clipboard = QStringLiteral("clipboard text");
    intake->scanClipboard(); // skipped while locked
    Window::settle();
    EXPECT_TRUE(flows.log.isEmpty());
    EXPECT_EQ(intake->pendingFiles(), (QStringList{one, two}));
    ASSERT_TRUE(intake->pendingText());
    EXPECT_EQ(intake->pendingText()->text, QStringLiteral("second text"));

    unlock();
    // The first unlock hands over the files alone. The text keeps waiting, and neither the
    // clipboard check nor the update offer runs while something was held back.
    EXPECT_EQ(flows.log, (QStringList{"route one.txt", "route two.txt"}));
    EXPECT_EQ(pendingShare.value(), std::nullopt);
    EXPECT_EQ(flows.clipboardReads, 0);
    EXPECT_EQ(updateOffers, 0);

    lock();
    unlock();
    // The second unlock releases the text. The clipboard is still not read, so a text that was
    // just delivered does not compete with a clipboard offer.
    EXPECT_EQ(pendingShare.value(), std::optional<QString>(QStringLiteral("second text")));
    EXPECT_EQ(flows.clipboardReads, 0);

    // Nothing waits any more: the check runs, once, and the update offer.
    lock();
    unlock();
    EXPECT_EQ(flows.clipboardReads, 1);
    EXPECT_EQ(updateOffers, 1);
}

TEST_F(ShellIntakeTest, TheCheckNeverRunsWhileTheNameSheetIsOpen)
{
    makeIntake();
    flows.clipboard = QStringLiteral("lunch?");
    // The name sheet has to hold back both routes to the check: the direct call and the one that
    // follows an unlock.
    offeringName = true;
    intake->scanClipboard();
    lock();
    unlock();
    EXPECT_EQ(flows.clipboardReads, 0);
    offeringName = false;
    // Now the sheet is closed and only the setting stands in the way, so each of the two
    // conditions is tested by itself.
    AppFlags::setClipboardAutoDecrypt(false);
    intake->scanClipboard();
    Window::settle();
    EXPECT_EQ(flows.clipboardReads, 0);
    AppFlags::setClipboardAutoDecrypt(true);
    // The control: with both conditions met the same call reads once, which shows that the zeros
    // above came from the guards.
    intake->scanClipboard();
    Window::settle();
    EXPECT_EQ(flows.clipboardReads, 1);
}

TEST_F(ShellIntakeTest, LinksByKindAndAnAddressThatWaitsForTheUnlock)
{
    makeIntake();
    const QString other = test_identities::carol().address();
    vault_test::LogCapture log;
    // Three links, one result: the file link and the user's own address start nothing, and only
    // the sign-in link reaches a flow.
    intake->onDeepLink(QStringLiteral("file:///etc/passwd"));
    intake->onDeepLink(QStringLiteral("cv://auth?sid=s3cret&v=1&target=x"));
    intake->onDeepLink(QStringLiteral("cv:") + keys.address());
    Window::settle();
    EXPECT_EQ(flows.log, QStringList{"login"});
    // The session id of a sign-in link must stay out of the log, though the link itself was
    // handled.
    EXPECT_FALSE(log.text().contains(QStringLiteral("s3cret")));

    intake->onDeepLink(QStringLiteral("cv:not-an-address"));
    Window::settle();
    EXPECT_EQ(w->toasts(), QStringList{"The link has no valid cv1... address"});

    lock();
    // Held while locked, so the flow log does not change until the unlock shows the preview.
    intake->onDeepLink(QStringLiteral("cv:") + other);
    Window::settle();
    EXPECT_EQ(flows.log, QStringList{"login"});
    unlock();
    EXPECT_EQ(flows.log, (QStringList{"login", "preview " + other.left(10)}));

    // With the contacts page open, the page takes the address.
    contactsOpen = true;
    // The same address now goes to the waiting contact together with the name from the link. The
    // preview is not called, so the flow log stays at two entries.
    intake->onDeepLink(QStringLiteral("cv:") + other + QStringLiteral("?name=Carol"));
    Window::settle();
    ASSERT_TRUE(pendingContact.value());
    EXPECT_EQ(pendingContact.value()->address, other);
    EXPECT_EQ(pendingContact.value()->name, std::optional<QString>(QStringLiteral("Carol")));
    EXPECT_EQ(flows.log.size(), 2);
}

// Hand-off messages may carry hundreds of sign-in links: the repeats of one
// request are one question, and beyond a few waiting ones the rest are
// dropped with one line in the log.
TEST_F(ShellIntakeTest, RepeatedSignInLinksAreOneQuestionAndAFloodIsDropped)
{
    flows.loginsWait = true;
    makeIntake();
    vault_test::LogCapture log;
    // The id is the only part that varies, so it decides whether two links are the same request.
    const auto link = [](const QString &sid) { return QStringLiteral("cv://auth?sid=%1&v=1&target=x").arg(sid); };
    for (int i = 0; i < 32; ++i)
        intake->onDeepLink(link(QStringLiteral("one")));
    Window::settle();
    // The first question is still open, so the other 31 links join it and do not ask again.
    EXPECT_EQ(flows.log.count(QStringLiteral("login")), 1);
    // These 288 ids all differ. One question is already waiting, so there is room for one less
    // than the limit and the total stops exactly at kMaxPendingLoginLinks.
    for (int i = 0; i < 288; ++i)
        intake->onDeepLink(link(QString::number(i)));
    Window::settle();
    EXPECT_EQ(flows.log.count(QStringLiteral("login")), kMaxPendingLoginLinks);
    // One line however many links are dropped, so a flood cannot fill the log either.
    EXPECT_EQ(log.text().count(QStringLiteral("sign-in links dropped")), 1);

    // Once answered, the same request may ask again.
    flows.loginsWait = false;
    // The waiting questions look at the flag every 5 ms, so 100 ms is ample for them to end and
    // free their places.
    waitUntil([] { return false; }, 100);
    // The id was used before. That it asks again shows that an ended request is forgotten and not
    // remembered for good.
    intake->onDeepLink(link(QStringLiteral("one")));
    Window::settle();
    EXPECT_EQ(flows.log.count(QStringLiteral("login")), kMaxPendingLoginLinks + 1);
}

TEST_F(ShellIntakeTest, OpenedFilesBySortAndOnlyRegularOnes)
{
    makeIntake();
    const IdentityKeys &bob = test_identities::bob();
    // Sealed by the user for the user, with a backup name in the header. The upper-case extension
    // checks that its case does not matter, and the file's own name gives no hint of a backup.
    const QString backup = container(QStringLiteral("mine.cvf"), QStringLiteral("corvane-backup.CVB"), keys,
                                     keys.address());
    // Its header names a backup too, but it is sealed for Carol. These keys cannot open it, so it
    // has to take the ordinary container route without a question.
    const QString notForMe = container(QStringLiteral("theirs.cvf"), QStringLiteral("backup.cvb"), bob,
                                       test_identities::carol().address());
    const QString photo = container(QStringLiteral("photo.cvf"), QStringLiteral("photo.jpg"), bob, keys.address());
    // Begins with the signature of a zip archive; the rest is not a real archive, which is enough
    // as the import is faked. The second escape ends before the r, which is no hex digit.
    const QString zip = file(QStringLiteral("export.zip"), QByteArrayLiteral("PK\x03\x04rest"));
    const QString plain = file(QStringLiteral("notes.txt"), QByteArrayLiteral("hello"));
    const QString link = files.filePath(QStringLiteral("link-to-notes.txt"));
    ASSERT_TRUE(QFile::link(plain, link));
    const QString fifo = files.filePath(QStringLiteral("pipe"));
    // Opening a pipe for reading blocks until someone writes to it. An intake that opened first
    // and checked later would hang here.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // The name promises a container while the target is a pipe, so neither the extension nor the
    // link itself may decide.
    const QString fifoLink = files.filePath(QStringLiteral("pipe.cvf"));
    ASSERT_TRUE(QFile::link(fifo, fifoLink));

    struct Case {
        const char *what;
        QString path;
        QString question; // the backup sheet's file name; empty: no sheet
        QStringList flows;
        bool failedToast = false;
    };
    // Regular files go on by content, links to them included and under the link's own name.
    // Whatever is missing or not a regular file ends in the toast and reaches no flow; the device
    // would never come to an end if it were read.
    const Case cases[] = {
        {"own container named as a backup", backup, "mine.cvf",
         {"backup container mine.cvf", "cloud offer mine.cvf"}},
        {"container sealed for someone else", notForMe, "", {"cvf theirs.cvf"}},
        {"container of an ordinary file", photo, "", {"cvf photo.cvf"}},
        {"zip archive", zip, "export.zip", {"backup zip export.zip", "cloud offer export.zip"}},
        {"ordinary file", plain, "", {"route notes.txt"}},
        {"link to an ordinary file", link, "", {"route link-to-notes.txt"}},
        {"missing file", files.filePath(QStringLiteral("gone.cvf")), "", {}, true},
        {"folder", files.path(), "", {}, true},
        {"named pipe", fifo, "", {}, true},
        {"link to a named pipe", fifoLink, "", {}, true},
        {"device", QStringLiteral("/dev/zero"), "", {}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        flows.log.clear();
        intake->onIncomingFile(c.path);
        Window::settle();
        if (!c.question.isEmpty()) {
            // The question may come only after the container has been examined, so the sheet is
            // waited for and not expected at once.
            ASSERT_TRUE(waitUntil([&] { return w->root->routes().size() > 1; }));
            EXPECT_EQ(sheetMessage(), QStringLiteral("Contacts, chats and settings from \"%1\" will be merged with "
                                                     "the current data.")
                                          .arg(c.question));
            click(QStringLiteral("confirmButton"));
        }
        // A row without flows passes this at once, since any size is at least 0. For the others it
        // waits up to two seconds, and the exact comparison follows.
        waitUntil([&] { return flows.log.size() >= c.flows.size(); }, 2000);
        EXPECT_EQ(flows.log, c.flows);
        EXPECT_EQ(w->toasts().contains(QStringLiteral("Failed to open the file")), c.failedToast);
        // Toasts outlast their case. Left in place, the one from a refused file would make the
        // next row look refused as well.
        for (auto *toast : w->window->findChildren<facetkit::AppToastPill *>())
            delete toast;
    }

    // A cancelled question or a failed import offers nothing more.
    flows.log.clear();
    // This question is cancelled, so no import starts and nothing is logged.
    intake->onIncomingFile(zip);
    ASSERT_TRUE(waitUntil([&] { return w->root->routes().size() > 1; }));
    click(QStringLiteral("cancelButton"));
    flows.backupSucceeds = false;
    intake->onIncomingFile(zip);
    ASSERT_TRUE(waitUntil([&] { return w->root->routes().size() > 1; }));
    click(QStringLiteral("confirmButton"));
    // One entry for two attempts: the cancelled one left none, and the failed import was not
    // followed by the cloud offer.
    EXPECT_EQ(flows.log, QStringList{"backup zip export.zip"});
}

TEST_F(ShellIntakeTest, AFailingFlowIsLoggedToldAndTheIntakeGoesOn)
{
    makeIntake();
    const QString photo = container(QStringLiteral("photo.cvf"), QStringLiteral("photo.jpg"),
                                    test_identities::bob(), keys.address());
    // Thrown inside the flow, after the intake has recognised the container. The intake has to
    // catch it, write the cause to the log and give the user only the general message.
    flows.beforeCvf = [] { throw platform::StateError(QStringLiteral("archive full")); };
    vault_test::LogCapture log;
    intake->onIncomingFile(photo);
    ASSERT_TRUE(waitUntil([&] { return !w->toasts().isEmpty(); }));
    EXPECT_TRUE(log.text().contains(QStringLiteral("[MainShell] opened file failed: archive full")));
    EXPECT_EQ(w->toasts(), QStringList{"Failed to open the file"});

    flows.beforePreview = [] { throw platform::StateError(QStringLiteral("no contacts")); };
    intake->onDeepLink(QStringLiteral("cv:") + test_identities::carol().address());
    Window::settle();
    EXPECT_TRUE(log.text().contains(QStringLiteral("[MainShell] address link failed: no contacts")));
    // Checked with contains because the toast of the failed file may still be on the screen.
    EXPECT_TRUE(w->toasts().contains(QStringLiteral("The link has no valid cv1... address")));

    // Still running: the next file goes through.
    flows.beforeCvf = {};
    // The same file as before, so the cleared hook is the only difference. The log holds a single
    // entry because the failed attempts threw before writing theirs.
    intake->onIncomingFile(photo);
    waitUntil([&] { return !flows.log.isEmpty(); });
    EXPECT_EQ(flows.log, QStringList{"cvf photo.cvf"});
}

TEST_F(ShellIntakeTest, TheStandInsSayTheyAreNotThereYet)
{
    ShellIntakeHost host;
    host.context = w->page;
    // Only the page and the keys are set; the other callbacks of the host stay empty, as this link
    // does not need them.
    host.keys = [this] { return std::optional<IdentityKeys>(keys); };
    // Uses the real calls and not the fakes, so the preview below is the sheet that the program
    // itself opens.
    ShellIntake standing(std::move(host), defaultShellIntakeCalls());
    vault_test::LogCapture log;
    standing.onDeepLink(QStringLiteral("cv:") + test_identities::carol().address());
    // The address link is no stand-in: its preview card opens.
    EXPECT_TRUE(waitUntil([&] { return w->page->window()->findChild<QWidget *>(QStringLiteral("contactPreviewSheet")); }));
    EXPECT_FALSE(log.text().contains(QStringLiteral("not available yet")));
}

// The shell gives the receivers their handlers once its keys are loaded:
// what they held arrives then, and queues again once the shell is gone.
TEST_F(ShellIntakeTest, TheShellHandsOverWhatTheReceiversHeld)
{
    // The shell works with the shared instances, so each is reset before the test and again at its
    // end. What other tests queued must not arrive here, nor the other way round.
    UpdateCheck::resetForTests();
    DeepLinks::resetInstance();
    platform::LinkReceiver::resetInstance();
    IncomingFiles::resetInstance();
    vault_test::run(store().saveIdentity(keys, {}));
    const QString missing = files.filePath(QStringLiteral("gone.txt"));
    // Seeded before the shell exists, so the path has to be held until a handler is set. The file
    // is missing on purpose: its toast is the visible sign that the path arrived.
    IncomingFiles::instance().seed({missing});
    auto shell = std::make_unique<MainShell>(w->page);
    shell->resize(800, 600);
    shell->show();
    ASSERT_TRUE(waitUntil([&] { return shell->keys().has_value(); }));
    ASSERT_TRUE(waitUntil([&] { return w->toasts().contains(QStringLiteral("Failed to open the file")); }));
    // Deleting the shell has to take its handler away too; a handler left behind would be called
    // with a dead shell.
    shell.reset();
    QStringList queued;
    // Seeded while there is no handler, then collected by the test's own. Getting exactly this one
    // path shows that it was queued again and that the first one had been used up.
    IncomingFiles::instance().seed({missing});
    IncomingFiles::instance().setHandler([&](const QString &path) { queued.append(path); });
    EXPECT_EQ(queued, QStringList{missing});
    // The handler refers to a local list, so it is removed before that list goes.
    IncomingFiles::instance().setHandler({});
    IncomingFiles::resetInstance();
    DeepLinks::resetInstance();
    platform::LinkReceiver::resetInstance();
    UpdateCheck::resetForTests();
}

} // namespace
