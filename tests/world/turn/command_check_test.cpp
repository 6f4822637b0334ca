// Command availability: refusal reasons, greyed menu entries and labels.
#include <string>
#include <vector>

#include "turn_fixture.h"
#include "world/turn/command_check.h"

namespace {

// Each set-up rebuilds the small world with a player clan that can afford most commands: 10 CP,
// 1000 money and revenue, rank 1 and gun rate 3. The player also fully holds the home country,
// which has plenty of applicants, so each case only needs to take away what it tests.
class CommandCheckTest : public TurnTest {
 protected:
  void SetUp() override {
    TurnTest::SetUp();
    BuildSmallWorld();
    DaimyoRecord& d = DaimyoTable[player];
    d.cp = 10;
    d.money = 1000;
    d.revenue = 1000;
    d.rank = 1;
    d.gunRate = 3;
    d.gunsLeft = 255;
    SeasonIndex = 0;
    // A held country with a full share lets country works and recruiting pass unless a case clears
    // the holder or lowers the share.
    KuniTable[kuniA].holder = static_cast<uint8_t>(player);
    KuniTable[kuniA].playerShare = 100;
    KuniTable[kuniA].recruitBase = 10;
    KuniTable[kuniA].applicants = 255;
    // Both castles get a maximum level of 40, so castle works are refused only when a case lowers
    // a castle's own maximum.
    for (int s : {0, 1}) SiroTable[s].maxLevel = 40;
    // The selection is reset so that a castle or marked party set by one case's tweak cannot carry
    // over into the next.
    selection = {};
  }
  std::string LastText() const { return GetCommandReasonText(); }

