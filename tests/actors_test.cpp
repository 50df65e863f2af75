// The play actors' rules: the follower and orbit point, the bomb, the collector, the gains.
#include <gtest/gtest.h>

#include <random>

#include "actors/actors.h"
#include "fixture.h"

using namespace platform;

namespace {
int waitinggains(Game& g)
{
    int n = 0;
    g.gainlist.each([&](gain& G) { n += G.gone == 0; });
    return n;
}

gain& addgain(Game& g, int level, float x, float y, int gone = 0)
{
    gain& G = g.gainlist.add();
    G.level = level;
    G.x = x;
    G.y = y;
    G.gone = gone;
    if (gone == 0)
        ++g.gaincount;
    return G;
}

const HeadlessBackend::Draw* lastdraw(const HeadlessBackend& hb, const std::string& what)
{
    for (auto it = hb.drawn.rbegin(); it != hb.drawn.rend(); ++it)
        if (it->what == what)
            return &*it;
    return nullptr;
}
} // namespace

// ---------------------------------------------------------------- follower and orbit point

using Follower = GameFixture;

TEST_F(Follower, MovesTowardThePointerByTheWeightedAverage)
{
    struct Case {
        int fx, fy, mx, my, nx, ny;
    } cases[] = {
        {200, 200, 200, 200, 200, 200},  // on the pointer: d is 0 and it stays
        {199, 200, 200, 200, 199, 200},  // one left: x − 1/9 truncates to x − 1, it stays left
        {201, 200, 200, 200, 200, 200},  // one right: lands on the pointer
        {200, 199, 200, 200, 200, 199},  // one above: stays above
        {100, 300, 500, 300, 107, 300},  // 400 away: 7.84 truncated
        {0, 0, 1, 0, 0, 0},
    };
    for (const Case& c : cases) {
        g.followx = c.fx;
        g.followy = c.fy;
        input(c.mx, c.my);
        updatefollower(g);
        EXPECT_EQ(g.followx, c.nx) << c.fx << "," << c.fy << " → " << c.mx;
        EXPECT_EQ(g.followy, c.ny) << c.fx << "," << c.fy << " → " << c.my;
    }
}

TEST_F(Follower, OrbitPointUsesTheNewFollowerAndTheOldAngleAndTruncatesTowardZero)
{
    g.followx = g.followy = 320;
    input(320, 320);
    g.orbitang = 0;
    g.orbitrad = 120;
    updatefollower(g);
    EXPECT_EQ(g.orbitx, 440);
    EXPECT_EQ(g.orbity, 320);
    EXPECT_FLOAT_EQ(g.orbitang, 1.49f);

    g.followx = g.followy = 0;  // near the corner the point leaves the window
    input(0, 0);
    g.orbitang = 180;
    g.orbitrad = 0.7f;
    updatefollower(g);
    EXPECT_EQ(g.orbitx, 0);  // −0.7 truncates to 0, not −1
    g.orbitang = 270;
    g.orbitrad = 100;
    updatefollower(g);
    EXPECT_EQ(g.orbity, -100);
}

TEST_F(Follower, RadiusShrinksFor422FramesThenSwingsIn846FrameCycles)
{
    input(300, 300);
    g.followx = g.followy = 300;
    float lowest = 1000, highest = 0;
    int firstturn = 0, turns = 0, lastturn = 0, cycle = 0;
    int grow = g.orbitgrow;
    for (int frame = 1; frame <= 422 + 846 * 2; ++frame) {
        updatefollower(g);
        lowest = std::min(lowest, g.orbitrad);
        if (frame > 422)
            highest = std::max(highest, g.orbitrad);
        if (g.orbitgrow != grow) {
            grow = g.orbitgrow;
            if (!firstturn)
                firstturn = frame;
            if (++turns == 3)
                cycle = frame - lastturn;
            if (turns == 1 || turns == 3)
                lastturn = frame;
        }
    }
    EXPECT_EQ(firstturn, 422);
    EXPECT_NEAR(lowest, 68.937, 0.001);
    EXPECT_NEAR(highest, 120.121, 0.001);
    EXPECT_EQ(cycle, 846);
    EXPECT_GT(g.orbitang, 360.0f);  // never wrapped
}

