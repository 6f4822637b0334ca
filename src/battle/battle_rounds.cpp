// Rounds of the field battle: the skill phase, the units' turns with the combat arithmetic, the
// round end and the close of the field battle.
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "battle/battle_rules.h"
#include "battle/battle_screen_port.h"
#include "core/frame_wait.h"
#include "world/slg_util.h"
#include "world/world_queries.h"
#include "world/world_tables.h"

namespace {

// Shorthands for the shared battle state and the rounds stage record, which every function below
// reads and writes.
BattleState& B() { return g_Battle; }
BattleStages::Rounds& Stage() { return g_Battle.stages.rounds; }

// Skill numbers are 1-based: number 1 reads SkillTable[0], and 0 or any number above kSkillCount
// gives nullptr, so callers skip an empty skill slot.
const SkillRecord* Skill(int number) {
  return number >= 1 && number <= kSkillCount ? &SkillTable[number - 1] : nullptr;
}

bool UnitPresent(const BattleUnit& u) { return u.general != kNoUnitGeneral; }

// Guns never exceed soldiers; each loss path calls this after cutting soldiers, so a shrunken unit
// cannot keep more guns than men.
void CapGuns(BattleUnit& u) {
  if (u.guns > u.soldiers) u.guns = u.soldiers;
}

// Soldiers after a loss: never below 1 while the unit fights.
uint8_t SoldiersAfter(int soldiers, int64_t loss) {
  // For example, 5 soldiers and a loss of 7 leave -2, which becomes 1.
  int64_t left = soldiers - loss;
  return static_cast<uint8_t>(left > 0 ? left : 1);
}

// The quotient is clamped to 1..255, so every hit costs at least 1: value 1000 over divisor 80
// gives 12, value 10 over 80 gives 0 and so 1. A divisor of 0 or less gives the full 255.
int ClipLoss(int64_t value, int divisor) {
  if (divisor <= 0) return 255;
  return static_cast<int>(std::clamp<int64_t>(value / divisor, 1, 255));
}

// Adds a random share of b: with b = 100, a roll of 0 gives 50 * 100 * 2 / 100 + 100 = 200, and a
// roll of 25 gives 100 * 2 + 100 = 300.
int64_t Spread(int64_t b) { return (SlgRandom(50) + 25) * b * 2 / 100 + b; }

}  // namespace

// Mode 2 shows the battle in the scene; any nonzero mode waits between actions (see
// BattleShortWait), mode 0 neither shows nor waits.
bool BattleShownInScene() { return B().mode == 2; }

// Animated actions need both the scene and the animation setting; otherwise the actions below fall
// back to a sound and a short wait.
bool BattleAnimated() { return BattleShownInScene() && g_BattleConfig.animation != 0; }

void BattleShortWait() {
  if (B().mode != 0) SetFrameWait(GameSpeedParams[1]);
}

// Out-of-range sides or units and empty unit slots are ignored, so a CommanderUnit result of -1
// can be passed unchecked, as PlayRoutVoice does.
void PlayBattleVoice(int side, int unit, int line) {
  if (!BattleShownInScene() || side < 0 || side > 1 || unit < 0 || unit >= kBattleUnits) return;
  const BattleUnit& u = B().sides[side].units[unit];
  if (u.general != kNoUnitGeneral) BattleScreen().PlayVoice(u.general, line);
}

// ---- Skills ----

bool SkillEffectAllowed(int kind) {
  // The field battle allows effects 1–7, 11–16, 18 and 19; otherwise only 8, 9, 10 and 17, the
  // side-level siege rates that ApplySkillEffect changes.
  if (B().fieldBattle) return (kind >= 1 && kind <= 7) || (kind >= 11 && kind <= 16) || kind == 18 || kind == 19;
  return kind == 8 || kind == 9 || kind == 10 || kind == 17;
}

// Every unit's round values are cleared and the side rates return to their base of 100 with zero
// bonuses, so this round's skill effects add onto neutral values; SkillPhase calls this before any
// skill triggers.
void ResetBattleCounters() {
  for (int side = 0; side < 2; ++side) {
    BattleSide& s = B().sides[side];
    for (int i = 0; i < kBattleUnits; ++i) ResetUnitRound(side, i);
    s.siegeRate1 = s.stormRate = s.besiegeRate = s.siegeLossRate = 100;
    s.siegeBonus = 0;
    s.assaultBonus = 0;
  }
}

// Writes targets into out as side * 8 + unit and returns how many; kind 1 lists eligible units of
// both sides, so out needs room for all of them. Unlisted kinds give no target.
int SkillTargets(int side, int unit, int kind, int* out) {
  BattleState& b = B();
  int n = 0;
  // Only units placed on a field lane qualify: reserve units (kNoLane) and the detached slot (lane
  // == laneCount) are excluded.
  auto eligible = [&](int s, int i) {
    const BattleUnit& u = b.sides[s].units[i];
    return UnitPresent(u) && u.lane != kNoLane && u.lane != b.laneCount;
  };
  // generalKind 0 takes every eligible unit; any other value keeps only units whose kind matches
  // it.
  auto every = [&](int s, int generalKind) {
    for (int i = 0; i < kBattleUnits; ++i)
      if (eligible(s, i) && (generalKind == 0 || b.sides[s].units[i].kind == generalKind)) out[n++] = s * 8 + i;
  };
  // Strict comparisons keep the first unit on a tie: morales 40, 60, 60 with highest picks the
  // second unit. Nothing is written when no unit is eligible.
  auto pick = [&](int s, auto value, bool highest) {
    int best = -1, bestValue = 0;
    for (int i = 0; i < kBattleUnits; ++i) {
      if (!eligible(s, i)) continue;
      int v = value(s, i);
      if (best < 0 || (highest ? v > bestValue : v < bestValue)) best = i, bestValue = v;
    }
    if (best >= 0) out[n++] = s * 8 + best;
  };
  auto morale = [&](int s, int i) { return static_cast<int>(b.sides[s].units[i].morale); };
  auto guns = [&](int s, int i) { return static_cast<int>(b.sides[s].units[i].guns); };
  auto strength = [&](int s, int i) { return UnitStrength(s, i); };
  // Kinds 4–7 and 13–16 filter own or enemy units by kind 0, 1, 3 and 2; kinds 8–11 and 17–20 pick
  // the highest or lowest morale or strength; 21 and 22 pick by guns.
  int own = side, enemy = Opposite(side);
  switch (kind) {
    case 1:
      every(0, 0);
      every(1, 0);
      break;
    case 2:
      if (eligible(own, unit)) out[n++] = own * 8 + unit;
      break;
    case 3: {
      int c = CommanderUnit(own);
      if (c >= 0 && eligible(own, c)) out[n++] = own * 8 + c;
      break;
    }
    case 4:
      every(own, 0);
      break;
    case 5:
      every(own, 1);
      break;
    case 6:
      every(own, 3);
      break;
    case 7:
      every(own, 2);
      break;
    case 8:
      pick(own, morale, true);
      break;
    case 9:
      pick(own, morale, false);
      break;
    case 10:
      pick(own, strength, true);
      break;
    case 11:
      pick(own, strength, false);
      break;
    case 12: {
      int c = CommanderUnit(enemy);
      if (c >= 0 && eligible(enemy, c)) out[n++] = enemy * 8 + c;
      break;
    }
    case 13:
      every(enemy, 0);
      break;
    case 14:
      every(enemy, 1);
      break;
    case 15:
      every(enemy, 3);
      break;
    case 16:
      every(enemy, 2);
      break;
    case 17:
      pick(enemy, morale, true);
      break;
    case 18:
      pick(enemy, morale, false);
      break;
    case 19:
      pick(enemy, strength, true);
      break;
    case 20:
      pick(enemy, strength, false);
      break;
    case 21:
      pick(enemy, guns, true);
      break;
    case 22: {
      // Starting the bound at 99 means only an enemy with fewer than 99 guns can be picked.
      int best = -1, bestValue = 99;
      for (int i = 0; i < kBattleUnits; ++i)
        if (eligible(enemy, i) && b.sides[enemy].units[i].guns < bestValue)
          best = i, bestValue = b.sides[enemy].units[i].guns;
      if (best >= 0) out[n++] = enemy * 8 + best;
      break;
    }
    case 24: {
      const BattleUnit& u = b.sides[own].units[unit];
      // Only a unit on a field lane looks for an enemy; the first eligible enemy in that same lane
      // is taken.
      if (u.lane < b.laneCount)
        for (int i = 0; i < kBattleUnits; ++i)
          if (eligible(enemy, i) && b.sides[enemy].units[i].lane == u.lane) {
            out[n++] = enemy * 8 + i;
            break;
          }
      break;
    }
    default:
      break;
  }
  return n;
}

