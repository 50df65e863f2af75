// The built-in artwork, decoded through the game's own loader: sizes, formats
// and the shapes and colours that the play rules and the title screen rely on.
#include "platform/builtin.h"
#include "platform/png.h"
#include "shell/artwork.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <ostream>
#include <string>

namespace {

struct Rgba {
    int r, g, b, a;
};

// One built-in image, looked up and decoded once, with its file record and its pixels kept side by
// side. The constructor reports problems through ADD_FAILURE, which doesn't stop a test, so a test
// has to assert ok() before it reads pixels.
class Art {
public:
    explicit Art(const std::string& name)
    {
        // The lookup below finds artwork by name, so registration comes first. Doing it here means
        // no test depends on another one having run before it.
        registerartwork();
        const platform::BuiltinFile* f = platform::findbuiltin(name);
        if (!f) {
            ADD_FAILURE() << name << " is not built in";
            return;
        }
        // Set before decoding, so a non-null file doesn't prove that the pixels are there. That is
        // why ok() also looks at the width and height.
        file = f;
        std::string error;
        if (!platform::decodepng(f->data, f->size, px, error))
            ADD_FAILURE() << name << ": " << error;
    }

    int w() const { return px.width; }
    int h() const { return px.height; }
    bool ok() const { return file && px.width > 0 && px.height > 0; }

    Rgba at(int x, int y) const
    {
        // Rows run from the top with four bytes a pixel and no bounds check. In a 64 pixel wide
        // image, (3, 2) starts at byte (2 * 64 + 3) * 4 = 524.
        const unsigned char* p = &px.rgba[(std::size_t(y) * std::size_t(px.width) + std::size_t(x)) * 4];
        return {p[0], p[1], p[2], p[3]};
    }
    int alpha(int x, int y) const { return at(x, y).a; }

    // Distance of a pixel's centre from the image centre.
    double radius(int x, int y) const { return std::hypot(x + 0.5 - w() / 2.0, y + 0.5 - h() / 2.0); }

    // Mean alpha of the pixels whose centres lie within half a pixel of radius r.
    double alphaat(double r) const
    {
        // Averages a ring one pixel thick, which evens out the stepping of single pixels on a
        // circle. In an image of even size the four middle pixels have their centres 0.71 from the
        // image centre, so r = 0.5 averages just those four.
        double sum = 0;
        int n = 0;
        for (int y = 0; y < h(); ++y)
            for (int x = 0; x < w(); ++x)
                if (std::fabs(radius(x, y) - r) <= 0.5) {
                    sum += alpha(x, y);
                    ++n;
                }
        // A ring that catches no pixel gives -1, which can't be mistaken for a real alpha. Radius
        // 100 in a 128 pixel image does this, as the corner centres are about 89.8 out.
        return n ? sum / n : -1;
    }

    const platform::BuiltinFile* file = nullptr;
    platform::Pixels px;
};

// Big-endian 32-bit value from the PNG header.
unsigned be32(const unsigned char* p) { return unsigned(p[0]) << 24 | unsigned(p[1]) << 16 | unsigned(p[2]) << 8 | p[3]; }

struct SizeCase {
    const char* name;
    int w, h;
};

// GoogleTest finds this overload through the parameter's namespace and uses it to show a failing
// case by name rather than as raw bytes.
void PrintTo(const SizeCase& c, std::ostream* os) { *os << c.name; }

class ArtworkFormat : public ::testing::TestWithParam<SizeCase> {};

TEST_P(ArtworkFormat, IsEightBitRgbaOfItsSize)
{
    const SizeCase& c = GetParam();
    Art art(c.name);
    ASSERT_TRUE(art.ok());
    // The file itself: 8 bits per channel, colour type 6 (RGBA), not interlaced.
    ASSERT_GE(art.file->size, 33u);
    // A PNG opens with an 8-byte signature, then the IHDR chunk: 4 bytes of length, the type at
    // 12, 13 bytes of data from 16 and a 4-byte checksum. That makes 33 bytes, so the size check
    // above covers the fixed offsets read here.
    const unsigned char* d = art.file->data;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(d + 12), 4), "IHDR");
    EXPECT_EQ(be32(d + 16), unsigned(c.w));
    EXPECT_EQ(be32(d + 20), unsigned(c.h));
    EXPECT_EQ(d[24], 8) << "bit depth";
    EXPECT_EQ(d[25], 6) << "colour type";
    EXPECT_EQ(d[28], 0) << "interlace";
    EXPECT_EQ(art.w(), c.w);
    EXPECT_EQ(art.h(), c.h);
    EXPECT_EQ(art.px.rgba.size(), std::size_t(c.w) * std::size_t(c.h) * 4);
}

