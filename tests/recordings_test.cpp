// Recorded games: taken down through the real loop, written and read back, played again frame for
// frame, kept beside the table, watched from the title screen.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <deque>
#include <fstream>
#include <functional>
#include <limits>
#include <thread>
#include <tuple>

#include "fixture.h"
#include "recordings/recordings.h"
#include "platform/sdl/sdlbackend.h"
#include "shell/playback.h"

using namespace platform;

namespace {

// A play frame as it stands at its presentation, every gain included; floats exactly.
std::string playline(const Game& g)
{
    char buf[512];
    std::snprintf(buf, sizeof buf, "%d %d %d %d %d %d %d %d %a %a %d %a %a %a %a %a %d |", g.score, g.fuse, g.stage,
                  g.stagetick, g.followx, g.followy, g.orbitx, g.orbity, double(g.orbitang), double(g.orbitrad),
                  g.orbitgrow, double(g.playerx), double(g.playery), double(g.playerang), double(g.bombx),
                  double(g.bomby), g.gaincount);
    std::string line = buf;
    g.gainlist.each([&](const gain& G) {
        std::snprintf(buf, sizeof buf, " %d,%a,%a,%d", G.level, double(G.x), double(G.y), G.gone);
        line += buf;
    });
    return line;
}

// One game of a run: its recording at the game over and its play frames as they were presented.
struct LiveGame {
    Recording recording;
    std::vector<std::string> frames;
};

std::vector<FrameInput> loadscript(const std::string& path)
{
    std::ifstream in(path);
    std::vector<FrameInput> frames;
    std::string line, error;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        FrameInput f;
        if (!parseframeinput(line, f, error))
            throw std::runtime_error(path + ": " + error);
        frames.push_back(f);
    }
    return frames;
}

// A headless backend that also delivers pointer moves in the middle of frames, now and then at
// one of the queries, as a real window does when the mouse moves while a frame is computed: the
// pointer steps one pixel aside and back.
struct MidFrameMoves : HeadlessBackend {
    using HeadlessBackend::HeadlessBackend;
    int polls = 0, x = 0, y = 0;
    bool aside = false;
    bool pollevent(InputEvent& ev) override
    {
        if (++polls % 41 == 0) {
            aside = !aside;
            ev = {InputEvent::MouseMove, x + (aside ? 1 : 0), y};
            return true;
        }
        const bool got = HeadlessBackend::pollevent(ev);
        if (got && ev.kind == InputEvent::MouseMove) {
            x = ev.a;
            y = ev.b;
            aside = false;
        }
        return got;
    }
};

// Runs the real program loop over a script and returns every game that ended in it.
std::vector<LiveGame> playrun(HeadlessBackend& hb, const std::string& table, std::vector<FrameInput> script)
{
    hb.recording = false;
    Platform pf(hb);
    Game g(pf);
    g.hifile = table;
    std::vector<LiveGame> games;
    bool inplay = false;
    LiveGame current;
    g.onpresent = [&](const Game& gg, const Presented& p) {
        if (p.screen == Presented::play) {
            current.frames.push_back(playline(gg));
            inplay = true;
        } else if (p.screen != Presented::paused && inplay) {
            current.recording = gg.recording;
            games.push_back(std::move(current));
            current = {};
            inplay = false;
        }
    };
    hb.setscript(std::move(script));
    try {
        rungame(g);
    } catch (const ScriptEnded&) {
    } catch (const ProgramEnded&) {
    }
    return games;
}

// Plays a recording on a fresh headless game (another clock, so other random numbers at start-up)
// and returns its play frames as presented.
// watcher: between frames the window's own input is taken, as watching does.
std::vector<std::string> replay(const Recording& r, Replayed* result = nullptr, bool watcher = false)
{
    HeadlessBackend hb(987654);
    hb.recording = false;
    Platform pf(hb);
    Game w(pf);
    startup(w);
    std::vector<std::string> frames;
    w.onpresent = [&](const Game& gg, const Presented& p) {
        if (p.screen == Presented::play)
            frames.push_back(playline(gg));
    };
    const Replayed out = playrecording(w, r, [&] {
        if (watcher)
            pf.takewindowinput();
        return true;
    });
    if (result)
        *result = out;
    return frames;
}

std::string sourcefile(const std::string& name) { return std::string(MTF_SOURCE_DIR) + "/" + name; }

// The pinned run's script with a pause in its second game: the focus goes, four lines wait, a
// click goes on.
std::vector<FrameInput> scriptwithpause()
{
    std::vector<FrameInput> s = loadscript(sourcefile("tests/replay/script.txt"));
    const std::size_t at = 4000;
    s[at].focuslost = true;
    FrameInput wait = s[at];
    wait.focuslost = false;
    FrameInput on = wait;
    on.clicks = 1;
    s.insert(s.begin() + long(at) + 1, {wait, wait, wait, wait, on});
    return s;
}

// The games of that run, with pointer moves taken in mid-frame, made once for the tests below.
const std::vector<LiveGame>& pinnedgames()
{
    static const std::vector<LiveGame> games = [] {
        TempDir dir;
        const std::string table = dir.file("highscores.dat");
        writebytes(table, readbytes(sourcefile("tests/replay/scores.dat")));
        MidFrameMoves hb(20261215);
        return playrun(hb, table, scriptwithpause());
    }();
    return games;
}
} // namespace

TEST(RecordedGames, EveryGameOfARunPlaysAgainFrameForFrame)
{
    const std::vector<LiveGame>& games = pinnedgames();
    ASSERT_GE(games.size(), 5u);
    std::set<GameEntry> entries;
    bool paused = false, midframe = false;
    for (std::size_t i = 0; i < games.size(); ++i) {
        SCOPED_TRACE("game " + std::to_string(i + 1));
        const LiveGame& live = games[i];
        entries.insert(live.recording.entry);
        for (const LoggedEvent& e : live.recording.input.events) {
            paused = paused || e.ev.kind == InputEvent::FocusLost;
            midframe = midframe || e.query > 1;
        }
        // Through the file and back.
        Recording r;
        std::string error;
        ASSERT_TRUE(decoderecording(encoderecording(live.recording), r, error)) << error;
        EXPECT_EQ(inputevents(r), live.recording.input.events);
        EXPECT_EQ(recordingproblem(r), "");  // a real game's start and claims
        EXPECT_EQ(r.frames, live.frames.size() + 1);  // and the frame the game ended in
        // Checked, and watched (the watcher's own input taken between frames).
        for (bool watcher : {false, true}) {
            Replayed out;
            const std::vector<std::string> frames = replay(r, &out, watcher);
            EXPECT_TRUE(out.over);
            EXPECT_EQ(out.score, live.recording.score);
            EXPECT_EQ(out.frames, r.frames);
            ASSERT_EQ(frames.size(), live.frames.size());
            for (std::size_t f = 0; f < frames.size(); ++f)
                ASSERT_EQ(frames[f], live.frames[f]) << "frame " << f + 1 << (watcher ? ", watched" : "");
        }
    }
    // The run has what the test is for: games begun at start-up, after a fuse and after a contact,
    // a pause, and pointer moves taken in between two queries of a frame.
    EXPECT_EQ(entries.size(), 3u);
    EXPECT_TRUE(paused);
    EXPECT_TRUE(midframe);
}

// Each piece of what a recording starts from, changed, gives another game: none can be left out.
TEST(RecordedGames, EveryPieceOfTheStartStateIsNeeded)
{
    const LiveGame& live = pinnedgames()[3];
    ASSERT_NE(live.recording.entry, GameEntry::start);
    struct Change {
        const char* what;
        std::function<void(Recording&)> change;
    };
    const Change changes[] = {
        {"random numbers", [](Recording& r) { r.rndstate = r.rndstate % 1000 + 7; }},
        {"follower", [](Recording& r) { r.start.followx += 40; }},
        {"orbit point", [](Recording& r) { r.start.orbitx += 40; }},
        {"orbit angle", [](Recording& r) { r.start.orbitang += 90; }},
        {"orbit radius", [](Recording& r) { r.start.orbitrad -= 30; }},
        {"orbit growth", [](Recording& r) { r.start.orbitgrow = 1 - r.start.orbitgrow; }},
        {"game speed", [](Recording& r) { r.start.gamespeed = 2.5f; }},
        {"spin", [](Recording& r) { r.start.playerang += 45; }},
        {"where the first frame begins", [](Recording& r) { r.entry = GameEntry::start; }},
        {"key held at the start", [](Recording& r) { r.input.start.keys[KEY_D] = !r.input.start.keys[KEY_D]; }},
        {"the query of each event", [](Recording& r) {
             for (LoggedEvent& e : r.input.events)
                 e.query = 1;
         }},
    };
    for (const Change& c : changes) {
        Recording r = live.recording;
        c.change(r);
        EXPECT_TRUE(replay(r) != live.frames) << c.what << " changed, the same game came out";
    }
}