// Every orbit point the follower step makes is one the check of a recording's start takes for
// one, from the first step of a run (the angle a whole number, the radius at its start) to angles
// near where the step stops moving them; a point or angle a step cannot make is not.
TEST_F(Follower, EveryOrbitPointTheStepMakesIsOneItCanMake)
{
    std::mt19937 rng(35);
    const float starts[] = {0, 1, 359, 1e6f, 16777000, 33554000};
    for (float start : starts) {
        g.orbitang = start;
        g.orbitrad = 120;
        g.orbitgrow = 0;
        g.followx = g.followy = 0;
        for (int step = 0; step < 3000; ++step) {
            input(int(rng() % 800) - 80, int(rng() % 640) - 80);
            updatefollower(g);
            if (g.orbitang >= orbitanglelimit) {  // the step no longer moves it: no game starts so
                EXPECT_FALSE(orbitpointcanbe(g.followx, g.followy, g.orbitx, g.orbity, g.orbitang, g.orbitrad, g.orbitgrow));
                break;
            }
            ASSERT_TRUE(orbitpointcanbe(g.followx, g.followy, g.orbitx, g.orbity, g.orbitang, g.orbitrad, g.orbitgrow))
                << "from " << start << ", step " << step + 1 << ": angle " << g.orbitang << ", point " << g.orbitx
                << "," << g.orbity << ", follower " << g.followx << "," << g.followy;
        }
        EXPECT_FALSE(orbitpointcanbe(g.followx, g.followy, g.orbitx + 1, g.orbity, g.orbitang, g.orbitrad, g.orbitgrow) &&
                     orbitpointcanbe(g.followx, g.followy, g.orbitx, g.orbity - 2, g.orbitang, g.orbitrad, g.orbitgrow))
            << "from " << start;
    }
    // Forged: the point far from the follower, an angle the step never reaches or no longer moves.
    EXPECT_FALSE(orbitpointcanbe(1 << 24, -(1 << 24), 0, 0, 2.98f, 120, 0));
    EXPECT_FALSE(orbitpointcanbe(0, 0, 120, 0, 1.0f, 120, 0));  // below one step
}

// ---------------------------------------------------------------- bomb

struct Bomb : GameFixture {
    void SetUp() override
    {
        GameFixture::SetUp();
        g.bombx = g.bomby = 300;
        g.playerx = 320;
        g.playery = 440;  // well clear of the bomb: no contact
        input(600, 450);  // the pointer far from the bomb
    }
};

TEST_F(Bomb, PullsTowardOrbitPointThenCollectorByStage)
{
    struct Case {
        int stage;
        float k1, k2;
    } cases[] = {{0, 0.1512f, 0.3969f}, {120, 0.6336f, 1.2425f}};
    for (const Case& c : cases) {
        g.stage = c.stage;
        g.bombx = g.bomby = 300;
        g.orbitx = 500;  // both targets straight to the right
        g.orbity = 300;
        g.playerx = 590;
        g.playery = 300;
        g.fuse = 0;
        updatebomb(g);
        EXPECT_NEAR(g.bombx - 300, c.k1 + c.k2, 2e-4) << c.stage;
        EXPECT_NEAR(g.bomby, 300, 1e-4);
    }
    // On the orbit point atan2(0, 0) is 0: the bomb goes k1 toward −x first.
    g.stage = 0;
    g.bombx = g.bomby = 300;
    g.orbitx = g.orbity = 300;
    g.playerx = 300;
    g.playery = 440;
    updatebomb(g);
    EXPECT_NEAR(g.bombx, 300 - 0.1512, 1e-3);
    EXPECT_NEAR(g.bomby, 300 + 0.3969, 1e-3);
}

TEST_F(Bomb, FuseBurnsByStageAndThePointerWithin64Relights)
{
    struct Case {
        int stage, fuse, mx, my, expected;
    } cases[] = {
        {0, 0, 600, 450, 1},     {3, 10, 600, 450, 11},  {4, 10, 600, 450, 12},
        {120, 10, 600, 450, 41}, {0, 500, 364, 300, 501},  // exactly 64 away: not relit
        {0, 500, 363, 300, 1},   // just inside
        {0, 3314, 300, 300, 1},  // relit before the fuse-out test
    };
    // The relight distances need the bomb where the case puts it: no pull at stage 0 without speed.
    for (const Case& c : cases) {
        g.stage = c.stage;
        g.fuse = c.fuse;
        g.bombx = g.bomby = 300;
        g.gamespeed = 0;
        g.orbitx = g.orbity = 300;
        g.playerx = 300;
        g.playery = 440;
        input(c.mx, c.my);
        updatebomb(g);
        EXPECT_EQ(g.fuse, c.expected) << "stage " << c.stage << " fuse " << c.fuse << " pointer " << c.mx;
    }
}

