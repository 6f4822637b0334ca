/*
 * Runs the player's side of a field battle through the screen link: it supplies command button
 * sets and labels, decides which commands the current actor may use and why a refused one is
 * refused, and steps the deployment and order dialogs one answer per call. Deploy, UnitOrder,
 * DefenderChoice and SiegeOrder are polled repeatedly. Each reads link_'s latest result or answer,
 * moves stage_ on, and returns a code or true once a choice is complete, setting stage_ back to 0
 * when an order, defender or siege choice is made. All battle data is shared through g_Battle, and
 * the actor-dependent checks read the entry at currentActor in b.order. Reserve picks for a swap
 * or the detached force are parked in pickOrder_ and handed out once by TakeSwapPick or
 * TakeDetachedPick.
 */
#include "battle/battle_orders.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "battle/battle_rules.h"
#include "battle/battle_screen_port.h"
#include "battle/battle_state.h"
#include "core/frame_wait.h"
#include "world/world_queries.h"
#include "world/world_tables.h"

namespace {

BattleState& B() { return g_Battle; }

// Fills a button that shows nothing; KassenCommandSet also returns it for out-of-range requests.
constexpr KassenCommandEntry kNone{-1, -1};
// The second value of each entry is the command code that KassenCommandLabel names and
// IsBattleCommandEnabled tests. Set 3 is set 2 with the commander button (code 26) added, and set
// 4 differs from set 3 only in the first values for codes 16 and 18.
constexpr KassenCommandEntry kSets[kKassenCommandSets][kKassenCommandButtons] = {
    {{0, 10}, {2, 11}, {1, 12}, {3, 13}, {4, 14}, {12, 40}, {32, 41}, kNone},
    {kNone, kNone, kNone, kNone, kNone, kNone, kNone, {13, 25}},
    {{5, 24}, {8, 16}, {9, 18}, {39, 17}, {40, 20}, {41, 23}, {42, 22}, kNone},
    {{5, 24}, {8, 16}, {9, 18}, {39, 17}, {40, 20}, {41, 23}, {42, 22}, {43, 26}},
    {{5, 24}, {10, 16}, {11, 18}, {39, 17}, {40, 20}, {41, 23}, {42, 22}, {43, 26}},
    {{7, 19}, {6, 15}, kNone, kNone, kNone, kNone, kNone, kNone},
    {{44, 21}, {12, 40}, {32, 41}, kNone, kNone, kNone, kNone, kNone},
    {{35, 27}, {34, 28}, {33, 29}, kNone, kNone, kNone, kNone, kNone},
    {{35, 27}, {34, 28}, {33, 29}, {38, 33}, {37, 34}, {36, 35}, kNone, kNone},
    {{14, 50}, {15, 51}, {32, 41}, kNone, kNone, kNone, kNone, kNone},
    {{12, 40}, {32, 41}, kNone, kNone, kNone, kNone, kNone, kNone},
};

// The side has a unit with a general standing in the reserve with morale left.
bool ReserveUnitReady(int side) {
  for (const BattleUnit& u : B().sides[side].units)
    if (u.general != kNoUnitGeneral && u.lane == kNoLane && u.morale > 0) return true;
  return false;
}

// One question per lane, picked by cursor_; cursors past 4 reuse the last question.
const char* const kLaneQuestions[5] = {"壱の部隊は、誰にしますか？", "弐の部隊は、誰にしますか？",
                                       "参の部隊は、誰にしますか？", "四の部隊は、誰にしますか？",
                                       "五の部隊は、誰にしますか？"};
constexpr const char* kOrderQuestion = "どの命令をあたえますか？";

}  // namespace

KassenCommandEntry KassenCommandSet(int set, int i) {
  if (set < 0 || set >= kKassenCommandSets || i < 0 || i >= kKassenCommandButtons) return kNone;
  return kSets[set][i];
}

