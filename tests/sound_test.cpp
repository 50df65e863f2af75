// The sound effects: which effect the game asks for at which point of the rules (recorded by the
// headless platform), the sound switch, and the built-in WAV files themselves.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "actors/actors.h"
#include "fixture.h"
#include "platform/builtin.h"
#include "scores/scores.h"
#include "shell/artwork.h"
#include "game/sounds.h"

using namespace platform;

namespace {
using Sounds = std::vector<HeadlessBackend::Sound>;

std::vector<std::string> names(const Sounds& s)
{
    std::vector<std::string> out;
    for (const auto& x : s)
        out.push_back(x.name);
    return out;
}

gain& addgain(Game& g, int level, float x, float y)
{
    gain& G = g.gainlist.add();
    G.level = level;
    G.x = x;
    G.y = y;
    ++g.gaincount;
    return G;
}

// A play state where nothing ends the game by itself: the collector far from the bomb.
void quietfield(Game& g)
{
    g.bombx = g.bomby = 100;
    g.playerx = 600;
    g.playery = 440;
}

const HeadlessBackend::Draw* lastdraw(const std::vector<HeadlessBackend::Draw>& drawn, const std::string& what)
{
    for (auto it = drawn.rbegin(); it != drawn.rend(); ++it)
        if (it->what == what)
            return &*it;
    return nullptr;
}
} // namespace

using SoundRules = GameFixture;

// ---------------------------------------------------------------- pickups

TEST_F(SoundRules, EachKindCollectedAsksForItsOwnEffectOncePerFrame)
{
    struct Case {
        std::vector<int> levels;  // gains under the collector, collected in one frame
        std::vector<std::string> want;
    } cases[] = {
        {{0}, {"gain0"}},
        {{1}, {"gain1"}},
        {{2}, {"gain2"}},
        {{3}, {"gain3"}},
        {{4}, {"gain4"}},
        {{2, 2, 2}, {"gain2"}},               // one voice per kind per frame
        {{4, 0, 4, 1}, {"gain4", "gain0", "gain1"}},
    };
    for (const Case& c : cases) {
        HeadlessBackend b2{1000};
        Platform p2{b2};
        Game g2{p2};
        g2.hifile = dir.file("highscores.dat");
        startup(g2);
        FrameInput far;  // the pointer too far for the gains to drift
        far.mx = far.my = 2000;
        b2.feed(far);
        for (std::size_t i = 0; i < c.levels.size(); ++i)
            addgain(g2, c.levels[i], g2.playerx + float(i), g2.playery);
        gain::update(g2);
        EXPECT_EQ(names(b2.sounds), c.want);
        for (const auto& s : b2.sounds)
            EXPECT_EQ(s.frame, 0);
        // The next frame may sound again; a fading gain does not.
        p2.flip();
        addgain(g2, c.levels[0], g2.playerx, g2.playery);
        gain::update(g2);
        EXPECT_EQ(b2.sounds.size(), c.want.size() + 1);
        EXPECT_EQ(b2.sounds.back(), (HeadlessBackend::Sound{1, c.want[0]}));
    }
}

// ---------------------------------------------------------------- relight

TEST_F(SoundRules, RelightFizzesOnlyAfterASecondsWorthOfFuse)
{
    struct Case {
        int stage;
        int frames;  // frames of burning from a fresh fuse, the last one with the pointer on the bomb
        bool fizz;
    } cases[] = {
        {0, 60, true},   // fuse 60: a second at 1 a frame
        {0, 59, false},
        {0, 10, false},
        {4, 60, true},   // 2 a frame: fuse 120
        {4, 59, false},  // fuse 118: 59 frames' worth
        {120, 60, true},
        {120, 10, false},
    };
    for (const Case& c : cases) {
        HeadlessBackend b2{1000};
        Platform p2{b2};
        Game g2{p2};
        g2.hifile = dir.file("highscores.dat");
        startup(g2);
        quietfield(g2);
        g2.stage = c.stage;
        FrameInput far;
        far.mx = 620;
        far.my = 20;
        b2.feed(far);
        for (int i = 1; i < c.frames; ++i)
            updatebomb(g2);
        FrameInput near;
        near.mx = int(g2.bombx);
        near.my = int(g2.bomby);
        b2.feed(near);
        updatebomb(g2);
        EXPECT_EQ(g2.fuse, 1);
        EXPECT_EQ(names(b2.sounds), c.fizz ? std::vector<std::string>{"fizz"} : std::vector<std::string>{})
            << "stage " << c.stage << ", " << c.frames << " frames";
    }
}

