// Independent forces: the generals of castles that belong to no clan grow their soldiers and
// castles, and in countries where they are still active they march on clan castles alone or in
// joint groups. Their marches are left as march orders for the war phase.
#include "world/ai/independents.h"

#include <cstddef>
#include <cstring>
#include <algorithm>
#include <cstdio>
#include <string>

#include "core/frame_wait.h"
#include "core/step_machine.h"
#include "world/ai/ai_common.h"
#include "world/placement.h"
#include "world/slg_util.h"
#include "world/ai/ai_entry.h"
#include "world/world_ports.h"
#include "world/world_queries.h"
#include "world/turn/play_state_blocks.h"

// Set to 1 for a castle once a joint march has chosen it this turn. It is cleared at the start of
// each independents phase, and it seeds the castle's search state so the castle is not chosen
// again.
uint8_t JointTargetFlags[kSiroCount];
// The generals gathered for the joint operation in progress. Each operation resets it before
// gathering.
JointGroup IndependentGroup;

namespace {
// Carried by a save: a loaded game goes on from the same working state.
[[maybe_unused]] const bool kJointSaved =
    RegisterPlayStateBlock({"ai.joint-group", &IndependentGroup, sizeof IndependentGroup,
                            [](const uint8_t* b) -> const char* {
                              JointGroup g;
                              std::memcpy(&g, b, sizeof g);
                              // Six is the group limit that gathering keeps, and a member must be
                              // a real general or the empty mark.
                              if (g.count > 6) return "ai.joint-group: count out of range";
                              for (uint16_t m : g.members)
                                if (m >= kBusyoCount && m != kNoBusyo) return "ai.joint-group: general out of range";
                              return nullptr;
                            }}) &&
    RegisterPlayStateBlock(
        {"ai.joint-targets", JointTargetFlags, sizeof JointTargetFlags, [](const uint8_t* b) -> const char* {
           // Each flag is only ever written as 0 or 1.
           for (size_t i = 0; i < sizeof JointTargetFlags; ++i)
             if (b[i] > 1) return "ai.joint-targets: flag out of range";
           return nullptr;
         }});
}  // namespace

