// The strategy phase and the diplomacy commands end to end through the scripted scene, and their
// rules as tables.
#include <gtest/gtest.h>

#include "command_fixture.h"
#include "world/commands/strategy_rules.h"
#include "screens/strategy/slg_dialog_selectors.h"
#include "tests/support/or_none.h"
#include "world/world_queries.h"

namespace {

// Calls the rule functions directly, without entering a phase.
class StrategyRulesTest : public CommandTest {};

TEST_F(StrategyRulesTest, AttackCostFollowsThePlayersKoku) {
  struct Case {
    int koku, soldiers, cost;
  } cases[] = {{2999, 40, 50}, {999, 40, 20}, {999, 41, 21}, {1000, 40, 40}, {5000, 40, 80}, {9000, 40, 80}};
  // The expected costs agree with soldiers × tier / 8, rounded up, for the tiers checked below. At
  // 999 koku the tier is 4: 40 × 4 / 8 = 20, and 41 soldiers give 20.5, expected as 21. The costs
  // at 5000 and 9000 koku are equal.
  for (const Case& c : cases) {
    DaimyoTable[player].revenue = static_cast<uint16_t>(c.koku);
    BusyoTable[pGen].soldiers = static_cast<uint8_t>(c.soldiers);
    EXPECT_EQ(InvadeCostPerBusyo(static_cast<uint16_t>(pGen)), c.cost) << c.koku;
  }
  // The tier boundaries: 999 koku gives 4, 1999 gives 8, and 2000 gives 10.
  DaimyoTable[player].revenue = 999;
  EXPECT_EQ(DaimyoTier(player), 4);
  DaimyoTable[player].revenue = 1999;
  EXPECT_EQ(DaimyoTier(player), 8);
  DaimyoTable[player].revenue = 2000;
  EXPECT_EQ(DaimyoTier(player), 10);
}

// A draw of 9 takes 24 % off, truncated: 10 × 0.76 = 7.6 gives 7. 60 would give 45.6, which is
// capped at 40.
TEST_F(StrategyRulesTest, PlotLevelStaysWithinOneAndForty) {
  ScopedGameRandOverride draws{[] { return 9; }};  // 15 + 9 per cent off
  EXPECT_EQ(PlotNewLevel(10, 0), 7);               // 10 - 2.4
  EXPECT_EQ(PlotNewLevel(60, 0), 40);              // capped
  EXPECT_EQ(PlotNewLevel(1, 100), 0);              // the skill can bring it to 0: the castle falls
  EXPECT_EQ(PlotNewLevel(20, 50), 10);
}

TEST_F(StrategyRulesTest, AllianceSlotsKeepTheirCountersWhenOneEnds) {
  // The player takes three allies, filling the list.
  const int third = 5, fourth = 6;
  FormAlliance(player, enemy);
  FormAlliance(player, third);
  FormAlliance(player, fourth);
  EXPECT_TRUE(IsAllied(player, enemy) && IsAllied(enemy, player));
  EXPECT_EQ(SiroTable[2].allyMark, 1);  // the enemy's castle
  DaimyoTable[player].allyStanding[1] = 7;
  DaimyoTable[player].allyStanding[2] = 3;
  // With three allies the list is full, so a fourth alliance writes nothing on either side.
  FormAlliance(player, 7);  // the list is full: nothing written on either side
  EXPECT_FALSE(IsAllied(7, player));
  // Ending the first alliance shifts the later allies down one slot, each keeping its own counter
  // (7 and 3). The emptied last slot gets kNoDaimyo and 0, and the enemy's castle loses its ally
  // mark.
  BreakAlliance(enemy);
  EXPECT_FALSE(IsAllied(player, enemy));
  EXPECT_FALSE(IsAllied(enemy, player));
  EXPECT_EQ(SiroTable[2].allyMark, 0);
  EXPECT_EQ(DaimyoTable[player].allies[0], third);
  EXPECT_EQ(DaimyoTable[player].allyStanding[0], 7);
  EXPECT_EQ(DaimyoTable[player].allies[1], fourth);
  EXPECT_EQ(DaimyoTable[player].allyStanding[1], 3);
  EXPECT_EQ(DaimyoTable[player].allies[2], kNoDaimyo);
  EXPECT_EQ(DaimyoTable[player].allyStanding[2], 0);
}

TEST_F(StrategyRulesTest, AllianceIsNeverWonWithoutAnEdge) {
  // Equal koku and prestige and an envoy with stat 0 fail for every draw tried, from 0 up to
  // 32767.
  DaimyoTable[player].revenue = DaimyoTable[enemy].revenue = 1000;
  DaimyoTable[player].prestige = DaimyoTable[enemy].prestige = 5;
  BusyoTable[pGen].cur.stat[1] = 0;
  for (int draw : {0, 1, 50, 99, 32767}) {
    ScopedGameRandOverride draws{[draw] { return draw; }};
    EXPECT_FALSE(DiplomacySucceeds(enemy, static_cast<uint16_t>(pGen))) << draw;
  }
  // A barring entry fails even a strong envoy.
  BusyoTable[pGen].cur.stat[1] = 99;
  DaimyoTable[player].prestige = 20;
  {
    ScopedGameRandOverride draws{[] { return 0; }};
    EXPECT_TRUE(DiplomacySucceeds(enemy, static_cast<uint16_t>(pGen)));
    // Writing the player into the enemy's clanSet[4] turns the draw that just succeeded into a
    // failure.
    DaimyoTable[enemy].clanSet[4] = static_cast<uint8_t>(player);
    EXPECT_FALSE(DiplomacySucceeds(enemy, static_cast<uint16_t>(pGen)));
  }
}

TEST_F(StrategyRulesTest, PoachingScoreTable) {
  // A = the envoy's second stat / 5 + the player's prestige; B = the target's loyalty + his clan's
  // prestige.
  BusyoTable[pGen].cur.stat[1] = 50;  // second stat / 5 = 10
  DaimyoTable[player].prestige = 6;   // A = 16
  DaimyoTable[enemy].prestige = 4;
  BusyoTable[eGen].loyalty = 4;  // B = 8
  struct Case {
    int pKoku, eKoku;
    double score;
  } cases[] = {{1000, 1000, 2.5}, {5000, 1000, 4.0}, {1000, 0, 4.0}, {400, 1000, 2.2}};
  // Only the koku of the two clans changes between cases, with A = 16 and B = 8 fixed. Equal koku
  // scores 2.5, while a rich player and a clan with 0 koku both score 4.0.
  for (const Case& c : cases) {
    DaimyoTable[player].revenue = static_cast<uint16_t>(c.pKoku);
    DaimyoTable[enemy].revenue = static_cast<uint16_t>(c.eKoku);
    EXPECT_DOUBLE_EQ(PoachScore(enemy, static_cast<uint16_t>(eGen), static_cast<uint16_t>(pGen)), c.score) << c.pKoku;
  }
  // An independent: loyalty 5 and prestige 5 (B = 10), ratio 1.
  EXPECT_DOUBLE_EQ(PoachScore(kNoDaimyo, static_cast<uint16_t>(indep), static_cast<uint16_t>(pGen)), 2.0);
  // Loyalty 0 with a clan of no prestige divides by 1.
  BusyoTable[eGen].loyalty = 0;
  // Loyalty 0 and prestige 0 would make B zero, so 1 is used as the divisor and the score comes to
  // 16.5.
  DaimyoTable[enemy].prestige = 0;
  DaimyoTable[enemy].revenue = 1000;
  DaimyoTable[player].revenue = 1000;
  EXPECT_DOUBLE_EQ(PoachScore(enemy, static_cast<uint16_t>(eGen), static_cast<uint16_t>(pGen)), 16.5);
  // Scripted die: score 2.5 wins with 1 and 2, loses with 3.
  BusyoTable[eGen].loyalty = 4;
  // With B back to 8 the score is 2.5 again. The die is the draw plus one, so draws 0 and 1 win
  // and draw 2 loses.
  DaimyoTable[enemy].prestige = 4;
  for (auto [die, won] : {std::pair{0, true}, {1, true}, {2, false}}) {
    ScopedGameRandOverride draws{[die] { return die; }};
    EXPECT_EQ(PoachSucceeds(enemy, static_cast<uint16_t>(eGen), static_cast<uint16_t>(pGen)), won) << die;
  }
  // The gauge stays at its start value when the last two arguments are equal: 77 with 5 and 5
  // gives 77.
  EXPECT_EQ(PoachGauge(100, 10, 5), 50);
  EXPECT_EQ(PoachGauge(100, 5, 10), 150);
  EXPECT_EQ(PoachGauge(77, 5, 5), 77);
}

TEST_F(StrategyRulesTest, SecretContactScoreNeverDividesByZero) {
  // Loyalty, prestige and koku on the target's side are all 0, yet the score is a finite 2020. The
  // independent scores 3.
  BusyoTable[pGen].cur.stat[1] = 50;
  DaimyoTable[player].prestige = 10;
  DaimyoTable[enemy].prestige = 0;
  BusyoTable[eGen].loyalty = 0;
  DaimyoTable[enemy].revenue = 0;
  DaimyoTable[player].revenue = 1000;
  EXPECT_EQ(SecretContactScore(static_cast<uint16_t>(pGen), static_cast<uint16_t>(eGen)), 20 + 2000);
  EXPECT_EQ(SecretContactScore(static_cast<uint16_t>(pGen), static_cast<uint16_t>(indep)), 3);
}

// ---- End to end ----

class StrategyPhaseTest : public CommandTest {
 protected:
  void SetUp() override {
    CommandTest::SetUp();
    // Revenue 999 puts the player at tier 4, so a 40-soldier general costs 20 to send.
    DaimyoTable[player].revenue = 999;
    EnterPhase(3);
  }
  // Every draw is 0 for the fixture's lifetime.
  ScopedGameRandOverride zeros{[] { return 0; }};
};

TEST_F(StrategyPhaseTest, AttackOrderChargesTheShownCostOnce) {
  BusyoTable[pGen].soldiers = 40;
  // The general is marked first and the target castle second; the march dialog then opens.
  Choose(kCmdInvade);
  Mark({pGen});
  cs.selectedCastle = 2;
  for (int i = 0; i < 6; ++i) Frame();
  ASSERT_EQ(cs.openDialog, slgdlg::kMarch);
  // The cost the dialog shows, 20, is exactly what confirming charges, and it is charged once.
  EXPECT_EQ(cs.given[slgdlg::march::kSecondNumber], 20);
  EXPECT_TRUE(cs.SaidSomething("これでよろしいですか？"));
  Answer(kResultConfirm, 10);
  EXPECT_EQ(DaimyoTable[player].money, 1000 - 20);
  // Confirming sets marchFlag and the destination siro2, so the march is counted toward castle 2.
  EXPECT_EQ(BusyoTable[pGen].marchFlag, 1);
  EXPECT_EQ(BusyoTable[pGen].siro2, 2);
  EXPECT_EQ(CountBusyoMarchingTo(2), 1);
  EXPECT_EQ(cs.openDialog, -1);
  // Back out and end the phase; the war phase takes the march.
  Answer(kResultBack);
  // The march itself is left to the next phase.
  Choose(kCmdEndPhase);
  EXPECT_TRUE(LeavesPhase(3));
}

TEST_F(StrategyPhaseTest, AttackingAnAllyEndsTheAllianceAndCostsPrestigeAndLoyalty) {
  // The player is allied with the castle's owner, so the attack first asks whether to end the
  // alliance.
  FormAlliance(player, enemy);
  DaimyoTable[player].prestige = 2;
  BusyoTable[pGen].soldiers = 10;
  Choose(kCmdInvade);
  Mark({pGen});
  cs.selectedCastle = 2;
  for (int i = 0; i < 6; ++i) Frame();
  EXPECT_TRUE(cs.SaidSomething("同盟が破棄されますがよろしいですか？"));
  Answer(kResultConfirm, 10);
  EXPECT_FALSE(IsAllied(player, enemy));
  // Prestige 2 drops to 0, and the head's loyalty drops by one on draw 0.
  EXPECT_EQ(DaimyoTable[player].prestige, 0);
  EXPECT_EQ(BusyoTable[pHead].loyalty, 9);  // draw 0: 1 lost
}

TEST_F(StrategyPhaseTest, DeclarationEndsTheGameAtTheNextTurn) {
  // Allowed once the player has put the question off (stage 1).
  UnificationStage = 1;
  // Both the stage and the declared flag are set, and the menu is refreshed, so the declaration
  // command is enabled.
  UnificationDeclared = 1;
  RefreshCommandMenus(3);
  Choose(kCmdDeclareUnification, 10);
  // The stage advances to 2; the ending comes at the next turn.
  EXPECT_EQ(UnificationStage, 2);
  EXPECT_TRUE(cs.SaidSomething("次ターンで天下統一を宣言します"));
  Choose(kCmdEndPhase);
  cs.endingRead = true;  // the ending dialog, once it opens, is read to its end
  // Each wait is bounded at 20000 frames. It ends when the title screen is requested or the game
  // mode leaves the strategy map.
  EXPECT_TRUE(RunUntil([&] { return cs.SaidSomething("天下統一の条件を満たしました！"); }, 20000));
  EXPECT_TRUE(RunUntil([&] { return adv.titleRequests > 0 || GameMode != game_mode::kSlg; }, 20000));
}

TEST_F(StrategyPhaseTest, PlotLowersTheCastleAndChargesItsCost) {
  SiroTable[2].level = 10;
  BusyoTable[pGen].soldiers = 10;
  BusyoTable[pGen].guns = 10;
  Choose(kCmdPlot);
  Mark({pGen});
  cs.selectedCastle = 2;
  for (int i = 0; i < 6; ++i) Frame();
  ASSERT_EQ(cs.openDialog, slgdlg::kPlot);
  Answer(kResultConfirm, 20);
  EXPECT_TRUE(
      cs.SaidSomething(std::string("計略に成功しました\n") + GetBusyoName(pGen) + "は兵100、鉄砲100を失いました"));
  // 15 % off level 10 truncates to 8.
  EXPECT_EQ(SiroTable[2].level, 8);  // 10 - 15 %
  // The plotter loses one hundred soldiers, and the gun count follows them down to 9.
  EXPECT_EQ(BusyoTable[pGen].soldiers, 9);
  EXPECT_EQ(BusyoTable[pGen].guns, 9);
  // The plot costs 3 CP and 50 money, and bit 1 of the castle's turnFlags marks it as plotted this
  // turn.
  EXPECT_EQ(DaimyoTable[player].cp, 17);
  EXPECT_EQ(DaimyoTable[player].money, 1000 - 50);
  EXPECT_EQ(SiroTable[2].turnFlags & 1, 1);
}

// The plot's result says what the plotter paid in men (one unit of a hundred, and the guns the
// smaller unit cannot carry), success or not.
TEST_F(StrategyPhaseTest, PlotResultSaysTheSoldiersThePlotterLost) {
  const struct {
    int soldiers, guns;
    bool succeeds;
    const char* outcome;
    const char* lost;
  } cases[] = {{14, 3, false, "計略に失敗しました", "は兵100を失いました"},
               {10, 10, false, "計略に失敗しました", "は兵100、鉄砲100を失いました"},
               {5, 0, true, "計略に成功しました", "は兵100を失いました"}};
  // With 14 soldiers and 3 guns the 3 guns still fit under 13, so only soldiers are lost. 10 and
  // 10 must also lose a gun. With 5 and 0 nothing but soldiers can be lost.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.soldiers);
    // 99 fails every draw of the plot; 0 passes the first.
    SetGameRandOverride([&c] { return c.succeeds ? 0 : 99; });
    // The override persists beyond one case, so each case sets its own. Castle, general and purse
    // are reset so every case starts the same.
    SiroTable[2].level = 10;
    SiroTable[2].turnFlags = 0;
    BusyoTable[pGen].soldiers = static_cast<uint8_t>(c.soldiers);
    BusyoTable[pGen].guns = static_cast<uint8_t>(c.guns);
    BusyoTable[pGen].cmdFlags = 0;
    DaimyoTable[player].cp = 20;
    DaimyoTable[player].money = 1000;
    cs.messages.clear();
    Choose(kCmdPlot);
    Mark({pGen});
    cs.selectedCastle = 2;
    for (int i = 0; i < 6; ++i) Frame();
    ASSERT_EQ(cs.openDialog, slgdlg::kPlot);
    Answer(kResultConfirm, 20);
    const std::string said = std::string(c.outcome) + "\n" + GetBusyoName(pGen) + c.lost;
    EXPECT_TRUE(cs.SaidSomething(said)) << said;
    EXPECT_EQ(BusyoTable[pGen].soldiers, c.soldiers - 1);
    // A right click leaves the command once the result is read.
    for (int i = 0; i < 3 && SlgCommandCode == kCmdPlot; ++i) Answer(kResultBack, 300);
    // Up to three right clicks are tried; the command must have been left by then.
    ASSERT_NE(SlgCommandCode, kCmdPlot);
  }
}

