#include "app/ui/chat/conversation/chat_screen_send.h"

#include "platform/core/errors.h"
#include "test_support.h"

#include <QObject>
#include <gtest/gtest.h>
#include <qcoro6/qcoro/qcorotimer.h>

#include <chrono>
#include <functional>
#include <memory>

using corvane::ChatMessage;
using testing_support::runSync;

namespace {

using namespace std::chrono_literals;

class FakeSealer : public corvane::MessageSealer {
public:
    bool fail = false;
    int calls = 0;
    std::optional<QString> lastMeta;
    // Runs while the seal is in flight (after its first wait).
    std::function<void()> during;

    QCoro::Task<QString> seal(QString text, QString recipient, corvane::IdentityKeys, std::optional<QString> meta) override
    {
        ++calls;
        lastMeta = meta;
        co_await QCoro::sleepFor(2ms);
        if (during)
            during();
        if (fail)
            throw platform::ArgumentError(QStringLiteral("bad recipient"));
        co_return QStringLiteral("ARMOR(%1 for %2)").arg(text, recipient);
    }
};

class FakeStore : public corvane::OutgoingStore {
public:
    QList<ChatMessage> messages;
    bool failAdd = false;
    bool failMark = false;
    int edits = 0;

    QCoro::Task<ChatMessage> addOutgoing(QString armored, QString peer, QString text, bool handedOff) override
    {
        co_await QCoro::sleepFor(1ms);
        if (failAdd)
            throw platform::StateError(QStringLiteral("keychain locked"));
        ChatMessage m;
        m.id = QStringLiteral("m%1").arg(messages.size() + 1);
        m.outgoing = true;
        m.armored = armored;
        m.text = text;
        m.handedOff = handedOff;
        Q_UNUSED(peer);
        messages.append(m);
        co_return m;
    }
    QCoro::Task<void> editOutgoing(QString armored, QString id, QString, QString text) override
    {
        co_await QCoro::sleepFor(1ms);
        ++edits;
        for (ChatMessage &m : messages) {
            if (m.id == id) {
                m.armored = armored;
                m.text = text;
                m.handedOff = false;
                m.delivered = false;
            }
        }
    }
    QCoro::Task<void> markHandedOff(QString, QString id, bool delivered) override
    {
        co_await QCoro::sleepFor(1ms);
        if (failMark)
            throw platform::StateError(QStringLiteral("keychain write failed"));
        for (ChatMessage &m : messages) {
            if (m.id == id) {
                m.handedOff = true;
                m.delivered = delivered;
            }
        }
    }
};

class FakeCompanions : public corvane::CompanionNotifier {
public:
    bool live = false;
    QStringList offered;
    bool notifyOutgoing(const QString &armored, const QString &) override
    {
        offered << armored;
        return live;
    }
};

class FakeScreen : public corvane::SendSurface {
public:
    QString text;
    bool sending = false;
    std::optional<ChatMessage> edit;
    int busyShown = 0;
    int finished = 0;
    int cancelled = 0;
    QStringList errors;

    QString composerText() const override { return text; }
    bool isSending() const override { return sending; }
    void setSending(bool s) override
    {
        sending = s;
        busyShown += s ? 1 : 0;
    }
    std::optional<ChatMessage> editing() const override { return edit; }
    void cancelEdit() override
    {
        ++cancelled;
        edit.reset();
        text.clear();
    }
    void sendFinished() override
    {
        ++finished;
        text.clear();
        sending = false;
        edit.reset();
    }
    void showEncryptionError(const QString &errorText) override { errors << errorText; }
};

struct Fixture {
    FakeSealer sealer;
    FakeStore store;
    FakeCompanions companions;
    std::unique_ptr<FakeScreen> screen = std::make_unique<FakeScreen>();
    // The screen's life as the send sees it; dropping it stands for the
    // screen going away while the fake stays readable.
    std::unique_ptr<QObject> alive = std::make_unique<QObject>();

