// The store in an SQLite file: write-ahead log, every commit flushed to disk (synchronous=FULL), so
// a submission answered as stored is on disk. Each connection keeps its statements prepared.
#include <sqlite3.h>

#include <algorithm>
#include <map>

#include "server/store.h"

namespace board {
namespace {

class SqliteStore;

// A prepared statement of the connection's cache, reset (and its values unbound) when done.
class Query {
public:
    // Takes the shared statement for this SQL from the store's cache, so two live Query objects
    // must not use the same SQL: they would share one cursor and one set of values.
    Query(SqliteStore& store, const char* sql);
    ~Query()
    {
        // The reset ends the statement's hold on the database, and its result is dropped because a
        // destructor must not throw. Reset alone keeps the bound values, so they are cleared
        // separately, which also frees SQLite's copy of a recording.
        sqlite3_reset(st);
        sqlite3_clear_bindings(st);
    }
    Query(const Query&) = delete;
    Query& operator=(const Query&) = delete;

    // Each bind call fills the next placeholder, so the calls must follow the order of the
    // question marks in the SQL. Callers cast int and unsigned values to std::int64_t because a
    // plain int would be ambiguous between this overload and the double one.
    Query& bind(std::int64_t v)
    {
        check(sqlite3_bind_int64(st, ++at, v));
        return *this;
    }
    Query& bind(double v)
    {
        check(sqlite3_bind_double(st, ++at, v));
        return *this;
    }
    Query& bind(const std::string& v)
    {
        // SQLITE_TRANSIENT makes SQLite copy the text at once, so temporaries such as the one from
        // giveup() may be bound.
        check(sqlite3_bind_text(st, ++at, v.data(), int(v.size()), SQLITE_TRANSIENT));
        return *this;
    }
    Query& bindblob(const std::vector<unsigned char>& v)
    {
        // SQLite binds a null pointer as NULL, and an empty vector may have one; the "" keeps an
        // empty blob a blob, as the NOT NULL recording column requires.
        check(sqlite3_bind_blob(st, ++at, v.empty() ? "" : static_cast<const void*>(v.data()), int(v.size()),
                                SQLITE_TRANSIENT));
        return *this;
    }
    Query& bindnull()
    {
        check(sqlite3_bind_null(st, ++at));
        return *this;
    }
    // An empty string becomes NULL, so submissions without an address stay out of the address
    // index and match no usage() query.
    Query& bindoptional(const std::string& v) { return v.empty() ? bindnull() : bind(v); }
    // The next row: false when there is none.
    bool step();
    std::int64_t i64(int col) { return sqlite3_column_int64(st, col); }
    double real(int col) { return sqlite3_column_double(st, col); }
    std::string text(int col)
    {
        // The text is fetched before its length, since fetching may convert the value and change
        // its size. NULL reads as an empty string.
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st, col));
        return p ? std::string(p, std::size_t(sqlite3_column_bytes(st, col))) : std::string();
    }
    std::vector<unsigned char> blob(int col)
    {
        // SQLite returns a null pointer for a blob of no bytes as well as for NULL; both give an
        // empty vector.
        const auto* p = static_cast<const unsigned char*>(sqlite3_column_blob(st, col));
        return p ? std::vector<unsigned char>(p, p + sqlite3_column_bytes(st, col)) : std::vector<unsigned char>();
    }

private:
    void check(int rc);
    SqliteStore& store;
    sqlite3_stmt* st;
    // Number of placeholders bound so far; SQLite counts them from 1, hence the increment before
    // use.
    int at = 0;
};

