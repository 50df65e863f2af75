#include "shell/playback.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

#include "actors/actors.h"
#include "platform/files.h"
#include "platform/headless.h"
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
std::string shown(float f)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.9g", double(f));
    return buf;
}

// A score a game can come to: the pickups' points are all multiples of five.
bool scorecanbe(int score) { return score >= 0 && score % 5 == 0; }

std::string claimproblem(const Recording& r)
{
    if (!scorecanbe(r.score))
        return "not a game: it claims a score of " + std::to_string(r.score);
    if (!r.name.empty()) {
        bool ok = r.name.size() == 3;
        for (char c : r.name)
            ok = ok && c != '\0' && namecharacters.find(c) != std::string_view::npos;
        if (!ok)
            return "not a game: it claims a name the name entry cannot make";
    }
    return {};
}

// The start against a real reset drawn from the random state before the recorded one, and the
// values carried over from the game before against what the rules can produce.
std::string startproblem(const Recording& r)
{
    platform::HeadlessBackend hb;
    hb.recording = false;
    platform::Platform pf(hb);
    pf.openwindow(screenwidth, screenheight, 60);
    const Game fresh(pf);  // the program's start values
    Game reset(pf);
    // The reset's one draw (the spin) may have drawn again for a value out of its range.
    bool drawn = false;
    std::uint32_t before = r.rndstate;
    for (int draws = 1; draws <= 3 && !drawn; ++draws) {
        before = platform::Random::statebefore(before);
        pf.setrndstate(before);
        resetgame(reset);
        drawn = pf.rndstate() == r.rndstate;
    }
    const PlayState& s = r.start;
    const std::string start = "not a game's start: ";
    struct Value {
        const char* what;
        bool same;
        std::string is;
    };
    const Value values[] = {
        {"score", s.score == reset.score, std::to_string(s.score)},
        {"fuse", s.fuse == reset.fuse, std::to_string(s.fuse)},
        {"stage", s.stage == reset.stage, std::to_string(s.stage)},
        {"stage tick", s.stagetick == reset.stagetick, std::to_string(s.stagetick)},
        {"pickups collected", s.gaincount == reset.gaincount, std::to_string(s.gaincount)},
        {"bomb x", s.bombx == reset.bombx, shown(s.bombx)},
        {"bomb y", s.bomby == reset.bomby, shown(s.bomby)},
        {"diamond x", s.playerx == reset.playerx, shown(s.playerx)},
        {"diamond y", s.playery == reset.playery, shown(s.playery)},
        {"spin", drawn && s.playerang == reset.playerang, shown(s.playerang)},
        {"game speed", s.gamespeed == fresh.gamespeed, shown(s.gamespeed)},
    };
    for (const Value& v : values)
        if (!v.same)
            return start + v.what + " is " + v.is;

    // The follower and the orbit, as the game before left them.
    const int limit = recordingpointerlimit;
    if (std::abs(s.followx) > limit || std::abs(s.followy) > limit)
        return start + "the follower is at " + std::to_string(s.followx) + ", " + std::to_string(s.followy);
    if (!orbitcanbe(s.orbitrad, s.orbitgrow))
        return start + "orbit radius is " + shown(s.orbitrad) + (s.orbitgrow ? ", growing" : ", shrinking");
    if (!(s.orbitang >= 0 && s.orbitang <= orbitanglelimit))
        return start + "orbit angle is " + shown(s.orbitang);
    const bool orbitasstarted = s.orbitx == fresh.orbitx && s.orbity == fresh.orbity;
    if (r.entry == GameEntry::start) {
        // The first game of a run: no play frame came before it, so the orbit is as start-up left it.
        if (!orbitasstarted || s.orbitrad != fresh.orbitrad || s.orbitgrow != fresh.orbitgrow ||
            s.orbitang != std::floor(s.orbitang) || s.orbitang > 359)
            return start + "the first game of a run begins with the orbit as the program starts it";
    } else if (!orbitasstarted) {
        // The orbit point: the follower's position plus the radius (truncated) in each axis.
        const int reach = int(std::ceil(fresh.orbitrad)) + 1;
        if (std::abs(s.orbitx - s.followx) > reach || std::abs(s.orbity - s.followy) > reach)
            return start + "the orbit point is at " + std::to_string(s.orbitx) + ", " + std::to_string(s.orbity) +
                   ", away from the follower";
    }
    if (!scorecanbe(r.titlescore))
        return start + "the title screen shows a score of " + std::to_string(r.titlescore);

    // The input state a click that starts a game leaves: the window has the focus, the click was
    // taken, and Escape is not down (the game would have ended at once and not been kept).
    const platform::InputState& in = r.input.start;
    if (in.focuslost)
        return start + "the window has no focus";
    if (in.mousehits != 0)
        return start + std::to_string(in.mousehits) + " clicks wait";
    if (in.pauseclicks < 0)
        return start + "clicks counted are " + std::to_string(in.pauseclicks);
    for (int k = 0; k < platform::keycount; ++k) {
        const std::size_t i = std::size_t(k);
        if ((in.fresh[i] && !in.keys[i]) || (in.released[i] && !in.fresh[i]))
            return start + "key " + std::to_string(k) + " is both up and just pressed";
    }
    if (in.keys[platform::KEY_ESCAPE])
        return start + "Escape is down";
    return {};
}
} // namespace

