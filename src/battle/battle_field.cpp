// Lane field: geometry, strength and morale helpers, splitting and deployment, the placement
// refresh and the action order of a round.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "battle/battle_rules.h"
#include "battle/battle_screen_port.h"
#include "world/slg_util.h"
#include "world/world_queries.h"
#include "world/world_tables.h"

namespace {

BattleState& B() { return g_Battle; }
// A lane is on the field only from 0 to laneCount - 1; the slot at laneCount, which holds the
// detached force, does not count.
bool LaneOnField(int lane) { return lane >= 0 && lane < B().laneCount; }
// Returns null for a side other than 0 or 1, a lane outside the slot array, or a slot whose unit
// byte is 255. Unlike EnemySlot, it accepts lanes at or past laneCount.
const BattleFieldSlot* Slot(int side, int lane) {
  if (side < 0 || side > 1 || lane < 0 || lane >= kBattleUnits) return nullptr;
  const BattleFieldSlot& s = B().slots[side][lane];
  return s.unit == 255 ? nullptr : &s;
}
// Enemy slot in a lane of the field (null outside the lanes or empty).
const BattleFieldSlot* EnemySlot(int side, int lane) {
  if (!LaneOnField(lane)) return nullptr;
  return Slot(Opposite(side), lane);
}

}  // namespace

// Also returns null for a slot whose unit index is below 255 but past the unit array, so a
// non-null result always points into the side's units.
BattleUnit* SlotUnit(int side, int lane) {
  const BattleFieldSlot* s = Slot(side, lane);
  if (!s || s->unit >= kBattleUnits) return nullptr;
  return &B().sides[side].units[s->unit];
}

// Gives -1 for an empty or invalid slot, which no real column equals.
int SlotColumn(int side, int lane) {
  const BattleFieldSlot* s = Slot(side, lane);
  return s ? s->column : -1;
}

// Facing gives the column step toward the enemy. For example, with a facing of +1 and own column
// 3, the enemy in the same lane must stand in column 4.
bool EnemyAhead(int side, int lane) {
  const BattleFieldSlot* own = Slot(side, lane);
  const BattleFieldSlot* e = EnemySlot(side, lane);
  return own && e && own->column + Facing(side) == e->column;
}

// EnemySlot returns null past the field's lanes, so an outer lane has no neighbour enemy on its
// open side.
static bool EnemySameColumn(int side, int lane, int other) {
  const BattleFieldSlot* own = Slot(side, lane);
  const BattleFieldSlot* e = EnemySlot(side, other);
  return own && e && own->column == e->column;
}
// The lane offsets use Facing as well, so "behind" and "next" point to opposite lane directions
// for the two sides.
bool EnemyBehindLane(int side, int lane) { return EnemySameColumn(side, lane, lane - Facing(side)); }
bool EnemyNextLane(int side, int lane) { return EnemySameColumn(side, lane, lane + Facing(side)); }

// Always false in weather 2. Otherwise the same-lane enemy must stand exactly two columns ahead,
// not one or three.
bool EnemyTwoAhead(int side, int lane) {
  if (B().weather == 2) return false;
  const BattleFieldSlot* own = Slot(side, lane);
  const BattleFieldSlot* e = EnemySlot(side, lane);
  return own && e && own->column + 2 * Facing(side) == e->column;
}

// Like EnemyAhead, but it checks the enemy in a neighbouring lane. It is always false in weather
// 2.
static bool EnemyAheadDiagonal(int side, int lane, int other) {
  if (B().weather == 2) return false;
  const BattleFieldSlot* own = Slot(side, lane);
  if (!own) return false;
  const BattleFieldSlot* e = EnemySlot(side, other);
  if (!e) return own->column + Facing(side) == -1;
  return own->column + Facing(side) == e->column;
}
bool EnemyAheadBehindLane(int side, int lane) { return EnemyAheadDiagonal(side, lane, lane - Facing(side)); }
bool EnemyAheadNextLane(int side, int lane) { return EnemyAheadDiagonal(side, lane, lane + Facing(side)); }

// A friend in the other lane counts when its column is within one of ours, so a friend behind,
// level or ahead all qualify. A lane off the field never has a friend.
static bool FriendNear(int side, int lane, int other) {
  const BattleFieldSlot* own = Slot(side, lane);
  if (!own || !LaneOnField(other)) return false;
  const BattleFieldSlot* f = Slot(side, other);
  return f && std::abs(f->column - own->column) <= 1;
}
bool FriendBehindLane(int side, int lane) { return FriendNear(side, lane, lane - Facing(side)); }
bool FriendNextLane(int side, int lane) { return FriendNear(side, lane, lane + Facing(side)); }

