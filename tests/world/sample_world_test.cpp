// The sample world built into the game folder, as a new player meets it: every castle can be
// picked in its province's view, castle names read right with the suffix the texts add, and every
// clan finds an alliance partner in its first season.
#include <algorithm>
#include <string>

#include "core/game_file.h"
#include "world/commands/strategy_rules.h"
#include "world/scenario_tables.h"
#include "world/turn/season_turn.h"
#include "world/world_queries.h"
#include "world_fixture.h"

namespace {

class SampleWorldTest : public WorldTest {
 protected:
  void TearDown() override {
    PlayerDaimyoId = 0;
    SetModuleDir("/");
    WorldTest::TearDown();
  }
  void Load(int scenario) {
    ASSERT_TRUE(SetModuleDirFromHost(V4_TEST_GAME_DIR));
    ASSERT_TRUE(LoadScenarioTables(ScenarioDirectory(scenario).c_str())) << scenario;
  }
};

// The name as stored (Shift-JIS) ends in the two bytes of 城, read lead byte by lead byte so that a
// trail byte is never taken for the start of a character.
bool EndsInCastleSuffix(const char* name, size_t width) {
  const std::string castle = "城";  // the source is compiled to CP932
  size_t i = 0, last = std::string::npos;
  while (i < width && name[i]) {
    last = i;
    const auto b = static_cast<unsigned char>(name[i]);
    i += ((b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC)) ? 2 : 1;
  }
  return last != std::string::npos && std::string(name + last, std::min(i, width) - last) == castle;
}

TEST(CastleSuffix, ReadsWholeCharacters) {
  struct Case {
    const char* name;
    bool ends;
  } cases[] = {{"梅城", true}, {"梅山", false}, {"城山", false}, {"", false}, {"ソ城", true}, {"表", false}};
  for (const Case& c : cases) EXPECT_EQ(EndsInCastleSuffix(c.name, 8), c.ends) << c.name;
}

TEST_F(SampleWorldTest, EveryProvinceFitsTheViewsCastleSlotsAndNoNameCarriesTheSuffix) {
  for (int n : {0, 1}) {
    SCOPED_TRACE("scenario " + std::to_string(n));
    Load(n);
    for (int k = 0; k < kKuniCount; ++k) EXPECT_LE(CountKuniSiro(k), kProvinceCastleSlots) << GetKuniName(k);
    for (int s = 0; s < kSiroSlots; ++s)
      if (IsSiroInUse(s)) {
        EXPECT_FALSE(EndsInCastleSuffix(SiroTable[s].name, sizeof SiroTable[s].name)) << s;
      }
  }
}

// Every clan, as the player, finds in its first season a country whose holder it can ask for an
// alliance; and every clan holds its home country from the start (a partner for the others).
TEST_F(SampleWorldTest, EveryClanFindsAnAlliancePartnerInItsFirstSeason) {
  for (int n : {0, 1}) {
    SCOPED_TRACE("scenario " + std::to_string(n));
    Load(n);
    RecalcKuniOwners();
    int clans = 0;
    for (int c = 0; c < kDaimyoInPlay; ++c) {
      if (DaimyoTable[c].head >= NullBusyoId) continue;
      ++clans;
      EXPECT_EQ(KuniTable[GetDaimyoHomeKuni(c)].holder, c) << "clan " << c << " holds its home country";
      PlayerDaimyoId = static_cast<uint8_t>(c);
      int partners = 0;
      for (int k = 0; k < kKuniCount; ++k) partners += AllianceKuniRefusal(static_cast<uint32_t>(k)) == 0;
      EXPECT_GT(partners, 0) << "clan " << c;
    }
    EXPECT_GE(clans, n == 0 ? 60 : 30);
  }
}

// A clan's revenue and a province's total value are 16-bit fields: a clan holding every castle of
// every province, each land and town raised to its limit, reads its true revenue, not a clamped one.
TEST_F(SampleWorldTest, AClanHoldingEverythingAtItsLimitsReadsItsTrueRevenue) {
  for (int n : {0, 1}) {
    SCOPED_TRACE("scenario " + std::to_string(n));
    Load(n);
    for (int s = 0; s < kSiroCount; ++s)
      if (IsSiroInUse(s)) SiroTable[s].owner = 0;
    int revenue = 0;
    for (int k = 0; k < kKuniCount; ++k) {
      KuniRecord& r = KuniTable[k];
      ASSERT_EQ(GetDaimyoKuniShare(k, 0), 100) << "province " << k;
      r.land = r.landLimit;
      r.town = r.townLimit;
      revenue += r.land;
    }
    EXPECT_LE(revenue, 0xFFFF);
    RecalcAllRevenues();
    EXPECT_EQ(DaimyoTable[0].revenue, revenue);
    for (int k = 0; k < kKuniCount; ++k) EXPECT_EQ(KuniTable[k].total, KuniTable[k].land + KuniTable[k].town * 4 / 10);
  }
}

}  // namespace
