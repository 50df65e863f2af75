#pragma once
// The layer through which the game reaches the window, drawing, text, input, time,
// random numbers and files. The game holds a Platform and calls these operations;
// a Backend (SDL2 for the real window, Headless for tests) supplies the screen,
// the input events and the clock.
#include <array>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/backend.h"
#include "platform/inputlog.h"
#include "platform/random.h"

namespace platform {

// Key codes of key down (the physical keys, whatever the keyboard layout).
enum Key : int {
    KEY_ESCAPE = 27,
    KEY_LEFT = 37,
    KEY_UP = 38,
    KEY_RIGHT = 39,
    KEY_DOWN = 40,
    KEY_0 = 48,  // the digits 0..9 are 48..57
    KEY_9 = 57,
    KEY_A = 65,
    KEY_C = 67,
    KEY_D = 68,
    KEY_H = 72,
    KEY_M = 77,
    KEY_P = 80,
    KEY_R = 82,
    KEY_S = 83,
    KEY_W = 87,
    KEY_F1 = 112,
    // A gamepad's buttons and directions by their own codes (Windows has them too), besides the
    // keys and clicks they also give: the name entry takes them, the keyboard never gives them.
    KEY_PAD_A = 0xC3,      // also a click
    KEY_PAD_B = 0xC4,      // the name entry's rub-out
    KEY_PAD_UP = 0xCB,     // the d-pad or the left stick (also the arrow keys held)
    KEY_PAD_DOWN = 0xCC,
    KEY_PAD_LEFT = 0xCD,
    KEY_PAD_RIGHT = 0xCE,
    KEY_PAD_BACK = 0xD0,   // Back (View): Escape, asked once more where it would quit
    KEY_OTHER = 255,  // any key the game gives no code of its own (but Shift, Control, Alt and the like)
};

struct Image {
    std::string name;
    int width = 0, height = 0;
    float hx = 0, hy = 0;  // handle, in image pixels from the top-left corner
    bool filtered = true;
    int texture = -1;
};

// Where each character of a text lands: the top-left corner of its 8 × 16 cell after scale
// and rotation about the text's position. Called by backends that draw glyph by glyph.
struct GlyphPlace {
    int code;
    float x, y;
};
std::vector<GlyphPlace> placeglyphs(std::string_view text, float x, float y, const DrawState& st);

// Width in pixels of a text at scale 1: 8 for every character in 32..127, nothing for the rest.
int textwidth(std::string_view text);

// Whole 255ths of an alpha: clamped to 0..1, then the whole number of 255ths below a × 255.
int quantisealpha(double a);

// Thrown by a presentation or a wait while a recording plays, when it stops before its game is
// over: why is empty when goon asked to stop, else the reason the recording cannot be played on.
struct PlaybackStopped {
    std::string why;
};

class Platform {
public:
    explicit Platform(Backend& backend) : backend_(backend) {}

    // --- window and presentation ---
    void init();                                  // start-up: the 2D drawing module; stops when there is no screen (once)
    void settitle(std::string_view title);        // start-up: the window's caption
    void openwindow(int width, int height, int hertz);  // start-up: the window; starts the 60 Hz schedule
    int graphicswidth() const { return width_; }
    int graphicsheight() const { return height_; }
    void clearscreen();
    // Waits for the next tick of the presentation schedule (16, 17, 17 ms; missed ticks are
    // not made up; never longer than one tick) and presents at once.
    void flip();

    // --- drawing state ---
    void setcolor(int r, int g, int b);
    void setalpha(double a);
    void setblend(int mode);
    void setscale(float sx, float sy);
    void setrotation(float degrees);
    const DrawState& drawstate() const { return state_; }

    // --- images and text ---
    void setdefaultimageflags(int flags);
    // Loads "incbin::" + name of a built-in PNG; stops the program when it cannot be decoded.
    Image* loadimage(std::string_view name);
    void midhandle(Image* img);
    void drawimage(const Image* img, float x, float y);
    void drawtext(std::string_view text, float x, float y);