TEST(RecordingFile, WhatCannotBePlayedIsRefusedWithAReason)
{
    const std::vector<unsigned char> good = encoderecording(pinnedgames()[1].recording);
    Recording r;
    std::string error;
    ASSERT_TRUE(decoderecording(good, r, error)) << error;

    // Cut short anywhere: refused, never read past the end.
    for (std::size_t n = 0; n < good.size(); ++n) {
        const std::vector<unsigned char> cut(good.begin(), good.begin() + long(n));
        EXPECT_FALSE(decoderecording(cut, r, error)) << "cut at " << n;
    }
    struct Bad {
        const char* what;
        std::function<void(std::vector<unsigned char>&)> damage;
        const char* says;
    };
    const Bad cases[] = {
        {"another kind of file", [](auto& b) { b[1] = 'P'; }, "not a recorded game"},
        {"a text file", [](auto& b) { b.assign({'h', 'e', 'l', 'l', 'o', '\n'}); }, "not a recorded game"},
        {"a newer format", [](auto& b) { b[8] = 2; }, "newer format"},
        {"format 0, no older one", [](auto& b) { b[8] = 0; }, "damaged (in the header"},
        {"a header byte changed", [](auto& b) { b[30] ^= 1; }, "checksum"},
        {"an input byte changed", [](auto& b) { b[b.size() - 3] ^= 0x40; }, "damaged"},
        {"a byte more", [](auto& b) { b.push_back(0); }, "after the input"},
    };
    for (const Bad& c : cases) {
        std::vector<unsigned char> b = good;
        c.damage(b);
        EXPECT_FALSE(decoderecording(b, r, error)) << c.what;
        EXPECT_NE(error.find(c.says), std::string::npos) << c.what << ": " << error;
        EXPECT_EQ(error.find('\n'), std::string::npos);
    }
}

// Ten minutes of busy play: the pointer moving in every frame (now and then twice), keys changing
// every third of a second.
TEST(RecordingFile, TenMinutesOfBusyPlayTakeWellUnder100KB)
{
    Recording r;
    r.frames = 36000;
    double x = 320, y = 240, vx = 0, vy = 0;
    std::uint32_t seed = 12345;
    auto noise = [&] {
        seed = seed * 1103515245u + 12345u;
        return double((seed >> 16) % 2001) / 1000.0 - 1.0;
    };
    for (std::uint32_t f = 0; f < r.frames; ++f) {
        vx = vx * 0.95 + noise() * 1.5;
        vy = vy * 0.95 + noise() * 1.5;
        x = std::clamp(x + vx, 0.0, 639.0);
        y = std::clamp(y + vy, 0.0, 479.0);
        r.input.events.push_back({f, 1, {InputEvent::MouseMove, int(x), int(y)}});
        if (f % 7 == 0)
            r.input.events.push_back({f, 9, {InputEvent::MouseMove, int(x) + 1, int(y)}});
        if (f % 20 == 0) {
            const int keys[] = {KEY_W, KEY_A, KEY_S, KEY_D};
            r.input.events.push_back({f, 30, {InputEvent::KeyDown, keys[f / 20 % 4]}});
            r.input.events.push_back({f, 31, {InputEvent::KeyUp, keys[(f / 20 + 3) % 4]}});
        }
    }
    const std::size_t size = encoderecording(r).size();
    std::printf("ten minutes of busy play: %zu bytes (%.1f KB a minute)\n", size, double(size) / 1024.0 / 10.0);
    EXPECT_LT(size, 100u * 1024u);
}

// --- forged recordings ---

namespace {
// A real recording with one thing changed, through its file and back: what a forger can write.
Recording forged(const Recording& real, const std::function<void(Recording&)>& change)
{
    Recording r = real;
    change(r);
    Recording back;
    std::string error;
    EXPECT_TRUE(decoderecording(encoderecording(r), back, error)) << error;
    return back;
}
} // namespace

TEST(ForgedRecordings, AStartNoGameCanBeginFromIsRefusedNamingTheValue)
{
    const Recording& later = pinnedgames()[3].recording;  // begun inside the frame the game before ended in
    const Recording& first = pinnedgames()[0].recording;  // the first game of the run
    ASSERT_NE(later.entry, GameEntry::start);
    ASSERT_EQ(first.entry, GameEntry::start);
    struct Forgery {
        const Recording& from;
        std::function<void(Recording&)> change;
        const char* says;
    };
    const Forgery forgeries[] = {
        // What the reset sets.
        {later, [](Recording& r) { r.start.stage = -13; }, "not a game's start: stage is -13"},
        {later, [](Recording& r) { r.start.score = 99720; }, "score is 99720"},
        {later, [](Recording& r) { r.start.fuse = 3000; }, "fuse is 3000"},
        {later, [](Recording& r) { r.start.stagetick = 700; }, "stage tick is 700"},
        {later, [](Recording& r) { r.start.gaincount = 3; }, "pickups collected is 3"},
        {later, [](Recording& r) { r.start.bombx = 500; }, "bomb x is 500"},
        {later, [](Recording& r) { r.start.bomby = std::nanf(""); }, "bomb y is nan"},
        {later, [](Recording& r) { r.start.playerx = 100; }, "diamond x is 100"},
        {later, [](Recording& r) { r.start.playery = 400; }, "diamond y is 400"},
        {later, [](Recording& r) { r.start.playerang = std::fmod(r.start.playerang + 1, 360.0f); }, "spin is"},
        {later, [](Recording& r) { r.rndstate = r.rndstate % 1000 + 7; }, "spin is"},  // another draw came before
        // What the game before leaves.
        {later, [](Recording& r) { r.start.gamespeed = 2.5f; }, "game speed is 2.5"},
        {later, [](Recording& r) { r.start.followx = 1 << 25; }, "the follower is at 33554432"},
        {later, [](Recording& r) { r.start.orbitrad = 90.5f; }, "orbit radius is 90.5"},
        {later, [](Recording& r) { r.start.orbitrad = 200; }, "orbit radius is 200"},
        {later, [](Recording& r) { r.start.orbitgrow = 2; }, "orbit radius is"},
        {later, [](Recording& r) { r.start.orbitang = -3; }, "orbit angle is -3"},
        {later, [](Recording& r) { r.start.orbitang = std::numeric_limits<float>::infinity(); }, "orbit angle is inf"},
        {later, [](Recording& r) { r.start.orbitx = r.start.followx + 300; }, "the orbit point is at"},
        {later, [](Recording& r) { r.start.orbitx += 1; }, "not where the follower step puts it"},
        {later, [](Recording& r) {
             r.start.followx = 1 << 24, r.start.followy = -(1 << 24);
             r.start.orbitx = r.start.orbity = 0;
         }, "the orbit point is at 0, 0, not where the follower step puts it"},
        {later, [](Recording& r) {
             r.start.followx = 1 << 24, r.start.followy = -(1 << 24);
             r.start.orbitx = r.start.orbity = 0;
             r.start.orbitang = 33554432;  // where the step no longer moves it
         }, "orbit angle is 33554432"},
        {first, [](Recording& r) { r.start.orbitang = -0.0f; }, "orbit angle is -0"},
        {later, [](Recording& r) { r.entry = GameEntry::start; }, "the first game of a run begins with the orbit"},
        {first, [](Recording& r) { r.start.orbitang += 0.5f; }, "the first game of a run begins with the orbit"},
        {later, [](Recording& r) { r.titlescore = 7; }, "the title screen shows a score of 7"},
        // The input state a click that starts a game leaves.
        {later, [](Recording& r) { r.input.start.focuslost = true; }, "the window has no focus"},
        {later, [](Recording& r) { r.input.start.mousehits = 2; }, "2 clicks wait"},
        {later, [](Recording& r) { r.input.start.keys[KEY_ESCAPE] = true; }, "Escape is down"},
        {later, [](Recording& r) { r.input.start.released[KEY_W] = r.input.start.keys[KEY_W] = true; }, "key 87"},
        // What it claims.
        {later, [](Recording& r) { r.score = 100003; }, "not a game: it claims a score of 100003"},
        {later, [](Recording& r) { r.name = "a b"; }, "a name the name entry cannot make"},
    };
    for (const Forgery& f : forgeries) {
        const std::string problem = recordingproblem(forged(f.from, f.change));
        EXPECT_NE(problem.find(f.says), std::string::npos) << "refused as \"" << problem << "\", not as " << f.says;
        EXPECT_EQ(problem.find('\n'), std::string::npos);
    }
    // A name the name entry makes is a claim a game can have.
    EXPECT_EQ(recordingproblem(forged(later, [](Recording& r) { r.name = "Z9?"; })), "");
}

