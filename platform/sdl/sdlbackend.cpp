#include "platform/sdl/sdlbackend.h"

#include <SDL.h>
#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif
#ifdef SDL_VIDEO_DRIVER_X11
#include <SDL_syswm.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "platform/clock.h"
#include "platform/font.h"
#include "platform/platform.h"
#include "platform/process.h"
#include "platform/viewport.h"
#include "platform/sdl/sdlaudio.h"

#ifdef __EMSCRIPTEN__
// What the page's touch layer and its letter buttons did (tools/web/page.js), waiting in
// Module.mtfHands: the oldest entry's kind (0: none waits) and its numbers into out.
EM_JS(int, takepagehand, (float* out), {
    const q = Module.mtfHands;
    if (!q || q.length === 0) return 0;
    const e = q.shift();
    for (let i = 1; i < e.length && i <= 10; i++) HEAPF32[(out >> 2) + i - 1] = e[i];
    return e[0];
});
EM_JS(int, pagehandswait, (), { return Module.mtfHands && Module.mtfHands.length > 0 ? 1 : 0; });
#endif

namespace platform {

namespace {
// SIGINT, SIGTERM and SIGHUP ask the game to close, as the close button does.
volatile std::sig_atomic_t closesignal = 0;
void onclosesignal(int) { closesignal = 1; }

void catchclosesignals()
{
#ifdef _WIN32
    // Windows has SIGINT (Ctrl+C in the console) and SIGTERM, and no SIGHUP.
    std::signal(SIGINT, onclosesignal);
    std::signal(SIGTERM, onclosesignal);
#else
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction now{};
        if (::sigaction(sig, nullptr, &now) == 0 && now.sa_handler == SIG_IGN)
            continue;  // started to ignore it (nohup): it stays ignored
        struct sigaction on{};
        on.sa_handler = onclosesignal;
        sigemptyset(&on.sa_mask);
        ::sigaction(sig, &on, nullptr);
    }
#endif
}

// How long quitting waits for a sound device that is still opening (a sound server that accepts
// and never answers can keep it for half a minute) before it ends the program without it.
constexpr int soundquitwaitms = 250;

void sleepuntilns(std::uint64_t deadline)
{
#ifdef _WIN32
    // Windows sleeps in whole milliseconds (1 ms steps while the process asks for them): round up.
    const std::uint64_t now = clockns();
    if (now < deadline)
        SDL_Delay(Uint32((deadline - now + 999999u) / 1000000u));
#elif defined(__EMSCRIPTEN__)
    // The browser draws the canvas and hands over input only while the program gives it control.
    const std::uint64_t now = clockns();
    emscripten_sleep(now < deadline ? unsigned((deadline - now + 999999u) / 1000000u) : 0);
#else
    timespec ts{};
    ts.tv_sec = time_t(deadline / 1000000000u);
    ts.tv_nsec = long(deadline % 1000000000u);
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
    }
#endif
}

int keyfor(SDL_Scancode sc)
{
    switch (sc) {
    case SDL_SCANCODE_F1: return KEY_F1;
    // Keys that only hold others or switch a lock: no key of their own ("any key" is not them).
    case SDL_SCANCODE_UNKNOWN:
    case SDL_SCANCODE_LCTRL: case SDL_SCANCODE_RCTRL: case SDL_SCANCODE_LSHIFT: case SDL_SCANCODE_RSHIFT:
    case SDL_SCANCODE_LALT: case SDL_SCANCODE_RALT: case SDL_SCANCODE_LGUI: case SDL_SCANCODE_RGUI:
    case SDL_SCANCODE_MODE: case SDL_SCANCODE_CAPSLOCK: case SDL_SCANCODE_NUMLOCKCLEAR:
    case SDL_SCANCODE_SCROLLLOCK:
        return 0;
    case SDL_SCANCODE_ESCAPE: return KEY_ESCAPE;
    case SDL_SCANCODE_W: return KEY_W;
    case SDL_SCANCODE_A: return KEY_A;
    case SDL_SCANCODE_S: return KEY_S;
    case SDL_SCANCODE_D: return KEY_D;
    case SDL_SCANCODE_M: return KEY_M;
    case SDL_SCANCODE_UP: return KEY_UP;
    case SDL_SCANCODE_LEFT: return KEY_LEFT;
    case SDL_SCANCODE_DOWN: return KEY_DOWN;
    case SDL_SCANCODE_RIGHT: return KEY_RIGHT;
    case SDL_SCANCODE_R: return KEY_R;
    case SDL_SCANCODE_0: case SDL_SCANCODE_KP_0: return KEY_0;
    default:
        // The other letters by their capital's code (a letter held into the name entry is known).
        if (sc >= SDL_SCANCODE_A && sc <= SDL_SCANCODE_Z)
            return 'A' + (sc - SDL_SCANCODE_A);
        // The digits 1..9, on the main block or the keypad (SDL numbers both from 1 up).
        if (sc >= SDL_SCANCODE_1 && sc <= SDL_SCANCODE_9)
            return KEY_0 + 1 + (sc - SDL_SCANCODE_1);
        if (sc >= SDL_SCANCODE_KP_1 && sc <= SDL_SCANCODE_KP_9)
            return KEY_0 + 1 + (sc - SDL_SCANCODE_KP_1);
        return KEY_OTHER;
    }
}

// Decodes UTF-8 text into character codes; malformed bytes are skipped.
template <class F>
void eachcodepoint(const char* s, F&& f)
{
    const auto* p = reinterpret_cast<const unsigned char*>(s);
    while (*p) {
        unsigned c = *p;
        int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
        if (extra < 0) {
            ++p;
            continue;
        }
        unsigned code = extra == 0 ? c : c & (0x3f >> extra);
        int i = 1;
        for (; i <= extra; ++i) {
            if ((p[i] & 0xc0) != 0x80)
                break;
            code = (code << 6) | (p[i] & 0x3f);
        }
        if (i <= extra) {
            ++p;
            continue;
        }
        p += extra + 1;
        f(int(code));
    }
}
// Where OpenGL would draw on the processor (no graphics card, or none the driver can use), the
// render paths best first, as measured on a 2-core machine without one (docs/performance.md):
// SDL's own software renderer holds the pace of the title screen and of typical play with a
// fifth to a half of the processor time that OpenGL on the processor takes; OpenGL (with the
// heap settings the program sets at its start) then costs less than OpenGL ES 2 in every scene.
constexpr const char* processororder[] = {"software", "opengl", "opengles2"};

// False when no graphics device can be opened at all (Linux: no DRM render node and no NVIDIA
// device), so that OpenGL could only draw on the processor and need not be tried first.
bool maybegraphicscard()
{
#ifdef __linux__
    for (const char* path : {"/dev/dri", "/dev/nvidia0", "/dev/nvidiactl"})
        if (access(path, R_OK) == 0)
            return true;
    return false;
#else
    return true;
#endif
}

bool isgl(const char* name) { return std::strncmp(name, "opengl", 6) == 0; }

