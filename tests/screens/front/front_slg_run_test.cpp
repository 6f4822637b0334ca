// The save and load screens with the strategy game on the built sample data through the headless
// frame driver: the map's quick save, the game moved on, then the quick slot loaded from the load
// screen opened over the map brings back the same turn on the same map.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "core/app_state.h"
#include "core/error_box.h"
#include "core/frame_services.h"
#include "core/game_rand.h"
#include "core/game_file.h"
#include "core/step_machine.h"
#include "platform/gl/null_device.h"
#include "render/dg_manager.h"
#include "save/save_slot.h"
#include "save/system_files.h"
#include "scenario/interp/adv_step.h"
#include "screens/front/front_scenes.h"
#include "screens/front/scene_save.h"
#include "screens/front/scene_title.h"
#include "screens/front/title_ports.h"
#include "screens/strategy/menu_slg_main.h"
#include "screens/strategy/scene_slg.h"
#include "screens/strategy/slg_cmd_dialogs.h"
#include "screens/strategy/slg_dialogs.h"
#include "sound/sound.h"
#include "tests/support/device_frame_graphics.h"
#include "tests/support/frame_driver.h"
#include "tests/support/game_data_folder.h"
#include "tests/support/recording_boxes.h"
#include "tests/support/screen_run.h"
#include "ui/menus/menu_mgr.h"
#include "ui/scenes/scene_frame_adapter.h"
#include "ui/scenes/scene_mgr.h"
#include "ui/widgets/menu_button.h"
#include "ui/widgets/menu_text.h"
#include "world/ai/ai_entry.h"
#include "world/placement.h"
#include "world/turn/turn_loop.h"
#include "world/turn/turn_state.h"
#include "world/turn/world_hash.h"
#include "world/world_ports.h"
#include "world/world_queries.h"
#include "world/world_tables.h"
#include "tests/support/scoped_services.h"
#include "world/world_services.h"
#include "core/core_services.h"

namespace fs = std::filesystem;

namespace {

class StrategyHooks : public FrameGameHooks {
 public:
  void UpdateSoundFades() override { ::UpdateSoundFades(); }
  void StepAdvScript() override { ::StepAdvScript(); }
  void RunTurnLoop() override { ::RunTurnLoop(); }
};

using Pt = ScreenPoint;

// The turn words that say where the game stands.
struct TurnPlace {
  uint16_t turn, year;
  uint8_t season, subPhase, player;
  uint64_t world;
  bool operator==(const TurnPlace&) const = default;
};
TurnPlace Here() { return {TurnCounter, GameYear, SeasonIndex, TurnSubPhase, PlayerDaimyoId, WorldHash()}; }

class FrontSlgRun : public ::testing::Test {
 protected:
  void SetUp() override {
    const fs::path data = fs::path(V4_TEST_GAME_DIR) / "Data";
    ASSERT_TRUE(fs::exists(data / "sys" / "kunipos_z.bin")) << "build the sample data first";
    ASSERT_TRUE(folder_.Ready()) << "no temporary game folder";
    InstallMember(&CoreServices::errorBoxes, &boxes_);
    LoadSystemData();
    InitSound();
    ResetTitlePorts();
    ShowOpeningFlag = 0;
    GameMode = 1;
    // The game seeds its random numbers from the calendar when a scenario loads: a fixed clock makes
    // every run play the same AI phases and battles.
    SetGameRandSeedClock([] { return 1u; });
    // What the program's wiring gives the map's quick save and quick load.
    GetSlgCommandRules().quickSave = [] { return QuickSave(GameMode); };
    GetSlgCommandRules().quickLoad = [] { return QuickLoad(-1); };
    dg_ = new CDGManager();
    ASSERT_TRUE(v4test::StartNullDevice(dg_));
    graphics_ = std::make_unique<v4test::DeviceFrameGraphics>(dg_);
    driver_ = std::make_unique<FrameDriver>(&scenes_, &hooks_, graphics_.get());
  }

  void TearDown() override {
    SetGameRandSeedClock(nullptr);
    GetSceneMgr().Reset();
    GetMenuMgr().DeleteAllRoots();
    SetDGManager(nullptr);
    if (dg_) dg_->Release();
    driver_.reset();
    ReleaseSound();
    ResetTitlePorts();
    InstallMember(&CoreServices::errorBoxes, nullptr);
    GetSlgCommandRules().quickSave = [] { return false; };
    GetSlgCommandRules().quickLoad = [] { return false; };
    ShowOpeningFlag = 1;
    GameMode = 1;
  }

