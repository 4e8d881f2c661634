#include "app/services/url_launcher.h"

#include <QDesktopServices>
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

bool isPlainScheme(const QString &scheme)
{
    static const QRegularExpression shape(QStringLiteral("^[a-z][a-z0-9+.-]*$"));
    return shape.match(scheme).hasMatch();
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
    auto finishing = qCoro(process).waitForFinished(kUrlProbeLimit);
    if (!co_await std::move(finishing)) {
        process.kill();
        auto ending = qCoro(process).waitForFinished(std::chrono::milliseconds(1000));
        co_await std::move(ending);
        co_return false;
    }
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
    co_return QDesktopServices::openUrl(url);
}

void setUrlOpenerForTests(std::function<bool(const QUrl &)> opener_)
{
    opener() = std::move(opener_);
}

} // namespace corvane
