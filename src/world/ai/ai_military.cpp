// The computer clans' military thinking: target countries, recruiting, soldiers and guns.
#include "world/ai/ai_military.h"

#include <algorithm>
#include <cmath>

#include "world/ai/ai_common.h"
#include "world/commands/command_costs.h"
#include "world/slg_util.h"
#include "world/ai/ai_entry.h"
#include "world/world_queries.h"

namespace {

// Calls f for each in-use castle whose index lies in the country's firstSiro..lastSiro range and
// whose own kuni field names this country. An out-of-range country calls nothing, and the
// kSiroSlots bound stops a large lastSiro from reading past SiroTable.
template <typename F>
void ForKuniSiro(uint32_t kuni, F&& f) {
  if (kuni >= kKuniCount) return;
  const KuniRecord& k = KuniTable[kuni];
  for (uint32_t s = k.firstSiro; s <= k.lastSiro && s < kSiroSlots; ++s)
    if (IsSiroInUse(s) && SiroTable[s].kuni == kuni) f(s);
}

// One row of the target ranking built by AiChooseMilitaryTargets. A row whose kuni is kNoKuni is
// empty.
struct TargetEntry {
  uint8_t kuni;
  uint32_t weight;  // weight (held countries) or defence power (frontier countries)
  // The count from CountFrontCastles. Between equal defence powers, the row with fewer links ranks
  // first.
  uint32_t links;
};

}  // namespace

// Adds (1000 − land)/10, twice each castle's level and the garrison soldiers over the country's
// castles, then divides by 20. Example: land 400 and two level-5 castles holding 40 soldiers give
// 60 + 20 + 40 = 120, so power 6 before the regional and per-country factors. A bad index returns
// the ceiling 65000.
int GetKuniDefencePower(uint32_t kuni) {
  if (kuni >= kKuniCount) return 65000;
  int soldiers = 0, levels = 0;
  ForKuniSiro(kuni, [&](uint32_t s) {
    soldiers += SiroGarrisonSoldiers(s);
    levels += 2 * SiroTable[s].level;
  });
  // Country 35 counts only half of its castle levels.
  if (kuni == 35) levels /= 2;
  int sum = (1000 - static_cast<int>(KuniTable[kuni].land)) / 10 + levels + soldiers;
  // The sum goes negative only when land is above 1000 and the castles add little; that case gets
  // the ceiling, not a small power.
  int p = sum < 0 ? 65000 : sum / 20;
  uint8_t region = KuniTable[kuni].region;
  // Integer scaling by one and a half: a power of 7 becomes 10.
  if (region == 0 || region == 8) p = p * 3 / 2;
  // Per-country factors: country 33 is halved and country 24 gains a quarter.
  if (kuni == 33)
    p /= 2;
  else if (kuni == 24)
    p = p * 5 / 4;
  // The factors can push a power past 65000, so the result is clamped to the same ceiling used for
  // bad input.
  return std::min(p, 65000);
}

// Counts castles that are owned by clan or lie in kuni and that have an in-use neighbour in a
// different country, held neither by clan nor by an ally. The break makes each castle count once,
// however many such neighbours it has.
int CountFrontCastles(uint32_t clan, uint32_t kuni) {
  int n = 0;
  for (int s = 0; s < kSiroCount; ++s) {
    if (!IsSiroInUse(s)) continue;
    const SiroRecord& r = SiroTable[s];
    if (r.owner != clan && r.kuni != kuni) continue;
    for (uint16_t nb : r.neighbours) {
      if (!IsSiroInUse(nb)) continue;
      const SiroRecord& t = SiroTable[nb];
      if (t.kuni != r.kuni && t.owner != clan && !IsSiroOfAlly(nb, clan)) {
        ++n;
        break;
      }
    }
  }
  return n;
}

