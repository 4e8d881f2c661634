#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace facetkit {

// The emoji the user picked last, newest first, kept in the preferences.
class RecentEmojisService {
public:
    static RecentEmojisService &instance();
    // Tests start from a service that has read nothing.
    static void resetInstance();

    const QStringList &recents() const { return m_recents; }

    // Reads the stored list, repairing entries stored in a broken encoding
    // and dropping repeats; a list that needed either is written back. The
    // list is not cut to length here.
    QStringList load();
    // Puts the emoji first in the stored list, without its earlier place,
    // and keeps at most kMaxCount. An empty text does nothing. A failing
    // write is logged and the new list still holds for this session.
    void push(const QString &emoji);

    // The text that UTF-8 bytes read as Windows-1252 were meant to be, or
    // nothing when `text` is not of that kind.
    static std::optional<QString> repairMojibake(const QString &text);

    static constexpr int kMaxCount = 28;
    static QString preferenceKey() { return QStringLiteral("emoji.recent.v1"); }

private:
    RecentEmojisService() = default;

    QStringList m_recents;
};

} // namespace facetkit
