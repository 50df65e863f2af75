// A gamepad and a touch screen on the real SDL backend, with SDL's virtual game controller (no
// device needed), fingers as SDL tells of them and its dummy video driver: the sticks and the
// d-pad become the keys and the pointer the game reads, A starts a game and Start pauses it, pads
// come and go during play, the name entry takes a pad alone, a game played so verifies with the
// replay tool; two thumbs steer, drag the pointer and tap, with marks in the window's copy only.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <map>

#include "fixture.h"
#include "platform/sdl/sdlbackend.h"
#include "recordings/recordings.h"

using namespace platform;

namespace {
// A game controller without a device: SDL's virtual one, its buttons and axes numbered as SDL's
// game controller numbers them.
struct VirtualPad {
    SDL_Joystick* js = nullptr;

    VirtualPad()
    {
        SDL_VirtualJoystickDesc d{};
        d.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        d.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        d.naxes = SDL_CONTROLLER_AXIS_MAX;
        d.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
        d.name = "Virtual pad";
        const int index = SDL_JoystickAttachVirtualEx(&d);
        if (index >= 0)
            js = SDL_JoystickOpen(index);
    }
    ~VirtualPad() { unplug(); }
    VirtualPad(const VirtualPad&) = delete;
    VirtualPad& operator=(const VirtualPad&) = delete;

    void unplug()
    {
        if (!js)
            return;
        const SDL_JoystickID id = SDL_JoystickInstanceID(js);
        SDL_JoystickClose(js);
        js = nullptr;
        for (int i = 0; i < SDL_NumJoysticks(); ++i)
            if (SDL_JoystickGetDeviceInstanceID(i) == id)
                SDL_JoystickDetachVirtual(i);
    }
    void axis(SDL_GameControllerAxis a, float v) { SDL_JoystickSetVirtualAxis(js, a, Sint16(std::lround(v * 32767))); }
    void stick(float x, float y)
    {
        axis(SDL_CONTROLLER_AXIS_LEFTX, x);
        axis(SDL_CONTROLLER_AXIS_LEFTY, y);
    }
    void button(SDL_GameControllerButton b, bool down) { SDL_JoystickSetVirtualButton(js, b, down ? 1 : 0); }
};

struct Done {};

struct Pad : ::testing::Test {
    TempDir dir;
    std::unique_ptr<SdlBackend> sdl;
    std::unique_ptr<Platform> pf;
    std::unique_ptr<Game> g;
    std::string screens;  // one letter per presented frame, Z per round of a pause
    std::map<int, std::function<void()>> at;  // what the hands do before the nth presentation (1 for the first)

    void SetUp() override
    {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("SDL_RENDER_DRIVER", "software", 1);
        // The dummy video driver never gives the window the focus, without which SDL keeps a pad's
        // presses and tilts from the game.
        setenv("SDL_JOYSTICK_ALLOW_BACKGROUND_EVENTS", "1", 1);
        SdlBackend::Options o;
        o.requiredisplay = false;
        o.showwindow = false;
        sdl = std::make_unique<SdlBackend>(o);
        pf = std::make_unique<Platform>(*sdl);
        g = std::make_unique<Game>(*pf);
        g->hifile = dir.file("highscores.dat");
        startup(*g);
        g->onpresent = [this](const Game&, const Presented& p) {
            screens += p.screen;
            const auto act = at.find(int(screens.size()));
            if (act != at.end())
                act->second();
        };
    }
    void TearDown() override
    {
        g.reset();
        pf.reset();
        sdl.reset();
        unsetenv("SDL_JOYSTICK_ALLOW_BACKGROUND_EVENTS");
    }
    // A frame ends (a key tapped within it stops reading down), and the backend takes in what
    // SDL has (it looks at most once a millisecond).
    void settle()
    {
        pf->flip();
        SDL_Delay(2);
        pf->mousex();
    }
    std::string arrows()
    {
        std::string s;
        s += pf->keydown(KEY_UP) ? "U" : "";
        s += pf->keydown(KEY_DOWN) ? "D" : "";
        s += pf->keydown(KEY_LEFT) ? "L" : "";
        s += pf->keydown(KEY_RIGHT) ? "R" : "";
        return s.empty() ? "-" : s;
    }
    void click()
    {
        SDL_Event ev{};
        ev.type = SDL_MOUSEBUTTONDOWN;
        ev.button.windowID = SDL_GetWindowID(sdl->window());
        ev.button.button = SDL_BUTTON_LEFT;
        ev.button.state = SDL_PRESSED;
        ev.button.clicks = 1;
        SDL_PushEvent(&ev);
        ev.type = SDL_MOUSEBUTTONUP;
        ev.button.state = SDL_RELEASED;
        SDL_PushEvent(&ev);
    }
    // A press held for three frames: SDL's virtual pad tells of a change only if it stands when
    // the backend takes SDL's events in (at most once a millisecond, so not in every frame of a
    // loaded machine), as a real pad's quickest flick would go unseen.
    void press(VirtualPad& pad, SDL_GameControllerButton b, int frame)
    {
        at[frame] = [&pad, b] { pad.button(b, true); };
        at[frame + 3] = [&pad, b] { pad.button(b, false); };
    }
    // The play loop until an action throws Done, or frames presentations.
    void play(int frames)
    {
        try {
            for (int i = 0; i < frames; ++i)
                playframe(*g);
        } catch (const Done&) {
        }
    }
};
} // namespace