// ---- Strength and morale ----

int GeneralLeaning(int side, int lane) {
  // Returns 1 when stat[0] is at least one and a half times stat[2], 2 for the reverse, and 0
  // otherwise or for an empty slot. For example, 60 against 40 gives 1 and 55 against 40 gives 0.
  // Two zeros give 1, since the first test already passes.
  const BattleUnit* u = SlotUnit(side, lane);
  if (!u || u->general >= kBusyoCount) return 0;
  const BusyoRecord& b = BusyoTable[u->general];
  if (b.cur.stat[0] >= 1.5 * b.cur.stat[2]) return 1;
  if (b.cur.stat[2] >= 1.5 * b.cur.stat[0]) return 2;
  return 0;
}

// Takes the low byte of stat 2, adds the round's strengthMod, halves the sum against a clan the
// general has contact with, and clamps it to 1..100. For example, stat 80 with mod +10 against
// that clan gives 90 * 50 / 100 = 45. A bad index or a unit without a general gives 0.
int UnitStrength(int side, int unit) {
  if (side < 0 || side > 1 || unit < 0 || unit >= kBattleUnits) return 0;
  const BattleUnit& u = B().sides[side].units[unit];
  if (u.general >= kBusyoCount) return 0;
  int v = (GetBusyoStat2(u.general) & 0xFF) + u.strengthMod;
  if (BusyoTable[u.general].contactDaimyo == B().sides[Opposite(side)].clan) v = v * 50 / 100;
  return std::clamp(v, 1, 100);
}

// An empty slot has strength 0, which UnitStrength itself never returns for a real unit.
int SlotStrength(int side, int lane) {
  const BattleFieldSlot* s = Slot(side, lane);
  return s ? UnitStrength(side, s->unit) : 0;
}

// The threshold is 65 plus three fifths of the slot's strength, so strength 50 gives 95 and an
// empty slot gives 65.
bool StrengthCheck(int side, int lane) { return SlgRandom(100) < 65 + 3.0 * SlotStrength(side, lane) / 5.0; }

// Reads morale with the pending change folded in and clamped to 0..255, without writing it back.
int EffectiveMorale(int side, int unit) {
  const BattleUnit& u = B().sides[side].units[unit];
  return std::clamp(u.morale + u.pendingMorale, 0, 255);
}

// Indexes a 4 x 4 grid of attacker and target kinds. For example, kinds 2 and 3 give index 11,
// which is read from params[11] when roadLinked and from params[31] otherwise. An index outside
// the grid yields 100.
int BattleParam(int attackerKind, int targetKind) {
  int index = attackerKind * 4 + targetKind;
  if (index < 0 || index >= 16) return 100;
  int base = B().roadLinked ? 0 : 20;
  return g_BattleConfig.params[base + index] & 0xFF;
}

// At 100 percent or more the result is 100. Below that, the ratio falls into one of four bands and
// the result is either a fixed percent or 100 plus a random amount within that band's range. For
// example, ratio 45 is band 2 and gives 108 fixed, or 100 + SlgRandom(16).
int MoraleRatioMultiplier(int ratio, bool random) {
  if (ratio >= 100) return 100;
  int band = ratio >= 70 ? 0 : ratio >= 50 ? 1 : ratio >= 30 ? 2 : 3;
  static const int kFixed[4] = {103, 105, 108, 113};
  static const int kRange[4] = {6, 11, 16, 21};
  return random ? 100 + SlgRandom(static_cast<uint8_t>(kRange[band])) : kFixed[band];
}

int DistanceFactor(int d) {
  // The percent held in a byte: 600, 450, 324 ... keep only their low 8 bits.
  static const uint8_t kTable[8] = {0, 88, 194, 68, 218, 131, 59, 0};
  // Distances outside 1..7 give 0.
  return d >= 1 && d <= 7 ? kTable[d] : 0;
}

