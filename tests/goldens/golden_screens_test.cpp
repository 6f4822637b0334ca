// Golden pictures of the heavy and main screens, drawn through the real scenes on the built
// sample data, on real GL (offscreen, software GL), through the program's frame routine: the
// title and its extras sub-menu, each extras menu, the load screen empty and with saves, the
// settings panel and the tutorial's chapters over the cover backdrop, a message window page with
// two standing pictures, the strategy map and the 3-D battle field.
// Re-record after a meant change: V4_GOLDEN_UPDATE=1 ctest -L goldens (see docs/design.md).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "battle/battle_state.h"
#include "core/app_state.h"
#include "core/frame_services.h"
#include "core/game_file.h"
#include "movie/movie_mgr.h"
#include "platform/image/png_file.h"
#include "render/board_renderer.h"
#include "render/dg_manager.h"
#include "save/save_slot.h"
#include "save/system_files.h"
#include "scenario/interp/adv_step.h"
#include "scenario/script/adv_script.h"
#include "shell/debug/debug_actions.h"
#include "screens/battle/kassen_field3d.h"
#include "screens/extras/omake_ports.h"
#include "screens/extras/scene_omake.h"
#include "screens/front/front_ports.h"
#include "screens/front/front_scenes.h"
#include "screens/front/scene_title.h"
#include "screens/front/title_ports.h"
#include "screens/scenario/adv_ports.h"
#include "screens/scenario/menu_adv.h"
#include "ui/widgets/menu_window.h"
#include "screens/scenario/scene_adv.h"
#include "screens/strategy/menu_slg_main.h"
#include "screens/strategy/scene_slg.h"
#include "shell/adv_wiring.h"
#include "sound/sound.h"
#include "tests/support/device_frame_graphics.h"
#include "tests/support/frame_driver.h"
#include "tests/support/game_data_folder.h"
#include "tests/support/golden.h"
#include "tests/support/screen_run.h"
#include "ui/menus/menu_mgr.h"
#include "ui/scenes/scene_frame_adapter.h"
#include "ui/scenes/scene_mgr.h"
#include "world/scenario_tables.h"
#include "world/turn/turn_loop.h"
#include "world/world_misc.h"
#include "world/world_ports.h"
#include "world/world_queries.h"
#include "world/world_tables.h"
#include "tests/support/scoped_services.h"
#include "world/world_services.h"

namespace fs = std::filesystem;

namespace {

class Hooks : public FrameGameHooks {
 public:
  void UpdateSoundFades() override { ::UpdateSoundFades(); }
  void UpdateMovies() override { GetMovieMgr().UpdateMovies(); }
  bool MovieOwnsDisplay() override { return GetMovieMgr().BlocksDisplay(); }
  void StepAdvScript() override {
    if (stepScript) ::StepAdvScript();
  }
  bool stepScript = true;  // off: the scenario scene is driven by the test alone
};

// Local time is UTC while it stands (the save rows' times), then the zone found is put back.
class UtcZone {
 public:
  UtcZone() {
    const char* old = std::getenv("TZ");
    had_ = old != nullptr;
    if (had_) kept_ = old;
    setenv("TZ", "UTC", 1);
    tzset();
  }
  ~UtcZone() {
    if (had_)
      setenv("TZ", kept_.c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }
  UtcZone(const UtcZone&) = delete;
  UtcZone& operator=(const UtcZone&) = delete;

 private:
  bool had_ = false;
  std::string kept_;
};

class GoldenScreens : public ::testing::Test {
 protected:
  // A new game of clan 0 at the player's military phase, the clan's koku, soldiers and command
  // points as the season has them when the player commands.
  static void StartPlayersFirstSeason() {
    ScenarioNumber = 0;
    LoadWorldSystemTable();
    StartNewGame();
    PlayerDaimyoId = 0;
    TurnRulesPort rules;
    rules.RecalcAllRevenues();
    rules.RecalcDaimyoTotals(1);
    TurnSubPhase = 1;
  }

  // The strategy map over that game with its info panel and the phase's message; null when the
  // scene does not open. The caller holds the world services the scene installs its ports into.
  static CVSceneSLG* OpenMilitaryMap() {
    RegisterStrategyScenes(GetSceneMgr(), true);
    if (!GetSceneMgr().ChangeScene(3, 0)) return nullptr;
    auto* scene = dynamic_cast<CVSceneSLG*>(GetSceneMgr().GetScene(3));
    if (!scene) return nullptr;
    scene->SetCurrentDaimyo(0);
    scene->SetSelMode(0);
    scene->ShowInfoPanel();
    scene->ShowMessage("軍事の段です。", 0, true);
    return scene;
  }