namespace {

// Per-castle search states kept in aiState. Castles outside the searched country start as
// kSearched, so no walk enters them.
enum : uint8_t { kOpen = 0, kSearched = 1, kGathered = 2, kRated = 3 };

// position indexes MarchOrderList and may equal kDokuSlots once the list is done. bestScore is the
// best target score found by the current search. leaderKuni is the country whose effect must be
// cleared when the last joint leader's frame ends.
struct IndependentWork {
  int position = 0;
  int bestScore = 0;
  int leaderKuni = -1;
  bool childRunning = false;  // the general at `position` has begun his turn
};
IndependentWork g_indep;
// Carried by a save: a loaded game goes on from the same working state.
[[maybe_unused]] const bool kIndepSaved = RegisterPlayStateBlock(
    {"ai.independents", &g_indep, sizeof g_indep, [](const uint8_t* b) -> const char* {
       // The bool byte is checked before the copy, so the local copy never holds an invalid bool.
       if (!IsBoolByte(b, offsetof(IndependentWork, childRunning))) return "ai.independents: flag out of range";
       IndependentWork w;
       std::memcpy(&w, b, sizeof w);
       if (w.leaderKuni < -1 || w.leaderKuni >= kKuniCount) return "ai.independents: country out of range";
       return w.position < 0 || w.position > kDokuSlots ? "ai.independents: position out of range" : nullptr;
     }});

template <typename... A>
std::string Format(const char* fmt, A... a) {
  char buf[256];
  // Output longer than 255 characters is cut short.
  std::snprintf(buf, sizeof buf, fmt, a...);
  return buf;
}

// Out-of-range indices, including -1, give kNoBusyo.
uint16_t DokuAt(int index) { return index >= 0 && index < kDokuSlots ? DokuBusyoList[index] : kNoBusyo; }

int KuniOf(uint16_t g) { return GetBusyoKuni(g); }

// Scores only when the garrison's half is below the attacker. With 30 soldiers against 20
// defenders at level 5, denom is 30, the raw score is 100 and the kept score is 50. The best score
// so far goes into the general's siro2.
void Rate(int index, uint32_t target) {
  uint16_t g = DokuAt(index);
  int s = BusyoTable[g].soldiers;
  int d = SiroGarrisonSoldiers(target);
  if (!(d / 2 < s)) return;
  int denom = d + 2 * SiroTable[target].level;
  int score = denom > 0 ? s * 100 / denom : s * 100;  // an empty level-0 castle: the best score
  score = score > 50 ? score - 50 : 0;
  if (score > g_indep.bestScore) {
    g_indep.bestScore = score;
    BusyoTable[g].siro2 = static_cast<uint16_t>(target);
  }
}

// Walks through unowned castles that hold this slot index and rates their same-country neighbours.
// Rating happens only while the castle walked from has its last place free.
void Search(int index, uint32_t siro) {
  if (!IsSiroInUse(siro) || SiroTable[siro].aiState != kOpen) return;
  // Marking before recursing stops cycles in the neighbour graph.
  SiroTable[siro].aiState = kSearched;
  for (uint16_t n : SiroTable[siro].neighbours) {
    if (!IsSiroInUse(n)) continue;
    if (SiroTable[n].owner == kNoDaimyo && SiroHasSlotIndex(n, index)) {
      Search(index, n);
    } else if (SiroTable[siro].list1[kSiroListLen - 1].slot == kNoSlot && SiroTable[n].kuni == SiroTable[siro].kuni) {
      Rate(index, n);
    }
  }
}

bool IsMember(uint16_t g) {
  for (int i = 0; i < IndependentGroup.count; ++i)
    if (IndependentGroup.members[i] == g) return true;
  return false;
}

// Floods all unowned castles reachable from the start. A castle joins only if its occupied places
// all fit beside the group: a group of 4 and a castle with 3 places taken make 7, so that castle
// is passed over but still walked through.
void Gather(uint32_t siro) {
  if (!IsSiroInUse(siro) || SiroTable[siro].aiState != kOpen) return;
  SiroRecord& c = SiroTable[siro];
  c.aiState = kSearched;
  int occupied = 0;
  for (const SiroBusyoRef& r : c.list1) occupied += r.slot != kNoSlot;
  if (IndependentGroup.count + occupied <= 6) {
    for (const SiroBusyoRef& r : c.list1) {
      if (r.slot == kNoSlot || r.force != kNoDaimyo) continue;
      uint16_t g = DokuAt(r.slot);
      // Only independents left available for joint work (march flag 2) and not already in the
      // group are added.
      if (g >= kBusyoCount || BusyoTable[g].marchFlag != 2 || IsMember(g)) continue;
      IndependentGroup.members[IndependentGroup.count++] = g;
      IndependentGroup.soldiers = static_cast<uint16_t>(IndependentGroup.soldiers + BusyoTable[g].soldiers);
    }
    c.aiState = kGathered;
  }
  for (uint16_t n : c.neighbours)
    if (IsSiroInUse(n) && SiroTable[n].owner == kNoDaimyo) Gather(n);
}

// A target castle is rated once. Its score uses the group's total soldiers in the same formula as
// a lone march. It is taken only if nearby gathered castles can hold the whole group.
void RateJointTarget(uint32_t target) {
  SiroRecord& t = SiroTable[target];
  if (t.aiState != kOpen) return;
  t.aiState = kSearched;
  int d = 0;
  for (const SiroBusyoRef& r : t.list1) {
    if (r.slot == kNoSlot) continue;
    if (r.force == kNoDaimyo) {
      ShowSlgDataError("独立勢力思考エラ－　共同作戦（目標城エラ－）");
      continue;
    }
    uint16_t g = GetForceSlotBusyo(r.force, r.slot);
    if (g < kBusyoCount) d += BusyoTable[g].soldiers;
  }
  // The group's soldier total is summed as uint16_t, so its size depends on what members held when
  // gathered.
  int group = IndependentGroup.soldiers;
  int score = 0;
  if (d / 2 < group) {
    int denom = d + 2 * t.level;
    score = denom > 0 ? group * 100 / denom : group * 100;
    score = score > 50 ? score - 50 : 0;
  }
  int room = 0;
  // Room counts only castles the walk has already rated when this target is reached. Free places
  // include those of members who will leave.
  for (uint16_t n : t.neighbours)
    if (IsSiroInUse(n) && SiroTable[n].kuni == t.kuni && SiroTable[n].owner == kNoDaimyo &&
        SiroTable[n].aiState == kRated)
      room += IndependentFreeSlots(n);
  if (IndependentGroup.count <= room && score > g_indep.bestScore) {
    g_indep.bestScore = score;
    for (int i = 0; i < IndependentGroup.count; ++i)
      BusyoTable[IndependentGroup.members[i]].siro2 = static_cast<uint16_t>(target);
  }
}

// Continues only from gathered castles and turns them to kRated. Owned neighbours are rated as
// targets, and unowned neighbours are walked further.
void RateJoint(uint32_t siro) {
  if (!IsSiroInUse(siro) || SiroTable[siro].aiState != kGathered) return;
  SiroTable[siro].aiState = kRated;
  for (uint16_t n : SiroTable[siro].neighbours) {
    if (!IsSiroInUse(n)) continue;
    if (SiroTable[n].owner == kNoDaimyo)
      RateJoint(n);
    else
      RateJointTarget(n);
  }
}

void StopMarch(uint16_t g) {
  BusyoTable[g].marchFlag = 0;
  BusyoTable[g].siro2 = kNoSiro;
}

}  // namespace

