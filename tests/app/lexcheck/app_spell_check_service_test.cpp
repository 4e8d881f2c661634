/*
 * Tests how the spell check service sends a text over a method channel and turns the reply into
 * spans. Fixture plays the host end of a private messenger, so each test sets the reply or the
 * failure and then runs one check to its end. A check has two kinds of result: a list of spans,
 * possibly empty, or nullopt when the call or the reply as a whole fails. Failures are also seen
 * through the log, which LogCapture redirects into the global g_logs while it is in scope.
 */
#include "app/lexcheck/app_spell_check_service.h"

#include "platform/core/errors.h"
#include "test_support.h"

#include <gtest/gtest.h>

using lexcheck::AppSpellCheckService;
using lexcheck::SuggestionSpan;
using lexcheck::SuggestionSpans;
using platform::MethodCall;
using platform::Messenger;
using platform::MethodChannel;
using platform::Side;
using testing_support::runSync;

namespace {

// Global because a Qt message handler is a plain function and cannot carry state of its own.
QStringList g_logs;
// The severity is dropped and nothing is passed on to the previous handler, so the log counts in
// the tests include messages of any level.
void captureLog(QtMsgType, const QMessageLogContext &, const QString &message)
{
    g_logs.append(message);
}

struct LogCapture {
    QtMessageHandler previous;
    // Installing returns the handler that was active, which the destructor puts back. Clearing
    // here keeps messages of an earlier capture out of the count.
    LogCapture() : previous(qInstallMessageHandler(captureLog)) { g_logs.clear(); }
    ~LogCapture() { qInstallMessageHandler(previous); }
};

// An invalid QVariant leaves its key out of the map, which is how the "missing" cases are built.
// Omitting the third argument is different: entry(0, 3) carries an empty suggestions list.
QVariantMap entry(QVariant start, QVariant end, QVariant suggestions = QVariantList{})
{
    QVariantMap map;
    if (start.isValid())
        map.insert(QStringLiteral("start"), start);
    if (end.isValid())
        map.insert(QStringLiteral("end"), end);
    if (suggestions.isValid())
        map.insert(QStringLiteral("suggestions"), suggestions);
    return map;
}

// A service over a private messenger whose host side answers with `reply`
// (or throws what `fail` throws), counting the calls and keeping the last.
struct Fixture {
    Messenger messenger;
    int calls = 0;
    MethodCall lastCall;
    QVariant reply;
    std::function<void()> fail;
    QStringList customWords;

    Fixture()
    {
        // The handler captures this, so a Fixture must stay where it was built for as long as
        // calls can arrive.
        messenger.setHandler(Side::host, AppSpellCheckService::channelName(), [this](MethodCall call) -> QCoro::Task<QVariant> {
            // Counted and stored before the failure is thrown, so a failed call is recorded as
            // well.
            ++calls;
            lastCall = call;
            if (fail)
                fail();
            co_return reply;
        });
    }

    AppSpellCheckService service()
    {
        // The service's word test also captures this and reads customWords at the time of the
        // check, so a test may fill the list after building the Fixture.
        return AppSpellCheckService(
            [this](const QString &word) {
                for (const QString &custom : customWords) {
                    // Case is folded on both sides, but surrounding spaces are trimmed from the
                    // checked word alone; list entries must come without them.
                    if (custom.toLower() == word.trimmed().toLower())
                        return true;
                }
                return false;
            },
            MethodChannel(AppSpellCheckService::channelName(), Side::app, &messenger));
    }

    std::optional<SuggestionSpans> check(const QString &text, const QLocale &locale = QLocale(QLocale::English))
    {
        // Each check uses a new service. The temporary lives until the end of this expression, so
        // it is still there while runSync waits for the coroutine.
        return runSync(service().fetchSpellCheckSuggestions(locale, text));
    }
};

} // namespace

