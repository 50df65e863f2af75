// libFuzzer target: arbitrary bytes as the body of a submission to the board, through the board's
// own request handler (board::Api, the one the HTTP server calls) on an SQLite board in a
// temporary folder, with no budget and no queue cap.
//
// Each input is posted; the handler must answer (never crash, never throw, never read out of
// bounds) and:
// - what the recording reader refuses is answered 400 with the reader's own one line, and nothing
//   is stored;
// - what it reads is answered 202 with a new id and "queued", or 200 with the id of the same game
//   sent before (the same start and input, whatever its name, times or claims); the stored
//   submission then says queued, with the claims of the first copy;
// - the same bytes posted again are answered 200 with the same id;
// - every answer is JSON with no line break inside its strings.
// A broken check prints what broke and aborts, which libFuzzer reports with the input.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "recordings/recordings.h"
#include "server/api.h"

namespace {

void check(bool ok, const char* what, const std::string& detail = "")
{
    if (!ok) {
        std::fprintf(stderr, "submission_fuzz: %s%s%s\n", what, detail.empty() ? "" : ": ", detail.c_str());
        std::abort();
    }
}

// The board for the whole run: a folder of its own (on /dev/shm where there is one: the store
// flushes every commit), removed at the end.
struct Board {
    std::filesystem::path folder;
    board::Api* api = nullptr;
    std::map<std::string, std::int64_t> ids;  // the identity of each game stored, and its id
    Board()
    {
        const char* base = std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : "/tmp";
        std::string templ = std::string(base) + "/mtf-submission-fuzz-XXXXXX";
        check(::mkdtemp(templ.data()) != nullptr, "no temporary folder");
        folder = templ;
        board::ApiSettings s;
        s.where = (folder / "board.db").string();
        s.key.assign(32, 0x5a);
        s.budget = 0;
        s.cpubudget = 0;
        s.queuecap = 0;
        s.version = MTF_VERSION;
        api = new board::Api(s);
    }
    ~Board()
    {
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
};

Board& theboard()
{
    static Board b;
    return b;
}

nlohmann::json answer(const board::Response& r, const char* what)
{
    check(r.type == "application/json", "an answer that is not JSON", what);
    const nlohmann::json j = nlohmann::json::parse(r.body, nullptr, false);
    check(!j.is_discarded() && j.is_object(), "an answer that does not parse", r.body);
    const std::string body = r.body.substr(0, r.body.size() - 1);
    check(body.find('\n') == std::string::npos, "a line break inside the answer", r.body);
    return j;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Board& b = theboard();
    const std::string body(reinterpret_cast<const char*>(data), size);
    const board::Response r = b.api->handle({"POST", "/api/v1/submissions", body, "127.0.0.1"});
    const nlohmann::json j = answer(r, "POST");

    const std::vector<unsigned char> bytes(data, data + size);
    Recording rec;
    std::string why;
    if (size > board::maxbody) {
        check(r.status == 413, "a body over 1 MiB not answered 413", std::to_string(r.status));
        return 0;
    }
    if (!decoderecording(bytes, rec, why)) {
        check(r.status == 400, "a file the reader refuses not answered 400", std::to_string(r.status) + " " + r.body);
        check(j.value("error", "") == why, "a refusal without the reader's line", r.body + " / " + why);
        // Nothing stored: the id the next stored game would get is still unknown to the board.
        std::int64_t last = 0;
        for (const auto& [identity, id] : b.ids)
            last = std::max(last, id);
        const board::Response next =
            b.api->handle({"GET", "/api/v1/submissions/" + std::to_string(last + 1), "", "127.0.0.1"});
        check(next.status == 404, "a refused file was stored", next.body);
        return 0;
    }
    const std::string identity = gameidentity(rec);
    const auto known = b.ids.find(identity);
    check(r.status == (known == b.ids.end() ? 202 : 200), "a recording answered neither 202 (new) nor 200 (known)",
          std::to_string(r.status) + " " + r.body);
    const std::int64_t id = j.value("id", std::int64_t(0));
    check(id > 0, "no id", r.body);
    if (known == b.ids.end()) {
        check(j.value("state", "") == "queued", "a new game not queued", r.body);
        for (const auto& [other, otherid] : b.ids)
            check(otherid != id, "a new game with an id already given", r.body);
        b.ids[identity] = id;
        const board::Response got = b.api->handle({"GET", "/api/v1/submissions/" + std::to_string(id), "", "127.0.0.1"});
        check(got.status == 200, "the stored game cannot be read back", got.body);
        const nlohmann::json s = answer(got, "GET");
        check(s.value("state", "") == "queued" && s["claimed"].value("score", -1) == rec.score &&
                  s["claimed"].value("frames", std::uint32_t(0)) == rec.frames,
              "the stored game is not the one sent", got.body);
    } else {
        check(id == known->second, "the same game answered with another id", r.body);
    }
    // The same bytes again: the first one's id.
    const board::Response again = b.api->handle({"POST", "/api/v1/submissions", body, "127.0.0.1"});
    check(again.status == 200 && answer(again, "POST again").value("id", std::int64_t(0)) == id,
          "the same bytes again not answered 200 with the first id", again.body);
    return 0;
}
