/*
 * Turns one HTTP request into one response for the score board: JSON under /api/v1/, the HTML page
 * with its files, and the browser build. Api::handle picks the route and calls one handler.
 * Handlers reach the database through store(), which keeps one open Store per thread, so threads
 * never share one. A StoreError thrown below handle ends there as a 503, and the thread's Store is
 * dropped so that its next request opens a new one. A submitted recording is decoded and queued
 * here; its score stays a claim until its state is verified.
 */
#include "server/api.h"

#include <atomic>
#include <cstdio>
#include <ctime>
#include <nlohmann/json.hpp>

#include "server/page.h"
#include "server/privacy.h"
#include "server/workers.h"
#include "platform/files.h"
#include "recordings/recordings.h"


namespace board {

using json = nlohmann::json;

namespace {

// In milliseconds, the unit of nowms and of the received times.
constexpr std::int64_t day = 24LL * 3600 * 1000;

// Bytes that are not valid UTF-8, as in a path echoed by a 404, become the replacement character;
// the library's default handler would throw instead.
std::string dump(const json& j) { return j.dump(-1, ' ', false, json::error_handler_t::replace) + "\n"; }

Response jsonresponse(int status, const json& j)
{
    Response r;
    r.status = status;
    r.type = "application/json";
    r.body = dump(j);
    r.headers.push_back({"Cache-Control", "no-store"});
    return r;
}

Response error(int status, const std::string& message) { return jsonresponse(status, json{{"error", message}}); }

Response text(int status, const std::string& body)
{
    Response r;
    r.status = status;
    r.type = "text/plain; charset=utf-8";
    r.body = body + "\n";
    r.headers.push_back({"Cache-Control", "no-store"});
    return r;
}

// An id in a path: 1 to 18 digits, no sign, no leading zero.
bool parseid(const std::string& text, std::int64_t& id)
{
    // Eighteen digits fit in 64 bits, so stoll below cannot overflow. The test for empty comes
    // before text[0] is read, and id is left alone on failure.
    if (text.empty() || text.size() > 18 || text[0] == '0' || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    id = std::stoll(text);
    return true;
}

// A name as the name entry makes them: up to three printable ASCII characters; anything else is
// no name (the checker refuses such a recording anyway).
std::string cleanname(const std::string& name)
{
    if (name.size() > 3)
        return {};
    // Bytes above 0x7f are refused whether char is signed (they are negative, so below 0x21) or
    // unsigned. A space, 0x20, is refused too.
    for (char c : name)
        if (c < 0x21 || c > 0x7e)
            return {};
    return name;
}

// A wait in words, rounded up so that it is never told too short: 1 ms gives "1 minute", 121
// minutes give "3 hours". Hours begin at 120 minutes, so their plural always fits.
std::string inwords(std::int64_t ms)
{
    const std::int64_t minutes = (ms + 59999) / 60000;
    if (minutes < 120)
        return std::to_string(minutes) + (minutes == 1 ? " minute" : " minutes");
    return std::to_string((minutes + 59) / 60) + " hours";
}

// The content type of a file of the browser build, by its ending.
std::string contenttype(const std::string& name)
{
    static const std::pair<const char*, const char*> types[] = {
        {".html", "text/html; charset=utf-8"}, {".js", "text/javascript; charset=utf-8"},
        {".mjs", "text/javascript; charset=utf-8"}, {".wasm", "application/wasm"},
        {".css", "text/css; charset=utf-8"}, {".png", "image/png"}, {".ico", "image/x-icon"},
        {".svg", "image/svg+xml"}, {".json", "application/json"}, {".txt", "text/plain; charset=utf-8"},
        {".data", "application/octet-stream"}, {".mtfr", "application/octet-stream"},
    };
    for (const auto& [ending, type] : types) {
        const std::string e = ending;
        // The name must be longer than the ending, so a bare ".js" gets the default type. The dot
        // is part of each ending, so ".mjs" is not taken for ".js" and the order of the table does
        // not matter.
        if (name.size() > e.size() && name.compare(name.size() - e.size(), e.size(), e) == 0)
            return type;
    }
    return "application/octet-stream";
}

// Numbers the Api objects from 1, which leaves 0 in threadstoreof to mean that no store was opened
// yet.
std::atomic<std::uint64_t> apis{0};

} // namespace

// For text and for quoted attribute values. One pass over the input, so the ampersands it writes
// are not escaped again; text already escaped would be.
std::string htmlescape(const std::string& text)
{
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        case '`': out += "&#96;"; break;
        default: out += c;
        }
    }
    return out;
}

