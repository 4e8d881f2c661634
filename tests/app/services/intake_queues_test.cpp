// The queues that hold what the host hands over until a screen can act on
// it, and the clipboard gate, against fake host handlers on the messenger's
// host side.
#include "app/services/clipboard_scan.h"
#include "app/services/deep_links.h"
#include "app/services/incoming_files.h"
#include "app/services/incoming_share.h"
#include "platform/channels/link_receiver.h"
#include "platform/channels/method_channel.h"
#include "platform/core/errors.h"
#include "test_support.h"

#include <gtest/gtest.h>

using corvane::ClipboardScan;
using corvane::DeepLinks;
using corvane::IncomingFiles;
using corvane::IncomingShare;
using platform::MethodCall;
using testing_support::runSync;

namespace {

// The channels whose handlers reset() removes on both sides; a channel used by a new test belongs
// here too, or its handler would reach into the next test.
const QStringList kChannels{IncomingFiles::kChannel, IncomingShare::kChannel, ClipboardScan::kChannel};

// A host handler answering one method with what `answer` gives (or throws),
// every other method as not implemented; counts the calls it answered.
struct FakeHost {
    // First member, so that `FakeHost{channel}` sets it and leaves the count at 0.
    QString channel;
    int calls = 0;

    // The handler keeps a pointer to this object, so the FakeHost must stay alive, and in place,
    // for as long as calls can reach its channel.
    void answer(const QString &method, std::function<QVariant()> reply)
    {
        platform::MethodChannel(channel, platform::Side::host)
            .setMethodCallHandler([this, method, reply](MethodCall call) -> QCoro::Task<QVariant> {
                if (call.method != method)
                    platform::notImplemented(call);
                ++calls;
                co_return reply();
            });
    }
    void fail(const QString &method)
    {
        // The return type is spelled out because a lambda that only throws would be deduced as
        // void and not fit the reply type. A failing call is still counted, since the count goes
        // up before the reply runs.
        answer(method, []() -> QVariant {
            throw platform::PlatformException(QStringLiteral("broken"), QStringLiteral("host failed"));
        });
    }
    // Calls the application side, as the host does.
    QVariant invoke(const QString &method, const QVariant &arguments = {})
    {
        return runSync(platform::MethodChannel(channel, platform::Side::host).invokeMethod(method, arguments));
    }
};

class IntakeQueuesTest : public ::testing::Test {
protected:
    void SetUp() override { reset(); }
    void TearDown() override { reset(); }
    // The services and the link receiver are singletons that keep queues and handlers from one
    // test to the next. Running this in TearDown as well drops the recorders, which point into the
    // fixture, before it is destroyed. `got` is not cleared here, so a test that resets midway
    // must do that itself.
    void reset()
    {
        IncomingFiles::resetInstance();
        IncomingShare::resetInstance();
        DeepLinks::resetInstance();
        platform::LinkReceiver::resetInstance();
        ClipboardScan::resetState();
        for (const QString &channel : kChannels) {
            platform::Messenger::instance().setHandler(platform::Side::host, channel, {});
            platform::Messenger::instance().setHandler(platform::Side::app, channel, {});
        }
    }
    // Lets calls started without waiting (polls) run to their end.
    static void settle() { testing_support::waitUntil([] { return false; }, 30); }

