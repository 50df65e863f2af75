// The schema both stores share, and the choice between them.
#include "server/store.h"

#ifndef MTF_VERSION
// Used when the build defines no version, so that the message in newerschema() still compiles.
#define MTF_VERSION "unknown"
#endif

namespace board {

// The words are the same as those in the state column, where the CHECK constraint lists them; a
// renamed state must change there and in the stores' queries too. Queued is the default case, so
// every path returns a string.
const char* statename(State s)
{
    switch (s) {
    case State::verified:
        return "verified";
    case State::refused:
        return "refused";
    default:
        return "queued";
    }
}

// Version 1. One table of submissions: the recording, what it claims, the queue's lease, the
// verdict. A game (its identity) is at most once queued or verified; the board is read through
// the verified, shown ones in board order.
const std::vector<SchemaStep>& schemasteps()
{
    // Built once, on the first call, and shared by reference afterwards. A step's position is its
    // version, so a change to the schema is appended as a new step: databases already at version 1
    // never run the first one again. The queries repeat the conditions of the partial indexes,
    // because SQLite uses such an index only when the query's WHERE implies its condition.
    static const std::vector<SchemaStep> steps = {
        {R"(CREATE TABLE submissions (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  identity TEXT NOT NULL,
  recording BLOB NOT NULL,
  received INTEGER NOT NULL,
  address TEXT,
  name TEXT NOT NULL,
  version TEXT NOT NULL,
  claimscore INTEGER NOT NULL,
  claimframes INTEGER NOT NULL,
  maxframes INTEGER NOT NULL,
  state TEXT NOT NULL DEFAULT 'queued' CHECK (state IN ('queued', 'verified', 'refused')),
  reason TEXT,
  score INTEGER,
  frames INTEGER,
  cpu REAL NOT NULL DEFAULT 0,
  attempts INTEGER NOT NULL DEFAULT 0,
  lease TEXT,
  leaseuntil INTEGER,
  checked INTEGER,
  hidden INTEGER NOT NULL DEFAULT 0);
CREATE UNIQUE INDEX submissions_game ON submissions (identity) WHERE state <> 'refused';
CREATE INDEX submissions_queue ON submissions (id) WHERE state = 'queued';
CREATE INDEX submissions_board ON submissions (score DESC, received, id) WHERE state = 'verified' AND hidden = 0;
CREATE INDEX submissions_address ON submissions (address, received) WHERE address IS NOT NULL)",
         R"(CREATE TABLE submissions (
  id BIGSERIAL PRIMARY KEY,
  identity TEXT NOT NULL,
  recording BYTEA NOT NULL,
  received BIGINT NOT NULL,
  address TEXT,
  name TEXT NOT NULL,
  version TEXT NOT NULL,
  claimscore INTEGER NOT NULL,
  claimframes BIGINT NOT NULL,
  maxframes BIGINT NOT NULL,
  state TEXT NOT NULL DEFAULT 'queued' CHECK (state IN ('queued', 'verified', 'refused')),
  reason TEXT,
  score INTEGER,
  frames BIGINT,
  cpu DOUBLE PRECISION NOT NULL DEFAULT 0,
  attempts INTEGER NOT NULL DEFAULT 0,
  lease TEXT,
  leaseuntil BIGINT,
  checked BIGINT,
  hidden INTEGER NOT NULL DEFAULT 0);
CREATE UNIQUE INDEX submissions_game ON submissions (identity) WHERE state <> 'refused';
CREATE INDEX submissions_queue ON submissions (id) WHERE state = 'queued';
CREATE INDEX submissions_board ON submissions (score DESC, received, id) WHERE state = 'verified' AND hidden = 0;
CREATE INDEX submissions_address ON submissions (address, received) WHERE address IS NOT NULL)"},
    };
    return steps;
}

bool ispostgresql(const std::string& where)
{
    return where.rfind("postgresql://", 0) == 0 || where.rfind("postgres://", 0) == 0;
}

std::unique_ptr<Store> openstore(const std::string& where, const std::vector<SchemaStep>& steps)
{
    // Anything without one of the two prefixes, such as "data/board.db", is opened as an SQLite
    // file, which is created if it does not exist.
    return ispostgresql(where) ? openpostgresql(where, steps) : opensqlite(where, steps);
}

// Meant for found greater than known, as in migrate(), which throws this text before running any
// step, so the newer database is left as it was.
std::string newerschema(int found, int known)
{
    return "the database is of schema " + std::to_string(found) + ", newer than this mindthefuse-board (" +
           MTF_VERSION + ") knows (" + std::to_string(known) + "): use a newer mindthefuse-board";
}

} // namespace board
