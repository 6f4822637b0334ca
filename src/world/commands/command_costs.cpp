/*
 * Computes the prices, caps and yields of the player's commands from the clan, country, castle and
 * general tables, as free functions that keep no state of their own. A local helper scans the
 * player clan's vassals for the strongest holder of a skill in one country. The applicant count
 * scales up by that strength and the gun price scales down by it, through SkillFactorUp and
 * SkillFactorDown. Fractional steps go through TruncProduct and FloatTerm, and several results are
 * clamped to the range of the field that stores them.
 */
#include "world/commands/command_costs.h"

#include <algorithm>
#include <cmath>

#include "world/float_rules.h"
#include "world/world_queries.h"
#include "world/world_tables.h"

namespace {

// Returns null when PlayerDaimyoId is not a clan in play, so every caller checks before reading a
// field.
const DaimyoRecord* Player() { return PlayerDaimyoId < kDaimyoInPlay ? &DaimyoTable[PlayerDaimyoId] : nullptr; }

// The bound check comes first, so a general whose castle index is past the table is never in any
// country.
bool InKuni(uint16_t siro, uint8_t kuni) { return siro < kSiroSlots && SiroTable[siro].kuni == kuni; }

// Best strength of a skill kind among the player's generals in a country; -1 none.
int BestSkillInKuni(uint8_t kuni, int kind, uint16_t* who) {
  const DaimyoRecord* p = Player();
  int best = -1;
  // who is reset before the early return, so a caller sees kNoBusyo even for a bad country or no
  // player clan.
  if (who) *who = kNoBusyo;
  if (!p || kuni >= kKuniCount) return best;
  for (int i = 0; i < kVassalScan; ++i) {
    const uint16_t b = p->vassals[i];
    // Skips empty or out-of-range vassal slots, generals posted in another country and generals
    // without the skill.
    if (b >= kBusyoCount || !InKuni(BusyoTable[b].siro, kuni) || !HasSkillEffect(b, kind)) continue;
    const int v = GetSkillEffectValue(b, kind);
    // Strict greater-than keeps the first vassal in scan order when two have equal strength.
    if (v > best) {
      best = v;
      if (who) *who = b;
    }
  }
  return best;
}

}  // namespace

float RecruitRatio(uint32_t clan) {
  if (clan >= kDaimyoSlots) return 0.0f;
  const DaimyoRecord& d = DaimyoTable[clan];
  if (d.rank <= 1) return 0.35f;
  if (d.rank == 2) return 0.3f;
  // Integer division truncates toward zero, so revenue 5000 gives q 25 and ratio 0.25, while
  // revenue 12000 gives q 18, which is below 20 and so gives 0.2.
  const int q = (30000 - d.revenue) / 1000;
  return q < 20 ? 0.2f : static_cast<float>(q) / 100.0f;
}

int GetHireLimit(uint32_t clan) {
  if (clan >= kDaimyoSlots) return 0;
  const DaimyoRecord& d = DaimyoTable[clan];
  constexpr int kMostSoldiers = kVassalScan * 50;
  // Example: revenue 10000 at ratio 0.2 keeps 2000 soldiers; with 500 already held, the limit is
  // 1500.
  int limit = TruncProduct(d.revenue, RecruitRatio(clan)) - d.soldiers;
  if (limit > kMostSoldiers) limit = kMostSoldiers - d.soldiers;
  return std::clamp(limit, 0, kMostSoldiers);
}

int GetKuniApplicants(uint8_t kuni, uint16_t* busyoOut) {
  if (busyoOut) *busyoOut = kNoBusyo;
  if (kuni >= kKuniCount) return 0;
  const KuniRecord& k = KuniTable[kuni];
  // Integer path, used when no general in the country has skill 26: base 30 at share 50 gives 15.
  const int plain = k.recruitBase * k.playerShare / 100;
  uint16_t who = kNoBusyo;
  const int best = BestSkillInKuni(kuni, 26, &who);
  int n = plain;
  if (best >= 0) {
    // The division is done in floating point here, so the fraction survives until TruncProduct
    // applies the skill factor.
    n = TruncProduct(k.recruitBase * k.playerShare / 100.0, SkillFactorUp(best));
    if (busyoOut) *busyoOut = who;
  }
  return std::clamp(n, 0, 254);
}

int GetGunPrice(uint8_t kuni) {
  const DaimyoRecord* p = Player();
  // With no player clan the base is 0, and the floor below turns the price into 1.
  const int base = p ? 2 * p->gunRate : 0;
  const int best = BestSkillInKuni(kuni, 25, nullptr);
  const int price = best < 0 ? base : TruncProduct(base, SkillFactorDown(best));
  return std::max(price, 1);
}

