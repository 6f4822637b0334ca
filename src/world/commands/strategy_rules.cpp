// Prices, chance tests and alliance bookkeeping of the strategy and diplomacy commands.
#include "world/commands/strategy_rules.h"

#include <algorithm>
#include <cmath>

#include "world/slg_util.h"
#include "world/world_queries.h"
#include "world/world_tables.h"

// Nonzero makes PlotSucceeds return true before it draws anything, so a run with the switch on
// takes no random numbers from the plot test.
uint8_t DebugPlotSwitch = 0;

namespace {

// Clan ids are those below kDaimyoInPlay. Koku and Prestige give 0 for any other id, so callers
// that divide by them must guard the divisor themselves.
bool IsClan(uint32_t c) { return c < kDaimyoInPlay; }
int Koku(uint32_t c) { return IsClan(c) ? DaimyoTable[c].revenue : 0; }
int Prestige(uint32_t c) { return IsClan(c) ? DaimyoTable[c].prestige : 0; }

// Sets allyMark on every castle whose lord is lordClan, skipping castles with no country (255) or
// no owner. FormAlliance passes 1 and BreakAlliance passes 0.
void MarkAlliedLords(uint32_t lordClan, uint8_t mark) {
  for (SiroRecord& s : SiroTable)
    if (s.kuni != 255 && s.owner != kNoDaimyo && s.lord == lordClan) s.allyMark = mark;
}

// Removes other from clan's three ally slots; the later ids and their counters move up together.
void RemoveAlly(uint32_t clan, uint32_t other) {
  DaimyoRecord& d = DaimyoTable[clan];
  // Only the first match is removed, and an absent id changes nothing. For example, allies {4,7,9}
  // with 4 removed become {7,9,none}, and the standings shift the same way.
  for (int i = 0; i < 3; ++i) {
    if (d.allies[i] != other) continue;
    for (int j = i; j < 2; ++j) {
      d.allies[j] = d.allies[j + 1];
      d.allyStanding[j] = d.allyStanding[j + 1];
    }
    d.allies[2] = kNoDaimyo;
    d.allyStanding[2] = 0;
    return;
  }
}

// Fills the first empty slot and starts its counter at kAllianceCounter (20). It returns false
// when all three slots are taken, which FormAlliance never reaches because it checks room first.
bool AddAlly(uint32_t clan, uint32_t other) {
  DaimyoRecord& d = DaimyoTable[clan];
  for (int i = 0; i < 3; ++i)
    if (d.allies[i] == kNoDaimyo) {
      d.allies[i] = static_cast<uint8_t>(other);
      d.allyStanding[i] = kAllianceCounter;
      return true;
    }
  return false;
}

}  // namespace

// Under 1000 koku the cost is half the soldiers, rounded up (7 soldiers cost 4). Otherwise the
// factor rises 0.25 per full thousand above 1000, capped at 2. At 2500 koku the factor is 1.25, so
// 7 soldiers cost 8 (8.75 truncated). At 5000 koku or more the factor is 2.
int InvadeCostPerBusyo(uint16_t busyo) {
  if (busyo >= kBusyoCount) return 0;
  const int k = Koku(PlayerDaimyoId);
  const int soldiers = BusyoTable[busyo].soldiers;
  if (k < 1000) return (soldiers + 1) / 2;
  const double m = std::min(std::trunc((k - 1000) / 1000.0) * 0.25 + 1.0, 2.0);
  return static_cast<int>(soldiers * m);
}

// Only the first kVassalScan vassal slots of the player's clan are scanned. A general counts when
// his marchFlag is 1 and his siro2 is this castle.
int CountBusyoMarchingTo(uint16_t siro) {
  if (!IsClan(PlayerDaimyoId)) return 0;
  int n = 0;
  for (int i = 0; i < kVassalScan; ++i) {
    const uint16_t b = DaimyoTable[PlayerDaimyoId].vassals[i];
    if (b < kBusyoCount && BusyoTable[b].marchFlag == 1 && BusyoTable[b].siro2 == siro) ++n;
  }
  return n;
}

int MarchBusyoRoom(uint16_t siro) { return kSiroListLen - CountBusyoMarchingTo(siro); }

namespace {
// The discount uses integer division. For x=10 and r=3 the price is 50-10-7=33, and for r=0 it is
// 40. A larger r is cheaper, so PlotCostRange takes r=3 as its least and r=0 as its most.
int PlotPrice(int x, int r) { return std::max(0, kPlotBaseCost - x - x * r / 4); }
}  // namespace

int PlotCost(uint16_t busyo) {
  const int x = GetBusyoStat2(busyo) / 5;
  return PlotPrice(x, SlgRandom(4));
}

PriceRange PlotCostRange(uint16_t busyo) {
  const int x = GetBusyoStat2(busyo) / 5;
  return {PlotPrice(x, 3), PlotPrice(x, 0)};
}

