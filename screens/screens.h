#pragma once
// The screens between games: the name entry for a new high score and the title screen, which
// ends with the reset for a new game.
#include <string>
#include <string_view>

#include "game/game.h"

// Between games: name entry, the title screen until a click, then the game reset.
void titlescreen(Game& g);
// The end of the title screen: every game variable of a new game gets its start value.
void resetgame(Game& g);

// Title screen, first: asks for a name when the score earns a place, and stores it.
void enterscore(Game& g, int score);
// Draws a text centred horizontally on x, its top at y.
void drawcentred(Game& g, std::string_view text, int x, int y);
// The characters a name may hold.
inline constexpr std::string_view namecharacters =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789!@#$%^&*()-=_+[]{};':,.<>/?|~\"\\`";
