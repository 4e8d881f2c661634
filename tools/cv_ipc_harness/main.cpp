// Serves the real local API without a window, so that any client in any
// language can test the wire protocol against it. Never installed.
//
// Environment:
//   CV_IPC_SOCKET           where to bind (else the usual group folder)
//   CV_HARNESS_WORDS        the 12 seed words of the identity; none: no identity
//   CV_HARNESS_LOCKED=1     leave the application locked
//   CV_HARNESS_PAIRING      allow | deny | fail: the user's answer to a pairing
//   CV_HARNESS_PAIRING_MS   how long the user takes to answer
//   CV_HARNESS_DATA         a folder for the data files (else a temporary one)
//   CV_HARNESS_KEYCHAIN     later: the keychain answers on a later turn of the
//                           event loop, as the Secret Service does; else at once
//
// The keychain lives in memory. The socket path is printed once bound; SIGTERM
// says goodbye to the connections and ends the process. When the identity
// cannot be stored or the server does not bind, the process exits with 1.

#include "app/crypto/bip39.h"
#include "app/crypto/identity_keys.h"
#include "app/services/app_flags.h"
#include "app/services/archive_store.h"
#include "app/services/local_api_service.h"
#include "app/services/secure_store.h"
#include "app/cv_ipc/endpoint.h"
#include "platform/core/errors.h"
#include "platform/core/log.h"
#include "platform/core/spawn.h"
#include "platform/storage/keychain.h"
#include "platform/storage/preferences.h"
#include "platform/storage/standard_dirs.h"

#include <QCoreApplication>
#include <QDir>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QTimer>
#include <qcoro6/qcoro/qcorotimer.h>

#include <csignal>
#include <cstdio>
#include <memory>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using corvane::LocalApiService;

int g_signalPipe[2] = {-1, -1};

void onSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(g_signalPipe[1], &byte, 1);
}

QCoro::Task<bool> answerPairing(QString, QString, std::optional<QByteArray>)
{
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(qEnvironmentVariableIntValue("CV_HARNESS_PAIRING_MS"));
    co_await timer;
    const QString answer = qEnvironmentVariable("CV_HARNESS_PAIRING", QStringLiteral("allow"));
    if (answer == QLatin1String("fail"))
        throw platform::StateError(QStringLiteral("the confirmation failed"));
    co_return answer == QLatin1String("allow");
}

QCoro::Task<void> storeIdentity()
{
    const QString words = qEnvironmentVariable("CV_HARNESS_WORDS").simplified();
    if (words.isEmpty())
        co_return;
    const QStringList list = words.split(QLatin1Char(' '));
    const corvane::IdentityKeys keys = corvane::identityKeysFromSeed(corvane::mnemonicToSeed(list));
    co_await corvane::SecureStore::instance().saveIdentity(keys, list);
    co_await corvane::ArchiveStore::instance().init(keys);
}

// Runs inside the event loop, so its exit code is the process's.
QCoro::Task<void> serve()
{
    try {
        co_await storeIdentity();
    } catch (...) {
        platform::logFailure(QStringLiteral("[Harness] identity"), std::current_exception());
        std::fputs("cv_ipc_harness: the identity could not be stored\n", stderr);
        QCoreApplication::exit(1);
        co_return;
    }
    corvane::setApiUnlocked(qEnvironmentVariable("CV_HARNESS_LOCKED") != QLatin1String("1"));
    LocalApiService &api = LocalApiService::instance();
    api.setConfirmPairing(answerPairing);
    co_await api.start();
    if (!api.server()) {
        std::fputs("cv_ipc_harness: the server did not bind\n", stderr);
        QCoreApplication::exit(1);
        co_return;
    }
    std::printf("%s\n", qPrintable(cv_ipc::CvIpcEndpoint::socketPath()));
    std::fflush(stdout);
}

QCoro::Task<void> shutDown()
{
    co_await LocalApiService::instance().stop();
    QCoreApplication::quit();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("cv_ipc_harness"));

    QTemporaryDir scratch;
    const QString dataDir = qEnvironmentVariable("CV_HARNESS_DATA", scratch.path());
    QDir().mkpath(dataDir);
    platform::Keychain::setInstance(std::make_shared<platform::MemoryKeychain>(
        qEnvironmentVariable("CV_HARNESS_KEYCHAIN") == QLatin1String("later") ? platform::MemoryKeychain::Answer::laterTurn
                                                                               : platform::MemoryKeychain::Answer::atOnce));
    platform::Preferences::setInstance(
        std::make_shared<platform::Preferences>(QDir(dataDir).filePath(QStringLiteral("prefs.ini"))));
    platform::StandardDirs::setApplicationSupport(QDir(dataDir).filePath(QStringLiteral("support")));
    platform::StandardDirs::setGenericData(QDir(dataDir).filePath(QStringLiteral("data")));
    corvane::AppFlags::setArchiveMigrated();

    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_signalPipe) != 0)
        return 1;
    struct sigaction action {};
    action.sa_handler = onSignal;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
    QSocketNotifier notifier(g_signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, &app, [&notifier] {
        notifier.setEnabled(false);
        platform::spawn(shutDown(), QStringLiteral("[Harness] stop"));
    });

    // Started from the loop: an exit asked for before exec() would be lost.
    QTimer::singleShot(0, &app, [] { platform::spawn(serve(), QStringLiteral("[Harness] start")); });
    const int code = app.exec();
    LocalApiService::resetInstance();
    corvane::ArchiveStore::resetInstance();
    corvane::SecureStore::resetInstance();
    return code;
}
