// The outbox and the board: games put aside to send, sent in the background, and what became of
// them; the daily challenge asked for.
#include "recordings/sending.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "platform/clock.h"
#include "platform/files.h"
#include "recordings/recordings.h"

using json = nlohmann::json;

namespace {
// The temporary files of the outbox are named after this (see temporarypattern).
constexpr const char* asidebase = "game";
// Letters cannot occur in the time, score or number before it, so the first find of this marker
// ends the stamp, and what follows is the challenge token.
constexpr const char* challengepart = "-challenge-";
// Names a game may take: the time and score, then -2 up to -99 when taken.
constexpr int outboxnames = 99;
// How long the outbox's writes wait for the table's lock (another copy of the game saving).
constexpr int outboxlockwaitms = 2000;
// The title screen's line holds this many characters at most (the picture's width).
constexpr std::size_t linewidth = 76;

bool digits(std::string_view t)
{
    return !t.empty() && std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A token the game keeps in a file's name: letters, digits, '.', '_' and '-', at most 64.
bool tokenname(std::string_view t)
{
    // The token goes into a file name and a request header alike, so path separators, spaces and
    // line breaks must fail here. An empty token fails too.
    return !t.empty() && t.size() <= 64 && std::all_of(t.begin(), t.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '.' || c == '_' ||
               c == '-';
    });
}

// YYYYMMDD-HHMMSS-SCORE, or with -2 .. -99 after it.
bool stampname(std::string_view stem)
{
    // Sixteen characters of date, time and dashes, and at least one digit of score, make 17. The
    // size is tested first, so the indexing after it stays inside the name.
    if (stem.size() < 17 || !digits(stem.substr(0, 8)) || stem[8] != '-' || !digits(stem.substr(9, 6)) || stem[15] != '-')
        return false;
    std::string_view rest = stem.substr(16);
    const std::size_t dash = rest.find('-');
    if (dash != std::string_view::npos) {
        // For 20260501-120000-280-2 the rest is 280-2 and n is 2. Numbering starts at 2 and has no
        // leading zero, so -1, -02 and -100 are refused, as putinoutbox never writes them.
        const std::string_view n = rest.substr(dash + 1);
        if (!digits(n) || n.size() > 2 || n[0] == '0' || (n.size() == 1 && n[0] == '1'))
            return false;
        rest = rest.substr(0, dash);
    }
    return digits(rest) && rest.size() <= 10 && (rest.size() == 1 || rest[0] != '0');
}

// A line that fits the title screen.
std::string fitline(std::string line)
{
    // A line of 80 characters keeps its first 73 and gets three dots, 76 in all; one of exactly 76
    // is left whole.
    if (line.size() > linewidth)
        line = line.substr(0, linewidth - 3) + "...";
    return line;
}

// The board's text made one plain line.
std::string oneline(std::string text)
{
    // Control characters, line breaks among them, become spaces. The cast matters where char is
    // signed: bytes from 128 up would otherwise be negative, count as below 32 and be blanked.
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 32 || c == 127)
            c = ' ';
    return text.size() > 300 ? text.substr(0, 297) + "..." : text;
}

// The outbox of the table's file (links followed) and the lock that covers it: the table's own.
bool lockoutbox(const Game& g, platform::FileLock& lock, std::string& folder, int waitms, std::string& error)
{
    std::string target;
    if (g.hifile.empty() || !platform::resolvelinks(g.hifile, target, error))
        return false;
    // Set before the lock is tried, so that after a failed take the caller can still name the
    // folder. It stays empty only when the table's file is not set or cannot be resolved, which
    // outboxgame relies on for its warning.
    folder = outboxfolder(target);
    return lock.take(target + ".lock", waitms, error);
}

// The folder for callers that only list or read it, found without the lock. Empty means there is
// no outbox: no high-score file is set, or its links cannot be resolved.
std::string outboxof(const Game& g)
{
    std::string target, error;
    if (g.hifile.empty() || !platform::resolvelinks(g.hifile, target, error))
        return {};
    return outboxfolder(target);
}

