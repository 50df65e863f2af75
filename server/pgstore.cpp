// The store in PostgreSQL, through libpq: statements prepared once a connection, values bound as
// parameters (the recording in binary), claims with FOR UPDATE SKIP LOCKED so that any number of
// workers on any machines share the queue, each submission claimed by one at a time.
#include <libpq-fe.h>

#include <algorithm>
#include <map>

#include "server/store.h"

namespace board {
namespace {

// The first line of a libpq message.
std::string firstline(const char* message)
{
    std::string s = message ? message : "";
    // Without a newline find gives npos, and substr then keeps the whole message.
    s = s.substr(0, s.find('\n'));
    return s.empty() ? "unknown error" : s;
}

// A statement's value as libpq takes it: text, or raw bytes when binary. It owns its string,
// because run() passes libpq pointers into it.
struct Param {
    std::string value;
    bool null = false;
    bool binary = false;
};
Param p(std::int64_t v) { return {std::to_string(v)}; }
Param p(double v)
{
    // Seventeen significant digits bring any double back unchanged: 0.1 is sent as
    // 0.10000000000000001.
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.17g", v);
    return {buf};
}
Param p(const std::string& v) { return {v}; }
// Empty text is stored as NULL, so a submission without an address never matches the address
// comparison in usage().
Param optional(const std::string& v) { return {v, v.empty()}; }
Param bytes(const std::vector<unsigned char>& v) { return {std::string(v.begin(), v.end()), false, true}; }
Param none() { return {{}, true}; }

// A result, cleared when done.
class Result {
public:
    // Takes over the PGresult. Moving leaves null behind, which PQclear accepts, so each result is
    // cleared once.
    explicit Result(PGresult* r) : r(r) {}
    ~Result() { PQclear(r); }
    Result(Result&& o) noexcept : r(o.r) { o.r = nullptr; }
    Result(const Result&) = delete;
    Result& operator=(const Result&) = delete;
    int rows() const { return PQntuples(r); }
    bool null(int row, int col) const { return PQgetisnull(r, row, col) != 0; }
    std::string text(int row, int col) const { return {PQgetvalue(r, row, col), std::size_t(PQgetlength(r, row, col))}; }
    // SQL NULL reads as 0 here and in real(), so callers that must tell the two apart have to ask
    // null() first.
    std::int64_t i64(int row, int col) const { return null(row, col) ? 0 : std::stoll(text(row, col)); }
    double real(int row, int col) const { return null(row, col) ? 0 : std::stod(text(row, col)); }
    std::vector<unsigned char> bytea(int row, int col) const
    {
        // Results come back in text format, so the bytes arrive escaped and are decoded here. The
        // buffer belongs to libpq and has to go back through PQfreemem.
        std::size_t n = 0;
        unsigned char* b = PQunescapeBytea(reinterpret_cast<const unsigned char*>(PQgetvalue(r, row, col)), &n);
        if (!b)
            throw StoreError("PostgreSQL: out of memory");
        std::vector<unsigned char> out(b, b + n);
        PQfreemem(b);
        return out;
    }
    PGresult* get() const { return r; }
    std::int64_t changed() const
    {
        // libpq gives the number of affected rows as text, and an empty string for commands that
        // have none.
        const char* n = PQcmdTuples(r);
        return n && *n ? std::stoll(n) : 0;
    }

private:
    PGresult* r;
};

// Holds one connection for its whole life; the transactions in claim() and migrate() rely on their
// statements sharing it. The class takes no lock and libpq does not allow two threads on one
// connection at once, so callers must not use one object concurrently.
class PgStore final : public Store {
public:
    PgStore(const std::string& uri, const std::vector<SchemaStep>& steps)
    {
        conn = PQconnectdb(uri.c_str());
        if (!conn || PQstatus(conn) != CONNECTION_OK) {
            // The message lives inside the connection, so it is copied before PQfinish. A failed
            // connection object still has to be finished, and here it must be done by hand, since
            // a constructor that throws never reaches the destructor.
            const std::string why = conn ? firstline(PQerrorMessage(conn)) : "out of memory";
            PQfinish(conn);
            conn = nullptr;
            throw StoreError("cannot reach PostgreSQL: " + why);
        }
        // Notices would otherwise go to stderr, such as the one PostgreSQL sends when CREATE TABLE
        // IF NOT EXISTS finds its table.
        PQsetNoticeProcessor(conn, [](void*, const char*) {}, nullptr);
        where = std::string("PostgreSQL ") + PQdb(conn) + " on " + (PQhost(conn) ? PQhost(conn) : "?");
        // Comes after where is set, because the errors raised in there begin with it.
        migrate(steps);
    }
    ~PgStore() override { PQfinish(conn); }

