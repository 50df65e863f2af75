#pragma once
// The real backend: an SDL2 window, drawing into a persistent 640 × 480 target that
// presenting does not clear, keyboard and mouse from SDL events, the monotonic clock.
// The window has any size: presenting copies the field to it at the largest whole scale that
// fits, centred, black bars around (platform/viewport.h), and pointer positions go back through
// the same mapping. F11 and Alt+Enter switch desktop full screen; the game never sees them.
// In the browser the window is the field's size alone, and the page scales its canvas.
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "platform/backend.h"
#include "platform/hands.h"
#include "platform/sdl/field.h"

struct SDL_Window;
struct _SDL_GameController;
union SDL_Event;
struct SDL_Renderer;
struct SDL_Texture;
struct SDL_Rect;

namespace platform {

class SdlAudio;

class SdlBackend : public Backend {
public:
    struct Options {
        bool requiredisplay = true;  // refuse SDL's invisible fallback drivers unless asked for by name
        bool showwindow = true;
        int scale = 0;               // the window at scale × the field; 0: width × height, or by the display's size
        int width = 0, height = 0;   // the window's size at start (desktop units) when scale is 0; 0: by the display
        bool fullscreen = false;     // start in desktop full screen
        // How the field is drawn (platform/sdl/field.h); the same pixels on the software renderer.
        FieldPath field = FieldPath::bands;
    };
    SdlBackend();
    explicit SdlBackend(Options options);
    ~SdlBackend() override;

    bool init(std::string& error) override;
    bool openwindow(std::string_view title, int width, int height, std::string& error) override;
    int maketexture(std::string_view name, const Pixels& pixels, bool filtered) override;
    void drawtexture(int texture, float x, float y, float hx, float hy, const DrawState& st) override;
    void drawtext(std::string_view text, float x, float y, const DrawState& st) override;
    void clear() override;
    void present() override;
    bool pollevent(InputEvent& ev) override;
    void waitevents() override;
    void showpaused(std::string_view caption) override;
    void shownotice(std::string_view text) override;
    void showflash(std::string_view text) override;
    void showlegend(std::string_view text) override;
    void typing(bool on) override;
    Controls controls() override { return hands_.controls(); }
    WindowState windowstate() override;
    std::uint32_t ticks() override;
    void sleepuntil(std::uint32_t tick) override;
    void sleepms(int ms) override;
    [[noreturn]] void endprogram(int status) override;
    [[noreturn]] void fail(const std::string& message) override;
    void warn(const std::string& message) override;

    // For tests and benchmarks: the drawing area as R, G, B, A bytes, rows top to bottom.
    bool readpixels(std::vector<unsigned char>& rgba);
    // For tests: the window's last presented picture (drawing-area pixels, R, G, B, A bytes).
    bool readwindow(std::vector<unsigned char>& rgba, int& w, int& h);
    // Desktop full screen on or off (F11, Alt+Enter).
    void togglefullscreen();
    SDL_Window* window() const { return window_; }
    // The name of the renderer SDL gave.
    std::string renderername() const;
    // For benchmarks: returns when everything drawn so far has reached the drawing area
    // (one pixel of it is read back).
    void finish();
    void seticon(const Pixels& pixels) override;
    // Sound (platform/sdl/sdlaudio.h): opened on a thread of its own; silent without a device.
    void opensound(const std::vector<BuiltinFile>& sounds) override;
    void playsound(std::string_view name) override;
    void stopsounds() override;
    void setvolume(int percent) override;
    // Before the window opens: where and how it opens (main, from the command line and the settings).
    Options& options() { return options_; }

private:
    struct Tex {
        Pixels pixels;  // kept to rebuild the texture after a device reset
        bool filtered = true;
        SDL_Texture* tex = nullptr;
    };
    SDL_Renderer* createrenderer();
    // The one way a field reaches the window: `field` (a width_ × height_ texture of this
    // renderer) is copied to the window at the picture's place and scale (fitpicture for the
    // renderer's output size), nearest-neighbour, bars black, the pause caption over it when
    // paused; then presented. Sets the texture's blend mode to none and its scale mode to
    // nearest. Leaves target_ as the render target.
    void presentfield(SDL_Texture* field);
    // One line of white text on a dark band over the picture at `picture`, its first glyph's
    // top-left corner at the field's (fx, fy): band and glyphs scale with the picture (s window
    // pixels a field pixel), as what the field shows does.
    void drawlabel(std::string_view text, int fx, int fy, const SDL_Rect& picture, float s);
    // Glyphs only, white, at the field's (fx, fy) over the picture.
    void drawglyphs(std::string_view text, int fx, int fy, const SDL_Rect& picture, float s);
    // The legend's lines over the title screen's instructions, on one dark band.
    void drawlegend(const SDL_Rect& picture, float s);
    // The faint marks of the hands (Hands::marks): the touch stick's base and thumb, the pointer.
    void drawmarks(const SDL_Rect& picture, float s);
    // A soft-edged white ring (width > 0) or disc (width 0) at (x, y), window pixels, alpha 0..255.
    void drawround(float x, float y, float radius, float width, int alpha);
    // A game controller SDL found (index) is opened; one that went (instance id) is closed.
    void openpad(int index);
    void closepad(int id);
    // One SDL event of the window into the game's input (none, one or several), through hands_.
    void translate(const SDL_Event& ev);
    // After the renderer lost the drawing area's pixels: the field as last presented.
    void restorefield();
    [[noreturn]] void leave(int status);
    bool tofield(int px, int py, int& fx, int& fy);
    bool maketarget();
    void rebuildtextures();
    SDL_Texture* upload(const Pixels& px, bool filtered);
    void shutdown();
    // After a presentation, while an accelerated renderer SDL chose is watched (once, early in
    // the run): counts the frames and measures their processor time. One that takes
    // Pace::mostcpums a frame or more is drawn by the processor, and one that is busy
    // (Pace::busycpums) and still falls behind the pace (under Pace::leastrate frames a second)
    // cannot keep it: either gives way to SDL's software renderer, which draws the same pixels
    // for a fraction of that, with one line saying so.
    void watchpace();
    // The software renderer in place of the current one: every image made again, the field's
    // pixels kept. False with a reason when it cannot be made.
    bool tosoftware(std::string& error);
    // Every 50 ms while a full-screen request is watched: SDL is told the window's real size.
    void followrealsize(std::uint64_t nowms);

