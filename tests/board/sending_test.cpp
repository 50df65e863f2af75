// The game's side of the board: the outbox and its sending (recordings/sending.h) through the real
// HTTP client (libcurl), against the real mindthefuse-board on 127.0.0.1 and against a server of
// the test's own that misbehaves: never answers, answers slowly, closes in the middle of its
// answer, answers 500, 400, a redirect, garbage, or passes the game on to the board and loses its
// answer. Nothing is lost (the game stays in the outbox until the board has answered for it),
// nothing goes into the board twice, and the title screen's step never waits for the network.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "boardrun.h"
#include "platform/clock.h"
#include "recordings/sending.h"
#include "tests/games.h"

using namespace boardtest;
using nlohmann::json;

namespace {

// A server on 127.0.0.1 of the test's own: it reads each request whole, then does what it is told.
class Misbehaving {
public:
    enum class Does { silent, slow, cut, status500, refuses, html404, redirect, garbage, forward };
    explicit Misbehaving(Does does, unsigned boardport = 0) : does(does), boardport(boardport)
    {
        fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, 16) != 0)
            throw std::runtime_error("no socket for the test's server");
        socklen_t n = sizeof a;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
        port = ntohs(a.sin_port);
        thread = std::thread([this] { serve(); });
    }
    ~Misbehaving()
    {
        stopping = true;
        ::shutdown(fd, SHUT_RDWR);
        thread.join();
        ::close(fd);
        for (int c : held)
            ::close(c);
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port); }
    unsigned port = 0;
    std::atomic<int> requests{0};

private:
    void serve()
    {
        while (!stopping) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0)
                continue;
            const int c = ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
            if (c < 0)
                continue;
            const std::string req = readrequest(c);
            ++requests;
            answer(c, req);
        }
    }
    // The head and as much of the body as Content-Length says.
    static std::string readrequest(int c)
    {
        std::string in;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (std::chrono::steady_clock::now() < until) {
            const std::size_t end = in.find("\r\n\r\n");
            if (end != std::string::npos) {
                std::size_t length = 0;
                const std::size_t at = in.find("Content-Length: ");
                if (at != std::string::npos && at < end)
                    length = std::stoul(in.substr(at + 16));
                if (in.size() >= end + 4 + length)
                    break;
            }
            pollfd p{c, POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0)
                continue;
            char buf[65536];
            const ssize_t n = ::recv(c, buf, sizeof buf, 0);
            if (n <= 0)
                break;
            in.append(buf, std::size_t(n));
        }
        return in;
    }
    static std::string reply(const std::string& status, const std::string& type, const std::string& body,
                             const std::string& more = "")
    {
        return "HTTP/1.1 " + status + "\r\nContent-Type: " + type + "\r\nContent-Length: " + std::to_string(body.size()) +
               "\r\nConnection: close\r\n" + more + "\r\n" + body;
    }
    void answer(int c, const std::string& req)
    {
        switch (does) {
        case Does::silent:
            held.push_back(c);  // kept open, never answered
            return;
        case Does::slow:
            std::this_thread::sleep_for(std::chrono::milliseconds(1200));
            sendall(c, reply("400 Bad Request", "application/json", R"({"error": "the test's board refuses it, slowly"})"));
            break;
        case Does::cut:
            sendall(c, "HTTP/1.1 202 Accepted\r\nContent-Type: application/json\r\nContent-Length: 200\r\n\r\n{\"id\": 1");
            break;
        case Does::status500:
            sendall(c, reply("500 Internal Server Error", "application/json", R"({"error": "broken"})"));
            break;
        case Does::refuses:
            sendall(c, reply("400 Bad Request", "application/json", R"({"error": "not a game this board takes"})"));
            break;
        case Does::html404:
            sendall(c, reply("404 Not Found", "text/html", "<h1>Not Found</h1>"));
            break;
        case Does::redirect:
            sendall(c, reply("302 Found", "text/plain", "", "Location: http://elsewhere.example/api/v1/submissions\r\n"));
            break;
        case Does::garbage:
            sendall(c, "hello, this is no HTTP\r\n\r\n");
            break;
        case Does::forward: {
            // To the board; its answer is read and lost: the game hears nothing.
            const int b = connectto(boardport);
            sendall(b, req);
            readall(b, 10);
            ::close(b);
            break;
        }
        }
        ::close(c);
    }
    Does does;
    unsigned boardport;
    int fd = -1;
    std::thread thread;
    std::atomic<bool> stopping{false};
    std::vector<int> held;
};

// One start of the game on the headless platform, its table in dir, sending to url.
struct Start {
    Start(const TempDir& dir, const std::string& url, int seconds = 2)
    {
        g.hifile = dir.file("highscores.dat");
        g.board.url = url;
        g.board.seconds = seconds;
    }
    platform::HeadlessBackend hb{1000};
    platform::Platform pf{hb};
    Game g{pf};
    std::vector<std::string> warnings() const { return hb.warnings; }

    // Title frames (a step each, 10 ms apart) until done says so or seconds pass; the longest step.
    template <class Done>
    double frames(Done done, double seconds = 20)
    {
        double longest = 0;
        const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (!done() && std::chrono::steady_clock::now() < until) {
            const auto t = std::chrono::steady_clock::now();
            boardstep(g);
            longest = std::max(longest, std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count());
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            hb.advance(10);  // the virtual clock, as a frame moves it
        }
        return longest;
    }
    bool idle() const { return !g.board.post && g.board.queue.empty(); }
};

std::vector<std::string> outbox(const TempDir& dir)
{
    std::vector<std::string> names;
    for (const OutboxFile& f : outboxfiles(dir.file("outbox")))
        names.push_back(f.name);
    return names;
}

// A game that entered the table, put into the outbox as the title screen puts it.
void entered(Start& s, const Recording& r)
{
    s.g.recording = r;
    s.g.board.gameended = true;
    outboxgame(s.g);
}

} // namespace

