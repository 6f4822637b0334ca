#include "shell/app_main.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <atomic>
#include <memory>
#include <thread>

#include "core/app_state.h"
#include "core/core_services.h"
#include "core/data_check.h"
#include "core/cv_input.h"
#include "core/debug_words.h"
#include "core/display_layout.h"
#include "core/error_box.h"
#include "core/game_clock.h"
#include "core/game_file.h"
#include "core/game_rand.h"
#include "shell/device_state.h"
#include "shell/frame.h"
#include "shell/frame_record.h"
#include "shell/input_snapshot_source.h"
#include "shell/main_window.h"
#include "shell/window_graphics.h"
#include "platform/fs/fs.h"
#include "platform/sdl/instance_lock.h"
#include "platform/sdl/periodic_timer.h"
#include "platform/sdl/process.h"
#include "platform/sdl/window.h"
#include "platform/text/cp932.h"
#include "platform/text/log.h"

int32_t g_DebugFlag = 0;
std::atomic<int32_t> g_FramePeriodMs{0};

namespace {

constexpr size_t kBoxTextBytes = 2031;
static_assert(kBoxChoiceDismissed == plat::kBoxDismissed && plat::kBoxNotShown != plat::kBoxDismissed);

// Everything the running program holds, released in ShutdownGame.
struct App {
  std::unique_ptr<plat::Window> window;
  plat::InstanceLock lock;
  plat::PeriodicTimer timer;
  SnapshotInputSource input;
  std::unique_ptr<WindowGraphics> graphics;
};

int ShowBoxOnWindow(const plat::Window* window, const BoxRequest& r) {
  BoxUtf8 b = MakeBoxUtf8(r);
  plat::Log("box", "%s: %s", r.title.c_str(), BoundedBoxText(r.text.c_str(), kBoxTextBytes).c_str());
  int chosen = window ? window->ShowMessageBox(b.title, b.text, b.buttons, r.errorIcon, b.enterButton, b.escapeButton)
                      : plat::ShowStandaloneMessageBox(b.title, b.text, r.errorIcon);
  // A box that cannot be shown (no display support) gets its default answer; the text is logged.
  // One closed by its frame answers as Escape: closing the close question cancels it.
  return BoxAnswerForChoice(r.kind, b, chosen);
}

class SdlWindowModeHost : public WindowModeHost {
 public:
  explicit SdlWindowModeHost(plat::Window* w) : window_(w) {}
  bool SetFullscreen(bool on, int clientW, int clientH) override {
    return window_->SetFullscreenDesktop(on, clientW, clientH);
  }
  void GetDrawableSize(int& w, int& h) override { window_->GetDrawableSize(w, h); }
  bool GetUsableClientSize(int& w, int& h) override { return window_->GetUsableClientSize(w, h); }

 private:
  plat::Window* window_;
};
std::unique_ptr<SdlWindowModeHost> g_modeHost;

void StartupFailureBox(const char* text, const char* title = "") {
  BoxRequest r;
  r.kind = BoxRequest::kMessage;
  r.title = title;
  r.text = text;
  r.errorIcon = true;
  AskBox(r);
}

// A data file the game cannot run without was found damaged or missing: a box names it (the
// reason is in the log) and the game ends unsuccessfully. False when there is none.
bool EndForDamagedData() {
  DataFailure f;
  if (!GetRequiredDataFailure(&f)) return false;
  StartupFailureBox(DataFailureBoxText(f).c_str(), "Vornakest 4");
  return true;
}

std::string HostDirOf(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1);
}

bool DebugMarkerExists() {
  const char* marker = "デバッグ\\deb_str.bin";
  if (plat::FileExists(marker)) return true;
  return plat::FileExists(std::string(GetModuleDir()) + marker);
}

constexpr int kNoDisplay = -2;

void OnDisplayLost();