// True when the current OpenGL context draws on the processor (Mesa's llvmpipe, softpipe, swrast).
bool glonprocessor()
{
    using GetString = const unsigned char* (*)(unsigned);
    const auto getstring = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    const auto* name = getstring ? reinterpret_cast<const char*>(getstring(0x1F01 /* GL_RENDERER */)) : nullptr;
    return name && (SDL_strcasestr(name, "llvmpipe") || SDL_strcasestr(name, "softpipe") || SDL_strcasestr(name, "software") ||
                    SDL_strcasestr(name, "swrast"));
}

int driverindex(const char* name)
{
    for (int i = 0; i < SDL_GetNumRenderDrivers(); ++i) {
        SDL_RendererInfo info{};
        if (SDL_GetRenderDriverInfo(i, &info) == 0 && info.name && std::strcmp(info.name, name) == 0)
            return i;
    }
    return -1;
}

// The size the window really has on the screen, where SDL may believe another: an X window
// asked for full screen takes the screen's size in SDL at once, whether or not anything grants
// it (nothing does on an X server without a window manager). False where it cannot be told
// (not X11, or libX11 not found).
bool realwindowsize(SDL_Window* window, int& w, int& h)
{
#ifdef SDL_VIDEO_DRIVER_X11
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
        return false;
    // From the libX11 SDL itself loaded: the game does not link X11.
    using GetAttributes = int (*)(Display*, Window, XWindowAttributes*);
    static void* x11 = SDL_LoadObject("libX11.so.6");
    static const auto getattributes =
        x11 ? reinterpret_cast<GetAttributes>(SDL_LoadFunction(x11, "XGetWindowAttributes")) : nullptr;
    XWindowAttributes a{};
    if (!getattributes || !getattributes(info.info.x11.display, info.info.x11.window, &a))
        return false;
    w = a.width;
    h = a.height;
    return w > 0 && h > 0;
#else
    (void)window, (void)w, (void)h;
    return false;
#endif
}
} // namespace

SdlBackend::SdlBackend() : SdlBackend(Options{}) {}
SdlBackend::SdlBackend(Options options) : options_(options) {}

SdlBackend::~SdlBackend() { shutdown(); }

void SdlBackend::shutdown()
{
    for (SDL_GameController* c : pads_)
        SDL_GameControllerClose(c);
    pads_.clear();
    field_.reset();
    for (Tex& t : textures_)
        if (t.tex)
            SDL_DestroyTexture(t.tex);
    textures_.clear();
    if (font_)
        SDL_DestroyTexture(font_);
    if (target_)
        SDL_DestroyTexture(target_);
    if (renderer_)
        SDL_DestroyRenderer(renderer_);
    if (window_)
        SDL_DestroyWindow(window_);
    font_ = target_ = nullptr;
    renderer_ = nullptr;
    window_ = nullptr;
    audio_.reset();  // before SDL goes: it waits for the opening, then closes the device
    if (sdlstarted_)
        SDL_Quit();
    sdlstarted_ = false;
}

bool SdlBackend::init(std::string& error)
{
    // Nowhere to show a window: say so before SDL probes for one (its probing prints lines of its own).
    const char* asked = std::getenv("SDL_VIDEODRIVER");
#if defined(_WIN32) || defined(__EMSCRIPTEN__)
    const bool lookforx = false;  // Windows has its desktop, the browser its page; DISPLAY means nothing there
#else
    const bool lookforx = options_.requiredisplay && !(asked && *asked);
#endif
    if (lookforx && !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) {
        error = "no display found (set DISPLAY to a running X server or start it from a desktop session)";
        return false;
    }
    SDL_SetHint(SDL_HINT_APP_NAME, "mindthefuse");
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    catchclosesignals();
    SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");
    SDL_SetHint(SDL_HINT_MOUSE_AUTO_CAPTURE, "0");
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
#ifdef __EMSCRIPTEN__
    // In the page the keys reach the game while its canvas has the focus, not wherever they are
    // pressed: the page's buttons and lists stay reachable with the keyboard.
    SDL_SetHint(SDL_HINT_EMSCRIPTEN_KEYBOARD_ELEMENT, "#canvas");
#endif
    // An X display and no Wayland one: ask SDL for X alone, so that a display that does not answer
    // is reported as such rather than met by a quiet fallback. A connection refused while the
    // server is busy is tried again twice.
    const char* x = std::getenv("DISPLAY");
    const bool xonly = lookforx && x && *x && !std::getenv("WAYLAND_DISPLAY");
    if (xonly)
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
    for (int attempt = 1; SDL_Init(SDL_INIT_VIDEO) != 0; ++attempt) {
        if (!xonly || attempt == 3) {
            error = xonly ? std::string("cannot open the X display ") + x + ": " + SDL_GetError()
                          : std::string("cannot start the display: ") + SDL_GetError();
            return false;
        }
        sleepms(250);
    }
    sdlstarted_ = true;
    // Gamepads, plugged in now or later (SDL's own database of their layouts; SDL_GAMECONTROLLERCONFIG
    // adds to it). Without them the game plays as before.
    SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER);
    // With no display SDL quietly falls back to an invisible window; a game nobody can see
    // must say so and stop instead, unless that driver was asked for by name.
    const char* driver = SDL_GetCurrentVideoDriver();
    if (options_.requiredisplay && driver &&
        (!SDL_strcasecmp(driver, "offscreen") || !SDL_strcasecmp(driver, "dummy")) &&
        !(asked && SDL_strcasestr(asked, driver))) {
        error = "no display found (set DISPLAY to a running X server or start it from a desktop session)";
        return false;
    }
    return true;
}

bool SdlBackend::openwindow(std::string_view title, int width, int height, std::string& error)
{
    const std::string caption(title);
    // The size at start: the scale asked for, or one that suits the display, never larger than
    // its usable area (without a window manager that is the whole screen).
    SDL_Rect usable{};
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0)
        usable = {};
#ifdef __EMSCRIPTEN__
    // In the page the canvas holds the field's own pixels, one for one, and the page scales it to
    // the screen's pixels (tools/web/page.js): SDL's window there has a drawing area of the size
    // it is made with and no other (its high-DPI canvas is drawn into a corner by the software
    // renderer), and follows no size the page gives the canvas. (A page goes full screen only on
    // the player's own gesture: never at its start.)
    (void)usable;
    const Size size{width, height};
    const Uint32 flags = SDL_WINDOW_HIDDEN;
#else
    const Size size = options_.scale == 0 && options_.width > 0 && options_.height > 0
                          ? keptsize(options_.width, options_.height, usable.w, usable.h)
                          : startsize(options_.scale, usable.w, usable.h, width, height);
    Uint32 flags = SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (options_.fullscreen)
        flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
