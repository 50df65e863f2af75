#pragma once
// One check: the game's own checker (mindthefuse-replay --verify) in a child process of its own,
// under hard limits, on a private copy of the recording.
#include <atomic>
#include <cstdint>
#include <string>

namespace board {

struct CheckLimits {
    long cpuseconds = 0;     // processor time (RLIMIT_CPU), from the frames the game claims
    double wallseconds = 0;  // the child is killed after this much time whatever it does
    long memory = 256L << 20;  // address space (RLIMIT_AS)
};

// The limits for a game of `frames` frames: 5 s of processor plus a second for every 20,000
// frames (the checker plays about 55,000 a second), and wall-clock time for three times that and
// 10 s, for a machine busy with other checks.
CheckLimits checklimits(std::uint32_t frames);
// How long a worker holds a claim on a game of `frames` frames: its check's own limit and a minute.
double leaseseconds(std::uint32_t frames);

struct CheckRun {
    enum class Outcome {
        finished,  // the checker ended by itself: status, out and err say how
        cpulimit,  // killed at its processor time
        timedout,  // killed at its wall-clock time (the machine too busy: try again later)
        stopped,   // killed because the worker stops
        failed,    // it could not be started (error says why)
    } outcome = Outcome::failed;
    int status = -1;   // exit status, or 128 + the signal that ended it
    std::string out;   // its standard output (at most 64 KiB)
    std::string err;   // its standard error (at most 64 KiB)
    double cpu = 0;    // processor seconds it took
    std::string error;
};

// Runs `checker --verify --max-frames maxframes file` with no inherited file descriptors (standard
// input is /dev/null), an empty environment, no core file, the limits, and the signal to die with
// the thread that started it. stop is looked at every tenth of a second.
CheckRun runcheck(const std::string& checker, const std::string& file, std::uint32_t maxframes,
                  const CheckLimits& limits, const std::atomic<bool>& stop);

} // namespace board