TEST_F(SoundRules, PointerHeldOnTheBombFizzesNoMore)
{
    quietfield(g);
    g.fuse = 500;
    for (int i = 0; i < 120; ++i) {
        input(int(g.bombx), int(g.bomby));
        updatebomb(g);
        pf.flip();
    }
    EXPECT_EQ(hb.sounds, (Sounds{{0, "fizz"}}));
}

// ---------------------------------------------------------------- warning ticks

TEST_F(SoundRules, WarningTicksStartEachEnlargedPulseRisingToTheEnd)
{
    struct Case {
        int stage;
        int fusefrom;
        std::vector<std::pair<int, std::string>> ticks;  // fuse value at the tick, effect
    } cases[] = {
        {0, 3000, {{3080, "warn1"}, {3120, "warn2"}, {3160, "warn3"}, {3200, "warn4"}, {3240, "warn5"}, {3280, "warn6"}}},
        // 31 a frame: 3031, 3062, 3093, 3124, 3155, 3186, 3217, 3248, 3279, 3310 (a phase may be missed)
        {120, 3000, {{3093, "warn1"}, {3124, "warn2"}, {3217, "warn4"}, {3248, "warn5"}}},
        // 3 a frame from 3001: 3082 is the first of the first enlarged phase
        {8, 3001, {{3082, "warn1"}, {3121, "warn2"}, {3160, "warn3"}, {3202, "warn4"}, {3241, "warn5"}, {3280, "warn6"}}},
    };
    for (const Case& c : cases) {
        HeadlessBackend b2{1000};
        Platform p2{b2};
        Game g2{p2};
        g2.hifile = dir.file("highscores.dat");
        startup(g2);
        quietfield(g2);
        g2.stage = c.stage;
        g2.fuse = c.fusefrom;
        FrameInput far;
        far.mx = 620;
        far.my = 20;
        b2.feed(far);
        std::vector<std::pair<int, std::string>> got;
        const int burn = 1 + c.stage / 4;
        bool enlargedbefore = false;
        while (g2.fuse + burn < 3315) {
            const std::size_t before = b2.sounds.size();
            b2.drawn.clear();
            updatebomb(g2);
            const bool enlarged = lastdraw(b2.drawn, "bomb.png")->st.sx == 1.4f;
            if (b2.sounds.size() > before) {
                ASSERT_EQ(b2.sounds.size(), before + 1);
                got.emplace_back(g2.fuse, b2.sounds.back().name);
                EXPECT_TRUE(enlarged) << "a tick with the bomb drawn at its size, fuse " << g2.fuse;
            } else if (c.stage == 0) {
                EXPECT_FALSE(enlarged && !enlargedbefore) << "an enlarged pulse began silently, fuse " << g2.fuse;
            }
            enlargedbefore = enlarged;
        }
        EXPECT_EQ(got, c.ticks) << "stage " << c.stage;
    }
}

// ---------------------------------------------------------------- game over

