#pragma once
// What every screen's frame uses: the quit check, the sound switch, and the frame clock that
// presents a play frame and holds play while the player is away.
#include "game/game.h"

// Each play, title and name-entry frame: Escape held, or else a close request, ends the program.
// Entries whose save failed are saved first (the window says so); when they still cannot be, the
// program ends with a line naming them and a failure status.
void checkquit(Game& g);
// The quit itself, as checkquit makes it (the name entry's Enter pressed with Escape calls it
// after the entry is stored).
[[noreturn]] void quitgame(Game& g);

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
