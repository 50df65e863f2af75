/*
 * Records draws of a picture and later replays them band by band into one pixel buffer, sharing
 * the bands between the calling thread and any helpers. Setup and recording happen on the calling
 * thread: bands are opened, images copied into each, and draws appended to a list. Rendering then
 * publishes that list under a mutex by raising a generation number, and threads claim bands from
 * an atomic counter. The list, the images and the band set stay unchanged until every helper has
 * reported back, which is why replay reads them without locking.
 */
#include "platform/sdl/bandfield.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <system_error>

#include "platform/sdl/blend.h"

namespace platform {

// For example, y 10.6 and height 5.5 truncate to 10 and 5, giving top 9 and bottom 16: one spare
// row at either side.
void copyreach(FieldDraw& d)
{
    if (d.angle == 0) {
        const int top = truncated(d.dst.y);
        d.top = top - 1;
        d.bottom = top + truncated(d.dst.h) + 1;
        return;
    }
    // The farthest corner bounds the copy at any angle, so the angle itself is not needed. A 30 ×
    // 40 copy at y 100 turning about (15, 20) has a corner 25 away; with the margin of 3 it
    // reaches rows 92 to 148, so bottom is 149.
    const double cx = double(d.centre.x), cy = double(d.centre.y);
    const double w = double(d.dst.w), h = double(d.dst.h);
    const double rx = std::max(std::abs(cx), std::abs(w - cx)), ry = std::max(std::abs(cy), std::abs(h - cy));
    const double reach = std::sqrt(rx * rx + ry * ry) + 3;
    const double middle = double(d.dst.y) + cy;
    d.top = int(std::floor(middle - reach));
    d.bottom = int(std::ceil(middle + reach)) + 1;
}

// The inner max keeps the clamp's upper bound from falling below 1, even for a height of 0.
BandField::BandField(int width, int height)
    : width_(width), height_(height), bandrows_(std::clamp(bandcount, 1, std::max(1, height)))
{
}

BandField::~BandField()
{
    {
        // Set under the lock, so a helper that has just tested its wait condition cannot miss the
        // wake-up and leave join() waiting.
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : helpers_)
        t.join();
    for (SDL_Surface* s : images_)
        SDL_FreeSurface(s);
    // Views and band surfaces only borrow their pixels, so freeing them leaves the pre-scaled
    // images and the buffer alone. Each renderer goes before the surface it draws on.
    for (Band& b : bands_) {
        for (auto& [pre, view] : b.views)
            SDL_FreeSurface(view);
        if (b.renderer)
            SDL_DestroyRenderer(b.renderer);  // takes its textures along
        if (b.surface)
            SDL_FreeSurface(b.surface);
    }
}

bool BandField::open(std::string& error)
{
    // Black, as a cleared drawing area starts.
    buffer_.assign(std::size_t(width_) * std::size_t(height_), 0xff000000u);
    for (int i = 0; i < bandrows_; ++i) {
        Band b;
        // Rounding both edges the same way leaves no gap or overlap: 100 rows in 8 bands start at
        // 0, 12, 25, 37 and so on, and the last ends at 100.
        b.y0 = height_ * i / bandrows_;
        b.y1 = height_ * (i + 1) / bandrows_;
        // The surface points straight into buffer_, which must therefore never be reallocated
        // while bands exist.
        b.surface = SDL_CreateRGBSurfaceWithFormatFrom(buffer_.data() + std::size_t(b.y0) * std::size_t(width_),
                                                       width_, b.y1 - b.y0, 32, pitch(), SDL_PIXELFORMAT_ARGB8888);
        b.renderer = b.surface ? SDL_CreateSoftwareRenderer(b.surface) : nullptr;
        // Stored before the check, so that the destructor also frees a band that was only half
        // made.
        bands_.push_back(b);
        if (!b.renderer) {
            error = std::string("cannot make a band of the field: ") + SDL_GetError();
            return false;
        }
        // With 480 rows, band 1 starts at 60, so field row 70 lands on its row 10.
        const SDL_Rect view{0, -b.y0, width_, height_};
        SDL_RenderSetViewport(b.renderer, &view);
    }
    // Counts from 1 because the thread calling render() is one of the drawers.
    for (int i = 1; i < threadcount; ++i) {
        try {
            helpers_.emplace_back([this] { work(); });
        } catch (const std::system_error&) {
            break;  // no threads to be had (a browser page without them): this thread draws every band
        }
    }
    return true;
}

bool BandField::addimage(int image, const Pixels& px, bool filtered)
{
    if (int(images_.size()) <= image)
        images_.resize(std::size_t(image) + 1, nullptr);
    SDL_Surface*& own = images_[std::size_t(image)];
    SDL_FreeSurface(own);
    own = SDL_CreateRGBSurfaceWithFormat(0, px.width, px.height, 32, SDL_PIXELFORMAT_RGBA32);
    if (!own)
        return false;
    // Copied row by row, as the surface's pitch may be wider than the image's rows.
    for (int y = 0; y < px.height; ++y)
        std::memcpy(static_cast<unsigned char*>(own->pixels) + std::ptrdiff_t(y) * own->pitch,
                    px.rgba.data() + std::size_t(y) * std::size_t(px.width) * 4, std::size_t(px.width) * 4);
    for (Band& b : bands_) {
        if (int(b.textures.size()) <= image)
            b.textures.resize(std::size_t(image) + 1, nullptr);
        SDL_Texture* t =
            SDL_CreateTexture(b.renderer, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STATIC, px.width, px.height);
        if (!t)
            return false;
        SDL_UpdateTexture(t, nullptr, px.rgba.data(), px.width * 4);
        SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
        SDL_SetTextureScaleMode(t, filtered ? SDL_ScaleModeLinear : SDL_ScaleModeNearest);
        b.textures[std::size_t(image)] = t;
    }
    return true;
}

// Views are made here, on the calling thread, so that replay only looks them up. The draw keeps
// the pointers pre and strips, and both must stay valid until render() has finished.
bool BandField::add(const FieldDraw& d)
{
    if (d.kind == FieldDraw::Blit)
        for (Band& b : bands_)
            if (!b.views.count(d.pre)) {
                SDL_Surface* s = d.pre->surface;
                SDL_Surface* view =
                    SDL_CreateRGBSurfaceWithFormatFrom(s->pixels, s->w, s->h, 32, s->pitch, SDL_PIXELFORMAT_RGBA32);
                if (!view)
                    return false;
                b.views[d.pre] = view;
            }
    draws_.push_back(d);
    return true;
}

void BandField::render()
{
    if (draws_.empty())
        return;
    // Safe to reset without the lock: the previous render() waited for every helper, so none is
    // still claiming bands.
    next_ = 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ++generation_;
        busy_ = int(helpers_.size());
    }
    wake_.notify_all();
    takebands();
    {
        std::unique_lock<std::mutex> lock(mutex_);
        // Running out of bands to claim is not enough, since a helper may still be drawing its
        // last one from draws_. Without helpers busy_ is 0 and this returns at once.
        done_.wait(lock, [this] { return busy_ == 0; });
    }
    draws_.clear();
}

