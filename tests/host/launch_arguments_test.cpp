// The one sorter for what a start was given, and the message a second
// start forwards.
#include "host/launch_arguments.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>

using namespace corvane_host;

namespace {

// Creates an empty file. The file cases need real ones, because the sorter refuses a path where
// nothing exists. It returns void, as ASSERT_TRUE requires.
void touch(const QString &path)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
}

TEST(LaunchArguments, SortsFilesLinksAndTheRest)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString base = dir.path();
    touch(base + QStringLiteral("/x.CVB"));
    touch(base + QStringLiteral("/a b%.cvf"));
    touch(base + QStringLiteral("/a.cvb.txt"));
    touch(base + QStringLiteral("/rel.cvf"));
    touch(base + QStringLiteral("/cvb"));
    // A folder with a file's extension: the name alone must not be enough to be taken as a file.
    QDir(base).mkdir(QStringLiteral("folder.cvf"));
    // The name "a b%.cvf" becomes "a%20b%25.cvf" in the URL. The assertion below makes sure that
    // both escapes are there, so the case really tests decoding.
    const QString spaced = QUrl::fromLocalFile(base + QStringLiteral("/a b%.cvf")).toString(QUrl::FullyEncoded);
    ASSERT_TRUE(spaced.contains(QStringLiteral("%20")) && spaced.contains(QStringLiteral("%25")));

    // One argument and the single list it belongs in. `expected` is left empty for refused and
    // dropped arguments, which have no entry to compare.
    struct Case {
        QString argument;
        enum { file, link, refused, dropped } kind;
        QString expected; // the file's path or the link
    };
    // Surrounding blanks and line ends are trimmed, and the extension and the link scheme match in
    // either case, while a link keeps its own spelling. "./sub/../rel.cvf" is cleaned to rel.cvf
    // in the base folder although "sub" does not exist. A plain "cvb" is refused even though such
    // a file exists, since it has no extension. Of the links, a blank inside, a broken escape such
    // as "%zz" and a scheme that merely begins with "cv" are refused.
    const Case cases[] = {
        {base + QStringLiteral("/x.CVB"), Case::file, base + QStringLiteral("/x.CVB")},
        {QStringLiteral("  ") + base + QStringLiteral("/x.CVB\n"), Case::file, base + QStringLiteral("/x.CVB")},
        {QStringLiteral("cvb"), Case::refused, {}},
        {base + QStringLiteral("/a.cvb.txt"), Case::refused, {}},
        {spaced, Case::file, base + QStringLiteral("/a b%.cvf")},
        {QStringLiteral("file://localhost") + QUrl::fromLocalFile(base + QStringLiteral("/rel.cvf")).path(), Case::file,
         base + QStringLiteral("/rel.cvf")},
        {QStringLiteral("file://elsewhere") + QUrl::fromLocalFile(base + QStringLiteral("/rel.cvf")).path(),
         Case::refused, {}},
        {QStringLiteral("rel.cvf"), Case::file, base + QStringLiteral("/rel.cvf")},
        {QStringLiteral("./sub/../rel.cvf"), Case::file, base + QStringLiteral("/rel.cvf")},
        {base + QStringLiteral("/missing.cvf"), Case::refused, {}},
        {base + QStringLiteral("/folder.cvf"), Case::refused, {}},
        {QStringLiteral("https://example.org/a.cvf"), Case::refused, {}},
        {QStringLiteral("cv:cv1qqqsyqcyq5rqwzqfpg9scrgwpugpzysn"), Case::link,
         QStringLiteral("cv:cv1qqqsyqcyq5rqwzqfpg9scrgwpugpzysn")},
        {QStringLiteral("CVSHARE://text?t=hi"), Case::link, QStringLiteral("CVSHARE://text?t=hi")},
        {QStringLiteral("cv://ipc/pair?x=1 2"), Case::refused, {}},
        {QStringLiteral("cv:%zz"), Case::refused, {}},
        {QStringLiteral("cvx:abc"), Case::refused, {}},
        {QStringLiteral("javascript:alert(1)"), Case::refused, {}},
        {QStringLiteral("   "), Case::dropped, {}},
        {QString(), Case::dropped, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.argument.toStdString());
        // One argument at a time, with all three lists checked, so an entry in the wrong list or
        // in two lists shows. Blank input must leave even the refused list empty.
        const SortedArguments sorted = sortArguments({c.argument}, base);
        EXPECT_EQ(sorted.files, c.kind == Case::file ? QStringList{c.expected} : QStringList{});
        EXPECT_EQ(sorted.links, c.kind == Case::link ? QStringList{c.expected} : QStringList{});
        EXPECT_EQ(sorted.refused.size(), c.kind == Case::refused ? 1 : 0);
    }

    // The receiver cannot know the sender's folder: relative paths are refused.
    const SortedArguments received =
        sortArguments({QStringLiteral("rel.cvf"), base + QStringLiteral("/rel.cvf")}, std::nullopt);
    EXPECT_EQ(received.files, QStringList{base + QStringLiteral("/rel.cvf")});
    // The refused list keeps the text as it was given, here still without a folder.
    EXPECT_EQ(received.refused, QStringList{QStringLiteral("rel.cvf")});

    // Order is kept within each kind.
    const SortedArguments several = sortArguments(
        {QStringLiteral("rel.cvf"), QStringLiteral("cv:b"), base + QStringLiteral("/x.CVB"), QStringLiteral("cv:a")},
        base);
    EXPECT_EQ(several.files, (QStringList{base + QStringLiteral("/rel.cvf"), base + QStringLiteral("/x.CVB")}));
    // "cv:b" was given before "cv:a", so a list sorted by name would fail here.
    EXPECT_EQ(several.links, (QStringList{QStringLiteral("cv:b"), QStringLiteral("cv:a")}));
}