namespace {
// The input of a recording as events, to change them.
Recording withevents(const Recording& real, const std::function<void(std::vector<LoggedEvent>&)>& change)
{
    Recording r = real;
    r.input.events = inputevents(real);
    change(r.input.events);
    return r;
}
} // namespace

// What a game does not read at its start (keys other than the moving ones, the clicks counted
// since a pause began, even the largest count) changes nothing of the game, and nothing of the
// watcher's: M held at the start does not switch the sound.
TEST(ForgedRecordings, WhatPlayDoesNotReadAtTheStartChangesNothing)
{
    const LiveGame& live = pinnedgames()[2];
    Recording r = withevents(live.recording, [](std::vector<LoggedEvent>& e) {
        // A press in play, counted and never read.
        e.insert(std::find_if(e.begin(), e.end(), [](const LoggedEvent& x) { return x.frame >= 5; }),
                 {5, 1, {InputEvent::MouseDown, 1}});
    });
    r.input.start.keys[KEY_M] = r.input.start.fresh[KEY_M] = true;
    r.input.start.pauseclicks = std::numeric_limits<int>::max();
    EXPECT_EQ(recordingproblem(forged(r, [](Recording&) {})), "");
    HeadlessBackend hb(5);
    hb.recording = false;
    Platform pf(hb);
    Game w(pf);
    startup(w);
    std::vector<std::string> frames;
    w.onpresent = [&](const Game& gg, const Presented& p) {
        if (p.screen == Presented::play)
            frames.push_back(playline(gg));
    };
    const Replayed out = playrecording(w, forged(r, [](Recording&) {}), [] { return true; });
    EXPECT_TRUE(out.over) << out.problem;
    EXPECT_TRUE(frames == live.frames);
    EXPECT_FALSE(pf.muted());
    EXPECT_EQ(hb.soundstops, 0);
}

TEST(ForgedRecordings, PlayingStopsWhereTheGameCannotBeAsClaimed)
{
    const Recording& real = pinnedgames()[1].recording;
    ASSERT_GT(real.frames, 200u);
    struct Case {
        const char* what;
        Recording r;
        const char* says;
        std::uint32_t frames;  // where the playing stopped
    };
    Recording shorter = real;
    shorter.frames = real.frames - 10;
    const Case cases[] = {
        {"the focus lost and no click after",
         withevents(real, [](std::vector<LoggedEvent>& e) {
             std::erase_if(e, [](const LoggedEvent& x) { return x.frame >= 100; });
             e.push_back({100, 1, {InputEvent::FocusLost}});
         }),
         "pause that no click of the recording ends", 101},
        {"the frames claimed are fewer than the game's", shorter, "goes on past the", real.frames - 10},
        {"an event at a query its frame never makes",
         withevents(real, [](std::vector<LoggedEvent>& e) {
             std::erase_if(e, [](const LoggedEvent& x) { return x.frame == 50; });
             e.insert(std::find_if(e.begin(), e.end(), [](const LoggedEvent& x) { return x.frame > 50; }),
                      {50, 100000, {InputEvent::MouseDown, 1}});
         }),
         "query 100000 of frame 50", 51},
    };
    for (const Case& c : cases) {
        Replayed out;
        replay(c.r, &out);
        EXPECT_FALSE(out.over) << c.what;
        EXPECT_NE(out.problem.find(c.says), std::string::npos) << c.what << ": " << out.problem;
        EXPECT_EQ(out.frames, c.frames) << c.what;
    }
}

namespace {
// The pinned run's game with a pause (the focus lost, a click later); null when there is none.
const LiveGame* pausedgame()
{
    for (const LiveGame& g : pinnedgames())
        for (const LoggedEvent& e : g.recording.input.events)
            if (e.ev.kind == InputEvent::FocusLost)
                return &g;
    return nullptr;
}
} // namespace

// A pause whose click comes billions of queries later plays at once, exactly as one whose click
// comes at the pause's next round: the rounds without an event are skipped, not run.
TEST(ForgedRecordings, APauseEndsAtItsClickHoweverLateItCame)
{
    const LiveGame* paused = pausedgame();
    ASSERT_NE(paused, nullptr);
    const LiveGame& live = *paused;
    const std::vector<LoggedEvent>& events = live.recording.input.events;
    const auto lost = std::find_if(events.begin(), events.end(),
                                   [](const LoggedEvent& e) { return e.ev.kind == InputEvent::FocusLost; });
    ASSERT_NE(lost, events.end());
    const auto click = std::find_if(lost, events.end(), [](const LoggedEvent& e) { return e.ev.kind == InputEvent::MouseDown; });
    ASSERT_NE(click, events.end());
    ASSERT_EQ(click->frame, lost->frame + 1);  // the pause waits after the frame that lost the focus
    // The pause loop asks three queries a round (Escape, the close button, the click): the click
    // and what follows it in that frame come almost a billion rounds later.
    for (std::uint32_t later : {0u, 3u * 999999999u}) {
        Recording r = live.recording;
        for (LoggedEvent& e : r.input.events)
            if (e.frame == click->frame && e.query >= click->query)
                e.query += later;
        Replayed out;
        const std::vector<std::string> frames = replay(r, &out);
        EXPECT_TRUE(out.over) << "click " << later << " queries later: " << out.problem;
        EXPECT_EQ(frames, live.frames) << "click " << later << " queries later";
    }
}

// --- a game's identity ---

namespace {
// A varint with a needless continuation byte: the same number, another encoding.
void longvarint(std::vector<unsigned char>& out, std::uint64_t v)
{
    while (v >= 0x80) {
        out.push_back(std::uint8_t((v & 0x7f) | 0x80));
        v >>= 7;
    }
    out.push_back(std::uint8_t(v | 0x80));
    out.push_back(0);
}

// The events of r packed as the file's description allows but the game never writes: every frame
// step as a count, every number one byte longer than it needs.
std::vector<unsigned char> packedotherwise(const Recording& r)
{
    std::vector<unsigned char> out;
    std::uint32_t frame = 0, query = 0;
    std::int64_t px = r.input.start.mousex, py = r.input.start.mousey;
    const auto zigzag = [&](std::int64_t v) { longvarint(out, v < 0 ? (std::uint64_t(-(v + 1)) << 1) | 1 : std::uint64_t(v) << 1); };
    for (const LoggedEvent& e : inputevents(r)) {
        if (e.frame != frame) {
            out.push_back(7);
            longvarint(out, e.frame - frame);
            frame = e.frame;
            query = 0;
        }
        const unsigned tag = e.ev.kind == InputEvent::MouseMove   ? 1
                             : e.ev.kind == InputEvent::MouseDown ? 2
                             : e.ev.kind == InputEvent::KeyDown   ? 3
                             : e.ev.kind == InputEvent::KeyUp     ? 4
                             : e.ev.kind == InputEvent::FocusLost ? 5
                                                                  : 6;
        const std::uint32_t step = e.query - query;
        query = e.query;
        if (step < 31) {
            out.push_back(std::uint8_t(tag | step << 3));
        } else {
            out.push_back(std::uint8_t(tag | 31 << 3));
            longvarint(out, step - 31);
        }
        if (tag == 1) {
            zigzag(e.ev.a - px);
            zigzag(e.ev.b - py);
            px = e.ev.a;
            py = e.ev.b;
        } else if (tag == 3 || tag == 4) {
            out.push_back(std::uint8_t(e.ev.a));
        }
    }
    return out;
}

// r with its input replaced by these packed events, compressed at level: a file anyone may write.
std::vector<unsigned char> withpacked(Recording r, const std::vector<unsigned char>& raw, std::uint32_t count, int level)
{
    uLongf size = compressBound(uLong(raw.size()));
    r.packedinput.resize(size);
    compress2(r.packedinput.data(), &size, raw.data(), uLong(raw.size()), level);
    r.packedinput.resize(size);
    r.packedcount = count;
    r.packedsize = std::uint32_t(raw.size());
    r.input.events.clear();
    return encoderecording(r);
}
} // namespace

