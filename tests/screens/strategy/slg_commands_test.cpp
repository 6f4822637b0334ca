// The player's commands completed by clicks on the real map and its dialogs, on the built sample
// data: each command is chosen on the command panel, its general and its castle are picked on the
// province view, its dialog is confirmed, and what it did is read back from the world.
#include "tests/screens/strategy/slg_commands_fixture.h"
#include "battle/battle_services.h"
#include "tests/support/scoped_services.h"
#include "world/world_services.h"
#include "screens/strategy/slg_dialog_selectors.h"
#include "core/game_rand.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>

namespace {

// Two castles of the clan in one province joined by a road, both shown, and a general of the first
// who may go there (a castle reached only through another force's lies outside the move's area).
struct Move {
  int source = -1, target = -1, busyo = -1;
};
Move FindMove(uint8_t clan, const std::function<bool(int)>& onMap) {
  for (int s = 0; s < kSiroCount; ++s) {
    if (!IsSiroInUse(s) || SiroTable[s].owner != clan || !onMap(s)) continue;
    ::CTenkaList_Busyo ids;
    ListSiroBusyo(static_cast<uint32_t>(s), clan, ids);
    for (int t = 0; t < kSiroCount; ++t) {
      if (t == s || !IsSiroInUse(t) || SiroTable[t].owner != clan || SiroTable[t].kuni != SiroTable[s].kuni ||
          !onMap(t) || CountSiroBusyo(t) >= 5)
        continue;
      if (!IsSiroConnected(static_cast<uint32_t>(s), static_cast<uint32_t>(t))) continue;
      for (int32_t g : ids)
        if (g != DaimyoTable[clan].head && CanMoveBusyoTo(static_cast<uint32_t>(g), static_cast<uint32_t>(t)) == 1)
          return {s, t, g};
    }
  }
  return {};
}

TEST_F(SlgCommands, MoveAGeneralToAnotherCastleByClicks) {
  ASSERT_TRUE(StartNull());
  ASSERT_NO_FATAL_FAILURE(PlayToMap());
  ASSERT_TRUE(ToPhase(2)) << "politics phase";
  const uint8_t clan = PlayerDaimyoId;
  const Move m = FindMove(clan, [&](int s) { return OnMap(s); });
  ASSERT_GE(m.busyo, 0) << "two castles of the player's clan in one province";
  ASSERT_TRUE(ListCastle(m.source));
  const int money = DaimyoTable[clan].money, cp = DaimyoTable[clan].cp;
  Click(CommandAt(kCmdMove));
  Driver().Ticks(10);
  ASSERT_TRUE(MarkThroughList(m.source, m.busyo));
  ASSERT_EQ(Scene()->GetMarkedBusyo(), m.busyo);
  Driver().Ticks(4);
  EXPECT_TRUE(IconEnabled(m.source)) << "the source castle stays open for marking its generals";
  ASSERT_TRUE(IconEnabled(m.target)) << "the destination castle can be picked";
  // The castle tooltip follows the pointer over the destination.
  for (int i = 0; i < CVMenuSLGMain::kCastleIcons; ++i)
    if (Map()->CastleIconValue(i) == m.target) Hover(ButtonCentre(Map(), 300 + i));
  EXPECT_TRUE(Map()->StateFlags() & CVMenuSLGMain::kCastleTip);
  ASSERT_TRUE(ClickIcon(m.target));
  CVMenuSLG_CmdBase* d = AwaitDialog(slgdlg::kMove);
  ASSERT_NE(d, nullptr) << "the move dialog opened";
  Click(ButtonCentre(d, 1000));
  Driver().Ticks(10);
  EXPECT_EQ(BusyoTable[m.busyo].siro, m.target);
  EXPECT_EQ(DaimyoTable[clan].money, money - MoveCostPerBusyo(DaimyoTable[clan].rank));
  EXPECT_EQ(DaimyoTable[clan].cp, cp - 1);
  EXPECT_TRUE(BusyoTable[m.busyo].cmdFlags & 1) << "the moved general has his order for the turn";
  LeaveCommand();
  EXPECT_TRUE(boxes_.boxes.empty()) << (boxes_.boxes.empty() ? "" : boxes_.boxes.front().title);
}

// A general of the clan next to a castle of another force that the command may target.
struct Target {
  int source = -1, target = -1, busyo = -1;
};
Target FindTarget(uint8_t clan, int command, const std::function<bool(int)>& onMap) {
  for (int s = 0; s < kSiroCount; ++s) {
    if (!IsSiroInUse(s) || SiroTable[s].owner != clan || !onMap(s)) continue;
    ::CTenkaList_Busyo ids;
    ListSiroBusyo(static_cast<uint32_t>(s), clan, ids);
    for (int i = 0; i < 5; ++i) {
      const uint16_t n = SiroTable[s].neighbours[i];
      if (n >= kSiroCount || SiroTable[n].owner == clan) continue;
      if (SiroTable[n].kuni == SiroTable[s].kuni && !onMap(n)) continue;
      if (command == kCmdSecretContact && CountSiroBusyo(n) == 0) continue;
      for (int32_t g : ids) {
        if (CheckCommandAvailable(command, static_cast<uint16_t>(g), kNoSiro, clan, 0xFFFF) == 0 &&
            CheckCommandAvailable(command, static_cast<uint16_t>(g), n, clan, 0xFFFF) == 0)
          return {s, n, g};
        if (std::getenv("PROBE")) std::printf("PROBE %d->%d g%d: %s\n", s, n, g, GetCommandReasonText().c_str());
      }
    }
  }
  return {};
}

TEST_F(SlgCommands, PlotAgainstANeighbourCastleByClicks) {
  ASSERT_TRUE(StartNull());
  ScopedServices<WorldServices> scopedWorld([&](WorldServices& sv) { sv.battle = &BattleRulesPort(); });
  ScopedServices<BattleServices> scopedBattle2([&](BattleServices& sv) { sv.config = &ReadWorldBattleConfig; });
  ASSERT_NO_FATAL_FAILURE(PlayToMap());
  ASSERT_TRUE(ToPhase(3)) << "strategy phase";
  const uint8_t clan = PlayerDaimyoId;
  const Target t = FindTarget(clan, kCmdPlot, [&](int s) { return OnMap(s); });
  ASSERT_GE(t.target, 0) << "a castle of another clan next to the player's";
  ASSERT_TRUE(ListCastle(t.source));
  const int cp = DaimyoTable[clan].cp, level = SiroTable[t.target].level;
  Click(CommandAt(kCmdPlot));
  Driver().Ticks(10);
  ASSERT_TRUE(MarkThroughList(t.source, t.busyo));
  Driver().Ticks(4);
  ASSERT_TRUE(IconEnabled(t.target)) << "the target castle can be picked";
  ASSERT_TRUE(ClickIcon(t.target));
  CVMenuSLG_CmdBase* d = AwaitDialog(slgdlg::kPlot);
  ASSERT_NE(d, nullptr) << "the plot dialog opened";
  Click(ButtonCentre(d, 1000));
  Driver().Ticks(10);
  EXPECT_EQ(DaimyoTable[clan].cp, cp - 3);
  EXPECT_TRUE(BusyoTable[t.busyo].cmdFlags & 1);
  EXPECT_TRUE(SiroTable[t.target].turnFlags & 1) << "the castle is marked as plotted this turn";
  EXPECT_TRUE(SiroTable[t.target].level < level || SiroTable[t.target].level == level)
      << "a plot never raises the level";
  Driver().Ticks(300);
  LeaveCommand();
  EXPECT_TRUE(boxes_.boxes.empty()) << (boxes_.boxes.empty() ? "" : boxes_.boxes.front().title);
}

TEST_F(SlgCommands, SecretContactWithAGeneralOfANeighbourCastleByClicks) {
  ASSERT_TRUE(StartNull());
  ASSERT_NO_FATAL_FAILURE(PlayToMap());
  ASSERT_TRUE(ToPhase(3)) << "strategy phase";
  const uint8_t clan = PlayerDaimyoId;
  const Target t = FindTarget(clan, kCmdSecretContact, [&](int s) { return OnMap(s); });
  ASSERT_GE(t.target, 0) << "a castle of another clan next to the player's";
  ASSERT_TRUE(ListCastle(t.source));
  const int cp = DaimyoTable[clan].cp, money = DaimyoTable[clan].money;
  Click(CommandAt(kCmdSecretContact));
  Driver().Ticks(10);
  ASSERT_TRUE(MarkThroughList(t.source, t.busyo));
  Driver().Ticks(4);
  // The castle pick lists the generals of every clan there; a row of another clan's general picks him.
  ASSERT_TRUE(IconEnabled(t.target)) << "the castle of the target can be picked";
  ASSERT_TRUE(ClickIcon(t.target));
  Driver().Ticks(4);
  int row = -1;
  for (int i = 0; i < 6 && row < 0; ++i) {
    const int g = Map()->RowValue(i);
    if (g != 0xFFFF && GetBusyoDaimyo(static_cast<uint32_t>(g)) != clan && Map()->Row(i)->TestFlag(kWfEnabled)) row = i;
  }
  ASSERT_GE(row, 0) << "a general of the castle can be chosen";
  const int target = Map()->RowValue(row);
  Click(ButtonCentre(Map(), 500 + row));
  CVMenuSLG_CmdBase* d = AwaitDialog(slgdlg::kSecretContact);
  ASSERT_NE(d, nullptr) << "the secret contact dialog opened";
  Click(ButtonCentre(d, 1000));
  Driver().Ticks(10);
  EXPECT_EQ(DaimyoTable[clan].cp, cp - 1);
  EXPECT_EQ(DaimyoTable[clan].money, money - 20);
  EXPECT_TRUE(BusyoTable[target].cmdFlags & 0x08) << "the target was contacted this turn";
  EXPECT_TRUE(BusyoTable[t.busyo].cmdFlags & 1);
  Driver().Ticks(300);
  LeaveCommand();
  EXPECT_TRUE(boxes_.boxes.empty()) << (boxes_.boxes.empty() ? "" : boxes_.boxes.front().title);
}

// A strategy game saved on the map and loaded from the title's load screen: the map comes back
// without the start choice's hint box.
TEST_F(SlgCommands, AGameLoadedFromTheTitleShowsNoStartChoiceHint) {
  ASSERT_TRUE(StartNull());
  RealQuickSlots rules;
  ASSERT_NO_FATAL_FAILURE(PlayToMap());
  EXPECT_FALSE(Map()->SidePanel()->IsShown()) << "the hint left with the start choice";
  auto yes = [&] {
    ASSERT_EQ(GetSceneMgr().GetCurrentSceneId(), 10);
    Click(ButtonCentre(GetSceneById(10)->FindMenu(0), 1));
    Driver().Ticks(4);
  };
  Click(ButtonCentre(Map(), 10011));  // quick save
  ASSERT_NO_FATAL_FAILURE(yes());
  ASSERT_EQ(GetSceneMgr().GetCurrentSceneId(), 3);
  Click(ButtonCentre(Map(), 10013));  // system, then to the title
  Click(ButtonCentre(Map(), 10013));
  ASSERT_NO_FATAL_FAILURE(yes());
  ASSERT_TRUE(Driver().TicksUntil(200, [] { return GetSceneMgr().GetCurrentSceneId() == 1; }));
  ASSERT_TRUE(Driver().TicksUntil(200, [] { return GetSceneById(1)->GetStepValue() == 2; }));
  Click(ButtonCentre(GetSceneById(1)->FindMenu(0), 10006));  // the title's load button
  ASSERT_TRUE(Driver().TicksUntil(60, [] { return GetSceneMgr().GetCurrentSceneId() == 5; }));
  ASSERT_NO_FATAL_FAILURE(LoadNewestQuickSave());
  for (int i = 0; i < 600 && !(TurnSubPhase == 1 && (Map()->StateFlags() & CVMenuSLGMain::kCommandMenu)); ++i)
    Click({60, 580});
  ASSERT_EQ(TurnSubPhase, 1);
  EXPECT_EQ(Map()->MapState(), 0);
  EXPECT_FALSE(Map()->SidePanel()->IsShown()) << "大名か国を選んでください stays away after a load";
  EXPECT_TRUE(boxes_.boxes.empty()) << (boxes_.boxes.empty() ? "" : boxes_.boxes.front().title);
}

// The clans a player is likely to start with (the six of the start choice) can give every command
// of the command panel in their first season: each command is available in one of their countries
// (the map re-checks the commands for the country selected). A grey command says why.
TEST_F(SlgCommands, EveryCommandIsAvailableToEachStartClanInItsFirstSeason) {
  // One start time: the first season's random events may take a country's last enemy general (no
  // poaching there), which is the rules' doing, not the sample world's.
  SetGameRandSeedClock([] { return 1765500000u; });
  struct ClockBack {
    ~ClockBack() { SetGameRandSeedClock(nullptr); }
  } clockBack;
  ASSERT_TRUE(StartNull());
  const struct {
    int phase;
    std::vector<int> commands;
  } phases[] = {{1, {kCmdRecruit, kCmdTraining, kCmdReward, kCmdGuns}},
                {2,
                 {kCmdCastleWorks, kCmdFloodControl, kCmdFreeMarket, kCmdLevy, kCmdMove, kCmdReserve, kCmdAlliance,
                  kCmdPoach, kCmdVisit}},
                {3, {kCmdInvade, kCmdPlot, kCmdSecretContact}}};
  for (int choice = 0; choice < 6; ++choice) {
    SCOPED_TRACE("start clan " + std::to_string(choice));
    if (choice > 0) {
      GetSceneMgr().Reset();
      GetMenuMgr().DeleteAllRoots();
      GameMode = 1;
      StepReset();
      g_FrameWaitCounter.store(0);
    }
    ASSERT_NO_FATAL_FAILURE(PlayToMap(choice));
    const uint8_t clan = PlayerDaimyoId;
    for (const auto& p : phases) {
      ASSERT_TRUE(ToPhase(p.phase)) << "phase " << p.phase;
      const uint8_t current = CurrentKuniId;
      for (int cmd : p.commands) {
        std::string why;
        bool any = false;
        for (int k = 0; k < kKuniCount && !any; ++k) {
          if (!DaimyoHasSiroInKuni(static_cast<uint32_t>(k), clan)) continue;
          CurrentKuniId = static_cast<uint8_t>(k);
          any = CheckCommandAvailable(cmd, kNoBusyo, kNoSiro, clan, kNoBusyo) == 0;
          if (!any && !GetCommandReasonText().empty()) why = GetCommandReasonText();
        }
        EXPECT_TRUE(any) << "command " << cmd << " for clan " << int{clan} << ": " << why;
      }
      CurrentKuniId = current;
      // A grey command of the panel, clicked, says why on the message line.
      for (int32_t id = 10000; id <= 10008; ++id) {
        CVMenuBtn* b = Map()->FindButtonById(id);
        if (!b || !b->TestFlag(kWfShown) || b->TestFlag(kWfEnabled)) continue;
        Click(ButtonCentre(Map(), id));
        EXPECT_FALSE(Map()->MessageText().empty()) << "the grey command " << id << " said nothing";
        EXPECT_EQ(Map()->MessageText(), Map()->RefusalOf(id));
        break;
      }
    }
  }
}

// Every text under a widget, in tree order (what a row shows).
std::string TextsOf(CVMenuBase* w) {
  std::string out;
  if (!w) return out;
  if (auto* t = dynamic_cast<CVMenuText*>(w)) out += std::string(t->Text() ? t->Text() : "") + "|";
  ForEachChild(w, [&](CVMenuBase* c) { out += TextsOf(c); });
  return out;
}

// 同盟: the clan holding the chosen country is asked; a country no clan holds, and the player's
// own, are not offered (shown not selectable, a click there picks nothing); the proposal is paid
// for and the clan is marked.
TEST_F(SlgCommands, AllianceAsksTheClanHoldingTheChosenCountryAndSaysWhatItRefuses) {
  ASSERT_TRUE(StartNull());
  ScopedServices<WorldServices> scopedWorld3([&](WorldServices& sv) { sv.battle = &BattleRulesPort(); });
  ScopedServices<BattleServices> scopedBattle4([&](BattleServices& sv) { sv.config = &ReadWorldBattleConfig; });
  ASSERT_NO_FATAL_FAILURE(PlayToMap());
  ASSERT_TRUE(ToPhase(2)) << "politics phase";
  const uint8_t clan = PlayerDaimyoId;
  int mixed = -1, other = -1;
  for (int k = 0; k < kKuniCount; ++k) {
    if (PointInKuni(k).x < 0) continue;
    if (KuniTable[k].holder == kNoDaimyo && mixed < 0) mixed = k;
    const uint8_t h = KuniTable[k].holder;
    if (h < kDaimyoInPlay && h != clan && other < 0 && DaimyoTable[h].head < NullBusyoId) other = k;
  }
  ASSERT_GE(mixed, 0) << "a country several forces share";
  ASSERT_GE(other, 0) << "a country another clan holds";
  const uint8_t t = KuniTable[other].holder;
  const int money = DaimyoTable[clan].money;
  Click(CommandAt(kCmdAlliance));
  Driver().Ticks(10);
  ASSERT_NE(Map()->RowValue(0), 0xFFFF) << "the clan's generals are listed";
  const int envoy = Map()->RowValue(0);
  Click(ButtonCentre(Map(), 500));
  Driver().Ticks(10);
  ASSERT_EQ(Map()->MapState(), 3) << "a country is picked next";
  const int home = GetDaimyoHomeKuni(clan);
  // A province the pick does not offer plays the picking map's "not selectable" animation (13).
  auto offered = [&](int k) { return Map()->KuniAnime(0, k) != 13; };
  for (int k = 0; k < kKuniCount; ++k) EXPECT_EQ(offered(k), AllianceKuniRefusal(static_cast<uint32_t>(k)) == 0) << k;
  EXPECT_FALSE(offered(mixed));
  EXPECT_FALSE(offered(home));
  EXPECT_TRUE(offered(other));
  for (int k : {mixed, home}) {
    Click(PointInKuni(k));
    Driver().Ticks(4);
    EXPECT_EQ(Map()->MapState(), 3) << "still picking after a click on country " << k;
    EXPECT_TRUE(Scene()->IsNoDialog());
  }
  Click(PointInKuni(other));
  CVMenuSLG_CmdBase* d = AwaitDialog(slgdlg::kAlliance);
  ASSERT_NE(d, nullptr) << "the alliance dialog opened for the clan holding the country";
  Click(ButtonCentre(d, 1000));
  Driver().Ticks(10);
  EXPECT_TRUE(DaimyoTable[t].turnFlags & 1) << "the clan was negotiated with";
  EXPECT_TRUE(BusyoTable[envoy].cmdFlags & 1);
  const bool allied = IsAllied(clan, t);
  EXPECT_EQ(DaimyoTable[clan].money, money - (allied ? 40 : 20));
  Driver().Ticks(300);
  LeaveCommand();
}

// The label on a number group's row: the nearest text left of it in the same frame (screen places,
// as the layout puts them; empty when there is none).
std::string LabelOf(CVMenuBase* frame, CVMenuBase* figure) {
  auto place = [](CVMenuBase* w) {
    Vector3 p;
    w->GetParentWorldPos(p);
    return Vector3(p.x + w->position.x, p.y + w->position.y, 0.0f);
  };
  const Vector3 at = place(figure);
  std::string label;
  float best = 1e9f;
  ForEachChild(frame, [&](CVMenuBase* c) {
    auto* t = dynamic_cast<CVMenuText*>(c);
    if (!t || !t->Text()) return;
    const Vector3 p = place(t);
    if (std::abs(p.y - at.y) < 1.0f && p.x < at.x && at.x - p.x < best) {
      best = at.x - p.x;
      label = t->Text();
    }
  });
  return label;
}

// 同盟's dialog names every figure for what it is: the command points and the money the proposal
// costs, the clan's koku in 万石 and its countries. A clan that says no (here one whose three ally
// slots are taken, which always refuses) is named on the message line with what came back of the
// price, and only that part stays spent; it is not asked again this turn.
TEST_F(SlgCommands, AllianceDialogLabelsItsFiguresAndARefusalSaysWhoAndWhatCameBack) {
  ASSERT_TRUE(StartNull());
  ScopedServices<WorldServices> scopedWorld([&](WorldServices& sv) { sv.battle = &BattleRulesPort(); });
  ScopedServices<BattleServices> scopedBattle([&](BattleServices& sv) { sv.config = &ReadWorldBattleConfig; });
  ASSERT_NO_FATAL_FAILURE(PlayToMap());
  ASSERT_TRUE(ToPhase(2)) << "politics phase";
  const uint8_t clan = PlayerDaimyoId;
  int other = -1;
  for (int k = 0; k < kKuniCount && other < 0; ++k) {
    const uint8_t h = KuniTable[k].holder;
    if (PointInKuni(k).x >= 0 && h < kDaimyoInPlay && h != clan && DaimyoTable[h].head < NullBusyoId &&
        AllianceKuniRefusal(static_cast<uint32_t>(k)) == 0)
      other = k;
  }
  ASSERT_GE(other, 0) << "a country another clan holds";
  const uint8_t t = KuniTable[other].holder;
  int filled = 0;
  for (int c = 0; c < kDaimyoInPlay && filled < 3; ++c)
    if (c != clan && c != t) DaimyoTable[t].allies[filled++] = static_cast<uint8_t>(c);
  ASSERT_EQ(filled, 3);
  const int money = DaimyoTable[clan].money;
  const int cp = DaimyoTable[clan].cp;
  Click(CommandAt(kCmdAlliance));
  Driver().Ticks(10);
  Click(ButtonCentre(Map(), 500));
  Driver().Ticks(10);
  ASSERT_EQ(Map()->MapState(), 3) << "a country is picked next";
  Click(PointInKuni(other));
  auto* d = dynamic_cast<CVMenuSLG_domei*>(AwaitDialog(slgdlg::kAlliance));
  ASSERT_NE(d, nullptr) << "the alliance dialog opened";
  const struct {
    int group;
    const char* label;
    int value;
  } figures[] = {{0, "ＣＰ", kAllianceCp},
                 {1, "費用", kDiplomacyCost},
                 {2, "石高（万石）", DaimyoTable[t].revenue / 10},
                 {3, "国数", CountDaimyoKuni(t)}};
  for (const auto& f : figures) {
    ASSERT_NE(d->Number(f.group), nullptr);
    EXPECT_EQ(d->Number(f.group)->shownValue, f.value) << f.label;
    EXPECT_EQ(LabelOf(d->GetFrameWindow(), d->Number(f.group)), f.label) << "figure " << f.group;
  }
  Click(ButtonCentre(d, 1000));
  Driver().Ticks(10);
  EXPECT_FALSE(IsAllied(clan, t));
  EXPECT_EQ(DaimyoTable[clan].cp, cp - kAllianceCp);
  EXPECT_EQ(DaimyoTable[clan].money, money - kDiplomacyCost / 2) << "half the price came back";
  const std::string said = Map()->MessageText();
  EXPECT_TRUE(said.starts_with("同盟交渉に失敗しました")) << said;
  EXPECT_NE(said.find(std::string(GetDaimyoName(t, true)) + "は同盟を断りました"), std::string::npos) << said;
  EXPECT_NE(said.find("費用40のうち20が戻りました"), std::string::npos) << said;
  Driver().Ticks(300);
  LeaveCommand();
  // The clan was asked this turn: another envoy finds its country not offered, a click there picks
  // nothing and nothing more is paid.
  const int cpAfter = DaimyoTable[clan].cp, moneyAfter = DaimyoTable[clan].money;
  Click(CommandAt(kCmdAlliance));
  Driver().Ticks(10);
  int row = -1;
  for (int i = 0; i < 6 && row < 0; ++i)
    if (Map()->RowValue(i) != 0xFFFF && !(BusyoTable[Map()->RowValue(i)].cmdFlags & 1)) row = i;
  ASSERT_GE(row, 0) << "another envoy without an order";
  Click(ButtonCentre(Map(), 500 + row));
  Driver().Ticks(10);
  ASSERT_EQ(Map()->MapState(), 3) << "a country is picked next";
  EXPECT_EQ(AllianceKuniRefusal(static_cast<uint32_t>(other)), 29);
  EXPECT_EQ(Map()->KuniAnime(0, other), 13) << "the country of a clan already asked is not offered";
  Click(PointInKuni(other));
  Driver().Ticks(10);
  EXPECT_EQ(Map()->MapState(), 3) << "still picking";
  EXPECT_TRUE(Scene()->IsNoDialog());
  EXPECT_EQ(DaimyoTable[clan].cp, cpAfter);
  EXPECT_EQ(DaimyoTable[clan].money, moneyAfter);
  LeaveCommand();
}

// A general of another clan marked while a command waits for its general (the map's marks may name
// one, as a row of another clan's castle does) is refused for that reason, in every phase: not with
// whatever the last availability check said of another command (the menu refresh leaves "ＣＰが
// 足りません" or "会いにいける武将がいません。" behind). He is unmarked and nothing is paid.
TEST_F(SlgCommands, AnotherClansGeneralIsRefusedAsSuchByEveryPick) {
  ASSERT_TRUE(StartNull());
  ScopedServices<WorldServices> scopedWorld([&](WorldServices& sv) { sv.battle = &BattleRulesPort(); });
  ScopedServices<BattleServices> scopedBattle([&](BattleServices& sv) { sv.config = &ReadWorldBattleConfig; });
  ASSERT_NO_FATAL_FAILURE(PlayToMap());
  const uint8_t clan = PlayerDaimyoId;
  int stranger = -1;
  for (int g = 0; g < kBusyoCount && stranger < 0; ++g) {
    const uint8_t c = GetBusyoDaimyo(static_cast<uint32_t>(g));
    if (c < kDaimyoInPlay && c != clan && BusyoTable[g].siro < kSiroSlots) stranger = g;
  }
  ASSERT_GE(stranger, 0) << "a general of another clan";
  const struct {
    int phase, command;
  } cases[] = {{1, kCmdReward},      {2, kCmdMove},   {2, kCmdFloodControl},
               {2, kCmdCastleWorks}, {3, kCmdInvade}, {3, kCmdPlot}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    ASSERT_TRUE(ToPhase(c.phase));
    DaimyoTable[clan].cp = 20;
    DaimyoTable[clan].money = 3000;
    RefreshCommandMenus(c.phase == 1 ? 1 : c.phase == 2 ? 2 : 3);
    Map()->RebuildCommandMenu();
    Driver().Ticks(2);
    const Pt at = CommandAt(c.command);
    ASSERT_GE(at.x, 0) << "the command is on the panel";
    Click(at);
    Driver().Ticks(10);
    ASSERT_NE(SlgCommandCode, 255) << "the command runs";
    Scene()->MarkBusyo(stranger);
    Driver().Ticks(6);
    EXPECT_EQ(Map()->MessageText(), cmd::kOtherClansGeneral);
    Driver().Ticks(60);  // past the reward's pause after a refusal
    std::vector<int32_t> marked;
    Scene()->GetMarkedBusyoList(marked);
    EXPECT_TRUE(std::find(marked.begin(), marked.end(), stranger) == marked.end()) << "he is unmarked";
    auto* d = dynamic_cast<CVMenuSLG_CmdBase*>(Scene()->DialogMenu());
    EXPECT_TRUE(d == nullptr) << "a dialog opened: " << (d ? d->GetDialogId() : -1);
    EXPECT_EQ(DaimyoTable[clan].cp, 20);
    EXPECT_EQ(DaimyoTable[clan].money, 3000);
    LeaveCommand();
  }
}

// A grey command, clicked, shows why on the message line: it stands past a help text's 2,000 ms, for
// the reading wait; then the line comes back.
TEST_F(SlgCommands, AGreyCommandClickedSaysWhy) {
  ASSERT_TRUE(StartNull());
  ASSERT_NO_FATAL_FAILURE(PlayToMap());
  DaimyoTable[PlayerDaimyoId].cp = 0;
  Map()->RebuildCommandMenu();
  Driver().Ticks(2);
  const Pt training = CommandAt(kCmdTraining);
  ASSERT_GE(training.x, 0);
  CVMenuBtn* b = nullptr;
  for (int32_t id = 10000; id <= 10008; ++id)
    if (ButtonCentre(Map(), id).x == training.x && ButtonCentre(Map(), id).y == training.y)
      b = Map()->FindButtonById(id);
  ASSERT_NE(b, nullptr);
  ASSERT_FALSE(b->TestFlag(kWfEnabled)) << "training needs a command point";
  Scene()->ShowMessage("前の文", 0, true);
  Click(training);
  EXPECT_EQ(Map()->MessageText(), "ＣＰが足りません");
  EXPECT_EQ(Map()->RefusalOf(b->firstId), "ＣＰが足りません");
  Driver().Ticks(150);  // past a help text's 2,000 ms
  EXPECT_EQ(Map()->MessageText(), "ＣＰが足りません") << "the refusal stands to be read";
  Driver().Ticks(150);  // past the reading wait
  EXPECT_EQ(Map()->MessageText(), "前の文");
}

// Lists that hold more rows than they show scroll with the wheel and with their scroll bar: the
// map's general list (6 rows), the general table (9) and the training candidates (7).
TEST_F(SlgCommands, LongListsScrollWithTheWheelAndTheirBar) {
  ASSERT_TRUE(StartNull());
  ScopedServices<WorldServices> scopedWorld5([&](WorldServices& sv) { sv.battle = &BattleRulesPort(); });
  ScopedServices<BattleServices> scopedBattle6([&](BattleServices& sv) { sv.config = &ReadWorldBattleConfig; });
  ASSERT_NO_FATAL_FAILURE(PlayToMap());
  // The map's list: the generals of the home province.
  Scene()->FocusKuni(GetDaimyoHomeKuni(PlayerDaimyoId), 1);
  Driver().Ticks(20);
  ASSERT_GT(Map()->BusyoList().Count(), 6);
  Hover({640, 500});
  Driver().Wheel(-1);
  Driver().Ticks(2);
  EXPECT_EQ(Map()->ScrollBar()->value, 1);
  EXPECT_EQ(Map()->RowValue(0), Map()->BusyoList().At(1)) << "the rows follow the scroll bar";
  Click(ButtonCentre(Map(), 9991));
  EXPECT_EQ(Map()->ScrollBar()->value, 2) << "the bar's down button";
  Click(ButtonCentre(Map(), 750));
  Driver().Ticks(30);

  // The general table (information, generals).
  Click(ButtonCentre(Map(), 10010));
  Click(ButtonCentre(Map(), 10011));
  Driver().Ticks(20);
  auto* table = dynamic_cast<CVMenuSLG_infoall*>(Scene()->DialogMenu());
  ASSERT_NE(table, nullptr);
  ASSERT_GT(table->List().Count(), CVMenuSLG_infoall::kRows);
  const std::string first = TextsOf(table->Row(0));
  Hover({640, 360});
  Driver().Wheel(-1);
  Driver().Ticks(2);
  EXPECT_EQ(table->Scroll()->value, 1);
  EXPECT_NE(TextsOf(table->Row(0)), first) << "the first row shows the next general";
  Click(ButtonCentre(table, 9991));
  EXPECT_EQ(table->Scroll()->value, 2);
  Click({640, 360}, true);
  Driver().Ticks(20);
  ASSERT_TRUE(Scene()->IsNoDialog());
  if (Map()->CurrentTable() != 0) Click(ButtonCentre(Map(), 10014));  // back from the information menu
  Driver().Ticks(4);

  // Training's candidates.
  Click(CommandAt(kCmdTraining));
  Driver().Ticks(20);
  auto* training = dynamic_cast<CVMenuSLG_tanren*>(Scene()->DialogMenu());
  ASSERT_NE(training, nullptr);
  ASSERT_GT(training->List().Count(), CVMenuSLG_tanren::kCandidateRows);
  const std::string row = TextsOf(training->CandidateRow(0));
  Hover({640, 360});
  Driver().Wheel(-1);
  Driver().Ticks(2);
  EXPECT_EQ(training->CandidateScroll()->value, 1);
  EXPECT_NE(TextsOf(training->CandidateRow(0)), row);
  Click(ButtonCentre(training, 9991));
  EXPECT_EQ(training->CandidateScroll()->value, 2);
}

// The reward dialog shows what the reward costs, its steps change the size, and the size chosen is
// what is paid.
TEST_F(SlgCommands, RewardDialogStepsItsSizeAndChargesTheSizeChosen) {
  ASSERT_TRUE(StartNull());
  ASSERT_NO_FATAL_FAILURE(PlayToMap());
  const uint8_t clan = PlayerDaimyoId;
  const int g = ChooseRewardForAGeneral();
  ASSERT_GE(g, 0);
  const int row = RowOf(g);
  const int money = DaimyoTable[clan].money, loyalty = BusyoTable[g].loyalty;
  Click(ButtonCentre(Map(), 500 + row));
  CVMenuSLG_CmdBase* base = AwaitDialog(slgdlg::kReward);
  auto* d = dynamic_cast<CVMenuSLG_simple*>(base);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->Number(0)->shownValue, 0) << "a reward costs no command point";
  EXPECT_EQ(d->Number(1)->shownValue, 15) << "the large reward is offered first";
  Click(ButtonCentre(d, 1200));  // －
  Driver().Ticks(2);
  EXPECT_EQ(Scene()->GetDialogResult(slgdlg::bar::kValue), 1);
  EXPECT_EQ(d->Number(1)->shownValue, 5);
  Click(ButtonCentre(d, 1201));  // ＋
  Driver().Ticks(2);
  EXPECT_EQ(d->Number(1)->shownValue, 15);
  Click(ButtonCentre(d, 1200));
  Driver().Ticks(2);
  Click(ButtonCentre(d, 1000));
  Driver().Ticks(10);
  EXPECT_EQ(DaimyoTable[clan].money, money - 5) << "the small reward costs 5";
  EXPECT_GT(BusyoTable[g].loyalty, loyalty);
}

