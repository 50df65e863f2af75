/*
 * Worker threads claim queued games from the store, write each recording to a file, run the
 * checker on it and either record a verdict or release the game. Each thread opens its own store
 * and drops it after an exception; the threads share the folder, the stopping flag, the counters
 * and the mutex. Housekeeping runs on one thread more and frees the leases of holders that
 * workergone() finds gone, judging by the names workername() makes. stop() joins the threads
 * before the folder is removed, and both destructors call it.
 */
#include "server/workers.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cctype>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/files.h"

namespace board {

std::int64_t nowms()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

namespace {

// Empty when the file cannot be opened or its first line is empty; the callers need no other error
// check.
std::string firstline(const std::string& path)
{
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

std::string hostname()
{
    char buf[256] = {};
    ::gethostname(buf, sizeof buf - 1);
    std::string h = buf;
    // A '/' left in the host name would add a part to the worker name, and workergone() could no
    // longer judge it.
    for (char& c : h)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-')
            c = '_';
    return h.empty() ? "host" : h;
}

std::string bootid()
{
    std::string id = firstline("/proc/sys/kernel/random/boot_id");
    id.erase(std::remove(id.begin(), id.end(), '-'), id.end());
    return id.empty() ? "boot" : id;
}

// The process's start (clock ticks after boot): field 22 of /proc/PID/stat; empty when it is no more.
std::string processstart(long pid)
{
    const std::string stat = firstline("/proc/" + std::to_string(pid) + "/stat");
    // The command name in parentheses may itself hold spaces and ')', so the count starts after
    // the last one: in "12 (a) b) S 1" the rest begins with S, field 3.
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos)
        return {};
    std::istringstream fields(stat.substr(close + 2));
    std::string f;
    for (int i = 3; i <= 22 && fields >> f; ++i) {
    }
    return f;
}

// Fractions are cut off: 3725.9 seconds give 1:02:05.
std::string withtime(double seconds)
{
    const long s = long(seconds);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
    return buf;
}

} // namespace

std::string workername()
{
    return hostname() + "/" + bootid() + "/" + std::to_string(::getpid()) + "/" + processstart(::getpid());
}

bool workergone(const std::string& worker)
{
    std::vector<std::string> parts;
    std::istringstream in(worker);
    // getline gives no last part after a closing '/', so a name with an empty process start has
    // three parts and is not called gone.
    for (std::string part; std::getline(in, part, '/');)
        parts.push_back(part);
    if (parts.size() != 4 || parts[0] != hostname())
        return false;
    // Process ids mean nothing across a boot, so this test comes before the process is looked up.
    if (parts[1] != bootid())
        return true;
    char* end = nullptr;
    const long pid = std::strtol(parts[2].c_str(), &end, 10);
    if (*end != '\0' || pid <= 0)
        return false;
    // The start tells a reused process id from the old process: recorded as 900 and now 5000, the
    // worker is gone. A process that has ended gives an empty text, which differs too.
    return processstart(pid) != parts[3];
}

Verdict verdictof(const CheckRun& run, const Claim& c, const std::string& file)
{
    Verdict v;
    v.cpu = run.cpu;
    int score = 0;
    unsigned frames = 0;
    // Exit status 0 alone does not verify a game; both numbers must be read as well.
    const bool counted = std::sscanf(run.out.c_str(), "score %d frames %u", &score, &frames) == 2;
    if (run.status == 0 && counted) {
        v.verified = true;
        v.score = score;
        v.frames = frames;
        return v;
    }
    // The checker's one line, without its name and the private file's.
    std::string line;
    std::istringstream err(run.err);
    while (line.empty() && std::getline(err, line)) {
    }
    // The order matters: the file's name can stand first only once the program's name is off.
    // "mindthefuse-replay: FILE: bad header" becomes "bad header".
    for (const std::string& prefix : {std::string("mindthefuse-replay: "), file + ": "})
        if (line.rfind(prefix, 0) == 0)
            line.erase(0, prefix.size());
    // An empty name would be found at 0 in every line and the loop would not end, hence the test.
    for (std::size_t at; !file.empty() && (at = line.find(file)) != std::string::npos;)
        line.replace(at, file.size(), "the recording");
    // The cast keeps bytes above 127, as in UTF-8 letters; as signed char they would be negative
    // and count as below 32.
    line.erase(std::remove_if(line.begin(), line.end(), [](char c) { return static_cast<unsigned char>(c) < 32; }),
               line.end());
    if (line.size() > 300)
        line = line.substr(0, 297) + "...";
    // The checker's own words win over the two numbers, and the numbers over the bare status.
    // Status 137 is told as signal 9.
    if (!line.empty())
        v.reason = line;
    else if (counted)
        v.reason = "not as claimed: it claims score " + std::to_string(c.claimscore) + " in " +
                   std::to_string(c.claimframes) + " frames; played again, it comes to score " + std::to_string(score) +
                   " in " + std::to_string(frames) + " frames";
    else if (run.status > 128)
        v.reason = "the checker ended with signal " + std::to_string(run.status - 128);
    else
        v.reason = "the checker refused it (status " + std::to_string(run.status) + ")";
    return v;
}

Workers::Workers(WorkerSettings settings) : s(std::move(settings)), name(workername()) {}

Workers::~Workers() { stop(); }

bool Workers::start(std::string& error)
{
    if (s.count <= 0)
        return true;
    std::error_code ec;
    folder = platform::newtempfolder("mindthefuse-board-", ec);
    if (folder.empty()) {
        error = "no private folder for the checks: " + ec.message();
        return false;
    }
    // The folder is set before the first thread exists, as the threads read it without a lock. The
    // number i goes into the file name in check(), so two threads do not write the same file.
    for (int i = 0; i < s.count; ++i)
        threads.emplace_back([this, i] { work(i); });
    return true;
}

void Workers::wake()
{
    {
        std::lock_guard<std::mutex> lock(m);
        ++wakes;
    }
    cv.notify_one();
}

// stopping is not set back, so threads of a later start() would end at once. A second call finds
// no threads and no folder, so the destructor may follow an explicit stop().
void Workers::stop()
{
    stopping = true;
    cv.notify_all();
    for (std::thread& t : threads)
        if (t.joinable())
            t.join();
    threads.clear();
    if (!folder.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
        folder.clear();
    }
}

void Workers::idle(std::chrono::milliseconds most)
{
    std::unique_lock<std::mutex> lock(m);
    const std::uint64_t seen = wakes;
    // A spurious wake-up finds the count unchanged and waits on.
    cv.wait_for(lock, most, [&] { return stopping || wakes != seen; });
}

void Workers::work(int n)
{
    std::unique_ptr<Store> store;
    bool said = false;
    while (!stopping) {
        try {
            if (!store)
                store = openstore(s.where);
            // said stays true from a failure until a store opens again, so the tries in between
            // are silent.
            if (said) {
                s.say("the database is back: " + store->describe());
                said = false;
            }
            const std::int64_t now = nowms();
            // The counter gives each claim of this process a name of its own, whichever thread
            // makes it. A lease of 90 seconds ends at now + 90000.
            const std::optional<Claim> c = store->claim(
                name + " " + std::to_string(++seq), now,
                [now](std::uint32_t frames) { return now + std::int64_t(leaseseconds(frames) * 1000); }, 3);
            if (!c) {
                idle(std::chrono::milliseconds(1000));
                continue;
            }
            check(*store, *c, n);
        } catch (const std::exception& e) {
            // The database gone (or an answer this program cannot read): a new connection in a while.
            if (!said)
                s.say(std::string("the workers cannot go on with the database: ") + e.what());
            said = true;
            store.reset();
            idle(std::chrono::milliseconds(5000));
        }
    }
}

void Workers::check(Store& store, const Claim& c, int n)
{
    const std::string id = std::to_string(c.id);
    Verdict v;
    // This refusal and the next need no checker run; the reason goes straight to record(). At 60
    // frames a second, 216000 frames read 1:00:00.
    if (c.claimframes > c.maxframes) {
        v.reason = "the game is longer than this board takes: " + std::to_string(c.claimframes) + " frames (" +
                   withtime(c.claimframes / 60.0) + "), at most " + std::to_string(c.maxframes) + " (" +
                   withtime(c.maxframes / 60.0) + ")";
    } else if (c.version != s.version) {
        std::string version = c.version.empty() ? std::string("(none)") : c.version;
        for (char& ch : version)
            if (ch < 0x20 || ch > 0x7e)
                ch = '?';
        v.reason = "recorded by version " + version + " of the game; this board checks games of version " + s.version;
    } else {
        // The recording in a file of the worker's own private folder, for this check alone.
        const std::string file = folder + "/game-" + std::to_string(n) + ".mtfr";
        // This thread's checks reuse one name, so O_TRUNC drops old contents; O_NOFOLLOW refuses a
        // symbolic link there, and O_CLOEXEC keeps the descriptor out of the child.
        const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
        bool written = fd >= 0;
        for (std::size_t at = 0; written && at < c.recording.size();) {
            const ssize_t w = ::write(fd, c.recording.data() + at, c.recording.size() - at);
            if (w < 0 && errno == EINTR)
                continue;
            written = w > 0;
            // A write may take only part, and the next turn sends the rest. The maximum keeps an
            // error's -1 from being added as a huge unsigned number.
            at += std::size_t(std::max<ssize_t>(w, 0));
        }
        // Taken before close(), which may change errno.
        const std::string werr = std::strerror(errno);
        if (fd >= 0)
            ::close(fd);
        if (!written) {
            ::unlink(file.c_str());
            s.say("cannot write game " + id + " for its check (" + file + ": " + werr + "); it waits");
            store.release(c);
            // The released game can be claimed again at once; without the pause this thread would
            // spin on it while the disk is full.
            idle(std::chrono::milliseconds(10000));
            return;
        }
        const CheckRun run = runcheck(s.checker, file, c.maxframes, checklimits(c.claimframes), stopping);
        ::unlink(file.c_str());
        switch (run.outcome) {
        case CheckRun::Outcome::finished:
            v = verdictof(run, c, file);
            break;
        // A spent processor limit becomes a verdict on the game; the three cases after it release
        // the game and record nothing.
        case CheckRun::Outcome::cpulimit:
            v.reason = "the check took more than its " + std::to_string(checklimits(c.claimframes).cpuseconds) +
                       " seconds of processor time";
            v.cpu = run.cpu;
            break;
        case CheckRun::Outcome::timedout:
            s.say("the check of game " + id + " ran out of time (the machine is busy); it waits for another try");
            store.release(c);
            return;
        case CheckRun::Outcome::stopped:
            store.release(c);
            return;
        case CheckRun::Outcome::failed:
            s.say(run.error + "; game " + id + " waits");
            store.release(c);
            idle(std::chrono::milliseconds(10000));
            return;
        }
    }
    if (store.record(c, v, nowms()))
        ++done;
    else
        s.say("game " + id + " was decided by another worker (this one's lease had run out)");
}

Housekeeping::Housekeeping(std::string where, std::function<void(const std::string&)> say)
    : where(std::move(where)), say(std::move(say))
{
}

Housekeeping::~Housekeeping() { stop(); }

void Housekeeping::round(Store& store, bool forgetting)
{
    for (const std::string& w : store.leaseholders(nowms()))
        if (workergone(w)) {
            const int n = store.freeleases(w);
            if (n > 0)
                say(std::to_string(n) + (n == 1 ? " game" : " games") + " of a worker that is gone (" + w +
                    ") back in the queue");
        }
    // 30LL makes the product 64 bits wide: 2592000000 does not fit a 32-bit int.
    if (forgetting)
        store.forget(nowms() - 30LL * 24 * 3600 * 1000);
}

void Housekeeping::start()
{
    thread = std::thread([this] {
        std::unique_ptr<Store> store;
        // Two hours back, so the first round already forgets.
        auto lastforget = std::chrono::steady_clock::now() - std::chrono::hours(2);
        std::unique_lock<std::mutex> lock(m);
        while (!stopping) {
            // Unlocked during the round, so that stop() can set its flag meanwhile; its join()
            // then waits for the round to end.
            lock.unlock();
            try {
                if (!store)
                    store = openstore(where);
                const bool forgetting = std::chrono::steady_clock::now() - lastforget >= std::chrono::hours(1);
                round(*store, forgetting);
                // Reached only when the round did not throw; a failed one is due again at the next
                // turn.
                if (forgetting)
                    lastforget = std::chrono::steady_clock::now();
            } catch (const std::exception&) {
                store.reset();  // the workers and the requests say so
            }
            lock.lock();
            cv.wait_for(lock, std::chrono::seconds(10), [this] { return stopping; });
        }
    });
}

void Housekeeping::stop()
{
    {
        // Under the lock, the flag cannot change between the thread's test and its wait, where the
        // notification would be lost.
        std::lock_guard<std::mutex> lock(m);
        stopping = true;
    }
    cv.notify_all();
    if (thread.joinable())
        thread.join();
}

} // namespace board