class PoliticsDiplomacyTest : public CommandTest {
 protected:
  // Runs the politics phase, phase 2.
  void SetUp() override {
    CommandTest::SetUp();
    EnterPhase(2);
  }
};

TEST_F(PoliticsDiplomacyTest, FailedAllianceCostsOneCpAndHalfTheMoney) {
  ScopedGameRandOverride zeros{[] { return 0; }};
  DaimyoTable[player].revenue = DaimyoTable[enemy].revenue = 1000;
  // An envoy with stat 0 between equal clans fails on every draw, as the rules test shows.
  BusyoTable[pGen].cur.stat[1] = 0;
  Choose(kCmdAlliance);
  Mark({pGen});
  cs.selectedKuni = kuniB;
  for (int i = 0; i < 6; ++i) Frame();
  ASSERT_EQ(cs.openDialog, slgdlg::kAlliance);
  EXPECT_EQ(cs.given[slgdlg::alliance::kClan], enemy);
  Answer(kResultConfirm, 10);
  // The refusal line names the clan that said no and what came back of the price.
  EXPECT_TRUE(cs.SaidSomething(std::string("同盟交渉に失敗しました\n") + GetDaimyoName(enemy, true) +
                               "は同盟を断りました\n費用40のうち20が戻りました"));
  // One CP is charged, and half of the 40 price comes back: 1000 − 20 = 980. Bit 1 of the enemy's
  // turnFlags is set.
  EXPECT_EQ(DaimyoTable[player].cp, 19);
  EXPECT_EQ(DaimyoTable[player].money, 980);
  EXPECT_EQ(DaimyoTable[enemy].turnFlags & 1, 1);
  EXPECT_FALSE(IsAllied(player, enemy));
}