// A plain 32% draw comes first. If it fails, a 10% draw opens up to x more 32% draws. The number
// of draws therefore varies, which matters to tests that script SlgRandom. When x is 0 or less,
// there are no extra tries.
bool PlotSucceeds(int x) {
  if (DebugPlotSwitch) return true;
  if (SlgRandom(100) < 32) return true;
  if (SlgRandom(100) < 10)
    for (int i = 0; i < x; ++i)
      if (SlgRandom(100) < 32) return true;
  return false;
}

// With the skill, the level drops by that percent: level 40 with skill 25 gives 30. Without it,
// the drop is 15 to 24 percent: level 40 with a draw of 5 loses 20% and gives 32. A skill of 100
// gives 0.
int PlotNewLevel(int level, int skill34) {
  int next;
  if (skill34 > 0)
    next = static_cast<int>(level - level * skill34 / 100.0);
  else
    next = static_cast<int>(level - (15 + SlgRandom(10)) * level / 100.0);
  return std::min(next, kSiroLevelCap);
}

// A target with no clan scores (x + prestige)/10 + 1. Otherwise, for example, prestige 40 and x 10
// against loyalty 20 (capped to 16) plus prestige 24 give 50/40 = 1. Koku 3000 against 1000 adds
// 2*3, so the score is 7.
int SecretContactScore(uint16_t busyo, uint16_t target) {
  const uint32_t a = GetBusyoDaimyo(busyo);
  const uint32_t b = GetBusyoDaimyo(target);
  const int x = GetBusyoStat2(busyo) / 5;
  if (!IsClan(b)) return (x + Prestige(a)) / 10 + 1;
  // Divisors of at least 1: a loyalty byte of 0 with a clan of no prestige, a clan of no koku.
  const int loyalty = std::min<int>(BusyoTable[target].loyalty, 16);
  const int under = std::max(1, loyalty + Prestige(b));
  const int koku = std::max(1, Koku(b));
  return (Prestige(a) + x) / under + 2 * (Koku(a) / koku);
}

// The CP, the money and the ordered bit are spent before the roll, so they go whether the contact
// works or not. The 1..6 roll is drawn even when skill 33 later replaces it with a 1..100 roll
// against the skill value. A score of 7 or more always wins.
bool TrySecretContact(uint16_t busyo, uint16_t target) {
  if (busyo >= kBusyoCount || target >= kBusyoCount) return false;
  const uint32_t a = GetBusyoDaimyo(busyo);
  int roll = SlgRandom(6) + 1;
  BusyoTable[busyo].cmdFlags |= 1;
  AddDaimyoCP(a, -kSecretContactCp);
  AddDaimyoMoney(a, -kSecretContactCost);
  int score = SecretContactScore(busyo, target);
  if (HasSkillEffect(busyo, 33)) {
    score = GetSkillEffectValue(busyo, 33);
    roll = SlgRandom(100) + 1;
  }
  const bool won = roll < score;
  BusyoTable[target].contactDaimyo = won ? static_cast<uint16_t>(a) : 0xFFFF;
  BusyoTable[target].cmdFlags |= 8;
  return won;
}

// Looks only in a's list.
bool IsAllied(uint32_t a, uint32_t b) {
  if (!IsClan(a)) return false;
  for (int i = 0; i < 3; ++i)
    if (DaimyoTable[a].allies[i] == b) return true;
  return false;
}

// The checks run in this order, so a country that fails several of them gets the first code.
int AllianceKuniRefusal(uint32_t kuni) {
  if (kuni >= kKuniCount) return 33;
  const uint8_t t = KuniTable[kuni].holder;
  if (!IsClan(t)) return 33;
  if (t == PlayerDaimyoId) return 37;
  if (IsAllied(PlayerDaimyoId, t)) return 38;
  // A clan is asked once a turn: its negotiated mark bars it until the marks clear.
  return (DaimyoTable[t].turnFlags & 1) ? 29 : 0;
}

// Invalid ids, a == b, an existing alliance or a full list all return silently. Only the player's
// side marks castles, through the partner's lords.
void FormAlliance(uint32_t a, uint32_t b) {
  if (!IsClan(a) || !IsClan(b) || a == b || IsAllied(a, b)) return;
  // Both lists must have room, so that no one-sided alliance is written.
  auto room = [](uint32_t c) {
    for (int i = 0; i < 3; ++i)
      if (DaimyoTable[c].allies[i] == kNoDaimyo) return true;
    return false;
  };
  if (!room(a) || !room(b)) return;
  AddAlly(a, b);
  AddAlly(b, a);
  if (a == PlayerDaimyoId) MarkAlliedLords(b, 1);
  if (b == PlayerDaimyoId) MarkAlliedLords(a, 1);
}

// Runs even when the two are not allied: the removals then change nothing, but t's lords' castle
// marks are still cleared.
void BreakAlliance(uint32_t t) {
  if (!IsClan(t) || !IsClan(PlayerDaimyoId)) return;
  RemoveAlly(PlayerDaimyoId, t);
  RemoveAlly(t, PlayerDaimyoId);
  MarkAlliedLords(t, 0);
}

