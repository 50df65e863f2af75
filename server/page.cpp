#include "server/page.h"

#include <mutex>

#include "server/api.h"
#include "shell/artwork.h"

namespace board {

const PageFile* pagefile(const std::string& name)
{
    for (const PageFile& f : embeddedpagefiles())
        if (f.name == name)
            return &f;
    static const std::vector<PageFile> others = [] {
        std::vector<PageFile> v;
        for (const platform::BuiltinFile& f : artworkfiles())
            if (f.name == "icon.png")
                v.push_back({"icon.png", "image/png", f.data, f.size});
        static const std::vector<unsigned char> font = pixelfont();
        v.push_back({"pixel.ttf", "font/ttf", font.data(), font.size()});
        return v;
    }();
    for (const PageFile& f : others)
        if (f.name == name)
            return &f;
    return nullptr;
}

namespace {
// A board's rows (every name escaped); the boards of a day leave out when each game came.
std::string rows(const PageBoard& b, bool watch)
{
    const bool all = b.day.empty();
    std::string out;
    for (const Entry& e : b.entries) {
        const std::string id = std::to_string(e.id);
        out += "<tr data-id=\"" + id + "\"><td class=\"place\">" + std::to_string(e.place) +
               "</td><td class=\"name\">" + (e.name.empty() ? std::string("&mdash;") : htmlescape(e.name)) +
               "</td><td class=\"score\">" + std::to_string(e.score) + "</td><td class=\"length\">" +
               gamelength(e.frames) + "</td>";
        if (all)
            out += "<td class=\"when\"><time datetime=\"" + isotime(e.received) + "\">" +
                   isotime(e.received).substr(0, 10) + "</time></td>";
        out += "<td class=\"links\">";
        if (watch)
            out += "<a href=\"/play/?board=" + id + "\">Watch</a> ";
        out += "<a href=\"/api/v1/games/" + id + ".mtfr\" download>Download</a></td></tr>\n";
    }
    if (b.entries.empty())
        out = "<tr class=\"empty\"><td colspan=\"" + std::string(all ? "6" : "5") + "\">" +
              (all ? "No game on the board yet: send the first." : "No game of this day's challenge.") +
              "</td></tr>\n";
    return out;
}

std::string head(bool all)
{
    return std::string("<thead><tr><th class=\"place\">#</th><th class=\"name\">Name</th><th class=\"score\">Score</th>"
                       "<th class=\"length\">Length</th>") +
           (all ? "<th class=\"when\">When</th>" : "") + "<th class=\"links\"><span class=\"hidden\">Game</span></th></tr></thead>\n";
}

std::string games(std::int64_t n) { return std::to_string(n) + (n == 1 ? " game" : " games"); }

// A day's challenge board: its section (id today or yesterday), its heading and its table.
std::string dayboard(const char* id, const char* title, const PageBoard& b, bool watch)
{
    return std::string("<section id=\"") + id + "\" class=\"day\" data-date=\"" + b.day + "\">\n<h2>" + title +
           " <time datetime=\"" + b.day + "\">" + b.day + "</time></h2>\n<table>\n" + head(false) +
           "<tbody>\n" + rows(b, watch) + "</tbody>\n</table>\n<p class=\"total\">" + games(b.total) +
           " on this board.</p>\n</section>\n";
}
} // namespace

std::string renderpage(const PageBoards& boards, bool watch)
{
    std::string page = R"(<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>Mind the Fuse! &mdash; the board</title>
<link rel="icon" href="/icon.png">
<link rel="stylesheet" href="/board.css">
</head>
<body data-watch=")" + std::string(watch ? "1" : "0") + R"(">
<header>
<h1><img src="/icon.png" alt="" width="32" height="32"> Mind the Fuse!</h1>
<p class="tagline">The board of proven scores: every game here was played again by the game's own checker, frame for frame, before it was ranked.</p>
</header>
<main>
<section id="send">
<h2>Send a game</h2>
<label id="drop" class="drop" for="file">
<span>Drop a recording (<code>.mtfr</code>) here, or pick one</span>
<input type="file" id="file" accept=".mtfr">
</label>
<p id="verdict" role="status" aria-live="polite"></p>
<p class="hint">The game keeps a recording of every game in the table and of the last one, in the folder <code>replays</code> beside your high scores: <code>~/.local/share/mindthefuse/replays/</code> on Linux, <code>%APPDATA%\mindthefuse\replays\</code> on Windows. Started with <code>--board</code> and this board's address, the game sends its games here by itself.</p>
</section>
<div class="boards">
<section id="board">
<h2>High Scores</h2>
<table>
)" + head(true) + R"(<tbody id="entries">
)" + rows(boards.alltime, watch) + R"(</tbody>
</table>
<p id="total">)" + games(boards.alltime.total) + R"( on the board.</p>
)";
    if (!watch)
        page += "<p id=\"nowatch\">Watching games here needs the browser build: " + std::string(nobrowserbuild) +
                ".</p>\n";
    page += "</section>\n<div class=\"days\">\n";
    page += dayboard("today", "Today's challenge", boards.today, watch);
    page += dayboard("yesterday", "Yesterday's challenge", boards.yesterday, watch);
    page += R"(<p class="hint">The daily challenge: one start for everybody, the same all day (UTC). Press <kbd>C</kbd> on the game's title screen (with <code>--board</code> and this board's address), or the Challenge button of the game in the browser here, and the next game begins from it.</p>
</div>
</div>
<section id="proof">
<h2>What a score here proves</h2>
<p>That the recording's input, played from its start by this version's rules, comes to that score in that many frames: the board runs the game's own checker on it and ranks what the checker counted, never what the file claims.</p>
<p>What no recording can prove: that a person played (a program can make the input), and that the start was not picked among many (the recording carries its own random start). The length is the game's play; pauses are not counted.</p>
<p>A game on a challenge board began from the day's start, which the board hands out and nobody could know before: its start was not picked. Everybody had that same start, as often as they liked, so the challenge board is fair without accounts; it cannot tell how often someone played it, nor that a person played.</p>
</section>
</main>
<script src="/board.js"></script>
</body>
</html>
)";
    return page;
}

} // namespace board