// The round starts again: every file of the outbox but the one under way, oldest first.
void relist(Game& g)
{
    BoardLink& b = g.board;
    b.queue.clear();
    const std::string folder = outboxof(g);
    if (folder.empty())
        return;
    // The names come sorted, and they begin with the time, which gives the order. Queueing the
    // file under way as well would send it a second time.
    for (const OutboxFile& f : outboxfiles(folder))
        if (f.name != b.sending)
            b.queue.push_back(f.name);
}

void removefromoutbox(Game& g, const std::string& name)
{
    platform::FileLock lock;
    std::string folder, error;
    // Not had (another copy saving): the file stays, and is sent again later; the board knows the game.
    if (!lockoutbox(g, lock, folder, outboxlockwaitms, error))
        return;
    platform::removefile(platform::joinpath(folder, name), error);
}

platform::HttpRequest request(const BoardLink& b, const std::string& path)
{
    platform::HttpRequest q;
    q.url = b.url + path;
    q.seconds = b.seconds;
    // A third of the whole time allowed, kept within 1 to 10 seconds: 2 gives 0 and so 1, 20 gives
    // 6, 60 gives 20 and so 10.
    q.connectseconds = std::clamp(b.seconds / 3, 1, 10);
    return q;
}

// Why an answer is none the board gives, in words after "the board at URL".
std::string noanswer(const platform::HttpAnswer& a)
{
    // Status 0 stands for no HTTP answer at all; only then is the error text used.
    if (a.status == 0)
        return "cannot be reached (" + a.error + ")";
    if (a.status >= 300 && a.status < 400)
        return "answered with a redirect" + (a.location.empty() ? std::string() : " to " + a.location) +
               ", which the game does not follow (give --board the address it leads to)";
    if (a.status == 429)
        return "takes no more games from here for now (429)";
    if (a.status >= 500)
        return "answered " + std::to_string(a.status) + " (it cannot take the game now)";
    // What is left includes a 200 without a usable id and a 404 whose body has no error text, as
    // some other web server might give.
    return "answered " + std::to_string(a.status) + " with what is no board's answer";
}

// "the game of ABC with 280 (20260501-120000-280.mtfr)"
std::string gamenamed(const std::string& file)
{
    return "the game " + file;
}

// Starts at most one post: names are taken from the front until a file can be sent, and boardstep
// calls again only when no post is under way. Files that fail a check are passed over, not
// deleted.
void sendnext(Game& g)
{
    BoardLink& b = g.board;
    const std::string folder = outboxof(g);
    while (!b.queue.empty() && !folder.empty()) {
        const std::string name = b.queue.front();
        // Taken off before the checks, so a file that cannot be read is warned of once a round and
        // cannot hold up those behind it. It comes back only with the next relist.
        b.queue.erase(b.queue.begin());
        OutboxFile f;
        const std::string path = platform::joinpath(folder, name);
        // This also fills f.token from the name. The token is kept nowhere else for a waiting
        // game, so a challenge game can still be sent after a restart.
        if (!outboxname(name, f) || platform::filetype(path) != platform::FileType::File)
            continue;  // sent meanwhile (by another copy of the game)
        Recording claims;
        std::string error;
        std::vector<unsigned char> bytes;
        if (!readclaims(path, claims, error) || !platform::readfile(path, recordingmaxbytes + 1, bytes, error)) {
            g.pf.warn(path + " is no game this game can send (" + error + "); it is left as it is");
            continue;
        }
        platform::HttpRequest q = request(b, "/api/v1/submissions");
        q.method = "POST";
        q.body.assign(bytes.begin(), bytes.end());
        q.headers.push_back({"Content-Type", "application/octet-stream"});
        if (!f.token.empty())
            q.headers.push_back({"Challenge-Token", f.token});
        // sent needs this name to know which file the answer is about, and relist needs it to
        // leave that file out.
        b.sending = name;
        b.post = platform::sendrequest(q);
        return;
    }
}

