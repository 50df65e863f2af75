// Taking a game down while it is played, and the recordings kept beside the high-score file.
#include <algorithm>
#include <string_view>

#include "platform/clock.h"
#include "platform/files.h"
#include "recordings/recordings.h"

#ifndef MTF_VERSION
#define MTF_VERSION "unknown"
#endif

namespace {
// Names a recording of an entry may take: the time and score, then -2 up to -99 when taken.
constexpr int entrynames = 99;
// The temporary files of the entries' recordings are named after this (see temporarypattern).
constexpr const char* asidebase = "game";

// Whether a name in the folder is one the game gives a recording of an entry:
// YYYYMMDD-HHMMSS-SCORE.mtfr, or with -2 .. -99 before the ending.
bool entryname(const std::string& name)
{
    const std::string_view suffix = recordingsuffix;
    if (name.size() <= suffix.size() || !name.ends_with(suffix))
        return false;
    const std::string_view stem = std::string_view(name).substr(0, name.size() - suffix.size());
    auto digits = [](std::string_view t) {
        return !t.empty() && std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    // The time: eight digits, a dash, six digits, a dash.
    if (stem.size() < 17 || !digits(stem.substr(0, 8)) || stem[8] != '-' || !digits(stem.substr(9, 6)) || stem[15] != '-')
        return false;
    std::string_view rest = stem.substr(16);
    const std::size_t dash = rest.find('-');
    if (dash != std::string_view::npos) {
        const std::string_view n = rest.substr(dash + 1);
        if (!digits(n) || n.size() > 2 || n[0] == '0' || (n.size() == 1 && n[0] == '1'))
            return false;
        rest = rest.substr(0, dash);
    }
    // The score: a whole number as the game writes it, no sign and no leading zero.
    return digits(rest) && rest.size() <= 10 && (rest.size() == 1 || rest[0] != '0');
}

struct Found {
    std::string file;  // name in the folder
    Recording claims;
    bool matched = false;
};

// Every entry's recording in the folder whose header reads, with its claims.
std::vector<Found> readfolder(const std::string& folder)
{
    std::vector<Found> found;
    // Only the game's own names: anything else in the folder is never read (nor removed).
    std::vector<std::string> names = platform::filesinfolder(folder, recordingsuffix, entryname);
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        Found f;
        f.file = name;
        std::string error;
        if (readclaims(platform::joinpath(folder, name), f.claims, error) && !f.claims.name.empty())
            found.push_back(std::move(f));
    }
    return found;
}

// Each place of the table gets the recording with its name and score; of two alike, the older
// goes to the higher place, as the table orders equal scores. Returns, for each place, the index
// of its recording in found (-1: none).
std::vector<int> matchplaces(const Game& g, std::vector<Found>& found)
{
    std::vector<int> places(Game::hicount, -1);
    for (int i = 0; i < Game::hicount; ++i) {
        int best = -1;
        for (int k = 0; k < int(found.size()); ++k) {
            const Found& f = found[std::size_t(k)];
            if (f.matched || f.claims.score != g.hiscores[std::size_t(i)] || f.claims.name != g.hinames[std::size_t(i)])
                continue;
            if (best < 0 || f.claims.endtime < found[std::size_t(best)].claims.endtime)
                best = k;
        }
        if (best >= 0) {
            found[std::size_t(best)].matched = true;
            places[std::size_t(i)] = best;
        }
    }
    return places;
}

bool inthetable(const Game& g, const Recording& r)
{
    for (int i = 0; i < Game::hicount; ++i)
        if (g.hiscores[std::size_t(i)] == r.score && g.hinames[std::size_t(i)] == r.name)
            return true;
    return false;
}

// Writes an entry's recording under a name of its own (name), never over another. False with a reason.
bool writeentry(const std::string& folder, const Recording& r, std::string& name, std::string& error)
{
    std::string temp;
    if (!platform::writeaside(platform::joinpath(folder, asidebase), encoderecording(r), platform::Aside{}, temp, error))
        return false;
    const std::string stem = platform::utcstamp(r.endtime) + "-" + std::to_string(r.score);
    for (int i = 1; i <= entrynames; ++i) {
        name = stem;
        if (i > 1)
            name += '-' + std::to_string(i);
        name += recordingsuffix;
        bool taken = false;
        if (platform::renamenoreplace(temp, platform::joinpath(folder, name), taken, error)) {
            platform::syncfolder(folder);
            return true;
        }
        if (!taken)
            break;
        error = "every name from " + stem + recordingsuffix + " on is taken";
    }
    std::string ignored;
    platform::removefile(temp, ignored);
    return false;
}

} // namespace

namespace {
// "the game of NOA with 280", "the game with 35".
std::string gameof(const Recording& r)
{
    return "the game " + (r.name.empty() ? "" : "of " + r.name + " ") + "with " + std::to_string(r.score);
}

} // namespace

void lastgamelost(Game& g, const std::string& path, const std::string& error)
{
    if (g.recordinglost)
        return;  // once a game: the copy mostly fails as the entry's did
    g.recordinglost = true;
    g.pf.warn("the last game's recording (" + gameof(g.recording) + ") was not kept as " + path + ": " + error);
}

void recordinglost(Game& g, const Recording& r, const std::string& error)
{
    if (g.recordinglost)
        return;  // once a game: the last game's copy mostly fails as the entry's did
    g.recordinglost = true;
    g.pf.warn("the recording of " + gameof(r) + " was not kept: " + error);
}

