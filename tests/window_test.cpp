// The field on its way to a window of any size, on SDL's software renderer and dummy video
// driver: the scaled copy, the bars, the pause caption, the pointer's way back, the full-screen
// keys and the window events that pause play.
#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <cstdlib>
#include <functional>

#include "fixture.h"
#include "platform/sdl/sdlbackend.h"
#include "platform/viewport.h"

using namespace platform;

namespace {
struct Window : ::testing::Test {
    TempDir dir;
    std::unique_ptr<SdlBackend> sdl;
    std::unique_ptr<Platform> pf;
    std::unique_ptr<Game> g;

    void SetUp() override
    {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("SDL_RENDER_DRIVER", "software", 1);
        SdlBackend::Options o;
        o.requiredisplay = false;
        o.showwindow = false;
        sdl = std::make_unique<SdlBackend>(o);
        pf = std::make_unique<Platform>(*sdl);
        g = std::make_unique<Game>(*pf);
        g->hifile = dir.file("highscores.dat");
        startup(*g);
    }
    void TearDown() override
    {
        g.reset();
        pf.reset();
        sdl.reset();
    }
    // A field with detail everywhere: the background, a turned collector, white text.
    void drawscene()
    {
        pf->clearscreen();
        backgroundpass(*g);
        pf->setrotation(30);
        pf->drawimage(g->collectorimg, 333, 222);
        pf->setrotation(0);
        pf->drawtext("Score: 12345", 7, 9);
    }
    void resize(int w, int h)
    {
        SDL_SetWindowSize(sdl->window(), w, h);
        SDL_PumpEvents();
    }
    void push(SDL_Event ev)
    {
        ev.window.windowID = SDL_GetWindowID(sdl->window());
        ASSERT_EQ(SDL_PushEvent(&ev), 1);
    }
    void motion(int x, int y)
    {
        SDL_Event ev{};
        ev.type = SDL_MOUSEMOTION;
        ev.motion.windowID = SDL_GetWindowID(sdl->window());
        ev.motion.x = x;
        ev.motion.y = y;
        ASSERT_EQ(SDL_PushEvent(&ev), 1);
    }
    void key(SDL_Scancode sc, SDL_Keycode sym, Uint16 mod)
    {
        SDL_Event ev{};
        ev.type = SDL_KEYDOWN;
        ev.key.windowID = SDL_GetWindowID(sdl->window());
        ev.key.state = SDL_PRESSED;
        ev.key.keysym.scancode = sc;
        ev.key.keysym.sym = sym;
        ev.key.keysym.mod = mod;
        ASSERT_EQ(SDL_PushEvent(&ev), 1);
    }
    void windowevent(SDL_WindowEventID what)
    {
        SDL_Event ev{};
        ev.type = SDL_WINDOWEVENT;
        ev.window.windowID = SDL_GetWindowID(sdl->window());
        ev.window.event = Uint8(what);
        ASSERT_EQ(SDL_PushEvent(&ev), 1);
    }
    // Window pixels that differ from the field copied at the picture's place and scale (RGB),
    // or bars that are not black.
    long mismatches(const std::vector<unsigned char>& field, const std::vector<unsigned char>& win, int w, int h,
                    const Picture& pic)
    {
        long bad = 0;
        const Rect& r = pic.rect;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const unsigned char* p = &win[(std::size_t(y) * std::size_t(w) + std::size_t(x)) * 4];
                const bool inside = x >= r.x && y >= r.y && x < r.x + r.w && y < r.y + r.h;
                if (!inside) {
                    bad += p[0] || p[1] || p[2];
                    continue;
                }
                const int fx = (x - r.x) / pic.scale, fy = (y - r.y) / pic.scale;
                const unsigned char* f = &field[(std::size_t(fy) * 640 + std::size_t(fx)) * 4];
                bad += p[0] != f[0] || p[1] != f[1] || p[2] != f[2];
            }
        return bad;
    }
};
} // namespace

