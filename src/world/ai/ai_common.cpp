/*
 * Shared state and measures for the AI clans. The recruit budget and recruit order list are
 * registered as save blocks, so a loaded game goes on from the same working state. The castle and
 * clan strength measures and the vassal-list sorts read the global tables. Out-of-range clans and
 * unused castles give 0 or an empty result. EndAlliance edits both clans' ally slots and refreshes
 * the castles' allied marks when the player's clan is involved.
 */
#include "world/ai/ai_common.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "world/turn/play_state_blocks.h"
#include "world/world_queries.h"

uint16_t RecruitBudget = 0;
uint16_t AiRecruitOrder[kVassalScan];
uint8_t DebugWatchDaimyo = 254;

namespace {
// Carried by a save: a loaded game goes on from the same working state.
const char* CheckBusyoIds(const uint8_t* b, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    uint16_t g;
    // Copied byte-wise, so the saved block need not be aligned for 16-bit reads.
    std::memcpy(&g, b + i * 2, 2);
    // Only kNoBusyo is allowed as a non-general id in the order list.
    if (g >= kBusyoCount && g != kNoBusyo) return "ai.recruit: general out of range";
  }
  return nullptr;
}
// Through the short-circuiting &&, the order list is registered only if the budget's registration
// returned true. The budget's check accepts any value.
[[maybe_unused]] const bool kRecruitSaved =
    RegisterPlayStateBlock({"ai.recruit-budget", &RecruitBudget, sizeof RecruitBudget,
                            [](const uint8_t*) -> const char* { return nullptr; }}) &&
    RegisterPlayStateBlock({"ai.recruit-order", AiRecruitOrder, sizeof AiRecruitOrder,
                            [](const uint8_t* b) { return CheckBusyoIds(b, kVassalScan); }});
}  // namespace

int DaimyoTier(uint32_t clan) {
  // Out-of-range clans get the top tier. Example: 1500 koku gives 8.
  if (clan >= kDaimyoSlots) return 10;
  int koku = DaimyoTable[clan].revenue;
  return koku < 1000 ? 4 : koku < 2000 ? 8 : 10;
}

int SiroGarrisonSoldiers(uint32_t siro) {
  if (!IsSiroInUse(siro)) return 0;
  int n = 0;
  for (const SiroBusyoRef& r : SiroTable[siro].list1) {
    // Empty slots are skipped. Entries whose general lookup is not below kBusyoCount add no
    // soldiers.
    if (r.slot == kNoSlot) continue;
    uint16_t g = GetForceSlotBusyo(r.force, r.slot);
    if (g < kBusyoCount) n += BusyoTable[g].soldiers;
  }
  return n;
}

int CountSiroGarrison(uint32_t siro) {
  if (!IsSiroInUse(siro)) return 0;
  int n = 0;
  for (const SiroBusyoRef& r : SiroTable[siro].list1)
    if (r.slot != kNoSlot && GetForceSlotBusyo(r.force, r.slot) < kBusyoCount) ++n;
  return n;
}

int GetSiroDefencePower(uint32_t clan, uint32_t siro) {
  (void)clan;
  if (!IsSiroInUse(siro)) return 0;
  return 2 * SiroTable[siro].level + SiroGarrisonSoldiers(siro);
}

EnemyNeighbour FindStrongestEnemyNeighbour(uint32_t clan, uint32_t siro) {
  // Stays {kNoSiro, 0} when no neighbour qualifies.
  EnemyNeighbour best{kNoSiro, 0};
  if (!IsSiroInUse(siro)) return best;
  const SiroRecord& s = SiroTable[siro];
  for (uint16_t n : s.neighbours) {
    if (!IsSiroInUse(n)) continue;
    const SiroRecord& t = SiroTable[n];
    // Own castles, castles in aiState 3 and allies' castles are not enemies.
    if (t.owner == clan || t.aiState == 3 || IsSiroOfAlly(n, clan)) continue;
    int power = SiroGarrisonSoldiers(n);
    // Example: a player castle of level 2 with 300 soldiers in another country with rank at least
    // 2: 300 * 3 / 2 = 450, + 3 = 453, then * 2 / 3 = 302.
    if (t.owner == PlayerDaimyoId) power = power * 3 / 2;
    power += t.level + 1;
    if (t.kuni != s.kuni) {
      // Castles in another country count only when their owner has rank 2 or more; the rest are
      // skipped entirely.
      if (t.owner == kNoDaimyo || DaimyoTable[t.owner].rank < 2) continue;
      power = power * 2 / 3;
    }
    // On equal power, the neighbour found first stays.
    if (best.siro == kNoSiro || power > best.power) best = {n, power};
  }
  return best;
}