TEST_F(Bomb, TintFallsWithTheFuseAndPulsesNearTheEnd)
{
    struct Case {
        int fuseafter;
        int g;
        float scale;
    } cases[] = {
        {1, 254, 1},    {13, 254, 1},   {14, 253, 1},   {3079, 18, 1},  {3080, 18, 1.4f},
        {3099, 16, 1.4f}, {3100, 16, 1}, {3290, 1, 1.4f},  {3299, 1, 1.4f}, {3300, 1, 1},
        {3303, 0, 1},   {3314, 0, 1},
    };
    for (const Case& c : cases) {
        g.bombx = g.bomby = 300;
        g.gamespeed = 0;
        g.orbitx = g.orbity = 300;
        g.stage = 0;
        g.fuse = c.fuseafter - 1;
        hb.drawn.clear();
        updatebomb(g);
        ASSERT_EQ(g.fuse, c.fuseafter);
        const auto* d = lastdraw(hb, "bomb.png");
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->st.r, 255);
        EXPECT_EQ(d->st.g, c.g) << c.fuseafter;
        EXPECT_EQ(d->st.b, d->st.g);
        EXPECT_FLOAT_EQ(d->st.sx, c.scale) << c.fuseafter;
        EXPECT_EQ(pf.drawstate().sx, 1);
        EXPECT_EQ(pf.drawstate().g, 255);
    }
}

// ---------------------------------------------------------------- collector

using Collector = GameFixture;

TEST_F(Collector, KeysMoveByGamespeedPerAxisAndTheMarginClamps)
{
    const float s = 1.89f;
    struct Case {
        float x, y;
        std::set<int> keys;
        float ex, ey;
    } cases[] = {
        {320, 240, {KEY_D, KEY_S}, 320 + s, 240 + s},
        {320, 240, {KEY_W, KEY_S}, 320, 240},
        {320, 240, {KEY_UP, KEY_DOWN}, 320, 240},
        {320, 240, {KEY_W, KEY_UP}, 320, 240 - s},  // one step, not two
        {320, 240, {KEY_LEFT}, 320 - s, 240},
        {48, 240, {KEY_A}, 48, 240},      // 46.11 clamped back
        {592, 432, {KEY_D, KEY_S}, 592, 432},
        {48, 48, {}, 48, 48},             // on the bound: unchanged
        {49, 49, {KEY_A, KEY_W}, 48, 48},
    };
    for (const Case& c : cases) {
        g.playerx = c.x;
        g.playery = c.y;
        input(0, 0, c.keys);
        updatecollector(g);
        pf.flip();  // one frame per case
        EXPECT_FLOAT_EQ(g.playerx, c.ex) << c.x << "," << c.y;
        EXPECT_FLOAT_EQ(g.playery, c.ey) << c.x << "," << c.y;
    }
}

TEST_F(Collector, TappedArrowCountsInItsFrameOnly)
{
    const float s = 1.89f;
    // Without W the tap of Up moves the diamond once, in the frame it arrived in.
    g.playerx = 320;
    g.playery = 240;
    hb.pushevent({InputEvent::KeyDown, KEY_UP});
    hb.pushevent({InputEvent::KeyUp, KEY_UP});
    updatecollector(g);
    pf.flip();
    EXPECT_FLOAT_EQ(g.playery, 240 - s);
    updatecollector(g);
    pf.flip();
    EXPECT_FLOAT_EQ(g.playery, 240 - s);

    // With W held the arrow is not asked about; its tap must not wait for W to be let go.
    g.playery = 240;
    input(0, 0, {KEY_W});
    hb.pushevent({InputEvent::KeyDown, KEY_UP});
    hb.pushevent({InputEvent::KeyUp, KEY_UP});
    float y = 240;
    for (int i = 0; i < 41; ++i) {  // the tap's frame and 40 more
        updatecollector(g);
        pf.flip();
        y = y - s;
    }
    EXPECT_FLOAT_EQ(g.playery, y);
    input(0, 0, {});  // W let go
    for (int i = 0; i < 3; ++i) {
        updatecollector(g);
        pf.flip();
    }
    EXPECT_FLOAT_EQ(g.playery, y);  // no step up
}

