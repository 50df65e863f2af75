// The pause of play when the window loses the focus or P is pressed, on the headless platform: no
// steps, an untouched field, the caption only in the window's copy, a click (or P) that goes on
// without being a mouse hit, Escape and the close button at once, and no pause on the title or
// the name entry; a game paused with P plays again from its recording.
#include <gtest/gtest.h>

#include <string>

#include "fixture.h"
#include "recordings/recordings.h"
#include "scores/scores.h"
#include "shell/playback.h"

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

TEST_F(Pause, PPausesInPlayAndPOrAClickGoesOn)
{
    g.fuse = 1000;
    auto s = lines(16);
    s[2].keys = {KEY_P};  // line 3: P pressed (a tap within the line); the frame ends, then play stops
    s[3].keys = {KEY_P};  // held on: its repeats go on nothing
    s[5].keys = {KEY_P};  // line 6: pressed again: play goes on
    s[9].keys = {KEY_P};  // line 10: pauses again
    s[12].clicks = 1;     // line 13: the click goes on
    hb.setscript(s);
    play(10);
    EXPECT_EQ(screens, "PPPZZPPPPPZZPP");
    // While paused no step ran: the stage tick stood still, the field was not drawn on (the
    // fixture checks each Z), and the caption went with the key that went on.
    EXPECT_EQ(stageticks[3], stageticks[2]);
    EXPECT_EQ(stageticks[5], stageticks[2] + 1);
    EXPECT_EQ(hb.pausedcaption, "");
    EXPECT_EQ(pf.mousehit(), 0);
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
    s[2].typed = {'p', 'B', 'C'};
    s[2].keys = {KEY_P};    // the key that types the p: a letter here
    s[3].typed = {13};
    s[7].focuslost = true;  // on the title screen (Return is taken in the sixth frame)
    s[8].keys = {KEY_P};    // nothing on the title screen
    s[10].clicks = 1;       // starts the next game
    hb.setscript(s);
    titlescreen(g);
    play(3);
    EXPECT_EQ(screens.find('Z'), std::string::npos) << screens;
    EXPECT_EQ(screens.substr(0, 3), "NNN");
    EXPECT_EQ(screens.substr(screens.size() - 3), "PPP");
    EXPECT_EQ(hb.waits, 0);
    EXPECT_EQ(g.hinames[0], "PBC");
}

// A game paused with P (going on with P and with a click) through the real loop: its recording,
// written and read back, plays again to the same frames and score.
TEST(PauseRecorded, AGamePausedWithPPlaysAgainFromItsRecording)
{
    TempDir dir;
    HeadlessBackend hb(4242);
    hb.recording = false;
    Platform pf(hb);
    Game g(pf);
    g.hifile = dir.file("highscores.dat");
    std::vector<FrameInput> script(4000);
    for (std::size_t i = 0; i < script.size(); ++i) {
        script[i].mx = 620 - int(i % 7);  // far from the bomb: it comes to the diamond
        script[i].my = 460;
    }
    script[1].clicks = 1;         // the title screen's click
    script[42].keys = {KEY_P};    // paused (lines 43 to 47)...
    script[48].keys = {KEY_P};    // ...goes on with P
    script[92].keys = {KEY_P};    // paused (lines 93 to 98)...
    script[99].clicks = 1;        // ...goes on with a click
    script[130].keys = {KEY_P, KEY_D};  // a moving key held into a pause and let go in it
    script[131].keys = {KEY_D};
    script[135].keys = {KEY_P};
    hb.setscript(script);
    std::vector<std::string> live;
    std::string screens;
    Recording recording;
    bool over = false;
    g.onpresent = [&](const Game& gg, const Presented& p) {
        screens += p.screen;
        if (over)
            return;
        if (p.screen == Presented::play) {
            live.push_back(std::to_string(gg.score) + " " + std::to_string(gg.stagetick) + " " +
                           std::to_string(gg.playerx) + " " + std::to_string(gg.bombx) + " " + std::to_string(gg.fuse));
        } else if (p.screen == Presented::title && !live.empty()) {
            recording = gg.recording;
            over = true;
        }
    };
    try {
        rungame(g);
    } catch (const ScriptEnded&) {
    }
    ASSERT_TRUE(over) << "the game did not end within the script: " << screens.size() << " frames, " << live.back();
    EXPECT_NE(screens.find("PZZZZZP"), std::string::npos) << "paused with P, on with P: " << screens.substr(0, 200);
    EXPECT_NE(screens.find("PZZZZZZP"), std::string::npos) << "paused with P, on with a click";
    EXPECT_NE(screens.find("PZZZZP"), std::string::npos) << "paused with P, a key let go meanwhile";

    int presses = 0;
    for (const LoggedEvent& e : recording.input.events)
        presses += e.ev.kind == InputEvent::KeyDown && e.ev.a == KEY_P;
    EXPECT_EQ(presses, 5) << "every press of P is in the recording";

    Recording r;
    std::string error;
    ASSERT_TRUE(decoderecording(encoderecording(recording), r, error)) << error;
    EXPECT_EQ(recordingproblem(r), "");
    HeadlessBackend hb2(987654);
    hb2.recording = false;
    Platform pf2(hb2);
    Game w(pf2);
    startup(w);
    std::vector<std::string> again;
    w.onpresent = [&](const Game& gg, const Presented& p) {
        if (p.screen == Presented::play)
            again.push_back(std::to_string(gg.score) + " " + std::to_string(gg.stagetick) + " " +
                            std::to_string(gg.playerx) + " " + std::to_string(gg.bombx) + " " + std::to_string(gg.fuse));
    };
    const Replayed out = playrecording(w, r, [] { return true; });
    EXPECT_TRUE(out.over) << out.problem;
    EXPECT_EQ(out.score, recording.score);
    EXPECT_EQ(out.frames, r.frames);
    EXPECT_EQ(again, live);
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
