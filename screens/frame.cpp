#include "screens/frame.h"

#include <algorithm>

#include "platform/clock.h"

#include "scores/scores.h"

void checkquit(Game& g)
{
    if (!g.pf.keydown(platform::KEY_ESCAPE) && !g.pf.closerequested())
        return;
    quitgame(g);
}

void quitgame(Game& g)
{
    std::string unsaved;
    bool saved = true;
    const std::uint64_t start = platform::clockns();
    if (!g.hipending.empty()) {
        g.pf.setnotice({});
        g.pf.showcaption("Saving the high scores...");
        saved = savebeforequit(g, unsaved);
    }
    // A quit in the name entry: the last game after the entries, which come first, in what is left
    // of the quit's wait.
    const int waited = int((platform::clockns() - start) / 1000000u);
    savelastgame(g, std::clamp(quitlockwaitms - waited, 0, savelockwaitms));
    // Where the program runs again in the same place (the browser's page), what still waits is
    // left to that run: the program ends as it would have after saving.
    if (!saved && !leavewaiting(g, unsaved))
        g.pf.fail(unsaved);
    g.pf.endprogram();
}

void soundswitch(Game& g)
{
    const bool down = g.pf.keydown(platform::KEY_M);
    if (down && !g.soundkeyheld)
        g.pf.setmute(!g.pf.muted());
    g.soundkeyheld = down;
}

void paceframe(Game& g)
{
    notepresent(g, {Presented::play, 0, {}, 0});
    g.pf.flip();
    // Truncated toward zero. When the 32-bit counter has turned negative since the last frame
    // the difference is far below zero, and that frame does not sleep.
    const double elapsed = double(g.pf.millisecs()) - g.framestart;
    if (elapsed >= 0 && elapsed < double(g.framems))
        g.pf.delay(g.framems - int(elapsed));
    g.framestart = double(g.pf.millisecs());
    if (g.pf.focuslost())
        pauseplay(g);
}

void pauseplay(Game& g)
{
    platform::Platform& pf = g.pf;
    pf.beginpause("Paused. Click to go on.");
    for (;;) {
        checkquit(g);
        if (pf.pauseclicked())
            break;
        notepresent(g, {Presented::paused, 0, {}, 0});
        pf.waitinput();
    }
    pf.endpause();
    g.framestart = double(pf.millisecs());
}
