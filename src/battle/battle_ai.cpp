// The battle AI: one order per unit from the field alone, and the side's hold-or-retreat choice.
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "battle/battle_rules.h"
#include "world/slg_util.h"
#include "world/world_queries.h"
#include "world/world_tables.h"

namespace {

BattleState& B() { return g_Battle; }

int UnitIndexInSlot(int side, int lane) {
  if (lane < 0 || lane >= kBattleUnits) return -1;
  int u = B().slots[side][lane].unit;
  return u < kBattleUnits ? u : -1;
}

bool AtEnd(int column) { return column == 0 || column == 7; }

}  // namespace

// Sums each side's strength as soldiers times maximum morale over units with a general (E for the
// enemy, P for this side), plus this side's soldier total S and unit count n. The caller's default
// is returned only in kAskBeforeDeploy mode, when the enemy is not far stronger and the side still
// has at least one soldier per lane. Otherwise the choice comes from the ratio, the castle level
// and the room in the clan's neighbouring castles.
int SideRetreatChoice(int side, int deflt, int mode) {
  BattleState& b = B();
  int o = Opposite(side);
  int64_t E = 0, P = 0;
  int S = 0, n = 0;
  for (const BattleUnit& u : b.sides[o].units)
    if (u.general != kNoUnitGeneral) E += static_cast<int64_t>(u.soldiers) * u.maxMorale;
  for (const BattleUnit& u : b.sides[side].units)
    if (u.general != kNoUnitGeneral) {
      P += static_cast<int64_t>(u.soldiers) * u.maxMorale;
      S += u.soldiers;
      ++n;
    }
  // The bar is SlgRandom(10)+15 tenths of P: with P = 1000 and a draw of 5 it is 2000, so E = 1800
  // keeps the default.
  if (E <= (SlgRandom(10) + 15) * P / 10 && b.sides[side].soldiers >= b.laneCount && mode == kAskBeforeDeploy)
    return deflt;
  const SiroRecord* siro = SiroPtr(b.targetSiro);
  int level = siro ? siro->level : 0;
  int c;
  // No strength of its own means withdraw; this also keeps P out of the divisor below.
  if (P == 0) {
    c = kStanceWithdraw;
  } else {
    // For example, E = 3000, P = 1000 and a draw of 5 give 20 * 3000 / 10000 = 6: a castle of
    // level 5 is left and one of level 7 is held.
    int64_t ratio = (SlgRandom(15) + 15) * E / (P * 10);
    c = level <= ratio ? kStanceWithdraw : kStanceHoldCastle;
  }
  // More soldiers than four per castle level always withdraw; with no target castle the level is
  // 0, so any soldiers do.
  if (S > 4 * level) c = kStanceWithdraw;
  int room = 0;
  int clan = b.sides[side].clan;
  // Room is the free slots in neighbouring castles that are in use, owned by this side's clan and
  // not pass-blocked. With no clan, a neighbour counts only if its kuni's dokuMode is non-zero, or
  // if the side has one unit whose slot a kNoDaimyo entry of the neighbour's list1 holds.
  if (siro) {
    for (uint16_t nb : siro->neighbours) {
      if (!IsSiroInUse(nb) || SiroTable[nb].owner != clan || IsSiroPassBlocked(b.targetSiro, nb)) continue;
      const SiroRecord& ns = SiroTable[nb];
      if (clan != kNoDaimyo) {
        room += CountSiroFreeSlots(nb);
        continue;
      }
      const KuniRecord* k = KuniPtr(ns.kuni);
      bool admits = k && k->dokuMode != 0;
      bool holdsSlot = false;
      if (n == 1)
        for (const BattleUnit& u : b.sides[side].units)
          if (u.general != kNoUnitGeneral)
            for (const SiroBusyoRef& r : ns.list1) holdsSlot |= r.force == kNoDaimyo && r.slot == u.slot;
      if (admits || holdsSlot) room += CountSiroFreeSlots(nb);
    }
  }
  // Only in kAskCutOff mode with room for every unit does the side always withdraw. Otherwise the
  // attacker withdraws, and the defender holds when fewer than 3 and fewer than n places are free,
  // else takes c.
  if (mode != kAskCutOff || room < n) {
    if (side == b.attackerSide) return kStanceWithdraw;
    return room < 3 && room < n ? kStanceHoldCastle : c;
  }
  return kStanceWithdraw;
}

