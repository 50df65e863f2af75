// The field drawn three ways on SDL's software renderer (dummy video driver), compared byte for
// byte over whole frames: directly (every draw handed to SDL as it comes), through pre-scaled
// images drawn as strips, and in eight bands drawn by two threads (where the modulated blends are
// the game's own blitter's, platform/sdl/blend.h).
//
// That these frames are identical rests on how SDL 2.26 works inside, not on anything it
// promises: its software renderer draws a scaled image by stretching the whole image with
// SDL_SoftStretchLinear into a temporary surface of the truncated size and blitting that at the
// truncated position; it truncates a draw's float position first and adds the viewport's
// whole-pixel offset after; its blitters work pixel by pixel and leave a pixel as it was where the
// texel's alpha after modulation is 0; its modulated blend is the arithmetic blend.h repeats.
// These are the tests to rerun whenever SDL changes; if one fails, switch the game to
// FieldPath::direct (platform/sdl/field.h) until the cause is understood.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <set>
#include <sstream>

#include "bench/scene.h"
#include "fixture.h"
#include "platform/builtin.h"
#include "platform/png.h"
#include "platform/sdl/blend.h"
#include "platform/sdl/prescale.h"
#include "platform/sdl/sdlbackend.h"
#include "shell/artwork.h"

using namespace platform;

namespace {
using Frame = std::vector<unsigned char>;
using Frames = std::vector<Frame>;

// The real SDL backend on the software renderer, the field drawn along `path`, the game started.
struct Session {
    TempDir dir;
    std::unique_ptr<SdlBackend> sdl;
    std::unique_ptr<Platform> pf;
    std::unique_ptr<Game> g;

    explicit Session(FieldPath path)
    {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("SDL_RENDER_DRIVER", "software", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 0);  // no sound card needed, nothing heard
        SdlBackend::Options o;
        o.requiredisplay = false;
        o.showwindow = false;
        o.field = path;
        sdl = std::make_unique<SdlBackend>(o);
        pf = std::make_unique<Platform>(*sdl);
        g = std::make_unique<Game>(*pf);
        g->hifile = dir.file("highscores.dat");
        startup(*g);
    }
    ~Session()
    {
        g.reset();
        pf.reset();
        sdl.reset();
    }
    // Presents the frame (the field stays) and reads the drawing area back.
    Frame frame()
    {
        sdl->present();
        Frame px;
        EXPECT_TRUE(sdl->readpixels(px));
        return px;
    }
};

// How many pixels differ, and where the first one is.
std::string differences(const Frame& a, const Frame& b)
{
    if (a.size() != b.size())
        return "sizes differ";
    long count = 0, first = -1;
    for (std::size_t i = 0; i < a.size(); i += 4)
        if (std::memcmp(&a[i], &b[i], 4) != 0) {
            if (first < 0)
                first = long(i / 4);
            ++count;
        }
    if (count == 0)
        return "";
    std::ostringstream s;
    s << count << " pixels differ, the first at " << first % 640 << "," << first / 640 << " (";
    for (int k = 0; k < 4; ++k)
        s << int(a[std::size_t(first) * 4 + std::size_t(k)]) << (k < 3 ? " " : " against ");
    for (int k = 0; k < 4; ++k)
        s << int(b[std::size_t(first) * 4 + std::size_t(k)]) << (k < 3 ? " " : ")");
    return s.str();
}

struct PathCase {
    const char* name;
    FieldPath path;
};
constexpr PathCase newpaths[] = {{"prescaled", FieldPath::prescaled}, {"bands", FieldPath::bands}};

// ---------------------------------------------------------------- the worst scene

// The benchmark's worst scene (315 waiting gains, 40 flashes) for a few frames: its flashes are
// spread over the fade steps and move on every frame, so together the frames draw the shine at
// every fade step. `steps` gets the fade steps drawn.
Frames worstscene(FieldPath path, int frames, std::set<int>* steps)
{
    Session s(path);
    bench::prepare(*s.g);
    Frames out;
    for (int f = 0; f < frames; ++f) {
        bench::setscene(*s.g, bench::worstscene, f);
        playsteps(*s.g);
        if (steps)
            s.g->gainlist.each([&](gain& G) {
                if (G.gone > 0 && G.dodraw)
                    steps->insert(G.gone);
            });
        out.push_back(s.frame());
    }
    return out;
}
} // namespace

