#include "platform/random.h"

#include <utility>

namespace platform {

namespace {
constexpr std::uint64_t modulus = 2147483647u;
constexpr std::uint64_t multiplier = 48271u;
// The multiplier's inverse modulo 2^31 − 1: 48271 × 1899818559 ≡ 1.
constexpr std::uint64_t inverse = 1899818559u;
static_assert(multiplier * inverse % modulus == 1);
} // namespace

void Random::seed(std::int32_t s)
{
    state_ = std::uint32_t(std::uint32_t(s) % modulus);
    if (state_ == 0)
        state_ = 1;
}

std::uint32_t Random::next()
{
    state_ = std::uint32_t(std::uint64_t(state_) * multiplier % modulus);
    return state_;
}

std::uint32_t Random::statebefore(std::uint32_t s) { return std::uint32_t(std::uint64_t(s) * inverse % modulus); }

int Random::range(int lo, int hi)
{
    if (lo > hi)
        std::swap(lo, hi);
    const std::uint64_t size = std::uint64_t(std::int64_t(hi) - lo + 1);
    const std::uint64_t values = modulus - 1;  // raw values 1 .. 2^31 − 2
    // Ranges wider than the generator can give are not fully covered, but never hang.
    const std::uint64_t limit = size > values ? values : values - values % size;
    std::uint64_t v;
    do
        v = next() - 1;
    while (v >= limit);
    return int(std::int64_t(lo) + std::int64_t(v % size));
}

} // namespace platform
