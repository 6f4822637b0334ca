// Defence and attack operations of a computer clan, run at the end of its politics turn: threatened
// castles are reinforced, forces gather next to enemy castles of the target countries and get march
// orders for the war phase. Runs to its end within one call.
#include "world/ai/ai_operations.h"

#include <cstddef>
#include <cstring>
#include <algorithm>
#include <vector>

#include "world/ai/ai_common.h"
#include "world/placement.h"
#include "world/slg_util.h"
#include "world/world_queries.h"
#include "world/turn/play_state_blocks.h"

namespace {

constexpr uint8_t kMarkLocked = 1;  // locked, or already moved for defence this turn
constexpr uint8_t kMarkChosen = 2;  // chosen for the attack being put together

// Per-castle planner states. kCandidate is an enemy castle next to ours in a country under attack.
// kInWork is being handled. kExcluded is a castle in a closed country. kStagingTried is a staging
// castle already tried for the current target. kDone means an attack was ordered from or against
// the castle.
enum AiState : uint8_t { kFree = 0, kCandidate = 1, kInWork = 2, kExcluded = 3, kStagingTried = 4, kDone = 5 };

// Working state of one AiPlanOperations call: the clan, the money left for attacks, and the link
// component of each castle.
struct OpsWork {
  uint32_t clan = 0;
  int budget = 0;
  // Component of each castle among the clan's castles outside closed countries (-1: none).
  int comp[kSiroSlots];
};
OpsWork g_ops;
// Carried by a save: a loaded game goes on from the same working state.
[[maybe_unused]] const bool kOpsSaved =
    RegisterPlayStateBlock({"ai.operations", &g_ops, sizeof g_ops, [](const uint8_t* b) -> const char* {
                              // The validator copies the raw bytes into an OpsWork and rejects any
                              // comp value outside −1..kSiroSlots−1. Returning nullptr accepts the
                              // block.
                              OpsWork w;
                              std::memcpy(&w, b, sizeof w);
                              for (int c : w.comp)
                                if (c < -1 || c >= kSiroSlots) return "ai.operations: component out of range";
                              return nullptr;
                            }});

// The work list is the AiRecruitOrder array from AiMilitaryThink. It holds general ids, uses
// kNoBusyo for an empty entry, and is re-sorted with SortWorkList after changes.
uint16_t* WorkList() { return AiRecruitOrder; }

// Depth-first flood fill over neighbour links. Each unlabelled castle of the clan outside closed
// countries starts a new component number, and every such castle reachable from it gets the same
// number. Linked uses these numbers to tell whether a general can walk between two castles without
// leaving the clan's open ground.
void BuildLinkComponents(uint32_t clan) {
  std::fill(std::begin(g_ops.comp), std::end(g_ops.comp), -1);
  int next = 0;
  std::vector<uint16_t> stack;
  for (int s = 0; s < kSiroCount; ++s) {
    if (!IsSiroInUse(s) || SiroTable[s].owner != clan || IsKuniClosed(SiroTable[s].kuni) || g_ops.comp[s] >= 0)
      continue;
    g_ops.comp[s] = next;
    stack.assign(1, static_cast<uint16_t>(s));
    while (!stack.empty()) {
      uint16_t c = stack.back();
      stack.pop_back();
      for (uint16_t n : SiroTable[c].neighbours) {
        if (!IsSiroInUse(n) || n >= kSiroCount || g_ops.comp[n] >= 0) continue;
        if (SiroTable[n].owner != clan || IsKuniClosed(SiroTable[n].kuni)) continue;
        g_ops.comp[n] = next;
        stack.push_back(n);
      }
    }
    ++next;
  }
}

// A castle is always linked to itself, even unlabelled. Otherwise both castles must carry the same
// component number, and -1 never matches.
bool Linked(uint32_t from, uint32_t to) {
  if (from == to) return true;
  if (from >= kSiroSlots || to >= kSiroSlots) return false;
  return g_ops.comp[from] >= 0 && g_ops.comp[from] == g_ops.comp[to];
}

// Example: tier 3 and 40 soldiers cost 30.
int Cost(int tier, int soldiers) { return tier * soldiers / 4; }

int VassalSlotOf(uint32_t clan, uint16_t g) { return FindForceSlot(static_cast<uint8_t>(clan), g); }

// Moves a vassal from his castle into another castle of the clan; false (nothing changed) when the
// target has no room or he has no stationing entry.
bool MoveVassal(uint32_t clan, uint16_t g, uint32_t to) {
  // The move goes ahead only when the target's last list1 entry is empty, meaning the list has
  // room, and the source castle lists this clan's force slot for g. A nonzero MoveSiroBusyo result
  // leaves BusyoTable[g].siro unchanged.
  uint16_t from = BusyoTable[g].siro;
  if (from == to) return true;
  int slot = VassalSlotOf(clan, g);
  if (slot == 0xFFFF || !IsSiroInUse(to) || SiroTable[to].list1[kSiroListLen - 1].slot != kNoSlot) return false;
  bool listed = false;
  if (from < kSiroSlots)
    for (const SiroBusyoRef& r : SiroTable[from].list1) listed |= r.force == clan && r.slot == slot;
  if (!listed) return false;
  if (MoveSiroBusyo(from, to, static_cast<uint8_t>(clan), static_cast<uint8_t>(slot), 0) != 0) return false;
  BusyoTable[g].siro = static_cast<uint16_t>(to);
  return true;
}

// Rewrites frontier for every country to 1 or 0. which 0 marks the country GetDaimyoHomeKuni
// returns, 1 the clan's targets, 2 the countries it holds, and any other value all countries.
// AiDefendCastle only looks at castles in marked countries, so the order of which values sets the
// defence priority.
void MarkCountries(uint32_t clan, int which) {
  const DaimyoRecord& d = DaimyoTable[clan];
  for (int k = 0; k < kKuniCount; ++k) {
    bool on = false;
    switch (which) {
      case 0:
        on = k == GetDaimyoHomeKuni(clan);
        break;
      case 1:
        for (uint8_t t : d.targets) on |= t == k;
        break;
      case 2:
        on = KuniTable[k].holder == clan;
        break;
      default:
        on = true;
        break;
    }
    KuniTable[k].frontier = on ? 1 : 0;
  }
}

// Only generals still in the work list lose their marks. Generals sent off by AiChooseTargets were
// removed from the list and keep kMarkChosen.
void ClearWorkMarks() {
  for (int i = 0; i < kVassalScan; ++i) {
    uint16_t g = WorkList()[i];
    if (g < kBusyoCount) BusyoTable[g].cmdFlags &= static_cast<uint8_t>(~(kMarkLocked | kMarkChosen));
  }
}

// AiDefendCastle draws from the end of the sorted list, AiChooseTargets from the start.
void SortWorkList() { SortBusyoBySoldiers(WorkList(), kVassalScan); }

// Collects the generals stationed in siro under this clan's force, looked up through their force
// slots. out is cleared first.
void StationedOfClan(uint32_t siro, uint32_t clan, std::vector<uint16_t>& out) {
  out.clear();
  for (const SiroBusyoRef& r : SiroTable[siro].list1) {
    if (r.slot == kNoSlot || r.force != clan) continue;
    uint16_t g = GetForceSlotBusyo(r.force, r.slot);
    if (g < kBusyoCount) out.push_back(g);
  }
}

}  // namespace