// The reward's price is one rule for the command's check, its dialog's confirm and what it charges:
// with exactly a size's price the command is offered, that size confirmed and paid; one below, the
// command is greyed (small) or the large size cannot be confirmed.
TEST_F(SlgCommands, RewardAtExactlyItsPriceIsOfferedConfirmedAndPaid) {
  ASSERT_TRUE(StartNull());
  ASSERT_NO_FATAL_FAILURE(PlayToMap());
  const int g = ChooseRewardForAGeneral();
  ASSERT_GE(g, 0);
  LeaveCommand();
  uint16_t& money = DaimyoTable[PlayerDaimyoId].money;
  const struct {
    int money, size;  // size 1 small (5), 2 large (15)
    bool offered, confirmed;
  } cases[] = {
      {5, 1, true, true}, {4, 1, false, false}, {15, 2, true, true}, {14, 2, true, false}, {15, 1, true, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "money " << c.money << " size " << c.size);
    money = static_cast<uint16_t>(c.money);
    BusyoTable[g].loyalty = 8;
    BusyoTable[g].cmdFlags &= static_cast<uint8_t>(~1u);
    Map()->RebuildCommandMenu();
    Driver().Ticks(2);
    Click(CommandAt(kCmdReward));
    Driver().Ticks(10);
    if (!c.offered) {
      EXPECT_EQ(Map()->MessageText(), "残金が足りません");
      EXPECT_EQ(SlgCommandCode, 255) << "a greyed command does not start";
      continue;
    }
    ASSERT_EQ(SlgCommandCode, kCmdReward);
    ASSERT_GE(RowOf(g), 0);
    Click(ButtonCentre(Map(), 500 + RowOf(g)));
    auto* d = dynamic_cast<CVMenuSLG_simple*>(AwaitDialog(slgdlg::kReward));
    ASSERT_NE(d, nullptr);
    for (int i = 0; i < 2 && Scene()->GetDialogResult(slgdlg::bar::kValue) != c.size; ++i) {
      Click(ButtonCentre(d, c.size == 1 ? 1200 : 1201));  // － / ＋
      Driver().Ticks(2);
    }
    ASSERT_EQ(Scene()->GetDialogResult(slgdlg::bar::kValue), c.size);
    EXPECT_EQ(d->Confirm()->TestFlag(kWfEnabled), c.confirmed);
    if (c.confirmed) {
      Click(ButtonCentre(d, 1000));
      Driver().Ticks(10);
      EXPECT_EQ(money, c.money - (c.size == 2 ? 15 : 5));
      EXPECT_TRUE(BusyoTable[g].cmdFlags & 1);
    } else {
      EXPECT_EQ(money, c.money);
    }
    LeaveCommand();
  }
}

