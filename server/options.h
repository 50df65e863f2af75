#pragma once
// mindthefuse-board's command line: the server (no command), `verify` (a worker process) and
// `remove ID`.
#include <cstdint>
#include <string>

namespace board {

struct BoardOptions {
    enum class Command { serve, verify, remove } command = Command::serve;
    std::string listen = "127.0.0.1:8080";
    std::string host = "127.0.0.1";  // --listen split
    unsigned port = 8080;
    std::string data;  // --data: empty for the player's data folder's board/
    std::string db;    // --db postgresql://…: empty for SQLite in the data folder
    int verifiers = -1;  // -1: the cores
    long budget = 100;          // games a day from one address; 0: no limit
    long cpubudget = 600;       // checker seconds a day for one address; 0: no limit
    long queuecap = 1000;       // submissions waiting before new ones get 503; 0: no limit
    std::uint32_t maxframes = 648000;  // the longest game taken (three hours)
    std::string page;           // --page: the browser build; empty: build-web/site/ when it exists
    bool pagegiven = false;
    std::string trustproxy;     // the one proxy whose X-Real-IP / X-Forwarded-For is believed
    double timeout = 10;        // seconds a client has to send a request, and to stay idle
    std::int64_t removeid = 0;  // remove ID
};

enum class ParseResult { run, help, version, bad };

ParseResult parseboardoptions(int argc, const char* const* argv, BoardOptions& out, std::string& error);
std::string boardusage();
std::string boardhelp();
std::string boardversion();

} // namespace board