#endif
    windowedw_ = size.w;
    windowedh_ = size.h;
    window_ = SDL_CreateWindow(caption.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, size.w, size.h, flags);
    if (!window_) {
        error = std::string("cannot open the window: ") + SDL_GetError();
        return false;
    }
    renderer_ = createrenderer();
    if (!renderer_) {
        error = std::string("cannot create a renderer: ") + SDL_GetError();
        return false;
    }
    width_ = width;
    height_ = height;
    if (!maketarget()) {
        error = std::string("cannot create the drawing surface: ") + SDL_GetError();
        return false;
    }
    // The font: one row of 8 × 16 white glyphs on transparent, drawn unfiltered.
    Pixels glyphs;
    glyphs.width = fontcellw * (fontlast - fontfirst + 1);
    glyphs.height = fontcellh;
    glyphs.rgba.assign(std::size_t(glyphs.width) * glyphs.height * 4, 0);
    for (int c = fontfirst; c <= fontlast; ++c) {
        const std::uint8_t* rows = fontglyph(c);
        for (int y = 0; y < fontcellh; ++y)
            for (int x = 0; x < fontcellw; ++x) {
                unsigned char* p = &glyphs.rgba[(std::size_t(y) * glyphs.width + (c - fontfirst) * fontcellw + x) * 4];
                p[0] = p[1] = p[2] = 255;
                p[3] = (rows[y] & (0x80 >> x)) ? 255 : 0;
            }
    }
    textures_.push_back({std::move(glyphs), false, nullptr});
    textures_.back().tex = upload(textures_.back().pixels, false);
    font_ = textures_.back().tex;
    textures_.back().tex = nullptr;  // owned as font_
    if (!font_) {
        error = std::string("cannot create the font: ") + SDL_GetError();
        return false;
    }
    field_ = std::make_unique<Field>(renderer_, renderername() == "software", options_.field, width, height);
    if (!field_->open(error)) {
        // No room for the bands: the field is drawn directly, with the same pixels.
        warn(error + "; drawing the field directly");
        error.clear();
    }
    if (!field_->addimage(0, textures_.front().pixels, false)) {
        error = "cannot prepare the field: " + std::string(SDL_GetError());
        return false;
    }
    keepcopy_ = !field_->banded() && renderername().rfind("direct3d", 0) == 0;
    // An accelerated renderer SDL chose is watched for what it costs (watchpace).
    const char* named = SDL_GetHint(SDL_HINT_RENDER_DRIVER);
    pace_ = {};
    pace_.watching = renderername() != "software" && !(named && *named);
    SDL_StartTextInput();
    // Shown only now: making an OpenGL renderer may replace the window SDL first made.
    if (options_.showwindow)
        SDL_ShowWindow(window_);
    return true;
}

SDL_Renderer* SdlBackend::createrenderer()
{
    // Draw calls are batched whichever way the renderer is chosen (SDL stops batching for a
    // renderer asked for by name or by index), unless SDL_RENDER_BATCHING says otherwise.
    SDL_SetHint(SDL_HINT_RENDER_BATCHING, "1");
    // SDL shows a software-drawn window through an OpenGL texture when it can; with OpenGL on
    // the processor that costs more than handing the pixels to the display as they are.
    if (!maybegraphicscard())
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    const char* named = SDL_GetHint(SDL_HINT_RENDER_DRIVER);
    if (named && *named) {
        // The player's choice; SDL falls back to its own first renderer when it cannot give it.
        if (SDL_Renderer* r = SDL_CreateRenderer(window_, -1, SDL_RENDERER_TARGETTEXTURE))
            return r;
        return SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
    }
    // A graphics card first, in SDL's order. An OpenGL renderer that draws on the processor is
    // put back: every OpenGL renderer then runs on the same processor driver.
    SDL_Renderer* probed = nullptr;
    std::string probedname;
    for (int i = 0; maybegraphicscard() && i < SDL_GetNumRenderDrivers(); ++i) {
        SDL_RendererInfo info{};
        if (SDL_GetRenderDriverInfo(i, &info) != 0 || !info.name || (info.flags & SDL_RENDERER_SOFTWARE) ||
            !(info.flags & SDL_RENDERER_TARGETTEXTURE) || (probed && isgl(info.name)))
            continue;
        SDL_Renderer* r = SDL_CreateRenderer(window_, i, SDL_RENDERER_TARGETTEXTURE);
        if (!r)
            continue;
        if (!(isgl(info.name) && glonprocessor()))
            return r;
        probed = r;
        probedname = info.name;
    }
    // No graphics card: the processor's paths, best first.
    const bool glstarted = probed != nullptr || !maybegraphicscard();
    for (const char* name : processororder) {
        if (probed && probedname == name)
            return probed;
        const int index = driverindex(name);
        if (index < 0 || (isgl(name) && !glstarted))
            continue;  // not built into SDL, or OpenGL did not start at all
        if (probed) {
            SDL_DestroyRenderer(probed);
            probed = nullptr;
        }
        if (std::strcmp(name, "software") == 0)
            SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        if (SDL_Renderer* r = SDL_CreateRenderer(window_, index, SDL_RENDERER_TARGETTEXTURE))
            return r;
    }
    if (probed)
        return probed;
    return SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
}

bool SdlBackend::maketarget()
{
    if (target_)
        SDL_DestroyTexture(target_);
    target_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, width_, height_);
    if (!target_)
        return false;
    SDL_SetTextureBlendMode(target_, SDL_BLENDMODE_NONE);
    SDL_SetTextureScaleMode(target_, SDL_ScaleModeNearest);
    SDL_SetRenderTarget(renderer_, target_);
    // Black at first (a new texture's pixels are undefined); the bands' buffer is not touched.
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    return true;
}

SDL_Texture* SdlBackend::upload(const Pixels& px, bool filtered)
{
    SDL_Texture* t = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STATIC, px.width, px.height);
    if (!t)
        return nullptr;
    SDL_UpdateTexture(t, nullptr, px.rgba.data(), px.width * 4);
    SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
    SDL_SetTextureScaleMode(t, filtered ? SDL_ScaleModeLinear : SDL_ScaleModeNearest);
    return t;
}

void SdlBackend::rebuildtextures()
{
    // Every texture was lost: make them again from the kept pixels. The font is entry 0.
    if (field_)
        field_->droptextures();
    for (std::size_t i = 0; i < textures_.size(); ++i) {
        Tex& t = textures_[i];
        SDL_Texture* fresh = upload(t.pixels, t.filtered);
        if (i == 0) {
            if (font_)
                SDL_DestroyTexture(font_);
            font_ = fresh;
        } else {
            if (t.tex)
                SDL_DestroyTexture(t.tex);
            t.tex = fresh;
        }
    }
    maketarget();  // the lost one goes
    restorefield();
}

void SdlBackend::restorefield()
{
    if (!target_ || !field_)
        return;
    if (field_->restore(target_))
        return;
    if (fieldcopy_.empty())
        return;  // a renderer that never loses its drawing area: it is still there
    SDL_RenderFlush(renderer_);
    SDL_UpdateTexture(target_, nullptr, fieldcopy_.data(), width_ * 4);
}