// A board that misbehaves keeps the game in the outbox, with one line on standard error and "will
// try again" on the title screen; the round stops there (one request) until the next start. The
// step never waits for the network. Then the real board: the game is taken and placed, once, also
// where a server passed it on and lost the board's answer.
TEST(Sending, NothingIsLostNorSentTwiceWhateverTheBoardDoes)
{
    TempDir dir, boarddir;
    BoardProcess board(boarddir.path.string(), {"--verifiers", "1"});
    Recording r = gamemakers::playgame(200, 7);
    r.name = "KPT";
    {
        Start s(dir, "http://127.0.0.1:1");
        entered(s, r);
    }
    const std::vector<std::string> kept = outbox(dir);
    ASSERT_EQ(kept.size(), 1u);
    struct Case {
        const char* what;
        Misbehaving::Does does;
        const char* says;  // in the line on standard error
    };
    const Case cases[] = {
        {"never answers", Misbehaving::Does::silent, "cannot be reached"},
        {"closes in the middle of its answer", Misbehaving::Does::cut, "cannot be reached"},
        {"answers 500", Misbehaving::Does::status500, "answered 500"},
        {"answers 404 in HTML (no board there)", Misbehaving::Does::html404, "no board's answer"},
        {"answers with a redirect elsewhere", Misbehaving::Does::redirect, "redirect to http://elsewhere.example"},
        {"answers garbage", Misbehaving::Does::garbage, "cannot be reached"},
        {"passes it on to the board and loses the answer", Misbehaving::Does::forward, "cannot be reached"},
    };
    for (const Case& c : cases) {
        Misbehaving server(c.does, board.port);
        Start s(dir, server.url());
        const double longest = s.frames([&] { return !s.g.board.line.empty(); });
        EXPECT_EQ(s.g.board.line, "the board cannot be reached: will try again") << c.what;
        EXPECT_EQ(outbox(dir), kept) << c.what << ": the game is kept";
        EXPECT_LT(longest, 0.5) << c.what << ": a title frame waited for the network";
        ASSERT_EQ(s.warnings().size(), 1u) << c.what;
        EXPECT_NE(s.warnings()[0].find(c.says), std::string::npos) << c.what << ": " << s.warnings()[0];
        EXPECT_NE(s.warnings()[0].find(kept[0]), std::string::npos) << s.warnings()[0];
        s.frames([] { return false; }, 0.3);
        EXPECT_EQ(server.requests, 1) << c.what << ": sent again in the same run";
    }

    // The next start, with the board: taken, the same game the board has from the server that lost
    // its answer; placed once.
    Start s(dir, "http://127.0.0.1:" + std::to_string(board.port), 30);
    s.frames([&] { return s.g.board.line.rfind("sent: 1", 0) == 0; }, 60);
    EXPECT_EQ(s.g.board.line, "sent: 1st on the board") << (s.warnings().empty() ? "" : s.warnings()[0]);
    EXPECT_TRUE(outbox(dir).empty());
    const json top = board.get("/api/v1/board").json();
    EXPECT_EQ(top["total"], 1);
    EXPECT_EQ(top["entries"][0]["name"], "KPT");
    EXPECT_TRUE(s.warnings().empty());
}

