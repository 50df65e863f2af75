#pragma once
// The sound effects the game asks the platform for, by name: each is the built-in file
// "<name>.wav" that tools/makesound makes. Sound follows the rules and never changes them.
#include <string_view>

namespace sound {

// A pickup collected, by its kind (level 0..4): a soft tick for green, then chimes rising with
// the worth.
inline constexpr std::string_view gain[5] = {"gain0", "gain1", "gain2", "gain3", "gain4"};
// The pointer relit a fuse that had burnt at least a second's worth (relightframes frames at
// the stage's burn rate).
inline constexpr std::string_view fizz = "fizz";
inline constexpr int relightframes = 60;
// The start of each enlarged pulse of the bomb near the end of the fuse, rising in pitch.
inline constexpr std::string_view warn[6] = {"warn1", "warn2", "warn3", "warn4", "warn5", "warn6"};
// The game over, by fuse-out or by contact.
inline constexpr std::string_view explode = "explode";
// The title screen's click that starts a game.
inline constexpr std::string_view start = "start";
// The name entry: a character accepted, and Enter.
inline constexpr std::string_view key = "key";
inline constexpr std::string_view confirm = "confirm";

// Every effect, for the checks that each has its file.
inline constexpr std::string_view all[] = {gain[0], gain[1], gain[2], gain[3], gain[4], fizz,    warn[0],
                                           warn[1], warn[2], warn[3], warn[4], warn[5], explode, start,
                                           key,     confirm};

} // namespace sound
