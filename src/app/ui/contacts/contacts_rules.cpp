/*
 * Turns a plain list of contacts into what the list and the search display, and a key press into a
 * search step. It holds no state and touches no widget, so the caller keeps the contacts, the
 * query and the highlight and passes them in each time. Grouping and the blank query sort through
 * sortedBy(), while a real query ranks its matches in filtered(). Both sorts are stable, so
 * contacts that compare equal keep their input order.
 */
#include "app/ui/contacts/contacts_rules.h"

#include <algorithm>

namespace corvane::contacts_rules {

QString firstLetter(const QString &name)
{
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        return QStringLiteral("#");
    // A character such as U+1F600 takes two code units, so two are kept. A high surrogate without
    // its partner counts as one, and the size check keeps at(1) in range.
    const qsizetype length = trimmed.front().isHighSurrogate() && trimmed.size() > 1
                                     && trimmed.at(1).isLowSurrogate()
                                 ? 2
                                 : 1;
    return trimmed.left(length).toUpper();
}

namespace {

// Sorted by a key computed once per contact.
template <typename Key>
QList<Contact> sortedBy(const QList<Contact> &contacts, Key key)
{
    using K = decltype(key(contacts.front()));
    // Each key travels with the index of its contact, so the sort moves small pairs and the
    // contacts are copied once, in final order.
    std::vector<std::pair<K, qsizetype>> keyed;
    keyed.reserve(size_t(contacts.size()));
    for (qsizetype i = 0; i < contacts.size(); ++i)
        keyed.emplace_back(key(contacts[i]), i);
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto &a, const auto &b) { return a.first < b.first; });
    QList<Contact> out;
    out.reserve(contacts.size());
    for (const auto &entry : keyed)
        out.append(contacts[entry.second]);
    return out;
}

} // namespace

QList<ContactGroup> groupContacts(const QList<Contact> &contacts)
{
    QList<Contact> favorites;
    QList<Contact> others;
    for (const Contact &contact : contacts)
        (contact.isFavorite ? favorites : others).append(contact);
    const auto byName = [](const Contact &c) { return c.name.toLower(); };
    QList<ContactGroup> groups;
    if (!favorites.isEmpty())
        groups.append({QString(kFavoritesLabel), sortedBy(favorites, byName)});
    if (others.isEmpty())
        return groups;
    ContactGroup current;
    // The names "anna", "Ben" and " bob" sort as " bob", "anna", "Ben", which gives the groups B,
    // A, B.
    for (const Contact &contact : sortedBy(others, byName)) {
        const QString key = firstLetter(contact.name);
        // The first contact finds current empty and must not push a group without contacts.
        if (!current.contacts.isEmpty() && key != current.label) {
            groups.append(current);
            current.contacts.clear();
        }
        current.label = key;
        current.contacts.append(contact);
    }
    // The loop closes a group only when the next key differs, so the last one is still open here.
    groups.append(current);
    return groups;
}

QString titleOf(const Contact &contact)
{
    const QString trimmed = contact.name.trimmed();
    return trimmed.isEmpty() ? contact.address : trimmed;
}

QList<Contact> filtered(const QList<Contact> &contacts, const QString &query)
{
    const QString q = query.trimmed().toLower();
    if (q.isEmpty())
        return sortedBy(contacts, [](const Contact &c) { return titleOf(c).toLower(); });
    // Larger than a match position in a title, so contacts found only by address sort behind the
    // others.
    constexpr qsizetype kNotInTitle = qsizetype(1) << 30;
    std::vector<std::tuple<qsizetype, QString, qsizetype>> matches;
    for (qsizetype i = 0; i < contacts.size(); ++i) {
        // A contact without a name has its address as title, so a hit there ranks by position and
        // not with the address-only matches.
        QString title = titleOf(contacts[i]).toLower();
        const qsizetype at = title.indexOf(q);
        if (at < 0 && !contacts[i].address.toLower().contains(q))
            continue;
        matches.emplace_back(at < 0 ? kNotInTitle : at, std::move(title), i);
    }
    // For "an", "Jan", "Dan" and "Anna" have positions 1, 1 and 0 and come out as Anna, Dan, Jan.
    std::stable_sort(matches.begin(), matches.end(), [](const auto &a, const auto &b) {
        if (std::get<0>(a) != std::get<0>(b))
            return std::get<0>(a) < std::get<0>(b);
        return std::get<1>(a) < std::get<1>(b);
    });
    QList<Contact> out;
    out.reserve(qsizetype(matches.size()));
    for (const auto &match : matches)
        out.append(contacts[std::get<2>(match)]);
    return out;
}

int shownHighlight(int highlight, int matches)
{
    // Without matches the upper bound would be -1, which std::clamp does not allow.
    return matches <= 0 ? 0 : std::clamp(highlight, 0, matches - 1);
}

SearchKeyOutcome searchKey(bool press, int key, int highlight, int matches)
{
    if (!press)
        return {SearchKeyStep::ignored, highlight};
    if (key == Qt::Key_Escape)
        return {SearchKeyStep::close, highlight};
    // Also keeps the remainders below from dividing by zero.
    if (matches <= 0)
        return {SearchKeyStep::ignored, highlight};
    switch (key) {
    case Qt::Key_Down:
        return {SearchKeyStep::moved, (highlight + 1) % matches};
    case Qt::Key_Up:
        // The remainder of a negative number is negative in C++: from 0 with 5 matches, -1 % 5 is
        // -1, and adding 5 gives 4, the last match.
        return {SearchKeyStep::moved, ((highlight - 1) % matches + matches) % matches};
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return {SearchKeyStep::picked, shownHighlight(highlight, matches)};
    default:
        return {SearchKeyStep::ignored, highlight};
    }
}

} // namespace corvane::contacts_rules