// Codes without a case, such as 30 to 32 and 36 to 39, return null, and callers show an empty line
// for them.
const char* KassenCommandLabel(int code) {
  switch (code) {
    case 10:
      return "横陣";
    case 11:
      return "魚鱗";
    case 12:
      return "鶴翼";
    case 13:
      return "右雁";
    case 14:
      return "左雁";
    case 15:
      return "前進";
    case 16:
      return "攻撃";
    case 17:
      return "鉄砲";
    case 18:
      return "突撃";
    case 19:
      return "後退";
    case 20:
      return "部隊交代";
    case 21:
      return "別働隊";
    case 22:
      return "特殊";
    case 23:
      return "待機";
    case 24:
      return "移動";
    case 25:
      return "戻る";
    case 26:
      return "大将";
    case 27:
      return "左翼";
    case 28:
      return "正面";
    case 29:
      return "右翼";
    case 33:
      return "左翼＋別働隊攻撃";
    case 34:
      return "正面＋別働隊攻撃";
    case 35:
      return "右翼＋別働隊攻撃";
    case 40:
      return "篭城";
    case 41:
      return "退却";
    case 50:
      return "強襲";
    case 51:
      return "包囲";
    default:
      return nullptr;
  }
}

void KassenCommandHint(int code, char* out, int outSize) {
  if (!out || outSize <= 0) return;
  // Siege shows its cost against the treasury, the same two values IsBattleCommandEnabled compares
  // for code 51.
  if (code == 51) {
    std::snprintf(out, static_cast<size_t>(outSize), "包囲 費用（%d/%d）", SiegeEndurance(0), SideClanMoney(0));
    return;
  }
  const char* label = KassenCommandLabel(code);
  std::snprintf(out, static_cast<size_t>(outSize), "%s", label ? label : "");
}

int KassenSkillList(int side, KassenSkillRow* out, int maxRows) {
  // Lists every skill slot with a nonzero count from units that have a general and morale left, as
  // unit, skill and count.
  if (side < 0 || side > 1 || !out || maxRows <= 0) return 0;
  std::vector<KassenSkillRow> rows;
  for (int i = 0; i < kBattleUnits; ++i) {
    const BattleUnit& u = B().sides[side].units[i];
    if (u.general == kNoUnitGeneral || u.morale == 0) continue;
    for (int k = 0; k < 4; ++k)
      if (u.skills[k] != 0 && u.skillCount[k] != 0) rows.push_back({i, u.skills[k], u.skillCount[k]});
  }
  // By the rounds left; a value of 100 or more is shown without a number.
  std::stable_sort(rows.begin(), rows.end(),
                   [](const KassenSkillRow& a, const KassenSkillRow& b) { return a.value < b.value; });
  // Only the first maxRows rows after sorting are written.
  int n = std::min<int>(maxRows, static_cast<int>(rows.size()));
  for (int i = 0; i < n; ++i) {
    out[i] = rows[i];
    if (out[i].value >= 100) out[i].value = -1;
  }
  return n;
}

int KassenOrderQueue(int* out, int maxEntries, int* numbers) {
  const BattleState& b = B();
  int n = 0;
  // Once a side is out (routed, beaten, holding the castle or withdrawn) the field battle is over
  // and nobody takes another turn in it: the row stood with the units of the broken-off round,
  // those merged away without a name, over the questions and lines that follow.
  if (b.sides[0].status != 0 || b.sides[1].status != 0) return 0;
  // Each queued entry is written as side * kBattleUnits + unit, so the caller recovers side and
  // unit by division and remainder.
  for (const BattleOrderEntry& e : b.order) {
    // A null out stops the walk before anything is written, and the count stays 0.
    if (n >= maxEntries || !out) break;
    if (e.side > 1 || e.unit >= kBattleUnits) continue;
    const BattleUnitView& v = b.views[e.side][e.unit];
    // The detached force (7) has its place too, after the units in the lanes.
    if (v.status < 2 || v.status > 7 || v.acted || v.orderIndex == -1) continue;
    // Not the entry's place in the list: a rebuilt list holds the units that acted too.
    if (numbers) numbers[n] = b.turnsTaken + n + 1;
    out[n++] = e.side * kBattleUnits + e.unit;
  }
  return n;
}

