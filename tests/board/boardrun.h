/*
 * Runs the board program as a child process and talks to it the way an outside client would.
 * BoardProcess starts the program, learns its port from the line it prints and reaps it when
 * stopped or destroyed. Its get and post go through request, which opens a connection, sends the
 * request, reads until the peer closes and lets parsereply split the text into a Reply. A
 * connection that can't be made gives a Reply with status 0, while a board that doesn't announce
 * its address makes the constructor throw.
 */
#pragma once
// The real mindthefuse-board for the tests: started on 127.0.0.1 port 0, spoken to over real HTTP
// by a small client of the tests' own (plain sockets, so a test can also hold connections idle or
// send slowly), stopped or killed.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "../fixture.h"

namespace boardtest {

// One parsed answer. Status 0 means that no complete HTTP/1.1 head arrived.
struct Reply {
    int status = 0;
    std::map<std::string, std::string> headers;  // names in lower case
    std::string body;
    // Parsing runs with exceptions off, so a body that isn't JSON gives a discarded value instead
    // of a throw.
    nlohmann::json json() const { return nlohmann::json::parse(body, nullptr, false); }
    std::string header(const std::string& name) const
    {
        // The name must be given in lower case, as parsereply stores it. A missing header and an
        // empty one look the same to the caller.
        const auto it = headers.find(name);
        return it == headers.end() ? "" : it->second;
    }
};

// A connected socket to 127.0.0.1:port, or -1.
inline int connectto(unsigned port)
{
    // Close-on-exec keeps this socket out of a board started later, which would otherwise hold the
    // connection open after the test closed its end.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd);
        return -1;
    }
    // Small writes go out at once, so the body that request sends after the head doesn't wait for
    // an acknowledgement.
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return fd;
}

inline bool sendall(int fd, const std::string& data)
{
    for (std::size_t at = 0; at < data.size();) {
        // May take just part of the data, so the loop goes on from what was accepted. MSG_NOSIGNAL
        // turns a closed peer into an error return instead of a SIGPIPE that would end the test
        // program.
        const ssize_t n = ::send(fd, data.data() + at, data.size() - at, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        at += std::size_t(n);
    }
    return true;
}

// Reads until the peer closes (or `seconds` pass): what came.
inline std::string readall(int fd, double seconds = 30)
{
    std::string in;
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
        // The time limit covers the whole read: each poll gets what is left of it, so a slow
        // trickle can't extend the wait.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            break;
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, int(left.count())) <= 0)
            break;
        char buf[65536];
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        // Close and error both end the loop, and like a timeout they return what has come so far.
        if (n <= 0)
            break;
        in.append(buf, std::size_t(n));
    }
    return in;
}

inline Reply parsereply(const std::string& raw)
{
    Reply r;
    const std::size_t end = raw.find("\r\n\r\n");
    if (raw.rfind("HTTP/1.1 ", 0) != 0 || end == std::string::npos)
        return r;
    // "HTTP/1.1 " is 9 characters long, so the three digits of the status start at index 9.
    r.status = std::stoi(raw.substr(9, 3));
    std::size_t at = raw.find("\r\n") + 2;
    while (at < end) {
        // The last header's line end is where the blank line begins, so this search succeeds for
        // it too, and the next start lies past end and stops the loop.
        const std::size_t eol = raw.find("\r\n", at);
        const std::string line = raw.substr(at, eol - at);
        const std::size_t colon = line.find(':');
        std::string name = line.substr(0, colon);
        for (char& c : name)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        // A repeated header replaces the earlier value.
        r.headers[name] = line.substr(line.find_first_not_of(' ', colon + 1));
        at = eol + 2;
    }
    r.body = raw.substr(end + 4);
    return r;
}

// One request on a connection of its own (Connection: close).
inline Reply request(unsigned port, const std::string& method, const std::string& path, const std::string& body = "",
                     const std::vector<std::string>& headers = {})
{
    const int fd = connectto(port);
    if (fd < 0)
        return {};
    // Asking for the close matters: readall has no notion of a reply's length and would otherwise
    // wait out its 30 seconds.
    std::string req = method + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n";
    for (const std::string& h : headers)
        req += h + "\r\n";
    if (method == "POST")
        req += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    req += "\r\n";
    // The results are ignored, since a server may answer and close before it has taken the whole
    // body, and that answer is still worth reading.
    sendall(fd, req);
    sendall(fd, body);
    const std::string raw = readall(fd);
    ::close(fd);
    return parsereply(raw);
}

