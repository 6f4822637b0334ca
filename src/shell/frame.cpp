#include "shell/frame.h"

#include <time.h>

#include <algorithm>
#include <cstdlib>
#include <condition_variable>
#include <mutex>

#include "core/app_state.h"
#include "core/cv_input.h"
#include "core/error_box.h"
#include "core/frame_wait.h"
#include "core/game_clock.h"
#include "core/frame_services.h"
#include "platform/sdl/periodic_timer.h"
#include "platform/text/log.h"
#include "shell/app_main.h"
#include "shell/frame_record.h"
#include "shell/main_window.h"

std::atomic<uint32_t> g_FrameTimerId{0};
std::atomic<bool> g_TickPending{false};
std::atomic<bool> g_FramePause{false};
std::atomic<bool> g_DisplayStop{false};
std::atomic<bool> g_FrameBusy{false};
std::atomic<uint32_t> g_LogicSteps{0};
std::atomic<bool> g_DrawBusy{false};
std::atomic<bool> g_DeviceLost{false};
std::atomic<bool> g_ForceReset{false};
std::atomic<bool> g_AfterReset{false};
std::atomic<int32_t> g_ImageStateView{0};

namespace {
const FrameServices& Services() { return ShellServices::Installed().frame; }
FrameGameHooks g_noGame;

std::mutex g_workMutex;
std::condition_variable g_workDone;
const std::function<bool()>* g_work = nullptr;
bool g_workResult = false;

void ServiceFrameThreadWork() {
  std::lock_guard<std::mutex> lock(g_workMutex);
  if (!g_work) return;
  g_workResult = (*g_work)();
  g_work = nullptr;
  g_workDone.notify_all();
}
}  // namespace

bool RunOnFrameThread(const std::function<bool()>& work) {
  if (g_FrameTimerId.load() == 0) return work();
  std::unique_lock<std::mutex> lock(g_workMutex);
  g_work = &work;
  // The timer stops only on this (the main) thread, so a tick always comes.
  g_workDone.wait(lock, [] { return g_work == nullptr; });
  return g_workResult;
}

void SetFramePause(bool on) { g_FramePause.store(on); }
bool IsFramePaused() { return g_FramePause.load(); }
void SetDisplayStop(bool on) { g_DisplayStop.store(on); }
bool IsDisplayStopped() { return g_DisplayStop.load(); }

namespace {
int64_t MonotonicNs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}
// This thread's processor time: a slow frame's time beyond it was spent waiting (for the GL
// threads, the display server, or a processor).
int64_t ThreadCpuNs() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}
int64_t g_lastTickNs = 0;  // frame thread
// Frames longer than this are logged with their parts; V4_SLOW_FRAME_MS sets another bound.
double SlowFrameMs() {
  static const double bound = [] {
    const char* v = std::getenv("V4_SLOW_FRAME_MS");
    const double ms = v ? std::atof(v) : 0.0;
    return ms > 0 ? ms : kSlowFrameMs;
  }();
  return bound;
}
int32_t g_lastScene = -1;  // frame thread
}  // namespace

void FrameTimerProc(uint32_t timerId) {
  if (timerId == 0 || timerId != g_FrameTimerId.load()) return;
  ServiceFrameThreadWork();
  g_TickPending.store(true);
  const int64_t start = MonotonicNs();
  const int64_t startCpu = ThreadCpuNs();
  // The steps due since the tick before: the timer's periods that passed, more than one when ticks
  // merged behind a long frame. The timer's deadlines count them exactly: a callback that only
  // started late (its thread waited for a processor) lost no step. Without a timer (tests), the
  // game clock's time between the callbacks counts.
  uint32_t due = 1;
  const int64_t periodNs = static_cast<int64_t>(g_FramePeriodMs.load()) * 1000000;
  const int64_t deadline = plat::CurrentTickDeadlineNs();
  const int64_t at = deadline != 0 ? deadline : static_cast<int64_t>(GetGameTimeMs()) * 1000000;
  if (g_lastTickNs != 0 && periodNs > 0)
    due = static_cast<uint32_t>(std::max<int64_t>(1, (at - g_lastTickNs + periodNs / 2) / periodNs));
  g_lastTickNs = at;
  // The frame wait counts the periods, also while paused: a line held for its wait stands its time
  // on the clock, however many ticks merged behind slow frames.
  CountDownFrameWait(static_cast<int32_t>(std::min<uint32_t>(due, 1000000)));
  if (IsFramePaused()) return;
  g_FrameBusy.store(true);
  CurrentFrameParts() = FrameParts{};
  const uint32_t stepsBefore = g_LogicSteps.load();
  const int displayed = UpdateFrame();
  if (displayed == 1) DisplayFrame();
  const bool presented = displayed == 1 && Services().graphics && Services().graphics->LastFramePresented();
  const int32_t scene = Services().scenes ? Services().scenes->CurrentSceneId() : -1;
  if (scene != g_lastScene) {
    g_lastScene = scene;
    plat::Log("frame", "scene %s (%d)", FrameRecordSceneName(scene), scene);
  }
  const double ms = static_cast<double>(MonotonicNs() - start) / 1e6;
  CurrentFrameParts().cpu = static_cast<double>(ThreadCpuNs() - startCpu) / 1e6;
  GetFrameRecord().Add(scene, due, g_LogicSteps.load() != stepsBefore, presented, ms);
  if (ms > SlowFrameMs()) plat::Log("frame", "%s", DescribeSlowFrame(scene, ms, CurrentFrameParts()).c_str());
  g_FrameBusy.store(false);
}

