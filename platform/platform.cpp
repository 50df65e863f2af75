#include "platform/platform.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "coremath.h"
#include "platform/builtin.h"

namespace platform {

namespace {
constexpr std::string_view builtinprefix = "incbin::";
}

int textwidth(std::string_view text)
{
    int n = 0;
    for (unsigned char c : text)
        if (c >= 32 && c <= 127)
            ++n;
    return n * 8;
}

int quantisealpha(double a)
{
    if (!(a > 0))  // also NaN
        return 0;
    if (a >= 1)
        return 255;
    return int(std::floor(a * 255.0));
}

std::vector<GlyphPlace> placeglyphs(std::string_view text, float x, float y, const DrawState& st)
{
    std::vector<GlyphPlace> out;
    const double r = double(st.rotation) * (std::numbers::pi / 180.0);
    const double c = cr_cos(r), s = cr_sin(r);
    int cell = 0;
    for (unsigned char ch : text) {
        if (ch < 32 || ch > 127)
            continue;
        const double u = 8.0 * cell++;
        out.push_back({ch, float(x + u * st.sx * c), float(y + u * st.sx * s)});
    }
    return out;
}

// ---------------------------------------------------------------- window

void Platform::init()
{
    if (started_)
        return;
    std::string error;
    if (!backend_.init(error))
        backend_.fail(error);
    started_ = true;
}

void Platform::settitle(std::string_view title) { title_ = title; }

void Platform::openwindow(int width, int height, int hertz)
{
    std::string error;
    if (!backend_.openwindow(title_, width, height, error))
        backend_.fail(error);
    // The window's icon, when the program carries one.
    if (const BuiltinFile* icon = findbuiltin("icon.png")) {
        Pixels px;
        if (decodepng(icon->data, icon->size, px, error))
            backend_.seticon(px);
    }
    width_ = width;
    height_ = height;
    hertz_ = hertz > 0 ? hertz : 60;
    tick_ = backend_.ticks();
    remainder_ = 0;
}

void Platform::clearscreen() { backend_.clear(); }

void Platform::flip()
{
    const int step = 1000 / hertz_;
    tick_ += std::uint32_t(step);
    remainder_ += 1000 - step * hertz_;
    if (remainder_ >= hertz_) {
        remainder_ -= hertz_;
        tick_ += 1;
    }
    // Compare by the wrapped difference so that the counter's turn from 2^31 − 1 to
    // negative (or from 2^32 − 1 to 0) does not look like a tick weeks ahead.
    const std::uint32_t now = backend_.ticks();
    const std::int32_t ahead = std::int32_t(tick_ - now);
    if (ahead > 0) {
        if (ahead > step + 1)  // the clock went back: never wait longer than one tick
            tick_ = now + std::uint32_t(step + 1);
        backend_.sleepuntil(tick_);
    } else {
        tick_ = now;
    }
    backend_.present();
    playedthisframe_.clear();  // a new frame: every effect may sound again
    // A new frame: the taps of the one just shown are over.
    for (int k = 0; k < keycount; ++k) {
        if (released_[k])
            keys_[k] = false;
        fresh_[k] = released_[k] = false;
    }
}

// ---------------------------------------------------------------- drawing state

void Platform::setcolor(int r, int g, int b)
{
    state_.r = std::clamp(r, 0, 255);
    state_.g = std::clamp(g, 0, 255);
    state_.b = std::clamp(b, 0, 255);
}

void Platform::setalpha(double a) { state_.alpha = quantisealpha(a); }

void Platform::setblend(int mode) { state_.blend = mode; }

void Platform::setscale(float sx, float sy)
{
    state_.sx = sx;
    state_.sy = sy;
}

void Platform::setrotation(float degrees) { state_.rotation = degrees; }

// ---------------------------------------------------------------- images and text

void Platform::setdefaultimageflags(int flags) { imageflags_ = flags; }

Image* Platform::loadimage(std::string_view name)
{
    const BuiltinFile* file = nullptr;
    if (name.starts_with(builtinprefix))
        file = findbuiltin(name.substr(builtinprefix.size()));
    if (!file)
        backend_.fail("no built-in image \"" + std::string(name) + "\"");
    Pixels px;
    std::string error;
    if (!decodepng(file->data, file->size, px, error))
        backend_.fail("built-in image \"" + std::string(file->name) + "\" does not decode: " + error);
    auto img = std::make_unique<Image>();
    img->name = std::string(file->name);
    img->width = px.width;
    img->height = px.height;
    img->filtered = (imageflags_ & imagefiltered) != 0;
    img->texture = backend_.maketexture(img->name, px, img->filtered);
    images_.push_back(std::move(img));
    return images_.back().get();
}

void Platform::midhandle(Image* img)
{
    img->hx = float(img->width) * 0.5f;
    img->hy = float(img->height) * 0.5f;
}

void Platform::drawimage(const Image* img, float x, float y)
{
    backend_.drawtexture(img->texture, x, y, img->hx, img->hy, state_);
}

void Platform::drawtext(std::string_view text, float x, float y) { backend_.drawtext(text, x, y, state_); }

// ---------------------------------------------------------------- input

void Platform::pump()
{
    InputEvent ev;
    while (backend_.pollevent(ev))
        handle(ev);
}

void Platform::handle(const InputEvent& ev)
{
    switch (ev.kind) {
    case InputEvent::KeyDown:
        if (ev.a == 13) {  // Enter types 13, repeats too
            if (typedcount_ < typedqueuesize)
                typed_[(typedhead_ + typedcount_++) % typedqueuesize] = 13;
        }
        if (!ev.repeat && ev.a > 0 && ev.a < keycount) {
            keys_[ev.a] = fresh_[ev.a] = true;
            released_[ev.a] = false;
        }
        break;
    case InputEvent::KeyUp:
        // A tap shorter than a frame still reads as down, for the frame it arrived in only.
        if (ev.a > 0 && ev.a < keycount) {
            if (fresh_[ev.a])
                released_[ev.a] = true;
            else
                keys_[ev.a] = false;
        }
        break;
    case InputEvent::Char:
        if (ev.a > 0 && typedcount_ < typedqueuesize)
            typed_[(typedhead_ + typedcount_++) % typedqueuesize] = ev.a;
        break;
    case InputEvent::MouseMove:
        mousex_ = ev.a;
        mousey_ = ev.b;
        break;
    case InputEvent::MouseDown:
        if (ev.a == 1) {
            ++mousehits_;
            ++pauseclicks_;
            focuslost_ = false;  // a click in the window: the player is back
        }
        break;
    case InputEvent::MouseUp:
        break;
    case InputEvent::Close:
        closerequest_ = true;
        break;
    case InputEvent::FocusLost:
    case InputEvent::FocusGained:
        focuslost_ = ev.kind == InputEvent::FocusLost;
        std::fill(std::begin(keys_), std::end(keys_), false);
        std::fill(std::begin(fresh_), std::end(fresh_), false);
        std::fill(std::begin(released_), std::end(released_), false);
        typedhead_ = typedcount_ = 0;
        mousehits_ = 0;
        break;
    }
}

bool Platform::keydown(int key)
{
    pump();
    if (key <= 0 || key >= keycount)
        return false;
    return keys_[key];
}

int Platform::getchar()
{
    pump();
    if (typedcount_ == 0)
        return 0;
    const int c = typed_[typedhead_];
    typedhead_ = (typedhead_ + 1) % typedqueuesize;
    --typedcount_;
    return c;
}

void Platform::flushkeys()
{
    pump();
    std::fill(std::begin(keys_), std::end(keys_), false);
    std::fill(std::begin(fresh_), std::end(fresh_), false);
    std::fill(std::begin(released_), std::end(released_), false);
    typedhead_ = typedcount_ = 0;
}

int Platform::mousex()
{
    pump();
    return mousex_;
}

int Platform::mousey()
{
    pump();
    return mousey_;
}

int Platform::mousehit()
{
    pump();
    const int n = mousehits_;
    mousehits_ = 0;
    return n;
}

void Platform::flushmouse()
{
    pump();
    mousehits_ = 0;
}

bool Platform::closerequested()
{
    pump();
    const bool r = closerequest_;
    closerequest_ = false;
    return r;
}

// ---------------------------------------------------------------- sound

void Platform::opensound() { backend_.opensound(builtinswithsuffix(".wav")); }

void Platform::playsound(std::string_view name)
{
    if (muted_)
        return;
    for (const std::string& n : playedthisframe_)
        if (n == name)
            return;
    playedthisframe_.emplace_back(name);
    backend_.playsound(name);
}

void Platform::setmute(bool muted)
{
    if (muted && !muted_)
        backend_.stopsounds();
    muted_ = muted;
}

// ---------------------------------------------------------------- captions

void Platform::setnotice(std::string_view text)
{
    if (text == notice_)
        return;
    notice_ = text;
    backend_.shownotice(text);
}

// ---------------------------------------------------------------- pause

void Platform::beginpause(std::string_view caption)
{
    pauseclicks_ = 0;
    backend_.showpaused(caption);
}

bool Platform::pauseclicked()
{
    pump();
    return pauseclicks_ > 0;
}

void Platform::waitinput() { backend_.waitevents(); }

void Platform::endpause()
{
    backend_.showpaused({});
    focuslost_ = false;
    pauseclicks_ = 0;
    mousehits_ = 0;  // the click that went on is not a mouse hit
    // The presentation schedule starts afresh, as when the window opened: no frames to catch up.
    tick_ = backend_.ticks();
    remainder_ = 0;
}

// ---------------------------------------------------------------- time

void Platform::delay(int ms)
{
    if (ms > 0)
        backend_.sleepms(ms);
}

} // namespace platform