TEST_F(Collector, IsDrawnWhereItWasThenSpinsInSinglePrecision)
{
    g.playerx = 320;
    g.playery = 240;
    g.playerang = 10;
    input(0, 0, {KEY_D});
    updatecollector(g);
    const auto* d = lastdraw(hb, "collector.png");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->x, 320);  // this frame's move shows in the next frame
    EXPECT_EQ(d->st.rotation, 10);
    EXPECT_EQ(pf.drawstate().rotation, 0);
    EXPECT_EQ(g.playerang, 10.0f + 1.221f * 1.89f);
    for (int i = 0; i < 1000; ++i)
        updatecollector(g);
    EXPECT_GT(g.playerang, 2000.0f);  // never wrapped
}

// ---------------------------------------------------------------- gains

using Gains = GameFixture;

TEST_F(Gains, SpawnRangeIsADoubleDivisionByTheSingle34AndTheCapFallsByStage)
{
    struct Case {
        int stage, range;
        double cap;
    } cases[] = {{0, 4, 315},   {1, 4, 312.75}, {17, 8, 276.75}, {34, 13, 238.5},
                 {51, 18, 200.25}, {119, 38, 47.25}, {120, 39, 45}};
    for (const Case& c : cases) {
        EXPECT_EQ(spawnrange(c.stage), c.range) << c.stage;
        EXPECT_EQ(spawncap(c.stage), c.cap) << c.stage;
    }
}

TEST_F(Gains, SpawnDrawsEveryFrameAndStopsAtTheCap)
{
    g.stage = 0;
    g.gaincount = 314;
    int spawned = 0;
    for (int i = 0; i < 200 && spawned == 0; ++i) {
        spawngain(g);
        spawned = int(g.gainlist.size());
    }
    ASSERT_EQ(spawned, 1);
    EXPECT_EQ(g.gaincount, 315);
    g.gainlist.each([](gain& G) {
        EXPECT_GE(G.x, 90);
        EXPECT_LE(G.x, 550);
        EXPECT_GE(G.y, 56);
        EXPECT_LE(G.y, 424);
        EXPECT_EQ(G.gone, 0);
    });
    for (int i = 0; i < 500; ++i)
        spawngain(g);
    EXPECT_EQ(g.gainlist.size(), 1u);  // 315 waiting: no more

    g.stage = 120;
    g.gaincount = 44;
    for (int i = 0; i < 2000; ++i)
        spawngain(g);
    EXPECT_EQ(g.gaincount, 45);
}

TEST_F(Gains, SpawnedKindsFollowTheRerollShares)
{
    int kinds[5] = {};
    g.gaincount = -1000000;  // never capped
    for (int i = 0; i < 200000; ++i)
        spawngain(g);
    int total = 0;
    g.gainlist.each([&](gain& G) {
        ++kinds[G.level];
        ++total;
    });
    const double share[5] = {1569 / 3125.0, 944 / 3125.0, 444 / 3125.0, 144 / 3125.0, 24 / 3125.0};
    for (int k = 0; k < 5; ++k)
        EXPECT_NEAR(double(kinds[k]) / total, share[k], 0.01) << k;
}

TEST_F(Gains, PointerFarAwayLeavesAGainStillEvenUnderTheBomb)
{
    g.bombx = 300.4f;
    g.bomby = 200.7f;
    g.playerx = g.playery = 48;
    gain& G = addgain(g, 2, 310, 205);
    input(310 + 750, 205);  // exactly 750 away
    gain::update(g);
    EXPECT_EQ(G.x, 310);
    EXPECT_EQ(g.gainlist.size(), 1u);
    addgain(g, 1, 300.9f, 200.2f);  // on the bomb's whole pixel: removed
    gain::update(g);
    EXPECT_EQ(g.gainlist.size(), 1u);
    EXPECT_EQ(g.gaincount, 1);
}