PlayState takeplaystate(const Game& g)
{
    return {g.score,    g.fuse,    g.stage,   g.stagetick, g.gamespeed, g.playerx,  g.playery,
            g.playerang, g.bombx,  g.bomby,   g.followx,   g.followy,   g.orbitx,   g.orbity,
            g.orbitang, g.orbitrad, g.orbitgrow, g.gaincount};
}

void setplaystate(Game& g, const PlayState& s)
{
    g.score = s.score;
    g.fuse = s.fuse;
    g.stage = s.stage;
    g.stagetick = s.stagetick;
    g.gamespeed = s.gamespeed;
    g.playerx = s.playerx;
    g.playery = s.playery;
    g.playerang = s.playerang;
    g.bombx = s.bombx;
    g.bomby = s.bomby;
    g.followx = s.followx;
    g.followy = s.followy;
    g.orbitx = s.orbitx;
    g.orbity = s.orbity;
    g.orbitang = s.orbitang;
    g.orbitrad = s.orbitrad;
    g.orbitgrow = s.orbitgrow;
    g.gaincount = s.gaincount;
}

void beginrecording(Game& g, int titlescore, int titlecycle)
{
    Recording& r = g.recording;
    r = {};
    r.version = MTF_VERSION;
    r.entry = g.nextentry;
    r.rndstate = g.pf.rndstate();
    r.start = takeplaystate(g);
    r.titlescore = titlescore;
    r.titlecycle = titlecycle;
    r.tablescores = g.hiscores;
    r.tablenames = g.hinames;
    g.pf.startrecording(r.input);
}

void endrecording(Game& g)
{
    if (!g.pf.recording())
        return;
    Recording& r = g.recording;
    r.frames = g.pf.stoprecording() + 1;  // the frames presented, and the one the game ended in
    r.score = g.score;
    r.endtime = platform::unixtime();
    g.lastgamewaiting = true;
    g.recordinglost = false;
}

std::string replaysfolder(const std::string& tablefile)
{
    return platform::joinpath(platform::directoryof(tablefile), "replays");
}

std::vector<std::string> writerecordings(Game& g, const std::string& target)
{
    std::vector<std::string> written;
    if (g.hirecordings.empty())
        return written;
    const std::string folder = replaysfolder(target);
    std::string error;
    if (!platform::makefolder(folder, error)) {
        for (const Recording& r : g.hirecordings)
            if (inthetable(g, r))
                recordinglost(g, r, "cannot make the folder " + folder + ": " + error);
        return written;
    }
    platform::sweeptemporaries(platform::joinpath(folder, asidebase), recordingmaxbytes);
    for (const Recording& r : g.hirecordings) {
        if (!inthetable(g, r))
            continue;
        std::string name;
        if (writeentry(folder, r, name, error))
            written.push_back(platform::joinpath(folder, name));
        else
            recordinglost(g, r, error);
    }
    return written;
}

void unwriterecordings(const std::vector<std::string>& written)
{
    std::string ignored;
    for (const std::string& path : written)
        platform::removefile(path, ignored);
}

void makeroom(const std::string& target)
{
    const std::string folder = replaysfolder(target);
    const std::string last = platform::joinpath(folder, lastgamefile);
    std::string ignored;
    if (platform::filetype(last) == platform::FileType::File)
        platform::removefile(last, ignored);
    platform::sweeptemporaries(platform::joinpath(folder, asidebase), recordingmaxbytes);
    platform::sweeptemporaries(last, recordingmaxbytes);
    platform::removeemptyfolder(folder);  // made for the recordings just removed: it takes room too
}

void prunerecordings(Game& g, const std::string& target)
{
    const std::string folder = replaysfolder(target);
    if (platform::filetype(folder) != platform::FileType::Directory)
        return;  // nothing kept yet
    platform::sweeptemporaries(platform::joinpath(folder, asidebase), recordingmaxbytes);
    platform::sweeptemporaries(platform::joinpath(folder, lastgamefile), recordingmaxbytes);
    // Entries that dropped out of the table take their recordings with them.
    std::vector<Found> found = readfolder(folder);
    matchplaces(g, found);
    std::string error;
    for (const Found& f : found)
        if (!f.matched)
            platform::removefile(platform::joinpath(folder, f.file), error);
}

void keeplastgame(Game& g, const std::string& target)
{
    const std::string folder = replaysfolder(target);
    const std::string path = platform::joinpath(folder, lastgamefile);
    std::string error;
    if (!platform::makefolder(folder, error)) {
        lastgamelost(g, path, "cannot make the folder " + folder + ": " + error);
        return;
    }
    if (platform::filetype(path) == platform::FileType::Directory) {
        lastgamelost(g, path, "a folder has that name");
        return;
    }
    if (!platform::writefileatomic(path, encoderecording(g.recording), error))
        lastgamelost(g, path, error);
}

std::vector<KeptGame> keptgames(const Game& g)
{
    std::vector<KeptGame> kept;
    if (g.hifile.empty())
        return kept;
    std::string target, error;
    if (!platform::resolvelinks(g.hifile, target, error))
        return kept;
    const std::string folder = replaysfolder(target);
    std::vector<Found> found = readfolder(folder);
    const std::vector<int> places = matchplaces(g, found);
    for (int i = 0; i < Game::hicount; ++i)
        if (places[std::size_t(i)] >= 0) {
            const Found& f = found[std::size_t(places[std::size_t(i)])];
            kept.push_back({i + 1, platform::joinpath(folder, f.file), f.claims.name, f.claims.score});
        }
    Recording last;
    const std::string lastpath = platform::joinpath(folder, lastgamefile);
    if (platform::filetype(lastpath) == platform::FileType::File && readclaims(lastpath, last, error))
        kept.push_back({0, lastpath, last.name, last.score});
    return kept;
}