TEST(Field, WorstSceneOverEveryFadeStepHasTheSamePixelsOnEveryPath)
{
    constexpr int frames = 5;
    std::set<int> steps;
    const Frames direct = worstscene(FieldPath::direct, frames, &steps);
    // A flash is drawn at fade steps 2..99 (step 100 has alpha 0 and is gone).
    for (int k = 2; k <= 99; ++k)
        EXPECT_TRUE(steps.count(k)) << "the shine was never drawn at fade step " << k;
    for (const PathCase& c : newpaths) {
        const Frames other = worstscene(c.path, frames, nullptr);
        ASSERT_EQ(other.size(), direct.size());
        for (int f = 0; f < frames; ++f)
            EXPECT_EQ(differences(direct[std::size_t(f)], other[std::size_t(f)]), "") << c.name << ", frame " << f;
    }
}

// ---------------------------------------------------------------- random draws across band edges

namespace {
// Frames of random draws through the game's own drawing calls: every image and text, scaled
// (also unevenly), rotated, tinted, faded, blended or solid, at fractional, negative and
// off-field places, most of them across the edges between bands (every 60 rows). The field is
// cleared once and kept between frames. The title's own scaled draws come first.
Frames randomdraws(FieldPath path, unsigned seed, int frames)
{
    Session s(path);
    Platform& pf = *s.pf;
    Game& g = *s.g;
    const Image* images[] = {g.backimg, g.bombimg, g.collectorimg, g.shineimg,
                             g.glowimg, g.goodimg, g.badimg,       g.equalimg};
    std::mt19937 rng(seed);
    auto uniform = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); };
    auto chance = [&](double p) { return uniform(0, 1) < p; };
    Frames out;
    pf.clearscreen();
    // As the title screen draws them: the background opaque at 2, the bomb at 0.5, a glow at 1.5.
    pf.setscale(2, 2);
    pf.drawimage(g.backimg, 0, 0);
    pf.setscale(0.5f, 0.5f);
    pf.drawimage(g.bombimg, 460, 446);
    pf.setscale(1.5f, 1.5f);
    pf.setcolor(255, 98, 98);
    pf.drawimage(g.glowimg, 460, 396);
    pf.setcolor(255, 255, 255);
    pf.setscale(4, 4);
    pf.drawtext("You scored: ", 40, 67);
    pf.setscale(1, 1);
    out.push_back(s.frame());
    for (int f = 0; f < frames; ++f) {
        for (int n = 0; n < 40; ++n) {
            const float x = chance(0.1) ? float(uniform(-1, 0)) : float(uniform(-120, 760));
            float y = float(60 * int(uniform(0, 9)) + uniform(-40, 40));
            if (chance(0.1))
                y = float(uniform(-1, 0));
            else if (chance(0.1))
                y = float(chance(0.5) ? uniform(-200, -20) : uniform(470, 620));
            const float sx = chance(0.25) ? 1.0f : float(uniform(0.05, 3.0));
            const float sy = chance(0.8) ? sx : float(uniform(0.05, 3.0));
            pf.setscale(sx, sy);
            pf.setrotation(chance(0.35) ? float(uniform(0, 360)) : 0.0f);
            pf.setalpha(chance(0.3) ? 1.0 : uniform(0, 1));
            if (chance(0.5))
                pf.setcolor(int(uniform(0, 256)), int(uniform(0, 256)), int(uniform(0, 256)));
            else
                pf.setcolor(255, 255, 255);
            pf.setblend(chance(0.1) ? blendsolid : blendalpha);
            if (chance(0.1))
                pf.drawtext("Mind the Fuse! 0123", x, y);
            else
                pf.drawimage(images[int(uniform(0, 8))], x, y);
        }
        pf.setscale(1, 1);
        pf.setrotation(0);
        pf.setalpha(1);
        pf.setblend(blendalpha);
        pf.setcolor(255, 255, 255);
        out.push_back(s.frame());
    }
    return out;
}
} // namespace