    // What the recorders received, in order of delivery; recorders set one after another all
    // append here.
    QStringList got;
    std::function<void(const QString &)> recorder()
    {
        return [this](const QString &item) { got.append(item); };
    }
};

// --- files ------------------------------------------------------------------------------

TEST_F(IntakeQueuesTest, PathsWaitInOrderUntilAHandlerIsSet)
{
    IncomingFiles &files = IncomingFiles::instance();
    // Entries are trimmed, and blank or null ones dropped: of these four, `/a.cvf` and `/b.cvb`
    // stay. The second seed adds to the queue and does not replace it.
    files.seed({QStringLiteral(" /a.cvf\n"), QStringLiteral("   "), QStringLiteral("/b.cvb"), QString()});
    files.seed({QStringLiteral("/c.cvf")});
    EXPECT_TRUE(got.isEmpty());
    files.setHandler(recorder());
    EXPECT_EQ(got, (QStringList{"/a.cvf", "/b.cvb", "/c.cvf"}));
    files.seed({QStringLiteral("/d.cvf")});
    EXPECT_EQ(got.size(), 4) << "straight to the handler, the queued ones not again";

    // An empty handler brings the waiting back: `/e.cvf` is held until the next handler is set.
    files.setHandler({});
    files.seed({QStringLiteral("/e.cvf")});
    EXPECT_EQ(got.size(), 4);
    files.setHandler(recorder());
    EXPECT_EQ(got.constLast(), QStringLiteral("/e.cvf"));
}

TEST_F(IntakeQueuesTest, InitAnswersTheHostAndPollsOnce)
{
    FakeHost host{IncomingFiles::kChannel};
    QStringList pending{QStringLiteral("/launch.cvf")};
    // Hands over the paths and empties the list in one step, as a host does that gives each file
    // once. Captured by reference, so the test can refill it later.
    host.answer(QStringLiteral("takePendingFiles"), [&] { return QVariant(std::exchange(pending, {})); });
    IncomingFiles &files = IncomingFiles::instance();
    files.setHandler(recorder());
    // Starts a poll without waiting for it, which is why settle() has to run before the checks.
    files.init();
    settle();
    EXPECT_EQ(host.calls, 1);
    EXPECT_EQ(got, QStringList{"/launch.cvf"});

    // The host's announcement carries nothing and means "ask me"; a list of
    // paths is taken as it stands; every call gets an empty answer.
    pending = {QStringLiteral("/opened.cvf")};
    EXPECT_FALSE(host.invoke(QStringLiteral("onOpenFiles"), QVariantList{}).isValid());
    settle();
    EXPECT_FALSE(host.invoke(QStringLiteral("onOpenFiles")).isValid());
    settle();
    EXPECT_FALSE(host.invoke(QStringLiteral("onOpenFiles"), QStringList{"/x.cvf", " ", "/y.cvf"}).isValid());
    // An unknown method with a stray argument is answered with an empty value too, not with an
    // error.
    EXPECT_FALSE(host.invoke(QStringLiteral("somethingElse"), 5).isValid());
    // One take by init and one for each of the two calls without paths, the second of which found
    // nothing. The list with paths was delivered without asking the host.
    EXPECT_EQ(host.calls, 3);
    EXPECT_EQ(got, (QStringList{"/launch.cvf", "/opened.cvf", "/x.cvf", "/y.cvf"}));
}

TEST_F(IntakeQueuesTest, PollTakesAMissingHostAsNothingAndPassesOtherFailuresOn)
{
    // The first two kinds are both a host that cannot answer and count as nothing pending; only a
    // host that answers with an error makes poll() throw.
    enum class Host { none, notImplemented, failing, null, list, text };
    struct Case {
        const char *what;
        Host host;
        bool fails;
        QStringList delivered;
    } cases[] = {
        {"no handler on the channel", Host::none, false, {}},
        {"the method not implemented", Host::notImplemented, false, {}},
        {"a failing host", Host::failing, true, {}},
        {"null", Host::null, false, {}},
        {"a list", Host::list, false, {"/p.cvf", "/q.cvf"}},
        {"not a list", Host::text, false, {}},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.what);
        // Removes the previous row's handler, which points to a FakeHost that no longer exists,
        // and the service with its queue.
        reset();
        got.clear();
        FakeHost host{IncomingFiles::kChannel};
        switch (test.host) {
        case Host::none:
            break;
        case Host::notImplemented:
            // The channel has a handler, but for another method, so the poll's own call ends as
            // not implemented.
            host.answer(QStringLiteral("otherMethod"), [] { return QVariant(); });
            break;
        case Host::failing:
            host.fail(QStringLiteral("takePendingFiles"));
            break;
        case Host::null:
            host.answer(QStringLiteral("takePendingFiles"), [] { return QVariant(); });
            break;
        case Host::list:
            // The empty entry in the middle must be skipped without ending the list.
            host.answer(QStringLiteral("takePendingFiles"),
                        [] { return QVariant(QStringList{"/p.cvf", "", "/q.cvf"}); });
            break;
        case Host::text:
            // A bare string is not taken as a list of one path, so nothing is delivered.
            host.answer(QStringLiteral("takePendingFiles"), [] { return QVariant(QStringLiteral("/p.cvf")); });
            break;
        }
        // Set before the poll so that paths arrive directly; runSync waits for the poll to end, so
        // no settle() is needed and its error surfaces here.
        IncomingFiles::instance().setHandler(recorder());
        if (test.fails)
            EXPECT_THROW(runSync(IncomingFiles::instance().poll()), platform::PlatformException);
        else
            EXPECT_NO_THROW(runSync(IncomingFiles::instance().poll()));
        EXPECT_EQ(got, test.delivered);
    }
}

