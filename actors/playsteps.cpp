/*
 * Runs the play frame's steps in their fixed order, and can take a frame up again from the point
 * where a game ended.
 */
#include "actors/actors.h"

void playsteps(Game& g)
{
    updatefollower(g);
    backgroundpass(g);
    gain::update(g);
    advancestage(g);
    updatebomb(g);
    stepsafterbomb(g);
}

void stepsafterbomb(Game& g)
{
    spawngain(g);
    updatecollector(g);
}

void resumeplaysteps(Game& g, GameEntry entry)
{
    // The fuse has already burnt by this point. Passing it as its own earlier value means no
    // warning tick can sound here.
    if (entry == GameEntry::afterfuse)
        bombafterfusetest(g, g.fuse);
    else
        g.pf.setcolor(255, 255, 255);  // the bomb step's end, after its contact test
    stepsafterbomb(g);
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
