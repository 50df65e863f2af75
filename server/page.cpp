/*
 * Builds the board's web page and finds the files it links to. One function looks a file up by
 * name, first among those embedded at build time and then in a short list of the icon and the
 * font, made once when first needed. The other writes the HTML as a single string from entries and
 * a total its caller has already fetched, so it asks no store for anything. The markup it returns
 * then leads the browser back for the files by name.
 */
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
    // Filled once, on the first name not found among the embedded files, and never changed after
    // that, so the pointers handed out below stay valid. C++ makes this initialisation happen once
    // even when several threads arrive together.
    static const std::vector<PageFile> others = [] {
        std::vector<PageFile> v;
        for (const platform::BuiltinFile& f : artworkfiles())
            if (f.name == "icon.png")
                v.push_back({"icon.png", "image/png", f.data, f.size});
        // PageFile holds a bare pointer, so the font's bytes must outlive this lambda: as a plain
        // local they would be freed on return.
        static const std::vector<unsigned char> font = pixelfont();
        v.push_back({"pixel.ttf", "font/ttf", font.data(), font.size()});
        return v;
    }();
    for (const PageFile& f : others)
        if (f.name == name)
            return &f;
    return nullptr;
}

std::string renderpage(const std::vector<Entry>& entries, std::int64_t total, bool watch)
{
    std::string rows;
    for (const Entry& e : entries) {
        const std::string id = std::to_string(e.id);
        // The name is the one piece of free text in a row, so it goes through htmlescape; the dash
        // for an empty name is already markup and must not. The cell shows the first ten
        // characters of the time, its date, and the datetime attribute keeps the whole.
        rows += "<tr data-id=\"" + id + "\"><td class=\"place\">" + std::to_string(e.place) +
                "</td><td class=\"name\">" + (e.name.empty() ? std::string("&mdash;") : htmlescape(e.name)) +
                "</td><td class=\"score\">" + std::to_string(e.score) + "</td><td class=\"length\">" +
                gamelength(e.frames) + "</td><td class=\"when\"><time datetime=\"" + isotime(e.received) + "\">" +
                isotime(e.received).substr(0, 10) + "</time></td><td class=\"links\">";
        if (watch)
            rows += "<a href=\"/play/?board=" + id + "\">Watch</a> ";
        rows += "<a href=\"/api/v1/games/" + id + ".mtfr\" download>Download</a></td></tr>\n";
    }
    // The colspan has to match the six columns of the table's head.
    if (entries.empty())
        rows = "<tr class=\"empty\"><td colspan=\"6\">No game on the board yet: send the first.</td></tr>\n";
    // Each raw string ends at a parenthesis followed by a quote, so the quote before that
    // parenthesis still belongs to the HTML.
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
<p class="hint">The game keeps a recording of every game in the table and of the last one, in the folder <code>replays</code> beside your high scores: <code>~/.local/share/mindthefuse/replays/</code> on Linux, <code>%APPDATA%\mindthefuse\replays\</code> on Windows.</p>
</section>
<section id="board">
<h2>High Scores</h2>
<table>
<thead><tr><th class="place">#</th><th class="name">Name</th><th class="score">Score</th><th class="length">Length</th><th class="when">When</th><th class="links"><span class="hidden">Game</span></th></tr></thead>
<tbody id="entries">
)" + rows + R"(</tbody>
</table>
<p id="total">)" + std::to_string(total) + (total == 1 ? " game" : " games") + R"( on the board.</p>
)";
    if (!watch)
        page += "<p id=\"nowatch\">Watching games here needs the browser build: " + std::string(nobrowserbuild) +
                ".</p>\n";
    page += R"(</section>
<section id="proof">
<h2>What a score here proves</h2>
<p>That the recording's input, played from its start by this version's rules, comes to that score in that many frames: the board runs the game's own checker on it and ranks what the checker counted, never what the file claims.</p>
<p>What no recording can prove: that a person played (a program can make the input), and that the start was not picked among many (the recording carries its own random start). The length is the game's play; pauses are not counted.</p>
</section>
</main>
<script src="/board.js"></script>
</body>
</html>
)";
    return page;
}

} // namespace board
