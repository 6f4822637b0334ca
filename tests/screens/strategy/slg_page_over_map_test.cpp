// A general's page the player opens over the map while the turn goes on (a row's detail button of
// the province view a battle left on the map) does not hide what the map then tells: before a line
// waits for his click, a battle is fought, or the season's events are told, the page closes; the
// battle scene comes up over the map and goes back to it, and no page is left over the map after.
// Played by clicks on the real map, battle scene and story scenes, on the built sample data.
#include "tests/screens/strategy/slg_commands_fixture.h"

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "core/question_kind.h"
#include "render/text/text_renderer.h"

namespace {

struct PageCase {
  const char* name;
  int startOption;  // how the player's battle is fought: 0 by hand, 1 by itself on the map
};

class SlgPages : public SlgCommands {
 protected:
  // Marches on another clan's castles, each by another general on another castle; first those in
  // the source's province (the province view the battle leaves lists the player's generals).
  std::vector<March> FindMarches(uint8_t clan, size_t n) {
    std::vector<March> out;
    for (int pass = 0; pass < 2; ++pass)
      for (int s = 0; s < kSiroCount && out.size() < n; ++s) {
        if (!IsSiroInUse(s) || SiroTable[s].owner != clan || !OnMap(s)) continue;
        ::CTenkaList_Busyo ids;
        ListSiroBusyo(static_cast<uint32_t>(s), clan, ids);
        for (int i = 0; i < 5 && out.size() < n; ++i) {
          const uint16_t t = SiroTable[s].neighbours[i];
          if (t >= kSiroCount || !(SiroTable[s].links[i] & 1) || SiroTable[t].owner == clan) continue;
          if (SiroTable[t].kuni == SiroTable[s].kuni && !OnMap(t)) continue;
          if ((pass == 0) != (SiroTable[t].kuni == SiroTable[s].kuni)) continue;
          if (std::any_of(out.begin(), out.end(), [&](const March& m) { return m.target == t; })) continue;
          for (int32_t g : ids) {
            if (g == DaimyoTable[clan].head ||
                std::any_of(out.begin(), out.end(), [&](const March& m) { return m.busyo == g; }))
              continue;
            if (CheckCommandAvailable(kCmdInvade, static_cast<uint16_t>(g), kNoSiro, clan, 0xFFFF) == 0 &&
                CheckCommandAvailable(kCmdInvade, static_cast<uint16_t>(g), t, clan, 0xFFFF) == 0) {
              out.push_back({s, t, g});
              break;
            }
          }
        }
      }
    return out;
  }

  // A castle icon of the province view the player can click now, whose castle has generals to
  // list (-1 none).
  int ClickableCastle() {
    if (!Map()->IsKuniFocused()) return -1;
    for (int i = 0; i < CVMenuSLGMain::kCastleIcons; ++i) {
      const int siro = Map()->CastleIconValue(i);
      CVMenuBtn* b = Map()->FindButtonById(300 + i);
      if (siro >= 0 && siro < kSiroCount && CountSiroBusyo(static_cast<uint32_t>(siro)) > 0 && b && b->IsShown() &&
          b->TestFlag(kWfEnabled) && !b->TestFlag(kWfNoHit))
        return 300 + i;
    }
    return -1;
  }

