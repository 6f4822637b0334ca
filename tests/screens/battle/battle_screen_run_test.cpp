// A battle the player commands, through the headless frame driver on the built sample data: the
// battle scene opens when his clan attacks, a scripted player deploys (formation, commander,
// lanes, confirm) and gives every order by clicking the shown buttons, and the battle ends and
// returns from the scene. The scene's phases, command sets and picks are checked on the way.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <set>
#include <vector>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/text/cp932.h"
#include "battle/battle_orders.h"
#include "core/app_state.h"
#include "core/debug_words.h"
#include "core/frame_services.h"
#include "core/game_file.h"
#include "core/question_kind.h"
#include "core/step_machine.h"
#include "platform/gl/null_device.h"
#include "platform/image/png_file.h"
#include "render/dg_manager.h"
#include "screens/battle/field_view.h"
#include "screens/battle/kassen_field3d.h"
#include "screens/battle/scene_kassen.h"
#include "screens/strategy/scene_info_detail.h"
#include "sound/busyo_voice.h"
#include "sound/sound.h"
#include "sound/sound_pack.h"
#include "tests/battle/battle_fixture.h"
#include "tests/support/device_frame_graphics.h"
#include "tests/support/frame_driver.h"
#include "tests/support/game_data_folder.h"
#include "tests/support/screen_run.h"
#include "ui/menus/menu_mgr.h"
#include "ui/scenes/scene_dlg.h"
#include "ui/scenes/scene_frame_adapter.h"
#include "core/frame_wait.h"
#include "ui/scenes/scene_mgr.h"
#include "ui/widgets/menu_button.h"
#include "ui/widgets/menu_pbar.h"
#include "ui/widgets/menu_text.h"
#include "ui/widgets/widget_model.h"
#include "world/scenario_tables.h"
#include "world/slg_util.h"
#include "world/world_queries.h"
#include "tests/support/scoped_services.h"
#include "ui/widgets/widget_services.h"

namespace fs = std::filesystem;

namespace {

int g_target = -1;
bool g_battleDone = false;
std::string TextIn(CVMenuBase* w, int i);
int g_turnSteps = 0;  // logic steps the turn loop took

// What the battle shows on the strategy map, with the logic step it came in.
class StepMap : public SlgScenePort {
 public:
  void ShowMessage(const char* text, int, bool) override {
    if (text && text[0]) messages.push_back({text, g_turnSteps, clock ? clock->NowMs() : 0u});
  }
  void ShowClickWait(bool on) override {
    if (on && !messages.empty()) messages.back().confirmed = true;
  }
  struct Told {
    std::string text;
    int step;
    uint32_t ms;             // the driver's clock when it was told (with `clock` set)
    bool confirmed = false;  // the player's confirm held it (the map's click mark showed)
    int readClicks = 0;      // reading waits of it the player clicked away
  };
  std::vector<Told> messages;
  const FrameDriver* clock = nullptr;
};

// The soldiers and guns the generals lead who still serve the clan.
struct Led {
  int soldiers = 0, guns = 0;
};
Led LedBy(const std::vector<int>& generals, int clan) {
  Led led;
  for (int g : generals)
    if (GetBusyoDaimyo(g) == clan) led.soldiers += BusyoTable[g].soldiers, led.guns += BusyoTable[g].guns;
  return led;
}

// The loss line the map tells after a battle of the clan, the figures in hundreds.
std::string LossLine(int clan, const Led& before, const Led& after) {
  std::string name = ForceName(clan);
  name.erase(0, name.find_first_not_of(' '));
  char cost[128];
  std::snprintf(cost, sizeof cost, "%sの損害　兵%d　鉄砲%d", name.c_str(), (before.soldiers - after.soldiers) * 100,
                (before.guns - after.guns) * 100);
  return cost;
}

// A message told on the map holds the line, alone or as one of its lines.
bool ALineOfAMessageIs(const StepMap& map, const std::string& line) {
  for (const StepMap::Told& t : map.messages)
    for (size_t from = 0; from <= t.text.size();) {
      const size_t lf = std::min(t.text.find('\n', from), t.text.size());
      if (t.text.compare(from, lf - from, line) == 0) return true;
      from = lf + 1;
    }
  return false;
}

// With it set, the player clicks each reading wait away as soon as it runs (a wait long enough for the
// map's click mark), as the turn loop lets him; the line the map shows counts the click.
StepMap* g_clickingReader = nullptr;

// Game mode 11 runs the war phase's battle step as the turn loop would.
class BattleHooks : public FrameGameHooks {
 public:
  void RunTurnLoop() override {
    constexpr int32_t kReadingWaitTicks = 60;  // the turn loop's
    if (g_clickingReader && !g_battleDone && g_FrameWaitCounter.load() >= kReadingWaitTicks) {
      EndFrameWaitByClick();
      if (!g_clickingReader->messages.empty()) ++g_clickingReader->messages.back().readClicks;
      return;
    }
    // The turn loop holds while a frame wait runs.
    if (g_battleDone || g_FrameWaitCounter.load() > 0) return;
    ++g_turnSteps;
    StepPush();
    Battle().BattleRun(g_target);
    g_battleDone = StepPop();
  }
};

class BattleScreenRun : public BattleWorldTest {
 protected:
  void SetUp() override {
    BattleWorldTest::SetUp();
    const fs::path data = fs::path(V4_TEST_GAME_DIR) / "Data";
    ASSERT_TRUE(fs::exists(data / "layout" / "kassen.lay")) << "build the sample data first";
    ASSERT_TRUE(folder_.Ready()) << "no temporary game folder";
  }
  // The device (null, or real GL offscreen), the scenes and the frame driver.
  bool Start(bool gl) {
    dg_ = new CDGManager();
    graphics_ = std::make_unique<v4test::DeviceFrameGraphics>(dg_);
    driver_ = std::make_unique<FrameDriver>(&scenes_, &hooks_, graphics_.get());
    if (!(gl ? v4test::StartGlDevice(*driver_, dg_) : v4test::StartNullDevice(dg_))) return false;
    uiServices_.Change([](UiServices& s) { s.models = &CreateRenderMenuModel; });
    GetMenuMgr().Init(GetModuleDir());
    GetSceneMgr().Reset();
    if (!InitSceneSystem()) return false;
    RegisterBattleScenes(GetSceneMgr());
    // A plain scene stands for the strategy map the battle is pushed over.
    GetSceneMgr().SetSceneFactory(1, [](int32_t id) -> CVScene* { return new CVScene(-1, id); });
    return GetSceneMgr().ChangeScene(1, 0);
  }
  void TearDown() override {
    GetSceneMgr().Reset();
    GetMenuMgr().DeleteAllRoots();
    SetDGManager(nullptr);
    if (dg_) dg_->Release();
    driver_.reset();
    GameMode = 1;
    BattleWorldTest::TearDown();
  }

  CVSceneKassen* Scene() { return dynamic_cast<CVSceneKassen*>(GetSceneMgr().GetCurrentScene()); }

  // Clicks a shown button of the current scene's first menu (real input through the frame).
  bool ClickButton(int id) {
    CVScene* scene = GetSceneMgr().GetCurrentScene();
    CVMenuBase* menu = scene ? scene->FindMenu(0) : nullptr;
    CVMenuBtn* b = menu ? menu->FindButtonById(id) : nullptr;
    if (!b || !b->TestFlag(kWfShown) || b->TestFlag(kWfNoHit)) return false;
    phaseFrames_ = 0;  // the player sees what his click did before he clicks again
    driver_->Click(v4test::ButtonCentre(menu, id), false, {1, 1, 2});
    ++clicks_;
    return true;
  }
  // The first shown, enabled command button whose code is in the list (in list order).
  bool ClickCommand(std::initializer_list<int> codes) {
    CVSceneKassen* scene = Scene();
    for (int code : codes)
      for (int i = 0; i < kKassenCommandButtons; ++i)
        if (scene->ResultOfHit(300 + i) == code && ClickButton(300 + i)) return true;
    for (int i = 0; i < kKassenCommandButtons; ++i)
      if (scene->ResultOfHit(300 + i) >= 10 && ClickButton(300 + i)) return true;
    return false;
  }

  // The player's clan attacks the target; the war phase's battle step runs in game mode 11.
  void BeginPlayerBattle() {
    PlayerDaimyoId = static_cast<uint8_t>(clanA);
    worldServices.Change([this](WorldServices& s) { s.battle = &rulesPort_; });
    battleServices.Change([](BattleServices& s) { s.screen = &GetKassenScreenPort(); });
    SetGameRandState(5);
    StepReset();
    g_target = target;
    g_battleDone = false;
    GameMode = game_mode::kSlg;
  }

  bool ClickExactly(int code) {
    for (int i = 0; i < kKassenCommandButtons; ++i)
      if (Scene()->ResultOfHit(300 + i) == code && ClickButton(300 + i)) return true;
    return false;
  }
  // The first unit panel the phase lets the player pick.
  // Its general, read before the click (the rules may re-sort the units at once).
  int ClickPickablePanel() {
    for (int i = 0; i < kBattleUnits; ++i) {
      const uint16_t general = g_Battle.sides[0].units[i].general;
      if (Scene()->PanelSelectable(i) && ClickButton(2000 + i)) return general;
    }
    return -1;
  }

  // What a player does in each phase of the battle scene. With `tryAll` he also browses the units
  // once, swaps a unit and sends the detached force when he can.
  void Play() {
    const int sceneId = GetSceneMgr().GetCurrentSceneId();
    if (sceneId == 10) {
      if (!ClickButton(1)) driver_->Ticks(1);  // yes, once the question shows
      return;
    }
    CVSceneKassen* scene = Scene();
    if (!scene) {
      driver_->Ticks(1);
      return;
    }
    phasesSeen_.insert(scene->GetPhase());
    // The player watches what the field shows before he gives his next order (the rules wait for
    // it too; a pick made meanwhile would only be replaced by the next one).
    if (scene->IsActionPlaying()) {
      ++watched_;
      driver_->Ticks(1);
      return;
    }
    if (scene->GetPhase() != seenPhase_) {
      seenPhase_ = scene->GetPhase();
      phaseFrames_ = 0;
    }
    if (++phaseFrames_ <= settleFrames_) {
      driver_->Ticks(1);
      return;
    }
    const BattleSide& side = g_Battle.sides[0];
    // The order menu offers what the enable table allows the unit being ordered, never what it
    // allowed the unit before.
    const bool playersTurn = g_Battle.currentActor >= 0 &&
                             g_Battle.currentActor < static_cast<int>(g_Battle.order.size()) &&
                             g_Battle.order[g_Battle.currentActor].side == 0;
    if (scene->GetPhase() == 12 && playersTurn)
      for (int i = 0; i < kKassenCommandButtons; ++i) {
        const KassenCommandEntry e = KassenCommandSet(CommandSetOf12(), i);
        if (e.code >= 10 && e.code != 25 && (scene->ResultOfHit(300 + i) == e.code) != IsBattleCommandEnabled(e.code))
          ++staleCommands_;
      }
    switch (scene->GetPhase()) {
      case 5:
        if (holdsCastle_ ? ClickExactly(40) : ClickCommand({10, 13, 14})) return;
        break;
      case 8:
        for (int i = 0; i < kBattleUnits; ++i)
          if (side.units[i].general != kNoUnitGeneral && ClickButton(2000 + i)) return;
        break;
      case 7: {
        // The copies made to fill the lanes may go in before their generals.
        if (copiesFirst_)
          for (int i = 0; i < kBattleUnits; ++i)
            if (side.units[i].general != kNoUnitGeneral && side.units[i].copyMark != 0 &&
                side.units[i].lane == kNoLane && ClickButton(2000 + i))
              return;
        int cmd = CommanderUnit(0);
        if (cmd >= 0 && side.units[cmd].lane == kNoLane && ClickButton(2000 + cmd)) return;
        for (int i = 0; i < kBattleUnits; ++i)
          if (side.units[i].general != kNoUnitGeneral && side.units[i].lane == kNoLane && side.units[i].soldiers > 0 &&
              ClickButton(2000 + i))
            return;
        break;
      }
      case 12:
        if (tryAll_ && !browsed_ && ClickButton(402)) return;
        if (tryAll_ && swapped_ < 0 && ClickExactly(20)) return;
        if (tryAll_ && detached_ < 0 && !detachTried_ && ClickExactly(26)) {
          detachTried_ = true;
          return;
        }
        // Waiting keeps the scene in the order menu's phase for the next unit.
        if (waits_ ? ClickCommand({23}) : ClickCommand({16, 24, 23})) {
          ++orders_;
          return;
        }
        break;
      case 13:
        if (ClickCommand({28, 27, 29})) return;
        break;
      case 14:
        if (ClickCommand({15, 19})) return;
        break;
      case 15:  // the commander's orders: the detached force, else back
        if (ClickExactly(21) || ClickButton(200)) return;
        break;
      case 9:
        if ((swapped_ = ClickPickablePanel()) >= 0) return;
        break;
      case 10:
        if ((detached_ = ClickPickablePanel()) >= 0) return;
        break;
      case 21:  // browsing: one unit's details, then back to the order
        if (!browsed_) {
          const uint16_t general = side.units[0].general;
          if (ClickButton(2000)) {
            browsed_ = true;
            browsedName_ = GetBusyoName(general);
            return;
          }
        }
        if (detail_.empty()) {
          driver_->Ticks(1);
          detail_ = scene->Message();
          return;
        }
        if (ClickButton(200)) return;
        break;
      case 16:
      case 18:
        if (ClickCommand({50, 51, 40, 41})) return;
        break;
      default:
        break;
    }
    driver_->Ticks(1);
  }

