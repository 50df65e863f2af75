#pragma once
// The daily challenge: one start for every player on a UTC day, which nobody can pick. The day's
// start (a random state of the game's generator) and its token come from the day and the board's
// key (privacy.h's board.key): HMAC-SHA-256 under the key, so they are the same all day on every
// front end that shares the key, and nobody without the key can tell a day's start before the
// board hands it out. A game sent with a day's token is ranked on that day's board only when it
// began from the day's start.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "game/recording.h"

namespace board {

struct Challenge {
    std::string day;         // YYYY-MM-DD (UTC)
    std::uint32_t seed = 0;  // the random state the game starts from: 1 .. 2^31 - 2
    std::string token;       // "YYYY-MM-DD." and 32 hex digits
};

// The header a challenge game's token comes in, on POST /api/v1/submissions.
inline constexpr const char* challengeheader = "Challenge-Token";

// The challenge of a day under the key.
Challenge challengeof(const std::vector<unsigned char>& key, const std::string& day);

// The UTC day of a time (milliseconds since 1970): "2026-05-01".
std::string utcday(std::int64_t ms);
// Whether text is a day as utcday writes them, and one the calendar has.
bool isday(const std::string& text);
// Milliseconds since 1970 at the start of a day (isday).
std::int64_t daystart(const std::string& day);

// The day a token is the token of under the key; none for anything else (another board's token, a
// token changed, no token at all).
std::optional<std::string> tokenday(const std::vector<unsigned char>& key, const std::string& token);

// Why a game sent with the day's challenge is not that challenge's game, in one line; empty when it
// began from the day's start.
std::string challengeproblem(const Recording& r, const Challenge& c);

} // namespace board
