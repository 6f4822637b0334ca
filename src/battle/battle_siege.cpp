// The castle siege after the field battle: at most three rounds of storming or besieging the
// castle's strength, and the defenders' surrender.
#include <algorithm>
#include <cstdio>

#include "battle/battle_rules.h"
#include "battle/battle_screen_port.h"
#include "core/game_rand.h"
#include "world/slg_util.h"
#include "world/world_queries.h"
#include "world/world_tables.h"

namespace {

BattleState& B() { return g_Battle; }
BattleStages::Siege& Stage() { return g_Battle.stages.siege; }

// The castle gauge of a hand-fought battle follows the strength; it counts only with the battle's
// animation on.
void ShowSiegeStrength() {
  if (B().mode == 2) BattleScreen().ShowSiegeGauge(B().siroLevel, Stage().gaugeMax, g_BattleConfig.animation != 0);
}

// A draw below n: the game generator's byte-sized draw for castle strengths it can hold, a
// full-width draw beyond, so strong castles do not wrap to a tiny range.
int SiegeDraw(int n) { return n <= 255 ? SlgRandom(static_cast<uint8_t>(n)) : GameRandBelow(n); }

struct Powers {
  int64_t attacker = 0, defender = 0;
};

int BestStat1Fifth(int side) {
  int best = 0;
  for (const BattleUnit& u : B().sides[side].units)
    if (u.general != kNoUnitGeneral) best = std::max(best, GetBusyoStat1(u.general) / 5);
  return best;
}

Powers ComputePowers() {
  BattleState& b = B();
  Powers p;
  for (int side : {static_cast<int>(b.attackerSide), static_cast<int>(b.defenderSide)}) {
    for (const BattleUnit& u : b.sides[side].units) {
      if (u.general == kNoUnitGeneral) continue;
      int i = u.soldiers - u.guns;
      int g = std::min<int>(u.guns, (i + u.guns) * 3 / 5);
      if (side == b.attackerSide)
        p.attacker += static_cast<int64_t>(i + 3 * g) * u.morale;
      else
        p.defender += static_cast<int64_t>(i + 5 * g) * u.morale / 3;
    }
    SideSoldierTotal(side);
  }
  return p;
}

void SiegeMoraleReset() {
  BattleState& b = B();
  for (int side = 0; side < 2; ++side) {
    BattleSide& s = b.sides[side];
    for (BattleUnit& u : s.units) {
      if (u.general == kNoUnitGeneral) {
        u.morale = 0;
        u.lane = kNoLane;
        continue;
      }
      int m = static_cast<int>((GetBusyoStat1(u.general) + s.commanderStat) / 5.0 + ClanMorale(s.clan));
      if (BusyoTable[u.general].contactDaimyo == b.sides[Opposite(side)].clan) m = m * 50 / 100;
      m = std::min(m, 255);
      u.morale = u.maxMorale = u.startMorale = static_cast<uint8_t>(m);
      u.lane = static_cast<uint8_t>(s.isDefender + 4);
    }
    SideMoraleTotal(side);
  }
}

}  // namespace

void BeginBattleSiege() {
  BattleState& b = B();
  BattleSide& att = b.sides[b.attackerSide];
  BattleSide& def = b.sides[b.defenderSide];
  b.weather = 0;
  b.fieldBattle = 0;
  b.preSiegeDefenderStatus = def.status;
  b.defendersLeft = 0;
  Stage().phase = 0;
  Stage().roundStage = 0;
  Stage().finishStage = 0;
  if (att.status != 0) {
    Stage().phase = 2;
    return;
  }
  if (def.status >= 2) {
    // The defenders left the castle. Their units keep the general they were formed with, so the
    // results can still write their soldiers back.
    for (BattleUnit& u : def.units) u.general = kNoUnitGeneral;
    b.defendersLeft = 6;
  }
  int moraleBefore = 0, defenders = 0;
  for (const BattleUnit& u : def.units)
    if (u.general != kNoUnitGeneral) moraleBefore += u.morale, ++defenders;
  SiegeMoraleReset();
  b.siegeUnderWay = 1;
  // The siege has no turn order: the field battle's ends with it, so its row and actor mark go.
  b.order.clear();
  b.currentActor = -1;
  Stage().gaugeMax = std::max<int>(1, b.siroLevel);
  if (b.mode == 2) {
    BattleScreen().ShowSiegePanels();
    BattleScreen().ShowSiegeCastle(GetSiroName(b.targetSiro, true), b.siroLevel, Stage().gaugeMax);
    // The siege sets every unit's morale afresh; the player is told what it did to the defenders'.
    if (defenders > 0) {
      char text[64];
      std::snprintf(text, sizeof text, "守備兵の士気 %d→%d", moraleBefore, static_cast<int>(def.morale));
      BattleMessage(text);
      BattleWait();
    }
  }
  if (g_BattleConfig.debugAutoWin || def.cutOff) {
    Stage().phase = 1;
    return;
  }
  def.status = 0;
  Stage().roundStage = 0;
  Stage().finishStage = 0;
  b.round = 1;
  b.roundLimit = 3;
  for (BattleSide& s : b.sides)
    for (BattleUnit& u : s.units) u.skillCount[0] = u.skillCount[1] = u.skillCount[2] = 0;
}