int SdlBackend::maketexture(std::string_view, const Pixels& pixels, bool filtered)
{
    Tex t{pixels, filtered, upload(pixels, filtered)};
    if (!t.tex)
        fail(std::string("cannot create an image: ") + SDL_GetError());
    textures_.push_back(std::move(t));
    if (field_ && !field_->addimage(int(textures_.size()) - 1, textures_.back().pixels, filtered))
        fail(std::string("cannot create an image: ") + SDL_GetError());
    return int(textures_.size()) - 1;
}

void SdlBackend::drawtexture(int texture, float x, float y, float hx, float hy, const DrawState& st)
{
    const Tex& t = textures_.at(std::size_t(texture));
    if (!t.tex || st.alpha <= 0)
        return;
    modulate(t.tex, st);
    const SDL_FRect dst{x - hx * st.sx, y - hy * st.sy, float(t.pixels.width) * st.sx, float(t.pixels.height) * st.sy};
    if (field_) {
        const SDL_FPoint centre{hx * st.sx, hy * st.sy};
        if (!field_->image(texture, t.tex, t.pixels, t.filtered, dst, centre, st)) {
            // No room for what the bands need: from now on the field is drawn directly.
            field_->leavebands(target_);
            keepcopy_ = renderername().rfind("direct3d", 0) == 0;
            warn(std::string("cannot draw the field in bands (") + SDL_GetError() + "); drawing it directly");
            field_->image(texture, t.tex, t.pixels, t.filtered, dst, centre, st);
        }
        return;
    }
    if (st.rotation == 0.0f) {
        SDL_RenderCopyF(renderer_, t.tex, nullptr, &dst);
    } else {
        const SDL_FPoint centre{hx * st.sx, hy * st.sy};
        SDL_RenderCopyExF(renderer_, t.tex, nullptr, &dst, double(st.rotation), &centre, SDL_FLIP_NONE);
    }
}

void SdlBackend::drawtext(std::string_view text, float x, float y, const DrawState& st)
{
    if (!font_ || st.alpha <= 0)
        return;
    modulate(font_, st);
    const SDL_FPoint centre{0, 0};
    for (const GlyphPlace& g : placeglyphs(text, x, y, st)) {
        const SDL_Rect src{(g.code - fontfirst) * fontcellw, 0, fontcellw, fontcellh};
        const SDL_FRect dst{g.x, g.y, fontcellw * st.sx, fontcellh * st.sy};
        if (field_ && field_->banded())
            field_->part(0, src, dst, centre, st);
        else if (st.rotation == 0.0f)
            SDL_RenderCopyF(renderer_, font_, &src, &dst);
        else
            SDL_RenderCopyExF(renderer_, font_, &src, &dst, double(st.rotation), &centre, SDL_FLIP_NONE);
    }
}

void SdlBackend::clear()
{
    if (field_ && field_->banded()) {
        field_->clear();
        return;
    }
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
}

void SdlBackend::present()
{
    presentfield(target_);
    // The right stick leads the pointer once a frame: the game takes the move in with the next one.
    hands_.frame();
}

void SdlBackend::presentfield(SDL_Texture* field)
{
    if (field_ && field == target_) {
        field_->sync(target_);  // the banded field's latest draws into the drawing area
        if (keepcopy_) {
            fieldcopy_.resize(std::size_t(width_) * std::size_t(height_) * 4);
            SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_ARGB8888, fieldcopy_.data(), width_ * 4);
        }
    }
    SDL_SetRenderTarget(renderer_, nullptr);
    int dw = 0, dh = 0;
    SDL_GetRendererOutputSize(renderer_, &dw, &dh);
    const Picture pic = fitpicture(dw, dh, width_, height_);
    const Rect& r = pic.rect;
    // The bars: what the picture leaves of the window (its back buffer is undefined after presenting).
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    const SDL_Rect bars[4] = {{0, 0, dw, r.y},
                              {0, r.y + r.h, dw, dh - r.y - r.h},
                              {0, r.y, r.x, r.h},
                              {r.x + r.w, r.y, dw - r.x - r.w, r.h}};
    for (const SDL_Rect& b : bars)
        if (b.w > 0 && b.h > 0)
            SDL_RenderFillRect(renderer_, &b);
    SDL_SetTextureBlendMode(field, SDL_BLENDMODE_NONE);
    SDL_SetTextureScaleMode(field, SDL_ScaleModeNearest);
    const SDL_Rect dst{r.x, r.y, r.w, r.h};
    SDL_RenderCopy(renderer_, field, nullptr, &dst);
    // The lines over the picture, in field pixels, scaled with it: the notice's right end 8 from
    // the picture's right edge and its top 40 from the top (its lines one under the other); the
    // flash centred at the top; the pause caption centred on the picture, one too wide for it in
    // two lines, broken at the space nearest the middle.
    const float s = float(r.w) / float(width_);
    for (std::size_t at = 0, line = 0; at < notice_.size(); ++line) {
        const std::size_t end = std::min(notice_.find('\n', at), notice_.size());
        const std::string_view text = std::string_view(notice_).substr(at, end - at);
        drawlabel(text, width_ - 8 - textwidth(text), 40 + int(line) * (fontcellh + 2), dst, s);
        at = end + 1;
    }
    if (!flash_.empty())
        drawlabel(flash_, (width_ - textwidth(flash_)) / 2, 10, dst, s);
    if (!caption_.empty()) {
        std::string_view first = caption_, second;
        if (textwidth(caption_) > width_ - 16) {
            std::size_t at = std::string_view::npos;
            for (std::size_t i = 0; i < caption_.size(); ++i)
                if (caption_[i] == ' ' && (at == std::string_view::npos || std::abs(int(2 * i) - int(caption_.size())) <
                                                                             std::abs(int(2 * at) - int(caption_.size()))))
                    at = i;
            if (at != std::string_view::npos) {
                first = std::string_view(caption_).substr(0, at);
                second = std::string_view(caption_).substr(at + 1);
            }
        }
        const int th = fontcellh, gap = second.empty() ? 0 : th + 12;
        drawlabel(first, (width_ - textwidth(first)) / 2, (height_ - th - gap) / 2, dst, s);
        if (!second.empty())
            drawlabel(second, (width_ - textwidth(second)) / 2, (height_ - th + gap) / 2, dst, s);
    }
    if (!legend_.empty())
        drawlegend(dst, s);
#ifdef __EMSCRIPTEN__
    // The page draws them, beside the picture too, never on the canvas.
    const Hands::Marks m = hands_.marks();
    if (!(m == pagemarks_)) {
        pagemarks_ = m;
        EM_ASM({ if (Module.mtfMarks) Module.mtfMarks($0, $1, $2, $3, $4, $5, $6, $7, $8); }, m.stick ? 1 : 0, m.basex,
               m.basey, m.thumbx, m.thumby, m.radius, m.pointer ? 1 : 0, m.pointerx, m.pointery);
    }
#else
    drawmarks(dst, s);
