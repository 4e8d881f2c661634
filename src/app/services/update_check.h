#pragma once

#include "platform/core/observable.h"

#include <QSslConfiguration>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <qcoro6/qcoro/qcorotask.h>

#include <optional>

namespace corvane {

// A newer build found in the manifest.
struct UpdateInfo {
    QString version;
    qint64 build = 0;
    QUrl page; // always https
    QStringList notes;
    std::optional<QString> date;

    bool operator==(const UpdateInfo &) const = default;
};

enum class UpdateCheckResult { found, upToDate, failed };
QString toString(UpdateCheckResult result);

// Finds out, at most once a day, whether a newer build has been published.
// It only reads a small manifest over https; an offer leads to a download
// page in the browser. A copy the host does not positively call a direct
// installation never checks.
class UpdateCheck {
public:
    static constexpr qint64 kMaxManifestBytes = 64 * 1024;

    static platform::Observable<std::optional<UpdateInfo>> &available();
    static platform::Observable<bool> &active();
    static platform::Observable<qint64> &dismissedBuild();

    // The manifest's key for this platform and the installer the download
    // page is asked for (build settings).
    static QString platformKey();
    static QString installKind();

    static QUrl manifestUrl();
    static QUrl fallbackPage();

    // The one-time start after an unlock; a second call does nothing.
    static QCoro::Task<void> start();
    // The application came to the front: checks when the timing rules allow.
    static QCoro::Task<void> onUsed();
    // Checks at once, whatever the timing rules say.
    static QCoro::Task<UpdateCheckResult> checkNow();

    static bool shouldOffer(const UpdateInfo &update);
    static void dismissOffer(const UpdateInfo &update);
    static QUrl downloadPage(const UpdateInfo &update, const QString &languageCode);
    static QUrl buildDownloadPage(const QUrl &page, const QString &languageCode);
    static std::optional<UpdateInfo> parseManifest(const QString &text, qint64 currentBuild);

    // Tests: another https site (anything else throws ArgumentError), the TLS
    // settings a local server needs, and a fresh process state.
    static void setSite(const QUrl &site);
    static void setSslConfiguration(std::optional<QSslConfiguration> configuration);
    static void resetForTests();
};

// Up while a check the user started by hand runs and while its answer is on
// screen: the shell offers no update of its own meanwhile. One for the
// process, false at start.
platform::Observable<bool> &manualUpdateCheckActive();

} // namespace corvane
