// What the local API costs a companion. The server runs in this process on
// the in-memory keychain; 16 client threads on real sockets keep one request
// in flight each. Measured in one run:
//   - "encrypt" to 16 recipients (one per thread): throughput, p50, p99;
//   - the same sealing and storing called in process, one after the other
//     and 16 at once on the loop (the API's overhead as a ratio);
//   - "status" round trips (the transport alone).
//   build/bin/local_api_bench                    (4,000 encrypts)
//   CORVANE_BENCH_LOCAL_API_COUNT=20000 build/bin/local_api_bench
#include "app/crypto/envelope.h"
#include "app/crypto/identity_keys.h"
#include "app/services/app_flags.h"
#include "app/services/archive_store.h"
#include "app/services/chat_store.h"
#include "app/services/local_api_service.h"
#include "app/services/secure_store.h"
#include "platform/core/json.h"

#include "store_bench_support.h"
#include "../tests/test_support.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using platform::Json;
using Clock = std::chrono::steady_clock;

constexpr int kThreads = 16;

// The flag ok turns false when the variable is unset or is not an integer, so that case falls back
// to 4,000, as do zero and negative values.
int totalCount()
{
    bool ok = false;
    const int count = qEnvironmentVariableIntValue("CORVANE_BENCH_LOCAL_API_COUNT", &ok);
    return ok && count > 0 ? count : 4000;
}

// A blocking companion on one socket, one request at a time.
class Companion {
public:
    explicit Companion(const std::string &path)
    {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // The struct starts zeroed and the copy stops one byte short of the array, so the path
        // stays null-terminated.
        std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
        m_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (::connect(m_fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)) != 0)
            qFatal("cannot connect");
    }
    ~Companion() { ::close(m_fd); }

    // Sends the request as one line of JSON and blocks until the answer with the same id arrives.
    // Ids count up from 1 on each socket. A failure ends the whole process, so a broken run prints
    // no figures.
    Json call(const std::string &method, const Json &params)
    {
        Json request = Json::object();
        request["id"] = ++m_id;
        request["method"] = method;
        request["params"] = params;
        const std::string line = request.dump() + "\n";
        // With MSG_NOSIGNAL a closed peer shows up as a failed send instead of a SIGPIPE that
        // kills the process. A short write counts as a failure too.
        if (::send(m_fd, line.data(), line.size(), MSG_NOSIGNAL) != ssize_t(line.size()))
            qFatal("send failed");
        // The buffer is searched before the socket is read, because one recv can bring several
        // lines or only part of one. If an event and the answer arrive together, the first pass
        // drops the event and the second returns the answer without another recv, which could
        // block forever.
        for (;;) {
            const size_t end = m_buffer.find('\n');
            if (end != std::string::npos) {
                Json answer = Json::parse(m_buffer.substr(0, end));
                // Takes the newline out with the line; bytes behind it stay for the next pass or
                // the next call.
                m_buffer.erase(0, end + 1);
                if (answer.contains("id") && answer["id"] == m_id)
                    return answer;
                continue; // an event
            }
            char chunk[65536];
            const ssize_t got = ::recv(m_fd, chunk, sizeof(chunk), 0);
            // Zero means the server closed the connection, a negative value means an error.
            if (got <= 0)
                qFatal("connection lost");
            m_buffer.append(chunk, size_t(got));
        }
    }

private:
    int m_fd = -1;
    long long m_id = 0;
    std::string m_buffer;
};

struct Figures {
    double seconds = 0;
    int count = 0;
    std::vector<double> latencies; // milliseconds
    double perSecond() const { return count / seconds; }
    // Takes p as a fraction and sorts the samples in place, so their order in time is lost. The
    // index is cut to a whole number and capped at the last sample: 4,000 samples at 0.50 give
    // index 2000, and 64 at 0.99 give 63. With no samples the result is 0.
    double percentile(double p)
    {
        std::sort(latencies.begin(), latencies.end());
        return latencies.empty() ? 0 : latencies[std::min(latencies.size() - 1, size_t(p * latencies.size()))];
    }
};