#endif
    SDL_RenderPresent(renderer_);
    if (!(SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN))
        SDL_GetWindowSize(window_, &windowedw_, &windowedh_);
    SDL_SetRenderTarget(renderer_, target_);
    if (pace_.watching)
        watchpace();
    // A sound that opens without a thread of its own, once the first frame has been shown (the
    // program gave the system its turn between the two presentations).
    if (presented_ < 2 && ++presented_ == 2 && audio_)
        audio_->openlate();
}

void SdlBackend::watchpace()
{
    // Presentations less than a tenth of a second apart make one run of frames; a longer gap
    // (a pause, a hidden window) starts the count again.
    const std::uint64_t now = clockns(), cpu = clockns(CLOCK_PROCESS_CPUTIME_ID);
    if (pace_.frames == 0 || now - pace_.lastns > 100000000u) {
        pace_.frames = 0;
        pace_.startns = now;
        pace_.startcpuns = cpu;
    }
    pace_.lastns = now;
    if (++pace_.frames == Pace::warmup) {
        pace_.startns = now;
        pace_.startcpuns = cpu;
        return;
    }
    if (pace_.frames < Pace::warmup + Pace::measured)
        return;
    pace_.watching = false;
    const double frames = Pace::measured;
    const double cpums = double(cpu - pace_.startcpuns) / 1e6 / frames;
    const double rate = frames / (double(now - pace_.startns) / 1e9);
    if (cpums < Pace::mostcpums && !(rate < Pace::leastrate && cpums >= Pace::busycpums))
        return;
    const std::string was = renderername();
    std::string error;
    if (!tosoftware(error))
        fail(error);
    char line[200];
    std::snprintf(line, sizeof line, "the %s renderer took %.1f ms of processor time a frame (%.0f frames/s): drawing with SDL's software renderer",
                  was.c_str(), cpums, rate);
    warn(line);
}

bool SdlBackend::tosoftware(std::string& error)
{
    // The field as drawn so far, kept through the change.
    std::vector<std::uint32_t> kept(std::size_t(width_) * std::size_t(height_));
    field_->sync(target_);
    SDL_SetRenderTarget(renderer_, target_);
    if (SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_ARGB8888, kept.data(), width_ * 4) != 0)
        std::fill(kept.begin(), kept.end(), 0xff000000u);
    const int index = driverindex("software");
    if (index < 0)
        return true;  // an SDL without it: the renderer stays
    field_.reset();
    for (Tex& t : textures_)
        if (t.tex)
            SDL_DestroyTexture(t.tex);
    SDL_DestroyTexture(font_);
    SDL_DestroyTexture(target_);
    SDL_DestroyRenderer(renderer_);
    font_ = target_ = nullptr;
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    renderer_ = SDL_CreateRenderer(window_, index, SDL_RENDERER_TARGETTEXTURE);
    if (!renderer_ || !maketarget()) {
        error = std::string("cannot create the software renderer: ") + SDL_GetError();
        return false;
    }
    field_ = std::make_unique<Field>(renderer_, true, options_.field, width_, height_);
    if (!field_->open(error)) {
        warn(error + "; drawing the field directly");
        error.clear();
    }
    for (std::size_t i = 0; i < textures_.size(); ++i) {
        Tex& t = textures_[i];
        SDL_Texture* fresh = upload(t.pixels, t.filtered);
        if (!fresh || !field_->addimage(int(i), t.pixels, t.filtered)) {
            error = std::string("cannot create an image: ") + SDL_GetError();
            return false;
        }
        (i == 0 ? font_ : t.tex) = fresh;
    }
    field_->load(target_, kept.data());
    keepcopy_ = false;
    fieldcopy_.clear();
    return true;
}

void SdlBackend::drawlabel(std::string_view text, int fx, int fy, const SDL_Rect& picture, float s)
{
    // White on a dark band.
    const float x = float(picture.x) + float(fx) * s, y = float(picture.y) + float(fy) * s;
    const SDL_FRect band{x - 8 * s, y - 6 * s, float(textwidth(text) + 16) * s, float(fontcellh + 12) * s};
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 192);
    SDL_RenderFillRectF(renderer_, &band);
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
    drawglyphs(text, fx, fy, picture, s);
}

void SdlBackend::drawglyphs(std::string_view text, int fx, int fy, const SDL_Rect& picture, float s)
{
    if (!font_)
        return;
    const float x = float(picture.x) + float(fx) * s, y = float(picture.y) + float(fy) * s;
    SDL_SetTextureColorMod(font_, 255, 255, 255);
    SDL_SetTextureAlphaMod(font_, 255);
    SDL_SetTextureBlendMode(font_, SDL_BLENDMODE_BLEND);
    int cell = 0;
    for (unsigned char c : text) {
        if (c < fontfirst || c > fontlast)
            continue;
        const SDL_Rect src{(c - fontfirst) * fontcellw, 0, fontcellw, fontcellh};
        const SDL_FRect dst{x + float(fontcellw * cell++) * s, y, fontcellw * s, fontcellh * s};
        SDL_RenderCopyF(renderer_, font_, &src, &dst);
    }
}

namespace {
// Where the legend's lines stand in the field: those of the title screen's instructions under
// "Instructions:", 18 pixels apart; its band covers at least their width (the widest is 50
// characters, which keeps the band off the legend's pictures).
constexpr int legendx = 10, legendy = 420, legendstep = 18, legendleast = 400;
} // namespace

void SdlBackend::drawlegend(const SDL_Rect& picture, float s)
{
    std::vector<std::string_view> lines;
    for (std::size_t at = 0; at <= legend_.size() && lines.size() < 4;) {
        const std::size_t end = std::min(legend_.find('\n', at), legend_.size());
        lines.push_back(std::string_view(legend_).substr(at, end - at));
        at = end + 1;
    }
    int widest = legendleast;
    for (std::string_view l : lines)
        widest = std::max(widest, textwidth(l));
    const float x = float(picture.x) + float(legendx - 8) * s, y = float(picture.y) + float(legendy - 4) * s;
    const SDL_FRect band{x, y, float(widest + 16) * s, float(legendstep * int(lines.size()) + 4) * s};
    // Black, whole: the instructions' words under it would show through a shade as clutter.
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderFillRectF(renderer_, &band);
    for (std::size_t i = 0; i < lines.size(); ++i)
        drawglyphs(lines[i], legendx, legendy + legendstep * int(i), picture, s);
}

