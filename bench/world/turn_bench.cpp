// The turn loop on the full sample world, every clan on the rules (the player on auto-run), waits
// skipped. Targets: one full season turn (all phases, battles through the battle port) under
// 5 ms; no single logic step of the turn loop over 4 ms (reported as the max_step_ms counter).
// Needs the built sample data.
#include <benchmark/benchmark.h>

#include "bench/support/bench_target.h"

#include <algorithm>
#include <time.h>

#include "core/app_state.h"
#include "core/error_box.h"
#include "core/frame_wait.h"
#include "core/game_file.h"
#include "core/game_rand.h"
#include "core/step_machine.h"
#include "world/ai/ai_entry.h"
#include "world/scenario_tables.h"
#include "world/slg_util.h"
#include "world/turn/auto_run_scene.h"
#include "world/turn/turn_loop.h"
#include "world/turn/turn_state.h"
#include "world/turn/war_phase.h"
#include "world/world_queries.h"
#include "world/world_tables.h"
#include "world/world_services.h"

namespace {

struct SilentBoxes : ErrorBoxPresenter {
  bool ShowErrorDialog(const char*, const char*) override { return true; }
  int ShowMessageBox(const char*, const char*) override { return 1; }
};

SilentBoxes g_boxes;
AutoRunSlgScene g_scene(0);
TurnRulesPort g_rules;

// A new free game on scenario 0, stepped until its first turn is under way.
bool StartSampleGame() {
  if (!SetModuleDirFromHost(V4_TEST_GAME_DIR) || !LoadWorldSystemTable()) return false;
  SetErrorBoxPresenter(&g_boxes);
  WorldServices world;
  world.slgScene = &g_scene;
  world.slgRules = &g_rules;
  world.aiTurn = &RulesAiTurnPort();
  WorldServices::Install(world);
  g_scene = AutoRunSlgScene(0);
  ResetTurnWork();
  StepReset();
  GameMode = game_mode::kSlg;
  ScenarioNumber = 0;
  StartSlot = -1;
  RunTurnLoop();
  SetGameRandState(1);
  SetAutoRun(true);
  AutoRunLastTurn = 0xFFFF;
  return SiroTable[0].kuni != kNoKuni;
}

// This thread's CPU time in milliseconds, so a busy machine's preemptions do not count as step
// time (<chrono> does not build with the CP932 execution charset).
double NowMs() {
  timespec ts;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return ts.tv_sec * 1000.0 + ts.tv_nsec / 1e6;
}

// One logic step; returns its duration in milliseconds.
double TimedStep() {
  const double t0 = NowMs();
  g_FrameWaitCounter.store(0);
  GameMode = game_mode::kSlg;
  RunTurnLoop();
  return NowMs() - t0;
}

// Every general of a clan next to a castle of another force marches on it, so the war phase has
// battles to fight.
void OrderMarches() {
  for (int c = 0; c < kDaimyoInPlay; ++c)
    for (int i = 0; i < kVassalScan; ++i) {
      uint16_t g = DaimyoTable[c].vassals[i];
      if (g >= kBusyoCount || g == DaimyoTable[c].head) continue;
      const SiroRecord* s = SiroPtr(BusyoTable[g].siro);
      if (!s) continue;
      for (uint16_t n : s->neighbours)
        if (IsSiroInUse(n) && SiroTable[n].owner != c) {
          BusyoTable[g].marchFlag = 1;
          BusyoTable[g].siro2 = n;
          break;
        }
    }
}

}  // namespace

static void BM_FullSeasonTurn(benchmark::State& state) {
  if (!StartSampleGame()) {
    state.SkipWithError("sample scenario 0 did not load (build sample_data first)");
    return;
  }
  double maxStep = 0, maxAt = 0;
  long steps = 0;
  for (auto _ : state) {
    const uint32_t done = g_TurnWork.main.turnsCompleted;
    for (int guard = 0; guard < 100000 && g_TurnWork.main.turnsCompleted == done && !IsGameEnded(); ++guard) {
      const uint32_t step = g_StepMachine.step[1], sub = TurnSubPhase;
      const double ms = TimedStep();
      if (ms > maxStep) {
        maxStep = ms;
        maxAt = static_cast<double>(step * 10 + sub);
      }
      ++steps;
    }
    if (IsGameEnded()) {
      state.PauseTiming();
      StartSampleGame();
      state.ResumeTiming();
    }
  }
  state.counters["max_step_ms"] = maxStep;
  state.counters["max_step_at"] = maxAt;  // main step x 10 + turn sub-phase
  state.counters["steps_per_turn"] = benchmark::Counter(static_cast<double>(steps) / state.iterations());
}
BENCHMARK(BM_FullSeasonTurn)->Unit(benchmark::kMillisecond);
V4_BENCH_TIME_TARGET(BM_FullSeasonTurn, 5.0);
V4_BENCH_COUNTER_TARGET(BM_FullSeasonTurn, "max_step_ms", 4.0);

static void BM_WarPhaseWithMarches(benchmark::State& state) {
  if (!StartSampleGame()) {
    state.SkipWithError("sample scenario 0 did not load (build sample_data first)");
    return;
  }
  double maxStep = 0;
  int battles = 0;
  for (auto _ : state) {
    state.PauseTiming();
    OrderMarches();
    StepReset();
    state.ResumeTiming();
    for (int guard = 0; guard < 100000; ++guard) {
      const double t0 = NowMs();
      g_FrameWaitCounter.store(0);
      StepSetDepth(0);
      StepPush();
      WarPhase();
      const bool done = StepPop();
      maxStep = std::max(maxStep, NowMs() - t0);
      if (done) break;
    }
    ++battles;
  }
  state.counters["max_step_ms"] = maxStep;
}
BENCHMARK(BM_WarPhaseWithMarches)->Unit(benchmark::kMillisecond);