// The board's answer for the game sent.
void sent(Game& g, const platform::HttpAnswer& a)
{
    BoardLink& b = g.board;
    const std::string name = b.sending;
    b.sending.clear();
    // With exceptions off, a body that is not JSON gives a discarded value, which is no object, so
    // each test below fails quietly.
    const json j = json::parse(a.body, nullptr, false);
    const bool object = j.is_object();
    // The id must be above 0 because b.id uses 0 for nothing to look up.
    if (a.status >= 200 && a.status < 300 && object && j.contains("id") && j["id"].is_number_integer() &&
        j["id"].get<std::int64_t>() > 0) {
        removefromoutbox(g, name);
        b.id = j["id"].get<std::int64_t>();
        b.looks = 0;
        b.nextlook = g.pf.millisecs() + 300;
        b.line = "sent: the board is checking it";
        return;
    }
    // Only a refusal in the board's own form removes the file. A 400 with an error text does; a
    // 404 with a web page does not, nor do 408 and 429, which may pass with time.
    if (a.status >= 400 && a.status < 500 && a.status != 408 && a.status != 429 && object && j.contains("error") &&
        j["error"].is_string()) {
        removefromoutbox(g, name);
        const std::string reason = oneline(j["error"].get<std::string>());
        b.line = fitline("the board refused it: " + reason);
        g.pf.warn("the board at " + b.url + " refused " + gamenamed(name) + ": " + reason);
        return;
    }
    // Kept for the next start (or the next game that goes into the outbox).
    b.held = true;
    // Only the names are dropped, the files stay. While held is set boardstep sends nothing;
    // outboxgame clears it and lists the folder anew, so the games kept here go out along with the
    // new one.
    b.queue.clear();
    b.line = "the board cannot be reached: will try again";
    g.pf.warn("the board at " + b.url + " " + noanswer(a) + ": " + gamenamed(name) + " waits in " + outboxof(g) +
              " and is sent again at the next start");
}

// What the board says of the last game taken.
void lookedup(Game& g, const platform::HttpAnswer& a)
{
    BoardLink& b = g.board;
    const json j = json::parse(a.body, nullptr, false);
    // A failed exchange, another status or an unexpected body all give an empty state, which ends
    // in the last branch below: one failed look stops the looking.
    const std::string state = a.status == 200 && j.is_object() && j.contains("state") && j["state"].is_string()
                                  ? j["state"].get<std::string>()
                                  : "";
    auto number = [](const json& o, const char* key) {
        // Contains must come first, as reading a missing key of a const object is undefined in
        // this library. Places count from 1, so 0 serves for no place.
        return o.is_object() && o.contains(key) && o[key].is_number_integer() ? o[key].get<long long>() : 0LL;
    };
    if (state == "verified") {
        b.id = 0;
        // Without a challenge this is null, for which number gives 0. A dayplace above 0 therefore
        // proves it is an object before its date is read.
        const json challenge = j.contains("challenge") ? j["challenge"] : json();
        const long long place = number(j, "place"), dayplace = number(challenge, "place");
        if (dayplace > 0 && challenge.contains("date") && challenge["date"].is_string())
            b.line = fitline("sent: " + ordinal(dayplace) + " in the challenge of " +
                             oneline(challenge["date"].get<std::string>()));
        else if (place > 0)
            b.line = "sent: " + ordinal(place) + " on the board";
        else
            b.line = "sent: verified, but not on the board";
    } else if (state == "refused") {
        b.id = 0;
        const std::string reason = j.contains("reason") && j["reason"].is_string() ? oneline(j["reason"].get<std::string>()) : "";
        b.line = fitline("the board refused it: " + reason);
        g.pf.warn("the board at " + b.url + " checked the game it took and refused it: " + reason);
    } else if (state == "queued" && ++b.looks < 80) {
        // Most checks take a fraction of a second: often at first, then every two seconds, for
        // about two and a half minutes.
        b.nextlook = g.pf.millisecs() + (b.looks < 20 ? 500 : 2000);
    } else {
        // Also reached when the last look allowed still finds the game queued. The line set by
        // sent stays on the screen.
        b.id = 0;  // its place is not known: the line says the board took it
    }
}

