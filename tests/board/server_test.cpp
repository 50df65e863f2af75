// The board's parts that need no server: the child process a check runs in and its limits, the
// verdict read from the checker's output, senders' addresses and their keyed hash, the proxy's
// word, the command line and README's account of it.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <atomic>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "../fixture.h"
#include "server/api.h"
#include "server/check.h"
#include "server/http.h"
#include "server/options.h"
#include "server/privacy.h"
#include "server/workers.h"

using namespace board;

namespace {

std::string sourcetext(const std::string& name)
{
    std::ifstream in(std::string(MTF_SOURCE_DIR) + "/" + name);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A stand-in checker: a shell script of the test's own.
std::string script(const TempDir& dir, const std::string& body)
{
    const std::string path = dir.file("checker.sh");
    std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
    ::chmod(path.c_str(), 0700);
    return path;
}

} // namespace

// The check's child: no descriptor of the server's, an empty environment, the processor and memory
// limits, no core file; the arguments the checker takes.
TEST(Checks, TheChildGetsItsLimitsAndNothingOfTheServers)
{
    TempDir dir;
    std::atomic<bool> stop{false};
    const int leak = ::open(dir.file("leak").c_str(), O_RDWR | O_CREAT, 0600);  // no CLOEXEC
    ASSERT_GE(leak, 3);
    const CheckLimits limits = checklimits(60000);
    EXPECT_EQ(limits.cpuseconds, 8);
    const std::string fd = "/proc/$$/fd/" + std::to_string(leak);
    const CheckRun run = runcheck(script(dir, "echo \"$@\"; ulimit -t; ulimit -v; ulimit -c; [ -e " + fd + " ] && echo leaked; "
                                              "env | grep -v '^PWD=\\|^SHLVL=\\|^_='; echo oops >&2; exit 3"),
                                  "/private/game.mtfr", 4000, limits, stop);
    ::close(leak);
    ASSERT_EQ(run.outcome, CheckRun::Outcome::finished) << run.error;
    EXPECT_EQ(run.status, 3);
    EXPECT_EQ(run.out, "--verify --max-frames 4000 /private/game.mtfr\n8\n262144\n0\nLANG=C\n");
    EXPECT_EQ(run.err, "oops\n");
}

// A check over its processor time is killed and said so; one over its wall-clock time, or when the
// worker stops, is killed without a verdict on the game.
TEST(Checks, AChildOverItsTimeIsKilled)
{
    TempDir dir;
    std::atomic<bool> stop{false};
    CheckLimits busy;
    busy.cpuseconds = 1;
    busy.wallseconds = 20;
    EXPECT_EQ(runcheck(script(dir, "while :; do :; done"), "f", 1, busy, stop).outcome, CheckRun::Outcome::cpulimit);
    CheckLimits sleepy;
    sleepy.cpuseconds = 5;
    sleepy.wallseconds = 0.3;
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(runcheck(script(dir, "exec sleep 30"), "f", 1, sleepy, stop).outcome, CheckRun::Outcome::timedout);
    stop = true;
    sleepy.wallseconds = 30;
    EXPECT_EQ(runcheck(script(dir, "exec sleep 30"), "f", 1, sleepy, stop).outcome, CheckRun::Outcome::stopped);
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count(), 5);
    stop = false;
    const CheckRun missing = runcheck(dir.file("none"), "f", 1, sleepy, stop);
    EXPECT_EQ(missing.outcome, CheckRun::Outcome::failed);
    EXPECT_NE(missing.error.find("cannot start the checker"), std::string::npos);
}

// What the checker printed becomes the verdict: the counted score and frames, or its one line
// without the private file's name.
TEST(Checks, TheVerdictIsTheCheckersCountOrItsLine)
{
    Claim c;
    c.claimscore = 480;
    c.claimframes = 3219;
    const std::string file = "/tmp/mindthefuse-board-x/game-0.mtfr";
    struct Case {
        int status;
        const char* out;
        std::string err;
        bool verified;
        std::string reason;
    };
    const Case cases[] = {
        {0, "score 480 frames 3219\nidentity ab\n", "", true, ""},
        {1, "", "mindthefuse-replay: " + file + ": not a game's start: stage is -13\n", false,
         "not a game's start: stage is -13"},
        {2, "", "mindthefuse-replay: " + file + ": damaged (the header's checksum) in " + file + "\n", false,
         "damaged (the header's checksum) in the recording"},
        {1, "score 430 frames 3219\n", "", false,
         "not as claimed: it claims score 480 in 3219 frames; played again, it comes to score 430 in 3219 frames"},
        {134, "", "", false, "the checker ended with signal 6"},
    };
    for (const Case& k : cases) {
        CheckRun run;
        run.outcome = CheckRun::Outcome::finished;
        run.status = k.status;
        run.out = k.out;
        run.err = k.err;
        run.cpu = 0.125;
        const Verdict v = verdictof(run, c, file);
        EXPECT_EQ(v.verified, k.verified) << k.err;
        EXPECT_EQ(v.reason, k.reason);
        EXPECT_EQ(v.cpu, 0.125);
        if (k.verified) {
            EXPECT_EQ(v.score, 480);
            EXPECT_EQ(v.frames, 3219u);
        }
    }
}

