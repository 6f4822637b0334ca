// Faults found on a second reading of the world code: what a new world keeps, bonded loyalty,
// generals who find no list entry, and a start slot that cannot be loaded.
#include <string>

#include "core/game_file.h"
#include "world/record_lists.h"
#include "world_fixture.h"
#include "tests/support/scoped_services.h"
#include "world/world_services.h"

namespace {

using SecondReadingTest = WorldTest;

// Clearing must empty both the event map and the generals' flag table, so a new world starts with
// no events or flags left from the last one; the key listing and the visitable check confirm the
// map also reads as empty through those calls.
TEST_F(SecondReadingTest, ClearingTheWorldEmptiesTheEventMapAndTheGeneralsFlags) {
  RegisterSlgEvent(12, "千森 政長", 1, 0);
  BusyoFlagTable[7] = 3;
  ClearWorldTables();
  EXPECT_TRUE(SlgEventMap.empty());
  EXPECT_EQ(BusyoFlagTable[7], 0);
  std::vector<uint32_t> keys;
  ListSlgEventKeys(keys);
  EXPECT_TRUE(keys.empty());
  EXPECT_TRUE(NoVisitableBusyo());
}

// A bonded general holds the kBondedLoyalty marker as his loyalty, and every setter, adder and
// decay must leave it alone while a plain general beside him takes the same change.
TEST_F(SecondReadingTest, LoyaltyChangesKeepTheBondedMarker) {
  WorldBuilder w;
  int k = w.Kuni("尾張");
  int a = w.Siro(k, "鷹山", 0);
  w.Clan("霧島");
  int bonded = w.Busyo("霧島 信房", a);
  int plain = w.Busyo("千森 政長", a);
  w.Place();
  SetBusyoKizuna(bonded, true);
  ASSERT_EQ(BusyoTable[bonded].loyalty, kBondedLoyalty);
  struct Case {
    const char* what;
    void (*change)(uint32_t);
    // The plain general is reset to 10 before each change, so each value traces from 10: set 99 is
    // capped at 16, add +3 gives 13, and add -20 stops at 1 instead of reaching 0.
    int plainAfter;  // from 10
  };
  const Case cases[] = {
      {"set 5", [](uint32_t g) { SetBusyoLoyalty(g, 5); }, 5},
      {"set 99", [](uint32_t g) { SetBusyoLoyalty(g, 99); }, 16},
      {"add +3", [](uint32_t g) { AddBusyoLoyalty(g, 3); }, 13},
      {"add -20", [](uint32_t g) { AddBusyoLoyalty(g, -20); }, 1},
  };
  for (const Case& c : cases) {
    BusyoTable[plain].loyalty = 10;
    c.change(static_cast<uint32_t>(bonded));
    c.change(static_cast<uint32_t>(plain));
    EXPECT_EQ(BusyoTable[bonded].loyalty, kBondedLoyalty) << c.what;
    EXPECT_EQ(BusyoTable[plain].loyalty, c.plainAfter) << c.what;
  }
  // Enough decays that a plain general surely loses some; the bonded one keeps his marker.
  BusyoTable[plain].loyalty = 16;
  // Starting the plain general at the cap of 16 and decaying him 400 times must lower him at least
  // once but never below 1.
  for (int i = 0; i < 400; ++i) {
    DecayBusyoLoyalty(bonded);
    DecayBusyoLoyalty(plain);
  }
  EXPECT_EQ(BusyoTable[bonded].loyalty, kBondedLoyalty);
  EXPECT_LT(BusyoTable[plain].loyalty, 16);
  EXPECT_GE(BusyoTable[plain].loyalty, 1);
  EXPECT_TRUE(IsBusyoLoyaltyFixed(bonded));
}

// One general more than a list holds: he is reported and left without a castle, not kept in a
// castle that does not list him.
TEST_F(SecondReadingTest, AGeneralWithNoFreeListEntryIsReported) {
  struct Case {
    bool independent;
    const char* says;
  };
  // Each case fills a castle's list one past kDokuSlots. An unowned castle overflows the
  // independents' list and an owned one the vassals' list, and each reports its own message text
  // under the same box title.
  for (const Case& c : {Case{true, "浪人の枠が一杯です"}, Case{false, "家臣枠が一杯です"}}) {
    boxes.boxes.clear();
    WorldBuilder w;
    int k = w.Kuni("尾張");
    int owner = c.independent ? kNoDaimyo : 0;
    int a = w.Siro(k, "鷹山", owner);
    w.Clan("霧島");
    int first = -1, last = -1;
    for (int i = 0; i < kDokuSlots + 1; ++i) {
      last = w.Busyo("千森 政長", a);
      if (first < 0) first = last;
    }
    // Only the clan case names the first general as head, so the owned castle belongs to a clan
    // that has a head.
    if (!c.independent) w.Head(0, first);
    w.Place();
    // The general who found no entry is left with no castle, while the one before him, the last to
    // fit, stays stationed there.
    EXPECT_EQ(BusyoTable[last].siro, kNoSiro) << c.says;
    EXPECT_EQ(BusyoTable[last - 1].siro, a) << c.says;
    bool told = false;
    for (const v4test::RecordedBox& b : boxes.boxes)
      told = told || (b.title == "SLGデータエラー" && b.text.find(c.says) != std::string::npos);
    EXPECT_TRUE(told) << c.says;
  }
}

// The stub rules port records the slot it is asked for and always fails. The start must then
// report the error, clear StartSlot to -1 and fall back to a new game of scenario 0, seen by its
// start year of 1550.
TEST_F(SecondReadingTest, AStartSlotThatCannotBeLoadedIsReportedAndANewGameStarts) {
  struct Rules : SlgRulesPort {
    int tried = -1;
    bool LoadGameSlot(int slot) override {
      tried = slot;
      return false;
    }
  } rules;
  ScopedServices<WorldServices> scopedWorld([&](WorldServices& sv) { sv.slgRules = &rules; });
  ASSERT_TRUE(SetModuleDirFromHost(V4_TEST_GAME_DIR));
  ScenarioNumber = 0;
  StartSlot = 7;
  GameYear = 0;
  BeginGameOrLoad();
  EXPECT_EQ(rules.tried, 7);
  EXPECT_EQ(StartSlot, -1);
  EXPECT_TRUE(boxes.Has("SLGデータエラー"));
  EXPECT_EQ(GameYear, 1550) << "the scenario started instead";
  // Resetting the module directory keeps the test game directory from reaching later tests.
  SetModuleDir("/");
}

// The built sample world: no general's stats fall when he rises a stage, and every carry-over entry
// has a real cost.
TEST_F(SecondReadingTest, SampleWorldStagesNeverFallAndCarryOversHaveValues) {
  ASSERT_TRUE(SetModuleDirFromHost(V4_TEST_GAME_DIR));
  for (int n : {0, 1}) {
    ASSERT_TRUE(LoadScenarioTables(ScenarioDirectory(n).c_str())) << n;
    int falls = 0, headsChecked = 0;
    std::string first;
    // For each general, none of the four stats may drop from one stage block to the next. The
    // first fall is named so that a failure points at the record.
    for (int g = 0; g < NullBusyoId; ++g) {
      const BusyoRecord& b = BusyoTable[g];
      for (int i = 0; i < 4; ++i)
        for (int st = 1; st < 3; ++st)
          if (b.stageBlock[st].stat[i] < b.stageBlock[st - 1].stat[i]) {
            if (first.empty())
              first = std::string(GetBusyoName(g)) + " stat " + std::to_string(i) + " stage " + std::to_string(st + 1);
            ++falls;
          }
    }
    // Counting heads below NullBusyoId shows that the tables loaded clans with heads, so zero
    // falls cannot come from an empty table.
    for (int c = 0; c < kDaimyoInPlay; ++c) headsChecked += DaimyoTable[c].head < NullBusyoId;
    EXPECT_EQ(falls, 0) << "scenario " << n << ": " << first;
    EXPECT_GT(headsChecked, 0);
    HikitugiList carry;
    // LoadHikitugi reads the carry-over list for ScenarioNumber, so it is set to the scenario just
    // loaded and put back to 0 at the end.
    ScenarioNumber = n;
    ASSERT_TRUE(LoadHikitugi(carry));
    ASSERT_FALSE(carry.empty());
    for (const auto& [id, value] : carry) {
      EXPECT_GE(HikitugiCost(value), 1) << "scenario " << n << " general " << id;
      EXPECT_LE(HikitugiCost(value), 99) << "scenario " << n << " general " << id;
      EXPECT_LT(HikitugiPage(value), 3) << "the dialog has three tabs; scenario " << n << " general " << id;
    }
  }
  ScenarioNumber = 0;
  SetModuleDir("/");
}

}  // namespace