  // Frames the player looks at a new question, or at what his last click did, before he clicks.
  int settleFrames_ = 0;
  int seenPhase_ = -1, phaseFrames_ = 0;
  RulesBattlePort rulesPort_;
  v4test::GameDataFolder folder_{"v4_kassen"};
  CDGManager* dg_ = nullptr;
  SceneFrameAdapter scenes_;
  BattleHooks hooks_;
  std::unique_ptr<v4test::DeviceFrameGraphics> graphics_;
  std::unique_ptr<FrameDriver> driver_;
  ScopedServices<UiServices> uiServices_;
  std::set<int> phasesSeen_;
  int clicks_ = 0;
  int orders_ = 0;
  int watched_ = 0;  // frames the player waited for the field
  bool tryAll_ = false;
  bool holdsCastle_ = false;
  bool copiesFirst_ = false;  // the deployment puts the copies in the first lanes
  int staleCommands_ = 0;
  bool waits_ =
      false;  // the player has every unit wait  // order-menu buttons whose state the enable table no longer gives
  // The command set of the order menu for the current actor (2 a unit, 3 or 4 the commander).
  static int CommandSetOf12() {
    const int a = g_Battle.currentActor;
    if (a < 0 || a >= static_cast<int>(g_Battle.order.size())) return 2;
    const BattleOrderEntry& e = g_Battle.order[a];
    if (!g_Battle.sides[e.side].units[e.unit].commander) return 2;
    return g_Battle.sides[e.side].countdown != 0 ? 3 : 4;
  }  // the defending player holds the castle from the formation question
  bool browsed_ = false;
  bool detachTried_ = false;
  int swapped_ = -1;
  int detached_ = -1;
  bool swapLanded_ = false;
  std::string detail_;
  std::string browsedName_;
};

TEST_F(BattleScreenRun, ThePlayerCommandsAWholeBattleAndItEnds) {
  ASSERT_TRUE(Start(false));
  Build({25, 25, 20}, {40, 40, 30});
  BeginPlayerBattle();
  bool opened = false;
  float fast = 0, slow = 0;
  for (int i = 0; i < 20000 && !g_battleDone; ++i) {
    Play();
    opened |= GetSceneMgr().GetCurrentSceneId() == 8;
    // Holding Ctrl runs the scene five times as fast; releasing it, at normal speed again.
    if (fast == 0 && Scene() && Scene()->GetPhase() == 12) {
      driver_->SetKey(VK_CONTROL, true);
      driver_->Ticks(1);
      fast = Scene() ? Scene()->GetSpeed() : -1;
      driver_->SetKey(VK_CONTROL, false);
      driver_->Ticks(1);
      slow = Scene() ? Scene()->GetSpeed() : -1;
    }
  }
  EXPECT_EQ(fast, 5.0f);
  EXPECT_EQ(slow, 1.0f);
  ASSERT_TRUE(g_battleDone) << "the battle ended; game mode " << GameMode << ", scene "
                            << GetSceneMgr().GetCurrentSceneId() << ", phase " << (Scene() ? Scene()->GetPhase() : -1)
                            << ", step " << g_StepMachine.step[0];
  EXPECT_TRUE(opened) << "the battle scene opened";
  EXPECT_EQ(GetSceneMgr().GetCurrentSceneId(), 1) << "the battle returned to the scene below";
  EXPECT_EQ(GetSceneById(8), nullptr);
  EXPECT_EQ(g_Battle.mode, 2);
  EXPECT_TRUE(phasesSeen_.count(5) && phasesSeen_.count(7)) << "the player deployed";
  EXPECT_TRUE(phasesSeen_.count(12)) << "the player gave orders";
  EXPECT_GT(clicks_, 5);
  EXPECT_GE(orders_, 3) << "orders in more than one turn";
  EXPECT_GT(watched_, 0) << "the field presented what the rules did, and the battle waited for it";
  EXPECT_NE(g_Battle.sides[0].status | g_Battle.sides[1].status, 0) << "one side was beaten or left";
  EXPECT_EQ(StationedCount(target, true), 0);
  ExpectClean();
}

// With reserve units the player also browses his units (and back), swaps a reserve unit of his
// choice into a lane and sends one as the detached force; the battle still ends.
TEST_F(BattleScreenRun, ThePlayerSwapsSendsTheDetachedForceAndBrowses) {
  ASSERT_TRUE(Start(false));
  Build({25, 25, 20, 20, 15, 15}, {40, 40, 30});
  BeginPlayerBattle();
  tryAll_ = true;
  uint16_t swappedIn = kNoUnitGeneral, sentOut = kNoUnitGeneral;
  bool detachedStood = false;
  for (int i = 0; i < 30000 && !g_battleDone; ++i) {
    Play();
    if (swapped_ >= 0) swappedIn = static_cast<uint16_t>(swapped_);
    if (detached_ >= 0) sentOut = static_cast<uint16_t>(detached_);
    if (sentOut != kNoUnitGeneral && g_Battle.laneCount < kBattleUnits) {
      const BattleFieldSlot& d = g_Battle.slots[0][g_Battle.laneCount];
      detachedStood |= d.unit < kBattleUnits && g_Battle.sides[0].units[d.unit].general == sentOut;
    }
    if (swappedIn != kNoUnitGeneral && !swapLanded_) {
      for (const BattleUnit& u : g_Battle.sides[0].units)
        swapLanded_ |= u.general == swappedIn && u.lane < g_Battle.laneCount;
    }
  }
  ASSERT_TRUE(g_battleDone) << "the battle ended; scene " << GetSceneMgr().GetCurrentSceneId() << ", phase "
                            << (Scene() ? Scene()->GetPhase() : -1);
  EXPECT_TRUE(browsed_ && phasesSeen_.count(21)) << "the player browsed his units";
  EXPECT_FALSE(browsedName_.empty());
  EXPECT_NE(detail_.find(browsedName_), std::string::npos) << "the unit's details: " << detail_;
  EXPECT_NE(swappedIn, kNoUnitGeneral) << "the player picked a unit to swap in";
  EXPECT_TRUE(swapLanded_) << "his pick came into the lane";
  EXPECT_NE(sentOut, kNoUnitGeneral) << "the player picked the detached force";
  EXPECT_TRUE(detachedStood) << "his pick stood in the detached position";
  EXPECT_EQ(GetSceneMgr().GetCurrentSceneId(), 1);
  ExpectClean();
}

// The defending player holds the castle from the formation question: the battle says so, goes on
// to the siege in its scene, shows every round's attack and how the siege ended, and the castle
// changes hands exactly as the outcome says. With a castle of his next to it his defenders flee
// there; without, they are lost or give themselves up, taking their men with them.
class HoldingTheCastle : public BattleScreenRun, public testing::WithParamInterface<bool> {};

TEST_P(HoldingTheCastle, AtDeploymentGoesOnToTheSiege) {
  const bool wayOut = GetParam();
  ASSERT_TRUE(Start(false));
  Build({40, 40, 40, 30}, {10, 10});
  SiroTable[target].level = 20;
  if (!wayOut) SiroTable[refuge].owner = static_cast<uint8_t>(clanP);
  BeginPlayerBattle();
  PlayerDaimyoId = static_cast<uint8_t>(clanD);  // the player defends
  holdsCastle_ = true;
  StepMap map;
  worldServices.Change([&](WorldServices& sv) { sv.slgScene = &map; });
  const Led before = LedBy(def, clanD);
  std::vector<std::string> messages;
  bool siegeShown = false;
  std::set<std::string> siegePanels;    // the player's unit panels while the siege is under way
  int siegeOrderIcons = 0;              // frames of the siege with an icon of the field's turn order
  std::vector<std::string> staleDuels;  // a duel panel's soldiers unlike its unit's, the screen at rest
  for (int i = 0; i < 20000 && !g_battleDone; ++i) {
    Play();
    if (CVSceneKassen* s = Scene()) {
      const std::string m = s->Message();
      if (!m.empty() && (messages.empty() || messages.back() != m)) messages.push_back(m);
      siegeShown |= s->DisplayMode() == 3;
      if (g_Battle.siegeUnderWay && s->DisplayMode() == 3) {
        CVMenuBase* row = s->FindMenu(0)->FirstChild()->NextSibling()->NextSibling();
        for (int slot = 0; slot < 10; ++slot)
          if (CVMenuBase* icon = row->FindChild(kWidgetSprite, slot); icon && icon->IsShown()) {
            ++siegeOrderIcons;
            break;
          }
      }
      // Once the field and the display mode rest, each duel panel reads its unit's soldiers.
      if (!s->IsActionPlaying() && s->DisplayMode() >= 1 && s->DisplayMode() <= 4)
        for (int p = 0; p < 2; ++p) {
          const int flat = p == 0 ? s->Duel().first : s->Duel().second;
          CVMenuBase* panel = s->DuelPanel(p);
          if (flat < 0 || !panel || !panel->IsShown()) continue;
          const BattleUnit& u = g_Battle.sides[flat / kBattleUnits].units[flat % kBattleUnits];
          const std::string shown = TextIn(panel, 2);
          if (shown != "兵？" && shown != "兵" + std::to_string(u.soldiers))
            staleDuels.push_back(TextIn(panel, 0) + " " + shown + " / " + std::to_string(u.soldiers));
        }
      if (g_Battle.siegeUnderWay && s->FindMenu(0))
        for (int u = 0; u < kBattleUnits; ++u)
          if (CVMenuBtn* panel = s->FindMenu(0)->FindButtonById(2000 + u); panel && panel->TestFlag(kWfShown))
            siegePanels.insert(TextIn(panel, 0));
    }
  }
  ASSERT_TRUE(g_battleDone);
  // The defenders stand in the castle, and their panels say so (not the detached force or the
  // reserve of the field).
  ASSERT_FALSE(siegePanels.empty());
  for (const std::string& t : siegePanels) EXPECT_NE(t.find("城内"), std::string::npos) << t;
  auto shown = [&](const std::string& part) {
    for (const std::string& m : messages)
      if (m.find(part) != std::string::npos) return true;
    return false;
  };
  std::string all;
  for (const std::string& m : messages) all += m + " / ";
  EXPECT_TRUE(shown("は、篭城しました")) << all;
  EXPECT_TRUE(siegeShown) << "the siege was shown in the battle scene";
  EXPECT_EQ(siegeOrderIcons, 0) << "frames of the siege showing the field battle's turn order";
  EXPECT_TRUE(staleDuels.empty()) << testing::PrintToString(staleDuels);
  EXPECT_TRUE(shown("に強襲されました") || shown("に包囲されました")) << all;
  EXPECT_TRUE(shown("落城しました") || shown("城を守りました")) << all;
  EXPECT_EQ(SiroTable[target].owner == clanA, g_Battle.outcome == 1);
  // Every general of the castle is where the battle left him, and a fallen castle's generals each
  // had their fate told on the map, in a step of its own.
  std::string told;
  for (const StepMap::Told& t : map.messages) told += t.text + " / ";
  for (int g : def) {
    const bool stays = GetBusyoDaimyo(g) == clanD && BusyoTable[g].siro == target;
    if (g_Battle.outcome != 1) {
      EXPECT_TRUE(stays) << GetBusyoName(g) << " kept the castle";
      continue;
    }
    EXPECT_FALSE(stays) << GetBusyoName(g);
    bool named = false;
    for (const StepMap::Told& t : map.messages) named |= t.text.find(GetBusyoName(g)) == 0;
    EXPECT_TRUE(named) << GetBusyoName(g) << "'s fate: " << told;
  }
  for (size_t i = 1; i < map.messages.size(); ++i)
    EXPECT_NE(map.messages[i].step, map.messages[i - 1].step) << map.messages[i].text << " / " << told;
  // A fallen castle is told on the map before the first fate of its defenders. A fate names the
  // general and goes on with は or が: the clan is named after its head ("一郎軍は、…"), which is no
  // fate of his.
  if (g_Battle.outcome == 1) {
    size_t fall = map.messages.size(), firstFate = map.messages.size();
    auto isFate = [](const std::string& text, int g) {
      const std::string name = GetBusyoName(g);
      return text.rfind(name + "は", 0) == 0 || text.rfind(name + "が", 0) == 0;
    };
    for (size_t i = 0; i < map.messages.size(); ++i) {
      if (fall == map.messages.size() && map.messages[i].text.find("落城しました") != std::string::npos) fall = i;
      for (int g : def)
        if (firstFate == map.messages.size() && isFate(map.messages[i].text, g)) firstFate = i;
    }
    EXPECT_LT(fall, firstFate) << told;
  }
  // What the battle cost the player is what his generals lost, those who fled or were lost included.
  const Led after = LedBy(def, clanD);
  ASSERT_GT(before.soldiers, after.soldiers);
  const std::string cost = LossLine(clanD, before, after);
  EXPECT_TRUE(ALineOfAMessageIs(map, cost)) << cost << " in: " << told;
  ExpectClean();
}

INSTANTIATE_TEST_SUITE_P(WayOutOrNot, HoldingTheCastle, testing::Bool());

// A battle in rain plays the rain's loop while the battle scene shows and not after it; in debug
// mode Space turns the field's free camera on and off through the scene's own input.
TEST_F(BattleScreenRun, RainLoopsWhileTheSceneShowsAndSpaceTogglesTheDebugCamera) {
  ASSERT_TRUE(Start(false));
  ASSERT_NE(InitSoundCapture(), nullptr);
  StartSoundStreams();
  for (int ch = 0; ch < kSoundChannelCount; ++ch) SetChannelVolumeLevel(ch, 4);
  SetSoundWindowActive(true);
  Build({25, 25, 20}, {40, 40, 30});
  BeginPlayerBattle();
  g_BattleConfig.debugWeather = 1;
  GetDebugWords().debugMode = 1;
  bool rainInScene = false, rainCut = false, rainyBattle = false, toggled = false, toggledOff = false;
  bool stoppedAfterRounds = false;
  for (int i = 0; i < 20000 && !g_battleDone; ++i) {
    Play();
    if (Scene() && Scene()->Field()) {
      const bool rounds = g_Battle.sides[0].status == 0 && g_Battle.sides[1].status == 0;
      rainCut |= rainInScene && !IsChannelPlaying(4) && rounds;
      stoppedAfterRounds |= rainInScene && !IsChannelPlaying(4) && !rounds;
      rainInScene |= IsChannelPlaying(4);
      rainyBattle |= g_Battle.weather == 1;
      if (!toggled && Scene()->GetPhase() == 12) {
        driver_->SetKey(VK_SPACE, true);
        driver_->Ticks(1);
        driver_->SetKey(VK_SPACE, false);
        driver_->Ticks(1);
        toggled = Scene() && Scene()->Field()->FreeCameraOn();
        if (toggled) {
          driver_->SetKey(VK_SPACE, true);
          driver_->Ticks(1);
          driver_->SetKey(VK_SPACE, false);
          driver_->Ticks(1);
          toggledOff = Scene() && !Scene()->Field()->FreeCameraOn();
        }
      }
    }
  }
  GetDebugWords().debugMode = 0;
  g_BattleConfig.debugWeather = -1;
  ASSERT_TRUE(g_battleDone);
  EXPECT_TRUE(rainyBattle);
  EXPECT_TRUE(rainInScene) << "the rain played while the battle scene showed";
  EXPECT_FALSE(rainCut) << "no click sound or battle effect cut it off during the rounds";
  EXPECT_TRUE(stoppedAfterRounds) << "the rounds over, the rain stopped with the scene still shown";
  EXPECT_FALSE(IsChannelPlaying(4)) << "and stays off when the battle left";
  EXPECT_TRUE(toggled) << "Space turned the free camera on";
  EXPECT_TRUE(toggledOff) << "and off again";
  ReleaseSound();
}

// The layout's contract with the scene (docs/layouts.md "Battle scene"), on the built layout.
TEST_F(BattleScreenRun, TheLayoutHoldsWhatTheSceneFinds) {
  ASSERT_TRUE(Start(false));
  ASSERT_TRUE(GetSceneMgr().ChangeScene(8, 1));
  CVSceneKassen* scene = Scene();
  ASSERT_NE(scene, nullptr);
  CVMenuBase* menu = scene->FindMenu(0);
  ASSERT_NE(menu, nullptr);
  CVMenuBase* frame = menu->FirstChild();
  ASSERT_NE(frame, nullptr);
  // Message line, side 1's six units, hint line, round counter.
  for (int i = 0; i < 9; ++i) EXPECT_NE(frame->FindChild(kWidgetText, i), nullptr) << "text " << i;
  for (int id : {200, 402, 300, 301, 302, 303, 304, 305, 306, 307, 2000, 2001, 2002, 2003, 2004, 2005}) {
    CVMenuBtn* b = menu->FindButtonById(id);
    ASSERT_NE(b, nullptr) << id;
    EXPECT_NE(b->FindChild(kWidgetText, 0), nullptr) << "label of " << id;
    if (id >= 300 && id <= 307) {
      EXPECT_NE(b->FindChild(kWidgetSprite, 0), nullptr) << "icon of " << id;
    }
    if (id >= 2000) {
      EXPECT_NE(b->FindChild(kWidgetSprite, 0), nullptr) << "face of " << id;
      EXPECT_NE(b->FindChild(kWidgetSprite, 1), nullptr) << "kind of " << id;
      CVMenuBase* gauge = b->FindChild(kWidgetSprite, 2);
      ASSERT_NE(gauge, nullptr) << "gauge of " << id;
      EXPECT_NE(gauge->FindChild(kWidgetSprite, 0), nullptr) << "gauge fill of " << id;
    }
  }
  // The order icons (number and name each) and the skill lists (five rows a side, with gauges).
  CVMenuBase* icons = frame->NextSibling() ? frame->NextSibling()->NextSibling() : nullptr;
  ASSERT_NE(icons, nullptr);
  for (int i = 0; i < 10; ++i) {
    CVMenuBase* icon = icons->FindChild(kWidgetSprite, i);
    ASSERT_NE(icon, nullptr) << "order icon " << i;
    EXPECT_NE(icon->FindChild(kWidgetText, 1), nullptr) << "order icon " << i;
  }
  CVMenuBase* skills = icons->NextSibling();
  ASSERT_NE(skills, nullptr);
  for (int i = 0; i < 10; ++i) {
    EXPECT_NE(skills->FindChild(kWidgetText, i), nullptr) << "skill row " << i;
    CVMenuBase* gauge = skills->FindChild(kWidgetSprite, i);
    ASSERT_NE(gauge, nullptr) << "skill gauge " << i;
    EXPECT_NE(gauge->FindChild(kWidgetSprite, 0), nullptr) << "skill gauge fill " << i;
  }
  // The duel panels (mark, kind, face; name, morale, soldiers, guns, strength; the gauge with its
  // bar; both entry animations) and the cover with its two animations.
  for (int side = 0; side < 2; ++side) {
    CVMenuBase* duel = scene->DuelPanel(side);
    ASSERT_NE(duel, nullptr) << "duel panel " << side;
    for (int i = 0; i < 3; ++i)
      EXPECT_NE(duel->FindChild(kWidgetSprite, i), nullptr) << "duel " << side << " window " << i;
    for (int i = 0; i < 5; ++i) EXPECT_NE(duel->FindChild(kWidgetText, i), nullptr) << "duel " << side << " text " << i;
    auto* bar = dynamic_cast<CVMenuPBar*>(duel->FindChild(kWidgetPBar, 0));
    ASSERT_NE(bar, nullptr) << "duel gauge " << side;
    EXPECT_NE(bar->FindChild(kWidgetSprite, 0), nullptr) << "duel gauge bar " << side;
    EXPECT_TRUE(duel->AnimeKeys().count(1) && duel->AnimeKeys().count(2)) << "entry animations of duel " << side;
  }
  CVMenuBase* cover = skills->NextSibling() ? skills->NextSibling()->NextSibling() : nullptr;
  ASSERT_NE(cover, nullptr) << "the cover";
  EXPECT_TRUE(cover->AnimeKeys().count(1) && cover->AnimeKeys().count(2)) << "the cover's animations";
  EXPECT_FALSE(cover->TestFlag(kWfShown)) << "hidden until a display mode changes";
  // The siege panels: name, strength and cost, the gauge with its bar; hidden until the siege.
  CVMenuBase* siege = scene->SiegePanel();
  ASSERT_NE(siege, nullptr);
  EXPECT_EQ(siege, cover->NextSibling());
  for (int i = 0; i < 3; ++i) EXPECT_NE(siege->FindChild(kWidgetText, i), nullptr) << "siege text " << i;
  auto* siegeBar = dynamic_cast<CVMenuPBar*>(siege->FindChild(kWidgetPBar, 0));
  ASSERT_NE(siegeBar, nullptr);
  EXPECT_NE(siegeBar->FindChild(kWidgetSprite, 0), nullptr) << "the siege gauge's bar";
  EXPECT_FALSE(siege->TestFlag(kWfShown));
  for (int side = 0; side < 2; ++side)
    for (int i = 0; i < kBattleUnits; ++i) EXPECT_NE(scene->FieldFigure(side, i), nullptr) << side << " " << i;
  EXPECT_EQ(scene->FieldFigure(2, 0), nullptr);
  // Command set 1 shows only back, in the eighth place; hits map to their codes by phase.
  scene->ShowCommandSet(1);
  for (int i = 0; i < 7; ++i) EXPECT_FALSE(menu->FindButtonById(300 + i)->TestFlag(kWfShown)) << i;
  EXPECT_TRUE(menu->FindButtonById(307)->TestFlag(kWfShown));
  EXPECT_EQ(scene->ResultOfHit(307), 1) << "back in a command set answers back";
  EXPECT_EQ(frame->cancelId, 307) << "the right click presses it";
  EXPECT_FALSE(menu->FindButtonById(200)->TestFlag(kWfShown));
  EXPECT_EQ(scene->ResultOfHit(200), 1);
  ResetBattle();
  g_Battle.sides[0].units[3].general = 1;  // a unit waiting to be placed
  g_Battle.sides[0].units[3].soldiers = 10;
  scene->SetPhase(7);
  EXPECT_EQ(scene->ResultOfHit(2003), 303);
  EXPECT_EQ(scene->ResultOfHit(2002), -1) << "no unit, no pick";
  // A pick is taken once: one click never places a unit in two lanes.
  scene->UpdateMainMenu(0, 0, 0, 2003);
  EXPECT_EQ(scene->TakeResult(), 303);
  EXPECT_EQ(scene->TakeResult(), -1);
  // Nor does a pick left untaken reach the next phase's question.
  scene->UpdateMainMenu(0, 0, 0, 2003);
  scene->SetPhase(8);
  EXPECT_EQ(scene->TakeResult(), -1);
  scene->SetPhase(12);
  EXPECT_EQ(scene->ResultOfHit(2003), -1);
  // Browsing: 402 opens it, nothing of it reaches the order questions, back returns to the order.
  EXPECT_TRUE(menu->FindButtonById(402)->TestFlag(kWfShown));
  scene->ShowMessage("どの命令をあたえますか？");
  scene->UpdateMainMenu(0, 0, 0, 402);
  EXPECT_EQ(scene->GetPhase(), 21);
  EXPECT_STREQ(scene->Message(), "右クリックで戻ります");
  EXPECT_TRUE(skills->TestFlag(kWfShown));
  EXPECT_TRUE(menu->FindButtonById(200)->TestFlag(kWfShown));
  EXPECT_EQ(scene->ResultOfHit(2000), -1);
  EXPECT_EQ(scene->ResultOfHit(200), -1);
  scene->UpdateMainMenu(0, 0, 0, 200);
  EXPECT_EQ(scene->GetPhase(), 12);
  EXPECT_STREQ(scene->Message(), "どの命令をあたえますか？");
  EXPECT_FALSE(skills->TestFlag(kWfShown));
  EXPECT_EQ(scene->TakeResult(), -1) << "browsing gave the questions nothing";
  // A toggle's click is refused while the display mode changes (the orders brought the battle's
  // mode in under the cover); then the screen settles.
  ASSERT_NE(scene->Field(), nullptr);
  ASSERT_TRUE(scene->DisplayModes().Pending());
  const bool presentation = scene->Field()->AttackPresentationOn();
  scene->UpdateMainMenu(0, 0, 0, 400);
  EXPECT_EQ(scene->Field()->AttackPresentationOn(), presentation);
  for (int i = 0; i < 200 && scene->IsActionPlaying(); ++i) scene->Update(16.7f);
  EXPECT_FALSE(scene->IsActionPlaying());
  EXPECT_EQ(scene->DisplayMode(), 1);
  // The view toggles: each click's look follows the field's toggle (on and off cells differ), and
  // the clicks are the field's, never a pick.
  ASSERT_NE(scene->Field(), nullptr);
  for (int id : {400, 401}) {
    CVMenuBtn* toggle = menu->FindButtonById(id);
    ASSERT_NE(toggle, nullptr) << id;
    EXPECT_TRUE(toggle->TestFlag(kWfShown)) << id;
    int looks[2] = {-1, -1};
    for (int click = 0; click < 2; ++click) {
      scene->UpdateMainMenu(0, 0, 0, id);
      const bool on = id == 400 ? scene->Field()->AttackPresentationOn() : scene->Field()->OverviewCameraOn();
      int normal = 0, lit = 0;
      KassenTogglePictures(id == 401, on, normal, lit);
      EXPECT_EQ(toggle->statePatterns[0], normal) << id;
      EXPECT_EQ(toggle->statePatterns[1], lit) << id;
      looks[click] = normal;
    }
    if (!scene->IsActionPlaying()) {
      EXPECT_NE(looks[0], looks[1]) << "two clicks flip the toggle twice: " << id;
    }
  }
  EXPECT_EQ(scene->TakeResult(), -1);
}

// A small hand-set field: the player (side 0) in lanes 0..2 with a reserve unit, the enemy in
// lanes 0..2; unit 1 of each side is its commander.
void HandField() {
  // The frames run the strategy game's mode with no battle step to take.
  GameMode = game_mode::kSlg;
  g_battleDone = true;
  FieldBuilder f(3);
  g_Battle.mode = 2;
  g_Battle.sides[0].clan = static_cast<uint8_t>(PlayerDaimyoId);
  g_Battle.sides[1].clan = static_cast<uint8_t>(PlayerDaimyoId + 1);
  for (int lane = 0; lane < 3; ++lane) {
    // The middle lane's enemy just ahead, the wings' beside: lane 1 can attack all three.
    f.Unit(0, lane, 3, static_cast<uint16_t>(1 + lane), 20 + lane, 3, 40);
    f.Unit(1, lane, lane == 1 ? 4 : 3, static_cast<uint16_t>(11 + lane), 30 + lane, 5, 50);
  }
  f.Unit(0, -1, 0, 4, 15, 0, 30);
  g_Battle.sides[0].units[1].commander = 1;
  g_Battle.sides[1].units[1].commander = 1;
  g_Battle.sides[1].units[2].kind = 2;
}

std::string TextIn(CVMenuBase* w, int i) {
  auto* t = w ? dynamic_cast<CVMenuText*>(w->FindChild(kWidgetText, i)) : nullptr;
  return t ? t->Text() : "";
}

// The duel panels: the player's unit first whoever acts, the panels' values, the hovered target's
// lane, generic faces, the siege's commanders; and the display mode changing under the cover.
TEST_F(BattleScreenRun, TheDuelPanelsFollowTheActorsAndTheModesChangeUnderTheCover) {
  ASSERT_TRUE(Start(false));
  PlayerDaimyoId = 3;
  HandField();
  ASSERT_TRUE(GetSceneMgr().ChangeScene(8, 1));
  CVSceneKassen* scene = Scene();
  ASSERT_NE(scene, nullptr);
  CVMenuBase* duelWindow = scene->DuelPanel(0)->GetParent();
  CVMenuBase* cover = scene->FindMenu(0)->FirstChild();
  for (int i = 0; i < 5 && cover; ++i) cover = cover->NextSibling();
  ASSERT_NE(cover, nullptr);
  EXPECT_EQ(scene->DisplayMode(), 0) << "the battle opens on the formation";
  EXPECT_FALSE(duelWindow->TestFlag(kWfShown));

  // The battle begins: the cover closes in, the battle's panels are built, it opens out; one stage
  // a frame at least, a click skips nothing, and the battle waits on it throughout.
  scene->SetPhase(6);
  EXPECT_EQ(scene->DisplayModes().Wanted(), 1);
  EXPECT_TRUE(scene->IsActionPlaying());
  EXPECT_TRUE(cover->TestFlag(kWfShown));
  driver_->SetButton(VK_LBUTTON, true);
  driver_->Ticks(1);
  driver_->SetButton(VK_LBUTTON, false);
  driver_->Ticks(1);
  EXPECT_TRUE(scene->DisplayModes().Pending()) << "a click does not skip the change";
  int frames = 2;
  while (scene->DisplayModes().Pending() && frames < 200) {
    EXPECT_TRUE(scene->IsActionPlaying());
    driver_->Ticks(1);
    ++frames;
  }
  EXPECT_EQ(scene->DisplayMode(), 1);
  EXPECT_GE(frames, 3) << "three stages, one check a frame";
  EXPECT_LT(frames, 200);
  EXPECT_FALSE(cover->TestFlag(kWfShown)) << "the cover has gone";

  // The enemy's unit in lane 2 acts: the player's unit facing it goes first, the direction reversed.
  scene->ShowDuel(6 + 2, CVSceneKassen::kFacingTarget);
  EXPECT_EQ(scene->Duel().first, 2);
  EXPECT_EQ(scene->Duel().second, 8);
  EXPECT_EQ(scene->Duel().direction, 1);
  CVMenuBase* p0 = scene->DuelPanel(0);
  CVMenuBase* p1 = scene->DuelPanel(1);
  EXPECT_TRUE(duelWindow->TestFlag(kWfShown));
  EXPECT_TRUE(p0->TestFlag(kWfShown) && p1->TestFlag(kWfShown));
  EXPECT_EQ(TextIn(p0, 0), GetBusyoName(3));
  EXPECT_EQ(TextIn(p1, 0), GetBusyoName(13));
  EXPECT_EQ(TextIn(p0, 1), "40");
  EXPECT_EQ(TextIn(p0, 2), "兵22");
  EXPECT_EQ(TextIn(p1, 3), "鉄砲5");
  EXPECT_EQ(TextIn(p1, 4), "戦力" + std::to_string(UnitStrength(1, 2)));
  EXPECT_TRUE(p1->IsAnimePlaying(1)) << "the actor's panel comes in from its edge";
  EXPECT_TRUE(p0->IsAnimePlaying(2)) << "the other's from below";
  EXPECT_EQ(p1->FindChild(kWidgetSprite, 1)->GetState(), GetKindCycleNext(2) - 1) << "kind in the cycle's order";
  EXPECT_FALSE(p0->FindChild(kWidgetSprite, 0)->TestFlag(kWfShown)) << "no commander mark";
  auto* bar = dynamic_cast<CVMenuPBar*>(p0->FindChild(kWidgetPBar, 0));
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->maximum, 40);
  EXPECT_TRUE(bar->IsGliding()) << "the gauge moves over 200 ms";

