// libFuzzer target: arbitrary bytes as a recorded game's file, through the game's own reader.
//
// Each input is decoded; the reader must return (never crash, never read out of bounds, never
// take more memory than a game's input may unpack to) and:
// - a refusal comes with a one-line reason;
// - a recording it accepts has its events in order (frame by frame, query by query within a
//   frame), only the keys a recording keeps, no event after its last frame, no more events at one
//   query than a game takes in; and written again and read back, it is the same recording with the
//   same identity.
// A broken check prints what broke and aborts, which libFuzzer reports with the input.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "recordings/recordings.h"
#include "shell/playback.h"

namespace {
void check(bool ok, const char* what)
{
    if (!ok) {
        std::fprintf(stderr, "recording_fuzz: %s\n", what);
        std::abort();
    }
}

bool same(const Recording& a, const Recording& b)
{
    return a.version == b.version && a.endtime == b.endtime && a.score == b.score && a.name == b.name &&
           a.frames == b.frames && a.entry == b.entry && a.rndstate == b.rndstate && a.titlescore == b.titlescore &&
           a.titlecycle == b.titlecycle && a.tablescores == b.tablescores && a.tablenames == b.tablenames &&
           inputevents(a) == inputevents(b) && a.input.start.mousex == b.input.start.mousex &&
           a.input.start.mousey == b.input.start.mousey && a.input.start.keys == b.input.start.keys &&
           a.input.start.fresh == b.input.start.fresh && a.input.start.released == b.input.start.released &&
           a.start.score == b.start.score && a.start.followx == b.start.followx;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::vector<unsigned char> bytes(data, data + size);
    Recording r;
    std::string error;
    if (!decoderecording(bytes, r, error)) {
        check(!error.empty() && error.find('\n') == std::string::npos, "a refusal without a one-line reason");
        return 0;
    }
    const std::vector<platform::LoggedEvent> events = inputevents(r);
    check(events.size() == r.packedcount, "another number of events than the header says");
    std::size_t atquery = 0;  // events at the query of the last one
    for (std::size_t i = 0; i < events.size(); ++i) {
        const platform::LoggedEvent& e = events[i];
        check(e.frame < r.frames, "an event after the last frame");
        check(e.query >= 1, "an event before the first query");
        if (e.ev.kind == platform::InputEvent::KeyDown || e.ev.kind == platform::InputEvent::KeyUp)
            check(platform::keyrecorded(e.ev.a), "a key a recording does not keep");
        if (i > 0) {
            const platform::LoggedEvent& p = events[i - 1];
            check(p.frame < e.frame || (p.frame == e.frame && p.query <= e.query), "events out of order");
            atquery = p.frame == e.frame && p.query == e.query ? atquery + 1 : 1;
        } else {
            atquery = 1;
        }
        check(atquery <= std::size_t(platform::maxqueryevents), "more events at one query than a game takes in");
    }
    const std::string problem = recordingproblem(r);
    check(problem.find('\n') == std::string::npos, "a start refused without a one-line reason");
    Recording again;
    check(decoderecording(encoderecording(r), again, error), "a recording written again does not read");
    check(same(r, again), "a recording written again reads otherwise");
    check(gameidentity(again) == gameidentity(r), "a recording written again is another game");
    return 0;
}