class SqliteStore final : public Store {
public:
    SqliteStore(const std::string& file, const std::vector<SchemaStep>& steps) : file(file)
    {
        // NOMUTEX leaves out SQLite's own locking of the connection, which relies on each Store
        // staying with one thread.
        if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                            nullptr) != SQLITE_OK) {
            // A failed open usually still yields a handle, which carries the message and must be
            // closed; it is null only when memory ran out. The message is copied first because
            // closing frees it.
            const std::string why = db ? sqlite3_errmsg(db) : "out of memory";
            sqlite3_close(db);
            db = nullptr;
            throw StoreError(file + ": " + why);
        }
        sqlite3_extended_result_codes(db, 1);
        sqlite3_busy_timeout(db, 10000);
        // The journal mode cannot be switched to WAL inside a transaction, so this runs before
        // migrate() begins one.
        exec("PRAGMA journal_mode=WAL");
        exec("PRAGMA synchronous=FULL");
        migrate(steps);
    }
    ~SqliteStore() override
    {
        // Statements go first: sqlite3_close refuses to close a connection that still has
        // unfinalized ones.
        for (auto& [sql, st] : cache)
            sqlite3_finalize(st);
        sqlite3_close(db);
    }

    // Compiles the SQL on first use and hands out the same statement afterwards. The cache owns
    // it, so callers only reset it. A failed compilation throws and caches nothing.
    sqlite3_stmt* prepare(const char* sql)
    {
        auto it = cache.find(sql);
        if (it != cache.end())
            return it->second;
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &st, nullptr) != SQLITE_OK)
            fail();
        cache.emplace(sql, st);
        return st;
    }
    [[noreturn]] void fail() { throw StoreError(file + ": " + sqlite3_errmsg(db)); }

    Added add(const NewSubmission& s) override
    {
        {
            // The conflict comes from the unique index over games that are not refused, so a
            // refused game can be inserted again. RETURNING gives a row only when the insert took
            // place.
            Query q(*this, "INSERT INTO submissions (identity, recording, received, address, name, version, claimscore, "
                           "claimframes, maxframes, cpu) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?) ON CONFLICT DO NOTHING "
                           "RETURNING id");
            q.bind(s.identity).bindblob(s.recording).bind(s.received).bindoptional(s.address).bind(s.name);
            q.bind(s.version).bind(std::int64_t(s.claimscore)).bind(std::int64_t(s.claimframes));
            q.bind(std::int64_t(s.maxframes)).bind(s.cpu);
            if (q.step()) {
                const Added a{q.i64(0), true};
                // Runs the statement to its end, where the implicit commit happens. A commit that
                // fails therefore throws here instead of being lost in the destructor, and the
                // caller is not told that the game was stored.
                while (q.step()) {
                }
                return a;
            }
        }
        Query q(*this, "SELECT id FROM submissions WHERE identity = ? AND state <> 'refused'");
        q.bind(s.identity);
        if (!q.step())
            throw StoreError(file + ": a game neither stored nor found");
        return {q.i64(0), false};
    }

    std::optional<Submission> find(std::int64_t id) override
    {
        Query q(*this, "SELECT id, state, reason, name, score, frames, claimscore, claimframes, received, hidden "
                       "FROM submissions WHERE id = ?");
        q.bind(id);
        if (!q.step())
            return std::nullopt;
        Submission s;
        s.id = q.i64(0);
        const std::string state = q.text(1);
        // An unset score, frames or reason is NULL in the row and reads as 0 or an empty string.
        s.state = state == "verified" ? State::verified : state == "refused" ? State::refused : State::queued;
        s.reason = q.text(2);
        s.name = q.text(3);
        s.score = int(q.i64(4));
        s.frames = std::uint32_t(q.i64(5));
        s.claimscore = int(q.i64(6));
        s.claimframes = std::uint32_t(q.i64(7));
        s.received = q.i64(8);
        s.hidden = q.i64(9) != 0;
        return s;
    }

    std::optional<std::int64_t> same(const std::string& identity) override
    {
        Query q(*this, "SELECT id FROM submissions WHERE identity = ? AND state <> 'refused'");
        q.bind(identity);
        if (!q.step())
            return std::nullopt;
        return q.i64(0);
    }

    std::int64_t place(std::int64_t id) override
    {
        // Counts the shown entries that rank ahead and adds one. With scores 900, 700 and 700, the
        // later received 700 has two ahead of it and gets place 3. The comparison must match the
        // ORDER BY in board(), or the two would disagree on places.
        Query q(*this, "SELECT 1 + (SELECT count(*) FROM submissions b WHERE b.state = 'verified' AND b.hidden = 0 "
                       "AND (b.score > s.score OR (b.score = s.score AND (b.received < s.received OR "
                       "(b.received = s.received AND b.id < s.id))))) FROM submissions s "
                       "WHERE s.id = ? AND s.state = 'verified' AND s.hidden = 0");
        q.bind(id);
        return q.step() ? q.i64(0) : 0;
    }

    std::vector<Entry> board(int limit, std::int64_t offset) override
    {
        Query q(*this, "SELECT id, name, score, frames, received FROM submissions WHERE state = 'verified' AND "
                       "hidden = 0 ORDER BY score DESC, received, id LIMIT ? OFFSET ?");
        q.bind(std::int64_t(limit)).bind(offset);
        std::vector<Entry> out;
        // The place is computed before the entry is added: with offset 20, the first row gets 20 +
        // 0 + 1 = 21.
        while (q.step())
            out.push_back({offset + std::int64_t(out.size()) + 1, q.i64(0), q.text(1), int(q.i64(2)),
                           std::uint32_t(q.i64(3)), q.i64(4)});
        return out;
    }

    std::int64_t total() override
    {
        Query q(*this, "SELECT count(*) FROM submissions WHERE state = 'verified' AND hidden = 0");
        // A count without GROUP BY yields one row even for an empty table, so the result of step()
        // needs no test.
        q.step();
        return q.i64(0);
    }

    std::optional<std::vector<unsigned char>> game(std::int64_t id) override
    {
        Query q(*this, "SELECT recording FROM submissions WHERE id = ? AND state = 'verified' AND hidden = 0");
        q.bind(id);
        if (!q.step())
            return std::nullopt;
        return q.blob(0);
    }

    Usage usage(const std::string& address, std::int64_t since) override
    {
        // With no matching rows sum and min are NULL, which coalesce turns into 0. The cpu column
        // holds the charge made at submission until record() replaces it with the measured time.
        Query q(*this, "SELECT count(*), coalesce(sum(cpu), 0), coalesce(min(received), 0) FROM submissions "
                       "WHERE address = ? AND received >= ?");
        q.bind(address).bind(since);
        q.step();
        return {q.i64(0), q.real(1), q.i64(2)};
    }

    std::int64_t waiting() override
    {
        Query q(*this, "SELECT count(*) FROM submissions WHERE state = 'queued'");
        q.step();
        return q.i64(0);
    }

    std::optional<Claim> claim(const std::string& lease, std::int64_t now,
                               const std::function<std::int64_t(std::uint32_t)>& leaseuntil,
                               int maxattempts) override
    {
        // Choosing a row and leasing it must be one unit, or two workers could pick the same
        // submission. If anything below throws, the destructor rolls back.
        Transaction t(*this);
        {
            // With maxattempts 3, the third claim raises attempts to 3, and once that lease has
            // run out the next call refuses the submission. A released submission has no lease and
            // is not refused here.
            Query q(*this, "UPDATE submissions SET state = 'refused', reason = ?, lease = NULL, leaseuntil = NULL, "
                           "checked = ? WHERE state = 'queued' AND lease IS NOT NULL AND leaseuntil < ? AND "
                           "attempts >= ?");
            q.bind(giveup(maxattempts)).bind(now).bind(now).bind(std::int64_t(maxattempts));
            q.step();
        }
        std::optional<Claim> c;
        {
            // The inner block resets this query before the commit; left open after its one row, it
            // would keep a read transaction going.
            Query q(*this, "SELECT id, recording, version, claimframes, maxframes, attempts, claimscore FROM submissions WHERE "
                           "state = 'queued' AND (lease IS NULL OR leaseuntil < ?) ORDER BY id LIMIT 1");
            q.bind(now);
            if (q.step())
                c = Claim{q.i64(0), lease, q.blob(1), q.text(2), std::uint32_t(q.i64(3)), std::uint32_t(q.i64(4)),
                          int(q.i64(5)) + 1, int(q.i64(6))};
        }
        if (c) {
            Query q(*this, "UPDATE submissions SET lease = ?, leaseuntil = ?, attempts = attempts + 1 WHERE id = ?");
            // A claim of 500000 frames under a limit of 200000 gets a lease for 200000, so an
            // inflated claim cannot stretch it. The callback runs while the write lock is held and
            // should be quick.
            q.bind(lease).bind(leaseuntil(std::min(c->claimframes, c->maxframes))).bind(c->id);
            q.step();
        }
        // Committed even when nothing was claimed, so that the refusals made above are kept.
        t.commit();
        return c;
    }

    bool record(const Claim& c, const Verdict& v, std::int64_t now) override
    {
        // The lease is tested in the same statement that writes the verdict, so no other worker
        // can take over between test and write. A lease past its end still counts as long as
        // nobody has claimed the submission again.
        Query q(*this, "UPDATE submissions SET state = ?, reason = ?, score = ?, frames = ?, cpu = ?, checked = ?, "
                       "lease = NULL, leaseuntil = NULL WHERE id = ? AND lease = ? AND state = 'queued'");
        q.bind(std::string(v.verified ? "verified" : "refused"));
        // Both branches fill the same three placeholders, reason, score and frames, so the binds
        // after them stay aligned.
        if (v.verified)
            q.bindnull().bind(std::int64_t(v.score)).bind(std::int64_t(v.frames));
        else
            q.bind(v.reason).bindnull().bindnull();
        q.bind(v.cpu).bind(now).bind(c.id).bind(c.lease);
        q.step();
        return sqlite3_changes(db) == 1;
    }

    void release(const Claim& c) override
    {
        Query q(*this, "UPDATE submissions SET lease = NULL, leaseuntil = NULL WHERE id = ? AND lease = ? AND "
                       "state = 'queued'");
        q.bind(c.id).bind(c.lease);
        q.step();
    }

    std::vector<std::string> leaseholders(std::int64_t now) override
    {
        Query q(*this, "SELECT DISTINCT lease FROM submissions WHERE state = 'queued' AND lease IS NOT NULL AND "
                       "leaseuntil >= ?");
        q.bind(now);
        std::vector<std::string> out;
        while (q.step()) {
            const std::string lease = q.text(0);
            // Cuts at the last space, so a worker name may itself contain spaces: "north 2 17"
            // gives "north 2". One worker can hold several leases, hence the search for
            // duplicates.
            const std::string worker = lease.substr(0, lease.rfind(' '));
            if (std::find(out.begin(), out.end(), worker) == out.end())
                out.push_back(worker);
        }
        return out;
    }

    int freeleases(const std::string& worker) override
    {
        // The compared prefix includes the space after the name, so freeing "w1" leaves a lease
        // "w10 5" alone. Unlike LIKE, this gives % and _ in a name no special meaning.
        Query q(*this, "UPDATE submissions SET lease = NULL, leaseuntil = NULL WHERE state = 'queued' AND "
                       "lease IS NOT NULL AND substr(lease, 1, ?) = ?");
        q.bind(std::int64_t(worker.size() + 1)).bind(worker + " ");
        q.step();
        return sqlite3_changes(db);
    }

    int forget(std::int64_t before) override
    {
        // Rows already without an address are skipped, so the returned count covers only those
        // cleared by this call.
        Query q(*this, "UPDATE submissions SET address = NULL WHERE address IS NOT NULL AND received < ?");
        q.bind(before);
        q.step();
        return sqlite3_changes(db);
    }

    bool hide(std::int64_t id) override
    {
        Query q(*this, "UPDATE submissions SET hidden = 1 WHERE id = ?");
        q.bind(id);
        q.step();
        // SQLite counts matched rows even if the value stays the same, so hiding a hidden
        // submission again also returns true.
        return sqlite3_changes(db) == 1;
    }

    void ping() override
    {
        Query q(*this, "SELECT 1");
        q.step();
    }

    // Needs the meta table, which migrate() creates before calling this; a database without a
    // schema row counts as version 0.
    int schema() override
    {
        Query q(*this, "SELECT value FROM meta WHERE key = 'schema'");
        return q.step() ? std::stoi(q.text(0)) : 0;
    }

    std::string describe() override { return "SQLite " + file; }