bool IsBattleCommandEnabled(int code) {
  BattleState& b = B();
  // Codes that do not look at the actor.
  switch (code) {
    case 10:
    case 13:
    case 14:
      // A formation needs at least one soldier per lane, and 11 and 12 also need a nonzero
      // siroSize.
      return b.sides[0].soldiers >= b.laneCount;
    case 11:
    case 12:
      return b.sides[0].soldiers >= b.laneCount && b.siroSize != 0;
    case 40:
      return b.attackerSide != 0;
    // Retreat needs a neighbour castle that lies in a province (kuni not 255), is owned by the
    // player, and has its last list1 entry free. A missing target castle refuses it.
    case 41: {
      const SiroRecord* s = SiroPtr(b.targetSiro);
      if (!s) return false;
      for (uint16_t n : s->neighbours) {
        const SiroRecord* t = SiroPtr(n);
        if (t && t->kuni != 255 && t->owner == PlayerDaimyoId && t->list1[kSiroListLen - 1].slot == 255) return true;
      }
      return false;
    }
    case 50:
      return b.attackerSide == 0;
    case 51: {
      int clan = b.sides[0].clan;
      // Siege needs side 0 to attack with a clan and money of at least SiegeEndurance(0).
      return b.attackerSide == 0 && clan != 255 && SideClanMoney(0) >= SiegeEndurance(0);
    }
    case 23:
      return true;
    default:
      break;
  }
  // Codes outside 15..38 and the back button 25 are always on. So is everything when no actor is
  // current, as before the order is built.
  if (code < 15 || code > 38 || code == 25) return true;
  if (b.currentActor < 0 || b.currentActor >= static_cast<int>(b.order.size())) return true;
  const BattleOrderEntry& e = b.order[b.currentActor];
  const int s = e.side;
  const BattleUnit& u = b.sides[s].units[e.unit];
  const int l = u.lane;
  // A lane past the slot array gets column 255; edge means the unit stands in column 0 or 7.
  const int c = l < kBattleUnits ? SlotColumn(s, l) : 255;
  const bool near = l < b.laneCount && (EnemyAhead(s, l) || EnemyBehindLane(s, l) || EnemyNextLane(s, l));
  const bool commander = u.commander != 0;
  const bool edge = c == 0 || c == 7;
  switch (code) {
    case 15:
      return !near;
    case 16:
      return near;
    case 17: {
      // Guns are off in weather 1 unless effect1 is set. They need guns, a lane on the field, an
      // enemy unit in the same lane, and a reload of 0 unless effect5 is set.
      if (b.weather == 1 && u.effect1 == 0) return false;
      if (u.guns == 0 || l >= b.laneCount) return false;
      const BattleUnit* enemy = SlotUnit(1 - s, l);
      if (!enemy) return false;
      if (u.reload != 0 && u.effect5 == 0) return false;
      return enemy->morale != 0;
    }
    case 18:
      return near && b.siroFlag == 0 && u.morale > 1;
    case 19:
      return !edge;
    case 20:
      return !edge && !commander && ReserveUnitReady(s);
    case 21: {
      if (!commander || b.sides[s].countdown != 0xFFFF || b.weather == 2) return false;
      // The detached place is slot laneCount, held to the last slot, and it must be wholly unused.
      const BattleFieldSlot& d = b.slots[s][b.laneCount < kBattleUnits ? b.laneCount : kBattleUnits - 1];
      if (d.unit != 255 || d.column != 255 || d.display == 1) return false;
      return ReserveUnitReady(s);
    }
    case 22: {
      if (u.general == kNoUnitGeneral || !u.skillArmed) return false;
      // Only an armed unit with a skill whose fourth effect has kind 1 may use the special
      // command.
      for (uint16_t sk : u.skills)
        if (sk >= 1 && sk <= kSkillCount && SkillTable[sk - 1].effects[3].kind == 1) return true;
      return false;
    }
    case 24:
      // A move is refused only at an edge column while in contact.
      return !edge || !near;
    case 26:
      return commander;
    case 27:
    // The direction codes come in threes: the left, front and right code of each group map to the
    // lane behind, the same lane and the next lane.
    case 30:
    case 33:
    case 36:
      return l < b.laneCount && EnemyBehindLane(s, l);
    case 28:
    case 31:
    case 34:
    case 37:
      return l < b.laneCount && EnemyAhead(s, l);
    case 29:
    case 32:
    case 35:
    case 38:
      return l < b.laneCount && EnemyNextLane(s, l);
    default:
      return true;
  }
}

