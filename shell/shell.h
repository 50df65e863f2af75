#pragma once
// The program body: start-up, then the play loop for ever.
#include "game/game.h"

// The play field's size in pixels: the window's picture at scale 1.
inline constexpr int screenwidth = 640, screenheight = 480;

// Program entry for any backend: start-up, the first title screen, then the play loop for ever
// (R on the title screen watches the recorded games).
[[noreturn]] void rungame(Game& g);

// The start-up sequence up to (not including) the first title screen.
void startup(Game& g);

// One pass of the play loop: the play steps, then endplayframe.
void playframe(Game& g);
// The play frame after its steps: the quit check, the sound switch and the volume, then paceframe.
void endplayframe(Game& g);
