#include "actors/actors.h"

namespace {
constexpr float distancefactor = 0.5f;
constexpr int pointerweight = 4;
constexpr float anglestep = 1.49f;
constexpr float radiusstep = 0.121f;
constexpr float upperradius = 120;
constexpr float lowerradius = 69;
} // namespace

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

    if (g.orbitgrow != 0)
        g.orbitrad = g.orbitrad + radiusstep;
    else
        g.orbitrad = g.orbitrad - radiusstep;
    if (g.orbitrad > upperradius)
        g.orbitgrow = 0;
    if (g.orbitrad < lowerradius)
        g.orbitgrow = 1;
}
