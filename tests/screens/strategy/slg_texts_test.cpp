// What the strategy screens tell the player, on the built sample data through the real screens:
// the clan panel's court title, and a battle of the player's clan ending on the map with how it
// ended, held until the player has read it.
#include "tests/screens/strategy/slg_play_fixture.h"

#include <set>
#include <string>
#include <vector>

#include "core/debug_words.h"
#include "core/game_file.h"
#include "formats/scramble/scramble.h"
#include "platform/image/png_file.h"
#include "screens/strategy/slg_dialogs.h"
#include "tests/support/or_none.h"
#include "ui/menus/menu_factory.h"
#include "world/slg_util.h"
#include "ui/layout/cv_script.h"

namespace {

// The pixels of a picture of the built data (a tig is a scrambled png).
plat::Canvas ReadPicture(const std::string& rel) {
  int32_t size = 0;
  uint8_t* data = LoadGameFile((std::string(GetModuleDir()) + rel).c_str(), &size);
  plat::Canvas c;
  if (!data) return c;
  if (rel.size() > 4 && rel.compare(rel.size() - 4, 4, ".tig") == 0)
    v4fmt::DescrambleInPlace(data, static_cast<size_t>(size), v4fmt::kScrambleSeedImage);
  std::string error;
  plat::DecodeCanvasPng(data, static_cast<size_t>(size), &c, &error);
  FreeGameFile(data);
  return c;
}

// Every frame of a dialog (the dialog scene's questions, every strategy dialog) hides what lies
// beneath it: the frame's picture is opaque inside its rounded corners; and shows its own top edge.
TEST(SlgTextsData, EveryDialogFrameIsOpaque) {
  const std::string old = GetModuleDir();
  ASSERT_TRUE(SetModuleDirFromHost(V4_TEST_GAME_DIR));
  std::vector<std::string> layouts = {"dialog.lay"};
  for (const auto& e :
       std::filesystem::directory_iterator(std::filesystem::path(V4_TEST_GAME_DIR) / "Data" / "layout")) {
    const std::string name = e.path().filename().string();
    if (name.rfind("slg_", 0) == 0 && e.path().extension() == ".lay") layouts.push_back(name);
  }
  ASSERT_GE(layouts.size(), 15u);
  int frames = 0;
  for (const std::string& name : layouts) {
    SCOPED_TRACE(name);
    CVScript script;
    ASSERT_TRUE(script.Load((std::string(GetModuleDir()) + "Data\\layout\\" + name).c_str()));
    for (int n = 0;; ++n) {
      const std::string window = "Window#" + std::to_string(n) + "/sprite";
      const CVScriptElement* sprite = FindScriptElement(script, window.c_str());
      if (!sprite) break;
      if (sprite->GetParam(0, 0.0f) != 0.0f) continue;  // a shared sprite list
      const int def = static_cast<int>(sprite->GetParam(1, -1.0f));
      const char* file = GetScriptString(script, ("SpriteLocal/#" + std::to_string(def)).c_str(), 0);
      ASSERT_NE(file, nullptr) << window;
      const plat::Canvas pic = ReadPicture(file);
      ASSERT_FALSE(pic.empty()) << file;
      const int margin = 24;  // the rounded corners
      int seeThrough = 0;
      for (int y = margin; y < pic.height() - margin; ++y)
        for (int x = margin; x < pic.width() - margin; ++x) seeThrough += pic.At(x, y).a != 255;
      EXPECT_EQ(seeThrough, 0) << file;
      ++frames;
      // Nothing the frame holds covers its top edge: a window of the frame that starts on the edge
      // is see-through (the panel picture squeezed to a band there hid the edge of the general table
      // and the clan information).
      for (int c = 0;; ++c) {
        const std::string child = "Window#" + std::to_string(n) + "/Window#" + std::to_string(c);
        const CVScriptElement* childSprite = FindScriptElement(script, (child + "/sprite").c_str());
        const CVScriptElement* childPos = FindScriptElement(script, (child + "/pos").c_str());
        if (!childSprite || !childPos) break;
        if (childPos->GetParam(1, 0.0f) > 4.0f || childSprite->GetParam(0, 0.0f) != 0.0f) continue;
        const char* childFile = GetScriptString(
            script, ("SpriteLocal/#" + std::to_string(int(childSprite->GetParam(1, -1.0f)))).c_str(), 0);
        ASSERT_NE(childFile, nullptr) << child;
        const plat::Canvas childPic = ReadPicture(childFile);
        int opaque = 0;
        for (int y = 0; y < childPic.height(); ++y)
          for (int x = 0; x < childPic.width(); ++x) opaque += childPic.At(x, y).a != 0;
        EXPECT_EQ(opaque, 0) << child << " (" << childFile << ") lies over the frame's top edge";
      }
    }
  }
  EXPECT_GE(frames, 18);
  SetModuleDir(old.c_str());
}

class SlgTexts : public SlgPlay {
 protected:
  void StartScenes() override {
    SlgPlay::StartScenes();
    InstallCommandRules();
  }
  void TearDown() override {
    SlgPlay::TearDown();
    ResetSlgCommandRules();
  }
  std::string ClanPanelText(int i) {
    auto* t = dynamic_cast<CVMenuText*>(Map()->ClanPanel()->FindChild(kWidgetText, i));
    return t && t->Text() ? t->Text() : "";
  }
};

// The court title the clan holds shows beside its rank; none shows nothing.
TEST_F(SlgTexts, ClanPanelShowsTheCourtTitle) {
  ASSERT_TRUE(StartNull());
  ASSERT_NO_FATAL_FAILURE(PlayToMap());
  const uint8_t clan = PlayerDaimyoId;
  struct Case {
    uint8_t title;
    const char* shown;
  };
  const Case cases[] = {{0, ""}, {3, "右大将"}, {11, "関白"}, {200, "関白"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    DaimyoTable[clan].title = c.title;
    Scene()->ShowClanPanel(clan, false);
    EXPECT_EQ(ClanPanelText(8), c.shown);
  }
  // 守護 names its country.
  DaimyoTable[clan].title = 1;
  DaimyoTable[clan].titleKuni = static_cast<uint8_t>(GetDaimyoHomeKuni(clan));
  Scene()->ShowClanPanel(clan, false);
  EXPECT_EQ(ClanPanelText(8), std::string(GetKuniName(DaimyoTable[clan].titleKuni)) + "守護");
}

// The carry-over dialog's tabs each list a page of the candidates: every candidate is on exactly
// one tab (the page his carry-over entry names), and the sample's candidates fill the three tabs.
TEST_F(SlgTexts, CarryOverTabsSplitTheCandidates) {
  ASSERT_TRUE(StartNull());
  ASSERT_NO_FATAL_FAILURE(PlayToMap());
  auto* d = dynamic_cast<CVMenuSLG_StartHikitsugi*>(CreateMenuScene(39, "Data\\layout\\slg_hikitsugi.lay"));
  ASSERT_NE(d, nullptr);
  ASSERT_TRUE(d->HasLayoutWidgets());
  d->Open(1, PlayerDaimyoId, 0);
  const size_t candidates = d->Candidates().size();
  ASSERT_GE(candidates, 3u);
  std::set<int32_t> seen;
  for (int tab = 0; tab < CVMenuSLG_StartHikitsugi::kTabs; ++tab) {
    SCOPED_TRACE(tab);
    d->SelectTab(tab);
    if (tab < 3)
      EXPECT_GT(d->List().Count(), 0) << "tab " << tab << " lists a page";
    else
      EXPECT_EQ(d->List().Count(), 0);
    for (int32_t g : d->List().Items()) {
      EXPECT_TRUE(seen.insert(g).second) << g << " on two tabs";
      EXPECT_EQ(BusyoTable[g].carryWord, tab);
    }
  }
  EXPECT_EQ(seen.size(), candidates);
  d->Close();
}

// The start options' line says what the start bonus gives: the bonus sets the clan's money and adds
// the system table's items to the stock, and leaves every general's soldiers as they were (the
// line promised soldiers).
TEST_F(SlgTexts, StartBonusLineSaysWhatTheBonusGives) {
  ASSERT_TRUE(StartNull());
  ASSERT_NO_FATAL_FAILURE(PlayToMap());
  auto* d = dynamic_cast<CVMenuSLG_CmdBase*>(CreateMenuScene(39, "Data\\layout\\slg_hikitsugi.lay"));
  ASSERT_NE(d, nullptr);
  auto* line = dynamic_cast<CVMenuText*>(d->FindChild(kWidgetSprite, 0)->FindChild(kWidgetText, 1));
  ASSERT_NE(line, nullptr);
  const std::string said = line->Text() ? line->Text() : "";
  std::vector<uint8_t> soldiers(kBusyoCount);
  for (int g = 0; g < kBusyoCount; ++g) soldiers[g] = BusyoTable[g].soldiers;
  std::vector<int> stock(kItemCount + 1);
  for (int i = 1; i <= kItemCount; ++i) stock[i] = GetItemStock(static_cast<uint32_t>(i));
  DaimyoTable[PlayerDaimyoId].money = 0;
  ApplySystemStartBonus(true);
  int itemsGiven = 0;
  for (int i = 1; i <= kItemCount; ++i) itemsGiven += GetItemStock(static_cast<uint32_t>(i)) - stock[i];
  int soldiersChanged = 0;
  for (int g = 0; g < kBusyoCount; ++g) soldiersChanged += BusyoTable[g].soldiers != soldiers[g];
  EXPECT_GT(DaimyoTable[PlayerDaimyoId].money, 0) << "the bonus gives money";
  EXPECT_GT(itemsGiven, 0) << "the bonus gives items";
  EXPECT_EQ(soldiersChanged, 0) << "the bonus gives no soldiers";
  EXPECT_NE(said.find("資金"), std::string::npos) << said;
  EXPECT_NE(said.find("家宝"), std::string::npos) << said;
  EXPECT_EQ(said.find("兵"), std::string::npos) << said;
}

// A greyed command carries its refusal as a help text: hovering it shows the text at once, and after
// 2,000 ms the message it covered comes back.
TEST_F(SlgTexts, HoveringAGreyedCommandShowsWhyForTwoSeconds) {
  ASSERT_TRUE(StartNull());
  ASSERT_NO_FATAL_FAILURE(PlayToMap());
  // Without money nothing that costs money can be done.
  DaimyoTable[PlayerDaimyoId].money = 0;
  RefreshCommandMenus(1);
  Map()->RebuildCommandMenu();
  int32_t refused = -1;
  for (int32_t id = 10000; id <= 10014 && refused < 0; ++id) {
    CVMenuBtn* b = Map()->FindButtonById(id);
    if (b && b->IsShown() && !b->TestFlag(kWfEnabled) && !Map()->RefusalOf(id).empty()) refused = id;
  }
  ASSERT_GE(refused, 0) << "a greyed command";
  const std::string why = Map()->RefusalOf(refused);
  Hover({60, 580});
  Scene()->ShowMessage("前の知らせ", 7, true);
  Hover(ButtonCentre(Map(), refused), 2);
  EXPECT_EQ(Map()->MessageText(), why);
  Driver().Ticks(90);  // 1.5 s more on the button
  EXPECT_EQ(Map()->MessageText(), why);
  Driver().Ticks(60);
  EXPECT_EQ(Map()->MessageText(), "前の知らせ");
}

// The AI clans' military phase after the player's and their politics phase before his, with Ctrl
// held: each clan's thinking message holds for its wait of GameSpeedParams[0] / 2 logic steps and the
// turn goes on at once (Ctrl does not speed up these phases; the waits are the pace).
TEST_F(SlgTexts, AiPhasesPaceByTheirWaits) {
  ASSERT_TRUE(StartNull());
  ASSERT_NO_FATAL_FAILURE(PlayToMap());
  Driver().SetKey(VK_CONTROL, true);
  Click(ButtonCentre(Map(), 10014));
  int steps = 0, thinking = 0, others = 0;
  std::string last = Map()->MessageText();
  for (; steps < 20000; ++steps) {
    if (TurnSubPhase == 2 && GetSceneMgr().GetCurrentSceneId() == 3 &&
        (Map()->StateFlags() & CVMenuSLGMain::kCommandMenu) && !(Map()->StateFlags() & CVMenuSLGMain::kWaiting))
      break;
    if (GetSceneMgr().GetCurrentSceneId() != 3 || (Map()->StateFlags() & CVMenuSLGMain::kWaiting))
      Answer();
    else
      Driver().Tick();
    const std::string now = Map()->MessageText();
    if (now != last && !now.empty()) (now.find("思考中") != std::string::npos ? thinking : others)++;
    last = now;
  }
  Driver().SetKey(VK_CONTROL, false);
  ASSERT_EQ(TurnSubPhase, 2) << "the player's politics phase";
  EXPECT_GT(thinking, 3);
  const int perThinking = GameSpeedParams[0] / 2 + 4, perOther = 2 * GameSpeedParams[4] * 3 / 2 + 4;
  EXPECT_LE(steps, thinking * perThinking + others * perOther + 60)
      << thinking << " thinking messages, " << others << " others";
  RecordProperty("steps", steps);
}

// The player marches on a castle, and his clan's first battle of the war phase is fought in the
// battle scene (his march, or a clan's on him); back on the map the battle's result lines (how it
// ended and the player's losses, told together) stay in the message line, and the war phase waits
// for the player's click before it goes on. A battle that takes the castle tells that it fell
// first, held the same way, then its defenders' fates, then the result lines with the losses.
struct PlayersBattle {
  const char* name;
  uint32_t seed;  // the game's clock when the scenario loads: which battle is fought
  bool castleFalls;
};
void PrintTo(const PlayersBattle& b, std::ostream* os) { *os << b.name; }
class SlgTextsBattle : public SlgTexts, public ::testing::WithParamInterface<PlayersBattle> {};

TEST_P(SlgTextsBattle, BattleOfThePlayerEndsWithItsResultOnTheMap) {
  seed_ = GetParam().seed;
  ASSERT_TRUE(StartNull());
  ASSERT_NO_FATAL_FAILURE(PlayToMap());
  StartBattles();
  const uint8_t clan = PlayerDaimyoId;
  ASSERT_TRUE(ToPhase(3)) << "the strategy phase";
  // A general of the player's marches on a neighbouring castle of another clan, with soldiers
  // enough to fill the lanes of any field (at most five), so that the battle is fought.
  int busyo = -1, target = -1;
  for (int s = 0; s < kSiroCount && busyo < 0; ++s) {
    if (!IsSiroInUse(s) || SiroTable[s].owner != clan) continue;
    ::CTenkaList_Busyo ids;
    ListSiroBusyo(static_cast<uint32_t>(s), clan, ids);
    for (int i = 0; i < 5 && busyo < 0; ++i) {
      const uint16_t n = SiroTable[s].neighbours[i];
      if (n >= kSiroCount || !(SiroTable[n].owner < kDaimyoInPlay) || SiroTable[n].owner == clan) continue;
      for (int32_t g : ids)
        if (busyo < 0 && BusyoTable[g].soldiers >= 5 &&
            CheckCommandAvailable(kCmdInvade, static_cast<uint16_t>(g), n, clan, 0xFFFF) == 0)
          busyo = g, target = n;
    }
  }
  ASSERT_GE(busyo, 0) << "a general next to another clan's castle";
  BusyoTable[busyo].marchFlag = 1;
  BusyoTable[busyo].siro2 = static_cast<uint16_t>(target);
  Click(ButtonCentre(Map(), 10014));

  // Play the battle; on the map afterwards only wait (no click) until the result is told. The
  // messages the map shows after the battle, in order.
  std::vector<std::string> onMap;
  auto told = [&] {
    return battleSeen_ && GetSceneMgr().GetCurrentSceneId() == 3 && !BattleResultText().empty() &&
           Map()->MessageText() == BattleResultText();
  };
  // Until the result is told; after a first telling, until it is told again after other messages.
  auto playUntilTold = [&](bool again) {
    bool otherShown = !again;
    for (int i = 0; i < 40000; ++i) {
      const bool onTheMap = battleSeen_ && GetSceneMgr().GetCurrentSceneId() == 3;
      const std::string m = onTheMap ? Map()->MessageText() : std::string();
      if (!m.empty() && (onMap.empty() || onMap.back() != m)) onMap.push_back(m);
      otherShown |= !m.empty() && m != BattleResultText();
      if (told() && otherShown) return true;
      // A fate stands under the click mark until the player clicks.
      if (onTheMap && Map()->ClickWaitMarkShown())
        Click({60, 580});
      else if (onTheMap && !(Map()->StateFlags() & CVMenuSLGMain::kWaiting))
        Driver().Tick();
      else
        Answer();
    }
    return false;
  };
  // Held: the war phase does not go on while the player has not clicked.
  auto expectHeldUntilClicked = [&](const std::string& text) {
    const int subPhase = TurnSubPhase;
    Driver().Ticks(300);
    EXPECT_EQ(Map()->MessageText(), text);
    EXPECT_EQ(TurnSubPhase, subPhase);
    Click({60, 580});
    Driver().Ticks(30);
    EXPECT_NE(Map()->MessageText(), text) << "the click lets the war phase go on";
  };
  ASSERT_TRUE(playUntilTold(false)) << "the battle's result on the map; scene " << GetSceneMgr().GetCurrentSceneId()
                                    << ", message: " << Map()->MessageText();
  // The seed gives the battle the case is for: one of the player's clan, the castle taken or not.
  EXPECT_TRUE(g_Battle.attackerClan == clan || g_Battle.defenderClan == clan);
  EXPECT_EQ(g_Battle.outcome == 1, GetParam().castleFalls);
  EXPECT_EQ(TurnSubPhase, 4);
  std::string result = BattleResultText();
  if (GetParam().castleFalls) {
    // The fall, before anything else is told on the map.
    EXPECT_NE(result.find("落城しました"), std::string::npos) << result;
    EXPECT_EQ(onMap.size(), 1u) << v4test::FrontOrNone(onMap);
    expectHeldUntilClicked(result);
    const bool toldAfter = playUntilTold(true);
    std::string seenOnMap;
    for (const std::string& m : onMap) seenOnMap += m + " / ";
    ASSERT_TRUE(toldAfter) << "the result after the fates; seen: " << seenOnMap;
    result = BattleResultText();
    EXPECT_NE(result.find("落城しました"), std::string::npos) << result;
    EXPECT_GT(onMap.size(), 2u) << "the defenders' fates in between: " << seenOnMap;
  } else {
    EXPECT_NE(result.find("しました\n"), std::string::npos) << result;
    EXPECT_NE(result.find("の損害"), std::string::npos) << "a failed attack costs soldiers: " << result;
  }
  expectHeldUntilClicked(result);
}
INSTANTIATE_TEST_SUITE_P(Seeds, SlgTextsBattle,
                         ::testing::Values(PlayersBattle{"CastleWithstands", 2, false},
                                           PlayersBattle{"CastleFalls", 4, true}),
                         [](const ::testing::TestParamInfo<PlayersBattle>& p) { return std::string(p.param.name); });

// Another clan marches on a castle of the player's, who holds it from the formation question: on the
// map the announcement and the end wait for his click with the message line's wait mark blinking;
// in the battle scene the siege tells what it did to the defenders' morale, each round's attack and
// the castle's defence before and after, and the castle's level after the battle, each line
// standing for its wait; with Ctrl held the same lines go by five times as fast.
TEST_F(SlgTexts, ADefendedSiegeTellsEachRoundAndTheMapMarksItsWaits) {
  // With V4_SLG_DUMP_DIR on real GL, the frames of the waits and of every siege line are written.
  const bool dumps = std::getenv("V4_SLG_DUMP_DIR") && !kSkipSlowGlRuns;
  ASSERT_TRUE(dumps ? StartGl() : StartNull());
  int dumped = 0;
  auto dump = [&](const std::string& what) {
    std::vector<uint8_t> px;
    if (dumps) Grab(("siege_" + std::to_string(dumped++) + "_" + what).c_str(), px);
  };
  ASSERT_NO_FATAL_FAILURE(PlayToMap());
  StartBattles();
  const uint8_t player = PlayerDaimyoId;
  ASSERT_TRUE(ToPhase(3)) << "the strategy phase";
  // A general of another clan next to a castle of the player's marches on it, strong enough that
  // the defenders do not flee; the castle is as strong as a castle gets, so the siege lasts.
  int castle = -1, enemy = -1;
  for (int s = 0; s < kSiroCount && enemy < 0; ++s) {
    if (!IsSiroInUse(s) || SiroTable[s].owner != player) continue;
    for (int i = 0; i < 5 && enemy < 0; ++i) {
      const uint16_t n = SiroTable[s].neighbours[i];
      if (n >= kSiroCount || !(SiroTable[s].links[i] & 1) || !IsSiroInUse(n)) continue;
      const uint8_t clan = SiroTable[n].owner;
      if (clan >= kDaimyoInPlay || clan == player || IsDaimyoAllied(clan, player)) continue;
      const uint16_t g = GetForceSlotBusyo(SiroTable[n].list1[0].force, SiroTable[n].list1[0].slot);
      if (g < kBusyoCount) castle = s, enemy = g;
    }
  }
  ASSERT_GE(enemy, 0) << "a castle of the player's next to another clan's";
  const uint8_t attacker = SiroTable[BusyoTable[enemy].siro].owner;
  BusyoTable[enemy].marchFlag = 1;
  BusyoTable[enemy].siro2 = static_cast<uint16_t>(castle);
  BusyoTable[enemy].soldiers = 250;
  DaimyoTable[attacker].money = 60000;
  DaimyoTable[attacker].truce = 0;
  SiroTable[castle].level = 40;
  for (const SiroBusyoRef& r : SiroTable[castle].list1)
    if (const uint16_t g = GetForceSlotBusyo(r.force, r.slot); g < kBusyoCount) BusyoTable[g].soldiers = 30;
  const int levelBefore = SiroTable[castle].level;
  Click(ButtonCentre(Map(), 10014));

  struct Line {
    std::string text;
    int frames = 0;
    bool ctrl = false;
  };
  std::vector<Line> lines;              // the battle scene's message line, as it changed
  int announceMark = -1, endMark = -1;  // frames until the wait mark showed, on the map
  bool markGoesWithTheClick = true;
  int strengthBefore = -1, lastStrength = -1, lastMorale = -1;
  std::vector<std::string> wrong;
  std::string costLine;  // the siege panel's cost and money, as it stood last
  bool ctrl = false, inBattle = false, ended = false;
  auto moraleOf = [](const BattleSide& side) {
    int sum = 0;
    for (const BattleUnit& u : side.units)
      if (u.general != kNoUnitGeneral) sum += u.morale;
    return sum;
  };
  // On the map: the message line's mark shows while the battle waits for the click, and the click
  // takes it away.
  auto waitForMark = [&](int& frames) {
    for (frames = 0; frames < 200 && !Map()->ClickWaitMarkShown(); ++frames) Driver().Tick();
    EXPECT_TRUE(Map()->ClickWaitMark() && Map()->ClickWaitMark()->IsShown()) << Map()->MessageText();
    Driver().Ticks(8);
    dump("map_waits");
    const std::string clicked = Map()->MessageText();
    Click({60, 580});
    Driver().Ticks(3);
    markGoesWithTheClick &= !Map()->ClickWaitMarkShown() && !Map()->ClickWaitMark()->IsShown();
    // Nor does the line clicked away come back with the mark: a second wait for the same line would
    // take a second click. A new line that waits in its turn shows the mark again.
    for (int t = 0; t < 30 && GetSceneMgr().GetCurrentSceneId() == 3 && Map(); ++t, Driver().Tick())
      markGoesWithTheClick &= !(Map()->ClickWaitMarkShown() && Map()->MessageText() == clicked);
  };
  for (int i = 0; i < 60000 && !ended; ++i) {
    const int scene = GetSceneMgr().GetCurrentSceneId();
    if (scene == 3 && !inBattle && announceMark < 0 &&
        Map()->MessageText().find("攻め込みました") != std::string::npos && g_Battle.targetSiro == castle) {
      waitForMark(announceMark);
      continue;
    }
    if (scene == 3 && inBattle && endMark < 0 && g_Battle.targetSiro == castle && !BattleResultText().empty() &&
        Map()->MessageText() == BattleResultText()) {
      waitForMark(endMark);
      ended = true;
      break;
    }
    auto* kassen = dynamic_cast<CVSceneKassen*>(GetSceneMgr().GetCurrentScene());
    if (scene == 8 && kassen && g_Battle.targetSiro != castle) {
      PlayBattle();  // another battle of the player's before this one
      continue;
    }
    if (scene == 8 && kassen) {
      inBattle = true;
      if (kassen->GetPhase() == 5 && !kassen->IsActionPlaying()) {
        for (int b = 0; b < 8; ++b)
          if (kassen->ResultOfHit(300 + b) == kOrderHold && ClickShown(CurrentMenu(), 300 + b)) break;
        continue;
      }
      const BattleSide& def = g_Battle.sides[g_Battle.defenderSide];
      const std::string now = kassen->Message() ? kassen->Message() : "";
      if (lines.empty() || lines.back().text != now) {
        int a = 0, b = 0;
        if (now.find("に強襲されました") != std::string::npos || now.find("に包囲されました") != std::string::npos)
          strengthBefore = lastStrength;
        if (std::sscanf(now.c_str(), "守備兵の士気 %d→%d", &a, &b) == 2 && (a != lastMorale || b != moraleOf(def)))
          wrong.push_back(now + " (was " + std::to_string(lastMorale) + ", is " + std::to_string(moraleOf(def)) + ")");
        if (std::sscanf(now.c_str(), "城の守り %d→%d", &a, &b) == 2 && (a != strengthBefore || b != g_Battle.siroLevel))
          wrong.push_back(now + " (was " + std::to_string(strengthBefore) + ", is " +
                          std::to_string(g_Battle.siroLevel) + ")");
        lines.push_back({now, 0, ctrl});
        // Ctrl is held from the line after the first round's.
        if (!ctrl && lines.size() >= 2 && lines[lines.size() - 2].text.find("城の守り") == 0) {
          ctrl = true;
          Driver().SetKey(VK_CONTROL, true);
          lines.back().ctrl = true;
        }
      }
      lastStrength = g_Battle.siroLevel;
      lastMorale = moraleOf(def);
      if (CVMenuBase* panel = kassen->SiegePanel(); panel && panel->TestFlag(kWfShown))
        if (auto* t = dynamic_cast<CVMenuText*>(panel->FindChild(kWidgetText, 2)); t && t->Text()[0])
          costLine = t->Text();
      Driver().Tick();
      if (++lines.back().frames == 12) dump("line");
      continue;
    }
    if (inBattle && scene == 3) Driver().SetKey(VK_CONTROL, false);
    if (scene == 3 && inBattle && (Map()->StateFlags() & CVMenuSLGMain::kWaiting) == 0) {
      Driver().Tick();
      continue;
    }
    Answer();
  }
  Driver().SetKey(VK_CONTROL, false);
  ASSERT_TRUE(inBattle) << "the march was fought in the battle scene";
  ASSERT_TRUE(ended) << "the battle's end was told on the map";
  std::string all;
  for (const Line& l : lines) all += l.text + " [" + std::to_string(l.frames) + (l.ctrl ? " ctrl" : "") + "] / ";
  RecordProperty("lines", all);
  EXPECT_TRUE(wrong.empty()) << (wrong.empty() ? "" : wrong.front()) << " — " << all;
  // The siege's cost and money are the besieger's: the line names him, never reads as the player's.
  std::string besieger = ForceName(attacker);
  besieger.erase(0, besieger.find_first_not_of(' '));
  EXPECT_EQ(costLine.rfind(besieger + "の包囲の費用 ", 0), 0u) << costLine;
  EXPECT_LT(announceMark, 200) << "the mark after the announcement";
  EXPECT_LT(endMark, 200) << "the mark after the battle's end";
  EXPECT_TRUE(markGoesWithTheClick);

  // What a line must stand without Ctrl (its wait less a frame or two of the step that shows it),
  // and at most with it.
  const int read = GameSpeedParams[4] / 2 * 3 / 2 - 2, attack = GameSpeedParams[0] * 3 / 2 - 2;
  int morale = 0, attacks = 0, told = 0, toldFast = 0, level = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    const Line& l = lines[i];
    const bool isAttack =
        l.text.find("に強襲されました") != std::string::npos || l.text.find("に包囲されました") != std::string::npos;
    if (l.text.find("守備兵の士気") == 0) {
      ++morale;
      EXPECT_GE(l.frames, read) << all;
    } else if (isAttack) {
      ++attacks;
      if (!l.ctrl) {
        EXPECT_GE(l.frames, attack) << l.text << " — " << all;
      }
      ASSERT_LT(i + 1, lines.size());
      EXPECT_EQ(lines[i + 1].text.find("城の守り"), 0u) << "each attack is followed by what it did: " << all;
    } else if (l.text.find("城の守り") == 0) {
      (l.ctrl ? toldFast : told)++;
      if (l.ctrl) {
        EXPECT_LE(l.frames, read / 3) << "Ctrl hurries the line: " << all;
      } else {
        EXPECT_GE(l.frames, read) << all;
      }
    } else if (l.text.find("城の規模") == 0) {
      ++level;
      char expected[64];
      std::snprintf(expected, sizeof expected, "城の規模 %d→%d", levelBefore,
                    static_cast<int>(SiroTable[castle].level));
      EXPECT_EQ(l.text, expected) << "the castle's level as the battle left it: " << all;
    }
  }
  EXPECT_EQ(morale, 1) << all;
  EXPECT_GE(attacks, 2) << all;
  EXPECT_EQ(told + toldFast, attacks) << all;
  EXPECT_EQ(told, 1) << all;
  EXPECT_GE(toldFast, 1) << "a round was told with Ctrl held: " << all;
  EXPECT_EQ(level, SiroTable[castle].level != levelBefore ? 1 : 0) << all;
}

// A province's highlight on the country map: none where the clan does not hold the province (its
// holding clan, the one the province panel names), 2 where it holds it and has generals stationed,
// 3 where it holds it without them. A castle in another clan's province leaves that province the
// other clan's. The selected and the hovered province start theirs again; the others keep playing
// theirs. Where a highlight shows, the clans' tint gives way, so the clan's own provinces read
// blue, as the legend says.
TEST_F(SlgTexts, ProvinceHighlightsShowHoldingAndStationing) {
  ASSERT_TRUE(StartNull());
  ASSERT_NO_FATAL_FAILURE(PlayToMap());
  CVMenuSLGMain* map = Map();
  const uint8_t clan = PlayerDaimyoId;
  const int home = GetDaimyoHomeKuni(clan);
  map->ClearKuniFocus();
  Driver().Ticks(40);
  Hover({5, 700});
  // A castle of a province the clan does not hold becomes the clan's: held, with nobody of it there.
  int taken = -1, other = -1;
  for (int c = 0; c < kSiroCount; ++c) {
    const int k = SiroTable[c].kuni;
    if (!IsSiroInUse(static_cast<uint32_t>(c)) || k >= CVMenuSLGMain::kKuni || !map->Highlight(k) ||
        DaimyoHasSiroInKuni(static_cast<uint32_t>(k), clan))
      continue;
    if (taken < 0) {
      taken = k;
      SiroTable[c].owner = clan;
    } else if (k != taken) {
      other = k;
      break;
    }
  }
  ASSERT_GE(taken, 0);
  ASSERT_GE(other, 0);
  map->SelectKuni(-1);
  map->Refresh();
  struct Case {
    int kuni;
    int anime;
    bool tint;
  };
  ASSERT_EQ(KuniTable[home].holder, clan);
  ASSERT_NE(KuniTable[taken].holder, clan);
  const auto check = [&](const std::vector<Case>& cases) {
    for (const Case& c : cases) {
      SCOPED_TRACE(GetKuniName(static_cast<uint32_t>(c.kuni)));
      EXPECT_EQ(map->KuniAnime(0, c.kuni), c.anime);
      EXPECT_EQ(map->KuniAnime(1, c.kuni), c.anime) << "the small map shows the same";
      EXPECT_EQ(map->Highlight(c.kuni)->IsShown(), c.anime != 8);
      EXPECT_EQ(map->Tint(c.kuni)->IsShown(), c.tint);
    }
  };
  check({{home, 2, false}, {taken, 8, true}, {other, 8, true}});
  // Once the province is the clan's (its holding clan, as the season's count sets it), it is blue.
  KuniTable[taken].holder = clan;
  map->Refresh();
  check({{home, 2, false}, {taken, 3, false}, {other, 8, true}});
  // Played out, nothing plays; pointing at a held province starts its animation again, and only its.
  Driver().Ticks(60);
  ASSERT_FALSE(map->Highlight(home)->IsAnimePlaying(2));
  const Pt p = PointInKuni(home);
  ASSERT_GE(p.x, 0);
  Hover(p, 2);
  ASSERT_EQ(map->HoveredKuni(), home);
  EXPECT_TRUE(map->Highlight(home)->IsAnimePlaying(2)) << "the hovered province starts again";
  EXPECT_EQ(map->KuniAnime(0, home), 2) << "with its own animation";
  EXPECT_FALSE(map->Highlight(taken)->IsAnimePlaying(3));
  // The selected province starts again whenever the map is coloured.
  Hover({5, 700}, 60);
  map->SelectKuni(taken);
  EXPECT_TRUE(map->Highlight(taken)->IsAnimePlaying(3));
  EXPECT_EQ(map->KuniAnime(0, taken), 3);
  EXPECT_FALSE(map->Highlight(home)->IsAnimePlaying(2));
  // In debug mode a province of another clan can be selected, and is coloured as open.
  GetDebugWords().debugMode = 1;
  map->SelectKuni(other);
  EXPECT_EQ(map->KuniAnime(0, other), 3);
  EXPECT_TRUE(map->Highlight(other)->IsShown());
  GetDebugWords().debugMode = 0;
  map->SelectKuni(home);
  EXPECT_EQ(map->KuniAnime(0, other), 8);
  // Event marks (a season event's, a clan's thinking colour) are reset to the standing colours:
  // the clan's provinces blue again, not left in the clan's tint until something recolours them.
  Scene()->SetKuniColor(other, 9);
  Scene()->SetKuniColor(home, 9);
  Scene()->ResetKuniColors();
  check({{home, 2, false}, {taken, 3, false}, {other, 8, true}});
}

}  // namespace

