#pragma once
// The blended, modulated blit of the field's pre-scaled images, in plain C++ a compiler turns
// into vector code.
//
// SDL 2.26 blits an RGBA32 surface onto an ARGB8888 one with blending under colour or alpha
// modulation with a generated loop (SDL_Blit_ABGR8888_ARGB8888_Modulate_Blend) that reads its
// options and divides by 255 for every texel. The glows and flashes of a busy field spend most
// of a frame there, and in the browser it runs as plain scalar WebAssembly. The functions here
// give the same pixels, byte for byte (tests/field_test.cpp holds them against SDL's), with the
// options fixed and the divisions done with shifts.
#include <SDL.h>

#include <cstdint>

namespace platform {

struct Modulation {
    std::uint8_t r = 255, g = 255, b = 255, a = 255;
};

// SDL 2.26's blitter for these flags is another one (BlitRGBtoBGRPixelAlpha, other arithmetic)
// when nothing is modulated: blendmodulated reproduces the modulated one only.
inline bool modulates(const Modulation& m) { return m.r != 255 || m.g != 255 || m.b != 255 || m.a != 255; }

// w × h texels of `src` (RGBA32) blended onto `dst` (ARGB8888) under `m`; pitches in bytes.
void blendmodulated(const std::uint8_t* src, int srcpitch, std::uint8_t* dst, int dstpitch, int w, int h,
                    const Modulation& m);

// What SDL_BlitSurface(src, from, dst, &to) does for an RGBA32 `src` and ARGB8888 `dst` under
// SDL_BLENDMODE_BLEND and the modulation `m`: the same clipping (to `src`, then to `dst`'s clip
// rectangle), then blendmodulated. `from` nullptr: the whole of `src`.
void blitmodulated(const SDL_Surface* src, const SDL_Rect* from, SDL_Surface* dst, SDL_Rect to, const Modulation& m);

} // namespace platform