// Single instance, window, debug flag. 1 = made, 0 = a copy already runs, -1 = failed,
// kNoDisplay = no display to show it on (said on the standard error stream).
int CreateMainWindow(App& app, const std::string& exePath, bool hidden, const BoxShower& testShower) {
  std::string lockPath = HostDirOf(exePath) + "SaveData/Vornakest4.lock";
  if (app.lock.Acquire(lockPath) == plat::InstanceLock::Result::kHeldElsewhere) return 0;
  // Without a display the game would run unseen: say so and fail instead.
  std::string why;
  if (!plat::DisplayAvailable(&why)) {
    std::fprintf(stderr, "Vornakest 4: %s. Start it from a desktop session (DISPLAY or WAYLAND_DISPLAY set).\n",
                 why.c_str());
    app.lock.Release();
    return kNoDisplay;
  }
  // A lock that cannot be made (read-only install) does not stop the game.
  g_DebugFlag = DebugMarkerExists() ? 1 : 0;
  GetDebugWords().debugMode = static_cast<uint8_t>(g_DebugFlag);
  plat::Window::Options o;
  o.titleUtf8 = "Vornakest 4";
  o.width = kBackBufferW;
  o.height = kBackBufferH;
  o.hidden = hidden;
  app.window = plat::Window::Create(o);
  if (!app.window) return -1;
  plat::SetDisplayLostHandler(&OnDisplayLost);
  plat::Window* w = app.window.get();
  ShellServices shell = ShellServices::Installed();
  if (testShower) {
    shell.boxShower = testShower;
  } else {
    shell.boxShower = [w](const BoxRequest& r) { return ShowBoxOnWindow(w, r); };
  }
  ShellServices::Install(shell);
  CoreServices core = CoreServices::Installed();
  core.errorBoxes = &GetShellErrorBoxPresenter();
  CoreServices::Install(core);
  g_modeHost = std::make_unique<SdlWindowModeHost>(w);
  SetWindowModeHost(g_modeHost.get());
  UpdateDisplayLayoutFromWindow();
  return 1;
}

// The window's GL 3.3 core context and the drawing device are made here, so a failure is reported
// in start-up order. The context stays current on the main thread for the rest of start-up (which
// may load pictures) and goes to the frame thread when the timer starts.
bool InitGraphics(App& app) {
  if (!app.window->CreateGlContext()) return false;
  StartupSteps& s = GetStartupSteps();
  if (!app.window->MakeCurrent()) return false;
  return !s.pictureSource || s.pictureSource->CreateDevice();
}

// False (after the failure box) when the game cannot show its screens; nothing runs then.
bool InitGame(App& app, int selector) {
  StartupSteps& s = GetStartupSteps();
  if (s.loadSystemData) s.loadSystemData();
  if (EndForDamagedData()) return false;
  SeedGameRandFromTime();
  if (s.initSound) s.initSound();
  ApplyWindowModeSetting(true);
  if (s.applyRenderOptionSetting) s.applyRenderOptionSetting();
  if (s.startStreamPlayers) s.startStreamPlayers();
  if (s.purgeTextures) s.purgeTextures();
  if (s.loadLineAndBoardTables) s.loadLineAndBoardTables();
  const char* failure = s.initMenuManager ? s.initMenuManager() : nullptr;
  if (EndForDamagedData()) return false;
  if (failure) {
    StartupFailureBox(failure, "Vornakest 4");
    return false;
  }
  // The scene manager with its table and the picture the wiring installed.
  FrameSceneManager* sceneManager = s.sceneManager;
  WindowPictureSource* picture = s.pictureSource;
  app.graphics = std::make_unique<WindowGraphics>(app.window.get(), picture);
  ShellServices shell = ShellServices::Installed();
  shell.frame.scenes = sceneManager;
  shell.frame.graphics = app.graphics.get();
  shell.frame.game = s.gameHooks;
  ShellServices::Install(shell);
  SetDeviceControl(app.graphics.get());
  // The window's input is the core's for as long as the frame thread runs.
  CoreServices core = CoreServices::Installed();
  core.input = &app.input;
  CoreServices::Install(core);
  GameMode = game_mode::kIdle;

  plat::Window* w = app.window.get();
  w->ReleaseCurrent();
  uint32_t id = app.timer.Start(
      FramePeriodMs(selector),
      [w, picture] {
        w->MakeCurrent();
        if (picture) picture->AdoptFrameThread();
      },
      [](uint32_t timerId) { FrameTimerProc(timerId); }, [w] { w->ReleaseCurrent(); });
  g_FrameTimerId.store(id);
  g_FramePeriodMs = id ? FramePeriodMs(selector) : 0;
  if (id) plat::Log("frame", "timer started (%d ms)", g_FramePeriodMs.load());
  return true;
}

