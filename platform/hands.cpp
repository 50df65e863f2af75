#include "platform/hands.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/platform.h"

namespace platform {

namespace {
// The eight directions by sector, counted clockwise from the right (y points down).
constexpr Arrows sectors[8] = {
    {false, false, false, true},  // right
    {false, true, false, true},   // down and right
    {false, true, false, false},  // down
    {false, true, true, false},   // down and left
    {false, false, true, false},  // left
    {true, false, true, false},   // up and left
    {true, false, false, false},  // up
    {true, false, false, true},   // up and right
};

int sectorof(Arrows a)
{
    for (int i = 0; i < 8; ++i)
        if (sectors[i] == a)
            return i;
    return -1;
}

// How far past a sector's edge a held direction stays, in degrees; how far inside the dead zone's
// edge, as a share of it.
constexpr double keepdegrees = 6;
constexpr float keepinside = 0.8f;

bool isarrow(int key) { return key == KEY_UP || key == KEY_DOWN || key == KEY_LEFT || key == KEY_RIGHT; }

// Which way a sector of the pad's arrows sends the keys of the game and the pad's own codes.
constexpr int arrowkeys[4] = {KEY_UP, KEY_DOWN, KEY_LEFT, KEY_RIGHT};
constexpr int padkeys[4] = {KEY_PAD_UP, KEY_PAD_DOWN, KEY_PAD_LEFT, KEY_PAD_RIGHT};
bool arrow(const Arrows& a, int i) { return i == 0 ? a.up : i == 1 ? a.down : i == 2 ? a.left : a.right; }
} // namespace

Arrows operator|(Arrows a, Arrows b) { return {a.up || b.up, a.down || b.down, a.left || b.left, a.right || b.right}; }

Arrows stickarrows(float x, float y, float deadzone, Arrows before)
{
    const int held = sectorof(before);
    const float m = std::hypot(x, y);
    if (!(m > (held >= 0 ? deadzone * keepinside : deadzone)))
        return {};
    const double degrees = std::atan2(double(y), double(x)) * 180.0 / std::numbers::pi;  // -180..180, 90 down
    const int sector = int(std::lround(degrees / 45.0)) & 7;
    if (held >= 0 && held != sector) {
        double off = std::fabs(degrees - 45.0 * held);
        off = std::min(off, 360.0 - off);
        if (off <= 22.5 + keepdegrees)
            return sectors[held];
    }
    return sectors[sector];
}

Step pointerstep(float x, float y)
{
    const float m = std::hypot(x, y);
    if (!(m > pointerdeadzone))
        return {};
    const float t = std::min(1.0f, (m - pointerdeadzone) / (1.0f - pointerdeadzone));
    const float speed = pointermaxspeed * t * t;
    return {x / m * speed, y / m * speed};
}

bool Hands::next(InputEvent& ev)
{
    if (out_.empty())
        return false;
    ev = out_.front();
    out_.pop_front();
    return true;
}

void Hands::hold(int key, Hand hand, bool down, bool repeat)
{
    std::uint8_t& h = held_[std::size_t(key)];
    const bool was = h != 0;
    h = down ? std::uint8_t(h | hand) : std::uint8_t(h & ~hand);
    if ((h != 0) != was)
        out_.push_back({down ? InputEvent::KeyDown : InputEvent::KeyUp, key});
    else if (down && repeat)
        out_.push_back({InputEvent::KeyDown, key, 0, true});
}

void Hands::arrows(Hand hand, Arrows now, Arrows& was)
{
    for (int i = 0; i < 4; ++i)
        if (arrow(now, i) != arrow(was, i))
            hold(arrowkeys[i], hand, arrow(now, i));
    was = now;
}

void Hands::key(const InputEvent& ev)
{
    if (ev.kind == InputEvent::KeyDown && !ev.repeat)
        controls_ = Controls::keys;
    if (!isarrow(ev.a)) {
        out_.push_back(ev);
        return;
    }
    std::uint8_t& h = held_[std::size_t(ev.a)];
    if (ev.kind == InputEvent::KeyDown) {
        // The keyboard's presses and repeats all reach the game, held by another hand or not.
        h |= keyboard;
        out_.push_back(ev);
        return;
    }
    h &= std::uint8_t(~keyboard);
    if (h == 0)
        out_.push_back(ev);
}

void Hands::mouse(const InputEvent& ev)
{
    if (ev.kind == InputEvent::MouseMove) {
        px_ = float(ev.a);
        py_ = float(ev.b);
        padleads_ = false;
    } else if (ev.kind == InputEvent::MouseDown) {
        controls_ = Controls::keys;
    }
    out_.push_back(ev);
}

void Hands::focus(const InputEvent& ev)
{
    // The game forgets every key and button: so do the hands, without a word to it.
    held_.fill(0);
    buttons_.fill(false);
    stick_ = dpad_ = padarrows_ = touch_ = {};
    lx_ = ly_ = rx_ = ry_ = 0;
    out_.push_back(ev);
}

bool Hands::resting() const
{
    return std::none_of(buttons_.begin(), buttons_.end(), [](bool b) { return b; }) && !tilted(lx_, ly_, rx_, ry_);
}

bool Hands::tilted(float lx, float ly, float rx, float ry)
{
    return stickarrows(lx, ly, stickdeadzone, {}).any() || std::hypot(rx, ry) > pointerdeadzone;
}

bool Hands::takes(int pad, bool moves)
{
    if (pad == pad_)
        return true;
    // Another pad takes over when it moves while the one playing (if any) is at rest.
    if (!moves || (pad_ >= 0 && !resting()))
        return false;
    pad_ = pad;
    lx_ = ly_ = rx_ = ry_ = 0;
    stick_ = {};
    return true;
}

void Hands::steer()
{
    // The d-pad and the left stick steer together: the arrow keys held, and the pad's own codes.
    const Arrows was = padarrows_, now = dpad_ | stick_;
    arrows(padhand, now, padarrows_);
    for (int i = 0; i < 4; ++i)
        if (arrow(now, i) != arrow(was, i))
            out_.push_back({arrow(now, i) ? InputEvent::KeyDown : InputEvent::KeyUp, padkeys[i]});
}

void Hands::padbutton(int pad, PadButton b, bool down)
{
    if (!takes(pad, down))
        return;
    bool& now = buttons_[std::size_t(b)];
    if (now == down)
        return;
    now = down;
    if (down)
        controls_ = Controls::pad;
    const InputEvent::Kind k = down ? InputEvent::KeyDown : InputEvent::KeyUp;
    switch (b) {
    case PadButton::a:
        // The click, and the pad's own A for the name entry.
        if (down) {
            out_.push_back({k, KEY_PAD_A});
            out_.push_back({InputEvent::MouseDown, 1});
        } else {
            out_.push_back({InputEvent::MouseUp, 1});
            out_.push_back({k, KEY_PAD_A});
        }
        return;
    case PadButton::b: out_.push_back({k, KEY_PAD_B}); return;
    case PadButton::y: out_.push_back({k, KEY_R}); return;
    case PadButton::start: out_.push_back({k, KEY_P}); return;
    case PadButton::back: out_.push_back({k, KEY_PAD_BACK}); return;
    case PadButton::up: dpad_.up = down; break;
    case PadButton::down: dpad_.down = down; break;
    case PadButton::left: dpad_.left = down; break;
    case PadButton::right: dpad_.right = down; break;
    }
    steer();
}

void Hands::padsticks(int pad, float lx, float ly, float rx, float ry)
{
    const bool moves = tilted(lx, ly, rx, ry);
    if (!takes(pad, moves))
        return;
    lx_ = lx;
    ly_ = ly;
    rx_ = rx;
    ry_ = ry;
    if (moves)
        controls_ = Controls::pad;
    stick_ = stickarrows(lx, ly, stickdeadzone, stick_);
    steer();
}

void Hands::padgone(int pad)
{
    if (pad != pad_)
        return;
    for (int b = 0; b < padbuttons; ++b)
        padbutton(pad, PadButton(b), false);
    padsticks(pad, 0, 0, 0, 0);
    pad_ = -1;
    padleads_ = false;
    // The player who played with it cannot play on: a game in play pauses.
    if (controls_ == Controls::pad)
        focus({InputEvent::FocusLost});
}

void Hands::frame()
{
    if (pad_ < 0)
        return;
    const Step s = pointerstep(rx_, ry_);
    if (s.dx == 0 && s.dy == 0)
        return;
    padleads_ = true;
    controls_ = Controls::pad;
    movepointer(px_ + s.dx, py_ + s.dy);
}

void Hands::movepointer(float x, float y)
{
    x = std::clamp(x, 0.0f, float(fieldw_ - 1));
    y = std::clamp(y, 0.0f, float(fieldh_ - 1));
    const bool moved = int(x) != int(px_) || int(y) != int(py_);
    px_ = x;
    py_ = y;
    if (moved)
        out_.push_back({InputEvent::MouseMove, int(px_), int(py_)});
}

float Hands::stickradius(const Surface& s) { return std::max(24.0f, 0.12f * std::min(s.w, s.h)); }

void Hands::fingerdown(std::int64_t id, float x, float y, std::uint32_t ms, const Surface& s)
{
    controls_ = Controls::touch;
    Finger& f = x < s.w / 2 ? stickfinger_ : padfinger_;
    if (f.down)
        return;  // one thumb a half
    f = {true, id, x, y, x, y, x, y, 0, ms};
    if (&f == &stickfinger_)
        stickradius_ = stickradius(s);
}

void Hands::fingermove(std::int64_t id, float x, float y, const Surface& s)
{
    Finger* f = stickfinger_.down && stickfinger_.id == id ? &stickfinger_
                : padfinger_.down && padfinger_.id == id   ? &padfinger_
                                                            : nullptr;
    if (!f)
        return;
    f->travel = std::max(f->travel, std::hypot(x - f->startx, y - f->starty));
    if (f == &stickfinger_) {
        // The stick's base follows a thumb that goes beyond its rim, so a turn back is quick.
        const float r = stickradius_, dx = x - f->basex, dy = y - f->basey, d = std::hypot(dx, dy);
        if (d > r) {
            f->basex = x - dx / d * r;
            f->basey = y - dy / d * r;
        }
        arrows(touchhand, stickarrows((x - f->basex) / r, (y - f->basey) / r, touchdeadzone, touch_), touch_);
    } else if (s.picture.w > 0) {
        // A touchpad: the pointer moves by the finger's motion, in field pixels.
        const float perfield = float(s.picture.w) / float(fieldw_);
        movepointer(px_ + (x - f->x) / perfield * touchgain, py_ + (y - f->y) / perfield * touchgain);
    }
    f->x = x;
    f->y = y;
}

void Hands::fingerup(std::int64_t id, float x, float y, std::uint32_t ms, const Surface& s)
{
    fingermove(id, x, y, s);
    Finger* f = stickfinger_.down && stickfinger_.id == id ? &stickfinger_
                : padfinger_.down && padfinger_.id == id   ? &padfinger_
                                                            : nullptr;
    if (!f)
        return;
    f->down = false;
    if (f == &stickfinger_)
        arrows(touchhand, {}, touch_);
    if (ms - f->startms <= tapms && f->travel <= tapmove * std::min(s.w, s.h)) {
        out_.push_back({InputEvent::MouseDown, 1});
        out_.push_back({InputEvent::MouseUp, 1});
    }
}

Hands::Marks Hands::marks() const
{
    Marks m;
    if (stickfinger_.down) {
        m.stick = true;
        m.basex = stickfinger_.basex;
        m.basey = stickfinger_.basey;
        m.thumbx = stickfinger_.x;
        m.thumby = stickfinger_.y;
        m.radius = stickradius_;
    }
    if (padfinger_.down || padleads_) {
        m.pointer = true;
        m.pointerx = int(px_);
        m.pointery = int(py_);
    }
    return m;
}

} // namespace platform