// --- shared text ------------------------------------------------------------------------

TEST_F(IntakeQueuesTest, OnlyTheLatestSharedTextWaits)
{
    IncomingShare &share = IncomingShare::instance();
    share.init();
    FakeHost host{IncomingShare::kChannel};
    EXPECT_FALSE(host.invoke(QStringLiteral("onSharedText"), QStringLiteral(" first ")).isValid());
    // Replaces the waiting " first ", unlike the file queue, which keeps everything in order.
    EXPECT_FALSE(host.invoke(QStringLiteral("onSharedText"), QStringLiteral("second\n")).isValid());
    EXPECT_FALSE(host.invoke(QStringLiteral("onSharedText")).isValid());
    // A no-break space counts as white space when trimmed, so this text is blank. Neither it nor
    // the call without text before it may push out the waiting "second".
    EXPECT_FALSE(host.invoke(QStringLiteral("onSharedText"), QStringLiteral(" \u00a0 ")).isValid());
    share.setHandler(recorder());
    EXPECT_EQ(got, QStringList{"second"});
    EXPECT_FALSE(host.invoke(QStringLiteral("onSharedText"), QStringLiteral("third")).isValid());
    EXPECT_EQ(got, (QStringList{"second", "third"}));

    share.setHandler({});
    EXPECT_FALSE(host.invoke(QStringLiteral("onSharedText"), QStringLiteral("fourth")).isValid());
    share.setHandler(recorder());
    EXPECT_EQ(got.constLast(), QStringLiteral("fourth"));
}

TEST_F(IntakeQueuesTest, SharePollDeliversTextAndPassesFailuresOn)
{
    IncomingShare &share = IncomingShare::instance();
    share.setHandler(recorder());
    // The service is not initialised here: poll() works by itself, and a channel without a host
    // handler means nothing shared.
    EXPECT_NO_THROW(runSync(share.poll())) << "no host handler";
    FakeHost host{IncomingShare::kChannel};
    host.answer(QStringLiteral("takeSharedText"), [] { return QVariant(); });
    runSync(share.poll());
    EXPECT_TRUE(got.isEmpty());
    host.answer(QStringLiteral("takeSharedText"), [] { return QVariant(QStringLiteral("  shared  ")); });
    runSync(share.poll());
    EXPECT_EQ(got, QStringList{"shared"});
    host.fail(QStringLiteral("takeSharedText"));
    EXPECT_THROW(runSync(share.poll()), platform::PlatformException);
    // Still only "shared": the failed poll neither delivers again nor loses what came before.
    EXPECT_EQ(got.size(), 1);
}

// --- links ------------------------------------------------------------------------------

