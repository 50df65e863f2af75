// Pacing in a real window: the game's own start-up, title screen and play frames on the real
// SDL backend, its presentation schedule and sleeping untouched. Only the pointer is the
// benchmark's: it stays in the middle of the field (the window's own mouse events are dropped),
// and one click leaves the title screen for a play scene held by bench/scene.h.
//
//   mtf-bench-pacing --scene sleep|title|typical|worst [--seconds S] [--path LABEL] [--scale N] [--fullscreen 1]
//                    [--board URL [--games N]]
//
// "sleep" is the floor: the same schedule with nothing to do but sleep. --field direct|prescaled|bands
// draws the field along that path (platform/sdl/field.h; the game's default is bands).
// Prints one line: "row pacing <path> <scene> <renderer> <presentations/s> <p50> <p99> <max>
// <p99 tick> <cpu %> <main cpu %> <faults/frame> <sleeps/frame> <start ms>": intervals between the
// ends of consecutive presentations in ms (and the 99th percentile of the intervals between their
// starts, the schedule's ticks), CPU time of the whole process (and of the game's own thread)
// as % of one core, minor page faults per frame, the game thread's voluntary waits per frame
// (at least one: it sleeps between frames rather than spinning), and the
// time from launch (BENCH_LAUNCH_NS, CLOCK_REALTIME, when set; else from main) to the end of the
// first presented title frame. The first second of a scene is not measured.
//
// With --board (the title scene): the outbox holds N games (default 100, distinct ones) and, from
// the first measured frame, the title screen sends them to the board at URL in the background, as
// the game does; the measure ends when the last is sent (or after S seconds). Its row's scene is
// "title-sending", and one more line follows: "row sending <games sent> <seconds>".
#include <sys/resource.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/benchbackend.h"
#include "platform/process.h"
#include "bench/scene.h"
#include "recordings/sending.h"
#include "scores/scores.h"
#include "tests/games.h"
#include "screens/screens.h"
#include "shell/shell.h"

namespace {
struct Done {};

double usage_ms(const rusage& r)
{
    return double(r.ru_utime.tv_sec + r.ru_stime.tv_sec) * 1e3 +
           double(r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e3;
}
double quantile(std::vector<double> v, double p)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[std::min(v.size() - 1, std::size_t(p * double(v.size())))];
}

// The floor: nothing but sleeping to the same 16, 17, 17 ms ticks (absolute deadlines on the
// monotonic clock, as the game's backend sleeps), to tell the machine's own wake-up jitter apart
// from the game's.
int sleepfloor(double seconds, const std::string& path)
{
    std::vector<double> gaps;
    rusage r0{}, r1{};
    getrusage(RUSAGE_SELF, &r0);
    const std::uint64_t start = bench::clockns();
    std::uint64_t tickms = start / 1000000u + 1, first = 0, last = 0;
    long voluntary = 0;
    for (int n = 0; double(bench::clockns() - start) < seconds * 1e9; ++n) {
        tickms += n % 3 == 0 ? 16 : 17;
        const std::uint64_t deadline = tickms * 1000000u;
        const timespec ts{time_t(deadline / 1000000000u), long(deadline % 1000000000u)};
        while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
        }
        const std::uint64_t t = bench::clockns();
        if (last)
            gaps.push_back(double(t - last) / 1e6);
        else
            first = t;
        last = t;
    }
    getrusage(RUSAGE_SELF, &r1);
    voluntary = r1.ru_nvcsw - r0.ru_nvcsw;
    const double wall = double(last - first) / 1e6;
    std::printf("row pacing %s sleep - %.3f %.2f %.2f %.2f %.2f %.1f %.1f %.1f %.2f -\n", path.c_str(),
                double(gaps.size()) / (wall / 1e3), quantile(gaps, 0.5), quantile(gaps, 0.99),
                quantile(gaps, 1.0), quantile(gaps, 0.99), (usage_ms(r1) - usage_ms(r0)) / wall * 100,
                (usage_ms(r1) - usage_ms(r0)) / wall * 100, 0.0, double(voluntary) / double(gaps.size()));
    return 0;
}
} // namespace