inline std::string text(const std::vector<unsigned char>& bytes) { return {bytes.begin(), bytes.end()}; }

// The board's program, running.
class BoardProcess {
public:
    // Starts mindthefuse-board with --listen 127.0.0.1:0, --data dir (unless args give --db alone)
    // and args; waits for the address it prints.
    BoardProcess(const std::string& dir, std::vector<std::string> args, const std::string& command = "")
    {
        std::vector<std::string> argv = {MTF_BOARD_TOOL};
        if (!command.empty())
            argv.push_back(command);
        else
            argv.insert(argv.end(), {"--listen", "127.0.0.1:0"});
        argv.insert(argv.end(), {"--data", dir});
        argv.insert(argv.end(), args.begin(), args.end());
        // The counter gives each process its own file, so a second board on the same directory
        // doesn't overwrite the first one's output.
        errfile = dir + "/stderr-" + std::to_string(++count()) + ".txt";
        // Both ends are close-on-exec. The child's dup2 copy on descriptor 1 doesn't inherit that
        // flag and survives the exec.
        int out[2];
        if (::pipe2(out, O_CLOEXEC) != 0)
            throw std::runtime_error("no pipe");
        pid = ::fork();
        if (pid == 0) {
            ::dup2(out[1], 1);
            const int err = ::open(errfile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            ::dup2(err, 2);
            std::vector<char*> a;
            for (std::string& s : argv)
                a.push_back(s.data());
            a.push_back(nullptr);
            ::execv(a[0], a.data());
            ::_exit(127);
        }
        ::close(out[1]);
        outfd = out[0];
        if (!command.empty())
            return;
        // "Board: http://127.0.0.1:PORT/"
        std::string line;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        // Reads one byte at a time so that nothing after the line is consumed, and polls in 100 ms
        // steps so that the deadline is noticed.
        while (line.find('\n') == std::string::npos && std::chrono::steady_clock::now() < until) {
            pollfd p{outfd, POLLIN, 0};
            if (::poll(&p, 1, 100) > 0) {
                char c;
                // End of file here means the program closed its output, usually by exiting, and
                // the check below then throws with its stderr.
                if (::read(outfd, &c, 1) != 1)
                    break;
                line += c;
            }
        }
        const std::size_t colon = line.rfind(':');
        if (line.rfind("Board: http://127.0.0.1:", 0) != 0 || colon == std::string::npos)
            throw std::runtime_error("the board did not start: '" + line + "'; " + stderrtext());
        port = unsigned(std::stoul(line.substr(colon + 1)));
    }
    ~BoardProcess() { stop(); }
    BoardProcess(const BoardProcess&) = delete;
    BoardProcess& operator=(const BoardProcess&) = delete;

    // SIGTERM and the exit status (or 128 + the signal).
    int stop(int sig = SIGTERM)
    {
        // Already reaped: a second stop, such as the destructor's, returns the saved status.
        if (pid <= 0)
            return status;
        ::kill(pid, sig);
        int raw = 0;
        ::waitpid(pid, &raw, 0);
        // Cleared after the wait, because the system may give the number to another process, which
        // a later kill would then hit.
        pid = -1;
        ::close(outfd);
        // A process ended by SIGKILL, signal 9, gives 137.
        status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
        return status;
    }
    void kill9() { stop(SIGKILL); }
    std::string stderrtext() const { return text(readbytes(errfile)); }

    Reply get(const std::string& path) const { return request(port, "GET", path); }
    Reply post(const std::vector<unsigned char>& file, const std::vector<std::string>& headers = {}) const
    {
        return request(port, "POST", "/api/v1/submissions", text(file), headers);
    }
    // The submission's state once it is decided (or "queued" after `seconds`).
    nlohmann::json verdict(std::int64_t id, double seconds = 60) const
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        for (;;) {
            const nlohmann::json j = get("/api/v1/submissions/" + std::to_string(id)).json();
            // The state is tested after the fetch, so at least one request is made however short
            // the limit.
            if (j.value("state", "") != "queued" || std::chrono::steady_clock::now() > until)
                return j;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }

    unsigned port = 0;
    pid_t pid = -1;

private:
    static int& count()
    {
        static int n = 0;
        return n;
    }
    int outfd = -1;
    int status = -1;
    std::string errfile;
};

} // namespace boardtest