TEST_F(Gains, PointerOnTheGainMovesItFullSpeedTowardOrbitAndAwayFromCollector)
{
    g.bombx = g.bomby = -1000;
    g.orbitx = 400;  // orbit point straight right, collector straight left
    g.orbity = 200;
    g.playerx = 250;
    g.playery = 200;
    gain& G = addgain(g, 0, 300, 200);
    input(300, 200);
    gain::update(g);
    const double s0 = double(2.221f * 1.89f);
    EXPECT_NEAR(G.x, 300 + 2 * s0, 1e-4);
    EXPECT_NEAR(G.y, 200, 1e-4);
    g.orbitx = int(G.x);  // orbit point exactly on the gain: atan2(0, 0) = 0 moves it +x
    g.orbity = int(G.y);
    G.x = float(g.orbitx);
    G.y = float(g.orbity);
    g.playerx = G.x;
    g.playery = G.y + 200;
    input(int(G.x) + 119, int(G.y));
    const float x0 = G.x;
    gain::update(g);
    EXPECT_GT(G.x, x0);
}

TEST_F(Gains, EdgeRemovalIsStrictAtTheSixtyPixelMargins)
{
    g.bombx = g.bomby = 5000;
    g.playerx = g.playery = 48;
    input(100000, 100000);  // the pointer out of reach: nothing drifts
    struct Case {
        float x, y;
        bool removed;
    } cases[] = {{-60, 200, false}, {-60.01f, 200, true}, {700, 200, false}, {700.01f, 200, true},
                 {300, -60, false}, {300, -60.5f, true},  {300, 540, false}, {300, 540.5f, true}};
    for (const Case& c : cases) {
        g.gainlist.clear();
        g.gaincount = 0;
        addgain(g, 0, c.x, c.y);
        gain::update(g);
        EXPECT_EQ(g.gainlist.size(), c.removed ? 0u : 1u) << c.x << "," << c.y;
        EXPECT_EQ(g.gaincount, waitinggains(g));
    }
}

TEST_F(Gains, CollectFadeAndRemoval)
{
    g.bombx = g.bomby = 5000;
    g.playerx = 300;
    g.playery = 200;
    input(100000, 100000);
    gain& G = addgain(g, 3, 341.9f, 200);  // within 42 of the collector
    addgain(g, 4, 342, 200);               // exactly 42: not collected
    gain::update(g);
    EXPECT_EQ(g.score, 15);
    EXPECT_EQ(G.gone, 1);
    EXPECT_EQ(g.gaincount, 1);
    EXPECT_EQ(lastdraw(hb, "shine.png"), nullptr);  // drawn in full this frame, no flash yet

    std::vector<float> scales, alphas;
    for (int k = 1; k <= 99; ++k) {
        hb.drawn.clear();
        gain::update(g);
        EXPECT_EQ(g.gaincount, waitinggains(g));
        const auto* flash = lastdraw(hb, "shine.png");
        ASSERT_NE(flash, nullptr) << k;
        scales.push_back(flash->st.sx);
        alphas.push_back(float(flash->st.alpha));
    }
    EXPECT_NEAR(scales.front(), 2 / 34.0, 1e-6);  // 0.0588
    EXPECT_NEAR(scales.back(), 100 / 34.0, 1e-5);  // 2.94
    EXPECT_EQ(alphas.front(), 249);               // 0.98
    EXPECT_EQ(alphas[97], 2);                     // F + 98, the last visible frame: 0.01
    EXPECT_EQ(alphas[98], 0);                     // F + 99
    EXPECT_EQ(g.gainlist.size(), 1u);            // removed in frame F + 99
    EXPECT_EQ(g.score, 15);
}

TEST_F(Gains, GreenPickupScoresNothingButStillFadesAndCounts)
{
    g.bombx = g.bomby = 5000;
    g.playerx = g.playery = 300;
    input(100000, 100000);
    gain& G = addgain(g, 0, 300, 300);
    gain::update(g);
    EXPECT_EQ(g.score, 0);
    EXPECT_EQ(G.gone, 1);
    EXPECT_EQ(g.gaincount, 0);
}