// 凡例 shows the legend and a right click closes it; pointing at 領有 shows the clan's holdings
// (the clans' tints give way) with a legend for that view.
TEST_F(SlgCommands, LegendAndHoldingViewChangeTheMap) {
  ASSERT_TRUE(StartNull());
  ASSERT_NO_FATAL_FAILURE(PlayToMap());
  CVMenuSLGMain* map = Map();
  const int home = GetDaimyoHomeKuni(PlayerDaimyoId);
  if (map->Legend()->IsShown()) Click(ButtonCentre(map, 11000));
  ASSERT_FALSE(map->Legend()->IsShown());
  Click(ButtonCentre(map, 11000));
  EXPECT_TRUE(map->Legend()->IsShown());
  Click({60, 580}, true);
  Driver().Ticks(2);
  EXPECT_FALSE(map->Legend()->IsShown()) << "右クリック closes the legend";

  // A province of another clan shows that clan's tint; the clan's own is blue (its highlight).
  int other = -1;
  for (int k = 0; k < CVMenuSLGMain::kKuni && other < 0; ++k)
    if (map->Tint(k) && !DaimyoHasSiroInKuni(static_cast<uint32_t>(k), PlayerDaimyoId)) other = k;
  ASSERT_GE(other, 0);
  EXPECT_TRUE(map->Tint(other)->IsShown());
  EXPECT_FALSE(map->Tint(home)->IsShown());
  EXPECT_TRUE(map->Highlight(home)->IsShown());
  Hover(ButtonCentre(map, 11001));
  EXPECT_TRUE(map->StateFlags() & CVMenuSLGMain::kHoverOwn);
  EXPECT_TRUE(map->Legend()->IsShown());
  EXPECT_NE(TextsOf(map->Legend()).find("領有"), std::string::npos);
  EXPECT_FALSE(map->Tint(other)->IsShown());
  EXPECT_TRUE(map->Highlight(home)->IsShown()) << "the home country is coloured as held";
  EXPECT_TRUE(map->Highlight(home)->IsAnimePlaying(4) || map->Highlight(home)->IsAnimePlaying(5));
  Hover({60, 580});
  EXPECT_FALSE(map->Legend()->IsShown());
  EXPECT_TRUE(map->Tint(other)->IsShown());
}

