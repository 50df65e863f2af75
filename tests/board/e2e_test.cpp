// The board end to end: the real mindthefuse-board on 127.0.0.1 (port 0), spoken to over real HTTP,
// checking with the real mindthefuse-replay beside it. Genuine games (played through the real
// loop) are verified and placed; forged and damaged ones refused with their reasons; nothing
// accepted is lost when the server or a worker is killed; two servers share one PostgreSQL
// database; idle and slow clients keep nobody waiting.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <thread>

#include "boardrun.h"
#include "server/challenge.h"
#include "server/privacy.h"
#include "server/store.h"
#include "server/workers.h"
#include "stores.h"
#include "tests/games.h"

using namespace boardtest;
using nlohmann::json;

namespace {

// A genuine game of about 3,200 frames (the fuse runs out after the first 120), another for each
// seed, entered with the name.
Recording genuine(std::uint32_t seed, const std::string& name = "ABC")
{
    Recording r = gamemakers::playgame(120, seed);
    r.name = name;
    return r;
}

std::vector<unsigned char> file(const Recording& r) { return encoderecording(r); }

std::int64_t posted(const BoardProcess& b, const std::vector<unsigned char>& f)
{
    const Reply r = b.post(f);
    EXPECT_EQ(r.status, 202) << r.body;
    return r.json().value("id", std::int64_t(0));
}

} // namespace