TEST_F(Pad, TheLeftStickAndTheDpadAreTheArrowKeysHeldBeyondTheDeadZone)
{
    VirtualPad pad;
    ASSERT_NE(pad.js, nullptr) << SDL_GetError();
    struct Case {
        float x, y;
        SDL_GameControllerButton dpad;
        const char* want;
    } cases[] = {
        {0, 0, SDL_CONTROLLER_BUTTON_INVALID, "-"},
        {0.2f, -0.1f, SDL_CONTROLLER_BUTTON_INVALID, "-"},  // the dead zone
        {0, -0.5f, SDL_CONTROLLER_BUTTON_INVALID, "U"},
        {0.7f, 0.7f, SDL_CONTROLLER_BUTTON_INVALID, "DR"},
        {-1, 0.2f, SDL_CONTROLLER_BUTTON_INVALID, "L"},
        {0, 0, SDL_CONTROLLER_BUTTON_DPAD_DOWN, "D"},
        {1, 0, SDL_CONTROLLER_BUTTON_DPAD_UP, "UR"},  // the d-pad and the stick together
    };
    for (const Case& c : cases) {
        pad.stick(c.x, c.y);
        if (c.dpad != SDL_CONTROLLER_BUTTON_INVALID)
            pad.button(c.dpad, true);
        settle();
        EXPECT_EQ(arrows(), c.want) << c.x << "," << c.y;
        pad.stick(0, 0);
        if (c.dpad != SDL_CONTROLLER_BUTTON_INVALID)
            pad.button(c.dpad, false);
        settle();
        EXPECT_EQ(arrows(), "-");
    }
    EXPECT_EQ(pf->controls(), Controls::pad);
}

TEST_F(Pad, TheRightStickMovesThePointerWithinTheWindowAndTheMouseStillWorks)
{
    VirtualPad pad;
    ASSERT_NE(pad.js, nullptr) << SDL_GetError();
    SDL_Event ev{};
    ev.type = SDL_MOUSEMOTION;
    ev.motion.windowID = SDL_GetWindowID(sdl->window());
    ev.motion.x = 100;
    ev.motion.y = 100;
    SDL_PushEvent(&ev);
    settle();
    ASSERT_EQ(pf->mousex(), 100);
    pad.axis(SDL_CONTROLLER_AXIS_RIGHTX, 1);  // full tilt: 12 pixels a presentation
    settle();
    for (int i = 0; i < 5; ++i)
        pf->flip();
    EXPECT_EQ(pf->mousex(), 160);
    EXPECT_EQ(pf->mousey(), 100);
    for (int i = 0; i < 45; ++i)
        pf->flip();
    EXPECT_EQ(pf->mousex(), 639);  // the window's edge
    ev.motion.x = 50;
    ev.motion.y = 60;
    SDL_PushEvent(&ev);
    settle();
    EXPECT_EQ(pf->mousex(), 50);
    pf->flip();
    EXPECT_EQ(pf->mousex(), 62);  // on from where the mouse left it
    EXPECT_EQ(pf->mousey(), 60);
}