TEST_F(SoundRules, ExplosionComesInTheGameOverFrameByFuseOrByContact)
{
    for (const bool byfuse : {true, false}) {
        HeadlessBackend b2{1000};
        Platform p2{b2};
        Game g2{p2};
        g2.hifile = dir.file("highscores.dat");
        startup(g2);
        if (byfuse) {
            quietfield(g2);
            g2.fuse = 3314;
        } else {
            g2.bombx = g2.bomby = 300;
            g2.playerx = 330;
            g2.playery = 300;
        }
        std::vector<FrameInput> script(4);  // the first line is this play frame's
        for (auto& l : script) {
            l.mx = 620;
            l.my = 20;
        }
        script[3].clicks = 1;
        b2.setscript(script);
        // Two play frames before: the explosion belongs to the third, the one in which the game ends.
        p2.flip();
        p2.flip();
        b2.sounds.clear();
        updatebomb(g2);
        EXPECT_EQ(g2.fuse, 0) << "the game was reset";
        ASSERT_GE(b2.sounds.size(), 1u);
        EXPECT_EQ(b2.sounds.front(), (HeadlessBackend::Sound{2, "explode"})) << (byfuse ? "fuse" : "contact");
        // Then the title screen's click: the start sound, in the same frame as the reset.
        EXPECT_EQ(b2.sounds.size(), 2u);
        EXPECT_EQ(b2.sounds.back().name, "start");
        EXPECT_EQ(b2.sounds.back().frame, b2.presentations);
    }
}

// ---------------------------------------------------------------- screens

TEST_F(SoundRules, NameEntryClicksForEachAcceptedCharacterAndConfirmsOnEnter)
{
    g.score = 500;
    std::vector<FrameInput> script(8);
    script[1].typed = {'a', ' ', 'm', 0xE9, '7', 'q', 13};  // space and é are not allowed
    script[1].keys = {KEY_M};                                // the key that types the m
    hb.setscript(script);
    {
        std::vector<unsigned char> b{15};
        for (int i = 0; i < 15; ++i) {
            const int s = i == 14 ? 0 : 8000 - 500 * i;
            for (int k = 0; k < 4; ++k)
                b.push_back(static_cast<unsigned char>(s >> (8 * k)));
            b.insert(b.end(), {'-', '-', '-'});
        }
        writebytes(g.hifile, b);
    }
    enterscore(g, 500);
    EXPECT_EQ(g.hinames[14], "QM7");
    // One character a frame from the second frame on: a, (space), m, (é), 7, q, Enter.
    EXPECT_EQ(hb.sounds, (Sounds{{1, "key"}, {3, "key"}, {5, "key"}, {6, "key"}, {7, "confirm"}}));
    EXPECT_FALSE(pf.muted()) << "M in a name is a letter, not the sound switch";
}

TEST_F(SoundRules, SoundSwitchOnTheTitleAndInPlayNotSeenByTheRules)
{
    // Title: M pressed in frame 1, released in 2, pressed again in 3, then held; a click in 6.
    std::vector<FrameInput> script(7);
    script[1].keys = {KEY_M};
    script[3].keys = {KEY_M};
    script[4].keys = {KEY_M};
    script[5].keys = {KEY_M};
    script[6].clicks = 1;
    std::vector<bool> mutedat;
    hb.onpresent = [&] { mutedat.push_back(pf.muted()); };
    hb.setscript(script);
    titlescreen(g);
    EXPECT_EQ(mutedat, (std::vector<bool>{false, true, true, false, false, false}));
    EXPECT_EQ(names(hb.sounds), std::vector<std::string>{"start"});

    // Muted: nothing reaches the backend. The same play frames with and without M held give
    // the same state.
    const int stops = hb.soundstops;  // the title's switching off stopped its sounds once
    EXPECT_EQ(stops, 1);
    pf.setmute(true);
    EXPECT_EQ(hb.soundstops, stops + 1) << "switching off stops what sounds";
    hb.sounds.clear();
    addgain(g, 3, g.playerx, g.playery);
    gain::update(g);
    EXPECT_TRUE(hb.sounds.empty());
    pf.setmute(false);
    EXPECT_EQ(hb.soundstops, stops + 1);

    int volume = 0;
    auto play = [&](bool withm) {
        HeadlessBackend b2{1000};
        Platform p2{b2};
        Game g2{p2};
        g2.hifile = dir.file("highscores.dat");
        startup(g2);
        std::vector<FrameInput> frames(40);
        for (std::size_t i = 0; i < frames.size(); ++i) {
            frames[i].mx = 100 + int(i) * 5;
            frames[i].my = 200;
            frames[i].keys = {KEY_D};
            if (withm && i % 3 == 0)
                frames[i].keys.insert(KEY_M);
            if (withm && i % 5 == 0)
                frames[i].typed = {'-'};  // and the volume
        }
        b2.setscript(frames);
        for (int i = 0; i < 39; ++i)
            playframe(g2);
        volume = b2.volume;
        return std::vector<float>{g2.playerx, g2.playery, g2.bombx, g2.bomby, float(g2.fuse), float(g2.score),
                                  float(g2.followx), float(g2.orbitx), float(g2.gaincount), float(p2.rnd(0, 1 << 30))};
    };
    const std::vector<float> plain = play(false);
    EXPECT_EQ(volume, 50);
    EXPECT_EQ(play(true), plain);
    EXPECT_EQ(volume, 0) << "the volume keys work in play";
}

