#include "platform/sdl/blend.h"

#include <algorithm>
#include <cstddef>

namespace platform {

namespace {
// x / 255 for 0 <= x <= 65534, rounded down (every product of two bytes).
inline std::uint32_t by255(std::uint32_t x) { return (x + 1 + (x >> 8)) >> 8; }

// One axis of SDL_UpperBlit's clipping: the part [start, start + len) of a source `size` long,
// placed at `at`, cut to the source, then to the destination's clip [lo, lo + extent).
void clipaxis(int& start, int& len, int& at, int size, int lo, int extent)
{
    if (start < 0) {
        len += start;
        at -= start;
        start = 0;
    }
    len = std::min(len, size - start);
    if (const int cut = lo - at; cut > 0) {
        len -= cut;
        at += cut;
        start += cut;
    }
    if (const int over = at + len - lo - extent; over > 0)
        len -= over;
}
} // namespace

void blendmodulated(const std::uint8_t* src, int srcpitch, std::uint8_t* dst, int dstpitch, int w, int h,
                    const Modulation& m)
{
    const std::uint32_t mr = m.r, mg = m.g, mb = m.b, ma = m.a;
    for (int y = 0; y < h; ++y) {
        const auto* s = reinterpret_cast<const std::uint32_t*>(src + std::ptrdiff_t(y) * srcpitch);
        auto* d = reinterpret_cast<std::uint32_t*>(dst + std::ptrdiff_t(y) * dstpitch);
        for (int x = 0; x < w; ++x) {
            const std::uint32_t sp = s[x], dp = d[x];
            // Modulated, then multiplied by its own alpha (for an alpha of 255 that changes nothing).
            const std::uint32_t sa = by255((sp >> 24) * ma);
            const std::uint32_t sr = by255(by255((sp & 0xff) * mr) * sa);
            const std::uint32_t sg = by255(by255(((sp >> 8) & 0xff) * mg) * sa);
            const std::uint32_t sb = by255(by255(((sp >> 16) & 0xff) * mb) * sa);
            const std::uint32_t keep = 255 - sa;
            const std::uint32_t dr = sr + by255(keep * ((dp >> 16) & 0xff));
            const std::uint32_t dg = sg + by255(keep * ((dp >> 8) & 0xff));
            const std::uint32_t db = sb + by255(keep * (dp & 0xff));
            const std::uint32_t da = sa + by255(keep * (dp >> 24));
            d[x] = (da << 24) | (dr << 16) | (dg << 8) | db;
        }
    }
}

void blitmodulated(const SDL_Surface* src, const SDL_Rect* from, SDL_Surface* dst, SDL_Rect to, const Modulation& m)
{
    const SDL_Rect whole{0, 0, src->w, src->h};
    const SDL_Rect& part = from ? *from : whole;
    int sx = part.x, sy = part.y, w = part.w, h = part.h;
    const SDL_Rect& clip = dst->clip_rect;
    clipaxis(sx, w, to.x, src->w, clip.x, clip.w);
    clipaxis(sy, h, to.y, src->h, clip.y, clip.h);
    if (w <= 0 || h <= 0)
        return;
    const auto* s = static_cast<const std::uint8_t*>(src->pixels) + std::ptrdiff_t(sy) * src->pitch + sx * 4;
    auto* d = static_cast<std::uint8_t*>(dst->pixels) + std::ptrdiff_t(to.y) * dst->pitch + to.x * 4;
    blendmodulated(s, src->pitch, d, dst->pitch, w, h, m);
}

} // namespace platform
