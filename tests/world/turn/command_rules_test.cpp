// The world side of the player's commands, on the small world with scripted draws and no scene:
// what each command changes, its caps, and that it draws in the order a replayed game relies on.
#include <gtest/gtest.h>

#include <deque>

#include "tests/world/turn/turn_fixture.h"
#include "world/commands/command_costs.h"
#include "world/commands/command_rules.h"
#include "world/commands/strategy_rules.h"
#include "world/turn/command_check.h"

namespace {

class CommandRulesTest : public TurnTest {
 protected:
  void SetUp() override {
    TurnTest::SetUp();
    Fresh();
  }
  // The small world again, with a clan that can pay and two generals of known stat and loyalty.
  void Fresh() {
    // A third stat of 50 gives the x of 10 that the country work cases multiply, and a loyalty of
    // 10 is left alone by a kKeep decay draw.
    BuildSmallWorld();
    DaimyoTable[player].money = 1000;
    DaimyoTable[player].cp = 20;
    DaimyoTable[player].prestige = 0;
    for (int b : {pHead, pGen}) {
      BusyoTable[b].cur.stat[2] = 50;  // third stat: x = 10
      BusyoTable[b].loyalty = 10;
    }
  }
  // The draws in the order the rule takes them; a rule taking more than scripted fails the test.
  void Draws(std::deque<int> values) {
    draws_ = std::move(values);
    // The override serves draws_ from front to back. One draw too many fails the test and returns
    // 0, and ExpectAllDrawn catches a rule that takes too few, so both the number and the order of
    // draws are pinned.
    SetGameRandOverride([this] {
      if (draws_.empty()) {
        ADD_FAILURE() << "a draw more than scripted";
        return 0;
      }
      const int v = draws_.front();
      draws_.pop_front();
      return v;
    });
  }
  void ExpectAllDrawn() { EXPECT_TRUE(draws_.empty()) << draws_.size() << " scripted draws left"; }

