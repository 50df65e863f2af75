#pragma once
// Recorded games played again: in the window to watch them, or without one to check their score.
#include <cstdint>
#include <functional>
#include <string>

#include "game/game.h"

struct Replayed {
    int score = 0;
    std::uint32_t frames = 0;  // play frames run, the first (partial) and the game over's counted
    bool over = false;         // the game ended as a game ends (not stopped by between)
};

// Plays a recording on w, a Game with the images loaded and nothing else of a game to keep: the
// title frame the game began over is drawn, the recording's start state set, and the play frames
// run as they ran when it was made, the input queries answered from it, until its game over (or,
// for a game that has come out otherwise, the last frame it claims). between is called after
// each frame; false stops the playing. The platform's random numbers and
// live input are as they were before, afterwards.
Replayed playrecording(Game& w, const Recording& r, const std::function<bool()>& between);

// A Game of its own for a recording (w) gets the images and frame clock of the live one (g).
void shareimages(Game& w, const Game& g);

// R on the title screen (Game::watchgames): plays the best recorded game in the window, with a
// caption; Up and Down choose the game before or after, a digit the place; Escape or a click
// returns. The game's own state is left exactly as it was.
void watchgames(Game& g);

// mindthefuse --watch FILE, after start-up: plays the file's game (read before the window
// opened) in the window, then returns (Escape or a click end it sooner).
void watchfile(Game& g, const Recording& r);