 public:
  CommandSelection selection;  // what the map screen hands over (the table's tweaks set it)
};

// Gun rate 1 and the player's general in the country with skill 25 at full strength.
void ArmGunDiscount() {
  // This writes to clan 0 and general 1 directly; the table loop asserts that these are the player
  // and pGen before any tweak runs.
  DaimyoTable[0].gunRate = 1;
  BusyoTable[1].soldiers = 10;
  BusyoTable[1].guns = 0;
  BusyoTable[1].cur.skill[0] = 1;
  SkillTable[0].effects[6] = {25, 100};
}

// Each row drives one check. General and castle hold codes that the loop resolves, refused is the
// check's return, greyed is the CommandUnavailable flag after the check, and lastCode is the
// reason whose text must be current.
struct Case {
  const char* name;
  void (*tweak)(CommandCheckTest&);
  int command;
  int general;  // -1 none; -2 the player's vassal pGen; -3 the head; -4 another force's general eGen
  int castle;   // -1 none
  int refused;
  int greyed;
  int lastCode;  // -1: no code
};

TEST_F(CommandCheckTest, AvailabilityTable) {
  const Case cases[] = {
      {"recruit with three reasons shows the third",
       [](CommandCheckTest&) {
         // With CP, money and revenue all at zero, three reasons are recorded in turn, and the
         // text shown is the last of them, code 7.
         DaimyoTable[0].cp = 0;
         DaimyoTable[0].money = 0;
         DaimyoTable[0].revenue = 0;
       },
       kCmdRecruit, -1, -1, 1, 1, 7},
      {"share x recruit base of 99 has no applicants",
       [](CommandCheckTest&) {
         // A share of 99 times a recruit base of 1 is 99, which comes to no applicants at the
         // hundredth scale seen in the rules test, where 80 × 50 gives 40.
         KuniTable[0].playerShare = 99;
         KuniTable[0].recruitBase = 1;
       },
       kCmdRecruit, -1, -1, 1, 1, 6},
      {"recruit is open", [](CommandCheckTest&) {}, kCmdRecruit, -1, -1, 0, 0, -1},
      {"a general at 50 soldiers", [](CommandCheckTest&) { BusyoTable[1].soldiers = 50; }, kCmdRecruit, -2, -1, 1, 1,
       8},
      {"move from a castle to itself", [](CommandCheckTest& t) { t.selection.castle = 1; }, kCmdMove, -2, 1, 1, 1, 59},
      {"move in a typhoon",
       [](CommandCheckTest&) {
         SeasonIndex = 1;
         KuniTable[0].eventState = 5;
       },
       kCmdMove, -1, -1, 1, 1, 13},
      {"move in snow",
       [](CommandCheckTest&) {
         SeasonIndex = 3;
         KuniTable[0].eventState = 5;
       },
       kCmdMove, -1, -1, 1, 1, 58},
      {"declaration before a refusal", [](CommandCheckTest&) { UnificationStage = 0; }, kCmdDeclareUnification, -1, -1,
       1, 1, 77},
      {"declaration after a refusal", [](CommandCheckTest&) { UnificationStage = 1; }, kCmdDeclareUnification, -1, -1,
       0, 0, -1},
      {"reward an ordered general", [](CommandCheckTest&) { BusyoTable[1].cmdFlags |= 1; }, kCmdReward, -2, -1, 1, 1,
       15},
      {"reward without money", [](CommandCheckTest&) { DaimyoTable[0].money = 4; }, kCmdReward, -1, -1, 1, 1, 5},
      // A fixed loyalty (a bond, or none) is never raised: the reward names the bond.
      {"reward a bonded general", [](CommandCheckTest&) { BusyoTable[1].kizuna = 1; }, kCmdReward, -2, -1, 1, 1,
       kReasonLoyaltyFixed},
      {"reward a general without loyalty", [](CommandCheckTest&) { BusyoTable[1].loyalty = 0; }, kCmdReward, -2, -1, 1,
       1, kReasonLoyaltyFixed},
      // Another force's general takes no order of the player's, whatever the command's own rules say.
      {"reward another force's general", [](CommandCheckTest&) {}, kCmdReward, -4, -1, 1, 1, kReasonOtherForcesGeneral},
      {"recruit for another force's general", [](CommandCheckTest&) {}, kCmdRecruit, -4, -1, 1, 1,
       kReasonOtherForcesGeneral},
      {"invade with another force's general", [](CommandCheckTest&) { DaimyoTable[0].rank = 2; }, kCmdInvade, -4, 2, 1,
       1, kReasonOtherForcesGeneral},
      {"training names no general", [](CommandCheckTest&) {}, kCmdTraining, -4, -1, 0, 0, -1},
      {"flood control outside the held country", [](CommandCheckTest&) { KuniTable[0].holder = kNoDaimyo; },
       kCmdFloodControl, -1, -1, 1, 1, 17},
      {"flood control done this turn", [](CommandCheckTest&) { KuniTable[0].doneFlags = 1; }, kCmdFloodControl, -1, -1,
       1, 1, 18},
      {"alliance without command points", [](CommandCheckTest&) { DaimyoTable[0].cp = 0; }, kCmdAlliance, -1, -1, 1, 1,
       1},
      {"alliance without money", [](CommandCheckTest&) { DaimyoTable[0].money = 39; }, kCmdAlliance, -1, -1, 1, 1, 5},
      {"poaching below rank 2 where no enemy stands", [](CommandCheckTest&) {}, kCmdPoach, -1, -1, 1, 1, 39},
      {"poaching below rank 2",
       [](CommandCheckTest& t) {
         BusyoTable[t.eGen].siro = 1;  // only the stationing is read by the count below
         // Listing the enemy in castle 1's list puts an enemy in reach, so poaching below rank 2
         // is refused with code 26 instead of 39, the reason given when no enemy stands.
         SiroTable[1].list1[1] = {static_cast<uint8_t>(t.enemy), 1};
       },
       kCmdPoach, -1, -1, 1, 1, 26},
      {"training done this turn", [](CommandCheckTest&) { DaimyoTable[0].turnFlags |= 4; }, kCmdTraining, -1, -1, 1, 1,
       77},
      {"quick load without a quick save", [](CommandCheckTest&) {}, kCmdQuickLoad, -1, -1, 1, 1, 84},
      {"invade the clan's own castle", [](CommandCheckTest&) {}, kCmdInvade, -2, 0, 1, 1, 45},
      {"invade a neighbour", [](CommandCheckTest&) { DaimyoTable[0].rank = 2; }, kCmdInvade, -2, 2, 0, 0, -1},
      {"invade outside the home country below rank 2", [](CommandCheckTest&) {}, kCmdInvade, -2, 2, 1, 1, 26},
      {"castle works at the maximum level", [](CommandCheckTest&) { SiroTable[1].maxLevel = 2; }, kCmdCastleWorks, -2,
       -1, 1, 1, 16},
      {"end phase has no rule", [](CommandCheckTest&) { DaimyoTable[0].money = 0; }, kCmdEndPhase, -1, -1, 0, 0, -1},
      // A strong skill-25 general brings a gun of rate 1 to 0 before the floor: the command still
      // charges 1, so an empty purse is refused.
      {"guns at the floor price without money",
       [](CommandCheckTest&) {
         ArmGunDiscount();
         DaimyoTable[0].money = 0;
       },
       kCmdGuns, -2, -1, 1, 1, 5},
      {"guns at the floor price with 1 money",
       [](CommandCheckTest&) {
         ArmGunDiscount();
         DaimyoTable[0].money = 1;
       },
       kCmdGuns, -2, -1, 0, 0, -1},
  };
  // Tearing down and setting up again for every row means each tweak starts from the same world;
  // the tables are globals and would otherwise keep the changes of earlier rows.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TurnTest::TearDown();
    SetUp();
    // The tweaks index DaimyoTable[0] and BusyoTable[1] directly, so the rows are only valid while
    // the player is clan 0 and pGen is general 1.
    ASSERT_EQ(player, 0);
    ASSERT_EQ(pGen, 1);
    c.tweak(*this);
    // Codes -2, -3 and -4 pick pGen, pHead and eGen; any other value, including -1, passes
    // kNoBusyo.
    const uint16_t g = c.general == -2   ? static_cast<uint16_t>(pGen)
                       : c.general == -3 ? static_cast<uint16_t>(pHead)
                       : c.general == -4 ? static_cast<uint16_t>(eGen)
                                         : kNoBusyo;
    const uint16_t s = c.castle < 0 ? kNoSiro : static_cast<uint16_t>(c.castle);
    // The other clan and other general are left as kNoDaimyo and kNoBusyo, so only the command,
    // the general, the castle and the selection vary between rows.
    EXPECT_EQ(CheckCommandAvailable(c.command, g, s, kNoDaimyo, kNoBusyo, selection), c.refused);
    EXPECT_EQ(CommandUnavailable, c.greyed);
    // A row with no code expects an empty text. The castle-maximum and other-force rows compare
    // against fixed texts: the first carries the castle's own level number, and the second is not
    // looked up through CommandRefusalReason.
    if (c.lastCode < 0)
      EXPECT_EQ(GetCommandReasonText(), "");
    else if (c.lastCode == kReasonCastleAtMaximum)
      EXPECT_EQ(LastText(), "この城のレベルはすでに( 2)最大です") << "the castle's own maximum, not the table's 40";
    else if (c.lastCode == kReasonOtherForcesGeneral)
      EXPECT_EQ(LastText(), kOtherForcesGeneralText);
    else
      EXPECT_EQ(LastText(), CommandRefusalReason(c.lastCode));
    EXPECT_EQ(CommandSelCount, selection.marked.size());  // the selection's, restored on every exit
  }
}