void RunMessageLoop(App& app) {
  std::vector<plat::WindowEvent> events;
  for (;;) {
    events.clear();
    app.window->PumpEvents(events, g_WindowShown.load() ? 0 : 50);
    bool leave = false;
    for (const plat::WindowEvent& e : events) {
      switch (e.kind) {
        case plat::WindowEvent::kCloseRequested:
          if (!leave && OnCloseRequested()) leave = true;
          break;
        case plat::WindowEvent::kFocusGained:
          OnActivateApp(true, false);
          break;
        case plat::WindowEvent::kFocusLost:
          OnActivateApp(false, false);
          break;
        case plat::WindowEvent::kMinimized:
          g_WindowShown.store(false);
          OnActivateApp(false, true);
          break;
        case plat::WindowEvent::kRestored:
          g_WindowShown.store(true);
          OnActivateApp(true, false);
          break;
        case plat::WindowEvent::kResized:
          UpdateDisplayLayoutFromWindow();
          break;
        case plat::WindowEvent::kWheel:
          g_WheelWord.store(MakeWheelWord(e.wheel));
          break;
        case plat::WindowEvent::kExposed:
          // The frame thread shows the whole picture again on its next tick; this thread never draws.
          if (app.graphics) app.graphics->NoteExposed();
          break;
      }
    }
    // A required data file failed on the frame thread (an archive first opened by a screen): its
    // box comes before any box the frame asked for about what is missing because of it.
    if (GetRequiredDataFailure(nullptr)) break;
    ServiceBoxRequests();
    app.input.Publish(app.window->TakeInputSnapshot());
    // A termination signal ends the program as the close question's OK does, without asking.
    if (leave || g_QuitRequested.load() || plat::TerminationRequested() || plat::DisplayLost()) break;
    CheckDeviceState();
    if (g_DebugFlag && GetStartupSteps().debugWindowPass) GetStartupSteps().debugWindowPass();
    plat::SleepMs(5);
  }
}

// Pause and stop drawing, stop the timer and wait for the frame, then save, then release: the
// system files are never written while a frame may still change them. save: false after a failed
// start (the settings and play record stay as they were).
void ShutdownGame(App& app, bool save) {
  StartupSteps& s = GetStartupSteps();
  if (s.closeDebugWindow) s.closeDebugWindow();
  ShutdownBoxes(true);
  SetFramePause(true);
  SetDisplayStop(true);
  app.timer.Stop();
  g_FrameTimerId.store(0);
  g_FramePeriodMs = 0;
  while (g_FrameBusy.load() || g_DrawBusy.load()) plat::SleepMs(10);
  plat::Log("frame", "ran %u logic steps", g_LogicSteps.load());
  for (const std::string& line : GetFrameRecord().Lines()) plat::Log("frame", "%s", line.c_str());
  if (save && s.saveSystemFiles) s.saveSystemFiles();
  if (s.stopStreamPlayers) s.stopStreamPlayers();
  if (s.shutdownMovieManager) s.shutdownMovieManager();
  // Scenes, menus and textures free device objects: the frame has given the context up, so the
  // main thread holds it while they go.
  bool current = app.window && app.window->MakeCurrent();
  if (FrameSceneManager* scenes = ShellServices::Installed().frame.scenes) scenes->DeleteAllScenes();
  if (s.deleteMenuRoots) s.deleteMenuRoots();
  if (s.purgeTextures) s.purgeTextures();
  if (s.endStreamThreads) s.endStreamThreads();
  if (s.releaseGraphics && current) s.releaseGraphics();
  if (current) app.window->ReleaseCurrent();
  SetDeviceControl(nullptr);
  CoreServices core = CoreServices::Installed();
  core.input = nullptr;
  core.errorBoxes = nullptr;
  CoreServices::Install(core);
  ShellServices shell = ShellServices::Installed();
  shell.frame = FrameServices{};
  shell.boxShower = nullptr;
  ShellServices::Install(shell);
  SetWindowModeHost(nullptr);
  g_modeHost.reset();
  app.graphics.reset();
  if (app.window) app.window->DestroyGlContext();
  app.window.reset();
  app.lock.Release();
  ShutdownBoxes(false);
}