// For castles of kuni that are siro itself or owned by clan, counts links to same-country castles
// that are neither siro nor owned by clan. A castle reached from two counted castles counts twice.
// kNoSiro gives 0xFFFF and a bad country gives 0.
int CountEnemyNeighbours(uint32_t kuni, uint32_t clan, uint32_t siro) {
  if (siro == kNoSiro) return 0xFFFF;
  if (kuni >= kKuniCount) return 0;
  int n = 0;
  const KuniRecord& k = KuniTable[kuni];
  for (uint32_t s = k.firstSiro; s <= k.lastSiro && s < kSiroSlots; ++s) {
    if (!IsSiroInUse(s) || SiroTable[s].kuni != kuni) continue;
    if (s != siro && SiroTable[s].owner != clan) continue;
    for (uint16_t nb : SiroTable[s].neighbours) {
      if (!IsSiroInUse(nb) || SiroTable[nb].kuni != kuni) continue;
      if (nb == siro || SiroTable[nb].owner == clan) continue;
      ++n;
    }
  }
  return n;
}

// Each pass picks the clan's kFree castle in a marked country where FindStrongestEnemyNeighbour's
// power most exceeds GetSiroDefencePower, and sets it to kInWork. It then moves unmarked, linked
// generals into that castle until the added soldiers close the gap or the list fills. Moved
// generals get kMarkLocked so later passes and attacks skip them. A handled castle is not picked
// again until AiPlanOperations returns kInWork castles to kFree.
void AiDefendCastle(uint32_t clan) {
  for (int guard = 0; guard < kSiroCount; ++guard) {  // each pass takes one castle out of state 0
    // An empty first entry in the work list ends the defence.
    if (WorkList()[0] >= kBusyoCount) return;
    int best = -1, bestGap = 0, bestD = 0, bestA = 0;
    for (int s = 0; s < kSiroCount; ++s) {
      if (!IsSiroInUse(s) || SiroTable[s].owner != clan || SiroTable[s].aiState != kFree) continue;
      if (KuniTable[SiroTable[s].kuni].frontier == 0) continue;
      int d = GetSiroDefencePower(clan, s);
      int a = FindStrongestEnemyNeighbour(clan, s).power;
      if (d < a && (best < 0 || a - d > bestGap)) {
        best = s;
        bestGap = a - d;
        bestD = d;
        bestA = a;
      }
    }
    if (best < 0) return;
    SiroTable[best].aiState = kInWork;
    int d = bestD;
    for (int i = kVassalScan - 1; i >= 0; --i) {
      if (SiroTable[best].list1[kSiroListLen - 1].slot != kNoSlot) break;
      uint16_t g = WorkList()[i];
      if (g >= kBusyoCount) continue;
      BusyoRecord& b = BusyoTable[g];
      if (b.cmdFlags & (kMarkLocked | kMarkChosen)) continue;
      // Generals already inside, placed outside any castle, or standing in an excluded castle are
      // not moved.
      if (b.siro == best || b.siro >= kSiroSlots || SiroTable[b.siro].aiState == kExcluded) continue;
      // The general's castle needs an open pass to the target and the same link component.
      if (IsSiroPassBlocked(b.siro, best) || !Linked(b.siro, best)) continue;
      if (!MoveVassal(clan, g, best)) continue;
      b.cmdFlags |= kMarkLocked;
      // The estimate is the castle's power plus the moved soldiers. Power 30 against 50 keeps
      // pulling generals until 20 soldiers have arrived.
      d += b.soldiers;
      if (bestA <= d) break;
    }
  }
}

