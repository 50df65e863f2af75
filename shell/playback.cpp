#include "shell/playback.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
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

// The same float, bit for bit (0 and -0 differ; a NaN is never a reset's value).
bool samebits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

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

// The reset run on reset (a Game of pf's) from each state one, two and three draws before the
// recorded one, until one comes to the recorded state: that state, when the spin is the recorded
// one too (reset is then as that reset left it).
std::optional<std::uint32_t> resetfrom(platform::Platform& pf, Game& reset, const Recording& r)
{
    std::uint32_t before = r.rndstate;
    for (int draws = 1; draws <= 3; ++draws) {
        before = platform::Random::statebefore(before);
        pf.setrndstate(before);
        resetgame(reset);
        if (pf.rndstate() == r.rndstate)
            return samebits(r.start.playerang, reset.playerang) ? std::optional<std::uint32_t>(before) : std::nullopt;
    }
    return std::nullopt;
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
    const std::optional<std::uint32_t> from = resetfrom(pf, reset, r);
    const bool drawn = from.has_value();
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
        {"bomb x", samebits(s.bombx, reset.bombx), shown(s.bombx)},
        {"bomb y", samebits(s.bomby, reset.bomby), shown(s.bomby)},
        {"diamond x", samebits(s.playerx, reset.playerx), shown(s.playerx)},
        {"diamond y", samebits(s.playery, reset.playery), shown(s.playery)},
        {"spin", drawn, shown(s.playerang)},
        {"game speed", samebits(s.gamespeed, fresh.gamespeed), shown(s.gamespeed)},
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
    // The angle grows from a whole number of degrees 0..359 by a step, as long as the step still
    // moves it.
    if (!(s.orbitang >= 0 && s.orbitang < orbitanglelimit) || std::signbit(s.orbitang))
        return start + "orbit angle is " + shown(s.orbitang);
    if (r.entry == GameEntry::start) {
        // The first game of a run: no play frame came before it, so the orbit is as start-up left it.
        if (s.orbitx != fresh.orbitx || s.orbity != fresh.orbity || !samebits(s.orbitrad, fresh.orbitrad) ||
            s.orbitgrow != fresh.orbitgrow || s.orbitang != std::floor(s.orbitang) || s.orbitang > 359)
            return start + "the first game of a run begins with the orbit as the program starts it";
    } else if (!orbitpointcanbe(s.followx, s.followy, s.orbitx, s.orbity, s.orbitang, s.orbitrad, s.orbitgrow)) {
        // Every later game begins inside a frame whose follower step placed the orbit point.
        return start + "the orbit point is at " + std::to_string(s.orbitx) + ", " + std::to_string(s.orbity) +
               ", not where the follower step puts it";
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

std::string groupthousands(std::uint64_t n)
{
    std::string s = std::to_string(n);
    for (int at = int(s.size()) - 3; at > 0; at -= 3)
        s.insert(std::size_t(at), ",");
    return s;
}

std::string notasclaimed(const Recording& r, const Replayed& out)
{
    if (out.stopped)
        return {};
    if (!out.problem.empty())
        return out.problem;
    if (out.over && out.score == r.score && out.frames == r.frames)
        return {};
    // Scores as the game shows them everywhere, frames grouped.
    return "claims " + std::to_string(r.score) + " points in " + groupthousands(r.frames) + " frames; comes to " +
           std::to_string(out.score) + " in " + groupthousands(out.frames);
}

std::string recordingproblem(const Recording& r)
{
    const std::string claims = claimproblem(r);
    return claims.empty() ? startproblem(r) : claims;
}

bool playsasclaimed(const Recording& r)
{
    if (r.frames > adoptframes || !recordingproblem(r).empty())
        return false;
    platform::HeadlessBackend backend;
    backend.recording = false;
    backend.presentlimit = 0;
    platform::Platform pf(backend);
    Game g(pf);  // no table file: nothing is read or written
    startup(g);
    return notasclaimed(r, playrecording(g, r, [] { return true; })).empty();
}

std::optional<std::uint32_t> resetrandomstate(const Recording& r)
{
    platform::HeadlessBackend hb;
    hb.recording = false;
    platform::Platform pf(hb);
    pf.openwindow(screenwidth, screenheight, 60);
    Game reset(pf);
    return resetfrom(pf, reset, r);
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
                out.problem = "the game goes on past the " + groupthousands(r.frames) +
                              (r.frames == 1 ? " frame" : " frames") + " it claims";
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
        // The recorder stops at the game over: nothing of a recording comes after it.
        platform::LoggedEvent next;
        if (pf.playbackleft(next))
            out.problem = "input comes after the game over, at query " + std::to_string(next.query) + " of frame " +
                          std::to_string(next.frame);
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
// One recorded game (of file) in the window on a Game of its own, its caption (caption(score))
// showing the score as it comes out. A game that turns out not as claimed stops with one line on
// standard error and over the field (verdict: the line without "Not as claimed: "), which stays
// until the watcher asks for anything. What the watcher asked.
Asked watch(Game& g, const Recording& r, const std::string& file, const std::function<std::string(int)>& caption,
            const Choices& choices, std::string& verdict)
{
    Game w(g.pf);
    shareimages(w, g);
    w.onpresent = [&](const Game& played, const Presented&) { g.pf.setnotice(caption(played.score)); };
    g.pf.setnotice(caption(0));
    Asked asked;
    const Replayed out = playrecording(w, r, [&] { return stillwatching(g.pf, asked, choices); });
    verdict = notasclaimed(r, out);
    if (!verdict.empty()) {
        g.pf.warn(file + ": not as claimed: " + verdict);
        g.pf.setnotice(caption(out.score));
        g.pf.showcaption("Not as claimed: " + verdict);
        while (stillwatching(g.pf, asked, choices))
            g.pf.waitinput();
        g.pf.showcaption({});
    }
    return asked;
}

// "15. REC 35  Up/Down: other games  Escape returns", score the score so far.
std::string captionfor(const Recording& r, int place, bool more, int score)
{
    std::string c = place > 0       ? std::to_string(place) + ". " + r.name + " " + std::to_string(score)
                    : r.name.empty() ? "Last game: " + std::to_string(score)
                                     : r.name + " " + std::to_string(score);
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
        Asked reading;
        if (!refused[at] && readkept(kept[at], r, error, [&] { return stillwatching(g.pf, reading, choices); }))
            error = recordingproblem(r);
        else if (refused[at])
            error = "refused";
        else if (error.empty())
            break;  // the watcher asked for something while it was read: back to the title screen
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
        std::string verdict;
        const int place = kept[at].place;
        const auto caption = [&](int score) { return captionfor(r, place, choices.others, score); };
        const Asked asked = watch(g, r, kept[at].path, caption, choices, verdict);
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

std::string watchfile(Game& g, const Recording& r, const std::string& file)
{
    const std::size_t slash = file.find_last_of(platform::separators);
    const std::string name = slash == std::string::npos ? file : file.substr(slash + 1);
    const auto caption = [&](int score) {
        return name + ": " + (r.name.empty() ? "" : r.name + " ") + std::to_string(score) + "  Escape ends";
    };
    std::string verdict;
    watch(g, r, file, caption, Choices{}, verdict);
    return verdict;
}