void takechallenge(Game& g, const platform::HttpAnswer& a)
{
    BoardLink& b = g.board;
    // Asking ends here whatever the answer, so after a failure the player can ask again.
    b.challenge = BoardLink::Challenge::none;
    const json j = json::parse(a.body, nullptr, false);
    if (a.status == 200 && j.is_object() && j.contains("date") && j["date"].is_string() && j.contains("seed") &&
        j["seed"].is_number_unsigned() && j.contains("token") && j["token"].is_string()) {
        const std::string day = j["date"].get<std::string>(), token = j["token"].get<std::string>();
        const std::uint64_t seed = j["seed"].get<std::uint64_t>();
        // The token will become part of a file name that outboxname must accept, so it is checked
        // by the same rule now. The seed's range also makes the narrowing to 32 bits below
        // lossless. An answer failing here is reported as no daily challenge.
        if (day.size() == 10 && tokenname(day) && tokenname(token) && seed >= 1 && seed <= 2147483646u) {
            b.challenge = BoardLink::Challenge::ready;
            b.day = day;
            b.token = token;
            b.seed = std::uint32_t(seed);
            b.challengeline = "today's challenge: click to play it; C lets it go";
            return;
        }
    }
    if (a.status == 0 || a.status >= 500 || (a.status >= 300 && a.status < 400)) {
        b.challengeline = "the board cannot be reached: no challenge now";
        g.pf.warn("no daily challenge: the board at " + b.url + " " + noanswer(a));
    } else {
        b.challengeline = "the board gives no daily challenge";
        g.pf.warn("no daily challenge: the board at " + b.url + " answered " + std::to_string(a.status) +
                  " with no challenge of this game's");
    }
}

// The difference is taken unsigned so that a clock running past the largest 32-bit value still
// compares rightly: from 2147483600 to -2147483600 is 96 ms later, so due. This holds while the
// two are less than 2^31 ms apart, about 24 days.
bool due(std::int32_t now, std::int32_t when) { return std::int32_t(std::uint32_t(now) - std::uint32_t(when)) >= 0; }

} // namespace

std::string outboxfolder(const std::string& tablefile)
{
    return platform::joinpath(platform::directoryof(tablefile), "outbox");
}

bool outboxname(const std::string& name, OutboxFile& file)
{
    const std::string_view suffix = recordingsuffix;
    if (name.size() <= suffix.size() || !name.ends_with(suffix))
        return false;
    std::string_view stem = std::string_view(name).substr(0, name.size() - suffix.size());
    std::string_view token;
    // In 20260501-120000-280-challenge-abc.mtfr the stem is cut to 20260501-120000-280 and the
    // token is abc. Nothing after the marker is an empty token, and the name is refused.
    const std::size_t at = stem.find(challengepart);
    if (at != std::string_view::npos) {
        token = stem.substr(at + std::string_view(challengepart).size());
        stem = stem.substr(0, at);
        if (!tokenname(token))
            return false;
    }
    if (!stampname(stem))
        return false;
    // The caller's file is changed only once the whole name has passed.
    file.name = name;
    file.token = std::string(token);
    return true;
}

