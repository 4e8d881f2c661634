#pragma once

#include "app/facetkit/emoji/emoji_catalogue.h"
#include "app/facetkit/emoji/emoji_data.h"

#include <QHash>
#include <QList>
#include <QLocale>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace facetkit {

// The picker's view of the emoji catalogue: every emoji once, with its
// search words in English and other languages, by category and by text.
// Built once per process on the interface thread and never changed after,
// so the entries' addresses stay valid for the life of the dataset.
class EmojiDataset {
public:
    using CatalogueSource = std::function<const EmojiCatalogue &()>;

    explicit EmojiDataset(CatalogueSource source = builtInEmojiCatalogue);

    static EmojiDataset &instance();
    // Tests put a dataset of their own in; nullptr restores a fresh default.
    static void setInstance(std::shared_ptr<EmojiDataset> dataset);

    bool loaded() const { return m_loaded; }
    // Builds the data the first time; later calls return at once.
    void ensureLoaded();

    // Empty until loaded.
    const std::vector<EmojiData> &all() const { return m_all; }
    const QList<const EmojiData *> &byCategory(EmojiCategory category) const;
    const EmojiData *byEmoji(const QString &emoji) const { return m_byEmoji.value(emoji); }

    // At most 120 entries whose English words, or words in the locale's
    // language, match the query: exact words first, then prefixes, then
    // words that contain it, each in catalogue order. Nothing when not
    // loaded or when the query is blank.
    QList<const EmojiData *> search(const QString &query, const QLocale &locale) const;

    static constexpr int kMaxResults = 120;

private:
    void build(const EmojiCatalogue &catalogue);

    CatalogueSource m_source;
    bool m_loaded = false;
    std::vector<EmojiData> m_all;
    std::array<QList<const EmojiData *>, kEmojiCategories.size()> m_byCategory;
    QHash<QString, const EmojiData *> m_byEmoji;
    QStringList m_localizedLanguages;
};

// A keyword text ("cheerful | cheery face") as search words: each part in
// lower case, then its runs of a-z, 0-9 and Cyrillic letters, each once.
QStringList splitEmojiKeywords(QStringView text);

} // namespace facetkit