const char* BattleCommandRefusal(int code) {
  // Repeats IsBattleCommandEnabled's tests in the same order to name the first one that failed, so
  // the two must change together. An enabled command gets null.
  if (IsBattleCommandEnabled(code)) return nullptr;
  BattleState& b = B();
  switch (code) {
    case 10:
    case 13:
    case 14:
      return "兵が足りず、この陣形は組めません";
    case 11:
    case 12:
      return b.siroSize == 0 ? "この戦場では組めない陣形です" : "兵が足りず、この陣形は組めません";
    case 40:
      return "攻め手は篭城できません";
    case 41:
      return "退却できる城がありません";
    case 50:
    case 51:
      if (b.attackerSide != 0) return "攻め手ではありません";
      return b.sides[0].clan == kNoDaimyo ? "包囲できません" : "包囲の費用が足りません";
    default:
      break;
  }
  // With no current actor every actor-dependent command is enabled, so there is nothing to
  // explain.
  if (b.currentActor < 0 || b.currentActor >= static_cast<int>(b.order.size())) return nullptr;
  const BattleOrderEntry& e = b.order[b.currentActor];
  const int s = e.side;
  const BattleUnit& u = b.sides[s].units[e.unit];
  const int l = u.lane;
  const int c = l < kBattleUnits ? SlotColumn(s, l) : 255;
  const bool edge = c == 0 || c == 7;
  switch (code) {
    case 15:
      return "敵と接しているため前進できません";
    case 16:
      return "攻撃できる敵がいません";
    case 17: {
      if (b.weather == 1 && u.effect1 == 0) return "雨で鉄砲が使えません";
      if (u.guns == 0) return "鉄砲がありません";
      const BattleUnit* enemy = l < b.laneCount ? SlotUnit(1 - s, l) : nullptr;
      if (!enemy) return "正面に敵がいません";
      if (u.reload != 0 && u.effect5 == 0) return "弾込め中です";
      return "正面の敵は戦意を失っています";
    }
    case 18:
      if (b.siroFlag != 0) return "この地形では突撃できません";
      if (u.morale <= 1) return "士気が足りません";
      return "攻撃できる敵がいません";
    case 19:
      return "これ以上後退できません";
    case 20:
      if (edge) return "端の列では交代できません";
      if (u.commander) return "大将は交代できません";
      return "交代できる控えの部隊がいません";
    case 21:
      if (!u.commander) return "別働隊は大将のみが出せます";
      if (b.weather == 2) return "霧で別動隊が出せません";
      if (b.sides[s].countdown != 0xFFFF) return "別働隊はすでに出しました";
      return "別働隊に出せる控えの部隊がいません";
    case 22:
      return "使える特殊技能がありません";
    case 24:
      return "敵と接しているため移動できません";
    case 26:
      return "大将のみの命令です";
    default:
      return code >= 27 && code <= 38 ? "その方向に敵がいません" : nullptr;
  }
}

// ---- Deployment and orders ----

void PlayerOrders::AskHoldOrRetreat(int code, int stage) {
  // The stage passed in decides where the yes or no is read: 2 in Deploy, 4 in UnitOrder.
  pendingCode_ = code;
  link_.SetPhase(19);
  link_.OpenQuestion(code == 40 ? "籠城します。" : "退却します。");
  stage_ = stage;
}

void PlayerOrders::Reset() {
  // Clears every dialog stage and remembered pick, so the next Deploy starts at stage 0.
  stage_ = 0;
  formation_ = -1;
  cursor_ = 0;
  commander_ = -1;
  autoCommander_ = false;
  oldCommander_ = -1;
  pendingCode_ = -1;
  pickOrder_ = -1;
}

