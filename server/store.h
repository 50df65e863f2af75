#pragma once
// The board's store: the submissions, their queue and the board they make, behind one interface
// with two implementations, SQLite (one machine) and PostgreSQL (any number of front ends and
// workers sharing one database). A Store is one connection: not shared between threads; each
// thread opens its own (openstore).
//
// A submission is queued when it is stored; a worker claims it with a lease (claim), checks it
// outside any transaction and records the verdict only while the lease is still its own
// (record). A lease that runs out returns the submission to the queue; after maxattempts claims
// that never came to a verdict it is refused. Every query binds its values as parameters.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace board {

// A store that cannot go on (cannot be opened, reached, or is of a schema this program does not
// know): what() is one line.
struct StoreError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

enum class State { queued, verified, refused };
const char* statename(State s);

// What a submission brings when it is stored.
struct NewSubmission {
    std::string identity;                  // the game's identity: the same game, the same identity
    std::vector<unsigned char> recording;  // the file's bytes
    std::string name;                      // what the recording claims
    std::string version;
    int claimscore = 0;
    std::uint32_t claimframes = 0;
    std::string address;                   // the sender's address as a keyed hash; empty for none
    std::int64_t received = 0;             // milliseconds since 1970 UTC
    std::uint32_t maxframes = 0;           // the longest game the board took when it came
    double cpu = 0;                        // checker seconds charged to its address until checked
};

struct Submission {
    std::int64_t id = 0;
    State state = State::queued;
    std::string reason;  // refused: why, in one line
    std::string name;
    int score = 0;  // verified: what the checker replayed
    std::uint32_t frames = 0;
    int claimscore = 0;
    std::uint32_t claimframes = 0;
    std::int64_t received = 0;
    bool hidden = false;  // removed from the board by its owner
};

// A place on the board.
struct Entry {
    std::int64_t place = 0, id = 0;
    std::string name;
    int score = 0;
    std::uint32_t frames = 0;
    std::int64_t received = 0;
};

struct Added {
    std::int64_t id = 0;
    bool stored = false;  // false: the same game was already there (queued or verified): its id
};

// A submission claimed for checking.
struct Claim {
    std::int64_t id = 0;
    std::string lease;  // this claim's own token: the worker's name, a space, a number
    std::vector<unsigned char> recording;
    std::string version;
    std::uint32_t claimframes = 0, maxframes = 0;
    int attempts = 0;  // claims so far, this one counted
    int claimscore = 0;
};

struct Verdict {
    bool verified = false;
    int score = 0;
    std::uint32_t frames = 0;
    std::string reason;  // refused: one line
    double cpu = 0;      // processor seconds the check took
};

// One address's use of the board since a time.
struct Usage {
    std::int64_t count = 0;   // submissions stored
    double cpu = 0;           // checker seconds charged
    std::int64_t oldest = 0;  // when the oldest of them came (0: none)
};

// A step of the schema: the statements that take a database from the version before to this one,
// in each dialect (several statements separated by semicolons).
struct SchemaStep {
    const char* sqlite;
    const char* postgresql;
};
// This program's schema: step n (from 1) makes version n.
const std::vector<SchemaStep>& schemasteps();

class Store {
public:
    virtual ~Store() = default;

    // Stores a submission as queued, unless a submission of the same game is queued or verified:
    // then that one's id, and nothing stored. (A game refused before may come again.)
    virtual Added add(const NewSubmission& s) = 0;
    virtual std::optional<Submission> find(std::int64_t id) = 0;
    // The queued or verified submission of a game (its identity), if there is one.
    virtual std::optional<std::int64_t> same(const std::string& identity) = 0;
    // A verified, shown submission's place on the board (best score first; of equal scores the
    // earlier received, then the lower id); 0 for any other.
    virtual std::int64_t place(std::int64_t id) = 0;
    virtual std::vector<Entry> board(int limit, std::int64_t offset) = 0;
    virtual std::int64_t total() = 0;  // entries on the board
    // A verified, shown game's recording.
    virtual std::optional<std::vector<unsigned char>> game(std::int64_t id) = 0;

    // What one address stored since `since` (its keyed hash).
    virtual Usage usage(const std::string& address, std::int64_t since) = 0;
    // Submissions waiting to be checked.
    virtual std::int64_t waiting() = 0;

    // The queue. claim: the oldest queued submission whose lease is free or ran out before now,
    // leased to `lease`; none when the queue is empty. Submissions that ran out
    // of attempts (maxattempts claims, the last lease run out) are refused first.
    // The lease's end comes from leaseuntil(frames): the frames the game claims, at most the
    // longest the board took when it came.
    virtual std::optional<Claim> claim(const std::string& lease, std::int64_t now,
                                       const std::function<std::int64_t(std::uint32_t)>& leaseuntil,
                                       int maxattempts) = 0;
    // Records the verdict while the claim's lease is still its own; false (nothing changed) when
    // it is not: another worker claimed it after the lease ran out, or it was decided.
    virtual bool record(const Claim& c, const Verdict& v, std::int64_t now) = 0;
    // Gives a claimed submission back to the queue undecided (its attempt counted).
    virtual void release(const Claim& c) = 0;
    // The workers holding leases that run until after now (each lease's part before its space).
    virtual std::vector<std::string> leaseholders(std::int64_t now) = 0;
    // Frees every lease of a worker that is gone; returns how many.
    virtual int freeleases(const std::string& worker) = 0;

    // Forgets the addresses of submissions received before `before`; returns how many.
    virtual int forget(std::int64_t before) = 0;
    // Hides a submission from the board (kept for the record); false when there is no such id.
    virtual bool hide(std::int64_t id) = 0;
    // Throws StoreError when the database cannot be reached.
    virtual void ping() = 0;
    // The schema version of the database.
    virtual int schema() = 0;
    // "SQLite FILE" or "PostgreSQL HOST/DB", for messages.
    virtual std::string describe() = 0;
};

// Where the store is: a PostgreSQL connection URI (postgresql://… or postgres://…) or, otherwise,
// the path of an SQLite file.
bool ispostgresql(const std::string& where);

// Opens a connection and brings the schema up to date with steps: a database of an older version
// is migrated in place (in one transaction), an empty one made; a newer one is refused with one
// line (StoreError).
std::unique_ptr<Store> openstore(const std::string& where, const std::vector<SchemaStep>& steps = schemasteps());
std::unique_ptr<Store> opensqlite(const std::string& file, const std::vector<SchemaStep>& steps);
std::unique_ptr<Store> openpostgresql(const std::string& uri, const std::vector<SchemaStep>& steps);

// The one line telling that a database's schema is newer than this program knows.
std::string newerschema(int found, int known);

} // namespace board