void BandField::takebands()
{
    // Each index is handed out once; a thread that gets one past the end stops, and the overshoot
    // is cleared by the next render().
    for (int i; (i = next_.fetch_add(1)) < int(bands_.size());)
        drawband(bands_[std::size_t(i)]);
}

void BandField::work()
{
    // The last generation this helper served. It cannot skip one, because render() does not return
    // until each helper has counted itself out; a helper that starts late still sees a number
    // other than 0 and joins in.
    std::uint64_t seen = 0;
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait(lock, [&] { return stop_ || generation_ != seen; });
            if (stop_)
                return;
            seen = generation_;
        }
        takebands();
        {
            std::lock_guard<std::mutex> lock(mutex_);
            --busy_;
        }
        done_.notify_one();
    }
}

bool BandField::blitimage(Band& band, const FieldDraw& d)
{
    const Modulation m{d.r, d.g, d.b, d.a};
    if (d.part || d.angle != 0 || d.blend != SDL_BLENDMODE_BLEND || !modulates(m))
        return false;
    const SDL_Surface* image = images_.at(std::size_t(d.image));
    // SDL_RenderCopyF on the software renderer: the float rectangle truncated, the viewport's
    // offset added, then SDL_BlitSurface when the size is the image's own.
    if (truncated(d.dst.w) != image->w || truncated(d.dst.h) != image->h)
        return false;
    SDL_RenderFlush(band.renderer);  // what is queued goes first
    // The zero width and height are unused: blitmodulated takes the size from the source and clips
    // to the band's surface.
    blitmodulated(image, nullptr, band.surface, SDL_Rect{truncated(d.dst.x), truncated(d.dst.y) - band.y0, 0, 0}, m);
    return true;
}