// Runs `perThread` calls on each of 16 threads while the loop serves them.
Figures overSockets(const std::string &path, const std::vector<std::string> &tokens, int perThread,
                    const std::function<std::pair<std::string, Json>(int thread, int round)> &request)
{
    // Each thread appends to its own inner vector, so no lock is needed. The outer vector has its
    // full size before the threads start and must not grow while they run.
    std::vector<std::vector<double>> latencies(kThreads);
    std::atomic<int> finished = 0;
    std::vector<std::thread> threads;
    // Taken before the threads exist, so connecting and the hello count towards the total seconds
    // but not towards the latencies.
    const auto start = Clock::now();
    for (int t = 0; t < kThreads; ++t) {
        // The thread number is captured by value because the loop goes on changing t. The
        // references stay valid because the function joins the threads before it returns.
        threads.emplace_back([&, t] {
            Companion companion(path);
            Json hello = Json::object();
            hello["app"] = "bench";
            hello["name"] = "Bench";
            hello["token"] = tokens[size_t(t)];
            if (!companion.call("hello", hello)["result"].value("paired", false))
                qFatal("not paired");
            for (int round = 0; round < perThread; ++round) {
                const auto [method, params] = request(t, round);
                // Read after the request's parameters are built, so the latency covers writing the
                // JSON, the round trip and parsing the answer.
                const auto before = Clock::now();
                const Json answer = companion.call(method, params);
                latencies[size_t(t)].push_back(std::chrono::duration<double, std::milli>(Clock::now() - before).count());
                if (!answer.contains("result"))
                    qFatal("%s failed: %s", method.c_str(), answer.dump().c_str());
            }
            ++finished;
        });
    }
    // This thread has to keep turning the event loop that serves the clients. Joining straight
    // away would block the loop while the clients wait for its answers, and neither side would
    // move on.
    testing_support::waitUntil([&] { return finished == kThreads; }, 3'600'000);
    Figures figures;
    // Wall time over all the threads together, so perSecond() gives the joint throughput and not
    // that of one client.
    figures.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    for (std::thread &thread : threads)
        thread.join();
    for (const auto &each : latencies)
        figures.latencies.insert(figures.latencies.end(), each.begin(), each.end());
    figures.count = int(figures.latencies.size());
    return figures;
}