TEST(GameIdentity, TheSameGameHasOneIdentityAndAnyChangeToItGivesAnother)
{
    const Recording& live = pinnedgames()[3].recording;
    const std::string id = gameidentity(live);
    ASSERT_EQ(id.size(), 64u);
    EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos) << id;
    EXPECT_NE(id, gameidentity(pinnedgames()[2].recording));

    struct Change {
        const char* what;
        std::function<void(Recording&)> change;
    };
    // What is not the game.
    const Change same[] = {
        {"none (through the file)", [](Recording&) {}},
        {"another end time", [](Recording& r) { r.endtime += 86400; }},
        {"another version text", [](Recording& r) { r.version = "9.9.9-friend"; }},
        {"another name", [](Recording& r) { r.name = "ZZZ"; }},
        {"another title frame and table", [](Recording& r) {
             r.titlescore = 5;
             r.titlecycle = 3;
             r.tablescores[0] = 99995;
             r.tablenames[0] = "TOP";
         }},
        {"another claimed score and length", [](Recording& r) { r.score = 99995, r.frames += 10; }},
        {"M held at the start", [](Recording& r) { r.input.start.keys[KEY_M] = true; }},
        {"clicks counted since a pause", [](Recording& r) { r.input.start.pauseclicks = 12; }},
    };
    for (const Change& c : same)
        EXPECT_EQ(gameidentity(forged(live, c.change)), id) << c.what;
    // The same events packed and compressed otherwise.
    Recording back;
    std::string error;
    const std::vector<LoggedEvent> events = inputevents(live);
    ASSERT_TRUE(decoderecording(withpacked(live, packedotherwise(live), std::uint32_t(events.size()), 1), back, error)) << error;
    EXPECT_EQ(inputevents(back), events);
    EXPECT_EQ(gameidentity(back), id) << "the events packed otherwise";

    // The game: where it starts and its input.
    ASSERT_GT(events.size(), 20u);
    const Change other[] = {
        {"where the first frame begins", [](Recording& r) { r.entry = GameEntry::afterfuse == r.entry ? GameEntry::aftercontact : GameEntry::afterfuse; }},
        {"the random state", [](Recording& r) { r.rndstate += 1; }},
        {"the follower", [](Recording& r) { r.start.followx += 1; }},
        {"the orbit angle by one step of its bits", [](Recording& r) { r.start.orbitang = std::nextafter(r.start.orbitang, 1e9f); }},
        {"the pointer at the start", [](Recording& r) { r.input.start.mousey += 1; }},
        {"a moving key held at the start", [](Recording& r) { r.input.start.keys[KEY_LEFT] = !r.input.start.keys[KEY_LEFT]; }},
        {"an event a query later", [](Recording& r) {
             for (std::size_t i = 10; i + 1 < r.input.events.size(); ++i)
                 if (r.input.events[i + 1].frame > r.input.events[i].frame) {
                     ++r.input.events[i].query;
                     break;
                 }
         }},
        {"an event a frame later", [](Recording& r) {
             const std::uint32_t f = r.input.events[10].frame;
             for (LoggedEvent& e : r.input.events)
                 if (e.frame >= f)
                     ++e.frame;
         }},
        {"a pointer move a pixel aside", [](Recording& r) {
             for (LoggedEvent& e : r.input.events)
                 if (e.ev.kind == InputEvent::MouseMove) {
                     e.ev.a += 1;
                     break;
                 }
         }},
        {"an event less", [](Recording& r) { r.input.events.pop_back(); }},
    };
    for (const Change& c : other) {
        Recording r = live;
        r.input.events = events;
        r.frames += 2;
        c.change(r);
        EXPECT_NE(gameidentity(forged(r, [](Recording&) {})), id) << c.what;
    }
}

// --- keeping ---

namespace {
// A game over with this score as the real screens take it, recorded by the game's own recorder
// (a game without input): the name entry gets the name and Return, the title screen a click.
void gameover(Game& g, HeadlessBackend& hb, int score, const std::string& name)
{
    resetgame(g);  // as the title screen's click does
    beginrecording(g, 0, 0);
    g.score = score;
    std::vector<FrameInput> frames(24);
    for (unsigned char c : name)
        frames[1].typed.push_back(c);
    frames[1].typed.push_back(13);
    frames[12].clicks = 1;
    hb.setscript(std::move(frames));
    endgame(g, GameEntry::afterfuse);
}

std::vector<std::string> replayfiles(const std::string& folder)
{
    std::vector<std::string> names = filesinfolder(folder, ".mtfr");
    std::sort(names.begin(), names.end());
    return names;
}

// place: name score, for every recording kept (place 0: the last game).
std::vector<std::string> keptlist(const Game& g)
{
    std::vector<std::string> out;
    for (const KeptGame& k : keptgames(g)) {
        Recording r;
        std::string error;
        EXPECT_TRUE(readrecording(k.path, r, error)) << error;
        EXPECT_EQ(r.score, k.score);
        out.push_back(std::to_string(k.place) + ": " + k.name + " " + std::to_string(k.score));
    }
    return out;
}
} // namespace

using Keeping = GameFixture;

TEST_F(Keeping, EntriesKeepTheirRecordingsAndThoseThatDropOutGo)
{
    hb.recording = false;
    const std::string folder = dir.file("replays");
    gameover(g, hb, 1200, "AAA");
    // The last game carries the name it was entered with.
    EXPECT_EQ(keptlist(g), (std::vector<std::string>{"15: AAA 1200", "0: AAA 1200"}));
    EXPECT_EQ(replayfiles(folder).size(), 2u);
    gameover(g, hb, 500, "");  // no place: only the last game changes
    EXPECT_EQ(keptlist(g), (std::vector<std::string>{"15: AAA 1200", "0:  500"}));

    for (int i = 0; i < 15; ++i)
        gameover(g, hb, 9000 + i, "B" + std::to_string(i % 10) + "B");
    std::vector<std::string> expected;
    for (int i = 0; i < 15; ++i)
        expected.push_back(std::to_string(i + 1) + ": B" + std::to_string((14 - i) % 10) + "B " + std::to_string(9014 - i));
    expected.push_back("0: B4B 9014");
    EXPECT_EQ(keptlist(g), expected);
    // AAA's place went, and its recording with it; nothing else is left in the folder.
    EXPECT_EQ(replayfiles(folder).size(), 16u);
    EXPECT_TRUE(hb.warnings.empty());
}

// Only what the game wrote is ever removed: a player's own recordings and anything else of another
// name stay in replays/, and in a folder replays/ links to.
TEST_F(Keeping, FilesTheGameDidNotWriteStay)
{
    hb.recording = false;
    Recording entered = pinnedgames()[1].recording;
    entered.name = "MYG";  // an entry's recording, of no entry in this table
    const std::vector<unsigned char> game = encoderecording(entered);
    for (bool linked : {false, true}) {
        SCOPED_TRACE(linked ? "replays/ a link to a friend's folder" : "replays/ a folder");
        TempDir other;
        const std::string folder = linked ? other.file("friend") : dir.file("replays");
        std::filesystem::remove_all(dir.file("replays"));
        std::filesystem::remove(g.hifile);
        loadscores(g);  // the default table again
        std::filesystem::create_directory(folder);
        if (linked)
            std::filesystem::create_directory_symlink(folder, dir.file("replays"));
        const std::vector<std::string> theirs = {"mygame.mtfr", "friends-game.mtfr", "20261217-101010-5.mtfr.bak",
                                                 "2026121-101010-5.mtfr", "20261217-101010-05.mtfr",
                                                 "20261217-101010-5-1.mtfr", "last.mtfr.old", "notes.txt"};
        for (const std::string& name : theirs)
            writebytes(folder + "/" + name, game);
        for (int i = 0; i < 17; ++i)  // every place taken anew: the first entries drop out again
            gameover(g, hb, 9000 + 5 * i, "S" + std::to_string(i % 10) + "S");
        for (const std::string& name : theirs)
            EXPECT_EQ(readbytes(folder + "/" + name), game) << name;
        // Theirs ending in .mtfr, and the game's own: the fifteen entries and the last game.
        EXPECT_EQ(replayfiles(folder).size(), 5u + 16u);
    }
    EXPECT_TRUE(hb.warnings.empty());
}