int BattleSiegeAiOrder() {
  BattleState& b = B();
  const BattleSide& att = b.sides[b.attackerSide];
  if (att.clan == kNoDaimyo) return kOrderBesiege;
  int order = b.round == 1 ? kOrderStorm : kOrderRetreat;
  for (const BattleUnit& u : att.units)
    if (u.general != kNoUnitGeneral && SideClanMoney(b.attackerSide) >= SiegeEndurance(b.attackerSide))
      order = kOrderBesiege;
  return order;
}

void SiegeAction(int order) {
  BattleState& b = B();
  BattleSide& att = b.sides[b.attackerSide];
  Powers p = ComputePowers();
  int clanMorale = ClanMorale(b.sides[b.defenderSide].clan);
  p.defender += static_cast<int64_t>(b.siroLevel) * (BestStat1Fifth(b.defenderSide) + clanMorale) * 3;
  int strength = b.siroLevel;
  int64_t damage, losses = 0;
  int64_t divisor = std::max<int64_t>(1, p.defender) * 25;
  char text[128];
  if (order == kOrderBesiege) {
    if (att.clan < kDaimyoInPlay) {
      DaimyoRecord& d = DaimyoTable[att.clan];
      d.money = static_cast<uint16_t>(std::max(0, d.money - SiegeEndurance(b.attackerSide)));
    }
    damage = (SiegeDraw(strength + 25) + 25) * (att.besiegeRate * p.attacker / 100) / divisor;
    if (b.mode == 2) {
      if (att.clan == PlayerDaimyoId)
        std::snprintf(text, sizeof text, "%s城を包囲します", GetSiroName(b.targetSiro, false));
      else
        std::snprintf(text, sizeof text, "%sに包囲されました", BattleForceName(att.clan));
      BattleMessage(text);
      PlayBattleVoice(b.attackerSide, CommanderUnit(b.attackerSide), 19);
      BattleScreen().PlaySoundEffect(18);
    }
  } else {
    damage = (SiegeDraw(strength + 50) + 50) * (att.stormRate * p.attacker / 100) / divisor;
    losses = (SlgRandom(20) + 10) * static_cast<int64_t>(att.siegeLossRate) * p.defender / 800000;
    if (b.mode == 2) {
      if (att.clan == PlayerDaimyoId)
        std::snprintf(text, sizeof text, "%s城を強襲します", GetSiroName(b.targetSiro, false));
      else
        std::snprintf(text, sizeof text, "%sに強襲されました", BattleForceName(att.clan));
      BattleMessage(text);
      const int commander = CommanderUnit(b.attackerSide);
      PlayBattleVoice(b.attackerSide, commander, 19);
      BattleScreen().PlaySoundEffect(30);
    }
  }
  // Losses one soldier at a time, round the units, never below one soldier.
  bool took = true;
  while (losses > 0 && took) {
    took = false;
    for (BattleUnit& u : att.units) {
      if (losses <= 0) break;
      if (u.general == kNoUnitGeneral || u.soldiers < 2) continue;
      --u.soldiers;
      if (u.guns > u.soldiers) u.guns = u.soldiers;
      if (att.soldiers > 0) --att.soldiers;
      --losses;
      took = true;
    }
  }
  if (att.status != 1) b.siroLevel = static_cast<uint8_t>(std::max<int64_t>(0, strength - damage));
  ShowSiegeStrength();
  if (order == kOrderStorm && b.mode == 2) BattleScreen().ShakeSiegeGate();
  // The round's attack stays in the message line for the battle's wait, so a siege the player
  // watches does not flash its rounds by.
  if (b.mode == 2) BattleWait();
}

