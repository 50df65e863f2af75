// mindthefuse-board: the board of proven scores. Players send recorded games; every one is played
// again by the game's own checker (mindthefuse-replay --verify, beside this program) in a child
// process before it is ranked.
//
//   mindthefuse-board [OPTION...]          the server: the page, the API, and its workers
//   mindthefuse-board verify [OPTION...]   a worker process only (any machine sharing the database)
//   mindthefuse-board remove ID            hides a game from the board
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "server/api.h"
#include "server/http.h"
#include "server/options.h"
#include "server/privacy.h"
#include "server/store.h"
#include "server/workers.h"
#include "platform/datafolder.h"
#include "platform/files.h"

#ifndef MTF_VERSION
#define MTF_VERSION "unknown"
#endif

using namespace board;

namespace {

void say(const std::string& line) { std::fprintf(stderr, "mindthefuse-board: %s\n", line.c_str()); }

int fail(const std::string& line)
{
    say(line);
    return 1;
}

// The folder of this program's own file: the checker is beside it.
std::string programfolder()
{
    std::string target;
    std::string error;
    if (!platform::resolvelinks("/proc/self/exe", target, error))
        return ".";
    return platform::directoryof(target);
}

// The board's folder: --data, else board/ in the player's data folder.
bool datafolder(const BoardOptions& o, std::string& folder, std::string& error)
{
    folder = o.data;
    if (folder.empty()) {
        const platform::FolderChoice c = platform::choosedatafolder(std::getenv("XDG_DATA_HOME"), std::getenv("HOME"));
        if (c.folder.empty()) {
            error = "no data folder for the board (" + c.reason + "): give one with --data DIR";
            return false;
        }
        folder = platform::joinpath(c.folder, "board");
    }
    if (!platform::makefolders(folder, error)) {
        error = folder + ": " + error;
        return false;
    }
    return true;
}

int cores()
{
    const unsigned n = std::thread::hardware_concurrency();
    return n == 0 ? 1 : int(n);
}

// Enough descriptors for a few thousand connections.
void moredescriptors()
{
    rlimit r{};
    if (::getrlimit(RLIMIT_NOFILE, &r) == 0 && r.rlim_cur < r.rlim_max) {
        r.rlim_cur = r.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &r);
    }
}

int serve(const BoardOptions& o)
{
    std::string error, folder;
    if (!datafolder(o, folder, error))
        return fail(error);
    const std::string where = o.db.empty() ? platform::joinpath(folder, "board.db") : o.db;
    std::string described;
    try {
        described = openstore(where)->describe();
    } catch (const StoreError& e) {
        return fail(e.what());
    }
    std::vector<unsigned char> key;
    if (!loadkey(platform::joinpath(folder, keyfilename), key, error))
        return fail(error);
    const int verifiers = o.verifiers < 0 ? cores() : o.verifiers;
    const std::string checker = platform::joinpath(programfolder(), "mindthefuse-replay");
    if (verifiers > 0 && ::access(checker.c_str(), X_OK) != 0)
        return fail("the checker " + checker + " is missing: build it beside mindthefuse-board "
                    "(cmake --build build --target mindthefuse-replay), or start with --verifiers 0");
    std::string page = o.page;
    if (!o.pagegiven && platform::filetype("build-web/site/index.html") == platform::FileType::File)
        page = "build-web/site";
    if (o.pagegiven && platform::filetype(platform::joinpath(page, "index.html")) != platform::FileType::File)
        return fail("--page " + page + ": no browser build there (no index.html); tools/web/build makes one in build-web/site/");

    Workers workers({where, verifiers, checker, MTF_VERSION, say});
    if (!workers.start(error))
        return fail(error);
    Housekeeping housekeeping(where, say);
    housekeeping.start();

    ApiSettings a;
    a.where = where;
    a.key = key;
    a.budget = o.budget;
    a.cpubudget = o.cpubudget;
    a.queuecap = o.queuecap;
    a.maxframes = o.maxframes;
    a.version = MTF_VERSION;
    a.page = page;
    a.submitted = [&workers] { workers.wake(); };
    a.say = say;
    Api api(a);

    HttpSettings h;
    h.host = o.host;
    h.port = o.port;
    h.threads = std::max(4, 2 * cores());
    h.intakethreads = std::max(2, cores());
    h.timeout = o.timeout;
    h.trustproxy = o.trustproxy;
    HttpServer server(h, [&api](const Request& q) { return api.handle(q); });
    if (!server.listen(error)) {
        workers.stop();
        housekeeping.stop();
        return fail(error);
    }
    const std::string host = o.host.find(':') != std::string::npos ? "[" + o.host + "]" : o.host;
    std::printf("Board: http://%s:%u/\n", host.c_str(), server.port());
    std::fflush(stdout);
    say("the board of " + described + ", " + std::to_string(verifiers) +
        (verifiers == 1 ? " verifier" : " verifiers") + (page.empty() ? ", no browser build" : ", the browser build from " + page));
    server.run();
    workers.stop();
    housekeeping.stop();
    say("stopped");
    return 0;
}

