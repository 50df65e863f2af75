#include "platform/platform.h"

#include <algorithm>
#include <climits>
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
    ++logframe_;
    logquery_ = 0;
    // Every event of a recording comes at a query its frame made: one left behind was not taken in
    // by this game.
    if (playback_ && playmore_ && playnext_.frame < logframe_)
        throw PlaybackStopped{"an input event comes at query " + std::to_string(playnext_.query) + " of frame " +
                              std::to_string(playnext_.frame) + ", which that frame never reached"};
    playedthisframe_.clear();  // a new frame: every effect may sound again
    if (flashframes_ > 0 && --flashframes_ == 0)
        backend_.showflash({});
    // A new frame: the taps of the one just shown are over.
    if (keysmarked_)
        for (int k = 0; k < keycount; ++k) {
            if (in_.released[k])
                in_.keys[k] = false;
            in_.fresh[k] = in_.released[k] = false;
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

bool keyrecorded(int key)
{
    switch (key) {
    case KEY_W: case KEY_A: case KEY_S: case KEY_D:
    case KEY_UP: case KEY_LEFT: case KEY_DOWN: case KEY_RIGHT:
    case KEY_P:
        return true;
    default:
        return false;
    }
}

namespace {
// Clears every key but the moving ones in s.
void keeponlyrecorded(InputState& s)
{
    for (int k = 0; k < keycount; ++k)
        if (!keyrecorded(k))
            s.keys[std::size_t(k)] = s.fresh[std::size_t(k)] = s.released[std::size_t(k)] = false;
}

// Whether an event changes what a game reads: the pointer, left presses (they also end a pause),
// the moving keys and the pause key (not their repeats) and the focus. Escape and the close button
// end the program, M and the volume only change the sound, and typed characters are read between
// games only.
bool logged(const InputEvent& ev)
{
    switch (ev.kind) {
    case InputEvent::MouseMove:
    case InputEvent::FocusLost:
    case InputEvent::FocusGained:
        return true;
    case InputEvent::MouseDown:
        return ev.a == 1;
    case InputEvent::KeyDown:
    case InputEvent::KeyUp:
        return !ev.repeat && keyrecorded(ev.a);
    default:
        return false;
    }
}
} // namespace

// The next event of a playback into playnext_ (playmore_ false after the last), a batch read at a time.
inline void Platform::playadvance()
{
    if (playbatchat_ < playbatch_.size()) [[likely]] {
        playnext_ = playbatch_[playbatchat_++];
        return;
    }
    playbatch_.resize(1024);
    playbatch_.resize(playback_->read(playbatch_.data(), playbatch_.size()));
    playbatchat_ = 0;
    playmore_ = playbatchat_ < playbatch_.size();
    if (playmore_)
        playnext_ = playbatch_[playbatchat_++];
}

void Platform::pollwindow()
{
    // The window's own events are the watcher's; the game reads the recording's.
    InputState& live = playback_ ? liveinput_ : in_;
    InputEvent ev;
    while (backend_.pollevent(ev)) {
        // A key let go and the pointer moved are so in the live state too.
        if (ev.kind == InputEvent::KeyUp && ev.a > 0 && ev.a < keycount)
            live.keys[std::size_t(ev.a)] = live.fresh[std::size_t(ev.a)] = false;
        if (ev.kind == InputEvent::MouseMove) {
            live.mousex = ev.a;
            live.mousey = ev.b;
        }
        if (ev.kind == InputEvent::KeyDown && !ev.repeat)
            windowinput_.keys.push_back(ev.a);
        else if (ev.kind == InputEvent::MouseDown && ev.a == 1)
            ++windowinput_.clicks;
        else if (ev.kind == InputEvent::Close)
            windowinput_.close = live.closerequest = true;  // after the playback it ends the program too
    }
}

void Platform::pump()
{
    ++logquery_;
    if (playback_) {
        pollwindow();
        while (playmore_ && playnext_.frame == logframe_ && playnext_.query == logquery_) {
            handle(playnext_.ev);
            playadvance();
            ++playtaken_;
        }
        return;
    }
    InputEvent ev;
    int taken = 0;  // events of this query logged
    // A recorded game takes in at most maxqueryevents at one query; the rest wait for the next.
    while ((!recording_ || taken < maxqueryevents) && backend_.pollevent(ev)) {
        handle(ev);
        if (recording_ && logged(ev)) {
            std::vector<LoggedEvent>& events = recording_->events;
            // Pointer moves taken in together: only where the last one left the pointer counts.
            if (ev.kind == InputEvent::MouseMove && taken > 0 && events.back().frame == logframe_ &&
                events.back().query == logquery_ && events.back().ev.kind == InputEvent::MouseMove) {
                events.back().ev = ev;
            } else {
                events.push_back({logframe_, logquery_, ev});
                ++taken;
            }
        }
    }
}

void Platform::startrecording(InputLog& log)
{
    log.start = in_;
    log.start.typedhead = log.start.typedcount = 0;  // typed characters are never read in play
    log.start.closerequest = false;
    keeponlyrecorded(log.start);  // nor keys other than the moving ones
    log.events.clear();
    recording_ = &log;
    logframe_ = logquery_ = 0;
}

std::uint32_t Platform::stoprecording()
{
    recording_ = nullptr;
    return logframe_;
}

void Platform::startplayback(const InputState& start, EventReader& events, std::function<bool()> goon)
{
    liveinput_ = in_;
    in_ = start;
    keeponlyrecorded(in_);  // a recording's other keys (M, say) are not the game's
    keysmarked_ = true;
    playback_ = &events;
    playbatch_.clear();
    playbatchat_ = 0;
    playadvance();
    playgoon_ = std::move(goon);
    playwaits_ = 0;
    playtaken_ = 0;
    waited_ = false;
    logframe_ = logquery_ = 0;
    windowinput_ = {};
}

void Platform::stopplayback()
{
    const bool close = windowinput_.close;
    in_ = liveinput_;
    keysmarked_ = true;
    in_.closerequest = in_.closerequest || close;
    playback_ = nullptr;
    playmore_ = false;
    playbatch_.clear();
    playgoon_ = nullptr;
    windowinput_ = {};
}

WindowInput Platform::takewindowinput()
{
    pollwindow();
    WindowInput w = std::move(windowinput_);
    windowinput_ = {};
    windowinput_.close = w.close;  // a close request stays until the playback stops
    return w;
}

void Platform::handle(const InputEvent& ev)
{
    switch (ev.kind) {
    case InputEvent::KeyDown:
        // A key held since the last flush: its repeats, and the characters they bring, type nothing.
        droptyped_ = ev.repeat && ev.a > 0 && ev.a < keycount && stilldown_[std::size_t(ev.a)];
        if (droptyped_)
            break;
        if (!ev.repeat && ev.a > 0 && ev.a < keycount)
            stilldown_[std::size_t(ev.a)] = false;
        if (ev.a == 13) {  // Enter types 13, repeats too
            if (in_.typedcount < typedqueuesize)
                in_.typed[(in_.typedhead + in_.typedcount++) % typedqueuesize] = 13;
        }
        if (!ev.repeat && ev.a > 0 && ev.a < keycount) {
            in_.keys[ev.a] = in_.fresh[ev.a] = true;
            in_.released[ev.a] = false;
            if (ev.a == KEY_P)
                in_.pauseclicks += in_.pauseclicks < INT_MAX;  // the pause key goes on as a click does
            if (ev.a == KEY_PAD_BACK)
                padbacks_ += padbacks_ < INT_MAX;
            keysmarked_ = true;
        }
        break;
    case InputEvent::KeyUp:
        // A tap shorter than a frame still reads as down, for the frame it arrived in only.
        if (ev.a > 0 && ev.a < keycount) {
            stilldown_[std::size_t(ev.a)] = false;
            if (in_.fresh[ev.a])
                in_.released[ev.a] = true;
            else
                in_.keys[ev.a] = false;
        }
        break;
    case InputEvent::Char:
        if (droptyped_) {
            droptyped_ = false;
            break;
        }
        if (ev.a > 0 && in_.typedcount < typedqueuesize)
            in_.typed[(in_.typedhead + in_.typedcount++) % typedqueuesize] = ev.a;
        break;
    case InputEvent::MouseMove:
        in_.mousex = ev.a;
        in_.mousey = ev.b;
        break;
    case InputEvent::MouseDown:
        if (ev.a == 1) {
            // Counted up to the largest count (a recording may start near it).
            in_.mousehits += in_.mousehits < INT_MAX;
            in_.pauseclicks += in_.pauseclicks < INT_MAX;
            in_.focuslost = false;  // a click in the window: the player is back
        }
        break;
    case InputEvent::MouseUp:
        break;
    case InputEvent::Close:
        in_.closerequest = true;
        break;
    case InputEvent::FocusLost:
    case InputEvent::FocusGained:
        in_.focuslost = ev.kind == InputEvent::FocusLost;
        if (keysmarked_) {
            std::fill(in_.keys.begin(), in_.keys.end(), false);
            std::fill(in_.fresh.begin(), in_.fresh.end(), false);
            std::fill(in_.released.begin(), in_.released.end(), false);
            keysmarked_ = false;
        }
        in_.typedhead = in_.typedcount = 0;
        in_.mousehits = 0;
        break;
    }
}

bool Platform::keydown(int key)
{
    pump();
    if (key <= 0 || key >= keycount)
        return false;
    return in_.keys[key];
}

bool Platform::anypressed() const
{
    for (int k = 1; k < keycount; ++k)
        if (in_.fresh[std::size_t(k)])
            return true;
    return false;
}

int Platform::takebackpresses()
{
    const int n = padbacks_;
    padbacks_ = 0;
    return n;
}

int Platform::getchar()
{
    pump();
    return nexttyped();
}

int Platform::nexttyped()
{
    if (in_.typedcount == 0)
        return 0;
    const int c = in_.typed[in_.typedhead];
    in_.typedhead = (in_.typedhead + 1) % typedqueuesize;
    --in_.typedcount;
    return c;
}

void Platform::flushkeys()
{
    pump();
    stilldown_ = in_.keys;
    std::fill(in_.keys.begin(), in_.keys.end(), false);
    std::fill(in_.fresh.begin(), in_.fresh.end(), false);
    std::fill(in_.released.begin(), in_.released.end(), false);
    keysmarked_ = false;
    in_.typedhead = in_.typedcount = 0;
}

int Platform::mousex()
{
    pump();
    return in_.mousex;
}

int Platform::mousey()
{
    pump();
    return in_.mousey;
}

int Platform::mousehit()
{
    pump();
    const int n = in_.mousehits;
    in_.mousehits = 0;
    return n;
}

void Platform::flushmouse()
{
    pump();
    in_.mousehits = 0;
}

bool Platform::closerequested()
{
    pump();
    const bool r = in_.closerequest;
    in_.closerequest = false;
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

void Platform::setvolume(int percent)
{
    volume_ = std::clamp(percent, 0, 100);
    backend_.setvolume(volume_);
}

// ---------------------------------------------------------------- captions

void Platform::setnotice(std::string_view text)
{
    if (text == notice_)
        return;
    notice_ = text;
    backend_.shownotice(text);
}

void Platform::flashcaption(std::string_view text, int seconds)
{
    backend_.showflash(text);
    flashframes_ = text.empty() ? 0 : hertz_ * std::max(1, seconds);
}

void Platform::setlegend(std::string_view text)
{
    if (text == legend_)
        return;
    legend_ = text;
    backend_.showlegend(text);
}

// ---------------------------------------------------------------- pause

void Platform::beginpause(std::string_view caption)
{
    in_.pauseclicks = 0;
    backend_.showpaused(caption);
}

bool Platform::pauseclicked()
{
    pump();
    return in_.pauseclicks > 0;
}

void Platform::waitinput()
{
    if (!playback_) {
        backend_.waitevents();
        return;
    }
    // A recording's pause goes on at the query its click came at: with no event left in this
    // frame, nothing ever ends it.
    if (!playmore_ || playnext_.frame != logframe_)
        throw PlaybackStopped{"the game waits in a pause that no click of the recording ends"};
    // Each round of the pause's loop asks the same queries, and a round without an event changes
    // nothing: the rounds before the one that takes in the next event are skipped.
    if (waited_ && waitframe_ == logframe_ && logquery_ > waitquery_) {
        const std::uint32_t round = logquery_ - waitquery_;
        if (playnext_.query > logquery_ + round)
            logquery_ += (playnext_.query - logquery_ - 1) / round * round;
    }
    waited_ = true;
    waitframe_ = logframe_;
    waitquery_ = logquery_;
    // The watcher is asked every so many rounds, and every so many events taken in by them.
    ++playwaits_;
    if (playgoon_ && (playwaits_ % 1024 == 0 || playtaken_ >= 16384)) {
        playtaken_ = 0;
        if (!playgoon_())
            throw PlaybackStopped{};
    }
}

void Platform::endpause()
{
    backend_.showpaused({});
    in_.focuslost = false;
    in_.pauseclicks = 0;
    in_.mousehits = 0;  // the click that went on is not a mouse hit
    // Nor is the press of P that went on one that asks for a pause (a tap of it is over).
    if (in_.released[KEY_P])
        in_.keys[KEY_P] = false;
    in_.fresh[KEY_P] = in_.released[KEY_P] = false;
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
