/*
 * Checks the battle field rules on hand-built fields: the save block's layout and round trip, the
 * distance factor, the neighbour tests, unit strength, morale collapse, splitting and merging
 * units, placement, the action order and formation columns. Every case starts from a FieldBuilder
 * or ResetBattle, which clears the shared g_Battle, so the cases do not depend on each other's
 * state. Units are placed first, and Start or RefreshBattlePlacement runs before any query that
 * reads totals, placement or views.
 */
#include <cstring>

#include "battle_fixture.h"

namespace {

TEST(BattleRecords, LayoutOfTheSaveBlock) {
  ResetBattle();
  std::vector<int32_t> widths;
  static std::vector<int32_t>* sink;
  sink = &widths;
  // The lambda captures nothing and reaches the vector only through the static sink, which is set
  // just before the call.
  BattleRegisterFields([](void*, int32_t size) { sink->push_back(size); }, false);
  // The first six widths are the seven state bytes (1+2+1+1+1+1), then 1032 bytes of sides, then
  // 32 bytes of slots: 1071 in all.
  EXPECT_EQ(widths, (std::vector<int32_t>{1, 2, 1, 1, 1, 1, 1032, 32}));
  int32_t sum = 0;
  for (int32_t w : widths) sum += w;
  EXPECT_EQ(sum, kBattleSaveBytes);
}

TEST(BattleRecords, SaveBlockRoundTripsEveryByte) {
  FieldBuilder f(3);
  g_Battle.mode = 1;
  g_Battle.targetSiro = 0x1234;
  g_Battle.siroLevel = 17;
  g_Battle.weather = 2;
  BattleUnit& u = f.Unit(0, 1, 2, 77, 30, 9, 120);
  u.pendingMorale = -5;
  u.copyMark = 16;
  g_Battle.sides[1].assaultBonus = -3;
  g_Battle.sides[1].countdown = 0xFFFE;
  uint8_t bytes[kBattleSaveBytes];
  BattleSaveToBytes(bytes);
  // Fixed offsets inside the block: the general of side 0 unit 0 follows the seven state bytes.
  EXPECT_EQ(bytes[0], 1);
  EXPECT_EQ(bytes[1], 0x34);
  EXPECT_EQ(bytes[2], 0x12);
  EXPECT_EQ(bytes[7] | bytes[8] << 8, 77);
  EXPECT_EQ(bytes[7 + 2], 30);
  // The 1032 side bytes hold two sides of 516, so side 1 starts at 7+516, and its countdown sits
  // 512 bytes into that side.
  EXPECT_EQ(bytes[7 + 516 + 512] | bytes[7 + 516 + 513] << 8, 0xFFFE);
  EXPECT_EQ(bytes[7 + 1032], g_Battle.slots[0][0].unit);
  // Clearing the state first makes the load alone restore every field; the re-save must then match
  // byte for byte.
  ResetBattle();
  ASSERT_TRUE(BattleSaveFromBytes(bytes, sizeof bytes));
  uint8_t again[kBattleSaveBytes];
  BattleSaveToBytes(again);
  EXPECT_EQ(0, std::memcmp(bytes, again, sizeof bytes));
  EXPECT_EQ(g_Battle.sides[0].units[0].pendingMorale, -5);
  // A buffer one byte short of the block is rejected.
  EXPECT_FALSE(BattleSaveFromBytes(bytes, sizeof bytes - 1));
}

TEST(BattleField, DistanceFactorKeepsTheLowByteOfThePercent) {
  const int expected[] = {0, 88, 194, 68, 218, 131, 59, 0, 0};
  // Distances 0 to 8 are checked against the table; -1, outside that range, must give 0.
  for (int d = 0; d <= 8; ++d) EXPECT_EQ(DistanceFactor(d), expected[d]) << d;
  EXPECT_EQ(DistanceFactor(-1), 0);
  EXPECT_LT(DistanceFactor(1), DistanceFactor(2));
}

TEST(BattleField, AdjacencyTests) {
  struct Case {
    const char* name;
    int weather;
    int ownCol, enemyLane, enemyCol;
    bool ahead, behind, next, two, aheadBehind, aheadNext;
  };
  // Side 0 unit in lane 1 of 3; facing +1, so lane - facing is 0 and lane + facing is 2.
  const Case cases[] = {
      {"ahead", 0, 3, 1, 4, true, false, false, false, false, false},
      {"two ahead", 0, 3, 1, 5, false, false, false, true, false, false},
      {"two ahead in fog", 2, 3, 1, 5, false, false, false, false, false, false},
      {"behind lane same column", 0, 3, 0, 3, false, true, false, false, false, false},
      {"next lane same column", 0, 3, 2, 3, false, false, true, false, false, false},
      {"behind lane one ahead", 0, 3, 0, 4, false, false, false, false, true, false},
      {"next lane one ahead in fog", 2, 3, 2, 4, false, false, false, false, false, false},
      {"behind", 0, 3, 1, 2, false, false, false, false, false, false},
  };
  for (const Case& c : cases) {
    // A new builder per case resets the field and sets that case's weather.
    FieldBuilder f(3, c.weather);
    f.Unit(0, 1, c.ownCol, 10, 20, 0, 50);
    f.Unit(1, c.enemyLane, c.enemyCol, 20, 20, 0, 50);
    EXPECT_EQ(EnemyAhead(0, 1), c.ahead) << c.name;
    EXPECT_EQ(EnemyBehindLane(0, 1), c.behind) << c.name;
    EXPECT_EQ(EnemyNextLane(0, 1), c.next) << c.name;
    EXPECT_EQ(EnemyTwoAhead(0, 1), c.two) << c.name;
    EXPECT_EQ(EnemyAheadBehindLane(0, 1), c.aheadBehind) << c.name;
    EXPECT_EQ(EnemyAheadNextLane(0, 1), c.aheadNext) << c.name;
  }
  // A side-1 unit at column 0 sees the edge as an enemy diagonally ahead; a field edge lane too.
  FieldBuilder f(2);
  f.Unit(1, 0, 0, 20, 20, 0, 50);
  EXPECT_TRUE(EnemyAheadBehindLane(1, 0));
  EXPECT_TRUE(EnemyAheadNextLane(1, 0));
  FieldBuilder g(2);
  g.Unit(1, 0, 3, 20, 20, 0, 50);
  EXPECT_FALSE(EnemyAheadNextLane(1, 0));
  // Friends within one column of the neighbouring lanes.
  FieldBuilder h(3);
  h.Unit(0, 1, 3, 10, 20, 0, 50);
  h.Unit(0, 0, 4, 11, 20, 0, 50);
  h.Unit(0, 2, 5, 12, 20, 0, 50);
  EXPECT_TRUE(FriendBehindLane(0, 1));
  EXPECT_FALSE(FriendNextLane(0, 1));
}

// Uses the world fixture so the generals have real records whose stats feed the strength.
class StrengthTest : public BattleWorldTest {};

TEST_F(StrengthTest, UnitStrengthIsClippedAndHalvedAgainstTheFormerClan) {
  int g0 = General("甲", home, 10, 0, 0);
  int g150 = General("乙", home, 10, 0, 150);
  int g60 = General("丙", home, 10, 0, 60);
  BusyoTable[g60].contactDaimyo = static_cast<uint16_t>(clanD);
  FieldBuilder f(3);
  g_Battle.sides[1].clan = static_cast<uint8_t>(clanD);
  f.Unit(0, 0, 1, static_cast<uint16_t>(g0), 10, 0, 50);
  f.Unit(0, 1, 1, static_cast<uint16_t>(g150), 10, 0, 50);
  f.Unit(0, 2, 1, static_cast<uint16_t>(g60), 10, 0, 50);
  // Stat 0 is raised to 1, stat 150 is cut to 100, and stat 60 is halved to 30 because that
  // general's contactDaimyo is the enemy side's clan.
  EXPECT_EQ(UnitStrength(0, 0), 1);
  EXPECT_EQ(UnitStrength(0, 1), 100);
  EXPECT_EQ(UnitStrength(0, 2), 30);
  g_Battle.sides[0].units[0].strengthMod = 20;
  EXPECT_EQ(UnitStrength(0, 0), 20);
  // Side 1 has no unit in lane 0, so the slot's strength is 0.
  EXPECT_EQ(SlotStrength(1, 0), 0);
}

TEST(BattleField, MoraleCollapseAtFortyPercent) {
  struct Case {
    int own, enemy, draw;
    bool collapses;
  };
  // own ratio, enemy ratio (percent), the draw.
  const Case cases[] = {
      {41, 100, 0, false},                       // above 40 never collapses
      {40, 100, 14, true},                       // d = 30, chance 15
      {40, 100, 15, false}, {40, 71, 0, false},  // d = 1 < 2
      {40, 72, 0, true},                         // d = 2, chance 1
      {40, 72, 1, false},
  };
  for (const Case& c : cases) {
    FieldBuilder f(2);
    f.Unit(0, 0, 1, 10, 10, 0, 100);
    f.Unit(1, 0, 6, 20, 10, 0, 100);
    // Start takes the totals before the morale values are overwritten, so only the side morale
    // changes between cases.
    f.Start();
    g_Battle.sides[0].morale = static_cast<uint16_t>(c.own);
    g_Battle.sides[1].morale = static_cast<uint16_t>(c.enemy);
    // The draws are scoped to one iteration and replace the random source only for this case's
    // MoraleCollapse call.
    ScriptedDraws draws({c.draw});
    EXPECT_EQ(MoraleCollapse(0), c.collapses) << c.own << " " << c.enemy << " draw " << c.draw;
  }
}

TEST(BattleField, SplitUnitsFillsLanes) {
  struct Case {
    const char* name;
    int lanes;
    std::vector<int> soldiers;
    std::vector<int> expected;  // soldiers of units 0..5 after the split
  };
  const Case cases[] = {
      {"two units on three lanes: the larger gets the remainder", 3, {10, 20}, {10, 10, 10, 0, 0, 0}},
      {"seven soldiers in three pieces", 3, {7}, {3, 2, 2, 0, 0, 0}},
      {"one-soldier units are not split", 3, {1, 1}, {1, 1, 0, 0, 0, 0}},
      {"a two-soldier unit on five lanes makes one copy only", 5, {2}, {1, 1, 0, 0, 0, 0}},
      {"full lanes: nothing", 2, {5, 6}, {5, 6, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    FieldBuilder f(c.lanes);
    for (size_t i = 0; i < c.soldiers.size(); ++i)
      f.Unit(0, -1, 0, static_cast<uint16_t>(10 + i), c.soldiers[i], c.soldiers[i] / 2, 50);
    SplitUnits();
    std::vector<int> got;
    // Empty entries count as 0, so the vector always has one entry per unit index and matches the
    // six-entry expectations.
    for (const BattleUnit& u : g_Battle.sides[0].units) got.push_back(u.general == kNoUnitGeneral ? 0 : u.soldiers);
    EXPECT_EQ(got, c.expected) << c.name;
    for (const BattleUnit& u : g_Battle.sides[0].units) {
      if (u.general == kNoUnitGeneral) continue;
      EXPECT_GE(u.soldiers, 1) << c.name;
      EXPECT_LE(u.guns, u.soldiers) << c.name;
    }
  }
  // Copies: no skills, copy mark 16, not on the field and not the commander.
  FieldBuilder f(3);
  BattleUnit& src = f.Unit(0, -1, 0, 10, 9, 3, 50);
  src.skills[0] = 5;
  src.commander = 1;
  SplitUnits();
  const BattleUnit& copy = g_Battle.sides[0].units[1];
  EXPECT_EQ(copy.general, 10);
  EXPECT_EQ(copy.skills[0], 0);
  EXPECT_EQ(copy.copyMark, 16u);
  EXPECT_EQ(copy.onField, 0);
  EXPECT_EQ(copy.commander, 0);
  EXPECT_EQ(copy.pieces, 3);
  EXPECT_EQ(g_Battle.sides[0].units[0].pieces, 3);
  // Nine soldiers and three guns over three lanes give three pieces, and the guns are shared so
  // that the original and two equal copies add back to 3.
  EXPECT_EQ(g_Battle.sides[0].units[0].guns + 2 * copy.guns, 3);
}

TEST(BattleField, MergeSameGeneralRestoresTheTotals) {
  FieldBuilder f(3);
  f.Unit(0, -1, 0, 10, 10, 4, 50);
  SplitUnits();
  // Marking one copy lost must spread to the merged unit.
  g_Battle.sides[0].units[2].lost = 1;
  MergeSameGeneral();
  const BattleUnit& u = g_Battle.sides[0].units[0];
  EXPECT_EQ(u.lost, 1);
  EXPECT_EQ(u.soldiers, 0);  // a lost copy marks the whole unit lost
  EXPECT_EQ(g_Battle.sides[0].units[1].general, kNoUnitGeneral);
  FieldBuilder g(3);
  g.Unit(0, -1, 0, 10, 10, 4, 50);
  SplitUnits();
  MergeSameGeneral();
  // With no losses, merging undoes the split and restores 10 soldiers and 4 guns.
  EXPECT_EQ(g_Battle.sides[0].units[0].soldiers, 10);
  EXPECT_EQ(g_Battle.sides[0].units[0].guns, 4);
}

// The units stand in lane order, so a copy placed in a lower lane comes before its general: the
// copies still join his own unit, which keeps his commander mark, skills, morale and lane, and
// what is left holds all his men (no copy mark: the results write his men back to him).
TEST(BattleField, CopiesAheadOfTheirGeneralJoinHisOwnUnit) {
  FieldBuilder f(3);
  BattleUnit& own = f.Unit(0, -1, 0, 10, 9, 3, 50);
  own.skills[0] = 5;
  own.commander = 1;
  f.Unit(0, -1, 0, 11, 4, 0, 50);
  SplitUnits();  // units 0 (his own) and 2 (his copy) hold general 10
  BattleSide& s = g_Battle.sides[0];
  ASSERT_EQ(s.units[2].general, 10);
  ASSERT_NE(s.units[2].copyMark, 0u);
  // Reversing the lanes puts the copy in lane 0, so after placement it sorts ahead of its
  // general's own unit.
  s.units[2].lane = 0;
  s.units[1].lane = 1;
  s.units[0].lane = 2;
  s.units[0].morale = 0;  // his own unit was routed; the copy still stands
  s.units[2].morale = 40;
  RefreshBattlePlacement();
  ASSERT_EQ(s.units[0].general, 10);
  ASSERT_NE(s.units[0].copyMark, 0u) << "the copy comes first";
  MergeSameGeneral();
  int holders = 0;
  for (const BattleUnit& u : s.units) {
    if (u.general != 10) continue;
    ++holders;
    EXPECT_EQ(u.copyMark, 0u);
    EXPECT_EQ(u.commander, 1);
    EXPECT_EQ(u.skills[0], 5);
    EXPECT_EQ(u.morale, 0) << "his own unit's morale: the commander routed";
    EXPECT_EQ(u.lane, 2);
    EXPECT_EQ(u.soldiers, 9);
    EXPECT_EQ(u.guns, 3);
  }
  EXPECT_EQ(holders, 1);
  // CommanderUnit may return a negative index, so it is checked before the unit is read.
  EXPECT_EQ(CommanderUnit(0) >= 0 ? s.units[CommanderUnit(0)].general : kNoUnitGeneral, 10);
}

TEST(BattleField, PlacementSortsByLaneWithReservesLast) {
  FieldBuilder f(3);
  f.Unit(0, -1, 0, 10, 10, 0, 0);  // reserve, routed (morale 0)
  f.Unit(0, 2, 1, 11, 10, 0, 50);
  f.Unit(0, 0, 1, 12, 10, 0, 50);
  f.Unit(0, -1, 0, 13, 10, 0, 50);  // reserve
  f.Unit(0, 1, 2, 14, 10, 0, 50);
  RefreshBattlePlacement();
  const BattleSide& s = g_Battle.sides[0];
  // Lane units come first in lane order (12 in lane 0, 14 in lane 1, 11 in lane 2), with reserves
  // after them.
  EXPECT_EQ(s.units[0].general, 12);
  EXPECT_EQ(s.units[1].general, 14);
  EXPECT_EQ(s.units[2].general, 11);
  for (int lane = 0; lane < 3; ++lane) EXPECT_EQ(g_Battle.slots[0][lane].unit, lane);
  EXPECT_EQ(g_Battle.views[0][0].status, 2);
  EXPECT_EQ(g_Battle.views[0][2].status, 4);
  // The test does not fix the order of the two reserves, so it finds the routed one; 7 - routed
  // picks the other (3 gives 4, 4 gives 3).
  int routed = s.units[3].general == 10 ? 3 : 4;
  EXPECT_EQ(g_Battle.views[0][routed].status, 8);
  EXPECT_EQ(g_Battle.views[0][7 - routed].status, 1);
}

TEST(BattleField, OrderListsStrongestFirstAndDetachedLast) {
  FieldBuilder f(2);
  f.Unit(0, 0, 1, 10, 10, 0, 50).strengthMod = 30;
  f.Unit(0, 1, 1, 11, 10, 0, 50).strengthMod = 60;
  f.Unit(1, 0, 6, 20, 10, 0, 50).strengthMod = 45;
  BattleUnit& d = f.Unit(1, -1, 0, 21, 10, 0, 50);
  d.lane = 2;  // detached position (lane = lane count)
  g_Battle.slots[1][2] = {1, 7, 1, 0};
  f.Start();
  // The order list stays empty until BuildBattleOrder runs.
  ASSERT_EQ(g_Battle.order.size(), 0u);
  BuildBattleOrder();
  ASSERT_EQ(g_Battle.order.size(), 4u);
  // Strength mods 60, 45 and 30 give generals 11, 20 and 10 in that order; the detached unit comes
  // last whatever its strength.
  EXPECT_EQ(g_Battle.order[0].general, 11);
  EXPECT_EQ(g_Battle.order[1].general, 20);
  EXPECT_EQ(g_Battle.order[2].general, 10);
  EXPECT_TRUE(g_Battle.order[3].detached);
  // Side 0 unit 1 is marked as having acted, and advancing from actor 0 is expected to give 1.
  g_Battle.views[0][1].acted = true;
  g_Battle.currentActor = 0;
  EXPECT_EQ(AdvanceActor(), 1);
}

TEST(BattleField, FormationColumnsStayOnTheField) {
  for (int size = 0; size < 3; ++size)
    for (int formation = 0; formation < 5; ++formation)
      for (int lane = 0; lane < 5; ++lane) {
        // Every size, formation and lane combination must land on a column between 0 and 2.
        int c = FormationColumn(size, formation, lane);
        EXPECT_GE(c, 0);
        EXPECT_LE(c, 2);
      }
  EXPECT_EQ(FormationColumn(2, 1, 2), 2);
  EXPECT_EQ(FormationColumn(1, 3, 2), 0);
  EXPECT_EQ(FormationColumn(0, 4, 1), 2);
}

}  // namespace