// Effects add onto the values ResetBattleCounters set, so several skills stack. unitLevel decides
// whether the unit's touched mark is set; the side-level kinds 8–10 and 14–17 and unknown kinds
// leave it alone.
void ApplySkillEffect(int side, int unit, int kind, int v) {
  BattleState& b = B();
  BattleSide& s = b.sides[side];
  BattleUnit& u = s.units[unit];
  bool unitLevel = true;
  switch (kind) {
    case 1:
      u.effect1 = 1;
      break;
    case 2:
      u.effect2 = 1;
      break;
    case 3:
      u.attackPct = static_cast<int16_t>(u.attackPct + v);
      break;
    case 4:
      u.defencePct = static_cast<int16_t>(u.defencePct + v);
      break;
    case 5:
      u.effect5 = 1;
      break;
    case 6:
    case 7: {
      // Morale changes wait in pendingMorale until SkillPhase applies them. A unit without morale,
      // or one whose own slot shows display 10, is skipped. shownValue keeps only the last change,
      // while pendingMorale sums all of them.
      bool routedSlot =
          u.lane < kBattleUnits && b.slots[side][u.lane].unit == unit && b.slots[side][u.lane].display == 10;
      if (u.morale > 0 && !routedSlot) {
        int d = kind == 6 ? v : -v;
        u.pendingMorale = static_cast<int16_t>(u.pendingMorale + d);
        u.shownValue = static_cast<uint16_t>(d);
      }
      break;
    }
    case 8:
      // siegeBonus is capped at 100, and storm and besiege each gain half of v, truncated: v = 15
      // adds 7 to each.
      s.siegeBonus = static_cast<uint16_t>(std::min(100, s.siegeBonus + v));
      s.stormRate = static_cast<uint16_t>(s.stormRate + v / 2);
      s.besiegeRate = static_cast<uint16_t>(s.besiegeRate + v / 2);
      unitLevel = false;
      break;
    case 9:
      s.stormRate = static_cast<uint16_t>(s.stormRate + v);
      unitLevel = false;
      break;
    case 10:
      s.besiegeRate = static_cast<uint16_t>(s.besiegeRate + v);
      unitLevel = false;
      break;
    case 11:
      u.strengthMod = static_cast<int16_t>(u.strengthMod + v);
      break;
    case 12:
      u.strengthMod = static_cast<int16_t>(u.strengthMod - v);
      break;
    case 13:
      // Kind 13 marks only the target's view and also sets orderMode 1, so it counts as
      // unit-level; kinds 14 and 15 only set the mode.
      b.views[side][unit].orderBonus = 1000;
      b.orderMode = 1;
      break;
    case 14:
      b.orderMode = 2;
      unitLevel = false;
      break;
    case 15:
      b.orderMode = 3;
      unitLevel = false;
      break;
    case 16:
      s.assaultBonus = static_cast<int16_t>(s.assaultBonus + v);
      unitLevel = false;
      break;
    case 17:
      // Floored at 0: a rate of 100 lowered by 120 becomes 0.
      s.siegeLossRate = static_cast<uint16_t>(std::max(0, s.siegeLossRate - v));
      unitLevel = false;
      break;
    case 18:
      u.damagePct = static_cast<int16_t>(u.damagePct + v);
      break;
    case 19:
      u.damagePct = static_cast<int16_t>(u.damagePct - v);
      break;
    default:
      unitLevel = false;
      break;
  }
  if (unitLevel) u.touched = 1;
}

// Tests the condition in a skill's effect slot 1 against its value; kinds 14, 15 and any unlisted
// kind never hold.
static bool SkillCondition(int side, int unit, int kind, int value) {
  const BattleState& b = B();
  const BattleUnit& u = b.sides[side].units[unit];
  switch (kind) {
    case 1:
      return true;
    case 2:
      return side == b.attackerSide;
    case 3:
      return side == b.defenderSide;
    case 4:
      return b.weather == 1;
    case 5:
      return b.weather == 2;
    case 6:
      return b.weather == 0;
    case 7:
      // Holds when some present unit of the side, the acting unit included, is led by the general
      // whose number is value.
      for (const BattleUnit& o : b.sides[side].units)
        if (UnitPresent(o) && o.general == value) return true;
      return false;
    case 8:
      return u.morale <= value;
    case 9:
      return b.roadLinked != 0;
    case 10:
      return SideMoraleRatio(side) >= value;
    case 11:
      return SideMoraleRatio(side) <= value;
    case 12:
      return SideMoraleRatio(Opposite(side)) >= value;
    case 13:
      return SideMoraleRatio(Opposite(side)) <= value;
    case 16:
      return b.weather == 1 || b.weather == 2;
    default:
      return false;
  }
}

