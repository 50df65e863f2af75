// Taking a game down while it is played, and the recordings kept beside the high-score file.
#include <algorithm>
#include <stdexcept>
#include <string_view>

#include "platform/clock.h"
#include "platform/files.h"
#include "platform/sha256.h"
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

// --- the index: which files of the folder the game wrote ---

// One file the game keeps: its name, its bytes (their number and SHA-256), and the entry it is the
// recording of (name, score, when the game ended). adopted: a recording of an older version of the
// game taken on at the first start of this one, which the game keeps but never removes.
struct Kept {
    std::string file;
    std::uint64_t size = 0;
    std::string sha;
    std::int64_t endtime = 0;
    int score = 0;
    std::string name;
    bool adopted = false;
};

constexpr const char* indexheader = "Mind the Fuse! recordings kept, format 1";
constexpr std::size_t maxindex = 1 << 16;

std::string hexof(const std::string& s)
{
    static constexpr char digits[] = "0123456789abcdef";
    std::string h;
    for (unsigned char c : s) {
        h += digits[c >> 4];
        h += digits[c & 15];
    }
    return h;
}

bool unhex(std::string_view h, std::string& out)
{
    const auto value = [](char c) { return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1; };
    out.clear();
    if (h.size() % 2 != 0)
        return false;
    for (std::size_t i = 0; i < h.size(); i += 2) {
        const int hi = value(h[i]), lo = value(h[i + 1]);
        if (hi < 0 || lo < 0)
            return false;
        out += char(hi * 16 + lo);
    }
    return true;
}

std::string shaof(const std::vector<unsigned char>& bytes)
{
    platform::Sha256 sha;
    sha.update(bytes.data(), bytes.size());
    return sha.hex();
}

// One line of the index: "FILE SIZE SHA ENDTIME SCORE NAME w|a", the name in hex.
std::string indexline(const Kept& k)
{
    return k.file + " " + std::to_string(k.size) + " " + k.sha + " " + std::to_string(k.endtime) + " " +
           std::to_string(k.score) + " " + hexof(k.name) + " " + (k.adopted ? "a" : "w") + "\n";
}

bool parseline(std::string_view line, Kept& k)
{
    std::vector<std::string> f;
    for (std::size_t at = 0; at <= line.size();) {
        const std::size_t sp = std::min(line.find(' ', at), line.size());
        f.emplace_back(line.substr(at, sp - at));
        at = sp + 1;
    }
    if (f.size() != 7 || !entryname(f[0]) || f[2].size() != 64 ||
        f[2].find_first_not_of("0123456789abcdef") != std::string::npos || (f[6] != "a" && f[6] != "w") ||
        !unhex(f[5], k.name) || k.name.size() != 3)
        return false;
    try {
        std::size_t used = 0;
        k.size = std::stoull(f[1], &used);
        if (used != f[1].size() || f[1][0] == '-' || k.size > recordingmaxbytes)
            return false;
        k.endtime = std::stoll(f[3], &used);
        if (used != f[3].size())
            return false;
        k.score = std::stoi(f[4], &used);
        if (used != f[4].size())
            return false;
    } catch (const std::exception&) {
        return false;
    }
    k.file = f[0];
    k.sha = f[2];
    k.adopted = f[6] == "a";
    return true;
}

std::string indexpath(const std::string& folder) { return platform::joinpath(folder, keptindexfile); }

// The index of the folder; found: there is one. Lines that do not read are left out (their files
// are then no longer the game's: never removed, never listed).
std::vector<Kept> readindex(const std::string& folder, bool& found)
{
    std::vector<Kept> kept;
    const std::string path = indexpath(folder);
    found = platform::filetype(path) == platform::FileType::File;
    std::vector<unsigned char> bytes;
    std::string error;
    if (!found || !platform::readfile(path, maxindex, bytes, error))
        return kept;
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    std::size_t at = 0;
    bool first = true;
    while (at < text.size()) {
        const std::size_t end = text.find('\n', at);
        if (end == std::string_view::npos)
            break;  // a line cut short
        const std::string_view line = text.substr(at, end - at);
        at = end + 1;
        if (first) {
            first = false;
            if (line != indexheader)
                return kept;  // not an index this version reads: nothing of it is the game's
            continue;
        }
        Kept k;
        if (parseline(line, k))
            kept.push_back(std::move(k));
    }
    return kept;
}

bool writeindex(const std::string& folder, const std::vector<Kept>& kept, std::string& error)
{
    std::string text = std::string(indexheader) + "\n";
    for (const Kept& k : kept)
        text += indexline(k);
    return platform::writefileatomic(indexpath(folder), std::vector<unsigned char>(text.begin(), text.end()), error);
}