    Added add(const NewSubmission& s) override
    {
        // The INSERT returns a row only if it stored one; on a conflict the SELECT looks for the
        // game already there. A check may refuse that game between the two statements, leaving
        // neither result, hence another round, up to five.
        for (int tries = 0; tries < 5; ++tries) {
            const Result r = run("INSERT INTO submissions (identity, recording, received, address, name, version, "
                                 "claimscore, claimframes, maxframes, cpu) VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, "
                                 "$10) ON CONFLICT DO NOTHING RETURNING id",
                                 {p(s.identity), bytes(s.recording), p(s.received), optional(s.address), p(s.name),
                                  p(s.version), p(std::int64_t(s.claimscore)), p(std::int64_t(s.claimframes)),
                                  p(std::int64_t(s.maxframes)), p(s.cpu)});
            if (r.rows() == 1)
                return {r.i64(0, 0), true};
            const Result f = run("SELECT id FROM submissions WHERE identity = $1 AND state <> 'refused'", {p(s.identity)});
            if (f.rows() == 1)
                return {f.i64(0, 0), false};
            // The one found was refused meanwhile: this one may be stored now.
        }
        throw StoreError(where + ": a game neither stored nor found");
    }

    std::optional<Submission> find(std::int64_t id) override
    {
        // The columns are read below by position, so this list and the indexes must change
        // together.
        const Result r = run("SELECT id, state, reason, name, score, frames, claimscore, claimframes, received, hidden "
                             "FROM submissions WHERE id = $1",
                             {p(id)});
        if (r.rows() == 0)
            return std::nullopt;
        Submission s;
        s.id = r.i64(0, 0);
        const std::string state = r.text(0, 1);
        // Any other text in the column counts as queued.
        s.state = state == "verified" ? State::verified : state == "refused" ? State::refused : State::queued;
        s.reason = r.text(0, 2);
        s.name = r.text(0, 3);
        s.score = int(r.i64(0, 4));
        s.frames = std::uint32_t(r.i64(0, 5));
        s.claimscore = int(r.i64(0, 6));
        s.claimframes = std::uint32_t(r.i64(0, 7));
        s.received = r.i64(0, 8);
        s.hidden = r.i64(0, 9) != 0;
        return s;
    }

    std::optional<std::int64_t> same(const std::string& identity) override
    {
        const Result r = run("SELECT id FROM submissions WHERE identity = $1 AND state <> 'refused'", {p(identity)});
        if (r.rows() == 0)
            return std::nullopt;
        return r.i64(0, 0);
    }

    std::int64_t place(std::int64_t id) override
    {
        // One plus the number of visible verified games that rank ahead: a higher score, then the
        // earlier arrival, then the lower id. With scores 500, 400 and 400 the later 400 gets
        // place 3. This must stay the same order as in board(). A game that is unknown, hidden or
        // not verified gives no row, and so place 0.
        const Result r = run("SELECT 1 + (SELECT count(*) FROM submissions b WHERE b.state = 'verified' AND "
                             "b.hidden = 0 AND (b.score > s.score OR (b.score = s.score AND (b.received < s.received OR "
                             "(b.received = s.received AND b.id < s.id))))) FROM submissions s "
                             "WHERE s.id = $1 AND s.state = 'verified' AND s.hidden = 0",
                             {p(id)});
        return r.rows() == 1 ? r.i64(0, 0) : 0;
    }

    std::vector<Entry> board(int limit, std::int64_t offset) override
    {
        // The id as last key makes the order total, so pages do not overlap through ties. Places
        // follow from the offset: at offset 100 the first row is place 101.
        const Result r = run("SELECT id, name, score, frames, received FROM submissions WHERE state = 'verified' AND "
                             "hidden = 0 ORDER BY score DESC, received, id LIMIT $1 OFFSET $2",
                             {p(std::int64_t(limit)), p(offset)});
        std::vector<Entry> out;
        for (int i = 0; i < r.rows(); ++i)
            out.push_back({offset + i + 1, r.i64(i, 0), r.text(i, 1), int(r.i64(i, 2)), std::uint32_t(r.i64(i, 3)),
                           r.i64(i, 4)});
        return out;
    }