void BandField::drawband(Band& band)
{
    SDL_Renderer* r = band.renderer;
    for (const FieldDraw& d : draws_) {
        // A Clear leaves top and bottom at 0, so the row test would wrongly drop it; it applies to
        // every band.
        if (d.kind != FieldDraw::Clear && (d.bottom <= band.y0 || d.top >= band.y1))
            continue;  // cannot reach this band's rows
        switch (d.kind) {
        case FieldDraw::Clear:
            SDL_SetRenderDrawColor(r, 0, 0, 0, 255);
            SDL_RenderClear(r);
            break;
        case FieldDraw::Copy: {
            if (blitimage(band, d))
                break;
            SDL_Texture* t = band.textures.at(std::size_t(d.image));
            // Set for every draw, because the texture keeps the modulation of the one before.
            SDL_SetTextureColorMod(t, d.r, d.g, d.b);
            SDL_SetTextureAlphaMod(t, d.a);
            SDL_SetTextureBlendMode(t, d.blend);
            const SDL_Rect* src = d.part ? &d.src : nullptr;
            if (d.angle == 0)
                SDL_RenderCopyF(r, t, src, &d.dst);
            else
                SDL_RenderCopyExF(r, t, src, &d.dst, d.angle, &d.centre, SDL_FLIP_NONE);
            break;
        }
        case FieldDraw::Blit: {
            // What the software renderer does for an unscaled copy, straight onto the band's rows;
            // a modulated blend by the game's own blitter (SDL's pixels at a fraction of the cost).
            SDL_RenderFlush(r);
            SDL_Surface* view = band.views.at(d.pre);
            const Modulation m{d.r, d.g, d.b, d.a};
            const bool own = d.blend == SDL_BLENDMODE_BLEND && modulates(m);
            if (!own) {
                SDL_SetSurfaceColorMod(view, d.r, d.g, d.b);
                SDL_SetSurfaceAlphaMod(view, d.a);
                SDL_SetSurfaceBlendMode(view, d.blend);
            }
            // The target is taken by value, since SDL_BlitSurface writes the clipped rectangle
            // back into it.
            auto blit = [&](const SDL_Rect* from, SDL_Rect to) {
                if (own)
                    blitmodulated(view, from, band.surface, to, m);
                else
                    SDL_BlitSurface(view, from, band.surface, &to);
            };
            if (!d.strips) {
                blit(nullptr, SDL_Rect{d.x, d.y - band.y0, view->w, view->h});
                break;
            }
            // Strips are relative to the copy's top-left. With d.y 50, a strip at y 4 of height 10
            // covers rows 54 to 63; the band starting at 60 places it at −6, and clipping leaves
            // rows 60 to 63.
            for (const SDL_Rect& s : *d.strips)
                if (d.y + s.y + s.h > band.y0 && d.y + s.y < band.y1)
                    blit(&s, SDL_Rect{d.x + s.x, d.y + s.y - band.y0, s.w, s.h});
            break;
        }
        }
    }
    // Carries out what is still queued, so the rows are in the buffer before this band counts as
    // done.
    SDL_RenderFlush(r);
}

} // namespace platform
