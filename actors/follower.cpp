#include <algorithm>
#include <cmath>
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

namespace {
struct Orbit {
    float rad;
    int grow;
};
// Every radius and growth flag from the start values (120, shrinking) until one comes round again,
// in the order the steps reach them.
const std::vector<Orbit>& orbitsreached()
{
    static const std::vector<Orbit> reached = [] {
        std::vector<Orbit> orbits;
        Orbit o{upperradius, 0};  // the start values (game.h): 120, shrinking
        for (;;) {
            for (const Orbit& seen : orbits)
                if (bitsof(seen.rad) == bitsof(o.rad) && seen.grow == o.grow)
                    return orbits;
            orbits.push_back(o);
            stepradius(o.rad, o.grow);
        }
    }();
    return reached;
}

// Where the follower step puts the orbit point: from the new follower (nx, ny) and the angle and
// radius before the step moves them.
int orbitpointx(float ang, float rad, int nx) { return int(cosdeg(double(ang)) * double(rad) + double(nx)); }
int orbitpointy(float ang, float rad, int ny) { return int(sindeg(double(ang)) * double(rad) + double(ny)); }

float nextfloat(float f, bool up) { return std::nextafter(f, up ? 1e30f : -1e30f); }
} // namespace

bool orbitcanbe(float orbitrad, int orbitgrow)
{
    for (const Orbit& o : orbitsreached())
        if (bitsof(o.rad) == bitsof(orbitrad) && o.grow == orbitgrow)
            return true;
    return false;
}

bool orbitpointcanbe(int followx, int followy, int orbitx, int orbity, float orbitang, float orbitrad, int orbitgrow)
{
    // The radii the step came from (the pair before this one).
    std::vector<float> radii;
    for (const Orbit& o : orbitsreached()) {
        Orbit next = o;
        stepradius(next.rad, next.grow);
        if (bitsof(next.rad) == bitsof(orbitrad) && next.grow == orbitgrow)
            radii.push_back(o.rad);
    }
    if (radii.empty() || !(orbitang >= anglestep) || !(orbitang < orbitanglelimit))
        return false;
    // The angles the step came from: those not below 0 that the step takes to orbitang, a run of
    // neighbouring floats (adding is monotonic) found at its two ends.
    const auto steppedto = [&](float a) { return a + anglestep; };
    float low = orbitang - anglestep, high = low;
    for (int i = 0; i < 4 && steppedto(low) > orbitang; ++i)
        low = high = nextfloat(low, false);
    for (int i = 0; i < 4 && steppedto(low) < orbitang; ++i)
        low = high = nextfloat(low, true);
    if (steppedto(low) != orbitang)
        return false;
    // The ends of the run by bisection over the floats' order (all are positive here).
    const auto end = [&](float from, bool up) {
        std::uint32_t in = bitsof(from), step = 1;
        const auto tofloat = [](std::uint32_t u) {
            float f;
            std::memcpy(&f, &u, sizeof f);
            return f;
        };
        const auto ok = [&](std::uint32_t u) { return u <= 0x7f7fffffu && steppedto(tofloat(u)) == orbitang; };
        // Out by doubling steps, then back in by halving ones.
        while (step < (1u << 30) && (up ? in + step <= 0x7f7fffffu : in >= step) && ok(up ? in + step : in - step)) {
            in = up ? in + step : in - step;
            step *= 2;
        }
        for (; step > 0; step /= 2)
            if ((up ? in + step <= 0x7f7fffffu : in >= step) && ok(up ? in + step : in - step))
                in = up ? in + step : in - step;
        return tofloat(in);
    };
    low = end(low, false);
    high = end(high, true);
    if (low < 0)
        low = 0;
    // Every angle of a short run; of a long one (the angle before was below the step, so it was the
    // whole number of degrees the program began with) its whole numbers.
    std::vector<float> angles;
    if (bitsof(high) - bitsof(low) <= 64) {
        for (float a = low; a <= high; a = nextfloat(a, true))
            angles.push_back(a);
    } else {
        for (float a = std::ceil(low); a <= high; a += 1)
            angles.push_back(a);
    }
    for (float rad : radii)
        for (float a : angles)
            if (orbitpointx(a, rad, followx) == orbitx && orbitpointy(a, rad, followy) == orbity)
                return true;
    return false;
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
    g.orbitx = orbitpointx(g.orbitang, g.orbitrad, nx);
    g.orbity = orbitpointy(g.orbitang, g.orbitrad, ny);

    g.orbitang = g.orbitang + anglestep;
    g.followx = nx;
    g.followy = ny;

    stepradius(g.orbitrad, g.orbitgrow);
}