// Writes this clan's marks into the shared KuniTable frontier field for every country. At the end,
// the partly held targets carry 2, other reachable countries 1, and the rest 0. The five best rows
// of a two-stage ranking go into d.targets: partly held countries first, then the weakest
// reachable foreign countries.
void AiChooseMilitaryTargets(int clanId) {
  if (clanId < 0 || clanId >= kDaimyoInPlay) return;
  const uint32_t clan = static_cast<uint32_t>(clanId);
  DaimyoRecord& d = DaimyoTable[clan];
  // Frontier marks: a foreign castle next to one of ours that we can reach.
  bool anyFront = false;
  for (int k = 0; k < kKuniCount; ++k) {
    KuniTable[k].frontier = 0;
    ForKuniSiro(k, [&](uint32_t s) {
      // Once a country is marked, its remaining castles return early.
      if (KuniTable[k].frontier) return;
      if (SiroTable[s].owner == clan || IsSiroOfAlly(s, clan)) return;
      for (uint16_t nb : SiroTable[s].neighbours) {
        if (!IsSiroInUse(nb) || SiroTable[nb].owner != clan) continue;
        // A link inside the same country counts whatever IsSiroPassBlocked says. A link between
        // countries counts only when IsSiroPassBlocked(nb, s) is false.
        if (SiroTable[nb].kuni == k || !IsSiroPassBlocked(nb, s)) {
          KuniTable[k].frontier = 1;
          break;
        }
      }
    });
    anyFront |= KuniTable[k].frontier == 1;
  }
  // Boxed in by allies: the smallest ally is due to be dropped.
  if (d.rank >= 2 && !anyFront) {
    int pick = -1;
    for (int i = 0; i < 3; ++i) {
      uint8_t a = d.allies[i];
      if (a >= kDaimyoInPlay || d.allyStanding[i] == 0) continue;
      if (pick < 0 || DaimyoTable[a].revenue < DaimyoTable[d.allies[pick]].revenue) pick = i;
    }
    if (pick >= 0) d.allyStanding[pick] = 255;
  }
  // Countries we already hold part of come first, by the weight of our share.
  TargetEntry list[6];
  for (TargetEntry& e : list) e = {kNoKuni, 0, 0};
  // Overwrites row 5 with e and swaps it up while ahead says it beats the row above. The list
  // stays ordered by ahead, and whatever sinks to row 5 is overwritten by the next insert.
  auto insert = [&](TargetEntry e, auto ahead) {
    list[5] = e;
    for (int i = 5; i > 0 && ahead(list[i], list[i - 1]); --i) std::swap(list[i], list[i - 1]);
  };
  for (int k = 0; k < kKuniCount; ++k) {
    if (KuniTable[k].frontier != 1) continue;
    int share = GetDaimyoKuniShare(k, clan);
    // Only shares from 20 to 99 qualify. A full hold and a small foothold are left out of this
    // first ranking.
    if (share < 20 || share > 99) continue;
    // A country whose index equals the clan id gets weight 0xFFFF and so sorts first. Any other
    // weighs land × share / 100: land 600 at 50% gives 300. An empty row always yields to a real
    // one.
    uint32_t w = static_cast<uint32_t>(k) == clan ? 0xFFFF : KuniTable[k].land * share / 100;
    insert({static_cast<uint8_t>(k), w, 0},
           [](const TargetEntry& a, const TargetEntry& b) { return a.weight > b.weight || b.kuni == kNoKuni; });
  }
  // When no partly held frontier country qualified, the country numbered like the clan is still
  // entered if the clan holds some but not all of it. It needs no frontier mark.
  if (list[0].kuni == kNoKuni && clan < kKuniCount) {
    int share = GetDaimyoKuniShare(clan, clan);
    if (share != 0 && share != 100) list[0] = {static_cast<uint8_t>(clan), 0, 0};
  }
  // Real rows get weight 0 and links 0, so the second ranking, which favours lower weight, rarely
  // passes them. Empty rows get 0xFFFF and 255; no defence power exceeds 65000, so any frontier
  // country passes them.
  for (int i = 0; i < 5; ++i) {
    if (list[i].kuni == kNoKuni) {
      list[i].weight = 0xFFFF;
      list[i].links = 255;
    } else {
      // Mark 2 keeps these countries out of the second loop, which takes only mark 1.
      KuniTable[list[i].kuni].frontier = 2;
      list[i].weight = 0;
      list[i].links = 0;
    }
  }
  // Then the weakest reachable foreign countries.
  for (int k = 0; k < kKuniCount; ++k) {
    if (KuniTable[k].frontier != 1) continue;
    TargetEntry e{static_cast<uint8_t>(k), static_cast<uint32_t>(GetKuniDefencePower(k)),
                  static_cast<uint32_t>(CountFrontCastles(clan, k))};
    // Order: lowest defence power, then fewest front castles, then a fresh coin flip at each
    // comparison. With equal keys the result varies from call to call, and a newcomer can pass
    // several tied rows.
    insert(e, [](const TargetEntry& a, const TargetEntry& b) {
      if (a.weight != b.weight) return a.weight < b.weight;
      if (a.links != b.links) return a.links < b.links;
      return SlgRandom(100) < 50;
    });
  }
  // Empty rows store kNoKuni in the targets.
  for (int i = 0; i < 5; ++i) d.targets[i] = list[i].kuni;
}