    // --- polled input (every query first takes in the pending window events) ---
    // Key down reads a key as held. A tap (pressed and let go within one frame) reads as down
    // for the rest of that frame, until the next flip, and not after.
    bool keydown(int key);
    // Pressed (not a repeat) since the last presentation, as of the last query: takes nothing in,
    // so a frame can look after its last query without adding one.
    bool pressed(int key) const { return key > 0 && key < keycount && in_.fresh[std::size_t(key)]; }
    // Any key pressed since the last presentation, as of the last query (takes nothing in).
    bool anypressed() const;
    // Held, as of the last query (takes nothing in).
    bool held(int key) const { return key > 0 && key < keycount && in_.keys[std::size_t(key)]; }
    // Presses of a pad's Back since the last call (takes nothing in; never part of a recording).
    int takebackpresses();
    int getchar();          // next typed code point, 0 when none waits (Enter gives 13)
    // The same as of the last query: takes nothing in.
    int nexttyped();
    // Forgets the keys held and the characters typed. A key held now types nothing more until it
    // is let go and pressed again: its repeats (Enter's too) are not typing.
    void flushkeys();
    int mousex();
    int mousey();
    int mousehit();         // left presses since the last call or flush
    void flushmouse();
    bool closerequested();  // once per request

    // --- pause (the play loop's, when the player cannot play) ---
    // True when the window lost the keyboard focus, or was minimised or hidden, and neither
    // regained it nor had a left click since (as of the last input query).
    bool focuslost() const { return in_.focuslost; }
    // The window shows the last frame with the caption over it, in its own copy only.
    void beginpause(std::string_view caption);
    // True once a left click, or a press of P (the pause key), came after beginpause.
    bool pauseclicked();
    // Sleeps until input or a window event arrives (the next input query takes it in).
    void waitinput();
    // The caption goes; that click is forgotten (no mouse hit), and so is a press of P (no new
    // pause); the presentation schedule starts afresh from now.
    void endpause();

    // --- captions in the window's copy only (the field is never drawn on) ---
    // Short lines (separated by '\n') at the top right of the picture while text is not empty (the
    // title screen's word that an entry is not saved yet, what became of the game sent).
    void setnotice(std::string_view text);
    // The picture shown at once with the caption centred over it (the save at quit).
    void showcaption(std::string_view caption) { backend_.showpaused(caption); }
    // A short line at the top of the picture for the next seconds (60 presentations each): what
    // a key that changes no game did ("Volume 60 %").
    void flashcaption(std::string_view text, int seconds = 1);
    // Lines (separated by '\n') at the bottom left of the picture, over the title screen's
    // instructions, while text is not empty: the controls of a pad or a touch screen.
    void setlegend(std::string_view text);

    // --- the hands that play ---
    // The keyboard and the mouse, a gamepad or a touch screen: whichever was pressed, tilted or
    // touched last.
    Controls controls() { return backend_.controls(); }
    // The name entry waits for a name (on), or no longer: where typing needs offering, it is.
    void typing(bool on) { backend_.typing(on); }

    // --- the window as the player left it ---
    WindowState windowstate() { return backend_.windowstate(); }

    // --- sound (never seen by the rules: it only follows them) ---
    // Start-up: offers every built-in "<name>.wav" to the backend, which opens the sound device.
    void opensound();
    // Plays the built-in effect "<name>.wav" once, unless the sound is off. The same name asked
    // for again before the next flip is not played again: one voice per effect per frame.
    void playsound(std::string_view name);
    void setmute(bool muted);
    bool muted() const { return muted_; }
    // The effects' volume in per cent, 0..100 (50 at first); kept while the sound is off.
    void setvolume(int percent);
    int volume() const { return volume_; }

    // --- random numbers ---
    void seedrnd(std::int32_t seed) { random_.seed(seed); }
    int rnd(int lo, int hi) { return random_.range(lo, hi); }
    // The generator's state, to start a recorded game again from it.
    std::uint32_t rndstate() const { return random_.state(); }
    void setrndstate(std::uint32_t s) { random_.setstate(s); }

