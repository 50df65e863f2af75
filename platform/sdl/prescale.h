#pragma once
// Pre-scaled images. SDL 2.26's software renderer draws a scaled image by first stretching the
// whole image into a temporary surface of the truncated size (SDL_SoftStretchLinear for
// filtered images) and then blitting that surface, unscaled, at the truncated position. Doing
// the stretch once per size and keeping it gives the same pixels for a fraction of the work.
//
// Texels whose alpha after modulation is 0 leave the drawing area as it was. A pre-scaled copy
// can therefore be drawn as a few strips that leave those texels out, where the draw is placed
// on whole pixels (the software renderer) and blends (a solid copy writes every texel).
#include <SDL.h>

#include <map>
#include <memory>
#include <tuple>
#include <vector>

#include "platform/png.h"

namespace platform {

// What SDL 2.26's blitters make of a texel's alpha `a` under alpha modulation `m`.
constexpr int modulatedalpha(int a, int m) { return a * m / 255; }

// The whole-pixel size SDL gives a draw whose float size is `size` (it truncates).
inline int truncated(float size) { return int(size); }

// SDL_SoftStretchLinear's bilinear stretch of a whole image (R, G, B, A bytes, rows top to
// bottom; at least 2 × 2 texels) to w × h, as SDL 2.26 computes it with SSE2 on x86-64 (Linux,
// Windows), in plain C++: the same pixels on every system. (SDL's plain-C path, which the browser
// build would take, rounds the vertical step down before the horizontal one, up to 2 levels
// apart.)
void stretchlinear(const Pixels& src, int w, int h, unsigned char* out, int outpitch);

// One pre-scaled copy of an image: RGBA32, made with stretchlinear.
struct Prescaled {
    int image = 0;                  // the backend's image number
    int w = 0, h = 0;
    SDL_Surface* surface = nullptr;  // owns the pixels
    SDL_Texture* texture = nullptr;  // on the window's renderer, made on first use there
    std::map<int, std::vector<SDL_Rect>> strips;  // by alpha modulation, worked out on first use

    Prescaled() = default;
    Prescaled(const Prescaled&) = delete;
    Prescaled& operator=(const Prescaled&) = delete;
    ~Prescaled();

    // The sub-rectangles that hold every texel a blended draw at alpha modulation `alpha` changes.
    const std::vector<SDL_Rect>& visible(int alpha);
};

// Up to `count` horizontal strips of equal height, each trimmed to the texels of `s` (RGBA32)
// whose alpha after modulation by `alpha` is not 0; empty strips are left out.
std::vector<SDL_Rect> visiblestrips(const SDL_Surface* s, int alpha, int count = 16);

// Pre-scaled copies by image and size, made on first use and kept. Entries never move.
class PrescaleCache {
public:
    // The copy of image `image` (its pixels `px`, R, G, B, A bytes) stretched to w × h, or
    // nullptr when SDL cannot make it.
    Prescaled* get(int image, const Pixels& px, int w, int h);
    // The renderer's textures are gone (device lost, renderer destroyed): forget them.
    void droptextures();
    std::size_t size() const { return entries_.size(); }

private:
    std::map<std::tuple<int, int, int>, std::unique_ptr<Prescaled>> entries_;
};

} // namespace platform