int AiStance(int side) {
  // Only the defender weighs its odds, with default 0; the attacker's stance is a plain
  // SlgRandom(5).
  if (side == B().defenderSide) return SideRetreatChoice(side, 0, kAskBeforeDeploy);
  return SlgRandom(5);
}

int GunScore(int side, int lane) {
  BattleState& b = B();
  int ui = UnitIndexInSlot(side, lane);
  int ei = lane < b.laneCount ? UnitIndexInSlot(Opposite(side), lane) : -1;
  // No unit here, or no enemy in the same lane (lanes at laneCount or beyond count as empty),
  // gives no gun score.
  if (ui < 0 || ei < 0) return 0;
  const BattleUnit& u = b.sides[side].units[ui];
  const BattleUnit& e = b.sides[Opposite(side)].units[ei];
  int d = u.effect2 ? 1 : std::abs(SlotColumn(side, lane) - SlotColumn(Opposite(side), lane));
  int r = SideMoraleRatio(side);
  int q = r - SideMoraleRatio(Opposite(side));
  int A = MoraleRatioMultiplier(r, false) * (q / 4 + 100) / 100 + (b.siroFlag ? 20 : 0);
  A = std::max(0, A);
  // f is the soldiers without guns, at least 1, and g caps the guns at three fifths of f plus
  // guns: 500 soldiers with 450 guns give f = 50 and g = min(450, 300) = 300.
  int f = u.soldiers > u.guns ? u.soldiers - u.guns : 1;
  int g = std::min<int>(u.guns, (f + u.guns) * 3 / 5);
  // The product is taken in 64 bits before the division by 10000, then scaled by the
  // attack-minus-defence percentage, which is clamped at zero.
  int64_t score = static_cast<int64_t>(DistanceFactor(d)) * u.morale * g * A * 2 / 10000;
  score = score * std::max(0, u.attackPct - e.defencePct + 100) / 100;
  // Units without effect1 lose all fire in weather 1 and half in weather 2; an attacker past round
  // 15 and a reloading unit without effect5 score nothing.
  if (!u.effect1) {
    if (b.weather == 1)
      score = 0;
    else if (b.weather == 2)
      score /= 2;
  }
  if (side == b.attackerSide && b.round > 15) score = 0;
  if (u.reload > 0 && !u.effect5) score = 0;
  return static_cast<int>(std::min<int64_t>(score, 0x7FFFFFFF));
}

int AttackScore(int side, int lane) {
  BattleState& b = B();
  int ui = UnitIndexInSlot(side, lane);
  if (ui < 0) return 0;
  // Zero unless an enemy stands in one of the six positions the Enemy* checks test.
  if (!EnemyAhead(side, lane) && !EnemyBehindLane(side, lane) && !EnemyNextLane(side, lane) &&
      !EnemyTwoAhead(side, lane) && !EnemyAheadBehindLane(side, lane) && !EnemyAheadNextLane(side, lane))
    return 0;
  const BattleUnit& u = b.sides[side].units[ui];
  int r = SideMoraleRatio(side);
  int q = (r - SideMoraleRatio(Opposite(side))) / 4;
  int A = std::max(0, MoraleRatioMultiplier(r, false) * (q + 100) / 100);
  int D = std::max(0, u.damagePct + 100);
  int i = static_cast<uint8_t>(u.soldiers - u.guns);
  int64_t score = static_cast<int64_t>(i) * u.morale * D * A / 10000;
  // A very strong attack keeps the largest score instead of wrapping to a small one.
  return static_cast<int>(std::min<int64_t>(score, 0xFFFF));
}