TEST_F(Keeping, TwoCopiesSavingTheirEntriesKeepBothRecordings)
{
    hb.recording = false;
    HeadlessBackend hb2(2000);
    hb2.recording = false;
    Platform pf2(hb2);
    Game g2(pf2);
    g2.hifile = g.hifile;
    startup(g2);  // both copies have loaded the table before either saves
    gameover(g, hb, 5000, "AAA");
    gameover(g2, hb2, 4000, "BBB");
    loadscores(g);
    EXPECT_EQ(keptlist(g), (std::vector<std::string>{"8: AAA 5000", "11: BBB 4000", "0: BBB 4000"}));
    EXPECT_EQ(keptlist(g2), keptlist(g));
}

TEST_F(Keeping, ARecordingThatCannotBeWrittenIsLostWithOneLineAndTheTableIsSaved)
{
    hb.recording = false;
    writebytes(dir.file("replays"), {'x'});  // a file where the folder would be
    gameover(g, hb, 5000, "AAA");
    ASSERT_EQ(hb.warnings.size(), 1u);
    EXPECT_NE(hb.warnings[0].find("recording of the game of AAA with 5000 was not kept"), std::string::npos)
        << hb.warnings[0];
    Game fresh(pf);
    fresh.hifile = g.hifile;
    loadscores(fresh);
    EXPECT_EQ(fresh.hinames[7], "AAA");
    EXPECT_EQ(fresh.hiscores[7], 5000);
}

// last.mtfr a folder: the entry's recording is kept, and the one line names the last game's copy.
TEST_F(Keeping, ALastGameThatCannotBeKeptIsNamedAsTheLastGame)
{
    hb.recording = false;
    ASSERT_TRUE(std::filesystem::create_directories(dir.file("replays/last.mtfr")));
    gameover(g, hb, 1200, "AAA");
    EXPECT_EQ(keptlist(g), std::vector<std::string>{"15: AAA 1200"});
    ASSERT_EQ(hb.warnings.size(), 1u);
    EXPECT_EQ(hb.warnings[0], "the last game's recording (the game of AAA with 1200) was not kept as " +
                                  dir.file("replays/last.mtfr") + ": a folder has that name");
}

// Entries a quit could not save, left to the next run (the browser's "Play again"): that run
// takes them up and saves them with their recordings; bytes that are not such entries change nothing.
TEST_F(Keeping, EntriesLeftToTheNextRunAreSavedThereWithTheirRecordings)
{
    Recording r = pinnedgames()[1].recording;
    r.name = "AAA";
    g.hiscores.fill(r.score - 1);  // a table the game earns a place in, and -1 none
    writebytes(g.hifile, encodescores(g));
    g.hipending = {{r.score, "AAA"}, {-1, "BBB"}};
    g.hirecordings = {r};
    const std::vector<unsigned char> left = encodewaiting(g);

    HeadlessBackend hb2(2000);
    Platform pf2(hb2);
    Game next(pf2);
    next.hifile = g.hifile;
    startup(next);
    ASSERT_TRUE(takewaiting(next, left));
    EXPECT_EQ(next.hipending, g.hipending);
    EXPECT_TRUE(savescores(next, 0));
    Game fresh(pf2);
    fresh.hifile = g.hifile;
    loadscores(fresh);
    EXPECT_NE(std::find(fresh.hinames.begin(), fresh.hinames.end(), "AAA"), fresh.hinames.end());
    EXPECT_EQ(std::find(fresh.hinames.begin(), fresh.hinames.end(), "BBB"), fresh.hinames.end());  // no place
    const std::vector<KeptGame> kept = keptgames(fresh);
    ASSERT_EQ(kept.size(), 1u);
    Recording back;
    std::string error;
    ASSERT_TRUE(readrecording(kept[0].path, back, error)) << error;
    EXPECT_EQ(encoderecording(back), encoderecording(r));

    std::vector<unsigned char> longer = left, other = left;
    longer.push_back(0);
    other[4] = 2;  // a version this game does not know
    const std::vector<std::vector<unsigned char>> refused = {
        {}, {'M', 'T', 'F', 'W'}, std::vector<unsigned char>(left.begin(), left.end() - 1), longer, other};
    for (const auto& bytes : refused) {
        Game none(pf2);
        none.hifile = g.hifile;
        startup(none);
        EXPECT_FALSE(takewaiting(none, bytes)) << bytes.size() << " bytes";
        EXPECT_TRUE(none.hipending.empty());
        EXPECT_TRUE(none.hirecordings.empty());
    }
}

// --- checking with the replay tool ---

namespace {
struct ToolRun {
    int status = -1;
    std::string out, err;
};

// mindthefuse-replay --verify [options] on the file game.mtfr in dir, holding these bytes.
ToolRun verify(const TempDir& dir, const std::vector<unsigned char>& file, const std::string& options = "")
{
    writebytes(dir.file("game.mtfr"), file);
    const std::string cmd = std::string(MTF_REPLAY_TOOL) + " --verify " + options + " " + dir.file("game.mtfr") +
                            " >" + dir.file("out") + " 2>" + dir.file("err");
    ToolRun r;
    const int raw = std::system(cmd.c_str());
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    const auto out = readbytes(dir.file("out")), err = readbytes(dir.file("err"));
    r.out.assign(out.begin(), out.end());
    r.err.assign(err.begin(), err.end());
    return r;
}
} // namespace

TEST(VerifyTool, StatusSaysWhetherTheScoreComesOutAsClaimed)
{
    TempDir dir;
    const Recording& made = pinnedgames()[2].recording;
    const std::vector<unsigned char> good = encoderecording(made);
    const std::string claim = "score " + std::to_string(made.score) + " frames " + std::to_string(made.frames) +
                              "\nidentity " + gameidentity(made) + "\n";

    ToolRun r = verify(dir, good);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, claim);
    EXPECT_EQ(r.err, "");

    // One byte of the input changed: one pointer step, so every position after it moves by three.
    Recording tampered = made;
    bool changed = false;
    for (LoggedEvent& e : tampered.input.events)
        if (e.ev.kind == InputEvent::MouseMove && (changed || e.frame > 30)) {
            e.ev.a += 3;
            changed = true;
        }
    ASSERT_TRUE(changed);
    r = verify(dir, encoderecording(tampered));
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.out, claim);
    EXPECT_EQ(r.out.rfind("score ", 0), 0u) << r.out;
    EXPECT_NE(r.out.find("\nidentity " + gameidentity(tampered) + "\n"), std::string::npos) << r.out;
    EXPECT_NE(r.err.find(": not as claimed: "), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;

    // Forged starts: the one line names the value, and nothing is played (no score printed).
    struct Forged {
        std::function<void(Recording&)> change;
        const char* says;
    };
    const Forged forgeries[] = {
        {[](Recording& f) { f.start.score = 99720, f.score = 100000; }, "not a game's start: score is 99720"},
        {[](Recording& f) { f.start.score = f.score = 2000000000, f.frames = 1, f.input.events.clear(); },
         "not a game's start: score is 2000000000"},
        {[](Recording& f) { f.start.stage = -13; }, "not a game's start: stage is -13"},
    };
    for (const Forged& f : forgeries) {
        Recording forged = made;
        f.change(forged);
        r = verify(dir, encoderecording(forged));
        EXPECT_EQ(r.status, 1) << f.says;
        EXPECT_EQ(r.out, "") << f.says;
        EXPECT_NE(r.err.find(f.says), std::string::npos) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }
    // A game that waits in a pause no click ends: what it came to, and why it is not as claimed.
    Recording stalled = made;
    std::erase_if(stalled.input.events, [](const LoggedEvent& e) { return e.frame >= 20; });
    stalled.input.events.push_back({20, 1, {InputEvent::FocusLost}});
    r = verify(dir, encoderecording(stalled));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out.rfind("score ", 0), 0u) << r.out;
    EXPECT_NE(r.err.find("not as claimed: the game waits in a pause that no click of the recording ends"),
              std::string::npos) << r.err;

    struct Unreadable {
        const char* what;
        std::vector<unsigned char> bytes;
        const char* says;
    };
    std::vector<unsigned char> future = good, magic = good;
    future[8] = 9;
    magic[0] = 'P';
    const Unreadable cases[] = {
        {"cut short", std::vector<unsigned char>(good.begin(), good.begin() + long(good.size() / 2)), "cut short"},
        {"wrong magic", magic, "not a recorded game"},
        {"a future version", future, "newer format"},
    };
    for (const Unreadable& c : cases) {
        r = verify(dir, c.bytes);
        EXPECT_EQ(r.status, 2) << c.what;
        EXPECT_EQ(r.out, "") << c.what;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << c.what << ": " << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << c.what << ": " << r.err;
    }
}