TEST_F(Window, PresentingIsAnExactBlockCopyAtTheWholeScaleWithBlackBars)
{
    drawscene();
    for (auto [w, h] : {std::pair{1280, 960}, {1920, 1080}, {1000, 700}, {640, 480}, {3840, 2160}}) {
        resize(w, h);
        pf->flip();
        std::vector<unsigned char> field, win;
        int ww = 0, wh = 0;
        ASSERT_TRUE(sdl->readpixels(field));
        ASSERT_TRUE(sdl->readwindow(win, ww, wh));
        ASSERT_EQ(ww, w);
        ASSERT_EQ(wh, h);
        const Picture pic = fitpicture(w, h, 640, 480);
        ASSERT_GE(pic.scale, 1);
        EXPECT_EQ(mismatches(field, win, w, h, pic), 0) << w << "x" << h << " at " << pic.scale << "x";
    }
}

TEST_F(Window, PauseCaptionGoesIntoTheWindowsCopyOnly)
{
    resize(1280, 960);
    drawscene();
    pf->flip();
    std::vector<unsigned char> before, after, win;
    int w = 0, h = 0;
    ASSERT_TRUE(sdl->readpixels(before));
    pf->beginpause("Paused. Click to go on.");
    ASSERT_TRUE(sdl->readwindow(win, w, h));
    const Picture pic = fitpicture(w, h, 640, 480);
    // White text at 2x in the middle of the window, 23 characters wide: not in the field.
    int white = 0, outside = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const unsigned char* p = &win[(std::size_t(y) * std::size_t(w) + std::size_t(x)) * 4];
            if (p[0] == 255 && p[1] == 255 && p[2] == 255) {
                const bool incaption = std::abs(x - 640) <= 23 * 8 && std::abs(y - 480) <= 16;
                (incaption ? white : outside) += 1;
            }
        }
    EXPECT_GT(white, 500);
    EXPECT_GT(mismatches(before, win, w, h, pic), 10000);
    ASSERT_TRUE(sdl->readpixels(after));
    EXPECT_EQ(before, after);  // the field is untouched
    pf->endpause();
    pf->flip();
    ASSERT_TRUE(sdl->readwindow(win, w, h));
    EXPECT_EQ(mismatches(before, win, w, h, pic), 0);  // the caption is gone
}

// The lines over the picture (the title screen's notice, the flash caption, the pause caption)
// scale with it, as the field does: in a window of 320 × 240 the notice stays above the table.
TEST_F(Window, LinesOverThePictureScaleWithItAndTheNoticeLeavesTheTableFree)
{
    struct Line {
        const char* what;
        std::function<void(const char*)> show;
        const char* text;
        int x0, y0, x1, y1;  // the band, in field pixels
    };
    const Line lines[] = {
        // Its band ends at 62, above "High Scores" (78) and the table (96 on).
        {"notice", [&](const char* t) { pf->setnotice(t); }, "R: watch the recorded games", 408, 34, 640, 62},
        {"flash", [&](const char* t) { pf->flashcaption(t); }, "Volume 40 %", 268, 4, 372, 32},
        {"pause", [&](const char* t) { t[0] ? pf->beginpause(t) : pf->endpause(); }, "Paused. Click to go on.", 220,
         226, 420, 254},
    };
    for (auto [w, h] : {std::pair{320, 240}, {640, 480}, {1280, 960}, {300, 400}}) {
        resize(w, h);
        for (const Line& l : lines) {
            SCOPED_TRACE(std::string(l.what) + " at " + std::to_string(w) + "x" + std::to_string(h));
            pf->clearscreen();
            drawtitle(*g, 0);
            l.show("");
            pf->flip();
            std::vector<unsigned char> plain, shown;
            int ww = 0, wh = 0;
            ASSERT_TRUE(sdl->readwindow(plain, ww, wh));
            l.show(l.text);
            pf->flip();
            ASSERT_TRUE(sdl->readwindow(shown, ww, wh));
            l.show("");
            const Rect r = fitpicture(ww, wh, 640, 480).rect;
            const double s = double(r.w) / 640;
            long changed = 0, outside = 0;
            for (int y = 0; y < wh; ++y)
                for (int x = 0; x < ww; ++x) {
                    const std::size_t i = (std::size_t(y) * std::size_t(ww) + std::size_t(x)) * 4;
                    if (std::equal(&plain[i], &plain[i + 3], &shown[i]))
                        continue;
                    ++changed;
                    const double fx = (x - r.x) / s, fy = (y - r.y) / s;  // back in field pixels
                    outside += fx < l.x0 - 2 / s || fx > l.x1 + 2 / s || fy < l.y0 - 2 / s || fy > l.y1 + 2 / s;
                }
            // The band covers about its share of the picture, whatever the scale.
            const double band = double(l.x1 - l.x0) * (l.y1 - l.y0) * s * s;
            EXPECT_GT(changed, band * 0.8);
            EXPECT_LT(changed, band * 1.2 + 4 * (l.x1 - l.x0) * s);
            EXPECT_EQ(outside, 0);
        }
    }
}