namespace {

// Long messages of the map's message window break into lines that fit its text area, measured with
// the window's own text widget; a line breaks at a word gap (a space) where the line has one, so no
// word is cut ("攻め込みまし" / "た！"); no line starts with a closing mark; the fixed-width padding
// of names shows as one space, none at a line's ends; the message reads the same otherwise.
TEST_F(SlgTexts, LongMessagesBreakInsideTheMessageArea) {
  ASSERT_TRUE(StartNull());
  ASSERT_NO_FATAL_FAILURE(PlayToMap());
  CVMenuText* w = Map()->MessageWidget();
  ASSERT_NE(w, nullptr);
  auto width = [&](const std::string& s) {
    w->SetText(s.c_str(), true);
    Vector3 size;
    w->GetTextSize(size);
    return size.x;
  };
  // The characters of a text (two bytes for a Shift-JIS lead byte).
  auto chars = [](const std::string& s) {
    std::vector<std::string> out;
    for (size_t i = 0; i < s.size();) {
      const unsigned char c = static_cast<unsigned char>(s[i]);
      const size_t n = ((c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC)) && i + 1 < s.size() ? 2 : 1;
      out.push_back(s.substr(i, n));
      i += n;
    }
    return out;
  };
  auto isSpace = [](const std::string& c) { return c == " " || c == "　"; };
  auto withoutSpaces = [&](const std::string& s) {
    std::string out;
    for (const std::string& c : chars(s))
      if (!isSpace(c) && c != "\n") out += c;
    return out;
  };
  struct Case {
    std::string text;
    std::vector<std::string> words;  // words that must stand whole on one line
  };
  std::vector<Case> cases = {
      {"", {"攻め込みました！"}},               // the widest attack message, below
      {"夕谷城に松坂 輝房が登場しました", {}},  // fits: unchanged
      {"殿、今季も諸国から客人が参っております。「武将に会う」でお会いくだされ。", {}},
      {"どの武将、または\nどの城にしますか？", {}},  // its own line feed stays
      {"ああああああああああああああああああああああああ！", {}},
      {"計略に失敗しました\n松坂 輝房は兵100、鉄砲100を失いました", {}},
  };
  // The widest attack message of the sample world (padded names of clans and castles).
  std::string attack;
  float widest = 0.0f;
  for (uint32_t clan = 0; clan < kDaimyoInPlay; ++clan)
    for (uint32_t siro = 0; siro < kSiroCount; ++siro) {
      if (!IsSiroInUse(static_cast<int>(siro)) || DaimyoTable[clan].head >= NullBusyoId) continue;
      char text[128];
      std::snprintf(text, sizeof text, "%8sが %6s城に 攻め込みました！", ForceName(clan), GetSiroName(siro, false));
      if (const float x = width(text); x > widest) widest = x, attack = text;
    }
  cases[0].text = attack;
  ASSERT_GT(widest, w->size.x) << "the widest attack message, padded, is wider than the area: " << attack;
  // A line of words wider than the area, each word narrower: it breaks between words only.
  cases.push_back({"白島軍が 白淵城に 攻め込みました！ 白島軍が 白淵城に 攻め込みました！",
                   {"白島軍が", "白淵城に", "攻め込みました！"}});
  for (const Case& c : cases) {
    const std::string& text = c.text;
    SCOPED_TRACE(text);
    Map()->ShowMessage(text.c_str(), 1);
    Driver().Ticks(2);
    const std::string typed = Map()->TypedMessage();
    size_t from = 0;
    std::vector<std::string> lines;
    for (;;) {
      const size_t end = typed.find('\n', from);
      lines.push_back(typed.substr(from, end == std::string::npos ? std::string::npos : end - from));
      if (end == std::string::npos) break;
      from = end + 1;
    }
    for (const std::string& line : lines) {
      EXPECT_LE(width(line), w->size.x) << line;
      for (const char* mark : {"！", "。", "、", "？", "」"})
        EXPECT_NE(line.rfind(mark, 0), 0u) << "a line starts with " << mark << ": " << line;
      EXPECT_TRUE(line.empty() || (line.front() != ' ' && line.back() != ' ')) << "padding at a line's end: " << line;
      EXPECT_EQ(line.find("  "), std::string::npos) << "a run of padding: " << line;
    }
    for (const std::string& word : c.words) {
      bool whole = false;
      for (const std::string& line : lines) whole = whole || line.find(word) != std::string::npos;
      EXPECT_TRUE(whole) << word << " is cut: " << typed;
    }
    EXPECT_EQ(withoutSpaces(typed), withoutSpaces(text));
    if (text.find(' ') == std::string::npos && width(text) <= w->size.x) {
      EXPECT_EQ(typed, text) << "a line that fits is not broken";
    }
  }
}

}  // namespace

