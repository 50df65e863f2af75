#include "shell/shell.h"

#include "actors/actors.h"
#include "scores/scores.h"
#include "shell/artwork.h"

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
    pf.openwindow(640, 480, 60);
    pf.opensound();
    pf.seedrnd(pf.millisecs());
    pf.setblend(3);
    pf.setdefaultimageflags(2);
    g.goodimg = loadcentred(g, "incbin::good.png");
    g.badimg = loadcentred(g, "incbin::bad.png");
    g.equalimg = loadcentred(g, "incbin::equal.png");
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
    g.orbitang = float(pf.rnd(0, 359));
    g.backimg = pf.loadimage("incbin::back1.png");
    g.followx = pf.mousex();
    g.followy = pf.mousey();
}

void rungame(Game& g)
{
    startup(g);
    titlescreen(g);
    for (;;)
        playframe(g);
}

void playframe(Game& g)
{
    updatefollower(g);
    backgroundpass(g);
    gain::update(g);
    advancestage(g);
    updatebomb(g);
    spawngain(g);
    updatecollector(g);
    checkquit(g);
    soundswitch(g);
    paceframe(g);
}

void backgroundpass(Game& g)
{
    g.pf.setcolor(255, 255, 255);
    g.pf.setalpha(0.21f);
    g.pf.setscale(2, 2);
    g.pf.drawimage(g.backimg, 0, 0);
    g.pf.setscale(1, 1);
    g.pf.setalpha(1);
}

void advancestage(Game& g)
{
    g.stagetick = g.stagetick + 1;
    if (g.stagetick > 750) {
        g.stagetick = 0;
        g.stage = g.stage + 1;
    }
    if (g.stage > 120)
        g.stage = 120;
}

void soundswitch(Game& g)
{
    const bool down = g.pf.keydown(platform::KEY_M);
    if (down && !g.soundkeyheld)
        g.pf.setmute(!g.pf.muted());
    g.soundkeyheld = down;
}

void pauseplay(Game& g)
{
    platform::Platform& pf = g.pf;
    pf.beginpause("Paused. Click to go on.");
    for (;;) {
        checkquit(g);
        if (pf.pauseclicked())
            break;
        notepresent(g, {'Z', 0, {}, 0});
        pf.waitinput();
    }
    pf.endpause();
    g.framestart = double(pf.millisecs());
}

void checkquit(Game& g)
{
    if (!g.pf.keydown(platform::KEY_ESCAPE) && !g.pf.closerequested())
        return;
    if (!g.hipending.empty()) {
        g.pf.setnotice({});
        g.pf.showcaption("Saving the high scores...");
        std::string unsaved;
        if (!savebeforequit(g, unsaved))
            g.pf.fail(unsaved);
    }
    g.pf.endprogram();
}