// Reads a skill record as seven effect slots: 0 position, 1 condition, 2 chance, 3 timing, 4
// duration, 5 targets, 6 effect kind and value. A running skill counts down and may end early; an
// idle one may fire; either way an active skill applies its effect again in each phase while its
// count stays positive.
static void SkillTrigger(int side, int unit) {
  BattleState& b = B();
  BattleUnit& u = b.sides[side].units[unit];
  if (!UnitPresent(u)) return;
  for (int k = 0; k < 4; ++k) {
    const SkillRecord* rec = Skill(u.skills[k]);
    if (!rec) continue;
    const SkillEffect* e = rec->effects;
    int pos = e[0].kind, timing = e[3].kind, durKind = e[4].kind;
    // The value is read as int16_t, so a stored effect value can be negative.
    int effKind = e[6].kind, effValue = static_cast<int16_t>(e[6].value);
    // Outside the field battle the defender's skills never run.
    if (!SkillEffectAllowed(effKind) || (!b.fieldBattle && side == b.defenderSide)) continue;
    if (u.skillCount[k] > 0) {
      --u.skillCount[k];
      // Duration 3 ends on a hit; duration 4 ends on a melee action, since bits 1, 2 and 8 are set
      // by attacks, charges and detached strikes but not by the guns' bit 4. Position 2 also ends
      // when the unit leaves the lanes, and position 3 when it leaves the detached slot.
      bool endEvent = (durKind == 3 && u.hitMarks != 0) || (durKind == 4 && (u.actionMarks & 0x0B) != 0);
      if (pos == 2 ? u.lane >= b.laneCount : pos == 3 ? (u.lane != b.laneCount || endEvent) : endEvent)
        u.skillCount[k] = 0;
    } else {
      bool fires = false;
      // A skill armed by kOrderSkill fires without timing, position, condition or chance; clearing
      // skillArmed stops the order from being given again.
      if (u.pendingSkill == k) {
        u.pendingSkill = 255;
        u.skillArmed = 0;
        fires = true;
      } else {
        // Timing 2 fires in round 1, 3 in any round, 4 in the round after e[3].value (value 2
        // means round 3), 5 after a hit, and 6 when the unit is its side's marker. Timing 1 fires
        // only through the skill order.
        bool timed = timing == 2   ? b.round == 1
                     : timing == 3 ? true
                     : timing == 4 ? b.round == e[3].value + 1
                     : timing == 5 ? u.hitMarks != 0
                     : timing == 6 ? b.sides[side].marker == unit
                                   : false;
        // Position 1 means anywhere, 2 a field lane, 3 the detached slot, 4 the commander, 5 the
        // reserve.
        bool placed = pos == 1   ? true
                      : pos == 2 ? u.lane < b.laneCount
                      : pos == 3 ? u.lane == b.laneCount
                      : pos == 4 ? u.commander != 0
                      : pos == 5 ? u.lane == kNoLane
                                 : false;
        if (timed && placed && SkillCondition(side, unit, e[1].kind, e[1].value)) {
          // Chance kind 1 always fires; kind 2 fires when the chance beats SlgRandom(100).
          // debugSkillRate 0 forces 100, 1 doubles the chance, 2 makes it 0, and other values keep
          // the stored one.
          int chance = e[2].value;
          if (g_BattleConfig.debugSkillRate == 0)
            chance = 100;
          else if (g_BattleConfig.debugSkillRate == 1)
            chance *= 2;
          else if (g_BattleConfig.debugSkillRate == 2)
            chance = 0;
          fires = e[2].kind == 1 || (e[2].kind == 2 && chance > SlgRandom(100));
        }
      }
      if (fires) {
        // Durations 1, 3 and 4 last roundLimit + 100 phases (120 with the limit of 20 that
        // BeginBattleRounds sets), outlasting the battle unless an end event stops them. Duration
        // 2 with value 3 fires with count 3 and applies in that phase and the next two, as the
        // count drops to 2 and 1; at 0 it stops and may fire again.
        int count = (durKind == 1 || durKind == 3 || durKind == 4) ? b.roundLimit + 100 : durKind == 2 ? e[4].value : 0;
        u.skillCount[k] = static_cast<uint16_t>(count);
        if (BattleAnimated()) {
          PlayBattleVoice(side, unit, b.fieldBattle ? 21 : 22);
          BattleScreen().PlayAction(side, unit, 11, u.skills[k], 0, 0, 0);
          BattleScreen().PlayAction(side, unit, 12, u.skills[k], 0, 0, 0);
        }
      }
    }
    if (u.skillCount[k] > 0) {
      int targets[12];
      int n = SkillTargets(side, unit, e[5].kind, targets);
      // Side-level kinds ignore the target list and act once through the acting unit; other kinds
      // decode each target's side and unit from its side * 8 + unit code.
      if (effKind == 8 || effKind == 9 || effKind == 10 || effKind == 14 || effKind == 15 || effKind == 16 ||
          effKind == 17) {
        // Side-level effects act once on the acting side.
        ApplySkillEffect(side, unit, effKind, effValue);
      } else {
        for (int t = 0; t < n; ++t) ApplySkillEffect(targets[t] / 8, targets[t] % 8, effKind, effValue);
      }
    }
  }
}

// The attacker's units trigger before the defender's. Morale changes stay pending until both sides
// have triggered, so every morale condition in this phase reads each unit's morale from before the
// phase.
void SkillPhase() {
  BattleState& b = B();
  ResetBattleCounters();
  for (int i = 0; i < kBattleUnits; ++i) SkillTrigger(b.attackerSide, i);
  for (int i = 0; i < kBattleUnits; ++i) SkillTrigger(b.defenderSide, i);
  for (int side = 0; side < 2; ++side) {
    for (int i = 0; i < kBattleUnits; ++i) {
      BattleUnit& u = b.sides[side].units[i];
      if (u.shownValue != 0 && BattleShownInScene())
        BattleScreen().PlayAction(side, i, 3, static_cast<int16_t>(u.shownValue), 0, 0, 0);
      u.shownValue = 0;
      ApplyPendingMorale(side, i);
    }
    SideMoraleTotal(side);
  }
}

// ---- Actions ----