namespace {

// The header's soldiers follow the clan's generals as a battle leaves them (losses written back,
// a general lost with his soldiers), before any recount of the clan's record: the fall of a
// castle took four generals from the header's count while its soldiers stood unchanged.
TEST_F(SlgTexts, HeaderSoldiersFollowTheGeneralsBeforeARecount) {
  ASSERT_TRUE(StartNull());
  ASSERT_NO_FATAL_FAILURE(PlayToMap());
  Driver().Ticks(80);
  const uint8_t clan = PlayerDaimyoId;
  auto sum = [&] {
    int n = 0;
    for (int i = 0; i < kVassalScan; ++i)
      if (DaimyoTable[clan].vassals[i] < kBusyoCount) n += BusyoTable[DaimyoTable[clan].vassals[i]].soldiers;
    return n;
  };
  const std::string before = ClanPanelText(2);
  EXPECT_EQ(before, "兵 " + std::to_string(sum() * 100));
  int changed = 0;
  for (int i = 0; i < kVassalScan && changed < 2; ++i) {
    const uint16_t g = DaimyoTable[clan].vassals[i];
    if (g >= kBusyoCount || g == DaimyoTable[clan].head || BusyoTable[g].soldiers < 2) continue;
    BusyoTable[g].soldiers = 1;  // a unit beaten down to its last soldier
    ++changed;
  }
  ASSERT_EQ(changed, 2);
  Driver().Ticks(80);
  EXPECT_NE(ClanPanelText(2), before);
  EXPECT_EQ(ClanPanelText(2), "兵 " + std::to_string(sum() * 100));
}

}  // namespace
