#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "actors/actors.h"

namespace {
constexpr float distancefactor = 0.5f;
constexpr int pointerweight = 4;
constexpr float anglestep = 1.49f;
constexpr float radiusstep = 0.121f;
constexpr float upperradius = 120;
constexpr float lowerradius = 69;
} // namespace

namespace {
// A float's bits, to tell radii apart exactly.
std::uint32_t bitsof(float f)
{
    std::uint32_t u = 0;
    std::memcpy(&u, &f, sizeof u);
    return u;
}

// The orbit's radius step: grows or shrinks by the step, and turns at the bounds.
void stepradius(float& rad, int& grow)
{
    if (grow != 0)
        rad = rad + radiusstep;
    else
        rad = rad - radiusstep;
    if (rad > upperradius)
        grow = 0;
    if (rad < lowerradius)
        grow = 1;
}
} // namespace

bool orbitcanbe(float orbitrad, int orbitgrow)
{
    // Every pair from the start values (120, shrinking) until one comes round again.
    static const std::vector<std::pair<std::uint32_t, int>> reached = [] {
        std::vector<std::pair<std::uint32_t, int>> pairs;
        float rad = upperradius;  // the start values (game.h): 120, shrinking
        int grow = 0;
        for (;;) {
            const std::pair<std::uint32_t, int> p{bitsof(rad), grow};
            if (std::find(pairs.begin(), pairs.end(), p) != pairs.end())
                break;
            pairs.push_back(p);
            stepradius(rad, grow);
        }
        std::sort(pairs.begin(), pairs.end());
        return pairs;
    }();
    return std::binary_search(reached.begin(), reached.end(), std::pair{bitsof(orbitrad), orbitgrow});
}

void updatefollower(Game& g)
{
    // The follower's weight: half its distance from the pointer.
    const int dx = g.followx - g.pf.mousex();
    const int dy = g.followy - g.pf.mousey();
    const float d = float(double(distancefactor) * distance(double(dx), double(dy)));

    // The weighted average of follower (weight d) and pointer (weight 4); the product and the
    // sum are single precision, the division double.
    const int mx = g.pf.mousex();
    const int my = g.pf.mousey();
    const float sumx = float(g.followx) * d + float(pointerweight * mx);
    const float sumy = float(g.followy) * d + float(pointerweight * my);
    const double divisor = double(d) + double(pointerweight);
    const int nx = int(double(sumx) / divisor);
    const int ny = int(double(sumy) / divisor);

    // The orbit point from the new follower and the angle and radius before they change.
    g.orbitx = int(cosdeg(double(g.orbitang)) * double(g.orbitrad) + double(nx));
    g.orbity = int(sindeg(double(g.orbitang)) * double(g.orbitrad) + double(ny));

    g.orbitang = g.orbitang + anglestep;
    g.followx = nx;
    g.followy = ny;

    stepradius(g.orbitrad, g.orbitgrow);
}