std::vector<OutboxFile> outboxfiles(const std::string& folder)
{
    OutboxFile f;
    // Here f is only scratch for the filter; the names are parsed again below to get each one's
    // token.
    std::vector<std::string> names =
        platform::filesinfolder(folder, recordingsuffix, [&f](const std::string& n) { return outboxname(n, f); });
    // Date and time have a fixed width, so order by name is order by time. putinoutbox depends on
    // this to drop the oldest first.
    std::sort(names.begin(), names.end());
    std::vector<OutboxFile> files;
    for (const std::string& n : names)
        if (outboxname(n, f))
            files.push_back(f);
    return files;
}

// The caller holds the table's lock, as outboxgame does: the count, the dropping and the new name
// must not mix with another copy of the game doing the same.
bool putinoutbox(Game& g, const std::string& folder, const Recording& r, const std::string& token, std::string& error)
{
    if (!platform::makefolder(folder, error)) {
        error = "cannot make the folder " + folder + ": " + error;
        return false;
    }
    platform::sweeptemporaries(platform::joinpath(folder, asidebase), recordingmaxbytes);
    const std::vector<OutboxFile> files = outboxfiles(folder);
    // Drops until one less than the limit is left, so the new game fits: at the limit one goes,
    // one above it two. The count goes on even if a removal fails, so the loop ends.
    for (std::size_t i = 0; files.size() - i >= outboxlimit; ++i) {
        std::string ignored;
        platform::removefile(platform::joinpath(folder, files[i].name), ignored);
        g.pf.warn("the outbox " + folder + " holds " + std::to_string(outboxlimit) + " games: the oldest, " +
                  files[i].name + ", is dropped unsent");
    }
    std::string temp;
    // The recording is written in full under a temporary name and then renamed, so a reader never
    // meets a half-written file under a game's name.
    if (!platform::writeaside(platform::joinpath(folder, asidebase), encoderecording(r), platform::Aside{}, temp, error))
        return false;
    const std::string stem = platform::utcstamp(r.endtime) + "-" + std::to_string(r.score);
    const std::string ending = (token.empty() ? "" : challengepart + token) + recordingsuffix;
    for (int i = 1; i <= outboxnames; ++i) {
        // The number stands before the token, as outboxname expects: a second game of the same
        // second and score is 20260501-120000-280-2-challenge-abc.mtfr.
        const std::string name = stem + (i > 1 ? "-" + std::to_string(i) : "") + ending;
        bool taken = false;
        if (platform::renamenoreplace(temp, platform::joinpath(folder, name), taken, error)) {
            platform::syncfolder(folder);
            return true;
        }
        // Another name helps only when this one was taken; after any other failure the reason in
        // error is kept and the temporary file removed.
        if (!taken)
            break;
        error = "every name from " + stem + ending + " on is taken";
    }
    std::string ignored;
    platform::removefile(temp, ignored);
    return false;
}

void outboxgame(Game& g)
{
    BoardLink& b = g.board;
    if (!b.gameended)
        return;
    // Flag and token are used up before any return below, so a game is handled once and its token
    // cannot pass to the next game.
    b.gameended = false;
    const std::string token = b.playing;
    b.playing.clear();
    // The name entered is the one a game of the challenge that makes no entry goes by.
    if (!g.recording.name.empty()) {
        b.name = g.recording.name;
        g.settings.values.name = b.name;
    }
    if (b.url.empty() || g.hifile.empty() || (g.recording.name.empty() && token.empty()))
        return;  // no board, nowhere to keep it, or an ordinary game that made no entry
    // A copy, so that a name filled in for the board does not change the game's own recording.
    Recording r = g.recording;
    if (r.name.empty())
        r.name = b.name;
    platform::FileLock lock;
    std::string folder, error;
    if (!lockoutbox(g, lock, folder, outboxlockwaitms, error) || !putinoutbox(g, folder, r, token, error)) {
        b.line = "not sent: the outbox cannot be written";
        g.pf.warn("the game with " + std::to_string(r.score) + " is not sent: it cannot be put in the outbox " +
                  (folder.empty() ? std::string("beside ") + g.hifile : folder) + ": " + error);
        return;
    }
    lock.release();
    // A new game lifts the pause a failed send left, and the fresh list puts older waiting games
    // ahead of it.
    b.held = false;
    relist(g);
}

