#include <algorithm>
#include <array>
#include <cstdint>

#include "platform/files.h"
#include "platform/process.h"
#include "platform/text.h"
#include "recordings/recordings.h"
#include "scores/scores.h"

namespace {
constexpr int filesize = 1 + Game::hicount * 7;
// The title screen tries an entry that waits once a second, without waiting for the lock.
constexpr int retryframes = 60;
// Backup names of damaged files: .bak, then .bak.1 up to .bak.99.
constexpr int backupnames = 100;

// A file the game cannot read or write is told to the player once, not at every game end.
void warnonce(Game& g, const std::string& message)
{
    if (!g.hiwarned)
        g.pf.warn(message);
    g.hiwarned = true;
}

void setdefaults(Game& g)
{
    for (int i = 0; i < Game::hicount; ++i) {
        g.hiscores[i] = (Game::hicount - i - 1) * 500 + 1000;
        g.hinames[i] = "---";
    }
}

struct Places {
    std::array<int, Game::hicount> scores{};
    std::array<std::string, Game::hicount> names{};
};
Places placesof(const Game& g) { return {g.hiscores, g.hinames}; }
void setplaces(Game& g, const Places& p)
{
    g.hiscores = p.scores;
    g.hinames = p.names;
}

enum class Found { Table, Missing, Damaged, Unreadable };

// What is at the file's name: a table (put in out), nothing, a damaged file, or something that
// cannot be read (error says why). A folder, a device or a pipe is never opened for a table.
Found readtable(const std::string& file, Places& out, std::string& error)
{
    using platform::FileType;
    if (platform::filetype(file) == FileType::None)
        return Found::Missing;
    std::vector<unsigned char> data;
    if (!platform::readfile(file, filesize, data, error))
        return Found::Unreadable;
    if (data.size() < std::size_t(filesize) || data[0] != Game::hicount)
        return Found::Damaged;
    for (int i = 0; i < Game::hicount; ++i) {
        const unsigned char* p = &data[std::size_t(1 + 7 * i)];
        out.scores[std::size_t(i)] = std::int32_t(std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 |
                                                  std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24);
        out.names[std::size_t(i)] = platform::uppercase(std::string(reinterpret_cast<const char*>(p + 4), 3));
    }
    return Found::Table;
}

// A save that did not reach the file: the table stays in memory and the next save tries again.
void behind(Game& g, const std::string& error)
{
    g.hifilestate = Game::HiFile::Behind;
    g.hierror = "cannot save the high scores to " + g.hifile + ": " + error;
    warnonce(g, "cannot save the high scores to " + g.hifile + ": " + error +
                    " (the table is kept in memory; the next entry tries again)");
}

// Follows the file's name to where its bytes live (target), takes the lock beside it and sweeps
// the temporary files of saves that were killed. False with the reason when the name leads
// nowhere or the lock cannot be had within waitms.
bool locktable(const Game& g, platform::FileLock& lock, std::string& target, std::string& error,
               int waitms)
{
    if (!platform::resolvelinks(g.hifile, target, error))
        return false;
    if (!lock.take(target + ".lock", waitms, error))
        return false;
    platform::sweeptemporaries(target, filesize);
    return true;
}

// Moves a damaged file to the first free backup name, never over an earlier backup, and tells
// the player. False (told once) when it cannot be moved: the game then leaves the file alone and
// plays on the defaults.
bool setaside(Game& g, const std::string& target)
{
    std::string error;
    for (int i = 0; i < backupnames; ++i) {
        std::string backup = target + ".bak";
        if (i > 0)
            backup += '.' + std::to_string(i);
        bool taken = false;
        if (platform::renamenoreplace(target, backup, taken, error)) {
            g.pf.warn(g.hifile + " is damaged; kept it as " + backup + " and started a new table");
            return true;
        }
        if (!taken) {
            error = "cannot set it aside as " + backup + ": " + error;
            break;
        }
        error = "every backup name from " + target + ".bak to .bak." + std::to_string(backupnames - 1) + " is taken";
    }
    setdefaults(g);
    g.hipending.clear();
    g.hifilestate = Game::HiFile::LeftAlone;
    warnonce(g, g.hifile + " is damaged and " + error + " (playing with the default table)");
    return false;
}

void leftalone(Game& g, const std::string& error)
{
    setdefaults(g);
    g.hipending.clear();
    g.hifilestate = Game::HiFile::LeftAlone;
    warnonce(g, "cannot read the high scores from " + g.hifile + ": " + error + " (playing with the default table)");
}

// Writes the table in memory over target (already locked); false when it did not reach the file.
// The recordings of the entries written go first, so that a kill at any moment leaves each entry
// with its recording (or a recording without entry, which the next save removes). The table comes
// first for room: when it does not fit, the recordings just written and the game's own expendable
// files go, and it is tried once more (the entry is saved, its recording lost with a line).
bool writelocked(Game& g, const std::string& target)
{
    const std::vector<std::string> written = writerecordings(g, target);
    std::string error;
    bool saved = platform::writefileatomic(target, encodescores(g), error);
    if (!saved) {
        unwriterecordings(written);
        if (platform::outofroom(error)) {
            makeroom(target);
            saved = platform::writefileatomic(target, encodescores(g), error);
            if (saved)
                for (const Recording& r : g.hirecordings)
                    recordinglost(g, r, "no room for it beside the table");
        }
    }
    if (!saved) {
        behind(g, error);  // the entries and their recordings wait for the next save
        return false;
    }
    g.hipending.clear();
    g.hirecordings.clear();
    g.hifilestate = Game::HiFile::InStep;
    return true;
}
} // namespace

