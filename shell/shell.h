#pragma once
// The program body: start-up, then the play loop for ever.
#include "game/game.h"

// Program entry for any backend: start-up, the first title screen, then the play loop for ever.
[[noreturn]] void rungame(Game& g);

// The start-up sequence up to (not including) the first title screen.
void startup(Game& g);

// One pass of the play loop: the play steps, the quit check, the sound switch, then paceframe.
void playframe(Game& g);
