// A small companion for the local API, written from its wire format alone:
// POSIX sockets and one JSON object per line. It shares nothing with the
// program's own classes, so a fault in the program's framing cannot hide
// behind the same fault here.
//
//   cv_ipc_client [--socket PATH] status
//   cv_ipc_client [--socket PATH] pair --app A --name N --code 1234 [--avatar FILE] [--pid N]
//   cv_ipc_client [--socket PATH] call --token T [--app A --name N] METHOD [PARAMS_JSON]
//   cv_ipc_client [--socket PATH] raw [--idle-ms N]
//
// Exit status: 0 for a result, 1 for an error answer (or a refused pairing),
// 2 when no connection could be made or it broke before the answer.

#include <nlohmann/json.hpp>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <optional>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace {

using Json = nlohmann::ordered_json;

constexpr int kExitResult = 0;
// Also returned for mistakes found before connecting: wrong usage, an unreadable avatar file, or
// parameters that do not parse.
constexpr int kExitError = 1;
constexpr int kExitNoConnection = 2;

// The application-group identifier the program is built with.
#ifndef CORVANE_APP_GROUP_ID
#define CORVANE_APP_GROUP_ID "CVTEAM0001.group.corvane"
#endif

std::string envOr(const char *name, const std::string &fallback)
{
    // A variable that is set but empty counts as unset, so an empty XDG_DATA_HOME still leads to
    // the fallback.
    const char *value = std::getenv(name);
    return value && *value ? std::string(value) : fallback;
}

// CV_IPC_SOCKET when set, else cv.sock in the group's folder under the
// user's data folder.
std::string defaultSocketPath()
{
    if (const char *path = std::getenv("CV_IPC_SOCKET"); path && *path)
        return path;
    const std::string data = envOr("XDG_DATA_HOME", envOr("HOME", "") + "/.local/share");
    // The identifier is joined to its neighbours at compile time, so the macro must expand to a
    // string literal. With HOME=/home/u and no other variable set, the result is
    // /home/u/.local/share/CVTEAM0001.group.corvane/cv.sock.
    return data + "/" CORVANE_APP_GROUP_ID "/cv.sock";
}