TEST(Field, RandomDrawsAcrossBandEdgesHaveTheSamePixelsOnEveryPath)
{
    constexpr int frames = 8;
    for (unsigned seed : {1u, 2u, 3u}) {
        const Frames direct = randomdraws(FieldPath::direct, seed, frames);
        for (const PathCase& c : newpaths) {
            const Frames other = randomdraws(c.path, seed, frames);
            ASSERT_EQ(other.size(), direct.size());
            for (std::size_t f = 0; f < direct.size(); ++f)
                EXPECT_EQ(differences(direct[f], other[f]), "") << c.name << ", seed " << seed << ", frame " << f;
        }
    }
}

TEST(Field, BandsMustBeMovedThroughTheViewportNotBySubtractingFromY)
{
    // Why a band is moved through its renderer's viewport: SDL truncates a draw's float y before
    // it adds the viewport's whole rows, so a band moved that way draws the rows the whole field
    // would. Subtracting the band's first row from a float y that ends up negative truncates
    // toward zero on the other side, and whole rows land one pixel off. If subtracting ever gave
    // the same rows, the comparisons above could no longer tell a wrong band placement from a
    // right one.
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    constexpr int width = 16, height = 120, y0 = 60;
    auto draw = [](SDL_Surface* target, const SDL_Rect* viewport, float y) {
        SDL_Renderer* r = SDL_CreateSoftwareRenderer(target);
        SDL_SetRenderDrawColor(r, 0, 0, 0, 255);
        SDL_RenderClear(r);
        SDL_RenderSetViewport(r, viewport);
        SDL_Surface* white = SDL_CreateRGBSurfaceWithFormat(0, 4, 4, 32, SDL_PIXELFORMAT_ARGB8888);
        SDL_FillRect(white, nullptr, 0xffffffffu);
        SDL_Texture* t = SDL_CreateTextureFromSurface(r, white);
        const SDL_FRect dst{2.0f, y, 4.0f, 4.0f};
        SDL_RenderCopyF(r, t, nullptr, &dst);
        SDL_RenderPresent(r);
        SDL_FreeSurface(white);
        SDL_DestroyRenderer(r);
    };
    auto rows = [](SDL_Surface* s, int from) {
        std::string lit;
        for (int y = from; y < s->h; ++y)
            lit += static_cast<const std::uint32_t*>(s->pixels)[y * s->pitch / 4 + 4] == 0xffffffffu ? '#' : '.';
        return lit;
    };
    int subtracteddiffers = 0;
    for (const float y : {56.5f, 57.25f, 58.0f, 59.5f, 59.75f, 60.0f, 60.5f, 61.25f}) {
        SDL_Surface* field = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888);
        SDL_Surface* band = SDL_CreateRGBSurfaceWithFormat(0, width, height - y0, 32, SDL_PIXELFORMAT_ARGB8888);
        ASSERT_TRUE(field && band) << SDL_GetError();
        draw(field, nullptr, y);
        const std::string whole = rows(field, y0);
        const SDL_Rect view{0, -y0, width, height};
        draw(band, &view, y);
        EXPECT_EQ(rows(band, 0), whole) << "through the viewport, y " << y;
        draw(band, nullptr, y - float(y0));
        subtracteddiffers += rows(band, 0) != whole;
        SDL_FreeSurface(field);
        SDL_FreeSurface(band);
    }
    EXPECT_GT(subtracteddiffers, 0);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

// ---------------------------------------------------------------- the strips