// Gathers an attack on target at staging. It walks the work list and chooses generals who can
// reach staging while the total cost stays under g_ops.budget. If the result is too weak, it may
// add staging's own garrison or give up and clear the marks. On success it charges the cost, moves
// the chosen generals to staging and gives each target as his march destination with the march
// flag set.
void AiChooseTargets(uint32_t clan, uint32_t staging, uint32_t target, int freeSlots, int power) {
  (void)power;
  SiroRecord& S = SiroTable[staging];
  // Set first, whatever the outcome, so AiAttackFromNeighbours does not pick this staging castle
  // again for the same target.
  S.aiState = kStagingTried;
  const int enemy = SiroGarrisonSoldiers(target);
  const int m = std::max(CountSiroGarrison(target), 3);
  const int level = SiroTable[target].level;
  const int tier = DaimyoTier(clan);
  int force = 0, k = 0, f = freeSlots;
  // With more than 3 attackers, enemy soldiers scale by k/m. Enemy 60 with m = 5 and k = 4 counts
  // as 48.
  auto effectiveEnemy = [&] { return k > 3 ? enemy * k / m : enemy; };
  bool enough = false;
  for (int i = 0; i < kVassalScan; ++i) {
    uint16_t g = WorkList()[i];
    if (g < kBusyoCount && BusyoTable[g].siro < kSiroSlots && !IsSiroPassBlocked(BusyoTable[g].siro, staging)) {
      BusyoRecord& b = BusyoTable[g];
      // The cost includes this general's soldiers, and it must stay strictly below the budget.
      bool fits = Cost(tier, force + b.soldiers) < g_ops.budget;
      // Generals coming from other castles use up staging's free slots. Generals already in
      // staging do not.
      if (b.siro != staging && f > 0 && Linked(b.siro, staging)) {
        if (fits) {
          force += b.soldiers;
          ++k;
          --f;
          b.cmdFlags |= kMarkChosen;
        }
      } else if (b.siro == staging) {
        if (fits) {
          force += b.soldiers;
          ++k;
          b.cmdFlags |= kMarkChosen;
        }
      } else if (f == 0 && !(b.cmdFlags & kMarkChosen) && Linked(b.siro, staging) && fits) {
        // Change places with the weakest unchosen member of the staging garrison.
        for (SiroBusyoRef& r : S.list1) {
          if (r.slot == kNoSlot || r.force != clan) continue;
          uint16_t w = GetForceSlotBusyo(r.force, r.slot);
          if (w >= kBusyoCount || (BusyoTable[w].cmdFlags & (kMarkLocked | kMarkChosen)) ||
              BusyoTable[w].soldiers >= b.soldiers)
            continue;
          // The first garrison member weaker than b and unmarked is swapped with him. Their list1
          // slot numbers are exchanged between the two castles, the siro fields follow, and both
          // castles' slot lists are re-sorted.
          uint16_t from = b.siro;
          int sg = VassalSlotOf(clan, g);
          // 0xFFFF means b has no force slot, so no swap takes place.
          if (sg == 0xFFFF) break;
          bool swapped = false;
          for (SiroBusyoRef& o : SiroTable[from].list1)
            if (o.force == clan && o.slot == sg) {
              o.slot = r.slot;
              r.slot = static_cast<uint8_t>(sg);
              swapped = true;
              break;
            }
          if (!swapped) break;
          BusyoTable[w].siro = from;
          b.siro = static_cast<uint16_t>(staging);
          SortSiroSlots(from);
          SortSiroSlots(staging);
          force += b.soldiers;
          ++k;
          b.cmdFlags |= kMarkChosen;
          break;
        }
      }
    }
    int e = effectiveEnemy();
    // enough latches once force reaches 1.5 times the effective enemy; enemy 40 needs 60.
    if (force >= e * 3 / 2) enough = true;
    // The scan stops early only once enough is set, force is at least 6 times the target's level,
    // and force is above 2.
    if (enough && force >= 6 * level && force > 2) break;
  }
  // These are staging's neighbours held by other clans, the target excepted, that are in staging's
  // own country or belong to a clan of rank 2 or more. With any of them around, a weak attack is
  // dropped instead of emptying staging's garrison.
  int others = 0;
  for (uint16_t n : S.neighbours) {
    if (!IsSiroInUse(n) || n == target) continue;
    uint8_t o = SiroTable[n].owner;
    if (o == clan || o == kNoDaimyo) continue;
    if (SiroTable[n].kuni == S.kuni || DaimyoTable[o].rank >= 2) ++others;
  }
  // Too weak means under two thirds of the effective enemy, under 3 soldiers, or costing more than
  // the budget. Enemy 45 needs at least 30.
  auto tooWeak = [&] {
    int e = effectiveEnemy();
    return force < e * 2 / 3 || force < 3 || g_ops.budget < Cost(tier, force);
  };
  if (tooWeak()) {
    if (others > 0) {
      ClearWorkMarks();
      return;
    }
    std::vector<uint16_t> garrison, joined;
    StationedOfClan(staging, clan, garrison);
    for (uint16_t g : garrison) {
      if (BusyoTable[g].cmdFlags & kMarkChosen) continue;
      force += BusyoTable[g].soldiers;
      ++k;
      joined.push_back(g);
    }
    if (tooWeak()) {
      ClearWorkMarks();
      return;
    }
    // The garrison goes too: each joins the work list (in a free entry, once) to be sent below.
    for (uint16_t g : joined) {
      BusyoTable[g].cmdFlags |= kMarkChosen;
      uint16_t* list = WorkList();
      if (std::find(list, list + kVassalScan, g) != list + kVassalScan) continue;
      uint16_t* free = std::find(list, list + kVassalScan, kNoBusyo);
      if (free == list + kVassalScan) {
        BusyoTable[g].cmdFlags &= static_cast<uint8_t>(~kMarkChosen);
        continue;
      }
      *free = g;
    }
    SortWorkList();
  }
  // The cost is charged on the full force before the moves. RecruitBudget follows the new budget.
  g_ops.budget -= Cost(tier, force);
  RecruitBudget = static_cast<uint16_t>(std::max(g_ops.budget, 0));
  for (int i = 0; i < kVassalScan; ++i) {
    uint16_t g = WorkList()[i];
    if (g >= kBusyoCount || !(BusyoTable[g].cmdFlags & kMarkChosen)) continue;
    BusyoRecord& b = BusyoTable[g];
    if (!MoveVassal(clan, g, staging)) {  // no room after all: he stays home
      b.cmdFlags &= static_cast<uint8_t>(~kMarkChosen);
      continue;
    }
    // A sent general leaves the work list, so later attacks and defence passes in this call skip
    // him.
    WorkList()[i] = kNoBusyo;
    // On the next planning call, AiPlanOperations leaves generals with marchFlag 1 out of the work
    // list.
    b.siro2 = static_cast<uint16_t>(target);
    b.marchFlag = 1;
  }
  SortWorkList();
  // kDone on the target ends AiAttackFromNeighbours' loop and keeps later rounds from using either
  // castle again.
  S.aiState = kDone;
  SiroTable[target].aiState = kDone;
}