private:
    // BEGIN IMMEDIATE: the write lock taken at once, so two claims never interleave.
    struct Transaction {
        explicit Transaction(SqliteStore& s) : s(s) { s.exec("BEGIN IMMEDIATE"); }
        ~Transaction()
        {
            // Calls SQLite directly because exec() could throw while an exception is already
            // unwinding. If COMMIT itself threw, done is still false and the rollback happens
            // here.
            if (!done)
                sqlite3_exec(s.db, "ROLLBACK", nullptr, nullptr, nullptr);
        }
        void commit()
        {
            s.exec("COMMIT");
            done = true;
        }
        SqliteStore& s;
        bool done = false;
    };

    void exec(const char* sql)
    {
        char* err = nullptr;
        if (sqlite3_exec(db, sql, nullptr, nullptr, &err) != SQLITE_OK) {
            // Copied before the free, as the exception needs the text afterwards.
            const std::string why = err ? err : sqlite3_errmsg(db);
            sqlite3_free(err);
            throw StoreError(file + ": " + why);
        }
    }

    static std::string giveup(int attempts)
    {
        return "the check did not come to an end in " + std::to_string(attempts) + " attempts";
    }

    void migrate(const std::vector<SchemaStep>& steps)
    {
        // The version is read under the write lock, so of two programs starting together the
        // second waits and then finds the schema already current.
        Transaction t(*this);
        exec("CREATE TABLE IF NOT EXISTS meta (key TEXT PRIMARY KEY, value TEXT NOT NULL)");
        const int found = schema();
        const int known = int(steps.size());
        if (found > known)
            throw StoreError(newerschema(found, known));
        // steps[v] leads from version v to v + 1: a database at 1 with three known steps runs
        // steps[1] and steps[2]. A failing step rolls back the whole migration.
        for (int v = found; v < known; ++v)
            exec(steps[std::size_t(v)].sqlite);
        if (found < known) {
            Query q(*this, "INSERT INTO meta (key, value) VALUES ('schema', ?) ON CONFLICT (key) DO UPDATE SET "
                           "value = excluded.value");
            q.bind(std::to_string(known));
            q.step();
        }
        t.commit();
    }

    std::string file;
    sqlite3* db = nullptr;
    // Keyed by the pointer, not the text, which works because every caller passes a string
    // literal. A temporary buffer could be reused for other SQL at the same address and get the
    // wrong statement.
    std::map<const char*, sqlite3_stmt*> cache;
    friend class Query;
};

// Defined after SqliteStore, as these members need its complete type.
Query::Query(SqliteStore& store, const char* sql) : store(store), st(store.prepare(sql)) {}

bool Query::step()
{
    const int rc = sqlite3_step(st);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    // Errors, including a lock still busy after the timeout, throw StoreError; fail() does not
    // return, so no value is needed here.
    store.fail();
}

void Query::check(int rc)
{
    if (rc != SQLITE_OK)
        store.fail();
}

} // namespace

// The store is ready for use on return, since its constructor has already migrated the schema or
// thrown StoreError.
std::unique_ptr<Store> opensqlite(const std::string& file, const std::vector<SchemaStep>& steps)
{
    return std::make_unique<SqliteStore>(file, steps);
}

} // namespace board