namespace {

// f counts the men without guns, at least 1; g the guns that fire; atk and dmg are percent
// factors; d the column distance to e, the enemy unit opposite in the same lane.
struct ActionValues {
  int g = 0, f = 1, atk = 0, dmg = 100, d = 0;  // the attack and damage factors A and D
  BattleUnit* e = nullptr;
};

ActionValues ComputeActionValues(int side, int unit) {
  BattleState& b = B();
  BattleUnit& u = b.sides[side].units[unit];
  ActionValues v;
  // With 10 soldiers and 4 guns, f = 6 and g = min(4, 10 * 3 / 5) = 4; with 9 guns, f = 1 and g =
  // min(9, 10 * 3 / 5) = 6, so at most three fifths of the unit fire.
  v.f = u.soldiers > u.guns ? u.soldiers - u.guns : 1;
  v.g = std::min<int>(u.guns, (v.f + u.guns) * 3 / 5);
  v.e = u.lane < b.laneCount ? SlotUnit(Opposite(side), u.lane) : nullptr;
  int q = 0, m = 100;
  if (v.e) {
    int r = SideMoraleRatio(side);
    // q is a quarter of the side's morale-ratio lead: ratios 120 and 80 give q = 10, and with m =
    // 100 atk becomes 110. Without an enemy, atk stays 100.
    q = (r - SideMoraleRatio(Opposite(side))) / 4;
    m = MoraleRatioMultiplier(r, true);
  }
  v.atk = std::max(0, (q + 100) * m / 100);
  v.dmg = std::max(0, u.damagePct + 100);
  // With effect2 the distance is fixed at 1; otherwise it is the column gap, so columns 2 and 5
  // give 3. Without an enemy, d stays 0.
  if (u.effect2)
    v.d = 1;
  else if (v.e && u.lane < b.laneCount)
    v.d = std::abs(SlotColumn(side, u.lane) - SlotColumn(Opposite(side), u.lane));
  return v;
}

// Attack orders come in threes from kOrderAttackFirst: kOrderAttackFirst + 4 gives which = 1, the
// unit's own lane.
int TargetLane(int side, int lane, int order) {
  int which = (order - kOrderAttackFirst) % 3;  // 0 lane - facing, 1 own lane, 2 lane + facing
  return lane + (which - 1) * Facing(side);
}

struct Losses {
  int morale = 0, soldiers = 0;
};

// Attack or charge damage on t; returns the losses applied.
Losses Melee(int side, BattleUnit& u, int unitIndex, BattleUnit& t, int atk, int dmg, int f, bool charge) {
  // Morale 50, exposure 10, f 20, dmg 100 and atk 100 give 50 * 10 * 20 / 10 = 1000, then 1000 *
  // 100 * 100 / 10000 = 1000; BattleParam then scales this by the attacker's and target's kinds in
  // percent.
  int64_t base = static_cast<int64_t>(EffectiveMorale(side, unitIndex)) * t.exposure * f / 10 * dmg * atk / 10000;
  int64_t b = base * BattleParam(u.kind, t.kind) / 100;
  // The two Spread calls roll separately, one for the soldier loss and one for the morale loss. A
  // charge divides by 1200 rather than 1500, so it kills more.
  int64_t loss = Spread(b) / (charge ? 1200 : 1500);
  // An attack's morale loss is measured on the soldiers the target had; a charge's on those it
  // has left.
  int before = t.soldiers;
  t.soldiers = SoldiersAfter(t.soldiers, loss);
  int k = ClipLoss(Spread(b), charge ? t.soldiers * 6 : before * 8);
  // The reported morale loss is capped at the morale the target had, so the scene never shows more
  // than was lost.
  Losses lost{std::min<int>(k, t.morale), before - t.soldiers};
  t.morale = static_cast<uint8_t>(std::max(0, t.morale - k));
  t.hitMarks |= charge ? 2 : 1;
  CapGuns(t);
  return lost;
}

// The action kind of an attack (charge) on lane - facing, the own lane, lane + facing.
int ActionKind(int which, bool charge) {
  static const int kAttack[3] = {5, 1, 4}, kCharge[3] = {10, 8, 9};
  return charge ? kCharge[which] : kAttack[which];
}

}  // namespace

// A follow-up strike by the unit in the detached slot, aimed from the commander's lane at the lane
// the detached order names. It uses the detached unit's own soldiers and damage with the side's
// morale ratio. The countdown ends at 0xFFFE whether or not a target stood, which keeps
// SendDetached from sending another force.
static void DetachedStrike(int side, int order) {
  BattleState& b = B();
  BattleSide& s = b.sides[side];
  const BattleFieldSlot& ds = b.slots[side][b.laneCount];
  // With no unit in the detached slot, nothing is marked and the countdown is left as it was.
  if (ds.unit >= kBattleUnits) return;
  int dIndex = ds.unit;
  BattleUnit& du = s.units[dIndex];
  int cmd = CommanderUnit(side);
  // The strike goes from the commander's lane; a commander off the lanes gives no target.
  if (cmd >= 0 && s.units[cmd].lane < b.laneCount) {
    int lane = s.units[cmd].lane;
    int which = (order - kOrderAttackDetFirst) % 3;
    int target = lane + (which - 1) * Facing(side);
    BattleUnit* t = target >= 0 && target < b.laneCount ? SlotUnit(Opposite(side), target) : nullptr;
    if (t) {
      int f = du.soldiers > du.guns ? du.soldiers - du.guns : 1;
      int r = SideMoraleRatio(side);
      int q = (r - SideMoraleRatio(Opposite(side))) / 4;
      int A = std::max(0, (q + 100) * MoraleRatioMultiplier(r, true) / 100);
      int D = std::max(0, du.damagePct + 100);
      Losses lost = Melee(side, du, dIndex, *t, A, D, f, false);
      t->hitMarks |= 1 | 8;
      SideMoraleTotal(Opposite(side));
      if (BattleAnimated()) {
        BattleScreen().PlayAction(side, dIndex, ActionKind(which, true), 0, -lost.morale, -lost.soldiers, 0);
      } else if (BattleShownInScene()) {
        BattleScreen().PlaySoundEffect(17);
        BattleShortWait();
      }
    }
  }
  du.actionMarks |= 1 | 8;
  s.countdown = 0xFFFE;
}

// A player's pick must name a unit waiting in the reserve that can still fight.
static bool ReserveUnit(const BattleSide& s, int i) {
  return i >= 0 && i < kBattleUnits && UnitPresent(s.units[i]) && s.units[i].lane == kNoLane && s.units[i].morale > 0;
}

// Only a unit on a field lane swaps. Its slot first steps one column back if that stays on the
// field; then a reserve unit takes over the lane and slot and is marked as having acted, so it
// does not act again this round.
static void UnitSwap(int side, int unit) {
  BattleState& b = B();
  BattleSide& s = b.sides[side];
  BattleUnit& u = s.units[unit];
  int lane = u.lane;
  if (lane >= b.laneCount) return;
  BattleFieldSlot& slot = b.slots[side][lane];
  int col = slot.column - Facing(side);
  if (col >= 0 && col < kBattleColumns) slot.column = static_cast<uint8_t>(col);
  int pick = BattleScreen().PlayerSwapPick(side, unit);
  // The AI takes the first reserve unit with more morale than the unit it relieves. With no pick,
  // the slot still steps back and the placement is rebuilt.
  if (pick == BattleScreenPort::kOrderByAi) {
    pick = -1;
    for (int i = 0; i < kBattleUnits && pick < 0; ++i) {
      const BattleUnit& r = s.units[i];
      if (UnitPresent(r) && r.lane == kNoLane && r.morale > u.morale) pick = i;
    }
  } else if (!ReserveUnit(s, pick)) {
    pick = -1;
  }
  if (pick >= 0) {
    u.lane = kNoLane;
    s.units[pick].lane = static_cast<uint8_t>(lane);
    slot.unit = static_cast<uint8_t>(pick);
    b.views[side][pick].acted = true;
  }
  RefreshBattlePlacement();
  BuildBattleOrder();
}

