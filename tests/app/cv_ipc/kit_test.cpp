// The small pieces of the transport kit: the activation record, the real
// home folder, and the mobile-only relay and import, which this platform's
// native side does not serve.

#include "app/cv_ipc/activation.h"
#include "app/cv_ipc/file_exchange.h"
#include "app/cv_ipc/mobile_channel.h"
#include "platform/channels/method_channel.h"
#include "platform/core/errors.h"
#include "test_support.h"

#include <QVariantMap>
#include <gtest/gtest.h>

using cv_ipc::CvClientActivation;
using platform::Json;
using testing_support::runSync;

namespace {

// One column serves both outcomes: the success branch compares the written record with it, the
// catch branch the exception's message. A case that should fail but parses is therefore still
// caught, because its record does not match the message.
TEST(CvClientActivation, ReadsPidAndPackageFromHello)
{
    // A null field counts as absent and is left out of the written record. The package text is
    // trimmed, and a fractional pid loses its fraction (42.9 becomes 42), while a pid given as
    // text is refused even when it holds digits.
    const struct {
        const char *params;
        const char *json; // the record written back, or the failure
    } cases[] = {
        {R"({})", R"({})"},
        {R"({"pid":42,"package":" com.example "})", R"({"pid":42,"package":"com.example"})"},
        {R"({"pid":42.9})", R"({"pid":42})"},
        {R"({"pid":null,"package":null})", R"({})"},
        {R"({"pid":"42"})", "parameter \"pid\" must be a number"},
        {R"({"pid":1e300})", "parameter \"pid\" is out of range"},
        {R"({"package":7})", "parameter \"package\" must be a text"},
    };
    for (const auto &c : cases) {
        try {
            const CvClientActivation activation = CvClientActivation::fromHello(Json::parse(c.params));
            EXPECT_EQ(activation.toJson().dump(), c.json) << c.params;
        } catch (const platform::FormatException &e) {
            EXPECT_EQ(e.message(), QString::fromUtf8(c.json)) << c.params;
        }
    }
}

TEST(CvIpcActivation, WithoutAPidNothingIsAskedAndOtherwiseTheNativeAnswerCounts)
{
    // This test has registered no handler yet, and its last assertion shows that asking without
    // one throws. A plain false here thus means the channel was never used.
    EXPECT_FALSE(runSync(cv_ipc::CvIpcActivation::activate({std::nullopt, QStringLiteral("com.example")})));
    platform::Messenger &messenger = platform::Messenger::instance();
    QVariant asked;
    platform::MethodChannel(QStringLiteral("cv_ipc"), platform::Side::host)
        .setMethodCallHandler([&](platform::MethodCall call) -> QCoro::Task<QVariant> {
            asked = call.arguments;
            co_return true;
        });
    EXPECT_TRUE(runSync(cv_ipc::CvIpcActivation::activate({42, std::nullopt})));
    EXPECT_EQ(asked.toMap().value(QStringLiteral("pid")).toLongLong(), 42);
    // The messenger is shared by the whole process and the handler refers to the local `asked`, so
    // it must be removed before the test returns. Removing it also sets up the last check: with
    // nobody answering, a record with a pid throws instead of giving false.
    messenger.setHandler(platform::Side::host, QStringLiteral("cv_ipc"), {});
    EXPECT_THROW(runSync(cv_ipc::CvIpcActivation::activate({42, std::nullopt})), platform::MissingPluginException);
}

TEST(CvIpcFileExchange, ImportsNothingOnThisPlatform)
{
    EXPECT_TRUE(cv_ipc::CvIpcFileExchange::isContentUri(QStringLiteral("content://media/1")));
    // The scheme counts only at the start of the text, not further along in a path.
    EXPECT_FALSE(cv_ipc::CvIpcFileExchange::isContentUri(QStringLiteral("/home/a/content://")));
    EXPECT_THROW(runSync(cv_ipc::CvIpcFileExchange::importFile(QStringLiteral("content://media/1"))),
                 platform::MissingPluginException);
}

TEST(CvIpcMobileChannel, RelaysNativeCallsByStream)
{
    QList<cv_ipc::CvIpcMobileEvent> server;
    QList<cv_ipc::CvIpcMobileEvent> client;
    auto &channel = cv_ipc::CvIpcMobileChannel::instance();
    // The slots write into local lists while the channel is a singleton that outlives them, hence
    // the explicit disconnects further down.
    const auto a = QObject::connect(&channel, &cv_ipc::CvIpcMobileChannel::serverEvent,
                                    [&](const cv_ipc::CvIpcMobileEvent &event) { server << event; });
    const auto b = QObject::connect(&channel, &cv_ipc::CvIpcMobileChannel::clientEvent,
                                    [&](const cv_ipc::CvIpcMobileEvent &event) { client << event; });
    // Invoking from the host side plays the part of the native code, so the calls arrive at the
    // handler of the app's own channel.
    const platform::MethodChannel native(QStringLiteral("cv_ipc"), platform::Side::host);
    runSync(native.invokeMethod(QStringLiteral("serverLine"),
                                QVariantMap{{QStringLiteral("connId"), 3}, {QStringLiteral("line"), QStringLiteral("x")}}));
    runSync(native.invokeMethod(QStringLiteral("clientDisconnected"), QVariantMap{}));
    // An unknown method returns an invalid QVariant and raises no event: both lists are later
    // found to hold exactly one entry.
    EXPECT_FALSE(runSync(native.invokeMethod(QStringLiteral("somethingElse"), QVariantMap{})).isValid());
    QObject::disconnect(a);
    QObject::disconnect(b);
    ASSERT_EQ(server.size(), 1);
    EXPECT_EQ(server[0].method, QStringLiteral("serverLine"));
    EXPECT_EQ(server[0].connId, 3);
    EXPECT_EQ(server[0].line, QStringLiteral("x"));
    ASSERT_EQ(client.size(), 1);
    // Empty arguments are no error: a missing connId reads as -1 and a missing line as no value,
    // which differs from an empty line.
    EXPECT_EQ(client[0].connId, -1);
    EXPECT_FALSE(client[0].line.has_value());
}

} // namespace