int verify(const BoardOptions& o)
{
    std::string where = o.db, error;
    if (where.empty()) {
        std::string folder;
        if (!datafolder(o, folder, error))
            return fail(error);
        where = platform::joinpath(folder, "board.db");
    }
    std::string described;
    try {
        described = openstore(where)->describe();
    } catch (const StoreError& e) {
        return fail(e.what());
    }
    const std::string checker = platform::joinpath(programfolder(), "mindthefuse-replay");
    if (::access(checker.c_str(), X_OK) != 0)
        return fail("the checker " + checker + " is missing: build or install it beside mindthefuse-board");
    // SIGTERM and SIGINT are waited for here, on this thread alone.
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    const int verifiers = o.verifiers < 0 ? cores() : std::max(1, o.verifiers);
    Workers workers({where, verifiers, checker, MTF_VERSION, say});
    if (!workers.start(error))
        return fail(error);
    Housekeeping housekeeping(where, say);
    housekeeping.start();
    say("checking the games of " + described + " with " + std::to_string(verifiers) +
        (verifiers == 1 ? " verifier" : " verifiers"));
    int sig = 0;
    sigwait(&set, &sig);
    workers.stop();
    housekeeping.stop();
    say("stopped after checking " + std::to_string(workers.checked()) + " games");
    return 0;
}

int remove(const BoardOptions& o)
{
    std::string where = o.db, error;
    if (where.empty()) {
        std::string folder;
        if (!datafolder(o, folder, error))
            return fail(error);
        where = platform::joinpath(folder, "board.db");
    }
    try {
        const std::unique_ptr<Store> st = openstore(where);
        if (!st->hide(o.removeid))
            return fail("no submission " + std::to_string(o.removeid) + " in " + st->describe());
        std::printf("Game %lld is hidden from the board (kept in %s for the record).\n",
                    static_cast<long long>(o.removeid), st->describe().c_str());
    } catch (const StoreError& e) {
        return fail(e.what());
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    ::signal(SIGPIPE, SIG_IGN);
    BoardOptions o;
    std::string error;
    switch (parseboardoptions(argc, argv, o, error)) {
    case ParseResult::help:
        std::printf("%s\n", boardhelp().c_str());
        return 0;
    case ParseResult::version:
        std::printf("%s\n", boardversion().c_str());
        return 0;
    case ParseResult::bad:
        std::fprintf(stderr, "mindthefuse-board: %s\n%s\n", error.c_str(), boardusage().c_str());
        return 2;
    case ParseResult::run:
        break;
    }
    moredescriptors();
    switch (o.command) {
    case BoardOptions::Command::verify:
        return verify(o);
    case BoardOptions::Command::remove:
        return remove(o);
    default:
        return serve(o);
    }
}