    std::int64_t total() override
    {
        return run("SELECT count(*) FROM submissions WHERE state = 'verified' AND hidden = 0", {}).i64(0, 0);
    }

    std::optional<std::vector<unsigned char>> game(std::int64_t id) override
    {
        const Result r = run("SELECT recording FROM submissions WHERE id = $1 AND state = 'verified' AND hidden = 0",
                             {p(id)});
        if (r.rows() == 0)
            return std::nullopt;
        return r.bytea(0, 0);
    }

    Usage usage(const std::string& address, std::int64_t since) override
    {
        // An aggregate without GROUP BY gives one row even when nothing matches; coalesce turns
        // its NULL sum and minimum into 0.
        const Result r = run("SELECT count(*), coalesce(sum(cpu), 0), coalesce(min(received), 0) FROM submissions "
                             "WHERE address = $1 AND received >= $2",
                             {p(address), p(since)});
        return {r.i64(0, 0), r.real(0, 1), r.i64(0, 2)};
    }

    std::int64_t waiting() override
    {
        return run("SELECT count(*) FROM submissions WHERE state = 'queued'", {}).i64(0, 0);
    }

    std::optional<Claim> claim(const std::string& lease, std::int64_t now,
                               const std::function<std::int64_t(std::uint32_t)>& leaseuntil,
                               int maxattempts) override
    {
        // Ends submissions whose last permitted attempt ran out of time, which would otherwise be
        // handed out again and again. With maxattempts 3, the third claim leaves attempts at 3,
        // and once that lease lapses the row is refused here. A released row has no lease and is
        // not touched. This runs before BEGIN, so a rollback below does not undo it.
        run("UPDATE submissions SET state = 'refused', reason = $1, lease = NULL, leaseuntil = NULL, checked = $2 "
            "WHERE state = 'queued' AND lease IS NOT NULL AND leaseuntil < $2 AND attempts >= $3",
            {p("the check did not come to an end in " + std::to_string(maxattempts) + " attempts"), p(now),
             p(std::int64_t(maxattempts))});
        // A short transaction: the oldest free one locked (those other workers hold are passed
        // over), its lease set, committed.
        exec("BEGIN");
        try {
            const Result r = run("SELECT id, recording, version, claimframes, maxframes, attempts, claimscore FROM submissions "
                                 "WHERE state = 'queued' AND (lease IS NULL OR leaseuntil < $1) ORDER BY id LIMIT 1 "
                                 "FOR UPDATE SKIP LOCKED",
                                 {p(now)});
            if (r.rows() == 0) {
                // An empty queue must end the transaction too, or the connection would stay inside
                // it.
                exec("COMMIT");
                return std::nullopt;
            }
            // The row was read before the UPDATE below, so this claim's own attempt is added by
            // hand.
            Claim c{r.i64(0, 0), lease, r.bytea(0, 1), r.text(0, 2), std::uint32_t(r.i64(0, 3)),
                    std::uint32_t(r.i64(0, 4)), int(r.i64(0, 5)) + 1, int(r.i64(0, 6))};
            // The lease's length follows the claimed frames, capped by the submission's limit: a
            // claim of 900000 with a limit of 648000 gets the time for 648000. The row lock lasts
            // until COMMIT, so no other worker can take the row before its lease is set.
            run("UPDATE submissions SET lease = $1, leaseuntil = $2, attempts = attempts + 1 WHERE id = $3",
                {p(lease), p(leaseuntil(std::min(c.claimframes, c.maxframes))), p(c.id)});
            exec("COMMIT");
            return c;
        } catch (...) {
            // Uses PQexec directly because exec() could throw and replace the error being passed
            // on.
            PQclear(PQexec(conn, "ROLLBACK"));
            throw;
        }
    }

