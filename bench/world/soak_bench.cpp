// Whole games of the sample world, every clan on the rules, battles through the battle port.
// BM_HundredTurns: 100 turns (target under 3 s in Release) and the longest logic step of the AI
// phases in processor time (target under 8 ms). BM_LongSoak: 1,000 turns from each of several
// seeds with the world checked after every phase; a game that ends is followed by a new one from
// the next seed; a broken invariant stops the run with an error. Not run by CI. Each runs three
// iterations that play the same games, and its longest step takes each step at its least time
// over them (replayed_steps.h): one play alone reports the machine's pauses.
#include <benchmark/benchmark.h>

#include "bench/support/bench_target.h"
#include "bench/world/replayed_steps.h"

#include <cstdio>

#include "core/error_box.h"
#include "core/game_file.h"
#include "world/turn/world_hash.h"
#include "world/world_services.h"
#include "tests/world/ai/soak_play.h"
#include "tests/support/scoped_services.h"
#include "core/core_services.h"

namespace {

struct SilentBoxes : ErrorBoxPresenter {
  int shown = 0;
  std::string first;
  bool ShowErrorDialog(const char* text, const char*) override {
    if (shown++ == 0) first = text ? text : "";
    return true;
  }
  int ShowMessageBox(const char* text, const char*) override {
    if (shown++ == 0) first = text ? text : "";
    return 1;
  }
};

bool Prepare(benchmark::State& state) {
  if (!SetModuleDirFromHost(V4_TEST_GAME_DIR) || !LoadWorldSystemTable()) {
    state.SkipWithError("no built game folder (build sample_data first)");
    return false;
  }
  return true;
}

void RunGames(benchmark::State& state, int turns) {
  if (!Prepare(state)) return;
  SilentBoxes boxes;
  InstallMember(&CoreServices::errorBoxes, &boxes);
  bench::ReplayedSteps plays;
  int battles = 0, destroyed = 0, played = 0, games = 0;
  for (auto _ : state) {
    soak::SoakScene scene;
    soak::SoakBattles port;
    WorldServices world = WorldServices::Installed();
    world.slgScene = &scene;
    world.questions = &scene;
    world.battle = &port;
    WorldServices::Install(world);
    soak::SoakResult r = soak::PlayGames(turns, static_cast<uint32_t>(state.range(0)), scene);
    world.slgScene = nullptr;
    world.questions = nullptr;
    world.battle = nullptr;
    WorldServices::Install(world);
    SetAutoRun(false);
    if (!r.broken.empty() || boxes.shown) {
      state.SkipWithError((r.broken.empty() ? boxes.first : r.broken).c_str());
      break;
    }
    state.PauseTiming();
    plays.BeginPlay();
    for (size_t i = 0; i < r.aiStepMs.size(); ++i) plays.Add(r.aiStepMs[i], r.aiStepPhase[i]);
    plays.EndPlay(WorldHash());
    state.ResumeTiming();
    battles = port.battles;
    destroyed = static_cast<int>(r.destroyed.size());
    played = r.turns;
    games = r.games;
  }
  InstallMember(&CoreServices::errorBoxes, nullptr);
  if (!plays.Same()) {
    state.SkipWithError("the iterations did not play the same games");
    return;
  }
  state.counters["longest_ai_step_ms"] = plays.LongestMs();
  state.counters["battles"] = battles;
  state.counters["clans_destroyed"] = destroyed;
  state.counters["turns"] = played;
  state.counters["games"] = games;
}

void BM_HundredTurns(benchmark::State& state) { RunGames(state, 100); }
BENCHMARK(BM_HundredTurns)->Arg(20261210)->Unit(benchmark::kMillisecond)->Iterations(3);
V4_BENCH_TIME_TARGET(BM_HundredTurns, kCpu, 1500.0);
V4_BENCH_COUNTER_TARGET(BM_HundredTurns, "longest_ai_step_ms", kCpuTime, 4.0);

void BM_LongSoak(benchmark::State& state) { RunGames(state, 1000); }
BENCHMARK(BM_LongSoak)->Arg(1)->Arg(7)->Arg(42)->Arg(20261210)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