  // The player's commander acts on nothing: the missing panel is hidden.
  scene->ShowDuel(1, -1);
  EXPECT_EQ(scene->Duel().first, 1);
  EXPECT_EQ(scene->Duel().direction, 0);
  EXPECT_TRUE(p0->FindChild(kWidgetSprite, 0)->TestFlag(kWfShown)) << "the commander mark";
  EXPECT_FALSE(p1->TestFlag(kWfShown));
  // A unit without a general is no duel.
  scene->ShowDuelPanels(5, 7, 0);
  EXPECT_FALSE(p0->TestFlag(kWfShown));
  EXPECT_TRUE(p1->TestFlag(kWfShown));

  // Choosing the target: the hovered wing's lane shows the enemy there.
  g_Battle.order = {{0, 1, 2, false}, {0, 0, 1, false}};
  g_Battle.currentActor = 0;
  scene->SetPhase(13);
  CVMenuBase* menu = scene->FindMenu(0);
  struct Hover {
    int code, second;
  };
  for (Hover h : {Hover{27, 6 + 0}, Hover{28, 6 + 1}, Hover{29, 6 + 2}}) {
    int button = -1;
    for (int i = 0; i < kKassenCommandButtons; ++i)
      if (scene->ResultOfHit(300 + i) == h.code) button = 300 + i;
    ASSERT_GE(button, 0) << h.code;
    for (int i = 0; i < kKassenCommandButtons; ++i)
      menu->FindButtonById(300 + i)->SetFlag(kWfPointerOver, 300 + i == button);
    scene->UpdateMainMenu(0, 0, 0, -1);
    EXPECT_EQ(scene->Duel().first, 1) << h.code;
    EXPECT_EQ(scene->Duel().second, h.second) << h.code;
  }
  // A copy made to fill a lane shows the generic picture of its kind and model.
  g_Battle.sides[0].units[2].copyMark = 16;
  g_Battle.sides[1].units[2].copyMark = 16;
  const char* pattern = nullptr;
  int number = -1;
  CVSceneKassen::UnitFace(0, 2, pattern, number);
  EXPECT_STREQ(pattern, "Data\\Image\\kassen\\face%03d.png");
  EXPECT_EQ(number, KassenUnitModelId(1, false, false, true));
  CVSceneKassen::UnitFace(1, 2, pattern, number);
  EXPECT_EQ(number, KassenUnitModelId(2, false, false, false));
  CVSceneKassen::UnitFace(0, 0, pattern, number);
  EXPECT_STREQ(pattern, "Data\\Image\\face\\f%02d.png");

  // The siege: both sides' first commanders, under the cover into mode 3. The castle panel named
  // before shows only with the siege.
  scene->ShowSiegeCastle("躑躅城", 7, 10);
  EXPECT_FALSE(scene->SiegePanel()->TestFlag(kWfShown)) << "not in the battle's mode";
  scene->SetPhase(17);
  EXPECT_EQ(scene->Duel().first, 1);
  EXPECT_EQ(scene->Duel().second, 7);
  EXPECT_EQ(scene->DisplayModes().Wanted(), 3);
  for (int i = 0; i < 200 && scene->DisplayModes().Pending(); ++i) driver_->Ticks(1);
  EXPECT_EQ(scene->DisplayMode(), 3);
  EXPECT_TRUE(p0->TestFlag(kWfShown) && p1->TestFlag(kWfShown));
  EXPECT_TRUE(scene->SiegePanel()->TestFlag(kWfShown));
  EXPECT_EQ(TextIn(scene->SiegePanel(), 0), "躑躅城");
  EXPECT_EQ(TextIn(scene->SiegePanel(), 1), "7");
  // Back to the formation: at once, without the cover.
  scene->SetPhase(4);
  EXPECT_EQ(scene->DisplayMode(), 0);
  EXPECT_FALSE(scene->DisplayModes().Pending());
  EXPECT_FALSE(duelWindow->TestFlag(kWfShown));
  EXPECT_FALSE(scene->SiegePanel()->TestFlag(kWfShown));
}

// Browsing: a unit's information opens the information page (scene 11) with the side's own
// generals, generic copies left out, and closing it returns to the battle, still browsing.
TEST_F(BattleScreenRun, AUnitsInformationOpensThePageAndClosingReturnsToBrowsing) {
  ASSERT_TRUE(Start(false));
  RegisterInfoDetailScene(GetSceneMgr());
  Build({25, 25, 20}, {40, 40, 30});
  PlayerDaimyoId = 3;
  HandField();
  g_Battle.sides[0].units[2].copyMark = 16;  // a copy: left out of the list
  ASSERT_TRUE(GetSceneMgr().ChangeScene(8, 1));
  CVSceneKassen* scene = Scene();
  ASSERT_NE(scene, nullptr);
  scene->SetPhase(12);
  scene->UpdateMainMenu(0, 0, 0, 402);
  ASSERT_EQ(scene->GetPhase(), 21);
  // The front-most thing queued for a frame (the largest sort key): the battle's panels stand
  // nearer than the page (z 100 and more against 30).
  auto frontKey = [&] {
    float front = -1e30f;
    for (const auto* q : {&dg_->CurrentQueue(), &dg_->FillingQueue()})
      for (CDGRendererBase* r : *q)
        if (r) front = std::max(front, r->GetSortKey());
    return front;
  };
  driver_->Ticks(2);
  const float battleFront = frontKey();
  scene->UpdateMainMenu(0, 0, 0, 2001);
  driver_->Ticks(2);
  ASSERT_EQ(GetSceneMgr().GetCurrentSceneId(), 11) << "the information page is pushed";
  driver_->Ticks(2);
  EXPECT_LT(frontKey(), battleFront) << "nothing of the battle's panels lies over the page";
  auto* page = dynamic_cast<CVSceneInfoDetail*>(GetSceneMgr().GetCurrentScene());
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->List().Items(), (std::vector<int32_t>{1, 2, 4}));
  EXPECT_EQ(page->Index(), 1) << "the chosen unit's general";
  ASSERT_NE(page->Detail(), nullptr);
  EXPECT_EQ(page->Detail()->Busyo(), 2);
  EXPECT_FALSE(page->Detail()->MayEdit()) << "a battle's general keeps his item";
  EXPECT_EQ(scene->TakeResult(), -1);
  page->UpdateMainMenu(0, 0, 0, CVMenuSLG_detail::kClose);
  driver_->Ticks(2);
  EXPECT_EQ(GetSceneMgr().GetCurrentSceneId(), 8) << "closing returns to the battle";
  driver_->Ticks(2);
  EXPECT_EQ(frontKey(), battleFront) << "the battle's panels are back";
  EXPECT_EQ(Scene(), scene);
  EXPECT_EQ(scene->GetPhase(), 21) << "still browsing";
  EXPECT_STREQ(scene->Message(), "右クリックで戻ります");
  scene->UpdateMainMenu(0, 0, 0, 200);
  EXPECT_EQ(scene->GetPhase(), 12);
}

// The battle enters its scene again (the siege after the field) or leaves it while the player has a
// unit's information page open over it: the page closes first, so the battle is never pushed over
// the page (which would come back over the map, with the battle gone beneath it) and the map is
// what the player sees once the battle is over.
TEST_F(BattleScreenRun, TheBattleClosesAnInformationPageOpenOverItWhenItEntersOrLeaves) {
  ASSERT_TRUE(Start(false));
  RegisterInfoDetailScene(GetSceneMgr());
  Build({25, 25, 20}, {40, 40, 30});
  PlayerDaimyoId = 3;
  HandField();
  struct Case {
    const char* name;
    bool enter;  // else leave
    int scene;   // the current scene afterwards
    std::deque<uint16_t> stack;
  };
  for (const Case& c : {Case{"entered again", true, 8, {1}}, Case{"left", false, 1, {}}}) {
    SCOPED_TRACE(c.name);
    GetKassenScreenPort().EnterBattleScene(2);
    ASSERT_EQ(GetSceneMgr().GetCurrentSceneId(), 8);
    CVSceneKassen* scene = Scene();
    ASSERT_NE(scene, nullptr);
    scene->SetPhase(12);
    scene->UpdateMainMenu(0, 0, 0, 402);
    scene->UpdateMainMenu(0, 0, 0, 2001);
    driver_->Ticks(2);
    ASSERT_EQ(GetSceneMgr().GetCurrentSceneId(), 11) << "the information page is open over the battle";
    if (c.enter)
      GetKassenScreenPort().EnterBattleScene(2);
    else
      GetKassenScreenPort().LeaveBattleScene(2);
    driver_->Ticks(2);
    EXPECT_EQ(GetSceneMgr().GetCurrentSceneId(), c.scene);
    EXPECT_EQ(GetSceneMgr().GetStack(), c.stack) << "no page is left beneath";
    if (c.enter) GetKassenScreenPort().LeaveBattleScene(2);
    ASSERT_EQ(GetSceneMgr().GetCurrentSceneId(), 1);
    EXPECT_TRUE(GetSceneMgr().GetStack().empty());
  }
}

// The general speaks his line as his unit attacks (10), charges (13) or fires a volley (14): every
// voice number the sample world gives its generals (the world tool draws 0..9) has the three in
// its pack, and the volley's effect (31) is there too.
TEST_F(BattleScreenRun, TheSampleVoicesSpeakEveryBattleLine) {
  const std::string base = GetModuleDir();
  std::vector<uint8_t> image;
  for (int voice = 0; voice <= 9; ++voice)
    for (int line : {10, 13, 14}) {
      char path[64];
      FormatGeneralVoicePath(path, sizeof path, voice, line);
      EXPECT_GT(LoadSoundPack((base + path).c_str(), 2, image), 46) << path;
    }
  for (int effect : {17, 31}) {
    char path[64];
    FormatSlgSePath(path, sizeof path, effect);
    EXPECT_GT(LoadSoundPack((base + path).c_str(), 2, image), 46) << path;
  }
}

