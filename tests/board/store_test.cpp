// The board's store: one set of cases, run against SQLite and against PostgreSQL 15 (the tests'
// own cluster). The queue's claims, leases that run out, the same game sent twice, the board's
// order, the schema's migration, and what is kept of senders' addresses.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "server/store.h"
#include "stores.h"

using namespace board;
using boardtest::FreshStore;

namespace {

constexpr std::int64_t t0 = 1'800'000'000'000;  // a time in milliseconds

NewSubmission game(const std::string& identity, int score = 100, std::int64_t received = t0,
                   const std::string& address = "")
{
    NewSubmission n;
    n.identity = identity;
    n.recording = {0x89, 'M', 'T', 'F', static_cast<unsigned char>(score & 0xff), 0, 255};
    n.name = "A<&";
    n.version = "1.0.0";
    n.claimscore = score;
    n.claimframes = 600;
    n.maxframes = 648000;
    n.received = received;
    n.address = address;
    n.cpu = 0.5;
    return n;
}

// A lease of a second from the claim, whatever the game.
std::function<std::int64_t(std::uint32_t)> second(std::int64_t now)
{
    return [now](std::uint32_t) { return now + 1000; };
}

Verdict verified(int score, std::uint32_t frames = 600) { return {true, score, frames, "", 0.25}; }

} // namespace

// Four workers, each with a connection of its own, empty the queue at once: every game is claimed
// and verified exactly once, its recording handed over whole; a verdict comes in once.
TEST_P(FreshStore, EachGameIsClaimedOnceAndVerifiedOnce)
{
    const std::string where = fresh();
    auto store = openstore(where);
    std::map<std::int64_t, std::vector<unsigned char>> sent;
    for (int i = 0; i < 40; ++i) {
        const NewSubmission n = game("g" + std::to_string(i), i * 5);
        const Added a = store->add(n);
        ASSERT_TRUE(a.stored);
        sent[a.id] = n.recording;
    }
    EXPECT_EQ(store->waiting(), 40);
    std::mutex m;
    std::multiset<std::int64_t> claimed;
    std::vector<Claim> claims;
    std::vector<std::thread> workers;
    for (int w = 0; w < 4; ++w)
        workers.emplace_back([&, w] {
            auto mine = openstore(where);
            for (int k = 0;; ++k) {
                const auto c = mine->claim("worker" + std::to_string(w) + " " + std::to_string(k), t0, second(t0), 3);
                if (!c)
                    break;
                std::lock_guard<std::mutex> lock(m);
                claimed.insert(c->id);
                claims.push_back(*c);
                EXPECT_EQ(c->recording, sent[c->id]);
                EXPECT_EQ(c->attempts, 1);
                EXPECT_TRUE(mine->record(*c, verified(5 * int(c->id)), t0 + 10));
            }
        });
    for (std::thread& t : workers)
        t.join();
    EXPECT_EQ(claimed.size(), 40u);
    EXPECT_EQ(std::set<std::int64_t>(claimed.begin(), claimed.end()).size(), 40u) << "a game claimed twice";
    EXPECT_EQ(store->waiting(), 0);
    EXPECT_EQ(store->total(), 40);
    // A second verdict on a decided game changes nothing.
    EXPECT_FALSE(store->record(claims.front(), {false, 0, 0, "late", 1}, t0 + 20));
    EXPECT_EQ(store->find(claims.front().id)->state, State::verified);
}