// UTC with the milliseconds cut off: 1999 gives 1970-01-01T00:00:01Z. gmtime_r fills the caller's
// tm, where gmtime would share one between threads.
std::string isotime(std::int64_t ms)
{
    const std::time_t t = std::time_t(ms / 1000);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return buf;
}

// Minutes and seconds at 60 frames a second, the rest cut off: 3725 frames are 62 seconds, "1:02".
// Minutes run on past 59, as there is no hours part.
std::string gamelength(std::uint32_t frames)
{
    const std::uint32_t seconds = frames / 60;
    char buf[32];
    std::snprintf(buf, sizeof buf, "%u:%02u", seconds / 60, seconds % 60);
    return buf;
}

Api::Api(ApiSettings settings) : s(std::move(settings)), serial(++apis) {}

Api::~Api() = default;

namespace {
thread_local std::unique_ptr<Store> threadstore;
thread_local std::uint64_t threadstoreof = 0;
} // namespace

// The calling thread's store, opened at first use and again when the last one belonged to another
// Api. The serial tells them apart, where an address could be reused by a later object. The
// reference holds until dropstore or another Api's store() on this thread.
Store& Api::store()
{
    if (!threadstore || threadstoreof != serial) {
        // The old store is closed before the new one opens. If openstore throws, the pointer stays
        // empty and the next call tries again.
        threadstore.reset();
        threadstore = openstore(s.where);
        threadstoreof = serial;
    }
    return *threadstore;
}

void Api::dropstore() { threadstore.reset(); }

// HEAD takes the same way as GET and gets the same body here. The query is cut off before routing,
// and only the board reads it.
Response Api::handle(const Request& q)
{
    const std::size_t mark = q.target.find('?');
    const std::string path = q.target.substr(0, mark);
    const std::string query = mark == std::string::npos ? "" : q.target.substr(mark + 1);
    const bool get = q.method == "GET" || q.method == "HEAD";
    auto notallowed = [](const char* allow) {
        Response r = error(405, "not a method this address takes");
        r.headers.push_back({"Allow", allow});
        return r;
    };
    try {
        const std::string api = "/api/v1/";
        // Matched before the /api/v1/ prefix, under which everything else takes only GET and HEAD.
        if (path == "/api/v1/submissions")
            return q.method == "POST" ? submit(q) : notallowed("POST");
        if (path.rfind(api, 0) == 0) {
            if (!get)
                return notallowed("GET, HEAD");
            const std::string rest = path.substr(api.size());
            std::int64_t id = 0;
            if (rest == "board")
                return board(query);
            if (rest.rfind("submissions/", 0) == 0 && parseid(rest.substr(12), id))
                return submission(id);
            // For "games/42" plus the suffix, parseid sees "42". The size test asks for at least
            // one character between prefix and suffix, which also keeps the subtraction from
            // wrapping. A malformed id falls through to the 404.
            const std::string ending = recordingsuffix;
            if (rest.rfind("games/", 0) == 0 && rest.size() > 6 + ending.size() &&
                rest.compare(rest.size() - ending.size(), ending.size(), ending) == 0 &&
                parseid(rest.substr(6, rest.size() - 6 - ending.size()), id))
                return game(id);
            return error(404, "no such address: " + path);
        }
        if (!get)
            return notallowed("GET, HEAD");
        if (path == "/healthz") {
            store().ping();
            return text(200, "ok");
        }
        if (path == "/")
            return page();
        // The closing slash matters: without it a browser would resolve the page's relative links
        // against / instead of /play/.
        if (path == "/play")
            return Response{301, "text/plain; charset=utf-8", "/play/\n", {{"Location", "/play/"}}};
        if (path.rfind("/play/", 0) == 0)
            return playfile(path.substr(6));
        if (const PageFile* f = pagefile(path.substr(1))) {
            Response r;
            r.type = f->type;
            r.body.assign(reinterpret_cast<const char*>(f->data), f->size);
            r.headers.push_back({"Cache-Control", "max-age=300"});
            return r;
        }
        return text(404, "Not found: " + path);
    } catch (const StoreError& e) {
        // By now the handler has unwound, so no reference to the store is left in use. The error's
        // own text goes to say only, and the client gets a general line.
        dropstore();
        if (s.say)
            s.say(std::string("a request found the database unreachable: ") + e.what());
        Response r = path == "/healthz" ? text(503, "the database cannot be reached")
                                        : error(503, "the board's database cannot be reached; try again soon");
        r.headers.push_back({"Retry-After", "10"});
        return r;
    }
}

