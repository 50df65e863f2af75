// Where the field appears in windows of every size, and pointer positions on the way back.
#include <gtest/gtest.h>

#include "platform/viewport.h"

using namespace platform;

namespace {
constexpr int fw = 640, fh = 480;
}

TEST(Viewport, PictureIsTheLargestWholeScaleCentredOrAUniformShrink)
{
    struct Case {
        int w, h;
        Rect rect;
        int scale;
    } cases[] = {
        {640, 480, {0, 0, 640, 480}, 1},
        {1000, 700, {180, 110, 640, 480}, 1},
        {1280, 960, {0, 0, 1280, 960}, 2},
        {1920, 1080, {320, 60, 1280, 960}, 2},
        {3840, 2160, {640, 120, 2560, 1920}, 4},
        {900, 700, {130, 110, 640, 480}, 1},      // a tile of a tiling window manager
        {1279, 960, {319, 240, 640, 480}, 1},     // one column short of 2x
        {320, 240, {0, 0, 320, 240}, 0},          // smaller: shrunk whole
        {300, 400, {0, 87, 300, 225}, 0},         // narrow: the width decides
        {640, 100, {253, 0, 133, 100}, 0},        // low: the height decides
        {0, 0, {0, 0, 0, 0}, 0},
    };
    for (const Case& c : cases) {
        const Picture p = fitpicture(c.w, c.h, fw, fh);
        EXPECT_EQ(p.rect, c.rect) << c.w << "x" << c.h << ": " << p.rect.x << "," << p.rect.y << " " << p.rect.w
                                  << "x" << p.rect.h;
        EXPECT_EQ(p.scale, c.scale) << c.w << "x" << c.h;
    }
}

TEST(Viewport, WindowPointsMapToFieldPointsOrOutside)
{
    struct Case {
        int winw, winh, areaw, areah;  // window units and drawing-area pixels (HiDPI: more pixels)
        int px, py;
        bool inside;
        int fx, fy;
    } cases[] = {
        {640, 480, 640, 480, 0, 0, true, 0, 0},
        {640, 480, 640, 480, 639, 479, true, 639, 479},
        {640, 480, 640, 480, 640, 10, false, 0, 0},  // beyond the window
        {640, 480, 640, 480, -1, 10, false, 0, 0},
        {1000, 700, 1000, 700, 180, 110, true, 0, 0},
        {1000, 700, 1000, 700, 500, 350, true, 320, 240},
        {1000, 700, 1000, 700, 819, 589, true, 639, 479},
        {1000, 700, 1000, 700, 179, 300, false, 0, 0},  // left bar
        {1000, 700, 1000, 700, 820, 300, false, 0, 0},  // right bar
        {1000, 700, 1000, 700, 500, 109, false, 0, 0},  // top bar
        {1000, 700, 1000, 700, 500, 590, false, 0, 0},  // bottom bar
        {1280, 960, 1280, 960, 1, 1, true, 0, 0},
        {1280, 960, 1280, 960, 2, 3, true, 1, 1},
        {1280, 960, 1280, 960, 1279, 959, true, 639, 479},
        {1920, 1080, 1920, 1080, 320, 60, true, 0, 0},
        {1920, 1080, 1920, 1080, 960, 540, true, 320, 240},
        {1920, 1080, 1920, 1080, 1599, 1019, true, 639, 479},
        {1920, 1080, 1920, 1080, 319, 500, false, 0, 0},
        {1920, 1080, 1920, 1080, 1600, 500, false, 0, 0},
        {3840, 2160, 3840, 2160, 640, 120, true, 0, 0},
        {3840, 2160, 3840, 2160, 643, 123, true, 0, 0},
        {3840, 2160, 3840, 2160, 644, 124, true, 1, 1},
        {3840, 2160, 3840, 2160, 3199, 2039, true, 639, 479},
        {3840, 2160, 3840, 2160, 3200, 2039, false, 0, 0},
        {3840, 2160, 3840, 2160, 1000, 119, false, 0, 0},
        {320, 240, 320, 240, 0, 0, true, 0, 0},
        {320, 240, 320, 240, 1, 1, true, 2, 2},
        {320, 240, 320, 240, 160, 120, true, 320, 240},
        {320, 240, 320, 240, 319, 239, true, 638, 478},
        // HiDPI: a 640 × 480 window of 1280 × 960 pixels shows the field at 2x, points map 1:1.
        {640, 480, 1280, 960, 10, 20, true, 10, 20},
        {640, 480, 1280, 960, 639, 479, true, 639, 479},
        // HiDPI with bars: 1000 × 700 units of 2000 × 1400 pixels, the picture 1280 × 960 at (360, 220).
        {1000, 700, 2000, 1400, 180, 110, true, 0, 0},
        {1000, 700, 2000, 1400, 179, 300, false, 0, 0},
        {1000, 700, 2000, 1400, 819, 589, true, 639, 479},
    };
    for (const Case& c : cases) {
        int fx = -7, fy = -7;
        const bool inside = windowtofield(c.px, c.py, c.winw, c.winh, c.areaw, c.areah, fw, fh, fx, fy);
        EXPECT_EQ(inside, c.inside) << c.winw << "x" << c.winh << " (" << c.px << "," << c.py << ")";
        if (inside && c.inside) {
            EXPECT_EQ(fx, c.fx) << c.winw << "x" << c.winh << " (" << c.px << "," << c.py << ")";
            EXPECT_EQ(fy, c.fy) << c.winw << "x" << c.winh << " (" << c.px << "," << c.py << ")";
        }
        if (!inside) {
            EXPECT_EQ(fx, -7);  // untouched: the caller keeps the last position
            EXPECT_EQ(fy, -7);
        }
    }
}

