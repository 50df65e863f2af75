#pragma once
// Games sent to a board of proven scores (mindthefuse --board URL), and the daily challenge it
// hands out. Nothing here ever waits for the network: every exchange runs in the background
// (platform/http.h), and the title screen looks at it once a frame.
//
// The outbox, "outbox" beside "replays" (beside the high-score file): every game that enters the
// table and every game of the daily challenge goes there, written whole or not at all, and waits
// until the board has answered for it: taken (2xx) or refused with its reason (4xx). A board that
// cannot be reached (no answer, a redirect, 5xx, anything that is no board's answer) leaves it
// there for the next start. At most outboxlimit games wait; the oldest goes, with one line. The
// game reads, sends and removes only files of its own names there:
// YYYYMMDD-HHMMSS-SCORE.mtfr (-2 … -99 before the ending when taken), with -challenge-TOKEN before
// the ending for a game of a challenge, and its temporary files game.tmp-XXXXXX.
#include <string>
#include <vector>

#include "game/game.h"

inline constexpr std::size_t outboxlimit = 100;

// The outbox for a high-score file: "outbox" beside it.
std::string outboxfolder(const std::string& tablefile);

// A file of the outbox, by its name: a game of the challenge carries its token in it.
struct OutboxFile {
    std::string name;
    std::string token;  // empty: an ordinary game
};
// Whether a name is one the game gives a file of the outbox (and its token, when it is).
bool outboxname(const std::string& name, OutboxFile& file);
// The outbox's files of the game's own names, oldest first.
std::vector<OutboxFile> outboxfiles(const std::string& folder);
// Puts a game into the outbox: written aside and renamed into place, never over another file; where
// outboxlimit games wait already, the oldest go first (one line each). False with a reason.
bool putinoutbox(Game& g, const std::string& folder, const Recording& r, const std::string& token, std::string& error);

// --- who calls what ---

// The title screen, after the name entry (and the quit, when it comes in the name entry): the game
// just ended goes into the outbox when it entered the table or was the challenge's, and the outbox
// is sent again.
void outboxgame(Game& g);
// Each title frame: looks at the exchanges under way and starts the next; keeps the title screen's
// lines. Without a board, nothing.
void boardstep(Game& g);
// C on the title screen: asks the board for today's challenge (or, when it is ready, lets it go).
void askchallenge(Game& g);
// The click that starts a game, before the reset: when the challenge is ready, the random numbers
// start from its start and the game is the challenge's.
void startchallenge(Game& g);
// The title screen's line about the board: the challenge's, else the last game's; empty: none.
std::string boardline(const Game& g);
// At quit: the exchanges under way are broken off (what they were sending stays in the outbox).
void endboard(Game& g);

// "1st", "2nd", "3rd", "4th", … "11th", "12th", "13th", … "21st".
std::string ordinal(long long n);
