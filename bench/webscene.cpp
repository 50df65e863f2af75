// The play scenes in the browser's canvas, for bench/web.mjs: the real SDL backend, the game's
// own steps and its frame schedule (60 a second, sleeping between frames as the game does), the
// scene put back before every frame.
//
//   mtf-bench-scene [typical|worst] [FRAMES]
//
// Prints "scene NAME RENDERER FRAMES/S" over FRAMES frames (default 600) after 60 of warm-up.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "actors/actors.h"
#include "bench/benchbackend.h"
#include "bench/scene.h"
#include "platform/process.h"
#include "shell/shell.h"

int main(int argc, char** argv)
{
    platform::prepareprocess();
    const std::string name = argc > 1 ? argv[1] : "worst";
    const int frames = argc > 2 ? std::max(1, std::atoi(argv[2])) : 600;
    const bench::Scene& scene = name == "typical" ? bench::typicalscene : bench::worstscene;
    bench::BenchBackend be{platform::SdlBackend::Options{.scale = 1}};
    platform::Platform pf{be};
    Game g{pf};
    bench::startscene(g, be);
    std::uint64_t start = 0;
    for (int f = 0; f < 60 + frames; ++f) {
        if (f == 60)
            start = platform::clockns();
        bench::setscene(g, scene, f);
        playsteps(g);
        pf.flip();
    }
    const double seconds = double(platform::clockns() - start) / 1e9;
    std::printf("scene %s %s %.1f\n", scene.name, be.renderername().c_str(), frames / seconds);
    return 0;
}
