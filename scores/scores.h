#pragma once
// The high-score table and its file: loading, saving under the lock shared with other copies of
// the game, the entries that wait for a failed save, and the table drawn as text.
#include <string>
#include <vector>

#include "game/game.h"

// How long a save waits for another copy of the game to finish its own.
inline constexpr int savelockwaitms = 2000;

// Start-up and every name entry: fills the table from the file, or starts a default table.
void loadscores(Game& g);
// The table into the file, under the lock (waiting up to waitms for it). Entries that wait (see
// storescore) are merged into what the file holds by then, as another copy of the game may have
// saved since this one loaded; with none waiting, the whole table in memory is written. Then the
// recordings of the entries saved are kept and those of entries dropped out removed. True when
// no entry waits any more.
bool savescores(Game& g, int waitms = savelockwaitms);
// After the name entry, and at quit when it is still waiting: the game just ended is kept as the
// last game's recording (under the lock, waiting up to waitms for it), after the entry, which
// comes first on a full disk.
void savelastgame(Game& g, int waitms = savelockwaitms);
// A new entry from the name entry: puts it into the table in memory and into the file, merged
// into what the file holds by then; the table in memory becomes what was written. The game just
// recorded, when it is the one entered, is kept with it.
void storescore(Game& g, int score, const std::string& name);
// Each title frame: an entry whose save failed is tried again once a second, without waiting
// for the lock.
void retrypending(Game& g);
// How long the saves at quit wait for the lock, all together: long enough for another copy's save
// stalled in flushing a slow disk (seconds at worst), short enough that a desktop's logout, which
// waits for programs before it ends them, is not held up.
inline constexpr int quitlockwaitms = 5000;
// At quit: the entries whose save failed go into the file, waiting up to quitlockwaitms for the lock.
// False with a line naming each entry not saved (name, score, place) and why.
bool savebeforequit(Game& g, std::string& unsaved);
// Then, where the program runs again in the same place (the browser's page): the entries still
// waiting and their recordings are left to that run (platform::leavefornextrun) with the line
// unsaved said, and true; false where nothing can be left (the desktop) or nothing waits.
bool leavewaiting(Game& g, const std::string& unsaved);
// The entries that wait and their recordings as bytes, and such bytes taken up by a later run:
// the entries go into the table in memory and wait there as if made in this run (the title
// screen saves them within a second). False for bytes that are no such entries, or none.
std::vector<unsigned char> encodewaiting(const Game& g);
bool takewaiting(Game& g, const std::vector<unsigned char>& bytes);
// From loadscores only: the default table, written to the file.
void resetscores(Game& g);
// Puts score and name into the table below every entry with the same score; the last drops out.
void insertscore(Game& g, int score, const std::string& name);
// Title screen: the table as fifteen lines of text.
void drawscores(Game& g, int x, int y, int step, int pad);

// The 106 bytes of the file for the table in memory.
std::vector<unsigned char> encodescores(const Game& g);