TEST_F(Gains, BombDestroysWaitingAndFadingGainsAndCountsOnce)
{
    g.bombx = g.bomby = 300;
    g.playerx = 48;
    g.playery = 432;
    g.orbitx = g.orbity = 300;
    input(300, 330);
    addgain(g, 1, 300, 330);      // waiting, 30 from the bomb
    addgain(g, 2, 300, 270, 50);  // fading
    gain::update(g);
    EXPECT_EQ(g.gainlist.size(), 0u);
    EXPECT_EQ(g.gaincount, 0);

    // Destroyed in the same frame as it comes within 42 of the collector: still collected, once.
    g.playerx = 300;
    g.playery = 340;
    addgain(g, 4, 300, 330);
    gain::update(g);
    EXPECT_EQ(g.score, 20);
    EXPECT_EQ(g.gaincount, 0);
    EXPECT_EQ(g.gainlist.size(), 0u);
}

TEST_F(Gains, StackedGreenGainsFlashOnceAndLeaveOneAfterTheOther)
{
    g.bombx = g.bomby = 5000;
    g.playerx = g.playery = 300;
    input(100000, 100000);
    gain& A = addgain(g, 0, 310, 300);
    gain& B = addgain(g, 0, 310, 300);
    gain::update(g);  // frame F: both collected
    EXPECT_EQ(g.gaincount, 0);
    for (int k = 1; k <= 98; ++k) {
        hb.drawn.clear();
        gain::update(g);
        int flashes = 0;
        for (const auto& d : hb.drawn)
            flashes += d.what == "shine.png";
        ASSERT_EQ(flashes, 1) << k;
        const auto* body = lastdraw(hb, "smallglow.png");  // B, the later copy: full opacity
        ASSERT_NE(body, nullptr);
        EXPECT_EQ(body->st.alpha, 255);
    }
    gain::update(g);  // F + 99: A removed
    ASSERT_EQ(g.gainlist.size(), 1u);
    EXPECT_GE(B.gone, 100);
    hb.drawn.clear();
    gain::update(g);  // F + 100: B fades at alpha ≤ 0 and leaves
    EXPECT_EQ(g.gainlist.size(), 0u);
    (void)A;
}

TEST_F(Gains, SpawnedGainIsNotDrawnUntilTheNextUpdateAndStateIsHandedOnWhite)
{
    g.gaincount = 0;
    while (g.gainlist.empty())
        spawngain(g);
    EXPECT_EQ(lastdraw(hb, "smallglow.png"), nullptr);
    input(100000, 100000);
    gain::update(g);
    EXPECT_NE(lastdraw(hb, "smallglow.png"), nullptr);
    const DrawState& st = pf.drawstate();
    EXPECT_EQ(st.r + st.g + st.b, 3 * 255);
    EXPECT_EQ(st.alpha, 255);
    EXPECT_EQ(st.sx, 1);
}

TEST_F(Gains, RoadOfAGainFromSpawnToRemoval)
{
    g.bombx = g.bomby = 5000;  // out of the way
    g.playerx = g.playery = 48;
    while (g.gainlist.empty())
        spawngain(g);
    gain* G = nullptr;
    g.gainlist.each([&](gain& q) { G = &q; });
    const int points = G->level * 5;
    // The pointer rests in a far corner: the gain drifts toward the orbit point circling it,
    // and the player steers the diamond onto the gain.
    g.followx = 600;
    g.followy = 440;
    int frames = 0, collectedat = 0;
    float lastx = G->x;
    bool drifted = false;
    while (!g.gainlist.empty() && frames < 5000) {
        std::set<int> keys;
        if (!collectedat) {
            if (G->x > g.playerx + 2) keys.insert(KEY_D);
            if (G->x < g.playerx - 2) keys.insert(KEY_A);
            if (G->y > g.playery + 2) keys.insert(KEY_S);
            if (G->y < g.playery - 2) keys.insert(KEY_W);
            drifted = drifted || G->x != lastx;
            lastx = G->x;
        }
        input(600, 440, keys);
        updatefollower(g);
        gain::update(g);
        updatecollector(g);
        pf.flip();
        ++frames;
        ASSERT_EQ(g.gaincount, waitinggains(g)) << frames;
        if (!collectedat && G->gone > 0)
            collectedat = frames;
    }
    EXPECT_TRUE(drifted);
    ASSERT_GT(collectedat, 1);
    EXPECT_EQ(frames, collectedat + 99);  // fades for 99 frames, then leaves the list
    EXPECT_EQ(g.score, points);
    EXPECT_EQ(g.gaincount, 0);
}
