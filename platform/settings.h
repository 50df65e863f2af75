#pragma once
// The player's settings between runs: a small text file beside the high-score table
// ("settings.txt"), one setting a line, "name value":
//
//   window 1280x960
//   fullscreen off
//   sound on
//   volume 50
//   board https://board.example.org
//   name ABC
//
// Blank lines and lines starting with '#' are comments. A line the game cannot read (a value out
// of range, a name it does not know) is ignored with one message; a line of a name it does not
// know is written back as it was, so a setting of another version of the game survives.
//
// One more setting is one field below and one line in the table of names in settings.cpp; a
// setting the player gives on the command line for good (not only for a run) is set in
// Game::settings by the program body, and written with the others.
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The settings file's name beside the table.
inline constexpr const char* settingsfilename = "settings.txt";

struct Settings {
    // The window's size out of full screen, in the desktop's units (0 × 0: none kept).
    int windoww = 0, windowh = 0;
    bool fullscreen = false;
    bool sound = true;  // false: the sound switched off (M)
    int volume = 50;    // per cent, 0..100
    std::string board;  // the board the games are sent to (--board URL); empty: none, nothing is sent
    std::string name;   // the name last entered, for games of the daily challenge that make no entry
    bool operator==(const Settings&) const = default;
};

// What a settings file holds: the values it gives (the defaults for those it does not), and its
// lines of names the game does not know, kept to be written back.
struct SettingsFile {
    Settings values;
    std::vector<std::string> otherlines;
};

// The file's text read: every line it cannot take adds one message ("line 3: ...").
SettingsFile parsesettings(std::string_view text, std::vector<std::string>& problems);
// The text of a file that holds these settings (a value at its default is written too; a window
// size of 0 × 0 is not) and then the other lines.
std::string formatsettings(const SettingsFile& file);

enum class SettingsRead {
    Read,     // the file's settings (and a message for each line it could not take)
    Missing,  // no file: the defaults
    Refused,  // the file cannot be read (error says why): the defaults, and the file is never written
};
SettingsRead readsettings(const std::string& path, SettingsFile& out, std::vector<std::string>& problems,
                          std::string& error);
// Writes the file whole or not at all (as the table is written), under a lock of its own beside it
// ("settings.txt.lock"). False with a reason.
bool writesettings(const std::string& path, const SettingsFile& file, std::string& error);

} // namespace platform