bool PlayerOrders::PlaceableUnit(int unit) const {
  // Only side 0's units are placed by the player; a unit needs a general, soldiers and no lane
  // yet.
  if (unit < 0 || unit >= kBattleUnits) return false;
  const BattleUnit& u = B().sides[0].units[unit];
  return u.general != kNoUnitGeneral && u.soldiers > 0 && u.lane == kNoLane;
}

bool PlayerOrders::AnyPlaceable() const {
  for (int i = 0; i < kBattleUnits; ++i)
    if (PlaceableUnit(i)) return true;
  return false;
}

void PlayerOrders::AskLane() {
  link_.SetPhase(7);
  link_.ShowMessage(kLaneQuestions[cursor_ < 5 ? cursor_ : 4]);
}

void PlayerOrders::UndoLane() {
  // Does nothing at lane 0. Otherwise it steps back one lane, returns that lane's unit to the
  // reserve, and restores the slot's formation column.
  if (cursor_ <= 0) return;
  BattleState& b = B();
  --cursor_;
  BattleFieldSlot& slot = b.slots[0][cursor_];
  if (slot.unit < kBattleUnits) b.sides[0].units[slot.unit].lane = kNoLane;
  slot.unit = 255;
  slot.column = static_cast<uint8_t>(FormationColumn(b.siroSize, formation_, cursor_));
  link_.Redraw();
}

// Side 0's morale as at set-up, with the commander the player named.
void RecomputeSideMorale() {
  BattleState& b = B();
  BattleSide& s = b.sides[0];
  for (BattleUnit& u : s.units) {
    if (u.general == kNoUnitGeneral) continue;
    // Morale is three fifths of stat1 plus commanderStat, plus clan renown, halved against a
    // contacted clan. For example, 60 and 70 with renown 40 give 78 + 40 = 118.
    int m = static_cast<int>(3 * (GetBusyoStat1(u.general) + s.commanderStat) / 5.0 + ClanMorale(u.clan));
    if (u.general < kBusyoCount && b.sides[1].clan != 255 && BusyoTable[u.general].contactDaimyo == b.sides[1].clan)
      m = m * 50 / 100;
    m = std::clamp(m, 0, 255);
    u.morale = u.maxMorale = u.startMorale = static_cast<uint8_t>(m);
  }
  SideMoraleTotal(0);
  s.startMorale = s.morale;
}

void PlayerOrders::SetCommander(int unit) {
  BattleState& b = B();
  BattleSide& s = b.sides[0];
  // Clearing every mark leaves exactly one commander. The stat stored here feeds
  // RecomputeSideMorale, so it must run before that.
  for (BattleUnit& u : s.units) u.commander = 0;
  commander_ = unit;
  s.units[unit].commander = 1;
  s.commanderStat = static_cast<uint8_t>(GetBusyoStat1(s.units[unit].general));
  link_.Redraw();
}

