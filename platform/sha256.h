#pragma once
// SHA-256 (FIPS 180-4), fed in pieces of any size. The game's own, so that every build (Linux,
// Windows, the browser) computes a recorded game's identity with the same few lines.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

class Sha256 {
public:
    Sha256();
    void update(const void* data, std::size_t n);
    // The digest of everything fed; the object is spent afterwards.
    std::array<std::uint8_t, 32> digest();
    // The digest as 64 lower-case hex digits.
    std::string hex();

private:
    void block(const std::uint8_t* p);
    std::array<std::uint32_t, 8> h_;
    std::uint8_t buffer_[64];
    std::size_t used_ = 0;
    std::uint64_t length_ = 0;  // bytes fed
};

} // namespace platform