// The parameters are taken by value so that the coroutine owns its copies. Callers pass temporary
// strings, which are gone by the time a suspended task resumes.
QCoro::Task<void> sealAndStore(QString text, QString recipient, corvane::IdentityKeys keys)
{
    const QString armored = co_await corvane::encryptEnvelope(text, recipient, keys);
    co_await corvane::ChatStore::instance().addOutgoing(armored, recipient, text, true, true);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    // The keychain, preferences and directories are replaced before a store is first used, so the
    // run works in memory and in the temporary directory, not on the user's own data.
    platform::Keychain::setInstance(std::make_shared<platform::MemoryKeychain>());
    platform::Preferences::setInstance(std::make_shared<platform::Preferences>(dir.filePath(QStringLiteral("prefs.ini"))));
    platform::StandardDirs::setApplicationSupport(dir.filePath(QStringLiteral("support")));
    platform::StandardDirs::setGenericData(dir.filePath(QStringLiteral("data")));
    // The clients connect to this same path, which is built again below; the two must stay equal.
    qputenv("CV_IPC_SOCKET", QFile::encodeName(dir.filePath(QStringLiteral("ipc/cv.sock"))));
    corvane::AppFlags::setArchiveMigrated();

    const corvane::IdentityKeys own = corvane::identityKeysFromSeed(QByteArray(64, 'o'));
    testing_support::runSync(corvane::SecureStore::instance().saveIdentity(own, {}));
    testing_support::runSync(corvane::ArchiveStore::instance().init(own));
    std::vector<std::string> recipients;
    std::vector<QString> qRecipients;
    for (int t = 0; t < kThreads; ++t) {
        // The seeds run from 'A' for thread 0 to 'P' for thread 15. None equals the lowercase 'o'
        // of the own identity, so no message goes to oneself, and the addresses are the same in
        // every run.
        qRecipients.push_back(corvane::identityKeysFromSeed(QByteArray(64, char('A' + t))).address());
        recipients.push_back(platform::toStd(qRecipients.back()));
    }

    corvane::setApiUnlocked(true);
    corvane::LocalApiService &api = corvane::LocalApiService::instance();
    // Approves each pairing at once, since nobody is there to answer a prompt.
    api.setConfirmPairing([](QString, QString, std::optional<QByteArray>) -> QCoro::Task<bool> { co_return true; });
    testing_support::runSync(api.start());
    const std::string path = dir.filePath(QStringLiteral("ipc/cv.sock")).toStdString();

    // One pairing per thread, made before anything is timed.
    std::vector<std::string> tokens;
    // Pairs one client after the other. The blocking call needs its own thread while this one
    // turns the loop, and the token is read only after the join. The timed runs then open new
    // connections with these tokens.
    for (int t = 0; t < kThreads; ++t) {
        std::string token;
        std::atomic<bool> done = false;
        std::thread pairing([&] {
            Companion companion(path);
            Json hello = Json::object();
            hello["app"] = "bench." + std::to_string(t);
            hello["name"] = "Bench";
            hello["pairCode"] = "1234";
            token = companion.call("hello", hello)["result"]["token"];
            done = true;
        });
        testing_support::waitUntil([&] { return done.load(); }, 60000);
        pairing.join();
        tokens.push_back(token);
    }

    const int count = totalCount();
    // Integer division rounds the total down to a multiple of 16: 4,000 gives 250 per thread,
    // while 100 gives 6 per thread and 96 in all. Counts below 16 still give one call each.
    const int perThread = std::max(1, count / kThreads);
    // Runs twice as many rounds as the encrypts, by default 500 per thread and 8,000 in all.
    Figures status = overSockets(path, tokens, perThread * 2, [](int, int) {
        return std::make_pair(std::string("status"), Json::object());
    });
    // All 16 threads call this at the same time, which works without a lock because it only reads
    // the shared recipients.
    Figures encrypt = overSockets(path, tokens, perThread, [&](int thread, int round) {
        Json params = Json::object();
        params["recipient"] = recipients[size_t(thread)];
        params["plaintext"] = "message " + std::to_string(round) + " of a companion";
        return std::make_pair(std::string("encrypt"), params);
    });

    // The same work in process: one at a time, then 16 at once on the loop.
    Figures serial;
    {
        const auto start = Clock::now();
        // Makes as many messages as the socket run and goes round the same 16 recipients, so the
        // throughputs can be compared.
        for (int i = 0; i < perThread * kThreads; ++i) {
            const auto before = Clock::now();
            testing_support::runSync(sealAndStore(QStringLiteral("message %1 in process").arg(i), qRecipients[size_t(i % kThreads)], own));
            serial.latencies.push_back(std::chrono::duration<double, std::milli>(Clock::now() - before).count());
        }
        serial.seconds = std::chrono::duration<double>(Clock::now() - start).count();
        serial.count = int(serial.latencies.size());
    }
    Figures concurrent;
    {
        const auto start = Clock::now();
        std::vector<QCoro::Task<void>> tasks;
        for (int i = 0; i < perThread * kThreads; ++i)
            tasks.push_back(sealAndStore(QStringLiteral("message %1 at once").arg(i), qRecipients[size_t(i % kThreads)], own));
        for (QCoro::Task<void> &task : tasks)
            testing_support::runSync(std::move(task), 3'600'000);
        concurrent.seconds = std::chrono::duration<double>(Clock::now() - start).count();
        // The tasks overlap and are not timed one by one, so the count is set by hand and only the
        // throughput is printed.
        concurrent.count = perThread * kThreads;
    }

    std::printf("local API, %d client threads, one request in flight each\n", kThreads);
    std::printf("%-44s %10s %9s %9s\n", "", "per second", "p50 ms", "p99 ms");
    std::printf("%-44s %10.0f %9.3f %9.3f\n", "status round trips (transport alone)", status.perSecond(),
                status.percentile(0.50), status.percentile(0.99));
    std::printf("%-44s %10.0f %9.3f %9.3f\n", "encrypt over the socket (16 recipients)", encrypt.perSecond(),
                encrypt.percentile(0.50), encrypt.percentile(0.99));
    std::printf("%-44s %10.0f %9.3f %9.3f\n", "seal and store in process, one at a time", serial.perSecond(),
                serial.percentile(0.50), serial.percentile(0.99));
    std::printf("%-44s %10.0f\n", "seal and store in process, 16 at once", concurrent.perSecond());
    std::printf("\nratios in the same run:\n");
    // A ratio below 1 is the price of the API: 0.80x would mean that it reaches 80% of the
    // in-process throughput.
    std::printf("%-58s  %.2fx\n", "API encrypt throughput vs in process, 16 at once", encrypt.perSecond() / concurrent.perSecond());
    std::printf("%-58s  %.2fx\n", "API encrypt throughput vs in process, one at a time", encrypt.perSecond() / serial.perSecond());
    std::printf("%-58s  %.2fx\n", "API encrypt throughput vs status round trips", encrypt.perSecond() / status.perSecond());
    std::printf("target on the shared machine: 5000/s with p99 <= 5 ms\n");

    // The server stops first, while the stores it uses still exist. Then its instance goes, then
    // the stores, all before the temporary directory is removed at the end of main.
    testing_support::runSync(api.stop());
    corvane::LocalApiService::resetInstance();
    store_bench::resetStores();
    return 0;
}
