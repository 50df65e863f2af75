#pragma once

#include <cstdint>

namespace platform {

// The built-in fixed-pitch bitmap font: cells of fontcellw x fontcellh pixels,
// advancing fontcellw per character, for the codes fontfirst..fontlast.
inline constexpr int fontfirst = 32, fontlast = 127, fontcellw = 8, fontcellh = 16;

// Rows of the glyph for code c (fontfirst <= c <= fontlast), top row first; bit 7 (0x80) is the leftmost pixel.
const std::uint8_t* fontglyph(int c);

} // namespace platform