// The last argument names each case after the file without its extension, "back1.png" giving
// back1, because GoogleTest doesn't accept a dot in a test name. Two files that differ only in
// extension would clash.
INSTANTIATE_TEST_SUITE_P(Builtin, ArtworkFormat,
                         ::testing::Values(SizeCase{"back1.png", 320, 240}, SizeCase{"bomb.png", 128, 128},
                                           SizeCase{"collector.png", 64, 64}, SizeCase{"shine.png", 128, 128},
                                           SizeCase{"smallglow.png", 32, 32}, SizeCase{"good.png", 64, 64},
                                           SizeCase{"bad.png", 64, 64}, SizeCase{"equal.png", 18, 18}),
                         [](const auto& info) { return std::string(info.param.name).substr(0, std::string(info.param.name).find('.')); });

TEST(Artwork, UnknownNameIsNotBuiltIn)
{
    registerartwork();
    EXPECT_EQ(platform::findbuiltin("back2.png"), nullptr);
    // Differs from a real name only in its capital, so this pins the lookup as case-sensitive.
    EXPECT_EQ(platform::findbuiltin("Bomb.png"), nullptr);
}

TEST(Artwork, BackgroundIsOpaqueAndMutedGreyTeal)
{
    Art art("back1.png");
    ASSERT_TRUE(art.ok());
    double sum[3] = {0, 0, 0};
    int lo = 255, hi = 0;
    for (int y = 0; y < art.h(); ++y)
        for (int x = 0; x < art.w(); ++x) {
            Rgba p = art.at(x, y);
            // An assertion rather than an expectation, so one bad pixel ends the test instead of
            // filling the log with up to 76800 failures.
            ASSERT_EQ(p.a, 255) << "at " << x << "," << y;
            sum[0] += p.r;
            sum[1] += p.g;
            sum[2] += p.b;
            // Green alone stands for brightness when the spread between the darkest and lightest
            // pixel is measured.
            lo = std::min(lo, p.g);
            hi = std::max(hi, p.g);
        }
    double n = double(art.w() * art.h());
    EXPECT_NEAR(sum[0] / n, 97, 3);
    EXPECT_NEAR(sum[1] / n, 118, 3);
    EXPECT_NEAR(sum[2] / n, 118, 3);
    // A texture, not a flat fill, yet calm enough for white text on top.
    EXPECT_GT(hi - lo, 12);
    // Together with the check above, the green spread has to lie between 13 and 89 levels.
    EXPECT_LT(hi - lo, 90);
}

TEST(Artwork, BombBallHasRadius56AndAFuseAtTheUpperRight)
{
    Art art("bomb.png");
    ASSERT_TRUE(art.ok());
    // The corner box where the fuse may leave the ball: columns from 84 rightwards, rows 0 to 38.
    // Pixels in it are exempt from the rule that the outside is clear.
    auto infuse = [](int x, int y) { return x >= 84 && y <= 38; };
    int fusepixels = 0;
    for (int y = 0; y < art.h(); ++y)
        for (int x = 0; x < art.w(); ++x) {
            double r = art.radius(x, y);
            Rgba p = art.at(x, y);
            // Radii between 54 and 58 are left unchecked here, since the soft edge of a ball of
            // radius 56 falls there.
            if (r <= 54) {
                ASSERT_EQ(p.a, 255) << "inside the ball at " << x << "," << y;
            } else if (r >= 58 && !infuse(x, y)) {
                ASSERT_LE(p.a, 2) << "outside the ball at " << x << "," << y;
            }
            // Counts fuse pixels that are both nearly opaque and light. Starting at radius 58
            // keeps the ball's own rim out of the count.
            if (r >= 58 && infuse(x, y) && p.a > 200 && p.g > 150)
                ++fusepixels;
            // Grey everywhere, so the game's red tint reads as red.
            if (p.a > 0) {
                // Red and blue are each held to green, so they can differ from one another by 4 at
                // most. Fully transparent pixels are skipped, as their colour isn't seen.
                ASSERT_LE(std::abs(p.r - p.g), 2) << x << "," << y;
                ASSERT_LE(std::abs(p.g - p.b), 2) << x << "," << y;
            }
        }
    EXPECT_GT(fusepixels, 20) << "a light fuse beyond the rim";
    // The ball spans pixels 8 to 119 both ways: mostly covered there, mostly
    // clear one pixel further out.
    for (auto [x, y] : {std::pair{8, 63}, {119, 64}, {63, 119}, {64, 8}})
        EXPECT_GE(art.alpha(x, y), 160) << x << "," << y;
    // With the centre at 64 and a radius of 56 the edges lie at 8 and 120. Pixel 119 covers 119 to
    // 120 and is the last one inside, while 120 and 7 are the first outside. The limits of 160 and
    // 96 leave room for a soft edge.
    for (auto [x, y] : {std::pair{7, 63}, {120, 64}, {63, 120}, {64, 7}})
        EXPECT_LE(art.alpha(x, y), 96) << x << "," << y;
    // The dark body, away from the highlight.
    double sum = 0;
    int n = 0;
    // A block of 24 by 16 pixels just below the centre. Its farthest pixel centre is about 34 from
    // the middle, well inside the ball.
    for (int y = 76; y < 92; ++y)
        for (int x = 60; x < 84; ++x) {
            sum += art.at(x, y).g;
            ++n;
        }
    EXPECT_NEAR(sum / n, 46, 4);
}