// On real GL offscreen: the deployment screen shows its message line, the formation buttons and the
// player's unit panels. Set V4_KASSEN_DUMP to a PNG path to keep the frame.
TEST_F(BattleScreenRun, TheDeploymentScreenDrawsOnRealGl) {
  if (!Start(true)) GTEST_SKIP() << "no GL 3.3 context offscreen";
  Build({25, 25, 20}, {40, 40, 30});
  BeginPlayerBattle();
  // The battle opens (phase 4, the weather announced) with the skill lists hidden.
  for (int i = 0; i < 3000 && !Scene(); ++i) driver_->Ticks(1);
  ASSERT_NE(Scene(), nullptr);
  CVMenuBase* skills = Scene()->FindMenu(0)->FirstChild()->NextSibling()->NextSibling()->NextSibling();
  ASSERT_NE(skills, nullptr);
  EXPECT_FALSE(skills->TestFlag(kWfShown)) << "the skill lists before the first phase change";
  for (int i = 0; i < 3000 && !(Scene() && Scene()->GetPhase() == 5); ++i) driver_->Ticks(1);
  ASSERT_TRUE(Scene() && Scene()->GetPhase() == 5);
  driver_->Ticks(30);
  EXPECT_STREQ(Scene()->Message(), "陣形を選択せよ");
  std::vector<uint8_t> px;
  ASSERT_TRUE(dg_->Device()->ReadBackBuffer(plat::Rect{0, 0, 1280, 720}, &px));
  if (const char* dump = std::getenv("V4_KASSEN_DUMP")) {
    plat::Canvas c(1280, 720);
    c.pixels() = px;
    plat::WriteCanvasPng(dump, c, nullptr);
  }
  // Something is drawn where the first command button and the first unit panel stand.
  auto inked = [&](int x0, int y0, int boxW, int h) {
    int n = 0;
    for (int y = y0; y < y0 + h; ++y)
      for (int x = x0; x < x0 + boxW; ++x) {
        const uint8_t* p = &px[(static_cast<size_t>(y) * 1280 + x) * 4];
        n += p[0] + p[1] + p[2] > 60;
      }
    return n;
  };
  EXPECT_GT(inked(40, 520, 160, 48), 200) << "the first formation button";
  EXPECT_GT(inked(40, 120, 160, 48), 200) << "the first unit panel";
  EXPECT_GT(inked(40, 20, 400, 48), 50) << "the message line";
  // The defenders stand on their lanes in the 3-D field: their side's colour shows above each
  // placed unit's cell, and none above the cells of the side's empty lanes.
  KassenField3D* field = Scene()->Field();
  ASSERT_NE(field, nullptr);
  constexpr float kTorso = 45.0f;  // the height of a figure's tinted torso
  auto sideColoured = [&](int side, int lane, int column, float up) {
    const FieldPoint p = KassenFieldPosition(g_Battle.siroSize, lane + 1, column, {});
    float fx = 0, fy = 0;
    if (!field->ProjectToScreen(p.along, up, p.across, fx, fy)) return -1;
    int n = 0;
    for (int y = static_cast<int>(fy) - 6; y <= static_cast<int>(fy) + 6; ++y)
      for (int x = static_cast<int>(fx) - 6; x <= static_cast<int>(fx) + 6; ++x) {
        if (x < 0 || y < 0 || x >= 1280 || y >= 720) continue;
        const uint8_t* q = &px[(static_cast<size_t>(y) * 1280 + x) * 4];
        n += side == 0 ? (q[2] > q[0] + 40 && q[2] >= q[1]) : (q[0] > q[2] + 40 && q[0] > q[1] + 40);
      }
    return n;
  };
  int figures = 0;
  for (int i = 0; i < kBattleUnits; ++i) {
    const BattleUnit& u = g_Battle.sides[1].units[i];
    if (u.general == kNoUnitGeneral || u.lane >= g_Battle.laneCount || g_Battle.slots[1][u.lane].unit != i) continue;
    EXPECT_GT(sideColoured(1, u.lane, g_Battle.slots[1][u.lane].column, kTorso), 20)
        << "unit " << i << " lane " << int(u.lane);
    ++figures;
  }
  EXPECT_GE(figures, 2);
  for (int lane = 0; lane < g_Battle.laneCount; ++lane) {
    if (g_Battle.slots[1][lane].unit != 255) continue;
    EXPECT_EQ(sideColoured(1, lane, 4, 10.0f), 0) << "empty lane " << lane;
  }
  // After the player's deployment his own units stand on their lanes too.
  for (int i = 0; i < 3000 && !(Scene() && Scene()->GetPhase() == 12); ++i) Play();
  ASSERT_TRUE(Scene() && Scene()->GetPhase() == 12) << "the first order is asked";
  // The battle's panels come in under the cover and the attacks so far are presented; the field's
  // overview shows once all that has played.
  for (int i = 0; i < 3000 && Scene()->IsActionPlaying(); ++i) driver_->Ticks(1);
  EXPECT_EQ(Scene()->DisplayMode(), 1);
  driver_->Ticks(4);
  ASSERT_TRUE(dg_->Device()->ReadBackBuffer(plat::Rect{0, 0, 1280, 720}, &px));
  if (const char* dump = std::getenv("V4_KASSEN_DUMP2")) {
    plat::Canvas c(1280, 720);
    c.pixels() = px;
    plat::WriteCanvasPng(dump, c, nullptr);
  }
  // The player's duel panel (dark blue) stands above the field while he gives his order.
  ASSERT_TRUE(Scene()->DuelPanel(0)->TestFlag(kWfShown));
  int panelBlue = 0;
  for (int y = 140; y < 220; ++y)
    for (int x = 300; x < 560; ++x) {
      const uint8_t* q = &px[(static_cast<size_t>(y) * 1280 + x) * 4];
      panelBlue += q[0] < 60 && q[2] > q[0] + 30;
    }
  EXPECT_GT(panelBlue, 4000) << "the duel panel is drawn";
  int own = 0;
  for (int i = 0; i < kBattleUnits; ++i) {
    const BattleUnit& u = g_Battle.sides[0].units[i];
    if (u.general == kNoUnitGeneral || u.lane >= g_Battle.laneCount || g_Battle.slots[0][u.lane].unit != i) continue;
    EXPECT_GT(sideColoured(0, u.lane, g_Battle.slots[0][u.lane].column, kTorso), 20) << "own unit " << i;
    ++own;
  }
  EXPECT_GE(own, 1);
}

// On real GL offscreen: the siege panels stay hidden through the field battle and show in the
// siege with the castle's name, its strength and gauge and the siege cost; the name is drawn (the
// frame differs where it stands once it is cleared), and a storm brings the gauge down.
TEST_F(BattleScreenRun, TheSiegePanelsShowTheCastleOnRealGl) {
  if (!Start(true)) GTEST_SKIP() << "no GL 3.3 context offscreen";
  Build({40, 40, 40}, {6});
  BeginPlayerBattle();
  bool shownEarly = false;
  auto siegeAsked = [&] {
    CVSceneKassen* s = Scene();
    return s && s->GetPhase() == 18 && !s->IsActionPlaying();
  };
  for (int i = 0; i < 20000 && !g_battleDone && !siegeAsked(); ++i) {
    if (CVSceneKassen* s = Scene(); s && s->DisplayModes().Wanted() != 3 && s->SiegePanel())
      shownEarly |= s->SiegePanel()->TestFlag(kWfShown);
    Play();
  }
  ASSERT_TRUE(siegeAsked()) << "the siege order is asked";
  EXPECT_FALSE(shownEarly) << "no siege panel before the siege";
  CVSceneKassen* scene = Scene();
  EXPECT_EQ(scene->DisplayMode(), 3);
  CVMenuBase* panel = scene->SiegePanel();
  ASSERT_NE(panel, nullptr);
  EXPECT_TRUE(panel->TestFlag(kWfShown));
  const int start = g_Battle.siroLevel;
  EXPECT_EQ(TextIn(panel, 0), std::string(GetSiroName(target, false)) + "城");
  EXPECT_EQ(TextIn(panel, 1), std::to_string(start));
  EXPECT_EQ(TextIn(panel, 2),
            "包囲の費用 " + std::to_string(SiegeEndurance(0)) + "（所持金 " + std::to_string(SideClanMoney(0)) + "）")
      << "the cost of one round of besieging, and the money to pay it with, each named";
  auto* bar = dynamic_cast<CVMenuPBar*>(panel->FindChild(kWidgetPBar, 0));
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->maximum, start);
  EXPECT_EQ(bar->value, start);

  // The name is drawn: clearing it changes the frame where it stands.
  std::vector<uint8_t> with, without;
  driver_->Ticks(2);
  ASSERT_TRUE(dg_->Device()->ReadBackBuffer(plat::Rect{0, 0, 1280, 720}, &with));
  if (const char* dump = std::getenv("V4_KASSEN_SIEGE_DUMP")) {
    plat::Canvas c(1280, 720);
    c.pixels() = with;
    plat::WriteCanvasPng(dump, c, nullptr);
  }
  const std::string name = TextIn(panel, 0);
  dynamic_cast<CVMenuText*>(panel->FindChild(kWidgetText, 0))->SetText("", true);
  driver_->Ticks(2);
  ASSERT_TRUE(dg_->Device()->ReadBackBuffer(plat::Rect{0, 0, 1280, 720}, &without));
  dynamic_cast<CVMenuText*>(panel->FindChild(kWidgetText, 0))->SetText(name.c_str(), true);
  Vector3 origin;
  panel->GetParentWorldPos(origin);
  const int x0 = static_cast<int>(origin.x + panel->position.x) + 16;
  const int y0 = static_cast<int>(origin.y + panel->position.y) + 8;
  ASSERT_TRUE(x0 >= 0 && y0 >= 0 && x0 + 270 <= 1280 && y0 + 36 <= 720) << "inside the screen";
  int changed = 0;
  for (int y = y0; y < y0 + 36; ++y)
    for (int x = x0; x < x0 + 270; ++x) {
      const size_t at = (static_cast<size_t>(y) * 1280 + x) * 4;
      changed += std::abs(with[at] - without[at]) + std::abs(with[at + 1] - without[at + 1]) > 60;
    }
  EXPECT_GT(changed, 80) << "the castle's name is drawn";
  // The panel stays clear of the buttons the siege shows, and inside the screen.
  const float px = origin.x + panel->position.x, py = origin.y + panel->position.y;
  EXPECT_TRUE(px >= 0 && py >= 0 && px + 400 <= 1280 && py + 136 <= 720);
  for (int id : {300, 301, 302, 303, 304, 305, 306, 307, 200, 400, 401, 402, 1000}) {
    CVMenuBtn* b = scene->FindMenu(0)->FindButtonById(id);
    if (!b || !b->TestFlag(kWfShown)) continue;
    Vector3 bp;
    b->GetParentWorldPos(bp);
    const float bx = bp.x + b->position.x, by = bp.y + b->position.y;
    EXPECT_TRUE(bx + b->size.x <= px || bx >= px + 400 || by + b->size.y <= py || by >= py + 136) << "button " << id;
  }

  // A storm wears the castle down; the gauge follows.
  ASSERT_TRUE(ClickExactly(kOrderStorm));
  for (int i = 0; i < 3000 && g_Battle.round == 1; ++i) driver_->Ticks(1);
  ASSERT_EQ(g_Battle.round, 2) << "the storm was fought";
  ASSERT_EQ(Scene(), scene);
  {
    EXPECT_LT(g_Battle.siroLevel, start);
    EXPECT_EQ(bar->IsGliding() ? bar->target : bar->value, g_Battle.siroLevel);
    EXPECT_EQ(TextIn(panel, 1), std::to_string(g_Battle.siroLevel));
    EXPECT_EQ(bar->maximum, start);
  }
}

// The siege's view from either side, in each view the buttons offer (clicked as the player clicks
// them: 接近 / 全景 and 俯瞰 入 / 切): the castle as drawn (every vertex of its model, the gate open,
// the fire) and the attacking army stand inside the window, clear of every panel of the screen (the
// player's unit panels, the enemy's list, the duel and siege panels, the buttons). Each button changes
// what it names: 俯瞰 looks down more steeply, 接近 brings the castle nearer, 全景 shows every lane
// again.
class SiegeViews : public BattleScreenRun, public testing::WithParamInterface<int> {};

TEST_P(SiegeViews, KeepTheCastleWholeAndClearOfThePanels) {
  const int attacker = GetParam();  // 0 the player besieges the castle, 1 he holds it
  ASSERT_TRUE(Start(false));
  PlayerDaimyoId = 3;
  HandField();
  g_Battle.attackerSide = static_cast<uint8_t>(attacker);
  g_Battle.defenderSide = static_cast<uint8_t>(1 - attacker);
  g_Battle.sides[0].isDefender = attacker == 1;
  g_Battle.sides[1].isDefender = attacker == 0;
  ASSERT_TRUE(GetSceneMgr().ChangeScene(8, 1));
  CVSceneKassen* scene = Scene();
  ASSERT_NE(scene, nullptr);
  driver_->Ticks(2);
  // The siege as the rules begin it: every unit at the castle, the field battle's turn order gone.
  g_Battle.fieldBattle = 0;
  g_Battle.siegeUnderWay = 1;
  g_Battle.siroLevel = 24;  // the largest castle
  for (BattleSide& side : g_Battle.sides)
    for (BattleUnit& u : side.units)
      if (u.general != kNoUnitGeneral) u.lane = static_cast<uint8_t>(side.isDefender + 4);
  g_Battle.order.clear();
  g_Battle.currentActor = -1;
  GetKassenScreenPort().ShowSiegePanels();
  GetKassenScreenPort().ShowSiegeCastle("鶴岡城", 24, 24);
  if (attacker == 0) scene->SetPhase(18);
  auto settle = [&] {
    for (int i = 0; i < 400 && scene->IsActionPlaying(); ++i) driver_->Ticks(1);
    driver_->Ticks(1);
  };
  settle();
  ASSERT_EQ(scene->DisplayMode(), 3);
  KassenField3D* field = scene->Field();
  ASSERT_NE(field, nullptr);
  CVMenuBase* menu = scene->FindMenu(0);
  struct Box {
    std::string what;
    float l, t, r, b;
  };
  auto at = [](const std::string& what, CVMenuBase* widget) {
    Vector3 p;
    widget->GetParentWorldPos(p);
    const float x = p.x + widget->position.x, y = p.y + widget->position.y;
    return Box{what, x, y, x + widget->size.x, y + widget->size.y};
  };
  // Everything of the screen the field lies under, as shown now.
  auto panels = [&] {
    std::vector<Box> v;
    for (int id :
         {300, 301, 302, 303, 304, 305, 306, 307, 200, 400, 401, 402, 1000, 2000, 2001, 2002, 2003, 2004, 2005})
      if (CVMenuBtn* b = menu->FindButtonById(id); b && b->TestFlag(kWfShown))
        v.push_back(at((id >= 2000 ? "unit panel " : "button ") + std::to_string(id), b));
    for (int i = 1; i <= 6; ++i) {
      auto* text = dynamic_cast<CVMenuText*>(menu->FirstChild()->FindChild(kWidgetText, i));
      if (text && text->Text()[0]) v.push_back(at(std::string("enemy's list: ") + text->Text(), text));
    }
    for (int i = 0; i < 2; ++i)
      if (CVMenuBase* d = scene->DuelPanel(i); d && d->IsShown()) v.push_back(at("duel panel", d));
    if (CVMenuBase* siege = scene->SiegePanel(); siege && siege->IsShown()) v.push_back(at("siege panel", siege));
    return v;
  };
  auto armyBox = [&](KassenScreenRect& box) {
    const FieldPoint p = field->PlacePoint(attacker, 2);
    box = {1e9f, 1e9f, -1e9f, -1e9f};
    for (int n = 0; n < 8; ++n) {
      float x = 0, y = 0;
      if (!field->ProjectToScreen(p.along + (n & 1 ? 1 : -1) * kKassenFigureHalf, n & 2 ? kKassenFigureTop : 0.0f,
                                  p.across + (n & 4 ? 1 : -1) * kKassenFigureHalf, x, y))
        return false;
      box.left = std::min(box.left, x), box.right = std::max(box.right, x);
      box.top = std::min(box.top, y), box.bottom = std::max(box.bottom, y);
    }
    return true;
  };
  // The castle's height on the screen in the view shown (checked clear of the panels).
  auto check = [&](const char* view) -> float {
    SCOPED_TRACE(view);
    EXPECT_FALSE(field->IsActionPlaying());
    EXPECT_TRUE(field->PlaceShown(attacker, 2)) << "the attacking army";
    const std::vector<Box> under = panels();
    EXPECT_GE(under.size(), 8u);
    for (int part = 0; part < 2; ++part) {
      KassenScreenRect box;
      const char* what = part == 0 ? "castle" : "army";
      if (!(part == 0 ? field->CastleScreenBox(box) : armyBox(box))) {
        ADD_FAILURE() << what << " behind the eye";
        continue;
      }
      EXPECT_TRUE(box.left >= 0 && box.top >= 0 && box.right <= 1280 && box.bottom <= 720)
          << what << " " << box.left << "," << box.top << " - " << box.right << "," << box.bottom;
      for (const Box& p : under)
        EXPECT_TRUE(box.right <= p.l || box.left >= p.r || box.bottom <= p.t || box.top >= p.b)
            << what << " " << box.left << "," << box.top << " - " << box.right << "," << box.bottom << " under "
            << p.what << " " << p.l << "," << p.t << " - " << p.r << "," << p.b;
    }
    KassenScreenRect castle{};
    field->CastleScreenBox(castle);
    return castle.bottom - castle.top;
  };
  auto everyLaneShown = [&] {
    for (int lane = 1; lane <= g_Battle.laneCount; ++lane)
      for (int column : {0, 7}) {
        const FieldPoint p = KassenFieldPosition(g_Battle.siroSize, lane, column, FieldPoint{0, 0});
        float x = 0, y = 0;
        if (!field->ProjectToScreen(p.along, 0, p.across, x, y) || x < 260 || x > 900 || y < 234 || y > 540)
          return false;
      }
    return true;
  };
  auto closeUpLabel = [&] { return TextIn(menu->FindButtonById(1000), 0); };
  // A click on a view button, as the player clicks: the frames until the field takes it, then the
  // camera's move; false when the button is not there or the click changes nothing.
  auto press = [&](int id) {
    const bool before = id == 401 ? field->OverviewCameraOn() : field->CloseUp();
    if (!ClickButton(id)) return false;
    bool moved = false;
    for (int i = 0; i < 20 && (id == 401 ? field->OverviewCameraOn() : field->CloseUp()) == before; ++i) {
      driver_->Ticks(1);
      moved |= field->IsActionPlaying();
    }
    moved |= field->IsActionPlaying();
    settle();
    return moved && (id == 401 ? field->OverviewCameraOn() : field->CloseUp()) != before;
  };
  // The settings a new game starts with: 俯瞰 切, and the close-up off.
  if (field->OverviewCameraOn()) {
    ASSERT_TRUE(press(401));
  }
  ASSERT_FALSE(field->OverviewCameraOn());
  ASSERT_FALSE(field->CloseUp());
  const float whole = check("全景, 俯瞰 切");
  EXPECT_TRUE(everyLaneShown());
  const float pitchLow = field->Camera().pitch;
  EXPECT_EQ(closeUpLabel(), "接近");

  ASSERT_TRUE(press(1000)) << "接近 moves the camera";
  EXPECT_EQ(closeUpLabel(), "全景");
  const float near = check("接近, 俯瞰 切");
  EXPECT_GT(near, whole * 1.25f) << "接近 brings the castle nearer";

  ASSERT_TRUE(press(401)) << "俯瞰 moves the camera";
  const float nearAbove = check("接近, 俯瞰 入");
  EXPECT_GT(field->Camera().pitch, pitchLow + 10.0f) << "俯瞰 looks down";
  const float pitchHigh = field->Camera().pitch;

  ASSERT_TRUE(press(1000)) << "全景 moves the camera";
  EXPECT_EQ(closeUpLabel(), "接近");
  EXPECT_LT(check("全景, 俯瞰 入"), nearAbove / 1.25f) << "全景 draws back";
  EXPECT_TRUE(everyLaneShown()) << "全景 shows every lane";
  EXPECT_NEAR(field->Camera().pitch, pitchHigh, 0.5f);

  ASSERT_TRUE(press(401)) << "俯瞰 切 moves the camera";
  check("全景, 俯瞰 切 again");
  EXPECT_NEAR(field->Camera().pitch, pitchLow, 0.5f) << "俯瞰 切 looks from low again";
}