// No charges in a castle battle (siroFlag). A charge is worth 13/10 of the attack score (1000
// becomes 1300) when some enemy it could reach has no more than twice this unit's morale or
// soldiers, and this unit's morale is above 10.
int ChargeScore(int side, int lane) {
  BattleState& b = B();
  if (b.siroFlag) return 0;
  int ui = UnitIndexInSlot(side, lane);
  if (ui < 0) return 0;
  const BattleUnit& u = b.sides[side].units[ui];
  int c = AttackScore(side, lane) * 13 / 10;
  bool possible = false;
  auto reach = [&](int targetLane) {
    const BattleUnit* t = targetLane >= 0 && targetLane < b.laneCount ? SlotUnit(Opposite(side), targetLane) : nullptr;
    if (t && (u.morale >= t->morale / 2 || u.soldiers >= t->soldiers / 2)) possible = true;
  };
  if (EnemyAhead(side, lane) || EnemyTwoAhead(side, lane)) reach(lane);
  if (EnemyBehindLane(side, lane) || EnemyAheadBehindLane(side, lane)) reach(lane - Facing(side));
  if (EnemyNextLane(side, lane) || EnemyAheadNextLane(side, lane)) reach(lane + Facing(side));
  return possible && u.morale > 10 ? c : 0;
}

// True means stay in place. The unit yields only to a laneless unit with a general and higher
// morale, and only if such a reserve exists at index laneCount. It also stays when a unit in the
// first three lanes has lower morale than it, or slot 0 or 2 shows display 6.
bool KeepPlace(int side, int lane) {
  BattleState& b = B();
  const BattleSide& s = b.sides[side];
  int ui = UnitIndexInSlot(side, lane);
  if (ui < 0) return true;
  const BattleUnit& u = s.units[ui];
  if (b.laneCount >= kBattleUnits || s.units[b.laneCount].general == kNoUnitGeneral) return true;
  for (int l = 0; l < 3 && l < b.laneCount; ++l) {
    const BattleUnit* o = SlotUnit(side, l);
    if (o && o->morale < u.morale) return true;
  }
  if (b.slots[side][0].display == 6 || b.slots[side][2].display == 6) return true;
  for (const BattleUnit& r : s.units)
    if (r.general != kNoUnitGeneral && r.lane == kNoLane && r.morale > u.morale) return false;
  return true;
}

