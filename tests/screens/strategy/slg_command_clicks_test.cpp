// The politics and strategy commands that work on a country, a castle, the reserve or a visitor,
// completed by clicks on the real map and its dialogs on the built sample data, their effect read
// back from the world: flood control, free markets, the levy and castle works; stationing a
// reserve general after dismissing another; meeting a visitor; a plot that takes a castle, with the
// marker played on the castle's icon.
#include "tests/screens/strategy/slg_commands_fixture.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <utility>

#include "world/placement.h"
#include "world/turn/season_turn.h"
#include "battle/battle_services.h"
#include "tests/support/scoped_services.h"
#include "world/world_services.h"
#include "screens/strategy/slg_dialog_selectors.h"

namespace {

// What the clan's CP was while the scenario scene played (the scene began with it; no script of
// the sample changes it) and when the map came back.
struct HandOver {
  int during = -1, after = -1;
};

class SlgCommandClicks : public SlgCommands {
 protected:
  // Answers what the game asks until done() holds (false when it never does); each hand-over from
  // the scenario scene back to the map is recorded.
  bool AnswerWatchingScenes(const std::function<bool()>& done, std::vector<HandOver>* seen, int limit = 4000);
  // The castles of the clan in the country that the province view shows.
  std::vector<int> ShownCastles(uint8_t clan, int kuni) {
    std::vector<int> out;
    for (int s = 0; s < kSiroCount; ++s)
      if (IsSiroInUse(s) && SiroTable[s].owner == clan && GetSiroKuni(static_cast<uint32_t>(s)) == kuni && OnMap(s))
        out.push_back(s);
    return out;
  }
  // Generals of the clan in the country's shown castles who have no order this turn, with their castle.
  std::vector<std::pair<int, int>> FreeGenerals(uint8_t clan, int kuni) {
    std::vector<std::pair<int, int>> out;
    for (int s : ShownCastles(clan, kuni)) {
      ::CTenkaList_Busyo ids;
      ListSiroBusyo(static_cast<uint32_t>(s), clan, ids);
      for (int32_t g : ids)
        if (!(BusyoTable[g].cmdFlags & 1)) out.emplace_back(s, g);
    }
    return out;
  }
  int PlotToSuccess();
};

std::string TextAt(CVMenuBase* w, int i) {
  auto* t = dynamic_cast<CVMenuText*>(w ? w->FindChild(kWidgetText, i) : nullptr);
  return t && t->Text() ? t->Text() : "";
}
bool Has(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

// What a country command changed, read before and after.
struct Country {
  int money, cp, land, town, done;
};
Country Read(uint8_t clan, int kuni) {
  const KuniRecord& k = KuniTable[kuni];
  return {DaimyoTable[clan].money, DaimyoTable[clan].cp, k.land, k.town, k.doneFlags};
}

// 治水開墾, 楽市楽座 and 臨時徴収 in a country the clan holds outright, and 城の普請 on a general's
// castle: the command's button, a general of the country marked through his castle's list, the
// dialog confirmed; each is paid for, marks the general and does what it does to the country.
TEST_F(SlgCommandClicks, CountryCommandsAndCastleWorksCompleteByClicks) {
  ASSERT_TRUE(StartNull());
  ScopedServices<WorldServices> scopedWorld([&](WorldServices& sv) { sv.battle = &BattleRulesPort(); });
  ScopedServices<BattleServices> scopedBattle2([&](BattleServices& sv) { sv.config = &ReadWorldBattleConfig; });
  ASSERT_NO_FATAL_FAILURE(PlayToMap());
  ASSERT_TRUE(ToPhase(2)) << "politics phase";
  const uint8_t clan = PlayerDaimyoId;
  int kuni = -1;
  for (int k = 0; k < kKuniCount && kuni < 0; ++k)
    if (KuniTable[k].holder == clan && FreeGenerals(clan, k).size() >= 4 && PointInKuni(k).x >= 0) kuni = k;
  ASSERT_GE(kuni, 0) << "a country the player's clan holds outright, with four generals free";
  // One season's points pay for one or two of these; the four together need more.
  DaimyoTable[clan].cp = 20;
  DaimyoTable[clan].money = 3000;
  RefreshCommandMenus(2);
  // Each names itself over the province view while it runs, and says what it did when it is done.
  const struct {
    const char* name;
    int command, dialog, doneBit, cp;
    const char *title, *said;
  } cases[] = {{"flood control", kCmdFloodControl, slgdlg::kFlood, 1, 2, "治水開墾", "千石上がりました"},
               {"free markets", kCmdFreeMarket, slgdlg::kMarket, 2, 1, "楽市楽座", "町の規模が"},
               {"levy", kCmdLevy, slgdlg::kLevy, 4, 2, "臨時徴収", "徴税できました"},
               {"castle works", kCmdCastleWorks, slgdlg::kNumber, 0, 1, "城の普請", "になりました"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto free = FreeGenerals(clan, kuni);
    if (c.command == kCmdCastleWorks)
      std::erase_if(free, [](const std::pair<int, int>& p) {
        return CheckCommandAvailable(kCmdCastleWorks, static_cast<uint16_t>(p.second), kNoSiro, PlayerDaimyoId,
                                     0xFFFF) != 0;
      });
    ASSERT_FALSE(free.empty()) << "a general free for the command";
    const auto [siro, g] = free.front();
    ASSERT_TRUE(ListCastle(siro));
    ASSERT_EQ(CurrentKuniId, kuni) << "the province view selects the country";
    const Country before = Read(clan, kuni);
    const int level = SiroTable[siro].level;
    const Pt at = CommandAt(c.command);
    ASSERT_GE(at.x, 0) << "the command is on the panel";
    Click(at);
    Driver().Ticks(10);
    EXPECT_TRUE(Map()->CommandTitle() && Map()->CommandTitle()->IsShown()) << "the view names the command";
    EXPECT_EQ(TextAt(Map()->CommandTitle(), 0), c.title);
    ASSERT_TRUE(MarkThroughList(siro, g));
    CVMenuSLG_CmdBase* d = AwaitDialog(c.dialog, 800);
    ASSERT_NE(d, nullptr) << "the dialog opened for the marked general";
    if (auto* bar = dynamic_cast<CVMenuSLG_simple*>(d);
        bar && (c.command == kCmdFloodControl || c.command == kCmdFreeMarket)) {
      // The watched figure is named on the bar; nothing is chosen, so no steps and no amount.
      EXPECT_TRUE(bar->Figure() && bar->Figure()->IsShown());
      const char* figure = bar->Figure() ? bar->Figure()->Text() : nullptr;
      EXPECT_TRUE(Has(figure ? figure : "", c.command == kCmdFloodControl ? "石高" : "町の規模"));
      EXPECT_FALSE(bar->StepButton(0)->IsShown());
      EXPECT_FALSE(bar->Number(2)->IsShown());
      EXPECT_FALSE(bar->InnerPanel()->FindChild(kWidgetText, 0)->IsShown()) << "no amount, so no label for one";
      EXPECT_FALSE(Has(TextAt(d->GetFrameWindow(), 0), "数量"));
    }
    if (c.command == kCmdCastleWorks) {
      EXPECT_EQ(Map()->GetSelectedCastle(), siro) << "the works' castle is the one picked on the map";
      EXPECT_TRUE(Has(Map()->MessageText(), GetSiroName(static_cast<uint32_t>(siro), true)));
    }
    const int levels = c.command == kCmdCastleWorks ? Scene()->GetDialogResult(slgdlg::bar::kValue) : 0;
    const int worksCost = c.command == kCmdCastleWorks ? SiroWorkCost(static_cast<uint16_t>(g), levels) : 0;
    Click(ButtonCentre(d, 1000));
    Driver().Ticks(10);
    const Country after = Read(clan, kuni);
    EXPECT_TRUE(BusyoTable[g].cmdFlags & 1) << "the general has his order for the turn";
    EXPECT_EQ(after.cp, before.cp - c.cp);
    switch (c.command) {
      case kCmdFloodControl:
        EXPECT_EQ(after.money, before.money - 100);
        EXPECT_GE(after.land, before.land);
        break;
      case kCmdFreeMarket:
        EXPECT_EQ(after.money, before.money - before.town / 10);
        EXPECT_GE(after.town, before.town);
        break;
      case kCmdLevy:
        EXPECT_GE(after.money, before.money) << "the levy brings money";
        EXPECT_LE(after.land, before.land) << "and costs the country's koku";
        EXPECT_LE(after.town, before.town);
        break;
      case kCmdCastleWorks:
        ASSERT_GE(levels, 1);
        EXPECT_EQ(SiroTable[siro].level, level + levels);
        EXPECT_EQ(after.money, before.money - worksCost);
        EXPECT_TRUE(SiroTable[siro].turnFlags & 1) << "the castle was built this turn";
        break;
    }
    if (c.doneBit) {
      EXPECT_EQ(after.done & c.doneBit, c.doneBit) << "the country is done for the turn";
    }
    const std::string said = Map()->MessageText();
    EXPECT_TRUE(Has(said, c.said) || Has(said, "効果がなかったようです")) << "the result is said: " << said;
    // The side panel and the clan panel already show the country and the clan as they are now.
    char land[32];
    std::snprintf(land, sizeof land, "石高 %d", after.land / 10);
    EXPECT_EQ(TextAt(Map()->InfoPanel(), 2), land);
    char money[32];
    std::snprintf(money, sizeof money, "金 %d", after.money);
    Driver().Ticks(2);
    EXPECT_EQ(TextAt(Map()->ClanPanel(), 1), money);
    // The result is told and the command goes on, or ends when it cannot (done in this country):
    // no refusal follows unasked (「すでにこの国で臨時徴収を行なっています」 came after the levy).
    // The pointer goes over the rows, now drawn refused by the command done: their help text does not
    // cover the result while it is read.
    std::string refusal;
    if (Map()->Row(0) && Map()->Row(0)->IsShown()) Hover(ButtonCentre(Map(), 500), 2);
    for (int i = 0; i < 300; ++i) {
      Driver().Tick();
      if (Has(Map()->MessageText(), "すでに")) refusal = Map()->MessageText();
    }
    EXPECT_EQ(refusal, "") << "no refusal after the result";
    if (c.doneBit) {
      EXPECT_EQ(SlgCommandCode, 255) << "the command, done in this country, has ended";
    }
    LeaveCommand();
  }
  EXPECT_TRUE(boxes_.boxes.empty()) << (boxes_.boxes.empty() ? "" : boxes_.boxes.front().title);
}

}  // namespace

namespace {

// 控え武将: a castle of the clan is picked on the province view, the reserve list opens; one reserve
// general is asked to be dismissed (no keeps him, yes lets him go), another is ticked and stationed
// in the castle after the confirmation.
TEST_F(SlgCommandClicks, ReserveDismissesOneGeneralAndStationsAnotherByClicks) {
  ASSERT_TRUE(StartNull());
  ScopedServices<WorldServices> scopedWorld3([&](WorldServices& sv) { sv.battle = &BattleRulesPort(); });
  ScopedServices<BattleServices> scopedBattle4([&](BattleServices& sv) { sv.config = &ReadWorldBattleConfig; });
  ASSERT_NO_FATAL_FAILURE(PlayToMap());
  ASSERT_TRUE(ToPhase(2)) << "politics phase";
  const uint8_t clan = PlayerDaimyoId;
  const int reserve = CountDaimyoKakuuBusyo(clan);
  ASSERT_GE(reserve, 2) << "the clan starts with generals in reserve";
  int castle = -1;
  for (int s : ShownCastles(clan, CurrentKuniId))
    if (castle < 0 && CountSiroBusyo(static_cast<uint32_t>(s)) < kSiroListLen &&
        CheckCommandAvailable(kCmdReserve, kNoBusyo, static_cast<uint16_t>(s), clan, 0xFFFF) == 0)
      castle = s;
  ASSERT_GE(castle, 0) << "a castle of the selected country with room";
  const int stationed = CountSiroBusyo(static_cast<uint32_t>(castle));
  const int money = DaimyoTable[clan].money, cp = DaimyoTable[clan].cp;
  Click(CommandAt(kCmdReserve));
  Driver().Ticks(10);
  ASSERT_TRUE(ClickCastleIcon(castle));
  auto* table = dynamic_cast<CVMenuSLG_infoall*>(AwaitDialog(slgdlg::kGeneralTable));
  ASSERT_NE(table, nullptr) << "the reserve list opened for the castle";
  Driver().Ticks(30);  // the opening
  ASSERT_EQ(table->List().Count(), reserve) << "the list holds the reserve";
  EXPECT_EQ(table->Capacity(), kSiroListLen - stationed);
  const int32_t dismissed = table->List().At(0);
  // Asks to dismiss the general of the first row and answers the question.
  auto askDismissal = [&](int32_t answer) {
    if (table->GetState() != 1) Click(ButtonCentre(table, 2502));  // to the dismissal
    Driver().Ticks(4);
    if (table->GetState() != 1) return false;
    Click(ButtonCentre(table, 3000));
    if (!Driver().TicksUntil(60, [] { return GetSceneMgr().GetCurrentSceneId() == 10; })) return false;
    Driver().Ticks(20);
    Click(ButtonCentre(GetSceneById(10)->FindMenu(0), answer));
    return Driver().TicksUntil(60, [] { return GetSceneMgr().GetCurrentSceneId() == 3; });
  };
  ASSERT_TRUE(askDismissal(2)) << "the question, answered no";
  Driver().Ticks(10);
  EXPECT_EQ(GetBusyoDaimyo(static_cast<uint32_t>(dismissed)), clan) << "no keeps the general";
  EXPECT_EQ(CountDaimyoKakuuBusyo(clan), reserve);
  ASSERT_EQ(Scene()->DialogMenu(), table) << "the reserve list stays open";
  ASSERT_TRUE(askDismissal(1)) << "the question, answered yes";
  Driver().Ticks(10);
  EXPECT_NE(GetBusyoDaimyo(static_cast<uint32_t>(dismissed)), clan) << "yes lets the general go";
  EXPECT_EQ(CountDaimyoKakuuBusyo(clan), reserve - 1);
  ASSERT_EQ(Scene()->DialogMenu(), table);
  EXPECT_EQ(table->List().Count(), reserve - 1) << "the list shows the reserve that is left";
  // Back to picking: the first row's general is ticked and handed over.
  Click(ButtonCentre(table, 2502));
  Driver().Ticks(4);
  ASSERT_EQ(table->GetState(), 2);
  const int32_t chosen = table->List().At(0);
  ASSERT_NE(chosen, dismissed);
  Click(ButtonCentre(table, 3000));
  Driver().Ticks(2);
  EXPECT_TRUE(table->IsPicked(chosen));
  Click(ButtonCentre(table, 2505));
  CVMenuSLG_CmdBase* confirm = AwaitDialog(slgdlg::kMove, 120);
  ASSERT_NE(confirm, nullptr) << "the stationing is confirmed on the move dialog";
  Click(ButtonCentre(confirm, 1000));
  Driver().Ticks(10);
  EXPECT_EQ(BusyoTable[chosen].siro, castle) << "the general is stationed in the castle";
  EXPECT_EQ(CountSiroBusyo(static_cast<uint32_t>(castle)), stationed + 1);
  EXPECT_EQ(CountDaimyoKakuuBusyo(clan), reserve - 2);
  EXPECT_TRUE(BusyoTable[chosen].cmdFlags & 1);
  EXPECT_EQ(DaimyoTable[clan].money, money) << "stationing is free";
  EXPECT_EQ(DaimyoTable[clan].cp, cp);
  LeaveCommand();
  EXPECT_TRUE(boxes_.boxes.empty()) << (boxes_.boxes.empty() ? "" : boxes_.boxes.front().title);
}

// 武将に会う: the visit list holds the season's visitors by general; a row picks one, the
// confirmation plays the meeting's scene and the map comes back with the visitor met.
TEST_F(SlgCommandClicks, VisitMeetsAVisitorOfTheListByClicks) {
  ASSERT_TRUE(StartNull());
  ScopedServices<WorldServices> scopedWorld5([&](WorldServices& sv) { sv.battle = &BattleRulesPort(); });
  ScopedServices<BattleServices> scopedBattle6([&](BattleServices& sv) { sv.config = &ReadWorldBattleConfig; });
  ASSERT_NO_FATAL_FAILURE(PlayToMap());
  ASSERT_TRUE(ToPhase(2)) << "politics phase";
  const uint8_t clan = PlayerDaimyoId;
  ASSERT_FALSE(SlgEventMap.empty()) << "the season's visitors are registered";
  const int cp = DaimyoTable[clan].cp;
  Click(CommandAt(kCmdVisit));
  auto* list = dynamic_cast<CVMenuSLG_event*>(AwaitDialog(slgdlg::kVisit));
  ASSERT_NE(list, nullptr) << "the visit list opened";
  Driver().Ticks(30);
  ASSERT_EQ(list->List().Count(), static_cast<int>(SlgEventMap.size()));
  int row = -1;
  for (int i = 0; i < CVMenuSLG_event::kRows && row < 0; ++i)
    if (list->Row(i)->IsShown() && list->Row(i)->TestFlag(kWfEnabled)) row = i;
  ASSERT_GE(row, 0) << "a visitor who can be met";
  const int32_t visitor = list->List().At(row);
  ASSERT_TRUE(SlgEventMap.count(static_cast<uint32_t>(visitor))) << "the rows are keyed by the visitors' generals";
  const bool metBefore = SlgEventMap[static_cast<uint32_t>(visitor)].flags & 1;
  Click(ButtonCentre(list, 2100 + row));
  Driver().Ticks(4);
  EXPECT_EQ(Scene()->GetDialogResult(slgdlg::visit::kChosen), visitor);
  Click(ButtonCentre(list, 1000));
  // The meeting's scene plays (a click ends each of its waits); then the visit list comes back for
  // another visitor.
  bool scene = false;
  CVMenuSLG_CmdBase* again = nullptr;
  for (int i = 0; i < 3000 && !again; ++i) {
    scene = scene || GameMode == game_mode::kEventScript || GameMode == game_mode::kMainScript ||
            GetSceneMgr().GetCurrentSceneId() != 3;
    if (scene && GetSceneMgr().GetCurrentSceneId() == 3 && GameMode == game_mode::kSlg) {
      auto* d = dynamic_cast<CVMenuSLG_CmdBase*>(Scene()->DialogMenu());
      if (d && d->GetDialogId() == slgdlg::kVisit) again = d;
    }
    if (!again) Answer();
  }
  EXPECT_TRUE(scene) << "the meeting's scene played";
  ASSERT_NE(again, nullptr) << "back on the map with the visit list";
  EXPECT_TRUE(SlgEventMap[static_cast<uint32_t>(visitor)].flags & 4) << "the visitor was met";
  EXPECT_EQ(DaimyoTable[clan].cp, cp - GetVisitCpCost(metBefore ? 1 : 0));
  Driver().Ticks(30);
  LeaveCommand();
  EXPECT_TRUE(boxes_.boxes.empty()) << (boxes_.boxes.empty() ? "" : boxes_.boxes.front().title);
}

// 武将に会う and the events that interrupt the map play their scene and come back into the same
// phase with the world as the scene left it: nothing spent this phase returns. The hand-overs: the
// visitors' event that opens the politics phase, a meeting with a phase's CP mostly spent, a
// meeting after the slot is loaded again, and the season's event after the strategy phase (its CP is the
// season's count on top of what was left, not a fresh season's worth).
TEST_F(SlgCommandClicks, ScenesComeBackWithTheCpTheyLeft) {
  ASSERT_TRUE(StartNull());
  ScopedServices<WorldServices> scopedWorld([&](WorldServices& sv) { sv.battle = &BattleRulesPort(); });
  ScopedServices<BattleServices> scopedBattle([&](BattleServices& sv) { sv.config = &ReadWorldBattleConfig; });
  RealQuickSlots rules;
  ASSERT_NO_FATAL_FAILURE(PlayToMap());
  const uint8_t clan = PlayerDaimyoId;
  const int base = BaseCommandPoints(clan);
  auto commandsIn = [&](int phase) {
    return [this, phase] {
      return TurnSubPhase == phase && GetSceneMgr().GetCurrentSceneId() == 3 && GameMode == game_mode::kSlg &&
             (Map()->StateFlags() & CVMenuSLGMain::kCommandMenu) && !(Map()->StateFlags() & CVMenuSLGMain::kWaiting);
    };
  };
  auto expectKept = [](const std::vector<HandOver>& seen) {
    ASSERT_FALSE(seen.empty()) << "a scene played";
    for (const HandOver& h : seen) EXPECT_EQ(h.after, h.during) << "the CP the scene began with";
  };
  auto setCp = [&](int cp) {
    DaimyoTable[clan].cp = static_cast<uint8_t>(cp);
    RefreshCommandMenus(TurnSubPhase);
  };
  // A meeting with the first visitor of the list, played through its scene back to the visit list;
  // `cost` is what the list says it costs.
  auto meet = [&](int* cost, std::vector<HandOver>* seen) {
    Click(CommandAt(kCmdVisit));
    auto* list = dynamic_cast<CVMenuSLG_event*>(AwaitDialog(slgdlg::kVisit));
    ASSERT_NE(list, nullptr) << "the visit list opened";
    Driver().Ticks(30);
    int row = -1;
    for (int i = 0; i < CVMenuSLG_event::kRows && row < 0; ++i) {
      if (!list->Row(i)->IsShown() || !list->Row(i)->TestFlag(kWfEnabled)) continue;
      row = i;
      *cost = GetVisitCpCost(SlgEventMap[static_cast<uint32_t>(list->List().At(i))].flags & 1);
    }
    ASSERT_GE(row, 0) << "a visitor to meet";
    Click(ButtonCentre(list, 2100 + row));
    Driver().Ticks(4);
    Click(ButtonCentre(list, 1000));
    ASSERT_TRUE(AnswerWatchingScenes(
        [&] {
          // The list again after the scene (the list the meeting closed may still be closing).
          auto* d = !seen->empty() && GetSceneMgr().GetCurrentSceneId() == 3 && GameMode == game_mode::kSlg
                        ? dynamic_cast<CVMenuSLG_CmdBase*>(Scene()->DialogMenu())
                        : nullptr;
          return d && d->GetDialogId() == slgdlg::kVisit;
        },
        seen))
        << "back on the map with the visit list";
    LeaveCommand();
  };
  {
    SCOPED_TRACE("the visitors' event opening the politics phase");
    // What the military phase left (more than a season's worth, as a carried-over surplus may be).
    setCp(base + 3);
    std::vector<HandOver> seen;
    Click(ButtonCentre(Map(), 10014));
    ASSERT_TRUE(AnswerWatchingScenes(commandsIn(2), &seen)) << "the politics phase";
    expectKept(seen);
    EXPECT_EQ(DaimyoTable[clan].cp, base + 3);
  }
  {
    SCOPED_TRACE("a meeting");
    setCp(5);
    std::vector<HandOver> seen;
    int cost = 0;
    ASSERT_NO_FATAL_FAILURE(meet(&cost, &seen));
    expectKept(seen);
    EXPECT_EQ(DaimyoTable[clan].cp, 5 - cost) << "the meeting's CP stays spent";
  }
  const int left = DaimyoTable[clan].cp;
  {
    SCOPED_TRACE("a meeting after a load");
    auto yes = [&] {
      ASSERT_TRUE(Driver().TicksUntil(60, [] { return GetSceneMgr().GetCurrentSceneId() == 10; }));
      Click(ButtonCentre(GetSceneById(10)->FindMenu(0), 1));
      Driver().Ticks(4);
    };
    Click(ButtonCentre(Map(), 10011));  // quick save
    ASSERT_NO_FATAL_FAILURE(yes());
    ASSERT_TRUE(Driver().TicksUntil(100, commandsIn(2)));
    setCp(0);
    // システム, then 読み込み: the load screen, its quick page, the newest quick save.
    Click(ButtonCentre(Map(), 10013));
    Click(ButtonCentre(Map(), 10011));
    ASSERT_TRUE(Driver().TicksUntil(100, [] { return GetSceneMgr().GetCurrentSceneId() == 5; })) << "the load screen";
    ASSERT_NO_FATAL_FAILURE(LoadNewestQuickSave());
    ASSERT_TRUE(AnswerWatchingScenes(commandsIn(2), nullptr)) << "the loaded politics phase";
    Driver().Ticks(60);  // the load screen's cover clears
    ASSERT_EQ(DaimyoTable[clan].cp, left) << "the slot's CP";
    std::vector<HandOver> seen;
    int cost = 0;
    ASSERT_NO_FATAL_FAILURE(meet(&cost, &seen));
    expectKept(seen);
    EXPECT_EQ(DaimyoTable[clan].cp, left - cost);
  }
  {
    SCOPED_TRACE("the season's event");
    ASSERT_TRUE(ToPhase(3)) << "strategy phase";
    setCp(1);  // a phase's CP all but spent
    std::vector<HandOver> seen;
    Click(ButtonCentre(Map(), 10014));
    ASSERT_TRUE(AnswerWatchingScenes(commandsIn(1), &seen)) << "the next season's military phase";
    expectKept(seen);
    EXPECT_NE(DaimyoTable[clan].cp, BaseCommandPoints(clan)) << "what was left counts on top of the season's";
  }
  EXPECT_TRUE(boxes_.boxes.empty()) << (boxes_.boxes.empty() ? "" : boxes_.boxes.front().title);
}

bool SlgCommandClicks::AnswerWatchingScenes(const std::function<bool()>& done, std::vector<HandOver>* seen, int limit) {
  bool inScene = false;
  HandOver now;
  for (int i = 0; i < limit; ++i) {
    const int scene = GetSceneMgr().GetCurrentSceneId();
    if (scene == 2) {
      inScene = true;
      now.during = DaimyoTable[PlayerDaimyoId].cp;
    } else if (inScene && scene == 3) {
      inScene = false;
      now.after = DaimyoTable[PlayerDaimyoId].cp;
      if (seen) seen->push_back(now);
    }
    if (done()) return true;
    Answer();
  }
  return false;
}

// 計略 that takes a castle, given from the province view with the debug menu's plot switch on (so
// that no draw decides it): the general is marked through his castle's list, the target's icon is
// picked and the dialog confirmed. Answers the target castle, -1 when the clan has no such plot.
int SlgCommandClicks::PlotToSuccess() {
  const uint8_t clan = PlayerDaimyoId;
  int source = -1, target = -1, busyo = -1;
  for (int s = 0; s < kSiroCount && target < 0; ++s) {
    if (!IsSiroInUse(s) || SiroTable[s].owner != clan || !OnMap(s)) continue;
    ::CTenkaList_Busyo ids;
    ListSiroBusyo(static_cast<uint32_t>(s), clan, ids);
    for (int i = 0; i < 5 && target < 0; ++i) {
      const uint16_t n = SiroTable[s].neighbours[i];
      // A castle of the same province, so that its icon is on the view the plot is given from.
      if (n >= kSiroCount || SiroTable[n].owner == clan || SiroTable[n].kuni != SiroTable[s].kuni || !OnMap(n))
        continue;
      for (int32_t g : ids)
        if (target < 0 && CheckCommandAvailable(kCmdPlot, static_cast<uint16_t>(g), kNoSiro, clan, 0xFFFF) == 0 &&
            CheckCommandAvailable(kCmdPlot, static_cast<uint16_t>(g), n, clan, 0xFFFF) == 0)
          source = s, target = n, busyo = g;
    }
  }
  if (target < 0) return -1;
  DebugPlotSwitch = 1;
  if (!ListCastle(source)) return -1;
  Click(CommandAt(kCmdPlot));
  Driver().Ticks(10);
  if (!MarkThroughList(source, busyo)) return -1;
  Driver().Ticks(4);
  if (!ClickCastleIcon(target)) return -1;
  CVMenuSLG_CmdBase* d = AwaitDialog(slgdlg::kPlot);
  if (!d) return -1;
  Click(ButtonCentre(d, 1000));
  Driver().Ticks(4);
  DebugPlotSwitch = 0;
  return target;
}

// The castle becomes the player's and the plot's marker plays on its icon while the map's buttons
// wait.
TEST_F(SlgCommandClicks, PlotTakesACastleAndPlaysTheMarkerOnItsIcon) {
  ASSERT_TRUE(StartNull());
  ScopedServices<WorldServices> scopedWorld7([&](WorldServices& sv) { sv.battle = &BattleRulesPort(); });
  ScopedServices<BattleServices> scopedBattle8([&](BattleServices& sv) { sv.config = &ReadWorldBattleConfig; });
  ASSERT_NO_FATAL_FAILURE(PlayToMap());
  ASSERT_TRUE(ToPhase(3)) << "strategy phase";
  const uint8_t clan = PlayerDaimyoId;
  const int target = PlotToSuccess();
  ASSERT_GE(target, 0) << "a plot on a castle of another force in a province of the player's";
  EXPECT_EQ(SiroTable[target].owner, clan) << "the plot took the castle";
  EXPECT_EQ(SiroTable[target].level, 1);
  EXPECT_EQ(Map()->MessageText().rfind("計略に成功しました\n", 0), 0u) << "the result, then what it cost";
  // The marker on the taken castle's icon.
  int icon = -1;
  ASSERT_TRUE(Driver().TicksUntil(600, [&] { return Scene()->IsIconMarkerAnimating(target); }))
      << "the marker plays on the castle's icon";
  for (int i = 0; i < CVMenuSLGMain::kCastleIcons; ++i)
    if (Map()->CastleIconValue(i) == target) icon = i;
  ASSERT_GE(icon, 0);
  CVMenuBase* marker = Map()->CastleIcon(icon)->FindChild(kWidgetSprite, 0);
  ASSERT_NE(marker, nullptr);
  EXPECT_TRUE(marker->IsShown());
  EXPECT_TRUE(Map()->CastleIcon(icon)->TestFlag(kWfNoHit)) << "the map's buttons wait for the marker";
  ASSERT_TRUE(Driver().TicksUntil(600, [&] { return !Scene()->IsIconMarkerAnimating(target); }));
  Driver().Ticks(4);
  EXPECT_FALSE(marker->IsShown()) << "the marker is put away";
  EXPECT_FALSE(Map()->CastleIcon(icon)->TestFlag(kWfNoHit));
  LeaveCommand();
  EXPECT_TRUE(boxes_.boxes.empty()) << (boxes_.boxes.empty() ? "" : boxes_.boxes.front().title);
}

// The province view closed while the result is still shown, before the marker starts: the marker's
// icon goes with the view, so the marker cannot play, and the map must not wait for it (its buttons
// stayed locked and the command open for good). 全国地図へ is refused inside the plot; the view is
// closed as a flow may close it.
TEST_F(SlgCommandClicks, PlotMarkerOnAClosedViewDoesNotHoldTheMap) {
  ASSERT_TRUE(StartNull());
  ScopedServices<WorldServices> scopedWorld7([&](WorldServices& sv) { sv.battle = &BattleRulesPort(); });
  ScopedServices<BattleServices> scopedBattle8([&](BattleServices& sv) { sv.config = &ReadWorldBattleConfig; });
  ASSERT_NO_FATAL_FAILURE(PlayToMap());
  ASSERT_TRUE(ToPhase(3)) << "strategy phase";
  const int target = PlotToSuccess();
  ASSERT_GE(target, 0) << "a plot on a castle of another force in a province of the player's";
  ASSERT_EQ(Map()->MessageText().rfind("計略に成功しました\n", 0), 0u) << "the result, then what it cost";
  ASSERT_FALSE(Scene()->IsIconMarkerAnimating(target)) << "the result is still shown";
  EXPECT_FALSE(Map()->FindButtonById(750)->TestFlag(kWfEnabled)) << "全国地図へ is refused inside the command";
  Scene()->ClearKuniFocus();
  ASSERT_FALSE(Map()->IsKuniFocused());
  CVMenuBtn* legend = Map()->FindButtonById(11000);
  ASSERT_NE(legend, nullptr);
  EXPECT_TRUE(Driver().TicksUntil(600, [&] { return Map()->MessageText() == "どの武将にしますか？"; }))
      << "the plot asks for the next general";
  EXPECT_FALSE(legend->TestFlag(kWfNoHit)) << "the map's buttons take hits again";
  LeaveCommand();
  EXPECT_TRUE(boxes_.boxes.empty()) << (boxes_.boxes.empty() ? "" : boxes_.boxes.front().title);
}

}  // namespace

namespace {

// 鉄砲購入 in the military phase: the season's purchase is asked once and answered yes, a general
// of the country with soldiers to arm is marked, the number dialog gives him the guns offered.
TEST_F(SlgCommandClicks, GunsAreBoughtAndGivenToAGeneralByClicks) {
  ASSERT_TRUE(StartNull());
  ScopedServices<WorldServices> scopedWorld9([&](WorldServices& sv) { sv.battle = &BattleRulesPort(); });
  ScopedServices<BattleServices> scopedBattle10([&](BattleServices& sv) { sv.config = &ReadWorldBattleConfig; });
  ASSERT_NO_FATAL_FAILURE(PlayToMap());
  const uint8_t clan = PlayerDaimyoId;
  ASSERT_EQ(TurnSubPhase, 1) << "military phase";
  int castle = -1, busyo = -1;
  for (int s : ShownCastles(clan, CurrentKuniId)) {
    ::CTenkaList_Busyo ids;
    ListSiroBusyo(static_cast<uint32_t>(s), clan, ids);
    for (int32_t g : ids)
      if (busyo < 0 && BusyoTable[g].soldiers > BusyoTable[g].guns) castle = s, busyo = g;
  }
  ASSERT_GE(busyo, 0) << "a general of the selected country with soldiers to arm";
  ASSERT_TRUE(ListCastle(castle));
  const int money = DaimyoTable[clan].money, cp = DaimyoTable[clan].cp, guns = BusyoTable[busyo].guns;
  const int rate = DaimyoTable[clan].gunRate;
  Click(CommandAt(kCmdGuns));
  // The purchase of the season, asked in the dialog scene.
  ASSERT_TRUE(Driver().TicksUntil(60, [] { return GetSceneMgr().GetCurrentSceneId() == 10; })) << "the question";
  Driver().Ticks(20);
  Click(ButtonCentre(GetSceneById(10)->FindMenu(0), 1));
  ASSERT_TRUE(Driver().TicksUntil(60, [] { return GetSceneMgr().GetCurrentSceneId() == 3; }));
  Driver().Ticks(10);
  EXPECT_EQ(DaimyoTable[clan].cp, cp - rate) << "the purchase costs its command points";
  const int bought = DaimyoTable[clan].gunsLeft;
  ASSERT_GT(bought, 0);
  ASSERT_TRUE(MarkThroughList(castle, busyo));
  CVMenuSLG_CmdBase* d = AwaitDialog(slgdlg::kGuns, 200);
  ASSERT_NE(d, nullptr) << "the number dialog opened";
  const int offered = Scene()->GetDialogResult(slgdlg::bar::kValue);
  ASSERT_GT(offered, 0);
  const int price = GetGunPrice(CurrentKuniId);
  Click(ButtonCentre(d, 1000));
  Driver().Ticks(10);
  EXPECT_EQ(BusyoTable[busyo].guns, guns + offered);
  EXPECT_EQ(DaimyoTable[clan].money, money - price * offered);
  EXPECT_EQ(DaimyoTable[clan].gunsLeft, bought - offered);
  Driver().Ticks(100);
  LeaveCommand();
  EXPECT_TRUE(boxes_.boxes.empty()) << (boxes_.boxes.empty() ? "" : boxes_.boxes.front().title);
}

// 引き抜き in a country of the clan's: a general of the clan is marked, the poaching list shows the
// other forces' generals there (an independent lord's too), a row and the confirmation try one; it
// is paid for either way, the dialog keeps its title while it tells the outcome, and a success
// brings him over.
TEST_F(SlgCommandClicks, PoachingTriesAGeneralOfTheCountryByClicks) {
  ASSERT_TRUE(StartNull());
  ScopedServices<WorldServices> scopedWorld11([&](WorldServices& sv) { sv.battle = &BattleRulesPort(); });
  ScopedServices<BattleServices> scopedBattle12([&](BattleServices& sv) { sv.config = &ReadWorldBattleConfig; });
  ASSERT_NO_FATAL_FAILURE(PlayToMap());
  ASSERT_TRUE(ToPhase(2)) << "politics phase";
  const uint8_t clan = PlayerDaimyoId;
  // The figures the map's panels show are the world's as it stands after the other clans' turns:
  // the clan's koku and each country's total, as a recount gives them.
  auto figures = [&] {
    std::vector<int> f{DaimyoTable[clan].revenue};
    for (int k = 0; k < kKuniCount; ++k) f.push_back(KuniTable[k].total);
    return f;
  };
  auto recount = [&] {
    int revenue = 0;
    for (int k = 0; k < kKuniCount; ++k) revenue += KuniTable[k].land * GetDaimyoKuniShare(k, clan) / 100;
    std::vector<int> f{revenue};
    for (int k = 0; k < kKuniCount; ++k) f.push_back(KuniTable[k].land + KuniTable[k].town * 4 / 10);
    return f;
  };
  EXPECT_EQ(figures(), recount()) << "the koku shown follows the other clans' recruits and works";
  int kuni = -1;
  std::pair<int, int> poacher;
  for (int k = 0; k < kKuniCount && kuni < 0; ++k) {
    if (PointInKuni(k).x < 0) continue;
    for (const auto& p : FreeGenerals(clan, k))
      if (kuni < 0 && CheckCommandAvailable(kCmdPoach, static_cast<uint16_t>(p.second), kNoSiro, clan, 0xFFFF) == 0) {
        const uint8_t saved = CurrentKuniId;
        CurrentKuniId = static_cast<uint8_t>(k);
        if (CheckCommandAvailable(kCmdPoach, kNoBusyo, kNoSiro, clan, 0xFFFF) == 0) kuni = k, poacher = p;
        CurrentKuniId = saved;
      }
  }
  ASSERT_GE(kuni, 0) << "a country of the clan's with another force's generals";
  ASSERT_TRUE(ListCastle(poacher.first));
  ASSERT_EQ(CurrentKuniId, kuni);
  const int money = DaimyoTable[clan].money, cp = DaimyoTable[clan].cp;
  const std::vector<int> before = figures();
  Click(CommandAt(kCmdPoach));
  Driver().Ticks(10);
  ASSERT_TRUE(MarkThroughList(poacher.first, poacher.second));
  auto* d = dynamic_cast<CVMenuSLG_hikinuki*>(AwaitDialog(slgdlg::kPoach));
  ASSERT_NE(d, nullptr) << "the poaching list opened";
  Driver().Ticks(20);
  ASSERT_GT(d->List().Count(), 0) << "the other forces' generals of the country";
  ASSERT_TRUE(d->Row(0)->IsShown());
  const int32_t target = d->List().At(0);
  EXPECT_NE(GetBusyoDaimyo(static_cast<uint32_t>(target)), clan);
  Click(ButtonCentre(d, 2100));
  Driver().Ticks(4);
  EXPECT_EQ(Scene()->GetDialogResult(slgdlg::poach::kChosen), target);
  Click(ButtonCentre(d, 1000));
  const bool told = Driver().TicksUntil(600, [&] {
    return Map()->MessageText() == "武将の引抜きに成功しました" || Map()->MessageText() == "武将の引抜きに失敗しました";
  });
  ASSERT_TRUE(told) << "the outcome is told; message: " << Map()->MessageText();
  ASSERT_EQ(Scene()->DialogMenu(), d) << "the dialog tells the outcome";
  ASSERT_NE(d->GetMessageText(), nullptr);
  EXPECT_STREQ(d->GetMessageText()->Text(), "引き抜く武将を選択してください") << "the dialog keeps its title";
  EXPECT_TRUE(d->GetMessageText()->IsShown());
  EXPECT_EQ(DaimyoTable[clan].cp, cp - kPoachCp);
  EXPECT_TRUE(BusyoTable[poacher.second].cmdFlags & 1);
  EXPECT_TRUE(BusyoTable[target].cmdFlags & 1) << "the general was tried this turn";
  const bool won = Map()->MessageText() == "武将の引抜きに成功しました";
  EXPECT_EQ(GetBusyoDaimyo(static_cast<uint32_t>(target)) == clan, won);
  EXPECT_EQ(DaimyoTable[clan].money, money - kPoachCost);
  if (!won) {
    EXPECT_EQ(figures(), before) << "a failed poach leaves the koku as it was";
  }
  Driver().Ticks(300);
  LeaveCommand();
  EXPECT_TRUE(boxes_.boxes.empty()) << (boxes_.boxes.empty() ? "" : boxes_.boxes.front().title);
}

}  // namespace

namespace {

// An item found in a castle the player's march takes: the war phase's aftermath opens the item
// dialog over the map; its button answers it and the season goes on. The castle is left without a
// garrison and holds nothing but that item, so that the march takes it and the find is certain.
TEST_F(SlgCommandClicks, AnItemFoundInATakenCastleIsShownAndAnswered) {
  ASSERT_TRUE(StartNull());
  ASSERT_NO_FATAL_FAILURE(PlayToMap());
  StartBattles();
  ASSERT_TRUE(ToPhase(3)) << "strategy phase";
  const uint8_t clan = PlayerDaimyoId;
  int source = -1, target = -1, busyo = -1;
  for (int s = 0; s < kSiroCount && target < 0; ++s) {
    if (!IsSiroInUse(s) || SiroTable[s].owner != clan || !OnMap(s)) continue;
    ::CTenkaList_Busyo ids;
    ListSiroBusyo(static_cast<uint32_t>(s), clan, ids);
    for (int i = 0; i < 5 && target < 0; ++i) {
      const uint16_t n = SiroTable[s].neighbours[i];
      if (n >= kSiroCount || !(SiroTable[s].links[i] & 1) || SiroTable[n].owner == clan) continue;
      if (SiroTable[n].kuni == SiroTable[s].kuni && !OnMap(n)) continue;
      for (int32_t g : ids)
        if (target < 0 && CheckCommandAvailable(kCmdInvade, static_cast<uint16_t>(g), kNoSiro, clan, 0xFFFF) == 0 &&
            CheckCommandAvailable(kCmdInvade, static_cast<uint16_t>(g), n, clan, 0xFFFF) == 0)
          source = s, target = n, busyo = g;
    }
  }
  ASSERT_GE(target, 0) << "a castle of another force next to the player's";
  ::CTenkaList_Busyo garrison;
  ListSiroBusyoAll(static_cast<uint32_t>(target), garrison);
  for (int32_t g : garrison) RemoveBusyoFromCastle(g);
  SiroRecord& t = SiroTable[target];
  t.treasureChance = 100;
  std::fill(std::begin(t.treasure), std::end(t.treasure), uint16_t{1});
  const int stock = GetItemStock(1);
  ASSERT_TRUE(ListCastle(source));
  Click(CommandAt(kCmdInvade));
  Driver().Ticks(10);
  ASSERT_TRUE(MarkThroughList(source, busyo));
  Driver().Ticks(4);
  CVMenuSLG_CmdBase* march = nullptr;
  for (int i = 0; i < 6 && !march; ++i) {
    ASSERT_TRUE(ClickIcon(target));
    march = AwaitDialog(slgdlg::kMarch, 20);
  }
  ASSERT_NE(march, nullptr) << "the march dialog opened";
  Click(ButtonCentre(march, 1000));
  Driver().Ticks(10);
  ASSERT_EQ(BusyoTable[busyo].siro2, target);
  LeaveCommand();
  ASSERT_TRUE(PlayUntilCommands(3, 200));
  Click(ButtonCentre(Map(), 10014));
  // The war phase: the battle, then the find.
  CVMenuSLG_item* found = nullptr;
  for (int i = 0; i < 40000 && !found; ++i) {
    if (GetSceneMgr().GetCurrentSceneId() == 3 && Scene()->DialogMenu())
      if ((found = dynamic_cast<CVMenuSLG_item*>(Scene()->DialogMenu()))) break;
    Answer();
  }
  ASSERT_NE(found, nullptr) << "the item dialog opened; castle owner " << int{SiroTable[target].owner};
  EXPECT_EQ(SiroTable[target].owner, clan) << "the march took the castle";
  EXPECT_EQ(GetItemStock(1), stock + 1) << "the item is in the stock";
  EXPECT_EQ(SiroTable[target].treasureChance, 0) << "the castle holds nothing more";
  Driver().Ticks(20);
  std::vector<int32_t> shown;
  for (int32_t id : {1000, 1001})
    if (CVMenuBtn* b = found->FindButtonById(id); b && b->IsShown()) shown.push_back(id);
  ASSERT_EQ(shown.size(), 1u) << "one button acknowledges the find";
  Click(ButtonCentre(found, shown[0]));
  ASSERT_TRUE(Driver().TicksUntil(60, [&] { return Scene()->IsNoDialog(); })) << "the answer closed the dialog";
  ASSERT_TRUE(PlayUntilCommands(1, 40000)) << "the season went on to the next military phase";
  EXPECT_TRUE(boxes_.boxes.empty()) << (boxes_.boxes.empty() ? "" : boxes_.boxes.front().title);
}

}  // namespace

namespace {

// 天下統一宣言: the row is offered only once the season found the realm ready (stage 1); its click
// says the declaration comes next turn, moves the stage on and takes the row away.
TEST_F(SlgCommandClicks, TheDeclarationOfUnificationIsGivenByItsRow) {
  ASSERT_TRUE(StartNull());
  ScopedServices<WorldServices> scopedWorld13([&](WorldServices& sv) { sv.battle = &BattleRulesPort(); });
  ScopedServices<BattleServices> scopedBattle14([&](BattleServices& sv) { sv.config = &ReadWorldBattleConfig; });
  ASSERT_NO_FATAL_FAILURE(PlayToMap());
  EXPECT_NE(CheckCommandAvailable(kCmdDeclareUnification, kNoBusyo, kNoSiro, PlayerDaimyoId, kNoBusyo), 0)
      << "refused before the realm is ready";
  UnificationStage = 1;  // what the season sets when the clan's holdings and revenue meet the rule
  ASSERT_TRUE(ToPhase(3)) << "strategy phase";
  const Pt row = CommandAt(kCmdDeclareUnification);
  ASSERT_GE(row.x, 0) << "the row is on the command panel";
  Click(row);
  bool said = false;
  ASSERT_TRUE(Driver().TicksUntil(600,
                                  [&] {
                                    said = said || Map()->MessageText() == "次ターンで天下統一を宣言します";
                                    return SlgCommandCode == 255 && UnificationStage == 2;
                                  }))
      << "the command ended with the stage moved on: command " << int{SlgCommandCode} << " stage " << UnificationStage
      << " message " << Map()->MessageText();
  EXPECT_TRUE(said) << "the player is told the declaration comes next turn";
  EXPECT_NE(CheckCommandAvailable(kCmdDeclareUnification, kNoBusyo, kNoSiro, PlayerDaimyoId, kNoBusyo), 0)
      << "not offered twice";
  EXPECT_TRUE(boxes_.boxes.empty()) << (boxes_.boxes.empty() ? "" : boxes_.boxes.front().title);
}

}  // namespace