int RunFrame() {
  if (UpdateFrame() == 1) DisplayFrame();
  return 0;
}

int UpdateFrame() {
  if (g_QuitRequested.load() || g_ForceReset.load()) return 0;
  FrameSceneManager* scenes = Services().scenes;
  FrameGameHooks* game = Services().game ? Services().game : &g_noGame;
  FrameGraphics* graphics = Services().graphics;

  // After a device reset every scene re-creates its resources before anything else, once.
  if (g_AfterReset.exchange(false) && scenes) scenes->BroadcastDeviceReset();

  if (!g_TickPending.exchange(false)) return 0;
  game->UpdateSoundFades();

  // A strategy key or the debug image view: display only, no logic on this tick.
  if (game->PollSlgKey()) return 1;
  if (g_ImageStateView.load() != 0) return 1;

  // (The debug menu's "run the scenario" item is enabled here once a debug menu exists.)
  if (!scenes || !scenes->UpdateFrameTimer()) return 0;

  FrameParts& parts = CurrentFrameParts();
  int64_t mark = MonotonicNs();
  // The time since the mark into a part, and a new mark.
  auto lap = [&mark](double& part) {
    const int64_t now = MonotonicNs();
    part += static_cast<double>(now - mark) / 1e6;
    mark = now;
  };
  g_LogicSteps.fetch_add(1);
  UpdateMouseState(scenes->GetInput());
  if (graphics) graphics->UpdateRenderers();
  lap(parts.renderers);

  if (GameMode != game_mode::kSlg) {
    if (g_FrameWaitCounter.load() == 0) game->StepAdvScript();
    if (GameMode == game_mode::kSlg) {  // the script handed over to the strategy game
      game->ApplyGameSpeedSetting();
      game->RunTurnLoop();
    }
  } else {
    game->ApplyGameSpeedSetting();
    game->RunTurnLoop();
  }

  lap(parts.logic);
  scenes->Update();
  lap(parts.update);
  scenes->Draw();
  game->UpdateMovies();
  lap(parts.queue);
  if (graphics) graphics->SwapRenderQueues();
  game->ResetPickState();
  g_WheelWord.store(0);

  if (g_QuitRequested.load() || g_ForceReset.load()) return 0;
  return 1;
}

int DisplayFrame() {
  FrameGameHooks* game = Services().game ? Services().game : &g_noGame;
  if (IsDisplayStopped() || g_DeviceLost.load() || g_ForceReset.load()) return 0;
  FrameGraphics* graphics = Services().graphics;
  if (game->MovieOwnsDisplay()) {
    if (!graphics) return 0;
    g_DrawBusy.store(true);
    g_DeviceLost.store(!graphics->RenderMovieFrame());
    g_DrawBusy.store(false);
    return 0;
  }
  if (!graphics) {
    ShowErrorBox("描画元フレームが見つかりませんでした。", "ERROR:in DisplayFrame()");
    return 0;
  }
  g_DrawBusy.store(true);
  bool ok = graphics->RenderFrame();
  g_DeviceLost.store(!ok);
  g_DrawBusy.store(false);
  return 0;
}

void ResetFrameState() {
  g_FrameTimerId = 0;
  g_TickPending = false;
  g_FramePause = false;
  g_DisplayStop = false;
  g_FrameBusy = false;
  g_LogicSteps = 0;
  g_DrawBusy = false;
  g_DeviceLost = false;
  g_ForceReset = false;
  g_AfterReset = false;
  g_ImageStateView = 0;
  g_FrameWaitCounter = 0;
  g_lastTickNs = 0;
  g_lastScene = -1;
}
