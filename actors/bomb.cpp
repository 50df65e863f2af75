#include <algorithm>

#include "actors/actors.h"
#include "game/sounds.h"
#include "screens/screens.h"

namespace {
constexpr double turnabout = 180;
constexpr float orbitpull = 0.08f;
constexpr float orbitstagedivisor = 19.9f;
constexpr float collectorpull = 0.21f;
constexpr float collectorstagedivisor = 29.8f;
constexpr double relightdistance = 64;
constexpr int relitvalue = 1;
constexpr int fuselimit = 3315;
constexpr int pulsestart = 3060;
constexpr float pulsescale = 1.4f;
constexpr double tintdivisor = 13;
constexpr float contactdistance = 69.8f;

bool pulsing(int fuse) { return fuse > pulsestart && fuse % 40 < 20; }

// Moves the bomb k pixels toward (tx, ty), along the angle taken before the move.
void pullbomb(Game& g, double tx, double ty, double k)
{
    const float a = float(atan2deg(double(g.bomby) - ty, double(g.bombx) - tx) + turnabout);
    g.bombx = float(double(g.bombx) + cosdeg(double(a)) * k);
    g.bomby = float(double(g.bomby) + sindeg(double(a)) * k);
}
} // namespace

void updatebomb(Game& g)
{
    const int fusebefore = g.fuse;  // for the warning tick only
    const double stage = double(g.stage);
    const double k1 = double(orbitpull) * (double(g.gamespeed) + stage / double(orbitstagedivisor));
    pullbomb(g, double(g.orbitx), double(g.orbity), k1);
    const double k2 = double(collectorpull) * (double(g.gamespeed) + stage / double(collectorstagedivisor));
    pullbomb(g, double(g.playerx), double(g.playery), k2);

    // Burn: 1 + stage / 4 per frame, truncated.
    g.fuse = int(double(g.fuse) + (1.0 + stage / 4.0));

    // Relight: the pointer near the bomb sets the fuse back.
    const double mx = double(g.pf.mousex()), my = double(g.pf.mousey());
    if (distance(mx - double(g.bombx), my - double(g.bomby)) < relightdistance) {
        // A fizz when the fuse had burnt a second's worth: what this stage burns in 60 frames.
        const int burn = int(1.0 + stage / 4.0);
        if (g.fuse >= sound::relightframes * burn)
            g.pf.playsound(sound::fizz);
        g.fuse = relitvalue;
    }

    if (g.fuse >= fuselimit) {
        g.pf.playsound(sound::explode);
        endgame(g, GameEntry::afterfuse);
    }
    bombafterfusetest(g, fusebefore);
}

void bombafterfusetest(Game& g, int fusebefore)
{
    if (pulsing(g.fuse)) {
        // A tick as each enlarged pulse begins (fuse 3080, 3120, ... 3280 at one unit a frame).
        if (!pulsing(fusebefore) || fusebefore / 40 != g.fuse / 40)
            g.pf.playsound(sound::warn[std::clamp(g.fuse / 40 - (pulsestart / 40 + 1), 0, 5)]);
        g.pf.setscale(pulsescale, pulsescale);
    }
    const int tint = int(255.0 - double(g.fuse) / tintdivisor);
    g.pf.setcolor(255, tint, tint);
    g.pf.drawimage(g.bombimg, g.bombx, g.bomby);
    g.pf.setscale(1, 1);

    if (distance(double(g.playerx) - double(g.bombx), double(g.playery) - double(g.bomby)) < double(contactdistance)) {
        g.pf.playsound(sound::explode);
        endgame(g, GameEntry::aftercontact);
    }

    g.pf.setcolor(255, 255, 255);
}
