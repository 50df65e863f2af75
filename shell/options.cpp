/*
 * Turns the command line into Options and settles what a run starts with when options and kept
 * settings disagree. parseoptions() checks each value as it reads it, so startwith() and
 * boardwith() can take the options as they are and lay them over the settings, which they leave
 * unchanged. Both rely on marks for an option that was not given: scale 0 and an empty board. The
 * usage, version and help texts are built here too; they are written by hand and do not follow the
 * parser by themselves.
 */
#include "shell/options.h"

#include "platform/datafolder.h"
#include "platform/http.h"

#include <cstdlib>
#include <string_view>

#ifndef MTF_VERSION
// Used when the build defines no version. A build that does must define it as a quoted string,
// since versiontext() appends it to a std::string.
#define MTF_VERSION "unknown"
#endif

// Reads from left to right and stops at the first help, version or bad argument, so "--help
// --bogus" gives Help but "--bogus --help" gives Bad. An option given twice keeps its last value.
// error is set on each Bad return; out may by then hold the options read so far, so it is complete
// only with Run.
OptionsResult parseoptions(int argc, const char* const* argv, Options& out, std::string& error)
{
    out = Options{};
    for (int i = 1; i < argc; ++i) {
        const std::string_view a = argv[i];
        // Options that take a value accept it as the next argument or after '='.
        auto value = [&](std::string_view name, std::string& v) {
            // Gives 1 with v filled, 0 when a is not this option, and -1 when the value is
            // missing. The next argument is taken whatever it looks like: "--scores --mute" names
            // a file "--mute" and does not mute. The ++i moves the outer loop past the value.
            if (a == name) {
                if (i + 1 >= argc) {
                    error = std::string(name) + " needs a value";
                    return -1;
                }
                v = argv[++i];
                return 1;
            }
            // The '=' must come right after the name, so "--scoresx=1" does not match and ends as
            // an unknown option. "--scores=" does match, with an empty value; that is why an empty
            // file name is tested for after the call.
            if (a.size() > name.size() && a.substr(0, name.size()) == name && a[name.size()] == '=') {
                v = std::string(a.substr(name.size() + 1));
                return 1;
            }
            return 0;
        };
        std::string v;
        int r;
        if (a == "--help" || a == "-h")
            return OptionsResult::Help;
        if (a == "--version")
            return OptionsResult::Version;
        if (a == "--fullscreen") {
            out.fullscreen = true;
        } else if (a == "--mute") {
            out.mute = true;
        } else if ((r = value("--scores", v)) != 0) {
            if (r < 0)
                return OptionsResult::Bad;
            if (v.empty()) {
                error = "--scores needs a file name";
                return OptionsResult::Bad;
            }
            out.scores = v;
        } else if ((r = value("--watch", v)) != 0) {
            if (r < 0)
                return OptionsResult::Bad;
            if (v.empty()) {
                error = "--watch needs a file name";
                return OptionsResult::Bad;
            }
            out.watch = v;
        } else if ((r = value("--board", v)) != 0) {
            if (r < 0)
                return OptionsResult::Bad;
            std::string why;
            // "off" is let through before the address test, which it need not pass. The message
            // quotes at most 80 characters of a refused value, so a very long argument does not
            // flood the line.
            if (v != "off" && !platform::httpaddress(v, why)) {
                error = "--board takes a board's address (http://HOST[:PORT][/PATH] or https://...) or off, not '" +
                        v.substr(0, 80) + "': " + why;
                return OptionsResult::Bad;
            }
            // "off" is kept as a word and not turned into an empty string, because boardwith()
            // reads empty as "no option given" and would fall back to the kept board.
            out.board = v;
        } else if ((r = value("--scale", v)) != 0) {
            if (r < 0)
                return OptionsResult::Bad;
            char* end = nullptr;
            const long n = std::strtol(v.c_str(), &end, 10);
            // The test on end refuses trailing text such as "2x", where strtol stops at the x. An
            // empty value leaves end at the closing zero and needs its own test to be told apart
            // from a number. A number too large for long comes back as the largest long and fails
            // n > 8, so the cast to int below only sees 1 to 8.
            if (v.empty() || *end != '\0' || n < 1 || n > 8) {
                error = "--scale takes a whole number from 1 to 8, not '" + v + "'";
                return OptionsResult::Bad;
            }
            out.scale = int(n);
        } else {
            // Bare words end here as well: the program takes no arguments without an option name.
            error = "unknown option '" + std::string(a) + "'";
            return OptionsResult::Bad;
        }
    }
    return OptionsResult::Run;
}

StartWith startwith(const Options& options, const platform::Settings& kept)
{
    StartWith s;
    s.scale = options.scale;
    // The parser accepts no scale below 1, so 0 can only mean that --scale was not given. With
    // --scale 2 the kept window size is left out of the result, and the scale alone decides.
    if (s.scale == 0) {
        s.windoww = kept.windoww;
        s.windowh = kept.windowh;
    }
    // The option can only switch full screen on; with fullscreen kept as on, leaving out
    // --fullscreen still starts in full screen. The sound works the same way: either --mute or a
    // kept "sound off" mutes the start, and no option here undoes the kept one.
    s.fullscreen = options.fullscreen || kept.fullscreen;
    s.mute = options.mute || !kept.sound;
    s.volume = kept.volume;
    return s;
}

// An empty result means no board. Three cases: no option gives the kept address, "off" gives empty
// even when an address is kept, and anything else replaces the kept address.
std::string boardwith(const Options& options, const platform::Settings& kept)
{
    std::string url = options.board.empty() ? kept.board : options.board == "off" ? std::string() : options.board;
    while (url.size() > 8 && url.back() == '/')
        url.pop_back();
    return url;
}

