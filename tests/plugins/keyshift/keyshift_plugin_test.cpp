// The keyboard input-source plug-in's answers, against a fake list of sources.
#include "plugins/keyshift/keyshift_plugin.h"
#include "platform/core/errors.h"
#include "test_support.h"

#include <gtest/gtest.h>

using namespace keyshift;
using platform::MethodChannel;
using platform::Side;
using testing_support::runSync;

namespace {

// Qt takes a plain function pointer as its message handler, which cannot capture a fixture, so the
// captured lines live at namespace scope and are cleared before each use.
QStringList g_log;
// Drops the severity and the context, so the tests compare the text alone.
void captureLog(QtMsgType, const QMessageLogContext &, const QString &message)
{
    g_log << message;
}

// What the fake system holds; each call of the plug-in gets a fresh view of it.
struct FakeSystem {
    // The position in the outer list is the source's id and the inner list holds its languages,
    // the primary one first. No value stands for a system that could not be read, which is not the
    // same as an empty list.
    std::optional<QList<QStringList>> sources = QList<QStringList>{};
    // What select() returns: 0 is success, and another value is a failure the plug-in logs.
    int status = 0;
    QList<int> selected;
    // Counted by the fixture's factory, not by FakePlatform itself.
    int views = 0;
};

// The plug-in gets each instance through a unique_ptr, so everything worth checking is kept in the
// referenced FakeSystem, which the test can still read once the instance is gone.
class FakePlatform : public InputSourcePlatform {
public:
    explicit FakePlatform(FakeSystem &system) : m_system(system) {}
    std::optional<QList<Source>> inputSources() override
    {
        if (!m_system.sources)
            return std::nullopt;
        QList<Source> ids;
        // Ids are positions, so three sources give 0, 1 and 2, and languages() can index the list
        // with them.
        for (qsizetype i = 0; i < m_system.sources->size(); ++i)
            ids << Source(i);
        return ids;
    }
    // Valid only while sources has a value and for an id that inputSources() gave out.
    QStringList languages(Source source) override { return m_system.sources->at(source); }
    int select(Source source) override
    {
        // Recorded before the status is returned, so a failed selection still shows up as
        // attempted.
        m_system.selected << source;
        return m_system.status;
    }

private:
    FakeSystem &m_system;
};

class KeyshiftPluginTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Registering only stores the factory: a test that makes no successful method call still
        // counts 0 views after this.
        KeyshiftPlugin::registerWith(m_registry.registrarFor(QStringLiteral("KeyshiftPlugin")), [this] {
            ++m_system.views;
            return std::make_unique<FakePlatform>(m_system);
        });
        g_log.clear();
        // The handler is process-wide, so the former one is kept for TearDown to put back.
        m_previousHandler = qInstallMessageHandler(captureLog);
    }
    void TearDown() override { qInstallMessageHandler(m_previousHandler); }

    QVariant call(const QString &method, const QVariant &arguments = {})
    {
        // An error answer comes out of here as an exception, which the refusal tests rely on.
        return runSync(m_channel.invokeMethod(method, arguments));
    }
    QVariant select(const QVariant &lang) { return call(QStringLiteral("select"), QVariantMap{{QStringLiteral("lang"), lang}}); }

    // Declared first because the registry and the channel are built from it; it is therefore also
    // destroyed after them.
    platform::Messenger m_messenger;
    platform::PluginRegistry m_registry{m_messenger};
    MethodChannel m_channel{KeyshiftPlugin::channelName(), Side::app, &m_messenger};
    FakeSystem m_system;
    QtMessageHandler m_previousHandler = nullptr;
};