  CVSceneSLG* Scene() { return dynamic_cast<CVSceneSLG*>(GetSceneById(3)); }
  CVMenuSLGMain* Map() { return Scene() ? Scene()->MapMenu() : nullptr; }
  CVMenuBase* CurrentMenu() {
    CVScene* s = GetSceneMgr().GetCurrentScene();
    return s ? s->FindMenu(0) : nullptr;
  }

  void Click(Pt p, bool right = false) { driver_->Click(p, right); }
  static Pt ButtonCentre(CVMenuBase* root, int32_t id) { return v4test::ButtonCentre(root, id); }
  bool PlayerCommandsOpen() {
    return TurnSubPhase == 1 && Map() && (Map()->StateFlags() & CVMenuSLGMain::kCommandMenu);
  }

  // Title -> strategy button -> the first offered clan -> start options -> the player's first
  // military phase, clicking through the season's report as a player does.
  void PlayToMilitaryPhase() {
    GetMenuMgr().Init(GetModuleDir());
    GetSceneMgr().Reset();
    ASSERT_TRUE(InitSceneSystem());
    RegisterFrontScenes(GetSceneMgr());
    RegisterStrategyScenes(GetSceneMgr(), true);
    worldServices_.Change([](WorldServices& s) { s.aiTurn = &RulesAiTurnPort(); });
    driver_->TicksUntil(200, [] { return GetSceneById(1) && GetSceneById(1)->GetStepValue() == 2; });
    Click({640, 320 + 140 + 32});  // the strategy button
    ASSERT_EQ(GetSceneMgr().GetCurrentSceneId(), 3);
    driver_->Ticks(3);
    ASSERT_NE(Map(), nullptr);
    Click(ButtonCentre(Map(), 12500));
    driver_->TicksUntil(100, [&] { return (Map()->StateFlags() & CVMenuSLGMain::kWaiting) != 0; });
    Click(ButtonCentre(Map(), 2));
    driver_->Ticks(4);
    ASSERT_NE(Scene()->DialogMenu(), nullptr);
    Click(ButtonCentre(Scene()->DialogMenu(), 1100));
    for (int i = 0; i < 600 && !PlayerCommandsOpen(); ++i) Click({60, 580});  // the sea in the map's corner
    ASSERT_TRUE(PlayerCommandsOpen());
    driver_->Ticks(20);
  }

  // The player's clan loses every castle to `taker` as a fall leaves it: his generals wait in the
  // fictional castle and the castles stand empty, so the world stays whole while the turns go on.
  static void LoseEveryCastle(uint8_t taker) {
    const uint8_t player = PlayerDaimyoId;
    for (uint16_t v : DaimyoTable[player].vassals) {
      if (v >= kBusyoCount || BusyoTable[v].siro >= kSiroSlots) continue;
      if (SiroTable[BusyoTable[v].siro].owner != player) continue;
      ASSERT_TRUE(MoveVassalToSiro(v, player, KakuuSiroId));
    }
    for (int s = 0; s < kSiroSlots; ++s) {
      if (!IsSiroInUse(s) || SiroTable[s].owner != player) continue;
      SiroTable[s].owner = taker;
      SiroTable[s].lord = kNoSlot;
    }
  }

  // The title's strategy button, to the start choice of a new game.
  void StartNewGame() {
    ASSERT_TRUE(driver_->TicksUntil(
        200, [] { return GetSceneMgr().GetCurrentSceneId() == 1 && GetSceneById(1)->GetStepValue() == 2; }));
    // What the program's scenario engine does when the strategy game starts (the test runs without
    // it): the step machine starts afresh.
    StepReset();
    Click({640, 320 + 140 + 32});
    ASSERT_EQ(GetSceneMgr().GetCurrentSceneId(), 3);
    driver_->Ticks(6);
    ASSERT_EQ(Map()->MapState(), 1) << "the start choice";
  }
  // The start choice shows nothing of a game before: an empty message line and the whole map.
  void ExpectCleanStartChoice() {
    EXPECT_EQ(Map()->MapState(), 1);
    EXPECT_EQ(Map()->MessageText(), "");
    EXPECT_EQ(Map()->TypedMessage(), "");
    EXPECT_FALSE(Map()->IsKuniFocused()) << "the whole map, not a country's view";
    EXPECT_EQ(Map()->CountMarkedBusyo(), 0);
  }

