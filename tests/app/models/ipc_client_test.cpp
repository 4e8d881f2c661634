/*
 * Pins the JSON form of a paired client, including the key order and the fallback for a missing
 * pairing time.
 */
#include "app/models/ipc_client.h"

#include "platform/core/errors.h"

#include <gtest/gtest.h>

using corvane::IpcClient;

namespace {

TEST(IpcClientTest, JsonKeysInWireOrder)
{
    // The members are given as app, name, token, time, but the token comes first in the JSON.
    const IpcClient client{QStringLiteral("com.example.talk"), QStringLiteral("Talk"),
                           QStringLiteral("tok-_="), QDateTime::fromMSecsSinceEpoch(1'700'000'000'123)};
    EXPECT_EQ(platform::jsonBytes(client.toJson()),
              QByteArray(R"({"token":"tok-_=","app":"com.example.talk","name":"Talk","pairedAt":1700000000123})"));
    EXPECT_EQ(IpcClient::fromJson(client.toJson()), client);
}

TEST(IpcClientTest, MissingOrNullPairedAtIsTheEpoch)
{
    for (const char *json : {R"({"token":"t","app":"a","name":"n"})", R"({"token":"t","app":"a","name":"n","pairedAt":null})"}) {
        const IpcClient client = IpcClient::fromJson(platform::parseJson(json));
        EXPECT_EQ(client.pairedAt.toMSecsSinceEpoch(), 0) << json;
        // The instant alone would not show the time spec, so that the fallback is local is checked
        // separately.
        EXPECT_EQ(client.pairedAt.timeSpec(), Qt::LocalTime);
    }
}

TEST(IpcClientTest, RejectsWrongTypes)
{
    // Unlike pairedAt, the three strings have no fallback. A pairing time that is present must be
    // an integer: text and fractions are refused.
    for (const char *json : {R"({"app":"a","name":"n"})", R"({"token":1,"app":"a","name":"n"})",
                             R"({"token":"t","app":null,"name":"n"})", R"({"token":"t","app":"a"})",
                             R"({"token":"t","app":"a","name":"n","pairedAt":"2024"})",
                             R"({"token":"t","app":"a","name":"n","pairedAt":1.5})"}) {
        EXPECT_THROW(IpcClient::fromJson(platform::parseJson(json)), platform::FormatException) << json;
    }
}

} // namespace
