#pragma once
// The whole state of one run of the game, as plain data. Start-up gives every field its
// start value; a test builds a fresh Game and sets what it needs.
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "game/board.h"
#include "game/gain.h"
#include "game/recording.h"
#include "platform/list.h"
#include "platform/platform.h"
#include "platform/settings.h"

// Which screen presented a frame, with the state a trace of it needs.
struct Presented {
    // The screens, by the letter a replay's trace writes for them.
    static constexpr char title = 'T';
    static constexpr char nameentry = 'N';
    static constexpr char play = 'P';
    static constexpr char paused = 'Z';  // play paused: nothing presented
    static constexpr char howtoplay = 'H';  // the how-to-play page

    char screen = play;
    int cyclecol = 0;             // title: the legend colour
    std::string_view name;        // name entry: the name being edited
    int cursor = 0;               // name entry: 1..3
};

struct Game {
    explicit Game(platform::Platform& p) : pf(p) {}
    Game(const Game&) = delete;
    Game& operator=(const Game&) = delete;

    platform::Platform& pf;

    // --- play state (start values; the game reset sets most of them again) ---
    int score = 0;
    int fuse = 0;
    int stage = 0;      // 0..120
    int stagetick = 0;  // 0..750
    float gamespeed = 1.89f;
    float playerx = 0, playery = 0, playerang = 0;
    float bombx = 100, bomby = 100;
    int followx = 0, followy = 0;
    int orbitx = 0, orbity = 0;
    float orbitang = 0;
    float orbitrad = 120;
    int orbitgrow = 0;
    int gaincount = 0;
    platform::List<gain> gainlist;

    // --- images, loaded once at start-up ---
    platform::Image* backimg = nullptr;
    platform::Image* bombimg = nullptr;
    platform::Image* collectorimg = nullptr;
    platform::Image* shineimg = nullptr;
    platform::Image* glowimg = nullptr;
    platform::Image* goodimg = nullptr;
    platform::Image* badimg = nullptr;
    platform::Image* equalimg = nullptr;

    // --- frame clock ---
    int framerate = 100;
    int framems = 10;
    double framestart = 0;

    // --- high-score table ---
    static constexpr int hicount = 15;
    std::array<int, hicount> hiscores{};
    std::array<std::string, hicount> hinames{};
    std::string hifile;     // the table's file; empty: none, the table is kept in memory only
    bool hiwarned = false;  // a failure to read or write the file has been reported
    // The file against the table in memory. Behind: a save failed, so loads keep the table in
    // memory and the next save tries again. LeftAlone: the file could not be read, or was damaged
    // and could not be set aside, so it is neither read nor written again while the program runs.
    enum class HiFile { InStep, Behind, LeftAlone };
    HiFile hifilestate = HiFile::InStep;
    // Entries made since the last save that reached the file (a save failed): the next save
    // merges them into what the file holds.
    std::vector<std::pair<int, std::string>> hipending;
    std::string hierror;    // why the last save failed
    int hiretrytick = 0;    // title frames since the entries that wait were last tried

    // The sound switch's key (M) was down at the last look: a press switches once.
    bool soundkeyheld = false;
    // The title screen's keys for the how-to-play page (H, F1): one was down at the last look.
    bool helpkeyheld = false;
    // The title screen's key for the daily challenge (C) was down at the last look.
    bool challengekeyheld = false;
    // A pad's Back asked whether to quit (at backaskedms, the millisecond counter): a second press
    // soon after quits.
    bool backasked = false;
    std::int32_t backaskedms = 0;

    // --- the player's settings, kept between runs ---
    // Their file beside the table; empty: kept in memory only (no data folder, or it could not be read).
    std::string settingsfile;
    // What the file is to hold: what it held, with what the player changed since (M, the volume,
    // the window's size and full screen). Options on the command line change only this run.
    platform::SettingsFile settings;
    // What the file holds (or what a write that failed tried to write).
    platform::Settings settingswritten;
    // The window and the sound as last looked at (start-up looks first): a change since is the player's.
    platform::WindowState windowseen;
    bool mutedseen = false;
    int volumeseen = 50;
    int settingsquiet = 0;               // title frames since the settings last changed
    bool settingswarned = false;         // a write that failed has been told

    // --- recorded games ---
    // The game being recorded, from the title screen's click to the game over; after it, until
    // the next click, the game just ended.
    Recording recording;
    // The game just ended is not yet kept as the last game (it is after the name entry, or at quit).
    bool lastgamewaiting = false;
    // A recording of the game just ended was lost, and the player told so (once a game).
    bool recordinglost = false;
    // Where the next game's first frame begins: where the last game ended.
    GameEntry nextentry = GameEntry::start;
    // Recordings of entries made since the last save that reached the file: they are kept with them.
    std::vector<Recording> hirecordings;
    // This Game plays a recording (watching or verifying): its game over ends the playing.
    bool playback = false;
    // The title screen's key for watching (R) was down at the last look.
    bool watchkeyheld = false;
    // What R on the title screen runs: plays the recorded games in the window. The program body
    // fills it in (playing needs the play steps, which sit above the screens); null: no watching.
    void (*watchgames)(Game&) = nullptr;

    // --- the board of proven scores the games are sent to (recordings/sending.h) ---
    BoardLink board;

    // Called just before each presentation (replays and tests trace the game through it).
    std::function<void(const Game&, const Presented&)> onpresent;
};

static_assert(Game::hicount == std::tuple_size_v<decltype(Recording::tablescores)>);

// Thrown by the game over of a Game that plays a recording: the playing ends there.
struct GameOver {};

// Called by the screens' loops right before they present a frame.
inline void notepresent(const Game& g, const Presented& p)
{
    if (g.onpresent)
        g.onpresent(g, p);
}