// A side sends at most one detached force: only while its countdown is 0xFFFF, not in weather 2,
// only when a detached slot exists past the lanes (laneCount < kBattleUnits) and while that slot
// is empty.
static void SendDetached(int side) {
  BattleState& b = B();
  BattleSide& s = b.sides[side];
  if (b.weather == 2 || s.countdown != 0xFFFF || b.laneCount >= kBattleUnits) return;
  if (b.slots[side][b.laneCount].unit != 255) return;
  int pick = BattleScreen().PlayerDetachedPick(side);
  // The AI sends the first reserve unit with more than half its maximum morale.
  if (pick == BattleScreenPort::kOrderByAi) {
    pick = -1;
    for (int i = 0; i < kBattleUnits && pick < 0; ++i) {
      const BattleUnit& r = s.units[i];
      if (UnitPresent(r) && r.lane == kNoLane && r.morale > r.maxMorale / 2) pick = i;
    }
  } else if (!ReserveUnit(s, pick)) {
    pick = -1;
  }
  if (pick < 0) return;
  // The new slot sits at the side's own edge column, 0 for side 0 and 7 for side 1, and the
  // countdown of 2 must run down to 0 before detached orders add a strike.
  s.units[pick].lane = b.laneCount;
  b.slots[side][b.laneCount] = {static_cast<uint8_t>(pick), static_cast<uint8_t>(side == 0 ? 0 : 7), 1, 0};
  b.views[side][pick].acted = true;
  s.countdown = 2;
  RefreshBattlePlacement();
  BuildBattleOrder();
  if (BattleAnimated()) PlayBattleVoice(side, pick, 1);
}

// Only a unit on a field lane acts. Each order leaves a display code in the unit's slot, which
// RoundEnd turns into the unit's exposure for the next round.
void UnitAction(int side, int unit, int order) {
  BattleState& b = B();
  BattleSide& s = b.sides[side];
  BattleUnit& u = s.units[unit];
  if (u.lane >= b.laneCount) return;
  int lane = u.lane;
  ActionValues v = ComputeActionValues(side, unit);
  BattleFieldSlot& slot = b.slots[side][lane];
  switch (order) {
    case kOrderAdvance:
    case kOrderFallBack: {
      slot.display = order == kOrderAdvance ? 1 : 5;
      int col = slot.column + (order == kOrderAdvance ? Facing(side) : -Facing(side));
      // A move that would leave the field is not made; the turn still ends.
      if (col >= 0 && col < kBattleColumns) slot.column = static_cast<uint8_t>(col);
      if (BattleShownInScene()) {
        BattleScreen().PlaySoundEffect(b.roadLinked ? 16 : 15);
        if (!g_BattleConfig.animation) BattleShortWait();
      }
      break;
    }
    case kOrderGuns: {
      slot.display = 3;
      if (v.e) {
        BattleUnit& e = *v.e;
        // P is the attacker's attack percent minus the target's defence percent, plus 100, floored
        // at 0. Inside the fort (siroFlag) guns gain 20 attack.
        int P = std::max(0, u.attackPct - e.defencePct + 100);
        int A = v.atk + (b.siroFlag ? 20 : 0);
        int64_t base = static_cast<int64_t>(EffectiveMorale(side, unit)) * DistanceFactor(v.d) * e.exposure * v.g;
        int64_t bb = base / 10 * A * 2 / 10000 * P / 100;
        int64_t loss = Spread(bb) / 3000;
        // The morale loss is measured against the target's soldiers before this volley's loss.
        int k = ClipLoss(Spread(bb), e.soldiers * 10);
        const int soldiers = e.soldiers, morale = e.morale;
        e.soldiers = SoldiersAfter(e.soldiers, loss);
        e.morale = static_cast<uint8_t>(std::max(0, e.morale - k));
        e.hitMarks |= 4;
        CapGuns(e);
        SideMoraleTotal(Opposite(side));
        if (BattleAnimated()) {
          BattleScreen().PlayAction(side, unit, 7, 0, e.morale - morale, e.soldiers - soldiers, 0);
        } else if (BattleShownInScene()) {
          BattleScreen().PlaySoundEffect(31);
          BattleShortWait();
        }
        // Only a volley that found its enemy reloads and marks the unit.
        u.reload = 2;
        u.actionMarks |= 4;
      }
      break;
    }
    case kOrderSwap:
      slot.display = 6;
      UnitSwap(side, unit);
      break;
    case kOrderDetach:
      SendDetached(side);
      break;
    case kOrderSkill:
      // Arms the first skill with timing kind 1, and only while skillArmed is set; it fires in the
      // next SkillPhase through pendingSkill.
      for (int k = 0; k < 4; ++k) {
        const SkillRecord* rec = Skill(u.skills[k]);
        if (rec && rec->effects[3].kind == 1 && u.skillArmed) {
          u.pendingSkill = static_cast<uint8_t>(k);
          break;
        }
      }
      break;
    default:
      if (order >= kOrderAttackFirst && order <= 38) {
        // Orders 30–32 and 36–38 are charges; 33–38 belong to detached orders, which also call
        // DetachedStrike when the target still has morale and the side's countdown has reached 0.
        bool charge = (order >= 30 && order <= 32) || order >= 36;
        bool detached = order >= 33;
        slot.display = charge ? 4 : 2;
        int target = TargetLane(side, lane, order);
        BattleUnit* t = target >= 0 && target < b.laneCount ? SlotUnit(Opposite(side), target) : nullptr;
        int c = 0;
        // The charge costs the charger a roll plus 1, but keeps it at least at 1 morale: morale 3
        // with a cost of 5 pays 2, and morale 1 pays nothing. The cost is paid even when no target
        // stood.
        if (charge) c = std::max(0, std::min(SlgRandom(5) + 1, u.morale - 1));
        Losses lost;
        if (t) {
          lost = Melee(side, u, unit, *t, v.atk, v.dmg, v.f, charge);
          SideMoraleTotal(Opposite(side));
        }
        if (BattleAnimated()) {
          BattleScreen().PlayAction(side, unit, ActionKind((order - kOrderAttackFirst) % 3, charge), 0, -lost.morale,
                                    -lost.soldiers, -c);
        } else if (BattleShownInScene()) {
          BattleScreen().PlaySoundEffect(17);
          BattleShortWait();
        }
        // An attack or a charge makes the unit its side's marker (the skills of timing 6 read it).
        if (s.marker == 0xFFFF) s.marker = static_cast<uint16_t>(unit);
        if (charge) {
          u.morale = static_cast<uint8_t>(u.morale - c);
          u.actionMarks |= 2;
          SideMoraleTotal(side);
        } else {
          u.actionMarks |= 1;
        }
        if (detached && t && t->morale > 0 && s.countdown == 0) DetachedStrike(side, order);
      }
      break;
  }
}

