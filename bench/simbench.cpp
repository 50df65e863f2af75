// Simulation cost of one play frame: the game's steps 1 to 7 of a play frame (no presenting)
// on the headless backend with drawing records off, for the scenes of bench/scene.h.
#include <benchmark/benchmark.h>

#include "bench/scene.h"
#include "platform/headless.h"
#include "actors/actors.h"
#include "recordings/recordings.h"
#include "shell/shell.h"

namespace {

struct Bench {
    platform::HeadlessBackend hb{1000};
    platform::Platform pf{hb};
    Game g{pf};
    Bench()
    {
        g.hifile = bench::scratchscores();
        startup(g);
        bench::prepare(g);
        hb.recording = false;
        platform::FrameInput in;
        in.mx = bench::pointerx;
        in.my = bench::pointery;
        hb.feed(in);
    }
};

void run(benchmark::State& state, const bench::Scene& scene)
{
    Bench b;
    int frame = 0;
    for (int i = 0; i < 120; ++i) {  // the follower settles on the pointer
        bench::setscene(b.g, scene, frame++);
        playsteps(b.g);
    }
    for (auto _ : state) {
        state.PauseTiming();
        bench::setscene(b.g, scene, frame++);
        state.ResumeTiming();
        playsteps(b.g);
        benchmark::ClobberMemory();
    }
    state.counters["gains"] = double(scene.waiting + scene.fading);
}

// The same with the pointer moving in every frame (one event taken in per frame, as in busy
// play), once as the live game runs it (the game being recorded) and once without a recording:
// the difference is what recording costs a frame.
void moving(benchmark::State& state, const bench::Scene& scene, bool recorded)
{
    Bench b;
    platform::InputLog log;
    if (recorded)
        b.pf.startrecording(log);
    int frame = 0;
    platform::FrameInput in;
    for (auto _ : state) {
        state.PauseTiming();
        bench::setscene(b.g, scene, frame++);
        in.mx = bench::pointerx + (frame & 1);
        in.my = bench::pointery;
        b.hb.feed(in);
        state.ResumeTiming();
        playsteps(b.g);
        benchmark::ClobberMemory();
    }
    state.counters["events"] = double(log.events.size());
}

// What the game over adds: a ten-minute recording of busy play packed and compressed.
void packtenminutes(benchmark::State& state)
{
    Recording r;
    r.frames = 36000;
    for (std::uint32_t f = 0; f < r.frames; ++f) {
        r.input.events.push_back({f, 1, {platform::InputEvent::MouseMove, 320 + int(f % 97), 240 + int(f % 61)}});
        if (f % 20 == 0)
            r.input.events.push_back({f, 30, {platform::InputEvent::KeyDown, platform::KEY_W}});
    }
    std::size_t size = 0;
    for (auto _ : state)
        size = encoderecording(r).size();
    state.counters["bytes"] = double(size);
}

// Pausing and resuming the timer around putting a scene back: what the figures above hold
// besides the game (subtracted by bench/run).
void timer_overhead(benchmark::State& state)
{
    Bench b;
    int frame = 0;
    for (auto _ : state) {
        state.PauseTiming();
        bench::setscene(b.g, bench::worstscene, frame++);
        state.ResumeTiming();
        benchmark::ClobberMemory();
    }
}

} // namespace

BENCHMARK_CAPTURE(run, typical, bench::typicalscene)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(run, crowd, bench::crowdscene)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(run, worst, bench::worstscene)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(moving, typical_pointer_moving, bench::typicalscene, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(moving, typical_pointer_moving_recorded, bench::typicalscene, true)->Unit(benchmark::kMicrosecond);
BENCHMARK(packtenminutes)->Unit(benchmark::kMicrosecond);
BENCHMARK(timer_overhead)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
