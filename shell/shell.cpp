/*
 * Brings the game up and drives it frame by frame. rungame runs startup once, shows the title
 * screen, then repeats playframe without returning. All state lives in the Game passed along, and
 * playback reuses startup and the frame functions to replay recordings.
 */
#include "shell/shell.h"

#include "platform/process.h"
#include "actors/actors.h"
#include "scores/scores.h"
#include "screens/frame.h"
#include "screens/screens.h"
#include "shell/artwork.h"
#include "shell/playback.h"

namespace {
platform::Image* loadcentred(Game& g, const char* name)
{
    platform::Image* img = g.pf.loadimage(name);
    g.pf.midhandle(img);
    return img;
}
} // namespace

void startup(Game& g)
{
    platform::Platform& pf = g.pf;
    registerartwork();
    pf.init();
    pf.settitle("Mind the Fuse!");
    pf.openwindow(screenwidth, screenheight, 60);
    pf.opensound();
    // Seeded before the rnd calls below, which draw the diamond's spin and the orbit angle from
    // it.
    pf.seedrnd(pf.millisecs());
    pf.setblend(platform::blendalpha);
    pf.setdefaultimageflags(platform::imagefiltered);
    g.goodimg = loadcentred(g, "incbin::good.png");
    g.badimg = loadcentred(g, "incbin::bad.png");
    g.equalimg = loadcentred(g, "incbin::equal.png");
    // Emptied before loadscores, so the table starts blank whatever the load brings.
    g.hiscores.fill(0);
    g.hinames.fill("");
    loadscores(g);
    g.framestart = double(pf.millisecs());
    g.framems = 1000 / g.framerate;
    g.collectorimg = pf.loadimage("incbin::collector.png");
    g.playerx = float(pf.graphicswidth() / 2);
    g.playery = float(pf.graphicsheight() / 2);
    g.playerang = float(pf.rnd(0, 359));
    pf.midhandle(g.collectorimg);
    g.bombimg = loadcentred(g, "incbin::bomb.png");
    g.shineimg = loadcentred(g, "incbin::shine.png");
    g.gainlist.clear();
    g.glowimg = loadcentred(g, "incbin::smallglow.png");
    // A whole number of degrees, 0 to 359: startproblem refuses a run's first recorded game whose
    // angle is anything else.
    g.orbitang = float(pf.rnd(0, 359));
    g.backimg = pf.loadimage("incbin::back1.png");
    g.followx = pf.mousex();
    g.followy = pf.mousey();
    // As the run starts (the options given): the settings keep only what the player changes.
    g.windowseen = pf.windowstate();
    g.mutedseen = pf.muted();
    g.volumeseen = pf.volume();
}

void rungame(Game& g)
{
    // Set before the title screen opens, since R there starts the watcher through it.
    g.watchgames = watchgames;
    startup(g);
    // Entries a run before this one in the same page could not save (platform::leavefornextrun).
    takewaiting(g, platform::takefromlastrun());
    titlescreen(g);
    for (;;)
        playframe(g);
}

void playframe(Game& g)
{
    playsteps(g);
    endplayframe(g);
}

// Separate from playframe because playrecording enters its first frame part way through the steps,
// then finishes it here.
void endplayframe(Game& g)
{
    checkquit(g);
    soundswitch(g);
    volumekeys(g);
    paceframe(g);
}
