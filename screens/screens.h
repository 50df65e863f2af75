#pragma once
// The screens between games: the name entry for a new high score and the title screen, which
// ends with the reset for a new game.
#include <string>
#include <string_view>

#include "game/game.h"

// The game over, from the bomb step (next: where in the frame the next game will begin): the
// recording ends (kept as the last game after the name entry), then the screens between games run. A Game that
// plays a recording throws GameOver instead.
void endgame(Game& g, GameEntry next);
// Between games: name entry, the title screen until a click, then the game reset; the new game's
// recording begins.
void titlescreen(Game& g);
// One title frame's drawing (cyclecol: the legend's colour): background, legend, texts, table.
void drawtitle(Game& g, int cyclecol);
// The end of the title screen: every game variable of a new game gets its start value.
void resetgame(Game& g);
// The title screen's word while an entry waits for a save that failed.
inline constexpr const char* unsavednotice = "High score not saved yet; trying again.";

// H or F1 on the title screen: the page that tells how to play, in the game's look, until any
// key or a click (Escape too: back, not quit); the close button still ends the program.
void howtoplay(Game& g);
// One frame of that page (frame: frames shown so far, for the diamond's turn).
void drawhowtoplay(Game& g, int frame);

// Title screen, first: asks for a name when the score earns a place, and stores it.
void enterscore(Game& g, int score);
// Draws a text centred horizontally on x, its top at y.
void drawcentred(Game& g, std::string_view text, int x, int y);
// The characters a name may hold.
inline constexpr std::string_view namecharacters =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789!@#$%^&*()-=_+[]{};':,.<>/?|~\"\\`";
