#pragma once
// Recorded games played again: in the window to watch them, or without one to check their score.
#include <cstdint>
#include <functional>
#include <string>

#include "game/game.h"

struct Replayed {
    int score = 0;
    std::uint32_t frames = 0;  // play frames run, the first (partial) and the game over's counted
    bool over = false;         // the game ended as a game ends
    bool stopped = false;      // between (or the watcher during a pause) asked to stop
    // Why the game is not what the recording claims, when that showed before its game over: it goes
    // on past the frames claimed, it waits in a pause no click ends, or an event never came in; or at
    // its game over: input comes after it.
    std::string problem;
};

// A count with its thousands grouped by commas: 3,159.
std::string groupthousands(std::uint64_t n);

// How the game played (out) differs from what the recording claims, in one line: "claims 99995
// points in 3,159 frames; comes to 280 in 3,159", or why the playing stopped before its game over.
// Empty when it came out as claimed, and when the watcher stopped it (no verdict).
std::string notasclaimed(const Recording& r, const Replayed& out);

// Why the recording cannot be a real game, in one line naming the value ("not a game's start:
// stage is -13"); empty when it can. Its start must be one a real game begins from: every value
// the reset sets holds the reset's value (the spin the one the random state's last draw gave),
// every value carried over from the game before is one the rules can produce, and the input state
// is one a click that starts a game leaves. Its claims (score, name) must be ones a game can make.
std::string recordingproblem(const Recording& r);

// Plays a recording on w, a Game with the images loaded and nothing else of a game to keep: the
// title frame the game began over is drawn, the recording's start state set, and the play frames
// run as they ran when it was made, the input queries answered from it, until its game over, the
// last frame it claims, or the first sign that it is not as claimed. between is called after each
// frame, and now and then during a long pause; false stops the playing. The platform's random
// numbers and live input are as they were before, afterwards. Does not look at the start
// (recordingproblem does).
Replayed playrecording(Game& w, const Recording& r, const std::function<bool()>& between);

// A Game of its own for a recording (w) gets the images and frame clock of the live one (g).
void shareimages(Game& w, const Game& g);

// R on the title screen (Game::watchgames): plays the best recorded game in the window, with a
// caption that shows its score as it comes out; Up and Down choose the game before or after, a
// digit the place; Escape or a click returns. A recording that cannot be watched is skipped with
// one line; one that turns out not as claimed stops with one line over the field and on standard
// error, until the watcher asks for anything. The game's own state is left exactly as it was.
void watchgames(Game& g);

// mindthefuse --watch FILE, after start-up: plays the file's game (read and looked at before the
// window opened) in the window, then returns; Escape, a click or the close button end it sooner.
// A game that turns out not as claimed stops with one line on standard error and over the field,
// which stays until the watcher asks for anything; that line (without "Not as claimed: ") is
// returned, empty otherwise.
std::string watchfile(Game& g, const Recording& r, const std::string& file);
