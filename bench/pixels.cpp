// Where the play field settles on the renderer the game picks (or SDL_RENDER_DRIVER names):
// the background pass (the background at alpha 0.21, i.e. 53/255, twice its size) drawn over
// and over never quite reaches the picture itself, because each pass moves a pixel by a whole
// number of levels only while the remaining difference is big enough.
//
//   mtf-bench-pixels [--path LABEL] [--dump FILE]
//
// --dump writes the field at frame 300 of typical play, then 100 worst frames later, as raw
// RGBA bytes (to compare renderers or builds byte for byte) instead of the figures.
// Prints one line: "row pixels <path> <renderer> <picture> <from black> <below max> <trail> <trail max>
// <typical>": the mean level (0..255, over R, G and B of the whole field) of the background drawn
// once at full alpha; the mean difference from it after 600 passes over a black field and the
// largest shortfall; after 300 frames of typical play and then 600 passes with nothing else
// drawn, how much brighter than the passes over black the pixels that were drawn on stay (the
// residue of the trails: their mean and largest difference); and the field's mean level during typical play (frame 300).
#include <cstdio>
#include <string>
#include <vector>

#include "bench/benchbackend.h"
#include "platform/process.h"
#include "bench/scene.h"
#include "actors/actors.h"
#include "shell/shell.h"

namespace {
double meanlevel(const std::vector<unsigned char>& px)
{
    double s = 0;
    for (std::size_t i = 0; i < px.size(); i += 4)
        s += px[i] + px[i + 1] + px[i + 2];
    return s / double(px.size() / 4 * 3);
}
} // namespace

int main(int argc, char** argv)
{
    platform::prepareprocess();  // as the game's own start: the same allocator settings
    std::string path = "?", dump;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::string(argv[i]) == "--path")
            path = argv[i + 1];
        else if (std::string(argv[i]) == "--dump")
            dump = argv[i + 1];
    }
    bench::BenchBackend be{platform::SdlBackend::Options{.requiredisplay = false}};
    be.sleeping = false;
    platform::Platform pf{be};
    Game g{pf};
    bench::startscene(g, be);

    std::vector<unsigned char> picture, fromblack, typical, trail;
    // The picture: the background once, opaque.
    pf.clearscreen();
    pf.setscale(2, 2);
    pf.drawimage(g.backimg, 0, 0);
    pf.setscale(1, 1);
    pf.flip();
    be.readpixels(picture);
    // Passes over black.
    pf.clearscreen();
    for (int i = 0; i < 600; ++i) {
        backgroundpass(g);
        pf.flip();
    }
    be.readpixels(fromblack);
    // Typical play, then passes alone.
    for (int f = 0; f < 300; ++f) {
        bench::setscene(g, bench::typicalscene, f);
        playsteps(g);
        pf.flip();
    }
    be.readpixels(typical);
    for (int f = 300; f < 400 && !dump.empty(); ++f) {
        bench::setscene(g, bench::worstscene, f);
        playsteps(g);
        pf.flip();
    }
    if (!dump.empty()) {
        std::vector<unsigned char> worst;
        be.readpixels(worst);
        if (FILE* out = std::fopen(dump.c_str(), "wb")) {
            std::fwrite(typical.data(), 1, typical.size(), out);
            std::fwrite(worst.data(), 1, worst.size(), out);
            std::fclose(out);
        }
        return 0;
    }
    for (int i = 0; i < 600; ++i) {
        backgroundpass(g);
        pf.flip();
    }
    be.readpixels(trail);

    int below = 0, trailmax = 0;
    double trailsum = 0;
    long trailn = 0;
    for (std::size_t i = 0; i < picture.size(); ++i) {
        if (i % 4 == 3)
            continue;
        below = std::max(below, picture[i] - fromblack[i]);
        const int d = trail[i] - fromblack[i];
        if (d != 0) {
            trailmax = std::max(trailmax, d);
            trailsum += d;
            ++trailn;
        }
    }
    std::printf("row pixels %s %s %.2f %.2f %d %.2f %d %.2f\n", path.c_str(), be.renderername().c_str(),
                meanlevel(picture), meanlevel(fromblack) - meanlevel(picture), below,
                trailn ? trailsum / double(trailn) : 0.0, trailmax, meanlevel(typical));
    return 0;
}