int BattleAiOrder(int side, int lane) {
  BattleState& b = B();
  int ui = UnitIndexInSlot(side, lane);
  if (lane < 0 || lane >= b.laneCount || ui < 0) return kOrderNothing;
  BattleSide& s = b.sides[side];
  const BattleUnit& u = s.units[ui];
  int o = Opposite(side);
  int col = SlotColumn(side, lane);
  int ei = UnitIndexInSlot(o, lane);
  const BattleUnit* e = ei >= 0 ? &b.sides[o].units[ei] : nullptr;
  bool ahead = EnemyAhead(side, lane), behind = EnemyBehindLane(side, lane), next = EnemyNextLane(side, lane);
  bool two = EnemyTwoAhead(side, lane), aheadBehind = EnemyAheadBehindLane(side, lane),
       aheadNext = EnemyAheadNextLane(side, lane);
  // 99 marks no enemy in the lane; an enemy in the lane behind or the next lane counts as distance
  // 1.
  int dist = 99;
  if (e) dist = std::abs(col - SlotColumn(o, lane));
  if (behind || next) dist = 1;
  int eSoldiers = e ? e->soldiers : 0, eMorale = e ? e->morale : 0;
  int gs = GunScore(side, lane), as = AttackScore(side, lane), cs = ChargeScore(side, lane);
  bool commander = u.commander != 0;
  bool adjacent = behind || next || ahead;

  // Stance.
  bool aggressive = side == b.attackerSide;
  int leaning = GeneralLeaning(side, lane);
  bool check = StrengthCheck(side, lane);
  // When the strength check fails, leaning 0 flips the side's default, leaning 1 makes it
  // aggressive and any other leaning cautious; leaning also indexes kLow and kHigh, so it must be
  // 0, 1 or 2.
  if (!check) aggressive = leaning == 0 ? !aggressive : leaning == 1;
  int near = ahead + behind + next;
  int far = two + aheadBehind + aheadNext;
  auto enemyIn = [&](int l) { return l >= 0 && l < b.laneCount ? SlotUnit(o, l) : nullptr; };
  // Each enemy adds soldiers times morale once if adjacent and once more if further out, so one
  // seen both ways counts twice.
  int64_t threat = 0;
  auto addThreat = [&](int l, bool adj, bool further) {
    const BattleUnit* t = enemyIn(l);
    if (t) threat += static_cast<int64_t>(t->soldiers) * ((adj ? t->morale : 0) + (further ? t->morale : 0));
  };
  addThreat(lane, ahead, two);
  addThreat(lane - Facing(side), behind, aheadBehind);
  addThreat(lane + Facing(side), next, aheadNext);
  int64_t support = u.morale;
  auto addFriend = [&](int l, bool near1) {
    const BattleUnit* f = near1 ? SlotUnit(side, l) : nullptr;
    if (f) support += static_cast<int64_t>(f->soldiers) * f->morale;
  };
  addFriend(lane - Facing(side), FriendBehindLane(side, lane));
  addFriend(lane + Facing(side), FriendNextLane(side, lane));
  // Support counts 12/10 when aggressive and 8/10 when not. The threat is scaled by k, which is
  // SlotStrength/5 capped at 8: SlotStrength 40 with leaning 0 gives k = 8 and a threat taken at
  // full weight.
  support = support * (aggressive ? 12 : 8) / 10;
  int k = std::min(8, SlotStrength(side, lane) / 5);
  int64_t tt = threat * k / (leaning == 0 ? 8 : leaning == 1 ? 10 : 6);
  bool strong = support > tt;
  static const int kLow[3] = {30, 24, 36}, kHigh[3] = {50, 40, 60};
  // m is morale as a percentage of maximum; with leaning 2, m = 50 is weak only when not strong,
  // and m = 36 is weak always.
  int m = u.maxMorale ? u.morale * 100 / u.maxMorale : 0;
  bool weak = m <= kLow[leaning] || (m <= kHigh[leaning] && !strong);

  // At the enemy's end of the field with the enemy still away: go on.
  if (e && dist > 1 && ((side == 0 && col == 7) || (side == 1 && col == 0))) return kOrderAdvance;

  // Shared first rules.
  // Sent only when a reserve unit would go, so a commander never spends his turns on it in vain.
  bool willing = false;
  // True when any laneless unit with a general has more than half its maximum morale.
  for (const BattleUnit& r : s.units)
    willing |= r.general != kNoUnitGeneral && r.lane == kNoLane && r.morale > r.maxMorale / 2;
  // Detaching needs weather other than 2, a countdown of 0xFFFF, a commander, fewer than 5 lanes,
  // slot laneCount empty (unit 255) and a unit with a general at index laneCount.
  bool detachable = b.weather != 2 && s.countdown == 0xFFFF && commander && b.laneCount < 5 &&
                    b.slots[side][b.laneCount].unit == 255 && s.units[b.laneCount].general != kNoUnitGeneral && willing;
  if (detachable) return kOrderDetach;
  if (u.skillArmed && dist == 1) {
    // Skill ids are 1-based into SkillTable; a skill whose fourth effect has kind 1 is used when
    // the enemy is at distance 1.
    for (uint16_t sk : u.skills)
      if (sk >= 1 && sk <= kSkillCount && SkillTable[sk - 1].effects[3].kind == 1) return kOrderSkill;
  }
  if (weak) {
    if (!KeepPlace(side, lane) && !commander && !AtEnd(col)) return kOrderSwap;
    if (dist == 1 && !AtEnd(col)) return kOrderFallBack;
    return kOrderNothing;
  }
  // Guns win only when they beat both attack and charge, and either exceed 75 per enemy soldier or
  // five times the enemy's morale.
  auto gunsPass = [&]() {
    if (!e || gs <= 0 || gs < as || gs < cs) return false;
    return (eSoldiers > 0 && gs / eSoldiers > 75) || gs > 5 * eMorale;
  };
  // Each order family has three entries: base for an enemy in the lane behind, base+2 for the next
  // lane, and base+1 otherwise, meaning ahead.
  auto attackOrder = [&](bool det) {
    int base = det ? kOrderAttackDetFirst : kOrderAttackFirst;
    return behind ? base : next ? base + 2 : base + 1;
  };
  auto chargeOrder = [&](bool det) {
    int base = det ? kOrderChargeDetFirst : kOrderChargeFirst;
    return behind ? base : next ? base + 2 : base + 1;
  };

  if (aggressive) {
    if (!strong && near >= 2 && !AtEnd(col)) return kOrderFallBack;
    bool gunsOk = gunsPass();
    int g = gunsOk ? gs : 0;
    if (gunsOk) return kOrderGuns;
    if (dist >= 2 && dist != 99 && strong) return kOrderAdvance;
    // Attacks are detached whenever the countdown is 0, while charges also need a commander.
    if (adjacent && as >= g && as >= cs && as > 0) return attackOrder(s.countdown == 0);
    if (adjacent && cs >= g && cs >= as && cs > 0) return chargeOrder(commander && s.countdown == 0);
    return GunScore(side, lane) > 0 ? kOrderGuns : kOrderNothing;
  }

  // Cautious sides with enemies only further out fire or wait rather than close in.
  if (far > 0 && dist >= 2) return gunsPass() ? kOrderGuns : kOrderNothing;
  if (near >= 2 && !strong && !AtEnd(col)) return kOrderFallBack;
  bool gunsOk = gunsPass();
  if (gunsOk) return kOrderGuns;
  if (adjacent && as >= 0 && as >= cs && as > 0) return attackOrder(commander && s.countdown == 0);
  if (adjacent && cs >= as && cs > 0) return chargeOrder(commander && s.countdown == 0);
  if (!adjacent) {
    bool go = false;
    // Advancing takes a random draw above 50 with more than half the enemy's soldiers and morale,
    // or a clear lead: twice the soldiers, or more soldiers with half again the morale.
    if (SlgRandom(100) > 50 && eSoldiers / 2 < u.soldiers && eMorale / 2 < u.morale) go = true;
    if (u.soldiers > 2 * eSoldiers || (u.soldiers > eSoldiers && u.morale > 1.5 * eMorale)) go = true;
    if (go) return kOrderAdvance;
  }
  if (!e) return kOrderNothing;
  return GunScore(side, lane) > 0 ? kOrderGuns : kOrderNothing;
}