TEST(LaunchArguments, ForwardMessagesAreStrict)
{
    const ForwardMessage message{{QStringLiteral("/tmp/ä.cvf")}, {QStringLiteral("cv:x")}};
    const QByteArray line = encodeForward(message);
    ASSERT_TRUE(line.endsWith('\n'));
    // The whole message is one line, closed by the newline. The "ä" travels as its two UTF-8
    // bytes, C3 A4, and not as a JSON escape, and an absent text is written as null.
    EXPECT_EQ(line, QByteArray("{\"v\":1,\"files\":[\"/tmp/\xc3\xa4.cvf\"],\"links\":[\"cv:x\"],\"text\":null}\n"));
    // decodeForward takes the line without its newline, so the last byte is cut off first.
    const std::optional<ForwardMessage> back = decodeForward(line.chopped(1));
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->files, message.files);
    EXPECT_EQ(back->links, message.links);

    // The list is left open on purpose: one ending below gives exactly kMaxForwardEntries entries,
    // another adds a link.
    QByteArray many = "{\"v\":1,\"files\":[";
    for (int i = 0; i < kMaxForwardEntries; ++i)
        many += (i ? "," : "") + QByteArray("\"/a.cvf\"");
    // The limit itself is still accepted, and so is a message without a "text" field.
    EXPECT_TRUE(decodeForward(many + "],\"links\":[]}").has_value());
    // Files and links count towards one limit, so a full file list plus one link is too many. The
    // others fail on a wrong or missing version, a string in place of a list, a number among the
    // paths, a text that is not null, a byte that is not UTF-8, a top level that is no object,
    // empty input, and one byte over the size limit.
    const QByteArray refused[] = {
        many + "],\"links\":[\"cv:x\"]}", // one entry too many
        "{\"v\":2,\"files\":[]}",
        "{\"files\":[]}",
        "{\"v\":1,\"files\":\"/a.cvf\"}",
        "{\"v\":1,\"files\":[1]}",
        "{\"v\":1,\"text\":\"hello\"}",
        "{\"v\":1,\"files\":[\"\xff\"]}",
        "[1]",
        "",
        QByteArray(kMaxForwardBytes + 1, ' '),
    };
    for (const QByteArray &bytes : refused)
        EXPECT_FALSE(decodeForward(bytes).has_value()) << bytes.left(80).toStdString();
}

} // namespace