    // --- recorded input ---
    // The start of a recorded game (the title screen's click): log gets the input state as it
    // stands, and from now on every event the queries take in that a game reads, with its frame
    // and query.
    void startrecording(InputLog& log);
    // The game over: no more events are logged. Returns the frames presented since the start.
    std::uint32_t stoprecording();
    bool recording() const { return recording_ != nullptr; }
    // A recorded game plays: the live input state is put aside and the queries answer from
    // start and the events, frame by frame and query by query as they answered when it was made.
    // The window's own events go to takewindowinput instead; waiting for input returns at once
    // (the rounds of a pause loop that no event ends are skipped), and asks goon now and then
    // whether to go on. events must outlive the playback. A presentation or a wait throws
    // PlaybackStopped when the events cannot be what the game took in: an event its frame never
    // reached the query of, or a pause no event of the recording ends.
    void startplayback(const InputState& start, EventReader& events, std::function<bool()> goon = {});
    // The live input state comes back as it was, but for the keys let go and the pointer moved
    // meanwhile; the window's presses during the playback are forgotten, but for a close request.
    void stopplayback();
    bool playingback() const { return playback_ != nullptr; }
    // While a recording plays: whether an event of it is still to come, and which (next).
    bool playbackleft(LoggedEvent& next) const
    {
        next = playnext_;
        return playback_ && playmore_;
    }
    // While a recording plays, or after it as long as the watcher looks on: the window's input
    // since the last call (the recording's queries are not counted).
    WindowInput takewindowinput();

    // --- time ---
    std::int32_t millisecs() { return std::int32_t(backend_.ticks()); }
    void delay(int ms);

    [[noreturn]] void endprogram(int status = 0)
    {
        backend_.endprogram(status);
        std::abort();  // a backend's end never comes back
    }
    [[noreturn]] void fail(const std::string& message)
    {
        backend_.fail(message);
        std::abort();
    }
    void warn(const std::string& message) { backend_.warn(message); }


private:
    void pump();
    void pollwindow();
    void handle(const InputEvent& ev);

    Backend& backend_;
    std::string title_;
    int width_ = 0, height_ = 0;
    DrawState state_;
    int imageflags_ = 0;
    std::vector<std::unique_ptr<Image>> images_;

    // presentation schedule
    std::uint32_t tick_ = 0;
    int remainder_ = 0;
    int hertz_ = 60;

    // input
    InputState in_;
    // Some key of in_ may be marked held, pressed or let go; false only when none is (the focus
    // changes of a recording then clear nothing, however many there are).
    bool keysmarked_ = true;
    std::array<bool, keycount> stilldown_{};  // held at the last flushkeys, not let go since
    bool droptyped_ = false;                  // the next character is a repeat's of such a key
    // recording and playback: the frame (presentations since the start) and the query of it
    InputLog* recording_ = nullptr;
    EventReader* playback_ = nullptr;
    LoggedEvent playnext_;      // the next logged event to deliver, while playmore_
    bool playmore_ = false;
    std::vector<LoggedEvent> playbatch_;  // the ones read after it, from playbatchat_ on
    std::size_t playbatchat_ = 0;
    void playadvance();
    std::function<bool()> playgoon_;
    std::uint32_t playwaits_ = 0;
    std::uint32_t playtaken_ = 0;  // events taken in since goon was last asked in a pause
    std::uint32_t waitframe_ = 0, waitquery_ = 0;  // where the last wait of a playback was
    bool waited_ = false;
    std::uint32_t logframe_ = 0, logquery_ = 0;
    InputState liveinput_;      // the live state, aside while a recording plays
    WindowInput windowinput_;   // the window's input while a recording plays

    Random random_;

    // sound
    bool muted_ = false;
    int volume_ = 50;
    std::vector<std::string> playedthisframe_;

    std::string notice_;
    std::string legend_;
    int padbacks_ = 0;     // presses of a pad's Back not yet taken
    int flashframes_ = 0;  // presentations the flash caption has yet to stay
    bool started_ = false;
};

} // namespace platform