// Genuine games are verified and placed by the score the checker counted; the board, the page and
// the downloads agree; the same game again (another name and end time) gets the first one's id;
// names are escaped in the page.
TEST(BoardEndToEnd, GenuineGamesArePlacedAndTheSameGameIsKeptOnce)
{
    TempDir dir;
    BoardProcess board(dir.path.string(), {"--verifiers", "2"});
    const Recording a = genuine(1, "<\"'"), b = genuine(2, "&`>"), c = genuine(3, "C3P");
    std::vector<std::pair<std::int64_t, const Recording*>> sent;
    for (const Recording* r : {&a, &b, &c})
        sent.push_back({posted(board, file(*r)), r});
    std::sort(sent.begin(), sent.end(), [](auto& x, auto& y) { return x.second->score > y.second->score; });
    for (std::size_t i = 0; i < sent.size(); ++i) {
        const json v = board.verdict(sent[i].first);
        EXPECT_EQ(v["state"], "verified") << v.dump();
        EXPECT_EQ(v["score"], sent[i].second->score);
        EXPECT_EQ(v["frames"], sent[i].second->frames);
        EXPECT_EQ(v["place"], i + 1);
        EXPECT_EQ(v["name"], sent[i].second->name);
    }
    const json top = board.get("/api/v1/board?limit=2").json();
    EXPECT_EQ(top["total"], 3);
    ASSERT_EQ(top["entries"].size(), 2u);
    EXPECT_EQ(top["entries"][0]["id"], sent[0].first);
    EXPECT_EQ(top["entries"][1]["place"], 2);
    EXPECT_EQ(board.get("/api/v1/board?offset=2").json()["entries"][0]["id"], sent[2].first);
    EXPECT_EQ(board.get("/api/v1/board?limit=101").status, 400);

    const Reply download = board.get("/api/v1/games/" + std::to_string(sent[0].first) + ".mtfr");
    EXPECT_EQ(download.status, 200);
    EXPECT_EQ(download.body, text(file(*sent[0].second)));
    EXPECT_EQ(download.header("content-type"), "application/octet-stream");
    EXPECT_EQ(download.header("x-content-type-options"), "nosniff");
    EXPECT_NE(download.header("content-disposition").find("attachment; filename="), std::string::npos);
    EXPECT_EQ(board.get("/api/v1/games/999.mtfr").status, 404);
    EXPECT_EQ(board.get("/api/v1/games/..%2Fboard.db").status, 404);
    EXPECT_EQ(board.get("/api/v1/submissions/999").status, 404);

    // The same game with another name, end time, version text and title table: the first one's id.
    Recording copy = a;
    copy.name = "ZZZ";
    copy.endtime += 3600;
    copy.version = "9.9.9";
    copy.tablescores[0] = 12345;
    const Reply again = board.post(file(copy));
    EXPECT_EQ(again.status, 200) << again.body;
    const auto first = std::find_if(sent.begin(), sent.end(), [&](auto& s) { return s.second == &a; });
    EXPECT_EQ(again.json()["id"], first->first);
    EXPECT_EQ(board.get("/api/v1/board").json()["total"], 3);

    // The page: every name escaped, Watch only with a browser build, and the line saying so.
    const Reply page = board.get("/");
    EXPECT_EQ(page.status, 200);
    EXPECT_NE(page.body.find("<td class=\"name\">&lt;&quot;&#39;</td>"), std::string::npos);
    EXPECT_NE(page.body.find("<td class=\"name\">&amp;&#96;&gt;</td>"), std::string::npos);
    EXPECT_EQ(page.body.find("<\"'"), std::string::npos);
    EXPECT_EQ(page.body.find("Watch</a>"), std::string::npos);
    EXPECT_NE(page.body.find("tools/web/build"), std::string::npos);
    EXPECT_NE(page.header("content-security-policy").find("script-src 'self'"), std::string::npos);
    for (const char* f : {"/board.js", "/board.css", "/pixel.ttf", "/icon.png"})
        EXPECT_EQ(board.get(f).status, 200) << f;
    EXPECT_EQ(board.get("/healthz").status, 200);
    EXPECT_EQ(board.get("/play/").status, 404);

    // The owner hides the best one: off the board, no download, kept for the record.
    const std::string best = std::to_string(sent[0].first);
    const std::string removed = std::string(MTF_BOARD_TOOL) + " remove " + best + " --data " + dir.path.string() +
                                " >" + dir.file("remove.out") + " 2>&1";
    EXPECT_EQ(std::system(removed.c_str()), 0) << text(readbytes(dir.file("remove.out")));
    EXPECT_EQ(board.get("/api/v1/board").json()["entries"][0]["id"], sent[1].first);
    EXPECT_EQ(board.get("/api/v1/games/" + best + ".mtfr").status, 404);
    const json hidden = board.get("/api/v1/submissions/" + best).json();
    EXPECT_EQ(hidden["removed"], true);
    EXPECT_FALSE(hidden.contains("place"));
    EXPECT_EQ(board.get("/api/v1/submissions/" + std::to_string(sent[1].first)).json()["place"], 1);

    // With the browser build: Watch on every row, its files under /play/ and nothing beside them.
    const std::string web = dir.file("web");
    std::filesystem::create_directory(web);
    writebytes(web + "/index.html", {'<', 'p', '>'});
    writebytes(web + "/mindthefuse.wasm", {0, 'a', 's', 'm'});
    BoardProcess withpage(dir.path.string(), {"--verifiers", "0", "--page", web});
    EXPECT_NE(withpage.get("/").body.find("<a href=\"/play/?board=" + std::to_string(sent[1].first) + "\">Watch</a>"),
              std::string::npos);
    EXPECT_EQ(withpage.get("/play/?board=3").body, "<p>");
    const Reply wasm = withpage.get("/play/mindthefuse.wasm");
    EXPECT_EQ(wasm.header("content-type"), "application/wasm");
    EXPECT_EQ(wasm.body.size(), 4u);
    for (const char* outside : {"/play/../board.db", "/play/%2e%2e/board.db", "/play/.hidden", "/play/web/index.html"})
        EXPECT_EQ(withpage.get(outside).status, 404) << outside;
    withpage.stop();

    // Without --page, started in a clone where tools/web/build made build-web/site/: that is served.
    const std::string clone = dir.file("clone");
    std::filesystem::create_directories(clone + "/build-web/site");
    writebytes(clone + "/build-web/site/index.html", {'<', 'p', '>'});
    BoardProcess inclone(dir.path.string(), {"--verifiers", "0"}, "", clone);
    EXPECT_EQ(inclone.get("/play/").body, "<p>");
    EXPECT_NE(inclone.get("/").body.find("\">Watch</a>"), std::string::npos);
}

