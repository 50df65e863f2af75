// What a gamepad or a finger does, made into the game's own input (platform/hands.*): a stick's
// directions and dead zone, several hands on one key, the pad that plays, the right stick's
// pointer, and the two thumbs on a touch screen.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/hands.h"
#include "platform/platform.h"

using namespace platform;

namespace {
// The events the hands gave since the last look, as text: "v38" key down, "^38" key up, "m10,20"
// the pointer, "c" a left press, "u" a left release, "f" focus lost.
std::string took(Hands& h)
{
    std::string s;
    InputEvent ev;
    while (h.next(ev)) {
        if (!s.empty())
            s += ' ';
        switch (ev.kind) {
        case InputEvent::KeyDown: s += (ev.repeat ? "r" : "v") + std::to_string(ev.a); break;
        case InputEvent::KeyUp: s += "^" + std::to_string(ev.a); break;
        case InputEvent::MouseMove: s += "m" + std::to_string(ev.a) + "," + std::to_string(ev.b); break;
        case InputEvent::MouseDown: s += "c"; break;
        case InputEvent::MouseUp: s += "u"; break;
        case InputEvent::FocusLost: s += "f"; break;
        default: s += "?"; break;
        }
    }
    return s;
}

std::string named(Arrows a)
{
    std::string s;
    s += a.up ? "U" : "";
    s += a.down ? "D" : "";
    s += a.left ? "L" : "";
    s += a.right ? "R" : "";
    return s.empty() ? "-" : s;
}

const std::string up = std::to_string(KEY_UP), down = std::to_string(KEY_DOWN), left = std::to_string(KEY_LEFT),
                  right = std::to_string(KEY_RIGHT), padup = std::to_string(KEY_PAD_UP),
                  padleft = std::to_string(KEY_PAD_LEFT), pada = std::to_string(KEY_PAD_A);
} // namespace