TEST_F(Window, PointerComesBackThroughTheMappingAndBarsKeepTheLastPosition)
{
    resize(1000, 700);  // the picture at 1x at (180, 110)
    motion(500, 350);
    EXPECT_EQ(pf->mousex(), 320);
    EXPECT_EQ(pf->mousey(), 240);
    motion(10, 10);  // over a bar
    EXPECT_EQ(pf->mousex(), 320);
    EXPECT_EQ(pf->mousey(), 240);
    motion(819, 589);
    EXPECT_EQ(pf->mousex(), 639);
    EXPECT_EQ(pf->mousey(), 479);
    resize(1920, 1080);  // 2x at (320, 60)
    motion(321, 63);
    EXPECT_EQ(pf->mousex(), 0);
    EXPECT_EQ(pf->mousey(), 1);
    motion(1700, 500);
    EXPECT_EQ(pf->mousex(), 0);
    EXPECT_EQ(pf->mousey(), 1);
}

TEST_F(Window, FullScreenKeysSwitchAndNeverReachTheGame)
{
    auto fullscreen = [&] { return (SDL_GetWindowFlags(sdl->window()) & SDL_WINDOW_FULLSCREEN) != 0; };
    ASSERT_FALSE(fullscreen());
    key(SDL_SCANCODE_F11, SDLK_F11, KMOD_NONE);
    EXPECT_EQ(pf->getchar(), 0);
    EXPECT_TRUE(fullscreen());
    key(SDL_SCANCODE_RETURN, SDLK_RETURN, KMOD_LALT);
    EXPECT_EQ(pf->getchar(), 0);  // no Return for the name entry
    EXPECT_FALSE(fullscreen());
    key(SDL_SCANCODE_KP_ENTER, SDLK_KP_ENTER, KMOD_RALT);
    EXPECT_EQ(pf->getchar(), 0);
    EXPECT_TRUE(fullscreen());
    key(SDL_SCANCODE_RETURN, SDLK_RETURN, KMOD_NONE);  // Return alone still types 13
    EXPECT_EQ(pf->getchar(), 13);
    EXPECT_TRUE(fullscreen());
}

TEST_F(Window, FocusLostMinimisedOrHiddenAskForAPauseUntilAClickOrTheFocus)
{
    for (SDL_WindowEventID what : {SDL_WINDOWEVENT_FOCUS_LOST, SDL_WINDOWEVENT_MINIMIZED, SDL_WINDOWEVENT_HIDDEN}) {
        windowevent(what);
        pf->mousex();  // any query takes the events in
        EXPECT_TRUE(pf->focuslost()) << int(what);
        SDL_Event click{};
        click.type = SDL_MOUSEBUTTONDOWN;
        click.button.button = SDL_BUTTON_LEFT;
        click.button.state = SDL_PRESSED;
        push(click);
        pf->mousex();
        EXPECT_FALSE(pf->focuslost()) << int(what);
    }
    windowevent(SDL_WINDOWEVENT_FOCUS_LOST);
    windowevent(SDL_WINDOWEVENT_FOCUS_GAINED);
    pf->mousex();
    EXPECT_FALSE(pf->focuslost());
}