// The alliance view (同盟 pointed at) colours what its legend names and nothing else: without an
// ally the legend says so and names no colour; with one, a province the ally alone holds is green
// (allies only). Provinces without an ally are dimmed, so the map's own greens are not read as
// allies.
TEST_F(SlgCommands, TheAllianceViewColoursWhatItsLegendSays) {
  ASSERT_TRUE(StartNull());
  ASSERT_NO_FATAL_FAILURE(PlayToMap());
  CVMenuSLGMain* map = Map();
  const uint8_t clan = PlayerDaimyoId;
  for (uint8_t& a : DaimyoTable[clan].allies) a = kNoDaimyo;
  for (int c = 0; c < kDaimyoInPlay; ++c)
    for (uint8_t& a : DaimyoTable[c].allies)
      if (a == clan) a = kNoDaimyo;
  // A province one other clan holds alone.
  int alone = -1, ally = -1;
  for (int k = 0; k < kKuniCount && alone < 0; ++k) {
    int owner = -1;
    bool one = true;
    for (int s = 0; s < kSiroCount; ++s) {
      if (!IsSiroInUse(s) || SiroTable[s].kuni != k || SiroTable[s].owner == kNoDaimyo) continue;
      if (owner >= 0 && owner != SiroTable[s].owner) one = false;
      owner = SiroTable[s].owner;
    }
    if (one && owner >= 0 && owner != clan && DaimyoTable[owner].allies[2] == kNoDaimyo) alone = k, ally = owner;
  }
  ASSERT_GE(alone, 0) << "a province another clan holds alone";
  auto coloured = [&](int k) { return map->KuniAnime(0, k) == 6 || map->KuniAnime(0, k) == 7; };
  const struct {
    const char* name;
    bool allied;
  } cases[] = {{"no ally", false}, {"an ally", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.allied) FormAlliance(clan, ally);
    Hover({60, 580});
    Hover(ButtonCentre(map, 11002));
    ASSERT_TRUE(map->StateFlags() & CVMenuSLGMain::kHoverAlly);
    const std::string legend = TextsOf(map->Legend());
    EXPECT_EQ(legend.find("同盟を結んだ大名家はありません") == std::string::npos, c.allied) << legend;
    EXPECT_EQ(legend.find("緑") != std::string::npos, c.allied) << "a colour is named only when one is drawn";
    int green = 0;
    for (int k = 0; k < kKuniCount; ++k) green += coloured(k);
    if (!c.allied) {
      EXPECT_EQ(green, 0);
    } else {
      EXPECT_EQ(map->KuniAnime(0, alone), 6) << "the ally's own province, green";
    }
    for (int k = 0; k < kKuniCount; ++k) {
      if (!coloured(k)) {
        EXPECT_EQ(map->KuniAnime(0, k), 13) << "province " << k << " is dimmed";
      }
    }
  }
  Hover({60, 580});
}

