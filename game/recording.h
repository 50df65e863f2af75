#pragma once
// A recorded game as plain data: the state it started from, the input it read frame by frame,
// and what it claims (score, name, when it ended). The file format is recordings/format.h.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/inputlog.h"

// The play state a game reads and writes: the reset's values and what the reset leaves alone.
struct PlayState {
    int score = 0, fuse = 0, stage = 0, stagetick = 0;
    float gamespeed = 0;
    float playerx = 0, playery = 0, playerang = 0;
    float bombx = 0, bomby = 0;
    int followx = 0, followy = 0, orbitx = 0, orbity = 0;
    float orbitang = 0, orbitrad = 0;
    int orbitgrow = 0;
    int gaincount = 0;
};

// Where a game's first frame begins. The first game of a run begins with a whole play frame;
// every later one inside the frame in which the game before it ended, after the bomb step's fuse
// test or after its contact test (the game over returns there with the fresh game).
enum class GameEntry : std::uint8_t { start = 0, afterfuse = 1, aftercontact = 2 };

struct Recording {
    // --- what it claims ---
    std::string version;       // the game's version that recorded it
    std::int64_t endtime = 0;  // when the game ended: seconds since 1970 UTC
    int score = 0;
    std::string name;          // the table's name for it; empty for a game not entered (yet)
    std::uint32_t frames = 0;  // play frames, the first (partial) and the last (the game over) counted

    // --- where it started ---
    GameEntry entry = GameEntry::start;
    std::uint32_t rndstate = 1;
    PlayState start;
    // The title frame the first play frame draws over: the score it showed, its legend colour and
    // the table.
    int titlescore = 0;
    int titlecycle = 0;
    std::array<int, 15> tablescores{};
    std::array<std::string, 15> tablenames{};

    // --- the input it read ---
    // The state the queries answered from at the start; the events of a game recorded by this run
    // (a recording read from a file keeps its events packed, below, and leaves these empty).
    platform::InputLog input;
    // The events as a file holds them, compressed: unpacked one at a time while they play, so a
    // recording takes no more memory than its file. packedcount events, packedsize bytes unpacked.
    std::vector<unsigned char> packedinput;
    std::uint32_t packedcount = 0, packedsize = 0;
};