// The first recording of the pinned run's files, as a friend might send it: 280 in 3,159 frames.
TEST(VerifyTool, SaysHowAGameIsNotAsClaimedAndNamesTheGame)
{
    TempDir dir;
    Recording game;
    std::string error;
    ASSERT_TRUE(readrecording(sourcefile("fuzz/recordings-corpus/game1"), game, error)) << error;
    ASSERT_EQ(game.score, 280);
    ASSERT_EQ(game.frames, 3159u);
    const std::string played = "score 280 frames 3159\nidentity " + gameidentity(game) + "\n";

    // A copy that claims another score: what it came to, the game it is, and what differs.
    Recording claims = game;
    claims.score = 99995;
    ToolRun r = verify(dir, encoderecording(claims));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, played);
    EXPECT_EQ(r.err, "mindthefuse-replay: " + dir.file("game.mtfr") +
                         ": not as claimed: claims 99995 points in 3,159 frames; comes to 280 in 3,159\n");

    // The same game sent again, ended another day, by another version, under another name: the same game.
    Recording again = game;
    again.endtime += 86400;
    again.version = "1.0.1";
    again.name = "FRN";
    r = verify(dir, encoderecording(again));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, played);

    // --max-frames: a longer claim is refused before anything plays.
    struct Limit {
        const char* options;
        int status;
        std::string out, err;
    };
    const Limit limits[] = {
        {"--max-frames 3158", 1, "", "mindthefuse-replay: " + dir.file("game.mtfr") + ": claims 3,159 frames, more than the 3,158 of --max-frames\n"},
        {"--max-frames 3159", 0, played, ""},
        {"--max-frames -5", 2, "", "usage: "},
        {"--max-frames 1e6", 2, "", "usage: "},
    };
    for (const Limit& l : limits) {
        r = verify(dir, encoderecording(game), l.options);
        EXPECT_EQ(r.status, l.status) << l.options;
        EXPECT_EQ(r.out, l.out) << l.options;
        EXPECT_EQ(r.err.rfind(l.err, 0), 0u) << l.options << ": " << r.err;
    }
}

// A recording holds its game and nothing more: no input after its last frame, none after its game
// over, and no more at one query than a game takes in (so that reading it is bounded).
TEST(VerifyTool, InputAfterTheGameOrBeyondWhatAQueryTakesInIsRefused)
{
    TempDir dir;
    Recording game;
    std::string error;
    ASSERT_TRUE(readrecording(sourcefile("fuzz/recordings-corpus/game1"), game, error)) << error;
    const std::uint32_t last = game.frames - 1;  // frames count from 0
    const auto presses = [](std::uint32_t frame, std::uint32_t query, int n) {
        return [=](std::vector<LoggedEvent>& e) { e.insert(e.end(), std::size_t(n), {frame, query, {InputEvent::MouseDown, 1}}); };
    };
    struct Case {
        const char* what;
        std::function<void(std::vector<LoggedEvent>&)> add;
        int status;
        std::string says;
    };
    const Case cases[] = {
        {"a press in the frame after the last", presses(last + 1, 1, 1), 2, "damaged: input after the last frame"},
        {"100,001 presses in the frame after the last", presses(last + 1, 1, 100001), 2, "damaged: input after the last frame"},
        {"a press in the last frame after the game over", presses(last, 1000, 1), 1,
         "not as claimed: input comes after the game over, at query 1000 of frame " + std::to_string(last)},
        {"1,001 presses at one query", presses(last, 1000, 1001), 2, "damaged: more input at one query than a game takes in"},
    };
    for (const Case& c : cases) {
        const ToolRun r = verify(dir, encoderecording(withevents(game, c.add)));
        EXPECT_EQ(r.status, c.status) << c.what << ": " << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << c.what << ": " << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << c.what << ": " << r.err;
    }
    // As many as a query may take in still read.
    Recording back;
    EXPECT_TRUE(decoderecording(encoderecording(withevents(game, presses(last, 1000, 1000))), back, error)) << error;
}

// While a game is recorded, a query takes in at most what a recording may hold; the rest wait for
// the next query, so the game plays and its recording reads back the same.
TEST(RecordingFile, AQueryTakesInNoMoreThanARecordingHolds)
{
    HeadlessBackend hb;
    hb.recording = false;
    Platform pf(hb);
    InputLog log;
    pf.startrecording(log);
    for (int i = 0; i < maxqueryevents + 500; ++i)
        hb.pushevent({InputEvent::MouseDown, 1});
    EXPECT_EQ(pf.mousehit(), maxqueryevents);
    EXPECT_EQ(pf.mousehit(), 500);
    pf.stoprecording();
    ASSERT_EQ(log.events.size(), std::size_t(maxqueryevents + 500));
    EXPECT_EQ(log.events.front().query, 1u);
    EXPECT_EQ(log.events.back().query, 2u);
    Recording r;
    r.frames = 1;
    r.input = log;
    Recording back;
    std::string error;
    ASSERT_TRUE(decoderecording(encoderecording(r), back, error)) << error;
    EXPECT_EQ(inputevents(back), log.events);
}

TEST(VerifyTool, HelpGoesToStandardOutputWithStatusZero)
{
    TempDir dir;
    const auto run = [&](const std::string& args) {
        const std::string cmd = std::string(MTF_REPLAY_TOOL) + " " + args + " >" + dir.file("out") + " 2>" + dir.file("err");
        const int raw = std::system(cmd.c_str());
        const auto out = readbytes(dir.file("out")), err = readbytes(dir.file("err"));
        return std::tuple{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, std::string(out.begin(), out.end()),
                          std::string(err.begin(), err.end())};
    };
    const auto [status, out, err] = run("--help");
    EXPECT_EQ(status, 0);
    EXPECT_EQ(out.rfind("usage: mindthefuse-replay ", 0), 0u) << out;
    EXPECT_EQ(err, "");
    const auto [badstatus, badout, baderr] = run("--frobnicate");
    EXPECT_EQ(badstatus, 2);
    EXPECT_EQ(badout, "");
    EXPECT_EQ(baderr.rfind("usage: mindthefuse-replay ", 0), 0u) << baderr;
}

// --- watching ---

namespace {
struct Screens {
    std::vector<std::string> trace;  // every frame the game presented, with its screen
    std::vector<std::string> notices;
    int presentations = 0;
    std::vector<unsigned char> table;
};

// The real program over a script, from a copy of the pinned table; what it presented.
Screens runscript(std::vector<FrameInput> script)
{
    TempDir dir;
    HeadlessBackend hb(20261215);
    hb.recording = false;
    Platform pf(hb);
    Game g(pf);
    g.hifile = dir.file("highscores.dat");
    writebytes(g.hifile, readbytes(sourcefile("tests/replay/scores.dat")));
    Screens s;
    g.onpresent = [&](const Game& gg, const Presented& p) {
        s.trace.push_back(std::string(1, p.screen) + " " + std::to_string(p.cyclecol) + " " + std::string(p.name) +
                          " " + (p.screen == Presented::play ? playline(gg) : std::to_string(gg.score)));
    };
    hb.onpresent = [&] { s.notices.push_back(hb.notice); };
    hb.setscript(std::move(script));
    try {
        rungame(g);
    } catch (const ScriptEnded&) {
    }
    s.presentations = hb.presentations;
    s.table = readbytes(g.hifile);
    return s;
}
} // namespace