void SdlBackend::drawround(float x, float y, float radius, float width, int alpha)
{
    // Concentric circles of vertices, the alpha fading to nothing over a pixel at each edge.
    constexpr int segments = 48;
    const SDL_Color on{255, 255, 255, Uint8(alpha)}, off{255, 255, 255, 0};
    std::vector<float> radii;
    std::vector<SDL_Color> colours;
    if (width > 0) {
        radii = {radius - width / 2 - 1, radius - width / 2, radius + width / 2, radius + width / 2 + 1};
        colours = {off, on, on, off};
    } else {
        radii = {0, radius, radius + 1};
        colours = {on, on, off};
    }
    std::vector<SDL_Vertex> v;
    std::vector<int> index;
    for (std::size_t ring = 0; ring < radii.size(); ++ring)
        for (int i = 0; i < segments; ++i) {
            const float a = float(i) * 6.2831853f / float(segments);
            v.push_back({{x + std::max(0.0f, radii[ring]) * std::cos(a), y + std::max(0.0f, radii[ring]) * std::sin(a)},
                         colours[ring], {0, 0}});
        }
    for (int ring = 0; ring + 1 < int(radii.size()); ++ring)
        for (int i = 0; i < segments; ++i) {
            const int a = ring * segments + i, b = ring * segments + (i + 1) % segments;
            const int c = a + segments, d = b + segments;
            index.insert(index.end(), {a, b, c, b, d, c});
        }
    SDL_RenderGeometry(renderer_, nullptr, v.data(), int(v.size()), index.data(), int(index.size()));
}

void SdlBackend::drawmarks(const SDL_Rect& picture, float s)
{
    const Hands::Marks m = hands_.marks();
    if (m.stick) {
        // The stick's rim where the thumb landed, and the thumb on it.
        float dx = m.thumbx - m.basex, dy = m.thumby - m.basey;
        const float d = std::hypot(dx, dy);
        if (d > m.radius) {
            dx = dx / d * m.radius;
            dy = dy / d * m.radius;
        }
        drawround(m.basex, m.basey, m.radius, std::max(2.0f, m.radius / 16), 72);
        drawround(m.basex + dx, m.basey + dy, m.radius * 0.4f, 0, 56);
    }
    if (m.pointer) {
        // A small ring about the pointer (the middle of its field pixel).
        const float x = float(picture.x) + (float(m.pointerx) + 0.5f) * s;
        const float y = float(picture.y) + (float(m.pointery) + 0.5f) * s;
        drawround(x, y, 9 * s, std::max(1.5f, 1.5f * s), 120);
    }
}

void SdlBackend::shownotice(std::string_view text) { notice_ = text; }

void SdlBackend::showflash(std::string_view text)
{
    flash_ = text;
    // Paused, nothing presents: the picture is shown again with it.
    if (!caption_.empty() && renderer_ && target_)
        presentfield(target_);
}

void SdlBackend::showlegend(std::string_view text) { legend_ = text; }

void SdlBackend::typing(bool on)
{
#ifdef __EMSCRIPTEN__
    // The page offers its letters and the phone's keyboard while the name entry waits for a name.
    EM_ASM({ if (Module.mtfTyping) Module.mtfTyping($0 !== 0); }, on ? 1 : 0);
#else
    (void)on;
#endif
}

WindowState SdlBackend::windowstate()
{
    if (!window_)
        return {};
    return {windowedw_, windowedh_, (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN) != 0};
}

void SdlBackend::showpaused(std::string_view caption)
{
    caption_ = caption;
    if (!caption_.empty() && renderer_ && target_)
        presentfield(target_);
}

void SdlBackend::togglefullscreen()
{
    if (!window_)
        return;
    const bool on = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN) != 0;
    int w = 0, h = 0;
    const bool known = realwindowsize(window_, w, h);
    SDL_SetWindowFullscreen(window_, on ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    if (known) {
        askedms_ = seenms_ = std::max<std::uint64_t>(1, clockns() / 1000000u);
        seenw_ = w;
        seenh_ = h;
    }
}

void SdlBackend::followrealsize(std::uint64_t nowms)
{
    int rw = 0, rh = 0;
    if (!realwindowsize(window_, rw, rh)) {
        askedms_ = 0;
        return;
    }
    if (rw != seenw_ || rh != seenh_) {
        seenw_ = rw;
        seenh_ = rh;
        seenms_ = nowms;
    }
    int sw = 0, sh = 0;
    SDL_GetWindowSize(window_, &sw, &sh);
    if ((rw != sw || rh != sh) && nowms - seenms_ >= settlems) {
        // Not granted, or undone by the window manager: a window of the size it has.
        if (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN)
            SDL_SetWindowFullscreen(window_, 0);
        SDL_SetWindowSize(window_, rw, rh);
        askedms_ = 0;
    } else if (nowms - askedms_ >= watchms) {
        askedms_ = 0;
    }
}

bool SdlBackend::tofield(int px, int py, int& fx, int& fy)
{
    int ww = 0, wh = 0, dw = 0, dh = 0;
    SDL_GetWindowSize(window_, &ww, &wh);
    SDL_GetWindowSizeInPixels(window_, &dw, &dh);
    return windowtofield(px, py, ww, wh, dw, dh, width_, height_, fx, fy);
}

void SdlBackend::waitevents()
{
    if (hands_.pending())
        return;
    // Leaves the event in the queue; wakes now and then to see a close signal.
#ifdef __EMSCRIPTEN__
    // (and what the page's touch layer gave, which is no event of SDL's)
    for (int i = 0; i < 10 && !pagehandswait(); ++i)
        if (SDL_WaitEventTimeout(nullptr, 10))
            break;
#else
    SDL_WaitEventTimeout(nullptr, 100);
#endif
    lastpumpms_ = ~std::uint64_t(0);
}

#ifdef __EMSCRIPTEN__
void SdlBackend::takepagehands()
{
    // Fingers: kind 1 down, 2 moved, 3 up; then the finger's id, its place (x, y) and time (ms) on
    // the page's surface of w × h CSS pixels, and the picture's place on it (x, y, w, h). Letters:
    // kind 4, then the character (13 Enter, 8 rub out).
    float v[10];
    for (int kind; (kind = takepagehand(v)) != 0;) {
        if (kind == 4) {
            const int code = int(v[0]);
            if (code == 13 || code == 8) {
                const int key = code == 13 ? 13 : KEY_PAD_B;
                hands_.pass({InputEvent::KeyDown, key});
                hands_.pass({InputEvent::KeyUp, key});
            } else if (code > 0) {
                hands_.pass({InputEvent::Char, code});
            }
            continue;
        }
        const Hands::Surface s{v[4], v[5], {int(v[6]), int(v[7]), int(v[8]), int(v[9])}};
        const auto id = std::int64_t(v[0]);
        const auto ms = std::uint32_t(v[3]);
        if (kind == 1)
            hands_.fingerdown(id, v[1], v[2], ms, s);
        else if (kind == 2)
            hands_.fingermove(id, v[1], v[2], s);
        else if (kind == 3)
            hands_.fingerup(id, v[1], v[2], ms, s);
    }
}
#endif