// After the display connection was lost, threads inside a window or GL call may never come back
// (Xlib waits for replies on a dead socket), so nothing is joined or released: logic is paused, the
// logic step in progress gets a bounded time to finish, the player's files are saved and the
// process ends at once with a failure status. Either the main thread does this when its loop ends
// or, if that thread is itself stuck in such a call, the watchdog does; whichever claims it first.
std::atomic<bool> g_LostEndClaimed{false};
// The message loop was reached: the player's files are loaded and may be saved.
std::atomic<bool> g_LoopStarted{false};
constexpr int kLostDisplayGraceMs = 8000;

void SaveAfterLostDisplay() {
  SetFramePause(true);
  SetDisplayStop(true);
  for (int waited = 0; g_FrameBusy.load() && waited < 3000; waited += 10) plat::SleepMs(10);
  for (const std::string& line : GetFrameRecord().Lines()) plat::Log("frame", "%s", line.c_str());
  if (GetStartupSteps().saveSystemFiles) GetStartupSteps().saveSystemFiles();
}

[[noreturn]] void EndAfterLostDisplay() {
  // The watchdog is saving: it ends the process.
  if (g_LostEndClaimed.exchange(true))
    for (;;) plat::SleepMs(1000);
  ShutdownBoxes(true);
  SaveAfterLostDisplay();
  plat::Log("frame", "ended after losing the display (settings and play record saved)");
  std::fflush(nullptr);
  std::_Exit(1);
}

void WatchLostDisplayEnd() {
  plat::SleepMs(kLostDisplayGraceMs);
  if (!g_LostEndClaimed.exchange(true)) {
    plat::Log("frame", "the main thread did not end within %d s of losing the display; the watchdog ends the program",
              kLostDisplayGraceMs / 1000);
    if (g_LoopStarted.load()) {
      SaveAfterLostDisplay();
      plat::Log("frame", "ended after losing the display (settings and play record saved)");
    } else {
      plat::Log("frame", "ended after losing the display during start-up (nothing to save)");
    }
  } else {
    // The main thread's save gets as long again.
    plat::SleepMs(kLostDisplayGraceMs);
    plat::Log("frame", "the save after losing the display did not finish within %d s; the watchdog ends the program",
              kLostDisplayGraceMs / 1000);
  }
  std::fflush(nullptr);
  std::_Exit(1);
}

// Called on the thread that saw the loss, possibly inside Xlib: it only starts the watchdog.
void OnDisplayLost() { std::thread(WatchLostDisplayEnd).detach(); }

// A start-up failure saves nothing (nothing was loaded); only the window and the lock go.
void ReleaseAfterFailedStart(App& app) {
  // A device made before the failure goes with its context.
  StartupSteps& s = GetStartupSteps();
  if (app.window && app.window->HasGlContext() && s.releaseGraphics && app.window->MakeCurrent()) {
    s.releaseGraphics();
    app.window->ReleaseCurrent();
  }
  CoreServices core = CoreServices::Installed();
  core.errorBoxes = nullptr;
  CoreServices::Install(core);
  ShellServices shell = ShellServices::Installed();
  shell.boxShower = nullptr;
  ShellServices::Install(shell);
  SetWindowModeHost(nullptr);
  g_modeHost.reset();
  if (app.window) app.window->DestroyGlContext();
  app.window.reset();
  app.lock.Release();
}

}  // namespace

StartupSteps& GetStartupSteps() {
  static StartupSteps steps;
  return steps;
}

int ParseFramePeriodSelector(const char* commandLine) {
  if (!commandLine) return 0;
  if (std::strncmp(commandLine, "-f30", 4) == 0) return 1;
  if (std::strncmp(commandLine, "-f15", 4) == 0) return 2;
  return 0;
}

int FramePeriodMs(int selector) {
  switch (selector) {
    case 1:
      return 35;
    case 2:
      return 68;
    default:
      return 18;
  }
}

