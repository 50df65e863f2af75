/*
 * Stands in for screen, input and clock entirely in memory. Each frame's input is a snapshot of
 * what is held; feed compares it with the one before and queues the differences as events, which
 * pollevent hands out in order. In a scripted run setscript delivers the first snapshot, and
 * present and waitevents each use up one more, throwing ScriptEnded when none is left. Drawing
 * calls gather in drawn until present moves them to presented.
 */
#include "platform/headless.h"

#include <cerrno>
#include <cstdlib>
#include <sstream>

#include "platform/platform.h"

namespace platform {

namespace {
// Case matters: 'D' is the letter key, 'd' the down arrow. The 0 for an unknown letter is what
// makes parseframeinput refuse the line.
int keyforletter(char c)
{
    switch (c) {
    case 'W': return KEY_W;
    case 'A': return KEY_A;
    case 'S': return KEY_S;
    case 'D': return KEY_D;
    case 'u': return KEY_UP;
    case 'l': return KEY_LEFT;
    case 'd': return KEY_DOWN;
    case 'r': return KEY_RIGHT;
    case 'E': return KEY_ESCAPE;
    case 'P': return KEY_P;
    default: return 0;
    }
}

// Takes the whole string or fails: strtol must stop at the terminator, so "12x" is refused. errno
// is cleared first because strtol sets it on overflow but never resets it. out may be overwritten
// even on failure.
bool parseint(const std::string& s, long lo, long hi, long& out)
{
    if (s.empty())
        return false;
    char* end = nullptr;
    errno = 0;
    out = std::strtol(s.c_str(), &end, 10);
    return errno == 0 && *end == '\0' && out >= lo && out <= hi;
}
} // namespace

bool parseframeinput(const std::string& line, FrameInput& out, std::string& error)
{
    std::istringstream in(line);
    std::string mx, my, keys, typed, clicks, extra;
    // The last extraction has to fail, since a sixth field is as wrong as a missing one.
    if (!(in >> mx >> my >> keys >> typed >> clicks) || (in >> extra)) {
        error = "expected five fields: mx my keys typed clicks";
        return false;
    }
    // A line with the wrong number of fields leaves out untouched; a later error leaves it partly
    // filled.
    out = FrameInput{};
    long v = 0;
    if (!parseint(mx, -100000, 100000, v)) {
        error = "bad pointer x \"" + mx + "\"";
        return false;
    }
    out.mx = int(v);
    if (!parseint(my, -100000, 100000, v)) {
        error = "bad pointer y \"" + my + "\"";
        return false;
    }
    out.my = int(v);
    if (keys != "-") {
        for (char c : keys) {
            if (c == 'X') {
                out.close = true;
            } else if (c == 'F') {
                out.focuslost = true;
            } else if (int k = keyforletter(c)) {
                out.keys.insert(k);
            } else {
                error = std::string("unknown key letter '") + c + "'";
                return false;
            }
        }
    }
    if (typed != "-") {
        std::string code;
        std::istringstream codes(typed);
        while (std::getline(codes, code, ',')) {
            // An empty piece, as in "65,,66", is refused here too.
            if (!parseint(code, 1, 0x10FFFF, v)) {
                error = "bad typed character code \"" + code + "\"";
                return false;
            }
            out.typed.push_back(int(v));
        }
    }
    if (!parseint(clicks, 0, 1000, v)) {
        error = "bad click count \"" + clicks + "\"";
        return false;
    }
    out.clicks = int(v);
    return true;
}

void HeadlessBackend::feed(const FrameInput& in)
{
    // Releases are queued before presses, and a key held in both snapshots gives no event, so no
    // repeats arise.
    for (int k : held_.keys)
        if (!in.keys.count(k))
            events_.push_back({InputEvent::KeyUp, k});
    for (int k : in.keys)
        if (!held_.keys.count(k))
            events_.push_back({InputEvent::KeyDown, k});
    // The first snapshot reports the pointer even at 0,0, which would otherwise equal the initial
    // held_ and go unseen.
    if (!pointerknown_ || in.mx != held_.mx || in.my != held_.my)
        events_.push_back({InputEvent::MouseMove, in.mx, in.my});
    pointerknown_ = true;
    for (int c : in.typed) {
        // Code 13 arrives as a key press instead of a character, and no release follows, as it
        // never enters the held keys.
        if (c == 13)
            events_.push_back({InputEvent::KeyDown, 13});
        else
            events_.push_back({InputEvent::Char, c});
    }
    for (int i = 0; i < in.clicks; ++i) {
        events_.push_back({InputEvent::MouseDown, 1});
        events_.push_back({InputEvent::MouseUp, 1});
    }
    if (in.focuslost)
        events_.push_back({InputEvent::FocusLost});
    if (in.close)
        events_.push_back({InputEvent::Close});
    held_ = in;
}

void HeadlessBackend::setscript(std::vector<FrameInput> frames)
{
    script_.assign(frames.begin(), frames.end());
    scripted_ = true;
    if (!script_.empty()) {
        feed(script_.front());
        script_.pop_front();
    }
}

bool HeadlessBackend::init(std::string&) { return true; }

bool HeadlessBackend::openwindow(std::string_view t, int w, int h, std::string&)
{
    title = t;
    width = w;
    height = h;
    return true;
}

int HeadlessBackend::maketexture(std::string_view name, const Pixels&, bool)
{
    // Textures are never removed, so the index stays valid as the handle.
    textures_.emplace_back(name);
    return int(textures_.size()) - 1;
}

void HeadlessBackend::drawtexture(int texture, float x, float y, float, float, const DrawState& st)
{
    if (recording)
        drawn.push_back({Draw::Image, textures_.at(std::size_t(texture)), x, y, st});
}

void HeadlessBackend::drawtext(std::string_view text, float x, float y, const DrawState& st)
{
    if (recording)
        drawn.push_back({Draw::Text, std::string(text), x, y, st});
}

void HeadlessBackend::clear()
{
    if (recording) {
        drawn.clear();
        drawn.push_back({Draw::Clear, {}, 0, 0, {}});
    }
}

void HeadlessBackend::present()
{
    ++presentations;
    if (recordtimes)
        presenttimes.push_back(clock_);
    // A moved-from vector has no guaranteed contents, hence the clear after it.
    presented = std::move(drawn);
    drawn.clear();
    // Runs once presented is filled and before the next input is queued, so the callback sees the
    // finished frame.
    if (onpresent)
        onpresent();
    if (!scripted_) {
        if (presentlimit > 0 && presentations >= presentlimit)
            throw ScriptEnded{};
        return;
    }
    // With three frames, setscript feeds the first, two presentations feed the others, and the
    // third presentation throws.
    if (script_.empty())
        throw ScriptEnded{};
    feed(script_.front());
    script_.pop_front();
}

void HeadlessBackend::opensound(const std::vector<BuiltinFile>& files)
{
    for (const BuiltinFile& f : files)
        soundfiles.emplace_back(f.name);
}

void HeadlessBackend::playsound(std::string_view name) { sounds.push_back({presentations, std::string(name)}); }

bool HeadlessBackend::pollevent(InputEvent& ev)
{
    if (events_.empty())
        return false;
    ev = events_.front();
    events_.pop_front();
    return true;
}

void HeadlessBackend::waitevents()
{
    ++waits;
    if (scripted_) {
        if (script_.empty())
            throw ScriptEnded{};
        clock_ += waitms;
        feed(script_.front());
        script_.pop_front();
        return;
    }
    if (onwait)
        onwait();
    if (events_.empty())
        throw ScriptEnded{};  // nothing would ever come
}

void HeadlessBackend::sleepuntil(std::uint32_t tick)
{
    // The signed difference survives the counter's wrap: from 0xFFFFFFF0 to tick 0x10 is 32 ms
    // ahead, while a tick already past comes out negative and does not sleep.
    const std::int32_t ahead = std::int32_t(tick - clock_);
    if (ahead > 0) {
        if (recordtimes)
            sleeps.push_back(ahead);
        clock_ = tick;
    }
}

void HeadlessBackend::sleepms(int ms)
{
    if (ms > 0) {
        if (recordtimes)
            sleeps.push_back(ms);
        clock_ += std::uint32_t(ms);
    }
}

} // namespace platform
