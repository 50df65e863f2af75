// Pixels drawn by the real SDL2 backend: the software renderer on SDL's dummy video driver.
#include <gtest/gtest.h>

#include <cstdlib>

#include "fixture.h"
#include "platform/builtin.h"
#include "platform/png.h"
#include "platform/sdl/sdlbackend.h"

using namespace platform;

namespace {
struct Rgb {
    int r, g, b, a;
};

// Each test draws through pf or the game's own functions, calls grab to copy the window into px,
// then reads single pixels with at; at sees only the last grab, so draw first and grab after.
struct Render : ::testing::Test {
    TempDir dir;
    std::unique_ptr<SdlBackend> sdl;
    std::unique_ptr<Platform> pf;
    std::unique_ptr<Game> g;
    std::vector<unsigned char> px;

    void SetUp() override
    {
        // Both variables must be set before the SdlBackend is made, because SDL reads them when
        // its video and renderer start. The final 1 overrides values already in the environment.
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("SDL_RENDER_DRIVER", "software", 1);
        sdl = std::make_unique<SdlBackend>(SdlBackend::Options{false, false});
        pf = std::make_unique<Platform>(*sdl);
        g = std::make_unique<Game>(*pf);
        // Set before startup, which loads the table and creates a missing file, so the test writes
        // only in its temporary directory.
        g->hifile = dir.file("highscores.dat");
        startup(*g);
    }
    void TearDown() override
    {
        // Reverse order of construction: the game was built on the platform and the platform on
        // the backend, so each goes before what it uses.
        g.reset();
        pf.reset();
        sdl.reset();
    }
    void grab() { ASSERT_TRUE(sdl->readpixels(px)); }
    Rgb at(int x, int y) const
    {
        // Rows are 640 pixels of four bytes, so (320, 240) starts at byte (240 * 640 + 320) * 4 =
        // 615680. Nothing checks the range: x must stay in 0 to 639 and y in 0 to 479.
        const unsigned char* p = &px[(std::size_t(y) * 640 + std::size_t(x)) * 4];
        return {p[0], p[1], p[2], p[3]};
    }
    static Pixels decoded(const char* name)
    {
        const BuiltinFile* f = findbuiltin(name);
        Pixels out;
        std::string err;
        EXPECT_TRUE(f && decodepng(f->data, f->size, out, err)) << name << err;
        return out;
    }
};
} // namespace

TEST_F(Render, BackgroundPassBlendsFiftyThreeTwoHundredFiftyFifthsOverTheLastFrame)
{
    const Pixels back = decoded("back1.png");
    pf->clearscreen();
    backgroundpass(*g);
    grab();
    // Copied because the next grab overwrites px, and the second pass is checked against what the
    // first left.
    std::vector<unsigned char> first = px;
    backgroundpass(*g);
    pf->flip();  // presenting keeps the drawing
    grab();
    for (auto [x, y] : {std::pair{0, 0}, {639, 479}, {320, 240}, {101, 377}}) {
        // The picture is 320 wide and drawn at twice its size, so window pixel (639, 479) comes
        // from picture pixel (319, 239).
        const unsigned char* src = &back.rgba[(std::size_t(y / 2) * 320 + std::size_t(x / 2)) * 4];
        const unsigned char* one = &first[(std::size_t(y) * 640 + std::size_t(x)) * 4];
        const Rgb two = at(x, y);
        const int channel[3] = {two.r, two.g, two.b};
        for (int c = 0; c < 3; ++c) {
            const double a = 53 / 255.0;
            EXPECT_NEAR(one[c], src[c] * a, 2.0) << x << "," << y;
            // A source value of 200 gives about 41.6 after the first pass over black, then 41.6 +
            // 41.6 * 202 / 255, about 74.5, after the second. The tolerance of 2 absorbs rounding
            // to whole channel values.
            EXPECT_NEAR(channel[c], src[c] * a + one[c] * (1 - a), 2.0) << x << "," << y;
        }
    }
}

TEST_F(Render, OpaqueBackgroundAtScaleTwoCoversTheWholeWindow)
{
    pf->clearscreen();
    pf->setscale(2, 2);
    pf->drawimage(g->backimg, 0, 0);
    pf->setscale(1, 1);
    grab();
    long sum[3] = {};
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) {
            const Rgb p = at(x, y);
            // Stops at the first black pixel, which would be a gap in the cover; the averages
            // below catch a wrong or badly tinted picture that still fills the window.
            ASSERT_GT(p.r + p.g + p.b, 0) << x << "," << y;
            sum[0] += p.r;
            sum[1] += p.g;
            sum[2] += p.b;
        }
    EXPECT_NEAR(sum[0] / (640.0 * 480), 97, 6);
    EXPECT_NEAR(sum[1] / (640.0 * 480), 118, 6);
    EXPECT_NEAR(sum[2] / (640.0 * 480), 118, 6);
}