bool PlayerOrders::Deploy() {
  BattleState& b = B();
  BattleSide& side = b.sides[0];
  // Returns true once the side is placed or has chosen to hold or retreat; every other call waits
  // for the next answer.
  switch (stage_) {
    case 0:
      SplitUnits();
      // The commander mark present before the player's choice is kept, so it can be restored if
      // the side holds or retreats.
      oldCommander_ = CommanderUnit(0);
      for (BattleUnit& u : side.units) u.commander = 0;
      link_.SetPhase(5);
      link_.ShowMessage("陣形を選択せよ");
      stage_ = 1;
      return false;
    case 1: {  // formation, or hold / retreat
      int r = link_.TakeResult();
      if (r >= 10 && r <= 14 && IsBattleCommandEnabled(r)) {
        formation_ = r - 10;
        // Every slot is emptied; lanes past laneCount get column 255.
        for (int l = 0; l < kBattleUnits; ++l)
          b.slots[0][l] = {
              255, static_cast<uint8_t>(l < b.laneCount ? FormationColumn(b.siroSize, formation_, l) : 255), 255, 0};
        for (BattleUnit& u : side.units) u.lane = kNoLane;
        cursor_ = 0;
        link_.Redraw();
        stage_ = 3;
        // The recursive call runs stage 3 at once, so a clan head is named without waiting for a
        // click.
        return Deploy();
      }
      if ((r == 40 || r == 41) && IsBattleCommandEnabled(r)) {
        AskHoldOrRetreat(r, 2);
      }
      return false;
    }
    case 2: {
      int a = link_.QuestionAnswer();
      if (a == -1) return false;
      if (a == 1) {
        // Status 1 holds the castle and 2 retreats, as in AiDeploy.
        side.status = static_cast<uint8_t>(pendingCode_ == 40 ? 1 : 2);
        if (oldCommander_ >= 0) SetCommander(oldCommander_);
        TellPick(pendingCode_);
        return true;
      }
      link_.SetPhase(5);
      link_.ShowMessage("陣形を選択せよ");
      stage_ = 1;
      return false;
    }
    case 3: {  // the commander: the clan head at once, else the player's pick
      int head = -1;
      uint8_t clan = side.clan;
      for (int i = 0; i < kBattleUnits; ++i) {
        const BattleUnit& u = side.units[i];
        // Not a copy made to fill a lane.
        if (u.general != kNoUnitGeneral && clan < kDaimyoInPlay && DaimyoTable[clan].head == u.general &&
            (u.pieces < 2 || u.onField == 1))
          head = i;
      }
      if (head >= 0) {
        autoCommander_ = true;
        SetCommander(head);
        BattleScreen().PlayVoice(side.units[head].general, 8);
        RecomputeSideMorale();
        AskLane();
        stage_ = 5;
        return false;
      }
      autoCommander_ = false;
      link_.SetPhase(8);
      link_.ShowMessage("大将を選択してください");
      stage_ = 4;
      return false;
    }
    case 4: {
      int r = link_.TakeResult();
      // Results from 300 upward pick a unit; 1 is the back button.
      if (r >= 300 && r < 300 + kBattleUnits && side.units[r - 300].general != kNoUnitGeneral) {
        SetCommander(r - 300);
        BattleScreen().PlayVoice(side.units[r - 300].general, 8);
        RecomputeSideMorale();
        AskLane();
        stage_ = 5;
      } else if (r == 1) {
        link_.SetPhase(5);
        link_.ShowMessage("陣形を選択せよ");
        stage_ = 1;
      }
      return false;
    }
    case 5: {  // units lane by lane
      int r = link_.TakeResult();
      if (r >= 300 && r < 300 + kBattleUnits && PlaceableUnit(r - 300)) {
        int unit = r - 300;
        side.units[unit].lane = static_cast<uint8_t>(cursor_);
        b.slots[0][cursor_].unit = static_cast<uint8_t>(unit);
        BattleScreen().PlayVoice(side.units[unit].general, 9);
        ++cursor_;
        link_.Redraw();
      } else if (r == 1) {
        if (cursor_ > 0) {
          UndoLane();
        } else if (!autoCommander_) {
          link_.SetPhase(8);
          link_.ShowMessage("大将を選択してください");
          stage_ = 4;
          return false;
        }
      } else {
        return false;
      }
      // Keeps asking while lanes remain and some unit can still be placed.
      if (cursor_ < b.laneCount && AnyPlaceable()) {
        AskLane();
        return false;
      }
      // The check: the commander must stand in a lane.
      if (commander_ < 0 || side.units[commander_].lane >= b.laneCount || cursor_ == 0) {
        // The wait keeps the refusal on screen, and the undo takes back the last placement so that
        // lane is asked again.
        SetFrameWait(100);
        UndoLane();
        AskLane();
        // After the question, so that the question does not replace the reason at once.
        link_.ShowRefusal("大将が配置されていません");
        return false;
      }
      link_.OpenQuestion("合戦を開始します。");
      stage_ = 6;
      return false;
    }
    case 6: {
      int a = link_.QuestionAnswer();
      if (a == -1) return false;
      if (a == 1) {
        link_.SetPhase(6);
        // The question is answered: it does not stand over the battle it began.
        link_.ShowMessage("");
        stage_ = 7;
        return true;
      }
      // A no takes back the last lane and asks for it again.
      UndoLane();
      AskLane();
      stage_ = 5;
      return false;
    }
    default:
      return true;
  }
}