// Tries the clan's kFree neighbours of target as staging, lowest level first, at most five. Each
// one's empty list1 entries count as its free slots. The loop ends once an attack succeeds and
// sets target to kDone. Afterwards every staging castle that was tried goes back to kFree, so
// other targets can use it.
void AiAttackFromNeighbours(uint32_t clan, uint32_t target, int power) {
  SiroRecord& T = SiroTable[target];
  if (T.aiState == kDone) return;
  T.aiState = kInWork;
  // Each AiChooseTargets call moves the pick out of kFree, to kStagingTried or kDone, so no castle
  // is picked twice.
  for (int guard = 0; guard < 5 && T.aiState != kDone; ++guard) {  // each try moves a neighbour out of state 0
    int pick = -1;
    for (uint16_t n : T.neighbours) {
      if (!IsSiroInUse(n) || SiroTable[n].owner != clan || SiroTable[n].aiState != kFree) continue;
      if (pick < 0 || SiroTable[n].level < SiroTable[pick].level) pick = n;
    }
    if (pick < 0) break;
    int f = 0;
    for (const SiroBusyoRef& r : SiroTable[pick].list1) f += r.slot == kNoSlot;
    AiChooseTargets(clan, pick, target, f, power);
  }
  for (uint16_t n : T.neighbours)
    if (IsSiroInUse(n) && SiroTable[n].aiState == kStagingTried) SiroTable[n].aiState = kFree;
}