// Uses the best truncated strength / 5 among units with a general, with 1 as the floor, and
// returns soldiers * 5 / (2 * best) + 1. For example, 200 soldiers and best strength 50 give 1000
// / 20 + 1 = 51.
int SiegeEndurance(int side) {
  const BattleSide& s = B().sides[side];
  int best = 0;
  for (int i = 0; i < kBattleUnits; ++i)
    if (s.units[i].general != kNoUnitGeneral) best = std::max(best, static_cast<int>(UnitStrength(side, i) / 5.0));
  return s.soldiers * 5 / (2 * std::max(1, best)) + 1;
}

// Clans outside the playing range have no treasury and count as 0.
int SideClanMoney(int side) {
  int clan = B().sides[side].clan;
  return clan >= kDaimyoInPlay ? 0 : DaimyoTable[clan].money;
}

// Current morale as a percent of starting morale; for example, 300 of 600 gives 50. A side that
// started at 0 reads 0 instead of dividing by zero.
int SideMoraleRatio(int side) {
  const BattleSide& s = B().sides[side];
  return s.startMorale == 0 ? 0 : s.morale * 100 / s.startMorale;
}

// Clears only the per-round effect fields; morale, soldiers, lane and reload carry over to the
// next round.
void ResetUnitRound(int side, int unit) {
  BattleUnit& u = B().sides[side].units[unit];
  u.pendingMorale = 0;
  u.modifierA = 0;
  u.strengthMod = 0;
  u.effect1 = u.effect2 = 0;
  u.attackPct = u.defencePct = 0;
  u.hitMarks = 0;
  u.damagePct = 0;
  u.effect5 = 0;
  u.touched = 0;
  u.shownValue = 0;
  u.word64 = 0;
}

// A unit at 0 morale is skipped, so it stays at 0. For any other unit the pending change is folded
// in with a floor of 1, so pending losses alone never reach 0, and maxMorale keeps the highest
// value seen.
void ApplyPendingMorale(int side, int unit) {
  BattleUnit& u = B().sides[side].units[unit];
  if (u.general == kNoUnitGeneral || u.morale == 0) return;
  u.morale = static_cast<uint8_t>(std::clamp(u.morale + u.pendingMorale, 1, 255));
  u.pendingMorale = 0;
  u.maxMorale = std::max(u.maxMorale, u.morale);
}

// Each unit adds at least 0 even when its pending loss exceeds its morale. The total is stored in
// 16 bits.
void SideMoraleTotal(int side) {
  BattleSide& s = B().sides[side];
  int total = 0;
  for (const BattleUnit& u : s.units)
    if (u.general != kNoUnitGeneral) total += std::max(0, u.morale + u.pendingMorale);
  s.morale = static_cast<uint16_t>(total);
}

void SideSoldierTotal(int side) {
  BattleSide& s = B().sides[side];
  int total = 0;
  for (const BattleUnit& u : s.units)
    if (u.general != kNoUnitGeneral) total += u.soldiers;
  s.soldiers = static_cast<uint16_t>(total);
}

// The countdown is tested as signed, so 0xFFFF, the value the detached-force order requires, reads
// as -1 and is never counted down. A marker of 0xFFFF is left as it is; any other marker becomes
// 0xFFFE.
void CountdownRound() {
  for (BattleSide& s : B().sides) {
    for (BattleUnit& u : s.units)
      if (u.reload > 0) --u.reload;
    if (static_cast<int16_t>(s.countdown) > 0) --s.countdown;
    if (s.marker != 0xFFFF) s.marker = 0xFFFE;
  }
}

// Only a side at 40 percent or less can collapse. Its chance is half the amount by which the other
// side's ratio exceeds its own by more than 30. For example, 20 against 90 gives d = 40, so the
// test is SlgRandom(100) < 20.
bool MoraleCollapse(int side) {
  int r = SideMoraleRatio(side);
  if (r > 40) return false;
  int d = SideMoraleRatio(Opposite(side)) - r - 30;
  if (d < 2) return false;
  return SlgRandom(100) < d / 2;
}

