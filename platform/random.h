#pragma once
// Park–Miller minimal-standard random numbers (multiplier 48271, modulus 2^31 − 1).
#include <cstdint>

namespace platform {

class Random {
public:
    // Restarts the sequence. The seed is taken modulo 2^31 − 1 as an unsigned 32-bit value;
    // a seed that comes to 0 is taken as 1 (the generator cannot hold 0).
    void seed(std::int32_t s);
    // The generator's next raw value, 1 .. 2^31 − 2.
    std::uint32_t next();
    // Uniform over lo..hi, both ends included (the bounds may come in either order).
    // Raw values v are taken as v − 1 in 0 .. 2^31 − 3; a value at or above the largest
    // multiple of the range's size is drawn again, the rest give lo + (v − 1) mod size.
    int range(int lo, int hi);
    std::uint32_t state() const { return state_; }
    // The state one draw before s (next() from it gives s).
    static std::uint32_t statebefore(std::uint32_t s);
    // A state read by state(); one outside 1 .. 2^31 − 2 is taken as 1.
    void setstate(std::uint32_t s) { state_ = (s >= 1 && s <= 0x7FFFFFFEu) ? s : 1; }

private:
    std::uint32_t state_ = 1;
};

} // namespace platform