// The turn-start event speaks of the season of the turn (it drew one at random): spring in the
// first turn, summer in the next.
TEST_F(SlgCommands, TheTurnEventNamesTheSeasonOfTheTurn) {
  ASSERT_TRUE(StartNull());
  StartBattles();
  ASSERT_NO_FATAL_FAILURE(PlayToMap());
  for (int turn = 0; turn < 2; ++turn) {
    SCOPED_TRACE(turn);
    int32_t season = -1;
    ASSERT_TRUE(FindSwitchByName("season", &season));
    EXPECT_EQ(season, SeasonIndex);
    EXPECT_EQ(SeasonIndex, turn);  // 0 spring, 1 summer
    if (turn == 1) break;
    ASSERT_TRUE(ToPhase(3));
    Click(ButtonCentre(Map(), 10014));
    for (int i = 0; i < 40000 && TurnSubPhase != 0; ++i) Answer();
    ASSERT_TRUE(PlayUntilCommands(1, 40000)) << "the next turn's military phase";
  }
}

// The season's income, which the map holds until a click (or a long wait), shows the click mark once
// typed, as the battles' messages do; the click goes on and takes the mark away.
TEST_F(SlgCommands, TheSeasonsIncomeWaitsForAClickWithTheMark) {
  ASSERT_TRUE(StartNull());
  StartBattles();
  ASSERT_NO_FATAL_FAILURE(PlayToMap());
  ASSERT_TRUE(ToPhase(3));
  Click(ButtonCentre(Map(), 10014));
  // Through the war to the next season's income, answering what is asked on the way.
  const char* const income = "今期の収入は";
  // Once the season has begun only time passes: a click would end the message's wait unseen.
  for (int i = 0; i < 40000 && !(TurnSubPhase == 0 && GetSceneMgr().GetCurrentSceneId() == 3 &&
                                 Map()->MessageText().find(income) != std::string::npos);
       ++i) {
    if (TurnSubPhase == 0 && GetSceneMgr().GetCurrentSceneId() == 3 && Scene()->IsNoDialog() &&
        !(Map()->StateFlags() & CVMenuSLGMain::kWaiting))
      Driver().Tick();
    else
      Answer();
  }
  ASSERT_NE(Map()->MessageText().find(income), std::string::npos) << "the season's income is told";
  ASSERT_TRUE(Driver().TicksUntil(600, [&] { return !(Map()->StateFlags() & CVMenuSLGMain::kTyping); }));
  Driver().Ticks(2);
  ASSERT_GT(g_FrameWaitCounter.load(), 0) << "the map holds the message";
  EXPECT_TRUE(Map()->ClickWaitMarkShown()) << "the mark on a message that waits";
  Click({60, 580});
  Driver().Ticks(2);
  EXPECT_TRUE(!Map()->ClickWaitMarkShown() || Map()->MessageText().find(income) == std::string::npos)
      << "the click went on";
}