TEST(AppSpellCheckService, SendsTheWholeTextAndTheLanguageTag)
{
    Fixture f;
    f.reply = QVariantList{};
    // An empty list from the host means a successful check with no findings, which must stay
    // distinct from nullopt.
    EXPECT_EQ(f.check(QStringLiteral("Olá mundo"), QLocale(QLocale::Portuguese, QLocale::Portugal)), SuggestionSpans{});
    EXPECT_EQ(f.lastCall.method, QStringLiteral("check"));
    const QVariantMap arguments = f.lastCall.arguments.toMap();
    EXPECT_EQ(arguments.value(QStringLiteral("text")).toString(), QStringLiteral("Olá mundo"));
    // The tag uses a hyphen, unlike the underscore form that QLocale::name() gives.
    EXPECT_EQ(arguments.value(QStringLiteral("language")).toString(), QStringLiteral("pt-PT"));
}

TEST(AppSpellCheckService, EmptyTextAnswersAtOnceWithoutACall)
{
    Fixture f;
    EXPECT_EQ(f.check(QString()), SuggestionSpans{});
    // The result alone would prove nothing, because a null reply also gives empty spans; the call
    // count shows that the host was not asked.
    EXPECT_EQ(f.calls, 0);
}

TEST(AppSpellCheckService, KeepsOnlyUsableReplyEntries)
{
    const QString text = QStringLiteral("teh cat sat on teh mat"); // 22 units
    // An empty expected list means that the entries were dropped one by one; nullopt means that
    // the whole reply was refused.
    struct Case {
        const char *name;
        QVariant reply;
        std::optional<SuggestionSpans> expected;
    };
    const QStringList the{QStringLiteral("the")};
    // Offsets are half-open UTF-16 positions, so 19 to 22 is the final "mat" and 23 is past the
    // end. Fractions are cut before the range is judged: 3.2 and 3.9 both become 3, leaving an
    // empty span. A number out of range or a missing offset costs one entry, but an offset of the
    // wrong type fails the whole reply, so the textual "15" also discards the good entry before
    // it.
    const Case cases[] = {
        {"null reply", QVariant(), SuggestionSpans{}},
        {"one entry", QVariantList{entry(0, 3, QStringList{QStringLiteral("the")})}, SuggestionSpans{{0, 3, the}}},
        {"start equal to end", QVariantList{entry(4, 4)}, SuggestionSpans{}},
        {"start after end", QVariantList{entry(7, 4)}, SuggestionSpans{}},
        {"end past the text", QVariantList{entry(19, 23)}, SuggestionSpans{}},
        {"end at the text's end", QVariantList{entry(19, 22)}, SuggestionSpans{{19, 22, {}}}},
        {"negative start", QVariantList{entry(-1, 3)}, SuggestionSpans{}},
        {"missing start", QVariantList{entry(QVariant(), 3)}, SuggestionSpans{}},
        {"missing end", QVariantList{entry(0, QVariant())}, SuggestionSpans{}},
        {"not a map", QVariantList{QStringLiteral("0-3"), 5, QVariantList{0, 3}}, SuggestionSpans{}},
        {"fractions truncated", QVariantList{entry(0.9, 3.7)}, SuggestionSpans{{0, 3, {}}}},
        {"fraction collapsing to empty", QVariantList{entry(3.2, 3.9)}, SuggestionSpans{}},
        {"textual start fails the answer", QVariantList{entry(0, 3), entry(QStringLiteral("15"), 18)}, std::nullopt},
        {"boolean end fails the answer", QVariantList{entry(0, true)}, std::nullopt},
        {"reply not a list", QVariantMap{{QStringLiteral("start"), 0}}, std::nullopt},
        {"bad suggestions kept out",
         QVariantList{entry(0, 3, QVariantList{QString(), 5, QStringLiteral("the"), QVariant(), QStringLiteral("ten")})},
         SuggestionSpans{{0, 3, {QStringLiteral("the"), QStringLiteral("ten")}}}},
        {"suggestions not a list", QVariantList{entry(0, 3, QStringLiteral("the"))}, SuggestionSpans{{0, 3, {}}}},
        {"suggestions missing", QVariantList{entry(0, 3, QVariant())}, SuggestionSpans{{0, 3, {}}}},
        {"order kept",
         QVariantList{entry(15, 18, QStringList{QStringLiteral("the")}), entry(0, 3, QStringList{QStringLiteral("the")})},
         SuggestionSpans{{15, 18, the}, {0, 3, the}}},
    };
    for (const Case &c : cases) {
        Fixture f;
        f.reply = c.reply;
        LogCapture logs;
        EXPECT_EQ(f.check(text), c.expected) << c.name;
        if (!c.expected) {
            // Must be an assertion that stops the test, because the next line reads the first
            // message.
            ASSERT_EQ(g_logs.size(), 1) << c.name;
            EXPECT_TRUE(g_logs[0].startsWith(QStringLiteral("[AppSpellCheck] native channel error: "))) << c.name;
        }
    }
}