TEST_F(Render, TintMultipliesTheWhiteGlowAndAlphaFadesIt)
{
    pf->clearscreen();
    pf->setcolor(0, 255, 255);
    pf->drawimage(g->glowimg, 100, 100);
    pf->setcolor(255, 98, 98);
    pf->drawimage(g->glowimg, 200, 100);
    // Back to white, so that only the alpha acts on the third glow: 255 * 0.5 is about 127.
    pf->setcolor(255, 255, 255);
    pf->setalpha(0.5);
    pf->drawimage(g->glowimg, 300, 100);
    pf->setalpha(1);
    grab();
    const Rgb cyan = at(100, 100), red = at(200, 100), half = at(300, 100);
    EXPECT_EQ(cyan.r, 0);
    EXPECT_GE(cyan.g, 250);
    EXPECT_GE(cyan.b, 250);
    EXPECT_GE(red.r, 250);
    EXPECT_NEAR(red.g, 98, 4);
    EXPECT_NEAR(half.r, 127, 4);
    EXPECT_EQ(at(100, 130).g, 0);  // beyond the glow's reach
}

TEST_F(Render, RotationTurnsTheCollectorAboutItsCentre)
{
    // Offsets from the centre. (18, 18) lies about 25.5 pixels out on the diagonal, nearly as far
    // as (26, 0), so a turn of 45 degrees swaps which of them is covered. The centre stays covered
    // at both angles.
    struct Probe {
        int dx, dy;
        bool straight, turned;  // covered unturned, covered at 45 degrees
    } probes[] = {{26, 0, true, false}, {0, -26, true, false}, {18, 18, false, true}, {-18, 18, false, true},
                  {0, 0, true, true}};
    for (float angle : {0.0f, 45.0f}) {
        pf->clearscreen();
        pf->setrotation(angle);
        pf->drawimage(g->collectorimg, 320, 240);
        pf->setrotation(0);
        grab();
        for (const Probe& p : probes) {
            const Rgb c = at(320 + p.dx, 240 + p.dy);
            const bool covered = c.r + c.g + c.b > 60;
            EXPECT_EQ(covered, angle == 0 ? p.straight : p.turned) << angle << " at " << p.dx << "," << p.dy;
        }
    }
}

TEST_F(Render, ScaledImageKeepsItsCentreOnTheHandle)
{
    for (float scale : {0.5f, 1.0f, 1.4f}) {
        pf->clearscreen();
        pf->setscale(scale, scale);
        pf->drawimage(g->bombimg, 320, 240);
        pf->setscale(1, 1);
        grab();
        // Gives 28, 56 and 78 for the three scales. At 0.5 the probes sit 25 and 32 pixels from
        // the centre, so a centre that shifts with the scale fails one of them.
        const int r = int(56 * scale);
        // The ball reaches r on every side of the centre, and not 4 pixels beyond (the fuse is up-right).
        for (auto [dx, dy] : {std::pair{-1, 0}, {0, 1}}) {
            EXPECT_GT(at(320 + dx * (r - 3), 240 + dy * (r - 3)).a, 0) << scale;
            const Rgb out = at(320 + dx * (r + 4), 240 + dy * (r + 4));
            EXPECT_EQ(out.r + out.g + out.b, 0) << scale;
        }
    }
}

TEST_F(Render, TextIsSharpAtAnyScaleAndTakesEightPixelsACharacter)
{
    pf->clearscreen();
    pf->setscale(10, 24);
    pf->drawtext("1", 34, 78);
    pf->setscale(1, 1);
    grab();
    int lit = 0, grey = 0;
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) {
            const Rgb p = at(x, y);
            if (p.r == 0)
                continue;
            ASSERT_GE(x, 34);
            // One character is 8 by 16, so at scale 10 by 24 it fills 80 by 384 pixels from (34,
            // 78). The scale must not move that corner.
            ASSERT_LT(x, 34 + 80);
            ASSERT_GE(y, 78);
            ASSERT_LT(y, 78 + 16 * 24);
            ++lit;
            grey += p.r != 255;
        }
    // Without this, a blank window would pass, since no lit pixels also means no grey ones.
    EXPECT_GT(lit, 1000);
    EXPECT_EQ(grey, 0);  // unfiltered: no blended edge pixels
}