// The map's general list names its stat columns as the detail page and the general table do
// (武力 stat 1, 統率 stat 3, 知略 stat 2), each header sorts its own column, and the kind badge is
// the one the other screens show.
TEST_F(SlgCommands, GeneralListColumnsAndBadgesAgreeWithTheOtherScreens) {
  ASSERT_TRUE(StartNull());
  ASSERT_NO_FATAL_FAILURE(PlayToMap());
  Scene()->FocusKuni(GetDaimyoHomeKuni(PlayerDaimyoId), 1);
  Driver().Ticks(20);
  const struct {
    int id;
    const char* label;
    int (*stat)(uint32_t);
  } columns[] = {{700, "武力", &GetBusyoStat1}, {702, "統率", &GetBusyoStat3}, {701, "知略", &GetBusyoStat2}};
  for (const auto& c : columns) {
    SCOPED_TRACE(c.label);
    EXPECT_NE(TextsOf(Map()->FindButtonById(c.id)).find(c.label), std::string::npos);
    Click(ButtonCentre(Map(), c.id));
    if (!Map()->SortDescending()) Click(ButtonCentre(Map(), c.id));
    const slgui::CTenkaList_Busyo& l = Map()->BusyoList();
    for (int i = 1; i < l.Count(); ++i)
      EXPECT_GE(c.stat(static_cast<uint32_t>(l.At(i - 1))), c.stat(static_cast<uint32_t>(l.At(i))));
  }
  for (int i = 0; i < 6; ++i) {
    const int g = Map()->RowValue(i);
    if (g == 0xFFFF) continue;
    CVMenuBase* badge = Map()->Row(i)->FindChild(kWidgetSprite, 1);
    ASSERT_NE(badge, nullptr);
    EXPECT_EQ(badge->GetState(), std::max(0, GetKindCycleNext(BusyoTable[g].kind) - 1));
  }
}