// What cannot be a real game of this board is refused: at the door (400, 413) with the reader's
// line, or after its check with the checker's. The board never ranks a claim.
TEST(BoardEndToEnd, ForgedAndDamagedRecordingsAreRefusedWithTheirReasons)
{
    TempDir dir;
    BoardProcess board(dir.path.string(), {"--verifiers", "2", "--max-frames", "4000"});
    const Recording real = genuine(11);
    const std::vector<unsigned char> good = file(real);
    Recording raised = genuine(12), start = genuine(13), version = genuine(14), longer = gamemakers::playgame(3000, 15);  // 4,659 frames
    raised.score += 50;
    start.start.score = 99720;
    start.score = 100000;
    version.version = "0.9.0";
    std::vector<unsigned char> damaged = good;
    damaged[20] ^= 0x40;
    struct Case {
        const char* what;
        std::vector<unsigned char> bytes;
        int status;        // at the door
        const char* says;  // the error, or the reason it was refused for
    };
    const Case cases[] = {
        {"a raised score", file(raised), 202, "not as claimed"},
        {"a forged start", file(start), 202, "not a game's start: score is 99720"},
        {"another version of the rules", file(version), 202, "version 0.9.0 of the game; this board checks games of version 1.0.0"},
        {"a game longer than the board takes", file(longer), 202, "longer than this board takes"},
        {"an event flood", gamemakers::eventflood(genuine(16)), 202, "not as claimed"},
        {"cut short", std::vector<unsigned char>(good.begin(), good.begin() + long(good.size() / 2)), 400, "cut short"},
        {"a damaged header", damaged, 400, "damaged"},
        {"no recording", std::vector<unsigned char>{'h', 'e', 'l', 'l', 'o'}, 400, "not a recorded game of Mind the Fuse!"},
        {"16 MiB", std::vector<unsigned char>(16u << 20, 0x89), 413, "at most 1 MiB"},
    };
    std::vector<std::pair<const Case*, std::int64_t>> waiting;
    for (const Case& c : cases) {
        const Reply r = board.post(c.bytes);
        EXPECT_EQ(r.status, c.status) << c.what << ": " << r.body;
        if (r.status == 202) {
            waiting.push_back({&c, r.json()["id"]});
        } else {
            const std::string error = r.json().value("error", "");
            EXPECT_NE(error.find(c.says), std::string::npos) << c.what << ": " << r.body;
            EXPECT_EQ(error.find('\n'), std::string::npos) << c.what;
        }
    }
    for (const auto& [c, id] : waiting) {
        const json v = board.verdict(id);
        EXPECT_EQ(v["state"], "refused") << c->what << ": " << v.dump();
        const std::string reason = v.value("reason", "");
        std::printf("%s: refused: %s\n", c->what, reason.c_str());
        EXPECT_NE(reason.find(c->says), std::string::npos) << c->what << ": " << reason;
        EXPECT_EQ(reason.find('/'), std::string::npos) << c->what << ": a path in the reason: " << reason;
        EXPECT_FALSE(v.contains("place")) << c->what;
        EXPECT_EQ(board.get("/api/v1/games/" + std::to_string(id) + ".mtfr").status, 404) << c->what;
    }
    EXPECT_EQ(board.get("/api/v1/board").json()["total"], 0);
    // The genuine one, after all that.
    EXPECT_EQ(board.verdict(posted(board, good))["place"], 1);
}

