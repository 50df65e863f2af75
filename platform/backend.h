#pragma once
// What a backend supplies: the screen, the keyboard and mouse as events, and the clock.
// Everything the game relies on above that (drawing state, held keys, the typed-character
// queue, the presentation schedule, random numbers) lives in Platform and is shared.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/builtin.h"
#include "platform/png.h"

namespace platform {

// The blend modes of set blend.
inline constexpr int blendsolid = 1;  // the source replaces what is there
inline constexpr int blendalpha = 3;  // source x source alpha + destination x (1 - source alpha)
// The image flag of set default image flags: bilinear filtering when drawn scaled or rotated.
inline constexpr int imagefiltered = 2;

// Drawing state handed to the backend with every draw.
struct DrawState {
    int r = 255, g = 255, b = 255;
    int alpha = 255;         // whole 255ths
    int blend = blendalpha;  // blendalpha or blendsolid
    float sx = 1, sy = 1;    // scale
    float rotation = 0;      // degrees, clockwise on screen
};

struct InputEvent {
    enum Kind { KeyDown, KeyUp, Char, MouseMove, MouseDown, MouseUp, Close, FocusLost, FocusGained };
    Kind kind = KeyDown;
    int a = 0;  // key code, character code, x, or button (1 = left)
    int b = 0;  // y for MouseMove
    bool repeat = false;
};

// The window as the player left it: its size out of full screen (in the desktop's units; 0 × 0
// where there is no window), and whether it is in full screen.
struct WindowState {
    int w = 0, h = 0;
    bool fullscreen = false;
    bool operator==(const WindowState&) const = default;
};

// Which hands play: the keyboard and the mouse, a gamepad, or a touch screen.
enum class Controls { keys, pad, touch };

// Thrown by a backend that stands in for the process: the program ended (exit code 0).
struct ProgramEnded {
    int status = 0;
};
// Thrown by a backend that stands in for the process: the program could not go on.
struct ProgramFailed {
    std::string message;
};

class Backend {
public:
    virtual ~Backend() = default;

    // Called once at start-up before anything is drawn; false with a reason when there is no screen.
    virtual bool init(std::string& error) = 0;
    // Called once by opening the window: width × height drawing area, black at first.
    virtual bool openwindow(std::string_view title, int width, int height, std::string& error) = 0;
    // Called right after opening the window when the program carries an "icon.png".
    virtual void seticon(const Pixels&) {}
    // Called by image loading: makes a drawable image, returns its id.
    virtual int maketexture(std::string_view name, const Pixels& pixels, bool filtered) = 0;
    // Called by draw image: the handle (hx, hy) is placed at (x, y); scale and rotation turn about it.
    virtual void drawtexture(int texture, float x, float y, float hx, float hy, const DrawState& st) = 0;
    // Called by draw text with the characters to draw (codes 32..127 only draw).
    virtual void drawtext(std::string_view text, float x, float y, const DrawState& st) = 0;
    // Called by clear screen: the drawing area turns black.
    virtual void clear() = 0;
    // Called by flip at its tick: shows the drawing area; the drawing stays as the base of the next frame.
    virtual void present() = 0;
    // Called by every input query until it returns false.
    virtual bool pollevent(InputEvent& ev) = 0;
    // Called while play is paused: sleeps until an input or window event waits (next to no
    // processor time).
    virtual void waitevents() { sleepms(10); }
    // Called when play pauses (a caption) and goes on (empty): the window shows the last
    // presented field with the caption centred over it, in the window's copy only (the field
    // itself is never drawn on), and shows it again whenever the window needs repainting.
    virtual void showpaused(std::string_view caption) { (void)caption; }
    // Called when the notice changes (empty: none): the window shows it as short lines (separated
    // by '\n') at the top right of the picture, in the window's copy only, from the next
    // presentation on.
    virtual void shownotice(std::string_view text) { (void)text; }
    // Called when the flash caption comes (a short line) and goes (empty): the window shows it at
    // the top of the picture, in the window's copy only, from the next presentation on.
    virtual void showflash(std::string_view text) { (void)text; }
    // Called when the legend changes (empty: none): the window shows its lines (separated by
    // '\n', at most four) at the bottom left of the picture, over the title screen's instructions,
    // in the window's copy only, from the next presentation on.
    virtual void showlegend(std::string_view text) { (void)text; }
    // Which hands played last: a press, a tilt or a touch (the mouse's mere motion does not count).
    virtual Controls controls() { return Controls::keys; }
    // Called when the name entry begins to wait for a name (on) and when it ends: where typing
    // needs offering (a page on a phone: its letters and the phone's keyboard).
    virtual void typing(bool on) { (void)on; }
    // The window's size out of full screen and whether it is in full screen.
    virtual WindowState windowstate() { return {}; }
    // Called once at start-up with the built-in sound effects (files "<name>.wav"): opens the
    // sound device on the side, never holding up the first frame. Without a device nothing plays.
    virtual void opensound(const std::vector<BuiltinFile>& sounds) { (void)sounds; }
    // Called by play sound: starts the effect "<name>.wav" at once, mixed over whatever plays.
    virtual void playsound(std::string_view name) { (void)name; }
    // Called when the sound is switched off: whatever plays stops. (While it is off, play sound
    // never reaches the backend.)
    virtual void stopsounds() {}
    // Called when the volume changes (percent 0..100; 50 until called), also before the sound opens.
    virtual void setvolume(int percent) { (void)percent; }
    // The millisecond counter (wraps every 2^32 ms).
    virtual std::uint32_t ticks() = 0;
    // Sleeps until ticks() reaches the given reading (passed readings return at once).
    virtual void sleepuntil(std::uint32_t tick) = 0;
    // Sleeps for ms milliseconds (ms > 0).
    virtual void sleepms(int ms) = 0;
    // Ends the program with this exit code (0: all went well; 1: what it was asked to show turned
    // out otherwise, already said).
    [[noreturn]] virtual void endprogram(int status) = 0;
    // A one-line message for the player about something the game could not do (it goes on).
    virtual void warn(const std::string& message) = 0;
    // Ends the program after a one-line message, exit code 1.
    [[noreturn]] virtual void fail(const std::string& message) = 0;
};

} // namespace platform