    corvane::SendServices services() { return {&sealer, &store, &companions}; }
    corvane::SendTarget target(bool notes) const
    {
        return {corvane::IdentityKeys({}, {}, {}, {}), notes ? QStringLiteral("cv1self") : QStringLiteral("cv1peer"), notes};
    }
    QCoro::Task<void> send(bool notes = false)
    {
        return corvane::sendComposerText(QPointer<QObject>(alive.get()), screen.get(), target(notes), services());
    }
};

ChatMessage storedMessage(const QString &text)
{
    ChatMessage m;
    m.id = QStringLiteral("m1");
    m.outgoing = true;
    m.text = text;
    m.armored = QStringLiteral("old armor");
    m.meta = QStringLiteral("{\"k\":1}");
    m.handedOff = true;
    m.delivered = true;
    return m;
}

struct SendCase {
    const char *name;
    bool notes = false;
    bool companionLive = false;
    bool editSame = false;
    bool editChanged = false;
    bool sealFails = false;
    bool storeFails = false;
    bool markFails = false;
    // Expected afterwards.
    int messages = 1;
    bool handedOff = false;
    bool delivered = false;
    int offered = 1;
    bool finished = true;
    bool sheet = false;
};

const SendCase kCases[] = {
    {.name = "notes: stored handed off, never delivered, companion still told", .notes = true, .companionLive = true,
     .handedOff = true},
    {.name = "live companion: handed off and delivered", .companionLive = true, .handedOff = true, .delivered = true},
    {.name = "no companion: not handed off"},
    {.name = "unchanged edit: nothing sealed or stored", .editSame = true, .handedOff = true, .delivered = true,
     .offered = 0, .finished = false},
    {.name = "changed edit: same id and meta, marks cleared, companions not told", .companionLive = true,
     .editChanged = true, .offered = 0},
    {.name = "sealing fails: sheet, text and edit stay", .sealFails = true, .messages = 0, .offered = 0,
     .finished = false, .sheet = true},
    {.name = "store fails: sheet, text stays", .storeFails = true, .messages = 0, .offered = 0, .finished = false,
     .sheet = true},
    {.name = "hand-off mark fails after the store: the send still succeeds", .companionLive = true, .markFails = true},
};

TEST(ChatSend, Table)
{
    for (const SendCase &c : kCases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        f.companions.live = c.companionLive;
        f.sealer.fail = c.sealFails;
        f.store.failAdd = c.storeFails;
        f.store.failMark = c.markFails;
        f.screen->text = QStringLiteral("  hello\n");
        if (c.editSame || c.editChanged) {
            f.store.messages << storedMessage(c.editSame ? QStringLiteral("hello") : QStringLiteral("helo"));
            f.screen->edit = f.store.messages.first();
        }
        runSync(f.send(c.notes));

        ASSERT_EQ(f.store.messages.size(), c.messages);
        if (c.messages) {
            const ChatMessage &m = f.store.messages.first();
            EXPECT_EQ(m.text, QStringLiteral("hello")); // trimmed
            EXPECT_EQ(m.handedOff, c.handedOff);
            EXPECT_EQ(m.delivered, c.delivered);
        }
        EXPECT_EQ(f.companions.offered.size(), c.offered);
        EXPECT_EQ(f.screen->finished, c.finished ? 1 : 0);
        EXPECT_FALSE(f.screen->sending);
        EXPECT_EQ(f.screen->errors.size(), c.sheet ? 1 : 0);
        if (c.sheet) {
            EXPECT_EQ(f.screen->text, QStringLiteral("  hello\n"));
            EXPECT_TRUE(f.screen->errors.first().contains(c.sealFails ? "bad recipient" : "keychain locked"));
        }
        if (c.editSame) {
            EXPECT_EQ(f.sealer.calls, 0);
            EXPECT_EQ(f.store.edits, 0);
            EXPECT_EQ(f.screen->cancelled, 1);
            EXPECT_FALSE(f.screen->edit);
            EXPECT_EQ(f.screen->busyShown, 0);
        }
        if (c.editChanged) {
            EXPECT_EQ(f.store.edits, 1);
            EXPECT_EQ(f.store.messages.first().id, QStringLiteral("m1"));
            EXPECT_EQ(f.sealer.lastMeta, QStringLiteral("{\"k\":1}"));
            EXPECT_FALSE(f.screen->edit);
        }
    }
}

TEST(ChatSend, AfterAFailedHandOffMarkASecondEnterStoresNothing)
{
    Fixture f;
    f.companions.live = true;
    f.store.failMark = true;
    f.screen->text = QStringLiteral("hello");
    runSync(f.send());
    ASSERT_EQ(f.store.messages.size(), 1);
    EXPECT_TRUE(f.screen->text.isEmpty());
    EXPECT_TRUE(f.screen->errors.isEmpty());
    runSync(f.send());
    EXPECT_EQ(f.store.messages.size(), 1);
    EXPECT_EQ(f.sealer.calls, 1);
}

TEST(ChatSend, EnterTwiceQuicklyStoresOneMessage)
{
    Fixture f;
    f.screen->text = QStringLiteral("hello");
    auto first = f.send();
    auto second = f.send();
    runSync(std::move(second));
    runSync(std::move(first));
    EXPECT_EQ(f.store.messages.size(), 1);
    EXPECT_EQ(f.sealer.calls, 1);
}

TEST(ChatSend, BlankTextSendsNothing)
{
    Fixture f;
    f.screen->text = QStringLiteral(" \n\t ");
    runSync(f.send());
    EXPECT_EQ(f.sealer.calls, 0);
    EXPECT_FALSE(corvane::canSendText(QStringLiteral(" \n "), false));
    EXPECT_FALSE(corvane::canSendText(QStringLiteral("a"), true));
    EXPECT_TRUE(corvane::canSendText(QStringLiteral(" a "), false));
}

TEST(ChatSend, AScreenClosedMidSendStoresTheMessageAndTouchesNothing)
{
    for (bool failing : {false, true}) {
        SCOPED_TRACE(failing ? "failing seal" : "good seal");
        Fixture f;
        f.sealer.fail = failing;
        f.screen->text = QStringLiteral("hello");
        f.sealer.during = [&f] { f.alive.reset(); };
        runSync(f.send());
        EXPECT_EQ(f.store.messages.size(), failing ? 0 : 1);
        // Busy was shown before the wait; nothing was touched after it.
        EXPECT_TRUE(f.screen->sending);
        EXPECT_EQ(f.screen->finished, 0);
        EXPECT_TRUE(f.screen->errors.isEmpty());
        EXPECT_EQ(f.screen->text, QStringLiteral("hello"));
    }
}

} // namespace
