#pragma once
// Benchmark scenes: a play field held in one state frame after frame, so that the cost of a
// frame can be measured again and again on the game's own code.
//
// Every frame the scene puts back the gains (waiting ones on a grid over the field, fading
// ones at spread fade steps so that the flashes have every size), the bomb, the collector, the
// fuse and the stage before the game's own steps run. The pointer stays in the middle of the
// field: every gain is then within the pointer's reach and drifts (the dearest gain update).
// The bomb sits in the top-left corner and the collector in the bottom-right one, so the game
// never ends and the collector picks nothing up.
#include <string>
#include <vector>

#include "game/game.h"

namespace bench {

struct Scene {
    const char* name;
    int waiting;  // gains waiting on the field
    int fading;   // collected gains fading with a flash
};

inline constexpr Scene typicalscene{"typical", 30, 0};
inline constexpr Scene crowdscene{"crowd", 315, 0};
inline constexpr Scene worstscene{"worst", 315, 40};

inline constexpr int pointerx = 320, pointery = 240;

// After start-up: the same start for every run, whatever the clock says (random seed,
// collector and orbit angles).
void prepare(Game& g);

// Puts the scene's state back into the game before frame number `frame`.
void setscene(Game& g, const Scene& s, int frame);

// A scratch directory for the high-score file, removed at exit.
std::string scratchscores();

} // namespace bench
