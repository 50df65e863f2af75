// Render cost: the game's own frames on the real SDL renderer beside a bare SDL loop that
// draws the same images at the same places with plain SDL calls.
//
//   mtf-bench-render [--frames N] [--warmup N] [--rounds N] [--scenes present,title,typical,worst] [--path LABEL]
//                    [--fields direct,prescaled,bands]
//                    [--scale N] [--fullscreen 1]
//
// --scale and --fullscreen open both windows at that size (or desktop full screen); both then
// copy the 640 × 480 drawing area to the window at the largest whole scale that fits,
// nearest-neighbour, centred on black.
// Scenes: "present" draws nothing and only presents (the fixed cost of a frame); "title" is the
// title screen; the play scenes are those of bench/scene.h.
// The renderer is whatever the game's backend picks (SDL_RENDER_DRIVER names one; the bare loop
// then uses the renderer the game got, read back by name). Each frame, in both, ends by
// presenting and reading one pixel of the drawing area back, so that a frame's time holds all
// of its drawing. Rounds alternate game, bare, game, bare ... in fresh windows.
// One line per scene: "row <path> <scene> <renderer> <game: mean p50 p99 cpu> <bare: mean p50 p99 cpu>"
// with times in milliseconds per frame (cpu: the whole process, every thread).
#include <SDL.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "bench/benchbackend.h"
#include "platform/process.h"
#include "bench/scene.h"
#include "platform/builtin.h"
#include "platform/font.h"
#include "platform/headless.h"
#include "platform/png.h"
#include "shell/artwork.h"
#include "scores/scores.h"
#include "screens/screens.h"
#include "shell/shell.h"

namespace {

struct Done {};

struct Times {
    std::vector<double> wall, cpu;  // ms per frame
    void add(std::uint64_t w, std::uint64_t c)
    {
        wall.push_back(double(w) / 1e6);
        cpu.push_back(double(c) / 1e6);
    }
};

double mean(const std::vector<double>& v)
{
    double s = 0;
    for (double x : v)
        s += x;
    return v.empty() ? 0 : s / double(v.size());
}

double quantile(std::vector<double> v, double q)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, std::size_t(q * double(v.size())))];
}

struct Options {
    int frames = 300, warmup = 30, rounds = 2;
    std::vector<std::string> scenes{"present", "title", "typical", "worst"};
    std::string path = "?";
    std::vector<platform::FieldPath> fields;  // --fields: the field paths measured side by side
    int scale = 1;
    bool fullscreen = false;
};

const bench::Scene* playscene(const std::string& name)
{
    for (const bench::Scene* s : {&bench::typicalscene, &bench::crowdscene, &bench::worstscene})
        if (name == s->name)
            return s;
    return nullptr;
}

// ------------------------------------------------------------------ what the game draws

using Recorded = std::vector<std::vector<platform::HeadlessBackend::Draw>>;

// The draws of every frame of a scene, taken from the game on the headless backend.
Recorded record(const std::string& scene, int count)
{
    Recorded out;
    platform::HeadlessBackend hb{1000};
    platform::Platform pf{hb};
    Game g{pf};
    g.hifile = bench::scratchscores();
    platform::FrameInput in;
    in.mx = bench::pointerx;
    in.my = bench::pointery;
    hb.feed(in);
    startup(g);
    bench::prepare(g);
    hb.onpresent = [&] {
        out.push_back(hb.presented);
        if (int(out.size()) >= count)
            throw Done{};
    };
    try {
        if (const bench::Scene* s = playscene(scene)) {
            for (int f = 0;; ++f) {
                bench::setscene(g, *s, f);
                playframe(g);
            }
        } else if (scene == "present") {
            for (;;)
                pf.flip();
        } else {
            titlescreen(g);
        }
    } catch (const Done&) {
    }
    return out;
}

// ------------------------------------------------------------------ the game's own frames

Times rungame(const Options& o, const std::string& scene, std::string& renderer)
{
    Times t;
    bench::BenchBackend be{platform::SdlBackend::Options{
        .requiredisplay = false, .showwindow = true, .scale = o.scale, .fullscreen = o.fullscreen}};
    be.sleeping = false;
    be.finishframes = true;
    platform::Platform pf{be};
    Game g{pf};
    bench::startscene(g, be);
    renderer = be.renderername();
    const int total = o.warmup + o.frames;
    int n = 0;
    std::uint64_t w0 = bench::clockns(), c0 = bench::cpuns();
    be.afterpresent = [&] {
        const std::uint64_t w1 = bench::clockns(), c1 = bench::cpuns();
        if (n++ >= o.warmup)
            t.add(w1 - w0, c1 - c0);
        w0 = w1;
        c0 = c1;
        if (n >= total)
            throw Done{};
    };
    try {
        if (const bench::Scene* s = playscene(scene)) {
            for (int f = 0;; ++f) {
                bench::setscene(g, *s, f);
                w0 = bench::clockns();
                c0 = bench::cpuns();
                playframe(g);
            }
        } else if (scene == "present") {
            for (;;)
                pf.flip();
        } else {
            titlescreen(g);
        }
    } catch (const Done&) {
    }
    return t;
}

