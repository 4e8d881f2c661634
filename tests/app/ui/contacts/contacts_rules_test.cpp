/*
 * Checks the rules behind the contacts list and its search on plain values, with no window or
 * store. Small helpers build contacts and flatten results into string lists, so one comparison
 * covers both content and order. The grouping tests take the letter key first and then whole
 * groups; the search tests take the ranked matches and then the keys that move through them. The
 * tables print the input of a failing row, since several rows share one check.
 */
#include "app/ui/contacts/contacts_rules.h"

#include <gtest/gtest.h>

using namespace corvane;
using namespace corvane::contacts_rules;

namespace {

// Favourite is off by default, so it stands out in the few places where it matters.
Contact contact(const QString &name, const QString &address, bool favorite = false)
{
    return Contact{name, address, favorite};
}

// Keeps the group order and repeated labels; a set would hide that one letter can head two groups.
QStringList labels(const QList<ContactGroup> &groups)
{
    QStringList out;
    for (const ContactGroup &group : groups)
        out.append(group.label);
    return out;
}

// A contact without a name is listed by its address, so it can still be told apart in an expected
// list.
QStringList names(const QList<Contact> &contacts)
{
    QStringList out;
    for (const Contact &c : contacts)
        out.append(c.name.isEmpty() ? c.address : c.name);
    return out;
}

TEST(ContactGrouping, FirstLetterIsOneWholeCharacterInUpperCase)
{
    // Leading blanks are skipped, so "  zed" gives Z, and a name with nothing else gives #. The
    // key can be longer than one letter: ß has no single capital in Unicode's full case mapping
    // and becomes SS.
    const struct {
        QString name;
        QString key;
    } cases[] = {
        {QStringLiteral("alice"), QStringLiteral("A")},
        {QStringLiteral("  zed"), QStringLiteral("Z")},
        {QStringLiteral(""), QStringLiteral("#")},
        {QStringLiteral("   "), QStringLiteral("#")},
        {QStringLiteral("éva"), QStringLiteral("É")},
        {QStringLiteral("ßeta"), QStringLiteral("SS")},
        {QStringLiteral("7up"), QStringLiteral("7")},
        {QStringLiteral("ماهر"), QStringLiteral("م")},
        // Outside the Basic Multilingual Plane: the whole pair, never half.
        {QStringLiteral("😀 Party"), QStringLiteral("😀")},
        {QStringLiteral("𐐨ow"), QStringLiteral("𐐀")}, // Deseret small long I upper-cases to its capital
    };
    for (const auto &c : cases)
        EXPECT_EQ(firstLetter(c.name), c.key) << c.name.toStdString();
}

TEST(ContactGrouping, GroupsInSortOrderWithFavouritesFirst)
{
    // Names sorted as stored, so the blank-led "  Zed" comes first and "Z"
    // heads two groups.
    const QList<ContactGroup> zaz = groupContacts(
        {contact(QStringLiteral("alice"), QStringLiteral("a1")), contact(QStringLiteral("zoe"), QStringLiteral("a2")),
         contact(QStringLiteral("  Zed"), QStringLiteral("a3"))});
    EXPECT_EQ(labels(zaz), (QStringList{QStringLiteral("Z"), QStringLiteral("A"), QStringLiteral("Z")}));

    // Seven contacts make six groups, as Bea and bob share B. Ann is a favourite and appears under
    // the star only, so there is no A group. The nameless contact sorts first and gets #.
    const QList<ContactGroup> mixed = groupContacts(
        {contact(QStringLiteral("bob"), QStringLiteral("b")), contact(QString(), QStringLiteral("nameless")),
         contact(QStringLiteral("Ann"), QStringLiteral("fav"), true), contact(QStringLiteral("ßeta"), QStringLiteral("s")),
         contact(QStringLiteral("éva"), QStringLiteral("e")), contact(QStringLiteral("😀 Party"), QStringLiteral("p")),
         contact(QStringLiteral("Bea"), QStringLiteral("b2"))});
    EXPECT_EQ(labels(mixed), (QStringList{QStringLiteral("★"), QStringLiteral("#"), QStringLiteral("B"),
                                          QStringLiteral("SS"), QStringLiteral("É"), QStringLiteral("😀")}));
    EXPECT_EQ(names(mixed[0].contacts), QStringList{QStringLiteral("Ann")});
    // Bea comes before bob although she was given last, and the capital plays no part in the key.
    EXPECT_EQ(names(mixed[2].contacts), (QStringList{QStringLiteral("Bea"), QStringLiteral("bob")}));

    // Only favourites: one star group; none: no star group.
    EXPECT_EQ(labels(groupContacts({contact(QStringLiteral("x"), QStringLiteral("1"), true)})),
              QStringList{QStringLiteral("★")});
    EXPECT_TRUE(groupContacts({}).isEmpty());
}

TEST(ContactSearchRules, RanksByPlaceInTitleThenAddressOnly)
{
    // Each contact meets "ali" in another way: Alice at the start of the name, Natalia from index
    // 3, and Zed only inside the address. The nameless one doesn't match it.
    const QList<Contact> contacts{
        contact(QStringLiteral("Natalia"), QStringLiteral("cv1qqq")),
        contact(QStringLiteral("Zed"), QStringLiteral("cv1xxaliyy")),
        contact(QStringLiteral("Alice"), QStringLiteral("cv1rrr")),
        contact(QString(), QStringLiteral("cv1zzz")),
    };
    // The second row shows that the query is trimmed and compared without regard to case. For the
    // blank query the address cv1zzz serves as the title and so falls between Alice and Natalia.
    const struct {
        QString query;
        QStringList expected;
    } cases[] = {
        {QStringLiteral("ali"), {QStringLiteral("Alice"), QStringLiteral("Natalia"), QStringLiteral("Zed")}},
        {QStringLiteral("  ALI  "), {QStringLiteral("Alice"), QStringLiteral("Natalia"), QStringLiteral("Zed")}},
        // A blank query lists everyone by title; the nameless one by address.
        {QStringLiteral("  "),
         {QStringLiteral("Alice"), QStringLiteral("cv1zzz"), QStringLiteral("Natalia"), QStringLiteral("Zed")}},
        {QStringLiteral("nobody"), {}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(names(filtered(contacts, c.query)), c.expected) << c.query.toStdString();
}

TEST(ContactSearchRules, KeysWrapPickAndIgnore)
{
    using S = SearchKeyStep;
    // Columns are press or release, key, current highlight, number of matches, and the expected
    // step with its new highlight. With three matches Down goes from 2 to 0 and Up from 0 to 2.
    // With no matches the arrows and Return are ignored, so no index into an empty list is handed
    // out, but Escape still closes. An ignored key gives the highlight back unchanged.
    const struct {
        bool press;
        int key;
        int highlight;
        int matches;
        SearchKeyOutcome expected;
    } cases[] = {
        {true, Qt::Key_Down, 2, 3, {S::moved, 0}},   // from the last to the first
        {true, Qt::Key_Up, 0, 3, {S::moved, 2}},     // from the first to the last
        {true, Qt::Key_Down, 0, 1, {S::moved, 0}},   // one match stays highlighted
        {true, Qt::Key_Up, 0, 1, {S::moved, 0}},
        {true, Qt::Key_Return, 1, 3, {S::picked, 1}},
        {true, Qt::Key_Enter, 7, 3, {S::picked, 2}}, // the stored highlight clamped
        {true, Qt::Key_Return, 0, 0, {S::ignored, 0}},
        {true, Qt::Key_Down, 0, 0, {S::ignored, 0}},
        {true, Qt::Key_Escape, 0, 0, {S::close, 0}},
        {true, Qt::Key_A, 1, 3, {S::ignored, 1}},
        {false, Qt::Key_Down, 1, 3, {S::ignored, 1}}, // a release
        {false, Qt::Key_Escape, 1, 3, {S::ignored, 1}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(searchKey(c.press, c.key, c.highlight, c.matches), c.expected) << c.key << " " << c.highlight;
}

} // namespace