void MergeSameGeneral() {
  for (BattleSide& s : B().sides) {
    for (int i = 0; i < kBattleUnits; ++i) {
      if (s.units[i].general == kNoUnitGeneral) continue;
      // The copies join their general's own unit. The units stand in lane order, so a copy placed
      // in a lower lane came first: joined into it, his own unit (his name, skills and commander
      // mark) was emptied, and the results, which pass over copies, wrote none of his men back.
      int keep = i;
      // Keeps the first unit of that general from i on that is not a copy (copyMark 0). If only
      // copies remain, the unit at i is kept.
      for (int j = i; j < kBattleUnits; ++j)
        if (s.units[j].general == s.units[i].general && s.units[j].copyMark == 0) {
          keep = j;
          break;
        }
      BattleUnit& a = s.units[keep];
      // Folds every other unit of the same general, from i on, into the kept one. Soldiers and
      // guns are capped at 255, and a lost mark passes to the kept unit.
      for (int j = i; j < kBattleUnits; ++j) {
        BattleUnit& c = s.units[j];
        if (j == keep || c.general != a.general) continue;
        a.soldiers = static_cast<uint8_t>(std::min(255, a.soldiers + c.soldiers));
        a.guns = static_cast<uint8_t>(std::min(255, a.guns + c.guns));
        if (c.lost == 1) a.lost = 1;
        c.general = kNoUnitGeneral;
        c.firstGeneral = kNoUnitGeneral;
        c.soldiers = c.guns = 0;
      }
      // What is left holds all his men: his own unit, even when only copies were left.
      a.copyMark = 0;
    }
    // Lost units, including a kept unit that inherited the mark, give up all soldiers and guns
    // after merging.
    for (BattleUnit& u : s.units)
      if (u.lost == 1) u.soldiers = u.guns = 0;
  }
}

// Clans outside play use a fixed 50 instead of renown.
int ClanMorale(int clan) { return clan >= kDaimyoInPlay ? 50 : DaimyoTable[clan].renown; }

// ---- Splitting and deployment ----

void SplitUnit(int side, int dest, int src, int pieces) {
  // With dest != src, dest becomes a skill-less, off-field, non-commander copy marked 16 that
  // holds soldiers / pieces. With dest == src, src keeps what remains after pieces - 1 shares. The
  // copies must be made first because they read src's full counts. For example, 10 soldiers in 3
  // pieces give the copies 3 each and src keeps 4.
  BattleSide& s = B().sides[side];
  BattleUnit& from = s.units[src];
  if (pieces < 1) return;
  if (dest != src) {
    BattleUnit& to = s.units[dest];
    to = from;
    for (uint16_t& k : to.skills) k = 0;
    to.soldiers = static_cast<uint8_t>(from.soldiers / pieces);
    to.guns = static_cast<uint8_t>(from.guns / pieces);
    to.pieces = static_cast<uint16_t>(pieces);
    to.copyMark = 16;
    to.onField = 0;
    to.commander = 0;
  } else {
    from.soldiers = static_cast<uint8_t>(from.soldiers - (from.soldiers / pieces) * (pieces - 1));
    from.guns = static_cast<uint8_t>(from.guns - (from.guns / pieces) * (pieces - 1));
    from.pieces = static_cast<uint16_t>(pieces);
  }
}

void SplitUnits() {
  for (int side = 0; side < 2; ++side) {
    BattleSide& s = B().sides[side];
    int n = 0;
    while (n < kBattleUnits && s.units[n].general != kNoUnitGeneral) ++n;
    int free = B().laneCount - n;
    if (free <= 0 || n == 0) continue;
    int share[kBattleUnits] = {};
    int sum = 0, largest = 0;
    for (int i = 0; i < n; ++i) {
      const BattleUnit& u = s.units[i];
      // A copy needs a soldier of its own: a unit is never split into more pieces than soldiers.
      share[i] = u.soldiers <= 1 ? 0 : std::min({free / n, static_cast<int>(u.soldiers), u.soldiers - 1});
      sum += share[i];
      if (u.soldiers > s.units[largest].soldiers) largest = i;
    }
    // Lanes left over by the even share go to the largest unit, capped at its soldiers - 1. For
    // example, 5 lanes and 2 units leave 3 free: each unit gets 1 and the larger then gets 2.
    if (sum < free && s.units[largest].soldiers > 1)
      share[largest] = std::min(share[largest] + free - sum, s.units[largest].soldiers - 1);
    int next = n;
    for (int i = 0; i < n; ++i) {
      if (share[i] <= 0) continue;
      // Copies take unit slots from n onward, and k shrinks when the slots run out. The source is
      // split last with the same k + 1 pieces, so every copy got an equal share.
      int k = std::min(share[i], kBattleUnits - next);
      if (k <= 0) continue;
      for (int c = 0; c < k; ++c) SplitUnit(side, next++, i, k + 1);
      SplitUnit(side, i, i, k + 1);
    }
  }
  // Start morale is taken after splitting, so later ratios are measured against the split set-up.
  for (int side = 0; side < 2; ++side) {
    BattleSide& s = B().sides[side];
    for (BattleUnit& u : s.units) u.startMorale = u.morale;
    SideMoraleTotal(side);
    s.startMorale = s.morale;
    SideSoldierTotal(side);
  }
}