// ------------------------------------------------------------------ the bare SDL loop

struct Blit {
    SDL_Texture* tex;
    bool part;
    SDL_Rect src;
    SDL_FRect dst;
    double angle;
    SDL_FPoint centre;
    Uint8 r, g, b, a;
    SDL_BlendMode blend;
};
struct Frame {
    bool clear = false;
    std::vector<Blit> blits;
};

struct Bare {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* target = nullptr;
    SDL_Texture* font = nullptr;
    std::map<std::string, std::pair<SDL_Texture*, SDL_Point>> images;

    bool open(const std::string& renderername, int scale, bool fullscreen, std::string& error)
    {
        SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");
        SDL_SetHint(SDL_HINT_RENDER_BATCHING, "1");
        if (SDL_Init(SDL_INIT_VIDEO) != 0) {
            error = SDL_GetError();
            return false;
        }
        window = SDL_CreateWindow("bare", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 640 * scale, 480 * scale,
                                  SDL_WINDOW_SHOWN | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI |
                                      (fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0));
        int index = -1;
        for (int i = 0; i < SDL_GetNumRenderDrivers(); ++i) {
            SDL_RendererInfo info{};
            if (SDL_GetRenderDriverInfo(i, &info) == 0 && renderername == info.name)
                index = i;
        }
        renderer = window ? SDL_CreateRenderer(window, index, SDL_RENDERER_TARGETTEXTURE) : nullptr;
        if (!renderer) {
            error = SDL_GetError();
            return false;
        }
        SDL_RendererInfo info{};
        SDL_GetRendererInfo(renderer, &info);
        if (renderername != info.name) {
            error = std::string("asked for ") + renderername + ", got " + info.name;
            return false;
        }
        target = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, 640, 480);
        SDL_SetTextureBlendMode(target, SDL_BLENDMODE_NONE);
        SDL_SetTextureScaleMode(target, SDL_ScaleModeNearest);
        SDL_SetRenderTarget(renderer, target);
        SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
        SDL_RenderClear(renderer);
        for (const char* name : {"back1.png", "bomb.png", "collector.png", "shine.png", "smallglow.png", "good.png",
                                 "bad.png", "equal.png"}) {
            const platform::BuiltinFile* f = platform::findbuiltin(name);
            platform::Pixels px;
            std::string err;
            if (!f || !platform::decodepng(f->data, f->size, px, err)) {
                error = std::string("cannot decode ") + name;
                return false;
            }
            images[name] = {texture(px, SDL_ScaleModeLinear), {px.width, px.height}};
        }
        // The font: one row of 8 × 16 glyphs, white on transparent, unfiltered.
        platform::Pixels glyphs;
        glyphs.width = platform::fontcellw * (platform::fontlast - platform::fontfirst + 1);
        glyphs.height = platform::fontcellh;
        glyphs.rgba.assign(std::size_t(glyphs.width) * glyphs.height * 4, 0);
        for (int c = platform::fontfirst; c <= platform::fontlast; ++c) {
            const std::uint8_t* rows = platform::fontglyph(c);
            for (int y = 0; y < platform::fontcellh; ++y)
                for (int x = 0; x < platform::fontcellw; ++x) {
                    unsigned char* p = &glyphs.rgba[(std::size_t(y) * glyphs.width +
                                                     std::size_t((c - platform::fontfirst) * platform::fontcellw + x)) * 4];
                    p[0] = p[1] = p[2] = 255;
                    p[3] = (rows[y] & (0x80 >> x)) ? 255 : 0;
                }
        }
        font = texture(glyphs, SDL_ScaleModeNearest);
        return true;
    }

    SDL_Texture* texture(const platform::Pixels& px, SDL_ScaleMode mode)
    {
        SDL_Texture* t = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STATIC, px.width, px.height);
        SDL_UpdateTexture(t, nullptr, px.rgba.data(), px.width * 4);
        SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
        SDL_SetTextureScaleMode(t, mode);
        return t;
    }

    ~Bare()
    {
        if (renderer)
            SDL_DestroyRenderer(renderer);  // takes its textures along
        if (window)
            SDL_DestroyWindow(window);
        SDL_Quit();
    }

    // Plain blits from a frame's draw record: every image centred on its place but the
    // background (top-left corner), text as one 8 × 16 cell per character.
    Frame convert(const std::vector<platform::HeadlessBackend::Draw>& draws)
    {
        Frame f;
        for (const auto& d : draws) {
            const auto& st = d.st;
            if (d.kind == platform::HeadlessBackend::Draw::Clear) {
                f.clear = true;
                f.blits.clear();
                continue;
            }
            if (st.alpha <= 0)
                continue;
            Blit b{};
            b.r = Uint8(st.r);
            b.g = Uint8(st.g);
            b.b = Uint8(st.b);
            b.a = Uint8(st.alpha);
            b.blend = st.blend == platform::blendsolid ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND;
            b.angle = double(st.rotation);
            if (d.kind == platform::HeadlessBackend::Draw::Image) {
                const auto& [tex, size] = images.at(d.what);
                const bool centred = d.what != "back1.png";
                const float hx = centred ? float(size.x) * 0.5f : 0, hy = centred ? float(size.y) * 0.5f : 0;
                b.tex = tex;
                b.dst = {d.x - hx * st.sx, d.y - hy * st.sy, float(size.x) * st.sx, float(size.y) * st.sy};
                b.centre = {hx * st.sx, hy * st.sy};
                f.blits.push_back(b);
            } else {
                const double r = double(st.rotation) * (M_PI / 180.0);
                int cell = 0;
                for (unsigned char ch : d.what) {
                    if (ch < 32 || ch > 127)
                        continue;
                    const double u = 8.0 * cell++;
                    b.tex = font;
                    b.part = true;
                    b.src = {(ch - platform::fontfirst) * 8, 0, 8, 16};
                    b.dst = {float(d.x + u * st.sx * std::cos(r)), float(d.y + u * st.sx * std::sin(r)), 8 * st.sx,
                             16 * st.sy};
                    b.centre = {0, 0};
                    f.blits.push_back(b);
                }
            }
        }
        return f;
    }

    void draw(const Frame& f)
    {
        if (f.clear) {
            SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
            SDL_RenderClear(renderer);
        }
        for (const Blit& b : f.blits) {
            SDL_SetTextureColorMod(b.tex, b.r, b.g, b.b);
            SDL_SetTextureAlphaMod(b.tex, b.a);
            SDL_SetTextureBlendMode(b.tex, b.blend);
            const SDL_Rect* src = b.part ? &b.src : nullptr;
            if (b.angle == 0)
                SDL_RenderCopyF(renderer, b.tex, src, &b.dst);
            else
                SDL_RenderCopyExF(renderer, b.tex, src, &b.dst, b.angle, &b.centre, SDL_FLIP_NONE);
        }
        // The drawing area at the largest whole scale that fits, centred on black.
        SDL_SetRenderTarget(renderer, nullptr);
        int w = 0, h = 0;
        SDL_GetRendererOutputSize(renderer, &w, &h);
        const int s = std::max(1, std::min(w / 640, h / 480));
        const SDL_Rect dst{(w - 640 * s) / 2, (h - 480 * s) / 2, 640 * s, 480 * s};
        SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
        SDL_RenderClear(renderer);
        SDL_RenderCopy(renderer, target, nullptr, &dst);
        SDL_RenderPresent(renderer);
        SDL_SetRenderTarget(renderer, target);
        unsigned char px[4];
        const SDL_Rect one{0, 0, 1, 1};
        SDL_RenderReadPixels(renderer, &one, SDL_PIXELFORMAT_RGBA32, px, 4);
    }
};