std::string recordingproblem(const Recording& r)
{
    const std::string claims = claimproblem(r);
    return claims.empty() ? startproblem(r) : claims;
}

namespace {
// What the watcher asked for while a game played.
struct Asked {
    bool back = false;  // Escape, a click or the close button
    int move = 0;       // -1 the game before, +1 the one after
    int place = 0;      // a digit: that place
};

// What the watcher may go to: other games with Up and Down, the places with a recording by digit
// (none for a single file, whose Up, Down and digits do nothing).
struct Choices {
    bool others = false;
    std::vector<int> places;
};

// Takes the window's input; false when the watcher asked for anything.
bool stillwatching(platform::Platform& pf, Asked& asked, const Choices& choices)
{
    const platform::WindowInput in = pf.takewindowinput();
    if (in.close || in.clicks > 0)
        asked.back = true;
    for (int k : in.keys) {
        if (k == platform::KEY_ESCAPE || k == platform::KEY_PAD_BACK) {
            asked.back = true;
        } else if (k == platform::KEY_M) {
            pf.setmute(!pf.muted());  // the sound switch works while watching too
        } else if (choices.others && (k == platform::KEY_UP || k == platform::KEY_DOWN)) {
            asked.move = k == platform::KEY_UP ? -1 : 1;
        } else if (k >= platform::KEY_0 && k <= platform::KEY_9) {
            const int place = k == platform::KEY_0 ? 10 : k - platform::KEY_0;
            if (std::find(choices.places.begin(), choices.places.end(), place) != choices.places.end())
                asked.place = place;
        }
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
    const std::unique_ptr<platform::EventReader> events = inputreader(r);
    pf.startplayback(r.input.start, *events, between);
    Replayed out;
    try {
        ++out.frames;
        if (r.entry == GameEntry::start)
            playsteps(w);
        else
            resumeplaysteps(w, r.entry);
        endplayframe(w);
        // A game that runs past the frames it claims has already come out otherwise: it stops there.
        for (;;) {
            if (out.frames >= r.frames) {
                out.problem = "the game goes on past the " + std::to_string(r.frames) + " frames it claims";
                break;
            }
            if (!between()) {
                out.stopped = true;
                break;
            }
            ++out.frames;
            playframe(w);
        }
    } catch (const GameOver&) {
        out.over = true;
    } catch (const platform::PlaybackStopped& s) {
        out.stopped = s.why.empty();
        out.problem = s.why;
        pf.showcaption({});  // stopped in a pause: its caption goes with it
    }
    out.score = w.score;
    pf.stopplayback();
    pf.setrndstate(liverandom);
    w.playback = false;
    return out;
}

namespace {
// One recorded game in the window, with its caption, on a Game of its own; what the watcher asked.
Asked watch(Game& g, const Recording& r, const std::string& caption, const Choices& choices)
{
    g.pf.setnotice(caption);
    Game w(g.pf);
    shareimages(w, g);
    Asked asked;
    playrecording(w, r, [&] { return stillwatching(g.pf, asked, choices); });
    return asked;
}

std::string captionfor(const Recording& r, int place, bool more)
{
    std::string c = place > 0       ? std::to_string(place) + ". " + r.name + " " + std::to_string(r.score)
                    : r.name.empty() ? "Last game: " + std::to_string(r.score)
                                     : r.name + " " + std::to_string(r.score);
    return c + (more ? "  Up/Down: other games" : "") + "  Escape returns";
}
} // namespace

void watchgames(Game& g)
{
    const std::vector<KeptGame> kept = keptgames(g);
    std::vector<bool> refused(kept.size(), false);
    Choices choices;
    for (const KeptGame& k : kept)
        if (k.place > 0)
            choices.places.push_back(k.place);
    std::size_t at = 0;
    int step = 1;
    while (at < kept.size()) {
        Recording r;
        std::string error;
        if (!refused[at] && readrecording(kept[at].path, r, error))
            error = recordingproblem(r);
        else if (refused[at])
            error = "refused";
        if (!error.empty()) {
            // Skipped with one line; the others stay reachable.
            if (!refused[at])
                g.pf.warn("cannot watch " + kept[at].path + ": " + error);
            refused[at] = true;
            std::erase(choices.places, kept[at].place);
            if (std::count(refused.begin(), refused.end(), false) == 0)
                break;
            at = (at + (step > 0 ? 1 : kept.size() - 1)) % kept.size();
            continue;
        }
        choices.others = std::count(refused.begin(), refused.end(), false) > 1;
        const Asked asked = watch(g, r, captionfor(r, kept[at].place, choices.others), choices);
        if (asked.back || (asked.move == 0 && asked.place == 0))
            break;  // back to the title screen, or the game is over
        if (asked.place > 0) {
            for (std::size_t i = 0; i < kept.size(); ++i)
                if (kept[i].place == asked.place && !refused[i])
                    at = i;
        } else {
            // The game before or after, past those refused.
            step = asked.move;
            do
                at = (at + (step > 0 ? 1 : kept.size() - 1)) % kept.size();
            while (refused[at]);
        }
    }
    g.pf.setnotice({});
}

void watchfile(Game& g, const Recording& r, const std::string& file)
{
    const std::size_t slash = file.find_last_of(platform::separators);
    const std::string name = slash == std::string::npos ? file : file.substr(slash + 1);
    watch(g, r, name + ": " + (r.name.empty() ? "" : r.name + " ") + std::to_string(r.score) + "  Escape ends", Choices{});
}
