#pragma once
// Readings of the system's clocks in nanoseconds: the monotonic one paces frames and measures
// time; benchmarks also read the process's CPU time and the wall clock.
#include <cstdint>
#include <ctime>
#include <string>

namespace platform {

inline std::uint64_t clockns(clockid_t clock = CLOCK_MONOTONIC)
{
    timespec ts{};
    clock_gettime(clock, &ts);
    return std::uint64_t(ts.tv_sec) * 1000000000u + std::uint64_t(ts.tv_nsec);
}

} // namespace platform

namespace platform {

// The wall clock in whole seconds since 1970-01-01 UTC.
inline std::int64_t unixtime() { return std::int64_t(std::time(nullptr)); }

// A reading of unixtime as UTC "YYYYMMDD-HHMMSS" (file names).
inline std::string utcstamp(std::int64_t t)
{
    const std::time_t tt = std::time_t(t);
    std::tm tm{};
#ifdef _WIN32
    gmtime_s(&tm, &tt);
#else
    gmtime_r(&tt, &tm);
#endif
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y%m%d-%H%M%S", &tm);
    return buf;
}

} // namespace platform