// The daily challenge: the same start and token all day; a game from the day's start sent with its
// token is ranked on the day's board (and on every game's), one from any other start or with a
// token this board never gave is refused at the door; a game of yesterday's challenge sent late
// still counts on yesterday's board; the page shows today's and yesterday's boards.
TEST(BoardEndToEnd, TheDailyChallengeRanksOnlyGamesFromTheDaysStart)
{
    TempDir dir;
    BoardProcess board(dir.path.string(), {"--verifiers", "1"});
    const json c = board.get("/api/v1/challenge").json();
    const std::string today = board::utcday(board::nowms()), yesterday = board::utcday(board::nowms() - 86400000);
    ASSERT_EQ(c.value("date", ""), today) << c.dump();
    const std::uint32_t seed = c["seed"];
    EXPECT_GE(seed, 1u);
    EXPECT_LE(seed, 2147483646u);
    EXPECT_EQ(board.get("/api/v1/challenge").json(), c) << "the same for everybody all day";
    // The board's own key makes them: the test makes yesterday's with it.
    std::vector<unsigned char> key;
    std::string error;
    ASSERT_TRUE(board::loadkey(dir.file(board::keyfilename), key, error)) << error;
    EXPECT_EQ(board::challengeof(key, today).token, c["token"]);
    const board::Challenge before = board::challengeof(key, yesterday);
    EXPECT_NE(before.seed, seed);

    const auto challenge = [](const std::string& token) { return std::vector<std::string>{"Challenge-Token: " + token}; };
    Recording mine = gamemakers::playgame(300, 1, seed), other = genuine(2, "OTH"), late = gamemakers::playgame(200, 3, before.seed);
    mine.name = "DAY";
    late.name = "OLD";
    const Reply sent = board.post(file(mine), challenge(c["token"]));
    ASSERT_EQ(sent.status, 202) << sent.body;
    const std::int64_t id = sent.json()["id"];
    const json v = board.verdict(id);
    EXPECT_EQ(v["state"], "verified") << v.dump();
    EXPECT_EQ(v["place"], 1);
    EXPECT_EQ(v["challenge"], (json{{"date", today}, {"place", 1}}));
    const json day = board.get("/api/v1/board?date=" + today).json();
    EXPECT_EQ(day["total"], 1);
    EXPECT_EQ(day["entries"][0]["id"], id);

    // Refused from it, at the door: another start; a token of another board, changed, of no day.
    struct Case {
        const char* what;
        const Recording* game;
        std::string token;
        const char* says;
    };
    std::string changed = c["token"];
    changed.back() = changed.back() == '0' ? '1' : '0';
    const Case cases[] = {
        {"another start", &other, c["token"], "does not begin from the day's start"},
        {"yesterday's game with today's token", &late, c["token"], "does not begin from the day's start"},
        {"a token changed", &mine, changed, "none this board gave"},
        {"another board's token", &mine, board::challengeof({1, 2, 3}, today).token, "none this board gave"},
        {"a token of no day", &mine, "x", "none this board gave"},
        {"tomorrow's", &mine, board::challengeof(key, board::utcday(board::nowms() + 2 * 86400000)).token, "none this board gave"},
    };
    for (const Case& k : cases) {
        const Reply r = board.post(file(*k.game), challenge(k.token));
        EXPECT_EQ(r.status, 400) << k.what << ": " << r.body;
        EXPECT_NE(r.json().value("error", "").find(k.says), std::string::npos) << k.what << ": " << r.body;
    }
    EXPECT_EQ(board.get("/api/v1/board?date=" + today).json()["total"], 1);

    // Sent late (the board was out of reach yesterday): on yesterday's board, not today's.
    const Reply old = board.post(file(late), challenge(before.token));
    ASSERT_EQ(old.status, 202) << old.body;
    EXPECT_EQ(board.verdict(old.json()["id"])["challenge"]["date"], yesterday);
    EXPECT_EQ(board.get("/api/v1/board?date=" + yesterday).json()["entries"][0]["name"], "OLD");
    EXPECT_EQ(board.get("/api/v1/board?date=" + today).json()["total"], 1);
    EXPECT_EQ(board.get("/api/v1/board").json()["total"], 2);
    for (const char* bad : {"2026-02-30", "yesterday", "2026-5-1"})
        EXPECT_EQ(board.get(std::string("/api/v1/board?date=") + bad).status, 400) << bad;

    // The page: every game's board, and today's and yesterday's challenge boards beside it.
    const std::string page = board.get("/").body;
    const std::size_t t = page.find("<section id=\"today\""), y = page.find("<section id=\"yesterday\"");
    ASSERT_NE(t, std::string::npos);
    ASSERT_NE(y, std::string::npos);
    EXPECT_NE(page.find("data-date=\"" + today + "\"", t), std::string::npos);
    EXPECT_NE(page.substr(t, y - t).find("<td class=\"name\">DAY</td>"), std::string::npos);
    EXPECT_EQ(page.substr(t, y - t).find("OLD"), std::string::npos);
    EXPECT_NE(page.substr(y).find("<td class=\"name\">OLD</td>"), std::string::npos);
}