// A pad alone: A starts a game, Start pauses it and goes on, the sticks steer the diamond into
// the bomb and lead the pointer; the game's recording holds the moving keys and the pointer it
// produced, and the replay tool finds it comes to its score.
TEST_F(Pad, APadAloneStartsPausesAndPlaysAGameThatVerifies)
{
    VirtualPad pad;
    ASSERT_NE(pad.js, nullptr) << SDL_GetError();
    press(pad, SDL_CONTROLLER_BUTTON_A, 3);
    titlescreen(*g);
    EXPECT_LE(screens.size(), 5u);  // the click of the third frame began the game
    pad.button(SDL_CONTROLLER_BUTTON_A, false);
    screens.clear();
    at.clear();
    at[3] = [&] {
        pad.stick(-0.8f, -0.8f);  // up and left, toward the bomb
        pad.axis(SDL_CONTROLLER_AXIS_RIGHTX, 0.6f);  // the pointer from the top left corner on
    };
    press(pad, SDL_CONTROLLER_BUTTON_START, 20);
    int paused = 0, titles = 0;
    bool again = false;  // Start pressed in the pause
    g->onpresent = [&, inner = g->onpresent](const Game& game, const Presented& p) {
        inner(game, p);
        if (p.screen == Presented::paused && ++paused == 3)
            pad.button(SDL_CONTROLLER_BUTTON_START, again = true);  // goes on
        if (p.screen == Presented::play && again)
            pad.button(SDL_CONTROLLER_BUTTON_START, again = false);
        if (p.screen == Presented::title && ++titles == 1)
            throw Done{};  // the title screen after the game over
    };
    play(1000);
    ASSERT_EQ(titles, 1) << screens;
    const std::size_t z = screens.find('Z');
    ASSERT_NE(z, std::string::npos) << screens;
    EXPECT_NE(screens.find('P', z), std::string::npos) << screens;  // play went on

    const Recording& r = g->recording;
    int arrows = 0, moves = 0, pauses = 0;
    for (const LoggedEvent& e : inputevents(r)) {
        arrows += e.ev.kind == InputEvent::KeyDown && (e.ev.a == KEY_UP || e.ev.a == KEY_LEFT);
        moves += e.ev.kind == InputEvent::MouseMove;
        pauses += e.ev.kind == InputEvent::KeyDown && e.ev.a == KEY_P;
    }
    EXPECT_EQ(arrows, 2);
    EXPECT_GT(moves, 10);
    EXPECT_EQ(pauses, 2);
    writebytes(dir.file("pad.mtfr"), encoderecording(r));
    const std::string cmd = std::string(MTF_REPLAY_TOOL) + " --verify " + dir.file("pad.mtfr") + " >" + dir.file("out");
    const int status = std::system(cmd.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    const auto out = readbytes(dir.file("out"));
    const std::string said(out.begin(), out.end());
    EXPECT_EQ(said.substr(0, said.find('\n') + 1),
              "score " + std::to_string(r.score) + " frames " + std::to_string(r.frames) + "\n");
}

// A pad plugged in during play steers at once; the one that plays pulled out lets go of the
// keys and pauses the game, which a click goes on from.
TEST_F(Pad, APadPluggedAndUnpluggedDuringPlay)
{
    at[2] = [&] { click(); };
    titlescreen(*g);
    screens.clear();
    at.clear();
    std::unique_ptr<VirtualPad> pad;
    float x5 = 0, x30 = 0, x40 = 0;
    at[5] = [&] {
        x5 = g->playerx;
        pad = std::make_unique<VirtualPad>();
    };
    at[10] = [&] { pad->stick(-1, 0); };
    at[30] = [&] {
        x30 = g->playerx;
        pad->unplug();
    };
    int paused = 0;
    at[40] = [&] { x40 = g->playerx; };
    at[45] = [&] {
        EXPECT_EQ(g->playerx, x40);  // the keys went with the pad
        throw Done{};
    };
    g->onpresent = [&, inner = g->onpresent](const Game& game, const Presented& p) {
        inner(game, p);
        if (p.screen == Presented::paused && ++paused == 3)
            click();
    };
    play(100);
    ASSERT_NE(pad, nullptr);
    EXPECT_LT(x30, x5 - 30);  // steered left
    // The frame that took the pad's going in ends, then play stops until the click.
    const std::size_t z = screens.find('Z');
    EXPECT_TRUE(z == 31 || z == 32) << screens;
    EXPECT_EQ(screens.substr(z, 4), "ZZZP") << screens;
    EXPECT_EQ(arrows(), "-");
}

TEST_F(Pad, TheNameEntryTakesAPadAlone)
{
    VirtualPad pad;
    ASSERT_NE(pad.js, nullptr) << SDL_GetError();
    // Up twice on the stick (C), Right on the d-pad, Down (the last character), A.
    at[2] = [&] { pad.stick(0, -1); };
    at[5] = [&] { pad.stick(0, 0); };
    at[8] = [&] { pad.stick(0, -1); };
    at[11] = [&] { pad.stick(0, 0); };
    press(pad, SDL_CONTROLLER_BUTTON_DPAD_RIGHT, 14);
    press(pad, SDL_CONTROLLER_BUTTON_DPAD_DOWN, 20);
    press(pad, SDL_CONTROLLER_BUTTON_A, 26);
    at[50] = [] { throw Done{}; };
    g->hiscores[14] = 0;  // the table's last place is 0
    writebytes(g->hifile, encodescores(*g));
    try {
        enterscore(*g, 10);
    } catch (const Done&) {
    }
    EXPECT_EQ(g->hinames[14], "C`A") << screens;
    EXPECT_EQ(g->hiscores[14], 10);
}

namespace {
void finger(SDL_EventType type, SDL_FingerID id, float x, float y)
{
    SDL_Event ev{};
    ev.type = type;
    ev.tfinger.timestamp = SDL_GetTicks();
    ev.tfinger.touchId = 77;  // a touch screen SDL was not told of: as a direct one
    ev.tfinger.fingerId = id;
    ev.tfinger.x = x;
    ev.tfinger.y = y;
    SDL_PushEvent(&ev);
}

// Window pixels that are not black.
long litpixels(SdlBackend& sdl)
{
    std::vector<unsigned char> win;
    int w = 0, h = 0;
    sdl.readwindow(win, w, h);
    long lit = 0;
    for (std::size_t i = 0; i + 3 < win.size(); i += 4)
        lit += win[i] + win[i + 1] + win[i + 2] > 0;
    return lit;
}
} // namespace

TEST_F(Pad, FingersOnTheWindowSteerDragThePointerAndTapWithMarksInTheWindowsCopyOnly)
{
    // The window is the field at 1× (640 × 480): a stick's radius is 58 pixels.
    pf->clearscreen();
    settle();
    ASSERT_EQ(litpixels(*sdl), 0);
    finger(SDL_FINGERDOWN, 1, 0.25f, 0.75f);     // the left thumb lands at (160, 360)
    finger(SDL_FINGERMOTION, 1, 0.25f, 0.60f);   // 72 pixels up
    finger(SDL_FINGERDOWN, 2, 0.75f, 0.50f);     // the right thumb at (480, 240)
    finger(SDL_FINGERMOTION, 2, 0.80f, 0.50f);   // 32 pixels right: the pointer 64
    settle();
    EXPECT_EQ(arrows(), "U");
    EXPECT_EQ(pf->mousex(), 64);  // from where it was (0, 0)
    EXPECT_EQ(pf->controls(), Controls::touch);
    // The marks: the stick's rim and the thumb, a ring about the pointer, in the window's copy;
    // the field is as black as before.
    settle();
    std::vector<unsigned char> field;
    ASSERT_TRUE(sdl->readpixels(field));
    long fieldlit = 0;
    for (std::size_t i = 0; i + 3 < field.size(); i += 4)
        fieldlit += field[i] + field[i + 1] + field[i + 2] > 0;
    EXPECT_EQ(fieldlit, 0);
    EXPECT_GT(litpixels(*sdl), 500);
    finger(SDL_FINGERUP, 1, 0.25f, 0.60f);
    finger(SDL_FINGERUP, 2, 0.80f, 0.50f);
    settle();
    EXPECT_EQ(arrows(), "-");
    settle();
    EXPECT_EQ(litpixels(*sdl), 0);  // the marks go with the fingers
    // A tap is a click; SDL's own mouse made of a touch is not.
    SDL_Event ev{};
    ev.type = SDL_MOUSEBUTTONDOWN;
    ev.button.which = SDL_TOUCH_MOUSEID;
    ev.button.button = SDL_BUTTON_LEFT;
    SDL_PushEvent(&ev);
    settle();
    EXPECT_EQ(pf->mousehit(), 0);
    finger(SDL_FINGERDOWN, 3, 0.5f, 0.5f);
    finger(SDL_FINGERUP, 3, 0.5f, 0.5f);
    settle();
    EXPECT_EQ(pf->mousehit(), 1);
}