// A unit reaching the enemy's edge column (7 for side 0, 0 for side 1) sets the opposite side's
// status to 4. Then every unit off the reserve whose morale plus pending morale is below 1 breaks.
static void AfterTurnChecks() {
  BattleState& b = B();
  for (int side = 0; side < 2; ++side)
    for (int lane = 0; lane < b.laneCount; ++lane) {
      const BattleFieldSlot& slot = b.slots[side][lane];
      if (slot.unit == 255) continue;
      if ((side == 0 && slot.column == 7) || (side == 1 && slot.column == 0)) b.sides[Opposite(side)].status = 4;
    }
  for (int side = 0; side < 2; ++side) {
    BattleSide& s = b.sides[side];
    for (int i = 0; i < kBattleUnits; ++i) {
      BattleUnit& u = s.units[i];
      if (!UnitPresent(u) || u.lane == kNoLane || u.morale + u.pendingMorale >= 1) continue;
      // A broken commander ends the field battle with status 3, unless the side already has status
      // 1 or 2; it keeps its slot.
      if (u.commander) {
        if (s.status == 0 || s.status == 4) s.status = 3;
        BattleMessageAfterAction("大将が敗走しました");
        continue;
      }
      // Other broken units free their slot with display 10 and go to the reserve with view status
      // 8, which keeps RoundEnd from restoring their morale.
      if (u.lane < kBattleUnits && b.slots[side][u.lane].unit == i) {
        BattleFieldSlot& slot = b.slots[side][u.lane];
        slot.unit = 255;
        slot.column = 255;
        slot.display = 10;
      }
      u.lane = kNoLane;
      b.views[side][i].status = 8;
    }
  }
}

// The start of a unit's turn: its slot's last order is cleared and, in the scene, the turn sounds.
static void BeginUnitTurn(int side, int unit) {
  BattleState& b = B();
  BattleUnit& u = b.sides[side].units[unit];
  if (u.lane < kBattleUnits) {
    BattleFieldSlot& slot = b.slots[side][u.lane];
    // Display 0 stays when the order sets no other code; RoundEnd reads it as an idle unit, with
    // the lowest exposure and the largest recovery.
    slot.display = slot.unit == 255 ? 255 : 0;
  }
  if (BattleShownInScene()) BattleScreen().PlaySoundEffect(10);
}

// Units in the reserve or the detached slot skip the action, but the checks still run after every
// turn.
static void FinishUnitTurn(int side, int unit, int order) {
  BattleState& b = B();
  if (b.sides[side].units[unit].lane < b.laneCount) UnitAction(side, unit, order);
  AfterTurnChecks();
}

// Once a side has a status, its remaining units take no turns.
void UnitTurn(int side, int unit, int order) {
  if (B().sides[side].status != 0) return;
  BeginUnitTurn(side, unit);
  FinishUnitTurn(side, unit, order);
}

// Exposure follows the last order's display: 8 idle, 9 guns, 10 for moves, attacks and swaps, 11
// charges; Melee and the guns multiply damage taken by it. Units not in their own slot keep their
// exposure.
void RoundEnd() {
  BattleState& b = B();
  for (int side = 0; side < 2; ++side) {
    BattleSide& s = b.sides[side];
    for (int i = 0; i < kBattleUnits; ++i) {
      BattleUnit& u = s.units[i];
      if (!UnitPresent(u)) continue;
      int display = -1;
      if (u.lane < b.laneCount && b.slots[side][u.lane].unit == i) {
        display = b.slots[side][u.lane].display;
        switch (display) {
          case 0:
            u.exposure = 8;
            break;
          case 3:
            u.exposure = 9;
            break;
          case 1:
          case 2:
          case 5:
          case 6:
            u.exposure = 10;
            break;
          case 4:
            u.exposure = 11;
            break;
          default:
            break;
        }
      }
      if (u.morale == 0) continue;
      int gain = 0;
      // An idle unit on a lane recovers a roll of SlgRandom(10) plus 11, and a falling-back unit a
      // roll plus 1, both halved in the fort; unbroken reserve units recover like idle ones.
      // Morale never exceeds maxMorale.
      if (display >= 0) {
        if (display == 0)
          gain = SlgRandom(10) + 11;
        else if (display == 5)
          gain = SlgRandom(10) + 1;
        if (b.siroFlag) gain /= 2;
      } else if (u.lane == kNoLane && b.views[side][i].status != 8) {
        gain = SlgRandom(10) + 11;
      }
      const int before = u.morale;
      u.morale = static_cast<uint8_t>(std::min<int>(u.maxMorale, u.morale + gain));
      if (u.morale != before && BattleAnimated()) BattleScreen().PlayAction(side, i, 3, u.morale - before, 0, 0, 0);
    }
  }
  SideMoraleTotal(0);
  SideMoraleTotal(1);
}

// ---- The round loop ----

namespace {
// The side whose break ended the field battle speaks its rout.
void PlayRoutVoice() {
  // The attacker is checked first, so only one side speaks.
  const BattleState& b = B();
  for (int side : {static_cast<int>(b.attackerSide), static_cast<int>(b.defenderSide)})
    if (b.sides[side].status != 0) {
      PlayBattleVoice(side, CommanderUnit(side), 17);
      return;
    }
}
}  // namespace

// Sets round 1 and a limit of 20. A side that already has a status sends phase 2 straight to the
// close. skillCount of slots 0 to 2 is cleared.
void BeginBattleRounds() {
  BattleState& b = B();
  Stage().phase = 0;
  Stage().entryStage = 0;
  b.fieldBattle = 1;
  b.routFlag = 0;
  b.round = 1;
  b.roundLimit = 20;
  if (b.sides[0].status != 0 || b.sides[1].status != 0) {
    Stage().phase = 2;
    return;
  }
  for (BattleSide& s : b.sides)
    for (BattleUnit& u : s.units) u.skillCount[0] = u.skillCount[1] = u.skillCount[2] = 0;
}