TEST(Artwork, CollectorIsAGreenDiamondWithABrownDisc)
{
    Art art("collector.png");
    ASSERT_TRUE(art.ok());
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            // The sum of the two axis distances is constant along a diamond's edge, so one number
            // tells inside from outside. The tip pixel (32, 3) gives 0.5 + 28.5 = 29, in the soft
            // band from 28 to 32 that this loop leaves alone, which is why the tips are probed
            // separately below.
            double l1 = std::fabs(x + 0.5 - 32) + std::fabs(y + 0.5 - 32);
            if (l1 <= 28) {
                ASSERT_EQ(art.alpha(x, y), 255) << "inside at " << x << "," << y;
            } else if (l1 >= 32) {
                ASSERT_EQ(art.alpha(x, y), 0) << "outside at " << x << "," << y;
            }
        }
    // Tips reach about 30 pixels out along both axes.
    for (auto [x, y] : {std::pair{32, 3}, {60, 31}, {31, 60}, {3, 32}})
        EXPECT_GE(art.alpha(x, y), 200) << x << "," << y;
    for (auto [x, y] : {std::pair{0, 0}, {63, 0}, {0, 63}, {63, 63}, {10, 10}, {53, 53}})
        EXPECT_EQ(art.alpha(x, y), 0) << x << "," << y;
    // Green toward the tips, orange-brown disc between the arms of the X.
    for (auto [x, y] : {std::pair{31, 7}, {56, 32}, {32, 56}, {7, 31}}) {
        Rgba p = art.at(x, y);
        // The margins ask for a clearly green hue while leaving the exact shade free.
        EXPECT_GT(p.g, p.r + 20) << x << "," << y;
        EXPECT_GT(p.g, p.b + 40) << x << "," << y;
    }
    for (auto [x, y] : {std::pair{31, 21}, {42, 31}}) {
        Rgba p = art.at(x, y);
        EXPECT_NEAR(p.r, 174, 30) << x << "," << y;
        EXPECT_NEAR(p.g, 130, 30) << x << "," << y;
        EXPECT_NEAR(p.b, 67, 30) << x << "," << y;
    }
    // The X is darker than the disc around it.
    EXPECT_LT(art.at(40, 40).r, art.at(42, 31).r - 30);
    // (23, 40) mirrors (40, 40) across the middle, since 63 - 40 = 23, so the two checks sample
    // both strokes of the X.
    EXPECT_LT(art.at(23, 40).r, art.at(31, 21).r - 30);
}

TEST(Artwork, GlowsFacesAndSignAreWhiteEverywhere)
{
    for (const char* name : {"shine.png", "smallglow.png", "good.png", "bad.png", "equal.png"}) {
        Art art(name);
        ASSERT_TRUE(art.ok()) << name;
        int visible = 0;
        for (int y = 0; y < art.h(); ++y)
            for (int x = 0; x < art.w(); ++x) {
                Rgba p = art.at(x, y);
                // Transparent pixels must be white too. When an image with separate alpha is
                // scaled with smoothing, hidden colour can bleed into visible neighbours and leave
                // a dark fringe.
                ASSERT_TRUE(p.r == 255 && p.g == 255 && p.b == 255) << name << " at " << x << "," << y;
                // Adds 1 for a pixel with some alpha. Without this count a fully transparent white
                // image would pass.
                visible += p.a > 0;
            }
        EXPECT_GT(visible, 0) << name;
    }
}

struct RingCase {
    const char* name;
    double radius;
    double lo, hi;  // mean alpha at that radius
};

void PrintTo(const RingCase& c, std::ostream* os) { *os << c.name << " at radius " << c.radius; }

class RadialProfile : public ::testing::TestWithParam<RingCase> {};