// The budgets of one address (429, Retry-After) and the queue's cap (503, Retry-After); behind a
// trusted proxy the address is the one it passes on, from anyone else the header counts for nothing.
TEST(BoardEndToEnd, BudgetsAndTheQueueCapTurnGamesAwayWithRetryAfter)
{
    TempDir dir;
    {
        BoardProcess board(dir.path.string(), {"--verifiers", "0", "--budget", "2", "--trust-proxy", "127.0.0.1"});
        auto from = [&](const Recording& r, const char* address) {
            return board.post(file(r), {std::string("X-Real-IP: ") + address});
        };
        EXPECT_EQ(from(genuine(21), "203.0.113.5").status, 202);
        EXPECT_EQ(from(genuine(22), "203.0.113.5").status, 202);
        const Reply over = from(genuine(23), "203.0.113.5");
        EXPECT_EQ(over.status, 429) << over.body;
        const int retry = std::stoi(over.header("retry-after"));
        EXPECT_GT(retry, 86000);
        EXPECT_LE(retry, 86400);
        EXPECT_EQ(from(genuine(23), "203.0.113.6").status, 202) << "another address has a budget of its own";
        EXPECT_EQ(from(genuine(24), "2001:db8::1").status, 202);
        EXPECT_EQ(from(genuine(25), "2001:db8::2").status, 202);
        EXPECT_EQ(from(genuine(26), "2001:db8::3").status, 429) << "one IPv6 network counts as one sender";
    }
    {
        BoardProcess board(dir.path.string(), {"--verifiers", "0", "--budget", "0", "--queue-cap", "6"});
        // Without the trusted proxy X-Real-IP is anybody's word: no budget here anyway, one more
        // game waiting than the cap allows.
        EXPECT_EQ(board.post(file(genuine(27)), {"X-Real-IP: 198.51.100.1"}).status, 202);
        const Reply full = board.post(file(genuine(28)));
        EXPECT_EQ(full.status, 503) << full.body;
        EXPECT_EQ(full.header("retry-after"), "60");
        EXPECT_NE(full.json().value("error", "").find("6 games waiting"), std::string::npos) << full.body;
    }
    {
        // Checker time: floods cost about a second each; the one after the budget is turned away.
        BoardProcess board(dir.path.string(), {"--verifiers", "1", "--budget", "0", "--cpu-budget", "1"});
        Reply r;
        int floods = 0;
        for (std::uint32_t seed = 30; seed < 36; ++seed) {
            r = board.post(gamemakers::eventflood(genuine(seed)), {"X-Real-IP: 192.0.2.1"});
            if (r.status != 202)
                break;
            ++floods;
            EXPECT_EQ(board.verdict(r.json()["id"])["state"], "refused");
        }
        EXPECT_GE(floods, 1);
        EXPECT_EQ(r.status, 429) << r.body;
        EXPECT_NE(r.json().value("error", "").find("seconds of checking"), std::string::npos) << r.body;
    }
    // Nothing of the senders' addresses is in the database: only keyed hashes.
    const std::string db = text(readbytes(dir.file("board.db")));
    EXPECT_EQ(db.find("203.0.113"), std::string::npos);
    EXPECT_EQ(db.find("2001:db8"), std::string::npos);
    EXPECT_EQ(readbytes(dir.file("board.key")).size(), 65u);
}

// 50 games wait; a worker is killed (SIGKILL) while it holds one, and then the front end; the
// server started again verifies every one of them, each once.
TEST(BoardEndToEnd, NothingAcceptedIsLostWhenTheServerAndAWorkerAreKilled)
{
    TempDir dir;
    std::vector<Recording> games;
    for (std::uint32_t seed = 100; seed < 150; ++seed)
        games.push_back(genuine(seed));
    std::set<std::int64_t> ids;
    {
        BoardProcess front(dir.path.string(), {"--verifiers", "0"});
        for (const Recording& g : games)
            ids.insert(posted(front, file(g)));
        ASSERT_EQ(ids.size(), 50u);
        BoardProcess worker(dir.path.string(), {"--verifiers", "1"}, "verify");
        const auto store = board::openstore(dir.file("board.db"));
        // Killed while it holds a lease: frozen as soon as it holds one, the lease looked at again
        // (it cannot change while the worker is frozen), then killed.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        for (bool held = false; !held;) {
            while (store->leaseholders(0).empty() && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            ASSERT_LT(std::chrono::steady_clock::now(), until) << "the worker claimed nothing: " << worker.stderrtext();
            ::kill(worker.pid, SIGSTOP);
            held = !store->leaseholders(0).empty();
            if (!held)
                ::kill(worker.pid, SIGCONT);
        }
        worker.kill9();
        EXPECT_GT(store->waiting(), 0);
        front.kill9();
    }
    BoardProcess again(dir.path.string(), {"--verifiers", "2"});
    for (std::int64_t id : ids)
        EXPECT_EQ(again.verdict(id)["state"], "verified") << "game " << id;
    EXPECT_EQ(again.get("/api/v1/board?limit=100").json()["total"], 50);
    EXPECT_NE(again.stderrtext().find("of a worker that is gone"), std::string::npos) << again.stderrtext();
}

