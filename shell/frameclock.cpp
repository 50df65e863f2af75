#include "shell/shell.h"

void paceframe(Game& g)
{
    notepresent(g, {'P', 0, {}, 0});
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