  void SetUp() override {
    ASSERT_TRUE(fs::exists(fs::path(V4_TEST_GAME_DIR) / "Data" / "layout")) << "build the sample data first";
    ASSERT_TRUE(folder_.Ready()) << "no temporary game folder";
    LoadSystemData();
    ClearPlayRecord();
    InitSound();
    GetMovieMgr().Init();
    GetMovieMgr().SetWaitForDecoder(true);
    ResetTitlePorts();
    ResetAdvPorts();
    ResetOmakePorts();
    GetOmakePorts().playMusicUnrecorded = [](const char*, int, int) {};
    ShowOpeningFlag = 0;
    dg_ = new CDGManager();
    graphics_ = std::make_unique<v4test::DeviceFrameGraphics>(dg_);
    driver_ = std::make_unique<FrameDriver>(&scenes_, &hooks_, graphics_.get());
    haveGl_ = v4test::StartGlDevice(*driver_, dg_);
    if (!haveGl_) return;
    GetMenuMgr().Init(GetModuleDir());
    GetSceneMgr().Reset();
    ASSERT_TRUE(InitSceneSystem());
    GameMode = 1;
  }
  void TearDown() override {
    GetSceneMgr().Reset();
    GetMenuMgr().DeleteAllRoots();
    GetMovieMgr().CloseAll();
    SetDGManager(nullptr);
    if (dg_) dg_->Release();
    driver_.reset();
    ReleaseSound();
    ResetTitlePorts();
    ResetAdvPorts();
    ResetOmakePorts();
    GetAdvScript().ClearBacklog();
    ClearPlayRecord();
    OmakeSelection = 65535;
    ShowOpeningFlag = 1;
    GameMode = 1;
  }

  void RegisterFrontEnd() {
    RegisterFrontScenes(GetSceneMgr());
    RegisterScenarioScenes(GetSceneMgr());
    RegisterOmakeScenes(GetSceneMgr());
    InstallScenarioEngine();
  }

  static CVSceneTitle* Title() { return dynamic_cast<CVSceneTitle*>(GetSceneById(1)); }
  static bool TitleAt(int32_t phase) {
    CVSceneTitle* t = Title();
    return t && GetSceneMgr().GetCurrentSceneId() == 1 && t->GetPhase() == phase && t->GetStepValue() == 2;
  }
  // The title's menu taking input, its backdrop wipe over.
  void ToTitleMenu() {
    ASSERT_TRUE(driver_->TicksUntil(400, [] { return TitleAt(CVSceneTitle::kPhaseMenu); }));
    driver_->SetPointer(20, 20);
    driver_->Ticks(90);
  }
  void Click(int x, int y, int after = 6) { driver_->Click({x, y}, false, {2, 2, after}); }
  // The story scene on its own, the script not stepped: what a test puts in it is all it shows.
  void OpenStoryScene(CVSceneADV*& s) {
    RegisterScenarioScenes(GetSceneMgr());
    AdvPorts& p = GetAdvPorts();
    p.setting = [](int i) { return i == 0 ? 8 : (i == 3 ? 1 : 5); };
    p.voicePlaying = [] { return false; };
    p.keyHeld = p.keyPressed = p.keyReleased = [](int) { return false; };
    p.wheel = [] { return 0; };
    hooks_.stepScript = false;
    GameMode = 0;
    ASSERT_TRUE(GetSceneMgr().ChangeScene(2, 0));
    s = dynamic_cast<CVSceneADV*>(GetSceneById(2));
    ASSERT_NE(s, nullptr);
  }

  ::testing::AssertionResult Golden(const std::string& name) {
    std::vector<uint8_t> px;
    if (!dg_->Device()->ReadBackBuffer(plat::Rect{0, 0, 1280, 720}, &px))
      return ::testing::AssertionFailure() << "no back buffer";
    return v4test::MatchesGolden(name, 1280, 720, px);
  }

