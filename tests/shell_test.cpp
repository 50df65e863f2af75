// Start-up, the play loop's own steps, the quit check and the frame clock.
#include <gtest/gtest.h>

#include "fixture.h"
#include "actors/actors.h"
#include "platform/random.h"

using namespace platform;

using Shell = GameFixture;

TEST_F(Shell, StartupGivesStartValuesWithTheRandomDrawsInOrder)
{
    Random r;
    r.seed(1000);  // the clock at start-up seeds the sequence
    EXPECT_EQ(g.playerang, float(r.range(0, 359)));
    EXPECT_EQ(g.orbitang, float(r.range(0, 359)));
    EXPECT_EQ(g.playerx, 320);
    EXPECT_EQ(g.playery, 240);
    EXPECT_EQ(g.bombx, 100);
    EXPECT_EQ(g.orbitrad, 120);
    EXPECT_EQ(g.framems, 10);
    EXPECT_EQ(g.framestart, 1000);
    EXPECT_EQ(hb.title, "Mind the Fuse!");
    EXPECT_EQ(hb.width, 640);
    EXPECT_EQ(hb.height, 480);
    EXPECT_EQ(g.backimg->hx, 0);
    EXPECT_EQ(g.bombimg->hx, 64);
    EXPECT_EQ(g.equalimg->hy, 9);
}

TEST_F(Shell, FollowerStartsOnThePointerOfTheFirstFrame)
{
    HeadlessBackend b2{5};
    Platform p2{b2};
    Game g2{p2};
    g2.hifile = dir.file("highscores.dat");
    FrameInput first;
    first.mx = 123;
    first.my = 45;
    b2.setscript({first});
    startup(g2);
    EXPECT_EQ(g2.followx, 123);
    EXPECT_EQ(g2.followy, 45);
}

TEST_F(Shell, StageRisesInFrame751AndStopsAt120)
{
    for (int frame = 1; frame <= 750; ++frame)
        advancestage(g);
    EXPECT_EQ(g.stage, 0);
    EXPECT_EQ(g.stagetick, 750);
    advancestage(g);
    EXPECT_EQ(g.stage, 1);
    EXPECT_EQ(g.stagetick, 0);
    g.stage = 120;
    g.stagetick = 750;
    advancestage(g);
    EXPECT_EQ(g.stage, 120);
    EXPECT_EQ(g.stagetick, 0);
}

TEST_F(Shell, BackgroundPassDrawsAt53Of255AndHandsOnTheDefaultState)
{
    pf.setcolor(10, 20, 30);
    backgroundpass(g);
    ASSERT_EQ(hb.drawn.size(), 1u);
    const auto& d = hb.drawn[0];
    EXPECT_EQ(d.what, "back1.png");
    EXPECT_EQ(d.x, 0);
    EXPECT_EQ(d.y, 0);
    EXPECT_EQ(d.st.alpha, 53);
    EXPECT_EQ(d.st.sx, 2);
    EXPECT_EQ(d.st.r + d.st.g + d.st.b, 765);
    EXPECT_EQ(pf.drawstate().alpha, 255);
    EXPECT_EQ(pf.drawstate().sx, 1);
}

TEST_F(Shell, EscapeOrACloseRequestEndsTheProgram)
{
    EXPECT_NO_THROW(checkquit(g));
    input(0, 0, {KEY_ESCAPE});
    EXPECT_THROW(checkquit(g), ProgramEnded);
    pf.flip();
    input(0, 0, {});
    hb.pushevent({InputEvent::Close});
    EXPECT_THROW(checkquit(g), ProgramEnded);
    EXPECT_NO_THROW(checkquit(g));  // once per request
}

// A pad's Back is Escape asked once more: the first press says so over the picture, a second
// within three seconds ends the program, a second after that asks again.
TEST_F(Shell, APadsBackEndsTheProgramOnlyWhenPressedAgainSoon)
{
    const auto back = [&] {
        hb.pushevent({InputEvent::KeyDown, KEY_PAD_BACK});
        hb.pushevent({InputEvent::KeyUp, KEY_PAD_BACK});
    };
    back();
    EXPECT_NO_THROW(checkquit(g));
    EXPECT_EQ(hb.flash, "Press Back again to quit");
    EXPECT_NO_THROW(checkquit(g));  // the same press is not counted twice (a pause checks again and again)
    pf.flip();
    hb.advance(3001);
    back();
    EXPECT_NO_THROW(checkquit(g));  // too late: asked again
    hb.advance(2900);
    back();
    EXPECT_THROW(checkquit(g), ProgramEnded);
}