  std::deque<int> draws_;
};

// Every country work draws the loyalty decay first; 50 leaves the loyalty alone.
constexpr int kKeep = 50;

TEST_F(CommandRulesTest, FloodControlRaisesLandWithinTheLimit) {
  struct Case {
    const char* name;
    int land, mood, prestige;
    std::deque<int> draws;  // decay, doubling, mood factor, prestige
    int gain, wantLand, wantMood, wantPrestige;
  };
  // The draw order is decay, doubling, mood factor, then prestige. In the first row x of 10 is
  // doubled and multiplied by 2 to give 40, so land goes from 500 to 540 and mood to 50 + 40 × 100
  // / 1000 = 54. At 990 the gain is cut to 10 to reach the limit of 1000, and at 1000 nothing
  // grows but CP and money are still taken.
  const Case cases[] = {
      // 2 x 10 x 2 = 40; mood + 40 x 100 / 1000
      {"doubled gain", 500, 50, 0, {kKeep, 1, 0, 99}, 40, 540, 54, 0},
      {"capped at the limit", 990, 50, 0, {kKeep, 1, 200, 0}, 10, 1000, 53, 1},
      // no gain, no mood, but the work is paid and prestige may still rise
      {"at the limit", 1000, 50, 0, {kKeep, 0, 200, 0}, 0, 1000, 50, 1},
      {"mood saturates at 100", 500, 98, 0, {kKeep, 0, 200, 99}, 20, 520, 100, 0},
      {"prestige 20 does not rise", 500, 50, 20, {kKeep, 0, 0, 0}, 20, 520, 52, 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    KuniRecord& k = KuniTable[kuniA];
    k.land = static_cast<uint16_t>(c.land);
    k.mood = static_cast<uint8_t>(c.mood);
    DaimyoTable[player].prestige = static_cast<uint8_t>(c.prestige);
    Draws(c.draws);
    // Besides the gain, the work must charge the flood control CP and cost and set bit 1 in the
    // general's cmdFlags and in the country's doneFlags; the country flag is what the availability
    // check reports as done this turn.
    const CountryWorkResult r = ApplyFloodControl(static_cast<uint16_t>(pGen), static_cast<uint8_t>(kuniA));
    ExpectAllDrawn();
    EXPECT_EQ(r.gain, c.gain);
    EXPECT_EQ(r.skill, 0);
    EXPECT_EQ(k.land, c.wantLand);
    EXPECT_EQ(k.mood, c.wantMood);
    EXPECT_EQ(DaimyoTable[player].prestige, c.wantPrestige);
    EXPECT_EQ(DaimyoTable[player].cp, 20 - kFloodControlCp);
    EXPECT_EQ(DaimyoTable[player].money, 1000 - kFloodControlCost);
    EXPECT_EQ(BusyoTable[pGen].loyalty, 10);
    EXPECT_TRUE(BusyoTable[pGen].cmdFlags & 1);
    EXPECT_TRUE(k.doneFlags & 1);
  }
}

TEST_F(CommandRulesTest, FreeMarketRaisesTownAndMood) {
  struct Case {
    const char* name;
    int town, mood;
    std::deque<int> draws;  // decay, doubling, mood rise
    int gain, wantTown, wantMood;
  };
  // The plain row gives 10 / 10 × (300 / 10) = 30. The mood rise is the draw mod 5 plus 1, so a
  // draw of 4 adds 5 and a draw of 0 adds 1. At 590 a doubled gain of 60 is cut to 10, and at a
  // mood of 97 a rise of 5 stops at 100.
  const Case cases[] = {
      // 10 / 10 x (300 / 10) = 30; mood + 4 % 5 + 1
      {"plain gain", 300, 50, {kKeep, 0, 4}, 30, 330, 55},
      {"capped at the limit", 590, 50, {kKeep, 1, 0}, 10, 600, 51},
      {"mood saturates at 100", 300, 97, {kKeep, 1, 49}, 60, 360, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    KuniRecord& k = KuniTable[kuniA];
    k.town = static_cast<uint16_t>(c.town);
    k.mood = static_cast<uint8_t>(c.mood);
    Draws(c.draws);
    const CountryWorkResult r = ApplyFreeMarket(static_cast<uint16_t>(pGen), static_cast<uint8_t>(kuniA));
    ExpectAllDrawn();
    EXPECT_EQ(r.gain, c.gain);
    EXPECT_EQ(k.town, c.wantTown);
    EXPECT_EQ(k.mood, c.wantMood);
    EXPECT_EQ(DaimyoTable[player].cp, 20 - kFreeMarketCp);
    // The price is a tenth of the town before the work, 30 for a town of 300, not a tenth of the
    // 330 that follows it.
    EXPECT_EQ(DaimyoTable[player].money, 1000 - c.town / 10);  // priced on the town before the work
    EXPECT_TRUE(k.doneFlags & 2);
  }
}

TEST_F(CommandRulesTest, LevyTakesMoneyAndShrinksTheCountry) {
  struct Case {
    const char* name;
    int land, town, mood, prestige;
    std::deque<int> draws;  // decay, amount, mood drop, prestige
    int amount, wantLand, wantTown, wantMood, wantPrestige;
  };
  // For the first row, 5 × 500 + 2 × 300 = 3100, times 0.25 is 775, and times 100 / 1000 is 77
  // after truncation. Land and town keep 90 percent (450 and 270), and mood falls by 10. A mood of
  // 10 stops at 1 instead of reaching 0, and an empty country yields nothing.
  const Case cases[] = {
      // (5 x 500 + 2 x 300) x 0.25 x 100 / 1000 = 77; land and town x 90 / 100; mood - 10
      {"plain levy", 500, 300, 50, 5, {kKeep, 0, 50, 0}, 77, 450, 270, 40, 4},
      {"mood never reaches 0", 500, 300, 10, 5, {kKeep, 100, 50, 29}, 155, 450, 270, 1, 5},
      {"empty country", 0, 0, 50, 0, {kKeep, 200, 50, 0}, 0, 0, 0, 40, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    KuniRecord& k = KuniTable[kuniA];
    k.land = static_cast<uint16_t>(c.land);
    k.town = static_cast<uint16_t>(c.town);
    k.mood = static_cast<uint8_t>(c.mood);
    DaimyoTable[player].prestige = static_cast<uint8_t>(c.prestige);
    Draws(c.draws);
    const LevyResult r = ApplyLevy(static_cast<uint16_t>(pGen), static_cast<uint8_t>(kuniA));
    ExpectAllDrawn();
    EXPECT_EQ(r.amount, c.amount);
    EXPECT_EQ(k.land, c.wantLand);
    EXPECT_EQ(k.town, c.wantTown);
    EXPECT_EQ(k.mood, c.wantMood);
    EXPECT_EQ(DaimyoTable[player].prestige, c.wantPrestige);
    // Money rises by exactly the levy's amount, and bit 4 of doneFlags marks the levy as done.
    EXPECT_EQ(DaimyoTable[player].money, 1000 + c.amount);
    EXPECT_EQ(DaimyoTable[player].cp, 20 - kLevyCp);
    EXPECT_TRUE(k.doneFlags & 4);
  }
}

// With a decay draw of 4, 4 + 1 is below 6, so loyalty falls from 10 to 9; kKeep at 50 stays far
// above that threshold.
TEST_F(CommandRulesTest, CountryWorkDecaysLoyaltyOnALowDraw) {
  Draws({4, 0, 0, 99});  // 4 + 1 < 6: one point of loyalty lost
  ApplyFloodControl(static_cast<uint16_t>(pGen), static_cast<uint8_t>(kuniA));
  ExpectAllDrawn();
  EXPECT_EQ(BusyoTable[pGen].loyalty, 9);
}

// The reward's refusal of a loyalty it cannot raise is one rule: the pick (CheckReward) and the
// check the map draws the general's row by name the same reason, for each loyalty; the bonded
// loyalty word (255) without a bond counts as full in both (the row was drawn available for it
// while the click refused it), and so does any loyalty from 16 up.
TEST_F(CommandRulesTest, RewardLoyaltyRefusalIsOneRuleForThePickAndTheRow) {
  const struct {
    const char* name;
    uint8_t loyalty, kizuna;
    RewardRefusal pick;
    const char* row;  // the check's reason text ("" offered)
  } cases[] = {
      {"loyalty 15", 15, 0, RewardRefusal::kNone, ""},
      {"loyalty 16", 16, 0, RewardRefusal::kLoyaltyFull, "この武将の忠誠は最大です"},
      {"the bonded word without a bond", kBondedLoyalty, 0, RewardRefusal::kLoyaltyFull, "この武将の忠誠は最大です"},
      {"no loyalty", 0, 0, RewardRefusal::kBond, "絆の武将には使用できません"},
      {"a bond", 16, 1, RewardRefusal::kBond, "絆の武将には使用できません"},
      {"a bond below the maximum", 8, 1, RewardRefusal::kBond, "絆の武将には使用できません"},
  };
  // Money is high so that the check can only refuse on loyalty or bond.
  DaimyoTable[player].money = 1000;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    BusyoTable[pGen].loyalty = c.loyalty;
    BusyoTable[pGen].kizuna = c.kizuna;
    EXPECT_EQ(CheckReward(static_cast<uint16_t>(pGen)), c.pick);
    // The check is made for the player's clan with 0xFFFF as the other general. Its refusal and
    // its text must agree with CheckReward for each loyalty and bond in the table.
    const int refused = CheckCommandAvailable(kCmdReward, static_cast<uint16_t>(pGen), kNoSiro, player, 0xFFFF);
    EXPECT_EQ(refused != 0, c.pick != RewardRefusal::kNone);
    EXPECT_EQ(refused ? GetCommandReasonText() : std::string(), c.row);
  }
}

TEST_F(CommandRulesTest, RewardRefusesAndPrices) {
  // Loyalty 16 counts as full and 0 as fixed; eGen is not the player's, so he is unavailable
  // whatever his loyalty.
  EXPECT_EQ(CheckReward(static_cast<uint16_t>(pGen)), RewardRefusal::kNone);
  BusyoTable[pGen].loyalty = 16;
  EXPECT_EQ(CheckReward(static_cast<uint16_t>(pGen)), RewardRefusal::kLoyaltyFull);
  BusyoTable[pGen].loyalty = 0;
  EXPECT_EQ(CheckReward(static_cast<uint16_t>(pGen)), RewardRefusal::kBond);
  BusyoTable[pGen].loyalty = 10;
  EXPECT_EQ(CheckReward(static_cast<uint16_t>(eGen)), RewardRefusal::kUnavailable);

  struct Case {
    const char* name;
    int money;
    bool wantLarge;
    RewardRefusal refusal;
    bool large;
    int cost;
  };
  // A large reward costs 15 and a small one 5. Asking for large with 14 falls back to small, the
  // exact amounts of 15 and 5 are accepted, and 4 refuses with kNoMoney while still reporting the
  // small price.
  const Case cases[] = {
      {"large reward", 1000, true, RewardRefusal::kNone, true, 15},
      {"large asked with 14: the small one", 14, true, RewardRefusal::kNone, false, 5},
      {"small reward at 15", 15, false, RewardRefusal::kNone, false, 5},
      {"large at exactly 15", 15, true, RewardRefusal::kNone, true, 15},
      {"small at exactly 5", 5, false, RewardRefusal::kNone, false, 5},
      {"not even the small one", 4, true, RewardRefusal::kNoMoney, false, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DaimyoTable[player].money = c.money;
    const RewardResult r = PriceReward(c.wantLarge);
    EXPECT_EQ(r.refusal, c.refusal);
    EXPECT_EQ(r.large, c.large);
    EXPECT_EQ(r.cost, c.cost);
  }
}

TEST_F(CommandRulesTest, RewardRaisesLoyaltyUpToTheMaximum) {
  struct Case {
    const char* name;
    bool large;
    int loyalty, draw, rise, wantLoyalty;
  };
  // The rise is a base plus the draw: large 3 + 4 = 7 and small 1 + 2 = 3. 14 + 7 would be 21, so
  // loyalty is capped at 16, though the returned rise stays 7.
  const Case cases[] = {
      {"large: 3 + 4", true, 5, 4, 7, 12},
      {"small: 1 + 2", false, 5, 2, 3, 8},
      {"capped at 16", true, 14, 4, 7, 16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DaimyoTable[player].money = 100;
    BusyoTable[pGen].loyalty = static_cast<uint8_t>(c.loyalty);
    BusyoTable[pGen].cmdFlags = 0;
    const RewardResult price = PriceReward(c.large);
    Draws({c.draw});
    EXPECT_EQ(ApplyReward(static_cast<uint16_t>(pGen), price), c.rise);
    ExpectAllDrawn();
    EXPECT_EQ(BusyoTable[pGen].loyalty, c.wantLoyalty);
    EXPECT_EQ(DaimyoTable[player].money, 100 - price.cost);
    EXPECT_TRUE(BusyoTable[pGen].cmdFlags & 1);
  }
}

TEST_F(CommandRulesTest, RecruitmentCountsApplicantsOnce) {
  KuniTable[kuniA].recruitBase = 80;
  KuniTable[kuniA].playerShare = 50;
  // Applicants are base × share / 100 = 80 × 50 / 100 = 40, and opening spends one CP; with no
  // skilled general in the country no speaker is named.
  EXPECT_EQ(OpenRecruitment(static_cast<uint8_t>(kuniA)), kNoBusyo);
  EXPECT_EQ(KuniTable[kuniA].applicants, 40);
  EXPECT_EQ(DaimyoTable[player].cp, 19);
  // A skill-26 general of the player's in the country draws more, and is named for his voice.
  BusyoTable[pGen].cur.skill[0] = 1;
  SkillTable[0].effects[6] = {26, 50};
  EXPECT_EQ(OpenRecruitment(static_cast<uint8_t>(kuniA)), pGen);
  EXPECT_EQ(KuniTable[kuniA].applicants, 60);
  EXPECT_EQ(DaimyoTable[player].cp, 18);
  // The skill effect is cleared so it cannot reach later tests through the shared SkillTable.
  SkillTable[0].effects[6] = {0, 0};
}

TEST_F(CommandRulesTest, RecruitMovesApplicantsIntoTheGeneralsRanks) {
  struct Case {
    const char* name;
    int land, mood, clanSoldiers, v;
    int wantLand, wantMood, wantClanSoldiers;
  };
  // Hiring v of 20 moves 20 applicants (30 down to 10) into pGen's ranks and costs 20 money, and
  // land falls by v from 500 to 480. Mood falls by 6 to 44 and never below 1, and land stops at 0.
  // The clan's soldiers are recounted from its generals, 10 + 10 + 20 = 40 (20 with no hire),
  // replacing the 100 set before.
  const Case cases[] = {
      // mood drop 50 x 20 x 3 / 500 = 6
      // the clan's soldiers are counted again: its two generals' 10 each and the hired ones
      {"plain", 500, 50, 100, 20, 480, 44, 40},
      {"mood never below 1", 30, 2, 100, 20, 10, 1, 40},
      {"land never below 0", 10, 50, 100, 20, 0, 1, 40},
      {"none hired", 500, 50, 100, 0, 500, 50, 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    KuniRecord& k = KuniTable[kuniA];
    k.land = static_cast<uint16_t>(c.land);
    k.mood = static_cast<uint8_t>(c.mood);
    k.applicants = 30;
    DaimyoTable[player].soldiers = static_cast<uint16_t>(c.clanSoldiers);
    const int before = BusyoTable[pGen].soldiers;
    ApplyRecruit(static_cast<uint16_t>(pGen), static_cast<uint8_t>(kuniA), c.v);
    EXPECT_EQ(BusyoTable[pGen].soldiers, before + c.v);
    EXPECT_EQ(k.applicants, 30 - c.v);
    EXPECT_EQ(DaimyoTable[player].money, 1000 - c.v);
    EXPECT_EQ(k.land, c.wantLand);
    EXPECT_EQ(k.mood, c.wantMood);
    EXPECT_EQ(DaimyoTable[player].soldiers, c.wantClanSoldiers);
  }
}

TEST_F(CommandRulesTest, GunsGoAsFarAsTheMoney) {
  DaimyoTable[player].gunRate = 5;
  DaimyoTable[player].gunsPerPurchase = 255;
  // At gun rate 5 a purchase spends 5 CP, taking 20 to 15, and gunsLeft drops from 255 to 254.
  BuyGunLot();
  EXPECT_EQ(DaimyoTable[player].cp, 15);
  EXPECT_EQ(DaimyoTable[player].gunsLeft, 254);  // 255 would read as "not bought this turn"

  struct Case {
    const char* name;
    int money, wanted, price;
    int given;
  };
  // Guns are handed out as far as the money goes: 35 at a price of 10 buys 3 and leaves 5, and 9
  // buys none. The general's guns and the clan's gunsLeft move by the number given.
  const Case cases[] = {
      {"all paid", 1000, 5, 10, 5},
      {"money for 3", 35, 5, 10, 3},
      {"no money", 9, 5, 10, 0},
      {"none wanted", 1000, 0, 10, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    DaimyoTable[player].money = c.money;
    DaimyoTable[player].gunsLeft = 10;
    BusyoTable[pGen].guns = 0;
    EXPECT_EQ(ApplyGuns(static_cast<uint16_t>(pGen), c.wanted, c.price), c.given);
    EXPECT_EQ(BusyoTable[pGen].guns, c.given);
    EXPECT_EQ(DaimyoTable[player].money, c.money - c.given * c.price);
    EXPECT_EQ(DaimyoTable[player].gunsLeft, 10 - c.given);
  }
}

TEST_F(CommandRulesTest, CastleWorksRaiseTheLevelUpToTheMaximum) {
  struct Case {
    const char* name;
    int level, levels, wantLevel;
  };
  const Case cases[] = {
      {"three levels", 2, 3, 5},
      {"stops at the castle's maximum", 9, 3, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    SiroRecord& castle = SiroTable[1];
    castle.level = static_cast<uint8_t>(c.level);
    castle.maxLevel = 10;
    // The cost is read before the works because the works spend the money; one decay draw is
    // taken.
    const int cost = SiroWorkCost(static_cast<uint16_t>(pGen), c.levels);
    ASSERT_TRUE(CanDoCastleWorks(static_cast<uint16_t>(pGen), c.levels));
    Draws({kKeep});
    ApplyCastleWorks(static_cast<uint16_t>(pGen), 1, c.levels);
    ExpectAllDrawn();
    EXPECT_EQ(castle.level, c.wantLevel);
    EXPECT_TRUE(castle.turnFlags & 1);
    EXPECT_EQ(DaimyoTable[player].money, 1000 - cost);
    EXPECT_EQ(DaimyoTable[player].cp, 20 - kCastleWorksCp);
  }
}

TEST_F(CommandRulesTest, CastleWorksNeedALevelMoneyAndCp) {
  const auto g = static_cast<uint16_t>(pGen);
  // Zero levels are refused. Money equal to the cost passes and one less fails, and zero CP fails
  // even with money to spare.
  EXPECT_FALSE(CanDoCastleWorks(g, 0));
  DaimyoTable[player].money = SiroWorkCost(g, 2);
  EXPECT_TRUE(CanDoCastleWorks(g, 2));
  DaimyoTable[player].money -= 1;
  EXPECT_FALSE(CanDoCastleWorks(g, 2));
  DaimyoTable[player].money = 1000;
  DaimyoTable[player].cp = 0;
  EXPECT_FALSE(CanDoCastleWorks(g, 2));
}

TEST_F(CommandRulesTest, MovePaysPerGeneralAndSkipsThoseWhoLeft) {
  DaimyoTable[player].rank = 2;  // 3 a general
  struct Case {
    const char* name;
    int money;
    std::vector<int32_t> marked;  // filled with pGen / pHead below
    int moved, wantMoney;
  };
  const Case cases[] = {
      {"one general", 1000, {1}, 1, 997},
      {"a general of another castle is passed over", 1000, {0}, 0, 1000},
      {"too little money", 2, {1}, 0, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    DaimyoTable[player].rank = 2;
    DaimyoTable[player].money = c.money;
    std::vector<int32_t> marked;
    // Code 1 stands for pGen at castle 1 and 0 for pHead at castle 0. Only generals stationed at
    // source castle 1 move, so pHead is passed over without a charge.
    for (int32_t which : c.marked) marked.push_back(which == 1 ? pGen : pHead);
    // Each moved general takes one decay draw, so no draws are scripted when nobody moves.
    Draws(std::deque<int>(static_cast<size_t>(c.moved), kKeep));
    EXPECT_EQ(ApplyMove(1, 0, marked), c.moved);
    ExpectAllDrawn();
    EXPECT_EQ(DaimyoTable[player].money, c.wantMoney);
    EXPECT_EQ(DaimyoTable[player].cp, 20 - kMoveCp);  // the move's CP is spent in any case
    EXPECT_EQ(BusyoTable[pGen].siro, c.moved ? 0 : 1);
    EXPECT_EQ(BusyoTable[pHead].siro, 0);
  }
}

TEST_F(CommandRulesTest, PlotLowersTheCastleAndTakesItAtZero) {
  struct Case {
    const char* name;
    int level, soldiers, guns;
    std::deque<int> draws;  // decay, price, success (and the second chance), level drop
    bool succeeded, taken;
    int wantLevel, wantSoldiers, wantGuns;
  };
  // A successful plot drops the level by (15 + 5) × 10 / 100 = 2, from 10 to 8. At level 1 the
  // drop reaches zero and the castle passes to the player with its level reading 1. A success draw
  // of 50 fails, and a second stat of 0 gives no further tries. Each plot costs one soldier unless
  // one is all that is left, and guns are cut to the soldiers who remain.
  const Case cases[] = {
      // 10 - (15 + 5) x 10 / 100 = 8
      {"success", 10, 10, 0, {kKeep, 0, 0, 5}, true, false, 8, 9, 0},
      {"level 1 falls", 1, 10, 0, {kKeep, 0, 0, 5}, true, true, 1, 9, 0},
      // no stat: the second chance gives no further tries
      {"failure", 10, 10, 0, {kKeep, 0, 50, 0}, false, false, 10, 9, 0},
      {"one soldier is kept, guns follow the soldiers", 10, 1, 5, {kKeep, 0, 50, 0}, false, false, 10, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    BusyoTable[pGen].cur.stat[1] = 0;  // second stat 0: the full price of 50
    BusyoTable[pGen].soldiers = static_cast<uint8_t>(c.soldiers);
    BusyoTable[pGen].guns = static_cast<uint8_t>(c.guns);
    SiroRecord& t = SiroTable[2];
    t.level = static_cast<uint8_t>(c.level);
    Draws(c.draws);
    const PlotResult r = ApplyPlot(static_cast<uint16_t>(pGen), 2, false);
    ExpectAllDrawn();
    EXPECT_EQ(r.succeeded, c.succeeded);
    EXPECT_EQ(r.taken, c.taken);
    EXPECT_EQ(t.level, c.wantLevel);
    EXPECT_EQ(t.owner, c.taken ? player : enemy);
    EXPECT_TRUE(t.turnFlags & 1);
    EXPECT_EQ(BusyoTable[pGen].soldiers, c.wantSoldiers);
    EXPECT_EQ(BusyoTable[pGen].guns, c.wantGuns);
    // The plot charges kPoachCost and kPlotCp whether or not it succeeds.
    EXPECT_EQ(DaimyoTable[player].money, 1000 - kPoachCost);
    EXPECT_EQ(DaimyoTable[player].cp, 20 - kPlotCp);
  }
}

TEST_F(CommandRulesTest, BetrayingAnAllyEndsTheAllianceAndCostsLoyalty) {
  FormAlliance(static_cast<uint32_t>(player), static_cast<uint32_t>(enemy));
  ASSERT_TRUE(IsAllied(static_cast<uint32_t>(player), static_cast<uint32_t>(enemy)));
  DaimyoTable[player].prestige = 5;
  // Every draw returns 2, and 2 % 3 + 1 = 3, so pGen falls from 10 to 7 and prestige from 5 to 2.
  ScopedGameRandOverride draws([] { return 2; });  // 2 % 3 + 1: each vassal loses 3
  BetrayAllyAt(2);
  EXPECT_FALSE(IsAllied(static_cast<uint32_t>(player), static_cast<uint32_t>(enemy)));
  EXPECT_EQ(DaimyoTable[player].prestige, 2);
  EXPECT_EQ(BusyoTable[pGen].loyalty, 7);
}

TEST_F(CommandRulesTest, InvadeMarksTheMarchAndChargesOnce) {
  Draws({kKeep, kKeep});
  // Both generals march on castle 2. The 30 is charged once, taking 1000 to 970, and each general
  // takes one decay draw.
  ApplyInvade({pHead, pGen}, 2, 30, false);
  ExpectAllDrawn();
  for (int g : {pHead, pGen}) {
    EXPECT_EQ(BusyoTable[g].marchFlag, 1);
    EXPECT_EQ(BusyoTable[g].siro2, 2);
    EXPECT_TRUE(BusyoTable[g].cmdFlags & 1);
  }
  EXPECT_EQ(DaimyoTable[player].money, 970);
}

TEST_F(CommandRulesTest, AllianceOfferPaysAndRefundsHalfOnRefusal) {
  // Won through a skill-29 envoy: the skill draw decides; the prestige draw 14 gives 15 > 0.
  BusyoTable[pGen].cur.skill[0] = 1;
  SkillTable[0].effects[6] = {29, 100};
  // All five draws are taken: the decay, three zeros and 14 for prestige, which rises from 0 to 1.
  Draws({kKeep, 0, 0, 0, 14});
  EXPECT_TRUE(ApplyAlliance(static_cast<uint16_t>(pGen), static_cast<uint8_t>(enemy)));
  ExpectAllDrawn();
  EXPECT_TRUE(IsAllied(static_cast<uint32_t>(player), static_cast<uint32_t>(enemy)));
  EXPECT_EQ(DaimyoTable[player].prestige, 1);
  EXPECT_EQ(DaimyoTable[player].money, 1000 - kDiplomacyCost);
  EXPECT_EQ(DaimyoTable[player].cp, 19);
  SkillTable[0].effects[6] = {0, 0};

  // Refused: a clan of no koku offers nothing; half the price comes back.
  Fresh();
  // A refused offer takes only three draws, so it never reaches the prestige draw. It refunds half
  // the price and still marks the target clan's turnFlags and the envoy's cmdFlags.
  DaimyoTable[player].revenue = 0;
  Draws({kKeep, 0, 0});
  EXPECT_FALSE(ApplyAlliance(static_cast<uint16_t>(pGen), static_cast<uint8_t>(enemy)));
  ExpectAllDrawn();
  EXPECT_FALSE(IsAllied(static_cast<uint32_t>(player), static_cast<uint32_t>(enemy)));
  EXPECT_EQ(DaimyoTable[player].money, 1000 - kDiplomacyCost / 2);
  EXPECT_TRUE(DaimyoTable[enemy].turnFlags & 1);
  EXPECT_TRUE(BusyoTable[pGen].cmdFlags & 1);
}

TEST_F(CommandRulesTest, PoachedGeneralComesOverWithPartOfHisRanks) {
  // Paying for the poach charges kPoachCost and kPoachCp and marks the targeted general's
  // cmdFlags, before any result is known.
  PayPoach(static_cast<uint16_t>(pGen), static_cast<uint16_t>(eGen));
  EXPECT_EQ(DaimyoTable[player].money, 1000 - kPoachCost);
  EXPECT_EQ(DaimyoTable[player].cp, 20 - kPoachCp);
  EXPECT_TRUE(BusyoTable[eGen].cmdFlags & 1);

  struct Case {
    const char* name;
    int guns, wantSoldiers, wantGuns;
  };
  // Guns are halved with truncation, 5 to 2, but a single gun stays as 1.
  const Case cases[] = {
      // first stat 50: 10 x (50 - 30) / 100 = 2 soldiers stay behind
      {"half the guns", 5, 8, 2},
      {"a single gun is kept", 1, 8, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    BusyoRecord& b = BusyoTable[eGen];
    b.cur.stat[0] = 50;
    b.soldiers = 10;
    b.guns = static_cast<uint8_t>(c.guns);
    b.marchFlag = 1;
    Draws({0});  // 0 < 18: prestige rises
    ApplyPoachWon(static_cast<uint16_t>(eGen));
    ExpectAllDrawn();
    EXPECT_EQ(b.soldiers, c.wantSoldiers);
    EXPECT_EQ(b.guns, c.wantGuns);
    // After the win he belongs to the player, his loyalty is set to kPoachedLoyalty and his march
    // flag is cleared, even though he was marching.
    EXPECT_EQ(b.loyalty, kPoachedLoyalty);
    EXPECT_EQ(b.marchFlag, 0);
    EXPECT_EQ(GetBusyoDaimyo(static_cast<uint32_t>(eGen)), player);
    EXPECT_EQ(DaimyoTable[player].prestige, 1);
  }
}

}  // namespace