// Runs at most once per battle here, because setting a status stops further calls. It needs no
// reserve at index laneCount, this unit at an end column with morale 20 or less, an enemy in its
// lane with morale 51 or more, and a round before 18.
void BattleAiSideDecision(int side, int lane) {
  BattleState& b = B();
  BattleSide& s = b.sides[side];
  if (b.sides[Opposite(side)].status != 0 || s.status != 0) return;
  if (b.laneCount < kBattleUnits && s.units[b.laneCount].general != kNoUnitGeneral) return;
  const BattleUnit* u = SlotUnit(side, lane);
  if (!u || !AtEnd(SlotColumn(side, lane))) return;
  const BattleUnit* e = lane < b.laneCount ? SlotUnit(Opposite(side), lane) : nullptr;
  if (u->morale > 20 || !e || e->morale < 51 || b.round >= 18) return;
  char text[128];
  // kAskBeaten is not kAskBeforeDeploy, so the passed default never returns early. The choice
  // comes from the ratio, the castle level and the neighbouring room; status 1 records holding the
  // castle and status 2 retreating.
  if (SideRetreatChoice(side, kStanceHoldCastle, kAskBeaten) == kStanceHoldCastle) {
    s.status = 1;
    std::snprintf(text, sizeof text, "%sは篭城するようです", BattleForceName(s.clan));
  } else {
    s.status = 2;
    std::snprintf(text, sizeof text, "%sは、退却するようです", BattleForceName(s.clan));
  }
  BattleMessage(text);
  BattleWait();
}