    bool record(const Claim& c, const Verdict& v, std::int64_t now) override
    {
        // Writes only while the row is still queued under this claim's lease. A worker that was
        // too slow, whose row has gone to another lease or been decided, changes nothing and gets
        // false. A verified game has its reason cleared, a refused one its score and frames.
        const Result r = run("UPDATE submissions SET state = $1, reason = $2, score = $3, frames = $4, cpu = $5, "
                             "checked = $6, lease = NULL, leaseuntil = NULL WHERE id = $7 AND lease = $8 AND "
                             "state = 'queued'",
                             {p(std::string(v.verified ? "verified" : "refused")), v.verified ? none() : p(v.reason),
                              v.verified ? p(std::int64_t(v.score)) : none(),
                              v.verified ? p(std::int64_t(v.frames)) : none(), p(v.cpu), p(now), p(c.id), p(c.lease)});
        return r.changed() == 1;
    }

    void release(const Claim& c) override
    {
        // Puts the submission back in the queue at once. The attempt stays counted, and the lease
        // in the condition keeps a late call from freeing another worker's claim.
        run("UPDATE submissions SET lease = NULL, leaseuntil = NULL WHERE id = $1 AND lease = $2 AND state = 'queued'",
            {p(c.id), p(c.lease)});
    }

    std::vector<std::string> leaseholders(std::int64_t now) override
    {
        const Result r = run("SELECT DISTINCT lease FROM submissions WHERE state = 'queued' AND lease IS NOT NULL AND "
                             "leaseuntil >= $1",
                             {p(now)});
        std::vector<std::string> out;
        for (int i = 0; i < r.rows(); ++i) {
            const std::string lease = r.text(i, 0);
            // A lease is the worker's name, a space and a last part. Cutting at the last space
            // lets the name contain spaces itself: "host 12 7" gives "host 12".
            const std::string worker = lease.substr(0, lease.rfind(' '));
            if (std::find(out.begin(), out.end(), worker) == out.end())
                out.push_back(worker);
        }
        return out;
    }

    int freeleases(const std::string& worker) override
    {
        // Compares the start of the lease with the name and its space, so that "w1" does not also
        // free "w10 3". Leases still running are freed as well as lapsed ones.
        return int(run("UPDATE submissions SET lease = NULL, leaseuntil = NULL WHERE state = 'queued' AND "
                       "lease IS NOT NULL AND substr(lease, 1, $1) = $2",
                       {p(std::int64_t(worker.size() + 1)), p(worker + " ")})
                       .changed());
    }

    int forget(std::int64_t before) override
    {
        // The rows stay and lose only their address. usage() can no longer count them, so the
        // cutoff must not be later than the start of the period still being counted.
        return int(run("UPDATE submissions SET address = NULL WHERE address IS NOT NULL AND received < $1", {p(before)})
                       .changed());
    }

    bool hide(std::int64_t id) override
    {
        // PostgreSQL counts matched rows, so hiding a game already hidden gives true as well;
        // false means there is no such id.
        return run("UPDATE submissions SET hidden = 1 WHERE id = $1", {p(id)}).changed() == 1;
    }

    // Going through run() means this also tries to reconnect, and throws if that fails.
    void ping() override { run("SELECT 1", {}); }

    int schema() override
    {
        const Result r = run("SELECT value FROM meta WHERE key = 'schema'", {});
        return r.rows() == 1 ? std::stoi(r.text(0, 0)) : 0;
    }

