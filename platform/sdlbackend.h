#pragma once
// The real backend: an SDL2 window, drawing into a persistent 640 × 480 target that
// presenting does not clear, keyboard and mouse from SDL events, the monotonic clock.
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "platform/backend.h"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;

namespace platform {

class SdlAudio;

class SdlBackend : public Backend {
public:
    struct Options {
        bool requiredisplay = true;  // refuse SDL's invisible fallback drivers unless asked for by name
        bool showwindow = true;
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
    std::uint32_t ticks() override;
    void sleepuntil(std::uint32_t tick) override;
    void sleepms(int ms) override;
    [[noreturn]] void endprogram() override;
    [[noreturn]] void fail(const std::string& message) override;
    void warn(const std::string& message) override;

    // For tests and the window icon: the drawing area as R, G, B, A bytes, rows top to bottom.
    bool readpixels(std::vector<unsigned char>& rgba);
    // The name of the renderer SDL gave.
    std::string renderername() const;
    // For benchmarks: returns when everything drawn so far has reached the drawing area
    // (one pixel of it is read back).
    void finish();
    void seticon(const Pixels& pixels) override;
    // Sound (platform/sdlaudio.h): opened on a thread of its own; silent without a device.
    void opensound(const std::vector<BuiltinFile>& sounds) override;
    void playsound(std::string_view name) override;
    void setmute(bool muted) override;
    SdlAudio* audio() const { return audio_.get(); }

private:
    struct Tex {
        Pixels pixels;  // kept to rebuild the texture after a device reset
        bool filtered = true;
        SDL_Texture* tex = nullptr;
    };
    SDL_Renderer* createrenderer();
    bool maketarget();
    void rebuildtextures();
    SDL_Texture* upload(const Pixels& px, bool filtered);
    void shutdown();

    Options options_;
    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* target_ = nullptr;
    SDL_Texture* font_ = nullptr;
    std::vector<Tex> textures_;
    int width_ = 0, height_ = 0;
    bool sdlstarted_ = false;
    std::deque<int> pendingchars_;
    std::uint64_t lastpumpms_ = ~std::uint64_t(0);
    std::unique_ptr<SdlAudio> audio_;
    bool muted_ = false;
};

} // namespace platform