std::vector<unsigned char> encodescores(const Game& g)
{
    std::vector<unsigned char> out;
    out.reserve(filesize);
    out.push_back(std::uint8_t(Game::hicount));
    for (int i = 0; i < Game::hicount; ++i) {
        const std::uint32_t v = std::uint32_t(g.hiscores[i]);
        for (int b = 0; b < 4; ++b)
            out.push_back(std::uint8_t(v >> (8 * b)));
        const std::string& name = g.hinames[i];
        for (int c = 0; c < 3; ++c)
            out.push_back(c < int(name.size()) ? std::uint8_t(name[c]) : std::uint8_t(' '));
    }
    return out;
}

// The default table, written to the file under the lock. Another copy of the game may have put a
// table there since the load looked: then that table is taken and nothing is written. A damaged
// file is first set aside.
void resetscores(Game& g)
{
    setdefaults(g);
    if (g.hifilestate == Game::HiFile::LeftAlone)
        return;
    std::string target, error;
    platform::FileLock lock;
    if (!locktable(g, lock, target, error, savelockwaitms)) {
        behind(g, error);
        return;
    }
    Places fresh;
    switch (readtable(target, fresh, error)) {
    case Found::Table:
        setplaces(g, fresh);
        g.hifilestate = Game::HiFile::InStep;
        return;
    case Found::Unreadable:
        leftalone(g, error);
        return;
    case Found::Damaged:
        if (!setaside(g, target))
            return;
        break;
    case Found::Missing:
        break;
    }
    writelocked(g, target);
}

namespace {
// The save, under the lock on target.
bool savelocked(Game& g, const std::string& target)
{
    std::string error;
    if (g.hipending.empty())
        return writelocked(g, target);
    Places fresh;
    switch (readtable(target, fresh, error)) {
    case Found::Table: {
        const Places mine = placesof(g);
        setplaces(g, fresh);
        bool changed = false;
        for (const auto& [s, n] : g.hipending) {
            // An entry that no longer earns a place against the fresh table is not written.
            if (s >= g.hiscores[Game::hicount - 1]) {
                insertscore(g, s, n);
                changed = true;
            }
        }
        if (!changed) {
            g.hipending.clear();
            g.hifilestate = Game::HiFile::InStep;
            return true;
        }
        if (!writelocked(g, target)) {
            setplaces(g, mine);
            return false;
        }
        return true;
    }
    case Found::Unreadable:
        behind(g, "cannot read it again before saving: " + error);
        return false;
    case Found::Damaged: {
        // Damaged since the load: kept aside like any damaged file, then the table in memory (which
        // holds the entries) takes its place.
        const auto waiting = g.hipending;
        if (!setaside(g, target)) {
            for (const auto& [s, n] : waiting)
                insertscore(g, s, n);  // the defaults, with the entries made
            return true;
        }
        break;
    }
    case Found::Missing:
        break;
    }
    return writelocked(g, target);
}
} // namespace

