// Reading the X11 keyboard groups and their languages.
#include "plugins/keyshift/xkb_input_sources.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace keyshift;

namespace {

// The whole literal, its NULs included, but not the one that ends it.
template <std::size_t N>
QByteArray bytes(const char (&text)[N])
{
    // N counts the closing NUL: "us\0" has N = 4 and yields 3 bytes. Without an explicit length
    // the array would end at the first NUL.
    return QByteArray(text, N - 1);
}

TEST(XkbInputSources, ReadsTheGroupsFromTheRulesNames)
{
    using Groups = QList<XkbGroup>;
    // The value is a run of NUL-separated fields, with the layouts third and the variants fourth,
    // both comma lists paired by position. For "us,ru,ch,ir" with "intl,,fr", ru gets the empty
    // second entry and ir, past the end of the variants, gets an empty one too. A missing variants
    // field leaves the variants empty, and an empty layouts field gives no groups.
    const struct {
        QByteArray value;
        Groups groups;
    } cases[] = {
        {bytes("evdev\0pc105\0us,ru\0,\0grp:alt_shift_toggle\0"),
         Groups{{QStringLiteral("us"), QString()}, {QStringLiteral("ru"), QString()}}},
        {bytes("evdev\0pc105\0us,ru,ch,ir\0intl,,fr\0\0"),
         Groups{{QStringLiteral("us"), QStringLiteral("intl")}, {QStringLiteral("ru"), QString()},
                {QStringLiteral("ch"), QStringLiteral("fr")}, {QStringLiteral("ir"), QString()}}},
        // XKB has four groups; a longer list names layouts that are not there.
        {bytes("evdev\0pc105\0us,ru,de,fr,it\0\0\0"),
         Groups{{QStringLiteral("us"), QString()}, {QStringLiteral("ru"), QString()},
                {QStringLiteral("de"), QString()}, {QStringLiteral("fr"), QString()}}},
        {bytes("evdev\0pc105\0us"), Groups{{QStringLiteral("us"), QString()}}},
        {bytes("evdev\0pc105\0\0\0"), Groups{}},
        {QByteArray(), Groups{}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.value.toStdString());
        EXPECT_EQ(xkbGroupsFromRulesNames(c.value), c.groups);
    }
}

TEST(XkbInputSources, NamesTheLanguagesOfEveryGroup)
{
    // The macro must expand to a string literal, as it is joined to the path at compile time. A
    // fixed file keeps the expected languages independent of the machine's own registry.
    QFile fixture(QStringLiteral(CORVANE_FIXTURES_DIR "/keyshift/evdev.xml"));
    ASSERT_TRUE(fixture.open(QIODevice::ReadOnly));
    const XkbLanguageRegistry registry = XkbLanguageRegistry::parse(fixture);
    // A variant with its own languages replaces the layout's: ch alone gives de and gsw, ch(fr)
    // only fr. A variant that is unknown or has no list falls back to the layout, so ru(unknown)
    // gives ru.
    const struct {
        XkbGroup group;
        QStringList languages;
    } cases[] = {
        {{QStringLiteral("us"), QString()}, {QStringLiteral("en")}},
        {{QStringLiteral("us"), QStringLiteral("chr")}, {QStringLiteral("chr")}}, // no two-letter form
        {{QStringLiteral("us"), QStringLiteral("intl")}, {QStringLiteral("en")}}, // the layout's list
        {{QStringLiteral("ru"), QString()}, {QStringLiteral("ru")}},
        {{QStringLiteral("ru"), QStringLiteral("tt")}, {QStringLiteral("tt")}},
        {{QStringLiteral("ru"), QStringLiteral("unknown")}, {QStringLiteral("ru")}},
        {{QStringLiteral("ir"), QString()}, {QStringLiteral("fa")}},
        {{QStringLiteral("ch"), QString()}, {QStringLiteral("de"), QStringLiteral("gsw")}},
        {{QStringLiteral("ch"), QStringLiteral("fr")}, {QStringLiteral("fr")}},
        {{QStringLiteral("tt"), QString()}, {}}, // a variant's name is no layout
        {{QStringLiteral("xx"), QString()}, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE((c.group.layout + QLatin1Char('(') + c.group.variant + QLatin1Char(')')).toStdString());
        EXPECT_EQ(registry.languagesOf(c.group), c.languages);
    }
    // A registry file that cannot be opened gives a registry that knows no languages, not an
    // error.
    EXPECT_EQ(XkbLanguageRegistry::load(QStringLiteral("/nonexistent/evdev.xml"))
                  .languagesOf({QStringLiteral("us"), QString()}),
              QStringList());
}

TEST(XkbInputSources, TheInstalledRegistryNamesTheKitsLanguages)
{
    // Reads the file installed on this machine, so the test needs the keyboard data to be present.
    const XkbLanguageRegistry registry = XkbLanguageRegistry::load(XkbInputSources::defaultRegistryPath());
    // value(0) gives an empty string for an empty list, so a missing layout fails the comparison
    // instead of an index assertion.
    EXPECT_EQ(registry.languagesOf({QStringLiteral("us"), QString()}).value(0), QStringLiteral("en"));
    EXPECT_EQ(registry.languagesOf({QStringLiteral("ru"), QString()}).value(0), QStringLiteral("ru"));
}

TEST(XkbInputSources, WithoutAnX11DisplayThereIsNothingToList)
{
    // The tests run on the offscreen platform, as a Wayland session would for this purpose.
    XkbInputSources sources;
    // No value, rather than an empty list, is how the caller can tell an unreadable system from
    // one without sources.
    EXPECT_FALSE(sources.inputSources().has_value());
    EXPECT_TRUE(sources.languages(0).isEmpty());
    // Nonzero is the failure status, so a selection without a display is not mistaken for a
    // success.
    EXPECT_NE(sources.select(0), 0);
}

} // namespace