// Returns castles left in kInWork to kFree. It then marks as kCandidate each castle of kuni that
// is not the clan's, not an ally's and not excluded, and that borders a castle of the clan.
// Candidates are attacked one by one through AiAttackFromNeighbours.
void AiAttackKuni(uint32_t clan, uint32_t kuni) {
  if (kuni >= kKuniCount) return;
  for (int s = 0; s < kSiroCount; ++s)
    if (IsSiroInUse(s) && SiroTable[s].aiState == kInWork) SiroTable[s].aiState = kFree;
  const KuniRecord& kr = KuniTable[kuni];
  for (uint32_t s = kr.firstSiro; s <= kr.lastSiro && s < kSiroSlots; ++s) {
    if (!IsSiroInUse(s) || SiroTable[s].kuni != kuni) continue;
    SiroRecord& c = SiroTable[s];
    if (c.owner == clan || IsSiroOfAlly(s, clan) || c.aiState == kExcluded) continue;
    bool next = false;
    for (uint16_t n : c.neighbours) next |= IsSiroInUse(n) && SiroTable[n].owner == clan;
    if (next) c.aiState = kCandidate;
  }
  // Ranked clans are aggressive 90% of the time and go for the candidate with the largest garrison
  // plus 3 × level. Otherwise the candidate with the lowest CountEnemyNeighbours count is taken,
  // then the weakest.
  const bool aggressive = DaimyoTable[clan].rank != 0 && SlgRandom(100) < 90;
  for (int guard = 0; guard < kSiroCount; ++guard) {  // each round takes the chosen castle out of state 1
    int pick = -1, pickV = 0, pickN = 0;
    for (uint32_t s = kr.firstSiro; s <= kr.lastSiro && s < kSiroSlots; ++s) {
      if (!IsSiroInUse(s) || SiroTable[s].kuni != kuni || SiroTable[s].aiState != kCandidate) continue;
      int v = SiroGarrisonSoldiers(s) + 3 * SiroTable[s].level;
      if (aggressive) {
        if (pick < 0 || v > pickV) pick = s, pickV = v;
      } else {
        int n = CountEnemyNeighbours(clan, clan, s);
        if (pick < 0 || n < pickN || (n == pickN && v < pickV)) pick = s, pickV = v, pickN = n;
      }
    }
    if (pick < 0) return;
    AiAttackFromNeighbours(clan, pick, pickV);
    // A candidate that got no attack becomes kInWork, so the next round moves on to another one.
    if (SiroTable[pick].aiState == kCandidate) SiroTable[pick].aiState = kInWork;
  }
}

