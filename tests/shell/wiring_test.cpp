// The executable's wiring: every start-up, frame and shutdown step is installed and runs in its
// place, once; the drawing device is made at start-up and recovered through the real manager.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "core/app_state.h"
#include "core/game_file.h"
#include "scenario/script/adv_script.h"
#include "core/frame_services.h"
#include "platform/gl/gl_context.h"
#include "platform/sdl/process.h"
#include "render/board_renderer.h"
#include "render/dg_manager.h"
#include "render/dg_texture.h"
#include "save/save_slot.h"
#include "world/turn/turn_loop.h"
#include "shell/app_main.h"
#include "shell/device_state.h"
#include "shell/frame.h"
#include "shell/game_graphics.h"
#include "shell/game_wiring.h"
#include "shell/main_window.h"
#include "shell/window_graphics.h"
#include "tests/support/offscreen_gl_suite.h"
#include "tests/support/temp_folder.h"
#include "world/world_misc.h"
#include "world/world_ports.h"
#include "tests/support/scoped_services.h"
#include "shell/game_services.h"

namespace fs = std::filesystem;

namespace {

// A copy of the steps InstallGameSubsystems put in place; the wrapping lambdas below cannot
// capture, so they reach the real steps through this global.
StartupSteps g_real;
// Names of the wrapped steps in the order GameMain called them, compared against the expected list
// after the run.
std::vector<std::string> g_calls;
bool g_deviceBeforeMenus = false;

// Forwards every frame hook to the installed one and counts the per-step hooks.
struct CountingHooks : FrameGameHooks {
  FrameGameHooks* real = nullptr;
  // fades counts UpdateSoundFades calls; pick counts ResetPickState calls and must end equal to
  // g_LogicSteps.
  std::atomic<int> fades{0}, pick{0};
  std::atomic<bool> outOfOrder{false};
  int lastFades = 0;
  void UpdateSoundFades() override {
    ++fades;
    real->UpdateSoundFades();
  }
  bool PollSlgKey() override { return real->PollSlgKey(); }
  void StepAdvScript() override { real->StepAdvScript(); }
  void ApplyGameSpeedSetting() override { real->ApplyGameSpeedSetting(); }
  void RunTurnLoop() override { real->RunTurnLoop(); }
  void UpdateMovies() override { real->UpdateMovies(); }
  bool MovieOwnsDisplay() override { return real->MovieOwnsDisplay(); }
  // Expects g_LogicSteps to be advanced before this hook: on the third step pick is 2 and steps is
  // 3, so 2 + 1 == 3 passes.
  void ResetPickState() override {
    // Once per logic step.
    if (pick.load() + 1 != static_cast<int>(g_LogicSteps.load())) outOfOrder = true;
    // Incremented after the check, so the next call is compared with the following step number.
    ++pick;
    real->ResetPickState();
  }
};
// Global because the frame keeps a raw pointer to it through the run and the wrappers cannot
// capture.
CountingHooks g_hooks;

// Replaces one step with a captureless lambda that records the field name, then calls the saved
// step from g_real; `return` of a void call is allowed, so it fits void, bool and
// pointer-returning steps alike.
#define V4_WRAP(field)         \
  s.field = [] {               \
    g_calls.push_back(#field); \
    return g_real.field();     \
  }

TEST(WiringTest, EveryStepIsInstalledAndRunsOnceInOrder) {
  v4test::TempFolder dir("v4wiring");
  ASSERT_TRUE(dir.Made());
  // Start-up looks for Data beside the executable path, which here is the temporary folder.
  fs::create_directory_symlink(std::string(V4_TEST_GAME_DIR) + "/Data", dir.Path() + "/Data");

  ScopedServices<GameServices> game;  // the game's services go with the test
  InstallGameSubsystems();
  StartupSteps& s = GetStartupSteps();
  // Must be copied before the wraps below; copied afterwards, each wrapper would call itself
  // without end.
  g_real = s;
  // Every step has its subsystem.
  EXPECT_NE(s.clearScriptWatchList, nullptr);
  EXPECT_NE(s.loadStartLabelList, nullptr);
  EXPECT_NE(s.initMovieManager, nullptr);
  EXPECT_NE(s.loadSystemData, nullptr);
  EXPECT_NE(s.initSound, nullptr);
  EXPECT_NE(s.applyRenderOptionSetting, nullptr);
  EXPECT_NE(s.startStreamPlayers, nullptr);
  EXPECT_NE(s.purgeTextures, nullptr);
  EXPECT_NE(s.loadLineAndBoardTables, nullptr);
  EXPECT_NE(s.initMenuManager, nullptr);
  EXPECT_NE(s.saveSystemFiles, nullptr);
  EXPECT_NE(s.stopStreamPlayers, nullptr);
  EXPECT_NE(s.shutdownMovieManager, nullptr);
  EXPECT_NE(s.deleteMenuRoots, nullptr);
  EXPECT_NE(s.endStreamThreads, nullptr);
  EXPECT_NE(s.releaseGraphics, nullptr);
  ASSERT_NE(s.gameHooks, nullptr);
  EXPECT_NE(s.sceneManager, nullptr);
  EXPECT_NE(s.pictureSource, nullptr);
  // The strategy rules reach the save slots.
  EXPECT_NE(dynamic_cast<TurnRulesPort*>(&SlgRules()), nullptr);
  // Stops before wrapping, since a wrapper around a null step would call through g_real into
  // nothing.
  if (HasFailure()) return;

  V4_WRAP(clearScriptWatchList);
  V4_WRAP(loadStartLabelList);
  V4_WRAP(initMovieManager);
  V4_WRAP(loadSystemData);
  V4_WRAP(initSound);
  V4_WRAP(applyRenderOptionSetting);
  V4_WRAP(startStreamPlayers);
  V4_WRAP(purgeTextures);
  V4_WRAP(loadLineAndBoardTables);
  V4_WRAP(saveSystemFiles);
  V4_WRAP(stopStreamPlayers);
  V4_WRAP(shutdownMovieManager);
  V4_WRAP(deleteMenuRoots);
  V4_WRAP(endStreamThreads);
  V4_WRAP(releaseGraphics);
  // Wrapped by hand: besides recording, it notes whether the drawing device already exists and
  // starts the thread that ends the run.
  s.initMenuManager = [] {
    g_calls.push_back("initMenuManager");
    g_deviceBeforeMenus = GetDGManager() != nullptr;
    const char* failure = g_real.initMenuManager();
    // Ends the run after some frames, as a termination signal does.
    std::thread([] {
      // Waits at most 400 × 10 ms = 4 s for 20 logic steps, then raises SIGTERM even if fewer ran.
      for (int i = 0; i < 400 && g_LogicSteps.load() < 20; ++i) usleep(10 * 1000);
      raise(SIGTERM);
    }).detach();
    return failure;
  };
  // The frame's hooks now pass through the counter, which forwards to the real ones.
  g_hooks.real = s.gameHooks;
  s.gameHooks = &g_hooks;
  // Preset to 7 so the final check for -1 proves ResetPickState wrote every word.
  for (int32_t& w : SlgPickWords) w = 7;

  LaunchOptions o;
  o.executablePath = dir.Path() + "/vornakest4";
  o.hiddenWindow = true;
  std::vector<BoxRequest> boxes;
  o.boxShower = [&boxes](const BoxRequest& r) {
    boxes.push_back(r);
    return 1;
  };
  // Cleared before so a leftover request does not end this run at once, and after so the SIGTERM
  // raised here does not reach later tests.
  plat::ClearTerminationRequest();
  EXPECT_EQ(GameMain({"vornakest4"}, o), 0);
  plat::ClearTerminationRequest();

  // purgeTextures appears twice: once during start-up and once during shutdown, between
  // deleteMenuRoots and endStreamThreads.
  const std::vector<std::string> expect = {"clearScriptWatchList", "loadStartLabelList", "initMovieManager",
                                           "loadSystemData",       "initSound",          "applyRenderOptionSetting",
                                           "startStreamPlayers",   "purgeTextures",      "loadLineAndBoardTables",
                                           "initMenuManager",      "saveSystemFiles",    "stopStreamPlayers",
                                           "shutdownMovieManager", "deleteMenuRoots",    "purgeTextures",
                                           "endStreamThreads",     "releaseGraphics"};
  EXPECT_EQ(g_calls, expect);
  // The streamed message is built only when the expectation fails, that is when boxes is not
  // empty, so front() is valid there.
  EXPECT_TRUE(boxes.empty()) << boxes.front().text;
  EXPECT_TRUE(g_deviceBeforeMenus) << "the drawing device is made at start-up";
  EXPECT_EQ(GetDGManager(), nullptr) << "released at shutdown";
  // Every logic step reset the pick state once.
  const int steps = static_cast<int>(g_LogicSteps.load());
  EXPECT_GT(steps, 0);
  EXPECT_EQ(g_hooks.pick.load(), steps);
  EXPECT_FALSE(g_hooks.outOfOrder.load());
  for (int32_t w : SlgPickWords) EXPECT_EQ(w, -1);
  // Resets the shared steps and frame state so later tests do not run this test's wrappers.
  GetStartupSteps() = StartupSteps{};
  ResetFrameState();
}

// Shutdown writes the play record and the persistent script switches once each.
TEST(WiringTest, SystemFilesAreWrittenOnceEach) {
  v4test::TempFolder dir("v4switches");
  ASSERT_TRUE(dir.Made());
  fs::create_directory_symlink(std::string(V4_TEST_GAME_DIR) + "/Data", dir.Path() + "/Data");
  // The watched folder must exist before inotify_add_watch can succeed.
  fs::create_directories(dir.Path() + "/SaveData/sys");
  const std::string moduleDir = GetModuleDir();
  // Points the module directory at the temporary folder so the system files are written there;
  // restored at the end.
  ASSERT_TRUE(SetModuleDirFromHost(dir.Path()));
  ASSERT_TRUE(GetAdvScript().LoadScriptFiles(0));
  ScopedServices<GameServices> game;
  InstallGameSubsystems();
  // As at start: the files are read (here: missing, so fresh ones are taken) before shutdown may write them.
  ASSERT_NE(GetStartupSteps().loadSystemData, nullptr);
  GetStartupSteps().loadSystemData();
  // Non-blocking, so the read loop ends when the queue is drained instead of waiting for more
  // events.
  const int fd = inotify_init1(IN_NONBLOCK);
  ASSERT_GE(fd, 0);
  // IN_CLOSE_WRITE catches a file written in place, IN_MOVED_TO one renamed into place; a
  // temporary file's own close carries another name and is not counted.
  ASSERT_GE(inotify_add_watch(fd, (dir.Path() + "/SaveData/sys").c_str(), IN_MOVED_TO | IN_CLOSE_WRITE), 0);
  GetStartupSteps().saveSystemFiles();
  // Every write ends in the file's own name once (written in place, or moved there).
  int switches = 0, record = 0;
  // Aligned so the bytes can be read as inotify_event.
  alignas(inotify_event) char buf[8192];
  for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) {
    for (char* p = buf; p < buf + n;) {
      auto* e = reinterpret_cast<inotify_event*>(p);
      // len is 0 for events on the watched folder itself, which carry no name.
      const std::string name = e->len ? e->name : "";
      switches += name == "tksw00.dat";
      record += name == "plc.dat";
      // Each record is the fixed header followed by len bytes of name and padding.
      p += sizeof(inotify_event) + e->len;
    }
  }
  close(fd);
  EXPECT_EQ(switches, 1);
  EXPECT_EQ(record, 1);
  GetStartupSteps() = StartupSteps{};
  SetModuleDir(moduleDir.c_str());
}

// The program's picture on the real manager, on an offscreen context: a lost device is reset, a
// failed driver re-created, and both keep every texture and renderer.
class GamePictureRecoveryTest : public v4test::OffscreenGlSuite<> {
 protected:
  void SetUp() override {
    ASSERT_NE(Context(), nullptr) << "no offscreen OpenGL context";
    ResetFrameState();
    ResetDeviceRecovery();
    ASSERT_TRUE(GetGamePicture().CreateDevice());
    mgr = GetDGManager();
    ASSERT_NE(mgr, nullptr);
    mgr->SetDefaultRenderStates(false);
    // Device recovery goes through this WindowGraphics until TearDown clears it.
    SetDeviceControl(&graphics);
  }
  void TearDown() override {
    SetDeviceControl(nullptr);
    // Board and texture are released before ReleaseGamePicture tears down the picture they were
    // made on.
    if (board) board->Release();
    if (tex) tex->Release();
    ReleaseGamePicture();
    ResetFrameState();
  }
  // A green 2 x 2 texture on a 20 x 20 board at (50, 50).
  void MakeBoard() {
    tex = new CDGTexture(mgr);
    ASSERT_TRUE(tex->CreateEmpty(2, 2));
    // Four pixels, each stored as B, G, R, A, with only green and alpha at 255.
    const uint8_t green[16] = {0, 255, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255};  // B,G,R,A
    const DGRect all{0, 0, 2, 2};
    // Row pitch 8 is 2 pixels × 4 bytes.
    ASSERT_TRUE(tex->UpdateFromMemory(green, 8, 2, 2, nullptr, &all, kFmtA8R8G8B8));
    board = new CDGBoardRenderer(mgr);
    board->SetMode(CDGBoardRenderer::kScreen);
    // A 20 × 20 board at (50, 50) covers 50 to 69 on both axes, so pixel (55, 55) lies inside it.
    board->SetPosition(50, 50, 0);
    board->SetAxes(Vector3(1, 0, 0), Vector3(0, 1, 0));
    board->SetSize(20, 20);
    board->SetColors(0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, true);
    board->SetTexture(tex);
    board->BuildVertices();
  }
  // Draws one frame through the picture and reads the green of pixel (55, 55).
  int GreenAt55() {
    board->Queue(true);
    mgr->SwapRenderQueues();
    DisplayLayout l{};
    l.displayW = 1280;
    l.displayH = 720;
    l.pictureW = 1280;
    l.pictureH = 720;
    // -1 means the draw failed and -2 the read-back, so either failure is told apart from a wrong
    // colour.
    if (!GetGamePicture().DrawPicture(l)) return -1;
    std::vector<uint8_t> px;
    if (!mgr->Device()->ReadBackBuffer(plat::Rect{0, 0, 1280, 720}, &px)) return -2;
    // Byte offset (55 × 1280 + 55) × 4 + 1 = 281821: row 55, column 55, four bytes per pixel, byte
    // 1 being green.
    return px[(55u * 1280 + 55) * 4 + 1];
  }
  WindowGraphics graphics{nullptr, &GetGamePicture()};
  CDGManager* mgr = nullptr;
  CDGTexture* tex = nullptr;
  CDGBoardRenderer* board = nullptr;
};

TEST_F(GamePictureRecoveryTest, LostDeviceIsResetAndScenesRedraw) {
  MakeBoard();
  ASSERT_EQ(GreenAt55(), 255);
  mgr->Device()->SimulateLoss();
  g_DeviceLost = true;  // as a failed present marks it
  EXPECT_EQ(graphics.TestCooperativeLevel(), DeviceCoop::kNeedsReset);
  // Recovery goes through the real manager, so the board drawn afterwards must still show its
  // green.
  EXPECT_TRUE(CheckDeviceState());
  EXPECT_FALSE(g_DeviceLost.load());
  EXPECT_TRUE(g_AfterReset.load()) << "scenes re-create their resources on the next frame";
  EXPECT_FALSE(mgr->IsDeviceLost());
  EXPECT_EQ(GetDGManager(), mgr) << "the same manager: every pointer held stays valid";
  EXPECT_EQ(GreenAt55(), 255);
}

TEST_F(GamePictureRecoveryTest, RecreatedDeviceKeepsTexturesAndRenderers) {
  MakeBoard();
  plat::GfxDevice* before = mgr->Device();
  EXPECT_TRUE(graphics.CreateDevice3D());
  // A new device object replaces the old one, yet the texture made on the old one still draws.
  EXPECT_NE(mgr->Device(), before);
  EXPECT_TRUE(tex->HasTexture());
  EXPECT_EQ(GreenAt55(), 255);
}

TEST_F(GamePictureRecoveryTest, WindowModeSwitchGoesThroughTheRecovery) {
  struct Host : WindowModeHost {
    // Stub host: every mode change succeeds and the drawable is always 1280 × 720.
    bool SetFullscreen(bool, int, int) override { return true; }
    void GetDrawableSize(int& w, int& h) override { w = 1280, h = 720; }
  } host;
  SetWindowModeHost(&host);
  MakeBoard();
  // The first switch changes the mode, so the device must be marked lost and then recovered.
  ASSERT_EQ(SetWindowMode(true), 1);
  EXPECT_TRUE(g_DeviceLost.load()) << "the switch must reset the device";
  EXPECT_TRUE(CheckDeviceState());
  EXPECT_TRUE(g_AfterReset.load());
  // Cleared so a later true can only come from a new reset.
  g_AfterReset = false;
  ASSERT_EQ(SetWindowMode(true), 1);  // no change of mode: nothing to recover
  EXPECT_FALSE(g_DeviceLost.load());
  // Back to windowed is a real change again, recovered the same way, and the board still draws.
  ASSERT_EQ(SetWindowMode(false), 1);
  EXPECT_TRUE(CheckDeviceState());
  EXPECT_EQ(GreenAt55(), 255);
  SetWindowModeHost(nullptr);
}

}  // namespace