// Returns true once the field battle has ended. Phase 0 starts a round, phase 1 walks the order
// row through currentActor, phase 2 ends. entryStage keeps the step within one turn: 0 begin, 1
// order, 2 after the AI's wait.
bool BattleRoundStep() {
  BattleState& b = B();
  if (Stage().phase == 2) return true;
  b.fieldBattle = 1;
  const bool scene = BattleShownInScene();
  if (Stage().phase == 0) {
    if (scene) {
      BattleScreen().ShowSkillLists(false);
      BattleScreen().ShowMessage("");
    }
    SkillPhase();
    CountdownRound();
    for (auto& side : b.views)
      for (BattleUnitView& v : side) v.acted = false;
    b.turnsTaken = 0;
    Stage().enemyTurnTold = false;  // the round's start clears the line
    RefreshBattlePlacement();
    BuildBattleOrder();
    if (scene) BattleScreen().ShowSkillLists(true);
    Stage().phase = 1;
    Stage().entryStage = 0;
    // In the scene the round's skills are shown before the first unit acts.
    if (scene) return false;
  }
  // In the scene one entry is handled per step, and the AI waits before and after its order, so
  // the scene can show every action in turn; elsewhere the whole round runs at once.
  while (b.currentActor >= 0 && b.sides[0].status == 0 && b.sides[1].status == 0) {
    BattleOrderEntry e = b.order[b.currentActor];
    BattleUnitView& view = b.views[e.side][e.unit];
    const BattleUnit& u = b.sides[e.side].units[e.unit];
    // Detached entries and empty units use up their entry without a turn.
    if (e.detached || u.general == kNoUnitGeneral) {
      view.acted = true;
      ++b.turnsTaken;
      AdvanceActor();
      if (scene) return false;
      continue;
    }
    const bool player = PlayerCommandsSide(e.side);
    const int lane = u.lane;
    if (Stage().entryStage == 0) {
      BeginUnitTurn(e.side, e.unit);
      Stage().entryStage = 1;
      if (scene && !player) {
        // The player's last question is over: the line says whose turn it is. The first enemy
        // turn after his question holds long enough to read it; the enemy's later turns in a row
        // keep the short wait.
        BattleScreen().ShowEnemyTurn("敵の番です");
        // The wait is max(5, 2 * GameSpeedParams[0]) frames for the first enemy turn and 5 frames
        // after that.
        SetFrameWait(Stage().enemyTurnTold ? 5 : std::max(5, 2 * static_cast<int>(GameSpeedParams[0])));
        Stage().enemyTurnTold = true;
        return false;
      }
      if (scene) Stage().enemyTurnTold = false;
    }
    if (Stage().entryStage == 1) {
      int order = BattleScreenPort::kOrderByAi;
      if (player) {
        order = BattleScreen().PlayerUnitOrder(e.side, e.unit);
        // A return here re-enters at entryStage 1 on the next step, asking again.
        if (order == -1) return false;  // the player is still choosing
      }
      // Hold sets status 1 and Retreat status 2; leaving the loop with a status skips the round
      // end and reaches phase 2.
      if (order == kOrderHold || order == kOrderRetreat) {
        b.sides[e.side].status = order == kOrderHold ? 1 : 2;
        view.acted = true;
        ++b.turnsTaken;
        Stage().entryStage = 0;
        break;
      }
      const bool byAi = order == BattleScreenPort::kOrderByAi;
      if (byAi) order = BattleAiOrder(e.side, lane);
      view.acted = true;
      // Counted before the order runs: a swap or a detached force rebuilds the order row in it.
      ++b.turnsTaken;
      FinishUnitTurn(e.side, e.unit, order);
      // The lane is saved from before the action, since a swap can move the unit; stage 2 makes
      // the side decision after the wait.
      if (byAi && scene) {
        Stage().entryLane = lane;
        SetFrameWait(5);
        Stage().entryStage = 2;
        return false;
      }
      if (byAi && lane < b.laneCount) BattleAiSideDecision(e.side, lane);
    } else if (Stage().entryLane < b.laneCount) {
      // After the AI's second wait: its side's decision from the lane the unit acted in.
      BattleAiSideDecision(e.side, Stage().entryLane);
    }
    Stage().entryStage = 0;
    AdvanceActor();
    if (scene) return false;
  }
  if (b.sides[0].status == 0 && b.sides[1].status == 0) {
    ++b.round;
    // With the limit of 20, the round counter reaches 21 after round 20's turns, and the attacker
    // retreats.
    if (b.round > b.roundLimit) {
      b.sides[b.attackerSide].status = 2;
    } else {
      // The defender is checked first, unless in a shown mode the defender is the player's clan;
      // only the first side that collapses is marked.
      int first = b.defenderSide, second = b.attackerSide;
      if (b.mode != 0 && b.sides[b.defenderSide].clan == PlayerDaimyoId) std::swap(first, second);
      for (int side : {first, second}) {
        if (MoraleCollapse(side)) {
          b.sides[side].status = side == b.defenderSide ? 1 : 2;
          b.routFlag = 1;
          break;
        }
      }
      // RoundEnd runs only while the battle goes on.
      RoundEnd();
    }
  }
  Stage().phase = 0;
  if (b.sides[0].status != 0 || b.sides[1].status != 0) {
    Stage().phase = 2;
    return true;
  }
  return false;
}

// Merging, clan morale and the loser's casualties; true when the casualties were told (their line
// stands for its wait before the next one).
static bool LeaveTheField() {
  // The statuses are read by ClanMoraleAfterBattle before the defender's status is cleared. A
  // retreating or holding attacker makes the attacker the loser; otherwise the defender loses.
  BattleState& b = B();
  BattleSide& att = b.sides[b.attackerSide];
  BattleSide& def = b.sides[b.defenderSide];
  char text[128];
  b.fieldBattle = 1;
  if (b.routFlag) PlayRoutVoice();
  MergeSameGeneral();
  ClanMoraleAfterBattle();
  int loser;
  if (att.status != 0) {
    loser = b.attackerSide;
    def.status = 0;
  } else {
    loser = b.defenderSide;
  }
  b.loserSide = static_cast<uint8_t>(loser);
  BattleSide& ls = b.sides[loser];
  // A loser whose commander broke (status 3) pays the casualties twice.
  int times = ls.status == 3 ? 2 : 1;
  for (int t = 0; t < times; ++t)
    for (BattleUnit& u : ls.units) {
      if (!UnitPresent(u)) continue;
      const int guns = u.guns;
      // 50 soldiers with a roll of 5 lose 15 * 50 / 100 = 7, leaving 43; each gun is lost when
      // SlgRandom(100) falls below 10.
      u.soldiers = static_cast<uint8_t>(u.soldiers - (SlgRandom(10) + 10) * u.soldiers / 100);
      for (int g = 0; g < guns; ++g)
        if (SlgRandom(100) < 10) --u.guns;
      CapGuns(u);
    }
  SideSoldierTotal(0);
  SideSoldierTotal(1);
  // The beaten side's losses on leaving the field change the figures the battle showed last: the
  // player is told what the field battle cost that side in all (the map shows hundreds), what its
  // generals' records will be short of. The leaving alone was told before, and the map's loss line
  // after the battle named a larger figure with nothing to say where the rest went.
  int soldiersLost = 0, gunsLost = 0;
  // Losses are measured against the first general's table figures; copies and units without a
  // valid first general are skipped, and negative totals count as 0. The figures are shown times
  // 100.
  for (const BattleUnit& u : ls.units) {
    const uint16_t g = u.firstGeneral;
    if (g >= kBusyoCount || u.copyMark) continue;
    soldiersLost += BusyoTable[g].soldiers - u.soldiers;
    gunsLost += BusyoTable[g].guns - u.guns;
  }
  soldiersLost = std::max(soldiersLost, 0);
  gunsLost = std::max(gunsLost, 0);
  // From the line that tells the loss on, the map's header and list show it.
  WriteBackBattleFigures();
  if (soldiersLost > 0 || gunsLost > 0) {
    const char* name = BattleForceName(ls.clan);
    if (gunsLost > 0)
      std::snprintf(text, sizeof text, "%sは敗れて兵%d、鉄砲%dを失いました", name, soldiersLost * 100, gunsLost * 100);
    else
      std::snprintf(text, sizeof text, "%sは敗れて兵%dを失いました", name, soldiersLost * 100);
    BattleMessage(text);
    BattleWait();
    // Only a mode with waits returns true, so FinishBattleRounds lets the line stand for a step.
    return b.mode != 0;
  }
  return false;
}

