/*
 * Fetches a version manifest from the update site, compares its build number with the running one
 * and publishes a newer build for the interface to offer. start() decides whether automatic checks
 * run at all, restores the last find from the preferences and then calls onUsed(), which limits
 * how often the site is asked. Both onUsed() and checkNow() go through attempt() and checkOnce(),
 * which hand the text to parseManifest() and write the result to the observables and the
 * preferences. All of them share one process-wide State, whose `checking` flag keeps two checks
 * from overlapping.
 */
#include "app/services/update_check.h"

#include "app/services/bounded_fetch.h"
#include "platform/channels/method_channel.h"
#include "platform/core/clock.h"
#include "platform/core/codecs.h"
#include "platform/core/errors.h"
#include "platform/core/json.h"
#include "platform/core/log.h"
#include "platform/storage/preferences.h"

#include <QUrlQuery>

#include <chrono>

#ifndef CORVANE_BUILD_NUMBER
// This and the three settings below are defaults that the build can override. The number is text
// here and is parsed in start().
#define CORVANE_BUILD_NUMBER "53"
#endif
#ifndef CORVANE_UPDATE_SITE
#define CORVANE_UPDATE_SITE "https://corvane.app"
#endif
#ifndef CORVANE_UPDATE_PLATFORM
// Also the name of the manifest member that parseManifest() reads.
#define CORVANE_UPDATE_PLATFORM "linux"
#endif
#ifndef CORVANE_UPDATE_INSTALL
#define CORVANE_UPDATE_INSTALL "deb"
#endif