  bool haveGl_ = false;
  v4test::GameDataFolder folder_{"v4_golden"};
  CDGManager* dg_ = nullptr;
  SceneFrameAdapter scenes_;
  Hooks hooks_;
  std::unique_ptr<v4test::DeviceFrameGraphics> graphics_;
  std::unique_ptr<FrameDriver> driver_;
};

#define REQUIRE_GL() \
  if (!haveGl_) GTEST_SKIP() << "no GL 3.3 context"

TEST_F(GoldenScreens, Title) {
  REQUIRE_GL();
  RegisterFrontEnd();
  ToTitleMenu();
  EXPECT_TRUE(Golden("title"));
}

// Each extras menu, entered from the title's extras sub-menu as a player does: with nothing seen
// yet, and with everything the story and the strategy game unlock seen (thumbnails, titles, faces).
TEST_F(GoldenScreens, ExtrasMenus) {
  REQUIRE_GL();
  RegisterFrontEnd();
  ToTitleMenu();
  for (bool seen : {false, true}) {
    if (seen) {
      // Every line of the first generals heard (the lines gallery keeps one record per general met).
      for (int g = 0; g < kGalleryRecords; ++g) PlayRecordBlock.gallery[g].general = static_cast<uint16_t>(g);
      SetAllPlayRecordFlags();
    }
    for (int n = 1; n <= 5; ++n) {
      SCOPED_TRACE(testing::Message() << n << (seen ? " seen" : ""));
      ASSERT_TRUE(driver_->TicksUntil(
          200, [] { return TitleAt(CVSceneTitle::kPhaseMenu) || TitleAt(CVSceneTitle::kPhaseExtras); }));
      if (TitleAt(CVSceneTitle::kPhaseMenu)) Click(480 + 160, 320 + 70 * 3 + 32);  // おまけ
      ASSERT_TRUE(driver_->TicksUntil(100, [] { return TitleAt(CVSceneTitle::kPhaseExtras); }));
      driver_->Ticks(30);
      if (n == 1 && !seen) {  // the title's extras sub-menu, its five labels
        driver_->SetPointer(20, 20);
        driver_->Ticks(30);
        EXPECT_TRUE(Golden("title_extras"));
      }
      Click(480 + 160, 290 + 64 * (n - 1) + 28);
      ASSERT_TRUE(driver_->TicksUntil(200, [] { return GetSceneMgr().GetCurrentSceneId() == 7; }));
      driver_->SetPointer(20, 700);
      driver_->Ticks(60);
      EXPECT_TRUE(Golden("extras_" + std::to_string(n) + (seen ? "_seen" : "")));
      Click(1060 + 80, 630 + 24, 8);  // 戻る
      ASSERT_TRUE(driver_->TicksUntil(200, [] { return GetSceneMgr().GetCurrentSceneId() == 1; }));
    }
  }
}

// The load screen, the settings panel and the tutorial's chapter list, each over the cover the title
// leaves behind.
TEST_F(GoldenScreens, LoadScreenAndSettingsOverTheCoverBackdrop) {
  REQUIRE_GL();
  RegisterFrontEnd();
  struct Case {
    const char* name;
    int32_t scene;
  } cases[] = {{"save_screen", 5}, {"settings_cover_backdrop", 6}, {"tutorial", 12}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ToTitleMenu();
    GetSceneMgr().RequestChangeWithCover(c.scene, 1, -1.0f, -1.0f);
    ASSERT_TRUE(driver_->TicksUntil(200, [&] { return GetSceneMgr().GetCurrentSceneId() == c.scene; }));
    driver_->Ticks(60);
    EXPECT_TRUE(Golden(c.name));
    GetSceneMgr().ChangeScene(1, 0);
  }
}

// The load screen with saves in it: three strategy saves of different clans, the last one marked
// as the newest. The save times are fixed and shown in UTC so the picture does not follow the clock.
TEST_F(GoldenScreens, LoadScreenWithSaves) {
  REQUIRE_GL();
  const UtcZone utc;  // the rows show their save times
  ScenarioNumber = 0;
  LoadWorldSystemTable();
  ASSERT_TRUE(StartNewGame());
  // Every clan's koku as the new game's first frame computes it.
  TurnRulesPort rules;
  rules.RecalcAllRevenues();
  TurnSubPhase = 1;
  const uint8_t clans[] = {0, 1, 2};
  for (int row = 0; row < 3; ++row) {
    PlayerDaimyoId = clans[row];
    SlotHeader h;
    BuildSlotHeader(h, game_mode::kSlg);
    h.saveTime = 1700000000 + row * 93784;  // a day, two hours and three minutes apart
    ASSERT_TRUE(SaveGameSlot(row, game_mode::kSlg, &h)) << row;
  }
  RegisterFrontEnd();
  ToTitleMenu();
  GetSceneMgr().RequestChangeWithCover(5, 1, -1.0f, -1.0f);
  ASSERT_TRUE(driver_->TicksUntil(200, [] { return GetSceneMgr().GetCurrentSceneId() == 5; }));
  driver_->Ticks(60);
  EXPECT_TRUE(Golden("save_screen_filled"));
  GetSceneMgr().ChangeScene(1, 0);
}

// The save screen as a reader meets it in the story: one story save in the first row (its place,
// the story, and the newest mark), the other rows empty. The tutorial's chapter on saving shows
// this picture.
TEST_F(GoldenScreens, SaveScreenWithAStorySave) {
  REQUIRE_GL();
  const UtcZone utc;  // the rows show their save times
  SlotHeader h;
  BuildSlotHeader(h, game_mode::kMainScript);
  h.saveTime = 1700000000;
  ASSERT_TRUE(SaveGameSlot(0, game_mode::kMainScript, &h));
  RegisterFrontEnd();
  ToTitleMenu();
  GetSceneMgr().RequestChangeWithCover(4, 1, -1.0f, -1.0f);
  ASSERT_TRUE(driver_->TicksUntil(200, [] { return GetSceneMgr().GetCurrentSceneId() == 4; }));
  driver_->Ticks(60);
  EXPECT_TRUE(Golden("save_screen_story"));
  GetSceneMgr().ChangeScene(1, 0);
}

// A page of the message window fully shown over a background and two standing pictures.
TEST_F(GoldenScreens, MessageWindowWithTwoStandingPictures) {
  REQUIRE_GL();
  CVSceneADV* s = nullptr;
  ASSERT_NO_FATAL_FAILURE(OpenStoryScene(s));
  s->SwapBgPage(0, "Data\\Image\\adv\\bg_castle.png");
  s->LoadChar(0, "hana", 5);
  s->ShowChar(0, 280, 120, 280, 120, 0);
  s->LoadChar(1, "kage", 6);
  s->ShowChar(1, 600, 120, 600, 120, 0);
  driver_->Ticks(5);
  ASSERT_EQ(s, dynamic_cast<CVSceneADV*>(GetSceneById(2))) << "the scene stays";
  AdvTextRecord r;
  r.text = "城の外は静かな夜だった。\n誰も来ない。";
  s->SetMessage(1, "花", {r}, true);
  driver_->Ticks(5);
  ASSERT_TRUE(driver_->TicksUntil(600, [&] { return s->Window() && !s->Window()->IsMessageBusy(); }));
  driver_->Ticks(30);
  EXPECT_TRUE(Golden("message_window"));
}

// Two choices over the castle hall, as the story offers them below a page of the message window.
// The tutorial's chapter on choices shows this picture.
TEST_F(GoldenScreens, MessageWindowWithTwoChoices) {
  REQUIRE_GL();
  CVSceneADV* s = nullptr;
  ASSERT_NO_FATAL_FAILURE(OpenStoryScene(s));
  s->SwapBgPage(0, "Data\\Image\\adv\\bg_castle.png");
  driver_->Ticks(5);
  AdvTextRecord r;
  r.text = "どちらを選びますか。";
  s->SetMessage(1, "花", {r}, true);
  ASSERT_TRUE(driver_->TicksUntil(600, [&] { return s->Window() && !s->Window()->IsMessageBusy(); }));
  ASSERT_TRUE(s->SetChoices({{1, "わかった"}, {2, "もう一度"}}));
  driver_->SetPointer(20, 20);
  ASSERT_TRUE(driver_->TicksUntil(200, [&] { return s->IsChoiceOpen(); }));
  driver_->Ticks(60);
  EXPECT_TRUE(Golden("message_window_choices"));
}

// The council's gallery picture (also the replay preview's and both galleries' thumbnail, made
// small from it) is what its scene shows: the story played from the title as a reader plays it to
// the council's choice, with 花 and 影丸 in, the screen and the picture look alike block by block
// where neither the message window nor the choices cover the scene.
TEST_F(GoldenScreens, CouncilPictureIsItsSceneAsPlayed) {
  REQUIRE_GL();
  RegisterFrontEnd();
  ToTitleMenu();
  Click(480 + 160, 320 + 32);  // はじめから
  ASSERT_TRUE(driver_->TicksUntil(300, [] { return GetSceneMgr().GetCurrentSceneId() == 2; }));
  auto kageSpeaks = [] {
    const AdvBacklogEntry* e = GetBacklogEntry(0);  // the newest line
    return e && std::string(e->text).find("いずれの道を") != std::string::npos;
  };
  for (int i = 0; i < 300 && !kageSpeaks(); ++i) {
    driver_->Ticks(30);
    auto* adv = dynamic_cast<CVSceneADV*>(GetSceneById(2));
    if (adv && adv->IsChoiceOpen())
      Click(640, 280 + 28);  // the first of two choices
    else
      Click(640, 600);
  }
  ASSERT_TRUE(kageSpeaks()) << "the story never reached 影丸's line in the council";
  driver_->SetPointer(20, 20);
  driver_->Ticks(60);
  std::vector<uint8_t> screen;
  ASSERT_TRUE(dg_->Device()->ReadBackBuffer(plat::Rect{0, 0, 1280, 720}, &screen));
  std::vector<uint8_t> file;
  {
    const std::string path = std::string(GetModuleDir()) + "Data\\Image\\omake\\cg002.png";
    int32_t size = 0;
    uint8_t* data = LoadGameFile(path.c_str(), &size);
    ASSERT_NE(data, nullptr);
    file.assign(data, data + size);
    FreeGameFile(data);
  }
  plat::Canvas picture;
  std::string error;
  ASSERT_TRUE(plat::DecodeCanvasPng(file.data(), file.size(), &picture, &error)) << error;
  // Mean colours of 16 x 9 blocks of each, the screen's and the picture's.
  auto blocks = [](const uint8_t* rgba, int w, int h) {
    std::vector<double> out;
    for (int by = 0; by < 9; ++by)
      for (int bx = 0; bx < 16; ++bx)
        for (int c = 0; c < 3; ++c) {
          double sum = 0;
          for (int y = by * h / 9; y < (by + 1) * h / 9; ++y)
            for (int x = bx * w / 16; x < (bx + 1) * w / 16; ++x) sum += rgba[(static_cast<size_t>(y) * w + x) * 4 + c];
          out.push_back(sum / ((w / 16) * (h / 9)));
        }
    return out;
  };
  const std::vector<double> a = blocks(screen.data(), 1280, 720);
  const std::vector<double> b = blocks(picture.pixels().data(), picture.width(), picture.height());
  double worst = 0;
  int compared = 0;
  for (int by = 0; by < 9; ++by)
    for (int bx = 0; bx < 16; ++bx) {
      // Blocks of 80 x 80: the window covers y 464 on, the three choices x 362..918 from y 242.
      const bool open = by * 80 + 80 <= 240 || (by * 80 + 80 <= 460 && (bx * 80 + 80 <= 360 || bx * 80 >= 920));
      if (!open) continue;
      ++compared;
      for (int c = 0; c < 3; ++c) {
        const size_t i = (static_cast<size_t>(by) * 16 + bx) * 3 + c;
        worst = std::max(worst, std::fabs(a[i] - b[i]));
      }
    }
  ASSERT_GT(compared, 60);
  EXPECT_LE(worst, 12.0) << "the council's picture does not show its scene";
}

// The story's letter half-way through its page turn: the letter, a card turned part of the way
// about the vertical axis, over the dark behind the pages.
TEST_F(GoldenScreens, LetterPageHalfTurned) {
  REQUIRE_GL();
  CVSceneADV* s = nullptr;
  ASSERT_NO_FATAL_FAILURE(OpenStoryScene(s));
  s->SwapBgPage(0, "Data\\Image\\adv\\letter.png");
  ASSERT_TRUE(driver_->TicksUntil(60, [&] { return !s->IsPageSwapping(); }));
  ASSERT_TRUE(s->SwapBgPageRot(0, 900, 0));
  CVMenuWindow* page = s->Window()->Layer(adv::LayerKind::kPage, s->Window()->ShownPage());
  ASSERT_NE(page, nullptr);
  ASSERT_TRUE(driver_->TicksUntil(60, [&] { return page->rotation.y >= 50.0f; }));
  EXPECT_LT(page->rotation.y, 90.0f);
  EXPECT_TRUE(Golden("letter_page_turn"));
}

// The strategy map in the player's military phase, the home province focused.
TEST_F(GoldenScreens, StrategyMap) {
  REQUIRE_GL();
  StartPlayersFirstSeason();
  ScopedServices<WorldServices> world;  // the strategy scene's ports go with the test
  CVSceneSLG* scene = OpenMilitaryMap();
  ASSERT_NE(scene, nullptr);
  scene->FocusKuni(GetDaimyoHomeKuni(0), 1);
  GameMode = game_mode::kSlg;
  driver_->SetPointer(400, 300);
  driver_->Ticks(60);
  EXPECT_TRUE(Golden("strategy_map"));
}

// The country map in the clan's first season with the legend open: the clan's provinces blue (paler
// where none of its generals stand), every other province in the colour of its holding clan (fainter,
// of the clan holding most castles, where no clan holds it).
TEST_F(GoldenScreens, StrategyCountryMap) {
  REQUIRE_GL();
  StartPlayersFirstSeason();
  PlayRecordBlock.optionFlags |= 1;  // the legend is open
  const int home = GetDaimyoHomeKuni(0);
  // A castle of the next province becomes the clan's, its garrison still the old clan's, and the
  // province with it (its holding clan, as the season's count sets it).
  int taken = -1;
  for (int s = 0; s < kSiroCount && taken < 0; ++s) {
    if (!IsSiroInUse(static_cast<uint32_t>(s)) || SiroTable[s].kuni != home) continue;
    for (uint16_t n : SiroTable[s].neighbours)
      if (taken < 0 && n < kSiroCount && SiroTable[n].kuni != home && SiroTable[n].kuni < 67) {
        SiroTable[n].owner = 0;
        taken = SiroTable[n].kuni;
      }
  }
  ASSERT_GE(taken, 0);
  KuniTable[taken].holder = 0;
  ScopedServices<WorldServices> world;  // the strategy scene's ports go with the test
  CVSceneSLG* scene = OpenMilitaryMap();
  ASSERT_NE(scene, nullptr);
  scene->MapMenu()->SelectKuni(home);
  scene->MapMenu()->Refresh();
  GameMode = game_mode::kSlg;
  driver_->SetPointer(400, 300);
  driver_->Ticks(60);
  EXPECT_EQ(scene->MapMenu()->KuniAnime(0, home), 2);
  EXPECT_EQ(scene->MapMenu()->KuniAnime(0, taken), 3);
  EXPECT_TRUE(Golden("strategy_country_map"));
}

// The 3-D battle field: sky, moat water, field, twelve figures (five lanes and the reserve place of
// each side) and twelve panels over it.
TEST_F(GoldenScreens, BattleField) {
  REQUIRE_GL();
  g_Battle = BattleState();
  g_Battle.laneCount = 5;
  g_Battle.siroSize = 2;
  g_Battle.siroFlag = 1;
  for (int side = 0; side < 2; ++side)
    for (int i = 0; i < kBattleUnits; ++i) {
      BattleUnit& u = g_Battle.sides[side].units[i];
      ClearBattleUnit(u);
      u.general = static_cast<uint16_t>(side * 6 + i + 1);
      u.soldiers = 40;
      u.kind = static_cast<uint16_t>(1 + i % 3);
      u.lane = static_cast<uint8_t>(i);
      if (i < 5) g_Battle.slots[side][i] = {static_cast<uint8_t>(i), static_cast<uint8_t>(side == 0 ? 3 : 4), 0, 0};
    }
  auto field = std::make_unique<KassenField3D>(dg_);
  field->Setup(1, g_Battle, 1);
  ASSERT_GE(field->LoadedModels(), 14);
  auto* panelTexture = new CDGTexture(dg_);
  ASSERT_TRUE(panelTexture->CreateEmpty(64, 64));
  std::vector<CDGBoardRenderer*> panels;
  for (int i = 0; i < 12; ++i) {
    auto* b = new CDGBoardRenderer(dg_);
    b->SetMode(CDGBoardRenderer::kScreen);
    b->SetTexture(panelTexture);
    b->SetPosition(i < 6 ? 40.0f : 900.0f, 120.0f + static_cast<float>(i % 6) * 56.0f, 10.0f);
    b->SetAxes(Vector3(1, 0, 0), Vector3(0, 1, 0));
    b->SetSize(300, 48);
    b->SetColors(0xC0202830u, 0xC0202830u, 0xC0202830u, 0xC0202830u, true);
    panels.push_back(b);
  }
  for (int n = 0; n < 90; ++n) {
    field->Sync(g_Battle);
    field->Update(16.667f, false);
    dg_->UpdateRenderers();
    field->Draw();
    for (CDGBoardRenderer* b : panels) b->Queue(true);
    dg_->SwapRenderQueues();
    ASSERT_TRUE(dg_->RenderFrame());
  }
  EXPECT_TRUE(Golden("battle_field"));
  field.reset();
  for (CDGBoardRenderer* b : panels) b->Release();
  panelTexture->Release();
}

}  // namespace
