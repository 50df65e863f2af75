#include "platform/sdl/prescale.h"

#include <algorithm>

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

Prescaled* PrescaleCache::get(int image, const Pixels& px, int w, int h)
{
    auto& slot = entries_[{image, w, h}];
    if (slot)
        return slot.get();
    // The same stretch SDL makes for a scaled draw: the whole image into an RGBA32 surface of the
    // truncated size, bilinear.
    SDL_Surface* src = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<unsigned char*>(px.rgba.data()), px.width,
                                                          px.height, 32, px.width * 4, SDL_PIXELFORMAT_RGBA32);
    SDL_Surface* dst = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32);
    const bool made = src && dst && SDL_SoftStretchLinear(src, nullptr, dst, nullptr) == 0;
    if (src)
        SDL_FreeSurface(src);
    if (!made) {
        if (dst)
            SDL_FreeSurface(dst);
        entries_.erase({image, w, h});
        return nullptr;
    }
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