// Checks run before anything is stored: size, decoding, duplicates, the sender's budgets, then the
// queue. Duplicates come before the budgets, so sending a game again is answered with its first id
// even when the sender has used up the day or the queue is full.
Response Api::submit(const Request& q)
{
    if (q.body.size() > maxbody)
        return error(413, "a recording is at most 1 MiB; this is " + std::to_string(q.body.size()) + " bytes");
    // The header first: a file that is no recording is turned away with the reader's own line.
    const std::vector<unsigned char> bytes(q.body.begin(), q.body.end());
    Recording r;
    std::string why;
    if (!decoderecording(bytes, r, why))
        return error(400, why);
    const std::string identity = gameidentity(r);
    Store& st = store();
    if (const std::optional<std::int64_t> first = st.same(identity)) {
        const std::optional<Submission> f = st.find(*first);
        return jsonresponse(200, json{{"id", *first}, {"state", statename(f ? f->state : State::queued)}});
    }
    const std::int64_t now = nowms();
    const std::string address = senderhash(s.key, q.client);
    // No limit applies when the address is empty, and a budget of 0 or less is switched off, as is
    // the queue cap below.
    if (!address.empty() && (s.budget > 0 || s.cpubudget > 0)) {
        const Usage u = st.usage(address, now - day);
        // The time until the oldest game counted leaves the 24-hour window, at least a second. If
        // it came 23 hours ago, wait is 3600000: "60 minutes" in the message and 3600 in
        // Retry-After, which rounds up to whole seconds.
        const std::int64_t wait = std::max<std::int64_t>(1000, u.oldest + day - now);
        auto refuse = [&](const std::string& message) {
            Response resp = error(429, message + "; the next is taken in about " + inwords(wait));
            resp.headers.push_back({"Retry-After", std::to_string((wait + 999) / 1000)});
            return resp;
        };
        // The count does not hold this game yet: with a budget of 10 the tenth is taken and the
        // eleventh refused.
        if (s.budget > 0 && u.count >= s.budget)
            return refuse("this board takes " + std::to_string(s.budget) + " games a day from one address");
        if (s.cpubudget > 0 && u.cpu >= double(s.cpubudget))
            return refuse("the games from this address took the " + std::to_string(s.cpubudget) +
                          " seconds of checking this board gives one address a day");
    }
    if (s.queuecap > 0) {
        const std::int64_t waiting = st.waiting();
        if (waiting >= s.queuecap) {
            Response resp = error(503, "the board has " + std::to_string(waiting) +
                                           " games waiting to be checked; try again in a minute");
            resp.headers.push_back({"Retry-After", "60"});
            return resp;
        }
    }
    NewSubmission n;
    n.identity = identity;
    n.recording = bytes;
    n.name = cleanname(r.name);
    n.version = r.version;
    n.claimscore = r.score;
    n.claimframes = r.frames;
    n.address = address;
    n.received = now;
    n.maxframes = s.maxframes;
    // An estimate in seconds, so 30000 frames stand at 0.62. The frame count is the sender's
    // claim, so it is capped at maxframes.
    n.cpu = 0.02 + double(std::min(r.frames, s.maxframes)) / 50000.0;  // until the check says
    const Added a = st.add(n);
    // Another request may have stored the same game since same() looked; this one is then answered
    // as a duplicate, with the id already there.
    if (!a.stored) {
        const std::optional<Submission> f = st.find(a.id);
        return jsonresponse(200, json{{"id", a.id}, {"state", statename(f ? f->state : State::queued)}});
    }
    if (s.submitted)
        s.submitted();
    Response resp = jsonresponse(202, json{{"id", a.id}, {"state", "queued"}});
    resp.headers.push_back({"Location", "/api/v1/submissions/" + std::to_string(a.id)});
    return resp;
}

Response Api::submission(std::int64_t id)
{
    Store& st = store();
    const std::optional<Submission> f = st.find(id);
    if (!f)
        return error(404, "no submission " + std::to_string(id));
    json j{{"id", f->id}, {"state", statename(f->state)}, {"name", f->name},
           {"claimed", {{"score", f->claimscore}, {"frames", f->claimframes}}}, {"received", isotime(f->received)}};
    // Score and frames outside "claimed" appear only once verified. A removed game keeps them but
    // has no place, and a queued one shows just the claim.
    if (f->state == State::verified) {
        j["score"] = f->score;
        j["frames"] = f->frames;
        if (f->hidden)
            j["removed"] = true;
        else
            j["place"] = st.place(id);
    } else if (f->state == State::refused) {
        j["reason"] = f->reason;
    }
    return jsonresponse(200, j);
}

