#include "app/services/url_launcher.h"

#include <QProcess>
#include <QRegularExpression>
#include <qcoro6/qcoro/qcoroprocess.h>

namespace corvane {
namespace {

constexpr qint64 kMaxProbeOutput = 4096;

std::function<bool(const QUrl &)> &opener()
{
    static std::function<bool(const QUrl &)> instance;
    return instance;
}

std::function<QCoro::Task<bool>(QUrl)> &desktopOpener()
{
    static std::function<QCoro::Task<bool>(QUrl)> instance;
    return instance;
}

// Runs the opener in the background of a small shell and waits for it there,
// so the shell's exit status is the opener's; when the opener outlives our
// patience only the shell is ended and the opener carries on by itself.
// The link is an argument, never part of the script.
const QString kOpenerScript = QStringLiteral("\"$0\" \"$1\" </dev/null >/dev/null 2>&1 & wait $!");

bool isPlainScheme(const QString &scheme)
{
    static const QRegularExpression shape(QStringLiteral("^[a-z][a-z0-9+.-]*$"));
    return shape.match(scheme).hasMatch();
}

// Waits for the process up to `patience`; one that takes longer is ended
// (its own children go on). Answers whether it finished in time.
QCoro::Task<bool> finishedWithin(QProcess &process, std::chrono::milliseconds patience)
{
    auto finishing = qCoro(process).waitForFinished(patience);
    if (co_await std::move(finishing))
        co_return true;
    process.kill();
    auto ending = qCoro(process).waitForFinished(std::chrono::milliseconds(1000));
    co_await std::move(ending);
    co_return false;
}

QCoro::Task<bool> hasSchemeHandler(QString scheme)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.setStandardInputFile(QProcess::nullDevice());
    auto starting = qCoro(process).start(QStringLiteral("xdg-mime"),
                                         {QStringLiteral("query"), QStringLiteral("default"),
                                          QStringLiteral("x-scheme-handler/") + scheme});
    if (!co_await std::move(starting))
        co_return false;
    auto finishing = finishedWithin(process, kUrlProbeLimit);
    if (!co_await std::move(finishing))
        co_return false;
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        co_return false;
    const QString handler = QString::fromUtf8(process.read(kMaxProbeOutput)).trimmed();
    co_return handler.endsWith(QLatin1String(".desktop"));
}

} // namespace

QCoro::Task<bool> canLaunchUrl(QUrl url)
{
    if (!url.isValid())
        co_return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
        co_return !url.host().isEmpty();
    if (scheme == QLatin1String("mailto"))
        co_return true;
    if (!isPlainScheme(scheme))
        co_return false;
    auto probing = hasSchemeHandler(scheme);
    co_return co_await std::move(probing);
}

QCoro::Task<bool> launchUrl(QUrl url)
{
    auto probing = canLaunchUrl(url);
    if (!co_await std::move(probing))
        co_return false;
    if (opener())
        co_return opener()(url);
    auto opening = openWithDesktop(url);
    co_return co_await std::move(opening);
}

QCoro::Task<bool> openWithDesktop(QUrl url)
{
    if (desktopOpener()) {
        auto opening = desktopOpener()(url);
        co_return co_await std::move(opening);
    }
    auto running = runDesktopOpener(QStringLiteral("xdg-open"), std::move(url));
    co_return co_await std::move(running);
}

QCoro::Task<bool> runDesktopOpener(QString program, QUrl url, std::chrono::milliseconds patience)
{
    if (!url.isValid() || url.scheme().isEmpty())
        co_return false;
    QProcess process;
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    auto starting = qCoro(process).start(QStringLiteral("/bin/sh"),
                                         {QStringLiteral("-c"), kOpenerScript, program,
                                          url.toString(QUrl::FullyEncoded)});
    if (!co_await std::move(starting))
        co_return false;
    // An opener still running past our patience has started the program
    // itself (no desktop session to hand the link to): that is an opening.
    auto finishing = finishedWithin(process, patience);
    if (!co_await std::move(finishing))
        co_return true;
    co_return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

void setUrlOpenerForTests(std::function<bool(const QUrl &)> opener_)
{
    opener() = std::move(opener_);
}

void setDesktopOpenerForTests(std::function<QCoro::Task<bool>(QUrl)> opener_)
{
    desktopOpener() = std::move(opener_);
}

} // namespace corvane
