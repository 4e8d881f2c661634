#pragma once

// The pure rules of the contacts page and its search: grouping, matching
// and ranking, and what a key does in the search.

#include "app/models/contact.h"

#include <QList>
#include <QString>

namespace corvane::contacts_rules {

// The heading of the favourites.
inline constexpr char16_t kFavoritesLabel = u'\u2605';

// The group key of a name: "#" when it is blank, else the first code point
// of the trimmed name in upper case, locale-free ("ß" gives "SS"). A name
// that begins outside the Basic Multilingual Plane keeps its whole
// character, never half of a surrogate pair.
QString firstLetter(const QString &name);

struct ContactGroup {
    QString label; // "★", a letter (or its upper-case text) or "#"
    QList<Contact> contacts;
    friend bool operator==(const ContactGroup &, const ContactGroup &) = default;
};

// The groups of the list: the favourites under "★" first, then the others
// in the order of their lower-cased names as stored (compared by UTF-16
// code units), a new group at every change of key. A key can head two
// groups when the sort separates names of one key (leading blanks).
QList<ContactGroup> groupContacts(const QList<Contact> &contacts);

// A contact's title: the trimmed name, else the address.
QString titleOf(const Contact &contact);

// The matches of a query in display order. A blank query lists everyone by
// lower-cased title; otherwise the contacts whose lower-cased title or
// address contains the trimmed, lower-cased query, ranked by where it first
// occurs in the title (those found only by the address last), then by
// title.
QList<Contact> filtered(const QList<Contact> &contacts, const QString &query);

// What a key does in the search field.
enum class SearchKeyStep {
    ignored, // passed on to the field
    close,
    moved,   // the highlight changed
    picked,  // pick the match at `highlight`
};
struct SearchKeyOutcome {
    SearchKeyStep step = SearchKeyStep::ignored;
    int highlight = 0;
    friend bool operator==(const SearchKeyOutcome &, const SearchKeyOutcome &) = default;
};
// `press` is a key-down or a repeat (a release is ignored); `highlight` is
// the stored one, `matches` the number of matches. Escape closes even
// without matches; Up and Down wrap; Enter picks the highlight clamped to
// the matches; any other key is ignored.
SearchKeyOutcome searchKey(bool press, int key, int highlight, int matches);

// The highlight as shown: clamped to the matches, 0 without any.
int shownHighlight(int highlight, int matches);

} // namespace corvane::contacts_rules