namespace corvane {

namespace {

using namespace std::chrono_literals;

// Stands in for the running build until start() has parsed the real number, and afterwards if that
// text is not a number.
constexpr qint64 kInitialBuild = 53;
// Shortest gap between automatic attempts, whether or not they succeeded.
constexpr qint64 kHourMs = 3'600'000;
// Shortest gap between a successful check and the next automatic one.
constexpr qint64 kDayMs = 86'400'000;

namespace key {
// Kept across restarts, unlike the time of the last attempt, which lives only in State.
const QString lastSuccess = QStringLiteral("update_check_last_success_ms");
const QString dismissed = QStringLiteral("update_check_offer_dismissed_build");
const QString version = QStringLiteral("update_check_found_version");
const QString build = QStringLiteral("update_check_found_build");
const QString page = QStringLiteral("update_check_found_page");
const QString notes = QStringLiteral("update_check_found_notes");
const QString date = QStringLiteral("update_check_found_date");
} // namespace key

// In-memory state of the checker. Only the find, the dismissed build and the time of the last
// success are also stored in the preferences.
struct State {
    platform::Observable<std::optional<UpdateInfo>> available;
    platform::Observable<bool> active{false};
    platform::Observable<qint64> dismissedBuild{0};
    QUrl site{QStringLiteral(CORVANE_UPDATE_SITE)};
    std::optional<QSslConfiguration> ssl;
    qint64 currentBuild = kInitialBuild;
    bool started = false;
    bool checking = false;
    // Empty until the first attempt of this process, so a restart lifts the hourly limit but not
    // the daily one.
    std::optional<qint64> lastAttemptMs;
};

State &state()
{
    static State s;
    return s;
}

platform::Preferences &prefs() { return platform::Preferences::instance(); }

void log(const QString &message) { platform::log(QStringLiteral("UpdateCheck"), message); }

// Only an https page is ever opened from a manifest; anything else (no
// scheme, file:, the program's own schemes) is no page at all.
bool isHttpsPage(const QUrl &url)
{
    // QUrl lower-cases the scheme while parsing, so the exact comparison also accepts "HTTPS". The
    // host test rejects forms such as "https:/download", which have a path but no host.
    return url.isValid() && url.scheme() == QLatin1String("https") && !url.host().isEmpty();
}

// The path is replaced, not extended: a site configured with the path "/a" still yields
// "/version.json".
QUrl siteUrl(const QString &path)
{
    QUrl url = state().site;
    url.setPath(path);
    return url;
}

// Forgets the dismissal along with the find, so a refusal does not outlive the offer it belonged
// to. `available` is left to the caller.
void clearFound()
{
    for (const QString &k : {key::version, key::build, key::page, key::notes, key::date, key::dismissed})
        prefs().remove(k);
    state().dismissedBuild.set(0);
}

// Storing a find leaves the dismissed build alone, so finding the same build again does not bring
// a refused offer back. An empty update clears everything.
void persistFound(const std::optional<UpdateInfo> &update)
{
    if (!update) {
        clearFound();
        return;
    }
    prefs().setString(key::version, update->version);
    prefs().setInt(key::build, update->build);
    // Written fully encoded so that the strict parse in restoreFound() accepts it.
    prefs().setString(key::page, update->page.toString(QUrl::FullyEncoded));
    prefs().setStringList(key::notes, update->notes);
    // An absent date must be removed, or the date of an earlier find would be shown with this one.
    if (update->date)
        prefs().setString(key::date, *update->date);
    else
        prefs().remove(key::date);
}

// Brings back the last find without a request. Build, version and an https page are required; if
// one is missing nothing is published. Notes and date are optional.
void restoreFound()
{
    const auto build = prefs().getInt(key::build);
    const auto version = prefs().getString(key::version);
    const auto pageText = prefs().getString(key::page);
    if (!build || !version || !pageText)
        return;
    const QUrl page(*pageText, QUrl::StrictMode);
    if (!isHttpsPage(page))
        return;
    // With build 54 stored, a program at build 53 offers it again, while one at 54 or later has
    // caught up and drops the record.
    if (state().currentBuild < *build) {
        state().available.set(UpdateInfo{*version, *build, page, prefs().getStringList(key::notes).value_or(QStringList{}),
                                         prefs().getString(key::date)});
    } else {
        clearFound();
    }
}

// Every unclear answer counts as a store install: null, a value of another type (the exception
// lands in the catch below) or a failing channel. The effect is that automatic checks stay off
// unless the platform plainly answers false.
QCoro::Task<bool> isStoreInstall()
{
    try {
        const platform::MethodChannel channel(QStringLiteral("corvane/system_info"));
        const QVariant answer = co_await channel.invokeMethod(QStringLiteral("isStoreInstall"));
        if (!answer.isValid() || answer.isNull())
            co_return true;
        if (answer.typeId() != QMetaType::Bool)
            throw platform::FormatException(QStringLiteral("isStoreInstall answered no boolean"));
        co_return answer.toBool();
    } catch (...) {
        log(QStringLiteral("isStoreInstall failed: ") + platform::describe(std::current_exception()));
        co_return true;
    }
}

// One manifest request.
QCoro::Task<bool> checkOnce()
{
    // True means the site answered with status 200 and readable text, not that an update exists.
    // Any exception is logged and becomes false, so callers need no handling of their own for a
    // failed request.
    try {
        BoundedFetchRequest request;
        request.url = UpdateCheck::manifestUrl();
        request.maxRedirects = 5;
        request.maxBytes = UpdateCheck::kMaxManifestBytes;
        request.connectionLimit = 10s;
        request.responseLimit = 15s;
        request.bodyLimit = 15s;
        request.ssl = state().ssl;
        BoundedFetchReply reply;
        try {
            auto fetching = boundedFetch(std::move(request));
            reply = co_await std::move(fetching);
        } catch (const BoundedFetchFailure &failure) {
            // Only these kinds get a message of their own; any other falls out of the switch and
            // is rethrown unchanged to the outer catch.
            switch (failure.kind()) {
            case BoundedFetchFailure::Kind::timedOut:
                throw platform::StateError(
                    QStringLiteral("time-out while waiting for the ")
                    + (failure.step() == BoundedFetchStep::body ? QStringLiteral("reading") : toString(failure.step())));
            case BoundedFetchFailure::Kind::tooLarge:
                throw platform::FormatException(QStringLiteral("manifest larger than 64 KiB"));
            case BoundedFetchFailure::Kind::notHttps:
                throw platform::StateError(QStringLiteral("the manifest did not come over https"));
            }
            throw;
        }
        // A failed reply with another status is left to the next test, so a 404 is logged as "HTTP
        // 404" rather than as a transport error.
        if (reply.failed && (!reply.status || *reply.status == 200))
            throw platform::StateError(reply.errorString);
        // An empty status also compares unequal to 200 and is logged as 0.
        if (reply.status != 200) {
            log(QStringLiteral("HTTP ") + QString::number(reply.status.value_or(0)));
            co_return false;
        }
        const QByteArray &body = reply.body;
        const QString text = platform::decodeUtf8(body, QStringLiteral("The manifest is not valid UTF-8"));

        const std::optional<UpdateInfo> update = UpdateCheck::parseManifest(text, state().currentBuild);
        if (update)
            log(QStringLiteral("update available: %1 (%2)").arg(update->version).arg(update->build));
        // An empty result is published too, which withdraws an earlier offer that the manifest no
        // longer supports.
        state().available.set(update);
        persistFound(update);
        co_return true;
    } catch (...) {
        log(QStringLiteral("failed: ") + platform::describe(std::current_exception()));
        co_return false;
    }
}

// Callers test `checking` first; this function does not. The time and the flag are set before the
// first suspension, so a failed attempt still counts towards the hourly limit and a call arriving
// meanwhile sees the check under way.
QCoro::Task<bool> attempt()
{
    State &s = state();
    s.lastAttemptMs = platform::Clock::instance().nowMs();
    s.checking = true;
    const bool ok = co_await checkOnce();
    // Writing the preference may throw. The flag has to be lowered on that path as well, or every
    // later check would be turned away.
    try {
        if (ok)
            prefs().setInt(key::lastSuccess, platform::Clock::instance().nowMs());
    } catch (...) {
        s.checking = false;
        throw;
    }
    s.checking = false;
    co_return ok;
}

} // namespace

QString toString(UpdateCheckResult result)
{
    switch (result) {
    case UpdateCheckResult::found: return QStringLiteral("UpdateCheckResult.found");
    case UpdateCheckResult::upToDate: return QStringLiteral("UpdateCheckResult.upToDate");
    case UpdateCheckResult::failed: return QStringLiteral("UpdateCheckResult.failed");
    }
    return {};
}

platform::Observable<std::optional<UpdateInfo>> &UpdateCheck::available() { return state().available; }
platform::Observable<bool> &UpdateCheck::active() { return state().active; }
platform::Observable<qint64> &UpdateCheck::dismissedBuild() { return state().dismissedBuild; }

// Kept outside State, so resetForTests() does not touch it.
platform::Observable<bool> &manualUpdateCheckActive()
{
    static platform::Observable<bool> active(false);
    return active;
}

QString UpdateCheck::platformKey() { return QStringLiteral(CORVANE_UPDATE_PLATFORM); }
QString UpdateCheck::installKind() { return QStringLiteral(CORVANE_UPDATE_INSTALL); }

QUrl UpdateCheck::manifestUrl() { return siteUrl(QStringLiteral("/version.json")); }
QUrl UpdateCheck::fallbackPage() { return siteUrl(QStringLiteral("/download")); }

// Only the first call does anything. `started` is raised before the channel is awaited, so a
// second call during that wait returns at once. For a store install `active` stays false, which
// keeps onUsed() idle.
QCoro::Task<void> UpdateCheck::start()
{
    State &s = state();
    if (s.started)
        co_return;
    s.started = true;
    const bool storeInstall = co_await isStoreInstall();
    if (storeInstall)
        co_return;
    bool parsed = false;
    // The whole text must be a decimal number: "54" gives 54, while "54-rc" falls back to the
    // initial build.
    const qint64 build = QStringLiteral(CORVANE_BUILD_NUMBER).toLongLong(&parsed, 10);
    s.currentBuild = parsed ? build : kInitialBuild;
    s.active.set(true);
    // The running build and the dismissed build must be in place before restoreFound(): it
    // compares against the first, and may reset the second when it clears an outdated find.
    s.dismissedBuild.set(prefs().getInt(key::dismissed).value_or(0));
    restoreFound();
    co_await onUsed();
}

// Meant to be called often; most of the work is declining. After a success at hour 0, a call at
// hour 23 does nothing and one at hour 24 asks the site. If that fails, the next try comes at hour
// 25 at the earliest.
QCoro::Task<void> UpdateCheck::onUsed()
{
    State &s = state();
    if (!s.active.value() || s.checking)
        co_return;
    const qint64 now = platform::Clock::instance().nowMs();
    if (s.lastAttemptMs && now - *s.lastAttemptMs < kHourMs)
        co_return;
    // With no recorded success the default 0 makes the gap far longer than a day, so the first
    // check goes ahead.
    if (now - prefs().getInt(key::lastSuccess).value_or(0) < kDayMs)
        co_return;
    co_await attempt();
}

// Ignores `active` and both time limits, but its attempt and success are recorded and so postpone
// the next automatic check. While another check is running it reports failed without waiting for
// it.
QCoro::Task<UpdateCheckResult> UpdateCheck::checkNow()
{
    if (state().checking)
        co_return UpdateCheckResult::failed;
    const bool ok = co_await attempt();
    if (!ok)
        co_return UpdateCheckResult::failed;
    co_return state().available.value() ? UpdateCheckResult::found : UpdateCheckResult::upToDate;
}

// A dismissal covers that build and all lower ones: after dismissing 54, 54 stays hidden and 55 is
// offered. The initial 0 hides no positive build.
bool UpdateCheck::shouldOffer(const UpdateInfo &update)
{
    return state().dismissedBuild.value() < update.build;
}

// Only the offer is silenced; the update remains in `available`.
void UpdateCheck::dismissOffer(const UpdateInfo &update)
{
    state().dismissedBuild.set(update.build);
    prefs().setInt(key::dismissed, update.build);
}

QUrl UpdateCheck::downloadPage(const UpdateInfo &update, const QString &languageCode)
{
    return buildDownloadPage(update.page, languageCode);
}

// Puts the language in front of the path and sets the `install` parameter. With language "es" and
// install kind "deb", "/download/?a=1&install=x" becomes "/es/download?a=1&install=deb". The code
// must match the list exactly; others, such as "en" or "pt_BR", get no prefix.
QUrl UpdateCheck::buildDownloadPage(const QUrl &page, const QString &languageCode)
{
    static const QStringList languages = {QStringLiteral("ru"), QStringLiteral("es"), QStringLiteral("pt"),
                                          QStringLiteral("fr"), QStringLiteral("tr"), QStringLiteral("ar"),
                                          QStringLiteral("fa"), QStringLiteral("bn")};
    QStringList segments;
    if (languages.contains(languageCode))
        segments << languageCode;
    // Splitting the encoded path keeps an escaped slash inside its segment. Empty segments are
    // dropped, which also removes a trailing slash.
    for (const QString &segment : page.path(QUrl::FullyEncoded).split(QLatin1Char('/'), Qt::SkipEmptyParts))
        segments << segment;
    QUrlQuery query(page);
    query.removeAllQueryItems(QStringLiteral("install"));
    query.addQueryItem(QStringLiteral("install"), installKind());
    QUrl result = page;
    // Tolerant mode reads the existing percent escapes as escapes; the default mode would encode
    // each "%" a second time.
    result.setPath(QLatin1Char('/') + segments.join(QLatin1Char('/')), QUrl::TolerantMode);
    result.setQuery(query);
    return result;
}

// Returns an update only for a build newer than `currentBuild`; malformed JSON, missing required
// members and old builds all give nothing. The platform object must hold an integer build and a
// string version, while page, notes and date sit at the top level and may be absent.
std::optional<UpdateInfo> UpdateCheck::parseManifest(const QString &text, qint64 currentBuild)
{
    try {
        const platform::Json doc = platform::parseJson(text.toUtf8());
        if (!doc.is_object())
            return std::nullopt;
        const auto os = doc.find(CORVANE_UPDATE_PLATFORM);
        if (os == doc.end() || !os->is_object())
            return std::nullopt;
        const auto build = os->find("build");
        const auto version = os->find("version");
        if (build == os->end() || !build->is_number_integer() || version == os->end() || !version->is_string())
            return std::nullopt;
        // An unsigned value beyond the signed range is capped at its maximum. A plain cast could
        // turn it negative, and it would then look older than the running build.
        const qint64 number = build->is_number_unsigned() ? qint64(std::min<quint64>(build->get<quint64>(), quint64(INT64_MAX)))
                                                          : build->get<qint64>();
        // An equal build is no update: with 53 running, 53 is dropped and 54 goes on.
        if (number <= currentBuild)
            return std::nullopt;

        // The fallback stays when the page is absent, null or a string that is not a strict https
        // address. A page of any other type, such as a number, rejects the whole manifest.
        QUrl page = fallbackPage();
        const auto pageIt = doc.find("page");
        if (pageIt != doc.end()) {
            if (pageIt->is_string()) {
                const QUrl given(platform::fromStd(pageIt->get<std::string>()), QUrl::StrictMode);
                if (isHttpsPage(given))
                    page = given;
            } else if (!pageIt->is_null()) {
                return std::nullopt;
            }
        }
        QStringList notes;
        const auto notesIt = doc.find("notes");
        if (notesIt != doc.end() && notesIt->is_array()) {
            // Entries that are not strings are skipped one by one, without losing the rest.
            for (const auto &note : *notesIt) {
                if (note.is_string())
                    notes << platform::fromStd(note.get<std::string>());
            }
        }
        std::optional<QString> date;
        const auto dateIt = doc.find("date");
        if (dateIt != doc.end() && dateIt->is_string() && !dateIt->get<std::string>().empty())
            date = platform::fromStd(dateIt->get<std::string>());
        return UpdateInfo{platform::fromStd(version->get<std::string>()), number, page, notes, date};
    } catch (...) {
        return std::nullopt;
    }
}

// Throws before anything changes, so a rejected address leaves the current site in use. The
// manifest and the fallback page both follow the new site.
void UpdateCheck::setSite(const QUrl &site)
{
    if (!site.isValid() || site.scheme() != QLatin1String("https") || site.host().isEmpty())
        throw platform::ArgumentError(QStringLiteral("The update site must be an https address"));
    state().site = site;
}

// Read when a request is built, so it applies from the next check; an empty value removes an
// earlier setting.
void UpdateCheck::setSslConfiguration(std::optional<QSslConfiguration> configuration)
{
    state().ssl = std::move(configuration);
}

// Resets memory only: the stored find, dismissal and time of last success remain in the
// preferences.
void UpdateCheck::resetForTests()
{
    State &s = state();
    s.available.set(std::nullopt);
    s.active.set(false);
    s.dismissedBuild.set(0);
    s.site = QUrl(QStringLiteral(CORVANE_UPDATE_SITE));
    s.ssl.reset();
    s.currentBuild = kInitialBuild;
    s.started = false;
    s.checking = false;
    s.lastAttemptMs.reset();
}

} // namespace corvane