TEST_F(IntakeQueuesTest, LinksPushedBeforeInitReachTheFirstSubscriberInOrder)
{
    platform::LinkReceiver &receiver = platform::LinkReceiver::instance();
    receiver.push(QStringLiteral("cv:first"));
    receiver.push(QStringLiteral("cvshare:"));
    DeepLinks &links = DeepLinks::instance();
    // Set before init because DeepLinks itself holds only the latest link. With the two calls
    // swapped, "cvshare:" would replace "cv:first" before a handler could take it.
    links.setHandler(recorder());
    links.init();
    // The second call must not subscribe again, or "cv:later" would arrive twice and the count
    // below would be 4.
    links.init();
    EXPECT_EQ(got, (QStringList{"cv:first", "cvshare:"}));
    receiver.push(QStringLiteral("cv:later"));
    EXPECT_EQ(got.size(), 3) << "delivered once, though init ran twice";

    // A later subscriber sees only what comes after it; a cancelled one
    // nothing.
    QStringList second;
    // The links that waited went to the first subscriber, so this one starts empty. The
    // subscription is kept in a variable so that it can be cancelled below.
    auto subscription = receiver.subscribe([&](const QString &link) { second.append(link); });
    receiver.push(QStringLiteral("cv:both"));
    subscription.cancel();
    receiver.push(QStringLiteral("cv:last"));
    EXPECT_EQ(second, QStringList{"cv:both"});
    EXPECT_EQ(got, (QStringList{"cv:first", "cvshare:", "cv:later", "cv:both", "cv:last"}));
}

TEST_F(IntakeQueuesTest, OnlyTheLatestLinkWaitsForAHandler)
{
    DeepLinks &links = DeepLinks::instance();
    // Here init comes first, so the service takes both links while no handler is set, and "cv:two"
    // replaces "cv:one".
    links.init();
    platform::LinkReceiver::instance().push(QStringLiteral("cv:one"));
    platform::LinkReceiver::instance().push(QStringLiteral("cv:two"));
    links.setHandler(recorder());
    EXPECT_EQ(got, QStringList{"cv:two"});
    links.setHandler({});
    platform::LinkReceiver::instance().push(QStringLiteral("cv:three"));
    links.setHandler(recorder());
    EXPECT_EQ(got, (QStringList{"cv:two", "cv:three"}));
}

TEST_F(IntakeQueuesTest, ALinkPushedWhileOneIsHandledKeepsItsPlace)
{
    platform::LinkReceiver &receiver = platform::LinkReceiver::instance();
    receiver.push(QStringLiteral("a"));
    receiver.push(QStringLiteral("b"));
    // Subscribing delivers the waiting links within the call, so the push below happens while "b"
    // is still queued. Handing the new link over at once would give a, pushed, b; it has to go
    // behind "b".
    auto subscription = receiver.subscribe([&](const QString &link) {
        got.append(link);
        if (link == QStringLiteral("a"))
            receiver.push(QStringLiteral("pushed during a"));
    });
    EXPECT_EQ(got, (QStringList{"a", "b", "pushed during a"}));
}

// --- the clipboard gate -------------------------------------------------------------------

// The main shell's automatic scan over a clipboard that the test changes.
class ClipboardGateTest : public IntakeQueuesTest {
protected:
    // How the host answers a request for the change count. The last three leave the gate without a
    // usable count, and the tests expect the same behaviour from all of them.
    enum class Counts { reported, noHandler, failing, notAnInteger };