TEST(Hands, StickTiltsAreEightDirectionsBeyondTheDeadZoneAndKeepTheirEdges)
{
    struct Case {
        float x, y;
        Arrows before;
        const char* want;
    } cases[] = {
        {0, 0, {}, "-"},
        {0.2f, 0.1f, {}, "-"},                    // within the dead zone (0.25)
        {0, -0.3f, {}, "U"},
        {0, 1, {}, "D"},
        {-1, 0, {}, "L"},
        {0.7f, 0.7f, {}, "DR"},                   // the diagonals hold two keys
        {-0.7f, -0.7f, {}, "UL"},
        {0.92f, -0.38f, {}, "R"},                 // 22.4 degrees above the axis: still right
        {0.92f, -0.40f, {}, "UR"},                // 23.5 degrees: up and right
        {0.92f, -0.40f, {false, false, false, true}, "R"},   // held right: kept a few degrees past the edge
        {0.80f, -0.60f, {false, false, false, true}, "UR"},  // 36.9 degrees: not any more
        {0.22f, 0, {false, false, false, true}, "R"},        // inside the edge, held: kept
        {0.19f, 0, {false, false, false, true}, "-"},        // well inside: let go
        {0.22f, 0, {}, "-"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(named(stickarrows(c.x, c.y, stickdeadzone, c.before)), c.want) << c.x << "," << c.y;
}

TEST(Hands, AKeyHeldByTwoHandsGoesUpForTheGameWhenTheLastLetsGo)
{
    Hands h;
    h.padsticks(1, 0, -1, 0, 0);  // the pad holds Up
    EXPECT_EQ(took(h), "v" + up + " v" + padup);
    h.key({InputEvent::KeyDown, KEY_UP});  // the keyboard's press reaches the game all the same
    h.key({InputEvent::KeyDown, KEY_UP, 0, true});
    h.key({InputEvent::KeyUp, KEY_UP});  // the pad still holds it
    EXPECT_EQ(took(h), "v" + up + " r" + up);
    h.padsticks(1, 0, 0, 0, 0);
    EXPECT_EQ(took(h), "^" + up + " ^" + padup);
    h.padbutton(1, PadButton::left, true);  // the d-pad steers with the stick
    h.key({InputEvent::KeyDown, KEY_LEFT});
    h.padbutton(1, PadButton::left, false);
    EXPECT_EQ(took(h), "v" + left + " v" + padleft + " v" + left + " ^" + padleft);
    h.key({InputEvent::KeyUp, KEY_LEFT});
    EXPECT_EQ(took(h), "^" + left);
    // Other keys pass as they come.
    h.key({InputEvent::KeyDown, KEY_W});
    h.key({InputEvent::KeyUp, KEY_W});
    EXPECT_EQ(took(h), "v87 ^87");
}

TEST(Hands, TheFirstPadThatMovesPlaysAndAnotherTakesOverOnlyWhileItRests)
{
    Hands h;
    h.padsticks(2, 0.1f, 0, 0, 0);  // a pad at rest moves nothing and plays nothing
    h.padbutton(2, PadButton::a, false);
    EXPECT_EQ(took(h), "");
    EXPECT_EQ(h.controls(), Controls::keys);
    h.padbutton(1, PadButton::a, true);  // pad 1 moves first: it plays
    EXPECT_EQ(took(h), "v" + pada + " c");
    EXPECT_EQ(h.controls(), Controls::pad);
    h.padsticks(2, 1, 0, 0, 0);  // pad 2 while pad 1 holds A: nothing
    h.padbutton(2, PadButton::y, true);
    EXPECT_EQ(took(h), "");
    h.padbutton(1, PadButton::a, false);
    EXPECT_EQ(took(h), "u ^" + pada);
    h.padbutton(2, PadButton::start, true);  // pad 1 rests now: pad 2 takes over
    h.padbutton(1, PadButton::b, true);      // and pad 1 is the other one
    EXPECT_EQ(took(h), "v" + std::to_string(KEY_P));
    // Unplugging a pad that does not play changes nothing; unplugging the one that plays lets go of
    // what it held and tells the game the player cannot play (a game in play pauses).
    h.padgone(1);
    EXPECT_EQ(took(h), "");
    h.padsticks(2, 0, 1, 0, 0);
    EXPECT_EQ(took(h), "v" + down + " v" + std::to_string(KEY_PAD_DOWN));
    h.padgone(2);
    EXPECT_EQ(took(h), "^" + std::to_string(KEY_P) + " ^" + down + " ^" + std::to_string(KEY_PAD_DOWN) + " f");
    h.padbutton(2, PadButton::a, false);  // a late event of the pad that went: nothing
    EXPECT_EQ(took(h), "");
}

TEST(Hands, TheRightStickLeadsThePointerFasterTheMoreItTiltsAndOnlyWithinTheField)
{
    Hands h;
    h.mouse({InputEvent::MouseMove, 300, 200});
    EXPECT_EQ(took(h), "m300,200");
    h.padsticks(1, 0, 0, 0.1f, 0);  // within the dead zone
    h.frame();
    EXPECT_EQ(took(h), "");
    EXPECT_FALSE(h.marks().pointer);
    // Per frame at a tilt: a quarter of the way beyond the dead zone moves a sixteenth of the top speed.
    const float quarter = pointerdeadzone + (1 - pointerdeadzone) / 4;
    h.padsticks(1, 0, 0, quarter, 0);
    for (int i = 0; i < 16; ++i)
        h.frame();
    EXPECT_EQ(h.pointerx(), 300 + int(pointermaxspeed));
    EXPECT_TRUE(h.marks().pointer);
    took(h);
    h.padsticks(1, 0, 0, 0, -1);  // full tilt up: 12 a frame, then held at the top
    for (int i = 0; i < 30; ++i)
        h.frame();
    EXPECT_EQ(h.pointery(), 0);
    h.padsticks(1, 0, 0, 1, 1);  // full tilt down and right
    for (int i = 0; i < 100; ++i)
        h.frame();
    EXPECT_EQ(h.pointerx(), 639);
    EXPECT_EQ(h.pointery(), 479);
    took(h);
    // The mouse still works beside it, and the pad goes on from where the mouse left the pointer.
    h.mouse({InputEvent::MouseMove, 100, 100});
    EXPECT_FALSE(h.marks().pointer);
    h.padsticks(1, 0, 0, -1, 0);
    h.frame();
    EXPECT_EQ(took(h), "m100,100 m88,100");
}

TEST(Hands, TwoThumbsOnATouchScreenSteerDragThePointerAndTap)
{
    Hands h;
    // A 1280 × 960 surface with the field at 2×: the stick's radius is 115 pixels, its dead zone 35.
    const Hands::Surface s{1280, 960, {0, 0, 1280, 960}};
    h.mouse({InputEvent::MouseMove, 320, 240});
    took(h);
    // The left thumb lands anywhere on the left half: the stick is there.
    h.fingerdown(7, 300, 700, 1000, s);
    EXPECT_EQ(h.controls(), Controls::touch);
    h.fingermove(7, 300, 680, s);  // within the dead zone
    EXPECT_EQ(took(h), "");
    h.fingermove(7, 300, 640, s);
    EXPECT_EQ(took(h), "v" + up);  // touch gives no pad codes
    h.fingermove(7, 420, 580, s);  // beyond the rim: the base follows the thumb
    EXPECT_EQ(took(h), "v" + right);
    const Hands::Marks m = h.marks();
    EXPECT_TRUE(m.stick);
    EXPECT_NEAR(std::hypot(m.thumbx - m.basex, m.thumby - m.basey), 115.2, 0.01);
    h.fingermove(7, 260, 720, s);  // turning back needs no trip back past the landing point
    EXPECT_EQ(took(h), "^" + up + " v" + down + " v" + left + " ^" + right);
    // The right thumb at once: a touchpad, the pointer moving twice the finger's way in field pixels.
    h.fingerdown(9, 900, 500, 1100, s);
    h.fingermove(9, 940, 480, s);
    EXPECT_EQ(took(h), "m360,220");
    EXPECT_TRUE(h.marks().pointer);
    h.fingerup(9, 940, 480, 2000, s);  // a long touch is no click
    h.fingerup(7, 260, 720, 2000, s);
    EXPECT_EQ(took(h), "^" + down + " ^" + left);
    EXPECT_FALSE(h.marks().stick);
    EXPECT_FALSE(h.marks().pointer);
    // A tap, on either half, is a click; a short touch that moves is not.
    h.fingerdown(3, 900, 100, 3000, s);
    h.fingerup(3, 905, 102, 3200, s);
    h.fingerdown(4, 100, 100, 3300, s);
    h.fingerup(4, 100, 100, 3400, s);
    h.fingerdown(5, 900, 100, 3500, s);
    h.fingerup(5, 900, 180, 3600, s);
    EXPECT_EQ(took(h), "m365,222 c u c u m365,302");
}
