#include "server/options.h"

#include <cstdlib>
#include <string_view>

#include "server/store.h"

#ifndef MTF_VERSION
#define MTF_VERSION "unknown"
#endif

namespace board {
namespace {

bool wholenumber(const std::string& v, long long lo, long long hi, long long& out)
{
    if (v.empty() || v.size() > 18 || v.find_first_not_of("0123456789") != std::string::npos)
        return false;
    out = std::strtoll(v.c_str(), nullptr, 10);
    return out >= lo && out <= hi;
}

// ADDRESS:PORT, the address an IPv4 one, a name, or an IPv6 one in brackets.
bool splitlisten(const std::string& v, std::string& host, unsigned& port)
{
    const std::size_t colon = v.rfind(':');
    if (colon == std::string::npos || colon == 0)
        return false;
    host = v.substr(0, colon);
    if (host.front() == '[') {
        if (host.back() != ']' || host.size() < 3)
            return false;
        host = host.substr(1, host.size() - 2);
    } else if (host.find(':') != std::string::npos) {
        return false;
    }
    long long n = 0;
    if (!wholenumber(v.substr(colon + 1), 0, 65535, n))
        return false;
    port = unsigned(n);
    return true;
}

} // namespace

ParseResult parseboardoptions(int argc, const char* const* argv, BoardOptions& out, std::string& error)
{
    out = BoardOptions{};
    int i = 1;
    if (i < argc && std::string_view(argv[i]) == "verify") {
        out.command = BoardOptions::Command::verify;
        ++i;
    } else if (i < argc && std::string_view(argv[i]) == "remove") {
        out.command = BoardOptions::Command::remove;
        ++i;
        long long id = 0;
        if (i >= argc || !wholenumber(argv[i], 1, INT64_MAX, id)) {
            error = "remove needs the id of a submission (a whole number)";
            return ParseResult::bad;
        }
        out.removeid = id;
        ++i;
    }
    using Command = BoardOptions::Command;
    for (; i < argc; ++i) {
        const std::string_view a = argv[i];
        std::string v;
        // An option's value: the next argument or after '='. 0: not this option; -1: no value.
        auto value = [&](std::string_view name) {
            if (a == name) {
                if (i + 1 >= argc) {
                    error = std::string(name) + " needs a value";
                    return -1;
                }
                v = argv[++i];
                return 1;
            }
            if (a.size() > name.size() && a.substr(0, name.size()) == name && a[name.size()] == '=') {
                v = std::string(a.substr(name.size() + 1));
                return 1;
            }
            return 0;
        };
        // Which commands an option belongs to: false (with the error) when not this one.
        auto allowed = [&](std::string_view name, bool serve, bool verify, bool remove) {
            const bool ok = out.command == Command::serve ? serve : out.command == Command::verify ? verify : remove;
            if (!ok)
                error = std::string(name) + " does not go with " +
                        (out.command == Command::verify ? "verify" : out.command == Command::remove ? "remove" : "serving");
            return ok;
        };
        long long n = 0;
        int r = 0;
        if (a == "--help" || a == "-h")
            return ParseResult::help;
        if (a == "--version")
            return ParseResult::version;
        if ((r = value("--listen")) != 0) {
            if (r < 0 || !allowed("--listen", true, false, false))
                return ParseResult::bad;
            if (!splitlisten(v, out.host, out.port)) {
                error = "--listen takes ADDRESS:PORT (127.0.0.1:8080, [::1]:8080; port 0 for any free one), not '" + v + "'";
                return ParseResult::bad;
            }
            out.listen = v;
        } else if ((r = value("--data")) != 0) {
            if (r < 0)
                return ParseResult::bad;
            if (v.empty()) {
                error = "--data needs a folder";
                return ParseResult::bad;
            }
            out.data = v;
        } else if ((r = value("--db")) != 0) {
            if (r < 0)
                return ParseResult::bad;
            if (!ispostgresql(v)) {
                error = "--db takes a PostgreSQL address (postgresql://USER@HOST/DATABASE); an SQLite board lives "
                        "in the data folder (--data DIR)";
                return ParseResult::bad;
            }
            out.db = v;
        } else if ((r = value("--verifiers")) != 0) {
            if (r < 0 || !allowed("--verifiers", true, true, false))
                return ParseResult::bad;
            if (!wholenumber(v, 0, 256, n)) {
                error = "--verifiers takes a whole number from 0 to 256, not '" + v + "'";
                return ParseResult::bad;
            }
            out.verifiers = int(n);
        } else if ((r = value("--budget")) != 0) {
            if (r < 0 || !allowed("--budget", true, false, false))
                return ParseResult::bad;
            if (!wholenumber(v, 0, 1000000000, n)) {
                error = "--budget takes a whole number of games (0 for no limit), not '" + v + "'";
                return ParseResult::bad;
            }
            out.budget = long(n);
        } else if ((r = value("--cpu-budget")) != 0) {
            if (r < 0 || !allowed("--cpu-budget", true, false, false))
                return ParseResult::bad;
            if (!wholenumber(v, 0, 1000000000, n)) {
                error = "--cpu-budget takes a whole number of seconds (0 for no limit), not '" + v + "'";
                return ParseResult::bad;
            }
            out.cpubudget = long(n);
        } else if ((r = value("--queue-cap")) != 0) {
            if (r < 0 || !allowed("--queue-cap", true, false, false))
                return ParseResult::bad;
            if (!wholenumber(v, 0, 1000000000, n)) {
                error = "--queue-cap takes a whole number of games (0 for no limit), not '" + v + "'";
                return ParseResult::bad;
            }
            out.queuecap = long(n);
        } else if ((r = value("--max-frames")) != 0) {
            if (r < 0 || !allowed("--max-frames", true, false, false))
                return ParseResult::bad;
            if (!wholenumber(v, 1, 100000000, n)) {
                error = "--max-frames takes a whole number of frames from 1 to 100000000, not '" + v + "'";
                return ParseResult::bad;
            }
            out.maxframes = std::uint32_t(n);
        } else if ((r = value("--page")) != 0) {
            if (r < 0 || !allowed("--page", true, false, false))
                return ParseResult::bad;
            out.page = v;
            out.pagegiven = true;
        } else if ((r = value("--trust-proxy")) != 0) {
            if (r < 0 || !allowed("--trust-proxy", true, false, false))
                return ParseResult::bad;
            if (v.empty()) {
                error = "--trust-proxy needs the proxy's address (127.0.0.1, say)";
                return ParseResult::bad;
            }
            out.trustproxy = v;
        } else if ((r = value("--timeout")) != 0) {
            if (r < 0 || !allowed("--timeout", true, false, false))
                return ParseResult::bad;
            if (!wholenumber(v, 1, 3600, n)) {
                error = "--timeout takes a whole number of seconds from 1 to 3600, not '" + v + "'";
                return ParseResult::bad;
            }
            out.timeout = double(n);
        } else {
            error = "unknown option '" + std::string(a) + "'";
            return ParseResult::bad;
        }
    }
    return ParseResult::run;
}

std::string boardusage()
{
    return "usage: mindthefuse-board [--listen ADDRESS:PORT] [--data DIR] [--db URL] [--verifiers N] [OPTION...]\n"
           "       mindthefuse-board verify [--db URL | --data DIR] [--verifiers N]\n"
           "       mindthefuse-board remove ID [--db URL | --data DIR]";
}

std::string boardhelp()
{
    return boardusage() + "\n\n"
           "The board of Mind the Fuse!: players send recorded games (from its page or with any HTTP\n"
           "client), and every one is replayed by the game's own checker before it is ranked.\n\n"
           "Options:\n"
           "  --listen ADDRESS:PORT  where to answer (default 127.0.0.1:8080; port 0: any free one)\n"
           "  --data DIR             the board's folder: board.db (SQLite) and board.key (default:\n"
           "                         board/ in the player's data folder)\n"
           "  --db URL               keep the board in PostgreSQL (postgresql://USER@HOST/DATABASE)\n"
           "                         instead of board.db\n"
           "  --verifiers N          check at most N games at once (default: the processor's cores;\n"
           "                         0: only answer, and leave the checking to `verify` workers)\n"
           "  --budget N             games taken from one address a day (default 100; 0: no limit)\n"
           "  --cpu-budget SECONDS   checker time one address may use a day (default 600; 0: no limit)\n"
           "  --queue-cap N          games waiting to be checked before more are turned away\n"
           "                         (default 1000; 0: no limit)\n"
           "  --max-frames N         the longest game taken, in frames of 1/60 s (default 648000:\n"
           "                         three hours)\n"
           "  --page DIR             the browser build to serve under /play/ for Watch (default:\n"
           "                         build-web/site/ when it exists)\n"
           "  --trust-proxy ADDRESS  believe X-Real-IP and X-Forwarded-For from a reverse proxy at\n"
           "                         ADDRESS (nginx, say) for the sender's address; off by default\n"
           "  --timeout SECONDS      how long a client may take to send a request, or stay idle\n"
           "                         between two (default 10)\n"
           "  --help                 show this help and exit\n"
           "  --version              show the version and exit\n\n"
           "Commands:\n"
           "  verify     check games from the board's queue and answer nothing: a worker, on this or\n"
           "             any other machine that reaches the database\n"
           "  remove ID  hide game ID from the board (it is kept in the database for the record)\n\n"
           "The page is at the address printed at start. docs/board.md (or the manual page) tells how\n"
           "to run, grow and back up a board.";
}

std::string boardversion() { return std::string("Mind the Fuse! board (mindthefuse-board) ") + MTF_VERSION; }

} // namespace board
