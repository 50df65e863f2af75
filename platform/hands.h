#pragma once
// What a gamepad or a finger on a touch screen does, made into the input the game already reads:
// the moving keys held (the arrows), the pointer's position and a click, so that a game played so
// is recorded, watched and checked like any other. Also what the keyboard and the mouse give, so
// that several hands can hold the same key and move the same pointer. Plain state and arithmetic,
// no SDL: the SDL backend feeds it from its events, tests drive it directly.
#include <array>
#include <cstdint>
#include <deque>

#include "platform/backend.h"
#include "platform/inputlog.h"
#include "platform/viewport.h"

namespace platform {

// The four directions held.
struct Arrows {
    bool up = false, down = false, left = false, right = false;
    bool any() const { return up || down || left || right; }
    bool operator==(const Arrows&) const = default;
};
Arrows operator|(Arrows a, Arrows b);

// A stick's tilt (x to the right, y down, 1 at full tilt) as the directions held: none within the
// dead zone (a fraction of full tilt), else one of eight, each 45 degrees wide about the axes and
// the diagonals. before: what the stick held so far. A tilt just inside the dead zone's edge
// keeps a held direction, and one within a few degrees past a sector's edge keeps its sector,
// so that a thumb resting on an edge does not make the keys flicker.
Arrows stickarrows(float x, float y, float deadzone, Arrows before);

// The left stick's dead zone: a quarter of full tilt (sticks at rest read up to about a tenth).
inline constexpr float stickdeadzone = 0.25f;

// The right stick leads the pointer at a speed that grows with its tilt: nothing within the dead
// zone, then the square of the tilt beyond it, up to pointermaxspeed field pixels a frame at full
// tilt, in the stick's direction (docs/game.md says why).
struct Step {
    float dx = 0, dy = 0;
};
inline constexpr float pointerdeadzone = 0.15f;
inline constexpr float pointermaxspeed = 12.0f;
Step pointerstep(float x, float y);

// The buttons of a pad the game uses (the d-pad's four with them).
enum class PadButton { a, b, y, start, back, up, down, left, right };
inline constexpr int padbuttons = 9;

// What the hands did, as the game's input events, in order. The SDL backend hands it every
// keyboard, mouse, pad and finger event, and the game takes the events out.
class Hands {
public:
    // The field's size in pixels (the pointer stays within it).
    Hands(int fieldw = 640, int fieldh = 480) : fieldw_(fieldw), fieldh_(fieldh) {}

    // Events for the game, in order.
    bool next(InputEvent& ev);
    bool pending() const { return !out_.empty(); }
    // Any other event for the game (a character typed, the close button), in its place.
    void pass(const InputEvent& ev) { out_.push_back(ev); }

    // --- the keyboard and the mouse ---
    // A key down or up from the keyboard. The arrow keys are held with the other hands: one goes
    // up for the game only when no hand holds it.
    void key(const InputEvent& ev);
    // The mouse moved (field pixels), or a button went down or up.
    void mouse(const InputEvent& ev);
    // The window lost or gained the focus: the game forgets every key held, and so do the hands
    // (a key or a direction held through it counts again once let go and pressed again).
    void focus(const InputEvent& ev);

    // --- gamepads, each by an id of its own ---
    // A button of a pad went down or up. The first pad that moves plays; another takes over
    // only while the one playing is at rest (nothing held, its sticks in their dead zones).
    void padbutton(int pad, PadButton b, bool down);
    // A pad's sticks as they stand (each -1..1, y down).
    void padsticks(int pad, float lx, float ly, float rx, float ry);
    // A pad was unplugged. Whatever the playing one held is let go, and the game is told the
    // player cannot play (as when the window loses the focus: a game in play pauses).
    void padgone(int pad);
    // Once a presentation: the playing pad's right stick moves the pointer on.
    void frame();

    // --- fingers on a touch screen ---
    // Measured in pixels of the surface they touch (w × h), on which the field shows at picture.
    // The left half is a stick that appears where the thumb lands, the right half a touchpad
    // that drags the pointer by the finger's motion, and a short touch anywhere is a click.
    struct Surface {
        float w = 0, h = 0;
        Rect picture;
    };
    void fingerdown(std::int64_t id, float x, float y, std::uint32_t ms, const Surface& s);
    void fingermove(std::int64_t id, float x, float y, const Surface& s);
    void fingerup(std::int64_t id, float x, float y, std::uint32_t ms, const Surface& s);
    // The stick's size on a surface: its radius in surface pixels, the dead zone a fraction of it.
    static float stickradius(const Surface& s);
    static constexpr float touchdeadzone = 0.3f;
    // A touch shorter than this, moving less than tapmove of the surface's shorter side, is a click.
    static constexpr std::uint32_t tapms = 250;
    static constexpr float tapmove = 0.03f;
    // Field pixels the pointer moves for a finger's motion the size of one field pixel on the surface.
    static constexpr float touchgain = 2.0f;

    // Which hands played last (a press, a tilt or a touch, not the mouse's mere motion).
    Controls controls() const { return controls_; }

    // Where to show the faint marks while a finger is down or a pad leads the pointer (the
    // window's copy only): the stick's base and the thumb on it, in surface pixels, and the pointer.
    struct Marks {
        bool stick = false;
        float basex = 0, basey = 0, thumbx = 0, thumby = 0, radius = 0;
        bool pointer = false;
        int pointerx = 0, pointery = 0;  // field pixels
        bool operator==(const Marks&) const = default;
    };
    Marks marks() const;

    // The pointer as the game last saw it move (field pixels).
    int pointerx() const { return int(px_); }
    int pointery() const { return int(py_); }

private:
    enum Hand : std::uint8_t { keyboard = 1, padhand = 2, touchhand = 4 };
    // A hand holds a key or lets it go; the game sees the key change when the first hand takes
    // it or the last lets it go.
    void hold(int key, Hand hand, bool down, bool repeat = false);
    void arrows(Hand hand, Arrows now, Arrows& was);
    void movepointer(float x, float y);
    // A tilt beyond a dead zone, of the left stick or the right.
    static bool tilted(float lx, float ly, float rx, float ry);
    // The playing pad holds nothing and its sticks rest in their dead zones.
    bool resting() const;
    // Whether the pad's event counts: it plays, or it moves (moves) and may take over.
    bool takes(int pad, bool moves);
    void steer();

    int fieldw_, fieldh_;
    std::deque<InputEvent> out_;
    std::array<std::uint8_t, keycount> held_{};
    Controls controls_ = Controls::keys;
    float px_ = 0, py_ = 0;  // the pointer, field pixels (sub-pixel while a pad or a finger leads it)

    // The pad that plays (-1: none yet) and what it holds.
    int pad_ = -1;
    std::array<bool, padbuttons> buttons_{};
    float lx_ = 0, ly_ = 0, rx_ = 0, ry_ = 0;
    Arrows stick_, dpad_, padarrows_;
    bool padleads_ = false;  // the pad moved the pointer last (the mouse has not since)

    // The two thumbs.
    struct Finger {
        bool down = false;
        std::int64_t id = 0;
        float x = 0, y = 0, startx = 0, starty = 0, basex = 0, basey = 0, travel = 0;
        std::uint32_t startms = 0;
    };
    Finger stickfinger_, padfinger_;
    Arrows touch_;
    float stickradius_ = 0;
};

} // namespace platform
