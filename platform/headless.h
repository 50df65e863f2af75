#pragma once
// The test backend: stands in for the screen (a record of what was drawn), the keyboard and
// mouse (input given per frame) and the clock (a virtual millisecond counter that only
// sleeping moves). Everything else a test exercises is the real platform and game code.
#include <cstdint>
#include <deque>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "platform/backend.h"

namespace platform {

// The input of one presented frame: where the pointer is, which keys are held, the
// characters typed, left clicks, whether the window lost the focus, and whether the close
// button was pressed.
struct FrameInput {
    int mx = 0, my = 0;
    std::set<int> keys;
    std::vector<int> typed;
    int clicks = 0;
    bool focuslost = false;  // after everything else of the frame but the close button
    bool close = false;
};

// Parses one replay line "mx my keys typed clicks" (keys: '-' or letters W A S D, u l d r for
// the arrows, E for Escape, P for the pause key, X for the close button, F for the focus lost;
// typed: '-' or comma-separated codes).
// Returns false with a reason for a malformed line.
bool parseframeinput(const std::string& line, FrameInput& out, std::string& error);

// Thrown by a presentation when a scripted run has used its last line.
struct ScriptEnded {};

class HeadlessBackend : public Backend {
public:
    struct Draw {
        enum Kind { Image, Text, Clear } kind = Image;
        std::string what;  // image name or text
        float x = 0, y = 0;
        DrawState st;
    };

    explicit HeadlessBackend(std::uint32_t clockstart = 0) : clock_(clockstart) {}

    // Input delivered at once (as events the next query takes in), for tests that drive steps by hand.
    void feed(const FrameInput& in);
    void pushevent(const InputEvent& ev) { events_.push_back(ev); }
    // A scripted run: the first frame's input arrives now, each presentation brings the next,
    // and the presentation after the last throws ScriptEnded.
    void setscript(std::vector<FrameInput> frames);

    void setclock(std::uint32_t ms) { clock_ = ms; }
    void advance(std::uint32_t ms) { clock_ += ms; }

    bool init(std::string& error) override;
    bool openwindow(std::string_view title, int width, int height, std::string& error) override;
    int maketexture(std::string_view name, const Pixels& pixels, bool filtered) override;
    void drawtexture(int texture, float x, float y, float hx, float hy, const DrawState& st) override;
    void drawtext(std::string_view text, float x, float y, const DrawState& st) override;
    void clear() override;
    void present() override;
    bool pollevent(InputEvent& ev) override;
    // Scripted: the next line's input arrives (the clock moves on waitms); the end of the script
    // throws ScriptEnded. Otherwise onwait is called, and ScriptEnded thrown if it gave nothing.
    void waitevents() override;
    void showpaused(std::string_view caption) override { pausedcaption = caption; }
    void shownotice(std::string_view text) override { notice = text; }
    void showflash(std::string_view text) override { flash = text; }
    void showlegend(std::string_view text) override { legend = text; }
    Controls controls() override { return hands; }
    void typing(bool on) override { typingnow = on; }
    WindowState windowstate() override { return window; }
    void setvolume(int percent) override { volume = percent; }
    void opensound(const std::vector<BuiltinFile>& files) override;
    void playsound(std::string_view name) override;
    void stopsounds() override { ++soundstops; }
    std::uint32_t ticks() override { return clock_; }
    void sleepuntil(std::uint32_t tick) override;
    void sleepms(int ms) override;
    [[noreturn]] void endprogram(int status) override { throw ProgramEnded{status}; }
    [[noreturn]] void fail(const std::string& message) override { throw ProgramFailed{message}; }
    void warn(const std::string& message) override { warnings.push_back(message); }

    // What has been drawn since the last presentation, and what the last presentation showed.
    std::vector<Draw> drawn;
    std::vector<Draw> presented;
    bool recording = true;
    int presentations = 0;
    bool recordtimes = false;                 // keep the two lists below
    std::vector<std::uint32_t> presenttimes;  // clock at every presentation
    std::vector<int> sleeps;                  // every sleep's length in ms
    std::vector<std::string> warnings;
    // Every effect the platform asked to play, with the frame it was asked for in (the number of
    // presentations before it), in order; the effects offered at start-up; the sound switch.
    struct Sound {
        int frame = 0;
        std::string name;
        bool operator==(const Sound&) const = default;
    };
    std::vector<Sound> sounds;
    std::vector<std::string> soundfiles;
    int soundstops = 0;  // times the sound was switched off
    std::string title;
    int width = 0, height = 0;
    std::function<void()> onpresent;          // called at each presentation, before the next input
    std::function<void()> onwait;             // called by an unscripted wait for events
    int waits = 0;                            // waits for events (while play is paused)
    std::uint32_t waitms = 17;                // what the clock moves on in a scripted wait
    std::string pausedcaption;                // what the window shows over the field; empty: nothing
    std::string notice;                       // the window's notice line; empty: none
    std::string flash;                        // the window's flash caption; empty: none
    std::string legend;                       // the window's legend; empty: none
    Controls hands = Controls::keys;          // which hands played last, as controls answers
    bool typingnow = false;                   // the name entry waits for a name
    WindowState window{640, 480, false};      // what windowstate answers
    int volume = 50;                          // the volume last set
    // Without a script, a loop that never ends (a title screen nobody clicks) stops here; 0: never.
    int presentlimit = 100000;

private:
    std::uint32_t clock_;
    std::deque<InputEvent> events_;
    std::deque<FrameInput> script_;
    bool scripted_ = false;
    FrameInput held_;
    bool pointerknown_ = false;
    std::vector<std::string> textures_;
};

} // namespace platform