  v4test::GameDataFolder folder_{"v4_front_slg"};
  CDGManager* dg_ = nullptr;
  SceneFrameAdapter scenes_;
  StrategyHooks hooks_;
  std::unique_ptr<v4test::DeviceFrameGraphics> graphics_;
  std::unique_ptr<FrameDriver> driver_;
  v4test::RecordingBoxes boxes_;
  // The strategy scene's and the AI's ports go with the test.
  ScopedServices<WorldServices> worldServices_;
};

// "はい" of the centred question panel.
constexpr Pt kYes = {340 + 110 + 80, 230 + 180 + 24};

TEST_F(FrontSlgRun, QuickSaveOnTheMapLoadsBackFromTheLoadScreenAtTheSameTurn) {
  ASSERT_NO_FATAL_FAILURE(PlayToMilitaryPhase());
  const TurnPlace saved = Here();

  // The map's quick save asks first; yes writes the first quick slot.
  Click(ButtonCentre(Map(), 10011));
  ASSERT_EQ(GetSceneMgr().GetCurrentSceneId(), 10);
  Click(kYes);
  driver_->Ticks(4);
  ASSERT_EQ(GetSceneMgr().GetCurrentSceneId(), 3);
  ASSERT_EQ(PlayRecordBlock.lastQuick, 0);
  SlotHeader h;
  ASSERT_TRUE(ReadSlotHeader(kQuickSlotBase, h));
  ASSERT_TRUE(CheckSaveVersion(h));
  EXPECT_EQ(h.subPhase, 1);
  // The clan's koku as the season has it (counted in thousands), never the zero of an unstarted game.
  const uint16_t koku = DaimyoTable[PlayerDaimyoId].revenue;
  EXPECT_GT(koku, 10);
  EXPECT_EQ(h.koku, koku);

  // The game moves on: the military phase ends and politics begins.
  Click(ButtonCentre(Map(), 10014));
  for (int i = 0; i < 600 && TurnSubPhase != 2; ++i) Click({60, 580});
  ASSERT_EQ(TurnSubPhase, 2);
  ASSERT_NE(Here(), saved);
  const TurnPlace movedOn = Here();
  CVScene* const map = Scene();

  // The system menu's load button opens the load screen over the map; its quick tab shows the save.
  // A message of the phase may wait on its continue panel (the commands are hidden until it is
  // answered), as the play fixtures answer it.
  auto commandsReady = [&] {
    const auto f = Map()->StateFlags();
    return (f & CVMenuSLGMain::kCommandMenu) && !(f & CVMenuSLGMain::kWaiting);
  };
  for (int i = 0; i < 600 && !commandsReady(); ++i) {
    if (Map()->StateFlags() & CVMenuSLGMain::kWaiting)
      Click(ButtonCentre(Map(), 2));
    else
      Click({60, 580});
  }
  ASSERT_TRUE(commandsReady());
  Click(ButtonCentre(Map(), 10013));
  ASSERT_TRUE(Map()->StateFlags() & CVMenuSLGMain::kSystemMenu);
  Click(ButtonCentre(Map(), 10011));
  ASSERT_EQ(GetSceneMgr().GetCurrentSceneId(), 5);
  EXPECT_EQ(GameMode, game_mode::kFrontScreen);
  auto* load = dynamic_cast<CVMenuSAVE*>(CurrentMenu());
  ASSERT_NE(load, nullptr);
  Click(ButtonCentre(load, CVMenuSAVE::kFirstTab + CVMenuSAVE::kQuickPage));
  ASSERT_EQ(load->CurrentPage(), CVMenuSAVE::kQuickPage);
  ASSERT_TRUE(load->IsSlotValid(kQuickSlotBase));
  auto* detail = dynamic_cast<CVMenuText*>(load->RowButton(0)->FindChild(kWidgetText, 3));
  ASSERT_NE(detail, nullptr);
  EXPECT_EQ(std::string(detail->Text()), std::to_string(koku / 10) + "万石");
  // The row is pressed and released; the load acts on the update after the release and the screen
  // goes back to the map beneath it.
  const Pt row = ButtonCentre(load, CVMenuSAVE::kFirstRow);
  driver_->SetPointer(row.x, row.y);
  driver_->Ticks(2);
  driver_->SetButton(VK_LBUTTON, true);
  driver_->Ticks(2);
  driver_->SetButton(VK_LBUTTON, false);
  for (int i = 0; i < 10 && GetSceneMgr().GetCurrentSceneId() != 3; ++i) driver_->Tick();

  // Back on the same map at the saved turn: the turn words and the whole world as saved.
  ASSERT_EQ(GetSceneMgr().GetCurrentSceneId(), 3);
  EXPECT_EQ(GetSceneMgr().GetCurrentScene(), map) << "the map the screen was opened over";
  EXPECT_EQ(GameMode, game_mode::kSlg);
  EXPECT_EQ(Here(), saved);
  EXPECT_NE(Here(), movedOn);
  // The turn goes on in the phase it was saved in: the player's military commands again.
  for (int i = 0; i < 600 && !PlayerCommandsOpen(); ++i) Click({60, 580});
  EXPECT_TRUE(PlayerCommandsOpen());
  EXPECT_EQ(TurnSubPhase, 1);
  EXPECT_TRUE(boxes_.boxes.empty()) << (boxes_.boxes.empty() ? "" : boxes_.boxes.front().title);
}

// The system menu's title button asks; "はい" leaves the strategy game for the title.
TEST_F(FrontSlgRun, MapTitleButtonAnsweredYesReturnsToTheTitle) {
  ASSERT_NO_FATAL_FAILURE(PlayToMilitaryPhase());
  Click(ButtonCentre(Map(), 10013));
  ASSERT_TRUE(Map()->StateFlags() & CVMenuSLGMain::kSystemMenu);
  Click(ButtonCentre(Map(), 10013));
  ASSERT_EQ(GetSceneMgr().GetCurrentSceneId(), 10);
  Click(ButtonCentre(GetSceneById(10)->FindMenu(0), 1));
  driver_->TicksUntil(60, [] { return GetSceneMgr().GetCurrentSceneId() == 1; });
  EXPECT_EQ(GetSceneMgr().GetCurrentSceneId(), 1) << "back on the title";
  EXPECT_NE(GameMode, game_mode::kSlg);
  EXPECT_TRUE(boxes_.boxes.empty()) << (boxes_.boxes.empty() ? "" : boxes_.boxes.front().title);
}

// A game left for the title leaves nothing on the next start choice: its last message and its
// country view go, also after the start choice was left for the title and entered again.
TEST_F(FrontSlgRun, ANewGameAfterTheTitleStartsWithoutTheGameBefore) {
  ASSERT_NO_FATAL_FAILURE(PlayToMilitaryPhase());
  // The game leaves its last message on the line (as a season's report does) and a general marked.
  Scene()->ShowMessage("今期の収入は 117653 でした", 7, true);
  Map()->MarkBusyo(DaimyoTable[PlayerDaimyoId].head);
  ASSERT_FALSE(Map()->MessageText().empty());
  Scene()->FocusKuni(GetDaimyoHomeKuni(PlayerDaimyoId), 1);  // and a country's view open
  ASSERT_TRUE(Map()->IsKuniFocused());
  Click(ButtonCentre(Map(), 10013));
  Click(ButtonCentre(Map(), 10013));
  ASSERT_EQ(GetSceneMgr().GetCurrentSceneId(), 10);
  Click(ButtonCentre(GetSceneById(10)->FindMenu(0), 1));
  ASSERT_NO_FATAL_FAILURE(StartNewGame());
  ExpectCleanStartChoice();
  // Back to the title from the start choice (a right click asks) and in again.
  Click({60, 580}, true);
  ASSERT_EQ(GetSceneMgr().GetCurrentSceneId(), 10);
  Click(kYes);
  ASSERT_NO_FATAL_FAILURE(StartNewGame());
  ExpectCleanStartChoice();
  EXPECT_TRUE(boxes_.boxes.empty()) << (boxes_.boxes.empty() ? "" : boxes_.boxes.front().title);
}

// What the strategy game asks of the scenario engine (the test runs without the engine).
struct TitleRequests : AdvPort {
  int titles = 0;
  void RequestTitleScene() override { ++titles; }
};

CVMenuSLG_ending* EndingPage(CVSceneSLG* scene) {
  return scene ? dynamic_cast<CVMenuSLG_ending*>(scene->DialogMenu()) : nullptr;
}

// Each ending page comes up as the player is clicking: a click on its way when the page came up
// (held across its opening, or pressed in the instant after) was meant for what was before and
// leaves the page on screen; a click made once it is shown takes it away.
TEST_F(FrontSlgRun, EachEndingPageWaitsForAClickMadeAfterItIsShown) {
  ASSERT_NO_FATAL_FAILURE(PlayToMilitaryPhase());
  const Pt away = {60, 580};  // the sea in the map's corner: the page covers it
  for (int form : {slgdlg::ending::kUnification, slgdlg::ending::kNoGenerals, slgdlg::ending::kAllCountries}) {
    for (bool heldAcross : {true, false}) {
      SCOPED_TRACE(testing::Message() << "form " << form << (heldAcross ? ", held across" : ", pressed at once"));
      driver_->SetPointer(away.x, away.y);
      driver_->Ticks(2);
      if (heldAcross) {
        driver_->SetButton(VK_LBUTTON, true);
        driver_->Ticks(2);
      }
      ASSERT_TRUE(Scene()->OpenDialog(slgdlg::kEnding, form, 0, 0));
      CVMenuSLG_ending* page = EndingPage(Scene());
      ASSERT_NE(page, nullptr);
      ASSERT_NE(page->CurrentPage(), nullptr);
      if (heldAcross) {
        driver_->Ticks(1);
        driver_->SetButton(VK_LBUTTON, false);
        driver_->Ticks(6);
      } else {
        driver_->Click(away, false, {0, 2, 6});
      }
      EXPECT_FALSE(Scene()->EndingRead()) << "the page is still up";
      EXPECT_TRUE(page->CurrentPage()->IsShown());
      driver_->Ticks(40);
      Click(away);
      EXPECT_TRUE(Scene()->EndingRead()) << "a click made once the page is shown ends it";
      Scene()->FinishDialog();
      driver_->Ticks(4);
      ASSERT_EQ(EndingPage(Scene()), nullptr);
    }
  }
  EXPECT_TRUE(boxes_.boxes.empty()) << (boxes_.boxes.empty() ? "" : boxes_.boxes.front().title);
}

// The ending comes while another dialog is still open on the map (the clan list, which animates
// out when it ends): that one goes first, then the fall's page opens and waits for its click, and
// the title comes only after it.
TEST_F(FrontSlgRun, AnEndingThatFindsAnotherDialogOpenStillShowsItsPage) {
  ASSERT_NO_FATAL_FAILURE(PlayToMilitaryPhase());
  TitleRequests requests;
  worldServices_.Change([&](WorldServices& s) { s.adv = &requests; });
  StoryEventBlockFlag = 1;
  ASSERT_TRUE(Scene()->OpenDialog(slgdlg::kClanInfo, PlayerDaimyoId, 0, 0));
  driver_->Ticks(30);
  CVMenuSLG_CmdBase* other = Scene()->DialogMenu();
  ASSERT_NE(other, nullptr);
  ASSERT_TRUE(other->IsOpen());
  // The clan has lost every castle, and the turn's end comes with the list still open.
  LoseEveryCastle(kNoDaimyo);
  StepReset();
  g_StepMachine.step[1] = kSlgStepGameOver;
  g_StepMachine.state[1] = kStepStateRunning;
  g_StepMachine.subStep[1] = 0;
  driver_->TicksUntil(300, [&] { return EndingPage(Scene()) != nullptr || requests.titles != 0; });
  ASSERT_EQ(requests.titles, 0) << "the title came without the ending page";
  CVMenuSLG_ending* page = EndingPage(Scene());
  ASSERT_NE(page, nullptr) << "the ending page opens";
  EXPECT_FALSE(other->IsOpen()) << "the list went first";
  ASSERT_NE(page->CurrentPage(), nullptr);
  EXPECT_EQ(page->CurrentPage(), page->GetFrameWindow()->FindChild(kWidgetWindow, slgdlg::ending::kNoGenerals));
  driver_->Ticks(300);
  EXPECT_EQ(EndingPage(Scene()), page) << "unclicked, the page stays";
  EXPECT_EQ(requests.titles, 0);
  Click({640, 360});
  driver_->Ticks(4);
  EXPECT_EQ(EndingPage(Scene()), nullptr);
  EXPECT_EQ(g_TurnWork.gameEnd, 1);
  EXPECT_EQ(requests.titles, 1) << "the title after the ending page";
  EXPECT_TRUE(boxes_.boxes.empty()) << (boxes_.boxes.empty() ? "" : boxes_.boxes.front().title);
  StoryEventBlockFlag = 0;
}

// The clan loses every castle with story events blocked; the player clicks on through the phases
// and the war phase's lines. The fall's page opens and stays (a click that was on its way does not
// take it), and once it is clicked away the game ends and asks for the title.
TEST_F(FrontSlgRun, TheFallShowsItsEndingPageUntilClickedThenTheTitle) {
  ASSERT_NO_FATAL_FAILURE(PlayToMilitaryPhase());
  TitleRequests requests;
  worldServices_.Change([&](WorldServices& s) { s.adv = &requests; });
  StoryEventBlockFlag = 1;
  const uint8_t player = PlayerDaimyoId;
  uint8_t other = kNoDaimyo;
  for (int c = 0; c < kDaimyoInPlay && other == kNoDaimyo; ++c)
    if (c != player && CountDaimyoBusyo(static_cast<uint8_t>(c)) > 0) other = static_cast<uint8_t>(c);
  ASSERT_NE(other, kNoDaimyo);
  LoseEveryCastle(other);

  auto ending = [&] { return EndingPage(Scene()); };
  // One click as a player makes it, stopped as the page comes up (a held button let go at once).
  auto clickUntilEnding = [&](Pt p) {
    driver_->SetPointer(p.x, p.y);
    for (int i = 0; i < 2 && !ending(); ++i) driver_->Tick();
    if (ending()) return;
    driver_->SetButton(VK_LBUTTON, true);
    for (int i = 0; i < 2 && !ending(); ++i) driver_->Tick();
    driver_->SetButton(VK_LBUTTON, false);
    for (int i = 0; i < 6 && !ending(); ++i) driver_->Tick();
  };
  clickUntilEnding(ButtonCentre(Map(), 10014));
  for (int i = 0; i < 3000 && !ending() && !requests.titles; ++i) {
    const auto f = Map()->StateFlags();
    if (f & CVMenuSLGMain::kWaiting)
      clickUntilEnding(ButtonCentre(Map(), 2));
    else if (f & CVMenuSLGMain::kCommandMenu)
      clickUntilEnding(ButtonCentre(Map(), 10014));
    else
      clickUntilEnding({60, 580});
  }
  ASSERT_EQ(requests.titles, 0) << "the title came without the ending page";
  CVMenuSLG_ending* page = ending();
  ASSERT_NE(page, nullptr) << "the ending page opens";
  ASSERT_NE(page->CurrentPage(), nullptr);
  EXPECT_EQ(page->CurrentPage(), page->GetFrameWindow()->FindChild(kWidgetWindow, slgdlg::ending::kNoGenerals))
      << "the fall's page";
  // The player's next click was already on its way.
  driver_->Click({60, 580}, false, {0, 2, 6});
  EXPECT_EQ(ending(), page);
  // Unclicked, the page stays and the game goes on waiting.
  driver_->Ticks(300);
  EXPECT_EQ(ending(), page);
  EXPECT_EQ(g_TurnWork.gameEnd, 0);
  EXPECT_EQ(requests.titles, 0) << "no title while the page is up";
  // Clicked away, the game ends and asks for the title once.
  Click({640, 360});
  driver_->Ticks(4);
  EXPECT_EQ(ending(), nullptr);
  EXPECT_EQ(g_TurnWork.gameEnd, 1);
  EXPECT_EQ(requests.titles, 1) << "the title after the ending page";
  EXPECT_TRUE(boxes_.boxes.empty()) << (boxes_.boxes.empty() ? "" : boxes_.boxes.front().title);
  StoryEventBlockFlag = 0;
}

}  // namespace