// The detail page's skill buttons carry their skills' names (they read 技能1 to 技能4).
TEST_F(SlgCommands, DetailPageSkillButtonsNameTheirSkills) {
  ASSERT_TRUE(StartNull());
  ASSERT_NO_FATAL_FAILURE(PlayToMap());
  Scene()->FocusKuni(GetDaimyoHomeKuni(PlayerDaimyoId), 1);
  Driver().Ticks(20);
  const int g = Map()->RowValue(0);
  ASSERT_NE(g, 0xFFFF);
  Click(ButtonCentre(Map(), 600));
  Driver().Ticks(10);
  ASSERT_EQ(GetSceneMgr().GetCurrentSceneId(), CVSceneInfoDetail::kSceneId);
  auto* detail = dynamic_cast<CVSceneInfoDetail*>(GetSceneById(CVSceneInfoDetail::kSceneId));
  ASSERT_NE(detail, nullptr);
  ASSERT_NE(detail->Detail(), nullptr);
  const int shown = detail->Detail()->Busyo();
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    const std::string texts = TextsOf(detail->Detail()->FindButtonById(2000 + i));
    EXPECT_EQ(texts.find("技能"), std::string::npos);
    const uint8_t skill = BusyoTable[shown].cur.skill[i];
    if (const SkillRecord* r = skill ? GetSkillRecord(skill) : nullptr)
      EXPECT_NE(texts.find(FieldString(r->name, sizeof r->name)), std::string::npos);
    else
      EXPECT_NE(texts.find("―"), std::string::npos);
  }
}

