#pragma once
// The play screen's steps: everything that moves on it, frame by frame, and the shared maths.
#include <cmath>
#include <numbers>

#include "coremath.h"
#include "game/game.h"

// The play frame's steps in their order, up to (not including) the quit check and the
// presentation: updatefollower, the background pass, gain::update, the stage advance,
// updatebomb (which runs the screens between games when the game ends), spawngain and
// updatecollector. Each step sees what the steps before it wrote in this frame.
void playsteps(Game& g);
// The steps after updatebomb: spawngain and updatecollector.
void stepsafterbomb(Game& g);
// The rest of the play frame in which a game ended, as the next game ran it: from where the game
// over returned (after the fuse test or after the contact test) to the end of the play steps. A
// recorded game's first frame, played again.
void resumeplaysteps(Game& g, GameEntry entry);

// Play frame, step 2: the background drawn dimly over the last frame, so moving things leave trails.
void backgroundpass(Game& g);
// Play frame, step 4: one more tick; every 751st tick starts a new stage, up to 120.
void advancestage(Game& g);
// Play frame, step 1: the follower trails the pointer; the orbit point circles the follower.
void updatefollower(Game& g);
// Whether the orbit's radius and growth flag are a pair the follower's step reaches from their
// start values (the radius goes the same way in every game, whatever the input). The angle only
// grows, from a whole number of degrees 0..359, until adding its step no longer changes it.
bool orbitcanbe(float orbitrad, int orbitgrow);
inline constexpr float orbitanglelimit = 33554432.0f;  // 2^25: from here on the step rounds away
// Whether the orbit point is where a follower step put it, the step that left the follower, the
// orbit's angle and its radius as they are (the point is taken from the angle and radius before
// the step moved them: an angle the step took to orbitang, not below 0, and a radius and growth
// flag the step took to these). Every game after the first begins so.
bool orbitpointcanbe(int followx, int followy, int orbitx, int orbity, float orbitang, float orbitrad, int orbitgrow);
// Play frame, step 5: the bomb drifts, its fuse burns and is relit, it is drawn; game over here.
void updatebomb(Game& g);
// The bomb step after its fuse test: the pulse, the bomb drawn, the contact test (fusebefore: the
// fuse when the step began, for the warning tick).
void bombafterfusetest(Game& g, int fusebefore);
// Play frame, step 6: maybe one new gain.
void spawngain(Game& g);
// The spawn draw's upper end at a stage: Int(4 + stage / 3.4), the division by the single 3.4.
int spawnrange(int stage);
// Gains spawn only while fewer than this wait.
double spawncap(int stage);
// Play frame, step 7: the collector is drawn, spins and moves by the keys.
void updatecollector(Game& g);

// Degree-based trigonometry in double precision, correctly rounded (the same results on every
// system).
inline double degtorad(double d) { return d * (std::numbers::pi / 180.0); }
inline double cosdeg(double d) { return cr_cos(degtorad(d)); }
inline double sindeg(double d) { return cr_sin(degtorad(d)); }
inline double atan2deg(double y, double x) { return cr_atan2(y, x) * (180.0 / std::numbers::pi); }

// Distance between two points: the root of the sum of the squared differences, each square a
// power with exponent 2, all in double precision.
inline double distance(double dx, double dy) { return std::sqrt(std::pow(dx, 2.0) + std::pow(dy, 2.0)); }