int GetRewardCost(int choice) { return choice == 0 ? kRewardSmallCost : choice == 1 ? kRewardLargeCost : 0; }

bool IsCommandCostAffordable(int choice) {
  const DaimyoRecord* p = Player();
  return p && GetRewardCost(choice) <= p->money;
}

int GetInfoCost(int rank) { return rank <= 1 ? 0 : (rank == 2 ? 10 : 20); }

int FloodControlCost() { return kFloodControlCost; }

int FreeMarketCost() { return CurrentKuniId < kKuniCount ? KuniTable[CurrentKuniId].town / 10 : 0; }

int SiroWorkCost(uint16_t busyo, int levels) {
  // An out-of-range general gets the largest cost the clamp allows.
  if (busyo >= kBusyoCount) return 0xFFFF;
  const int s = std::min(GetBusyoStat3(busyo), 16);
  // The stat is capped at 16, so s / 5 is at most 3.2. Example: s 10 and 2 levels give a term of
  // 20, and then 20 x 5 x 0.125 = 12.5, which truncates to 12 with a factor of 1.0.
  const float term = FloatTerm(20.0 - s / 5.0 + levels);
  const double v = static_cast<double>(term) * (levels + 3) * 0.125 *
                   static_cast<double>(SkillFactorDown(GetSkillEffectValue(busyo, 27)));
  return std::clamp(static_cast<int>(v), 0, 0xFFFF);
}

bool IsSiroWorkAffordable(uint16_t busyo, int levels) {
  const DaimyoRecord* p = Player();
  // A level count below one is refused before any cost is computed.
  return p && levels >= 1 && SiroWorkCost(busyo, levels) <= p->money;
}

int GetSiroLevelCap(uint32_t clan, uint16_t siro) {
  if (clan >= kDaimyoSlots || siro >= kSiroSlots) return 0;
  // Example: revenue 10000 has root 100, giving a cap of 55, which is then limited by the castle's
  // own maximum level.
  const float root = static_cast<float>(std::sqrt(static_cast<double>(DaimyoTable[clan].revenue)));
  const int cap = static_cast<int>(static_cast<double>(root) * 0.5 + 5);
  return std::min(cap, static_cast<int>(SiroTable[siro].maxLevel));
}

int MoveCostPerBusyo(int rank) { return rank <= 1 ? 1 : (rank == 2 ? 3 : 5); }
// The result goes negative when a castle already lists more than kSiroListLen generals.
int SiroBusyoRoom(uint16_t siro) { return kSiroListLen - CountSiroBusyo(siro); }

int FloodControlGain(int stat3, int draw01, int skill30) {
  // Example: stat 50 with draw 1 gives 2 x 10 x 2 = 40 before the skill factor.
  const double product = 2.0 * (stat3 / 5.0) * (draw01 + 1);
  return std::max(TruncProduct(product, SkillFactorUp(skill30)), 0);
}

int FreeMarketGain(int stat3, int town, int draw01, int skill31) {
  const float f = SkillFactorUp(skill31);
  const float a = FloatTerm(stat3 / 5.0);
  const float b = FloatTerm(town * (draw01 + 1) / 10.0 * static_cast<double>(f));
  // Example: stat 50, town 200, draw 0 and a factor of 1.0 give a = 10 and b = 20, so the gain is
  // 10 / 10 x 20 = 20.
  return std::max(static_cast<int>(static_cast<double>(a) / 10.0 * static_cast<double>(b)), 0);
}

int LevyAmount(int koku, int town, int draw200) {
  // Example: koku 1000, town 500 and draw 100 give 6000 x 0.25 x 200 / 1000 = 300, which is
  // clamped to 255.
  const double v = (5.0 * koku + 2.0 * town) * 0.25 * (draw200 + 100) / 1000.0;
  return std::clamp(static_cast<int>(v), 0, 255);
}

int LevyMoodDrop(int x, int draw100, int skill28) {
  // Example: x 10, draw 50 and a factor of 1.0 give a drop of 10.
  const double v = (20.0 - x) * static_cast<double>(FloatTerm((draw100 + 50) / 100.0)) *
                   static_cast<double>(SkillFactorDown(skill28));
  return std::max(static_cast<int>(v), 0);
}

int RecruitMoodDrop(int mood, int v, int value) {
  // The guard keeps a value of 0 (or below) from dividing. Example: mood 60, 50 soldiers and value
  // 1000 give 9000 / 1000 = 9.
  if (value <= 0) return 0;
  return mood * v * 3 / value;
}