bool SiroHasSlotIndex(uint32_t siro, int n) {
  if (!IsSiroInUse(siro)) return false;
  for (const SiroBusyoRef& r : SiroTable[siro].list1)
    if (r.slot == n) return true;
  return false;
}

// Empty places count, and so do independent places held by group members, since those members
// leave on the march.
int IndependentFreeSlots(uint32_t siro) {
  if (!IsSiroInUse(siro)) return 0;
  int n = 0;
  for (const SiroBusyoRef& r : SiroTable[siro].list1) {
    if (r.slot == kNoSlot) {
      ++n;
      continue;
    }
    if (r.force == kNoDaimyo && IsMember(DokuAt(r.slot))) ++n;
  }
  return n;
}

void IndependentGrowSoldiers(int index) {
  uint16_t g = DokuAt(index);
  if (g >= kBusyoCount) return;
  int kuni = KuniOf(g);
  if (kuni < 0 || kuni >= kKuniCount) return;
  BusyoRecord& b = BusyoTable[g];
  // Grows only below a quarter of a tenth of the country's land. Land 800 gives a limit of 20, and
  // soldiers never pass 50.
  if (b.soldiers < (KuniTable[kuni].land / 10) / 4)
    b.soldiers = static_cast<uint8_t>(std::min(50, b.soldiers + SlgRandom(3) + 1));
}

void IndependentRaiseCastle(int index) {
  uint16_t g = DokuAt(index);
  if (g >= kBusyoCount) return;
  uint16_t s = BusyoTable[g].siro;
  if (!IsSiroInUse(s)) return;
  SiroRecord& c = SiroTable[s];
  // Only the independent holding the castle's first place raises it, so a castle rises at most
  // once per holder's turn.
  if (c.list1[0].force != kNoDaimyo || c.list1[0].slot != index) return;
  if (c.level < 10) c.level++;
  // The player's share of the country is recomputed after the castle changes.
  KuniTable[c.kuni].playerShare = static_cast<uint8_t>(GetDaimyoKuniShare(c.kuni, PlayerDaimyoId));
}

void IndependentNormalOperation(int index) {
  uint16_t g = DokuAt(index);
  if (g >= kBusyoCount) return;
  BusyoRecord& b = BusyoTable[g];
  if (!IsSiroInUse(b.siro)) return;
  const uint8_t kuni = SiroTable[b.siro].kuni;
  // Limits the search to the general's own country by pre-marking every other castle as searched.
  for (int s = 0; s < kSiroCount; ++s)
    if (IsSiroInUse(s))
      SiroTable[s].aiState = SiroTable[s].kuni == kuni ? static_cast<uint8_t>(kOpen) : static_cast<uint8_t>(kSearched);
  b.siro2 = kNoSiro;
  b.marchFlag = 0;
  g_indep.bestScore = 0;
  Search(index, b.siro);
  if (b.siro2 == kNoSiro) return;
  // Higher scores march more often. A score of 30 goes ahead only when the draw is 30 or less.
  if (SlgRandom(100) > g_indep.bestScore) {
    b.siro2 = kNoSiro;
    return;
  }
  uint16_t target = b.siro2;
  for (uint16_t n : SiroTable[target].neighbours) {
    if (!IsSiroInUse(n) || SiroTable[n].owner != kNoDaimyo || !SiroHasSlotIndex(n, index)) continue;
    // No move is needed when the general's own castle already borders the target. A failed move
    // breaks out to the error below.
    if (n != b.siro && MoveSiroBusyo(b.siro, n, kNoDaimyo, static_cast<uint8_t>(index), 0) != 0) break;
    b.siro = n;
    b.marchFlag = 1;
    return;
  }
  // Reached when no neighbour of the target could take him, and the march is then called off.
  ShowSlgDataError(Format("独立勢力思考エラ－　通常作戦時　［%8s］［%6s→%6s］", GetBusyoName(g),
                          GetSiroName(b.siro, false), GetSiroName(target, false))
                       .c_str());
  StopMarch(g);
}