int FormationColumn(int sizeClass, int formation, int lane) {
  static const uint8_t kTable[3][5][5] = {
      {{1, 1}, {1, 1}, {1, 1}, {2, 1}, {1, 2}},
      {{1, 1, 1}, {1, 2, 1}, {2, 1, 2}, {2, 1, 0}, {0, 1, 2}},
      {{1, 1, 1, 1, 1}, {0, 1, 2, 1, 0}, {2, 1, 0, 1, 2}, {2, 2, 1, 1, 0}, {0, 1, 1, 2, 2}},
  };
  // Inputs are clamped into the table. Shorter rows are zero-filled, so size class 0, formation 3,
  // lane 2 gives column 0.
  sizeClass = std::clamp(sizeClass, 0, 2);
  formation = std::clamp(formation, 0, 4);
  lane = std::clamp(lane, 0, 4);
  return kTable[sizeClass][formation][lane];
}

int CommanderUnit(int side) {
  int found = -1;
  for (int i = 0; i < kBattleUnits; ++i)
    if (B().sides[side].units[i].commander && B().sides[side].units[i].general != kNoUnitGeneral) found = i;
  return found;
}

void AiDeploy(int side) {
  BattleState& b = B();
  BattleSide& s = b.sides[side];
  int stance = AiStance(side);
  // Status 1 holds the castle and 2 withdraws; an attacker with fewer soldiers than lanes
  // withdraws too. Any nonzero status skips deployment.
  if (stance == kStanceHoldCastle) s.status = 1;
  if (stance == kStanceWithdraw) s.status = 2;
  if (side == b.attackerSide && s.soldiers < b.laneCount) s.status = 2;
  if (s.status != 0) return;
  SplitUnits();
  // Units by stat1 x 2 / 5 + soldiers, larger first, empty units last.
  int idx[kBattleUnits];
  for (int i = 0; i < kBattleUnits; ++i) idx[i] = i;
  // For example, stat1 60 with 30 soldiers gives 24 + 30 = 54. Empty units key at -1, so they sort
  // after every real unit.
  auto key = [&](int i) {
    const BattleUnit& u = s.units[i];
    if (u.general == kNoUnitGeneral) return -1.0;
    return GetBusyoStat1(u.general) * 2 / 5.0 + u.soldiers;
  };
  for (int i = 0; i < kBattleUnits; ++i) {
    int best = i;
    for (int j = i + 1; j < kBattleUnits; ++j)
      if (key(idx[j]) > key(idx[best])) best = j;
    std::swap(idx[i], idx[best]);
  }
  int formation = side;  // the formation row of the side's index
  int lanes = 0;
  for (int i = 0; i < kBattleUnits && lanes < b.laneCount; ++i) {
    BattleUnit& u = s.units[idx[i]];
    if (u.general == kNoUnitGeneral) continue;
    u.lane = static_cast<uint8_t>(lanes);
    int col = FormationColumn(b.siroSize, formation, lanes);
    // Side 1 stores 7 - col, so each side's depth counts from its own back edge.
    b.slots[side][lanes] = {static_cast<uint8_t>(idx[i]), static_cast<uint8_t>(side == 0 ? col : 7 - col), 255, 0};
    ++lanes;
  }
  // The commander stays out of the foremost column when another lane stands further back.
  int cmd = CommanderUnit(side);
  if (cmd >= 0 && s.units[cmd].lane < lanes) {
    int cl = s.units[cmd].lane;
    auto depth = [&](int lane) { return side == 0 ? b.slots[side][lane].column : 7 - b.slots[side][lane].column; };
    int back = cl;
    for (int l = 0; l < lanes; ++l)
      if (depth(l) < depth(back)) back = l;
    int front = 0;
    for (int l = 0; l < lanes; ++l) front = std::max(front, depth(l));
    if (back != cl && depth(cl) == front) {
      std::swap(b.slots[side][cl].unit, b.slots[side][back].unit);
      s.units[b.slots[side][cl].unit].lane = static_cast<uint8_t>(cl);
      s.units[b.slots[side][back].unit].lane = static_cast<uint8_t>(back);
    }
  }
}