INSTANTIATE_TEST_SUITE_P(AttackerAndDefender, SiegeViews, testing::Values(0, 1));

// Every clan of the sample scenarios has its home castle fully manned, so an army marching from it
// has more units than the widest field has lanes: the player meets the reserve (swap, detached
// force) in his first battles.
TEST_F(BattleScreenRun, SampleArmiesMarchWithReserves) {
  const std::string old = GetModuleDir();
  ASSERT_TRUE(SetModuleDirFromHost(V4_TEST_GAME_DIR));
  for (int n : {0, 1}) {
    ASSERT_TRUE(LoadScenarioTables(ScenarioDirectory(n).c_str())) << n;
    int clans = 0;
    for (int c = 0; c < kDaimyoInPlay; ++c) {
      const uint16_t head = DaimyoTable[c].head;
      if (head >= NullBusyoId) continue;
      ++clans;
      EXPECT_EQ(CountSiroBusyo(BusyoTable[head].siro), kSiroListLen) << "scenario " << n << ", clan " << c;
    }
    EXPECT_GT(clans, 0);
  }
  SetModuleDir(old.c_str());
}

// The panels' texts stay inside their boxes: a unit panel's label (a long name, then soldiers,
// morale and lane) within its area, and every text of the duel panels within the panel (300 x 110).
TEST_F(BattleScreenRun, PanelTextsStayInsideTheirBoxes) {
  if (!Start(true)) GTEST_SKIP() << "no GL 3.3 context offscreen";
  Build({25, 25, 20}, {40, 40, 30});
  std::strcpy(BusyoTable[att[0]].name, "長宗我部 元親");
  BeginPlayerBattle();
  for (int i = 0; i < 3000 && !(Scene() && Scene()->GetPhase() == 12); ++i) Play();
  ASSERT_TRUE(Scene() && Scene()->GetPhase() == 12);
  for (int i = 0; i < 3000 && Scene()->IsActionPlaying(); ++i) driver_->Ticks(1);
  driver_->Ticks(2);
  CVMenuBase* menu = Scene()->FindMenu(0);
  int labels = 0;
  for (int i = 0; i < kBattleUnits; ++i) {
    CVMenuBtn* panel = menu->FindButtonById(2000 + i);
    if (!panel || !panel->TestFlag(kWfShown)) continue;
    auto* t = dynamic_cast<CVMenuText*>(panel->FindChild(kWidgetText, 0));
    ASSERT_NE(t, nullptr);
    Vector3 used;
    t->GetTextSize(used);
    EXPECT_GT(used.x, 0.0f) << t->Text();
    EXPECT_LE(used.x, t->size.x) << "unit panel " << i << ": " << t->Text();
    EXPECT_LE(used.y, t->size.y) << "unit panel " << i << ": " << t->Text();
    ++labels;
  }
  EXPECT_GE(labels, 3);
  for (int side = 0; side < 2; ++side) {
    CVMenuBase* duel = Scene()->DuelPanel(side);
    ASSERT_NE(duel, nullptr);
    for (int j = 0; j < 5; ++j) {
      auto* t = dynamic_cast<CVMenuText*>(duel->FindChild(kWidgetText, j));
      ASSERT_NE(t, nullptr);
      EXPECT_LE(t->position.x + t->size.x, 300.0f) << "duel " << side << " text " << j;
      EXPECT_LE(t->position.y + t->size.y, 110.0f) << "duel " << side << " text " << j;
      Vector3 used;
      t->GetTextSize(used);
      EXPECT_LE(used.x, t->size.x) << "duel " << side << " text " << j << ": " << t->Text();
    }
  }
}

// The names under the order icons stand 56 pixels apart: the widest a name there can be, a lane
// copy's "<family>分隊", fits its box for every general of both sample scenarios, so no two names
// run together.
TEST_F(BattleScreenRun, OrderIconNamesFitTheirStep) {
  ASSERT_TRUE(Start(false));
  ASSERT_TRUE(GetSceneMgr().ChangeScene(8, 1));
  CVMenuBase* frame = Scene()->FindMenu(0)->FirstChild();
  CVMenuBase* icons = frame && frame->NextSibling() ? frame->NextSibling()->NextSibling() : nullptr;
  ASSERT_NE(icons, nullptr);
  CVMenuBase* first = icons->FindChild(kWidgetSprite, 0);
  CVMenuBase* second = icons->FindChild(kWidgetSprite, 1);
  ASSERT_TRUE(first && second);
  const float step = second->position.x - first->position.x;
  auto* name = dynamic_cast<CVMenuText*>(first->FindChild(kWidgetText, 1));
  ASSERT_NE(name, nullptr);
  EXPECT_LE(name->size.x, step) << "the name boxes do not overlap";
  BattleUnit& copy = g_Battle.sides[0].units[1];
  copy.copyMark = 16;
  int measured = 0;
  for (int n : {0, 1}) {
    ASSERT_TRUE(LoadScenarioTables(ScenarioDirectory(n).c_str())) << n;
    for (int g = 0; g < kBusyoCount; ++g) {
      if (!BusyoTable[g].name[0]) continue;
      copy.general = static_cast<uint16_t>(g);
      const std::string label = CVSceneKassen::UnitName(0, 1, true);
      name->SetTextRaw(label.c_str(), 0, 0, 0);
      Vector3 used;
      name->GetTextSize(used);
      EXPECT_LE(used.x, name->size.x) << "scenario " << n << ": " << label;
      ++measured;
    }
  }
  EXPECT_GT(measured, 100);
}

// The texts that stand over the sky, where drifting clouds are as pale as their letters, carry a dark
// outline: the message line, the rounds left, the enemy's list and the names under the order icons.
// Those names stand below their icon's point and clear of the duel panels (they ran over both).
TEST_F(BattleScreenRun, TheTextsOverTheSkyStayReadable) {
  ASSERT_TRUE(Start(false));
  ASSERT_TRUE(GetSceneMgr().ChangeScene(8, 1));
  CVMenuBase* frame = Scene()->FindMenu(0)->FirstChild();
  ASSERT_NE(frame, nullptr);
  for (int i : {0, 1, 2, 3, 4, 5, 6, 8}) {
    auto* t = dynamic_cast<CVMenuText*>(frame->FindChild(kWidgetText, i));
    ASSERT_NE(t, nullptr) << i;
    EXPECT_GT(t->frameValue, 0) << "text " << i << " of the frame has no outline";
  }
  CVMenuBase* icons = frame->NextSibling() ? frame->NextSibling()->NextSibling() : nullptr;
  ASSERT_NE(icons, nullptr);
  CVMenuBase* panel = Scene()->DuelPanel(0);
  ASSERT_NE(panel, nullptr);
  Vector3 at;
  panel->GetParentWorldPos(at);
  const float panelTop = at.y + panel->position.y;
  constexpr float kPoint = 44.0f;  // the icon picture's point, its lowest drawn row
  int names = 0;
  for (CVMenuBase* icon = icons->FindChild(kWidgetSprite, 0); icon; icon = icon->NextSibling(), ++names) {
    auto* name = dynamic_cast<CVMenuText*>(icon->FindChild(kWidgetText, 1));
    ASSERT_NE(name, nullptr);
    EXPECT_GT(name->frameValue, 0) << "icon " << names;
    Vector3 iconAt;
    icon->GetParentWorldPos(iconAt);
    const float iconTop = iconAt.y + icon->position.y;
    EXPECT_GE(name->position.y, kPoint) << "icon " << names << ": the name runs over the point";
    EXPECT_LE(iconTop + name->position.y + name->size.y, panelTop)
        << "icon " << names << ": the name runs under the panel";
  }
  EXPECT_EQ(names, 10);
}

// The close-up of a volley (the attack presentation, display mode 2) changes the screen under the
// cover, a veil that darkens it: no frame of the change is a whole black frame.
TEST_F(BattleScreenRun, AVolleysCloseUpNeverFlashesABlackFrame) {
  if (!Start(true)) GTEST_SKIP() << "no GL 3.3 context offscreen";
  Build({25, 25, 20}, {40, 40, 30});
  for (int g : att) BusyoTable[g].guns = 10;
  for (int g : def) BusyoTable[g].guns = 12;
  BeginPlayerBattle();
  std::vector<uint8_t> px;
  int watched = 0, volleys = 0;
  bool inVolley = false;
  for (int i = 0; i < 20000 && !g_battleDone && volleys < 2; ++i) {
    Play();
    CVSceneKassen* s = Scene();
    const bool volley = s && s->Field() && s->Field()->ActionStep() != 0 && s->Field()->CurrentAttack().gunVolley;
    if (inVolley && !volley) ++volleys;
    inVolley = volley;
    if (!volley && !(s && s->DisplayModes().Pending())) continue;
    ASSERT_TRUE(dg_->Device()->ReadBackBuffer(plat::Rect{0, 0, 1280, 720}, &px));
    int dark = 0;
    for (size_t idx = 0; idx < px.size(); idx += 4) dark += px[idx] + px[idx + 1] + px[idx + 2] < 30;
    const int percent = static_cast<int>(100L * dark / static_cast<long>(px.size() / 4));
    EXPECT_LT(percent, 95) << "frame " << i << ": a whole black frame";
    ++watched;
  }
  EXPECT_GT(volleys, 0) << "a volley was presented";
  EXPECT_GT(watched, 10);
}

// Two of the player's units in a row: the second one's order menu is built for him, so a unit
// without guns is never offered 鉄砲 because the unit before him had guns.
TEST_F(BattleScreenRun, EachUnitsOrderMenuIsItsOwn) {
  ASSERT_TRUE(Start(false));
  Build({25, 25, 20}, {40, 40, 30});
  BusyoTable[att[1]].guns = 0;
  BusyoTable[att[2]].guns = 0;
  BeginPlayerBattle();
  waits_ = true;
  for (int i = 0; i < 20000 && !g_battleDone; ++i) Play();
  ASSERT_TRUE(g_battleDone);
  EXPECT_GE(orders_, 3);
  EXPECT_EQ(staleCommands_, 0);
}

// Every kind mark of the battle screen is the one the map's lists and the general page show:
// kind 1 is the third picture, kind 2 the first, kind 3 the second.
TEST_F(BattleScreenRun, KindMarksAreTheMapsForEveryKind) {
  ASSERT_TRUE(Start(false));
  Build({25, 25, 20}, {40, 40, 30});
  BusyoTable[att[0]].kind = 1;
  BusyoTable[att[1]].kind = 2;
  BusyoTable[att[2]].kind = 3;
  BeginPlayerBattle();
  for (int i = 0; i < 20000 && !g_battleDone && !(Scene() && Scene()->GetPhase() == 12); ++i) Play();
  CVSceneKassen* scene = Scene();
  ASSERT_TRUE(scene && scene->GetPhase() == 12) << "the battle began";
  CVMenuBase* menu = scene->FindMenu(0);
  struct Case {
    int kind, picture;
  };
  for (Case c : {Case{1, 2}, Case{2, 0}, Case{3, 1}}) {
    SCOPED_TRACE(c.kind);
    EXPECT_EQ(KindPictureIndex(c.kind), c.picture) << "the map's lists and the general page";
    int unit = -1;
    for (int i = 0; i < kBattleUnits && unit < 0; ++i)
      if (g_Battle.sides[0].units[i].general != kNoUnitGeneral && g_Battle.sides[0].units[i].kind == c.kind) unit = i;
    ASSERT_GE(unit, 0);
    scene->RefreshPanels();
    CVMenuBtn* panel = menu->FindButtonById(2000 + unit);
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->FindChild(kWidgetSprite, 1)->GetState(), c.picture) << "the unit list";
    scene->ShowDuelPanels(unit, -1, 0);
    ASSERT_NE(scene->DuelPanel(0), nullptr);
    EXPECT_EQ(scene->DuelPanel(0)->FindChild(kWidgetSprite, 1)->GetState(), c.picture) << "the duel panel";
  }
  // The duel panel's sheet holds the marks in the map's order, so a state shows the same mark.
  auto marks = [](const char* sheet, const char* file) {
    std::ifstream in(fs::path(V4_TEST_SOURCE_DIR) / "data" / "image" / sheet);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string out;
    size_t at = text.find(std::string("\"") + file + "\"");
    const size_t end = at == std::string::npos ? at : text.find("\"file\"", at + 1);
    while (at != std::string::npos && (at = text.find("\"text\": \"", at)) < end) {
      at += 9;
      out += text.substr(at, text.find('"', at) - at) + " ";
    }
    return out;
  };
  EXPECT_EQ(marks("kassen.json", "kassen/duel_kind.png"), marks("slg.json", "slg/kind.png"));
  EXPECT_EQ(marks("slg.json", "slg/kind.png"), "\xE6\xAD\xA6 \xE6\x99\xBA \xE5\xB0\x86 ") << "武 智 将 (UTF-8)";
}

// A greyed command says why it is refused, as the map's greyed commands do: on the hint line while
// the pointer is on it, and in the message line for a while after a click; then the question is
// back. 接近 moves the camera to the nearer view and 全景 back.
TEST_F(BattleScreenRun, GreyedCommandsTellWhyAndTheCloseUpMovesTheCamera) {
  ASSERT_TRUE(Start(false));
  PlayerDaimyoId = 3;
  HandField();
  ASSERT_TRUE(GetSceneMgr().ChangeScene(8, 1));
  CVSceneKassen* scene = Scene();
  ASSERT_NE(scene, nullptr);
  BuildBattleOrder();
  // The acting unit is an ordinary unit of the player's in a lane at the edge: no swap.
  g_Battle.currentActor = 0;
  g_Battle.order.assign(1, BattleOrderEntry{0, 0, g_Battle.sides[0].units[0].general, false});
  g_Battle.slots[0][0].column = 0;
  scene->SetPhase(12);
  driver_->Ticks(1);
  CVMenuBase* menu = scene->FindMenu(0);
  int swap = -1;
  for (int i = 0; i < kKassenCommandButtons; ++i)
    if (KassenCommandSet(2, i).code == 20) swap = 300 + i;
  ASSERT_GE(swap, 0);
  ASSERT_FALSE(IsBattleCommandEnabled(20));
  const std::string why = BattleCommandRefusal(20);
  EXPECT_EQ(why, "端の列では交代できません");
  EXPECT_EQ(BattleCommandRefusal(23), nullptr) << "an enabled command has no refusal";
  const std::string question = scene->Message();
  const ScreenPoint at = v4test::ButtonCentre(menu, swap);
  driver_->SetPointer(at.x, at.y);
  driver_->Ticks(2);
  EXPECT_EQ(TextIn(menu->FirstChild(), 7), why) << "the hint line on the pointer";
  driver_->Click(at, false, {1, 1, 2});
  EXPECT_EQ(std::string(scene->Message()), why) << "a click shows the reason";
  EXPECT_EQ(scene->TakeResult(), -1) << "and picks nothing";
  EXPECT_TRUE(scene->RefusalShown());
  driver_->SetPointer(0, 0);
  for (int i = 0; i < 200 && scene->RefusalShown(); ++i) driver_->Ticks(1);
  EXPECT_EQ(std::string(scene->Message()), question) << "the question comes back";

  KassenField3D* field = scene->Field();
  ASSERT_NE(field, nullptr);
  const int resting = field->CameraPreset();
  ASSERT_TRUE(resting == 1 || resting == 2);
  scene->UpdateMainMenu(0, 0, 0, 1000);
  EXPECT_TRUE(field->CloseUp());
  EXPECT_EQ(field->CameraPreset(), resting + 2) << "接近 shows the nearer view";
  EXPECT_TRUE(field->IsActionPlaying()) << "the camera moves";
  scene->UpdateMainMenu(0, 0, 0, 1000);
  EXPECT_EQ(field->CameraPreset(), resting) << "全景 goes back";
}