namespace {

// Moves one unit out of the applicant pool and one out of the budget into general g. The clan's
// soldier total rises by one, capped at 65535.
void GiveSoldier(uint16_t g, int& total, int& budget, DaimyoRecord& d) {
  BusyoTable[g].soldiers++;
  d.soldiers = static_cast<uint16_t>(std::min(d.soldiers + 1, 65535));
  --total;
  --budget;
}

// Fills the recruit slots: the best countries by the given key, highest first, empties last.
void OfferRecruitSlot(uint8_t (&slots)[5], uint8_t kuni, int (*key)(uint8_t, uint32_t), uint32_t clan) {
  // A country whose key equals the last row's key is not entered. While bubbling, equal keys do
  // not pass either, so among ties the country offered first keeps the higher row. Keys are
  // recomputed at every comparison.
  if (slots[4] != kNoKuni && key(kuni, clan) <= key(slots[4], clan)) return;
  slots[4] = kuni;
  for (int i = 4; i > 0; --i) {
    bool ahead = slots[i - 1] == kNoKuni || key(slots[i], clan) > key(slots[i - 1], clan);
    if (!ahead) break;
    std::swap(slots[i], slots[i - 1]);
  }
}

// Share percent times land: 50% of land 400 ranks 20000.
int ShareValueKey(uint8_t kuni, uint32_t clan) { return GetDaimyoKuniShare(kuni, clan) * KuniTable[kuni].land; }
int MoodKey(uint8_t kuni, uint32_t) { return KuniTable[kuni].mood; }

// Hands out soldiers one at a time to generals in AiRecruitOrder order until the applicant pool or
// the budget is used up. Both counts are passed by reference, so the caller sees what is left of
// the budget.
void DistributeSoldiers(uint32_t clan, int& total, int& budget) {
  DaimyoRecord& d = DaimyoTable[clan];
  auto canGive = [&] { return total > 0 && budget > 0; };
  // Clans with revenue of 2500 or more take generals in groups of six. Each pass gives one soldier
  // to every general in the group below 50, and the group is repeated until nobody in it can take
  // more. Then the next group follows.
  if (d.revenue >= 2500) {
    for (int start = 0; start < kVassalScan && canGive(); start += 6) {
      bool gave = true;
      while (gave && canGive()) {  // each pass either gives or ends the group
        gave = false;
        for (int i = start; i < start + 6 && i < kVassalScan && canGive(); ++i) {
          uint16_t g = AiRecruitOrder[i];
          if (g >= kBusyoCount || BusyoTable[g].soldiers >= 50) continue;
          GiveSoldier(g, total, budget, d);
          gave = true;
        }
      }
    }
    return;
  }
  // Group size is 4 at rank 0, otherwise rank + 3.
  int group = d.rank == 0 ? 4 : d.rank + 3;
  // Round m tops the first group up to m, the next to m − 5, and so on until the cap reaches 0.
  // Example with m = 20 and groups of 4: generals in the first group reach 20, the second 15, the
  // third 10, the fourth 5. Rounds rise to 55, but no general passes 50.
  for (int m = 10; m <= 55 && canGive(); m += 5) {
    int start = 0, cap = m;
    while (start <= kVassalScan - 1 && cap > 0 && canGive()) {
      bool gave = false;
      for (int i = start; i < start + group && i < kVassalScan && canGive(); ++i) {
        uint16_t g = AiRecruitOrder[i];
        if (g >= kBusyoCount) continue;
        int s = BusyoTable[g].soldiers;
        // Generals with GetBusyoStat1 of 20 or less receive soldiers only while they have fewer
        // than 10.
        if (!(GetBusyoStat1(g) > 20 || s < 10)) continue;
        if (s >= cap || s >= 50) continue;
        GiveSoldier(g, total, budget, d);
        gave = true;
      }
      // A pass that gives nobody anything closes the group, moves on to the next one and lowers
      // the cap.
      if (!gave) {
        start += group;
        cap -= 5;
      }
    }
  }
}

}  // namespace