bool savescores(Game& g, int waitms)
{
    if (g.hifilestate == Game::HiFile::LeftAlone) {
        g.hirecordings.clear();
        return true;
    }
    std::string target, error;
    platform::FileLock lock;
    if (!locktable(g, lock, target, error, waitms)) {
        behind(g, error);
        return false;
    }
    const bool saved = savelocked(g, target);
    // Saved: the recordings went with the table, or their entries no longer earn a place. Those
    // of entries no longer in the table go (also what a killed save left without its entry).
    if (saved) {
        g.hirecordings.clear();
        if (g.hifilestate == Game::HiFile::InStep)
            prunerecordings(g, target);
    }
    return saved;
}

void savelastgame(Game& g, int waitms)
{
    if (!g.lastgamewaiting)
        return;
    g.lastgamewaiting = false;
    if (g.hifilestate == Game::HiFile::LeftAlone)
        return;
    std::string target, error;
    platform::FileLock lock;
    if (!locktable(g, lock, target, error, waitms)) {
        lastgamelost(g, platform::joinpath(replaysfolder(target.empty() ? g.hifile : target), lastgamefile), error);
        return;
    }
    keeplastgame(g, target);
}

// A new entry: into the table in memory at once, and into the file under the lock with any
// entries whose save failed before.
void storescore(Game& g, int score, const std::string& name)
{
    insertscore(g, score, name);
    if (g.hifilestate == Game::HiFile::LeftAlone)
        return;
    g.hipending.emplace_back(score, name);
    // The game just ended is the one entered: its recording goes with the entry.
    if (g.recording.frames > 0 && g.recording.score == score && g.recording.name.empty()) {
        g.recording.name = name;
        g.hirecordings.push_back(g.recording);
    }
    g.hiretrytick = 0;
    savescores(g);
}

void retrypending(Game& g)
{
    if (g.hipending.empty())
        return;
    if (++g.hiretrytick < retryframes)
        return;
    g.hiretrytick = 0;
    savescores(g, 0);
}

bool savebeforequit(Game& g, std::string& unsaved)
{
    if (g.hipending.empty() || savescores(g, quitlockwaitms))
        return true;
    std::string entries;
    for (const auto& [s, n] : g.hipending) {
        int place = 0;
        for (int i = 0; i < Game::hicount && place == 0; ++i)
            if (g.hiscores[i] == s && g.hinames[i] == n)
                place = i + 1;
        entries += (entries.empty() ? "" : ", ") + n + " with " + std::to_string(s) +
                   (place > 0 ? " (place " + std::to_string(place) + ")" : "");
    }
    unsaved = "the high score" + std::string(g.hipending.size() > 1 ? "s " : " ") + entries +
              (g.hipending.size() > 1 ? " were" : " was") + " not saved: " + g.hierror;
    return false;
}

namespace {
// The entries that wait, as bytes: "MTFW", a version (1), the count of entries, each its score
// (i32, little-endian) and name (3 bytes); the count of recordings, each its size (u32) and its
// file's bytes.
constexpr unsigned char waitingmagic[4] = {'M', 'T', 'F', 'W'};
constexpr std::size_t waitingmaxentries = 255;

void putu32(std::vector<unsigned char>& out, std::uint32_t v)
{
    for (int b = 0; b < 4; ++b)
        out.push_back(std::uint8_t(v >> (8 * b)));
}

std::uint32_t getu32(const std::vector<unsigned char>& in, std::size_t at)
{
    return std::uint32_t(in[at]) | std::uint32_t(in[at + 1]) << 8 | std::uint32_t(in[at + 2]) << 16 |
           std::uint32_t(in[at + 3]) << 24;
}
} // namespace

std::vector<unsigned char> encodewaiting(const Game& g)
{
    std::vector<unsigned char> out(std::begin(waitingmagic), std::end(waitingmagic));
    out.push_back(1);
    const std::size_t entries = std::min(g.hipending.size(), waitingmaxentries);
    out.push_back(std::uint8_t(entries));
    for (std::size_t i = 0; i < entries; ++i) {
        putu32(out, std::uint32_t(g.hipending[i].first));
        const std::string& name = g.hipending[i].second;
        for (std::size_t c = 0; c < 3; ++c)
            out.push_back(c < name.size() ? std::uint8_t(name[c]) : std::uint8_t(' '));
    }
    const std::size_t recordings = std::min(g.hirecordings.size(), waitingmaxentries);
    out.push_back(std::uint8_t(recordings));
    for (std::size_t i = 0; i < recordings; ++i) {
        const std::vector<unsigned char> file = encoderecording(g.hirecordings[i]);
        putu32(out, std::uint32_t(file.size()));
        out.insert(out.end(), file.begin(), file.end());
    }
    return out;
}

