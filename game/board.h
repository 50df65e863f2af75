#pragma once
// What the game keeps of the board of proven scores it sends its games to, as plain data: the
// address, the outbox's round of sending, the last game's fate, the daily challenge. The sending
// itself is recordings/sending.h's.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/http.h"

struct BoardLink {
    // The board's address without a / at its end; empty: no board, and no connection is ever opened.
    std::string url;
    // The longest an exchange may take, in seconds (its connection: a third of it, at most 10).
    int seconds = 30;
    // The name a game of the daily challenge that makes no entry of the table is sent with: the
    // name last entered (kept in the settings); empty: none.
    std::string name;
    // The title screen's line about the last game sent ("sent: 12th on the board"), and the one
    // about the challenge, which goes first while there is one.
    std::string line, challengeline;

    // The game just ended waits to go into the outbox (after its name entry).
    bool gameended = false;

    // Sending: the outbox's files still to send in this round, oldest first, and the one under way.
    std::vector<std::string> queue;
    bool looked = false;  // the outbox was looked at since the program started
    bool held = false;    // the board could not be reached: the round waits for the next game or start
    std::string sending;  // the file of the exchange under way
    std::unique_ptr<platform::HttpExchange> post;

    // The last game the board took, looked up until its check is done.
    std::int64_t id = 0;
    std::unique_ptr<platform::HttpExchange> lookup;
    std::int32_t nextlook = 0;  // when to look next (the platform's milliseconds)
    int looks = 0;

    // The daily challenge: asked for (C), then ready for the click that starts a game.
    enum class Challenge { none, asking, ready } challenge = Challenge::none;
    std::unique_ptr<platform::HttpExchange> ask;
    std::string day, token;
    std::uint32_t seed = 0;
    // The token of the challenge whose game is under way or just ended; empty: an ordinary game.
    std::string playing;
};