// Owns one stream socket and the bytes received on it but not yet handed out. Construction reports
// failure through ok() instead of throwing, so callers check ok() before they send. Copying is
// deleted because two owners would close the same descriptor.
class Connection {
public:
    explicit Connection(const std::string &path)
    {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // sun_path is a fixed array and the copy below includes the terminating zero, so a path
        // that fills the array exactly is refused too. m_fd is then still -1 and ok() is false.
        if (path.size() >= sizeof(address.sun_path)) {
            std::fprintf(stderr, "socket path too long: %s\n", path.c_str());
            return;
        }
        std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
        m_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (m_fd < 0 || ::connect(m_fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)) != 0) {
            // errno has to be read before closeSocket(), whose close() may overwrite it.
            std::fprintf(stderr, "cannot connect to %s: %s\n", path.c_str(), std::strerror(errno));
            closeSocket();
        }
    }
    ~Connection() { closeSocket(); }
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    bool ok() const { return m_fd >= 0; }
    int fd() const { return m_fd; }

    bool sendBytes(const char *data, size_t size)
    {
        while (size > 0) {
            // send() may take only part of the data, so the loop advances by what was written.
            // MSG_NOSIGNAL turns a write to a closed peer into an error return; otherwise SIGPIPE
            // would end the process before an exit status could be chosen.
            const ssize_t written = ::send(m_fd, data, size, MSG_NOSIGNAL);
            if (written < 0) {
                if (errno == EINTR)
                    continue;
                return false;
            }
            data += written;
            size -= size_t(written);
        }
        return true;
    }

    bool sendRequest(long long id, const std::string &method, const Json &params)
    {
        Json request = Json::object();
        request["id"] = id;
        request["method"] = method;
        request["params"] = params;
        // dump() without an indent writes no line breaks and escapes those inside strings, so the
        // added newline is the only one and marks the end of the request.
        const std::string line = request.dump() + "\n";
        return sendBytes(line.data(), line.size());
    }

    // The next whole line (without its terminator); nothing when the
    // connection ended or nothing came within the time-out.
    std::optional<std::string> readLine(int timeoutMs)
    {
        // The deadline is fixed once, so partial data or interrupted polls do not lengthen the
        // wait for this line. The steady clock keeps it unaffected by changes to the system time.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            // The buffer is looked at before the end flag and the clock: one read can bring
            // several lines, and those that arrived before the peer closed are still delivered,
            // even with a time-out of 0.
            if (auto line = takeLine())
                return line;
            if (m_ended)
                return std::nullopt;
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            // Also ends the wait after poll() returns 0. The cast drops fractions, so less than a
            // millisecond left counts as expired.
            if (left.count() <= 0)
                return std::nullopt;
            pollfd waiting{m_fd, POLLIN, 0};
            const int ready = ::poll(&waiting, 1, int(left.count()));
            if (ready < 0 && errno != EINTR)
                return std::nullopt;
            if (ready > 0 && !fill())
                m_ended = true;
        }
    }

    // Reads what is there; false when the peer closed or the socket failed.
    bool fill()
    {
        char buffer[65536];
        // Loops only to retry after a signal; otherwise one recv() is made. The socket is
        // blocking, so callers poll first, or this would wait past their time-out.
        for (;;) {
            const ssize_t got = ::recv(m_fd, buffer, sizeof(buffer), 0);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                return false;
            m_buffer.append(buffer, size_t(got));
            return true;
        }
    }

    std::optional<std::string> takeLine()
    {
        const size_t end = m_buffer.find('\n');
        if (end == std::string::npos)
            return std::nullopt;
        std::string line = m_buffer.substr(0, end);
        // Removes the newline as well. From "a\r\nb" the line found is "a\r", "b" stays buffered
        // for the next read, and the caller gets "a".
        m_buffer.erase(0, end + 1);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        return line;
    }

    // Whatever is left unterminated when the connection ended.
    std::string rest() { return std::exchange(m_buffer, {}); }

    // The answer to request `id`, skipping events and other lines.
    std::optional<std::pair<std::string, Json>> answer(long long id, int timeoutMs)
    {
        // The time-out starts afresh for each line, so skipped events extend the total wait.
        while (auto line = readLine(timeoutMs)) {
            // With exceptions turned off, a line that is not JSON gives a discarded value, which
            // is no object and is skipped like an event. The original text is returned beside the
            // parsed value so that it can be printed unchanged.
            Json json = Json::parse(*line, nullptr, false);
            if (json.is_object() && json.contains("id") && json["id"] == id)
                return std::make_pair(*line, std::move(json));
        }
        return std::nullopt;
    }

private:
    void closeSocket()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }

    int m_fd = -1;
    std::string m_buffer;
    // Set by readLine() alone; raw() acts on the result of fill() directly.
    bool m_ended = false;
};

struct Options {
    std::string socket = defaultSocketPath();
    std::string command;
    // Keyed without the leading dashes: "--token T" is stored as token. A repeated option keeps
    // its last value, and unknown names are stored without complaint.
    std::map<std::string, std::string> named;
    std::vector<std::string> positional;
};

void usage()
{
    std::fputs("usage:\n"
               "  cv_ipc_client [--socket PATH] status\n"
               "  cv_ipc_client [--socket PATH] pair --app A --name N --code 1234 [--avatar FILE] [--pid N]\n"
               "  cv_ipc_client [--socket PATH] call --token T [--app A --name N] METHOD [PARAMS_JSON]\n"
               "  cv_ipc_client [--socket PATH] raw [--idle-ms N]\n"
               "  options everywhere: --timeout MS (default 30000)\n",
               stderr);
}

std::optional<Options> parseOptions(int argc, char **argv)
{
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.rfind("--", 0) == 0) {
            // Each option takes the next argument as its value, even one that starts with dashes,
            // so an option at the very end is an error. Options may stand before or after the
            // command: in "call --token T status {}" the command is call and the positionals are
            // status and {}.
            if (i + 1 >= argc)
                return std::nullopt;
            const std::string value = argv[++i];
            if (arg == "--socket")
                options.socket = value;
            else
                options.named[arg.substr(2)] = value;
        } else if (options.command.empty()) {
            options.command = arg;
        } else {
            options.positional.push_back(arg);
        }
    }
    if (options.command.empty())
        return std::nullopt;
    return options;
}