    void serve(Counts counts)
    {
        switch (counts) {
        case Counts::reported:
            host.answer(QStringLiteral("changeCount"), [this] { return QVariant(changeCount); });
            break;
        case Counts::noHandler:
            break;
        case Counts::failing:
            host.fail(QStringLiteral("changeCount"));
            break;
        case Counts::notAnInteger:
            // The right number, but sent as text, which must not be accepted as a count.
            host.answer(QStringLiteral("changeCount"), [this] { return QVariant(QString::number(changeCount)); });
            break;
        }
    }
    void userCopies(const QString &text)
    {
        clipboard = text;
        ++changeCount;
    }
    // Raises the count just as a user's copy does, so only markSeen tells the two apart.
    void programCopies(const QString &text)
    {
        userCopies(text);
        ClipboardScan::markSeen(text);
    }
    // Walks through the gate in the order its calls need. Blank text returns before the commit, so
    // that change stays pending. The commit comes before shouldProcess, so a refused text also
    // uses up its change and the next scan says "unchanged".
    QString scan()
    {
        if (!runSync(ClipboardScan::hasNewContent()))
            return QStringLiteral("unchanged");
        const QString text = clipboard.trimmed();
        if (text.isEmpty())
            return QStringLiteral("empty");
        ClipboardScan::commitChangeCount();
        return ClipboardScan::shouldProcess(text) ? QStringLiteral("offered") : QStringLiteral("refused");
    }

    // A member and not a local, so it still exists when TearDown removes the handler pointing to
    // it.
    FakeHost host{ClipboardScan::kChannel};
    QString clipboard;
    // Goes up with every copy, even of the same text, which is what lets the gate notice a
    // repeated copy. The handler reads it at the time of the call.
    qint64 changeCount = 100;
};

TEST_F(ClipboardGateTest, WithCountsEachChangeIsExaminedOnce)
{
    serve(Counts::reported);
    userCopies(QStringLiteral("ARMOR one"));
    EXPECT_EQ(scan(), "offered");
    EXPECT_EQ(scan(), "unchanged");
    // The spaces and line break around the text check that it is remembered trimmed, since scan()
    // compares the trimmed clipboard.
    programCopies(QStringLiteral(" ARMOR two\n"));
    EXPECT_EQ(scan(), "refused");
    EXPECT_EQ(scan(), "unchanged");
    userCopies(QStringLiteral("ARMOR two"));
    // Program's copy made the count 102 and was refused once; the user's copy makes it 103. The
    // refusal was used up with the first, so the same text is now offered.
    EXPECT_EQ(scan(), "offered") << "the user's own copy of the same text";
    // A clipboard without text leaves its change pending.
    userCopies(QString());
    EXPECT_EQ(scan(), "empty");
    // Still "empty" and not "unchanged", because the scan before returned without committing the
    // count.
    EXPECT_EQ(scan(), "empty");
    userCopies(QStringLiteral("ARMOR one"));
    EXPECT_EQ(scan(), "offered");
}

TEST_F(ClipboardGateTest, WithoutCountsTheRememberedTextDecides)
{
    for (Counts counts : {Counts::noHandler, Counts::failing, Counts::notAnInteger}) {
        SCOPED_TRACE(int(counts));
        // Forgets the text remembered in the round before and removes its host handler; the
        // clipboard and the count carry on, which does not matter as every round starts with a
        // copy.
        reset();
        serve(counts);
        userCopies(QStringLiteral("first"));
        EXPECT_EQ(scan(), "offered");
        // Without a count the scan cannot say "unchanged": it gets as far as the text each time,
        // and the remembered text is refused.
        EXPECT_EQ(scan(), "refused");
        EXPECT_EQ(scan(), "refused") << "for as long as the clipboard holds it";
        userCopies(QStringLiteral("second"));
        EXPECT_EQ(scan(), "offered");
        userCopies(QStringLiteral("first"));
        // Only the last text is remembered, so "first" is offered again once "second" has taken
        // its place.
        EXPECT_EQ(scan(), "offered");
        programCopies(QStringLiteral("mine"));
        EXPECT_EQ(scan(), "refused");
        // Unlike with counts, the refusal of a program's copy is not used up by one scan.
        EXPECT_EQ(scan(), "refused");
    }
}

TEST_F(ClipboardGateTest, MarkSeenAnswersTheTrimmedText)
{
    // The line separator and the no-break space are trimmed like ordinary spaces, and the caller
    // gets back the text in the form that is remembered.
    EXPECT_EQ(ClipboardScan::markSeen(QStringLiteral("\u2028 text \u00a0")), QStringLiteral("text"));
}

} // namespace
