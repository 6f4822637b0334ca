// The turn loop on the full sample world, every clan on the rules (the player on auto-run), waits
// skipped, battles fought by the battle rules as in the game (hidden: no screen). Targets: one full
// season turn (all phases and their battles) under 5 ms; no single logic step of the turn loop over
// 4 ms (the max_step_ms counter: the first 100 turns of the game played three times, each step
// taken at its least time over the plays, see replayed_steps.h). Needs the built sample data.
#include <benchmark/benchmark.h>

#include "bench/support/bench_target.h"
#include "bench/world/replayed_steps.h"

#include <algorithm>
#include <cstring>
#include <time.h>

#include "battle/battle_run.h"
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
#include "world/turn/world_hash.h"
#include "world/world_queries.h"
#include "world/world_tables.h"
#include "world/world_services.h"
#include "tests/support/scoped_services.h"
#include "core/core_services.h"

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
  InstallMember(&CoreServices::errorBoxes, &g_boxes);
  WorldServices world;
  world.slgScene = &g_scene;
  world.questions = &g_scene;
  world.slgRules = &g_rules;
  world.aiTurn = &RulesAiTurnPort();
  world.battle = &BattleRulesPort();
  WorldServices::Install(world);
  BattleServices battle;
  battle.config = &ReadWorldBattleConfig;
  BattleServices::Install(battle);
  g_scene = AutoRunSlgScene(0);
  // What an earlier game in this process may have left, so that every game from here is the same.
  ResetToEmptyWorld();
  std::memset(BusyoFlagTable, 0, sizeof BusyoFlagTable);
  ResetTurnWork();
  StepReset();
  SetStepWaitPending(false);
  g_FrameWaitCounter.store(0);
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

// One logic step.
void Step() {
  g_FrameWaitCounter.store(0);
  GameMode = game_mode::kSlg;
  RunTurnLoop();
}

// One logic step; returns its duration in milliseconds.
double TimedStep() {
  const double t0 = NowMs();
  Step();
  return NowMs() - t0;
}

// The first `turns` turns of a new game, played `plays` times with every logic step timed; the
// phase code of a step is its main step x 10 + turn sub-phase.
bench::ReplayedSteps ProfileTurns(int turns, int plays) {
  bench::ReplayedSteps r;
  for (int p = 0; p < plays && StartSampleGame(); ++p) {
    r.BeginPlay();
    const uint32_t end = g_TurnWork.main.turnsCompleted + static_cast<uint32_t>(turns);
    for (long guard = 0; guard < 100000L * turns && g_TurnWork.main.turnsCompleted < end && !IsGameEnded(); ++guard) {
      const uint32_t where = g_StepMachine.step[1] * 10 + TurnSubPhase;
      r.Add(TimedStep(), where);
    }
    r.EndPlay(WorldHash());
  }
  return r;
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
  // The steps are timed apart from the turns the benchmark times, whose time would otherwise
  // include two clock reads (system calls) per step.
  static const bench::ReplayedSteps profile = ProfileTurns(100, 3);
  if (profile.Plays() < 3 || !profile.Same()) {
    state.SkipWithError("the profiled turns did not play the same way each time");
    return;
  }
  StartSampleGame();
  long steps = 0;
  for (auto _ : state) {
    const uint32_t done = g_TurnWork.main.turnsCompleted;
    for (int guard = 0; guard < 100000 && g_TurnWork.main.turnsCompleted == done && !IsGameEnded(); ++guard) {
      Step();
      ++steps;
    }
    if (IsGameEnded()) {
      state.PauseTiming();
      StartSampleGame();
      state.ResumeTiming();
    }
  }
  state.counters["max_step_ms"] = profile.LongestMs();
  state.counters["max_step_at"] = profile.LongestWhere();  // main step x 10 + turn sub-phase
  state.counters["steps_per_turn"] = benchmark::Counter(static_cast<double>(steps) / state.iterations());
}
BENCHMARK(BM_FullSeasonTurn)->Unit(benchmark::kMillisecond);
V4_BENCH_TIME_TARGET(BM_FullSeasonTurn, kCpu, 2.5);
V4_BENCH_COUNTER_TARGET(BM_FullSeasonTurn, "max_step_ms", kCpuTime, 2.0);

// One war phase, each logic step timed into steps when given.
void RunWarPhase(bench::ReplayedSteps* steps, uint32_t where) {
  StepReset();
  for (int guard = 0; guard < 100000; ++guard) {
    const double t0 = steps ? NowMs() : 0;
    g_FrameWaitCounter.store(0);
    StepSetDepth(0);
    StepPush();
    WarPhase();
    const bool done = StepPop();
    if (steps) steps->Add(NowMs() - t0, where);
    if (done) return;
  }
}

static void BM_WarPhaseWithMarches(benchmark::State& state) {
  if (!StartSampleGame()) {
    state.SkipWithError("sample scenario 0 did not load (build sample_data first)");
    return;
  }
  // Twenty war phases from a new game, played three times (replayed_steps.h).
  static const bench::ReplayedSteps profile = [] {
    bench::ReplayedSteps r;
    for (int p = 0; p < 3 && StartSampleGame(); ++p) {
      r.BeginPlay();
      for (uint32_t war = 0; war < 20; ++war) {
        OrderMarches();
        RunWarPhase(&r, war);
      }
      r.EndPlay(WorldHash());
    }
    return r;
  }();
  if (profile.Plays() < 3 || !profile.Same()) {
    state.SkipWithError("the profiled war phases did not play the same way each time");
    return;
  }
  StartSampleGame();
  for (auto _ : state) {
    state.PauseTiming();
    OrderMarches();
    state.ResumeTiming();
    RunWarPhase(nullptr, 0);
  }
  state.counters["max_step_ms"] = profile.LongestMs();
}
BENCHMARK(BM_WarPhaseWithMarches)->Unit(benchmark::kMillisecond);