// An address names its sender whole (IPv4) or by its network (IPv6's first 64 bits); the hash is
// HMAC-SHA-256 under a key made once and kept.
TEST(Privacy, SendersAreNamedByTheirNetworkAndKeptOnlyAsAKeyedHash)
{
    const std::vector<unsigned char> jefe = {'J', 'e', 'f', 'e'};
    EXPECT_EQ(hmacsha256(jefe, "what do ya want for nothing?"),
              "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");  // RFC 4231, case 2
    const std::vector<unsigned char> long131(131, 0xaa);
    EXPECT_EQ(hmacsha256(long131, "Test Using Larger Than Block-Size Key - Hash Key First"),
              "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54");  // case 6
    const std::pair<const char*, const char*> names[] = {
        {"203.0.113.5", "203.0.113.5"},
        {"::ffff:203.0.113.5", "203.0.113.5"},
        {"2001:db8:1:2:3:4:5:6", "2001:db8:1:2::/64"},
        {"[2001:db8:1:2::9]", "2001:db8:1:2::/64"},
        {"not an address", ""},
        {"", ""},
    };
    for (const auto& [address, name] : names)
        EXPECT_EQ(sendername(address), name) << address;

    TempDir dir;
    std::vector<unsigned char> key, again;
    std::string error;
    ASSERT_TRUE(loadkey(dir.file("board.key"), key, error)) << error;
    ASSERT_TRUE(loadkey(dir.file("board.key"), again, error)) << error;
    EXPECT_EQ(key.size(), 32u);
    EXPECT_EQ(key, again);
    struct stat st {};
    ::stat(dir.file("board.key").c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(senderhash(key, "2001:db8:1:2::1"), senderhash(key, "2001:db8:1:2::99"));
    EXPECT_NE(senderhash(key, "203.0.113.5"), senderhash(key, "203.0.113.6"));
    EXPECT_EQ(senderhash(key, "203.0.113.5").size(), 64u);
    writebytes(dir.file("bad.key"), {'x', 'y', '\n'});
    EXPECT_FALSE(loadkey(dir.file("bad.key"), key, error));
    EXPECT_NE(error.find("not a key"), std::string::npos) << error;
}

// Only the trusted proxy's word names another sender than the connection's own peer.
TEST(Privacy, OnlyTheTrustedProxyNamesTheSender)
{
    struct Case {
        const char *peer, *trust, *realip, *forwarded, *sender;
    };
    const Case cases[] = {
        {"203.0.113.9", "", "198.51.100.1", "198.51.100.2", "203.0.113.9"},         // no proxy trusted
        {"203.0.113.9", "127.0.0.1", "198.51.100.1", "", "203.0.113.9"},            // not from the proxy
        {"127.0.0.1", "127.0.0.1", "198.51.100.1", "10.0.0.1, 198.51.100.2", "198.51.100.1"},
        {"127.0.0.1", "127.0.0.1", "", "10.0.0.1, 198.51.100.2", "198.51.100.2"},  // the proxy's own entry
        {"::ffff:127.0.0.1", "127.0.0.1", "", "2001:db8::7", "2001:db8::7"},
        {"127.0.0.1", "127.0.0.1", "junk", "also junk", "127.0.0.1"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(clientaddress(c.peer, c.trust, c.realip, c.forwarded), c.sender) << c.peer << " " << c.realip;
}

// Every option with a good and a bad value; the subcommands and what goes with them.
TEST(Options, EachOptionAndItsOneLineErrors)
{
    auto parse = [](std::vector<const char*> args, BoardOptions& o, std::string& error) {
        args.insert(args.begin(), "mindthefuse-board");
        return parseboardoptions(int(args.size()), args.data(), o, error);
    };
    BoardOptions o;
    std::string error;
    ASSERT_EQ(parse({}, o, error), ParseResult::run);
    EXPECT_EQ(o.host, "127.0.0.1");
    EXPECT_EQ(o.port, 8080u);
    EXPECT_EQ(o.budget, 100);
    EXPECT_EQ(o.maxframes, 648000u);
    ASSERT_EQ(parse({"--listen", "[::1]:0", "--db=postgresql://b@/x?host=/tmp", "--verifiers", "0", "--budget", "0",
                     "--cpu-budget", "60", "--queue-cap", "5", "--max-frames", "3600", "--page", "web",
                     "--trust-proxy", "127.0.0.1", "--timeout", "3"},
                    o, error),
              ParseResult::run)
        << error;
    EXPECT_EQ(o.host, "::1");
    EXPECT_EQ(o.port, 0u);
    EXPECT_EQ(o.db, "postgresql://b@/x?host=/tmp");
    EXPECT_EQ(o.verifiers, 0);
    EXPECT_EQ(o.cpubudget, 60);
    EXPECT_EQ(o.queuecap, 5);
    EXPECT_EQ(o.maxframes, 3600u);
    EXPECT_EQ(o.page, "web");
    EXPECT_EQ(o.trustproxy, "127.0.0.1");
    EXPECT_EQ(o.timeout, 3);
    ASSERT_EQ(parse({"remove", "17", "--data", "d"}, o, error), ParseResult::run);
    EXPECT_EQ(o.command, BoardOptions::Command::remove);
    EXPECT_EQ(o.removeid, 17);
    ASSERT_EQ(parse({"verify", "--verifiers", "3"}, o, error), ParseResult::run);
    EXPECT_EQ(o.command, BoardOptions::Command::verify);
    EXPECT_EQ(parse({"--help"}, o, error), ParseResult::help);
    EXPECT_EQ(parse({"--version"}, o, error), ParseResult::version);

    const std::pair<std::vector<const char*>, const char*> bad[] = {
        {{"--listen", "8080"}, "--listen takes ADDRESS:PORT"},
        {{"--listen", "127.0.0.1:65536"}, "--listen takes ADDRESS:PORT"},
        {{"--db", "board.db"}, "--db takes a PostgreSQL address"},
        {{"--verifiers", "-1"}, "--verifiers takes a whole number"},
        {{"--budget", "lots"}, "--budget takes a whole number"},
        {{"--max-frames", "0"}, "--max-frames takes a whole number"},
        {{"--timeout"}, "--timeout needs a value"},
        {{"--frobnicate"}, "unknown option '--frobnicate'"},
        {{"remove"}, "remove needs the id"},
        {{"remove", "x1"}, "remove needs the id"},
        {{"remove", "3", "--budget", "4"}, "--budget does not go with remove"},
        {{"verify", "--listen", "127.0.0.1:1"}, "--listen does not go with verify"},
    };
    for (const auto& [args, says] : bad) {
        error.clear();
        EXPECT_EQ(parse(args, o, error), ParseResult::bad) << says;
        EXPECT_EQ(error.rfind(says, 0), 0u) << error;
    }
}

// The page's text helpers.
TEST(Page, NamesAreEscapedAndLengthsAreMinutesAndSeconds)
{
    EXPECT_EQ(htmlescape("<\"'&`>\\"), "&lt;&quot;&#39;&amp;&#96;&gt;\\");
    EXPECT_EQ(gamelength(0), "0:00");
    EXPECT_EQ(gamelength(3219), "0:53");
    EXPECT_EQ(gamelength(648000), "180:00");
    EXPECT_EQ(isotime(1800000000123), "2027-01-15T08:00:00Z");
}

// The board server's --help, README's table of its options and the manual page's OPTIONS name the
// same options, and the commands the help names are in README and the manual page's COMMANDS too.
TEST(Documents, BoardHelpAndReadmeNameTheSameOptions)
{
    const std::string help = boardhelp();
    // README's section on the board, up to the next heading of its rank.
    const std::string text = sourcetext("README.md");
    const std::size_t from = text.find("\n## The board of proven scores\n");
    ASSERT_NE(from, std::string::npos);
    const std::string readme = text.substr(from, text.find("\n## ", from + 1) - from);
    const auto options = [](const std::string& text) {
        std::set<std::string> found;
        const std::regex option("--[a-z]+(-[a-z]+)*");
        for (auto it = std::sregex_iterator(text.begin(), text.end(), option); it != std::sregex_iterator(); ++it)
            found.insert(it->str());
        return found;
    };
    const std::size_t options0 = help.find("\nOptions:"), commands = help.find("\nCommands:");
    const std::set<std::string> inhelp = options(help.substr(options0, commands - options0));
    EXPECT_GE(inhelp.size(), 12u);
    std::string table;
    std::istringstream lines(readme);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("| `--", 0) == 0)
            table += line.substr(0, line.find('|', 2)) + "\n";
    EXPECT_EQ(options(table), inhelp);
    for (const char* command : {"mindthefuse-board verify", "mindthefuse-board remove ID"}) {
        EXPECT_NE(help.find(command), std::string::npos) << command;
        EXPECT_NE(readme.find(command), std::string::npos) << command;
    }
    // The manual page, its troff's "\-" read as "-".
    const std::string manual = std::regex_replace(sourcetext("data/mindthefuse-board.6"), std::regex(R"(\\-)"), "-");
    const auto section = [&](const std::string& name) {
        const std::size_t at = manual.find("\n.SH " + name + "\n");
        return at == std::string::npos ? std::string() : manual.substr(at, manual.find("\n.SH ", at + 1) - at);
    };
    EXPECT_EQ(options(section("OPTIONS")), inhelp);
    for (const char* command : {"\n.B verify\n", "\n.BI remove \" id\"\n"})
        EXPECT_NE(section("COMMANDS").find(command), std::string::npos) << command;
}