bool SiegeSurrenderWarning() {
  BattleState& b = B();
  BattleSide& att = b.sides[b.attackerSide];
  BattleSide& def = b.sides[b.defenderSide];
  if (att.status != 0 || b.siroLevel == 0 || b.round == 3 || att.clan == kNoDaimyo) return false;
  int count = 0, lone = -1;
  for (int i = 0; i < kBattleUnits; ++i) {
    const BattleUnit& u = def.units[i];
    if (u.general == kNoUnitGeneral || u.soldiers == 0 || u.morale == 0) continue;
    count += BusyoTable[u.general].kizuna != 0 ? 10 : 1;
    lone = i;
  }
  if (count > 1) return false;
  if (count == 0) lone = -1;
  Powers p = ComputePowers();
  int clanMorale = ClanMorale(def.clan);
  p.defender += static_cast<int64_t>(b.siroLevel + 2) * (BestStat1Fifth(b.defenderSide) + clanMorale) * 4;
  if (g_BattleConfig.debugAutoWin == 0 && 3 * p.defender > p.attacker) return false;
  char text[128];
  if (def.clan == PlayerDaimyoId) {
    if (lone >= 0)
      std::snprintf(text, sizeof text, "%sが降伏しそうです", GetBusyoName(def.units[lone].general));
    else
      std::snprintf(text, sizeof text, "守備兵が降伏しそうです");
  } else {
    std::snprintf(text, sizeof text, "敵は、降伏するかもしれません");
  }
  BattleMessage(text);
  BattleWait();
  Stage().surrenderLone = lone;
  Stage().surrenderAttacker = p.attacker;
  Stage().surrenderDefender = p.defender;
  return true;
}

void SiegeSurrenderAnswer() {
  BattleState& b = B();
  BattleSide& def = b.sides[b.defenderSide];
  BattleSide& att = b.sides[b.attackerSide];
  const bool autoWin = g_BattleConfig.debugAutoWin != 0;
  const int lone = Stage().surrenderLone;
  const int64_t attacker = Stage().surrenderAttacker, defender = Stage().surrenderDefender;
  if (!autoWin) {
    uint32_t gate = defender > 0 ? static_cast<uint32_t>(attacker * 10 / defender - 30) : 0xFFFFFFFFu;
    if (static_cast<uint32_t>(SlgRandom(100)) < gate) return;
  }
  if (lone >= 0) {
    BattleUnit& u = def.units[lone];
    if (!autoWin && SlgRandom(20) < BusyoTable[u.general].loyalty) return;
    if (att.units[5].general != kNoUnitGeneral) return;
    u.lost = 2;
  } else {
    BattleResultMessage(def.clan == PlayerDaimyoId ? "開城しました" : "敵は、開城しました");
  }
  PlayBattleVoice(b.attackerSide, CommanderUnit(b.attackerSide), 20);
  if (BattleShownInScene()) BattleScreen().ShowSurrender();
  BattleWait();
  def.status = 1;
  b.outcome = 1;
  HandCastleToWinner();
}

void SiegeSurrender() {
  if (SiegeSurrenderWarning()) SiegeSurrenderAnswer();
}

int CastleLevelAfterSiege(int level, int strength) { return level - (level - strength) / 2; }

namespace {

// The stages of a round (BattleStages::Siege::roundStage).
enum SiegeRoundStage { kRoundSkills, kRoundOrder, kRoundTold, kRoundSurrenderCheck, kRoundSurrenderAnswer, kRoundEnd };

// One round of the siege. In the battle scene every stage that tells the player something ends the
// logic step, so its line stands for its wait (and the scene's presentation plays) before the next
// one replaces it.
void SiegeRound() {
  BattleState& b = B();
  BattleSide& att = b.sides[b.attackerSide];
  BattleStages::Siege& st = Stage();
  const bool paced = BattleShownInScene();
  if (st.roundStage == kRoundSkills) {
    SideSoldierTotal(0);
    SideSoldierTotal(1);
    if (BattleShownInScene()) BattleScreen().ShowSkillLists(false);
    SkillPhase();
    if (BattleShownInScene()) BattleScreen().ShowSkillLists(true);
    st.roundStage = kRoundOrder;
    if (paced) return;
  }
  if (st.roundStage == kRoundOrder) {
    SideSoldierTotal(0);
    SideSoldierTotal(1);
    int order = BattleScreenPort::kOrderByAi;
    if (b.mode == 2 && !g_BattleConfig.turnLimit && b.attackerSide == 0 && att.clan == PlayerDaimyoId &&
        BattleScreen().FightsByHand()) {
      order = BattleScreen().PlayerSiegeOrder();
      if (order == -1 || order == 1) return;
    }
    if (order == BattleScreenPort::kOrderByAi) order = BattleSiegeAiOrder();
    b.siegeOrder = static_cast<uint8_t>(order);
    if (order != kOrderStorm && order != kOrderBesiege) {
      att.status = 1;
      st.roundStage = kRoundEnd;
    } else {
      st.strengthBefore = b.siroLevel;
      SiegeAction(order);
      st.roundStage = kRoundTold;
      if (paced) return;
    }
  }
  if (st.roundStage == kRoundTold) {
    // What the round's attack did to the castle, as the siege panel's figure goes.
    if (paced && att.status != 1) {
      char text[64];
      std::snprintf(text, sizeof text, "城の守り %d→%d", st.strengthBefore, static_cast<int>(b.siroLevel));
      BattleMessage(text);
      BattleWait();
    }
    st.roundStage = b.siegeOrder == kOrderBesiege ? kRoundSurrenderCheck : kRoundEnd;
    if (paced && att.status != 1) return;
  }
  if (st.roundStage == kRoundSurrenderCheck) {
    st.roundStage = kRoundEnd;
    if (SiegeSurrenderWarning()) {
      st.roundStage = kRoundSurrenderAnswer;
      if (paced) return;
    }
  }
  if (st.roundStage == kRoundSurrenderAnswer) {
    SiegeSurrenderAnswer();
    st.roundStage = kRoundEnd;
  }
  st.roundStage = kRoundSkills;
  ++b.round;
  if (b.round > b.roundLimit && b.siroLevel != 0 && att.status == 0) att.status = 1;
}

}  // namespace