std::string option(const Options &options, const std::string &name, const std::string &fallback = {})
{
    const auto found = options.named.find(name);
    return found == options.named.end() ? fallback : found->second;
}

int timeoutOf(const Options &options)
{
    // Text that is not a number becomes 0, which makes readLine() return without waiting.
    return std::atoi(option(options, "timeout", "30000").c_str());
}

// Prints the answer line; the exit status says what it was.
int printAnswer(const std::optional<std::pair<std::string, Json>> &answer)
{
    if (!answer) {
        std::fputs("no answer\n", stderr);
        return kExitNoConnection;
    }
    std::cout << answer->first << std::endl;
    return answer->second.contains("result") ? kExitResult : kExitError;
}

std::string base64(const std::string &bytes)
{
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    size_t i = 0;
    // Written as i + 2 < size because size() is unsigned and size() - 2 would wrap for short
    // input. Three bytes become four characters: "Man" is 0x4D616E, split into 19, 22, 5 and 46,
    // giving "TWFu".
    for (; i + 2 < bytes.size(); i += 3) {
        // The casts keep bytes from 0x80 up from being sign-extended and spilling into the other
        // bits.
        const unsigned v = (unsigned char)bytes[i] << 16 | (unsigned char)bytes[i + 1] << 8 | (unsigned char)bytes[i + 2];
        out += alphabet[v >> 18];
        out += alphabet[(v >> 12) & 63];
        out += alphabet[(v >> 6) & 63];
        out += alphabet[v & 63];
    }
    // One or two bytes may remain; the missing low bits are zero and padding fills the group to
    // four characters. "M" gives "TQ==" and "Ma" gives "TWE=".
    if (i + 1 == bytes.size()) {
        const unsigned v = (unsigned char)bytes[i] << 16;
        out += alphabet[v >> 18];
        out += alphabet[(v >> 12) & 63];
        out += "==";
    } else if (i + 2 == bytes.size()) {
        const unsigned v = (unsigned char)bytes[i] << 16 | (unsigned char)bytes[i + 1] << 8;
        out += alphabet[v >> 18];
        out += alphabet[(v >> 12) & 63];
        out += alphabet[(v >> 6) & 63];
        out += '=';
    }
    return out;
}

int status(const Options &options)
{
    Connection connection(options.socket);
    // Sent as the first request, with no hello before it.
    if (!connection.ok() || !connection.sendRequest(1, "status", Json::object()))
        return kExitNoConnection;
    return printAnswer(connection.answer(1, timeoutOf(options)));
}

int pair(const Options &options)
{
    Json params = Json::object();
    params["app"] = option(options, "app");
    params["name"] = option(options, "name");
    params["pairCode"] = option(options, "code");
    if (const std::string file = option(options, "avatar"); !file.empty()) {
        // Read before connecting, so an unreadable file ends the command without asking the
        // program for anything.
        std::ifstream in(file, std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "cannot read %s\n", file.c_str());
            return kExitError;
        }
        params["avatar"] = base64(std::string(std::istreambuf_iterator<char>(in), {}));
    }
    if (const std::string pid = option(options, "pid"); !pid.empty())
        params["pid"] = std::atoll(pid.c_str());
    Connection connection(options.socket);
    if (!connection.ok() || !connection.sendRequest(1, "hello", params))
        return kExitNoConnection;
    // The user answers the confirmation: no time-out unless one is asked for.
    const auto answer = connection.answer(1, std::atoi(option(options, "timeout", "600000").c_str()));
    if (!answer) {
        std::fputs("no answer\n", stderr);
        return kExitNoConnection;
    }
    const Json &json = answer->second;
    // A missing "paired" counts as refused. On success the bare token goes to stdout, where a
    // script can capture it; any other answer goes whole to stderr.
    if (json.contains("result") && json["result"].value("paired", false) && json["result"].contains("token")) {
        std::cout << json["result"]["token"].get<std::string>() << std::endl;
        return kExitResult;
    }
    std::cerr << answer->first << std::endl;
    return kExitError;
}