namespace {

struct KeyedGeneral {
  int first, second;
  uint16_t id;
};

// A stable sort of a list of general ids: the generals (ids below kBusyoCount) first by key,
// greatest first, then the other entries in their order. The keys are read once per general rather
// than at every comparison; a stable sort's result is fixed by its order and the input, so it is
// the one sorting in place with the same comparison gives. The lists are vassal lists with a few
// dozen generals at most, where an insertion sort is quickest.
template <typename Keys>
void SortGeneralsByKey(uint16_t* list, int n, Keys keys) {
  // Generals and non-general entries are split. The non-general entries are appended after the
  // sorted generals in their original order.
  std::vector<KeyedGeneral> generals;
  std::vector<uint16_t> rest;
  generals.reserve(static_cast<size_t>(n));
  rest.reserve(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    if (list[i] < kBusyoCount) {
      KeyedGeneral k{0, 0, list[i]};
      keys(k);
      generals.push_back(k);
    } else {
      rest.push_back(list[i]);
    }
  }
  // Greater first key first, then greater second key. Equal on both is not "before", which keeps
  // the sort stable.
  auto before = [](const KeyedGeneral& a, const KeyedGeneral& b) {
    return a.first != b.first ? a.first > b.first : a.second > b.second;
  };
  for (size_t i = 1; i < generals.size(); ++i) {
    const KeyedGeneral x = generals[i];
    size_t j = i;
    // The strict comparison stops at an equal element, so equal generals keep their input order.
    for (; j > 0 && before(x, generals[j - 1]); --j) generals[j] = generals[j - 1];
    generals[j] = x;
  }
  // Writes all n entries back over the same list.
  uint16_t* out = list;
  for (const KeyedGeneral& k : generals) *out++ = k.id;
  for (uint16_t g : rest) *out++ = g;
}

}  // namespace

void SortBusyoBySoldiers(uint16_t* list, int n) {
  SortGeneralsByKey(list, n, [](KeyedGeneral& k) {
    k.first = BusyoTable[k.id].soldiers;
    k.second = GetBusyoStat1(k.id);
  });
}

void SortBusyoByStat1(uint16_t* list, int n) {
  // The second key stays 0, so generals with equal stat 1 keep their order.
  SortGeneralsByKey(list, n, [](KeyedGeneral& k) { k.first = GetBusyoStat1(k.id); });
}

bool IsDaimyoAlive(uint32_t clan) {
  if (clan >= kDaimyoInPlay) return false;
  uint16_t head = DaimyoTable[clan].head;
  // Any head id at or past NullBusyoId counts as no head.
  if (head >= NullBusyoId) return false;
  // FindForceSlot's 0xFFFF means the head is not in the clan's list.
  return FindForceSlot(static_cast<uint8_t>(clan), head) != 0xFFFF;
}

int SumDaimyoSoldiers(uint32_t clan) {
  if (clan >= kDaimyoSlots) return 0;
  int n = 0;
  for (int i = 0; i < kVassalScan; ++i) {
    uint16_t g = DaimyoTable[clan].vassals[i];
    if (g < kBusyoCount) n += BusyoTable[g].soldiers;
  }
  return n;
}

void RecalcAllyMarks() {
  // Castles not in use keep whatever mark they had.
  for (int s = 0; s < kSiroSlots; ++s)
    if (IsSiroInUse(s)) SiroTable[s].allyMark = IsSiroOfAlly(s, PlayerDaimyoId) ? 1 : 0;
}

void EndAlliance(uint32_t clan, uint32_t other) {
  if (clan >= kDaimyoInPlay || other >= kDaimyoInPlay) return;
  // All three slots on both sides are checked, so a duplicated ally entry is cleared too.
  for (int i = 0; i < 3; ++i) {
    if (DaimyoTable[clan].allies[i] == other) {
      DaimyoTable[clan].allies[i] = kNoDaimyo;
      DaimyoTable[clan].allyStanding[i] = 0;
    }
    if (DaimyoTable[other].allies[i] == clan) {
      DaimyoTable[other].allies[i] = kNoDaimyo;
      DaimyoTable[other].allyStanding[i] = 0;
    }
  }
  // The marks depend only on the player's alliances, so they are recomputed only when the player's
  // clan is one of the two.
  if (clan == PlayerDaimyoId || other == PlayerDaimyoId) RecalcAllyMarks();
}