// Takes limit and offset as in "limit=10&offset=20". Other keys are ignored, nothing is
// percent-decoded, and the last of a repeated key counts.
Response Api::board(const std::string& query)
{
    long long limit = 20, offset = 0;
    std::size_t at = 0;
    while (at <= query.size() && !query.empty()) {
        const std::size_t amp = query.find('&', at);
        const std::string part = query.substr(at, amp == std::string::npos ? std::string::npos : amp - at);
        const std::size_t eq = part.find('=');
        const std::string key = part.substr(0, eq), value = eq == std::string::npos ? "" : part.substr(eq + 1);
        if (key == "limit" || key == "offset") {
            // Twelve digits at most, so stoll cannot overflow. A sign is no digit, so offset is
            // never negative.
            if (value.empty() || value.size() > 12 || value.find_first_not_of("0123456789") != std::string::npos)
                return error(400, key + " takes a whole number, not '" + value + "'");
            (key == "limit" ? limit : offset) = std::stoll(value);
        }
        if (amp == std::string::npos)
            break;
        at = amp + 1;
    }
    // Checked after the loop, on the value that counts, and before the narrowing to int below.
    if (limit < 1 || limit > 100)
        return error(400, "limit takes a whole number from 1 to 100");
    Store& st = store();
    // Made an array at once, so an empty board is sent as [] and not as null.
    json entries = json::array();
    for (const Entry& e : st.board(int(limit), offset))
        entries.push_back({{"place", e.place}, {"id", e.id}, {"name", e.name}, {"score", e.score},
                           {"frames", e.frames}, {"received", isotime(e.received)}});
    return jsonresponse(200, json{{"entries", entries}, {"total", st.total()}});
}

Response Api::game(std::int64_t id)
{
    const std::optional<std::vector<unsigned char>> bytes = store().game(id);
    if (!bytes)
        return error(404, "no verified game " + std::to_string(id));
    Response r;
    r.type = "application/octet-stream";
    r.body.assign(bytes->begin(), bytes->end());
    r.headers.push_back({"Content-Disposition", "attachment; filename=\"mindthefuse-board-" + std::to_string(id) +
                                                    recordingsuffix + "\""});
    r.headers.push_back({"Cache-Control", "no-store"});
    return r;
}

Response Api::page()
{
    Store& st = store();
    Response r;
    r.type = "text/html; charset=utf-8";
    r.body = renderpage(st.board(100, 0), st.total(), !s.page.empty());
    r.headers.push_back({"Cache-Control", "no-store"});
    // Inline scripts and styles are blocked by this, so what renderpage writes has to load them
    // from files of this server. No other page may frame it.
    r.headers.push_back({"Content-Security-Policy", "default-src 'self'; img-src 'self'; style-src 'self'; "
                                                    "script-src 'self'; font-src 'self'; object-src 'none'; "
                                                    "base-uri 'none'; frame-ancestors 'none'"});
    return r;
}

Response Api::playfile(const std::string& name)
{
    if (s.page.empty())
        return text(404, "This board serves no browser build: " + std::string(nobrowserbuild) + ".");
    // Only plain names of files directly in the folder: no path from a request reaches further.
    const std::string file = name.empty() ? "index.html" : name;
    // No slash or backslash is among the characters, and a leading dot is refused, which rules out
    // ".." as well. file is never empty here, so file[0] exists.
    const bool plain = file.size() <= 100 && file[0] != '.' &&
                       file.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789._-") ==
                           std::string::npos;
    const std::string path = platform::joinpath(s.page, file);
    std::vector<unsigned char> bytes;
    std::string why;
    // plain is tested first, so a refused name never touches the disk. All three failures get the
    // same 404, and why is not passed on.
    if (!plain || platform::filetype(path) != platform::FileType::File ||
        !platform::readfile(path, 256u << 20, bytes, why))
        return text(404, "Not found: /play/" + name);
    Response r;
    r.type = contenttype(file);
    r.body.assign(bytes.begin(), bytes.end());
    // Unlike no-store, this lets the browser keep its copy but makes it ask before each use, so a
    // replaced build is noticed.
    r.headers.push_back({"Cache-Control", "no-cache"});
    return r;
}

} // namespace board