// Whether the file of k is still the one the game kept: a regular file with its bytes.
bool unchanged(const std::string& folder, const Kept& k)
{
    const std::string path = platform::joinpath(folder, k.file);
    std::vector<unsigned char> bytes;
    std::string error;
    return platform::filetype(path) == platform::FileType::File && platform::readfile(path, k.size + 1, bytes, error) &&
           bytes.size() == k.size && shaof(bytes) == k.sha;
}

// Each place of the table gets the kept recording with its name and score; of two alike, the older
// goes to the higher place, as the table orders equal scores. Returns, for each place, the index
// of its recording in kept (-1: none).
std::vector<int> matchplaces(const Game& g, const std::vector<Kept>& kept)
{
    std::vector<int> places(Game::hicount, -1);
    std::vector<bool> taken(kept.size(), false);
    for (int i = 0; i < Game::hicount; ++i) {
        int best = -1;
        for (int k = 0; k < int(kept.size()); ++k) {
            const Kept& f = kept[std::size_t(k)];
            if (taken[std::size_t(k)] || f.score != g.hiscores[std::size_t(i)] || f.name != g.hinames[std::size_t(i)])
                continue;
            if (best < 0 || f.endtime < kept[std::size_t(best)].endtime)
                best = k;
        }
        if (best >= 0) {
            taken[std::size_t(best)] = true;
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

// Writes an entry's recording under a name of its own (name), never over another, and lists it in
// the index first (index: the folder's, updated). False with a reason.
bool writeentry(const std::string& folder, const Recording& r, std::vector<Kept>& index, std::string& name,
                std::string& error)
{
    const std::vector<unsigned char> bytes = encoderecording(r);
    std::string temp;
    if (!platform::writeaside(platform::joinpath(folder, asidebase), bytes, platform::Aside{}, temp, error))
        return false;
    Kept k;
    k.size = bytes.size();
    k.sha = shaof(bytes);
    k.endtime = r.endtime;
    k.score = r.score;
    k.name = r.name;
    const std::string stem = platform::utcstamp(r.endtime) + "-" + std::to_string(r.score);
    error = "every name from " + stem + recordingsuffix + " on is taken";
    for (int i = 1; i <= entrynames; ++i) {
        name = stem;
        if (i > 1)
            name += '-' + std::to_string(i);
        name += recordingsuffix;
        const std::string path = platform::joinpath(folder, name);
        if (platform::filetype(path) != platform::FileType::None)
            continue;
        // Listed before it is there: a kill in between leaves a line without its file, which the
        // next save drops, never a file of the game's that the index does not know.
        std::erase_if(index, [&](const Kept& e) { return e.file == name; });
        k.file = name;
        index.push_back(k);
        if (!writeindex(folder, index, error)) {
            index.pop_back();
            break;
        }
        bool taken = false;
        if (platform::renamenoreplace(temp, path, taken, error)) {
            platform::syncfolder(folder);
            return true;
        }
        index.pop_back();
        if (!taken)
            break;
        error = "every name from " + stem + recordingsuffix + " on is taken";
    }
    std::string ignored;
    platform::removefile(temp, ignored);
    return false;
}

// --- the recordings of an older version (no index) ---

struct Found {
    std::string file;  // name in the folder
    Recording claims;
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
    bool found = false;  // (the index's temporary files go in the prune after the save)
    std::vector<Kept> index = readindex(folder, found);
    for (const Recording& r : g.hirecordings) {
        if (!inthetable(g, r))
            continue;
        std::string name;
        if (writeentry(folder, r, index, name, error))
            written.push_back(platform::joinpath(folder, name));
        else
            recordinglost(g, r, error);
    }
    return written;
}

void unwriterecordings(const std::string& target, const std::vector<std::string>& written)
{
    if (written.empty())
        return;
    const std::string folder = replaysfolder(target);
    bool found = false;
    std::vector<Kept> index = readindex(folder, found);
    std::string ignored;
    for (const std::string& path : written) {
        platform::removefile(path, ignored);
        std::erase_if(index, [&](const Kept& k) { return platform::joinpath(folder, k.file) == path; });
    }
    writeindex(folder, index, ignored);  // may fail for lack of room: a line without its file does no harm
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
    platform::sweeptemporaries(indexpath(folder), maxindex);
    // An index that lists no file still there goes too, and then the folder when that leaves it empty
    // (made for the recordings just removed: it takes room too).
    bool found = false;
    const std::vector<Kept> index = readindex(folder, found);
    if (found && std::none_of(index.begin(), index.end(), [&](const Kept& k) {
            return platform::filetype(platform::joinpath(folder, k.file)) != platform::FileType::None;
        }))
        platform::removefile(indexpath(folder), ignored);
    platform::removeemptyfolder(folder);
}

void prunerecordings(Game& g, const std::string& target)
{
    const std::string folder = replaysfolder(target);
    if (platform::filetype(folder) != platform::FileType::Directory)
        return;  // nothing kept yet
    platform::sweeptemporaries(platform::joinpath(folder, asidebase), recordingmaxbytes);
    platform::sweeptemporaries(platform::joinpath(folder, lastgamefile), recordingmaxbytes);
    platform::sweeptemporaries(indexpath(folder), maxindex);
    bool found = false;
    std::vector<Kept> index = readindex(folder, found);
    if (!found)
        return;  // no file of the folder is known to be the game's
    // Entries that dropped out of the table take their recordings with them: the files the game
    // wrote, still as it wrote them. A file changed since, or one taken on from an older version,
    // leaves the index but stays.
    const std::vector<int> places = matchplaces(g, index);
    std::vector<bool> matched(index.size(), false);
    for (int p : places)
        if (p >= 0)
            matched[std::size_t(p)] = true;
    std::vector<Kept> keep;
    std::string error;
    for (std::size_t i = 0; i < index.size(); ++i) {
        const Kept& k = index[i];
        const bool there = platform::filetype(platform::joinpath(folder, k.file)) != platform::FileType::None;
        if (matched[i] && there)
            keep.push_back(k);
        else if (there && !k.adopted && unchanged(folder, k))
            platform::removefile(platform::joinpath(folder, k.file), error);
    }
    if (keep.size() != index.size())
        writeindex(folder, keep, error);
}

void adoptrecordings(Game& g, const std::string& target, bool (*confirm)(const Recording&))
{
    const std::string folder = replaysfolder(target);
    bool found = false;
    if (platform::filetype(folder) != platform::FileType::Directory || (readindex(folder, found), found))
        return;  // nothing kept, or kept by this version
    // For each place, the oldest recording of its name and score that comes out as claimed.
    std::vector<Found> candidates = readfolder(folder);
    std::sort(candidates.begin(), candidates.end(),
              [](const Found& a, const Found& b) { return a.claims.endtime < b.claims.endtime; });
    std::vector<bool> used(candidates.size(), false);
    std::vector<Kept> index;
    for (int i = 0; i < Game::hicount; ++i) {
        for (std::size_t c = 0; c < candidates.size(); ++c) {
            const Recording& claims = candidates[c].claims;
            if (used[c] || claims.score != g.hiscores[std::size_t(i)] || claims.name != g.hinames[std::size_t(i)])
                continue;
            used[c] = true;  // tried once, whatever it comes to
            const std::string path = platform::joinpath(folder, candidates[c].file);
            std::vector<unsigned char> bytes;
            Recording r;
            std::string error;
            if (!platform::readfile(path, recordingmaxbytes + 1, bytes, error) || bytes.size() > recordingmaxbytes ||
                !decoderecording(bytes, r, error) || !confirm(r))
                continue;
            index.push_back(
                {candidates[c].file, bytes.size(), shaof(bytes), claims.endtime, claims.score, claims.name, true});
            break;
        }
    }
    std::string error;
    writeindex(folder, index, error);  // when it cannot be written, the next start tries again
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
    bool found = false;
    const std::vector<Kept> index = readindex(folder, found);
    const std::vector<int> places = matchplaces(g, index);
    for (int i = 0; i < Game::hicount; ++i)
        if (places[std::size_t(i)] >= 0) {
            const Kept& k = index[std::size_t(places[std::size_t(i)])];
            const std::string path = platform::joinpath(folder, k.file);
            if (platform::filetype(path) == platform::FileType::File)
                kept.push_back({i + 1, path, k.name, k.score, k.size, k.sha});
        }
    Recording last;
    const std::string lastpath = platform::joinpath(folder, lastgamefile);
    if (platform::filetype(lastpath) == platform::FileType::File && readclaims(lastpath, last, error))
        kept.push_back({0, lastpath, last.name, last.score, 0, {}});
    return kept;
}

bool readkept(const KeptGame& k, Recording& r, std::string& error, const std::function<bool()>& goon)
{
    std::vector<unsigned char> bytes;
    if (!platform::readfile(k.path, (k.sha.empty() ? recordingmaxbytes : k.size) + 1, bytes, error))
        return false;
    if (k.sha.empty() && bytes.size() > recordingmaxbytes) {
        error = "larger than any recorded game";
        return false;
    }
    if (!k.sha.empty() && (bytes.size() != k.size || shaof(bytes) != k.sha)) {
        error = "not the recording the game kept (the file was changed)";
        return false;
    }
    return decoderecording(bytes, r, error, goon);
}