// Two front ends with a worker each on one PostgreSQL database: one board, every game verified
// once, the same game sent to both stored once.
TEST(BoardEndToEnd, TwoServersShareOnePostgreSQLDatabase)
{
    if (!cluster().skip.empty())
        GTEST_SKIP() << cluster().skip;
    const std::string db = freshdatabase();
    TempDir one, two;
    BoardProcess a(one.path.string(), {"--db", db, "--verifiers", "1"});
    BoardProcess b(two.path.string(), {"--db", db, "--verifiers", "1"});
    std::set<std::int64_t> ids;
    for (std::uint32_t seed = 200; seed < 216; ++seed)
        ids.insert(posted(seed % 2 ? a : b, file(genuine(seed))));
    const Recording twice = genuine(300);
    const Reply first = a.post(file(twice)), second = b.post(file(twice));
    EXPECT_EQ(first.status, 202);
    EXPECT_EQ(second.status, 200);
    EXPECT_EQ(first.json()["id"], second.json()["id"]);
    ids.insert(first.json()["id"].get<std::int64_t>());
    for (std::int64_t id : ids)
        EXPECT_EQ((id % 2 ? b : a).verdict(id)["state"], "verified") << "game " << id;
    EXPECT_EQ(a.get("/api/v1/board?limit=100").body, b.get("/api/v1/board?limit=100").body);
    EXPECT_EQ(a.get("/api/v1/board").json()["total"], 17);
}

// 200 idle connections and a slow sender hold no request up; the slow sender and the idle ones are
// cut off at the timeout; 40 players sending at once are all answered.
TEST(BoardEndToEnd, IdleAndSlowClientsKeepNobodyWaiting)
{
    TempDir dir;
    BoardProcess board(dir.path.string(), {"--verifiers", "1", "--timeout", "2"});
    std::vector<int> idle;
    for (int i = 0; i < 200; ++i) {
        const int fd = connectto(board.port);
        ASSERT_GE(fd, 0);
        idle.push_back(fd);
    }
    const int slow = connectto(board.port);
    sendall(slow, "POST /api/v1/submissions HTTP/1.1\r\nHost: x\r\nContent-Le");
    const auto t0 = std::chrono::steady_clock::now();
    const Reply r = board.get("/api/v1/board");
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    EXPECT_EQ(r.status, 200);
    std::printf("a board request beside 200 idle connections and a slow sender: %.1f ms\n", ms);
    EXPECT_LT(ms, 1000) << "the idle connections held the request up";

    // At the timeout the server hangs up on both kinds (recv sees the end, 0).
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    char c;
    for (int fd : {idle[0], idle[199], slow}) {
        pollfd p{fd, POLLIN, 0};
        EXPECT_EQ(::poll(&p, 1, 2000), 1);
        EXPECT_EQ(::recv(fd, &c, 1, 0), 0) << "still open after the timeout";
    }
    for (int fd : idle)
        ::close(fd);
    ::close(slow);

    std::vector<std::vector<unsigned char>> files;
    for (std::uint32_t seed = 400; seed < 440; ++seed)
        files.push_back(file(genuine(seed)));
    std::atomic<int> accepted{0};
    std::vector<std::thread> players;
    for (const auto& f : files)
        players.emplace_back([&] {
            if (board.post(f).status == 202)
                ++accepted;
        });
    for (std::thread& t : players)
        t.join();
    EXPECT_EQ(accepted, 40);
}

// SIGTERM (systemctl stop) with connections still open, one kept alive after its answer and one in
// the middle of its header past the few seconds a stop gives requests under way: the board stops
// cleanly, exit status 0.
TEST(BoardEndToEnd, StopsCleanlyWithConnectionsOpen)
{
    TempDir dir;
    BoardProcess board(dir.path.string(), {"--verifiers", "1"});
    const int kept = connectto(board.port);
    sendall(kept, "GET /healthz HTTP/1.1\r\nHost: x\r\n\r\n");
    pollfd answered{kept, POLLIN, 0};
    EXPECT_EQ(::poll(&answered, 1, 5000), 1);
    const int half = connectto(board.port);
    sendall(half, "GET /play/");
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(board.stop(), 0) << "SIGTERM with connections open";
    ::close(kept);
    ::close(half);
}