std::string CutModuleDir(const std::string& path) {
  size_t cut = std::string::npos;
  for (size_t i = 0; i < path.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(path[i]);
    if (plat::IsSjisLead(c) && i + 1 < path.size()) {
      ++i;  // a trail byte 0x5C is not a separator
      continue;
    }
    if ((c == '\\' || c == '/') && i > 0) cut = i;
  }
  return cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
}

int GameMain(const std::vector<std::string>& args, const LaunchOptions& options) {
  SetMainThreadHere();
  plat::InstallTerminationHandlers();
  StartupSteps& s = GetStartupSteps();

  // 1. The script watch list.
  if (s.clearScriptWatchList) s.clearScriptWatchList();

  // 2. The module directory: the executable's path cut after its last separator.
  std::string exePath = options.executablePath.empty() ? plat::ExecutablePath() : options.executablePath;
  std::string programPath = plat::Utf8ToCp932(exePath);
  for (char& c : programPath) {
    if (c == '/') c = '\\';  // '/' is never a CP932 trail byte
  }
  std::string moduleDir = CutModuleDir(programPath);
  if (!moduleDir.empty() && !SetModuleDir(moduleDir.c_str())) {
    plat::Log("frame", "module directory does not fit: %s", moduleDir.c_str());
    return 1;
  }
  // Every data file is checked against the data build's list as it is first read.
  InstallDataCheck();

  // 3. The run-time library's generator.
  std::srand(GetGameTimeMs());

  // 4. Single instance and the main window. A second copy and a failed window end silently.
  App app;
  int made = CreateMainWindow(app, exePath, options.hiddenWindow, options.boxShower);
  if (made == kNoDisplay) return 1;
  if (made <= 0) return made == 0 ? 0 : 1;  // a second copy ends quietly and successfully
  if (!CheckDataAtStartup() && EndForDamagedData()) {
    ReleaseAfterFailedStart(app);
    return 1;
  }

  // 5. The script set's label list.
  const bool labelsRead = !s.loadStartLabelList || s.loadStartLabelList();
  if (EndForDamagedData()) {
    ReleaseAfterFailedStart(app);
    return 1;
  }
  if (!labelsRead) {
    // The box names the file and what was expected of it (the reason is also in the log).
    std::string text = "ゲームバージョンが異なります。";
    const char* why = s.startLabelListFailure ? s.startLabelListFailure() : nullptr;
    if (why && *why) text += std::string("\n") + why;
    StartupFailureBox(text.c_str(), "Vornakest 4");
    ReleaseAfterFailedStart(app);
    return 1;
  }
  // 6. The graphics device.
  if (!InitGraphics(app)) {
    StartupFailureBox("DirectGraphics初期化に失敗しました. 終了します. ");
    ReleaseAfterFailedStart(app);
    return 1;
  }
  // 7. The movie manager.
  if (s.initMovieManager && !s.initMovieManager()) {
    StartupFailureBox("COMの初期化に失敗しました。終了します。");
    ReleaseAfterFailedStart(app);
    return 1;
  }
  // 8. The frame period.
  std::string commandLine;
  for (size_t i = 1; i < args.size(); ++i) {
    if (i > 1) commandLine += ' ';
    commandLine += args[i];
  }
  int selector = ParseFramePeriodSelector(commandLine.c_str());

  // 9. Everything else, then the timer; the message loop until the window goes; shutdown.
  if (!InitGame(app, selector)) {
    ShutdownGame(app, false);
    return 1;
  }
  if (g_DebugFlag && GetStartupSteps().openDebugWindow) GetStartupSteps().openDebugWindow();
  g_LoopStarted.store(true);
  RunMessageLoop(app);
  if (plat::DisplayLost()) EndAfterLostDisplay();
  // The frame stops before the box: nothing more is drawn from the damaged data.
  const bool damaged = GetRequiredDataFailure(nullptr) && !plat::DisplayLost();
  if (damaged) {
    SetFramePause(true);
    EndForDamagedData();
  }
  ShutdownGame(app, true);
  // A lost display ends the game as the close button does, but it is no success.
  return plat::DisplayLost() || damaged ? 1 : 0;
}
