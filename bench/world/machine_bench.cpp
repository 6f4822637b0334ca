// What the machine does to a step timer, with no game code: a fixed step of about 1 us timed
// 900,000 times in three plays of 300,000 (no target). raw_max_step_ms is the longest single
// sample, raw_steps_over_1ms how many samples took over 1 ms; replayed_max_step_ms is the longest
// step when each is taken at its least time over the three plays, as the world benchmarks take
// theirs (replayed_steps.h). On a quiet virtual machine the raw figures show the host's pauses
// (1 to 140 ms, several a second); the replayed figure stays at the step's own microsecond.
#include <benchmark/benchmark.h>

#include "bench/world/replayed_steps.h"

#include <cstdint>
#include <time.h>

namespace {

double ThreadMs() {
  timespec ts;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return ts.tv_sec * 1000.0 + ts.tv_nsec / 1e6;
}

// The same arithmetic every time: nothing to allocate, no memory to fault in, no system call.
uint64_t FixedStep(uint64_t x) {
  for (int i = 0; i < 300; ++i) x = x * 6364136223846793005ull + 1442695040888963407ull;
  return x;
}

}  // namespace

static void BM_FixedStepTimer(benchmark::State& state) {
  constexpr int kPlays = 3, kSteps = 300000;
  double rawMax = 0;
  long over = 0;
  bench::ReplayedSteps plays;
  uint64_t x = 1;
  for (auto _ : state) {
    for (int p = 0; p < kPlays; ++p) {
      plays.BeginPlay();
      for (int i = 0; i < kSteps; ++i) {
        const double t0 = ThreadMs();
        x = FixedStep(x);
        benchmark::DoNotOptimize(x);
        const double ms = ThreadMs() - t0;
        rawMax = ms > rawMax ? ms : rawMax;
        over += ms > 1.0;
        plays.Add(ms, 0);
      }
      plays.EndPlay();
    }
  }
  state.counters["raw_max_step_ms"] = rawMax;
  state.counters["raw_steps_over_1ms"] = static_cast<double>(over);
  state.counters["replayed_max_step_ms"] = plays.LongestMs();
}
BENCHMARK(BM_FixedStepTimer)->Unit(benchmark::kMillisecond)->Iterations(1);
