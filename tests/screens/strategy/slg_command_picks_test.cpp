// The general a command acts on is the one picked last on the map's rows: a row clicked while the
// command shows a message after an earlier pick (the recruit's "兵(50)を管理するので精一杯です",
// the guns' "殆どの兵が鉄砲を持っています", the castle works' offer), or after an earlier pick was
// refused, is the general the dialog opens for and the command changes; the earlier one is left
// as he was. Clicked on the real map and its dialogs, on the built sample data.
#include "tests/screens/strategy/slg_commands_fixture.h"

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "battle/battle_services.h"
#include "screens/strategy/slg_dialog_selectors.h"
#include "tests/support/scoped_services.h"
#include "world/commands/command_costs.h"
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

}  // namespace
