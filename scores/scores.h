#pragma once
// The high-score table and its file, the name entry, the title screen and the game reset.
#include <string_view>
#include <vector>

#include "shell/game.h"

// Start-up and every name entry: fills the table from the file, or starts a default table.
void loadscores(Game& g);
// Writes the whole table in memory to the file.
void savescores(Game& g);
// A new entry from the name entry: puts it into the table in memory and into the file, merged
// into what the file holds by then; the table in memory becomes what was written.
void storescore(Game& g, int score, const std::string& name);
// Each title frame: an entry whose save failed is tried again once a second, without waiting
// for the lock.
void retrypending(Game& g);
// At quit: the entries whose save failed go into the file, waiting a few seconds for the lock.
// False with a line naming each entry not saved (name, score, place) and why.
bool savebeforequit(Game& g, std::string& unsaved);
// From loadscores only: the default table, written to the file.
void resetscores(Game& g);
// Title screen: the table as fifteen lines of text.
void drawscores(Game& g, int x, int y, int step, int pad);

// The 106 bytes of the file for the table in memory.
std::vector<unsigned char> encodescores(const Game& g);

// Title screen, first: asks for a name when the score earns a place, and stores it.
void enterscore(Game& g, int score);
// Draws a text centred horizontally on x, its top at y.
void drawcentred(Game& g, std::string_view text, int x, int y);
// The characters a name may hold.
inline constexpr std::string_view namecharacters =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789!@#$%^&*()-=_+[]{};':,.<>/?|~\"\\`";
// Puts score and name into the table below every entry with the same score; the last drops out.
void insertscore(Game& g, int score, const std::string& name);

// Between games: name entry, the title screen until a click, then the game reset.
void titlescreen(Game& g);
// The end of the title screen: every game variable of a new game gets its start value.
void resetgame(Game& g);
// The legend colours of the title screen, by cyclecol (the gain colours).
struct Colour {
    int r, g, b;
};
inline constexpr Colour legendcolours[5] = {{0, 255, 0}, {0, 255, 255}, {255, 0, 255}, {255, 190, 80}, {255, 98, 98}};
