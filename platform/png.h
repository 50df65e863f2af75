#pragma once
// PNG decoding of the built-in images (libpng, from memory).
#include <cstddef>
#include <string>
#include <vector>

namespace platform {

// Decoded image: rows top to bottom, four bytes per pixel (R, G, B, A).
struct Pixels {
    int width = 0, height = 0;
    std::vector<unsigned char> rgba;
};

// Called by image loading at start-up: decodes any PNG (palette, grey, 16-bit and
// images without alpha are expanded to 8-bit RGBA). False with a reason on damaged data.
bool decodepng(const unsigned char* data, std::size_t size, Pixels& out, std::string& error);

} // namespace platform