// The attack prices the party the screen hands over.
TEST_F(CommandCheckTest, AttackPricesTheMarkedPartyOfTheSelection) {
  // Rank 2 lets an invasion reach castle 2, and money of 40 covers one general's 30 but not two;
  // only the marked party varies between the rows.
  DaimyoTable[player].rank = 2;
  DaimyoTable[player].money = 40;
  BusyoTable[pGen].soldiers = 30;  // 30 each at 1,000 koku
  BusyoTable[pHead].soldiers = 30;
  const struct {
    const char* name;
    CommandSelection selection;
    int refused;
  } cases[] = {
      {"nobody marked: his own 30", {}, 0},
      {"himself marked", {kNoSiro, {pGen}}, 0},
      {"two marked: 60 for 40 money", {kNoSiro, {pHead, pGen}}, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CheckCommandAvailable(kCmdInvade, static_cast<uint16_t>(pGen), 2, kNoDaimyo, kNoBusyo, c.selection),
              c.refused);
    // Code 43 is the refusal for an unaffordable attack. An empty marked list prices the acting
    // general alone, and marking only himself gives the same price.
    EXPECT_EQ(LastText(), c.refused ? CommandRefusalReason(43) : "");
    EXPECT_EQ(CommandSelCount, c.selection.marked.size());
  }
}