// Refreshes the clan's soldier total and rebuilds AiRecruitOrder from the vassals, sorted by
// SortBusyoByStat1. It then sets half the money aside, recruits applicants from up to k countries,
// spreads them as soldiers and buys guns. Unspent money goes back to the treasury and into
// RecruitBudget. ai_operations uses the same AiRecruitOrder array as its work list.
void AiMilitaryThink(int clanId) {
  if (clanId < 0 || clanId >= kDaimyoInPlay) return;
  const uint32_t clan = static_cast<uint32_t>(clanId);
  DaimyoRecord& d = DaimyoTable[clan];
  d.soldiers = static_cast<uint16_t>(std::min(SumDaimyoSoldiers(clan), 65535));
  bool anyVassal = false;
  for (int i = 0; i < kVassalScan; ++i) {
    AiRecruitOrder[i] = d.vassals[i];
    anyVassal |= d.vassals[i] < kBusyoCount;
  }
  SortBusyoByStat1(AiRecruitOrder, kVassalScan);
  if (!anyVassal) return;
  // The money is withdrawn here. Every later exit either refunds the whole budget or returns what
  // is left.
  int budget = d.money / 2;
  if (budget == 0) return;
  AddDaimyoMoney(clan, -budget);

  // k is the number of countries to recruit from; chance is the percent chance that recruiting
  // happens at all. Example: revenue 1000 and 150 soldiers give 1500 < 3000 and 1500 < 2000, so
  // chance is 100 and k is 3 with probability cp + 50, else 1. Since 1500 is not below 1000, k
  // does not become 4.
  int koku = d.revenue, soldiers = d.soldiers, cp = d.cp;
  int k = 1, chance = 20;
  if (soldiers * 10 < koku * 3) {
    k = 2;
    chance = cp + 30;
  }
  if (soldiers * 10 < koku * 2) {
    chance = 100;
    k = SlgRandom(100) < cp + 50 ? 3 : 1;
  }
  if (soldiers * 10 < koku) {
    k = 4;
    chance = 100;
  }
  // k is capped by the command points, because each country that yields applicants below costs one
  // point.
  if (d.rank >= 3) ++k;
  k = std::min(k, cp);
  if (k <= 0) {
    // Nothing can be recruited without command points: the set-aside money goes back.
    AddDaimyoMoney(clan, budget);
    RecruitBudget = 0;
    return;
  }

  if (SlgRandom(100) < chance) {
    uint8_t slots[5] = {kNoKuni, kNoKuni, kNoKuni, kNoKuni, kNoKuni};
    // Countries with mood above 30 where the clan holds a share are ranked by ShareValueKey.
    for (int c = 0; c < kKuniCount; ++c)
      if (KuniTable[c].mood > 30 && GetDaimyoKuniShare(c, clan) > 0)
        OfferRecruitSlot(slots, static_cast<uint8_t>(c), ShareValueKey, clan);
    // Only when fewer than k calm countries were found are unhappy ones ranked by mood. Their mood
    // of 30 or less keeps them below every calm country.
    if (slots[k - 1 < 5 ? k - 1 : 4] == kNoKuni)
      for (int c = 0; c < kKuniCount; ++c)
        if (KuniTable[c].mood <= 30 && GetDaimyoKuniShare(c, clan) > 0)
          OfferRecruitSlot(slots, static_cast<uint8_t>(c), MoodKey, clan);
    // target is revenue times RecruitRatio, rounded. limit is how many soldiers may still be added
    // to reach it; it is 0 when the clan is already at or above target.
    int target = static_cast<int>(std::lround(koku * static_cast<double>(RecruitRatio(clan))));
    int limit = soldiers < target ? target - soldiers : 0;
    int total = 0;
    for (int i = 0; i < k && i < 5; ++i) {
      if (slots[i] == kNoKuni) continue;
      // The check runs before each country, so the last country taken can overshoot both the
      // budget and the limit.
      if (total >= budget || total >= limit) break;
      KuniRecord& kr = KuniTable[slots[i]];
      // Share percent of recruitBase, kept to the low 8 bits. For example, 80% of 50 gives 40.
      int applicants = (GetDaimyoKuniShare(slots[i], clan) * kr.recruitBase / 100) & 0xFF;
      // The applicants come out of the country's land, which is floored at 0.
      kr.land = static_cast<uint16_t>(std::max(0, kr.land - applicants));
      if (kr.land > 0) {  // no land left: nothing to divide by, the mood stays
        // The drop is measured against the land that remains. Mood 60, 40 applicants and land 360
        // give a drop of 20, so mood becomes 40. A drop as large as the whole mood leaves 1, never
        // 0.
        int drop = kr.mood * applicants * 3 / kr.land;
        kr.mood = drop >= kr.mood ? 1 : static_cast<uint8_t>(kr.mood - drop);
      }
      total += applicants;
      if (applicants) AddDaimyoCP(clan, -1);
    }
    // Leftover applicants are not kept once the budget runs out.
    if (total > 0 && budget > 0) DistributeSoldiers(clan, total, budget);
  }

  // Guns.
  int chance2 = d.rank * 20 + d.cp + 10 + (d.rank == 0 ? 20 : 0);
  // The gun chance grows with rank and CP; rank 0 gets an extra 20.
  int rate = d.gunRate;
  int n = 0;
  // A clan with at least gunRate CP pays gunRate CP and may buy 6 − gunRate guns. A rate of 6 or
  // more buys none and pays nothing.
  if (rate <= d.cp) {
    n = 6 - rate;
    if (n > 0) AddDaimyoCP(clan, -rate);
  }
  if (n > 0 && SlgRandom(100) < chance2) {
    bool foundShort = true;
    // In round r, each general still short of guns (fewer than a fifth of his soldiers) can reach
    // r guns, one per round, at 2 × rate from the budget. Rounds continue while someone is short,
    // guns and money remain, and a new roll against chance2 succeeds.
    for (int r = 1; n > 0 && budget >= 2 * rate && foundShort; ++r) {
      foundShort = false;
      for (int i = 0; i < kVassalScan && budget >= 2 * rate && n > 0; ++i) {
        uint16_t g = AiRecruitOrder[i];
        if (g >= kBusyoCount) continue;
        BusyoRecord& b = BusyoTable[g];
        if (b.guns >= b.soldiers * 2 / 10) continue;
        foundShort = true;
        if (b.guns < r) {
          b.guns++;
          --n;
          budget -= 2 * rate;
        }
      }
      if (!(SlgRandom(100) < chance2)) break;
      if (r > 60) break;  // guns stay below a fifth of 50 soldiers, so rounds end long before
    }
  }
  // The leftover is both recorded in RecruitBudget and returned to the clan's money. A negative
  // remainder counts as 0.
  RecruitBudget = static_cast<uint16_t>(std::max(budget, 0));
  AddDaimyoMoney(clan, std::max(budget, 0));
}
