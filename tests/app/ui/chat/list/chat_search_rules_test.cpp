/*
 * Checks the pure rules behind the chat search screen on hand-made lists: how remembered
 * recipients reorder the chats, which chats a query keeps, and how the active row moves. No
 * window, store or event loop takes part, so a failure points at a rule and not at timing. Two of
 * the tests walk a table and print the failing input. Results are compared as lists of peers,
 * which checks the order along with the content.
 */
#include "app/ui/chat/list/chat_search_screen.h"

#include <gtest/gtest.h>

using corvane::ChatSummary;
namespace rules = corvane::chat_search;

namespace {

// The last text is empty by default, so a chat made from a peer alone cannot match a query through
// its text.
ChatSummary chat(const QString &peer, const QString &lastText = QString())
{
    return ChatSummary{peer, lastText, QDateTime::currentDateTime(), false, 0};
}

QStringList peersOf(const QList<ChatSummary> &chats)
{
    QStringList peers;
    for (const ChatSummary &c : chats)
        peers.append(c.peer);
    return peers;
}

} // namespace

TEST(ChatSearchRules, MruFirstTakesRememberedChatsThenTheRest)
{
    const QList<ChatSummary> chats{chat("notes"), chat("a"), chat("b"), chat("c")};
    // Chats outside the remembered list keep their own order behind it: with b, x, a remembered,
    // notes and c follow b and a just as they stood before.
    const struct {
        QStringList mru;
        QStringList expected;
    } cases[] = {
        {{}, {"notes", "a", "b", "c"}},
        {{"b", "x", "a"}, {"b", "a", "notes", "c"}},           // x has no chat
        {{"c", "c", "notes"}, {"c", "notes", "a", "b"}},       // a repeat counts once
    };
    for (const auto &c : cases)
        EXPECT_EQ(peersOf(rules::mruFirst(chats, c.mru)), c.expected) << c.mru.join(',').toStdString();
}

TEST(ChatSearchRules, FilterMatchesTitleOrLastTextNeverTheHiddenAddress)
{
    const QList<ChatSummary> chats{
        chat("cv1aaaaaaaaaaaaaaaaaaaazzzzz", "See you"),  // titled by a contact
        chat("cv1bbbbbbbbbbbbbbbbbbbbyyyyy", "Lunch?"),   // titled by its short address
        chat("cv1ccccccccccccccccccccxxxxx", "Report"),
    };
    // Peers that begin with cv1a get a name; the others show their first 7 and last 5 characters.
    // The second chat becomes cv1bbbb…yyyyy, with four b's left, so a query of ten b's finds
    // nothing.
    const auto titleFor = [](const ChatSummary &s) {
        return s.peer.startsWith("cv1a") ? QStringLiteral("Ann Lee") : QString(s.peer.left(7) + QChar(0x2026) + s.peer.right(5));
    };
    const struct {
        QString query;
        QStringList expected;
    } cases[] = {
        {"", {chats[0].peer, chats[1].peer, chats[2].peer}},
        {"  ", {chats[0].peer, chats[1].peer, chats[2].peer}},
        {"  ANN ", {chats[0].peer}},                       // title, any case, trimmed
        {"lunch", {chats[1].peer}},                        // last text
        {"cv1aaaa", {}},                                   // a named peer's address is hidden
        {"cv1bbbb", {chats[1].peer}},                      // the shown part of a short address
        {"bbbbbbbbbb", {}},                                // the cut-out middle
        {"xxxxx", {chats[2].peer}},
        {"nothing", {}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(peersOf(rules::filtered(chats, c.query, titleFor)), c.expected) << c.query.toStdString();
}

TEST(ChatSearchRules, ArrowsWrapAroundAndTheActiveRowIsClamped)
{
    EXPECT_EQ(rules::stepActive(0, 3, -1), 2);
    EXPECT_EQ(rules::stepActive(2, 3, 1), 0);
    EXPECT_EQ(rules::stepActive(1, 3, 1), 2);
    // Clamping 7 to 2 and then stepping would wrap to 0; the expected answer is the last row
    // itself.
    EXPECT_EQ(rules::stepActive(7, 3, 1), 2); // a row kept from a longer list
    EXPECT_EQ(rules::stepActive(0, 1, -1), 0);
    // An empty list also answers 0, here and in clampActive, so a caller has to check the count
    // before it uses the index.
    EXPECT_EQ(rules::stepActive(0, 0, 1), 0);
    EXPECT_EQ(rules::clampActive(5, 2), 1);
    EXPECT_EQ(rules::clampActive(-1, 2), 0);
    EXPECT_EQ(rules::clampActive(3, 0), 0);
}