TEST_F(KeyshiftPluginTest, SelectsTheSourceOfTheLanguage)
{
    const QStringList en{QStringLiteral("en")};
    const QStringList ru{QStringLiteral("ru")};
    const QStringList enRu{QStringLiteral("en"), QStringLiteral("ru")};
    const QStringList deRu{QStringLiteral("de"), QStringLiteral("ru")};
    const QStringList tat{QStringLiteral("tat")};
    // With {enRu, ru} and "ru", source 0 lists the language second and source 1 lists it first, so
    // 1 wins. With {enRu, deRu} no source has it first, and the earliest that lists it, 0, is
    // taken.
    const struct {
        const char *name;
        QList<QStringList> sources;
        QVariant lang;
        int selected; // -1: nothing selected
    } cases[] = {
        {"lower case", {en, ru}, QStringLiteral("ru"), 1},
        {"upper case", {en, ru}, QStringLiteral("RU"), 1},
        {"mixed case", {en, ru}, QStringLiteral("rU"), 1},
        {"three letters", {en, tat}, QStringLiteral("Tat"), 1},
        // Full Unicode lower-casing: the Kelvin sign becomes "k".
        {"kelvin sign", {en, {QStringLiteral("ko")}}, QString(QChar(0x212A)) + QLatin1Char('O'), 1},
        {"a primary match beats an earlier listing", {enRu, ru}, QStringLiteral("ru"), 1},
        {"else the first listing", {enRu, deRu}, QStringLiteral("ru"), 0},
        {"the first of two primaries", {ru, ru}, QStringLiteral("ru"), 0},
        {"a region part is another code", {{QStringLiteral("ru-RU")}}, QStringLiteral("ru"), -1},
        {"no source of the language", {en}, QStringLiteral("ru"), -1},
        {"no sources at all", {}, QStringLiteral("ru"), -1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        m_system.sources = c.sources;
        // The cases share one fixture, so what the last one left must go before the next is
        // judged.
        m_system.selected.clear();
        g_log.clear();
        EXPECT_FALSE(select(c.lang).isValid()); // success without a value, whatever happened
        // Comparing the whole list also catches a second selection made in the same call.
        EXPECT_EQ(m_system.selected, c.selected < 0 ? QList<int>{} : QList<int>{c.selected});
        const QString lang = c.lang.toString().toLower();
        EXPECT_EQ(g_log, c.selected < 0 ? QStringList{QStringLiteral("[Keyshift] no enabled input source for lang=") + lang}
                                        : QStringList{});
    }
}

TEST_F(KeyshiftPluginTest, RefusesWhatIsNoLanguageCode)
{
    // With a source for "ru" enabled, a malformed code wrongly taken as "ru" would show up in
    // selected.
    m_system.sources = QList<QStringList>{{QStringLiteral("ru")}};
    // Checks the error code on the way out, then rethrows so that errorOf still receives the
    // exception and can give its message to the caller.
    const auto refusal = [this](const QVariant &arguments) {
        return testing_support::errorOf<platform::PlatformException>([&] {
            try {
                call(QStringLiteral("select"), arguments);
            } catch (const platform::PlatformException &e) {
                EXPECT_EQ(e.code(), QStringLiteral("bad_lang"));
                throw;
            }
        });
    };
    const auto lang = [](const QVariant &value) { return QVariantMap{{QStringLiteral("lang"), value}}; };
    // The code is lower-cased before it is judged, so messages quote 'en-us' for "en-US". Being
    // three characters long is not enough: "ru" with a newline, three Cyrillic letters, and "İT",
    // which lower-cases to i, a combining dot and t, are all refused. Arguments that hold no
    // string under "lang" count as an empty code; 42 is not turned into "42".
    const struct {
        QVariant arguments;
        const char *message;
    } cases[] = {
        {lang(QStringLiteral("en-US")), "Expected 2-3 letter lang code, got 'en-us'"},
        {lang(QStringLiteral("RUSS")), "Expected 2-3 letter lang code, got 'russ'"},
        {lang(QStringLiteral("r")), "Expected 2-3 letter lang code, got 'r'"},
        {lang(QStringLiteral("ru\n")), "Expected 2-3 letter lang code, got 'ru\n'"},
        {lang(QString::fromUtf8("рус")), "Expected 2-3 letter lang code, got 'рус'"},
        {lang(QString::fromUtf8("İT")), "Expected 2-3 letter lang code, got 'i̇t'"},
        {lang(42), "Expected 2-3 letter lang code, got ''"},
        {QVariantMap{}, "Expected 2-3 letter lang code, got ''"},
        {QVariant(), "Expected 2-3 letter lang code, got ''"},
        {QVariantList{QStringLiteral("ru")}, "Expected 2-3 letter lang code, got ''"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(refusal(c.arguments), QString::fromUtf8(c.message));
    }
    EXPECT_TRUE(m_system.selected.isEmpty());
    // A refusal reaches the caller as an error and is not logged as well.
    EXPECT_TRUE(g_log.isEmpty());
}

TEST_F(KeyshiftPluginTest, FailuresOfTheSystemAreOnlyLogged)
{
    m_system.sources = QList<QStringList>{{QStringLiteral("ru")}};
    m_system.status = 2;
    EXPECT_FALSE(select(QStringLiteral("ru")).isValid());
    // The selection was tried on source 0; its failure status changes the log, not the answer.
    EXPECT_EQ(m_system.selected, QList<int>{0});

    // From here on the list of sources cannot be read at all.
    m_system.sources.reset();
    EXPECT_FALSE(select(QStringLiteral("en")).isValid());
    EXPECT_EQ(call(QStringLiteral("enabledLanguages")), QVariant(QVariantList{}));
    // Three calls but two lines: enabledLanguages answers an empty list without logging when the
    // sources cannot be read.
    EXPECT_EQ(g_log, (QStringList{QStringLiteral("[Keyshift] xcb_xkb_latch_lock_state failed (status=2) for lang=ru"),
                                  QStringLiteral("[Keyshift] _XKB_RULES_NAMES returned nothing for lang=en")}));
}

TEST_F(KeyshiftPluginTest, ListsTheDistinctPrimaryLanguages)
{
    // The first entries are en, ru, none, an empty string, en, pt-BR and ru. Dropping the blanks
    // and repeats leaves en, ru, pt-BR in listing order; fr is only ever second, so it is absent.
    // A region part is kept here, although select would refuse such a code.
    m_system.sources = QList<QStringList>{
        {QStringLiteral("en")}, {QStringLiteral("ru"), QStringLiteral("en")}, {}, {QString()},
        {QStringLiteral("en"), QStringLiteral("fr")}, {QStringLiteral("pt-BR")}, {QStringLiteral("ru")}};
    EXPECT_EQ(call(QStringLiteral("enabledLanguages"), QStringLiteral("ignored")),
              QVariant(QVariantList{QStringLiteral("en"), QStringLiteral("ru"), QStringLiteral("pt-BR")}));
    // Every call asks the system afresh.
    EXPECT_EQ(m_system.views, 1);
    m_system.sources = QList<QStringList>{{QStringLiteral("de")}};
    EXPECT_EQ(call(QStringLiteral("enabledLanguages")), QVariant(QVariantList{QStringLiteral("de")}));
    EXPECT_EQ(m_system.views, 2);
}

TEST_F(KeyshiftPluginTest, OtherMethodsAreNotImplemented)
{
    // Method names are case-sensitive, and an unknown one is reported as missing before its
    // arguments are looked at.
    EXPECT_THROW(call(QStringLiteral("Select")), platform::MissingPluginException);
    EXPECT_THROW(call(QStringLiteral("currentLanguage")), platform::MissingPluginException);
    // The name is settled before a platform is created.
    EXPECT_EQ(m_system.views, 0);
}

TEST(KeyshiftPluginOffscreen, AnswersAsTheFailureRulesSayWithoutAnX11Display)
{
    platform::Messenger messenger;
    platform::PluginRegistry registry(messenger);
    // No factory is given, so the plug-in uses its own default platform instead of the fake.
    KeyshiftPlugin::registerWith(registry.registrarFor(QStringLiteral("KeyshiftPlugin")));
    const MethodChannel channel(KeyshiftPlugin::channelName(), Side::app, &messenger);
    g_log.clear();
    // This test has no fixture, so it swaps the message handler itself, just around the two calls.
    auto previous = qInstallMessageHandler(captureLog);
    const QVariant selected = runSync(channel.invokeMethod(QStringLiteral("select"), QVariantMap{{QStringLiteral("lang"), QStringLiteral("ru")}}));
    const QVariant languages = runSync(channel.invokeMethod(QStringLiteral("enabledLanguages")));
    qInstallMessageHandler(previous);
    EXPECT_FALSE(selected.isValid());
    EXPECT_EQ(languages, QVariant(QVariantList{}));
    // One line for two calls, as with the fake: only select logs sources that cannot be read.
    EXPECT_EQ(g_log, QStringList{QStringLiteral("[Keyshift] _XKB_RULES_NAMES returned nothing for lang=ru")});
}

} // namespace