// A claim holds until its lease runs out; then another worker gets the game, and the first one's
// verdict no longer counts. A game whose checks never end is refused after three attempts; a lease
// of a worker that is gone can be freed at once.
TEST_P(FreshStore, ALeaseThatRunsOutGivesTheGameToTheNextWorker)
{
    auto store = openstore(fresh());
    const std::int64_t id = store->add(game("slow")).id;
    const auto a = store->claim("a 1", t0, second(t0), 3);
    ASSERT_TRUE(a);
    EXPECT_FALSE(store->claim("b 1", t0 + 999, second(t0 + 999), 3)) << "claimed while the lease held";
    EXPECT_EQ(store->leaseholders(t0 + 500), std::vector<std::string>{"a"});
    const auto b = store->claim("b 2", t0 + 1001, second(t0 + 1001), 3);
    ASSERT_TRUE(b);
    EXPECT_EQ(b->id, id);
    EXPECT_EQ(b->attempts, 2);
    EXPECT_FALSE(store->record(*a, verified(100), t0 + 1100)) << "a verdict recorded on a lease that ran out";
    EXPECT_EQ(store->find(id)->state, State::queued);
    // Given back undecided: at once for the next.
    store->release(*b);
    const auto c = store->claim("c 1", t0 + 1200, second(t0 + 1200), 3);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->attempts, 3);
    // The third lease runs out too: the game is refused, with the reason.
    EXPECT_FALSE(store->claim("d 1", t0 + 2300, second(t0 + 2300), 3));
    const Submission s = *store->find(id);
    EXPECT_EQ(s.state, State::refused);
    EXPECT_EQ(s.reason, "the check did not come to an end in 3 attempts");
    EXPECT_FALSE(store->record(*c, verified(100), t0 + 2400));

    // A worker that is gone: its leases freed, the game claimed at once.
    const std::int64_t other = store->add(game("other")).id;
    ASSERT_TRUE(store->claim("host/boot/42/7 1", t0, second(t0 + 60000), 3));
    EXPECT_FALSE(store->claim("e 1", t0 + 10, second(t0 + 10), 3));
    EXPECT_EQ(store->freeleases("host/boot/4"), 0) << "a worker's name is matched whole";
    EXPECT_EQ(store->freeleases("host/boot/42/7"), 1);
    const auto e = store->claim("e 2", t0 + 20, second(t0 + 20), 3);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->id, other);
}

// The same game (its identity) is stored once while it is waiting or verified: the second gets the
// first one's id, also when both come at once. A game refused may come again.
TEST_P(FreshStore, TheSameGameIsStoredOnce)
{
    const std::string where = fresh();
    auto store = openstore(where);
    const Added first = store->add(game("same", 100, t0));
    ASSERT_TRUE(first.stored);
    const Added again = store->add(game("same", 100, t0 + 5));
    EXPECT_FALSE(again.stored);
    EXPECT_EQ(again.id, first.id);
    EXPECT_EQ(store->same("same"), first.id);
    EXPECT_EQ(store->same("another"), std::nullopt);

    // Eight connections send one new game at once: one is stored.
    std::vector<Added> got(8);
    std::vector<std::thread> senders;
    for (int i = 0; i < 8; ++i)
        senders.emplace_back([&, i] { got[std::size_t(i)] = openstore(where)->add(game("race", 50, t0 + i)); });
    for (std::thread& t : senders)
        t.join();
    EXPECT_EQ(std::count_if(got.begin(), got.end(), [](const Added& a) { return a.stored; }), 1);
    for (const Added& a : got)
        EXPECT_EQ(a.id, got.front().id);

    // Verified, it still counts; refused, it no longer does.
    auto c = store->claim("w 1", t0, second(t0), 3);
    ASSERT_EQ(c->id, first.id);
    ASSERT_TRUE(store->record(*c, verified(100), t0));
    EXPECT_FALSE(store->add(game("same")).stored);
    c = store->claim("w 2", t0, second(t0), 3);
    ASSERT_TRUE(store->record(*c, {false, 0, 0, "not as claimed", 0.1}, t0));
    const Added after = store->add(game("race"));
    EXPECT_TRUE(after.stored);
    EXPECT_NE(after.id, got.front().id);
    EXPECT_EQ(store->find(got.front().id)->reason, "not as claimed");
}

