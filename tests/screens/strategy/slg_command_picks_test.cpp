// The general a command acts on is the one picked last on the map's rows: a row clicked while the
// command shows a message after an earlier pick (the recruit's "兵( 5000)を管理するので精一杯です",
// the guns' "殆どの兵が鉄砲を持っています", the castle works' offer), or after an earlier pick was
// refused, is the general the dialog opens for and the command changes; the earlier one is left
// as he was. Clicked on the real map and its dialogs, on the built sample data.
#include "tests/screens/strategy/slg_commands_fixture.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "battle/battle_services.h"
#include "screens/strategy/slg_dialog_selectors.h"
#include "tests/support/scoped_services.h"
#include "world/commands/command_costs.h"
#include "world/placement.h"
#include "world/world_services.h"

namespace {

class SlgCommandPicks : public SlgCommands {
 protected:
  // A shown castle of the clan in the country with at least two generals.
  int CastleWithTwoGenerals(uint8_t clan, int kuni) {
    for (int s = 0; s < kSiroCount; ++s) {
      if (!IsSiroInUse(s) || SiroTable[s].owner != clan || GetSiroKuni(static_cast<uint32_t>(s)) != kuni || !OnMap(s))
        continue;
      ::CTenkaList_Busyo ids;
      ListSiroBusyo(static_cast<uint32_t>(s), clan, ids);
      if (ids.size() >= 2) return s;
    }
    return -1;
  }
  // Generals of the castle the command takes now (the head last, so that he is rarely picked).
  std::vector<int> Takers(int siro, int command) {
    ::CTenkaList_Busyo ids;
    ListSiroBusyo(static_cast<uint32_t>(siro), PlayerDaimyoId, ids);
    std::vector<int> out;
    for (int32_t g : ids)
      if (g != DaimyoTable[PlayerDaimyoId].head &&
          CheckCommandAvailable(command, static_cast<uint16_t>(g), kNoSiro, PlayerDaimyoId, 0xFFFF) == 0)
        out.push_back(g);
    return out;
  }
  // Begins stationing with points to spare and picks the castle: its general table once open.
  CVMenuSLG_infoall* OpenReserveTable(int castle) {
    DaimyoTable[PlayerDaimyoId].cp = 20;
    RefreshCommandMenus(2);
    Map()->RebuildCommandMenu();
    Driver().Ticks(2);
    Click(CommandAt(kCmdReserve));
    Driver().Ticks(10);
    if (!ClickCastleIcon(castle)) return nullptr;
    auto* table = dynamic_cast<CVMenuSLG_infoall*>(AwaitDialog(slgdlg::kGeneralTable));
    if (table) Driver().Ticks(30);
    return table;
  }
  // Clicks the general's row of the castle's list (the list shown again when another shows).
  bool ClickRow(int siro, int busyo) {
    if (RowOf(busyo) < 0) ClickCastleIcon(siro);
    if (RowOf(busyo) < 0) return false;
    Click(ButtonCentre(Map(), 500 + RowOf(busyo)));
    return true;
  }
};

bool SameRecord(const BusyoRecord& a, const BusyoRecord& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Every command that takes one general from the rows before its dialog: the first general (A) is
// picked and either keeps the command waiting on a message or is refused; then the second (B) is
// clicked. The dialog opens with B marked, and its confirmation changes B and leaves A as he was.
TEST_F(SlgCommandPicks, TheGeneralPickedLastIsTheOneTheCommandChanges) {
  ASSERT_TRUE(StartNull());
  ScopedServices<WorldServices> scopedWorld([&](WorldServices& sv) { sv.battle = &BattleRulesPort(); });
  ScopedServices<BattleServices> scopedBattle([&](BattleServices& sv) { sv.config = &ReadWorldBattleConfig; });
  ASSERT_NO_FATAL_FAILURE(PlayToMap());
  const uint8_t clan = PlayerDaimyoId;
  int kuni = -1, siro = -1;
  for (int k = 0; k < kKuniCount && kuni < 0; ++k)
    if (KuniTable[k].holder == clan && PointInKuni(k).x >= 0 && (siro = CastleWithTwoGenerals(clan, k)) >= 0) kuni = k;
  ASSERT_GE(kuni, 0) << "a country the clan holds outright with a castle of two generals";
  ASSERT_GT(GetHireLimit(clan), 1) << "the clan may hire more than one hundred at a time";
  const struct Case {
    const char* name;
    int phase, menu, command, dialog;
    // What makes the pick of A wait on a message (or be refused) before B is clicked.
    std::function<void(int a, int b)> prepare;
  } cases[] = {
      {"recruit, A's room full but for one", 1, 1, kCmdRecruit, slgdlg::kNumber,
       [&](int a, int b) {
         KuniTable[kuni].applicants = 60;  // the country's recruitment is open already
         BusyoTable[a].soldiers = 49;
         BusyoTable[b].soldiers = 10;
       }},
      {"guns, A's soldiers armed but for one", 1, 1, kCmdGuns, slgdlg::kGuns,
       [&](int a, int b) {
         DaimyoTable[clan].gunsLeft = 10;  // the season's lot is bought
         BusyoTable[a].soldiers = std::max<uint8_t>(BusyoTable[a].soldiers, 5);
         BusyoTable[a].guns = static_cast<uint8_t>(BusyoTable[a].soldiers - 1);
         BusyoTable[b].soldiers = std::max<uint8_t>(BusyoTable[b].soldiers, 5);
         BusyoTable[b].guns = 0;
       }},
      {"reward, A's loyalty at its maximum (refused)", 1, 1, kCmdReward, slgdlg::kReward,
       [&](int a, int b) {
         BusyoTable[a].loyalty = 16;
         BusyoTable[b].loyalty = 8;
       }},
      {"castle works, a level short of the castle's limit", 2, 2, kCmdCastleWorks, slgdlg::kNumber,
       [&](int, int) {
         SiroRecord& c = SiroTable[siro];
         const int top = std::min<int>(c.maxLevel, GetSiroLevelCap(clan, static_cast<uint16_t>(siro)));
         c.level = static_cast<uint8_t>(std::max(top - 1, 0));
       }},
      {"flood control, A already ordered (refused)", 2, 2, kCmdFloodControl, slgdlg::kFlood,
       [&](int a, int) { BusyoTable[a].cmdFlags |= 1; }},
      {"free markets, A already ordered (refused)", 2, 2, kCmdFreeMarket, slgdlg::kMarket,
       [&](int a, int) { BusyoTable[a].cmdFlags |= 1; }},
      {"levy, A already ordered (refused)", 2, 2, kCmdLevy, slgdlg::kLevy,
       [&](int a, int) { BusyoTable[a].cmdFlags |= 1; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(ToPhase(c.phase));
    DaimyoTable[clan].cp = 20;
    DaimyoTable[clan].money = 3000;
    ::CTenkaList_Busyo ids;
    ListSiroBusyo(static_cast<uint32_t>(siro), clan, ids);
    for (int32_t g : ids) BusyoTable[g].cmdFlags &= static_cast<uint8_t>(~1u);
    SiroTable[siro].turnFlags &= static_cast<uint8_t>(~1u);
    KuniTable[kuni].doneFlags &= static_cast<uint8_t>(~7u);
    const std::vector<int> takers = Takers(siro, c.command);
    ASSERT_GE(takers.size(), 2u) << "two generals of the castle the command takes";
    const int a = takers[0], b = takers[1];
    c.prepare(a, b);
    ASSERT_TRUE(ListCastle(siro));
    RefreshCommandMenus(c.menu);
    Map()->RebuildCommandMenu();
    Driver().Ticks(2);
    const BusyoRecord beforeA = BusyoTable[a], beforeB = BusyoTable[b];
    const Pt at = CommandAt(c.command);
    ASSERT_GE(at.x, 0) << "the command is on the panel";
    Click(at);
    Driver().Ticks(10);
    ASSERT_EQ(SlgCommandCode, c.command) << "the command runs: " << Map()->MessageText();
    ASSERT_TRUE(ClickRow(siro, a));
    Driver().Ticks(2);
    EXPECT_TRUE(Scene()->DialogMenu() == nullptr) << "the pick of A holds the command before its dialog";
    ASSERT_TRUE(ClickRow(siro, b));
    EXPECT_EQ(Scene()->GetMarkedBusyo(), b) << "B's row is the one marked";
    CVMenuSLG_CmdBase* d = AwaitDialog(c.dialog, 800);
    ASSERT_NE(d, nullptr) << "the dialog opened; message: " << Map()->MessageText();
    EXPECT_EQ(Scene()->GetMarkedBusyo(), b) << "the dialog opens with B marked";
    Click(ButtonCentre(d, 1000));
    Driver().Ticks(10);
    EXPECT_TRUE(SameRecord(BusyoTable[a], beforeA)) << "A, picked first, is left as he was";
    EXPECT_FALSE(SameRecord(BusyoTable[b], beforeB)) << "B, picked last, is the one the command changed";
    Driver().Ticks(300);
    LeaveCommand();
  }
  EXPECT_TRUE(boxes_.boxes.empty()) << (boxes_.boxes.empty() ? "" : boxes_.boxes.front().title);
}

// A general of the castle and a castle of another force next to it, with two generals of that
// castle who may take the command against it.
struct Against {
  int source = -1, target = -1;
  std::vector<int> takers;
};

class SlgCommandTargets : public SlgCommandPicks {
 protected:
  // Every case plays to the map with the battles' rules and configuration as the program wires
  // them (a command against a castle may end in a battle).
  void SetUp() override {
    SlgCommandPicks::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(StartNull());
    world_.emplace([](WorldServices& sv) { sv.battle = &BattleRulesPort(); });
    battle_.emplace([](BattleServices& sv) { sv.config = &ReadWorldBattleConfig; });
    ASSERT_NO_FATAL_FAILURE(PlayToMap());
  }
  void TearDown() override {
    battle_.reset();
    world_.reset();
    SlgCommandPicks::TearDown();
  }
  Against FindAgainst(int command, bool targetHasGenerals) {
    const uint8_t clan = PlayerDaimyoId;
    for (int s = 0; s < kSiroCount; ++s) {
      if (!IsSiroInUse(s) || SiroTable[s].owner != clan || !OnMap(s)) continue;
      ::CTenkaList_Busyo ids;
      ListSiroBusyo(static_cast<uint32_t>(s), clan, ids);
      for (int i = 0; i < 5; ++i) {
        const uint16_t n = SiroTable[s].neighbours[i];
        if (n >= kSiroCount || SiroTable[n].owner == clan || !OnMap(n)) continue;
        if (targetHasGenerals && CountSiroBusyo(n) < 2) continue;
        Against a{s, n, {}};
        for (int32_t g : ids)
          if (g != DaimyoTable[clan].head &&
              CheckCommandAvailable(command, static_cast<uint16_t>(g), kNoSiro, clan, 0xFFFF) == 0 &&
              CheckCommandAvailable(command, static_cast<uint16_t>(g), n, clan, 0xFFFF) == 0)
            a.takers.push_back(g);
        if (a.takers.size() >= 2) return a;
      }
    }
    return {};
  }
  // Begins the command of the phase with the source castle's generals listed.
  bool Begin(int phase, int command, int listed) {
    if (!ToPhase(phase)) return false;
    DaimyoTable[PlayerDaimyoId].cp = 20;
    DaimyoTable[PlayerDaimyoId].money = 3000;
    if (!ListCastle(listed)) return false;
    RefreshCommandMenus(phase);
    Map()->RebuildCommandMenu();
    Driver().Ticks(2);
    const Pt at = CommandAt(command);
    if (at.x < 0) return false;
    Click(at);
    Driver().Ticks(10);
    return SlgCommandCode == command;
  }
  std::vector<int32_t> Marked() {
    std::vector<int32_t> m;
    Scene()->GetMarkedBusyoList(m);
    return m;
  }

 private:
  std::optional<ScopedServices<WorldServices>> world_;
  std::optional<ScopedServices<BattleServices>> battle_;
};

// Commands whose general goes with a target (a castle, a general of another force): a general
// refused first, or picked and then taken back, leaves the command to the general picked after him;
// a target refused first leaves it to the target picked after it. The dialog names what is picked
// last and its confirmation changes that, and nothing of what was picked before.
TEST_F(SlgCommandTargets, TheGeneralAndTargetPickedLastAreTheOnesTheCommandTakes) {
  const uint8_t clan = PlayerDaimyoId;

  {
    SCOPED_TRACE("poaching: A refused as ordered, then B; B's dialog backed out of, then A");
    ASSERT_TRUE(ToPhase(2));
    int kuni = -1, siro = -1;
    std::vector<int> takers;
    for (int k = 0; k < kKuniCount && kuni < 0; ++k) {
      if (PointInKuni(k).x < 0) continue;
      const uint8_t saved = CurrentKuniId;
      CurrentKuniId = static_cast<uint8_t>(k);
      const bool open = CheckCommandAvailable(kCmdPoach, kNoBusyo, kNoSiro, clan, 0xFFFF) == 0;
      for (int s = 0; open && s < kSiroCount && kuni < 0; ++s) {
        if (!IsSiroInUse(s) || SiroTable[s].owner != clan || GetSiroKuni(static_cast<uint32_t>(s)) != k || !OnMap(s))
          continue;
        takers = Takers(s, kCmdPoach);
        if (takers.size() >= 2) kuni = k, siro = s;
      }
      CurrentKuniId = saved;
    }
    ASSERT_GE(kuni, 0) << "a country with another force's generals and two generals who may poach";
    const int a = takers[0], b = takers[1];
    BusyoTable[a].cmdFlags |= 1;
    ASSERT_TRUE(Begin(2, kCmdPoach, siro));
    ASSERT_TRUE(ClickRow(siro, a));
    Driver().Ticks(4);
    EXPECT_TRUE(Scene()->IsNoDialog()) << "A is not taken";
    ASSERT_TRUE(ClickRow(siro, b));
    auto* d = dynamic_cast<CVMenuSLG_hikinuki*>(AwaitDialog(slgdlg::kPoach));
    ASSERT_NE(d, nullptr) << "B's poaching list";
    Driver().Ticks(20);
    Click({640, 360}, true);
    Driver().Ticks(20);
    ASSERT_TRUE(Scene()->IsNoDialog()) << "backed out to the general";
    BusyoTable[a].cmdFlags &= static_cast<uint8_t>(~1u);
    const BusyoRecord beforeB = BusyoTable[b];
    ASSERT_TRUE(ClickRow(siro, a));
    d = dynamic_cast<CVMenuSLG_hikinuki*>(AwaitDialog(slgdlg::kPoach));
    ASSERT_NE(d, nullptr) << "A's poaching list";
    EXPECT_EQ(Scene()->GetMarkedBusyo(), a);
    Driver().Ticks(20);
    ASSERT_GT(d->List().Count(), 0);
    Click(ButtonCentre(d, 2100));
    Driver().Ticks(4);
    Click(ButtonCentre(d, 1000));
    Driver().Ticks(200);
    EXPECT_TRUE(BusyoTable[a].cmdFlags & 1) << "A, picked last, went";
    EXPECT_TRUE(SameRecord(BusyoTable[b], beforeB)) << "B, picked before, is left as he was";
    Driver().Ticks(400);
    LeaveCommand();
  }

  {
    SCOPED_TRACE("plot: A refused as ordered, then B; then B taken back by a right click, then A");
    ASSERT_TRUE(ToPhase(3));
    const Against t = FindAgainst(kCmdPlot, false);
    ASSERT_GE(t.target, 0) << "a castle of another force next to two generals who may plot";
    const int a = t.takers[0], b = t.takers[1];
    BusyoTable[a].cmdFlags |= 1;
    ASSERT_TRUE(Begin(3, kCmdPlot, t.source));
    ASSERT_TRUE(ClickRow(t.source, a));
    Driver().Ticks(4);
    EXPECT_TRUE(Marked().empty()) << "A is not taken";
    ASSERT_TRUE(ClickRow(t.source, b));
    Driver().Ticks(4);
    EXPECT_EQ(Map()->MessageText(), "どの城にしますか？");
    Click({640, 360}, true);  // back to the general
    Driver().Ticks(6);
    BusyoTable[a].cmdFlags &= static_cast<uint8_t>(~1u);
    const BusyoRecord beforeB = BusyoTable[b];
    ASSERT_TRUE(ClickRow(t.source, a));
    Driver().Ticks(4);
    EXPECT_EQ(Marked(), std::vector<int32_t>{a});
    ASSERT_TRUE(ClickIcon(t.target));
    CVMenuSLG_CmdBase* d = AwaitDialog(slgdlg::kPlot);
    ASSERT_NE(d, nullptr) << Map()->MessageText();
    EXPECT_EQ(Scene()->GetMarkedBusyo(), a);
    Click(ButtonCentre(d, 1000));
    Driver().Ticks(10);
    EXPECT_TRUE(BusyoTable[a].cmdFlags & 1) << "A, picked last, plotted";
    EXPECT_TRUE(SameRecord(BusyoTable[b], beforeB)) << "B, taken back, is left as he was";
    Driver().Ticks(400);
    LeaveCommand();
  }

  {
    SCOPED_TRACE("secret contact: A refused as ordered, then B; target T1 refused, then T2");
    ASSERT_TRUE(ToPhase(3));
    const Against t = FindAgainst(kCmdSecretContact, true);
    ASSERT_GE(t.target, 0) << "a castle of another force with two generals, next to two generals of the clan";
    const int a = t.takers[0], b = t.takers[1];
    ::CTenkaList_Busyo held;
    ListSiroBusyoAll(static_cast<uint32_t>(t.target), held);
    std::vector<int> targets;
    for (int32_t g : held)
      if (CheckCommandAvailable(kCmdContactChosen, static_cast<uint16_t>(g), kNoSiro, clan, static_cast<uint16_t>(b)) ==
          0)
        targets.push_back(g);
    ASSERT_GE(targets.size(), 2u) << "two generals there who may be contacted";
    const int t1 = targets[0], t2 = targets[1];
    BusyoTable[a].cmdFlags |= 1;
    ASSERT_TRUE(Begin(3, kCmdSecretContact, t.source));
    ASSERT_TRUE(ClickRow(t.source, a));
    Driver().Ticks(4);
    ASSERT_TRUE(ClickRow(t.source, b));
    Driver().Ticks(4);
    EXPECT_EQ(Marked(), std::vector<int32_t>{b}) << "B is the general";
    BusyoTable[a].cmdFlags &= static_cast<uint8_t>(~1u);
    BusyoTable[t1].cmdFlags |= 8;  // contacted this turn already
    const BusyoRecord beforeA = BusyoTable[a], beforeT1 = BusyoTable[t1];
    ASSERT_TRUE(ClickIcon(t.target));
    Driver().Ticks(4);
    ASSERT_TRUE(ClickRow(t.target, t1));
    Driver().Ticks(4);
    EXPECT_TRUE(Scene()->IsNoDialog()) << "T1 is not taken";
    ASSERT_TRUE(ClickRow(t.target, t2));
    CVMenuSLG_CmdBase* d = AwaitDialog(slgdlg::kSecretContact);
    ASSERT_NE(d, nullptr) << Map()->MessageText();
    Click(ButtonCentre(d, 1000));
    Driver().Ticks(10);
    EXPECT_TRUE(BusyoTable[b].cmdFlags & 1) << "B, picked last, went";
    EXPECT_TRUE(BusyoTable[t2].cmdFlags & 8) << "T2, picked last, was contacted";
    EXPECT_TRUE(SameRecord(BusyoTable[a], beforeA));
    EXPECT_TRUE(SameRecord(BusyoTable[t1], beforeT1));
    Driver().Ticks(400);
    LeaveCommand();
  }
  EXPECT_TRUE(boxes_.boxes.empty()) << (boxes_.boxes.empty() ? "" : boxes_.boxes.front().title);
}

// Commands that take a group of generals (moving, attack orders, stationing, training): a general
// picked and then taken off again does not go; the dialog shows the group that goes, and the
// confirmation takes exactly that group.
TEST_F(SlgCommandTargets, TheGroupShownIsTheGroupThatGoes) {
  const uint8_t clan = PlayerDaimyoId;
  auto shown = [](CVMenuSLG_CmdBase* d) {
    std::vector<int32_t> out;
    if (auto* m = dynamic_cast<CVMenuSLG_shutsujin*>(d))
      for (int i = 0; i < m->Chosen().Count(); ++i) out.push_back(m->Chosen().At(i));
    std::sort(out.begin(), out.end());
    return out;
  };

  {
    SCOPED_TRACE("training: A and B picked, A taken off");
    auto* d = OpenTraining(20);
    ASSERT_NE(d, nullptr);
    ASSERT_GE(d->List().Count(), 2);
    const int32_t a = d->List().At(0), b = d->List().At(1);
    const BusyoRecord beforeA = BusyoTable[a];
    const int grownB = BusyoTable[b].stage * 1000 + BusyoTable[b].progress;
    Click(ButtonCentre(d, 3000));
    Click(ButtonCentre(d, 3001));
    Click(ButtonCentre(d, 3000));
    ASSERT_EQ(d->Members(), std::vector<int32_t>{b}) << "A is taken off";
    Click(ButtonCentre(d, 1000));
    for (int i = 0; i < 400 && d->GetState() != 3; ++i) Driver().Tick();
    ASSERT_EQ(d->GetState(), 3) << "the result page";
    Click(ButtonCentre(d, CVMenuSLG_tanren::kClosePageId));
    Driver().Ticks(10);
    EXPECT_GT(BusyoTable[b].stage * 1000 + BusyoTable[b].progress, grownB) << "B trained";
    EXPECT_TRUE(SameRecord(BusyoTable[a], beforeA)) << "A, taken off, did not";
    EXPECT_EQ(DaimyoTable[clan].cp, 19) << "one general's point";
  }

  {
    SCOPED_TRACE("move: A and B marked, A taken off; then C marked while the dialog is open");
    ASSERT_TRUE(ToPhase(2));
    int source = -1, dest = -1;
    std::vector<int> takers;
    for (int s = 0; s < kSiroCount && dest < 0; ++s) {
      if (!IsSiroInUse(s) || SiroTable[s].owner != clan || !OnMap(s)) continue;
      takers = Takers(s, kCmdMove);
      if (takers.size() < 3) continue;
      for (int t = 0; t < kSiroCount && dest < 0; ++t)
        if (t != s && IsSiroInUse(t) && SiroTable[t].owner == clan && SiroTable[t].kuni == SiroTable[s].kuni &&
            OnMap(t) && CountSiroBusyo(t) <= 3 && IsSiroConnected(static_cast<uint32_t>(s), static_cast<uint32_t>(t)) &&
            CanMoveBusyoTo(static_cast<uint32_t>(takers[0]), static_cast<uint32_t>(t)) == 1)
          source = s, dest = t;
    }
    ASSERT_GE(dest, 0) << "two castles of the clan in a province, three generals who may move";
    const int a = takers[0], b = takers[1], c = takers[2];
    const BusyoRecord beforeA = BusyoTable[a];
    ASSERT_TRUE(Begin(2, kCmdMove, source));
    ASSERT_TRUE(ClickRow(source, a));
    Driver().Ticks(4);
    ASSERT_TRUE(ClickRow(source, b));
    Driver().Ticks(4);
    ASSERT_TRUE(ClickRow(source, a));
    Driver().Ticks(4);
    EXPECT_EQ(Marked(), std::vector<int32_t>{b}) << "A is taken off";
    ASSERT_TRUE(ClickIcon(dest));
    CVMenuSLG_CmdBase* d = AwaitDialog(slgdlg::kMove);
    ASSERT_NE(d, nullptr) << Map()->MessageText();
    EXPECT_EQ(shown(d), std::vector<int32_t>{b});
    // A row clicked while the dialog is open.
    if (RowOf(c) >= 0) Click(ButtonCentre(Map(), 500 + RowOf(c)));
    Driver().Ticks(4);
    std::vector<int32_t> goes =
        shown(Scene()->DialogMenu() ? dynamic_cast<CVMenuSLG_CmdBase*>(Scene()->DialogMenu()) : nullptr);
    std::vector<int32_t> marks = Marked();
    std::sort(marks.begin(), marks.end());
    EXPECT_EQ(marks, goes) << "the map's marks and the dialog agree";
    d = dynamic_cast<CVMenuSLG_CmdBase*>(Scene()->DialogMenu());
    ASSERT_NE(d, nullptr);
    Click(ButtonCentre(d, 1000));
    Driver().Ticks(10);
    for (int g : {a, b, c})
      EXPECT_EQ(BusyoTable[g].siro == dest, std::find(goes.begin(), goes.end(), g) != goes.end()) << "general " << g;
    EXPECT_EQ(BusyoTable[a].siro, beforeA.siro) << "A, taken off, stays";
    LeaveCommand();
  }

  {
    SCOPED_TRACE("stationing: A and B ticked, A taken off");
    ASSERT_GE(CountDaimyoKakuuBusyo(clan), 2) << "the clan has generals in reserve";
    int castle = -1;
    for (int s = 0; s < kSiroCount && castle < 0; ++s)
      if (IsSiroInUse(s) && SiroTable[s].owner == clan && GetSiroKuni(static_cast<uint32_t>(s)) == CurrentKuniId &&
          OnMap(s) && CountSiroBusyo(static_cast<uint32_t>(s)) <= kSiroListLen - 2 &&
          CheckCommandAvailable(kCmdReserve, kNoBusyo, static_cast<uint16_t>(s), clan, 0xFFFF) == 0)
        castle = s;
    ASSERT_GE(castle, 0) << "a castle of the selected country with room for two";
    auto* table = OpenReserveTable(castle);
    ASSERT_NE(table, nullptr);
    ASSERT_GE(table->List().Count(), 2);
    const int32_t a = table->List().At(0), b = table->List().At(1);
    const BusyoRecord beforeA = BusyoTable[a];
    Click(ButtonCentre(table, 3000));
    Click(ButtonCentre(table, 3001));
    Click(ButtonCentre(table, 3000));
    EXPECT_FALSE(table->IsPicked(a));
    EXPECT_TRUE(table->IsPicked(b));
    Click(ButtonCentre(table, 2505));
    CVMenuSLG_CmdBase* d = AwaitDialog(slgdlg::kMove, 120);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(shown(d), std::vector<int32_t>{b});
    Click(ButtonCentre(d, 1000));
    Driver().Ticks(10);
    EXPECT_EQ(BusyoTable[b].siro, castle) << "B is stationed";
    EXPECT_TRUE(SameRecord(BusyoTable[a], beforeA)) << "A, taken off, stays in reserve";
    LeaveCommand();
  }

  {
    SCOPED_TRACE("attack: A and B marked, A taken off");
    ASSERT_TRUE(ToPhase(3));
    const Against t = FindAgainst(kCmdInvade, false);
    ASSERT_GE(t.target, 0);
    const int a = t.takers[0], b = t.takers[1];
    const BusyoRecord beforeA = BusyoTable[a];
    ASSERT_TRUE(Begin(3, kCmdInvade, t.source));
    ASSERT_TRUE(ClickRow(t.source, a));
    Driver().Ticks(4);
    ASSERT_TRUE(ClickRow(t.source, b));
    Driver().Ticks(4);
    ASSERT_TRUE(ClickRow(t.source, a));
    Driver().Ticks(4);
    EXPECT_EQ(Marked(), std::vector<int32_t>{b}) << "A is taken off";
    CVMenuSLG_CmdBase* d = nullptr;
    for (int i = 0; i < 4 && !d; ++i) {
      ASSERT_TRUE(ClickIcon(t.target));
      d = AwaitDialog(slgdlg::kMarch, 20);
    }
    ASSERT_NE(d, nullptr) << Map()->MessageText();
    EXPECT_EQ(shown(d), std::vector<int32_t>{b});
    Click(ButtonCentre(d, 1000));
    Driver().Ticks(10);
    EXPECT_EQ(BusyoTable[b].siro2, t.target) << "B marches";
    EXPECT_TRUE(SameRecord(BusyoTable[a], beforeA)) << "A, taken off, stays";
    Driver().Ticks(300);
    LeaveCommand();
  }
  EXPECT_TRUE(boxes_.boxes.empty()) << (boxes_.boxes.empty() ? "" : boxes_.boxes.front().title);
}

// A general picked while a command tells what it did with the one before is the next general it
// takes: his mark stays when the command asks again, and the reward's dialog opens for him.
TEST_F(SlgCommandTargets, AGeneralPickedWhileTheResultIsToldIsTheNextOneTaken) {
  const uint8_t clan = PlayerDaimyoId;
  {
    SCOPED_TRACE("reward");
    int kuni = -1, siro = -1;
    for (int k = 0; k < kKuniCount && kuni < 0; ++k)
      if (KuniTable[k].holder == clan && PointInKuni(k).x >= 0 && (siro = CastleWithTwoGenerals(clan, k)) >= 0)
        kuni = k;
    ASSERT_GE(kuni, 0);
    ::CTenkaList_Busyo ids;
    ListSiroBusyo(static_cast<uint32_t>(siro), clan, ids);
    for (int32_t g : ids) BusyoTable[g].loyalty = 8;
    const std::vector<int> takers = Takers(siro, kCmdReward);
    ASSERT_GE(takers.size(), 2u);
    const int a = takers[0], b = takers[1];
    ASSERT_TRUE(Begin(1, kCmdReward, siro));
    ASSERT_TRUE(ClickRow(siro, a));
    CVMenuSLG_CmdBase* d = AwaitDialog(slgdlg::kReward);
    ASSERT_NE(d, nullptr);
    Click(ButtonCentre(d, 1000));
    Driver().Ticks(6);
    ASSERT_TRUE(Scene()->IsNoDialog()) << "the result is told";
    ASSERT_TRUE(ClickRow(siro, b));
    Driver().Ticks(2);
    EXPECT_EQ(Scene()->GetMarkedBusyo(), b);
    d = AwaitDialog(slgdlg::kReward, 400);
    EXPECT_NE(d, nullptr) << "B's reward; message: " << Map()->MessageText();
    EXPECT_EQ(Scene()->GetMarkedBusyo(), b);
    LeaveCommand();
  }
  {
    SCOPED_TRACE("attack orders");
    const Against t = FindAgainst(kCmdInvade, false);
    ASSERT_GE(t.target, 0);
    const int a = t.takers[0], b = t.takers[1];
    ASSERT_TRUE(Begin(3, kCmdInvade, t.source));
    ASSERT_TRUE(ClickRow(t.source, a));
    Driver().Ticks(4);
    CVMenuSLG_CmdBase* d = nullptr;
    for (int i = 0; i < 4 && !d; ++i) {
      ASSERT_TRUE(ClickIcon(t.target));
      d = AwaitDialog(slgdlg::kMarch, 20);
    }
    ASSERT_NE(d, nullptr);
    Click(ButtonCentre(d, 1000));
    Driver().Ticks(6);
    ASSERT_EQ(BusyoTable[a].siro2, t.target);
    ASSERT_TRUE(ClickRow(t.source, b));
    Driver().Ticks(2);
    EXPECT_EQ(Scene()->GetMarkedBusyo(), b);
    Driver().Ticks(kResultWait + 20);
    EXPECT_EQ(Marked(), std::vector<int32_t>{b}) << "B is the next general; message: " << Map()->MessageText();
    LeaveCommand();
  }
  EXPECT_TRUE(boxes_.boxes.empty()) << (boxes_.boxes.empty() ? "" : boxes_.boxes.front().title);
}

// A pick list of the map shows generals the command cannot take: another force's (listed by a
// castle under the pointer) and one of the clan's with his order given. Their rows are drawn
// refused, a click on one says why and marks nobody (nor another general whose row the list would
// show there if it went back to the selected castle's).
TEST_F(SlgCommandPicks, AGeneralTheCommandCannotTakeIsDrawnRefusedAndSaysWhy) {
  ASSERT_TRUE(StartNull());
  ASSERT_NO_FATAL_FAILURE(PlayToMap());
  const uint8_t clan = PlayerDaimyoId;
  int own = -1, other = -1;
  for (int s = 0; s < kSiroCount && other < 0; ++s) {
    if (!IsSiroInUse(s) || SiroTable[s].owner != clan || !OnMap(s) || CountSiroBusyo(s) < 2) continue;
    for (int t = 0; t < kSiroCount && other < 0; ++t)
      if (IsSiroInUse(t) && SiroTable[t].owner != clan && SiroTable[t].kuni == SiroTable[s].kuni && OnMap(t) &&
          CountSiroBusyo(t) > 0)
        own = s, other = t;
  }
  ASSERT_GE(other, 0) << "a province with a castle of the clan's and one of another force";
  DaimyoTable[clan].cp = 20;
  DaimyoTable[clan].money = 3000;
  ::CTenkaList_Busyo ids;
  ListSiroBusyo(static_cast<uint32_t>(own), clan, ids);
  const int ordered = ids[0];
  for (int32_t g : ids) BusyoTable[g].loyalty = 8;
  BusyoTable[ordered].cmdFlags |= 1;
  ASSERT_TRUE(ListCastle(own));
  RefreshCommandMenus(1);
  Map()->RebuildCommandMenu();
  Driver().Ticks(2);
  Click(CommandAt(kCmdReward));
  Driver().Ticks(10);
  ASSERT_EQ(SlgCommandCode, kCmdReward);
  // His own order given.
  if (RowOf(ordered) < 0) ClickCastleIcon(own);
  ASSERT_GE(RowOf(ordered), 0);
  EXPECT_FALSE(Map()->Row(RowOf(ordered))->TestFlag(kWfEnabled)) << "the ordered general's row is refused";
  Click(ButtonCentre(Map(), 500 + RowOf(ordered)));
  Driver().Ticks(2);
  EXPECT_EQ(Map()->MessageText(), "命令済み武将です");
  EXPECT_EQ(Scene()->GetMarkedBusyo(), 0xFFFF);
  Driver().Ticks(150);
  // Another force's generals, listed by his castle under the pointer.
  int icon = -1;
  for (int i = 0; i < CVMenuSLGMain::kCastleIcons; ++i)
    if (Map()->CastleIconValue(i) == other) icon = i;
  ASSERT_GE(icon, 0);
  Hover(ButtonCentre(Map(), 300 + icon));
  int row = -1;
  for (int i = 0; i < 6 && row < 0; ++i) {
    const int g = Map()->RowValue(i);
    if (g != 0xFFFF && GetBusyoDaimyo(static_cast<uint32_t>(g)) != clan) row = i;
  }
  ASSERT_GE(row, 0) << "the castle lists another force's general";
  EXPECT_FALSE(Map()->Row(row)->TestFlag(kWfEnabled)) << "another force's general is drawn refused";
  EXPECT_EQ(Map()->RefusalOf(500 + row), cmd::kOtherClansGeneral) << "his refusal says why";
  const int stranger = Map()->RowValue(row);
  Click(ButtonCentre(Map(), 500 + row));
  Driver().Ticks(2);
  EXPECT_EQ(Map()->RowValue(row), stranger) << "the list under the pointer stays";
  EXPECT_EQ(Map()->MessageText(), cmd::kOtherClansGeneral) << "the click says why";
  EXPECT_EQ(Scene()->GetMarkedBusyo(), 0xFFFF);
  EXPECT_TRUE(Scene()->IsNoDialog());
  Driver().Ticks(150);
  LeaveCommand();
}

// A move takes its group of generals from one castle: with a general of one castle marked, a general
// of another castle of the clan (listed by his castle's icon under the pointer, a destination) is
// drawn refused, says why on the pointer and on a click, and is not marked. His row was drawn
// available and the click took nobody, in silence.
TEST_F(SlgCommandTargets, AGeneralOfAnotherCastleThanTheGroupsIsDrawnRefusedAndSaysWhy) {
  const uint8_t clan = PlayerDaimyoId;
  ASSERT_TRUE(ToPhase(2));
  DaimyoTable[clan].cp = 20;
  DaimyoTable[clan].money = 3000;
  // A castle with a general who may move (A), and another castle of the clan in its province he may
  // move to (its icon, a destination, lists its generals under the pointer) with a general (B) who
  // may move too.
  int a = -1, b = -1, icon = -1;
  for (int s = 0; s < kSiroCount && icon < 0; ++s) {
    if (!IsSiroInUse(s) || SiroTable[s].owner != clan || !OnMap(s)) continue;
    const std::vector<int> takers = Takers(s, kCmdMove);
    if (takers.empty()) continue;
    bool near = false;  // another castle of the clan in the province, with a general
    for (int t = 0; t < kSiroCount; ++t)
      near = near || (t != s && IsSiroInUse(t) && SiroTable[t].owner == clan &&
                      SiroTable[t].kuni == SiroTable[s].kuni && OnMap(t) && CountSiroBusyo(t) > 0);
    if (!near) continue;
    ASSERT_TRUE(Begin(2, kCmdMove, s));
    ASSERT_TRUE(ClickRow(s, takers[0]));
    Driver().Ticks(4);
    ASSERT_EQ(Marked(), std::vector<int32_t>{takers[0]}) << Map()->MessageText();
    for (int i = 0; i < CVMenuSLGMain::kCastleIcons && icon < 0; ++i) {
      const int t = Map()->CastleIconValue(i);
      if (t == s || t < 0 || t >= kSiroCount || SiroTable[t].owner != clan ||
          !Map()->FindButtonById(300 + i)->TestFlag(kWfEnabled))
        continue;
      ::CTenkaList_Busyo ids;
      ListSiroBusyo(static_cast<uint32_t>(t), clan, ids);
      for (int32_t g : ids)
        if (icon < 0 && CheckCommandAvailable(kCmdMove, static_cast<uint16_t>(g), kNoSiro, clan,
                                              static_cast<uint16_t>(takers[0])) == 0)
          a = takers[0], b = g, icon = i;
    }
    if (icon < 0) LeaveCommand();
  }
  ASSERT_GE(icon, 0) << "two castles of the clan in one province, each with a general who may move";
  Hover(ButtonCentre(Map(), 300 + icon));
  const int row = RowOf(b);
  ASSERT_GE(row, 0) << "the castle under the pointer lists its generals";
  EXPECT_FALSE(Map()->Row(row)->TestFlag(kWfEnabled)) << "a general of another castle is drawn refused";
  EXPECT_EQ(Map()->RefusalOf(500 + row), CVMenuSLGMain::kOtherCastleGeneral) << "his refusal says why";
  Click(ButtonCentre(Map(), 500 + row));
  Driver().Ticks(2);
  EXPECT_EQ(Map()->MessageText(), CVMenuSLGMain::kOtherCastleGeneral) << "the click says why";
  EXPECT_EQ(Marked(), std::vector<int32_t>{a}) << "nobody else is marked";
  EXPECT_TRUE(Scene()->IsNoDialog());
  Driver().Ticks(150);
  LeaveCommand();
  EXPECT_TRUE(boxes_.boxes.empty()) << (boxes_.boxes.empty() ? "" : boxes_.boxes.front().title);
}

std::string RowText(CVMenuBtn* row, int i) {
  auto* t = dynamic_cast<CVMenuText*>(row ? row->FindChild(kWidgetText, i) : nullptr);
  return t && t->Text() ? t->Text() : "";
}

// What a command did shows at once: after a reward the general's row in the same list reads his
// new loyalty. Castle works refused for a castle at its maximum name that castle's own maximum.
TEST_F(SlgCommandPicks, RowsShowANewLoyaltyAtOnceAndTheWorksRefusalNamesTheCastlesMaximum) {
  ASSERT_TRUE(StartNull());
  ScopedServices<WorldServices> scopedWorld([&](WorldServices& sv) { sv.battle = &BattleRulesPort(); });
  ScopedServices<BattleServices> scopedBattle([&](BattleServices& sv) { sv.config = &ReadWorldBattleConfig; });
  ASSERT_NO_FATAL_FAILURE(PlayToMap());
  const uint8_t clan = PlayerDaimyoId;
  const int g = ChooseRewardForAGeneral();
  ASSERT_GE(g, 0) << "a general the reward can raise";
  ASSERT_GE(RowOf(g), 0);
  EXPECT_EQ(RowText(Map()->Row(RowOf(g)), 4), std::to_string(GetBusyoLoyalty(static_cast<uint32_t>(g))));
  Click(ButtonCentre(Map(), 500 + RowOf(g)));
  CVMenuSLG_CmdBase* d = AwaitDialog(slgdlg::kReward);
  ASSERT_NE(d, nullptr);
  const int before = GetBusyoLoyalty(static_cast<uint32_t>(g));
  Click(ButtonCentre(d, 1000));
  Driver().Ticks(4);
  ASSERT_GT(GetBusyoLoyalty(static_cast<uint32_t>(g)), before) << "the reward raised him";
  ASSERT_GE(RowOf(g), 0) << "he is still listed";
  EXPECT_EQ(RowText(Map()->Row(RowOf(g)), 4), std::to_string(GetBusyoLoyalty(static_cast<uint32_t>(g))))
      << "his row reads the new loyalty while the result is told";
  Driver().Ticks(200);
  LeaveCommand();

  // Castle works on a general whose castle stands at its own maximum (below the table's 40).
  ASSERT_TRUE(ToPhase(2));
  DaimyoTable[clan].cp = 20;
  DaimyoTable[clan].money = 3000;
  int siro = -1;
  for (int k = 0; k < kKuniCount && siro < 0; ++k)
    if (KuniTable[k].holder == clan && PointInKuni(k).x >= 0) siro = CastleWithTwoGenerals(clan, k);
  ASSERT_GE(siro, 0);
  ::CTenkaList_Busyo ids;
  ListSiroBusyo(static_cast<uint32_t>(siro), clan, ids);
  for (int32_t b : ids) BusyoTable[b].cmdFlags &= static_cast<uint8_t>(~1u);
  SiroTable[siro].turnFlags &= static_cast<uint8_t>(~1u);
  SiroTable[siro].level = SiroTable[siro].maxLevel;
  ASSERT_LT(SiroTable[siro].maxLevel, 40);
  ASSERT_TRUE(ListCastle(siro));
  const int worker = ids[0];
  Click(CommandAt(kCmdCastleWorks));
  Driver().Ticks(10);
  if (SlgCommandCode == kCmdCastleWorks) {
    ASSERT_TRUE(ClickRow(siro, worker));
    Driver().Ticks(4);
  }
  char said[96];
  std::snprintf(said, sizeof said, "この城のレベルはすでに(%2d)最大です", SiroTable[siro].maxLevel);
  EXPECT_EQ(Map()->MessageText(), said);
  Driver().Ticks(200);
  if (SlgCommandCode != 255) LeaveCommand();
}

// A command's message held for the player to read shows the message line's click mark once typed
// out, however short its hold (the guns' "殆どの兵が鉄砲を持っています" stands for less than a
// second), and the mark goes when the hold ends.
TEST_F(SlgCommandTargets, AShortHoldForReadingShowsTheClickMarkUntilItEnds) {
  const uint8_t clan = PlayerDaimyoId;
  int kuni = -1, siro = -1;
  for (int k = 0; k < kKuniCount && kuni < 0; ++k)
    if (KuniTable[k].holder == clan && PointInKuni(k).x >= 0 && (siro = CastleWithTwoGenerals(clan, k)) >= 0) kuni = k;
  ASSERT_GE(kuni, 0) << "a country the clan holds outright with a castle of two generals";
  ASSERT_TRUE(ToPhase(1));
  DaimyoTable[clan].gunsLeft = 10;  // the season's lot is bought
  const std::vector<int> takers = Takers(siro, kCmdGuns);
  ASSERT_FALSE(takers.empty()) << "a general of the castle who may take guns";
  const int g = takers[0];
  BusyoTable[g].soldiers = std::max<uint8_t>(BusyoTable[g].soldiers, 5);
  BusyoTable[g].guns = static_cast<uint8_t>(BusyoTable[g].soldiers - 1);
  ASSERT_TRUE(Begin(1, kCmdGuns, siro));
  ASSERT_TRUE(ClickRow(siro, g));
  const char* const held = "殆どの兵が鉄砲を持っています";
  ASSERT_TRUE(Driver().TicksUntil(30, [&] { return Map()->MessageText() == held; })) << Map()->MessageText();
  int typedOutTicks = 0, markedTicks = 0;
  int i = 0;
  for (; i < 200 && g_FrameWaitCounter.load() > 0 && Map()->MessageText() == held; ++i) {
    if (!(Map()->StateFlags() & CVMenuSLGMain::kTyping)) {
      ++typedOutTicks;
      markedTicks += Map()->ClickWaitMarkShown();
    }
    Driver().Tick();
  }
  ASSERT_LT(i, 200) << "the hold ends by itself";
  ASSERT_GT(typedOutTicks, 0) << "the line was typed out while it was held";
  EXPECT_EQ(markedTicks, typedOutTicks) << "the mark shows while the typed-out line is held";
  EXPECT_FALSE(Map()->ClickWaitMarkShown() && Map()->MessageText() == held) << "the mark went with the hold";
  LeaveCommand();
  EXPECT_TRUE(boxes_.boxes.empty()) << (boxes_.boxes.empty() ? "" : boxes_.boxes.front().title);
}

// A pick past what a command can still take is refused with its reason, never in silence: training
// with the clan's CP used up by the generals picked, stationing with the castle's free places
// taken. The dialogs cover the map (and its message line): their title line says why until a pick
// is taken again (a general taken off), and the refused general is not picked.
class SlgPickPastRoom : public SlgCommandPicks {
 protected:
  // The command's dialog as a pick test sees it: how many generals it can take, how many it holds
  // now, and its title line.
  struct PickDialog {
    CVMenuSLG_CmdBase* dialog = nullptr;
    int room = 0;
    std::function<int()> taken;
    std::function<std::string()> title;
  };
  static std::string TextOf(CVMenuText* t) { return std::string(t && t->Text() ? t->Text() : ""); }

  void SetUp() override {
    SlgCommandPicks::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(StartNull());
    ASSERT_NO_FATAL_FAILURE(PlayToMap());
  }

  // Picks to the command's room, one past it (refused, the title says why), then takes one off
  // (the title again), and leaves the command.
  void ExpectPickPastRoomSaysWhy(const PickDialog& d, const char* why) {
    const std::string heading = d.title();
    ASSERT_FALSE(heading.empty());
    for (int i = 0; i < d.room; ++i) Click(ButtonCentre(d.dialog, 3000 + i));
    ASSERT_EQ(d.taken(), d.room);
    EXPECT_EQ(d.title(), heading) << "nothing refused yet";
    Click(ButtonCentre(d.dialog, 3000 + d.room));
    EXPECT_EQ(d.taken(), d.room) << "the pick past the command's room is refused";
    EXPECT_EQ(d.title(), why) << "and says why";
    Click(ButtonCentre(d.dialog, 3000));
    EXPECT_EQ(d.taken(), d.room - 1);
    EXPECT_EQ(d.title(), heading) << "a general taken off: the title again";
    Click(ButtonCentre(d.dialog, 1001));
    Driver().Ticks(30);
    LeaveCommand();
    EXPECT_TRUE(boxes_.boxes.empty()) << (boxes_.boxes.empty() ? "" : boxes_.boxes.front().title);
  }
};

// Training with CP for two generals: the third pick is refused for the CP.
TEST_F(SlgPickPastRoom, TrainingPastTheClansPointsSaysWhy) {
  ASSERT_TRUE(ToPhase(1));
  auto* t = OpenTraining(2);
  ASSERT_NE(t, nullptr);
  ASSERT_GE(t->List().Count(), 3);
  ExpectPickPastRoomSaysWhy(
      {t, 2, [t] { return static_cast<int>(t->Members().size()); }, [t] { return TextOf(t->TitleText()); }},
      "ＣＰが足りません");
}

// Stationing reserve generals in a castle with one free place: the second pick is refused for the
// places.
TEST_F(SlgPickPastRoom, StationingPastTheCastlesPlacesSaysWhy) {
  const uint8_t clan = PlayerDaimyoId;
  ASSERT_TRUE(ToPhase(2));
  ASSERT_GE(CountDaimyoKakuuBusyo(clan), 2) << "the clan has generals in reserve";
  int castle = -1;
  for (int s = 0; s < kSiroCount && castle < 0; ++s)
    if (IsSiroInUse(s) && SiroTable[s].owner == clan && GetSiroKuni(static_cast<uint32_t>(s)) == CurrentKuniId &&
        OnMap(s) && CheckCommandAvailable(kCmdReserve, kNoBusyo, static_cast<uint16_t>(s), clan, 0xFFFF) == 0)
      castle = s;
  ASSERT_GE(castle, 0) << "a castle of the selected country the reserve may go to";
  // Generals of the clan's other castles fill it to one free place.
  for (int s = 0; s < kSiroCount && SiroBusyoRoom(static_cast<uint16_t>(castle)) > 1; ++s) {
    if (s == castle || !IsSiroInUse(s) || SiroTable[s].owner != clan) continue;
    ::CTenkaList_Busyo ids;
    ListSiroBusyo(static_cast<uint32_t>(s), clan, ids);
    for (int32_t g : ids)
      if (g != DaimyoTable[clan].head && ids.size() > 1 && SiroBusyoRoom(static_cast<uint16_t>(castle)) > 1)
        MoveVassalToSiro(static_cast<uint32_t>(g), clan, static_cast<uint32_t>(castle));
  }
  ASSERT_EQ(SiroBusyoRoom(static_cast<uint16_t>(castle)), 1);
  auto* table = OpenReserveTable(castle);
  ASSERT_NE(table, nullptr);
  ASSERT_GE(table->List().Count(), 2);
  ExpectPickPastRoomSaysWhy(
      {table, 1, [table] { return table->PickedCount(); }, [table] { return TextOf(table->TitleText()); }},
      "武将でいっぱいです");
}

}  // namespace

namespace {

std::vector<int32_t> ListedRows(CVMenuSLGMain* map) {
  std::vector<int32_t> rows;
  for (int i = 0; i < 6; ++i)
    if (map->RowValue(i) != 0xFFFF) rows.push_back(map->RowValue(i));
  std::sort(rows.begin(), rows.end());
  return rows;
}

// After a command has told its result, the map's table lists what it listed when the general was
// picked (his castle's generals, not him alone), ready for the next general: a reward, castle works
// and an attack order on a castle's list, each done by clicks and its result waited out.
TEST_F(SlgCommandTargets, TheTableListsWhatItListedBeforeOnceTheResultIsTold) {
  const uint8_t clan = PlayerDaimyoId;
  int siro = -1;
  for (int k = 0; k < kKuniCount && siro < 0; ++k)
    if (KuniTable[k].holder == clan && PointInKuni(k).x >= 0) siro = CastleWithTwoGenerals(clan, k);
  ASSERT_GE(siro, 0);
  ::CTenkaList_Busyo ids;
  ListSiroBusyo(static_cast<uint32_t>(siro), clan, ids);
  for (int32_t g : ids) BusyoTable[g].loyalty = 8;
  SiroTable[siro].turnFlags &= static_cast<uint8_t>(~1u);
  if (SiroTable[siro].level + 1 >= SiroTable[siro].maxLevel) SiroTable[siro].level = 1;
  const Against attack = FindAgainst(kCmdInvade, false);
  const struct {
    const char* name;
    int phase, command, dialog, listed;
  } cases[] = {{"reward", 1, kCmdReward, slgdlg::kReward, siro},
               {"castle works", 2, kCmdCastleWorks, slgdlg::kNumber, siro},
               {"attack order", 3, kCmdInvade, slgdlg::kMarch, attack.source}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_GE(c.listed, 0);
    ASSERT_TRUE(Begin(c.phase, c.command, c.listed)) << Map()->MessageText();
    if (c.command == kCmdInvade) {
      ASSERT_TRUE(ClickCastleIcon(c.listed));
    }
    Driver().Ticks(2);
    const std::vector<int32_t> before = ListedRows(Map());
    ASSERT_GE(before.size(), 2u) << "the castle's generals are listed";
    const int g = c.command == kCmdInvade ? attack.takers[0] : Takers(c.listed, c.command).at(0);
    ASSERT_TRUE(ClickRow(c.listed, g));
    Driver().Ticks(4);
    if (c.command == kCmdInvade) {
      ASSERT_TRUE(ClickIcon(attack.target));
    }
    CVMenuSLG_CmdBase* d = AwaitDialog(c.dialog, 400);
    ASSERT_NE(d, nullptr) << Map()->MessageText();
    Click(ButtonCentre(d, 1000));
    ASSERT_TRUE(Driver().TicksUntil(60, [&] { return Scene()->IsNoDialog(); })) << "the result is told";
    EXPECT_TRUE(BusyoTable[g].cmdFlags & 1) << "the command was carried out";
    Driver().Ticks(kResultWait + 40);
    EXPECT_EQ(ListedRows(Map()), before) << "the same generals listed; message: " << Map()->MessageText();
    EXPECT_TRUE(Marked().empty()) << "nobody is marked for the next pick";
    LeaveCommand();
  }
  EXPECT_TRUE(boxes_.boxes.empty()) << (boxes_.boxes.empty() ? "" : boxes_.boxes.front().title);
}

// A plot's general picked, a castle the plot refuses clicked (its refusal said), then the pick taken
// back by a right click: the map asks for a general again with the castle's generals listed as
// before the pick, not the general given up alone; another of them can be picked at once.
TEST_F(SlgCommandTargets, APickTakenBackAfterARefusedCastleListsTheGeneralsAgain) {
  const uint8_t clan = PlayerDaimyoId;
  const Against t = FindAgainst(kCmdPlot, false);
  ASSERT_GE(t.target, 0) << "a castle of another force next to two generals who may plot";
  ASSERT_TRUE(Begin(3, kCmdPlot, t.source)) << Map()->MessageText();
  Driver().Ticks(2);
  const std::vector<int32_t> before = ListedRows(Map());
  ASSERT_GE(before.size(), 2u) << "the castle's generals are listed";
  // A castle of the province view the plot refuses for the general (not next to his castle).
  const int a = t.takers[0], b = t.takers[1];
  int refused = -1;
  for (int i = 0; i < CVMenuSLGMain::kCastleIcons && refused < 0; ++i) {
    const int s = Map()->CastleIconValue(i);
    if (s >= 0 && s < kSiroCount && s != t.source && SiroTable[s].owner != clan &&
        CheckCommandAvailable(kCmdPlot, static_cast<uint16_t>(a), static_cast<uint16_t>(s), clan, 0xFFFF) != 0)
      refused = s;
  }
  for (int i = 0; i < CVMenuSLGMain::kContactIcons && refused < 0; ++i) {
    const int s = Map()->ContactIconValue(i);
    if (s >= 0 && s < kSiroCount && SiroTable[s].owner != clan &&
        CheckCommandAvailable(kCmdPlot, static_cast<uint16_t>(a), static_cast<uint16_t>(s), clan, 0xFFFF) != 0)
      refused = s;
  }
  ASSERT_GE(refused, 0) << "a castle in view the plot refuses";
  ASSERT_TRUE(ClickRow(t.source, a));
  Driver().Ticks(4);
  ASSERT_EQ(Map()->MessageText(), "どの城にしますか？");
  EXPECT_EQ(ListedRows(Map()), std::vector<int32_t>{a}) << "the castle pick shows the general picked";
  CheckCommandAvailable(kCmdPlot, static_cast<uint16_t>(a), static_cast<uint16_t>(refused), clan, 0xFFFF);
  const std::string why = GetCommandReasonText();
  ASSERT_TRUE(ClickIcon(refused));
  Driver().Ticks(4);
  EXPECT_TRUE(Scene()->IsNoDialog()) << "the refused castle is not taken";
  EXPECT_EQ(Map()->MessageText(), why);
  Click({640, 360}, true);  // back to the general
  Driver().Ticks(6);
  EXPECT_EQ(Map()->MessageText(), "どの武将にしますか？");
  EXPECT_TRUE(Marked().empty());
  EXPECT_EQ(ListedRows(Map()), before) << "the castle's generals listed again";
  ASSERT_TRUE(ClickRow(t.source, b));
  Driver().Ticks(4);
  EXPECT_EQ(Marked(), std::vector<int32_t>{b}) << "another general of the list is picked";
  EXPECT_EQ(Map()->MessageText(), "どの城にしますか？");
  LeaveCommand();
  EXPECT_TRUE(boxes_.boxes.empty()) << (boxes_.boxes.empty() ? "" : boxes_.boxes.front().title);
}

// A march or a plot picking its target: the clan's own castles in the province view are drawn
// refused, and a click on one says the rules' reason, "敵城ではありません". The screen refused them
// before asking the rules, so the click said the general line "これ以上はできません" (or the reason
// of whatever the rules had checked last).
TEST_F(SlgCommandTargets, TheClansOwnCastleAsTheTargetSaysItIsNoEnemyCastle) {
  const uint8_t clan = PlayerDaimyoId;
  const std::string why = CommandRefusalReason(kReasonNotEnemyCastle);
  ASSERT_EQ(why, "敵城ではありません");
  for (const int command : {int{kCmdInvade}, int{kCmdPlot}}) {
    SCOPED_TRACE(command);
    const Against t = FindAgainst(command, false);
    ASSERT_GE(t.target, 0) << "a castle of another force next to two generals who may take the command";
    ASSERT_TRUE(Begin(3, command, t.source)) << Map()->MessageText();
    Driver().Ticks(2);
    // The attack order's group of two, as a player gathers it; the plot takes one general.
    std::vector<int32_t> group{t.takers[0]};
    if (command == kCmdInvade) group.push_back(t.takers[1]);
    for (const int32_t g : group) {
      ASSERT_TRUE(ClickRow(t.source, g));
      Driver().Ticks(4);
    }
    ASSERT_EQ(Marked(), group) << Map()->MessageText();
    int icon = -1;
    for (int i = 0; i < CVMenuSLGMain::kCastleIcons && icon < 0; ++i) {
      const int s = Map()->CastleIconValue(i);
      if (s >= 0 && s < kSiroCount && s != t.source && SiroTable[s].owner == clan) icon = i;
    }
    ASSERT_GE(icon, 0) << "another castle of the clan in the province view";
    const int own = Map()->CastleIconValue(icon);
    EXPECT_EQ(Map()->RefusalOf(300 + icon), why) << "its refusal names the reason";
    ASSERT_TRUE(ClickIcon(own));
    Driver().Ticks(4);
    EXPECT_EQ(Map()->MessageText(), why) << "the click says why";
    EXPECT_TRUE(Scene()->IsNoDialog()) << "the castle is not taken";
    EXPECT_EQ(Marked(), group) << "the group stays picked";
    LeaveCommand();
  }
  EXPECT_TRUE(boxes_.boxes.empty()) << (boxes_.boxes.empty() ? "" : boxes_.boxes.front().title);
}

}  // namespace

namespace {

// The reward on a general whose loyalty is fixed (a bond, as the clan head's; or no loyalty at all):
// his row is drawn refused for that reason, and its click says 「絆の武将には使用できません」, not
// that nothing needs doing. Nobody is marked.
TEST_F(SlgCommandPicks, TheRewardRefusesAGeneralWithAFixedLoyaltyForHisBond) {
  ASSERT_TRUE(StartNull());
  ASSERT_NO_FATAL_FAILURE(PlayToMap());
  const uint8_t clan = PlayerDaimyoId;
  const uint16_t head = DaimyoTable[clan].head;
  ASSERT_LT(head, kBusyoCount);
  const int siro = BusyoTable[head].siro;
  ASSERT_TRUE(OnMap(siro));
  ::CTenkaList_Busyo ids;
  ListSiroBusyo(static_cast<uint32_t>(siro), clan, ids);
  ASSERT_GE(ids.size(), 2u) << "the head's castle has another general";
  const int other = ids[0] == head ? ids[1] : ids[0];
  BusyoTable[other].kizuna = 0;
  BusyoTable[other].loyalty = 0;
  const struct {
    const char* name;
    int general;
  } cases[] = {{"the head, bonded", head}, {"a general without loyalty", other}};
  DaimyoTable[clan].cp = 20;
  DaimyoTable[clan].money = 3000;
  if (BusyoTable[head].kizuna == 0) BusyoTable[head].kizuna = 1;
  ASSERT_TRUE(ListCastle(siro));
  Click(CommandAt(kCmdReward));
  Driver().Ticks(10);
  ASSERT_EQ(SlgCommandCode, kCmdReward);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(IsBusyoLoyaltyFixed(static_cast<uint32_t>(c.general)));
    if (RowOf(c.general) < 0) ClickCastleIcon(siro);
    ASSERT_GE(RowOf(c.general), 0);
    const int row = RowOf(c.general);
    EXPECT_FALSE(Map()->Row(row)->TestFlag(kWfEnabled)) << "his row is drawn refused";
    EXPECT_EQ(Map()->RefusalOf(500 + row), "絆の武将には使用できません");
    Click(ButtonCentre(Map(), 500 + row));
    Driver().Ticks(2);
    EXPECT_EQ(Map()->MessageText(), "絆の武将には使用できません");
    EXPECT_EQ(Scene()->GetMarkedBusyo(), 0xFFFF);
    Driver().Ticks(150);
  }
  LeaveCommand();
}

}  // namespace

namespace {

std::vector<int32_t> ListedGenerals(CVMenuSLGMain* map) {
  std::vector<int32_t> ids = map->BusyoList().Items();
  std::sort(ids.begin(), ids.end());
  return ids;
}

// A group goes from one castle, by one rule for a move and an attack order: with the country's
// generals listed, marking a general keeps every row and draws a general of another castle refused
// with 「一緒に選べるのは同じ城の武将だけです」; taking the mark off gives every row back as it was.
// (The attack order shrank the country's list to the marked general's castle, and kept it shrunk
// after he was unmarked.)
TEST_F(SlgCommandTargets, AGroupKeepsTheCountrysRowsAndDrawsTheOtherCastlesRefused) {
  const uint8_t clan = PlayerDaimyoId;
  const struct {
    const char* name;
    int phase, command;
  } cases[] = {{"move", 2, kCmdMove}, {"attack order", 3, kCmdInvade}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(ToPhase(c.phase));
    bool tried = false;
    for (int k = 0; k < kKuniCount && !tried; ++k) {
      if (PointInKuni(k).x < 0) continue;
      int castles = 0;
      for (int s = 0; s < kSiroCount; ++s)
        castles +=
            IsSiroInUse(s) && SiroTable[s].owner == clan && GetSiroKuni(static_cast<uint32_t>(s)) == k && OnMap(s);
      if (castles < 2) continue;
      DaimyoTable[clan].cp = 20;
      DaimyoTable[clan].money = 3000;
      // The country's list: the province focused, no castle picked.
      if (Map()->IsKuniFocused()) Click(ButtonCentre(Map(), 750));
      for (int i = 0; i < 3 && !Map()->IsKuniFocused(); ++i) Click(PointInKuni(k));
      if (!Map()->IsKuniFocused() || CurrentKuniId != k) continue;
      RefreshCommandMenus(c.phase);
      Map()->RebuildCommandMenu();
      Driver().Ticks(2);
      Click(CommandAt(c.command));
      Driver().Ticks(10);
      if (SlgCommandCode != c.command) continue;
      ASSERT_EQ(Map()->ListedCastle(), -1) << "the country's generals are listed";
      // A general the command takes (A) and, on another row, one of another castle it would take
      // beside him (B).
      int a = -1, b = -1;
      for (int i = 0; i < 6 && b < 0; ++i) {
        const int g = Map()->RowValue(i);
        if (g == 0xFFFF || GetBusyoDaimyo(static_cast<uint32_t>(g)) != clan ||
            CheckCommandAvailable(c.command, static_cast<uint16_t>(g), kNoSiro, clan, 0xFFFF) != 0)
          continue;
        for (int j = 0; j < 6 && b < 0; ++j) {
          const int h = Map()->RowValue(j);
          if (h == 0xFFFF || h == g || GetBusyoDaimyo(static_cast<uint32_t>(h)) != clan ||
              BusyoTable[h].siro == BusyoTable[g].siro ||
              CheckCommandAvailable(c.command, static_cast<uint16_t>(h), kNoSiro, clan, 0xFFFF) != 0)
            continue;
          a = g, b = h;
        }
      }
      if (b < 0) {
        LeaveCommand();
        continue;
      }
      tried = true;
      const std::vector<int32_t> before = ListedGenerals(Map());
      ASSERT_TRUE(Map()->Row(RowOf(b))->TestFlag(kWfEnabled)) << "B's row is offered while nobody is marked";
      Click(ButtonCentre(Map(), 500 + RowOf(a)));
      Driver().Ticks(6);
      ASSERT_EQ(Marked(), std::vector<int32_t>{a}) << Map()->MessageText();
      EXPECT_EQ(ListedGenerals(Map()), before) << "marking keeps every row";
      ASSERT_GE(RowOf(b), 0);
      EXPECT_FALSE(Map()->Row(RowOf(b))->TestFlag(kWfEnabled)) << "a general of another castle is drawn refused";
      EXPECT_EQ(Map()->RefusalOf(500 + RowOf(b)), CVMenuSLGMain::kOtherCastleGeneral);
      Click(ButtonCentre(Map(), 500 + RowOf(b)));
      Driver().Ticks(4);
      EXPECT_EQ(Map()->MessageText(), CVMenuSLGMain::kOtherCastleGeneral) << "his click says why";
      EXPECT_EQ(Marked(), std::vector<int32_t>{a}) << "and marks nobody";
      Click(ButtonCentre(Map(), 500 + RowOf(a)));
      Driver().Ticks(10);
      EXPECT_TRUE(Marked().empty()) << "A's mark is taken off";
      EXPECT_EQ(ListedGenerals(Map()), before) << "the rows are as they were before the mark";
      EXPECT_EQ(Map()->ListedCastle(), -1) << "the country's generals are still listed";
      ASSERT_GE(RowOf(b), 0);
      EXPECT_TRUE(Map()->Row(RowOf(b))->TestFlag(kWfEnabled)) << "B is offered again";
      LeaveCommand();
    }
    EXPECT_TRUE(tried) << "a country with two castles of the clan whose generals both take the command";
  }
  EXPECT_TRUE(boxes_.boxes.empty()) << (boxes_.boxes.empty() ? "" : boxes_.boxes.front().title);
}

// A move larger than the destination's places left: the castle's tooltip, where the player picks
// the destination, names the generals it holds against its six places, whatever its level; the
// refusal names the places left; and it stands on the line (after the 2 s a help text lasts) until
// the next click, the command's prompt coming after it.
TEST_F(SlgCommandTargets, AMoveIntoACastleShowsItsPlacesLeftAndTheRefusalStands) {
  const uint8_t clan = PlayerDaimyoId;
  ASSERT_TRUE(ToPhase(2));
  // Two castles of the clan in one shown country: the source with two generals who may move, the
  // destination filled to one free place.
  int source = -1, dest = -1;
  for (int k = 0; k < kKuniCount && dest < 0; ++k) {
    if (PointInKuni(k).x < 0) continue;
    const int s = CastleWithTwoGenerals(clan, k);
    if (s < 0 || Takers(s, kCmdMove).size() < 2) continue;
    for (int t = 0; t < kSiroCount && dest < 0; ++t)
      if (t != s && IsSiroInUse(t) && SiroTable[t].owner == clan && SiroTable[t].lord == clan &&
          GetSiroKuni(static_cast<uint32_t>(t)) == k && OnMap(t))
        source = s, dest = t;
  }
  ASSERT_GE(dest, 0) << "two castles of the clan in one shown country";
  const std::vector<int> movers = Takers(source, kCmdMove);
  for (int s = 0; s < kSiroCount && SiroBusyoRoom(static_cast<uint16_t>(dest)) > 1; ++s) {
    if (s == source || s == dest || !IsSiroInUse(s) || SiroTable[s].owner != clan) continue;
    ::CTenkaList_Busyo ids;
    ListSiroBusyo(static_cast<uint32_t>(s), clan, ids);
    for (int32_t g : ids)
      if (g != DaimyoTable[clan].head && SiroBusyoRoom(static_cast<uint16_t>(dest)) > 1 && CountSiroBusyo(s) > 1)
        MoveVassalToSiro(static_cast<uint32_t>(g), clan, static_cast<uint32_t>(dest));
  }
  ASSERT_EQ(SiroBusyoRoom(static_cast<uint16_t>(dest)), 1) << "the destination has one free place";
  ASSERT_TRUE(Begin(2, kCmdMove, source));
  ASSERT_TRUE(ClickRow(source, movers[0]));
  Driver().Ticks(4);
  ASSERT_TRUE(ClickRow(source, movers[1]));
  Driver().Ticks(4);
  ASSERT_EQ(Marked().size(), 2u) << Map()->MessageText();
  // The destination's tooltip.
  int icon = -1;
  for (int i = 0; i < CVMenuSLGMain::kCastleIcons; ++i)
    if (Map()->CastleIconValue(i) == dest) icon = i;
  ASSERT_GE(icon, 0);
  Hover(ButtonCentre(Map(), 300 + icon));
  auto tipLine = [&](int i) {
    auto* t = dynamic_cast<CVMenuText*>(Map()->CastleTooltip()->FindChild(kWidgetText, i));
    return std::string(t && t->Text() ? t->Text() : "");
  };
  ASSERT_TRUE(Map()->CastleTooltip()->IsShown());
  EXPECT_EQ(tipLine(2), "武将 5 / 6") << "the generals it holds against its places";
  Click(ButtonCentre(Map(), 300 + icon));
  Driver().Ticks(6);
  const std::string refusal = "武将でいっぱいです\n（この城に入れるのはあと1人です）";
  EXPECT_EQ(Map()->MessageText(), refusal) << "the refusal names the places left";
  EXPECT_TRUE(Scene()->IsNoDialog());
  Driver().SetPointer(60, 690);
  Driver().Ticks(150);
  EXPECT_EQ(Map()->MessageText(), refusal) << "it stands past a help text's two seconds";
  // The next click (a general taken off the group) ends it; the command's prompt comes back.
  ASSERT_TRUE(ClickRow(source, movers[1]));
  Driver().Ticks(10);
  EXPECT_EQ(Map()->MessageText(), "どの武将、または\nどの城にしますか？");
  LeaveCommand();
  EXPECT_TRUE(boxes_.boxes.empty()) << (boxes_.boxes.empty() ? "" : boxes_.boxes.front().title);
}

// A refused row clicked says why, and the line stands: not replaced by 「どの武将にしますか？」
// when a help text's two seconds are over, but until the next click or the reading wait.
TEST_F(SlgCommandPicks, ARefusalClickedStandsUntilTheNextClickOrTheReadingWait) {
  ASSERT_TRUE(StartNull());
  ASSERT_NO_FATAL_FAILURE(PlayToMap());
  const uint8_t clan = PlayerDaimyoId;
  const int siro = BusyoTable[DaimyoTable[clan].head].siro;
  DaimyoTable[clan].money = 3000;
  ASSERT_TRUE(ListCastle(siro));
  // The first row's general, bonded.
  const int head = Map()->RowValue(0);
  ASSERT_NE(head, 0xFFFF);
  BusyoTable[head].kizuna = 1;
  Click(CommandAt(kCmdReward));
  Driver().Ticks(10);
  ASSERT_EQ(SlgCommandCode, kCmdReward);
  if (RowOf(head) < 0) ClickCastleIcon(siro);
  ASSERT_GE(RowOf(head), 0);
  const std::string why = "絆の武将には使用できません";
  const struct {
    const char* name;
    bool click;
    int ticks;
  } cases[] = {{"the next click", true, 150}, {"the reading wait", false, 300}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (RowOf(head) < 0) ClickCastleIcon(siro);
    Click(ButtonCentre(Map(), 500 + RowOf(head)));
    Driver().Ticks(2);
    ASSERT_EQ(Map()->MessageText(), why);
    Driver().SetPointer(60, 690);  // off the rows
    Driver().Ticks(150);
    EXPECT_EQ(Map()->MessageText(), why) << "it stands past two seconds";
    if (c.click) Click({60, 690});
    Driver().Ticks(c.ticks);
    EXPECT_EQ(Map()->MessageText(), "どの武将にしますか？") << "the prompt comes back after it";
  }
  LeaveCommand();
}

// The number dialogs of recruiting and buying guns show what their 決定 costs: no CP (the
// purchase's CP were paid when it began: the country's first recruitment, the season's lot of
// guns) and the money for the count chosen, following the bar; 決定 charges exactly that.
TEST_F(SlgCommandPicks, TheCountDialogsShowWhatTheirConfirmCosts) {
  ASSERT_TRUE(StartNull());
  ScopedServices<WorldServices> scopedWorld([&](WorldServices& sv) { sv.battle = &BattleRulesPort(); });
  ScopedServices<BattleServices> scopedBattle([&](BattleServices& sv) { sv.config = &ReadWorldBattleConfig; });
  ASSERT_NO_FATAL_FAILURE(PlayToMap());
  const uint8_t clan = PlayerDaimyoId;
  int kuni = -1, siro = -1;
  for (int k = 0; k < kKuniCount && kuni < 0; ++k)
    if (KuniTable[k].holder == clan && PointInKuni(k).x >= 0 && (siro = CastleWithTwoGenerals(clan, k)) >= 0) kuni = k;
  ASSERT_GE(kuni, 0);
  const struct {
    const char* name;
    int command, dialog;
    std::function<void()> bought;  // the purchase made before
    std::function<int()> each;     // money per unit
  } cases[] = {
      {"recruit", kCmdRecruit, slgdlg::kNumber, [&] { KuniTable[kuni].applicants = 20; }, [] { return 1; }},
      {"guns", kCmdGuns, slgdlg::kGuns,
       [&] {
         DaimyoTable[clan].gunsLeft = 10;
         ::CTenkaList_Busyo ids;
         ListSiroBusyo(static_cast<uint32_t>(siro), clan, ids);
         for (int32_t g : ids) {
           BusyoTable[g].soldiers = std::max<uint8_t>(BusyoTable[g].soldiers, 20);
           BusyoTable[g].guns = 0;
         }
       },
       [] { return GetGunPrice(CurrentKuniId); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DaimyoTable[clan].cp = 20;
    DaimyoTable[clan].money = 3000;
    c.bought();
    ::CTenkaList_Busyo ids;
    ListSiroBusyo(static_cast<uint32_t>(siro), clan, ids);
    for (int32_t g : ids) BusyoTable[g].cmdFlags &= static_cast<uint8_t>(~1u);
    int g = -1;
    for (int t : Takers(siro, c.command))
      if (g < 0 && BusyoTable[t].soldiers <= 40) g = t;  // room for more than one
    ASSERT_GE(g, 0);
    ASSERT_TRUE(ListCastle(siro));
    RefreshCommandMenus(1);
    Map()->RebuildCommandMenu();
    Driver().Ticks(2);
    Click(CommandAt(c.command));
    Driver().Ticks(10);
    ASSERT_EQ(SlgCommandCode, c.command) << Map()->MessageText();
    ASSERT_TRUE(ClickRow(siro, g));
    auto* d = dynamic_cast<CVMenuSLG_simple*>(AwaitDialog(c.dialog, 400));
    ASSERT_NE(d, nullptr) << Map()->MessageText();
    const int each = c.each(), offered = Scene()->GetDialogResult(slgdlg::bar::kValue);
    ASSERT_GT(offered, 1);
    EXPECT_EQ(d->Number(0)->shownValue, 0) << "決定 charges no CP";
    EXPECT_EQ(d->Number(1)->shownValue, each * offered) << "the money for the count offered";
    Click(ButtonCentre(d, 1200));  // one fewer
    Driver().Ticks(4);
    const int chosen = Scene()->GetDialogResult(slgdlg::bar::kValue);
    ASSERT_EQ(chosen, offered - 1);
    EXPECT_EQ(d->Number(1)->shownValue, each * chosen) << "the money follows the bar";
    const int cp = DaimyoTable[clan].cp, money = DaimyoTable[clan].money;
    Click(ButtonCentre(d, 1000));
    Driver().Ticks(10);
    EXPECT_EQ(DaimyoTable[clan].cp, cp) << "no CP charged";
    EXPECT_EQ(DaimyoTable[clan].money, money - each * chosen) << "the money shown charged";
    Driver().Ticks(300);
    LeaveCommand();
  }
  EXPECT_TRUE(boxes_.boxes.empty()) << (boxes_.boxes.empty() ? "" : boxes_.boxes.front().title);
}

// The general list of the information menu (武将情報, here in the military phase) draws its
// buttons that do nothing now grey, and a click on one says why in its title line, until a general
// is picked: 解雇 (only reserve generals are dismissed, from 控え武将's list), 詳細 and 所在地 (no
// general picked yet). 解雇 said nothing.
TEST_F(SlgCommandPicks, TheGeneralListsGreyButtonsSayWhyWhenClicked) {
  ASSERT_TRUE(StartNull());
  ASSERT_NO_FATAL_FAILURE(PlayToMap());
  ASSERT_EQ(TurnSubPhase, 1) << "military phase";
  Click(CommandAt(kCmdInfo));
  Driver().Ticks(6);
  const Pt info = CommandAt(kCmdBusyoInfo);
  ASSERT_GE(info.x, 0) << "the information menu shows 武将情報";
  Click(info);
  auto* table = dynamic_cast<CVMenuSLG_infoall*>(AwaitDialog(slgdlg::kGeneralTable));
  ASSERT_NE(table, nullptr);
  Driver().Ticks(30);
  auto title = [&] {
    return std::string(table->TitleText() && table->TitleText()->Text() ? table->TitleText()->Text() : "");
  };
  const std::string heading = title();
  ASSERT_EQ(heading, "武将一覧");
  const struct {
    int32_t id;
    const char* why;
  } cases[] = {
      {2502, "控え武将の解雇は「控え武将」で行います"}, {2501, "武将を選んでください"}, {2500, "武将を選んでください"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    CVMenuBtn* b = table->FindButtonById(c.id);
    ASSERT_NE(b, nullptr);
    ASSERT_TRUE(b->IsShown());
    EXPECT_FALSE(b->TestFlag(kWfEnabled)) << "drawn grey";
    Click(ButtonCentre(table, c.id));
    Driver().Ticks(2);
    EXPECT_EQ(title(), c.why) << "the click says why";
  }
  Click(ButtonCentre(table, 3000));
  Driver().Ticks(2);
  EXPECT_EQ(title(), heading) << "a general picked: the title again";
  EXPECT_TRUE(table->FindButtonById(2501)->TestFlag(kWfEnabled));
  Click(ButtonCentre(table, 1001));
  ASSERT_TRUE(Driver().TicksUntil(60, [&] { return Scene()->IsNoDialog(); }));
  EXPECT_TRUE(boxes_.boxes.empty()) << (boxes_.boxes.empty() ? "" : boxes_.boxes.front().title);
}

}  // namespace