TEST_F(SoundRules, VolumeStepsWithMinusAndPlusShownForASecond)
{
    struct Case {
        int from;           // the volume at start (from the settings)
        bool muted;
        std::string typed;  // on the title screen, in one frame
        int volume;
        const char* caption;
    } cases[] = {
        {50, false, "-", 40, "Volume 40 %"},
        {50, false, "--", 30, "Volume 30 %"},
        {50, false, "+", 60, "Volume 60 %"},
        {50, false, "=", 60, "Volume 60 %"},
        {50, false, "-+x", 50, "Volume 50 %"},  // other characters do nothing
        {50, false, "------------", 0, "Volume 0 %"},
        {50, false, "+++++++", 100, "Volume 100 %"},
        {55, false, "-", 50, "Volume 50 %"},  // between steps: to the next one
        {55, false, "+", 60, "Volume 60 %"},
        {50, true, "+", 60, "Volume 60 %"},  // switches the sound on
        {50, false, "x", 50, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + " then " + c.typed);
        HeadlessBackend b2{1000};
        Platform p2{b2};
        Game g2{p2};
        g2.hifile = dir.file("highscores.dat");
        p2.setvolume(c.from);
        p2.setmute(c.muted);
        startup(g2);
        std::vector<FrameInput> script(70);
        for (char ch : c.typed)
            script[1].typed.push_back(ch);
        script[69].clicks = 1;
        std::vector<std::string> flashes;
        b2.onpresent = [&] { flashes.push_back(b2.flash); };
        b2.setscript(script);
        titlescreen(g2);
        EXPECT_EQ(p2.volume(), c.volume);
        EXPECT_EQ(b2.volume, c.volume) << "the backend plays at it";
        EXPECT_EQ(p2.muted(), c.muted && c.caption[0] == '\0');
        ASSERT_GE(flashes.size(), 68u);
        EXPECT_EQ(flashes[0], "");
        EXPECT_EQ(flashes[1], c.caption) << "in the frame the keys came in";
        EXPECT_EQ(flashes[60], c.caption) << "for a second";
        EXPECT_EQ(flashes[61], "");
    }
}

TEST_F(SoundRules, MSwitchesTheSoundBackToTheSameVolumeAndMinusIsALetterOfAName)
{
    pf.setvolume(70);
    std::vector<FrameInput> script(8);
    script[1].keys = {KEY_M};
    script[3].keys = {KEY_M};
    script[7].clicks = 1;
    std::vector<std::string> flashes;
    hb.onpresent = [&] { flashes.push_back(hb.flash); };
    hb.setscript(script);
    titlescreen(g);
    EXPECT_EQ(flashes[1], "Sound off");
    EXPECT_EQ(flashes[3], "Volume 70 %");
    EXPECT_FALSE(pf.muted());
    EXPECT_EQ(hb.volume, 70);

    // In the name entry "-", "=" and "+" are characters.
    g.score = 9000;
    FrameInput typed;
    typed.typed = {'-', '+', '=', 13};
    hb.setscript({FrameInput{}, typed, FrameInput{}, FrameInput{}, FrameInput{}, FrameInput{}});
    try {
        titlescreen(g);
    } catch (const ScriptEnded&) {
    }
    EXPECT_EQ(g.hinames[0], "-+=");
    EXPECT_EQ(pf.volume(), 70);
}

// ---------------------------------------------------------------- the files