    Options options_;
    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* target_ = nullptr;
    SDL_Texture* font_ = nullptr;
    std::vector<Tex> textures_;
    std::unique_ptr<Field> field_;  // made with the renderer
    int width_ = 0, height_ = 0;
    bool sdlstarted_ = false;
    Hands hands_;          // every event for the game passes through it (several hands, one input)
    std::vector<_SDL_GameController*> pads_;
    bool padswarned_ = false;  // a joystick without a mapping was told of
    std::string legend_;
#ifdef __EMSCRIPTEN__
    // What the page's touch layer and letters did since the last look, into hands_.
    void takepagehands();
    Hands::Marks pagemarks_;  // the marks the page was last given
#endif
    std::deque<InputEvent> pagekeys_;  // keys the page around the game pressed (its buttons): none on a desktop
    std::string caption_;  // over the picture while play is paused
    std::string notice_;   // at the picture's top right
    std::string flash_;    // at the picture's top, for a second
    int windowedw_ = 0, windowedh_ = 0;  // the window's size when last seen out of full screen
    int volume_ = 50;
    // Renderers that can lose the drawing area's pixels (Direct3D) keep a copy of the field,
    // taken at every presentation, unless the field is drawn in bands (their buffer is the copy).
    bool keepcopy_ = false;
    std::vector<unsigned char> fieldcopy_;
    int presented_ = 0;  // presentations so far, counted up to 2
    std::uint64_t lastpumpms_ = ~std::uint64_t(0);
    struct Pace {
        // Frames let pass first (textures and shaders being made), then frames measured.
        static constexpr int warmup = 60, measured = 120;
        // Processor time a frame, measured under Wine on 2 cores (docs/performance.md): SDL's
        // software renderer 2.7 ms on the title screen, up to 8 ms in play; Direct3D drawn by
        // the processor 30 to 41 ms, at 46 to 56 frames a second.
        static constexpr double mostcpums = 15.0, busycpums = 8.0, leastrate = 54.0;
        bool watching = false;
        int frames = 0;
        std::uint64_t startns = 0, startcpuns = 0, lastns = 0;
    } pace_;
    // After a full-screen request the window's real size is watched for watchms: one SDL does not
    // share, unchanged for settlems, is given to SDL as the window's (followrealsize).
    static constexpr std::uint64_t watchms = 2000, settlems = 500;
    std::uint64_t askedms_ = 0, seenms_ = 0, checkedms_ = 0;  // when asked (0: not watching), last changed, last looked at
    int seenw_ = 0, seenh_ = 0;
    std::unique_ptr<SdlAudio> audio_;
};

} // namespace platform