void IndependentJointOperation(uint16_t leader) {
  IndependentGroup = JointGroup{};
  if (leader >= kBusyoCount || !IsSiroInUse(BusyoTable[leader].siro)) return;
  const uint16_t home = BusyoTable[leader].siro;
  const uint8_t kuni = SiroTable[home].kuni;
  // Castles already targeted this turn start as kSearched, so neither the gathering walk nor the
  // rating walk enters them again.
  for (int s = 0; s < kSiroCount; ++s)
    if (IsSiroInUse(s))
      SiroTable[s].aiState = SiroTable[s].kuni == kuni ? JointTargetFlags[s] : static_cast<uint8_t>(kSearched);
  Gather(home);
  g_indep.bestScore = 0;
  for (int i = 0; i < IndependentGroup.count; ++i) BusyoTable[IndependentGroup.members[i]].siro2 = kNoSiro;
  RateJoint(home);
  // A group under 3 soldiers has its score set to 0, so the draw below fails for any draw not
  // below zero.
  if (IndependentGroup.soldiers < 3) g_indep.bestScore = 0;
  uint16_t target = BusyoTable[leader].siro2;
  if (target == kNoSiro) return;
  if (!(SlgRandom(100) < g_indep.bestScore)) {
    for (int i = 0; i < IndependentGroup.count; ++i) StopMarch(IndependentGroup.members[i]);
    return;
  }
  for (int i = 0; i < IndependentGroup.count; ++i) {
    uint16_t g = IndependentGroup.members[i];
    int index = FindForceSlot(kNoDaimyo, g);
    // FindForceSlot gives 0xFFFF when the general holds no independent place. That member is
    // stopped, and the rest still march.
    if (index == 0xFFFF) {
      ShowSlgDataError(Format("独立勢力思考エラ－　共同作戦時　武将不在[%u] DOKBUS[%u]", g, 0xFFFFu).c_str());
      StopMarch(g);
      continue;
    }
    BusyoRecord& b = BusyoTable[g];
    bool moved = false;
    for (uint16_t n : SiroTable[target].neighbours) {
      if (!IsSiroInUse(n) || SiroTable[n].owner != kNoDaimyo || SiroTable[n].aiState != kRated) continue;
      if (IndependentFreeSlots(n) == 0) continue;
      // Room counts the places of members who leave; take a castle with a place free now.
      if (n != b.siro && SiroTable[n].list1[kSiroListLen - 1].slot != kNoSlot) continue;
      if (n != b.siro && MoveSiroBusyo(b.siro, n, kNoDaimyo, static_cast<uint8_t>(index), 0) != 0) continue;
      b.siro = n;
      b.siro2 = target;
      b.marchFlag = 1;
      moved = true;
      break;
    }
    if (!moved) {
      ShowSlgDataError(Format("独立勢力思考エラ－　共同作戦時　［%8s］［%6s→%6s］", GetBusyoName(g),
                              GetSiroName(b.siro, false), GetSiroName(target, false))
                           .c_str());
      StopMarch(g);
    }
  }
  // Set even if every member failed to move, so no later leader this turn aims at this castle.
  JointTargetFlags[target] = 1;
}

// A one-entry turn for independents in countries no longer active. It may grow soldiers and
// castle, then marks the general with flag 2, which makes him available to joint operations,
// unless his country is closed.
int IndependentGrowTurn(int position) {
  if (StepCheckDone()) return 0;
  StepBegin();
  int index = position >= 0 && position < kDokuSlots ? MarchOrderList[position] : -1;
  uint16_t g = DokuAt(index);
  if (g < kBusyoCount && IsSiroInUse(BusyoTable[g].siro)) {
    BusyoRecord& b = BusyoTable[g];
    const SiroRecord& c = SiroTable[b.siro];
    if (b.soldiers < SlgRandom(15) + 1) IndependentGrowSoldiers(index);
    // Lower castles rise more often: level 7 gives a 30 percent chance.
    if (SlgRandom(100) < (10 - c.level) * 10) IndependentRaiseCastle(index);
    b.marchFlag = IsKuniClosed(c.kuni) ? 0 : 2;
    b.siro2 = kNoSiro;
  }
  StepFinish();
  return 0;
}

