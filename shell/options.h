#pragma once
// The game's command line: what the player asked for, parsed before anything opens.
#include <string>

#include "platform/settings.h"

struct Options {
    std::string scores;      // --scores FILE: the high-score file to use instead of the data folder's
    std::string watch;       // --watch FILE: play the recorded game in FILE, then exit
    int scale = 0;           // --scale N (1..8): start the window at N × 640 × 480; 0 picks by screen size
    bool fullscreen = false; // --fullscreen: start in desktop full screen
    bool mute = false;       // --mute: start with the sound off
    std::string board;       // --board URL: send the games to that board from now on ("off": to none); empty: as before
};

enum class OptionsResult {
    Run,      // options parsed; start the game
    Help,     // --help: print helptext() on stdout, exit 0
    Version,  // --version: print versiontext() on stdout, exit 0
    Bad,      // print usageline() and the reason on stderr, exit 2
};

// Called by main before start-up. On Bad, error says what was wrong.
OptionsResult parseoptions(int argc, const char* const* argv, Options& out, std::string& error);

// The one-line usage shown for a bad command line.
std::string usageline();
// The full --help text: usage, options, keys and files.
std::string helptext();
// The --version text: name and version.
std::string versiontext();

// How a run starts: the settings kept from earlier runs, the options on the command line over
// them for this run.
struct StartWith {
    int scale = 0;                 // the window at scale × 640 × 480; 0: window w × h, or by the screen
    int windoww = 0, windowh = 0;  // the window's size kept (0: none)
    bool fullscreen = false;
    bool mute = false;
    int volume = 50;               // per cent
    bool operator==(const StartWith&) const = default;
};
StartWith startwith(const Options& options, const platform::Settings& kept);
// The board the games go to: --board's address (without a / at its end), none for --board off,
// else the one kept.
std::string boardwith(const Options& options, const platform::Settings& kept);
