// The military menu's commands and the information commands end to end through the scripted scene.
#include <gtest/gtest.h>

#include "command_fixture.h"
#include "screens/strategy/slg_dialog_selectors.h"
#include "tests/support/or_none.h"
#include "world/world_queries.h"

namespace {

// Fixture for phase 1: the current country kuniA has 40 in recruitBase, a full player share, land
// at its limit and mood 60, so each recruitment's effect on applicants, land and mood can be
// computed by hand.
class MilitaryTest : public CommandTest {
 protected:
  void SetUp() override {
    CommandTest::SetUp();
    KuniTable[kuniA].recruitBase = 40;
    KuniTable[kuniA].playerShare = 100;
    KuniTable[kuniA].land = 1000;
    KuniTable[kuniA].landLimit = 1000;
    KuniTable[kuniA].mood = 60;
    RecalcDaimyoTotals(0);
    // Revenue is written after RecalcDaimyoTotals(0), so it is 2000 when phase 1 begins.
    DaimyoTable[player].revenue = 2000;
    EnterPhase(1);
  }
  // Marks one general, requires the number dialog, puts the wanted count on the bar and confirms
  // over 10 frames. The slots are cleared afterwards so a later dialog cannot read this value. The
  // ASSERT_EQ only returns from this helper, not from the calling test.
  void Recruit(int general, int number) {
    Mark({general});
    ASSERT_EQ(cs.openDialog, slgdlg::kNumber);
    cs.dialogSlots[slgdlg::bar::kValue] = {number};
    Answer(kResultConfirm, 10);
    cs.dialogSlots.clear();
  }
  // Every game random draw returns 0 for the fixture's lifetime, so the draws in these tests are
  // deterministic.
  ScopedGameRandOverride zeros{[] { return 0; }};
};

// The recruitment's and the guns' lines count soldiers and guns in men, as the lists and the
// clan panel do (the records keep hundreds).
TEST_F(MilitaryTest, RecruitingTwiceInACountryAsksAndChargesCpOnce) {
  // Only the first recruitment in a country asks the scene question (scene 3); answering 1 accepts
  // it.
  Choose(kCmdRecruit);
  ASSERT_EQ(cs.dialogScenes, std::vector<int>{3});
  EXPECT_TRUE(cs.SaidSomething("この国で兵を募集しますか？"));
  cs.dialogSceneAnswers = {1};
  for (int i = 0; i < 6; ++i) Frame();
  // One CP is charged. Applicants take recruitBase, 40 in hundreds, which the message shows as
  // 4000 men.
  EXPECT_EQ(DaimyoTable[player].cp, 19);
  EXPECT_EQ(KuniTable[kuniA].applicants, 40);
  EXPECT_TRUE(cs.MessageContains("応募兵は(4000)"));
  const int before = BusyoTable[pGen].soldiers;
  // Taking 10 from 40 applicants leaves 30. Mood loses 60 × 10 × 3 / 1000 = 1.8, truncated to 1.
  // Land drops by 10, and money drops by one per hundred soldiers, 1000 to 990.
  Recruit(pGen, 10);
  EXPECT_EQ(BusyoTable[pGen].soldiers, before + 10);
  EXPECT_EQ(KuniTable[kuniA].applicants, 30);
  EXPECT_EQ(KuniTable[kuniA].mood, 59);  // 60 x 10 x 3 / 1000
  EXPECT_EQ(KuniTable[kuniA].land, 990);
  EXPECT_EQ(DaimyoTable[player].money, 990);
  // The second recruitment here asks nothing and costs no CP.
  EXPECT_TRUE(cs.MessageContains("残り応募兵は(3000)"));
  // Still one scene question in total: the second recruitment in this country was not asked.
  EXPECT_EQ(cs.dialogScenes.size(), 1u);
  // A general with 48 soldiers can take 2.
  BusyoTable[pHead].soldiers = 48;
  // The dialog opens pre-set to 2 (50 − 48), the room the general has left. The message gives the
  // cap as 5000 men.
  Mark({pHead});
  EXPECT_TRUE(cs.SaidSomething("武将たちは兵( 5000)を\n管理するので精一杯です"));
  ASSERT_EQ(cs.openDialog, slgdlg::kNumber);
  EXPECT_EQ(cs.given[slgdlg::bar::kValue], 2);
  cs.dialogSlots[slgdlg::bar::kValue] = {99};  // more than offered: kept to the offer
  Answer(kResultConfirm, 10);
  // The entry of 99 was held to the offered 2, which lands exactly on 50. CP stays 19 because only
  // the first recruitment charges it.
  EXPECT_EQ(BusyoTable[pHead].soldiers, 50);
  EXPECT_EQ(DaimyoTable[player].cp, 19);
  // Answer(2) leaves the command so the phase can end.
  Answer(2);
  Choose(kCmdEndPhase);
  EXPECT_TRUE(LeavesPhase(1));
}

// With 4 money the offer is capped at 4 hundreds, one money each. The test expects applicants to
// read 4 once the general is marked.
TEST_F(MilitaryTest, RecruitingWithLittleMoneyOffersWhatTheMoneyPays) {
  DaimyoTable[player].money = 4;
  Choose(kCmdRecruit);
  cs.dialogSceneAnswers = {1};
  for (int i = 0; i < 6; ++i) Frame();
  Mark({pGen});
  EXPECT_TRUE(cs.MessageContains("この予算で兵は(400)で最大"));
  EXPECT_EQ(KuniTable[kuniA].applicants, 4);
  // Confirming the pre-set offer spends the money down to exactly 0.
  Answer(kResultConfirm, 10);
  EXPECT_EQ(DaimyoTable[player].money, 0);
  EXPECT_EQ(BusyoTable[pGen].soldiers, 14);
}

TEST_F(MilitaryTest, GunsAreBoughtAtThePriceAndNeverPastTheSoldiers) {
  // The general has 10 soldiers and 7 guns, so at most 3 more guns fit.
  BusyoTable[pGen].soldiers = 10;
  BusyoTable[pGen].guns = 7;
  Choose(kCmdGuns);
  cs.dialogSceneAnswers = {1};
  for (int i = 0; i < 6; ++i) Frame();
  // Opening the purchase charges 5 CP, from 20 to 15. The clan's stock is 10 guns in hundreds,
  // shown as 1000.
  EXPECT_EQ(DaimyoTable[player].cp, 15);  // the gun rate
  EXPECT_EQ(DaimyoTable[player].gunsLeft, 10);
  EXPECT_TRUE(cs.MessageContains("入手鉄砲数は(1000)です"));
  Mark({pGen});
  EXPECT_TRUE(cs.SaidSomething("殆どの兵が鉄砲を持っています"));
  ASSERT_EQ(cs.openDialog, slgdlg::kGuns);
  // The dialog shows what its own confirm costs: the three guns on the bar at 10 each.
  EXPECT_EQ(cs.given[slgdlg::bar::kSecondNumber], 30);
  // The bar offers the 3 guns that fit under the soldier count, not the 10 in stock.
  EXPECT_EQ(cs.given[slgdlg::bar::kValue], 3);
  Answer(kResultConfirm, 10);
  // Guns now equal soldiers. Money falls by 3 × 10 = 30, and the stock falls by 3.
  EXPECT_EQ(BusyoTable[pGen].guns, 10);
  EXPECT_EQ(DaimyoTable[player].money, 970);
  EXPECT_EQ(DaimyoTable[player].gunsLeft, 7);
}

TEST_F(MilitaryTest, RewardRaisesLoyaltyUpToSixteenAndRefusesBondedGenerals) {
  // Setting kizuna makes the head's loyalty fixed. The reward command refuses him without opening
  // a dialog.
  BusyoTable[pHead].kizuna = 1;
  ASSERT_TRUE(IsBusyoLoyaltyFixed(pHead));
  BusyoTable[pGen].loyalty = 15;
  Choose(kCmdReward);
  Mark({pHead});
  EXPECT_TRUE(cs.SaidSomething("絆の武将には使用できません"));
  EXPECT_EQ(cs.openDialog, -1);
  Mark({pGen});
  ASSERT_EQ(cs.openDialog, slgdlg::kReward);
  cs.dialogSlots[slgdlg::bar::kValue] = {2};  // the large reward (the bar's chosen size)
  Answer(kResultConfirm, 10);
  // Loyalty 15 plus a rise of at least 3 is capped at 16.
  EXPECT_EQ(BusyoTable[pGen].loyalty, 16);
  // The large reward draws a rise of 3 or more; the message tells the one point the maximum left.
  EXPECT_TRUE(cs.SaidSomething(std::string(GetBusyoName(pGen)) + "の忠誠が( 1)上がりました"));
  // The large reward costs 15 money.
  EXPECT_EQ(DaimyoTable[player].money, 985);
  // Bit 1 of cmdFlags marks the rewarded general as having acted. The refused head keeps loyalty
  // 10.
  EXPECT_EQ(BusyoTable[pGen].cmdFlags & 1, 1);
  EXPECT_EQ(BusyoTable[pHead].loyalty, 10);
  Answer(2);
  // After Answer(2) the command code is back to 255, as after every command these tests leave.
  EXPECT_EQ(SlgCommandCode, 255);
}

TEST_F(MilitaryTest, TrainingChargesOneCpPerGeneralAndMarksTheClan) {
  Choose(kCmdTraining);
  ASSERT_EQ(cs.openDialog, slgdlg::kTraining);
  // Two members are put in the dialog, so 2 CP are charged, 20 to 18.
  cs.dialogSlots[slgdlg::training::kMemberCount] = {2};
  cs.dialogSlots[slgdlg::training::kFirstMember] = {pHead};
  cs.dialogSlots[slgdlg::training::kFirstMember + 1] = {pGen};
  cs.dialogSlots[slgdlg::training::kAnimationDone] = {1, 1, -1};  // each stage read on, then the dialog closes
  Answer(kResultConfirm, 20);
  EXPECT_EQ(DaimyoTable[player].cp, 18);
  // Bit 4 of turnFlags records training for this turn. With it set the menu greys the command, and
  // the refusal table below relies on that bit.
  EXPECT_TRUE(DaimyoTable[player].turnFlags & 4);
  EXPECT_TRUE(IsCommandGreyed(kCmdTraining));
  EXPECT_EQ(SlgCommandCode, 255);
}

TEST_F(MilitaryTest, ClanInformationIsFreeTheSecondTimeThisTurn) {
  Choose(kCmdClanInfo);
  ASSERT_EQ(cs.openDialog, slgdlg::kClanInfo);
  cs.dialogSlots[slgdlg::clan_info::kChosen] = {enemy};
  for (int i = 0; i < 6; ++i) Frame();
  // The first look at the enemy shows a price of 10 as the dialog's second number.
  EXPECT_EQ(cs.given[slgdlg::clan_info::kSecondNumber], 10);
  // The question's answer as the list took it from the dialog scene: yes.
  cs.dialogSlots.clear();
  // Slots are cleared before each stage so the chosen clan is not read again as the answer.
  cs.dialogSlots[slgdlg::clan_info::kAnswer] = {1};
  for (int i = 0; i < 4; ++i) Frame();
  cs.dialogSlots.clear();
  Answer(1, 4);  // seen; back to the list
  // The first view charged 10 money and one CP.
  EXPECT_EQ(DaimyoTable[player].money, 990);
  EXPECT_EQ(DaimyoTable[player].cp, 19);
  ASSERT_EQ(cs.openDialog, slgdlg::kClanInfo);
  cs.dialogSlots[slgdlg::clan_info::kChosen] = {enemy};
  for (int i = 0; i < 6; ++i) Frame();
  // The same clan seen again this turn shows a price of 0, and money and CP stay where the first
  // view left them.
  EXPECT_EQ(cs.given[slgdlg::clan_info::kSecondNumber], 0);
  cs.dialogSlots.clear();
  cs.dialogSlots[slgdlg::clan_info::kAnswer] = {1};
  for (int i = 0; i < 4; ++i) Frame();
  cs.dialogSlots.clear();
  Answer(1, 4);
  EXPECT_EQ(DaimyoTable[player].money, 990);
  EXPECT_EQ(DaimyoTable[player].cp, 19);
  Answer(kResultDialogBack);
  EXPECT_EQ(SlgCommandCode, 255);
}

TEST_F(MilitaryTest, UnpaidClanInformationIsRefusedInsteadOfWrapping) {
  // Neither 3 money nor 0 CP covers the view. The unsigned money and CP fields must stay as they
  // are instead of wrapping below zero.
  DaimyoTable[player].money = 3;
  DaimyoTable[player].cp = 0;
  Choose(kCmdClanInfo);
  cs.dialogSlots[slgdlg::clan_info::kChosen] = {enemy};
  for (int i = 0; i < 6; ++i) Frame();
  cs.dialogSlots.clear();
  cs.dialogSlots[slgdlg::clan_info::kAnswer] = {1};  // yes, were the question asked
  for (int i = 0; i < 4; ++i) Frame();
  cs.dialogSlots.clear();
  EXPECT_EQ(DaimyoTable[player].money, 3);
  EXPECT_EQ(DaimyoTable[player].cp, 0);
  // Bit 2 of the enemy's turnFlags, the record of having been viewed, is not set when the view is
  // refused.
  EXPECT_FALSE(DaimyoTable[enemy].turnFlags & 2);
  Answer(kResultDialogBack);
}

TEST_F(MilitaryTest, CountryInformationCostsOnlyWhereThePlayerHasNoCastle) {
  Choose(kCmdKuniInfo);
  // The player's own country opens no dialog. Clearing focus and running frames returns to the map
  // before the next pick.
  cs.selectedKuni = kuniA;  // his own country: free
  for (int i = 0; i < 6; ++i) Frame();
  EXPECT_EQ(cs.openDialog, -1);
  cs.focused = false;
  for (int i = 0; i < 6; ++i) Frame();
  cs.selectedKuni = kuniB;
  for (int i = 0; i < 6; ++i) Frame();
  // A country without the player's castle opens the levy dialog. Confirming charges 10 money and
  // one CP and sets bit 8 of that country's doneFlags.
  ASSERT_EQ(cs.openDialog, slgdlg::kLevy);
  Answer(kResultConfirm, 6);
  EXPECT_EQ(DaimyoTable[player].money, 990);
  EXPECT_EQ(DaimyoTable[player].cp, 19);
  EXPECT_TRUE(KuniTable[kuniB].doneFlags & 8);
  // Two Answer(2) calls back out of the command.
  Answer(2);
  Answer(2);
  EXPECT_EQ(SlgCommandCode, 255);
}

TEST_F(MilitaryTest, DismissingAGeneralFromTheListAskedYes) {
  Choose(kCmdBusyoInfo);
  ASSERT_EQ(cs.openDialog, slgdlg::kGeneralTable);
  // The -1 after the general ends the picking, and the scene answer 1 confirms the dismissal.
  cs.dialogSlots[slgdlg::general_table::kPickedWhilePicking] = {pGen, -1};
  cs.dialogSceneAnswers = {1};
  for (int i = 0; i < 8; ++i) Frame();
  EXPECT_NE(GetBusyoDaimyo(pGen), player);
  // The head is never dismissed.
  cs.dialogSlots[slgdlg::general_table::kPickedWhilePicking] = {pHead, -1};
  // The same pick and yes on the clan head leave him in the player's clan.
  cs.dialogSceneAnswers = {1};
  for (int i = 0; i < 8; ++i) Frame();
  EXPECT_EQ(GetBusyoDaimyo(pHead), player);
  Answer(kResultDialogBack);
  EXPECT_EQ(SlgCommandCode, 255);
  // ExpectClean runs once the command has been left.
  ExpectClean();
}

TEST_F(MilitaryTest, GreyCommandsRefuseAndChangeNothing) {
  // Each case pairs a command with a state change that greys it and a fragment of the refusal
  // text.
  struct Case {
    const char* name;
    int code;
    void (*tweak)(int player);
    const char* said;  // the refusal names its reason
  };
  const Case cases[] = {
      {"reward without money", kCmdReward, [](int p) { DaimyoTable[p].money = 4; }, "残金が足りません"},
      {"training done this turn", kCmdTraining, [](int p) { DaimyoTable[p].turnFlags |= 4; }, "実行済みです"},
      {"training without CP", kCmdTraining, [](int p) { DaimyoTable[p].cp = 0; }, "ＣＰが足りません"},
      {"guns all handed out", kCmdGuns, [](int p) { DaimyoTable[p].gunsLeft = 0; },
       "我が家で入手可能な鉄砲は\nないようです"},
      {"guns without CP for a purchase", kCmdGuns, [](int p) { DaimyoTable[p].cp = 4; }, "ＣＰが足りません"},
      {"recruiting where nobody applies", kCmdRecruit, [](int) { KuniTable[CurrentKuniId].recruitBase = 0; },
       "この国では応募兵が\nもういないようです"},
  };
  // The player's record and recruitBase are saved before each tweak and restored after it, so
  // every case starts from the fixture's state. recruitBase lives in the country table, so the
  // player-record copy does not cover it.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const DaimyoRecord saved = DaimyoTable[player];
    const uint8_t base = KuniTable[CurrentKuniId].recruitBase;
    c.tweak(player);
    // Money and CP are read after the tweak, so the check is that the refusal itself spends
    // nothing.
    const uint16_t money = DaimyoTable[player].money;
    const uint8_t cp = DaimyoTable[player].cp;
    // The menus are refreshed so the grey state reflects the tweak before the command is chosen.
    RefreshCommandMenus(1);
    cs.messages.clear();
    Choose(c.code, 12);
    EXPECT_TRUE(cs.SaidSomething(c.said)) << v4test::BackOrNone(cs.messages);
    EXPECT_EQ(DaimyoTable[player].money, money);
    EXPECT_EQ(DaimyoTable[player].cp, cp);
    EXPECT_EQ(SlgCommandCode, 255);
    DaimyoTable[player] = saved;
    KuniTable[CurrentKuniId].recruitBase = base;
  }
  // After all the refusals the phase still ends normally.
  Choose(kCmdEndPhase);
  EXPECT_TRUE(LeavesPhase(1));
}

}  // namespace