TEST_F(PoliticsDiplomacyTest, AllianceIsRefusedWithoutMoneyOrWithOneself) {
  // With 39 money the command is greyed and refused, and nothing is spent.
  DaimyoTable[player].money = 39;
  RefreshCommandMenus(2);
  Choose(kCmdAlliance, 10);
  EXPECT_TRUE(cs.SaidSomething("残金が足りません")) << v4test::BackOrNone(cs.messages);
  EXPECT_EQ(DaimyoTable[player].money, 39);
  DaimyoTable[player].money = 1000;
  RefreshCommandMenus(2);
  Choose(kCmdAlliance);
  Mark({pGen});
  // Picking the player's own country opens no dialog and charges no CP.
  cs.selectedKuni = kuniA;  // the player's own country
  for (int i = 0; i < 6; ++i) Frame();
  EXPECT_EQ(cs.openDialog, -1);
  EXPECT_EQ(DaimyoTable[player].cp, 20);
}

TEST_F(PoliticsDiplomacyTest, PoachingWinsTheGeneralOver) {
  ScopedGameRandOverride zeros{[] { return 0; }};
  BusyoTable[eGen].soldiers = 40;
  BusyoTable[eGen].guns = 9;
  // The cut is (50 − 30) % of 40 soldiers = 8, leaving 32.
  BusyoTable[eGen].cur.stat[0] = 50;  // cut (50 - 30) % = 8
  BusyoTable[eGen].loyalty = 4;
  // The enemy's general stands in the player's country.
  BusyoTable[eGen].siro = 1;
  // Setting siro and the castle's list entry places the enemy general in castle 1, where the
  // command looks for targets.
  SiroTable[1].list1[1] = {static_cast<uint8_t>(enemy), 1};
  RefreshCommandMenus(2);
  Choose(kCmdPoach);
  Mark({pGen});
  ASSERT_EQ(cs.openDialog, slgdlg::kPoach);
  // The count and the chosen general fill the dialog, and the gauge is marked finished so the
  // confirmation goes through.
  cs.dialogSlots[slgdlg::poach::kCount] = {1};
  cs.dialogSlots[slgdlg::poach::kChosen] = {eGen};
  cs.dialogSlots[slgdlg::poach::kGaugeDone] = {1};
  Answer(kResultConfirm, 12);
  EXPECT_TRUE(cs.SaidSomething("武将の引抜きに成功しました"));
  EXPECT_EQ(GetBusyoDaimyo(static_cast<uint32_t>(eGen)), player);
  EXPECT_EQ(BusyoTable[eGen].soldiers, 32);
  EXPECT_EQ(BusyoTable[eGen].guns, 4);
  // The won general moves to the player's clan with 32 soldiers, 4 guns and loyalty 5. The player
  // pays 3 CP and 50 money.
  EXPECT_EQ(BusyoTable[eGen].loyalty, 5);
  EXPECT_EQ(DaimyoTable[player].cp, 17);
  EXPECT_EQ(DaimyoTable[player].money, 950);
}

}  // namespace

