#pragma once
// The board's page: its HTML (the board itself written in, every name escaped), and the files it
// uses, carried in the program (server/page/, the game's icon, its font).
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "server/store.h"

namespace board {

struct PageFile {
    std::string name;  // as the page asks for it, without the leading /
    std::string type;  // Content-Type
    const unsigned char* data;
    std::size_t size;
};

// The files of server/page/ (generated at build time).
std::span<const PageFile> embeddedpagefiles();
// A file of the page by name: server/page/'s, the game's icon (icon.png), the game's font as a
// TrueType font (pixel.ttf); null for any other name.
const PageFile* pagefile(const std::string& name);

// How to have the browser build served, for the page's line in Watch's place and /play/'s 404.
inline constexpr const char* nobrowserbuild =
    "make it with tools/web/build and start the board with --page build-web/site";

// One board of the page: its first entries (up to 100) and how many it has in all; day: the day of
// a daily challenge's board, empty for the board of all games.
struct PageBoard {
    std::string day;
    std::vector<Entry> entries;
    std::int64_t total = 0;
};
// The boards the page shows: every game's, and the daily challenge's of today and of yesterday.
struct PageBoards {
    PageBoard alltime, today, yesterday;
};

// The page at /: the boards, and whether the browser build is served (Watch).
std::string renderpage(const PageBoards& boards, bool watch);

// The game's built-in 8 x 16 font as a TrueType font, each pixel a square: the page's letters are
// the game's.
std::vector<unsigned char> pixelfont();

} // namespace board