// Codes 73 and 86 and label id 3 all yield empty strings, so a caller gets an empty text for an
// entry that has none.
TEST_F(CommandCheckTest, ReasonTextsAndLabels) {
  EXPECT_EQ(std::string(CommandRefusalReason(59)), "移動元城です");
  EXPECT_EQ(std::string(CommandRefusalReason(13)), "台風のため動けません");
  EXPECT_EQ(std::string(CommandRefusalReason(2)), "計略する城に向かわせる\n兵がいません");
  EXPECT_EQ(std::string(CommandRefusalReason(73)), "");
  EXPECT_EQ(std::string(CommandRefusalReason(85)), "国情報で未調査の為、見ることが出来ません");
  EXPECT_EQ(std::string(CommandRefusalReason(86)), "");
  char label[64];
  // The gun label's CP follows the clan's gun rate: rate 4 reads CP4, just as a rate-5 purchase
  // spends 5 CP in the rules test.
  DaimyoTable[player].gunRate = 4;
  FormatCommandLabel(kCmdGuns, label, sizeof label);
  EXPECT_EQ(std::string(label), "鉄砲購入　：CP4");
  FormatCommandLabel(kCmdPlot, label, sizeof label);
  EXPECT_EQ(std::string(label), "計略　　　：CP3");
  FormatCommandLabel(kCmdSave, label, sizeof label);
  EXPECT_EQ(std::string(label), "保存");
  FormatCommandLabel(3, label, sizeof label);
  EXPECT_EQ(std::string(label), "");
  // One code set from a screen replaces the list; clearing empties it.
  CheckCommandAvailable(kCmdReward, kNoBusyo, kNoSiro, kNoDaimyo, kNoBusyo);
  // The check beforehand gives the list some content; setting code 50 from a screen must then
  // leave that code as the current text, and clearing must leave no text.
  SetCommandReason(50);
  EXPECT_EQ(GetCommandReasonText(), CommandRefusalReason(50));
  ClearCommandReasons();
  EXPECT_EQ(GetCommandReasonText(), "");
}

TEST_F(CommandCheckTest, MenusGreyTheirUnavailableEntries) {
  KuniTable[kuniA].holder = kNoDaimyo;  // flood control, free markets and levy need the country
  DaimyoTable[player].cp = 1;           // castle works yes, flood control no
  // With the home country given up and 1 CP left, the three country commands are greyed while
  // alliance stays open; restoring the holder and the CP lifts the grey from flood control.
  RefreshCommandMenus(2);
  EXPECT_TRUE(IsCommandGreyed(kCmdFloodControl));
  EXPECT_TRUE(IsCommandGreyed(kCmdFreeMarket));
  EXPECT_TRUE(IsCommandGreyed(kCmdLevy));
  EXPECT_FALSE(IsCommandGreyed(kCmdAlliance));
  KuniTable[kuniA].holder = static_cast<uint8_t>(player);
  DaimyoTable[player].cp = 10;
  RefreshCommandMenus(2);
  EXPECT_FALSE(IsCommandGreyed(kCmdFloodControl));
  int count = 0;
  // Menu 3 holds three command ids in a fixed order: 13, 9 and 33.
  const uint8_t* list = CommandMenuList(3, count);
  ASSERT_EQ(count, 3);
  EXPECT_EQ((std::vector<uint8_t>(list, list + count)), (std::vector<uint8_t>{13, 9, 33}));
  // The reason list keeps its last code when it is full.
  DaimyoTable[player].money = 0;
  // With no money, each of 40 recruit checks records reasons; the count must stay within
  // kReasonListCapacity instead of growing past it.
  for (int i = 0; i < 40; ++i) CheckCommandAvailable(kCmdRecruit, kNoBusyo, kNoSiro, kNoDaimyo, kNoBusyo);
  EXPECT_LE(CommandReasonCount, kReasonListCapacity);
}

}  // namespace