  // A row's detail button the player can click now (-1 none).
  int ClickableDetail() {
    if (!Map()->IsKuniFocused()) return -1;
    for (int i = 0; i < 6; ++i) {
      CVMenuBtn* b = Map()->FindButtonById(600 + i);
      if (Map()->RowValue(i) != 0xFFFF && b && b->IsShown() && b->TestFlag(kWfEnabled) && !b->TestFlag(kWfNoHit))
        return 600 + i;
    }
    return -1;
  }
};

// The player's march is fought (by hand in the battle scene, or by itself on the map); on the
// province view it leaves, the player lists a castle and opens a general's page while the other
// clans' battles are announced. No line the map then holds for his click (the announcements, the
// season's events) waits under the page, and the next military phase finds the map uncovered.
class SlgPageOverMap : public SlgPages, public ::testing::WithParamInterface<PageCase> {};

TEST_P(SlgPageOverMap, WhatTheMapTellsIsNotHiddenByAPageLeftOpenOverIt) {
  const PageCase& c = GetParam();
  // The same world and the same war phase every run (the game seeds from the calendar).
  seed_ = 20261212u;
  ASSERT_TRUE(StartNull());
  ASSERT_NO_FATAL_FAILURE(PlayToMap());
  StartBattles();
  static int startOption;
  startOption = c.startOption;
  battleServices_.Change([](BattleServices& s) {
    s.config = [](BattleConfig& config) {
      ReadWorldBattleConfig(config);
      config.startOption = startOption;
    };
  });
  const uint8_t clan = PlayerDaimyoId;
  ASSERT_TRUE(ToPhase(3)) << "the strategy phase";
  DaimyoTable[clan].cp = 30;
  DaimyoTable[clan].money = 5000;
  const std::vector<March> marches = FindMarches(clan, 1);
  ASSERT_EQ(marches.size(), 1u) << "a march of the player's";
  for (const March& m : marches) ASSERT_TRUE(MarchByClicks(m)) << "march of " << m.busyo << " on " << m.target;
  ASSERT_TRUE(PlayUntilCommands(3, 200));
  Click(ButtonCentre(Map(), 10014));

  auto marching = [&] {
    int n = 0;
    for (const March& m : marches) n += BusyoTable[m.busyo].marchFlag == 1 && BusyoTable[m.busyo].siro2 == m.target;
    return n;
  };
  bool opened = false, battleOverPage = false, reachedCommands = false;
  int heldOnMap = 0, idle = 0;
  std::vector<std::string> heldUnderPage;
  CVSceneMgr& mgr = GetSceneMgr();
  for (int i = 0; i < 40000; ++i) {
    if (TurnSubPhase == 1 && (Map()->StateFlags() & CVMenuSLGMain::kCommandMenu) &&
        !(Map()->StateFlags() & CVMenuSLGMain::kWaiting)) {
      reachedCommands = true;
      break;
    }
    const int scene = mgr.GetCurrentSceneId();
    if (opened) {
      if (scene == CVSceneInfoDetail::kSceneId && Map()->ClickWaitAsked() &&
          (heldUnderPage.empty() || heldUnderPage.back() != Map()->MessageText()))
        heldUnderPage.push_back(Map()->MessageText());
      if (scene == 8 && (mgr.GetStack().empty() || mgr.GetStack().back() != 3)) battleOverPage = true;
      if (scene == 3 && Map()->ClickWaitMarkShown()) ++heldOnMap;
    }
    // In the war phase the player takes his time: he clicks on only when a line waits for it,
    // and opens a general's page from the province view a battle left on the map.
    if (!opened && scene == 3 && TurnSubPhase == 4 && marching() == 0) {
      if (const int detail = ClickableDetail(); detail >= 0) {
        // The release's tick opens the page (what the map tells next may close it the tick after).
        Driver().Click(ButtonCentre(Map(), detail), false, {1, 2, 0});
        Driver().Tick();
        opened = mgr.GetCurrentSceneId() == CVSceneInfoDetail::kSceneId;
        continue;
      }
      if (const int icon = ClickableCastle(); icon >= 0) {
        Driver().Click(ButtonCentre(Map(), icon), false, {1, 2, 1});
        continue;
      }
    }
    if (scene == CVSceneInfoDetail::kSceneId) {
      Driver().Tick();  // he reads the page
    } else if (!opened && scene == 3 && TurnSubPhase == 4 && !Map()->ClickWaitMarkShown() &&
               !(Map()->StateFlags() & CVMenuSLGMain::kWaiting) && idle < 60) {
      Driver().Tick();
      ++idle;
    } else {
      Answer();
      idle = 0;
    }
  }
  ASSERT_TRUE(opened) << "a row's detail button opened the page during the war phase";
  ASSERT_TRUE(reachedCommands) << "the next season's military phase";
  EXPECT_TRUE(heldUnderPage.empty()) << "lines held for the player's click under the page, the first: "
                                     << (heldUnderPage.empty() ? "" : heldUnderPage.front());
  EXPECT_FALSE(battleOverPage) << "the battle scene came up over the page";
  EXPECT_GT(heldOnMap, 0) << "the lines after the page waited for the player's click on the map";
  EXPECT_EQ(mgr.GetCurrentSceneId(), 3) << "no page is left over the map";
  EXPECT_EQ(GetSceneById(CVSceneInfoDetail::kSceneId), nullptr);
  EXPECT_TRUE(boxes_.boxes.empty()) << (boxes_.boxes.empty() ? "" : boxes_.boxes.front().title);
}

// Each way the turn takes the map from the player (the battle begins: the map locked, the battle
// scene entered; a line held for his click; a question on the map's own buttons; a dialog of the
// turn; a question scene; a loaded world) finds a general's page the player opened from the map's
// list over it: the page closes first, so that what comes shows over the map (a battle and a
// question scene come up over the map and go back to it).
TEST_F(SlgPages, EveryHandOverOfTheMapClosesAPageOverItFirst) {
  ASSERT_TRUE(StartNull());
  ASSERT_NO_FATAL_FAILURE(PlayToMap());
  StartBattles();
  const uint8_t clan = PlayerDaimyoId;
  int castle = -1;
  for (int s = 0; s < kSiroCount && castle < 0; ++s)
    if (IsSiroInUse(s) && SiroTable[s].owner == clan && OnMap(s) && CountSiroBusyo(static_cast<uint32_t>(s)) > 0)
      castle = s;
  ASSERT_GE(castle, 0);
  ::CTenkaList_Busyo ids;
  ListSiroBusyo(static_cast<uint32_t>(castle), clan, ids);
  CVSceneMgr& mgr = GetSceneMgr();
  SlgScenePort& port = SlgScene();
  struct Case {
    const char* what;
    std::function<void()> hand;  // the turn takes the map; checks what comes up over it
    std::function<void()> back;  // and gives it back
  } cases[] = {
      {"a battle begins",
       [&] {
         port.LockMapButtons(true);
         GetKassenScreenPort().EnterBattleScene(2);
         Driver().Ticks(2);
         EXPECT_EQ(mgr.GetCurrentSceneId(), 8) << "the battle scene";
         EXPECT_EQ(mgr.GetStack().empty() ? -1 : mgr.GetStack().back(), 3) << "over the map";
       },
       [&] {
         GetKassenScreenPort().LeaveBattleScene(2);
         Driver().Ticks(2);
         port.LockMapButtons(false);
       }},
      {"a line held for the player's click",
       [&] {
         port.ShowMessage("テスト", 7, true);
         port.ShowClickWait(true);
       },
       [&] { port.ShowClickWait(false); }},
      {"a question on the map", [&] { port.ShowMessageMode2("テスト", 7, true); },
       [&] {
         Click(ButtonCentre(Map(), 3));
         port.ShowMessage("", 7, true);  // the rules' next line, after the answer
       }},
      {"a dialog of the turn",
       [&] { EXPECT_TRUE(port.OpenDialog(slgdlg::kNewGeneral, ids[0], slgdlg::new_general::kAppeared, 0)); },
       [&] {
         port.FinishDialog();
         Scene()->ForgetDialog();
       }},
      {"a question scene",
       [&] {
         EXPECT_TRUE(port.OpenDialogScene(question_kind::kYesNo, 0));
         Driver().Ticks(4);
         EXPECT_EQ(mgr.GetCurrentSceneId(), 10) << "the question";
         EXPECT_EQ(mgr.GetStack().empty() ? -1 : mgr.GetStack().back(), 3) << "over the map";
       },
       [&] {
         ClickShown(CurrentMenu(), 2);
         Driver().Ticks(10);
       }},
      {"a loaded world", [&] { port.ShowLoadedWorld(); }, [] {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(ListCastle(castle));
    Driver().Ticks(4);
    ASSERT_GE(RowOf(ids[0]), 0);
    Click(ButtonCentre(Map(), 600 + RowOf(ids[0])));
    ASSERT_EQ(mgr.GetCurrentSceneId(), CVSceneInfoDetail::kSceneId) << "the page opened over the map";
    c.hand();
    Driver().Ticks(2);
    EXPECT_NE(mgr.GetCurrentSceneId(), CVSceneInfoDetail::kSceneId) << "the page closed";
    EXPECT_EQ(GetSceneById(CVSceneInfoDetail::kSceneId), nullptr);
    c.back();
    Driver().Ticks(4);
    EXPECT_EQ(mgr.GetCurrentSceneId(), 3) << "back on the map";
  }
  EXPECT_TRUE(boxes_.boxes.empty()) << (boxes_.boxes.empty() ? "" : boxes_.boxes.front().title);
}

INSTANTIATE_TEST_SUITE_P(Cases, SlgPageOverMap,
                         ::testing::Values(PageCase{"BattleByHand", 0}, PageCase{"BattleOnTheMap", 1}),
                         [](const ::testing::TestParamInfo<PageCase>& p) { return std::string(p.param.name); });

}  // namespace

namespace {

// A general's page opened from a panel lies over it: a general clicked on the training's result
// page opened his page behind the result (the result's panels sort nearer the viewer), its figures
// hidden and the result's 閉じる deaf. Now nothing of the result is drawn while the page is up, the
// page's own 閉じる closes it, and the result stands again as it was, its 閉じる ending the command.
TEST_F(SlgPages, APageOpenedFromAResultLiesOverItAndGoesBackToIt) {
  ASSERT_TRUE(StartNull());
  ASSERT_NO_FATAL_FAILURE(PlayToMap());
  auto* d = OpenTraining(20);
  ASSERT_NE(d, nullptr);
  ASSERT_GE(d->List().Count(), 2);
  Click(ButtonCentre(d, 3000));
  Click(ButtonCentre(d, 3001));
  Click(ButtonCentre(d, 1000));
  for (int i = 0; i < 400 && d->GetState() != 3; ++i) Driver().Tick();
  ASSERT_EQ(d->GetState(), 3) << "the result page";
  // The result's texts among what one frame draws.
  auto resultDrawn = [&] {
    std::vector<const CDGRendererBase*> texts;
    std::function<void(CVMenuBase*)> walk = [&](CVMenuBase* w) {
      if (auto* t = dynamic_cast<CVMenuText*>(w); t && t->Renderer()) texts.push_back(t->Renderer());
      ForEachChild(w, walk);
    };
    walk(d);
    dg_->SwapRenderQueues();
    GetSceneMgr().Draw();
    const auto& queue = dg_->FillingQueue();
    return std::count_if(queue.begin(), queue.end(), [&](const CDGRendererBase* r) {
      return std::find(texts.begin(), texts.end(), r) != texts.end();
    });
  };
  ASSERT_GT(resultDrawn(), 0) << "the result is drawn before the page opens";
  Click(ButtonCentre(d, 6000));
  ASSERT_TRUE(Driver().TicksUntil(60, [] { return GetSceneMgr().GetCurrentSceneId() == CVSceneInfoDetail::kSceneId; }))
      << "the general's page";
  Driver().Ticks(30);
  EXPECT_EQ(resultDrawn(), 0) << "nothing of the result over the page";
  auto* page = dynamic_cast<CVSceneInfoDetail*>(GetSceneMgr().GetCurrentScene());
  ASSERT_NE(page, nullptr);
  Click(ButtonCentre(page->Detail(), CVMenuSLG_detail::kClose));
  ASSERT_TRUE(Driver().TicksUntil(60, [] { return GetSceneMgr().GetCurrentSceneId() == 3; })) << "the page closed";
  Driver().Ticks(10);
  EXPECT_EQ(Scene()->DialogMenu(), d) << "back to the result";
  EXPECT_EQ(d->GetState(), 3);
  EXPECT_GT(resultDrawn(), 0) << "the result is drawn again";
  Click(ButtonCentre(d, CVMenuSLG_tanren::kClosePageId));
  Driver().Ticks(10);
  EXPECT_TRUE(Scene()->IsNoDialog()) << "the result's 閉じる ends the command";
}

}  // namespace
