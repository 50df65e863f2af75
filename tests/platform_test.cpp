// The platform semantics the game depends on, on the headless backend.
#include <gtest/gtest.h>

#include <locale.h>
#include <random>
#include <wctype.h>

#include "platform/headless.h"
#include "platform/list.h"
#include "platform/platform.h"
#include "platform/random.h"
#include "platform/text.h"

using namespace platform;

TEST(Drawing, AlphaIsWholeTwoHundredFiftyFifthsBelow)
{
    struct Case {
        double a;
        int expected;
    } cases[] = {
        {0.21f, 53},  // the background pass: 53.549… → 53
        {1.0, 255},   {0.0, 0},     {-0.5, 0},  {1.7, 255}, {0.5, 127},
        {0.98, 249},  {1.0 / 255, 1}, {0.999, 254}, {std::nan(""), 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(quantisealpha(c.a), c.expected) << c.a;
}

TEST(Drawing, ColourIsClampedAndStateStaysUntilChanged)
{
    HeadlessBackend hb;
    Platform pf(hb);
    pf.setcolor(-20, 300, 128);
    pf.setalpha(0.5);
    pf.setscale(2, 3);
    pf.setrotation(45);
    const DrawState& st = pf.drawstate();
    EXPECT_EQ(st.r, 0);
    EXPECT_EQ(st.g, 255);
    EXPECT_EQ(st.b, 128);
    EXPECT_EQ(st.alpha, 127);
    EXPECT_EQ(st.sx, 2);
    EXPECT_EQ(st.sy, 3);
    EXPECT_EQ(st.rotation, 45);
}

TEST(Text, WidthCountsOnlyPrintableCharacters)
{
    EXPECT_EQ(textwidth(""), 0);
    EXPECT_EQ(textwidth("High score!"), 88);
    EXPECT_EQ(textwidth(std::string("A\x01\x1f\x7f\x80\xff" "B", 7)), 24);  // 127 draws, 1, 31, 128, 255 do not
}

TEST(Text, GlyphsFollowScaleAndRotationAboutTheTextPosition)
{
    DrawState st;
    st.sx = 10;
    st.sy = 24;
    auto g = placeglyphs("1\x02" "23", 34, 78, st);
    ASSERT_EQ(g.size(), 3u);  // the control character takes no room
    EXPECT_EQ(g[0].code, '1');
    EXPECT_FLOAT_EQ(g[1].x, 34 + 80);
    EXPECT_FLOAT_EQ(g[2].x, 34 + 160);
    EXPECT_FLOAT_EQ(g[2].y, 78);

    st.sx = 2;
    st.sy = 1;
    st.rotation = 90;  // clockwise on screen: the text runs downward
    g = placeglyphs("ab", 100, 100, st);
    EXPECT_NEAR(g[1].x, 100, 1e-4);
    EXPECT_NEAR(g[1].y, 116, 1e-4);
}

TEST(Text, UppercaseKeepsLatin1CharactersWithoutALatin1Capital)
{
    EXPECT_EQ(uppercase("xyz-09"), "XYZ-09");
    EXPECT_EQ(uppercase("\xe0\xfe\xf7"), "\xc0\xde\xf7");  // à þ become À Þ; ÷ stays
    EXPECT_EQ(uppercase("\xb5\xff"), "\xb5\xff");          // µ and ÿ stay as they are
    EXPECT_EQ(chr(300), "");
    EXPECT_EQ(chr(97), "a");
}

TEST(Text, UppercaseOfACodePointIsTheSimpleMappingWhereItsCapitalIsLatin1)
{
    struct Case {
        int code, upper;
    } cases[] = {
        {'a', 'A'},   {'z', 'Z'},     {'A', 'A'},   {'@', '@'},   {'{', '{'},    {0xE9, 0xC9} /* é */,
        {0xF7, 0xF7} /* ÷ */,        {0xDF, 0xDF} /* ß: no simple capital */,  {0xB5, 0xB5} /* µ */,
        {0xFF, 0xFF} /* ÿ */,        {0x131, 'I'} /* ı */,  {0x17F, 'S'} /* ſ */,
        {0x3BC, 0x3BC} /* Greek mu */, {0x20AC, 0x20AC} /* € */, {0xFB01, 0xFB01} /* ﬁ */,
        {0x10FFFF, 0x10FFFF},
    };
    for (const Case& c : cases)
        EXPECT_EQ(uppercasecode(c.code), c.upper) << c.code;
}

#ifndef _WIN32  // the comparison is with glibc's locale
TEST(Text, UppercaseAgreesWithTheCUtf8LocaleOverAllOfUnicode)
{
    // glibc's C.UTF-8 carries the simple mappings of the Unicode data: wherever its capital
    // is a Latin-1 character ours must be the same, and everywhere else ours keeps the code.
    locale_t cutf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(0));
    if (!cutf8)
        GTEST_SKIP() << "no C.UTF-8 locale to compare with";
    int raised = 0;
    for (int c = 0; c <= 0x10FFFF; ++c) {
        if (c >= 0xD800 && c <= 0xDFFF)
            continue;
        const int u = int(towupper_l(wint_t(c), cutf8));
        const int want = u <= 255 ? u : c;
        ASSERT_EQ(uppercasecode(c), want) << std::hex << c;
        raised += want != c;
    }
    freelocale(cutf8);
    EXPECT_EQ(raised, 26 + 30 + 2);  // a..z, à..þ without ÷, ı and ſ
}
#endif

TEST(Random, IsParkMillerMinimalStandard)
{
    Random r;
    r.seed(1);
    std::minstd_rand ref(1);
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(r.next(), ref());
    r.seed(1);
    std::uint32_t v = 0;
    for (int i = 0; i < 10000; ++i)
        v = r.next();
    EXPECT_EQ(v, 399268537u);  // the generator's published check value
}

TEST(Random, SeedingRestartsAndMapsSeedsTheGeneratorCannotHold)
{
    Random a, b;
    a.seed(0);
    b.seed(1);
    EXPECT_EQ(a.next(), b.next());  // 0 is taken as 1
    a.seed(-5);
    b.seed(-5);
    EXPECT_EQ(a.next(), b.next());
    a.seed(2147483647);  // the modulus itself comes to 0, so 1
    b.seed(1);
    EXPECT_EQ(a.next(), b.next());
}

TEST(Random, RangesIncludeBothEndsAndArePinnedForASeed)
{
    Random r;
    r.seed(12345);
    std::vector<int> got;
    for (int i = 0; i < 8; ++i)
        got.push_back(r.range(0, 359));
    // The game's sequence from this seed; a change here changes every replay.
    const std::vector<int> pinned = {14, 66, 28, 42, 341, 127, 125, 273};
    EXPECT_EQ(got, pinned);

    int seen[5] = {};
    for (int i = 0; i < 5000; ++i) {
        const int v = r.range(0, 4);
        ASSERT_GE(v, 0);
        ASSERT_LE(v, 4);
        ++seen[v];
    }
    for (int n : seen)
        EXPECT_GT(n, 850);
    EXPECT_EQ(r.range(7, 7), 7);
    const int v = r.range(10, 8);  // bounds in either order
    EXPECT_TRUE(v >= 8 && v <= 10);
}

// --- presentation schedule ---

struct Clocked : ::testing::Test {
    HeadlessBackend hb;
    Platform pf{hb};
    void open(std::uint32_t start)
    {
        hb.setclock(start);
        hb.recordtimes = true;
        pf.openwindow(640, 480, 60);
    }
};

TEST_F(Clocked, FlipStepsSixteenSeventeenSeventeenAndSixtySpanOneSecond)
{
    open(5000);
    for (int i = 0; i < 60; ++i)
        pf.flip();
    ASSERT_EQ(hb.presenttimes.size(), 60u);
    std::vector<int> steps;
    std::uint32_t last = 5000;
    for (std::uint32_t t : hb.presenttimes) {
        steps.push_back(int(t - last));
        last = t;
    }
    EXPECT_EQ(std::vector<int>(steps.begin(), steps.begin() + 3), (std::vector<int>{16, 17, 17}));
    EXPECT_EQ(hb.presenttimes.back(), 6000u);
}

TEST_F(Clocked, MissedTicksAreNotMadeUp)
{
    open(0);
    pf.flip();           // 16
    hb.advance(100);     // a slow frame: now 116
    pf.flip();           // tick 33 is long past: present at once, schedule restarts at 116
    pf.flip();           // next tick 116 + 17
    EXPECT_EQ(hb.presenttimes, (std::vector<std::uint32_t>{16, 116, 133}));
    EXPECT_EQ(hb.sleeps, (std::vector<int>{16, 17}));
}

TEST_F(Clocked, ScheduleSurvivesTheCounterTurningNegativeAndWrapping)
{
    for (std::uint32_t start : {2147483647u - 40u, 4294967295u - 40u}) {
        hb.presenttimes.clear();
        hb.sleeps.clear();
        open(start);
        for (int i = 0; i < 120; ++i)
            pf.flip();
        for (int s : hb.sleeps) {
            EXPECT_GE(s, 16);
            EXPECT_LE(s, 17);
        }
        EXPECT_EQ(hb.presenttimes.back() - start, 2000u) << start;
    }
}

TEST_F(Clocked, NoFlipWaitsLongerThanOneTickWhenTheClockGoesBack)
{
    open(10000);
    pf.flip();
    hb.setclock(9000);  // a clock that jumped back a second
    pf.flip();
    EXPECT_LE(hb.sleeps.back(), 17);
}

// --- input ---

struct Input : ::testing::Test {
    HeadlessBackend hb;
    Platform pf{hb};
    void frame(std::set<int> keys, std::vector<int> typed = {}, int clicks = 0, int mx = 0, int my = 0)
    {
        FrameInput in;
        in.keys = std::move(keys);
        in.typed = std::move(typed);
        in.clicks = clicks;
        in.mx = mx;
        in.my = my;
        hb.feed(in);
    }
};

TEST_F(Input, KeyHeldThroughAFlushReadsUpUntilPressedAgain)
{
    frame({KEY_W});
    EXPECT_TRUE(pf.keydown(KEY_W));
    pf.flushkeys();
    EXPECT_FALSE(pf.keydown(KEY_W));
    frame({KEY_W});  // still held: no new press
    EXPECT_FALSE(pf.keydown(KEY_W));
    frame({});
    frame({KEY_W});
    EXPECT_TRUE(pf.keydown(KEY_W));
}

TEST_F(Input, TapShorterThanAFrameReadsDownForItsFrameOnly)
{
    pf.openwindow(640, 480, 60);
    hb.pushevent({InputEvent::KeyDown, KEY_ESCAPE});
    hb.pushevent({InputEvent::KeyUp, KEY_ESCAPE});
    EXPECT_TRUE(pf.keydown(KEY_ESCAPE));
    EXPECT_TRUE(pf.keydown(KEY_ESCAPE));  // every query of the frame sees it
    pf.flip();
    EXPECT_FALSE(pf.keydown(KEY_ESCAPE));

    hb.pushevent({InputEvent::KeyDown, KEY_UP});  // taken in, never asked about
    hb.pushevent({InputEvent::KeyUp, KEY_UP});
    EXPECT_EQ(pf.mousex(), 0);
    pf.flip();
    EXPECT_FALSE(pf.keydown(KEY_UP));  // not stored for a later question

    frame({KEY_D});
    EXPECT_TRUE(pf.keydown(KEY_D));
    pf.flip();
    EXPECT_TRUE(pf.keydown(KEY_D));  // held across a presentation
    frame({});  // released in a later frame: up at once
    EXPECT_FALSE(pf.keydown(KEY_D));

    frame({KEY_S});
    pf.flip();
    frame({});
    frame({KEY_S});  // let go and pressed again within one frame: held
    pf.flip();
    EXPECT_TRUE(pf.keydown(KEY_S));

    hb.pushevent({InputEvent::KeyDown, KEY_A});
    hb.pushevent({InputEvent::KeyUp, KEY_A});
    pf.flushkeys();  // a flush forgets an unseen tap too
    EXPECT_FALSE(pf.keydown(KEY_A));
}

TEST_F(Input, RepeatsDoNotMakeAKeyDownButEnterRepeatsItsCharacter)
{
    hb.pushevent({InputEvent::KeyDown, KEY_A});
    EXPECT_TRUE(pf.keydown(KEY_A));
    pf.flip();
    hb.pushevent({InputEvent::KeyUp, KEY_A});
    hb.pushevent({InputEvent::KeyDown, KEY_A, 0, true});
    EXPECT_FALSE(pf.keydown(KEY_A));
    hb.pushevent({InputEvent::KeyDown, 13});
    hb.pushevent({InputEvent::KeyDown, 13, 0, true});
    EXPECT_EQ(pf.getchar(), 13);
    EXPECT_EQ(pf.getchar(), 13);
    EXPECT_EQ(pf.getchar(), 0);
}

// A key held when the name entry begins (its flush) types nothing until it is let go and pressed
// again: its repeats and the characters they bring are not typing, Enter's neither. Keys pressed
// after the flush type as ever, repeats included.
TEST_F(Input, AKeyHeldThroughAFlushTypesNothingUntilPressedAgain)
{
    const auto press = [&](int key, int c, bool repeat) {
        hb.pushevent({InputEvent::KeyDown, key, 0, repeat});
        if (c)
            hb.pushevent({InputEvent::Char, c});
    };
    press(KEY_W, 'w', false);  // held while playing
    press(KEY_A, 'a', false);
    press(13, 0, false);
    EXPECT_TRUE(pf.keydown(KEY_W));
    pf.flushkeys();  // the name entry begins
    for (int i = 0; i < 3; ++i) {
        press(KEY_W, 'w', true);
        press(KEY_A, 'a', true);
        press(13, 0, true);
    }
    EXPECT_EQ(pf.getchar(), 0);
    press(KEY_S, 's', false);  // pressed during the entry, and held
    press(KEY_S, 's', true);
    hb.pushevent({InputEvent::KeyUp, KEY_W});
    press(KEY_W, 'w', false);  // let go and pressed again
    press(KEY_A, 'a', true);   // still held from before
    press(KEY_W, 'w', true);
    EXPECT_EQ(pf.getchar(), 's');
    EXPECT_EQ(pf.getchar(), 's');
    EXPECT_EQ(pf.getchar(), 'w');
    EXPECT_EQ(pf.getchar(), 'w');
    EXPECT_EQ(pf.getchar(), 0);
}

TEST_F(Input, TypedQueueHoldsTwoHundredFiftySixInOrder)
{
    std::vector<int> typed;
    for (int i = 0; i < 300; ++i)
        typed.push_back(33 + i % 90);
    frame({}, typed);
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(pf.getchar(), 33 + i % 90) << i;
    EXPECT_EQ(pf.getchar(), 0);
    frame({}, {'a', 'b'});
    pf.flushkeys();  // discards what waits, including events not yet taken in
    EXPECT_EQ(pf.getchar(), 0);
}

TEST_F(Input, MouseKeepsLastPositionAndCountsPressesUntilReadOrFlushed)
{
    EXPECT_EQ(pf.mousex(), 0);
    EXPECT_EQ(pf.mousey(), 0);
    frame({}, {}, 2, 300, 200);
    EXPECT_EQ(pf.mousex(), 300);
    EXPECT_EQ(pf.mousey(), 200);
    EXPECT_EQ(pf.mousehit(), 2);
    EXPECT_EQ(pf.mousehit(), 0);
    frame({}, {}, 1, 300, 200);
    pf.flushmouse();
    EXPECT_EQ(pf.mousehit(), 0);
    hb.pushevent({InputEvent::MouseDown, 3});  // right button
    EXPECT_EQ(pf.mousehit(), 0);
}

TEST_F(Input, FocusChangesFlushKeysAndMouse)
{
    frame({KEY_D}, {'x'}, 1);
    hb.pushevent({InputEvent::FocusLost});
    EXPECT_FALSE(pf.keydown(KEY_D));
    EXPECT_EQ(pf.getchar(), 0);
    EXPECT_EQ(pf.mousehit(), 0);
}

TEST_F(Input, CloseIsRequestedOncePerRequest)
{
    hb.pushevent({InputEvent::Close});
    hb.pushevent({InputEvent::Close});  // the window event and SDL's quit of one press
    EXPECT_TRUE(pf.closerequested());
    EXPECT_FALSE(pf.closerequested());
}

TEST(ScriptLine, ParsesFieldsAndRejectsMalformedLines)
{
    FrameInput in;
    std::string err;
    ASSERT_TRUE(parseframeinput("320 -5 WdEX 97,13 2", in, err)) << err;
    EXPECT_EQ(in.mx, 320);
    EXPECT_EQ(in.my, -5);
    EXPECT_EQ(in.keys, (std::set<int>{KEY_W, KEY_DOWN, KEY_ESCAPE}));
    EXPECT_TRUE(in.close);
    EXPECT_EQ(in.typed, (std::vector<int>{97, 13}));
    EXPECT_EQ(in.clicks, 2);
    for (const char* bad : {"1 2 - -", "1 2 Q - 0", "1 2 - a 0", "x 2 - - 0", "1 2 - - 0 9", "1 2 - 5,,6 0"})
        EXPECT_FALSE(parseframeinput(bad, in, err)) << bad;
}

// --- list ---

TEST(List, VisitedElementMayBeRemovedAndStaysValidUntilTheVisitEnds)
{
    List<int> l;
    for (int i = 1; i <= 5; ++i)
        l.add() = i;
    std::vector<int> seen;
    l.each([&](int& v) {
        seen.push_back(v);
        if (v == 2 || v == 3) {
            l.remove(v);
            l.remove(v);  // no longer in the list: nothing happens
            v += 100;     // still valid memory until the visit is over
        }
    });
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 3, 4, 5}));
    EXPECT_EQ(l.size(), 3u);
    seen.clear();
    l.each([&](int& v) { seen.push_back(v); });
    EXPECT_EQ(seen, (std::vector<int>{1, 4, 5}));
}

TEST(List, NestedVisitsSeeRemovalsAndClearWorksDuringAVisit)
{
    List<int> l;
    for (int i = 1; i <= 4; ++i)
        l.add() = i;
    std::vector<std::pair<int, int>> pairs;
    l.each([&](int& a) {
        if (a == 1)
            l.remove(a);
        l.each([&](int& b) { pairs.emplace_back(a, b); });
    });
    // 1 is gone from the inner visits, including its own.
    EXPECT_EQ(pairs.front(), std::make_pair(1, 2));
    EXPECT_EQ(pairs.size(), 3u * 4u);
    int visits = 0;
    l.each([&](int&) {
        ++visits;
        l.clear();
    });
    EXPECT_EQ(visits, 1);
    EXPECT_TRUE(l.empty());
    l.add() = 9;
    EXPECT_EQ(l.size(), 1u);
}