TEST(Field, StripsHoldEveryTexelADrawChangesAndLeaveOutTheRest)
{
    registerartwork();  // CTest runs each test in a process of its own
    const BuiltinFile* file = findbuiltin("shine.png");
    Pixels shine;
    std::string error;
    ASSERT_TRUE(file && decodepng(file->data, file->size, shine, error)) << error;
    PrescaleCache cache;
    struct Case {
        int size, alpha;
    } cases[] = {{7, 250}, {41, 200}, {128, 255}, {200, 99}, {372, 3}, {372, 1}, {300, 0}};
    bool leftout = false;
    for (const Case& c : cases) {
        Prescaled* pre = cache.get(3, shine, c.size, c.size);
        ASSERT_NE(pre, nullptr);
        const std::vector<SDL_Rect>& strips = pre->visible(c.alpha);
        EXPECT_LE(strips.size(), 16u);
        long inside = 0;
        for (int y = 0; y < c.size; ++y)
            for (int x = 0; x < c.size; ++x) {
                int hits = 0;
                for (const SDL_Rect& r : strips)
                    hits += x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h;
                EXPECT_LE(hits, 1) << "strips overlap at " << x << "," << y;
                inside += hits;
                const auto* p = static_cast<const unsigned char*>(pre->surface->pixels) +
                                std::size_t(y) * std::size_t(pre->surface->pitch) + std::size_t(x) * 4;
                if (modulatedalpha(p[3], c.alpha) > 0) {
                    ASSERT_EQ(hits, 1) << "size " << c.size << ", alpha " << c.alpha << ": texel " << x << "," << y
                                       << " changes the field but is left out";
                }
            }
        leftout |= inside < long(c.size) * c.size;
        if (c.alpha == 0) {
            EXPECT_TRUE(strips.empty());
        }
    }
    EXPECT_TRUE(leftout);  // the shine's transparent corners are skipped
    EXPECT_EQ(cache.get(3, shine, 41, 41), cache.get(3, shine, 41, 41));  // made once
}

// ---------------------------------------------------------------- hard times

namespace {
// SDL's allocator with one failure on call: the n-th allocation of a surface from now (what the
// bands need for each pre-scaled copy, and the copy itself) finds no memory.
namespace scarce {
SDL_malloc_func realmalloc;
SDL_calloc_func realcalloc;
SDL_realloc_func realrealloc;
SDL_free_func realfree;
int countdown = -1;
void* SDLCALL calloc_(size_t n, size_t size)
{
    if (size == sizeof(SDL_Surface) && countdown >= 0 && countdown-- == 0)
        return nullptr;
    return realcalloc(n, size);
}
void* SDLCALL malloc_(size_t size) { return realmalloc(size); }
void* SDLCALL realloc_(void* p, size_t size) { return realrealloc(p, size); }
void SDLCALL free_(void* p) { realfree(p); }
void install()
{
    if (realcalloc)
        return;
    SDL_GetMemoryFunctions(&realmalloc, &realcalloc, &realrealloc, &realfree);
    SDL_SetMemoryFunctions(malloc_, calloc_, realloc_, free_);
}
} // namespace scarce

void pushevent(Uint32 type)
{
    SDL_Event ev{};
    ev.type = type;
    ASSERT_EQ(SDL_PushEvent(&ev), 1);
}
} // namespace

// No memory for what the bands need, at any of the first surfaces a frame makes: the game goes on
// with the field drawn directly, with one notice, and the frames are the same.
TEST(Field, NoMemoryForTheBandsFallsBackToDrawingDirectlyWithTheSamePixels)
{
    constexpr int frames = 3;
    const Frames direct = worstscene(FieldPath::direct, frames, nullptr);
    scarce::install();
    int fellback = 0;
    for (int n = 0; n < 12; ++n) {
        testing::internal::CaptureStderr();
        Frames out;
        {
            Session s(FieldPath::bands);
            bench::prepare(*s.g);
            for (int f = 0; f < frames; ++f) {
                if (f == 1)
                    scarce::countdown = n;  // the second frame draws the shine at new sizes
                bench::setscene(*s.g, bench::worstscene, f);
                playsteps(*s.g);
                out.push_back(s.frame());
            }
            scarce::countdown = -1;
        }
        const std::string said = testing::internal::GetCapturedStderr();
        std::size_t notices = 0;
        for (std::size_t at = 0; (at = said.find("drawing it directly", at)) != std::string::npos; ++at)
            ++notices;
        EXPECT_LE(notices, 1u) << said;
        fellback += notices > 0;
        for (int f = 0; f < frames; ++f)
            EXPECT_EQ(differences(direct[std::size_t(f)], out[std::size_t(f)]), "") << "failure " << n << ", frame " << f;
    }
    EXPECT_GT(fellback, 0) << "no failure reached the bands";
}