TEST(Watching, TheTitleScreenIsExactlyAsItWasAfterWatching)
{
    // The pinned script up to well into the second game, with no recording yet at the first title.
    const std::vector<FrameInput> full = loadscript(sourcefile("tests/replay/script.txt"));
    const std::vector<FrameInput> plain(full.begin(), full.begin() + 5000);
    const Screens before = runscript(plain);
    // A title frame with a recorded game: the one after the first game, ten frames into it.
    std::size_t at = 0;
    for (std::size_t i = 100; i < before.trace.size() && at == 0; ++i)
        if (before.trace[i][0] == 'T' && before.trace[i - 10][0] == 'T' && before.trace[i - 11][0] != 'T')
            at = i;
    ASSERT_GT(at, 0u);
    EXPECT_EQ(before.notices[at - 1], "R: watch the recorded games");
    EXPECT_EQ(before.notices[5], "");  // the first title screen: nothing recorded yet

    // R pressed there; the recording plays for 40 frames, then Escape returns.
    std::vector<FrameInput> watching = plain;
    FrameInput line = watching[at];
    watching[at].keys.insert(KEY_R);
    std::vector<FrameInput> watch(40, line);
    watch.back().keys.insert(KEY_ESCAPE);
    watching.insert(watching.begin() + long(at) + 1, watch.begin(), watch.end());
    const Screens after = runscript(watching);

    EXPECT_EQ(after.presentations, before.presentations + 40);  // the watch presented its frames
    EXPECT_NE(after.notices[at + 10].find("Escape returns"), std::string::npos) << after.notices[at + 10];
    // Every frame the game itself presented, before and after, and the next game (its random
    // numbers), and the table: as if nothing had been watched.
    EXPECT_TRUE(after.trace == before.trace);
    EXPECT_EQ(after.table, before.table);
}

namespace {
// A folder of kept games, as the game keeps them: three real games entered in the first three
// places of the table in memory, best first. Returns their files.
std::vector<std::string> keepthree(Game& g, const std::string& folder)
{
    std::vector<Recording> three;
    for (std::size_t i = 0; i < 3; ++i) {
        three.push_back(pinnedgames()[i].recording);
        three.back().name = std::string(3, char('A' + i));
    }
    std::sort(three.begin(), three.end(), [](const Recording& a, const Recording& b) { return a.score > b.score; });
    for (int i = 0; i < Game::hicount; ++i) {
        g.hiscores[std::size_t(i)] = i < 3 ? three[std::size_t(i)].score : 0;
        g.hinames[std::size_t(i)] = i < 3 ? three[std::size_t(i)].name : "---";
    }
    std::string error;
    EXPECT_TRUE(makefolder(folder, error)) << error;
    std::vector<std::string> files;
    for (const Recording& r : three) {
        files.push_back(folder + "/20261217-00000" + std::to_string(files.size()) + "-" + std::to_string(r.score) + ".mtfr");
        writebytes(files.back(), encoderecording(r));
    }
    return files;
}
} // namespace

using WatchingKept = GameFixture;

// The best recording damaged: R says so in one line and plays the next; a digit for a place with
// no recording changes nothing; Escape returns.
TEST_F(WatchingKept, ARecordingThatCannotBeWatchedIsSkippedAndTheOthersStayReachable)
{
    const std::vector<std::string> files = keepthree(g, dir.file("replays"));
    std::vector<unsigned char> cut = readbytes(files[0]);
    cut.resize(cut.size() - 5);
    writebytes(files[0], cut);

    std::vector<FrameInput> script(60);
    script[20].keys.insert(KEY_9);       // place 9 has no recording
    script[40].keys.insert(KEY_0 + 3);   // place 3 has
    script[59].keys.insert(KEY_ESCAPE);
    hb.setscript(script);
    std::vector<std::string> notices;
    int starts = 0;  // games begun: the first frame of each draws the title it began over
    hb.onpresent = [&] {
        notices.push_back(hb.notice);
        for (const HeadlessBackend::Draw& d : hb.presented)
            starts += d.kind == HeadlessBackend::Draw::Text && d.what == "High Scores";
    };
    watchgames(g);

    ASSERT_EQ(hb.warnings.size(), 1u);
    EXPECT_NE(hb.warnings[0].find("cannot watch " + files[0] + ": cut short"), std::string::npos) << hb.warnings[0];
    ASSERT_EQ(notices.size(), 59u);  // Escape, in the last line, is taken after its presentation
    EXPECT_EQ(starts, 2);            // place 2, then place 3: the 9 did not start a game again
    EXPECT_EQ(notices[0].rfind("2. ", 0), 0u) << notices[0];
    EXPECT_EQ(notices[30], notices[0]);
    EXPECT_EQ(notices[45].rfind("3. ", 0), 0u) << notices[45];
    EXPECT_EQ(hb.notice, "");  // the caption goes with the watching
}

// --watch FILE: the caption names the file and its score and says that Escape ends; Up, Down and
// the digits change nothing (there are no other games); Escape ends it.
TEST_F(WatchingKept, AFileWatchedAloneIgnoresUpDownAndDigits)
{
    Recording r = pinnedgames()[2].recording;
    r.name = "FRN";
    std::vector<FrameInput> script(40);
    script[10].keys.insert(KEY_UP);
    script[20].keys.insert(KEY_DOWN);
    script[30].keys.insert(KEY_0 + 1);
    script[39].keys.insert(KEY_ESCAPE);
    hb.setscript(script);
    std::vector<std::string> notices;
    int starts = 0;
    hb.onpresent = [&] {
        notices.push_back(hb.notice);
        for (const HeadlessBackend::Draw& d : hb.presented)
            starts += d.kind == HeadlessBackend::Draw::Text && d.what == "High Scores";
    };
    watchfile(g, r, dir.file("friends-game.mtfr"));
    ASSERT_EQ(notices.size(), 39u);  // played on through Up, Down and 1, until Escape
    EXPECT_EQ(starts, 1);
    EXPECT_EQ(notices[0], "friends-game.mtfr: FRN 0  Escape ends");  // the score as it comes out
    EXPECT_EQ(notices[35].rfind("friends-game.mtfr: FRN ", 0), 0u) << notices[35];
}

namespace {
// A headless backend that keeps every caption shown over the field.
struct CaptionLog : HeadlessBackend {
    using HeadlessBackend::HeadlessBackend;
    std::vector<std::string> captions;
    void showpaused(std::string_view caption) override
    {
        HeadlessBackend::showpaused(caption);
        captions.emplace_back(caption);
    }
};

// A short game of the pinned run's files: 75 points in 576 frames.
Recording shortgame()
{
    Recording r;
    std::string error;
    EXPECT_TRUE(readrecording(sourcefile("fuzz/recordings-corpus/game4"), r, error)) << error;
    EXPECT_EQ(r.score, 75);
    EXPECT_EQ(r.frames, 576u);
    return r;
}
} // namespace

// Watching shows the score as it comes out, not the one claimed; a game that turns out otherwise
// stops with one line over the field and on standard error, which stays until the watcher asks.
TEST(Watching, AGameNotAsClaimedShowsItsOwnScoreAndSaysSo)
{
    Recording r = shortgame();
    r.score = 99995;
    CaptionLog hb(5);
    hb.recording = false;
    Platform pf(hb);
    Game g(pf);
    startup(g);
    std::vector<FrameInput> script(700);
    script[650].keys.insert(KEY_ESCAPE);
    hb.setscript(script);
    std::vector<std::string> notices;
    hb.onpresent = [&] { notices.push_back(hb.notice); };
    const std::string verdict = watchfile(g, r, "friend.mtfr");

    EXPECT_EQ(verdict, "claims 99995 points in 576 frames; comes to 75 in 576");
    ASSERT_EQ(notices.size(), 575u);  // every frame but the one the game ended in
    EXPECT_EQ(notices.front(), "friend.mtfr: 0  Escape ends");
    EXPECT_EQ(notices[300], "friend.mtfr: 60  Escape ends");  // as it came out in that frame
    for (const std::string& n : notices)
        EXPECT_EQ(n.find("99995"), std::string::npos) << n;
    EXPECT_EQ(hb.notice, "friend.mtfr: 75  Escape ends");  // with the line, the score it came to
    EXPECT_EQ(hb.captions, (std::vector<std::string>{"Not as claimed: " + verdict, ""}));
    EXPECT_EQ(hb.warnings, std::vector<std::string>{"friend.mtfr: not as claimed: " + verdict});
    EXPECT_EQ(hb.waits, 650 - 576 + 1);  // the line stayed until the Escape
}

