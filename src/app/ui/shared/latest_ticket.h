#pragma once

#include <QtGlobal>

namespace corvane {

// Overlapping refreshes of one value: each start takes a ticket, and only
// the answer of the newest ticket may be applied, so a slow early answer
// never overwrites a later one.
class LatestTicket {
public:
    quint64 next() { return ++m_latest; }
    bool isLatest(quint64 ticket) const { return ticket == m_latest; }

private:
    quint64 m_latest = 0;
};

} // namespace corvane