int PlayerOrders::SimpleQuestion(int phase, const char* text) {
  // stage_ 0: ask; 1: wait for a pick.
  if (stage_ == 0) {
    link_.SetPhase(phase);
    link_.ShowMessage(text);
    stage_ = 1;
    return -1;
  }
  return link_.TakeResult();
}

void PlayerOrders::TellPick(int code, int target) {
  // The question is over: phase 2 offers no command (its buttons, the back button and the unit
  // picks would stand clickable through the action and after it), and the line says what is
  // carried out now, as the command's label stood in it when its button was clicked; a target
  // names the order it belongs to.
  link_.SetPhase(2);
  const char* label = KassenCommandLabel(code);
  const char* way = target >= 0 ? KassenCommandLabel(target) : nullptr;
  char text[96];
  // With a target the line reads as the label followed by the target's label in brackets; without
  // one, only the label.
  std::snprintf(text, sizeof text, way ? "%s（%s）" : "%s", label ? label : "", way ? way : "");
  link_.ShowMessage(text);
}

void PlayerOrders::BackToOrderMenu() {
  link_.SetPhase(12);
  link_.ShowMessage(kOrderQuestion);
  stage_ = 1;
}

bool PlayerOrders::ReservePick(int unit) const {
  // A reserve unit needs a general, no lane and morale left.
  if (unit < 0 || unit >= kBattleUnits) return false;
  const BattleUnit& u = B().sides[0].units[unit];
  return u.general != kNoUnitGeneral && u.lane == kNoLane && u.morale > 0;
}

int PlayerOrders::TakeSwapPick(int side, int unit) {
  // Hands out a parked swap pick only to the very unit that made it, and only once; anything else
  // returns kOrderByAi.
  if (pickOrder_ != 20 || pickSide_ != side || pickUnit_ != unit) return BattleScreenPort::kOrderByAi;
  pickOrder_ = -1;
  return pick_;
}

int PlayerOrders::TakeDetachedPick(int side) {
  // The same as TakeSwapPick for the detached force, matched by side only.
  if (pickOrder_ != 21 || pickSide_ != side) return BattleScreenPort::kOrderByAi;
  pickOrder_ = -1;
  return pick_;
}