TEST_F(SoundRules, EveryEffectHasItsBuiltInFileOfferedAtStartUp)
{
    for (std::string_view name : sound::all) {
        EXPECT_NE(findbuiltin(std::string(name) + ".wav"), nullptr) << name;
        EXPECT_NE(std::find(hb.soundfiles.begin(), hb.soundfiles.end(), std::string(name) + ".wav"), hb.soundfiles.end())
            << name;
    }
    EXPECT_EQ(hb.soundfiles.size(), std::size(sound::all));
}

namespace {
struct Wav {
    int format = 0, channels = 0, rate = 0, bits = 0;
    std::vector<std::int16_t> samples;
};

bool parsewav(const BuiltinFile& f, Wav& w)
{
    auto u16 = [&](std::size_t at) { return unsigned(f.data[at]) | unsigned(f.data[at + 1]) << 8; };
    auto u32 = [&](std::size_t at) { return u16(at) | u16(at + 2) << 16; };
    if (f.size < 44 || std::memcmp(f.data, "RIFF", 4) || std::memcmp(f.data + 8, "WAVEfmt ", 8) ||
        std::memcmp(f.data + 36, "data", 4) || u32(40) + 44 != f.size)
        return false;
    w.format = int(u16(20));
    w.channels = int(u16(22));
    w.rate = int(u32(24));
    w.bits = int(u16(34));
    for (std::size_t at = 44; at + 1 < f.size; at += 2)
        w.samples.push_back(std::int16_t(std::uint16_t(u16(at))));
    return true;
}

// The loudest 50 ms of a sound, as RMS in dB below full scale: how loud it strikes the ear.
double loudness(const std::vector<std::int16_t>& x)
{
    const std::size_t win = 2400;
    double sum = 0, best = 0;
    for (std::size_t i = 0; i < x.size(); ++i) {
        sum += double(x[i]) * x[i];
        if (i >= win)
            sum -= double(x[i - win]) * x[i - win];
        best = std::max(best, sum);
    }
    return 10 * std::log10(best / double(win) / (32768.0 * 32768.0));
}
} // namespace

TEST(SoundFiles, MonoFortyEightKilohertzPeakMinus3dBShortSmoothAndBalanced)
{
    registerartwork();
    const int peak = int(std::lround(32767 * std::pow(10.0, -3.0 / 20)));  // -3 dBFS
    double loudest = -1000, quietest = 1000;
    for (std::string_view name : sound::all) {
        SCOPED_TRACE(std::string(name));
        const BuiltinFile* f = findbuiltin(std::string(name) + ".wav");
        ASSERT_NE(f, nullptr);
        Wav w;
        ASSERT_TRUE(parsewav(*f, w));
        EXPECT_EQ(w.format, 1);
        EXPECT_EQ(w.channels, 1);
        EXPECT_EQ(w.rate, 48000);
        EXPECT_EQ(w.bits, 16);
        int top = 0;
        for (std::int16_t v : w.samples)
            top = std::max(top, std::abs(int(v)));
        EXPECT_NEAR(top, peak, 1);
        const double seconds = double(w.samples.size()) / 48000;
        EXPECT_LE(seconds, name == sound::explode ? 1.2 : 0.3);
        EXPECT_GE(seconds, name == sound::explode ? 0.5 : 0.05);
        // No click: silence at both ends, left and reached smoothly (under a tenth of the peak in
        // the first quarter millisecond, under a hundredth in the last millisecond).
        EXPECT_EQ(w.samples.front(), 0);
        EXPECT_EQ(w.samples.back(), 0);
        for (std::size_t i = 0; i < 48; ++i) {
            if (i < 12) {
                EXPECT_LT(std::abs(int(w.samples[i])), peak / 10) << "start, sample " << i;
            }
            EXPECT_LT(std::abs(int(w.samples[w.samples.size() - 1 - i])), peak / 100) << "end, sample -" << i;
        }
        if (name != sound::explode) {
            loudest = std::max(loudest, loudness(w.samples));
            quietest = std::min(quietest, loudness(w.samples));
        }
    }
    EXPECT_LE(loudest - quietest, 6.0) << "loudest " << loudest << " dB, quietest " << quietest << " dB";
}