TEST_P(RadialProfile, AlphaAtRadius)
{
    const RingCase& c = GetParam();
    Art art(c.name);
    ASSERT_TRUE(art.ok());
    // An empty ring would give -1 here and fail the lower bound, as no case has a lower limit
    // below 0.
    double a = art.alphaat(c.radius);
    EXPECT_GE(a, c.lo) << c.name << " r " << c.radius;
    EXPECT_LE(a, c.hi) << c.name << " r " << c.radius;
}

INSTANTIATE_TEST_SUITE_P(Builtin, RadialProfile,
                         ::testing::Values(RingCase{"shine.png", 1, 0, 40}, RingCase{"shine.png", 15, 0, 40},
                                           RingCase{"shine.png", 45, 106, 126}, RingCase{"shine.png", 55, 15, 90},
                                           RingCase{"shine.png", 62, 0, 1}, RingCase{"smallglow.png", 1, 250, 255},
                                           RingCase{"smallglow.png", 3.5, 245, 255},
                                           RingCase{"smallglow.png", 9, 108, 148},
                                           RingCase{"smallglow.png", 15, 0, 12}),
                         [](const auto& info) {
                             std::string n = info.param.name;
                             // Radius times ten keeps the dot out of the name and separates cases
                             // of the same image: 3.5 becomes smallglow_r35 and 9 becomes
                             // smallglow_r90.
                             return n.substr(0, n.find('.')) + "_r" + std::to_string(int(info.param.radius * 10));
                         });

TEST(Artwork, ShinePeaksNear45AndGlowEndsBy16)
{
    Art shine("shine.png"), glow("smallglow.png");
    ASSERT_TRUE(shine.ok() && glow.ok());
    // The scan goes out in half-pixel steps, and because a new best must be strictly greater, the
    // innermost radius wins a tie.
    double best = 0, bestr = 0;
    for (double r = 0.5; r < 64; r += 0.5)
        if (double a = shine.alphaat(r); a > best) {
            best = a;
            bestr = r;
        }
    EXPECT_NEAR(bestr, 45, 3);
    EXPECT_NEAR(best, 116, 8);
    // Nothing left beyond the rim, so neither shows its square at any scale.
    for (auto [art, from] : {std::pair{&shine, 63.0}, {&glow, 16.0}})
        for (int y = 0; y < art->h(); ++y)
            for (int x = 0; x < art->w(); ++x)
                if (art->radius(x, y) >= from) {
                    // For the 32 pixel glow, radius 16 is half the width, so this reaches the
                    // corners but not the middle of a side, where the outermost centres are about
                    // 15.5 out.
                    ASSERT_EQ(art->alpha(x, y), 0) << art->w() << " px image at " << x << "," << y;
                }
}

// Which symmetries an image has to show. Transpose swaps x and y and therefore needs a square
// image, or the swapped read would leave the pixels.
struct SymmetryCase {
    const char* name;
    bool mirrorx, mirrory, transpose;
};

void PrintTo(const SymmetryCase& c, std::ostream* os) { *os << c.name; }

class Symmetry : public ::testing::TestWithParam<SymmetryCase> {};

TEST_P(Symmetry, AlphaIsSymmetricAboutTheCentre)
{
    const SymmetryCase& c = GetParam();
    Art art(c.name);
    ASSERT_TRUE(art.ok());
    int w = art.w(), h = art.h();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            int a = art.alpha(x, y);
            if (c.mirrorx) {
                // Column x pairs with w - 1 - x, so 0 goes with 63 in a 64 pixel image. One level
                // of difference is allowed for rounding.
                ASSERT_NEAR(art.alpha(w - 1 - x, y), a, 1) << c.name << " mirrored across at " << x << "," << y;
            }
            if (c.mirrory) {
                ASSERT_NEAR(art.alpha(x, h - 1 - y), a, 1) << c.name << " mirrored down at " << x << "," << y;
            }
            if (c.transpose) {
                ASSERT_NEAR(art.alpha(y, x), a, 1) << c.name << " turned at " << x << "," << y;
            }
        }
}

// The equal sign mirrors both ways, but its bars lie flat, so it can't be transposed. The faces
// have their mouth below the eyes and mirror left to right only.
INSTANTIATE_TEST_SUITE_P(Builtin, Symmetry,
                         ::testing::Values(SymmetryCase{"shine.png", true, true, true},
                                           SymmetryCase{"smallglow.png", true, true, true},
                                           SymmetryCase{"collector.png", true, true, true},
                                           SymmetryCase{"equal.png", true, true, false},
                                           SymmetryCase{"good.png", true, false, false},
                                           SymmetryCase{"bad.png", true, false, false}),
                         [](const auto& info) { return std::string(info.param.name).substr(0, std::string(info.param.name).find('.')); });

