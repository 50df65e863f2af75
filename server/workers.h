#pragma once
// The workers that check the queue's games, each on a thread of its own with a store connection of
// its own, each check in a child process (check.h); and the housekeeping every board process does.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "server/check.h"
#include "server/store.h"

namespace board {

// Milliseconds since 1970 UTC.
std::int64_t nowms();

// This process's name as a worker: host, boot, process id and its start, separated by '/'. A lease
// holder of this host is known to be gone when the machine booted since or the process is no more.
std::string workername();
// Whether the worker of that name is known to be gone (only workers of this host can be known so).
bool workergone(const std::string& worker);

// The verdict on a finished check (run.outcome == finished) of a claimed game, from what the checker
// printed; file is the private file it read (its name is kept out of any reason).
Verdict verdictof(const CheckRun& run, const Claim& c, const std::string& file);

struct WorkerSettings {
    std::string where;    // the store (openstore)
    int count = 1;        // checks at once
    std::string checker;  // mindthefuse-replay
    std::string version;  // the version of the rules the checker plays: recordings of another are refused
    std::function<void(const std::string&)> say;  // one line for the board's owner
};

class Workers {
public:
    explicit Workers(WorkerSettings settings);
    ~Workers();
    Workers(const Workers&) = delete;
    Workers& operator=(const Workers&) = delete;

    // Makes the private folder for the checks and starts the threads; false with a reason.
    bool start(std::string& error);
    // A submission came: an idle worker looks at once.
    void wake();
    // Stops the checks under way (their games go back to the queue) and the threads.
    void stop();
    // Games this process checked (verdicts recorded).
    long checked() const { return done; }

private:
    void work(int n);
    void check(Store& store, const Claim& c, int n);
    void idle(std::chrono::milliseconds most);

    WorkerSettings s;
    std::string name;
    std::string folder;
    std::vector<std::thread> threads;
    std::atomic<bool> stopping{false};
    std::atomic<long> done{0};
    std::atomic<std::uint64_t> seq{0};
    std::mutex m;
    std::condition_variable cv;
    std::uint64_t wakes = 0;
};

// Every ten seconds: frees the leases of workers of this host that are gone (a killed server or
// worker), so their games are checked at once and not when the lease runs out; every hour: forgets
// the addresses of submissions older than 30 days.
class Housekeeping {
public:
    Housekeeping(std::string where, std::function<void(const std::string&)> say);
    ~Housekeeping();
    void start();
    void stop();
    // One round now (tests, and at start).
    void round(Store& store, bool forgetting);

private:
    std::string where;
    std::function<void(const std::string&)> say;
    std::thread thread;
    std::mutex m;
    std::condition_variable cv;
    bool stopping = false;
};

} // namespace board