// Neighbours of 255 or out of range are skipped. An unheld neighbour counts as open. A clan
// holding no country is enclosed, because the loop never returns false.
bool IsDaimyoEnclosed(uint32_t t) {
  for (int k = 0; k < kKuniCount; ++k) {
    if (KuniTable[k].holder != t) continue;
    for (uint8_t n : KuniTable[k].neighbours) {
      if (n == 255 || n >= kKuniCount) continue;
      const uint8_t h = KuniTable[n].holder;
      if (h == t || h == PlayerDaimyoId) continue;
      if (h == kNoDaimyo || !IsAllied(t, h)) return false;
    }
  }
  return true;
}

// For example, koku 4000 against 2000 gives a ratio of 2, doubled to 4 when enclosed. With d=7, v
// is 7. The threshold runs from 1.00 to 4.99, so v=7 always passes. Both draws are taken before
// the full-list and clan-set refusals, and skill 29 replaces the test with a third, percent draw.
bool DiplomacySucceeds(uint32_t t, uint16_t busyo) {
  if (!IsClan(t)) return false;
  const uint32_t p = PlayerDaimyoId;
  // A clan of no koku counts as if the player had ten times its own.
  double ratio = Koku(t) > 0 ? static_cast<double>(Koku(p)) / Koku(t) : 10.0;
  if (IsDaimyoEnclosed(t)) ratio *= 2;
  const int d = Prestige(p) - Prestige(t) + GetBusyoStat2(busyo) / 5;
  const double v = 2 * ratio * d / 7 - 1;
  const int u = SlgRandom(4);
  const int w = SlgRandom(100);
  const double threshold = (w + 100.0 * u + 100) / 100.0;
  bool full = true;
  for (int i = 0; i < 3; ++i)
    if (DaimyoTable[t].allies[i] == kNoDaimyo) full = false;
  if (full) return false;
  for (uint8_t c : DaimyoTable[t].clanSet)
    if (c == p) return false;
  const int s = GetSkillEffectValue(busyo, 29);
  if (s > 0) return SlgRandom(100) < s;
  return v > threshold;
}

// The gauge is 100 when a and b are even. With a=40 and b=10 it gives 25, and with a=10 and b=40
// it gives 175. When both are 0, it gives keep.
int PoachGauge(int keep, int a, int b) {
  if (b < a && a != 0) return b * 100 / a;
  if (b > a) return 200 - a * 100 / b;
  return keep;
}

namespace {
struct PoachTerms {
  double ratio;
  int l, k;
  uint8_t a, b;
};
// A target of no clan uses ratio 1, loyalty 5 and prestige 5. For example, player koku 3000
// against a clan's 1000 gives 3000/2000 = 1.5.
PoachTerms Terms(uint32_t c, uint16_t target, uint16_t busyo) {
  PoachTerms t{1.0, 5, 5, 0, 0};
  if (IsClan(c)) {
    // A clan of no koku gives the capped ratio.
    t.ratio = Koku(c) > 0 ? std::min(static_cast<double>(Koku(PlayerDaimyoId)) / (2.0 * Koku(c)), 2.0) : 2.0;
    t.k = Prestige(c);
    t.l = BusyoTable[target].loyalty;
  }
  t.b = static_cast<uint8_t>(t.l + t.k);
  t.a = static_cast<uint8_t>(Prestige(PlayerDaimyoId) + GetBusyoStat2(busyo) / 5);
  return t;
}
}  // namespace

// a=45 and b=20 give 2, plus a ratio of 1.5, for a score of 3.5.
double PoachScore(uint32_t c, uint16_t target, uint16_t busyo) {
  const PoachTerms t = Terms(c, target, busyo);
  // Integer quotient plus the koku term; a divisor of at least 1.
  return static_cast<double>(t.a / std::max<int>(1, t.b)) + t.ratio;
}

// The last stop is (0,1) → 200 on success and (1,0) → 0 on failure, so the gauge ends at an end.
// With a score of 3.5, the rolls 1..3 win. Skill 32 swaps in a 0..99 roll against its value.
bool PoachSucceeds(uint32_t c, uint16_t target, uint16_t busyo, std::array<int, 4>* gauge) {
  if (target >= kBusyoCount || busyo >= kBusyoCount) return false;
  const PoachTerms t = Terms(c, target, busyo);
  double score = PoachScore(c, target, busyo);
  std::array<int, 4> stops{};
  stops[0] = PoachGauge(100, t.l, GetBusyoStat3(busyo));
  stops[1] = PoachGauge(stops[0], t.b, t.a);
  stops[2] = PoachGauge(stops[1], t.b + 18, static_cast<int>(t.ratio * 18 + t.a));
  int roll = SlgRandom(6) + 1;
  const int s = GetSkillEffectValue(busyo, 32);
  if (s > 0) {
    score = s;
    roll = SlgRandom(100);
  }
  const bool won = roll < score;
  stops[3] = PoachGauge(stops[2], won ? 0 : 1, won ? 1 : 0);
  if (gauge) *gauge = stops;
  return won;
}