int call(const Options &options)
{
    if (options.positional.empty() || options.positional.size() > 2) {
        usage();
        return kExitError;
    }
    const std::string method = options.positional[0];
    Json params = Json::object();
    if (options.positional.size() == 2) {
        // Any JSON value is accepted, not just an object, and is sent as it was parsed. Without
        // this argument the parameters are an empty object.
        params = Json::parse(options.positional[1], nullptr, false);
        if (params.is_discarded()) {
            std::fputs("PARAMS_JSON is not JSON\n", stderr);
            return kExitError;
        }
    }
    Connection connection(options.socket);
    if (!connection.ok())
        return kExitNoConnection;
    // The hello with the token goes out on the same connection, and the method is sent only once
    // it is answered as paired.
    Json hello = Json::object();
    hello["app"] = option(options, "app", "cv_ipc_client");
    hello["name"] = option(options, "name", "cv_ipc_client");
    hello["token"] = option(options, "token");
    if (!connection.sendRequest(1, "hello", hello))
        return kExitNoConnection;
    const int timeout = timeoutOf(options);
    const auto greeted = connection.answer(1, timeout);
    if (!greeted) {
        std::fputs("no answer to hello\n", stderr);
        return kExitNoConnection;
    }
    if (!greeted->second.contains("result") || !greeted->second["result"].value("paired", false)) {
        std::cerr << greeted->first << std::endl;
        return kExitError;
    }
    // Uses id 2 so that its answer cannot be taken for the one to the hello.
    if (!connection.sendRequest(2, method, params))
        return kExitNoConnection;
    return printAnswer(connection.answer(2, timeout));
}

// Copies stdin to the socket and every line received to stdout, until stdin
// has ended and the program has been quiet for --idle-ms, or it closed.
int raw(const Options &options)
{
    Connection connection(options.socket);
    if (!connection.ok())
        return kExitNoConnection;
    const int idleMs = std::atoi(option(options, "idle-ms", "1000").c_str());
    bool inputOpen = true;
    for (;;) {
        pollfd waiting[2] = {{connection.fd(), POLLIN, 0}, {STDIN_FILENO, short(inputOpen ? POLLIN : 0), 0}};
        // While stdin is open, both descriptors are watched without a limit. Once it has ended,
        // only the socket is polled, and the idle time starts again with each call, so 0 can be
        // returned only in that phase.
        const int ready = ::poll(waiting, inputOpen ? 2 : 1, inputOpen ? -1 : idleMs);
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            return kExitNoConnection;
        }
        if (ready == 0)
            return kExitResult;
        // Tests for any event, since a hang-up or error may come without POLLIN; fill() then finds
        // out through recv().
        if (waiting[0].revents) {
            // The result is kept until the complete lines are printed, so that output which
            // arrived before the close is not lost.
            const bool open = connection.fill();
            while (auto line = connection.takeLine())
                std::cout << *line << '\n';
            std::cout.flush();
            if (!open) {
                const std::string rest = connection.rest();
                if (!rest.empty())
                    std::cout << rest << std::endl;
                return kExitResult;
            }
        }
        if (inputOpen && waiting[1].revents) {
            char buffer[65536];
            const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof(buffer));
            if (got < 0 && errno == EINTR)
                continue;
            // End of input or a read error stops the sending side only; the socket stays open so
            // that late answers still arrive.
            if (got <= 0)
                inputOpen = false;
            else if (!connection.sendBytes(buffer, size_t(got)))
                return kExitNoConnection;
        }
    }
}

} // namespace

int main(int argc, char **argv)
{
    const std::optional<Options> options = parseOptions(argc, argv);
    if (!options) {
        usage();
        return kExitError;
    }
    if (options->command == "status")
        return status(*options);
    if (options->command == "pair")
        return pair(*options);
    if (options->command == "call")
        return call(*options);
    if (options->command == "raw")
        return raw(*options);
    usage();
    return kExitError;
}