int main(int argc, char** argv)
{
    platform::prepareprocess();  // as the game's own start: the same allocator settings
    const std::uint64_t mainrt = bench::clockns(CLOCK_REALTIME);
    std::string scenename = "title", path = "?", board;
    int games = 100;
    double seconds = 60;
    platform::SdlBackend::Options window;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string a = argv[i], v = argv[i + 1];
        if (a == "--scene")
            scenename = v;
        else if (a == "--seconds")
            seconds = std::stod(v);
        else if (a == "--path")
            path = v;
        else if (a == "--board")
            board = v;
        else if (a == "--games")
            games = std::stoi(v);
        else if (a == "--field") {
            if (!platform::parsefieldpath(v, bench::fieldpath)) {
                std::fprintf(stderr, "mtf-bench-pacing: unknown field path %s\n", v.c_str());
                return 2;
            }
        }
        else if (a == "--scale")
            window.scale = std::stoi(v);
        else if (a == "--fullscreen")
            window.fullscreen = v == "1";
        else {
            std::fprintf(stderr, "mtf-bench-pacing: unknown option %s\n", a.c_str());
            return 2;
        }
    }
    if (const char* f = std::getenv("BENCH_FIELD"); f && *f && !platform::parsefieldpath(f, bench::fieldpath)) {
        std::fprintf(stderr, "mtf-bench-pacing: unknown field path %s\n", f);
        return 2;
    }
    const bench::Scene* scene = nullptr;
    for (const bench::Scene* s : {&bench::typicalscene, &bench::crowdscene, &bench::worstscene})
        if (scenename == s->name)
            scene = s;
    if (scenename == "sleep")
        return sleepfloor(seconds, path);
    if (!scene && scenename != "title") {
        std::fprintf(stderr, "mtf-bench-pacing: unknown scene %s\n", scenename.c_str());
        return 2;
    }
    std::uint64_t launch = mainrt;
    if (const char* l = std::getenv("BENCH_LAUNCH_NS"))
        launch = std::strtoull(l, nullptr, 10);

    bench::BenchBackend be{window};
    platform::Platform pf{be};
    Game g{pf};
    g.hifile = bench::scratchscores();
    be.pointer(bench::pointerx, bench::pointery);
    // Games to send: one short genuine game, made distinct by its recorded random state (a board
    // without verifiers stores each without checking it).
    std::size_t sent = 0;
    double sendingms = 0;
    const std::string outbox = outboxfolder(g.hifile);
    if (!board.empty()) {
        if (scene) {
            std::fprintf(stderr, "mtf-bench-pacing: --board goes with the title scene\n");
            return 2;
        }
        Recording r = gamemakers::playgame(60, 5);
        r.name = "BEN";
        std::string error;
        for (int i = 0; i < games; ++i) {
            r.rndstate = std::uint32_t(1000 + i);
            r.endtime = 1800000000 + i;
            if (!putinoutbox(g, outbox, r, "", error)) {
                std::fprintf(stderr, "mtf-bench-pacing: %s\n", error.c_str());
                return 1;
            }
        }
        scenename = "title-sending";
    }

    double startms = -1;
    bool measuring = false;
    std::uint64_t begin = 0;
    std::vector<std::uint64_t> stamps, ticks;  // ends and starts of the presentations
    stamps.reserve(std::size_t(seconds * 70) + 100);
    ticks.reserve(std::size_t(seconds * 70) + 100);
    std::uint64_t tick = 0;
    be.beforepresent = [&] { tick = bench::clockns(); };
    rusage r0{}, r1{}, m0{}, m1{};  // the process; the main thread
    be.afterpresent = [&] {
        const std::uint64_t t = bench::clockns();
        if (startms < 0) {
            startms = double(bench::clockns(CLOCK_REALTIME) - launch) / 1e6;
            if (scene)
                be.click();  // on to the play scene
            begin = t;
            return;
        }
        if (!measuring) {
            if (t - begin < 1000000000u)
                return;
            measuring = true;
            g.board.url = board;  // the title screen starts sending at its next frame
            getrusage(RUSAGE_SELF, &r0);
            getrusage(RUSAGE_THREAD, &m0);
            begin = t;
            stamps.push_back(t);
            ticks.push_back(tick);
            return;
        }
        stamps.push_back(t);
        ticks.push_back(tick);
        const bool allsent = !board.empty() && g.board.looked && g.board.queue.empty() && !g.board.post;
        if (allsent || double(t - begin) >= seconds * 1e9) {
            sent = std::size_t(games) - outboxfiles(outbox).size();
            sendingms = double(t - begin) / 1e6;
            getrusage(RUSAGE_SELF, &r1);
            getrusage(RUSAGE_THREAD, &m1);
            throw Done{};
        }
    };
    try {
        startup(g);
        titlescreen(g);
        for (int f = 0;; ++f) {
            bench::setscene(g, *scene, f);
            playframe(g);
        }
    } catch (const Done&) {
    }
    std::vector<double> gaps, tickgaps;
    for (std::size_t i = 1; i < stamps.size(); ++i) {
        gaps.push_back(double(stamps[i] - stamps[i - 1]) / 1e6);
        tickgaps.push_back(double(ticks[i] - ticks[i - 1]) / 1e6);
    }
    std::sort(gaps.begin(), gaps.end());
    std::sort(tickgaps.begin(), tickgaps.end());
    const double tickp99 = tickgaps[std::min(tickgaps.size() - 1, std::size_t(0.99 * double(tickgaps.size())))];
    auto q = [&](double p) { return gaps[std::min(gaps.size() - 1, std::size_t(p * double(gaps.size())))]; };
    const double wall = double(stamps.back() - stamps.front()) / 1e6;
    const double rate = double(gaps.size()) / (wall / 1e3);
    const double cpu = (usage_ms(r1) - usage_ms(r0)) / wall * 100;
    const double faults = double(r1.ru_minflt - r0.ru_minflt) / double(gaps.size());
    const double maincpu = (usage_ms(m1) - usage_ms(m0)) / wall * 100;
    const double sleeps = double(m1.ru_nvcsw - m0.ru_nvcsw) / double(gaps.size());
    std::printf("row pacing %s %s %s %.3f %.2f %.2f %.2f %.2f %.1f %.1f %.1f %.2f %.0f\n", path.c_str(),
                scenename.c_str(), be.renderername().c_str(), rate, q(0.5), q(0.99), gaps.back(), tickp99, cpu,
                maincpu, faults, sleeps, startms);
    if (!board.empty())
        std::printf("row sending %zu %.2f\n", sent, sendingms / 1e3);
    return 0;
}
