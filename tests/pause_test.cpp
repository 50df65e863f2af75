// The pause of play when the window loses the focus, on the headless platform: no steps, an
// untouched field, the caption only in the window's copy, a click that goes on without being a
// mouse hit, Escape and the close button at once, and no pause on the title or the name entry.
#include <gtest/gtest.h>

#include <string>

#include "fixture.h"
#include "scores/scores.h"

using namespace platform;

namespace {
struct Pause : GameFixture {
    std::string screens;  // one letter per presented frame, Z per line spent paused
    std::vector<int> stageticks;

    void SetUp() override
    {
        GameFixture::SetUp();
        hb.recordtimes = true;
        g.onpresent = [this](const Game& game, const Presented& p) {
            screens += p.screen;
            stageticks.push_back(game.stagetick);
            if (p.screen == 'Z') {
                // While paused: the caption is over the window's copy, nothing is drawn on the field.
                EXPECT_EQ(hb.pausedcaption, "Paused. Click to go on.");
                EXPECT_TRUE(hb.drawn.empty());
            }
        };
    }
    // A script of n plain lines, the pointer in the middle of the field.
    static std::vector<FrameInput> lines(int n)
    {
        std::vector<FrameInput> s(static_cast<std::size_t>(n));
        for (FrameInput& l : s) {
            l.mx = 320;
            l.my = 400;
        }
        return s;
    }
    void play(int frames)
    {
        try {
            for (int i = 0; i < frames; ++i)
                playframe(g);
        } catch (const ScriptEnded&) {
        }
    }
};
} // namespace

TEST_F(Pause, FocusLostMidPlayHoldsEveryStepUntilAClickGoesOn)
{
    g.fuse = 1000;  // far from running out
    auto s = lines(12);
    s[2].focuslost = true;  // line 3: the focus goes; the frame ends, then play stops
    s[7].clicks = 1;        // line 8: the click that goes on
    hb.setscript(s);
    play(8);
    // Lines 4 to 7 are spent paused: one Z each, and no step ran (the stage tick stood still).
    EXPECT_EQ(screens, "PPPZZZZPPPPP");
    EXPECT_EQ(stageticks[2], stageticks[3]);
    EXPECT_EQ(stageticks[6], stageticks[2]);
    EXPECT_EQ(stageticks[7], stageticks[2] + 1);
    EXPECT_EQ(hb.waits, 4);
    EXPECT_EQ(hb.presentations, 8);
    EXPECT_EQ(hb.pausedcaption, "");  // gone with the click
    // The field goes on from the frame left: the frames after draw over it, never clear it.
    EXPECT_NE(hb.presented.front().kind, HeadlessBackend::Draw::Clear);
    // The click that went on is not a mouse hit.
    EXPECT_EQ(pf.mousehit(), 0);
    // The frame clock starts afresh: the first frame after the pause is one tick after the click's
    // line, not at once to catch up (the four waits moved the clock 4 × 17 ms).
    ASSERT_GE(hb.presenttimes.size(), 4u);
    EXPECT_EQ(hb.presenttimes[3] - hb.presenttimes[2], 4u * 17u + 16u);
    EXPECT_EQ(hb.presenttimes[4] - hb.presenttimes[3], 17u);
}

TEST_F(Pause, AClickInTheFrameOfTheFocusLossGoesOnAtOnce)
{
    auto s = lines(6);
    s[1].focuslost = true;
    s[2].clicks = 1;  // already there when the pause begins
    hb.setscript(s);
    play(5);
    EXPECT_EQ(screens, "PPPPP");
    EXPECT_EQ(hb.waits, 0);
}

TEST_F(Pause, EscapeEndsTheProgramWhilePaused)
{
    auto s = lines(8);
    s[1].focuslost = true;
    s[4].keys = {KEY_ESCAPE};
    hb.setscript(s);
    EXPECT_THROW(play(8), ProgramEnded);
    EXPECT_EQ(screens, "PPZZ");  // lines 3 and 4 paused; line 5 ends it before a Z
}

TEST_F(Pause, TheCloseButtonEndsTheProgramWhilePaused)
{
    auto s = lines(8);
    s[1].focuslost = true;
    s[4].close = true;
    hb.setscript(s);
    EXPECT_THROW(play(8), ProgramEnded);
    EXPECT_EQ(screens, "PPZZ");
}

TEST_F(Pause, TitleScreenAndNameEntryDoNotPause)
{
    g.score = 9000;  // earns the first place: the name entry comes first
    auto s = lines(14);
    s[1].focuslost = true;  // during the name entry
    s[2].typed = {'A', 'B', 'C'};
    s[3].typed = {13};
    s[7].focuslost = true;  // on the title screen (Return is taken in the sixth frame)
    s[10].clicks = 1;       // starts the next game
    hb.setscript(s);
    titlescreen(g);
    play(3);
    EXPECT_EQ(screens.find('Z'), std::string::npos) << screens;
    EXPECT_EQ(screens.substr(0, 3), "NNN");
    EXPECT_EQ(screens.substr(screens.size() - 3), "PPP");
    EXPECT_EQ(hb.waits, 0);
    EXPECT_EQ(g.hinames[0], "ABC");
}

TEST_F(Pause, ReplayLetterFMeansTheFocusLost)
{
    FrameInput in;
    std::string error;
    ASSERT_TRUE(parseframeinput("10 20 WF - 0", in, error)) << error;
    EXPECT_TRUE(in.focuslost);
    EXPECT_EQ(in.keys.count(KEY_W), 1u);
    ASSERT_TRUE(parseframeinput("10 20 - - 0", in, error));
    EXPECT_FALSE(in.focuslost);
}