Times runbare(const Options& o, const Recorded& rec, const std::string& renderer)
{
    Times t;
    Bare bare;
    std::string error;
    if (!bare.open(renderer, o.scale, o.fullscreen, error)) {
        std::fprintf(stderr, "mtf-bench-render: bare loop: %s\n", error.c_str());
        return t;
    }
    std::vector<Frame> frames;
    for (const auto& r : rec)
        frames.push_back(bare.convert(r));
    for (std::size_t i = 0; i < frames.size(); ++i) {
        SDL_PumpEvents();
        const std::uint64_t w0 = bench::clockns(), c0 = bench::cpuns();
        bare.draw(frames[i]);
        const std::uint64_t w1 = bench::clockns(), c1 = bench::cpuns();
        if (int(i) >= o.warmup)
            t.add(w1 - w0, c1 - c0);
    }
    return t;
}

void append(Times& to, const Times& from)
{
    to.wall.insert(to.wall.end(), from.wall.begin(), from.wall.end());
    to.cpu.insert(to.cpu.end(), from.cpu.begin(), from.cpu.end());
}

// Runs one round in a child process, so that neither loop inherits the other's state (the
// game's heap settings above all), and takes its times back through a pipe.
template <class F>
Times inchild(F&& round, std::string* renderer = nullptr)
{
    int fds[2];
    if (pipe(fds) != 0)
        return {};
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        std::string name;
        const Times t = round(name);
        FILE* out = fdopen(fds[1], "w");
        std::fprintf(out, "%s\n", name.empty() ? "-" : name.c_str());
        for (std::size_t i = 0; i < t.wall.size(); ++i)
            std::fprintf(out, "%.6f %.6f\n", t.wall[i], t.cpu[i]);
        std::fclose(out);
        _exit(0);
    }
    close(fds[1]);
    Times t;
    FILE* in = fdopen(fds[0], "r");
    char name[256] = "";
    if (std::fscanf(in, "%255s", name) == 1 && renderer && std::strcmp(name, "-") != 0)
        *renderer = name;
    double w = 0, c = 0;
    while (std::fscanf(in, "%lf %lf", &w, &c) == 2) {
        t.wall.push_back(w);
        t.cpu.push_back(c);
    }
    std::fclose(in);
    int status = 0;
    waitpid(pid, &status, 0);
    return t;
}

} // namespace