int PlayerOrders::UnitOrder(int side, int unit) {
  auto backToMenu = [&] { BackToOrderMenu(); };
  // A pick the rules did not take (the order did not run) is not kept for a later order.
  if (stage_ == 0) pickOrder_ = -1;
  switch (stage_) {
    case 0:
      // A fresh order always opens with the order menu and waits.
      backToMenu();
      return -1;
    case 1: {  // the order menu
      int r = link_.TakeResult();
      // Only command codes are orders; a stray unit pick (300 + unit) is not.
      if (r < 10 || r > 51 || !IsBattleCommandEnabled(r)) return -1;
      switch (r) {
        case 40:
        case 41:
          AskHoldOrRetreat(r, 4);
          return -1;
        case 24:
          link_.SetPhase(14);
          link_.ShowMessage("どの方向に移動しますか？");
          stage_ = 2;
          return -1;
        case 16:
        case 18:
          pendingCode_ = r;
          link_.SetPhase(13);
          link_.ShowMessage("どの方向を攻撃しますか？");
          stage_ = 3;
          return -1;
        case 26:
          link_.SetPhase(15);
          link_.ShowMessage(kOrderQuestion);
          stage_ = 5;
          return -1;
        case 20:
          link_.SetPhase(9);
          link_.ShowMessage("どの部隊と交換しますか？");
          stage_ = 6;
          return -1;
        default:
          // Every other enabled command is complete at once and is returned as it stands.
          stage_ = 0;
          TellPick(r);
          return r;
      }
    }
    case 2: {  // direction of a move
      int r = link_.TakeResult();
      // Back reopens the menu; 1 is not a move code, so the call still returns -1.
      if (r == 1) backToMenu();
      if ((r == 15 || r == 19) && IsBattleCommandEnabled(r)) {
        stage_ = 0;
        TellPick(r);
        return r;
      }
      return -1;
    }
    case 3: {  // target of an attack or a charge
      int r = link_.TakeResult();
      if (r == 1) backToMenu();
      if (((r >= 27 && r <= 29) || (r >= 33 && r <= 35)) && IsBattleCommandEnabled(r)) {
        stage_ = 0;
        TellPick(pendingCode_, r);
        // A charge returns the target shifted by 3; for example, target 28 becomes 31. An attack
        // returns the target code itself.
        return pendingCode_ == 18 ? r + 3 : r;
      }
      return -1;
    }
    case 4: {  // confirm hold / retreat
      int a = link_.QuestionAnswer();
      if (a == -1) return -1;
      if (a == 1) {
        stage_ = 0;
        TellPick(pendingCode_);
        return pendingCode_;
      }
      backToMenu();
      return -1;
    }
    case 5: {  // the commander's orders
      int r = link_.TakeResult();
      if (r == 1) backToMenu();
      if (r == 21 && IsBattleCommandEnabled(r)) {
        link_.SetPhase(10);
        link_.ShowMessage("誰を別動隊にしますか？");
        stage_ = 7;
        return -1;
      }
      if ((r == 40 || r == 41) && IsBattleCommandEnabled(r)) {
        AskHoldOrRetreat(r, 4);
      }
      return -1;
    }
    case 6:    // the reserve unit to swap in; back keeps the unit's turn
    case 7: {  // the reserve unit to send as the detached force; back sends none
      const int order = stage_ == 6 ? 20 : 21;
      int r = link_.TakeResult();
      // Back from a swap returns to the menu. Back from the detached force goes on below with pick
      // -1.
      if (r == 1 && order == 20) {
        backToMenu();
        return -1;
      }
      int pick = -1;
      if (r >= 300 && r < 300 + kBattleUnits && ReservePick(r - 300))
        pick = r - 300;
      else if (r != 1)
        return -1;
      pickOrder_ = order;
      pickSide_ = side;
      pickUnit_ = unit;
      pick_ = pick;
      stage_ = 0;
      // Back from the detached force sends none: the question goes, nothing is told.
      if (pick >= 0) {
        TellPick(order);
      } else {
        link_.SetPhase(2);
        link_.ShowMessage("");
      }
      // The caller learns the order code here and fetches the pick itself through TakeSwapPick or
      // TakeDetachedPick.
      return order;
    }
    default:
      stage_ = 0;
      return -1;
  }
}

int PlayerOrders::DefenderChoice() {
  // Only hold (40) or retreat (41) completes the choice; any other result keeps waiting.
  int r = SimpleQuestion(16, "退却か篭城を選択して下さい");
  if (r == 40 || r == 41) {
    stage_ = 0;
    TellPick(r);
    return r;
  }
  return -1;
}

int PlayerOrders::SiegeOrder() {
  // Withdrawing is confirmed in the dialog scene; no goes back to the order menu.
  if (stage_ == 2) {
    int a = link_.QuestionAnswer();
    if (a == -1) return -1;
    stage_ = 0;
    if (a == 1) {
      TellPick(41);
      return 41;
    }
    // A no has reset stage_ to 0, so the recursive call asks the order menu again at once.
    return SiegeOrder();
  }
  int r = SimpleQuestion(18, kOrderQuestion);
  if (r == 41 && IsBattleCommandEnabled(r)) {
    link_.OpenQuestion("退却します。");
    stage_ = 2;
    return -1;
  }
  // An assault or siege that is enabled is complete at once.
  if ((r == 50 || r == 51) && IsBattleCommandEnabled(r)) {
    stage_ = 0;
    TellPick(r);
    return r;
  }
  return -1;
}