// Through a whole battle: while the field plays an action the scene stands in phase 2 with no
// question; while the enemy moves the line says so, never the player's last question; the sent
// detached force reads 別働 in its panel and has its place in the order row.
TEST_F(BattleScreenRun, ActionsPlayInPhaseTwoAndTheEnemysTurnAsksNothing) {
  ASSERT_TRUE(Start(false));
  Build({25, 25, 20, 20, 15, 15}, {40, 40, 30});
  BeginPlayerBattle();
  tryAll_ = true;
  int actionFrames = 0, outOfPhase = 0, enemyFrames = 0, staleQuestions = 0;
  bool detachedRead = false, detachedInRow = false;
  for (int i = 0; i < 30000 && !g_battleDone; ++i) {
    Play();
    CVSceneKassen* s = Scene();
    if (!s || !s->Field() || g_Battle.fieldBattle == 0) continue;
    if (s->Field()->ActionStep() != 0) {
      ++actionFrames;
      outOfPhase += s->GetPhase() != 2;
    }
    const int a = g_Battle.currentActor;
    if (a >= 0 && a < static_cast<int>(g_Battle.order.size()) && g_Battle.order[a].side == 1) {
      ++enemyFrames;
      const std::string m = s->Message();
      staleQuestions +=
          m == "どの方向に移動しますか？" || m == "どの方向を攻撃しますか？" || m == "どの命令をあたえますか？";
    }
    const BattleFieldSlot& d = g_Battle.slots[0][g_Battle.laneCount];
    if (d.unit < kBattleUnits && g_Battle.sides[0].units[d.unit].lane == g_Battle.laneCount) {
      CVMenuBtn* panel = s->FindMenu(0)->FindButtonById(2000 + d.unit);
      detachedRead |= panel && TextIn(panel, 0).find("別働") != std::string::npos;
      int queue[10];
      const int n = KassenOrderQueue(queue, 10);
      for (int q = 0; q < n; ++q) detachedInRow |= queue[q] == d.unit;
    }
  }
  ASSERT_TRUE(g_battleDone);
  EXPECT_GT(actionFrames, 0);
  EXPECT_EQ(outOfPhase, 0) << "frames of an action outside phase 2";
  EXPECT_GT(enemyFrames, 0);
  EXPECT_EQ(staleQuestions, 0) << "frames of the enemy's turn under the player's question";
  if (detached_ >= 0) {
    EXPECT_TRUE(detachedRead) << "the detached force reads 別働";
    EXPECT_TRUE(detachedInRow) << "and stands in the order row";
  }
}

// While the battle waits for the player's order the screen draws only when its picture changes:
// the field's ambience moves a few times a second, so most frames are left undrawn (the frame
// record's "drawn" figure); a click that plays an action is drawn frame by frame again.
TEST_F(BattleScreenRun, WaitingForAnOrderLeavesMostFramesUndrawn) {
  if (!Start(true)) GTEST_SKIP() << "no GL 3.3 context offscreen";
  Build({25, 25, 20}, {40, 40, 30});
  BeginPlayerBattle();
  g_BattleConfig.debugWeather = 1;  // rain: the busiest ambience
  for (int i = 0; i < 20000 && !g_battleDone; ++i) {
    CVSceneKassen* s = Scene();
    if (s && s->GetPhase() == 12 && !s->IsActionPlaying() && !s->DisplayModes().Pending()) break;
    Play();
  }
  ASSERT_TRUE(Scene() && Scene()->GetPhase() == 12) << "the player's order is asked";
  dg_->SetSkipUnchangedFrames(true);
  driver_->Ticks(30);  // the last presentation settles
  const uint64_t before = dg_->GetFrameStats().drawn;
  constexpr int kFrames = 180;
  driver_->Ticks(kFrames);
  const uint64_t drawn = dg_->GetFrameStats().drawn - before;
  // A step of the ambience every 100 ms, each drawn twice (a change, then the frame that shows
  // the picture settled): about a third of the frames at 18 ms a frame; every frame before.
  EXPECT_LT(drawn, static_cast<uint64_t>(kFrames / 2)) << "frames drawn of " << kFrames << " while waiting";
  EXPECT_GT(drawn, 0u) << "the rain and the sky still move";
  g_BattleConfig.debugWeather = -1;
}

// The battle-start question (設定 → 合戦の開始 = 確認): its form says what a yes does, and the
// answers do what it says: yes lets the battle run by itself (the battle screen never opens), no
// opens the battle screen for the player to command.
class BattleStartQuestion : public BattleScreenRun, public testing::WithParamInterface<int> {
 protected:
  // Clicks the answer on the form's own panel (every panel has buttons 1 and 2) once it shows.
  void ClickAnswer(CVSceneDlg* dlg, int answer) {
    CVMenuBase* panel = dlg->GetKindWindow() ? dlg->GetKindWindow()->GetParent() : nullptr;
    CVMenuBtn* b = panel ? panel->FindButtonById(answer) : nullptr;
    if (b && b->TestFlag(kWfShown) && !b->TestFlag(kWfNoHit))
      driver_->Click(v4test::ButtonCentre(panel, answer), false, {1, 1, 2});
    else
      driver_->Ticks(1);
  }
  // Yes ran the battle by itself; no opened the battle screen; the map told which.
  static void ExpectTheAnswerActed(int answer, bool opened, const StepMap& map) {
    std::string told;
    for (const StepMap::Told& t : map.messages) told += t.text + " / ";
    if (answer == 1) {
      EXPECT_FALSE(opened) << "yes: the battle ran by itself";
      EXPECT_EQ(g_Battle.mode, 1);
      EXPECT_NE(told.find("自動戦闘を行います"), std::string::npos) << told;
    } else {
      EXPECT_TRUE(opened) << "no: the player commands the battle";
      EXPECT_EQ(g_Battle.mode, 2);
      EXPECT_NE(told.find("合戦を開始します"), std::string::npos) << told;
    }
  }
};

TEST_P(BattleStartQuestion, TheAnswerDoesWhatTheFormSays) {
  const int answer = GetParam();
  ASSERT_TRUE(Start(false));
  Build({25, 25, 20}, {40, 40, 30});
  BeginPlayerBattle();
  g_BattleConfig.startOption = 2;  // ask each time
  StepMap map;
  worldServices.Change([&](WorldServices& sv) { sv.slgScene = &map; });
  std::string form;
  bool opened = false;
  for (int i = 0; i < 30000 && !g_battleDone; ++i) {
    auto* dlg = dynamic_cast<CVSceneDlg*>(GetSceneMgr().GetCurrentScene());
    if (dlg && dlg->GetKind() == question_kind::kAutoBattle && dlg->GetPhase() == question_kind::kAutoBattle &&
        form.empty()) {
      // The words of the picture the form's kind window shows.
      std::ifstream in(std::string(V4_TEST_SOURCE_DIR) + "/data/image/dialog.json");
      const nlohmann::json d = nlohmann::json::parse(in, nullptr, false);
      for (const nlohmann::json& p : d.value("pictures", nlohmann::json::array()))
        if (p.value("file", "") == "dialog/kind.png")
          for (const nlohmann::json& shape : p["cells"][dlg->GetKindWindow()->GetState()])
            form += shape.value("text", "");
      ASSERT_FALSE(form.empty());
    }
    if (dlg && dlg->GetKind() == question_kind::kAutoBattle) {
      ClickAnswer(dlg, answer);
      continue;
    }
    opened |= GetSceneMgr().GetCurrentSceneId() == 8;
    Play();
  }
  ASSERT_TRUE(g_battleDone) << "scene " << GetSceneMgr().GetCurrentSceneId() << " game mode " << GameMode << " step "
                            << g_StepMachine.step[0] << " form " << form.size();
  ASSERT_FALSE(form.empty()) << "the battle-start question was asked";
  EXPECT_NE(form.find(reinterpret_cast<const char*>(u8"自動戦闘にしますか")), std::string::npos) << form;
  ExpectTheAnswerActed(answer, opened, map);
  ExpectClean();
}

// A battle left while its start question stands (the player loads a game taken on the map before
// it: the loaded turn holds no battle, the map is back on top) takes its question with it: the next
// battle asks its own, and its answer does what the form says.
TEST_P(BattleStartQuestion, ABattleLeftUnderItsQuestionLeavesTheNextItsOwn) {
  const int answer = GetParam();
  ASSERT_TRUE(Start(false));
  Build({25, 25, 20}, {40, 40, 30});
  BeginPlayerBattle();
  g_BattleConfig.startOption = 2;  // ask each time
  StepMap map;
  worldServices.Change([&](WorldServices& sv) { sv.slgScene = &map; });
  auto question = [] {
    auto* dlg = dynamic_cast<CVSceneDlg*>(GetSceneMgr().GetCurrentScene());
    return dlg && dlg->GetKind() == question_kind::kAutoBattle && dlg->GetPhase() == question_kind::kAutoBattle
               ? dlg
               : nullptr;
  };
  ASSERT_TRUE(driver_->TicksUntil(3000, [&] { return question() != nullptr; })) << "battle 1 asks";
  // The load: the question goes with the map it stood over, and the loaded turn has no battle.
  ASSERT_TRUE(GetSceneMgr().PopScene());
  ASSERT_EQ(GetSceneMgr().GetCurrentSceneId(), 1);
  g_battleDone = true;
  driver_->Ticks(5);
  BeginPlayerBattle();
  g_BattleConfig.startOption = 2;
  map.messages.clear();
  bool asked = false, opened = false;
  for (int i = 0; i < 30000 && !g_battleDone; ++i) {
    if (CVSceneDlg* dlg = question()) {
      asked = true;
      ClickAnswer(dlg, answer);
      continue;
    }
    if (dynamic_cast<CVSceneDlg*>(GetSceneMgr().GetCurrentScene()) && !asked) {
      driver_->Ticks(1);
      continue;
    }
    opened |= GetSceneMgr().GetCurrentSceneId() == 8;
    Play();
  }
  EXPECT_TRUE(asked) << "battle 2 asks its own question";
  ASSERT_TRUE(g_battleDone) << "scene " << GetSceneMgr().GetCurrentSceneId() << " step " << g_StepMachine.step[0] << "."
                            << g_StepMachine.subStep[0];
  ExpectTheAnswerActed(answer, opened, map);
  ExpectClean();
}

INSTANTIATE_TEST_SUITE_P(YesAndNo, BattleStartQuestion, testing::Values(1, 2));

// Every command button's round mark is a letter of the label its hover line shows (the hold's
// 篭, not the variant 籠), save the two marks that name the arm: 銃 for 鉄砲, 替 for 部隊交代.
TEST(BattleCommandMarks, EachMarkIsALetterOfItsLabel) {
  std::ifstream in(std::string(V4_TEST_SOURCE_DIR) + "/data/image/kassen.json");
  const nlohmann::json d = nlohmann::json::parse(in, nullptr, false);
  std::vector<std::string> marks;
  for (const nlohmann::json& p : d.value("pictures", nlohmann::json::array()))
    if (p.value("file", "") == "kassen/cmd_icon.png")
      for (const nlohmann::json& cell : p["cells"]) {
        std::string text;
        for (const nlohmann::json& shape : cell) text += shape.value("text", "");
        marks.push_back(text);
      }
  ASSERT_FALSE(marks.empty());
  int checked = 0;
  for (int set = 0; set < kKassenCommandSets; ++set)
    for (int i = 0; i < kKassenCommandButtons; ++i) {
      const KassenCommandEntry e = KassenCommandSet(set, i);
      if (e.code < 0 || e.code == 17 || e.code == 20) continue;
      ASSERT_LT(e.picture, static_cast<int>(marks.size()));
      const char* label = KassenCommandLabel(e.code);  // the game's own text, CP932
      ASSERT_NE(label, nullptr) << e.code;
      const std::string& mark = marks[e.picture];
      const std::string words = plat::Cp932ToUtf8(label);
      EXPECT_FALSE(mark.empty()) << "command " << e.code;
      EXPECT_NE(words.find(mark), std::string::npos) << "command " << e.code << ": " << mark << " / " << words;
      ++checked;
    }
  EXPECT_GT(checked, 20);
}

// A battle the player loses, commanded by hand or run by itself: after the battle the map tells
// what the battle cost his side, exactly the difference between his generals' figures before and
// after.
class LostBattle : public BattleScreenRun, public testing::WithParamInterface<int> {};

TEST_P(LostBattle, ThePlayersLossesAreTold) {
  const int option = GetParam();
  ASSERT_TRUE(Start(false));
  Build({12, 10}, {40, 40, 40, 30});  // too few to take the castle
  BeginPlayerBattle();
  g_BattleConfig.startOption = option;
  StepMap map;
  worldServices.Change([&](WorldServices& sv) { sv.slgScene = &map; });
  const Led before = LedBy(att, clanA);
  std::vector<std::string> shown;
  for (int i = 0; i < 40000 && !g_battleDone; ++i) {
    Play();
    if (CVSceneKassen* sc = Scene()) {
      const std::string m = sc->Message();
      if (!m.empty() && (shown.empty() || shown.back() != m)) shown.push_back(m);
    }
  }
  ASSERT_TRUE(g_battleDone) << "scene " << GetSceneMgr().GetCurrentSceneId() << ", phase "
                            << (Scene() ? Scene()->GetPhase() : -1) << ", round " << int(g_Battle.round);
  ASSERT_NE(g_Battle.sides[g_Battle.attackerSide].status, 0) << "the player's attack failed";
  EXPECT_EQ(g_Battle.mode, option == 1 ? 1 : 2);
  for (const StepMap::Told& t : map.messages) shown.push_back(t.text);
  std::string all;
  for (const std::string& m : shown) all += m + " / ";
  const Led after = LedBy(att, clanA);
  ASSERT_GT(before.soldiers, after.soldiers);
  const std::string cost = LossLine(clanA, before, after);
  EXPECT_TRUE(ALineOfAMessageIs(map, cost)) << cost << " in: " << all;
  ExpectClean();
}

INSTANTIATE_TEST_SUITE_P(ByHandAndByItself, LostBattle, testing::Values(0, 1));

// The order row's numbers are the turns the units still to act will take this round: one after the
// other from the turns already taken, also after a swap or a detached force rebuilt the order (where
// the rebuilt list holds units that already acted).
TEST_F(BattleScreenRun, TheOrderRowNumbersTheTurnsToComeWithoutGaps) {
  ASSERT_TRUE(Start(false));
  Build({25, 25, 20, 20, 15, 15}, {40, 40, 30});
  BeginPlayerBattle();
  tryAll_ = true;
  int rows = 0, gaps = 0, swapper = -1, afterSwap = -1, swapRound = -1;
  std::string bad;
  for (int i = 0; i < 30000 && !g_battleDone; ++i) {
    Play();
    CVSceneKassen* s = Scene();
    if (!s || g_Battle.fieldBattle == 0 || s->DisplayMode() != 1) continue;
    CVMenuBase* row = s->FindMenu(0)->FirstChild()->NextSibling()->NextSibling();
    std::vector<int> numbers;
    for (int slot = 0; slot < 10; ++slot) {
      CVMenuBase* icon = row->FindChild(kWidgetSprite, slot);
      if (icon && icon->TestFlag(kWfShown)) numbers.push_back(std::atoi(TextIn(icon, 0).c_str()));
    }
    if (numbers.empty()) continue;
    ++rows;
    std::string text;
    for (int n : numbers) text += std::to_string(n) + " ";
    for (size_t j = 1; j < numbers.size(); ++j)
      if (numbers[j] != numbers[j - 1] + 1) {
        ++gaps;
        bad = text;
      }
    // The unit that swaps heads the row while it picks; once the row changes, the next unit's turn
    // follows his.
    if (s->GetPhase() == 9 && swapper < 0) {
      swapper = numbers[0];
      swapRound = g_Battle.round;
    } else if (swapper >= 0 && afterSwap < 0 && numbers[0] != swapper && g_Battle.round == swapRound) {
      afterSwap = numbers[0];
    }
  }
  ASSERT_TRUE(g_battleDone);
  EXPECT_GT(rows, 0);
  ASSERT_GE(swapper, 1) << "the player swapped a unit in";
  EXPECT_EQ(gaps, 0) << "rows with a gap, e.g. " << bad;
  ASSERT_GE(afterSwap, 0) << "the row changed after the swap in the swap's round";
  EXPECT_EQ(afterSwap, swapper + 1) << "the turn after the swapping unit's";
}

// A deployment pick the question cannot take says why in the message line, and the question comes
// back: a unit already placed, and a last lane that would leave the commander off the field.
TEST_F(BattleScreenRun, DeploymentRefusalsSayWhy) {
  ASSERT_TRUE(Start(false));
  Build({25, 25, 20, 20}, {40, 40, 30});
  BeginPlayerBattle();
  auto phase = [&] { return Scene() ? Scene()->GetPhase() : -1; };
  ASSERT_TRUE(driver_->TicksUntil(5000, [&] { return phase() == 5 && !Scene()->IsActionPlaying(); }));
  ASSERT_TRUE(ClickExactly(12));
  ASSERT_TRUE(driver_->TicksUntil(500, [&] { return phase() == 7 || phase() == 8; }));
  // The formation picked stays in view (the round counter's place), into the battle.
  CVMenuBase* frame = Scene()->FindMenu(0)->FirstChild();
  EXPECT_EQ(TextIn(frame, 8), "鶴翼");
  if (phase() == 8) {
    ASSERT_TRUE(ClickButton(2000));
    ASSERT_TRUE(driver_->TicksUntil(500, [&] { return phase() == 7; }));
  }
  ASSERT_EQ(g_Battle.laneCount, 3);
  const int commander = CommanderUnit(0);
  ASSERT_GE(commander, 0);
  std::vector<int> others;
  for (int i = 0; i < kBattleUnits; ++i)
    if (i != commander && g_Battle.sides[0].units[i].general != kNoUnitGeneral) others.push_back(i);
  ASSERT_GE(others.size(), 3u);
  CVSceneKassen* scene = Scene();
  CVMenuBase* menu = scene->FindMenu(0);
  // Lane 1 takes a unit; a click on that unit again is refused with its reason, and places nothing.
  ASSERT_TRUE(ClickButton(2000 + others[0]));
  ASSERT_TRUE(driver_->TicksUntil(100, [&] { return g_Battle.sides[0].units[others[0]].lane == 0; }));
  ASSERT_TRUE(driver_->TicksUntil(100, [&] { return std::string(scene->Message()) == "弐の部隊は、誰にしますか？"; }));
  EXPECT_FALSE(scene->PanelSelectable(others[0]));
  driver_->Click(v4test::ButtonCentre(menu, 2000 + others[0]), false, {1, 1, 2});
  const std::string placed = std::string(CVSceneKassen::UnitName(0, others[0])) + "はすでに列1に配置されています";
  EXPECT_EQ(std::string(scene->Message()), placed);
  EXPECT_EQ(g_Battle.slots[0][1].unit, 255) << "nothing placed in lane 2";
  ASSERT_TRUE(driver_->TicksUntil(300, [&] { return !scene->RefusalShown(); }));
  EXPECT_EQ(std::string(scene->Message()), "弐の部隊は、誰にしますか？") << "the question is back";
  // Lanes 2 and 3 without the commander: the last one is refused and emptied, the reason readable
  // for a while, then the last lane's question again.
  ASSERT_TRUE(ClickButton(2000 + others[1]));
  ASSERT_TRUE(driver_->TicksUntil(100, [&] { return std::string(scene->Message()) == "参の部隊は、誰にしますか？"; }));
  ASSERT_TRUE(ClickButton(2000 + others[2]));
  EXPECT_TRUE(driver_->TicksUntil(30, [&] { return std::string(scene->Message()) == "大将が配置されていません"; }));
  int shown = 0;
  for (int i = 0; i < 300 && std::string(scene->Message()) != "参の部隊は、誰にしますか？"; ++i) {
    shown += std::string(scene->Message()) == "大将が配置されていません";
    driver_->Ticks(1);
  }
  EXPECT_GE(shown, 30) << "frames the reason stood in the message line";
  EXPECT_EQ(std::string(scene->Message()), "参の部隊は、誰にしますか？");
  EXPECT_EQ(g_Battle.sides[0].units[others[2]].lane, kNoLane) << "the last lane is undone";
  EXPECT_EQ(phase(), 7);
  // The commander in the last lane is taken, and the battle is asked to begin.
  ASSERT_TRUE(ClickButton(2000 + commander));
  EXPECT_TRUE(driver_->TicksUntil(300, [&] { return GetSceneMgr().GetCurrentSceneId() == 10; }));
  ASSERT_TRUE(ClickButton(1));
  ASSERT_TRUE(driver_->TicksUntil(3000, [&] { return phase() == 12; }));
  EXPECT_EQ(TextIn(Scene()->FindMenu(0)->FirstChild(), 8).rfind("鶴翼 残り", 0), 0u)
      << TextIn(Scene()->FindMenu(0)->FirstChild(), 8);
}

