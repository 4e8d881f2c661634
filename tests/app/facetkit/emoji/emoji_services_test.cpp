/*
 * Checks how the recent emoji and the chosen skin tone are read from the preferences, changed and
 * written back, how wrongly decoded text is repaired and where a tone modifier is placed. The
 * fixture hands the services the same store object it keeps, so a test can change the store behind
 * a service's back and see what is read again. The two services differ there: the recent list is
 * read anew by load and push, while the tone is read once per service instance.
 */
#include "app/facetkit/emoji/recent_emojis_service.h"
#include "app/facetkit/emoji/skin_tone.h"

#include "platform/storage/preferences.h"

#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace facetkit;

namespace {

class EmojiServicesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        prefs = std::make_shared<platform::Preferences>(dir.filePath(QStringLiteral("prefs.json")));
        platform::Preferences::setInstance(prefs);
        RecentEmojisService::resetInstance();
        SkinToneService::resetInstance();
    }
    void TearDown() override
    {
        RecentEmojisService::resetInstance();
        SkinToneService::resetInstance();
        platform::Preferences::setInstance(nullptr);
    }

    QStringList stored() const
    {
        // The marker tells a key that was never written from a stored empty list.
        return prefs->getStringList(RecentEmojisService::preferenceKey()).value_or(QStringList{"<absent>"});
    }

    QTemporaryDir dir;
    std::shared_ptr<platform::Preferences> prefs;
};

// The UTF-8 bytes of `text` read as Windows-1252 (its five unassigned
// bytes kept as the same code, as most decoders do).
QString asWindows1252(const QString &text)
{
    static const char16_t high[32] = {0x20AC, 0x81,   0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                      0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x8D,   0x017D, 0x8F,
                                      0x90,   0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                      0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x9D,   0x017E, 0x0178};
    QString out;
    for (char byte : text.toUtf8()) {
        // char may be signed, and a byte such as 0x9F would then be negative and miss the range
        // test. For 😀 the bytes F0 9F 98 80 become F0 itself, high[31], high[24] and high[0],
        // which reads ðŸ˜€.
        const uchar b = uchar(byte);
        out += (b >= 0x80 && b < 0xA0) ? QChar(high[b - 0x80]) : QChar(b);
    }
    return out;
}

TEST(RecentEmojis, RepairsOnlyUtf8ReadAsWindows1252)
{
    const QString grin = QStringLiteral("😀");
    EXPECT_EQ(asWindows1252(grin), QStringLiteral("ðŸ˜€"));
    EXPECT_EQ(RecentEmojisService::repairMojibake(asWindows1252(grin)), grin);
    EXPECT_EQ(RecentEmojisService::repairMojibake(asWindows1252(QStringLiteral("café ☕"))), QStringLiteral("café ☕"));
    // std::nullopt means there is nothing to repair. été gives the bytes E9 74 E9: E9 opens a
    // three-byte sequence that 74 cannot continue, so genuine accented text is not taken for
    // damage.
    const struct {
        QString text;
        const char *why;
    } unchanged[] = {
        {grin, "a proper emoji (units above 0xFF outside Windows-1252)"},
        {QStringLiteral("hello"), "an ASCII word"},
        {QStringLiteral("Ā\u00e9"), "a unit above 0xFF that Windows-1252 lacks"},
        {QStringLiteral("\u00e9t\u00e9"), "bytes that are no valid UTF-8"},
        {QStringLiteral("\u00c3"), "a cut sequence"},
        {QString(), "empty"},
    };
    for (const auto &c : unchanged)
        EXPECT_EQ(RecentEmojisService::repairMojibake(c.text), std::nullopt) << c.why;
}

