#pragma once
// Recorded games: taking one down while it is played, its file, and the recordings kept in the
// folder "replays" beside the high-score file, one for each entry of the table and one for the
// last game.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "game/game.h"

// --- recording (who calls it when) ---

// The title screen, at the click that starts a game, after the reset: the recording begins from
// the state as it stands; titlescore and titlecycle are what the last title frame showed.
void beginrecording(Game& g, int titlescore, int titlecycle);
// The game over, before the screens between games: the recording ends with the score and the
// time; it waits to be kept as the last game (scores' savelastgame, after the name entry).
void endrecording(Game& g);
// The play state of a Game, and a Game set to one.
PlayState takeplaystate(const Game& g);
void setplaystate(Game& g, const PlayState& s);

// --- the file ---

// The file's first eight bytes and the newest format version this game reads and writes.
inline constexpr unsigned char recordingmagic[8] = {0x89, 'M', 'T', 'F', '\r', '\n', 0x1a, '\n'};
inline constexpr int recordingformat = 1;
// The largest file read, and the largest input a file may unpack to.
inline constexpr std::size_t recordingmaxbytes = 16u << 20;
inline constexpr std::size_t recordingmaxinput = 64u << 20;
// Pointer positions beyond this are no pointer (they would make the steps overflow).
inline constexpr int recordingpointerlimit = 1 << 24;
// The file name's ending.
inline constexpr const char* recordingsuffix = ".mtfr";

std::vector<unsigned char> encoderecording(const Recording& r);
// False with a one-line reason for bytes that are no recording this game can play: another
// kind of file, a newer format, a damaged or cut-short file. Every event is read once to check
// it; r keeps them packed (packedinput), as the file holds them.
bool decoderecording(const std::vector<unsigned char>& bytes, Recording& r, std::string& error);
// The recording's events in order, one at a time: unpacked from packedinput for a recording read
// from a file, else those of its input log. The reader refers to r, which must outlive it.
std::unique_ptr<platform::EventReader> inputreader(const Recording& r);
// All of them at once (tests and tools).
std::vector<platform::LoggedEvent> inputevents(const Recording& r);
// A game's identity: 64 lower-case hex digits, the SHA-256 of the game in a canonical form. The
// game is where it starts (where its first frame begins, the random state, the play state, and
// the input state as play reads it: the pointer, the focus, the clicks waiting, the moving keys)
// and its input events, unpacked and packed again in the game's one way. What is not the game is
// left out: when it ended, the version text, the name, the title frame and table, the score and
// frames it claims, and how the file happened to pack and compress the events; so two files of the
// same game have one identity, and any change to its start or its input gives another. For a
// recording made by the game or read by decoderecording; unpacks its events once more, a batch at
// a time (within recordingmaxinput).
std::string gameidentity(const Recording& r);
// The file at path, read and decoded; false with a reason.
bool readrecording(const std::string& path, Recording& r, std::string& error);
// Only the header of the file at path (what the recording claims and where it starts, the
// header's checksum checked), not its input: for listing the recordings kept.
bool readclaims(const std::string& path, Recording& r, std::string& error);

// --- the recordings kept ---

// The folder of recordings for a high-score file: "replays" beside it.
std::string replaysfolder(const std::string& tablefile);
// The name of the last game's recording in that folder.
inline constexpr const char* lastgamefile = "last.mtfr";

// The save of the table, under its lock (target: the table's file, links followed), in this order
// so that a kill at any moment leaves every entry with its recording:
// 1. writerecordings, once the table to write is known (g's): the recordings of the entries that
//    wait (g.hirecordings) and are in it are written; returns the files written. One that cannot
//    be written is lost with a line.
std::vector<std::string> writerecordings(Game& g, const std::string& target);
// 2. the table is written. When that fails: unwriterecordings removes the files just written and,
//    when it failed for lack of room, makeroom removes the game's own expendable files (the last
//    game, temporaries, the folder when that leaves it empty) before the table is tried once more.
void unwriterecordings(const std::vector<std::string>& written);
void makeroom(const std::string& target);
// 3. prunerecordings, after every save that left the file in step with the table (written, or
//    found to need no change): the recordings whose entry is no longer in it are removed (only
//    files of the game's own names; anything else in the folder stays).
void prunerecordings(Game& g, const std::string& target);
// Called after the name entry (or at quit), under the table's lock (target as above): the game
// just ended is written as the last game, over the one before. Lost with a line when it cannot be.
void keeplastgame(Game& g, const std::string& target);

// A recording that could not be kept (the table saved all the same): one line to the player,
// once a game.
void recordinglost(Game& g, const Recording& r, const std::string& error);
// The same for the copy of the game just ended as the last game, to be kept at path: the line
// names that copy (the entry's recording may well be kept).
void lastgamelost(Game& g, const std::string& path, const std::string& error);

// A recording to watch: which place of the table it belongs to (0: the last game) and its file.
struct KeptGame {
    int place = 0;
    std::string path;
    std::string name;
    int score = 0;
};
// The recordings of the table in memory, best place first, then the last game's.
std::vector<KeptGame> keptgames(const Game& g);
