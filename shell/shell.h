#pragma once
// The program body: start-up, the play loop and its two small steps, the quit check,
// and the frame clock.
#include "shell/game.h"

// Program entry for any backend: start-up, the first title screen, then the play loop for ever.
[[noreturn]] void rungame(Game& g);

// The start-up sequence up to (not including) the first title screen.
void startup(Game& g);

// One pass of the play loop: every step of a frame in order, ending with paceframe.
void playframe(Game& g);

// Play frame, step 2: the background drawn dimly over the last frame, so moving things leave trails.
void backgroundpass(Game& g);

// Play frame, step 4: one more tick; every 751st tick starts a new stage, up to 120.
void advancestage(Game& g);

// Each play and title frame: Escape held, or else a close request, ends the program. Entries
// whose save failed are saved first (the window says so); when they still cannot be, the program
// ends with a line naming them and a failure status.
void checkquit(Game& g);

// Each play and title frame, after the quit check: a press of M switches the sound off or on.
// The rules never see it (it moves nothing); in the name entry M is a letter and switches nothing.
void soundswitch(Game& g);

// Play frame, last step: present the frame, then hold a floor of framems per frame; then, when
// the window lost the focus or was minimised or hidden during the frame, pauseplay.
void paceframe(Game& g);

// Holds play while the player cannot play: the last frame stays with "Paused. Click to go on."
// over it (in the window only), the program sleeps on window events, Escape and the close
// button still end it, and a left click goes on with the frame clock started afresh.
void pauseplay(Game& g);