// The renderer says the drawing area's pixels (or every texture) were lost, as Direct3D does after
// a device reset: the field comes back as it was, trails and all, never black.
TEST(Field, LostDrawingAreaComesBackAsItWas)
{
    struct Case {
        const char* name;
        FieldPath path;
        Uint32 event;
    } cases[] = {{"bands, targets reset", FieldPath::bands, SDL_RENDER_TARGETS_RESET},
                 {"bands, device reset", FieldPath::bands, SDL_RENDER_DEVICE_RESET},
                 {"direct, targets reset", FieldPath::direct, SDL_RENDER_TARGETS_RESET}};
    for (const Case& c : cases) {
        Session s(c.path);
        bench::prepare(*s.g);
        bench::setscene(*s.g, bench::worstscene, 0);
        playsteps(*s.g);
        const Frame before = s.frame();
        pushevent(c.event);
        s.pf->mousex();  // takes the event in
        EXPECT_EQ(differences(before, s.frame()), "") << c.name;
        // And the next frame draws over it as over any other.
        bench::setscene(*s.g, bench::worstscene, 1);
        playsteps(*s.g);
        const Frame after = s.frame();
        EXPECT_NE(differences(before, after), "") << c.name;
    }
}

// The game's own bilinear stretch (used for every pre-scaled image, on every system) against
// SDL's, which on x86-64 takes its SSE2 path: the pixels of the Linux and Windows builds. Sizes
// that shrink, grow, keep a side, and the small and odd ones where the edge texels are padded.
TEST(Prescale, OwnStretchIsSdlsSse2StretchTexelForTexel)
{
#if !defined(__SSE2__)
    GTEST_SKIP() << "SDL's SSE2 stretch is what the game's stretch reproduces; this machine has none";
#endif
    if (!SDL_HasSSE2())
        GTEST_SKIP() << "no SSE2 here";
    struct Size {
        int sw, sh, dw, dh;
    };
    const Size sizes[] = {{64, 64, 32, 32}, {64, 64, 128, 128}, {64, 64, 64, 64}, {2, 2, 1, 1},   {2, 2, 9, 7},
                          {3, 5, 17, 2},    {100, 37, 41, 90},  {256, 8, 255, 8}, {7, 7, 700, 3}, {640, 480, 13, 11}};
    std::mt19937 rng(20261217);
    for (const Size& s : sizes) {
        Pixels src;
        src.width = s.sw;
        src.height = s.sh;
        src.rgba.resize(std::size_t(s.sw) * std::size_t(s.sh) * 4);
        for (unsigned char& b : src.rgba)
            b = static_cast<unsigned char>(rng());
        SDL_Surface* in = SDL_CreateRGBSurfaceWithFormatFrom(src.rgba.data(), s.sw, s.sh, 32, s.sw * 4, SDL_PIXELFORMAT_RGBA32);
        SDL_Surface* sdl = SDL_CreateRGBSurfaceWithFormat(0, s.dw, s.dh, 32, SDL_PIXELFORMAT_RGBA32);
        ASSERT_TRUE(in && sdl);
        ASSERT_EQ(SDL_SoftStretchLinear(in, nullptr, sdl, nullptr), 0) << SDL_GetError();
        std::vector<unsigned char> own(std::size_t(s.dw) * std::size_t(s.dh) * 4);
        stretchlinear(src, s.dw, s.dh, own.data(), s.dw * 4);
        int differ = 0;
        for (int y = 0; y < s.dh; ++y)
            differ += std::memcmp(own.data() + std::size_t(y) * std::size_t(s.dw) * 4,
                                  static_cast<unsigned char*>(sdl->pixels) + std::size_t(y) * std::size_t(sdl->pitch),
                                  std::size_t(s.dw) * 4) != 0;
        EXPECT_EQ(differ, 0) << s.sw << "x" << s.sh << " to " << s.dw << "x" << s.dh << ": rows that differ";
        SDL_FreeSurface(in);
        SDL_FreeSurface(sdl);
    }
}