bool takewaiting(Game& g, const std::vector<unsigned char>& bytes)
{
    std::size_t at = 6;
    if (bytes.size() < at || !std::equal(std::begin(waitingmagic), std::end(waitingmagic), bytes.begin()) || bytes[4] != 1)
        return false;
    std::vector<std::pair<int, std::string>> entries;
    for (unsigned i = 0; i < bytes[5]; ++i, at += 7) {
        if (bytes.size() < at + 7)
            return false;
        entries.emplace_back(int(getu32(bytes, at)),
                             platform::uppercase(std::string(reinterpret_cast<const char*>(&bytes[at + 4]), 3)));
    }
    if (bytes.size() < at + 1)
        return false;
    std::vector<Recording> recordings;
    const unsigned count = bytes[at++];
    for (unsigned i = 0; i < count; ++i) {
        if (bytes.size() < at + 4 || bytes.size() - at - 4 < getu32(bytes, at))
            return false;
        const std::size_t size = getu32(bytes, at);
        Recording r;
        std::string error;
        if (!decoderecording(std::vector<unsigned char>(bytes.begin() + long(at + 4), bytes.begin() + long(at + 4 + size)), r, error))
            return false;
        recordings.push_back(std::move(r));
        at += 4 + size;
    }
    if (at != bytes.size() || g.hifilestate == Game::HiFile::LeftAlone)
        return false;
    for (const auto& [score, name] : entries) {
        if (score >= g.hiscores[Game::hicount - 1])
            insertscore(g, score, name);
        g.hipending.emplace_back(score, name);
    }
    for (Recording& r : recordings)
        g.hirecordings.push_back(std::move(r));
    g.hiretrytick = 0;
    return !entries.empty();
}

bool leavewaiting(Game& g, const std::string& unsaved)
{
    if (g.hipending.empty())
        return false;
    std::string entries;
    for (const auto& [s, n] : g.hipending)
        entries += (entries.empty() ? "" : ", ") + n + " with " + std::to_string(s);
    if (!platform::leavefornextrun(encodewaiting(g), entries))
        return false;
    g.pf.warn(unsaved + "; kept for the next start");
    return true;
}

void loadscores(Game& g)
{
    // A table the file could not take, or a file that could not be used, stays as it is in memory.
    if (g.hifilestate != Game::HiFile::InStep)
        return;
    if (g.hifile.empty()) {
        // No file to keep the table in (no data folder): the defaults, in memory, never written.
        setdefaults(g);
        g.hifilestate = Game::HiFile::LeftAlone;
        return;
    }
    Places found;
    std::string error;
    switch (readtable(g.hifile, found, error)) {
    case Found::Table:
        setplaces(g, found);
        return;
    case Found::Unreadable:
        // It is there but cannot be read (a folder, a pipe, no permission): play on the defaults
        // and leave it alone.
        leftalone(g, error);
        return;
    case Found::Missing:
    case Found::Damaged:
        resetscores(g);
        return;
    }
}

void insertscore(Game& g, int score, const std::string& name)
{
    int p = Game::hicount - 1;
    for (int i = 0; i < Game::hicount; ++i) {
        if (g.hiscores[i] < score) {
            p = i;
            break;
        }
    }
    for (int i = Game::hicount - 2; i >= p; --i) {
        g.hiscores[i + 1] = g.hiscores[i];
        g.hinames[i + 1] = g.hinames[i];
    }
    g.hiscores[p] = score;
    g.hinames[p] = name;
}

void drawscores(Game& g, int x, int y, int step, int pad)
{
    const std::string sep(std::size_t(pad > 0 ? pad : 0), ' ');
    for (int i = 0; i < Game::hicount; ++i) {
        std::string p = std::to_string(i + 1);
        if (p.size() < 2)
            p = "0" + p;
        const std::string line = p + ":" + sep + g.hinames[i] + sep + std::to_string(g.hiscores[i]);
        g.pf.drawtext(line, float(x), float(y + step * i));
    }
}
