// Method channels between the application side and the host side.
#include "platform/channels/method_channel.h"
#include "platform/core/errors.h"
#include "test_support.h"

#include <QDateTime>
#include <gtest/gtest.h>

using namespace platform;
using testing_support::runSync;

namespace {

// Two ends of one channel on a private messenger, so nothing registered here reaches the
// process-wide one. The messenger is declared first because both channels hold its address, and it
// is destroyed last.
class Channels : public ::testing::Test {
protected:
    Messenger messenger;
    MethodChannel appSide{QStringLiteral("test/echo"), Side::app, &messenger};
    MethodChannel hostSide{QStringLiteral("test/echo"), Side::host, &messenger};
};

TEST_F(Channels, RoundTripsEveryCodecTypeInBothDirections)
{
    hostSide.setMethodCallHandler([](MethodCall call) -> QCoro::Task<QVariant> {
        if (call.method == QStringLiteral("echo"))
            co_return call.arguments;
        // No co_return follows, so this call has to end the handler by throwing. The caller sees
        // it as a MissingPluginException.
        notImplemented(call);
    });
    // One value for each kind the codec carries. 1 << 40 does not fit into 32 bits, and the byte
    // array starts with a NUL, so its length is given and a cut at the NUL would show.
    const QVariantMap value{
        {QStringLiteral("null"), QVariant()},
        {QStringLiteral("bool"), true},
        {QStringLiteral("int"), 7},
        {QStringLiteral("big"), qint64(1) << 40},
        {QStringLiteral("double"), 2.5},
        {QStringLiteral("text"), QStringLiteral("héllo")},
        {QStringLiteral("bytes"), QByteArray("\x00\xff", 2)},
        {QStringLiteral("list"), QVariantList{1, QStringLiteral("two")}},
        {QStringLiteral("strings"), QStringList{QStringLiteral("a")}},
    };
    const QVariantMap back = runSync(appSide.invokeMethod(QStringLiteral("echo"), value)).toMap();
    EXPECT_FALSE(back.value(QStringLiteral("null")).isValid());
    EXPECT_EQ(back.value(QStringLiteral("bool")), QVariant(true));
    EXPECT_EQ(back.value(QStringLiteral("int")).typeId(), QMetaType::LongLong); // integers cross as 64-bit
    EXPECT_EQ(back.value(QStringLiteral("big")).toLongLong(), qint64(1) << 40);
    EXPECT_EQ(back.value(QStringLiteral("double")).toDouble(), 2.5);
    EXPECT_EQ(back.value(QStringLiteral("text")).toString(), QStringLiteral("héllo"));
    EXPECT_EQ(back.value(QStringLiteral("bytes")).toByteArray(), QByteArray("\x00\xff", 2));
    EXPECT_EQ(back.value(QStringLiteral("list")).toList().size(), 2);
    // A string list comes back as a general list, so the receiver must not test for QStringList.
    EXPECT_EQ(back.value(QStringLiteral("strings")).typeId(), QMetaType::QVariantList);

    // The host calls the application side just the same.
    bool appGotCall = false;
    // The application side has its own handler under the same channel name, next to the one set
    // for the host above.
    appSide.setMethodCallHandler([&](MethodCall call) -> QCoro::Task<QVariant> {
        appGotCall = call.method == QStringLiteral("onOpenFiles") && call.arguments.toList().isEmpty();
        co_return {};
    });
    // An empty co_return arrives as an invalid QVariant, the same as a null value.
    EXPECT_FALSE(runSync(hostSide.invokeMethod(QStringLiteral("onOpenFiles"), QVariantList{})).isValid());
    EXPECT_TRUE(appGotCall);
}

TEST_F(Channels, UnknownMethodsAndChannelsAreNotImplemented)
{
    hostSide.setMethodCallHandler([](MethodCall call) -> QCoro::Task<QVariant> {
        // Names match exactly: case and spacing count.
        if (call.method == QStringLiteral("known"))
            co_return true;
        notImplemented(call);
    });
    EXPECT_TRUE(runSync(appSide.invokeMethod(QStringLiteral("known"))).toBool());
    for (const char *name : {"Known", "known ", "other"})
        EXPECT_THROW(runSync(appSide.invokeMethod(QString::fromLatin1(name))), MissingPluginException) << name;

    // With no handler on the channel, the error must name the channel, so that a missing
    // registration can be found.
    const MethodChannel nobody(QStringLiteral("test/nobody"), Side::app, &messenger);
    try {
        runSync(nobody.invokeMethod(QStringLiteral("ping")));
        // FAIL() returns from the test and throws nothing, so the catch below cannot swallow it.
        FAIL();
    } catch (const MissingPluginException &e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("test/nobody")));
    }
    // A handler on the caller's own side does not answer its own calls.
    const MethodChannel ownSide(QStringLiteral("test/own"), Side::app, &messenger);
    // A call from the application side looks for a handler on the host side. This one is
    // registered on the application side, so the call finds none.
    ownSide.setMethodCallHandler([](MethodCall) -> QCoro::Task<QVariant> { co_return 1; });
    EXPECT_THROW(runSync(ownSide.invokeMethod(QStringLiteral("ping"))), MissingPluginException);
}