// The game's own modulated blend (the pre-scaled images in bands) against SDL_BlitSurface over
// random texels of every alpha onto random pixels: colour, alpha or both modulated, alpha 0 and
// 255 at the ends, clipped at every side, from a part that starts outside the image.
TEST(Blend, OwnModulatedBlendIsSdlsBlitByteForByte)
{
    struct Case {
        const char* name;
        Modulation m;
        SDL_Rect from;  // w 0: the whole image
        SDL_Point to;
    };
    const Case cases[] = {
        {"alpha 128", {255, 255, 255, 128}, {}, {5, 3}},
        {"alpha 1", {255, 255, 255, 1}, {}, {0, 0}},
        {"alpha 0", {255, 255, 255, 0}, {}, {0, 0}},
        {"tint", {255, 98, 98, 255}, {}, {40, 20}},
        {"black", {0, 0, 0, 255}, {}, {40, 20}},
        {"tint and alpha", {17, 200, 254, 77}, {}, {-9, -4}},
        {"past the right and bottom", {90, 90, 255, 200}, {}, {60, 50}},
        {"a part", {200, 10, 10, 250}, {3, 5, 20, 7}, {11, 13}},
        {"a part from outside", {200, 10, 10, 250}, {-4, -2, 30, 40}, {-3, 70}},
    };
    std::mt19937 rng(20261218);
    std::vector<Uint32> image(37 * 29), field(80 * 75);
    for (Uint32& t : image)
        t = Uint32(rng());
    for (std::size_t i = 0; i < 256; ++i)
        image[i] = (image[i] & 0xffffffu) | Uint32(i) << 24;  // every alpha
    for (Uint32& p : field)
        p = Uint32(rng());
    for (const Case& c : cases) {
        std::vector<Uint32> sdlpx = field, ownpx = field;
        SDL_Surface* src = SDL_CreateRGBSurfaceWithFormatFrom(image.data(), 37, 29, 32, 37 * 4, SDL_PIXELFORMAT_RGBA32);
        SDL_Surface* sdl = SDL_CreateRGBSurfaceWithFormatFrom(sdlpx.data(), 80, 75, 32, 80 * 4, SDL_PIXELFORMAT_ARGB8888);
        SDL_Surface* own = SDL_CreateRGBSurfaceWithFormatFrom(ownpx.data(), 80, 75, 32, 80 * 4, SDL_PIXELFORMAT_ARGB8888);
        ASSERT_TRUE(src && sdl && own);
        const SDL_Rect* from = c.from.w ? &c.from : nullptr;
        SDL_Rect to{c.to.x, c.to.y, 0, 0};
        SDL_SetSurfaceColorMod(src, c.m.r, c.m.g, c.m.b);
        SDL_SetSurfaceAlphaMod(src, c.m.a);
        SDL_SetSurfaceBlendMode(src, SDL_BLENDMODE_BLEND);
        ASSERT_EQ(SDL_BlitSurface(src, from, sdl, &to), 0) << SDL_GetError();
        blitmodulated(src, from, own, SDL_Rect{c.to.x, c.to.y, 0, 0}, c.m);
        if (c.m.a) {
            EXPECT_NE(sdlpx, field) << c.name << ": the case draws nothing";
        }
        int differ = 0;
        for (std::size_t i = 0; i < field.size(); ++i)
            differ += sdlpx[i] != ownpx[i];
        EXPECT_EQ(differ, 0) << c.name << ": pixels that differ";
        SDL_FreeSurface(src);
        SDL_FreeSurface(sdl);
        SDL_FreeSurface(own);
    }
}
