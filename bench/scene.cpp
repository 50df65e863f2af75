#include "bench/scene.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>


namespace bench {

namespace {
// Field positions used by the spawner: x 90..550, y 56..424.
constexpr float left = 90, top = 56, right = 550, bottom = 424;

void place(gain& G, int index, int count, int level, int gone)
{
    // An even grid of `count` cells, near-square, over the spawn area.
    int cols = 1;
    while (cols * cols * 3 < count * 4)
        ++cols;
    const int rows = (count + cols - 1) / cols;
    const int cx = index % cols, cy = index / cols;
    G.level = level;
    G.x = left + (right - left) * (float(cx) + 0.5f) / float(cols);
    G.y = top + (bottom - top) * (float(cy) + 0.5f) / float(rows);
    G.gone = gone;
    G.dodraw = 1;
}

std::vector<gain*> present;
} // namespace

void setscene(Game& g, const Scene& s, int frame)
{
    present.clear();
    g.gainlist.each([](gain& G) { present.push_back(&G); });
    const int total = s.waiting + s.fading;
    for (int i = int(present.size()); i > total; --i)
        g.gainlist.remove(*present[std::size_t(i - 1)]);
    for (int i = 0; i < total; ++i) {
        gain& G = i < int(present.size()) ? *present[std::size_t(i)] : g.gainlist.add();
        if (i < s.waiting) {
            place(G, i, s.waiting, i % 5, 0);
        } else {
            // Fade steps 1..99 spread evenly and moving on with the frame: every flash size at once.
            const int k = i - s.waiting;
            place(G, k, s.fading, k % 5, 1 + (k * 99 / s.fading + frame) % 99);
            G.x += 7;  // off the waiting grid, so no fading gain stacks onto a waiting one
            G.y += 5;
        }
    }
    g.gaincount = s.waiting;
    g.stage = 0;
    g.stagetick = 0;
    g.fuse = 0;
    g.bombx = 60;
    g.bomby = 60;
    g.playerx = float(g.pf.graphicswidth() - 48);
    g.playery = float(g.pf.graphicsheight() - 48);
}

void prepare(Game& g)
{
    g.pf.seedrnd(1);
    g.playerang = 0;
    g.orbitang = 0;
}

std::string scratchscores()
{
    static std::string dir;
    if (dir.empty()) {
        std::string pattern = (std::filesystem::temp_directory_path() / "mtf-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            std::abort();
        dir = pattern;
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(dir, ec);
        });
    }
    return dir + "/highscores.dat";
}

} // namespace bench