TEST_F(EmojiServicesTest, LoadRepairsDropsRepeatsAndWritesBackOnlyWhenChanged)
{
    const QStringList clean{"😀", "👍", "hello"};
    prefs->setStringList(RecentEmojisService::preferenceKey(), clean);
    // The file is compared byte for byte, so a list with nothing to mend must leave it exactly as
    // it was.
    const QByteArray before = [&] {
        QFile f(prefs->filePath());
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();
    EXPECT_EQ(RecentEmojisService::instance().load(), clean);
    QFile after(prefs->filePath());
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    EXPECT_EQ(after.readAll(), before);

    // Repair has to come before the search for repeats: the second entry becomes 😀 only once
    // repaired, and the fourth then repeats it. The first of equal entries stays, so five become
    // three in their old order.
    prefs->setStringList(RecentEmojisService::preferenceKey(), {"👍", asWindows1252("😀"), "👍", "😀", "❤️"});
    const QStringList expected{"👍", "😀", "❤️"};
    EXPECT_EQ(RecentEmojisService::instance().load(), expected);
    EXPECT_EQ(RecentEmojisService::instance().recents(), expected);
    EXPECT_EQ(stored(), expected);

    // Loading never cuts the list to length.
    QStringList many;
    for (int i = 0; i < 40; ++i)
        many.append(QString::number(i));
    prefs->setStringList(RecentEmojisService::preferenceKey(), many);
    EXPECT_EQ(RecentEmojisService::instance().load().size(), 40);
    EXPECT_EQ(stored().size(), 40);
}

TEST_F(EmojiServicesTest, PushMovesToTheFrontAndKeepsTwentyEight)
{
    auto &service = RecentEmojisService::instance();
    // An empty emoji is ignored; not even an empty list is written.
    service.push(QString());
    EXPECT_EQ(stored(), QStringList{"<absent>"});

    // push starts from the stored list, not from the one it holds: these entries were put in the
    // store directly and still come back. c moves to the front instead of appearing twice.
    prefs->setStringList(RecentEmojisService::preferenceKey(), {"a", "b", "c", "d"});
    service.push(QStringLiteral("c"));
    EXPECT_EQ(stored(), (QStringList{"c", "a", "b", "d"}));
    EXPECT_EQ(service.recents(), stored());

    QStringList full;
    for (int i = 0; i < 40; ++i)
        full.append(QString::number(i));
    prefs->setStringList(RecentEmojisService::preferenceKey(), full);
    service.push(QStringLiteral("new"));
    ASSERT_EQ(stored().size(), RecentEmojisService::kMaxCount);
    EXPECT_EQ(stored().front(), QStringLiteral("new"));
    // The new entry and 0 to 26 make 28; 27 to 39 fall off the end.
    EXPECT_EQ(stored().back(), QStringLiteral("26"));
}

TEST_F(EmojiServicesTest, FailingWritesAreLoggedAndTheListStillHolds)
{
    // A plain file stands where the path below needs a directory, so writes to that store fail.
    // prefs still points to the first store, so the checks ask the services and not stored().
    QFile blocker(dir.filePath(QStringLiteral("blocker")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    platform::Preferences::setInstance(
        std::make_shared<platform::Preferences>(dir.filePath(QStringLiteral("blocker/prefs.json"))));
    RecentEmojisService::instance().push(QStringLiteral("😀"));
    EXPECT_EQ(RecentEmojisService::instance().recents(), QStringList{"😀"});
    SkinToneService::instance().set(SkinTone::dark);
    EXPECT_EQ(SkinToneService::instance().tone(), SkinTone::dark);
}

TEST_F(EmojiServicesTest, SkinToneLoadsOnceAndStoresChanges)
{
    const struct {
        const char *stored;
        SkinTone expected;
    } cases[] = {{"medium", SkinTone::medium}, {"mediumDark", SkinTone::mediumDark}, {"purple", SkinTone::none},
                 {"SkinTone.medium", SkinTone::none}, {nullptr, SkinTone::none}};
    for (const auto &c : cases) {
        // load() keeps its first answer, so without a reset the later cases would all get medium.
        // Unknown names and a missing key fall back to none.
        SkinToneService::resetInstance();
        if (c.stored)
            prefs->setString(SkinToneService::preferenceKey(), QString::fromLatin1(c.stored));
        else
            prefs->remove(SkinToneService::preferenceKey());
        EXPECT_EQ(SkinToneService::instance().load(), c.expected) << (c.stored ? c.stored : "absent");
    }

    // Taken after the loop, as each pass resets the instance. The last case had no stored tone, so
    // this one holds none.
    auto &service = SkinToneService::instance();
    QSignalSpy changed(&service, &SkinToneService::changed);
    // Loaded once: a later change of the store is not read again.
    prefs->setString(SkinToneService::preferenceKey(), QStringLiteral("dark"));
    EXPECT_EQ(service.load(), SkinTone::none);
    EXPECT_EQ(changed.count(), 0);

    service.set(SkinTone::light);
    EXPECT_EQ(prefs->getString(SkinToneService::preferenceKey()), QStringLiteral("light"));
    EXPECT_EQ(changed.count(), 1);
    // With the key removed, another write would show as the key coming back. Setting the tone
    // already held neither writes nor signals.
    prefs->remove(SkinToneService::preferenceKey());
    service.set(SkinTone::light);
    EXPECT_FALSE(prefs->contains(SkinToneService::preferenceKey()));
    EXPECT_EQ(changed.count(), 1);
}

TEST(SkinTone, AppliesTheModifierAfterTheFirstCodePoint)
{
    const struct {
        const char *emoji;
        SkinTone tone;
        const char *expected;
    } cases[] = {
        {"👍", SkinTone::medium, "👍🏽"},
        // The presentation selector gives way to the modifier.
        {"☝️", SkinTone::dark, "☝🏿"},
        // One UTF-16 unit, still a modifier base.
        {"✊", SkinTone::light, "✊🏻"},
        {"✋", SkinTone::mediumLight, "✋🏼"},
        {"👨‍🦰", SkinTone::mediumDark, "👨🏾‍🦰"},
        {"🕵️‍♀️", SkinTone::medium, "🕵🏽‍♀️"},
        {"👍🏻", SkinTone::dark, "👍🏻"},
        {"👍", SkinTone::none, "👍"},
        {"a", SkinTone::dark, "a"},
        {"❤", SkinTone::dark, "❤"},
        {"", SkinTone::dark, ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(applySkinTone(QString::fromUtf8(c.emoji), c.tone), QString::fromUtf8(c.expected)) << c.emoji;
}

} // namespace