// The cut-off of a beaten defender's commander; true when a wiped-out side ended the battle here.
static bool CloseFieldBattle() {
  // Returns true only when a side has no present unit with soldiers left; if both sides are wiped
  // out, the attacker is named.
  BattleState& b = B();
  BattleSide& att = b.sides[b.attackerSide];
  BattleSide& def = b.sides[b.defenderSide];
  char text[128];
  auto wiped = [](const BattleSide& s) {
    for (const BattleUnit& u : s.units)
      if (UnitPresent(u) && u.soldiers > 0) return false;
    return true;
  };
  if (wiped(att) || wiped(def)) {
    bool attackerOut = wiped(att);
    int clan = attackerOut ? att.clan : def.clan;
    std::snprintf(text, sizeof text, "%sは全滅しました", BattleForceName(clan));
    BattleResultMessage(text);
    BattleWait();
    (attackerOut ? att : def).status = 1;
    return true;
  }
  // A beaten defender (status 3 or 4) facing an attacker with no status may be cut off: when its
  // broken commander has 0 morale, or by a roll against the assault.
  if (att.status == 0 && def.status > 2) {
    if (def.status == 3) {
      int c = CommanderUnit(b.defenderSide);
      if (c >= 0 && def.units[c].morale == 0) def.cutOff = 1;
    }
    if (!def.cutOff) {
      int cmd = -1;
      for (int i = 0; i < kBattleUnits && cmd < 0; ++i)
        if (def.units[i].commander && UnitPresent(def.units[i]) && def.units[i].lane < b.laneCount) cmd = i;
      if (cmd >= 0) {
        int sStr = UnitStrength(b.defenderSide, cmd);
        int col = SlotColumn(b.defenderSide, def.units[cmd].lane);
        // The chance in percent is (m - sStr + 100) * (c + 1) * k * 5 / 10000: m 60, sStr 50, c 2
        // and k 100 give 16.
        int c = b.defenderSide == 1 ? 8 - col : col;
        int m = 0;
        for (int i = 0; i < kBattleUnits; ++i) m = std::max(m, UnitStrength(b.attackerSide, i));
        int k = std::max(0, att.assaultBonus + 100);
        if (c > 0 && SlgRandom(100) < (m - sStr + 100) * (c + 1) * k * 5 / 10000) {
          def.cutOff = 1;
          def.cutOffByAssault = 1;
          std::snprintf(text, sizeof text, "%sは敵大将の退却を阻みました", BattleForceName(att.clan));
          BattleMessage(text);
          BattleWait();
        }
      }
    }
  }
  return false;
}

// closeStage runs the close in order: 0 leaves the field, 2 checks for a wiped-out side or a
// cut-off, and 1 settles the beaten defender's choice and tells the result. A return of false
// resumes at the saved stage on the next call.
bool FinishBattleRounds() {
  BattleState& b = B();
  BattleSide& att = b.sides[b.attackerSide];
  BattleSide& def = b.sides[b.defenderSide];
  char text[128];
  if (Stage().closeStage == 0) {
    Stage().closeStage = 2;
    if (LeaveTheField()) return false;
  }
  if (Stage().closeStage == 2) {
    Stage().closeStage = 1;
    if (CloseFieldBattle()) {
      Stage().closeStage = 0;
      return true;
    }
  }
  if (att.status == 0 && def.status > 2) {
    int choice = -2;
    // Only a hand-fought scene battle asks a player defender who is not cut off; choice 40 holds
    // the castle, 41 retreats, and -1 means still choosing.
    if (b.mode == 2 && !g_BattleConfig.turnLimit && def.clan == PlayerDaimyoId && !def.cutOff &&
        BattleScreen().FightsByHand()) {
      choice = BattleScreen().PlayerDefenderChoice();
      if (choice == -1) return false;  // the player is still choosing
    }
    if (choice == 40 || choice == 41) {
      def.status = choice == 40 ? 1 : 2;
    } else {
      // Other cases take the side's choice: kStanceHoldCastle gives status 1, and anything else
      // status 2.
      int r = SideRetreatChoice(b.defenderSide, 0, def.cutOff ? kAskCutOff : kAskBeaten);
      def.status = r == kStanceHoldCastle ? 1 : 2;
    }
  }
  // Status 3 or 4 on the attacker is told as a retreat.
  if (att.status > 2) att.status = 2;
  BattleSide& out = att.status != 0 ? att : def;
  const char* fmt = out.status == 1 ? (b.routFlag ? "%sは壊走し、篭城しました" : "%sは、篭城しました")
                                    : (b.routFlag ? "%sは壊走し、退却しました" : "%sは、退却しました");
  std::snprintf(text, sizeof text, fmt, BattleForceName(out.clan));
  b.outcome = 0;
  Stage().closeStage = 0;
  BattleResultMessage(text);
  BattleWait();
  return true;
}

// Moves the renown of the winning and losing daimyo once per 50 soldiers of the losing list's
// generals, plus one try: 120 soldiers give 3 tries. Forces numbered kDaimyoInPlay or above are
// left out.
void ClanMoraleAfterBattle() {
  BattleState& b = B();
  if (!IsSiroInUse(b.targetSiro)) return;
  const SiroRecord* s = SiroPtr(b.targetSiro);
  bool attackersLost = b.sides[b.attackerSide].status != 0;
  const SiroBusyoRef* list = attackersLost ? s->list2 : s->list1;
  int sum = 0;
  for (int i = 0; i < kSiroListLen; ++i) {
    uint16_t g = GetForceSlotBusyo(list[i].force, list[i].slot);
    if (g < kBusyoCount) sum += BusyoTable[g].soldiers;
  }
  int n = sum / 50 + 1;
  int winner = attackersLost ? s->list1[0].force : s->list2[0].force;
  int loser = attackersLost ? s->list2[0].force : s->list1[0].force;
  if (winner < kDaimyoInPlay) {
    uint8_t& m = DaimyoTable[winner].renown;
    // The winner gains 1 when SlgRandom(150) exceeds its renown, so high renown rises more rarely,
    // and it stops at 150.
    for (int i = 0; i < n; ++i)
      if (SlgRandom(150) > m && m < 150) ++m;
  }
  if (loser < kDaimyoInPlay) {
    uint8_t& m = DaimyoTable[loser].renown;
    // The loser drops 1 when the roll falls below its renown, so high renown falls more often, and
    // it stops at 1.
    for (int i = 0; i < n; ++i)
      if (SlgRandom(150) < m && m > 1) --m;
  }
}
