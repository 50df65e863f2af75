/*
 * Draws the collector where the last frame left it, then turns it, moves it by the held keys and
 * clamps it to the field, so its new place first shows in the next frame.
 */
#include "actors/actors.h"

namespace {
constexpr float spinfactor = 1.221f;
constexpr int margin = 48;

// Letter key first; the arrow is asked only when the letter is up.
bool held(Game& g, int letter, int arrow) { return g.pf.keydown(letter) || g.pf.keydown(arrow); }
} // namespace

void updatecollector(Game& g)
{
    using namespace platform;
    g.pf.setrotation(g.playerang);
    g.pf.drawimage(g.collectorimg, g.playerx, g.playery);
    g.pf.setrotation(0);

    const float spin = spinfactor * g.gamespeed;
    g.playerang = g.playerang + spin;

    // Each direction is tested on its own, so two keys give a diagonal at full speed on both axes,
    // about 1.41 times as far.
    if (held(g, KEY_W, KEY_UP))
        g.playery = g.playery - g.gamespeed;
    if (held(g, KEY_A, KEY_LEFT))
        g.playerx = g.playerx - g.gamespeed;
    if (held(g, KEY_S, KEY_DOWN))
        g.playery = g.playery + g.gamespeed;
    if (held(g, KEY_D, KEY_RIGHT))
        g.playerx = g.playerx + g.gamespeed;

    if (g.playerx < margin)
        g.playerx = margin;
    if (g.playery < margin)
        g.playery = margin;
    if (g.playerx > g.pf.graphicswidth() - margin)
        g.playerx = float(g.pf.graphicswidth() - margin);
    if (g.playery > g.pf.graphicsheight() - margin)
        g.playery = float(g.pf.graphicsheight() - margin);
}
