/*
 * Feeds byte chunks to the line splitter and checks the lines and the failure that come out, then
 * checks the bytes written for an outgoing line. A splitter keeps state between reads, so `feed`
 * is called once per read in arrival order and `finish` once at the end of the stream. Completed
 * lines are appended to a list the caller owns. A failure is final for that splitter, yet lines
 * delivered before it stay in the list.
 */
#include "app/cv_ipc/line_stream.h"

#include <gtest/gtest.h>

using cv_ipc::LineSplitter;
using Failure = cv_ipc::LineSplitter::Failure;

namespace {

struct SplitCase {
    const char *name;
    // Each element is one call to `feed`, so the borders between elements are part of the case.
    std::vector<QByteArray> reads;
    QStringList lines; // including the one delivered at the end of the stream
    Failure failure;
};

TEST(LineSplitter, CutsReadsIntoLines)
{
    // With {"a\r", "\nb\n"} the line feed belongs to the CR before it, giving "a" and "b" with no
    // empty line between. With {"a\r", "\r\n"} the second CR starts a new terminator, giving "a"
    // and one empty line. A line feed always cuts, even inside a multi-byte sequence, so the lone
    // \xe2 before it is invalid.
    const std::vector<SplitCase> cases = {
        {"line feeds", {"a\nb\n"}, {"a", "b"}, Failure::none},
        {"all three terminators", {"a\r\nb\rc\nd"}, {"a", "b", "c", "d"}, Failure::none},
        {"CRLF split across reads is one terminator", {"a\r", "\nb\n"}, {"a", "b"}, Failure::none},
        {"CR at the end of a read, then text", {"a\r", "b"}, {"a", "b"}, Failure::none},
        {"CR at the end of a read, then CR", {"a\r", "\r\n"}, {"a", ""}, Failure::none},
        {"empty lines are kept", {"\n\r\n\r"}, {"", "", ""}, Failure::none},
        {"a line over many reads", {"ab", "c", "", "d\n"}, {"abcd"}, Failure::none},
        {"a character split across reads", {"\xc3", "\xa9\n"}, {QStringLiteral("é")}, Failure::none},
        {"nothing", {}, {}, Failure::none},
        {"invalid UTF-8 after a good line", {"ok\n\xff\nlater\n"}, {"ok"}, Failure::invalidUtf8},
        {"an overlong form", {"\xc0\xaf\n"}, {}, Failure::invalidUtf8},
        {"a surrogate", {"\xed\xa0\x80\n"}, {}, Failure::invalidUtf8},
        {"a cut character at the end of the stream", {"ok\n\xe2\x82"}, {"ok"}, Failure::invalidUtf8},
        {"a line feed inside a sequence", {"\xe2\n\x82\xac\n"}, {}, Failure::invalidUtf8},
    };
    for (const SplitCase &c : cases) {
        LineSplitter splitter;
        QStringList lines;
        Failure failure = Failure::none;
        for (const QByteArray &read : c.reads) {
            failure = splitter.feed(read, lines);
            if (failure != Failure::none)
                break;
        }
        // `finish` delivers a last line without a terminator, such as "d" in "a\r\nb\rc\nd", and
        // reports a character that the end of the stream cut short.
        if (failure == Failure::none)
            failure = splitter.finish(lines);
        EXPECT_EQ(lines, c.lines) << c.name;
        EXPECT_EQ(failure, c.failure) << c.name;
    }
}

TEST(LineSplitter, TakesNothingAfterAFailure)
{
    LineSplitter splitter;
    QStringList lines;
    EXPECT_EQ(splitter.feed("\xff\n", lines), Failure::invalidUtf8);
    // Good bytes after a failure get the same failure again and add no line.
    EXPECT_EQ(splitter.feed("fine\n", lines), Failure::invalidUtf8);
    EXPECT_TRUE(lines.isEmpty());
}

TEST(LineSplitter, AcceptsALineOfTheLimitAndRefusesOneByteMore)
{
    const QByteArray limit(cv_ipc::kMaxLineBytes, 'x');
    {
        LineSplitter splitter;
        QStringList lines;
        // In pieces, as a socket delivers it.
        for (qsizetype at = 0; at < limit.size(); at += 1 << 20)
            ASSERT_EQ(splitter.feed(QByteArrayView(limit).sliced(at, qMin<qsizetype>(1 << 20, limit.size() - at)), lines), Failure::none);
        // The terminator does not count towards the limit.
        ASSERT_EQ(splitter.feed("\n", lines), Failure::none);
        ASSERT_EQ(lines.size(), 1);
        EXPECT_EQ(lines.first().size(), cv_ipc::kMaxLineBytes);
    }
    {
        // Refused while it waits for its terminator, before it is complete.
        LineSplitter splitter;
        QStringList lines;
        EXPECT_EQ(splitter.feed(limit, lines), Failure::none);
        EXPECT_EQ(splitter.feed("y", lines), Failure::lineTooLong);
    }
    {
        LineSplitter splitter;
        QStringList lines;
        // The long line is refused, but the one completed before it in the same read is still
        // delivered.
        EXPECT_EQ(splitter.feed("short\n" + limit + "y\n", lines), Failure::lineTooLong);
        EXPECT_EQ(lines, QStringList{"short"});
    }
}

TEST(LineStream, WritesUtf8AndOneLineFeed)
{
    // The é leaves as its two UTF-8 bytes, c3 a9.
    EXPECT_EQ(cv_ipc::lineToBytes(QStringLiteral("{\"a\":\"é\"}")), QByteArray("{\"a\":\"\xc3\xa9\"}\n"));
}

} // namespace
