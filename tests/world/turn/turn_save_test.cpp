// The turn's part of the saves: damaged turn words, orders and war-phase fields are refused at
// load with the game untouched; registering without a list changes nothing; the unification
// condition table.
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform/fs/fs.h"
#include "save/save_slot.h"
#include "save/war_save_registry.h"
#include "turn_fixture.h"
#include "world/turn/unification.h"
#include "world/turn/world_hash.h"

namespace {

// A captureless lambda cannot reach the loop's locals, so the battle-castle case sets this global
// instead. The loop then copies it into battle.st.castle; zero means no case asked for it.
uint16_t battleCastleForTest = 0;

class TurnSaveTest : public TurnTest {
 protected:
  void SetUp() override {
    TurnTest::SetUp();
    BuildSmallWorld();
    StartAtTurn(1);
  }
};

// Each case damages one field, saves to slot 7 and rebuilds the good game. The load must then fail
// with the world hash, the step machine and the war slot exactly as they were before.
TEST_F(TurnSaveTest, DamagedTurnWordsAreRefusedAndTheGameStaysAsItWas) {
  struct Case {
    const char* name;
    void (*damage)();
  };
  const Case cases[] = {
      {"season", [] { SeasonIndex = 4; }},
      {"sub-phase", [] { TurnSubPhase = 9; }},
      {"player clan", [] { PlayerDaimyoId = 77; }},
      {"clan order repeats a clan", [] { ClanOrderList[5] = ClanOrderList[6]; }},
      {"march order out of range", [] { MarchOrderList[0] = 254; }},
      {"first-turn flag", [] { FirstTurnFlag = 7; }},
      {"unification stage", [] { UnificationStage = 3; }},
      {"phase clan position", [] { SlgPhaseIndex = kDaimyoInPlay + 1; }},
      {"war loop position", [] { g_TurnWork.war.daimyoSlot = 253; }},
      {"war castle", [] { g_TurnWork.war.daimyoBattleSiro = 600; }},
      {"battle castle", [] { battleCastleForTest = 0x7777; }},
      {"main step in the progress file", [] { g_StepMachine.step[1] = 9; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const uint64_t good = WorldHash();
    const WarWork goodWar = g_TurnWork.war;
    const StepMachine goodSteps = g_StepMachine;
    c.damage();
    // This runs after the damage, so only the battle-castle case writes the port's castle.
    if (battleCastleForTest) battle.st.castle = battleCastleForTest;
    ASSERT_TRUE(SaveGameSlot(7, game_mode::kSlg));
    // Back to the good game, then try to load the damaged one.
    BuildSmallWorld();
    StartAtTurn(1);
    // Fields the damage cases touch outside the world build are set back by hand, so the good game
    // is restored before the load is tried.
    FirstTurnFlag = 0;
    UnificationStage = 0;
    g_TurnWork.war = goodWar;
    battle.st = ScriptedBattle::State{};
    battleCastleForTest = 0;
    // The restored game must match the hash taken before the damage, so any later difference can
    // only come from the refused load.
    ASSERT_EQ(WorldHash(), good);
    EXPECT_FALSE(LoadGameSlot(7));
    EXPECT_EQ(WorldHash(), good);
    EXPECT_EQ(std::memcmp(&g_StepMachine, &goodSteps, sizeof goodSteps), 0);
    EXPECT_EQ(g_TurnWork.war.daimyoSlot, goodWar.daimyoSlot);
  }
  // The undamaged game loads.
  ASSERT_TRUE(SaveGameSlot(7, game_mode::kSlg));
  // A clean save loading from the same slot shows that the refusals came from the damage, not from
  // the slot.
  EXPECT_TRUE(LoadGameSlot(7));
}

TEST_F(TurnSaveTest, RegisteringTheWarFieldsChangesNothing) {
  g_TurnWork.war.clanPos = 9;
  const StepMachine before = g_StepMachine;
  // The same fields for a load and a save, 35 bytes of marches then the battle port's.
  SaveBlockList forLoad, forSave;
  RegisterWarStateForLoad(&forLoad);
  RegisterWarStateForSave(&forSave);
  // Twenty-nine blocks, in the same order for both lists. Block 0 is resolveIndex and block 21 is
  // the battle port's mode, so the march fields take blocks 0 to 20.
  ASSERT_EQ(forLoad.Count(), 29u);
  ASSERT_EQ(forSave.Count(), 29u);
  for (size_t i = 0; i < forLoad.Count(); ++i) {
    EXPECT_EQ(forLoad[i].data, forSave[i].data);
    EXPECT_EQ(forLoad[i].size, forSave[i].size);
  }
  EXPECT_EQ(forSave[0].data, &g_TurnWork.war.resolveIndex);
  EXPECT_EQ(forSave[21].data, &battle.st.mode);
  EXPECT_EQ(forSave.TotalSize(), kWarStateBytes);
  // The value 9 set above survives, so registering only records addresses and sizes.
  EXPECT_EQ(g_TurnWork.war.clanPos, 9);
  EXPECT_EQ(std::memcmp(&g_StepMachine, &before, sizeof before), 0);
}

TEST_F(TurnSaveTest, UnificationConditionTable) {
  struct Case {
    bool storyOn;
    int revenue, prestige;
    bool holds33;
    bool want;
  };
  // With the story off, revenue 13000 with prestige 19 passes, 12000 needs prestige 20, 60000 with
  // prestige 13 fails, and not holding country 33 fails. With the story on, 14000 passes even with
  // prestige 0, while 13999 fails even with prestige 20.
  const Case cases[] = {
      {false, 12000, 19, true, false}, {false, 13000, 19, true, true},   {false, 60000, 13, true, false},
      {false, 12000, 20, true, true},  {false, 13000, 19, false, false}, {true, 14000, 0, true, true},
      {true, 13999, 20, true, false},
  };
  for (const Case& c : cases) {
    // The trace key packs both numbers; for example, 13000 and 19 give 1300019.
    SCOPED_TRACE(c.revenue * 100 + c.prestige);
    // The flag is inverted: the story is on when the block flag is 0.
    StoryEventBlockFlag = c.storyOn ? 0 : 1;
    DaimyoTable[player].revenue = static_cast<uint16_t>(c.revenue);
    DaimyoTable[player].prestige = static_cast<uint8_t>(c.prestige);
    KuniTable[33].holder = c.holds33 ? static_cast<uint8_t>(player) : kNoDaimyo;
    EXPECT_EQ(UnificationConditionHolds(), c.want);
  }
}

}  // namespace