// The clan panel's numbers count over 1,000 ms when it is shown with its animation: up from 0 for a
// clan newly shown, from the figures on show when the same clan's figures change (a command's cost
// reads as a fall, not as a count from nothing); and a change nobody announced is shown too.
TEST_F(SlgCommands, ClanPanelNumbersCountUpOverASecond) {
  ASSERT_TRUE(StartNull());
  ASSERT_NO_FATAL_FAILURE(PlayToMap());
  const uint8_t clan = PlayerDaimyoId;
  const int money = DaimyoTable[clan].money;
  ASSERT_GT(money, 100);
  auto shown = [&] {
    auto* t = dynamic_cast<CVMenuText*>(Map()->ClanPanel()->FindChild(kWidgetText, 1));
    int v = -1;
    if (t && t->Text()) std::sscanf(t->Text() + std::strlen("金 "), "%d", &v);
    return v;
  };
  Scene()->HideClanPanel();
  Scene()->ShowClanPanel(clan, true);
  EXPECT_EQ(shown(), 0);
  Driver().Ticks(10);
  EXPECT_GT(shown(), 0);
  EXPECT_LT(shown(), money);
  Driver().Ticks(100);
  EXPECT_EQ(shown(), money);
  Scene()->ShowClanPanel(clan, false);
  EXPECT_EQ(shown(), money) << "without the animation at once";
  DaimyoTable[clan].money = static_cast<uint16_t>(money - 100);
  Scene()->ShowClanPanel(clan, true);
  EXPECT_EQ(shown(), money) << "the same clan counts from what it showed";
  Driver().Ticks(10);
  EXPECT_LT(shown(), money);
  EXPECT_GT(shown(), money - 100);
  Driver().Ticks(100);
  EXPECT_EQ(shown(), money - 100);
  DaimyoTable[clan].money = static_cast<uint16_t>(money);
  Driver().Ticks(2);
  EXPECT_EQ(shown(), money) << "the panel follows the record without being told";
}

// A country whose information the player may view (bought with 国情報) lists every clan's generals
// in the province view; before that, only the shown clan's (here none: the player holds nothing there).
TEST_F(SlgCommands, ViewedCountryListsEveryClansGenerals) {
  ASSERT_TRUE(StartNull());
  ASSERT_NO_FATAL_FAILURE(PlayToMap());
  const uint8_t clan = PlayerDaimyoId;
  int kuni = -1;
  size_t all = 0;
  for (int k = 0; k < kKuniCount && kuni < 0; ++k) {
    ::CTenkaList_Busyo everyone, own;
    ListKuniBusyo(static_cast<uint32_t>(k), kNoDaimyo, everyone);
    ListKuniBusyo(static_cast<uint32_t>(k), clan, own);
    if (own.empty() && !everyone.empty() && !(KuniTable[k].doneFlags & 8)) kuni = k, all = everyone.size();
  }
  ASSERT_GE(kuni, 0) << "a country of other clans' generals only";
  Scene()->FocusKuni(kuni, 1);
  Driver().Ticks(2);
  EXPECT_EQ(Map()->BusyoList().Count(), 0);
  SetKuniFlag8(static_cast<uint32_t>(kuni), true);
  Scene()->FocusKuni(kuni, 1);
  Driver().Ticks(2);
  EXPECT_EQ(static_cast<size_t>(Map()->BusyoList().Count()), all);
  // A selection made while the view is open moves the whole view: its side panel never names
  // another province than the one shown.
  const int other = GetDaimyoHomeKuni(clan);
  ASSERT_NE(other, kuni);
  Scene()->SetSelectedKuni(other);
  Driver().Ticks(2);
  auto* name = dynamic_cast<CVMenuText*>(Map()->InfoPanel()->FindChild(kWidgetText, 0));
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(std::string(name->Text() ? name->Text() : ""),
            std::string(GetKuniName(static_cast<uint32_t>(other))) + "国");
  EXPECT_TRUE(Map()->IsKuniFocused());
  ::CTenkaList_Busyo own;
  ListKuniBusyo(static_cast<uint32_t>(other), clan, own);
  EXPECT_EQ(static_cast<size_t>(Map()->BusyoList().Count()), own.size()) << "the list is the shown province's";
}

// The province names of the country map: one label per province, and no two label boxes meet.
TEST_F(SlgCommands, CountryMapNamesDoNotOverlap) {
  ASSERT_TRUE(StartNull());
  ASSERT_NO_FATAL_FAILURE(StartScenes());
  Driver().TicksUntil(200, [] { return GetSceneById(1) && GetSceneById(1)->GetStepValue() == 2; });
  Click({640, 320 + 140 + 32});  // the strategy button: the map opens
  Driver().Ticks(3);
  ASSERT_NE(Map(), nullptr);
  std::vector<CVMenuText*> names;
  ForEachChild(Map()->Layer(3), [&](CVMenuBase* group) {
    std::vector<CVMenuText*> texts;
    ForEachChild(group, [&](CVMenuBase* c) {
      if (auto* t = dynamic_cast<CVMenuText*>(c)) texts.push_back(t);
    });
    if (texts.size() == static_cast<size_t>(kKuniCount)) names = texts;
  });
  ASSERT_EQ(names.size(), static_cast<size_t>(kKuniCount)) << "the names group";
  for (size_t i = 0; i < names.size(); ++i)
    for (size_t j = i + 1; j < names.size(); ++j) {
      const CVMenuText *a = names[i], *b = names[j];
      const bool meet = a->position.x < b->position.x + b->size.x && b->position.x < a->position.x + a->size.x &&
                        a->position.y < b->position.y + b->size.y && b->position.y < a->position.y + a->size.y;
      EXPECT_FALSE(meet) << (a->Text() ? a->Text() : "") << " / " << (b->Text() ? b->Text() : "");
    }
}

}  // namespace