// Takes two entries. The first shows the country effect, waits, and decides this turn's march; the
// second clears the effect.
int IndependentNormalTurn(int position) {
  if (StepCheckDone()) return 0;
  StepBegin();
  int index = position >= 0 && position < kDokuSlots ? MarchOrderList[position] : -1;
  uint16_t g = DokuAt(index);
  if (g >= kBusyoCount || !IsSiroInUse(BusyoTable[g].siro)) {
    StepFinish();
    return 0;
  }
  BusyoRecord& b = BusyoTable[g];
  int kuni = SiroTable[b.siro].kuni;
  if (SubStepGet() == 0) {
    ShowKuniEventEffect(kuni, 3, 3);
    SetFrameWaitHalf(GameSpeedParams[1]);
    // A march order lasts one turn; a new one is decided now.
    StopMarch(g);
    if (b.soldiers < SlgRandom(15) + 1) IndependentGrowSoldiers(index);
    // The chance is 7 percent per missing level: level 4 gives 42 percent.
    if (SlgRandom(100) < (10 - SiroTable[b.siro].level) * 7) IndependentRaiseCastle(index);
    if (SlgRandom(100) < 60 && b.soldiers > 3 && !IsKuniClosed(kuni)) IndependentNormalOperation(index);
    SubStepSet(1);
    return kStepRunning;
  }
  ShowKuniEventEffect(kuni, 7, 7);
  StepFinish();
  return 0;
}

// The first entry prepares the turn. Step 1 then runs each general's own turn in shuffled order,
// and step 2 gives each remaining joint leader one frame.
int IndependentForcesThink() {
  if (StepCheckDone()) return 0;
  IndependentWork& w = g_indep;
  if (StepBegin()) {
    std::fill(std::begin(JointTargetFlags), std::end(JointTargetFlags), 0);
    for (int k = 0; k < kKuniCount; ++k) {
      // Only countries still active are checked, and once switched they are never switched back
      // here. A country turns inactive when the clans own half or more of it, or none of it.
      if (KuniTable[k].dokuMode != 0 || CountKuniSiro(k) == 0) continue;
      int owned = GetKuniOwnedShare(k);
      if (owned >= 50 || owned == 0) KuniTable[k].dokuMode = 1;
    }
    SlgScene().ShowMessage("独立勢力思考中", 7, true);
    w.position = 0;
    w.childRunning = false;
    if (FirstTurnFlag) {  // only the player's clan acts on the first turn
      StepFinish();
      return 0;
    }
    // Each slot is swapped with a random one, so independents act in a different order every turn.
    for (int i = 0; i < kDokuSlots; ++i) std::swap(MarchOrderList[i], MarchOrderList[SlgRandom(254)]);
  }
  switch (StepGet()) {
    case 1: {
      // Up to 16 generals a frame, so a long list never holds one frame for long.
      int finished = 0;
      while (w.position < kDokuSlots) {
        int index = MarchOrderList[w.position];
        uint16_t g = DokuAt(index);
        if (g >= kBusyoCount || !IsSiroInUse(BusyoTable[g].siro)) {
          ++w.position;
          continue;
        }
        // CheckSiroData runs once per general, not again on frames that resume his unfinished
        // turn.
        if (!w.childRunning) {
          CheckSiroData();
          w.childRunning = true;
        }
        bool active = KuniTable[SiroTable[BusyoTable[g].siro].kuni].dokuMode == 0;
        StepPush();
        if (active)
          IndependentNormalTurn(w.position);
        else
          IndependentGrowTurn(w.position);
        // An unfinished child turn keeps position and childRunning, so the next frame resumes the
        // same general.
        if (!StepPop()) return kStepRunning;
        w.childRunning = false;
        ++w.position;
        if (++finished >= 16) return kStepRunning;
      }
      w.position = 0;
      StepNext();
      return kStepRunning;
    }
    case 2:
      // Coming back after a leader's frame clears his country effect and moves past him.
      if (SubStepGet() == 1) {
        if (w.leaderKuni >= 0) ShowKuniEventEffect(w.leaderKuni, 7, 7);
        ++w.position;
        SubStepSet(0);
      }
      for (; w.position < kDokuSlots; ++w.position) {
        uint16_t g = DokuAt(MarchOrderList[w.position]);
        // Members that moved or were stopped no longer carry flag 2, so they are not taken as
        // leaders later.
        if (g >= kBusyoCount || BusyoTable[g].marchFlag != 2 || !IsSiroInUse(BusyoTable[g].siro)) continue;
        w.leaderKuni = SiroTable[BusyoTable[g].siro].kuni;
        ShowKuniEventEffect(w.leaderKuni, 3, 7);
        SetFrameWaitHalf(GameSpeedParams[1]);
        IndependentJointOperation(g);
        SubStepSet(1);
        return kStepRunning;
      }
      StepFinish();
      return 0;
    default:
      StepFinish();
      return 0;
  }
}