// Horizontal extent of the pixels at least half covered on row y, or {-1, -1}.
std::pair<int, int> span(const Art& art, int y)
{
    // Records just the outermost covered columns, so gaps between them don't show. Both values are
    // -1 or neither is.
    int first = -1, last = -1;
    for (int x = 0; x < art.w(); ++x)
        if (art.alpha(x, y) >= 128) {
            if (first < 0)
                first = x;
            last = x;
        }
    return {first, last};
}

// Both faces go through the same eye and mouth checks, then the mouths are compared. Flipping rows
// 34 to 49 maps row y to 83 - y, so 34 meets 49 and 35 meets 48.
TEST(Artwork, FacesShareEyesAndFlipTheMouth)
{
    Art good("good.png"), bad("bad.png");
    ASSERT_TRUE(good.ok() && bad.ok());
    for (const Art* face : {&good, &bad}) {
        // Eyes of about 8 pixels around (16, 19) and (48, 19), nothing between.
        for (auto [x, y] : {std::pair{15, 18}, {16, 19}, {47, 18}, {48, 19}, {13, 18}, {50, 19}, {16, 16}, {47, 21}})
            EXPECT_GE(face->alpha(x, y), 200) << x << "," << y;
        for (auto [x, y] : {std::pair{32, 19}, {16, 25}, {16, 13}, {10, 19}, {22, 19}})
            EXPECT_EQ(face->alpha(x, y), 0) << x << "," << y;
        // The mouth fills rows 34 to 49 and columns 8 to 55, nothing above or below.
        int top = 64, bottom = -1, left = 64, right = -1;
        // Starts below the eyes, so they can't widen the box. If no row is covered, the starting
        // values 64 and -1 remain and fail the checks that follow.
        for (int y = 26; y < 64; ++y)
            if (auto [a, b] = span(*face, y); a >= 0) {
                top = std::min(top, y);
                bottom = std::max(bottom, y);
                left = std::min(left, a);
                right = std::max(right, b);
            }
        EXPECT_NEAR(top, 34, 1);
        EXPECT_NEAR(bottom, 49, 1);
        EXPECT_NEAR(left, 8, 1);
        EXPECT_NEAR(right, 55, 1);
    }
    // The smile is flat on top, so wide at its first row and narrow at its last.
    auto [gtl, gtr] = span(good, 35);
    // Rows 35 and 48 sit one row in from the mouth's ends, away from the soft edge rows.
    auto [gbl, gbr] = span(good, 48);
    EXPECT_GE(gtr - gtl, 40);
    EXPECT_LE(gbr - gbl, 30);
    // The frown is the same mouth upside down.
    for (int y = 34; y <= 49; ++y)
        for (int x = 0; x < 64; ++x)
            ASSERT_NEAR(bad.alpha(x, y), good.alpha(x, 83 - y), 2) << x << "," << y;
}

TEST(Artwork, EqualSignHasTwoRoundedBars)
{
    Art art("equal.png");
    ASSERT_TRUE(art.ok());
    // Down the middle column: one bar of 5 or 6 rows in each half, a gap between.
    int upper = 0, lower = 0;
    // Rows 0 to 8 count for the upper bar and 9 to 17 for the lower one.
    for (int y = 0; y < 18; ++y)
        if (art.alpha(9, y) >= 128)
            ++(y < 9 ? upper : lower);
    EXPECT_GE(upper, 5);
    EXPECT_LE(upper, 6);
    EXPECT_GE(lower, 5);
    EXPECT_LE(lower, 6);
    EXPECT_LT(art.alpha(9, 8), 40);
    EXPECT_LT(art.alpha(9, 9), 40);
    // Each bar is about 14 pixels long, with rounded ends.
    for (int y : {4, 13}) {
        // Rows 4 and 13 mirror each other in 18 rows, as 17 - 4 = 13. Both ends are inclusive,
        // hence the + 1 in the length.
        auto [a, b] = span(art, y);
        EXPECT_NEAR(b - a + 1, 14, 1) << "row " << y;
    }
    int top = -1;
    // Stops at the first row that is at least half covered, the top edge of the upper bar.
    for (int y = 0; y < 9 && top < 0; ++y)
        if (art.alpha(9, y) >= 128)
            top = y;
    ASSERT_GE(top, 0);
    // A bar 14 long centred in 18 columns starts at column 2, so this is its corner pixel, which a
    // square end would fill.
    EXPECT_LT(art.alpha(2, top), 128) << "rounded, not square, ends";
}

}  // namespace