bool SdlBackend::pollevent(InputEvent& out)
{
    // Taking in the window's events costs a round trip to the display: at most once a millisecond.
    const std::uint64_t nowms = clockns() / 1000000u;
    if (nowms != lastpumpms_) {
        lastpumpms_ = nowms;
        SDL_PumpEvents();
        if (askedms_ && nowms - checkedms_ >= 50) {
            checkedms_ = nowms;
            followrealsize(nowms);
        }
#ifdef __EMSCRIPTEN__
        // The page asks the game to close, as the close button does (a recording to watch takes
        // its place), once per request.
        if (EM_ASM_INT({ const asked = Module.mtfCloseAsked; Module.mtfCloseAsked = false; return asked ? 1 : 0; }))
            closesignal = 1;
        // A button of the page stands for a key of the game (the day's challenge for C): a tap.
        if (const int key = EM_ASM_INT({ const k = Module.mtfKeyAsked | 0; Module.mtfKeyAsked = 0; return k; });
            key > 0 && key < keycount) {
            pagekeys_.push_back({InputEvent::KeyDown, key});
            pagekeys_.push_back({InputEvent::KeyUp, key});
        }
        takepagehands();
#endif
    }
    if (closesignal) {
        closesignal = 0;
        out = {InputEvent::Close};
        return true;
    }
    SDL_Event ev;
    while (!hands_.pending() && SDL_PeepEvents(&ev, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0)
        translate(ev);
    if (hands_.next(out))
        return true;
    // A key the page asks for comes after the window's own events taken in with it: the page's
    // button took the focus from the canvas and gave it back, and that focus change would forget
    // the key's tap coming before it.
    if (!pagekeys_.empty()) {
        out = pagekeys_.front();
        pagekeys_.pop_front();
        return true;
    }
    return false;
}

namespace {
// A stick's axis, -1..1.
float axis(SDL_GameController* c, SDL_GameControllerAxis a)
{
    return std::clamp(float(SDL_GameControllerGetAxis(c, a)) / 32767.0f, -1.0f, 1.0f);
}

// The buttons the game uses, by SDL's.
bool padbuttonfor(Uint8 button, PadButton& b)
{
    switch (button) {
    case SDL_CONTROLLER_BUTTON_A: b = PadButton::a; return true;
    case SDL_CONTROLLER_BUTTON_B: b = PadButton::b; return true;
    case SDL_CONTROLLER_BUTTON_Y: b = PadButton::y; return true;
    case SDL_CONTROLLER_BUTTON_START: b = PadButton::start; return true;
    case SDL_CONTROLLER_BUTTON_BACK: b = PadButton::back; return true;
    case SDL_CONTROLLER_BUTTON_DPAD_UP: b = PadButton::up; return true;
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN: b = PadButton::down; return true;
    case SDL_CONTROLLER_BUTTON_DPAD_LEFT: b = PadButton::left; return true;
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT: b = PadButton::right; return true;
    default: return false;
    }
}
} // namespace

void SdlBackend::openpad(int index)
{
    SDL_GameController* c = SDL_GameControllerOpen(index);
    if (!c)
        return;
    const SDL_JoystickID id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(c));
    for (SDL_GameController* p : pads_)
        if (SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(p)) == id) {
            SDL_GameControllerClose(c);  // already open (SDL tells of the pads there at the start too)
            return;
        }
    pads_.push_back(c);
}

void SdlBackend::closepad(int id)
{
    hands_.padgone(id);
    for (auto it = pads_.begin(); it != pads_.end(); ++it)
        if (SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(*it)) == id) {
            SDL_GameControllerClose(*it);
            pads_.erase(it);
            return;
        }
}

void SdlBackend::translate(const SDL_Event& ev)
{
    switch (ev.type) {
    case SDL_QUIT:
        hands_.pass({InputEvent::Close});
        return;
    case SDL_KEYDOWN:
        // Full screen on or off: F11, Alt+Enter. Neither reaches the game.
        if (ev.key.keysym.scancode == SDL_SCANCODE_F11 ||
            ((ev.key.keysym.sym == SDLK_RETURN || ev.key.keysym.sym == SDLK_KP_ENTER) && (ev.key.keysym.mod & KMOD_ALT))) {
            if (!ev.key.repeat)
                togglefullscreen();
            return;
        }
        if (ev.key.keysym.sym == SDLK_RETURN || ev.key.keysym.sym == SDLK_KP_ENTER)
            hands_.key({InputEvent::KeyDown, 13, 0, ev.key.repeat != 0});
        else if (int k = keyfor(ev.key.keysym.scancode))
            hands_.key({InputEvent::KeyDown, k, 0, ev.key.repeat != 0});
        return;
    case SDL_KEYUP:
        if (int k = keyfor(ev.key.keysym.scancode))
            hands_.key({InputEvent::KeyUp, k});
        return;
    case SDL_TEXTINPUT:
        // One event may carry several characters: handed on one by one, in order.
        eachcodepoint(ev.text.text, [&](int c) { hands_.pass({InputEvent::Char, c}); });
        return;
    case SDL_MOUSEMOTION: {
        // What SDL makes of a touch is not the mouse: the fingers speak for themselves.
        if (ev.motion.which == SDL_TOUCH_MOUSEID)
            return;
        // Window units to field pixels; over the bars the last position stands.
        int fx = 0, fy = 0;
        if (tofield(ev.motion.x, ev.motion.y, fx, fy))
            hands_.mouse({InputEvent::MouseMove, fx, fy});
        return;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        if (ev.button.which == SDL_TOUCH_MOUSEID)
            return;
        hands_.mouse({ev.type == SDL_MOUSEBUTTONDOWN ? InputEvent::MouseDown : InputEvent::MouseUp,
                      ev.button.button == SDL_BUTTON_LEFT ? 1 : int(ev.button.button)});
        return;
    case SDL_CONTROLLERDEVICEADDED:
        openpad(ev.cdevice.which);
        return;
    case SDL_CONTROLLERDEVICEREMOVED:
        closepad(ev.cdevice.which);
        return;
    case SDL_JOYDEVICEADDED:
        // A joystick SDL knows no layout of is no game controller: said once, with the way out.
        if (!SDL_IsGameController(ev.jdevice.which) && !padswarned_) {
            padswarned_ = true;
            const char* name = SDL_JoystickNameForIndex(ev.jdevice.which);
            warn(std::string("the joystick \"") + (name ? name : "?") +
                 "\" is not a game controller SDL knows; a mapping for it in SDL_GAMECONTROLLERCONFIG lets it play");
        }
        return;
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP: {
        PadButton b{};
        if (padbuttonfor(ev.cbutton.button, b))
            hands_.padbutton(ev.cbutton.which, b, ev.type == SDL_CONTROLLERBUTTONDOWN);
        return;
    }
    case SDL_CONTROLLERAXISMOTION:
        for (SDL_GameController* c : pads_)
            if (SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(c)) == ev.caxis.which) {
                hands_.padsticks(ev.caxis.which, axis(c, SDL_CONTROLLER_AXIS_LEFTX), axis(c, SDL_CONTROLLER_AXIS_LEFTY),
                                 axis(c, SDL_CONTROLLER_AXIS_RIGHTX), axis(c, SDL_CONTROLLER_AXIS_RIGHTY));
                break;
            }
        return;
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP: {
#ifdef __EMSCRIPTEN__
        // The page takes every touch on it, on the picture or beside it (takepagehands): SDL's
        // own, on the canvas alone, are left out.
        return;
#endif
        // A touch screen (not a touchpad, whose fingers SDL also tells of), in drawing-area pixels.
        const SDL_TouchDeviceType type = SDL_GetTouchDeviceType(ev.tfinger.touchId);
        if (type == SDL_TOUCH_DEVICE_INDIRECT_ABSOLUTE || type == SDL_TOUCH_DEVICE_INDIRECT_RELATIVE || !renderer_)
            return;
        int dw = 0, dh = 0;
        SDL_GetRendererOutputSize(renderer_, &dw, &dh);
        const Picture pic = fitpicture(dw, dh, width_, height_);
        const Hands::Surface surface{float(dw), float(dh), pic.rect};
        const float x = ev.tfinger.x * float(dw), y = ev.tfinger.y * float(dh);
        if (ev.type == SDL_FINGERDOWN)
            hands_.fingerdown(std::int64_t(ev.tfinger.fingerId), x, y, ev.tfinger.timestamp, surface);
        else if (ev.type == SDL_FINGERMOTION)
            hands_.fingermove(std::int64_t(ev.tfinger.fingerId), x, y, surface);
        else
            hands_.fingerup(std::int64_t(ev.tfinger.fingerId), x, y, ev.tfinger.timestamp, surface);
        return;
    }
    case SDL_WINDOWEVENT:
        if (ev.window.event == SDL_WINDOWEVENT_CLOSE) {
            hands_.pass({InputEvent::Close});
            return;
        }
        if (ev.window.event == SDL_WINDOWEVENT_FOCUS_LOST || ev.window.event == SDL_WINDOWEVENT_MINIMIZED ||
            ev.window.event == SDL_WINDOWEVENT_HIDDEN) {
            hands_.focus({InputEvent::FocusLost});
            return;
        }
        if (ev.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) {
            hands_.focus({InputEvent::FocusGained});
            return;
        }
        // Paused, nothing presents: show the picture again when the window needs it.
        if (!caption_.empty() &&
            (ev.window.event == SDL_WINDOWEVENT_EXPOSED || ev.window.event == SDL_WINDOWEVENT_SIZE_CHANGED))
            presentfield(target_);
        return;
    case SDL_RENDER_TARGETS_RESET:
        // The drawing area is still there but its pixels are not: the field comes back as it was.
        restorefield();
        return;
    case SDL_RENDER_DEVICE_RESET:
        rebuildtextures();
        return;
    default:
        return;
    }
}

