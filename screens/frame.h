#pragma once
// What every screen's frame uses: the quit check, the sound switch, and the frame clock that
// presents a play frame and holds play while the player is away.
#include "game/game.h"

// Each play, title and name-entry frame: Escape held, or else a close request, ends the program.
// So does a pad's Back pressed a second time within backagainms of the first, which asks with
// backagaincaption over the picture. Entries whose save failed are saved first (the window says
// so); when they still cannot be, the program ends with a line naming them and a failure status.
void checkquit(Game& g);
inline constexpr int backagainms = 3000;
inline constexpr const char* backagaincaption = "Press Back again to quit";
// The quit itself, as checkquit makes it (the name entry's Enter pressed with Escape calls it
// after the entry is stored).
[[noreturn]] void quitgame(Game& g);

// Each play and title frame, after the quit check: a press of M switches the sound off or on
// (the volume stays), with a caption for a second. The rules never see it (it moves nothing); in
// the name entry M is a letter and switches nothing.
void soundswitch(Game& g);

// The volume's steps, in per cent.
inline constexpr int volumestep = 10;
// Each play and title frame, after the sound switch, adding no input query: each "-" typed turns
// the volume down a step, each "=" or "+" up a step (0 to 100 %), switching the sound on, with a
// caption for a second. In the name entry they are characters of the name.
void volumekeys(Game& g);

// The settings kept between runs: the player's changes to the window (its size, full screen) are
// taken in, and the file is written when it holds other settings than these: at once when now
// (at the start of the title screen, at quit), else once the window has been left alone for
// half a second (each title frame). A write that fails is told once and not tried again until the
// settings change.
void keepsettings(Game& g, bool now);

// Play frame, last step: present the frame, then hold a floor of framems per frame; then, when
// the window lost the focus or was minimised or hidden during the frame, or P was pressed in it,
// pauseplay.
void paceframe(Game& g);

// Holds play while the player cannot play or asked for a pause (P): the last frame stays with
// "Paused. Click to go on." over it (in the window only), the program sleeps on window events,
// Escape and the close button still end it, and a left click or P goes on with the frame clock
// started afresh.
void pauseplay(Game& g);
