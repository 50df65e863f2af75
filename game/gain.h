#pragma once
// A pickup: a glowing disc of one of five kinds that drifts while the pointer is near,
// falls into the bomb and is collected by the collector for its points.
#include <cstdint>

struct Game;

struct gain {
    int level = 0;            // the kind, 0 to 4
    float x = 0, y = 0;       // centre, window pixels
    int gone = 0;             // 0 while waiting; 1 when collected, then one more each frame of the fade
    std::uint8_t dodraw = 0;  // cleared on the later copies of a stack of collected gains

    // Once per play frame, right after the background pass: moves, collects, removes and draws
    // every gain in the game's gain list. Always returns 0.
    static int update(Game& g);
};

struct GainKind {
    int r, g, b;
    float speedfactor;
};

// What a gain of a level is worth when collected.
constexpr int gainpoints(int level) { return level * 5; }

// The five kinds, by level: colour and speed factor (points: gainpoints).
inline constexpr GainKind gainkinds[5] = {
    {0, 255, 0, 2.221f},
    {0, 255, 255, 1.521f},
    {255, 0, 255, 0.91f},
    {255, 190, 80, 0.51f},
    {255, 98, 98, 0.11f},
};