// Exchange-sorts each side's units by lane, moving views along and remapping slot indices so the
// slots keep naming the same units.
void RefreshBattlePlacement() {
  BattleState& b = B();
  for (int side = 0; side < 2; ++side) {
    BattleSide& s = b.sides[side];
    for (int i = 0; i < kBattleUnits; ++i) {
      for (int j = i + 1; j < kBattleUnits; ++j) {
        if (s.units[j].lane >= s.units[i].lane) continue;
        std::swap(s.units[i], s.units[j]);
        std::swap(b.views[side][i], b.views[side][j]);
        for (BattleFieldSlot& slot : b.slots[side]) {
          if (slot.unit == i)
            slot.unit = static_cast<uint8_t>(j);
          else if (slot.unit == j)
            slot.unit = static_cast<uint8_t>(i);
        }
      }
    }
    for (int i = 0; i < kBattleUnits; ++i) {
      const BattleUnit& u = s.units[i];
      BattleUnitView& v = b.views[side][i];
      // Gives 0 without a general, lane + 2 in a lane (lane 0 gives 2), 7 in the detached place,
      // and otherwise 1 with morale left or 8 without.
      if (u.general == kNoUnitGeneral)
        v.status = 0;
      else if (u.lane < b.laneCount)
        v.status = u.lane + 2;
      else if (u.lane == b.laneCount)
        v.status = 7;
      else
        v.status = u.morale != 0 ? 1 : 8;
    }
  }
}

// A unit that takes its turn in the round's order: it holds a general and stands on the field (a
// lane or the detached place). A unit routed off the field after the order was built has none.
static bool TakesTurns(const BattleState& b, int side, int i) {
  const BattleUnit& u = b.sides[side].units[i];
  const BattleUnitView& v = b.views[side][i];
  return u.general != kNoUnitGeneral && u.lane != kNoLane && v.status >= 2 && v.status <= 7;
}

// Sorts ascending, and stable_sort keeps ties in side-then-unit order. Detached units key 1000 or
// 2000, after every lane unit, with the attacker's first. Mode 1 and the default put the strongest
// first (mode 1 with orderBonus), mode 3 the weakest first, and mode 2 a random order.
void BuildBattleOrder() {
  BattleState& b = B();
  struct Node {
    BattleOrderEntry e;
    double key;
  };
  std::vector<Node> nodes;
  for (int side = 0; side < 2; ++side)
    for (int i = 0; i < kBattleUnits; ++i) {
      BattleUnitView& v = b.views[side][i];
      // Units left out keep -1, which KassenOrderQueue skips.
      v.orderIndex = -1;
      const BattleUnit& u = b.sides[side].units[i];
      if (!TakesTurns(b, side, i)) continue;
      double key;
      int strength = UnitStrength(side, i) & 0xFF;
      if (v.status == 7)
        key = side == b.attackerSide ? 1000 : 2000;
      else if (b.orderMode == 1)
        key = -(strength + v.orderBonus);
      else if (b.orderMode == 2)
        key = CrtRand() % 100;
      else if (b.orderMode == 3)
        key = strength;
      else
        key = -strength;
      nodes.push_back({{static_cast<uint8_t>(side), static_cast<uint8_t>(i), u.general, v.status == 7}, key});
    }
  std::stable_sort(nodes.begin(), nodes.end(), [](const Node& x, const Node& y) { return x.key < y.key; });
  b.order.clear();
  for (size_t n = 0; n < nodes.size(); ++n) {
    b.order.push_back(nodes[n].e);
    b.views[nodes[n].e.side][nodes[n].e.unit].orderIndex = static_cast<int>(n);
  }
  // AdvanceActor moves from 0 to the first entry still due; an empty order stays at -1.
  b.currentActor = b.order.empty() ? -1 : 0;
  AdvanceActor();
}

int AdvanceActor() {
  BattleState& b = B();
  // -1 stays until BuildBattleOrder sets currentActor again.
  if (b.currentActor < 0) return -1;
  while (b.currentActor < static_cast<int>(b.order.size())) {
    const BattleOrderEntry& e = b.order[b.currentActor];
    // A unit routed since the order was built has left the field: it is asked for nothing.
    if (!b.views[e.side][e.unit].acted && TakesTurns(b, e.side, e.unit)) return b.currentActor;
    // Entries that acted or left the field are passed over; running off the end sets -1.
    ++b.currentActor;
  }
  b.currentActor = -1;
  return -1;
}