// The order matters: budget, work list, castle states and components are set before any callee
// reads them. A rank-2+ clan first runs four defence passes (home, targets, held countries, all
// countries). Then up to five target countries are attacked, kInWork castles are freed, three more
// defence passes run, and the remaining budget is published in RecruitBudget.
void AiPlanOperations(uint32_t clan) {
  if (clan >= kDaimyoInPlay) return;
  DaimyoRecord& d = DaimyoTable[clan];
  g_ops.clan = clan;
  // In season 1 the whole money is the budget, otherwise half. The money itself is not changed
  // here.
  g_ops.budget = SeasonIndex == 1 ? d.money : d.money / 2;
  RecruitBudget = static_cast<uint16_t>(g_ops.budget);
  for (int i = 0; i < kVassalScan; ++i) {
    uint16_t g = d.vassals[i];
    WorkList()[i] = kNoBusyo;
    if (g >= kBusyoCount) continue;
    BusyoRecord& b = BusyoTable[g];
    int kuni = GetBusyoKuni(g);
    // Generals standing in a closed country are locked and left out of the work list.
    if (kuni >= 0 && IsKuniClosed(kuni)) {
      b.cmdFlags |= kMarkLocked;
      continue;
    }
    // Generals already marching, with marchFlag 1, also stay off the list.
    b.cmdFlags &= static_cast<uint8_t>(~(kMarkLocked | kMarkChosen));
    // Only generals standing in a castle can be moved (not the unplaced or the fictional castle).
    if (b.siro < kSiroSlots && b.marchFlag != 1) WorkList()[i] = g;
  }
  SortWorkList();
  for (int s = 0; s < kSiroCount; ++s)
    if (IsSiroInUse(s)) SiroTable[s].aiState = IsKuniClosed(SiroTable[s].kuni) ? kExcluded : kFree;
  BuildLinkComponents(clan);
  if (d.rank >= 2) {
    for (int which = 0; which < 4; ++which) {
      MarkCountries(clan, which);
      AiDefendCastle(clan);
    }
    ClearWorkMarks();
  }
  // The first n targets are always attacked, n = (revenue + 1000)/2000 + 1 up to 5; revenue 3500
  // gives 3. Later targets are attacked only where the clan already holds a share.
  int n = std::min((d.revenue + 1000) / 2000 + 1, 5);
  for (int i = 0; i < 5; ++i) {
    uint8_t kuni = d.targets[i];
    if (kuni >= kKuniCount) continue;
    if (i < n || GetDaimyoKuniShare(kuni, clan) != 0) AiAttackKuni(clan, kuni);
  }
  // Castles the attacks left in kInWork go back to kFree so the closing defence passes can use
  // them. kDone castles stay out.
  for (int s = 0; s < kSiroCount; ++s)
    if (IsSiroInUse(s) && SiroTable[s].aiState == kInWork) SiroTable[s].aiState = kFree;
  // Closing passes cover home, targets and held countries only.
  for (int which = 0; which < 3; ++which) {
    MarkCountries(clan, which);
    AiDefendCastle(clan);
  }
  RecruitBudget = static_cast<uint16_t>(std::max(g_ops.budget, 0));
}