// A formation picked, then back from the commander question to hold the castle: the round counter's
// place names no formation (it kept the one picked before, as if the defenders took the field).
TEST_F(BattleScreenRun, HoldingAfterGoingBackNamesNoFormation) {
  ASSERT_TRUE(Start(false));
  Build({40, 40, 40, 30}, {10, 10});
  SiroTable[target].level = 20;
  SiroTable[refuge].owner = static_cast<uint8_t>(clanP);
  BeginPlayerBattle();
  PlayerDaimyoId = static_cast<uint8_t>(clanD);  // the player defends
  // His clan's head is not in the castle, so he names the commander himself.
  DaimyoTable[clanD].head = static_cast<uint16_t>(kBusyoCount - 1);
  auto phase = [&] { return Scene() ? Scene()->GetPhase() : -1; };
  ASSERT_TRUE(driver_->TicksUntil(5000, [&] { return phase() == 5 && !Scene()->IsActionPlaying(); }));
  ASSERT_TRUE(ClickExactly(14));
  ASSERT_TRUE(driver_->TicksUntil(500, [&] { return phase() == 8; }));
  CVMenuBase* frame = Scene()->FindMenu(0)->FirstChild();
  EXPECT_EQ(TextIn(frame, 8), "左雁");
  ASSERT_TRUE(ClickExactly(1));  // 戻る, read as back
  ASSERT_TRUE(driver_->TicksUntil(500, [&] { return phase() == 5; }));
  ASSERT_TRUE(ClickExactly(40));
  ASSERT_TRUE(driver_->TicksUntil(300, [&] { return GetSceneMgr().GetCurrentSceneId() == 10; }));
  EXPECT_EQ(TextIn(frame, 8), "") << "the hold question stands under a formation nobody took";
}

// The player's detached force says in its panel what it waits for: the rounds until it can strike
// with the commander's attack, that it can strike now, that it has struck.
TEST_F(BattleScreenRun, TheDetachedForceTellsWhatItWaitsFor) {
  ASSERT_TRUE(Start(false));
  PlayerDaimyoId = 3;
  HandField();
  ASSERT_TRUE(GetSceneMgr().ChangeScene(8, 1));
  CVSceneKassen* scene = Scene();
  ASSERT_NE(scene, nullptr);
  g_Battle.sides[0].units[3].lane = 3;
  g_Battle.slots[0][3] = BattleFieldSlot{3, 0, 1, 0};
  CVMenuBtn* panel = scene->FindMenu(0)->FindButtonById(2003);
  ASSERT_NE(panel, nullptr);
  struct Case {
    uint16_t countdown;
    const char* reads;
  };
  for (Case c : {Case{2, "別働 あと2"}, Case{1, "別働 あと1"}, Case{0, "別働 攻撃可"}, Case{0xFFFE, "別働 攻撃済"}}) {
    g_Battle.sides[0].countdown = c.countdown;
    scene->RefreshPanels();
    const std::string label = TextIn(panel, 0);
    EXPECT_NE(label.find(c.reads), std::string::npos) << c.countdown << ": " << label;
  }
}

// A question leaves the message line once it is answered: it never stands outside the phase that
// asks it (or its confirmation's) — through the attack it chose, the swap or the detached force it
// picked, the enemy's turn — and while the player's own attack plays the line says what he ordered.
TEST_F(BattleScreenRun, AnAnsweredQuestionLeavesTheMessageLine) {
  struct Question {
    const char* text;
    std::set<int> phases;
  };
  const Question questions[] = {
      {"どの命令をあたえますか？", {12, 15, 18}},
      {"どの方向を攻撃しますか？", {13}},
      {"どの方向に移動しますか？", {14}},
      {"どの部隊と交換しますか？", {9}},
      {"誰を別動隊にしますか？", {10}},
      {"退却か篭城を選択して下さい", {16}},
      {"合戦を開始します。", {7}},
      {"籠城します。", {19}},
      {"退却します。", {18, 19}},
  };
  ASSERT_TRUE(Start(false));
  Build({25, 25, 20, 20, 15, 15}, {40, 40, 30});
  BeginPlayerBattle();
  tryAll_ = true;
  settleFrames_ = 40;
  std::map<std::string, int> stale;  // frames a question stood outside its phases
  int ownAttackFrames = 0, told = 0;
  for (int i = 0; i < 30000 && !g_battleDone; ++i) {
    Play();
    CVSceneKassen* s = Scene();
    if (!s || !s->Field()) continue;
    const std::string m = s->Message();
    for (const Question& q : questions)
      if (m == q.text && !q.phases.count(s->GetPhase())) ++stale[m + " in phase " + std::to_string(s->GetPhase())];
    // A sub-question's phase (its buttons or unit picks) stands only while it is asked: after the
    // pick they are not offered through the move, swap or send they chose.
    for (const Question& q : questions)
      if (q.phases.size() == 1 && q.phases.count(s->GetPhase()) && m != q.text && !s->RefusalShown() &&
          std::set<int>{9, 10, 13, 14, 16}.count(s->GetPhase()))
        ++stale["phase " + std::to_string(s->GetPhase()) + " under " + m];
    if (g_Battle.fieldBattle != 0 && s->Field()->ActionStep() != 0 && s->Field()->CurrentAttack().side == 0) {
      ++ownAttackFrames;
      told += m.rfind("攻撃（", 0) == 0 || m.rfind("突撃（", 0) == 0 || m == "鉄砲";
    }
  }
  ASSERT_TRUE(g_battleDone);
  std::string all;
  for (const auto& [text, frames] : stale) all += text + ": " + std::to_string(frames) + " frames / ";
  EXPECT_TRUE(stale.empty()) << all;
  EXPECT_GT(ownAttackFrames, 0) << "the player attacked";
  EXPECT_EQ(told, ownAttackFrames) << "frames of the player's attack that said what he ordered";
  EXPECT_GE(swapped_, 0) << "the player swapped a unit in";
  EXPECT_GE(detached_, 0) << "and sent the detached force";
}

// The line that tells the enemy's turn after the player's question stays long enough to read (it
// is never replaced within 40 frames).
TEST_F(BattleScreenRun, TheEnemysTurnStaysLongEnoughToRead) {
  ASSERT_TRUE(Start(false));
  Build({25, 25, 20}, {40, 40, 30});
  BeginPlayerBattle();
  waits_ = true;
  int runs = 0, shortest = 1 << 30, run = 0;
  for (int i = 0; i < 30000 && !g_battleDone; ++i) {
    Play();
    CVSceneKassen* s = Scene();
    const bool told = s && std::string(s->Message()) == "敵の番です";
    if (told) {
      ++run;
    } else if (run > 0) {
      ++runs;
      shortest = std::min(shortest, run);
      run = 0;
    }
  }
  ASSERT_TRUE(g_battleDone);
  EXPECT_GT(runs, 0);
  EXPECT_GE(shortest, 40) << "frames the shortest enemy's turn was told";
}

// Every line a battle tells the player stands at least the read wait before the next replaces it,
// in the battle scene and on the map: the siege's orders ("…城を包囲します", "…に包囲されました"),
// the weather, the beaten side's losses in a battle run by itself. (The enemy's turn, which only
// marks whose turn it is while the field shows what he does, keeps its own wait.)
class ToldLines : public BattleScreenRun, public testing::WithParamInterface<int> {};

TEST_P(ToldLines, EachStandsTheReadWait) {
  const int kind = GetParam();  // 0 the player attacks by hand, 1 he holds his castle, 2 his attack runs by itself
  ASSERT_TRUE(Start(false));
  if (kind == 0) Build({40, 40, 40, 30}, {12, 10});
  if (kind == 1) Build({40, 40, 40, 30}, {10, 10});
  if (kind == 2) Build({12, 10}, {40, 40, 40, 30});
  if (kind == 1) SiroTable[target].level = 20;
  BeginPlayerBattle();
  if (kind == 1) {
    PlayerDaimyoId = static_cast<uint8_t>(clanD);
    holdsCastle_ = true;
  }
  if (kind == 2) g_BattleConfig.startOption = 1;
  StepMap map;
  map.clock = driver_.get();
  worldServices.Change([&](WorldServices& sv) { sv.slgScene = &map; });
  // The read wait (two seconds) in the driver's 18 ms ticks, less the two a line's first and last
  // frames share.
  const uint32_t readMs = static_cast<uint32_t>(GameSpeedParams[4] / 2 * 3 / 2 - 2) * 18u;
  ASSERT_GE(readMs, 1900u);
  struct Line {
    std::string text;
    uint32_t from;
    bool told;  // a frame wait began with it
  };
  std::vector<std::string> shortLines;
  std::string all;
  Line cur{"", 0, false};
  for (int i = 0; i < 40000 && !g_battleDone; ++i) {
    Play();
    CVSceneKassen* sc = Scene();
    const std::string m = sc ? sc->Message() : "";
    if (m == cur.text) continue;
    if (cur.told && !m.empty() && cur.text != "敵の番です" && driver_->NowMs() - cur.from < readMs)
      shortLines.push_back(cur.text + " (" + std::to_string(driver_->NowMs() - cur.from) + " ms)");
    cur = Line{m, driver_->NowMs(), g_FrameWaitCounter.load() > 0};
    if (!m.empty()) all += m + " / ";
  }
  ASSERT_TRUE(g_battleDone);
  for (size_t i = 1; i < map.messages.size(); ++i) {
    const StepMap::Told &a = map.messages[i - 1], &b = map.messages[i];
    // A line the player's confirm holds stands as long as he wants (here the confirm comes at once).
    if (b.ms - a.ms < readMs && !a.confirmed)
      shortLines.push_back("map: " + a.text + " (" + std::to_string(b.ms - a.ms) + " ms)");
  }
  for (const StepMap::Told& t : map.messages) all += "map: " + t.text + " / ";
  EXPECT_TRUE(shortLines.empty()) << testing::PrintToString(shortLines) << "\nin: " << all;
  if (kind != 2) {
    EXPECT_TRUE(all.find("包囲") != std::string::npos || all.find("強襲") != std::string::npos)
        << "the siege was fought: " << all;
  } else {
    EXPECT_NE(all.find("を失いました"), std::string::npos) << all;
  }
}

INSTANTIATE_TEST_SUITE_P(AttackDefenceAndByItself, ToldLines, testing::Values(0, 1, 2));

// A battle of the player's run by itself on the map costs him one click a line, clicking each line
// away as soon as he may: a line held for his confirm has no read wait of its own before it, and a
// line he has read is not told and held again (the end of a battle with one result line and no
// losses was; so was the castle's fall, held, then told again at the end). The battle's end waits
// for one click.
class OneClickALine : public BattleScreenRun, public testing::WithParamInterface<int> {};

TEST_P(OneClickALine, OnTheMap) {
  const int kind = GetParam();  // 0 his attack runs by itself, 1 his defence does
  ASSERT_TRUE(Start(false));
  if (kind == 0) Build({40, 40, 40, 30}, {12, 10});
  if (kind == 1) Build({12, 10}, {40, 40, 40, 30});
  BeginPlayerBattle();
  if (kind == 1) PlayerDaimyoId = static_cast<uint8_t>(clanD);
  g_BattleConfig.startOption = 1;
  StepMap map;
  worldServices.Change([&](WorldServices& sv) { sv.slgScene = &map; });
  g_clickingReader = &map;
  for (int i = 0; i < 40000 && !g_battleDone; ++i) Play();
  g_clickingReader = nullptr;
  ASSERT_TRUE(g_battleDone);
  std::string all;
  for (const StepMap::Told& t : map.messages)
    all += t.text + " [" + std::to_string(t.readClicks) + (t.confirmed ? " held" : "") + "] / ";
  // The clicks each line took while it stood (told again at once, it still stood).
  std::vector<std::string> twice;
  int clicks = 0;
  for (size_t i = 0; i < map.messages.size(); ++i) {
    const StepMap::Told& t = map.messages[i];
    if (i > 0 && map.messages[i - 1].text != t.text) clicks = 0;
    clicks += t.readClicks + (t.confirmed ? 1 : 0);
    if (clicks > 1) twice.push_back(t.text);
  }
  EXPECT_TRUE(twice.empty()) << testing::PrintToString(twice) << "\nin: " << all;
  EXPECT_EQ(clicks, 1) << "the battle's end waits for one click: " << all;
  // The map shows how the battle ended last (its last result line, alone or with the others).
  const std::string& result = BattleResultText();
  const std::string lastLine = result.substr(result.rfind('\n') == std::string::npos ? 0 : result.rfind('\n') + 1);
  ASSERT_FALSE(lastLine.empty());
  StepMap last;
  last.messages = {map.messages.back()};
  EXPECT_TRUE(ALineOfAMessageIs(last, lastLine)) << "the battle's end, told last: " << all;
}

INSTANTIATE_TEST_SUITE_P(AttackAndDefence, OneClickALine, testing::Values(0, 1));

// A battle of the player's that ends before it is fought tells why on the map, where the aftermath
// holds it with the battle's outcome until he confirms: his castle had no general to defend it, or
// the debug setting won it at once (both went by in the battle scene in a moment).
class EndsAtOnce : public BattleScreenRun, public testing::WithParamInterface<int> {};

TEST_P(EndsAtOnce, TheMapTellsWhy) {
  const bool emptyCastle = GetParam() == 0;
  ASSERT_TRUE(Start(false));
  if (emptyCastle) {
    Build({40, 40}, {});
  } else {
    Build({40, 40}, {20, 20});
  }
  BeginPlayerBattle();
  if (emptyCastle) PlayerDaimyoId = static_cast<uint8_t>(clanD);  // the player holds the empty castle
  g_BattleConfig.debugAutoWin = emptyCastle ? 0 : 1;
  StepMap map;
  worldServices.Change([&](WorldServices& sv) { sv.slgScene = &map; });
  for (int i = 0; i < 40000 && !g_battleDone; ++i) Play();
  ASSERT_TRUE(g_battleDone);
  std::string all;
  for (const StepMap::Told& t : map.messages) all += t.text + " / ";
  const std::string why = emptyCastle ? std::string(GetSiroName(target, false)) + "城には武将がいません"
                                      : std::string("デバッグ設定の自動勝利で合戦を終えました");
  EXPECT_TRUE(ALineOfAMessageIs(map, why)) << why << " in: " << all;
}

INSTANTIATE_TEST_SUITE_P(EmptyCastleOrDebugWin, EndsAtOnce, testing::Values(0, 1));

// The first number after a mark in a panel's text ("兵29 士0"), -1 without the mark or a number.
int NumberAfter(const std::string& text, const char* mark) {
  const size_t at = text.find(mark);
  if (at == std::string::npos) return -1;
  size_t i = at + std::strlen(mark);
  if (i >= text.size() || text[i] < '0' || text[i] > '9') return -1;
  int n = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) n = n * 10 + (text[i] - '0');
  return n;
}

// Weak armies of the player's against a strong enemy, fought by hand with every unit waiting (so
// his units are beaten and routed), attacking or defending; each frame in the battle scene is
// looked at after the frame has run.
class ByHand : public BattleScreenRun, public testing::WithParamInterface<bool> {
 protected:
  void Fight(const std::function<void(CVSceneKassen&)>& look, bool even = false) {
    const bool defend = GetParam();
    ASSERT_TRUE(Start(false));
    if (even)
      Build({30, 30, 30}, {30, 30, 30});
    else if (defend)
      Build({40, 40, 40}, {6, 5, 5, 4});
    else
      Build({6, 5, 5, 4}, {40, 40, 40});
    BeginPlayerBattle();
    if (defend) PlayerDaimyoId = static_cast<uint8_t>(clanD);
    // Even armies: the player's units move up and attack; else every unit waits.
    waits_ = !even;
    for (int i = 0; i < 40000 && !g_battleDone; ++i) {
      Play();
      if (CVSceneKassen* scene = Scene(); scene && GetSceneMgr().GetCurrentSceneId() == 8) look(*scene);
    }
    ASSERT_TRUE(g_battleDone) << "the battle ended";
  }
  static CVMenuBase* Frame(CVSceneKassen& s) { return s.FindMenu(0)->FirstChild(); }
  // The first order icon's name, empty when none shows.
  static std::string FirstIconName(CVSceneKassen& s) {
    CVMenuBase* icon = Frame(s)->NextSibling()->NextSibling()->FindChild(kWidgetSprite, 0);
    return icon && icon->TestFlag(kWfShown) ? TextIn(icon, 1) : "";
  }
  // A unit's soldiers and morale as the lists show them (side 1's list shows no morale: -1).
  static std::pair<int, int> Listed(CVSceneKassen& s, int side, int unit) {
    // The enemy's list names the units there in order, with no line for an empty slot.
    int line = 0;
    for (int i = 0; i < unit; ++i) line += g_Battle.sides[1].units[i].general != kNoUnitGeneral;
    const std::string text =
        side == 0 ? TextIn(s.FindMenu(0)->FindButtonById(2000 + unit), 0) : TextIn(Frame(s), 1 + line);
    return {NumberAfter(text, "兵"), side == 0 ? NumberAfter(text, "士") : -1};
  }
};