// Also the first line of the help text, and shown after each error about the options. A new option
// needs its place here, in parseoptions() and in helptext().
std::string usageline()
{
    return "usage: mindthefuse [--scores FILE] [--watch FILE] [--board URL|off] [--scale N] [--fullscreen] [--mute] "
           "[--help] [--version]";
}

std::string versiontext() { return std::string("Mind the Fuse! (mindthefuse) ") + MTF_VERSION; }

std::string helptext()
{
    // Neighbouring literals are joined into one before any + is applied; the + signs near "Files:"
    // are needed because the place of the score file comes from a call. The range 1 to 8 for
    // --scale is written out here and must change together with the test in parseoptions().
    return usageline() + "\n"
           "\n"
           "Mind the Fuse!: steer a spinning diamond, keep the bomb's fuse lit with the mouse,\n"
           "and collect the glowing pickups.\n"
           "\n"
           "Options:\n"
           "  --scores FILE  keep the high-score table in FILE (relative to the working directory)\n"
           "                 instead of the data folder's highscores.dat\n"
           "  --watch FILE   play the recorded game in FILE in the window, then exit (Escape or a\n"
           "                 click ends it sooner)\n"
           "  --board URL    send your games to the board of proven scores at URL (http:// or\n"
           "                 https://), from now on: it is kept in settings.txt; --board off\n"
           "                 sends nothing more. What is sent: the recording of each game that\n"
           "                 enters your table and of each daily challenge, which holds its\n"
           "                 three-letter name and score, and nothing else. Without a board the\n"
           "                 game never opens a connection\n"
           "  --scale N      open the window at N times 640x480 (N from 1 to 8; by default the\n"
           "                 game picks a size that suits the screen)\n"
           "  --fullscreen   start in full screen\n"
           "  --mute         start with the sound off\n"
           "  --help         show this help and exit\n"
           "  --version      show the version and exit\n"
           "\n"
           "Keys:\n"
           "  left click           start a game (title screen); go on after a pause\n"
           "  H, F1                how to play (title screen); any key or a click comes back\n"
           "  W A S D, arrows      steer the diamond\n"
           "  mouse                pull the bomb and the pickups; near the bomb, relight its fuse\n"
           "  P                    pause play; P or a click goes on\n"
           "  A-Z, 0-9, signs      type a name for the high-score table; Enter stores it\n"
           "  R                    watch the recorded games, best first (title screen)\n"
           "  C                    today's challenge from the board: the next game begins from\n"
           "                       the day's start, the same for everybody (title screen;\n"
           "                       with --board); C again: an ordinary game\n"
           "  Up, Down, 1-9, 0     while watching: the game before or after, or that place\n"
           "  Escape, left click   while watching: back to the title screen\n"
           "  M                    sound on or off, to the same volume (title screen, play,\n"
           "                       watching)\n"
           "  -, =, +              volume down (-) or up (= or +) in steps of 10 %, 0 to 100 %\n"
           "                       (title screen, play; in the name entry they are characters)\n"
           "  F11, Alt+Enter       full screen on or off\n"
           "  Escape               quit from the title screen, play or a pause (a waiting high\n"
           "                       score is saved first); in the name entry it quits too and the\n"
           "                       name being typed is dropped; while watching: see above\n"
           "\n"
           "Gamepad (plugged in before or during play; the first that moves plays):\n"
           "  left stick, d-pad    steer the diamond (eight directions)\n"
           "  right stick          move the pointer, faster the more it tilts (a faint ring shows it)\n"
           "  A                    start a game; go on after a pause; store the name\n"
           "  Start                pause play, and go on\n"
           "  Y                    watch the recorded games (title screen)\n"
           "  Back                 quit: press it twice (the first asks); while watching: back\n"
           "  Up, Down             in the name entry: choose the character at the cursor\n"
           "  Left, Right          in the name entry: move the cursor\n"
           "  B                    in the name entry: rub out the character before the cursor\n"
           "\n"
           "Touch screen:\n"
           "  left thumb           a stick where it lands: steer the diamond\n"
           "  right thumb          drag the pointer, as on a touchpad\n"
           "  tap                  a click\n"
           "\n"
           "Files:\n" +
           platform::scorefileplace() +
           ": the high-score table (the data\n"
           "  folder is made at the first start; a highscores.dat in the working directory is\n"
           "  copied there once when it has none).\n"
           "  replays/ beside the table (or beside the --scores file): a recording of the game of\n"
           "  every entry, named after the time it ended and its score, and last.mtfr, the last\n"
           "  game. Each can be watched with --watch and checked with mindthefuse-replay --verify.\n"
           "  The game removes only files it wrote there (listed in kept.index); anything else stays.\n"
           "  outbox/ beside replays/ (with --board): the games waiting to be sent, named like\n"
           "  the recordings (a daily challenge's with -challenge- and its token); each stays\n"
           "  until the board has taken or refused it, at most 100 (the oldest goes first).\n"
           "  settings.txt beside the table (or beside the --scores file): the window's size, full\n"
           "  screen, the sound switch and the volume, as you left them, the board (--board) and\n"
           "  the name you last entered (a daily challenge's game that makes no entry is sent with\n"
           "  it); one setting a line (window 1280x960, fullscreen on, sound off, volume 60, board\n"
           "  https://board.example.org, name ABC). A line the game cannot read\n"
           "  is ignored with a message. --scale, --fullscreen and --mute win for the run they\n"
           "  are given to, and are not kept.\n";
}