TEST_F(Channels, FailuresArriveAsPlatformExceptions)
{
    // Without a co_return this lambda is no coroutine: it throws during the call itself, before
    // there is a task. The channel must turn that into a failed call as well.
    hostSide.setMethodCallHandler([](MethodCall call) -> QCoro::Task<QVariant> {
        if (call.method == QStringLiteral("busy"))
            throw PlatformException(QStringLiteral("busy"), QStringLiteral("Camera window is already open"));
        throw StateError(QStringLiteral("broken"));
    });
    try {
        runSync(appSide.invokeMethod(QStringLiteral("busy")));
        FAIL();
    } catch (const PlatformException &e) {
        // A PlatformException crosses with its code and message unchanged. Any other platform
        // error, such as the StateError below, has no code of its own and arrives as "error" with
        // its message kept.
        EXPECT_EQ(e.code(), QStringLiteral("busy"));
        EXPECT_EQ(e.message(), QStringLiteral("Camera window is already open"));
    }
    try {
        runSync(appSide.invokeMethod(QStringLiteral("other")));
        FAIL();
    } catch (const PlatformException &e) {
        EXPECT_EQ(e.code(), QStringLiteral("error"));
        EXPECT_EQ(e.message(), QStringLiteral("broken"));
    }
}

TEST_F(Channels, OnlyCodecValuesCrossAndTheyAreCopies)
{
    EXPECT_THROW(encodeChannelValue(QDateTime::currentDateTime()), ArgumentError);
    // A list is checked down to its elements, so an unsuitable value cannot hide inside one.
    EXPECT_THROW(encodeChannelValue(QVariantList{QVariant::fromValue(QDateTime())}), ArgumentError);
    // The host side has no handler here, yet the error is about the argument: the value is checked
    // before a missing handler is reported.
    EXPECT_THROW(runSync(appSide.invokeMethod(QStringLiteral("x"), QDateTime::currentDateTime())), ArgumentError);

    QByteArray received;
    hostSide.setMethodCallHandler([&](MethodCall call) -> QCoro::Task<QVariant> {
        received = call.arguments.toByteArray();
        co_return {};
    });
    QByteArray sent("original");
    // The task is kept without waiting for it, so the handler has not run when the caller changes
    // its bytes.
    auto pending = appSide.invokeMethod(QStringLiteral("take"), sent);
    sent[0] = 'X'; // changing the caller's value after the call changes nothing
    runSync(std::move(pending));
    EXPECT_EQ(received, QByteArray("original"));
}

TEST_F(Channels, HandlersRunOnALaterTurnOfTheLoop)
{
    bool handled = false;
    hostSide.setMethodCallHandler([&](MethodCall) -> QCoro::Task<QVariant> {
        handled = true;
        co_return {};
    });
    auto pending = appSide.invokeMethod(QStringLiteral("x"));
    // The caller gets control back before the handler starts, so it can finish its own work first.
    // The handler runs once runSync below waits for the task.
    EXPECT_FALSE(handled);
    runSync(std::move(pending));
    EXPECT_TRUE(handled);
}

TEST(PluginRegistry, EachNameRegistersOnce)
{
    Messenger messenger;
    PluginRegistry registry(messenger);
    registry.registrarFor(QStringLiteral("APlugin"));
    // The second request for the same name throws and leaves the registry as it was, with one
    // entry.
    EXPECT_THROW(registry.registrarFor(QStringLiteral("APlugin")), StateError);
    EXPECT_EQ(registry.registeredNames(), QStringList{QStringLiteral("APlugin")});
}

} // namespace
