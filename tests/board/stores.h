#pragma once
// Stores for the board's tests, fresh for each test: an SQLite file in a temporary folder, or a new
// database in the tests' own PostgreSQL 15 cluster (pgcluster.sh; ctest starts it once as the
// fixture board.postgresql, a test binary run by hand starts one of its own).
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "../fixture.h"

namespace boardtest {

struct Cluster {
    std::string uri;   // of its database "postgres"
    std::string skip;  // why there is none
};

inline std::string readstate(const std::string& file, const std::string& key)
{
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);)
        if (line.rfind(key + " ", 0) == 0)
            return line.substr(key.size() + 1);
    return {};
}

inline const Cluster& cluster()
{
    static const Cluster c = [] {
        Cluster c;
        const char* given = std::getenv("MTF_PG_STATE");
        std::string state = given && *given ? given : "";
        if (state.empty()) {
            // Run by hand: a cluster of this process's own, stopped at its end.
            static TempDir dir;
            state = dir.file("postgresql");
            const std::string start = std::string(MTF_PGCLUSTER) + " start " + state + " >/dev/null";
            if (std::system(start.c_str()) != 0) {
                c.skip = "the tests' PostgreSQL cluster did not start (pgcluster.sh)";
                return c;
            }
            static const std::string stop = std::string(MTF_PGCLUSTER) + " stop " + state + " >/dev/null";
            std::atexit([] { (void)std::system(stop.c_str()); });
        }
        c.uri = readstate(state, "uri");
        c.skip = readstate(state, "skip");
        if (c.uri.empty() && c.skip.empty())
            c.skip = "no PostgreSQL cluster: " + state + " says nothing (the fixture board.postgresql failed)";
        return c;
    }();
    return c;
}

// A new, empty database in the cluster: its URI.
inline std::string freshdatabase()
{
    static std::atomic<int> n{0};
    const std::string name = "t" + std::to_string(::getpid()) + "_" + std::to_string(++n);
    const std::string base = cluster().uri;
    PGconn* conn = PQconnectdb(base.c_str());
    if (PQstatus(conn) != CONNECTION_OK) {
        const std::string why = PQerrorMessage(conn);
        PQfinish(conn);
        throw std::runtime_error("cannot reach the tests' cluster: " + why);
    }
    PGresult* r = PQexec(conn, ("CREATE DATABASE " + name).c_str());
    const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
    const std::string why = PQerrorMessage(conn);
    PQclear(r);
    PQfinish(conn);
    if (!ok)
        throw std::runtime_error("CREATE DATABASE failed: " + why);
    const std::size_t at = base.find("/postgres?");
    return base.substr(0, at) + "/" + name + base.substr(at + 9);
}

// A store of either kind, fresh for one test: the parameter "sqlite" or "postgresql". A test of
// PostgreSQL is skipped, with the reason, where PostgreSQL 15 is not installed.
class FreshStore : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override
    {
        if (std::string(GetParam()) == "postgresql" && !cluster().skip.empty())
            GTEST_SKIP() << cluster().skip;
    }
    // Where a new, empty store is (openstore).
    std::string fresh() { return std::string(GetParam()) == "sqlite" ? dir.file("board" + std::to_string(++n) + ".db") : freshdatabase(); }
    TempDir dir;
    int n = 0;
};

inline std::string kindname(const ::testing::TestParamInfo<const char*>& info) { return info.param; }

} // namespace boardtest