TEST(AppSpellCheckService, LeavesOutTheUsersWordsInAnyCase)
{
    Fixture f;
    f.customWords = {QStringLiteral("Corvane")};
    const QString text = QStringLiteral("CORVANE corvane Corvan");
    // The spans cover the three words in turn. "Corvan" is one letter short of the listed word and
    // must stay, which shows that whole words are compared, not beginnings.
    f.reply = QVariantList{entry(0, 7), entry(8, 15), entry(16, 22)};
    EXPECT_EQ(f.check(text), (SuggestionSpans{{16, 22, {}}}));
}

TEST(AppSpellCheckService, NeverFlagsLinksAddressesPathsOrCode)
{
    // Whatever the checker behind the channel says: "https", "exampel.org",
    // the e-mail address, the path and the code are dropped, "teh" stays.
    const QString text = QStringLiteral("see https://exampel.org jonh@exampel.com /usr/shre `statsu` teh");
    QVariantList reply;
    for (const QString &word : {QStringLiteral("https"), QStringLiteral("exampel.org"), QStringLiteral("jonh"),
                                QStringLiteral("shre"), QStringLiteral("statsu"), QStringLiteral("teh")}) {
        // Each word must occur in the text, and first at the intended place: "https" is found at 4
        // and gives 4 to 9. A word not found would give -1 and be dropped for its negative start,
        // proving nothing.
        const qsizetype at = text.indexOf(word);
        reply.append(entry(at, at + word.size(), QVariantList{QStringLiteral("x")}));
    }
    Fixture f;
    f.reply = reply;
    const std::optional<SuggestionSpans> spans = f.check(text);
    ASSERT_TRUE(spans);
    ASSERT_EQ(spans->size(), 1);
    EXPECT_EQ(text.mid(spans->at(0).start, spans->at(0).end - spans->at(0).start), QStringLiteral("teh"));
}

TEST(AppSpellCheckService, FailuresAnswerNothingWithOneLogLine)
{
    struct Case {
        const char *name;
        std::function<void()> fail;
        QString log;
    };
    // The platform error is matched with its code and message, the missing plug-in just by the
    // fixed beginning of the line.
    const Case cases[] = {
        {"platform error", [] { throw platform::PlatformException(QStringLiteral("busy"), QStringLiteral("Checker busy")); },
         QStringLiteral("[AppSpellCheck] native PlatformException: busy Checker busy")},
        {"missing plug-in", [] { throw platform::MissingPluginException(QStringLiteral("Method not implemented: check")); },
         QStringLiteral("[AppSpellCheck] native channel error: ")},
    };
    for (const Case &c : cases) {
        Fixture f;
        f.fail = c.fail;
        LogCapture logs;
        EXPECT_EQ(f.check(QStringLiteral("teh")), std::nullopt) << c.name;
        ASSERT_EQ(g_logs.size(), 1) << c.name;
        EXPECT_TRUE(g_logs[0].startsWith(c.log)) << c.name << " " << g_logs[0].toStdString();
    }

    // No handler at all.
    Messenger empty;
    // A messenger without a handler must end in the same kind of log line as a host that throws
    // MissingPluginException.
    AppSpellCheckService service({}, MethodChannel(AppSpellCheckService::channelName(), Side::app, &empty));
    LogCapture logs;
    EXPECT_EQ(runSync(service.fetchSpellCheckSuggestions(QLocale(), QStringLiteral("teh"))), std::nullopt);
    ASSERT_EQ(g_logs.size(), 1);
    EXPECT_TRUE(g_logs[0].startsWith(QStringLiteral("[AppSpellCheck] native channel error: ")));
}