// Meant to be called again and again: it only looks whether an exchange is done, hands the answer
// on and starts what comes next. Challenge, post and lookup each have their own handle, so none
// waits for another.
void boardstep(Game& g)
{
    BoardLink& b = g.board;
    if (b.url.empty())
        return;
    // The first step lists what earlier runs left in the outbox.
    if (!b.looked) {
        b.looked = true;
        relist(g);
    }
    if (b.ask && b.ask->done()) {
        const platform::HttpAnswer a = b.ask->answer();
        b.ask.reset();
        takechallenge(g, a);
    }
    if (b.post && b.post->done()) {
        const platform::HttpAnswer a = b.post->answer();
        b.post.reset();
        sent(g, a);
    }
    if (b.lookup && b.lookup->done()) {
        const platform::HttpAnswer a = b.lookup->answer();
        // Emptied before the answer is handled; a handle left here would keep the branch below
        // from starting the next look.
        b.lookup.reset();
        lookedup(g, a);
    } else if (!b.lookup && b.id != 0 && due(g.pf.millisecs(), b.nextlook)) {
        platform::HttpRequest q = request(b, "/api/v1/submissions/" + std::to_string(b.id));
        b.lookup = platform::sendrequest(q);
    }
    // Comes after the answer to a post is handled, so the next game can leave in the same step,
    // unless sent has just set held.
    if (!b.post && !b.held)
        sendnext(g);
}

void askchallenge(Game& g)
{
    BoardLink& b = g.board;
    if (b.url.empty()) {
        b.challengeline = "the daily challenge needs a board (--board URL)";
        return;
    }
    switch (b.challenge) {
    // Asking again while a challenge is ready lets it go; while an answer is awaited it does
    // nothing, so only one request is out.
    case BoardLink::Challenge::ready:
        b.challenge = BoardLink::Challenge::none;
        b.challengeline.clear();
        return;
    case BoardLink::Challenge::asking:
        return;
    case BoardLink::Challenge::none:
        break;
    }
    platform::HttpRequest q = request(b, "/api/v1/challenge");
    b.ask = platform::sendrequest(q);
    b.challenge = BoardLink::Challenge::asking;
    b.challengeline = "asking the board for today's challenge...";
}

void startchallenge(Game& g)
{
    BoardLink& b = g.board;
    // Cleared first, so that an ordinary game never carries a token left from before.
    b.playing.clear();
    if (b.challenge != BoardLink::Challenge::ready)
        return;
    // Must come before beginrecording, which stores the random state the game starts from; set
    // later, the recording would not start from the challenge's seed.
    g.pf.setrndstate(b.seed);
    b.playing = b.token;
    // A challenge serves one game; for another the player has to ask again.
    b.challenge = BoardLink::Challenge::none;
    b.challengeline.clear();
}

// The challenge's line goes before news of games sent, which shows again once that line is
// cleared.
std::string boardline(const Game& g) { return g.board.challengeline.empty() ? g.board.line : g.board.challengeline; }

void endboard(Game& g)
{
    BoardLink& b = g.board;
    // A post dropped here loses no game: its file is removed only in sent, so it is still in the
    // outbox at the next start.
    b.post.reset();
    b.lookup.reset();
    b.ask.reset();
    if (!b.url.empty())
        platform::endexchanges(300);
}

std::string ordinal(long long n)
{
    // The last two digits settle 11 to 13 before the last one is looked at: 111 gives 11 and so
    // 111th, while 121 gives 21, then 1, and so 121st.
    const long long tens = n % 100, ones = n % 10;
    const char* ending = tens >= 11 && tens <= 13 ? "th" : ones == 1 ? "st" : ones == 2 ? "nd" : ones == 3 ? "rd" : "th";
    return std::to_string(n) + ending;
}