std::uint32_t SdlBackend::ticks() { return std::uint32_t(clockns() / 1000000u); }

void SdlBackend::sleepuntil(std::uint32_t tick)
{
    // Wake when the millisecond counter turns to the tick, not a whole millisecond later.
    const std::uint64_t now = clockns();
    const std::int32_t ahead = std::int32_t(tick - std::uint32_t(now / 1000000u));
    if (ahead <= 0) {
#ifdef __EMSCRIPTEN__
        sleepuntilns(now);  // a frame that need not sleep still gives the browser its turn
#endif
        return;
    }
    sleepuntilns((now / 1000000u + std::uint64_t(ahead)) * 1000000u);
}

void SdlBackend::sleepms(int ms)
{
    if (ms > 0)
        sleepuntilns(clockns() + std::uint64_t(ms) * 1000000u);
}

void SdlBackend::endprogram(int status) { leave(status); }

void SdlBackend::fail(const std::string& message)
{
    std::fprintf(stderr, "mindthefuse: %s\n", message.c_str());
    // Nobody reads the log as it is written: a failure before the window is shown in a box too.
    if (messagesinlog() && !window_)
        SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "Mind the Fuse!", message.c_str(), nullptr);
    leave(1);
}

void SdlBackend::leave(int status)
{
    std::fflush(nullptr);
    // A sound device still opening is not waited for: the program ends without closing it (the
    // system does), and without closing SDL, which that opening is still inside.
    if (audio_ && !audio_->settled(soundquitwaitms))
        std::_Exit(status);
#ifdef __EMSCRIPTEN__
    // The end comes from a timer of the browser's: Emscripten ends the program by throwing, and
    // catches that in its timers, not where a wait of the game's (a save's lock) resumed it.
    emscripten_sleep(0);
    // The page keeps the last picture, dimmed, where the canvas would go blank with the window.
    EM_ASM({ if (Module.mtfEnding) Module.mtfEnding(); });
#endif
    shutdown();
    std::exit(status);
}

void SdlBackend::warn(const std::string& message) { std::fprintf(stderr, "mindthefuse: %s\n", message.c_str()); }

bool SdlBackend::readpixels(std::vector<unsigned char>& rgba)
{
    if (field_)
        field_->sync(target_);
    rgba.assign(std::size_t(width_) * height_ * 4, 0);
    return SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_RGBA32, rgba.data(), width_ * 4) == 0;
}

bool SdlBackend::readwindow(std::vector<unsigned char>& rgba, int& w, int& h)
{
    SDL_SetRenderTarget(renderer_, nullptr);
    w = h = 0;
    SDL_GetRendererOutputSize(renderer_, &w, &h);
    rgba.assign(std::size_t(w) * std::size_t(h) * 4, 0);
    const bool ok = SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_RGBA32, rgba.data(), w * 4) == 0;
    SDL_SetRenderTarget(renderer_, target_);
    return ok;
}

void SdlBackend::finish()
{
    if (field_)
        field_->sync(target_);
    unsigned char px[4];
    const SDL_Rect one{0, 0, 1, 1};
    SDL_RenderReadPixels(renderer_, &one, SDL_PIXELFORMAT_RGBA32, px, 4);
}

std::string SdlBackend::renderername() const
{
    SDL_RendererInfo info{};
    if (!renderer_ || SDL_GetRendererInfo(renderer_, &info) != 0)
        return {};
    return info.name ? info.name : "";
}

void SdlBackend::opensound(const std::vector<BuiltinFile>& sounds)
{
    if (!audio_) {
        audio_ = std::make_unique<SdlAudio>(sounds);
        audio_->setvolume(volume_);
    }
}

void SdlBackend::setvolume(int percent)
{
    volume_ = percent;
    if (audio_)
        audio_->setvolume(percent);
}

void SdlBackend::playsound(std::string_view name)
{
    if (audio_)
        audio_->play(name);
}

void SdlBackend::stopsounds()
{
    if (audio_)
        audio_->stopall();
}

void SdlBackend::seticon(const Pixels& px)
{
    if (!window_)
        return;
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<unsigned char*>(px.rgba.data()), px.width,
                                                        px.height, 32, px.width * 4, SDL_PIXELFORMAT_RGBA32);
    if (s) {
        SDL_SetWindowIcon(window_, s);
        SDL_FreeSurface(s);
    }
}

} // namespace platform