TEST_F(Shell, EscapeTapEndsTheProgramOnlyInItsOwnFrame)
{
    hb.pushevent({InputEvent::KeyDown, KEY_ESCAPE});
    hb.pushevent({InputEvent::KeyUp, KEY_ESCAPE});
    EXPECT_EQ(pf.mousex(), 0);  // taken in by an earlier query of the frame
    EXPECT_THROW(checkquit(g), ProgramEnded);

    hb.pushevent({InputEvent::KeyDown, KEY_ESCAPE});
    hb.pushevent({InputEvent::KeyUp, KEY_ESCAPE});
    EXPECT_EQ(pf.mousex(), 0);
    pf.flip();  // the frame ends without a quit check
    EXPECT_NO_THROW(checkquit(g));
}

struct Pace : GameFixture {
    void SetUp() override
    {
        GameFixture::SetUp();
        hb.recordtimes = true;
    }
    // Runs paceframe after a frame whose work took ms, with the presentation long due.
    int sleepsafter(double sincelastframe)
    {
        hb.advance(100);  // flip finds its tick passed and presents at once
        g.framestart = double(pf.millisecs()) - sincelastframe;
        hb.sleeps.clear();
        paceframe(g);
        return hb.sleeps.empty() ? 0 : hb.sleeps.back();
    }
};

TEST_F(Pace, FloorOfTenMillisecondsSleepsOnlyTheRest)
{
    EXPECT_EQ(sleepsafter(3), 7);
    EXPECT_EQ(sleepsafter(9.5), 1);  // 9 after truncation
    EXPECT_EQ(sleepsafter(10), 0);
    EXPECT_EQ(sleepsafter(500), 0);  // the first play frame after a title screen
    EXPECT_EQ(g.framestart, double(pf.millisecs()));
}

TEST_F(Pace, PlayLoopPresentsSixtyTimesASecond)
{
    const std::uint32_t start = hb.ticks();
    for (int i = 0; i < 120; ++i)
        paceframe(g);
    EXPECT_EQ(hb.ticks() - start, 2000u);
}

TEST_F(Pace, CounterTurningNegativeNeverMakesALongSleep)
{
    hb.setclock(2147483647u - 30);
    pf.openwindow(640, 480, 60);
    g.framestart = double(pf.millisecs());
    for (int i = 0; i < 10; ++i)
        paceframe(g);
    for (int s : hb.sleeps)
        EXPECT_LE(s, 17);
    EXPECT_LT(pf.millisecs(), 0);  // it did turn
    EXPECT_EQ(hb.ticks() - (2147483647u - 30), 166u);  // ten ticks: 16, 17, 17, …
}

TEST_F(Shell, GameOverByFuseFinishesTheFrameOnTheResetState)
{
    // Stage 120 burns 31 a frame; the pointer is far from the bomb.
    g.stage = 120;
    g.fuse = 3300;
    g.bombx = g.bomby = 500;
    g.playerx = g.playery = 100;
    g.score = 0;
    std::vector<FrameInput> script(3);  // the first line is this play frame's
    for (auto& l : script) {
        l.mx = 10;
        l.my = 470;
    }
    script[2].clicks = 1;
    hb.setscript(script);
    hb.drawn.clear();
    updatebomb(g);
    EXPECT_EQ(g.fuse, 0);
    EXPECT_EQ(g.stage, 0);
    // The rest of the step: the bomb drawn white and unscaled at (100, 100); no contact.
    const auto& d = hb.drawn.back();
    EXPECT_EQ(d.what, "bomb.png");
    EXPECT_EQ(d.x, 100);
    EXPECT_EQ(d.st.g, 255);
    EXPECT_EQ(d.st.sx, 1);
    EXPECT_EQ(hb.presentations, 2);  // two title frames, the click frame not presented
}

TEST_F(Shell, GameOverByContactReachesTheNameEntryWithTheScore)
{
    g.bombx = g.bomby = 300;
    g.playerx = 330;
    g.playery = 300;
    g.score = 45;
    writebytes(g.hifile, [] {
        std::vector<unsigned char> b{15};
        for (int i = 0; i < 15; ++i) {
            const int s = i == 14 ? 40 : 8000 - 500 * i;
            for (int k = 0; k < 4; ++k)
                b.push_back(static_cast<unsigned char>(s >> (8 * k)));
            b.insert(b.end(), {'-', '-', '-'});
        }
        return b;
    }());
    std::vector<FrameInput> script(8);
    script[1].typed = {'m', 't', 'f', 13};  // typed once the name entry shows, one taken a frame
    script[6].clicks = 1;
    script[0].mx = 600;
    hb.setscript(script);
    updatebomb(g);
    EXPECT_EQ(g.hinames[14], "MTF");
    EXPECT_EQ(g.hiscores[14], 45);
    EXPECT_EQ(g.score, 0);
    EXPECT_EQ(readbytes(g.hifile)[1 + 7 * 14], 45);
}