namespace {

class SecretContactTest : public CommandTest {
 protected:
  void SetUp() override {
    CommandTest::SetUp();
    DaimyoTable[player].revenue = 1000;
    DaimyoTable[enemy].revenue = 1000;
    DaimyoTable[player].prestige = 10;
    DaimyoTable[enemy].prestige = 0;
    BusyoTable[pGen].cur.stat[1] = 50;
    // The target's clan has prestige 0, so B is the loyalty, 4.
    BusyoTable[eGen].loyalty = 4;  // score (10 + 10) / 4 + 2 = 7: every die wins
    EnterPhase(3);
  }
  ScopedGameRandOverride zeros{[] { return 0; }};
};

TEST_F(SecretContactTest, ContactWinsTheTargetUntilTheNextStrategyPhase) {
  Choose(kCmdSecretContact);
  Mark({pGen});
  // A clan head as the target opens no dialog.
  cs.marked = {pGen, eHead};  // a clan head refuses
  for (int i = 0; i < 6; ++i) Frame();
  EXPECT_EQ(cs.openDialog, -1);
  cs.marked = {pGen, eGen};
  for (int i = 0; i < 6; ++i) Frame();
  ASSERT_EQ(cs.openDialog, slgdlg::kSecretContact);
  // The dialog shows the numbers it opens with; a value 3 would lock it against its confirmation.
  EXPECT_TRUE(cs.given.empty());
  // Confirming the contact with eGen charges one CP and 20 money.
  Answer(kResultConfirm, 10);
  EXPECT_TRUE(cs.SaidSomething("良い感触を得ました"));
  // contactDaimyo records the player on the target. Bit 8 of the target's cmdFlags and bit 1 of
  // the envoy's are set.
  EXPECT_EQ(BusyoTable[eGen].contactDaimyo, player);
  EXPECT_EQ(BusyoTable[eGen].cmdFlags & 8, 8);
  EXPECT_EQ(BusyoTable[pGen].cmdFlags & 1, 1);
  EXPECT_EQ(DaimyoTable[player].cp, 19);
  EXPECT_EQ(DaimyoTable[player].money, 980);
}

TEST_F(SecretContactTest, StrategyCommandsRefuseWhatTheClanCannotPay) {
  struct Case {
    int command, cp, money;
    const char* said;  // the refusal names its reason
  } cases[] = {{kCmdSecretContact, 0, 1000, "ＣＰが足りません"},
               {kCmdSecretContact, 20, 19, "残金が足りません"},
               {kCmdPlot, 2, 1000, "ＣＰが足りません"},
               {kCmdPlot, 20, 49, "残金が足りません"}};
  // Each case sets CP and money and refreshes the menu before choosing. Contact is refused at 0 CP
  // or at 19 money, and the plot at 2 CP or at 49 money. Nothing is spent in either case.
  for (const Case& c : cases) {
    DaimyoTable[player].cp = static_cast<uint8_t>(c.cp);
    DaimyoTable[player].money = static_cast<uint16_t>(c.money);
    RefreshCommandMenus(3);
    cs.messages.clear();
    Choose(c.command, 10);
    EXPECT_TRUE(cs.SaidSomething(c.said))
        << c.command << " " << c.cp << " " << c.money << ": " << v4test::BackOrNone(cs.messages);
    EXPECT_EQ(DaimyoTable[player].cp, c.cp);
    EXPECT_EQ(DaimyoTable[player].money, c.money);
  }
}

TEST_F(SecretContactTest, AttackOrderTakesOnlyGeneralsTheMoneyAndCastleAllow) {
  BusyoTable[pGen].soldiers = 40;
  BusyoTable[pHead].soldiers = 40;
  Choose(kCmdInvade);
  // The per-general cost is read from the rule at the current revenue.
  const int each = InvadeCostPerBusyo(static_cast<uint16_t>(pGen));
  ASSERT_GT(each, 1);
  // With one money short of that cost, marking the general is refused and the mark list stays
  // empty.
  DaimyoTable[player].money = static_cast<uint16_t>(each - 1);
  Mark({pGen});
  EXPECT_TRUE(cs.marked.empty());  // refused: the money does not cover him
  DaimyoTable[player].money = 1000;
  // The head is marked too, but he stands in another castle, so only pGen stays marked.
  Mark({pGen, pHead});  // the head stands in another castle
  cs.selectedCastle = 2;
  for (int i = 0; i < 6; ++i) Frame();
  ASSERT_EQ(cs.openDialog, slgdlg::kMarch);
  // The dialog shows the cost of the one general who stays marked, and confirming charges exactly
  // that. The head is not sent.
  EXPECT_EQ(cs.given[slgdlg::march::kSecondNumber], each);
  EXPECT_EQ(cs.marked, std::vector<int32_t>{pGen});
  Answer(kResultConfirm, 10);
  EXPECT_EQ(DaimyoTable[player].money, 1000 - each);
  EXPECT_EQ(BusyoTable[pHead].marchFlag, 0);
}

}  // namespace
