#include "shell/playback.h"

#include "actors/actors.h"
#include "recordings/recordings.h"
#include "screens/screens.h"
#include "shell/shell.h"

void shareimages(Game& w, const Game& g)
{
    w.backimg = g.backimg;
    w.bombimg = g.bombimg;
    w.collectorimg = g.collectorimg;
    w.shineimg = g.shineimg;
    w.glowimg = g.glowimg;
    w.goodimg = g.goodimg;
    w.badimg = g.badimg;
    w.equalimg = g.equalimg;
    w.framerate = g.framerate;
    w.framems = g.framems;
}

namespace {
std::string captionfor(const Recording& r, int place, bool more)
{
    std::string c = place > 0       ? std::to_string(place) + ". " + r.name + " " + std::to_string(r.score)
                    : r.name.empty() ? "Last game: " + std::to_string(r.score)
                                     : r.name + " " + std::to_string(r.score);
    return c + (more ? "  Up/Down: other games" : "") + "  Escape returns";
}

// What the watcher asked for while a game played.
struct Asked {
    bool back = false;  // Escape, a click or the close button
    int move = 0;       // -1 the game before, +1 the one after
    int place = 0;      // a digit: that place
};

bool stillwatching(platform::Platform& pf, Asked& asked)
{
    const platform::WindowInput in = pf.takewindowinput();
    if (in.close || in.clicks > 0)
        asked.back = true;
    for (int k : in.keys) {
        if (k == platform::KEY_ESCAPE)
            asked.back = true;
        else if (k == platform::KEY_UP)
            asked.move = -1;
        else if (k == platform::KEY_DOWN)
            asked.move = 1;
        else if (k == platform::KEY_M)
            pf.setmute(!pf.muted());  // the sound switch works while watching too
        else if (k >= platform::KEY_0 && k <= platform::KEY_9)
            asked.place = k == platform::KEY_0 ? 10 : k - platform::KEY_0;
    }
    return !asked.back && asked.move == 0 && asked.place == 0;
}
} // namespace

Replayed playrecording(Game& w, const Recording& r, const std::function<bool()>& between)
{
    platform::Platform& pf = w.pf;
    // The last title frame, which the first play frame draws over.
    w.score = r.titlescore;
    w.hiscores = r.tablescores;
    w.hinames = r.tablenames;
    pf.setcolor(255, 255, 255);
    pf.clearscreen();
    drawtitle(w, r.titlecycle);

    setplaystate(w, r.start);
    w.gainlist.clear();
    w.playback = true;
    const std::uint32_t liverandom = pf.rndstate();
    pf.setrndstate(r.rndstate);
    pf.startplayback(r.input);
    Replayed out;
    try {
        ++out.frames;
        if (r.entry == GameEntry::start)
            playsteps(w);
        else
            resumeplaysteps(w, r.entry);
        endplayframe(w);
        // A game that runs past the frames it claims has already come out otherwise: it stops there.
        while (out.frames < r.frames && between()) {
            ++out.frames;
            playframe(w);
        }
    } catch (const GameOver&) {
        out.over = true;
    }
    out.score = w.score;
    pf.stopplayback();
    pf.setrndstate(liverandom);
    w.playback = false;
    return out;
}

namespace {
// One recorded game in the window, with its caption, on a Game of its own; what the watcher asked.
Asked watch(Game& g, const Recording& r, const std::string& caption)
{
    g.pf.setnotice(caption);
    Game w(g.pf);
    shareimages(w, g);
    Asked asked;
    playrecording(w, r, [&] { return stillwatching(g.pf, asked); });
    return asked;
}
} // namespace

void watchgames(Game& g)
{
    const std::vector<KeptGame> kept = keptgames(g);
    std::size_t at = 0;
    while (at < kept.size()) {
        Recording r;
        std::string error;
        if (!readrecording(kept[at].path, r, error)) {
            g.pf.warn("cannot watch " + kept[at].path + ": " + error);
            break;
        }
        const Asked asked = watch(g, r, captionfor(r, kept[at].place, kept.size() > 1));
        if (asked.back || (asked.move == 0 && asked.place == 0))
            break;  // back to the title screen, or the game is over
        if (asked.place > 0) {
            for (std::size_t i = 0; i < kept.size(); ++i)
                if (kept[i].place == asked.place)
                    at = i;
        } else {
            at = (at + (asked.move > 0 ? 1 : kept.size() - 1)) % kept.size();
        }
    }
    g.pf.setnotice({});
}

void watchfile(Game& g, const Recording& r) { watch(g, r, captionfor(r, 0, false)); }
