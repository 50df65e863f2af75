#pragma once
// The high-score file read and written independently of the game's own encoder, so that the
// reliability checks compare the game against the file format rather than against itself:
// count byte 15, then 15 × (int32 little-endian score, 3 name bytes), 106 bytes in all.
#include <array>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "game/game.h"

namespace reliability {

inline constexpr std::size_t scorefilesize = 1 + 7 * Game::hicount;

struct Table {
    std::array<int, Game::hicount> scores{};
    std::array<std::string, Game::hicount> names{};
    bool operator==(const Table&) const = default;
};

// Test failures show a table as its places.
inline void PrintTo(const Table& t, std::ostream* os)
{
    for (int i = 0; i < Game::hicount; ++i)
        *os << (i ? ", " : "") << t.scores[std::size_t(i)] << " \"" << t.names[std::size_t(i)] << "\"";
}

inline Table tableof(const Game& g) { return {g.hiscores, g.hinames}; }

inline void settable(Game& g, const Table& t)
{
    g.hiscores = t.scores;
    g.hinames = t.names;
}

// The table the game starts when there is no file: 8000 down to 1000 in steps of 500, all "---".
inline Table defaulttable()
{
    Table t;
    for (int i = 0; i < Game::hicount; ++i) {
        t.scores[std::size_t(i)] = 8000 - 500 * i;
        t.names[std::size_t(i)] = "---";
    }
    return t;
}

// A table of the given scores (highest first) under names built from a letter and the place.
inline Table sampletable(int top, int step, char letter)
{
    Table t;
    for (int i = 0; i < Game::hicount; ++i) {
        t.scores[std::size_t(i)] = top - step * i;
        t.names[std::size_t(i)] = std::string{letter, char('A' + i), char('0' + i % 10)};
    }
    return t;
}

inline std::vector<unsigned char> encode(const Table& t)
{
    std::vector<unsigned char> out{std::uint8_t(Game::hicount)};
    for (int i = 0; i < Game::hicount; ++i) {
        const auto v = std::uint32_t(t.scores[std::size_t(i)]);
        for (int b = 0; b < 4; ++b)
            out.push_back(std::uint8_t(v >> (8 * b)));
        for (char c : t.names[std::size_t(i)])
            out.push_back(std::uint8_t(c));
    }
    return out;
}

// Exactly 106 bytes beginning with 15 make a table; anything else (torn, empty, longer) does not.
inline bool decode(const std::vector<unsigned char>& bytes, Table& t)
{
    if (bytes.size() != scorefilesize || bytes[0] != Game::hicount)
        return false;
    for (int i = 0; i < Game::hicount; ++i) {
        const unsigned char* p = &bytes[std::size_t(1 + 7 * i)];
        t.scores[std::size_t(i)] = std::int32_t(std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 |
                                                std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24);
        t.names[std::size_t(i)] = std::string(reinterpret_cast<const char*>(p + 4), 3);
    }
    return true;
}

// Empty when the table is complete (every name three characters) and, when asked, in order
// (scores never rising down the table); otherwise what is wrong.
inline std::string checktable(const Table& t, bool ordered)
{
    for (int i = 0; i < Game::hicount; ++i) {
        if (t.names[std::size_t(i)].size() != 3)
            return "place " + std::to_string(i + 1) + " has a name of " +
                   std::to_string(t.names[std::size_t(i)].size()) + " characters";
        if (ordered && i > 0 && t.scores[std::size_t(i)] > t.scores[std::size_t(i - 1)])
            return "place " + std::to_string(i + 1) + " scores " + std::to_string(t.scores[std::size_t(i)]) +
                   ", more than place " + std::to_string(i);
    }
    return {};
}

} // namespace reliability