// Best score first; of equal scores the one received first, then the lower id (the local table's
// rule). place() agrees with board(); a hidden game leaves the board and its place.
TEST_P(FreshStore, TheBoardOrdersEqualScoresByWhenTheyCame)
{
    auto store = openstore(fresh());
    struct Sent {
        const char* identity;
        int score;
        std::int64_t received;
    };
    const Sent sent[] = {{"a", 300, t0 + 50}, {"b", 500, t0 + 90}, {"c", 300, t0 + 10}, {"d", 300, t0 + 10},
                         {"e", 900, t0 + 99}, {"f", 0, t0}};
    std::map<std::string, std::int64_t> ids;
    for (const Sent& s : sent)
        ids[s.identity] = store->add(game(s.identity, s.score, s.received)).id;
    for (int i = 0; i < 6; ++i) {
        const auto c = store->claim("w " + std::to_string(i), t0, second(t0), 3);
        ASSERT_TRUE(store->record(*c, verified(sent[c->id - ids["a"]].score), t0 + 100));
    }
    const std::vector<std::string> order = {"e", "b", "c", "d", "a", "f"};
    const std::vector<Entry> board = store->board(100, 0);
    ASSERT_EQ(board.size(), order.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        EXPECT_EQ(board[i].id, ids[order[i]]) << "place " << i + 1;
        EXPECT_EQ(board[i].place, std::int64_t(i + 1));
        EXPECT_EQ(store->place(board[i].id), std::int64_t(i + 1));
        EXPECT_EQ(board[i].name, "A<&");
    }
    const std::vector<Entry> page = store->board(2, 2);
    ASSERT_EQ(page.size(), 2u);
    EXPECT_EQ(page[0].id, ids["c"]);
    EXPECT_EQ(page[0].place, 3);
    EXPECT_EQ(store->total(), 6);

    EXPECT_TRUE(store->hide(ids["b"]));
    EXPECT_FALSE(store->hide(999999));
    EXPECT_EQ(store->place(ids["b"]), 0);
    EXPECT_EQ(store->place(ids["c"]), 2);
    EXPECT_EQ(store->total(), 5);
    EXPECT_FALSE(store->game(ids["b"])) << "a hidden game is no download";
    EXPECT_TRUE(store->find(ids["b"])->hidden) << "kept for the record";
    EXPECT_TRUE(store->game(ids["c"]));
}

// A newer program's schema step migrates a database in place, data kept; this program then
// refuses the newer database in one line; an empty one is made at this program's version.
TEST_P(FreshStore, ANewerSchemaMigratesInPlaceAndAnOlderProgramRefusesIt)
{
    const std::string where = fresh();
    std::int64_t id = 0;
    {
        auto store = openstore(where);
        EXPECT_EQ(store->schema(), int(schemasteps().size()));
        id = store->add(game("kept", 250)).id;
    }
    std::vector<SchemaStep> newer = schemasteps();
    newer.push_back({"ALTER TABLE submissions ADD COLUMN note TEXT; CREATE INDEX submissions_note ON submissions (note)",
                     "ALTER TABLE submissions ADD COLUMN note TEXT; CREATE INDEX submissions_note ON submissions (note)"});
    {
        auto store = openstore(where, newer);
        EXPECT_EQ(store->schema(), int(newer.size()));
        const auto s = store->find(id);
        ASSERT_TRUE(s);
        EXPECT_EQ(s->claimscore, 250);
        EXPECT_TRUE(store->add(game("new")).stored);
    }
    // Opened again by the newer program: nothing to do.
    EXPECT_EQ(openstore(where, newer)->schema(), int(newer.size()));
    try {
        openstore(where);
        ADD_FAILURE() << "an older program opened a newer database";
    } catch (const StoreError& e) {
        EXPECT_EQ(std::string(e.what()), newerschema(int(newer.size()), int(schemasteps().size())));
        EXPECT_EQ(std::string(e.what()).find('\n'), std::string::npos);
    }
}

// One address's games and checker time over the last day, and nothing of the address left after
// forget (30 days, in the server).
TEST_P(FreshStore, AnAddressIsCountedForADayAndForgotten)
{
    auto store = openstore(fresh());
    store->add(game("old", 5, t0 - 2 * 86400000LL, "hash-a"));
    store->add(game("x", 5, t0 - 3600000, "hash-a"));
    store->add(game("y", 5, t0, "hash-a"));
    store->add(game("z", 5, t0, "hash-b"));
    const Usage u = store->usage("hash-a", t0 - 86400000LL);
    EXPECT_EQ(u.count, 2);
    EXPECT_DOUBLE_EQ(u.cpu, 1.0);
    EXPECT_EQ(u.oldest, t0 - 3600000);
    // The checker's own time replaces the estimate.
    const auto c = store->claim("w 1", t0, second(t0), 3);  // "old", the oldest
    ASSERT_TRUE(store->record(*c, verified(5), t0));
    const auto c2 = store->claim("w 2", t0, second(t0), 3);  // "x"
    ASSERT_TRUE(store->record(*c2, {false, 0, 0, "no", 4.0}, t0));
    EXPECT_DOUBLE_EQ(store->usage("hash-a", t0 - 86400000LL).cpu, 4.5);
    EXPECT_EQ(store->forget(t0), 2);
    EXPECT_EQ(store->usage("hash-a", 0).count, 1);
    EXPECT_EQ(store->usage("hash-b", 0).count, 1);
}

INSTANTIATE_TEST_SUITE_P(Store, FreshStore, ::testing::Values("sqlite", "postgresql"), boardtest::kindname);