int main(int argc, char** argv)
{
    platform::prepareprocess();  // as the game's own start: the same allocator settings
    Options o;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string a = argv[i], v = argv[i + 1];
        if (a == "--frames")
            o.frames = std::stoi(v);
        else if (a == "--warmup")
            o.warmup = std::stoi(v);
        else if (a == "--rounds")
            o.rounds = std::stoi(v);
        else if (a == "--path")
            o.path = v;
        else if (a == "--scale")
            o.scale = std::stoi(v);
        else if (a == "--fullscreen")
            o.fullscreen = v == "1";
        else if (a == "--fields") {
            std::size_t p = 0;
            while (p <= v.size()) {
                const std::size_t q = std::min(v.find(',', p), v.size());
                platform::FieldPath f{};
                if (!platform::parsefieldpath(v.substr(p, q - p), f)) {
                    std::fprintf(stderr, "mtf-bench-render: unknown field path %s\n", v.substr(p, q - p).c_str());
                    return 2;
                }
                o.fields.push_back(f);
                p = q + 1;
            }
        } else if (a == "--scenes") {
            o.scenes.clear();
            std::size_t p = 0;
            while (p <= v.size()) {
                const std::size_t q = std::min(v.find(',', p), v.size());
                o.scenes.push_back(v.substr(p, q - p));
                p = q + 1;
            }
        } else {
            std::fprintf(stderr, "mtf-bench-render: unknown option %s\n", a.c_str());
            return 2;
        }
    }
    registerartwork();
    // Every round runs the game along each field path of --fields (else the game's default), then
    // the bare loop; with --fields each path gets a row of its own, labelled PATH+FIELD.
    const bool labelled = !o.fields.empty();
    if (o.fields.empty())
        o.fields.push_back(bench::fieldpath);
    for (const std::string& scene : o.scenes) {
        const Recorded rec = record(scene, o.warmup + o.frames);
        std::vector<Times> games(o.fields.size());
        Times bare;
        std::string renderer;
        for (int r = 0; r < o.rounds; ++r) {
            for (std::size_t k = 0; k < o.fields.size(); ++k) {
                bench::fieldpath = o.fields[k];
                append(games[k], inchild([&](std::string& name) { return rungame(o, scene, name); }, &renderer));
            }
            append(bare, inchild([&](std::string&) { return runbare(o, rec, renderer); }));
        }
        for (std::size_t k = 0; k < o.fields.size(); ++k) {
            const Times& game = games[k];
            const std::string path = labelled ? o.path + "+" + platform::fieldpathname(o.fields[k]) : o.path;
            std::printf("row render %s %s %s %.3f %.3f %.3f %.3f %.3f %.3f %.3f %.3f\n", path.c_str(), scene.c_str(),
                        renderer.c_str(), mean(game.wall), quantile(game.wall, 0.5), quantile(game.wall, 0.99),
                        mean(game.cpu), mean(bare.wall), quantile(bare.wall, 0.5), quantile(bare.wall, 0.99),
                        mean(bare.cpu));
        }
        std::fflush(stdout);
    }
    return 0;
}