// Every prompt for an order names one unit: the duel panel's first unit, the first order icon, the
// unit marked on the field and the unit the rules ask for are the same, a unit standing in a lane
// (one routed off the field before its turn in the round is asked for nothing; the battle met such
// a unit).
TEST_P(ByHand, EachPromptNamesTheUnitItOrders) {
  int prompts = 0, routedBeforeTurn = 0;
  std::vector<std::string> wrong;
  Fight([&](CVSceneKassen& scene) {
    const BattleState& b = g_Battle;
    for (int i = 0; i < kBattleUnits; ++i) {
      const BattleUnitView& v = b.views[0][i];
      if (v.status == 8 && !v.acted && v.orderIndex > b.currentActor && b.currentActor >= 0) ++routedBeforeTurn;
    }
    if (scene.GetPhase() != 12 || scene.IsActionPlaying() || std::string(scene.Message()) != "どの命令をあたえますか？")
      return;
    ++prompts;
    ASSERT_GE(b.currentActor, 0);
    const BattleOrderEntry& e = b.order[b.currentActor];
    ASSERT_EQ(e.side, 0) << "the player is asked for his own units";
    const BattleUnit& u = b.sides[0].units[e.unit];
    std::string seen;
    if (u.lane >= b.laneCount) seen += " the unit stands in no lane (" + std::to_string(u.lane) + ");";
    if (scene.Duel().first != e.unit || TextIn(scene.DuelPanel(0), 0) != CVSceneKassen::UnitName(0, e.unit))
      seen += " the duel panel shows " + TextIn(scene.DuelPanel(0), 0) + ";";
    if (FirstIconName(scene) != CVSceneKassen::UnitName(0, e.unit, true))
      seen += " the first order icon reads " + FirstIconName(scene) + ";";
    // The list marks the same unit (its label in gold), and no other.
    for (int i = 0; i < kBattleUnits; ++i) {
      CVMenuBtn* panel = scene.FindMenu(0)->FindButtonById(2000 + i);
      auto* label = panel ? dynamic_cast<CVMenuText*>(panel->FindChild(kWidgetText, 0)) : nullptr;
      if (!label || !panel->TestFlag(kWfShown)) continue;
      Color c;
      label->GetColour(c);
      const bool marked = c.r == 255 && c.g == 214 && c.b == 64;
      if (marked != (i == e.unit))
        seen += " the list " + std::string(marked ? "marks " : "does not mark ") + CVSceneKassen::UnitName(0, i) + ";";
    }
    if (scene.Field()->MarkedSide() != 0 || scene.Field()->MarkedPlace() != u.lane)
      seen += " the field marks side " + std::to_string(scene.Field()->MarkedSide()) + " place " +
              std::to_string(scene.Field()->MarkedPlace()) + ";";
    if (!seen.empty()) wrong.push_back(CVSceneKassen::UnitName(0, e.unit) + ":" + seen);
  });
  EXPECT_GT(prompts, 3);
  // The attack's weak army meets it (the defence may end before any of its units is routed).
  if (!GetParam()) {
    EXPECT_GT(routedBeforeTurn, 0) << "a unit of the player's was routed before its turn in the round";
  }
  EXPECT_TRUE(wrong.empty()) << testing::PrintToString(wrong);
}

// The duel panels and the unit lists read one figure: in every frame of the battle scene, each unit
// a duel panel shows has the soldiers (and for the player's units the morale) the lists show, the
// enemy's turns and the battle's end included; and once nothing plays the lists read the board.
TEST_P(ByHand, TheDuelPanelsAndTheListsReadOneFigure) {
  int compared = 0, atRest = 0;
  std::vector<std::string> wrong;
  std::array<int, 12 * 3> last = {};
  int stable = 0;
  Fight([&](CVSceneKassen& scene) {
    for (int panelNo = 0; panelNo < 2; ++panelNo) {
      const int flat = panelNo == 0 ? scene.Duel().first : scene.Duel().second;
      CVMenuBase* panel = scene.DuelPanel(panelNo);
      if (flat < 0 || !panel || !panel->TestFlag(kWfShown)) continue;
      const int side = flat / kBattleUnits, unit = flat % kBattleUnits;
      const std::pair<int, int> listed = Listed(scene, side, unit);
      if (listed.first < 0) continue;  // the enemy's list shows no soldiers for a unit off the field
      const int soldiers = NumberAfter(TextIn(panel, 2), "兵");
      const int morale = NumberAfter(TextIn(panel, 1), "");
      ++compared;
      if (soldiers != listed.first || (side == 0 && morale != listed.second))
        wrong.push_back(CVSceneKassen::UnitName(side, unit) + ": panel " + std::to_string(morale) + " / 兵" +
                        std::to_string(soldiers) + ", list 兵" + std::to_string(listed.first) + " 士" +
                        std::to_string(listed.second) + " (" + scene.Message() + ")");
    }
    // At rest (the board unchanged for two frames and nothing playing) the lists show the board.
    std::array<int, 12 * 3> now = {};
    for (int n = 0; n < 12; ++n) {
      const BattleUnit& u = g_Battle.sides[n / 6].units[n % 6];
      now[n * 3] = u.general, now[n * 3 + 1] = u.soldiers, now[n * 3 + 2] = u.morale;
    }
    stable = now == last ? stable + 1 : 0;
    last = now;
    if (stable < 2 || scene.IsActionPlaying()) return;
    for (int i = 0; i < kBattleUnits; ++i) {
      const BattleUnit& u = g_Battle.sides[0].units[i];
      if (u.general == kNoUnitGeneral) continue;
      ++atRest;
      const std::pair<int, int> listed = Listed(scene, 0, i);
      if (listed.first != u.soldiers || listed.second != u.morale)
        wrong.push_back(CVSceneKassen::UnitName(0, i) + ": list 兵" + std::to_string(listed.first) + " 士" +
                        std::to_string(listed.second) + ", board " + std::to_string(u.soldiers) + " / " +
                        std::to_string(u.morale) + " at rest");
    }
  });
  EXPECT_GT(compared, 100);
  EXPECT_GT(atRest, 10);
  EXPECT_TRUE(wrong.size() == 0) << wrong.size() << " disagreements, the first: "
                                 << testing::PrintToString(std::vector<std::string>(
                                        wrong.begin(), wrong.begin() + std::min<size_t>(wrong.size(), 8)));
}

// The unit the screen shows acting is one unit: while the field shows an attack (the player's own
// too, whose order passes the turn on before the field has shown it) the duel panel, the first order
// icon, the list's mark and the field's mark name its actor; once nothing plays, the enemy's turn
// ("敵の番です") shows the enemy whose turn it is in the duel, not the last attack's pair.
TEST_P(ByHand, TheUnitShownActingIsOneUnit) {
  int attacks = 0, ofThePlayer = 0, enemyTurns = 0;
  std::vector<std::string> wrong;
  Fight(
      [&](CVSceneKassen& scene) {
        const BattleState& b = g_Battle;
        const KassenField3D* field = scene.Field();
        ASSERT_NE(field, nullptr);
        int actor = -1, place = -1;
        if (field->ActionStep() != 0) {
          const KassenAttack& a = field->CurrentAttack();
          if (a.actorUnit < 0) return;
          actor = a.side * kBattleUnits + a.actorUnit;
          place = a.originLane;
          ++attacks;
          ofThePlayer += a.side == 0;
        } else if (!scene.IsActionPlaying() && std::string(scene.Message()) == "敵の番です" && b.currentActor >= 0) {
          const BattleOrderEntry& e = b.order[b.currentActor];
          if (e.side != 1 || b.sides[1].units[e.unit].lane >= b.laneCount) return;
          actor = kBattleUnits + e.unit;
          place = b.sides[1].units[e.unit].lane;
          ++enemyTurns;
        } else {
          return;
        }
        const int side = actor / kBattleUnits, unit = actor % kBattleUnits;
        const std::string name = CVSceneKassen::UnitName(side, unit);
        std::string seen;
        const int inDuel = side == 0 ? scene.Duel().first : scene.Duel().second;
        if (inDuel != actor) seen += " the duel panel shows unit " + std::to_string(inDuel) + ";";
        // The row heads with the unit whose attack shows (the enemy's turn keeps the row of the units
        // still to act: after his order it no longer holds him).
        if (field->ActionStep() != 0 && FirstIconName(scene) != CVSceneKassen::UnitName(side, unit, true))
          seen += " the first order icon reads " + FirstIconName(scene) + ";";
        for (int n = 0; n < 2 * kBattleUnits; ++n) {
          CVMenuBase* holder = n < kBattleUnits ? scene.FindMenu(0)->FindButtonById(2000 + n) : Frame(scene);
          auto* label = holder ? dynamic_cast<CVMenuText*>(holder->FindChild(kWidgetText, n < kBattleUnits ? 0 : n - 5))
                               : nullptr;
          if (!label || (n < kBattleUnits && !holder->TestFlag(kWfShown)) || label->Text() == std::string()) continue;
          Color c;
          label->GetColour(c);
          const bool marked = c.r == 255 && c.g == 214 && c.b == 64;
          if (marked != (n == actor))
            seen += " the list " + std::string(marked ? "marks " : "does not mark ") +
                    CVSceneKassen::UnitName(n / kBattleUnits, n % kBattleUnits) + ";";
        }
        if (field->MarkedSide() != side || field->MarkedPlace() != place)
          seen += " the field marks side " + std::to_string(field->MarkedSide()) + " place " +
                  std::to_string(field->MarkedPlace()) + ";";
        if (!seen.empty() && (wrong.empty() || wrong.back().rfind(name + ":", 0) != 0))
          wrong.push_back(name + ":" + seen + " (" + scene.Message() + ")");
      },
      true);
  EXPECT_GT(attacks, 0);
  EXPECT_GT(ofThePlayer, 0) << "the player's units attacked";
  EXPECT_GT(enemyTurns, 0);
  EXPECT_TRUE(wrong.empty()) << testing::PrintToString(wrong);
}

INSTANTIATE_TEST_SUITE_P(AttackOrDefence, ByHand, testing::Bool());

// The player's commander leads a handful of men against a strong enemy and is routed by an attack:
// his rout is told once the field has shown that attack (it came as the attack began to play, above
// the figures still to come), and the line stands the read wait from there.
TEST_F(BattleScreenRun, TheCommandersRoutIsToldOnceTheAttackHasShown) {
  ASSERT_TRUE(Start(false));
  Build({3, 40, 40}, {40, 40, 40});
  BeginPlayerBattle();
  waits_ = true;
  int told = 0;
  std::vector<std::string> wrong;
  std::string last;
  for (int i = 0; i < 40000 && !g_battleDone; ++i) {
    Play();
    CVSceneKassen* scene = Scene();
    if (!scene || GetSceneMgr().GetCurrentSceneId() != 8) continue;
    const std::string m = scene->Message();
    if (m == "大将が敗走しました" && last != m) {
      ++told;
      if (scene->IsActionPlaying()) wrong.push_back("told while the field still shows an action");
      if (g_FrameWaitCounter.load() <= 0) wrong.push_back("told with no read wait");
    }
    last = m;
  }
  ASSERT_TRUE(g_battleDone);
  EXPECT_EQ(told, 1) << "the commander's rout is told once";
  EXPECT_TRUE(wrong.empty()) << testing::PrintToString(wrong);
}

// The player defends by hand with the copies made to fill the lanes ahead of their generals, and is
// beaten. The units stand in lane order, so a copy comes before its general: the copies join their
// general's own unit again (his name, his commander mark), and from the line that tells the beaten
// side's loss each general's record holds what his men came to, as the map's header counts them.
// The field battle's turn order goes with the field battle, the siege names the generals and shows
// the player's commander, and the fallen castle leaves every defender who still serves one hundred
// men.
TEST_F(BattleScreenRun, CopiesAheadOfTheirGeneralsGiveThemTheirMenBack) {
  ASSERT_TRUE(Start(false));
  Build({40, 40, 40}, {6, 5});
  SiroTable[target].level = 0;                            // it falls in the siege whatever the attackers do
  SiroTable[refuge].owner = static_cast<uint8_t>(clanP);  // nowhere to flee: the defenders stay
  BeginPlayerBattle();
  PlayerDaimyoId = static_cast<uint8_t>(clanD);
  copiesFirst_ = true;
  waits_ = true;
  StepMap map;
  worldServices.Change([&](WorldServices& sv) { sv.slgScene = &map; });
  std::string beaten = ForceName(clanD);
  beaten.erase(0, beaten.find_first_not_of(' '));
  beaten += "は敗れて兵";
  const Led before = LedBy(def, clanD);
  bool copyAhead = false, lossTold = false, siegeShown = false;
  int lossFigure = -1, ledAtTheLoss = 0, rowAfterTheField = 0, siegeWithoutCommander = 0, panelGaps = 0, listGaps = 0;
  std::vector<std::string> wrong;
  std::set<std::string> siegeNames;
  for (int i = 0; i < 40000 && !g_battleDone; ++i) {
    Play();
    CVSceneKassen* s = Scene();
    if (!s || GetSceneMgr().GetCurrentSceneId() != 8) continue;
    const BattleSide& side = g_Battle.sides[0];
    for (int a = 0; a < kBattleUnits; ++a)
      for (int b = a + 1; b < kBattleUnits; ++b)
        copyAhead |= side.units[a].general != kNoUnitGeneral && side.units[a].general == side.units[b].general &&
                     side.units[a].copyMark != 0 && side.units[b].copyMark == 0 &&
                     side.units[a].lane < side.units[b].lane;
    const std::string m = s->Message();
    if (!lossTold && m.rfind(beaten, 0) == 0) {
      lossTold = true;
      lossFigure = NumberAfter(m, "兵");
      for (int g : def) {
        int led = 0;
        for (const BattleUnit& u : side.units) led += u.firstGeneral == g ? u.soldiers : 0;
        ledAtTheLoss += led;
        if (BusyoTable[g].soldiers != led)
          wrong.push_back(GetBusyoName(g) + std::string(" leads ") + std::to_string(BusyoTable[g].soldiers) +
                          ", his units " + std::to_string(led));
      }
    }
    // Once a side is out nobody takes another turn in the field: once the last attack has been
    // shown, no icon of its order shows.
    if ((g_Battle.sides[0].status != 0 || g_Battle.sides[1].status != 0) && !g_Battle.siegeUnderWay &&
        !s->IsActionPlaying()) {
      CVMenuBase* icon = s->FindMenu(0)->FirstChild()->NextSibling()->NextSibling()->FindChild(kWidgetSprite, 0);
      if (icon && icon->IsShown()) ++rowAfterTheField;
    }
    if (g_Battle.siegeUnderWay && s->DisplayMode() == 3 && !s->IsActionPlaying()) {
      siegeShown = true;
      // The copies' slots are empty now: the panels and the enemy's lines left stand together from
      // the top (the layout's panel places are 62 px apart from y 110), with no gap.
      std::vector<int> ys;
      for (int u = 0; u < kBattleUnits; ++u)
        if (CVMenuBtn* panel = s->FindMenu(0)->FindButtonById(2000 + u); panel && panel->TestFlag(kWfShown)) {
          siegeNames.insert(TextIn(panel, 0));
          ys.push_back(static_cast<int>(panel->position.y));
        }
      std::sort(ys.begin(), ys.end());
      for (size_t place = 0; place < ys.size(); ++place)
        if (ys[place] != 110 + 62 * static_cast<int>(place)) ++panelGaps;
      bool emptyLine = false;
      for (int line = 1; line <= kBattleUnits; ++line) {
        const bool empty = TextIn(s->FindMenu(0)->FirstChild(), line).empty();
        if (!empty && emptyLine) ++listGaps;
        emptyLine |= empty;
      }
      CVMenuBase* own = s->DuelPanel(0);
      if (!own || !own->IsShown() || TextIn(own, 0).find(GetBusyoName(def[0])) == std::string::npos)
        ++siegeWithoutCommander;
    }
  }
  ASSERT_TRUE(g_battleDone);
  ASSERT_TRUE(copyAhead) << "the deployment put a copy ahead of its general";
  ASSERT_TRUE(lossTold) << "the beaten side's loss was told";
  EXPECT_TRUE(wrong.empty()) << testing::PrintToString(wrong);
  EXPECT_EQ(rowAfterTheField, 0) << "frames showing the broken-off field battle's turn order";
  ASSERT_TRUE(siegeShown);
  for (const std::string& n : siegeNames) EXPECT_EQ(n.find("分隊"), std::string::npos) << n;
  EXPECT_EQ(siegeWithoutCommander, 0) << "siege frames whose first duel panel is not the player's commander";
  EXPECT_EQ(panelGaps, 0) << "siege frames' unit panels out of their places in order";
  EXPECT_EQ(listGaps, 0) << "siege frames whose enemy list has an empty line before a unit";
  ASSERT_EQ(g_Battle.outcome, 1) << "the castle fell";
  for (int g : def)
    if (GetBusyoDaimyo(g) < kDaimyoInPlay) {
      EXPECT_EQ(BusyoTable[g].soldiers, 1) << GetBusyoName(g) << " of clan " << GetBusyoDaimyo(g);
      EXPECT_EQ(BusyoTable[g].guns, 0) << GetBusyoName(g);
    }
  EXPECT_EQ(lossFigure, (before.soldiers - ledAtTheLoss) * 100) << "the loss told is what the generals lost";
  ExpectClean();
}

}  // namespace
