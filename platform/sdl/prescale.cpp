#include "platform/sdl/prescale.h"

#include <algorithm>
#include <cstdint>

namespace platform {

Prescaled::~Prescaled()
{
    if (texture)
        SDL_DestroyTexture(texture);
    if (surface)
        SDL_FreeSurface(surface);
}

const std::vector<SDL_Rect>& Prescaled::visible(int alpha)
{
    auto found = strips.find(alpha);
    if (found == strips.end())
        found = strips.emplace(alpha, visiblestrips(surface, alpha)).first;
    return found->second;
}

std::vector<SDL_Rect> visiblestrips(const SDL_Surface* s, int alpha, int count)
{
    std::vector<SDL_Rect> out;
    if (!s || s->w <= 0 || s->h <= 0 || count <= 0)
        return out;
    // The smallest texel alpha that survives the modulation.
    int least = 1;
    while (least <= 255 && modulatedalpha(least, alpha) == 0)
        ++least;
    if (least > 255)
        return out;
    const int rows = (s->h + count - 1) / count;
    for (int top = 0; top < s->h; top += rows) {
        const int bottom = std::min(s->h, top + rows);
        int x0 = s->w, x1 = -1, y0 = bottom, y1 = -1;
        for (int y = top; y < bottom; ++y) {
            const auto* p = static_cast<const unsigned char*>(s->pixels) + std::size_t(y) * std::size_t(s->pitch);
            int first = -1, last = -1;
            for (int x = 0; x < s->w; ++x)
                if (p[x * 4 + 3] >= least) {  // RGBA32: alpha is the fourth byte
                    if (first < 0)
                        first = x;
                    last = x;
                }
            if (first < 0)
                continue;
            x0 = std::min(x0, first);
            x1 = std::max(x1, last);
            y0 = std::min(y0, y);
            y1 = y;
        }
        if (x1 >= 0)
            out.push_back({x0, y0, x1 - x0 + 1, y1 - y0 + 1});
    }
    return out;
}

namespace {
// SDL's fixed point: 16 fraction bits for positions, 7 for the weights.
constexpr int weightbits = 7, one = 1 << weightbits;

// Where the stretch of `srcn` texels to `dstn` starts and steps (16.16), and how many
// destination texels at each end lie before the first texel centre or past the last pair.
struct Axis {
    int start = 0, step = 0, leftpad = 0, rightpad = 0;
};
Axis axis(int srcn, int dstn)
{
    Axis a;
    a.step = int((std::uint32_t(srcn) << 16) / std::uint32_t(dstn));
    // The first centre, (step + 1) / 2 as SDL rounds it (pixman's way), moved back by half a texel.
    const std::int64_t half = std::int64_t(a.step) * (0x8000 & 0xFFFF);
    a.start = int((half + 0x8000) >> 16) - 0x8000;
    int sum = a.start;
    for (int i = 0; i < dstn; ++i, sum += a.step) {
        if (sum < 0)
            ++a.leftpad;
        else if (int(std::uint32_t(sum) >> 16) > srcn - 2)
            ++a.rightpad;
    }
    return a;
}
int fraction(int fp) { return int(std::uint32_t(fp >> (16 - weightbits)) & (one - 1)); }
} // namespace

void stretchlinear(const Pixels& src, int w, int h, unsigned char* out, int outpitch)
{
    const Axis ax = axis(src.width, w), ay = axis(src.height, h);
    const std::size_t pitch = std::size_t(src.width) * 4;
    int sumy = ay.start;
    for (int y = 0; y < h; ++y, sumy += ay.step) {
        // The two rows and their weights; above the first centre and below the last the edge row.
        const bool inside = !(y < ay.leftpad || y > h - 1 - ay.rightpad);
        const int row = inside ? int(std::uint32_t(sumy) >> 16) : (y < ay.leftpad ? 0 : src.height - 1);
        const int fy = inside ? fraction(sumy) : 0;
        const unsigned char* r0 = src.rgba.data() + std::size_t(row) * pitch;
        const unsigned char* r1 = inside ? r0 + pitch : r0;
        unsigned char* d = out + std::size_t(y) * std::size_t(outpitch);
        int sumx = ax.start + ax.leftpad * ax.step;
        for (int x = 0; x < w; ++x, d += 4) {
            int col = 0, fx = 0;
            if (x < ax.leftpad) {
                col = 0;
            } else if (x >= w - ax.rightpad) {
                col = src.width - 2;
                fx = one;
            } else {
                col = int(std::uint32_t(sumx) >> 16);
                fx = fraction(sumx);
                sumx += ax.step;
            }
            // SSE2's order: both columns weighted vertically in 16 bits, not rounded; then
            // horizontally in 32 bits, and 14 bits shifted out.
            const unsigned char* a = r0 + std::size_t(col) * 4;
            const unsigned char* b = r1 + std::size_t(col) * 4;
            for (int c = 0; c < 4; ++c) {
                const int left = a[c] * (one - fy) + b[c] * fy;
                const int right = a[c + 4] * (one - fy) + b[c + 4] * fy;
                d[c] = static_cast<unsigned char>((left * (one - fx) + right * fx) >> (2 * weightbits));
            }
        }
    }
}

Prescaled* PrescaleCache::get(int image, const Pixels& px, int w, int h)
{
    auto& slot = entries_[{image, w, h}];
    if (slot)
        return slot.get();
    // The same stretch SDL makes for a scaled draw: the whole image into an RGBA32 surface of the
    // truncated size, bilinear.
    SDL_Surface* dst = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32);
    if (!dst || px.width < 2 || px.height < 2) {
        if (dst)
            SDL_FreeSurface(dst);
        entries_.erase({image, w, h});
        return nullptr;
    }
    stretchlinear(px, w, h, static_cast<unsigned char*>(dst->pixels), dst->pitch);
    slot = std::make_unique<Prescaled>();
    slot->image = image;
    slot->w = w;
    slot->h = h;
    slot->surface = dst;
    return slot.get();
}

void PrescaleCache::droptextures()
{
    for (auto& [key, entry] : entries_)
        if (entry->texture) {
            SDL_DestroyTexture(entry->texture);
            entry->texture = nullptr;
        }
}

} // namespace platform