    std::string describe() override { return where; }

private:
    // Runs a statement (prepared once for this connection) with its values; throws StoreError.
    Result run(const char* sql, const std::vector<Param>& params)
    {
        // libpq notices a lost connection only when a statement fails on it, so that statement
        // throws and the next call lands here. Prepared statements belong to the server's session,
        // so the map is emptied along with it.
        if (PQstatus(conn) == CONNECTION_BAD) {
            // The server went away (restarted, or the network): one new try, statements prepared anew.
            PQreset(conn);
            prepared.clear();
            if (PQstatus(conn) != CONNECTION_OK)
                throw StoreError("cannot reach " + where + ": " + firstline(PQerrorMessage(conn)));
        }
        // The key is the pointer, not the text, so sql must be a string literal or something that
        // lives as long and never changes.
        auto it = prepared.find(sql);
        if (it == prepared.end()) {
            // Names run s1, s2 and so on. They stay unique because entries are never removed
            // singly, only all at once with a new session.
            const std::string name = "s" + std::to_string(prepared.size() + 1);
            Result r(PQprepare(conn, name.c_str(), sql, 0, nullptr));
            if (PQresultStatus(r.get()) != PGRES_COMMAND_OK)
                throw StoreError(where + ": " + firstline(PQerrorMessage(conn)));
            it = prepared.emplace(sql, name).first;
        }
        std::vector<const char*> values;
        std::vector<int> lengths, formats;
        for (const Param& x : params) {
            // A null pointer means SQL NULL. An empty string still has a valid pointer and stays
            // an empty value. libpq uses the lengths for binary values only and reads text up to
            // its closing zero.
            values.push_back(x.null ? nullptr : x.value.data());
            lengths.push_back(int(x.value.size()));
            formats.push_back(x.binary ? 1 : 0);
        }
        // The final 0 asks for results as text, which the readers in Result depend on.
        Result r(PQexecPrepared(conn, it->second.c_str(), int(params.size()), values.data(), lengths.data(),
                                formats.data(), 0));
        const ExecStatusType st = PQresultStatus(r.get());
        if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK)
            throw StoreError(where + ": " + firstline(PQerrorMessage(conn)));
        return r;
    }

    // For statements without values. PQexec accepts several commands in one string, so a schema
    // step may hold more than one. There is no reconnecting here: a new connection would not carry
    // on an open transaction.
    void exec(const char* sql)
    {
        Result r(PQexec(conn, sql));
        const ExecStatusType st = PQresultStatus(r.get());
        if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK)
            throw StoreError(where + ": " + firstline(PQerrorMessage(conn)));
    }

    void migrate(const std::vector<SchemaStep>& steps)
    {
        // PostgreSQL can roll back table changes too, so either every missing step and the new
        // version number are kept, or none.
        exec("BEGIN");
        try {
            // One server migrates at a time; the others wait and find it done.
            exec("SELECT pg_advisory_xact_lock(7436519034)");
            // Needed before the version can be read from a new database. The lock above is held
            // until the transaction ends, so servers starting together do not race to create the
            // table.
            exec("CREATE TABLE IF NOT EXISTS meta (key TEXT PRIMARY KEY, value TEXT NOT NULL)");
            Result r(PQexec(conn, "SELECT value FROM meta WHERE key = 'schema'"));
            if (PQresultStatus(r.get()) != PGRES_TUPLES_OK)
                throw StoreError(where + ": " + firstline(PQerrorMessage(conn)));
            const int found = r.rows() == 1 ? std::stoi(r.text(0, 0)) : 0;
            const int known = int(steps.size());
            if (found > known)
                throw StoreError(newerschema(found, known));
            // The stored version is the number of steps already applied, and so the index of the
            // next one: with 2 found and 4 known, steps[2] and steps[3] run and 4 is stored. Steps
            // must therefore only be added at the end.
            for (int v = found; v < known; ++v)
                exec(steps[std::size_t(v)].postgresql);
            if (found < known) {
                const std::string version = std::to_string(known);
                const char* values[] = {version.c_str()};
                // A new database has no version row yet and an older one has, so one statement
                // covers both.
                Result u(PQexecParams(conn, "INSERT INTO meta (key, value) VALUES ('schema', $1) ON CONFLICT (key) DO "
                                            "UPDATE SET value = excluded.value",
                                      1, nullptr, values, nullptr, nullptr, 0));
                if (PQresultStatus(u.get()) != PGRES_COMMAND_OK)
                    throw StoreError(where + ": " + firstline(PQerrorMessage(conn)));
            }
            exec("COMMIT");
        } catch (...) {
            PQclear(PQexec(conn, "ROLLBACK"));
            throw;
        }
    }

    PGconn* conn = nullptr;
    // The database and host named in error messages; it is not the URI, which may hold a password.
    std::string where;
    std::map<const char*, std::string> prepared;
};

} // namespace

// The caller owns the store it gets. It is connected and its schema is up to date on return;
// StoreError is thrown if the server cannot be reached or its schema is newer than the steps
// given.
std::unique_ptr<Store> openpostgresql(const std::string& uri, const std::vector<SchemaStep>& steps)
{
    return std::make_unique<PgStore>(uri, steps);
}

} // namespace board