// mindthefuse --watch of a game that turns out not as claimed: one line on standard error when it
// stops, the window waits for the watcher (here a SIGTERM), and the status is 1.
TEST(Watching, WatchingAFileNotAsClaimedEndsWithStatusOne)
{
    TempDir dir;
    Recording r = withevents(shortgame(), [](std::vector<LoggedEvent>& e) {
        std::erase_if(e, [](const LoggedEvent& x) { return x.frame >= 30; });
    });
    r.frames = 30;
    writebytes(dir.file("short.mtfr"), encoderecording(r));
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        if (::chdir(dir.path.c_str()) != 0 || !std::freopen("err", "w", stderr) || !std::freopen("out", "w", stdout))
            ::_exit(127);
        ::setenv("SDL_VIDEODRIVER", "dummy", 1);
        ::setenv("SDL_AUDIODRIVER", "dummy", 1);
        ::setenv("HOME", dir.path.c_str(), 1);
        ::execl(MTF_GAME, MTF_GAME, "--watch", "short.mtfr", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    const std::string line = "mindthefuse: short.mtfr: not as claimed: the game goes on past the 30 frames it claims\n";
    std::string err;
    for (int i = 0; i < 3000 && err.find("not as claimed") == std::string::npos; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        const auto bytes = readbytes(dir.file("err"));
        err.assign(bytes.begin(), bytes.end());
    }
    ::kill(pid, SIGTERM);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    const auto bytes = readbytes(dir.file("err"));
    err.assign(bytes.begin(), bytes.end());
    EXPECT_NE(err.find(line), std::string::npos) << err;
    EXPECT_EQ(err.find("not as claimed"), err.rfind("not as claimed")) << err;  // said once
}

// A watcher's Escape, click or close is heard during a pause of the game watched, however long the
// pause plays: the playing is asked now and then while the pause's events play.
TEST(Watching, TheWatcherIsAskedDuringAPause)
{
    const LiveGame* paused = pausedgame();
    ASSERT_NE(paused, nullptr);
    Recording r = paused->recording;
    const auto click = std::find_if(r.input.events.begin(), r.input.events.end(), [&](const LoggedEvent& e) {
        return e.ev.kind == InputEvent::MouseDown && e.frame > 0;
    });
    ASSERT_NE(click, r.input.events.end());
    const std::uint32_t frame = click->frame;
    // The pointer moves 100,000 times during the pause before the click, one a round.
    std::vector<LoggedEvent> moves;
    for (std::uint32_t i = 0; i < 100000; ++i)
        moves.push_back({frame, click->query + 3 * i, {InputEvent::MouseMove, 300 + int(i % 7), 200}});
    const std::uint32_t shift = 3 * 100000;
    for (LoggedEvent& e : r.input.events)
        if (e.frame == frame && e.query >= click->query)
            e.query += shift;
    r.input.events.insert(std::find_if(r.input.events.begin(), r.input.events.end(),
                                       [&](const LoggedEvent& e) { return e.frame == frame; }),
                          moves.begin(), moves.end());

    HeadlessBackend hb(5);
    hb.recording = false;
    Platform pf(hb);
    Game w(pf);
    startup(w);
    int presented = 0;
    w.onpresent = [&](const Game&, const Presented& p) { presented += p.screen == Presented::play; };
    std::uint32_t calls = 0;
    // Watching goes on through the frames before the pause, and stops at the first question after.
    const Replayed out = playrecording(w, r, [&] { return ++calls < frame; });
    EXPECT_TRUE(out.stopped);
    EXPECT_FALSE(out.over);
    EXPECT_EQ(out.problem, "");
    EXPECT_EQ(presented, int(frame));  // the frames before the pause; the one after its click never came
    EXPECT_EQ(hb.pausedcaption, "");   // the pause's caption went with the playing
}

// --- watching, pixel for pixel ---

namespace {
// The real SDL backend (software renderer, SDL's dummy video driver) with scripted input: each
// presentation brings the next line's events, and hashes the field when asked to.
struct ScriptedSdl : SdlBackend {
    ScriptedSdl() : SdlBackend(SdlBackend::Options{false, false}) {}
    std::deque<FrameInput> script;
    std::deque<InputEvent> events;
    std::vector<std::uint64_t>* hashes = nullptr;  // where the next presentation's field goes
    FrameInput held;

    void feed()
    {
        if (script.empty())
            throw ScriptEnded{};
        const FrameInput in = script.front();
        script.pop_front();
        if (in.mx != held.mx || in.my != held.my)
            events.push_back({InputEvent::MouseMove, in.mx, in.my});
        for (int i = 0; i < in.clicks; ++i)
            events.push_back({InputEvent::MouseDown, 1});
        held = in;
    }
    void present() override
    {
        SdlBackend::present();
        if (hashes) {
            std::vector<unsigned char> px;
            readpixels(px);
            std::uint64_t h = 1469598103934665603u;  // FNV-1a
            for (unsigned char c : px)
                h = (h ^ c) * 1099511628211u;
            hashes->push_back(h);
        }
        feed();
    }
    bool pollevent(InputEvent& ev) override
    {
        if (events.empty())
            return false;
        ev = events.front();
        events.pop_front();
        return true;
    }
    void sleepuntil(std::uint32_t) override {}
    void sleepms(int) override {}
};
} // namespace

TEST(Watching, TheFieldWhileWatchingIsTheFieldAsItWasPlayed)
{
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_RENDER_DRIVER", "software", 1);
    TempDir dir;
    ScriptedSdl sdl;
    Platform pf(sdl);
    Game g(pf);
    g.hifile = dir.file("highscores.dat");
    // Two games, each started by a click and left alone (the pointer steering the bomb round and
    // the gains) until the bomb reaches the diamond; the second starts inside the first's last frame.
    sdl.script.push_back({});
    for (int game = 0; game < 2; ++game) {
        FrameInput click;
        click.mx = 500;
        click.my = 400;
        click.clicks = 1;
        sdl.script.push_back(click);
        for (int f = 0; f < 700; ++f) {
            FrameInput p;
            p.mx = 320 + int(150 * std::cos(f / 40.0));
            p.my = 240 + int(100 * std::sin(f / 40.0));
            sdl.script.push_back(p);
        }
    }
    sdl.feed();
    std::vector<std::vector<std::uint64_t>> played(1);
    std::vector<Recording> recordings;
    bool inplay = false;
    g.onpresent = [&](const Game& gg, const Presented& p) {
        if (p.screen == Presented::play) {
            sdl.hashes = &played.back();
            inplay = true;
        } else {
            sdl.hashes = nullptr;
            if (inplay) {
                recordings.push_back(gg.recording);
                played.emplace_back();
            }
            inplay = false;
        }
    };
    try {
        rungame(g);
    } catch (const ScriptEnded&) {
    }
    ASSERT_GE(recordings.size(), 2u);
    const Recording& second = recordings[1];
    ASSERT_NE(second.entry, GameEntry::start);

    // The second game played again on the same window, as R plays it.
    Game w(pf);
    shareimages(w, g);
    std::vector<std::uint64_t> watched;
    sdl.hashes = &watched;
    sdl.script.assign(2000, FrameInput{});
    const Replayed out = playrecording(w, second, [] { return true; });
    EXPECT_TRUE(out.over);
    ASSERT_EQ(watched.size(), played[1].size());
    for (std::size_t f = 0; f < watched.size(); ++f)
        ASSERT_EQ(watched[f], played[1][f]) << "frame " << f + 1 << " of " << watched.size();
}
