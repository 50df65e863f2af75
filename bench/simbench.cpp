// Simulation cost of one play frame: the game's steps 1 to 7 of a play frame (no presenting)
// on the headless backend with drawing records off, for the scenes of bench/scene.h.
#include <benchmark/benchmark.h>

#include "bench/scene.h"
#include "platform/headless.h"
#include "actors/actors.h"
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
BENCHMARK(timer_overhead)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