// A board's refusal (4xx with its reason), slow or not, ends the game's wait: it leaves the outbox
// and the title screen says why. An https board whose certificate nothing vouches for is not
// trusted: the game waits.
TEST(Sending, ARefusalEndsTheWaitAndAnUntrustedCertificateDoesNot)
{
    TempDir dir;
    Recording r = gamemakers::playgame(100, 8);
    r.name = "REF";
    for (Misbehaving::Does does : {Misbehaving::Does::slow, Misbehaving::Does::refuses}) {
        Misbehaving server(does);
        Start s(dir, server.url());
        entered(s, r);
        ASSERT_EQ(outbox(dir).size(), 1u);
        const double longest = s.frames([&] { return !s.g.board.line.empty(); });
        EXPECT_LT(longest, 0.5);
        EXPECT_EQ(s.g.board.line.rfind("the board refused it: ", 0), 0u) << s.g.board.line;
        EXPECT_TRUE(outbox(dir).empty());
        ASSERT_EQ(s.warnings().size(), 1u);
        EXPECT_NE(s.warnings()[0].find("refused the game"), std::string::npos) << s.warnings()[0];
    }

    // openssl's test server, with a certificate of its own making.
    if (std::system("command -v openssl >/dev/null") != 0)
        GTEST_SKIP() << "no openssl to make a certificate nothing vouches for";
    const std::string key = dir.file("key.pem"), cert = dir.file("cert.pem");
    const std::string make = "openssl req -x509 -newkey rsa:2048 -nodes -keyout " + key + " -out " + cert +
                             " -days 1 -subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 >/dev/null 2>&1";
    ASSERT_EQ(std::system(make.c_str()), 0);
    unsigned port = 0;
    {
        Misbehaving free(Misbehaving::Does::refuses);  // a port free a moment ago
        port = free.port;
    }
    const std::string accept = "127.0.0.1:" + std::to_string(port);
    const pid_t tls = ::fork();
    if (tls == 0) {
        const int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, 0);
        ::dup2(null, 1);
        ::dup2(null, 2);
        ::execlp("openssl", "openssl", "s_server", "-accept", accept.c_str(), "-key", key.c_str(), "-cert",
                 cert.c_str(), "-www", nullptr);
        ::_exit(127);
    }
    for (int i = 0; i < 100; ++i) {
        const int c = connectto(port);
        if (c >= 0) {
            ::close(c);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    Start s(dir, "https://" + accept);
    entered(s, r);
    s.frames([&] { return !s.g.board.line.empty(); });
    ::kill(tls, SIGKILL);
    ::waitpid(tls, nullptr, 0);
    EXPECT_EQ(s.g.board.line, "the board cannot be reached: will try again");
    EXPECT_EQ(outbox(dir).size(), 1u);
    ASSERT_EQ(s.warnings().size(), 1u);
    EXPECT_NE(s.warnings()[0].find("certificate"), std::string::npos) << s.warnings()[0];
}

// The outbox keeps at most a hundred games, dropping the oldest with one line each; it touches
// only files of its own names; a game of the challenge carries its token in its name.
TEST(Sending, TheOutboxKeepsAHundredOfItsOwnFilesAndNothingElse)
{
    TempDir dir;
    std::filesystem::create_directory(dir.file("outbox"));
    for (const char* mine : {"mygame.mtfr", "20260101-000000-5.mtfr.bak", "20260101-000000-05.mtfr"})
        writebytes(dir.file(std::string("outbox/") + mine), {'x'});
    Start s(dir, "http://127.0.0.1:1");
    Recording r = gamemakers::playgame(60, 9);
    r.name = "HUN";
    for (int i = 0; i < 101; ++i) {
        r.endtime = 1800000000 + i;
        entered(s, r);
    }
    std::vector<std::string> names = outbox(dir);
    ASSERT_EQ(names.size(), 100u);
    EXPECT_EQ(names.front(), platform::utcstamp(1800000001) + "-" + std::to_string(r.score) + ".mtfr");
    ASSERT_EQ(s.warnings().size(), 1u);
    EXPECT_NE(s.warnings()[0].find("holds 100 games: the oldest, " + platform::utcstamp(1800000000)), std::string::npos)
        << s.warnings()[0];
    for (const char* mine : {"mygame.mtfr", "20260101-000000-5.mtfr.bak", "20260101-000000-05.mtfr"})
        EXPECT_TRUE(std::filesystem::exists(dir.file(std::string("outbox/") + mine))) << mine;

    // A game of the challenge that made no entry: sent under the name last entered, its token in its
    // file's name; an ordinary game that made no entry is not sent.
    s.g.board.playing = "2026-05-01.0123456789abcdef0123456789abcdef";
    Recording challenge = r;
    challenge.name.clear();
    challenge.endtime = 1900000000;
    entered(s, challenge);
    challenge.endtime = 1900000001;
    entered(s, challenge);
    names = outbox(dir);
    OutboxFile f;
    ASSERT_TRUE(outboxname(names.back(), f)) << names.back();
    EXPECT_EQ(f.token, "2026-05-01.0123456789abcdef0123456789abcdef");
    EXPECT_EQ(names.back().find(platform::utcstamp(1900000000)), 0u) << names.back();
    Recording sent;
    std::string error;
    ASSERT_TRUE(readrecording(dir.file("outbox/" + names.back()), sent, error)) << error;
    EXPECT_EQ(sent.name, "HUN");
}

// C without a board, or with one that cannot be reached, says so in one line and changes nothing:
// the next click starts an ordinary game.
TEST(Sending, CSaysWhyThereIsNoChallenge)
{
    TempDir dir;
    Start none(dir, "");
    askchallenge(none.g);
    EXPECT_EQ(boardline(none.g), "the daily challenge needs a board (--board URL)");
    EXPECT_FALSE(none.g.board.ask);

    Start away(dir, "http://127.0.0.1:1");
    askchallenge(away.g);
    EXPECT_EQ(boardline(away.g), "asking the board for today's challenge...");
    const double longest = away.frames([&] { return away.g.board.challenge == BoardLink::Challenge::none; });
    EXPECT_LT(longest, 0.5);
    EXPECT_EQ(boardline(away.g), "the board cannot be reached: no challenge now");
    ASSERT_EQ(away.warnings().size(), 1u);
    EXPECT_NE(away.warnings()[0].find("no daily challenge: the board at http://127.0.0.1:1 cannot be reached"),
              std::string::npos) << away.warnings()[0];
    away.pf.setrndstate(4242);
    startchallenge(away.g);
    EXPECT_EQ(away.pf.rndstate(), 4242u);
    EXPECT_TRUE(away.g.board.playing.empty());
}
