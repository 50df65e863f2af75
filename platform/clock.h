#pragma once
// Readings of the system's clocks in nanoseconds: the monotonic one paces frames and measures
// time; benchmarks also read the process's CPU time and the wall clock.
#include <cstdint>
#include <ctime>

namespace platform {

inline std::uint64_t clockns(clockid_t clock = CLOCK_MONOTONIC)
{
    timespec ts{};
    clock_gettime(clock, &ts);
    return std::uint64_t(ts.tv_sec) * 1000000000u + std::uint64_t(ts.tv_nsec);
}

} // namespace platform
