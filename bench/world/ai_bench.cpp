// The computer clans' thinking over the full sample world: one round of every AI routine (military,
// politics with operations, luring, march budget, independents, events, successions), and the
// longest single logic step among them (target: under 8 ms, so the frame never hitches while the
// AI thinks; measured on twenty rounds from the loaded sample played three times, each step taken
// at its least time over the plays, see replayed_steps.h). Needs the built sample data.
#include <benchmark/benchmark.h>

#include "bench/support/bench_target.h"
#include "bench/world/replayed_steps.h"

#include <algorithm>
#include <ctime>

#include "core/error_box.h"
#include "core/game_file.h"
#include "core/game_rand.h"
#include "core/step_machine.h"
#include "world/ai/ai_common.h"
#include "world/scenario_tables.h"
#include "world/ai/ai_entry.h"
#include "world/turn/world_hash.h"
#include "world/world_queries.h"

namespace {

// The thread's processor time, so that other programs on the machine do not count.
double NowMs() {
  timespec ts;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return ts.tv_sec * 1000.0 + ts.tv_nsec / 1e6;
}

// Where a step ran, for the label.
enum Phase : uint32_t { kMilitary, kPolitics, kPoach, kStrategy, kIndependents, kEvents, kSuccession };
const char* const kPhaseNames[] = {
    "military",          "politics",       "AiPoach()", "strategy", "IndependentForcesThink()",
    "RunRandomEvents()", "RunSuccession()"};

// The steps of the plays being timed (none while the benchmark times whole rounds).
bench::ReplayedSteps* g_steps = nullptr;

// Runs a step routine to its end, timing each logic step when steps are being timed.
template <typename F>
void RunTimed(Phase phase, F&& routine) {
  StepReset();
  for (int i = 0; i < 100000; ++i) {
    const double t0 = g_steps ? NowMs() : 0;
    StepPush();
    routine();
    bool done = StepPop();
    if (g_steps) g_steps->Add(NowMs() - t0, phase);
    if (done) return;
  }
}

bool LoadSample() {
  if (!SetModuleDirFromHost(V4_TEST_GAME_DIR)) return false;
  if (!LoadScenarioTables(ScenarioDirectory(0).c_str())) return false;
  SetGameRandState(2024);
  PlayerDaimyoId = 0;
  NoKakuuSiroFlag = 1;
  FirstTurnFlag = 0;
  ActingSideFlag = 1;
  SiroCheckSwitch = 0;
  ResolveKuniNameTables();
  for (int k = 0; k < kKuniCount; ++k) {
    KuniTable[k].eventState = 255;
    for (int c = 0; c < kDaimyoInPlay; ++c)
      if (GetDaimyoKuniShare(k, c) >= 80) KuniTable[k].holder = static_cast<uint8_t>(c);
  }
  for (int c = 0; c < kDaimyoInPlay; ++c) {
    int revenue = 0;
    for (int k = 0; k < kKuniCount; ++k) revenue += KuniTable[k].land * GetDaimyoKuniShare(k, c) / 100;
    DaimyoTable[c].revenue = static_cast<uint16_t>(std::min(revenue, 65535));
    DaimyoTable[c].cp = 6;
  }
  return true;
}

void OneRound(int season) {
  SeasonIndex = static_cast<uint8_t>(season);
  for (int c = 0; c < kDaimyoInPlay; ++c) {
    if (!IsDaimyoAlive(c)) continue;
    const double t0 = g_steps ? NowMs() : 0;
    AiChooseMilitaryTargets(c);
    AiMilitaryThink(c);
    if (g_steps) g_steps->Add(NowMs() - t0, kMilitary);
  }
  for (int c = 0; c < kDaimyoInPlay; ++c) RunTimed(kPolitics, [c] { AiPoliticsThink(c); });
  RunTimed(kPoach, [] { AiPoach(); });
  for (int c = 0; c < kDaimyoInPlay; ++c) RunTimed(kStrategy, [c] { AiStrategyThink(c); });
  RunTimed(kIndependents, [] { IndependentForcesThink(); });
  RunTimed(kEvents, [] { RunRandomEvents(); });
  RunTimed(kSuccession, [] { RunSuccession(); });
  for (BusyoRecord& b : BusyoTable)
    if (b.marchFlag == 1) {
      b.marchFlag = 0;
      b.siro2 = kNoSiro;
    }
}

void BM_AiRound(benchmark::State& state) {
  if (!LoadSample()) {
    state.SkipWithError("sample scenario 0 did not load (build sample_data first)");
    return;
  }
  static const bench::ReplayedSteps profile = [] {
    bench::ReplayedSteps r;
    g_steps = &r;
    for (int p = 0; p < 3 && LoadSample(); ++p) {
      r.BeginPlay();
      for (int round = 0; round < 20; ++round) OneRound(round % 4);
      r.EndPlay(WorldHash());
    }
    g_steps = nullptr;
    return r;
  }();
  if (profile.Plays() < 3 || !profile.Same()) {
    state.SkipWithError("the profiled rounds did not play the same way each time");
    return;
  }
  LoadSample();
  int season = 0;
  for (auto _ : state) {
    OneRound(season);
    season = (season + 1) % 4;
  }
  state.counters["longest_step_ms"] = profile.LongestMs();
  state.SetLabel(kPhaseNames[profile.LongestWhere()]);
}
BENCHMARK(BM_AiRound)->Unit(benchmark::kMillisecond);
V4_BENCH_COUNTER_TARGET(BM_AiRound, "longest_step_ms", kCpuTime, 4.0);

}  // namespace
