#include "screens/frame.h"

#include <algorithm>

#include "platform/clock.h"

#include "recordings/sending.h"
#include "scores/scores.h"

namespace {
// A pad's Back: the first press asks, a second one soon after ends the program (a pad alone can
// quit, never by one slip).
bool backagain(Game& g)
{
    for (int n = g.pf.takebackpresses(); n > 0; --n) {
        const std::int32_t now = g.pf.millisecs();
        const std::int32_t since = std::int32_t(std::uint32_t(now) - std::uint32_t(g.backaskedms));
        if (g.backasked && since >= 0 && since <= backagainms)
            return true;
        g.backasked = true;
        g.backaskedms = now;
        g.pf.flashcaption(backagaincaption, backagainms / 1000);
    }
    return false;
}
} // namespace

void checkquit(Game& g)
{
    const bool asked = g.pf.keydown(platform::KEY_ESCAPE) || g.pf.closerequested();
    if (!asked && !backagain(g))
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
    // A game that ended with the quit in its name entry waits in the outbox for the next start.
    outboxgame(g);
    endboard(g);
    keepsettings(g, true);
    // Where the program runs again in the same place (the browser's page), what still waits is
    // left to that run: the program ends as it would have after saving.
    if (!saved && !leavewaiting(g, unsaved))
        g.pf.fail(unsaved);
    g.pf.endprogram();
}

namespace {
// What the sound is now, in a caption.
void flashsound(platform::Platform& pf)
{
    pf.flashcaption(pf.muted() ? "Sound off" : "Volume " + std::to_string(pf.volume()) + " %");
}
} // namespace

void soundswitch(Game& g)
{
    const bool down = g.pf.keydown(platform::KEY_M);
    if (down && !g.soundkeyheld) {
        g.pf.setmute(!g.pf.muted());
        flashsound(g.pf);
    }
    g.soundkeyheld = down;
}

void volumekeys(Game& g)
{
    platform::Platform& pf = g.pf;
    int volume = pf.volume();
    bool changed = false;
    for (int c; (c = pf.nexttyped()) != 0;) {
        // To the step below or above: a volume between steps (from the settings) reaches the next one.
        if (c == '-')
            volume = (volume + volumestep - 1) / volumestep * volumestep - volumestep;
        else if (c == '=' || c == '+')
            volume = volume / volumestep * volumestep + volumestep;
        else
            continue;
        volume = std::clamp(volume, 0, 100);
        changed = true;
    }
    if (!changed)
        return;
    pf.setvolume(volume);
    pf.setmute(false);
    flashsound(pf);
}

void keepsettings(Game& g, bool now)
{
    platform::Platform& pf = g.pf;
    platform::Settings& s = g.settings.values;
    // The sound switch and the volume, wherever they were changed (in play, on the title screen,
    // while watching).
    if (pf.muted() != g.mutedseen) {
        g.mutedseen = pf.muted();
        s.sound = !g.mutedseen;
    }
    if (pf.volume() != g.volumeseen) {
        g.volumeseen = pf.volume();
        s.volume = g.volumeseen;
    }
    const platform::WindowState w = pf.windowstate();
    if (w != g.windowseen) {
        if (w.w > 0 && w.h > 0 && (w.w != g.windowseen.w || w.h != g.windowseen.h)) {
            s.windoww = w.w;
            s.windowh = w.h;
        }
        if (w.fullscreen != g.windowseen.fullscreen)
            s.fullscreen = w.fullscreen;
        g.windowseen = w;
        g.settingsquiet = 0;
    } else if (g.settingsquiet < 30) {
        ++g.settingsquiet;
    }
    if (g.settingsfile.empty() || s == g.settingswritten || (!now && g.settingsquiet < 30))
        return;
    std::string error;
    if (!platform::writesettings(g.settingsfile, g.settings, error) && !g.settingswarned) {
        g.settingswarned = true;
        pf.warn("cannot keep the settings in " + g.settingsfile + ": " + error +
                  " (they hold for this run; the game tries again when they change)");
    }
    g.settingswritten = s;
}

void paceframe(Game& g)
{
    // P pressed in this frame (taken in by any of its queries) asks for a pause after it.
    const bool pausekey = g.pf.pressed(platform::KEY_P);
    notepresent(g, {Presented::play, 0, {}, 0});
    g.pf.flip();
    // Truncated toward zero. When the 32-bit counter has turned negative since the last frame
    // the difference is far below zero, and that frame does not sleep.
    const double elapsed = double(g.pf.millisecs()) - g.framestart;
    if (elapsed >= 0 && elapsed < double(g.framems))
        g.pf.delay(g.framems - int(elapsed));
    g.framestart = double(g.pf.millisecs());
    if (g.pf.focuslost() || pausekey)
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