bool BattleSiegeStep() {
  BattleState& b = B();
  BattleSide& att = b.sides[b.attackerSide];
  BattleSide& def = b.sides[b.defenderSide];
  BattleStages::Siege& st = Stage();
  if (st.phase == 2) return true;
  b.fieldBattle = 0;
  // The rounds end when a side is out, the castle has no strength left, or after the third; a round
  // begun is carried to its end.
  if (st.phase == 0 &&
      (st.roundStage != 0 || (att.status == 0 && def.status == 0 && b.siroLevel > 0 && b.round <= b.roundLimit))) {
    SiegeRound();
    return false;
  }
  st.phase = 1;
  if (!FinishBattleSiege()) return false;
  st.phase = 2;
  return true;
}

bool FinishBattleSiege() {
  BattleState& b = B();
  BattleSide& att = b.sides[b.attackerSide];
  BattleSide& def = b.sides[b.defenderSide];
  BattleStages::Siege& st = Stage();
  const bool paced = BattleShownInScene();
  const bool falls = b.siroLevel == 0 || g_BattleConfig.debugAutoWin || def.cutOff;
  char text[128];
  if (st.finishStage == 0) {
    st.finishStage = 1;
    // The castle's level after the battle (it keeps half of what the siege took), told before the
    // outcome while the siege panel still shows the castle.
    const SiroRecord* siro = SiroPtr(b.targetSiro);
    const int level = siro ? siro->level : 0;
    const int after = CastleLevelAfterSiege(level, b.siroLevel);
    if (paced && siro && after != level) {
      std::snprintf(text, sizeof text, "城の規模 %d→%d", level, after);
      BattleMessage(text);
      BattleWait();
      return false;
    }
  }
  if (st.finishStage == 1) {
    st.finishStage = 3;
    if (falls)
      for (BattleUnit& u : def.units)
        if (u.general != kNoUnitGeneral) {
          u.soldiers = 1;
          u.guns = 0;
        }
    // The figures the battle left are the generals' from its outcome on: the map's header and list
    // show them with the lines that tell it, not the figures from before the battle.
    WriteBackBattleFigures();
    if (falls) {
      b.defendersLeft = 6;
      // The castle is the winner's as its fall is told (on the map: his colour, the koku it
      // brings); it stood in the loser's hands until the line after.
      b.outcome = 1;
      HandCastleToWinner();
      // Also in the battle scene: the player learns that his castle fell before the scene goes.
      BattleResultMessage("落城しました");
      BattleWait();
    } else if (att.status == 0) {
      // The defenders surrendered.
    } else {
      b.outcome = 0;
      BattleResultMessage(att.clan != PlayerDaimyoId ? "城を守りました" : "城は落ちませんでした");
      BattleWait();
      st.finishStage = 2;
      if (paced) return false;
    }
  }
  if (st.finishStage == 2) {
    SideSoldierTotal(b.attackerSide);
    std::snprintf(text, sizeof text, att.soldiers == 0 ? "%sは全滅しました" : "%sは、退却しました",
                  BattleForceName(att.clan));
    BattleResultMessage(text);
    BattleWait();
  }
  st.finishStage = 0;
  // A fallen or surrendered castle's gate swings open.
  if (b.mode == 2 && b.outcome == 1) BattleScreen().OpenSiegeGate();
  if (b.preSiegeDefenderStatus == 2) def.status = 2;
  return true;
}