TEST(Viewport, DefaultScaleFollowsTheUsableDisplaySize)
{
    struct Case {
        int w, h, scale;
    } cases[] = {
        {1920, 1080, 1}, {1920, 1050, 1},  // a panel takes some lines
        {2560, 1440, 1}, {2560, 1410, 1}, {1024, 768, 1}, {800, 600, 1}, {1280, 1024, 1},
        {3840, 2160, 2}, {3840, 2110, 2},  {3440, 1440, 1},  // ultra-wide: the lines decide
        {5120, 2880, 3}, {7680, 4320, 4},
        {2160, 3840, 1},  // portrait: the width decides
        {3000, 1620, 1}, {3000, 1621, 2},  // halves round down
        {1300, 2160, 1},  // 2x would not fit the width
        {600, 400, 1},    // smaller than the field: never below 1
    };
    for (const Case& c : cases)
        EXPECT_EQ(defaultscale(c.w, c.h, fw, fh), c.scale) << c.w << "x" << c.h;
}

TEST(Viewport, StartSizeNeverExceedsTheUsableArea)
{
    struct Case {
        int scale, w, h;
        Size size;
    } cases[] = {
        {0, 3840, 2160, {1280, 960}},
        {0, 1920, 1080, {640, 480}},
        {3, 1920, 1080, {1280, 960}},  // 3x would not fit: the largest that does
        {8, 3840, 2160, {2560, 1920}},
        {1, 3840, 2160, {640, 480}},
        {1, 600, 400, {533, 400}},  // not even 1x fits: the field's shape, shrunk
        {0, 0, 0, {640, 480}},      // display size unknown
        {2, 0, 0, {1280, 960}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(startsize(c.scale, c.w, c.h, fw, fh), c.size) << c.scale << " on " << c.w << "x" << c.h;
}

TEST(Viewport, AKeptWindowSizeOpensAsItWasNoLargerThanTheScreen)
{
    struct Case {
        int w, h, usablew, usableh;
        Size size;
    } cases[] = {
        {1000, 700, 1920, 1050, {1000, 700}},
        {300, 200, 1920, 1050, {300, 200}},       // smaller than the field: as it was
        {2560, 1440, 1920, 1050, {1920, 1050}},  // a larger screen's: each side fits
        {1000, 700, 0, 0, {1000, 700}},          // an unknown area
    };
    for (const Case& c : cases)
        EXPECT_EQ(keptsize(c.w, c.h, c.usablew, c.usableh), c.size) << c.w << "x" << c.h;
}
