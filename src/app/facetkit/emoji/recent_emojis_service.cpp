/*
 * Keeps a short list of picked emoji in the preferences and mends entries whose UTF-8 bytes were
 * once read as Windows-1252. Both load and push start from the stored list rather than from
 * m_recents and then replace m_recents with their result, so recents() stays empty until one of
 * them has run. Writes go through one helper that logs an exception and carries on.
 */
#include "app/facetkit/emoji/recent_emojis_service.h"

#include "platform/core/codecs.h"
#include "platform/core/log.h"
#include "platform/storage/preferences.h"

#include <memory>

namespace facetkit {

namespace {

std::unique_ptr<RecentEmojisService> &holder()
{
    static std::unique_ptr<RecentEmojisService> service;
    return service;
}

// The byte Windows-1252 gives a character among 0x80 to 0x9F, or -1.
int windows1252Byte(char16_t unit)
{
    // A zero marks a byte without a character here. The index plus 0x80 is the byte: 0x2122 stands
    // at index 25 and gives 0x99.
    static constexpr char16_t kHigh[32] = {
        0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
    };
    for (int i = 0; i < 32; ++i) {
        if (kHigh[i] != 0 && kHigh[i] == unit)
            return 0x80 + i;
    }
    return -1;
}

QStringList storedList()
{
    return platform::Preferences::instance().getStringList(RecentEmojisService::preferenceKey()).value_or(QStringList{});
}

void store(const QStringList &list, const QString &step)
{
    try {
        platform::Preferences::instance().setStringList(RecentEmojisService::preferenceKey(), list);
    } catch (...) {
        platform::logFailure(QStringLiteral("[Emoji] ") + step, std::current_exception());
    }
}

} // namespace

RecentEmojisService &RecentEmojisService::instance()
{
    auto &service = holder();
    if (!service)
        service.reset(new RecentEmojisService);
    return *service;
}

void RecentEmojisService::resetInstance()
{
    // This destroys the service, so a reference taken from instance() before must not be used
    // again.
    holder().reset();
}

std::optional<QString> RecentEmojisService::repairMojibake(const QString &text)
{
    if (text.isEmpty())
        return std::nullopt;
    QByteArray bytes;
    bytes.reserve(text.size());
    bool high = false;
    for (QChar c : text) {
        // Units up to 0xFF stand for their own byte. "Ã©" becomes 0xC3 0xA9, which is the UTF-8
        // form of "é".
        int byte = c.unicode() <= 0xFF ? int(c.unicode()) : windows1252Byte(c.unicode());
        if (byte < 0)
            return std::nullopt;
        high = high || byte >= 0x80;
        bytes.append(char(byte));
    }
    // Plain ASCII reads the same in both encodings, so there is nothing to repair.
    if (!high)
        return std::nullopt;
    const std::optional<QString> decoded = platform::tryDecodeUtf8(bytes);
    if (!decoded || *decoded == text)
        return std::nullopt;
    return decoded;
}

QStringList RecentEmojisService::load()
{
    const QStringList stored = storedList();
    QStringList result;
    result.reserve(stored.size());
    bool changed = false;
    for (const QString &entry : stored) {
        const QString form = repairMojibake(entry).value_or(entry);
        if (form != entry)
            changed = true;
        // The repaired form is compared, so a broken entry and its sound twin become one, at the
        // place of the newer.
        if (result.contains(form)) {
            changed = true;
            continue;
        }
        result.append(form);
    }
    if (changed)
        store(result, QStringLiteral("writing back the repaired recent emoji"));
    m_recents = result;
    return result;
}

void RecentEmojisService::push(const QString &emoji)
{
    if (emoji.isEmpty())
        return;
    // The new emoji takes one of the kMaxCount places, so at most 27 older ones follow it.
    QStringList list{emoji};
    for (const QString &entry : storedList()) {
        if (list.size() >= kMaxCount)
            break;
        if (entry != emoji)
            list.append(entry);
    }
    store(list, QStringLiteral("storing the recent emoji"));
    m_recents = list;
}

} // namespace facetkit
