/*
 * Checks the text form of the messages in both directions. Incoming lines go through
 * `CvIpcRequest::tryParse`, which gives either a full request or nothing, so a malformed line is
 * ignored and not reported as an error. Outgoing responses and events are compared character by
 * character with their encoded text, which pins down key order, escaping and which fields are left
 * out.
 */
#include "app/cv_ipc/protocol.h"

#include <gtest/gtest.h>

using cv_ipc::CvIpcError;
using cv_ipc::CvIpcEvent;
using cv_ipc::CvIpcRequest;
using cv_ipc::CvIpcResponse;
using platform::Json;

namespace {

TEST(CvIpcRequest, ParsesRequestsAndIgnoresEverythingElse)
{
    struct Case {
        const char *line;
        // When this is empty the method and params columns are not read.
        std::optional<qint64> id; // nothing: not a request
        const char *method;
        const char *params;
    };
    // The id has to be a JSON integer that fits qint64: 9223372036854775807 passes, one more does
    // not, and 1.0 is refused although its value is whole. The params are more forgiving, since
    // anything but an object turns into {}. The smallest id comes from numeric_limits because C++
    // applies the minus to a literal that would already be too large.
    const Case cases[] = {
        {R"({"id":7,"method":"status","params":{"a":1}})", 7, "status", R"({"a":1})"},
        {R"({"method":"status","id":-3,"extra":true})", -3, "status", "{}"},
        {R"({"id":1,"method":"m","params":[1,2]})", 1, "m", "{}"},
        {R"({"id":1,"method":"m","params":null})", 1, "m", "{}"},
        {R"({"id":1,"method":"m","params":"x"})", 1, "m", "{}"},
        {R"({"id":9223372036854775807,"method":"m"})", 9223372036854775807LL, "m", "{}"},
        {R"({"id":-9223372036854775808,"method":"m"})", std::numeric_limits<qint64>::min(), "m", "{}"},
        {R"({"id":9223372036854775808,"method":"m"})", std::nullopt, "", ""},
        {R"({"id":1.0,"method":"m"})", std::nullopt, "", ""},
        {R"({"id":"1","method":"m"})", std::nullopt, "", ""},
        {R"({"id":null,"method":"m"})", std::nullopt, "", ""},
        {R"({"method":"m"})", std::nullopt, "", ""},
        {R"({"id":1,"method":""})", std::nullopt, "", ""},
        {R"({"id":1,"method":5})", std::nullopt, "", ""},
        {R"({"id":1})", std::nullopt, "", ""},
        {R"([{"id":1,"method":"m"}])", std::nullopt, "", ""},
        {R"({"id":1,"method":"m"} x)", std::nullopt, "", ""},
        {"{\"id\":1,", std::nullopt, "", ""},
        {"", std::nullopt, "", ""},
        {"null", std::nullopt, "", ""},
    };
    for (const Case &c : cases) {
        const std::optional<CvIpcRequest> request = CvIpcRequest::tryParse(QString::fromUtf8(c.line));
        // This must stop the test on a mismatch, because the lines below read both optionals.
        ASSERT_EQ(request.has_value(), c.id.has_value()) << c.line;
        if (!request)
            continue;
        EXPECT_EQ(request->id, *c.id) << c.line;
        EXPECT_EQ(request->method, QString::fromUtf8(c.method)) << c.line;
        EXPECT_EQ(request->params, Json::parse(c.params)) << c.line;
    }
}

TEST(CvIpcRequest, LinesNestedDeeperThanTheBoundAreNotRequests)
{
    // Builds a request whose nesting is exactly `depth`, which must be at least 2: one level for
    // the request, one for params, and the rest as arrays. For example, nested(3) gives params
    // {"a":"","b":[],"c":0}. `inString` is pasted in unescaped, so a caller has to escape its own
    // quotes.
    const auto nested = [](int depth, const std::string &inString = {}) {
        std::string params = "{\"a\":\"" + inString + "\",\"b\":";
        params.append(size_t(depth - 2), '[');
        params.append(size_t(depth - 2), ']');
        params += ",\"c\":0}";
        return QString::fromStdString("{\"id\":1,\"method\":\"m\",\"params\":" + params + "}");
    };
    // Depth counts the request object itself, its params and the arrays.
    EXPECT_TRUE(CvIpcRequest::tryParse(nested(cv_ipc::kMaxRequestDepth)));
    EXPECT_FALSE(CvIpcRequest::tryParse(nested(cv_ipc::kMaxRequestDepth + 1)));
    // A recursive walk over a million levels could exhaust the stack, so this also shows that such
    // a line is turned away without a crash.
    EXPECT_FALSE(CvIpcRequest::tryParse(nested(1'000'000)));
    // Brackets inside texts, escaped quotes among them, are no nesting.
    EXPECT_TRUE(CvIpcRequest::tryParse(nested(3, std::string(1000, '[') + "\\\"" + std::string(1000, '{'))));
}

TEST(CvIpcMessages, WriteTheCompactWireForm)
{
    // A null result is written as an empty object, so a success always carries a result object
    // here.
    EXPECT_EQ(CvIpcResponse::success(7, nullptr).encode(), QStringLiteral(R"({"id":7,"result":{}})"));
    // Keys keep the order they were given in ("b" before "a"), and neither the slash nor the é is
    // escaped.
    EXPECT_EQ(CvIpcResponse::success(7, Json::parse(R"({"b":1,"a":"/é\n"})")).encode(),
              QStringLiteral("{\"id\":7,\"result\":{\"b\":1,\"a\":\"/é\\n\"}}"));
    EXPECT_EQ(CvIpcResponse::failure(8, QStringLiteral("bad_request"), QStringLiteral("unknown method x")).encode(),
              QStringLiteral(R"({"id":8,"error":{"code":"bad_request","message":"unknown method x"}})"));
    // Unlike a null result, a missing message is kept as an explicit null.
    EXPECT_EQ(CvIpcResponse::failure(9, QStringLiteral("internal"), std::nullopt).encode(),
              QStringLiteral(R"({"id":9,"error":{"code":"internal","message":null}})"));
    // An event without params leaves the key out altogether.
    EXPECT_EQ(CvIpcEvent{QStringLiteral("unlinked")}.encode(), QStringLiteral(R"({"event":"unlinked"})"));
    EXPECT_EQ((CvIpcEvent{QStringLiteral("who"), Json::parse(R"({"address":"cv1x"})")}.encode()),
              QStringLiteral(R"({"event":"who","params":{"address":"cv1x"}})"));
    EXPECT_EQ(CvIpcError(QStringLiteral("locked"), QStringLiteral("locked")).toString(),
              QStringLiteral("CvIpcError(locked): locked"));
}

} // namespace
