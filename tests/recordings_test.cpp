// Recorded games: taken down through the real loop, written and read back, played again frame for
// frame, kept beside the table, watched from the title screen.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>

#include "fixture.h"
#include "recordings/recordings.h"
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
std::vector<std::string> replay(const Recording& r, Replayed* result = nullptr)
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
    const Replayed out = playrecording(w, r, [] { return true; });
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
        EXPECT_EQ(r.input.events, live.recording.input.events);
        EXPECT_EQ(r.frames, live.frames.size() + 1);  // and the frame the game ended in
        Replayed out;
        const std::vector<std::string> frames = replay(r, &out);
        EXPECT_TRUE(out.over);
        EXPECT_EQ(out.score, live.recording.score);
        EXPECT_EQ(out.frames, r.frames);
        ASSERT_EQ(frames.size(), live.frames.size());
        for (std::size_t f = 0; f < frames.size(); ++f)
            ASSERT_EQ(frames[f], live.frames[f]) << "frame " << f + 1;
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
