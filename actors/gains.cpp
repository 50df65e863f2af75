/*
 * Moves, draws and retires the gains, and spawns new ones. In an update pass each gain drifts,
 * then either fades, if collected, or is tested for collection and removal. The count of waiting
 * gains rises at a spawn and must fall once per gain, so drift's result is handed on to
 * collectorremove. The spawn step holds that count against the stage's cap.
 */
#include "actors/actors.h"
#include "game/sounds.h"

namespace {
constexpr int spawnrangebase = 4;
constexpr float spawnrangedivisor = 3.4f;
constexpr int capbase = 315;
constexpr float capslope = 2.25f;
constexpr int spawnmarginx = 90;
constexpr int spawnmarginy = 56;
constexpr float pointerreach = 750;
constexpr float pushreach = 120;
constexpr float bombreach = 320;
constexpr double bombpullshare = 0.5;
constexpr float bombkilldistance = 58;
constexpr double pickupdistance = 42;
constexpr float edgemargin = 60;
constexpr double fadelength = 100;
constexpr float flashdivisor = 34;
constexpr int stackdistance = 2;

// Moves the gain s pixels along angle a (degrees); each coordinate in double precision.
void move(gain& G, float a, double s)
{
    G.x = float(double(G.x) + cosdeg(double(a)) * s);
    G.y = float(double(G.y) + sindeg(double(a)) * s);
}

// Step 2: drift toward the orbit point, away from the collector, into the bomb.
// Returns true when the bomb destroyed the gain.
bool drift(Game& g, gain& G, float s0)
{
    const float dmx = G.x - float(g.pf.mousex());
    const float dmy = G.y - float(g.pf.mousey());
    const float dm = float(distance(double(dmx), double(dmy)));
    // A gain 750 pixels or more from the pointer is left alone, even by the bomb.
    if (!(dm < pointerreach))
        return false;

    // The pull fades linearly: 375 pixels from the pointer it is half of s0.
    float s = s0 * (1.0f - dm / pointerreach);
    float a = float(atan2deg(double(g.orbity) - double(G.y), double(g.orbitx) - double(G.x)));
    move(G, a, double(s));

    if (dm < pushreach) {
        // Nearness to the pointer sets the strength of this push; the collector gives only its
        // direction.
        s = s0 * (1.0f - dm / pushreach);
        a = float(atan2deg(double(g.playery) - double(G.y), double(g.playerx) - double(G.x)) + 180.0);
        move(G, a, double(s));
    }

    // Measured after the two moves above but before the bomb's own pull; the kill test below uses
    // this same value.
    const float db = float(distance(double(G.x) - double(g.bombx), double(G.y) - double(g.bomby)));
    if (db < bombreach) {
        s = s0 * (1.0f - db / bombreach);
        a = float(atan2deg(double(g.bomby) - double(G.y), double(g.bombx) - double(G.x)));
        move(G, a, double(s) * bombpullshare);
    }

    if (db < bombkilldistance) {
        g.gainlist.remove(G);
        // A collected gain left the count at its pickup, so it is not taken off again.
        if (G.gone == 0)
            g.gaincount = g.gaincount - 1;
        return true;
    }
    return false;
}

// Step 3: a collected gain counts its fade on and, unless held back in a stack, fades and flashes.
void fade(Game& g, gain& G)
{
    G.gone = int(double(G.gone) + 1.0 * double(g.gamespeed));
    // A held-back gain has counted on but is not removed until a pass in which it is free.
    if (G.dodraw == 0)
        return;
    g.pf.setalpha(1.0 - double(G.gone) / fadelength);
    if (G.gone >= int(fadelength))
        g.gainlist.remove(G);
    // The flash grows with the count: scale 1 at 34, scale 2 at 68.
    const float scale = float(G.gone) / flashdivisor;
    g.pf.setscale(scale, scale);
    g.gainlist.each([&](gain& Q) {
        if (&Q != &G && Q.level == G.level && std::abs(int(Q.x) - int(G.x)) < stackdistance &&
            std::abs(int(Q.y) - int(G.y)) < stackdistance)
            Q.dodraw = 0;
    });
    g.pf.drawimage(g.shineimg, G.x, G.y);
    g.pf.setscale(1, 1);
}

// Step 4: a waiting gain is collected by the collector, or removed off the field or under the bomb.
void collectorremove(Game& g, gain& G, bool destroyed)
{
    if (distance(double(G.x) - double(g.playerx), double(G.y) - double(g.playery)) < pickupdistance) {
        g.score = g.score + gainpoints(G.level);
        G.gone = 1;
        g.pf.playsound(sound::gain[G.level]);
        if (!destroyed)
            g.gaincount = g.gaincount - 1;
        return;
    }
    const float w = float(g.pf.graphicswidth()), h = float(g.pf.graphicsheight());
    if (G.x < -edgemargin || G.x > w + edgemargin || G.y < -edgemargin || G.y > h + edgemargin ||
        (int(G.x) == int(g.bombx) && int(G.y) == int(g.bomby))) {
        g.gainlist.remove(G);
        if (!destroyed)
            g.gaincount = g.gaincount - 1;
    }
}
} // namespace

int gain::update(Game& g)
{
    // Done for the whole list first, because fade clears the flags of other gains, some still to
    // come in the pass below.
    g.gainlist.each([](gain& G) { G.dodraw = 1; });
    g.gainlist.each([&](gain& G) {
        const GainKind& kind = gainkinds[G.level];
        g.pf.setcolor(kind.r, kind.g, kind.b);
        const float s0 = kind.speedfactor * g.gamespeed;
        const bool destroyed = drift(g, G, s0);
        if (G.gone > 0)
            fade(g, G);
        else
            collectorremove(g, G, destroyed);
        g.pf.drawimage(g.glowimg, G.x, G.y);
        g.pf.setalpha(1);
        g.pf.setcolor(255, 255, 255);
    });
    return 0;
}

// The single 3.4 lies slightly above 3.4, so stage 34 gives 13.9999997, truncated to 13, where an
// exact division would give 14.
int spawnrange(int stage) { return int(double(spawnrangebase) + double(stage) / double(spawnrangedivisor)); }

// Falls from 312.75 at stage 1 to 45 at stage 120.
double spawncap(int stage) { return double(capbase) - double(capslope) * double(stage); }

void spawngain(Game& g)
{
    // Drawn before the cap is tested, so a full field uses up a random number too.
    const int r = g.pf.rnd(0, spawnrange(g.stage));
    if (r != 0 || !(double(g.gaincount) < spawncap(g.stage)))
        return;
    gain& G = g.gainlist.add();
    G.level = g.pf.rnd(0, 4);
    G.x = float(g.pf.rnd(spawnmarginx, g.pf.graphicswidth() - spawnmarginx));
    G.y = float(g.pf.rnd(spawnmarginy, g.pf.graphicsheight() - spawnmarginy));
    // The redraws make high levels rarer. A first draw of 3 is drawn again; if that gives 1, the
    // remaining tests fail and 1 stays.
    if (G.level > 0)
        G.level = g.pf.rnd(0, 4);
    if (G.level > 1)
        G.level = g.pf.rnd(0, 4);
    if (G.level > 2)
        G.level = g.pf.rnd(0, 4);
    if (G.level > 3)
        G.level = g.pf.rnd(0, 4);
    g.gaincount = g.gaincount + 1;
}
