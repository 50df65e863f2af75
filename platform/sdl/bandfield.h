#pragma once
// The play field drawn in horizontal bands on two threads, for SDL's software renderer.
//
// One 640 × 480 pixel buffer (ARGB8888, the format of the window renderer's drawing area) keeps
// the field between frames. Each band is an SDL surface over its own rows of that buffer with
// its own SDL_CreateSoftwareRenderer, moved up by its first row through SDL_RenderSetViewport
// (offset −y). The frame's draws are recorded as the game makes them; render() then lets two
// threads take bands from a shared counter and replay, in each band, the draws that can reach
// its rows. Every band renderer, its textures and its surfaces are used by one thread at a time.
//
// Pre-scaled images (platform/sdl/prescale.h) are shared by every band: each band sees their pixels
// through surfaces of its own and blits them with SDL_BlitSurface, which is what the software
// renderer itself does for an unscaled copy. A blended copy under colour or alpha modulation, of
// a pre-scaled image or of an image at its own size, is blitted by the game's own blitter instead
// (platform/sdl/blend.h: SDL's pixels for a fraction of the cost).
//
// Why the pixels are those of one renderer drawing the whole field: SDL 2.26's software renderer
// truncates a draw's float position and size to whole pixels first and adds the viewport's
// whole-pixel offset after that, and every blit works pixel by pixel, so a band drawn through its
// viewport gets exactly the rows the full field would (tests/field_test.cpp checks this; rerun
// it when SDL changes).
#include <SDL.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/png.h"
#include "platform/sdl/prescale.h"

namespace platform {

// One draw of the field, as the renderer is asked for it.
struct FieldDraw {
    enum Kind { Clear, Copy, Blit };
    Kind kind = Copy;
    int image = 0;                                  // Copy: the image, by the backend's number
    bool part = false;                              // Copy: only `src` of the image
    SDL_Rect src{};
    SDL_FRect dst{};                                // Copy: as handed to SDL_RenderCopyF / SDL_RenderCopyExF
    double angle = 0;                               // Copy: clockwise degrees about `centre` (relative to dst)
    SDL_FPoint centre{};
    Prescaled* pre = nullptr;                       // Blit: the pre-scaled copy
    const std::vector<SDL_Rect>* strips = nullptr;  // Blit: the parts of it to draw; nullptr: all
    int x = 0, y = 0;                               // Blit: where its top-left texel goes
    Uint8 r = 255, g = 255, b = 255, a = 255;
    SDL_BlendMode blend = SDL_BLENDMODE_BLEND;
    int top = 0, bottom = 0;                        // the rows it can reach, bottom excluded
};

// The rows a copy can reach, with a margin: unrotated, its truncated rectangle; rotated, the
// circle about its centre through its farthest corner.
void copyreach(FieldDraw& d);

class BandField {
public:
    // The field is cut into this many bands of rows, drawn by this many threads (the caller's
    // and helpers), one band at a time each.
    static constexpr int bandcount = 8;
    static constexpr int threadcount = 2;

    BandField(int width, int height);
    ~BandField();
    BandField(const BandField&) = delete;
    BandField& operator=(const BandField&) = delete;

    bool open(std::string& error);
    // Makes image number `image` drawable in every band (between frames only).
    bool addimage(int image, const Pixels& px, bool filtered);
    // Records a draw for the next render(); a Blit's pre-scaled copy gets its band surfaces here.
    // False, with nothing recorded, when they cannot be made (no memory).
    bool add(const FieldDraw& d);
    bool pending() const { return !draws_.empty(); }
    // Draws everything recorded since the last render into the buffer, in bands on the threads.
    void render();
    const std::uint32_t* pixels() const { return buffer_.data(); }
    // The field becomes these pixels (width × height ARGB8888, rows top to bottom), between frames.
    void load(const std::uint32_t* argb) { buffer_.assign(argb, argb + buffer_.size()); }
    int pitch() const { return width_ * 4; }

private:
    struct Band {
        int y0 = 0, y1 = 0;
        SDL_Surface* surface = nullptr;
        SDL_Renderer* renderer = nullptr;
        std::vector<SDL_Texture*> textures;             // by image number
        std::map<const Prescaled*, SDL_Surface*> views;  // pre-scaled pixels, seen from this band
    };
    // An unscaled, unrotated, modulated blend of a whole image, which the game's own blitter
    // draws as SDL's software renderer would (platform/sdl/blend.h); false: leave it to SDL.
    bool blitimage(Band& band, const FieldDraw& d);
    void drawband(Band& band);
    void takebands();
    void work();

    int width_, height_;
    int bandrows_;  // bandcount, or fewer on a field of fewer rows
    std::vector<std::uint32_t> buffer_;
    std::vector<Band> bands_;
    std::vector<FieldDraw> draws_;
    std::vector<SDL_Surface*> images_;  // by image number: the images' own pixels, read by every band

    std::atomic<int> next_{0};
    std::mutex mutex_;
    std::condition_variable wake_, done_;
    std::uint64_t generation_ = 0;
    int busy_ = 0;
    bool stop_ = false;
    std::vector<std::thread> helpers_;
};

} // namespace platform
