// Results of a battle written back into the world: castle strength, soldiers, the attackers'
// return, the fates of a fallen castle's defenders and the new garrison; the castle's treasure.
#include <algorithm>
#include <cstdio>

#include "battle/battle_rules.h"
#include "battle/battle_screen_port.h"
#include "world/placement.h"
#include "world/world_ports.h"
#include "world/slg_util.h"
#include "world/world_queries.h"
#include "world/world_tables.h"

namespace {

BattleState& B() { return g_Battle; }
BattleStages::Results& Stage() { return g_Battle.stages.results; }

bool Status0Or1Or4(uint16_t g) {
  uint8_t k = BusyoTable[g].kizuna;
  return k == 0 || k == 1 || k == 4;
}

bool RoomIn(uint32_t siro) { return IsSiroInUse(siro) && SiroTable[siro].list1[kSiroListLen - 1].slot == kNoSlot; }

// A neighbouring castle of the general's clan that he may withdraw to, or 0xFFFF.
uint16_t WithdrawCastle(uint16_t target, uint8_t force, uint8_t slot, bool countryRule) {
  const SiroRecord* s = SiroPtr(target);
  if (!s) return kNoSiro;
  for (uint16_t nb : s->neighbours) {
    if (!IsSiroInUse(nb) || nb == target || IsSiroPassBlocked(target, nb) || !RoomIn(nb)) continue;
    const SiroRecord& n = SiroTable[nb];
    if (n.owner != force) continue;
    if (force == kNoDaimyo && countryRule) {
      const KuniRecord* k = KuniPtr(n.kuni);
      bool holds = false;
      for (const SiroBusyoRef& r : n.list1) holds |= r.force == kNoDaimyo && r.slot == slot;
      if (!(k && k->dokuMode != 0) && !holds && n.kuni != s->kuni) continue;
    }
    return nb;
  }
  return kNoSiro;
}

void Say(const char* fmt, uint16_t g) {
  char text[128];
  std::snprintf(text, sizeof text, fmt, GetBusyoName(g));
  BattleMessage(text);
  BattleWait();
  Stage().told = true;
}

// A told fate stands for its wait before the next one is told: the results yield after it,
// unless nobody watches the battle. In a battle of the player's clan it stands until he confirms
// it: the wait alone is too short to read, and each general he loses is told.
bool YieldAfterTelling() {
  const bool yield = Stage().told && g_Battle.mode != 0;
  Stage().told = false;
  // What the line tells has been applied by now: the map shows it with the line, not at the end.
  if (yield) SlgScene().ShowToldChange();
  if (yield && PlayersClanInBattle()) {
    Stage().confirm = true;
    // The confirm holds the line: only the short pause comes first, not its read wait as well.
    BattlePauseBeforeConfirm();
  }
  return yield;
}

// True while a told fate waits for the player's confirm (the map's click marker shows).
bool AwaitingConfirm() {
  if (!Stage().confirm) return false;
  SlgScene().ShowClickWait(true);
  if (!BattleScreen().ConfirmPressed()) return true;
  SlgScene().ShowClickWait(false);
  NoteMapLineConfirmed();
  Stage().confirm = false;
  return false;
}

// A clan head lost to his clan: the clan passes to its acting head and records its conqueror
// (255 none), so the clan never names a head it no longer has.
void HeadLost(uint16_t g, int conqueror) {
  uint8_t clan = GetBusyoDaimyo(g);
  if (clan < kDaimyoInPlay) HandClanToActingHead(clan, g, static_cast<uint8_t>(conqueror));
}

// Flight of a defender from the fallen castle; true when he got away.
bool BusyoFlight(BattleUnit& u) {
  BattleState& b = B();
  uint16_t g = u.general;
  if (BusyoTable[g].contactDaimyo == b.attackerClan) return false;
  uint16_t to = WithdrawCastle(b.targetSiro, u.clan, u.slot, true);
  if (to == kNoSiro) to = WithdrawCastle(b.targetSiro, u.clan, u.slot, false);
  if (to == kNoSiro) return false;
  if (MoveSiroBusyo(b.targetSiro, to, u.clan, u.slot, 0) != 0) return false;
  Say("%sは城から逃げ出した", g);
  BusyoTable[g].siro = to;
  BusyoTable[g].soldiers = 1;
  BusyoTable[g].guns = 0;
  u.general = kNoUnitGeneral;
  u.firstGeneral = kNoUnitGeneral;
  return true;
}

void SendHome(uint16_t target, const SiroBusyoRef r) {
  uint16_t g = GetForceSlotBusyo(r.force, r.slot);
  if (g >= kBusyoCount) return;
  uint16_t home = BusyoTable[g].siro;
  // A full home castle: another castle of the clan with room. A general with nowhere to go
  // leaves his clan rather than stay behind in the enemy's castle.
  if (!RoomIn(home) || home == target) home = r.force < kDaimyoInPlay ? FindDaimyoFreeSiro(r.force, false) : kNoSiro;
  if (home == kNoSiro || !RoomIn(home) || MoveSiroBusyo(target, home, r.force, r.slot, 2) != 0) {
    HeadLost(g, kNoDaimyo);
    RemoveBusyoFromDaimyo(r.force, r.slot, target);
    return;
  }
  BusyoTable[g].siro = home;
  BusyoTable[g].marchFlag = 0;
  BusyoTable[g].siro2 = kNoSiro;
}

// The player's generals and what they led before the battle's figures go back to them.
void NotePlayersForcesBefore() {
  BattleStages::Results& st = Stage();
  if (st.playersNoted) return;
  st.playersNoted = true;
  st.playersBefore.reset();
  st.soldiersBefore = st.gunsBefore = 0;
  for (int g = 0; g < kBusyoCount; ++g)
    if (GetBusyoDaimyo(static_cast<uint32_t>(g)) == PlayerDaimyoId) {
      st.playersBefore.set(static_cast<size_t>(g));
      st.soldiersBefore += BusyoTable[g].soldiers;
      st.gunsBefore += BusyoTable[g].guns;
    }
}

}  // namespace

void WriteBackBattleFigures() {
  NotePlayersForcesBefore();
  for (const BattleSide& side : B().sides)
    for (const BattleUnit& u : side.units) {
      const uint16_t g = u.firstGeneral;
      if (g >= kBusyoCount || u.copyMark) continue;
      BusyoTable[g].soldiers = u.soldiers;
      BusyoTable[g].guns = u.guns;
    }
}

// What the battle cost the player's side: the soldiers and guns his generals led before it less
// what those still his lead once every fate is settled (a general lost takes his men with him, a
// fled one keeps one), so the line says exactly what the map's figures lost. Empty when the
// battle was not his or cost nothing.
std::string PlayersLossLine() {
  const BattleState& b = B();
  const BattleStages::Results& st = Stage();
  if (b.mode == 0 || !PlayersClanInBattle()) return {};
  int soldiers = st.soldiersBefore, guns = st.gunsBefore;
  for (int g = 0; g < kBusyoCount; ++g)
    if (st.playersBefore.test(static_cast<size_t>(g)) && GetBusyoDaimyo(static_cast<uint32_t>(g)) == PlayerDaimyoId) {
      soldiers -= BusyoTable[g].soldiers;
      guns -= BusyoTable[g].guns;
    }
  if (soldiers <= 0 && guns <= 0) return {};
  const char* name = BattleForceName(PlayerDaimyoId);
  char text[128];
  std::snprintf(text, sizeof text, "%sの損害　兵%d　鉄砲%d", name, std::max(soldiers, 0) * 100,
                std::max(guns, 0) * 100);
  return text;
}

int BusyoGainExperience2(uint32_t busyo) {
  if (busyo >= kBusyoCount) return 0;
  int gain = RollBusyoGrowth(2, busyo, BusyoTable[busyo].experience);
  BusyoTable[busyo].progress = static_cast<uint16_t>(BusyoTable[busyo].progress + gain);
  return gain;
}

int BusyoGainExperience3(uint32_t busyo) {
  if (busyo >= kBusyoCount) return 0;
  int gain = RollBusyoGrowth(3, busyo, BusyoTable[busyo].experience);
  BusyoTable[busyo].progress = static_cast<uint16_t>(BusyoTable[busyo].progress + gain);
  return gain;
}

int BusyoGainExperience4(uint32_t busyo, int, int count) {
  if (busyo >= kBusyoCount) return 0;
  int gain = RollBusyoGrowth(4, busyo, count);
  BusyoTable[busyo].progress = static_cast<uint16_t>(BusyoTable[busyo].progress + gain);
  return gain;
}

namespace {

// Steps 1 to 4: false when the castle held (the escapes and fates are skipped).
bool ResultsWriteBack() {
  BattleState& b = B();
  BattleSide& att = b.sides[b.attackerSide];
  uint16_t target = b.targetSiro;
  SiroRecord* siro = SiroPtr(target);
  WriteBackBattleFigures();
  BattleScreen().LeaveBattleScene(b.mode);
  // The fates that follow are told on the map: the battle scene has gone.
  BattleSceneLeft();
  // The castle keeps half of the strength it lost.
  siro->level = static_cast<uint8_t>(CastleLevelAfterSiege(siro->level, b.siroLevel));
  int attackersLeft = 0;
  for (int side = 0; side < 2; ++side)
    for (BattleUnit& u : b.sides[side].units) {
      uint16_t g = u.firstGeneral;
      if (g >= kBusyoCount || u.copyMark) continue;
      BusyoRecord& r = BusyoTable[g];
      if (u.lost == 1) {
        HeadLost(g, kNoDaimyo);
        RemoveBusyoFromDaimyo(u.clan, u.slot, r.siro);
        u.general = kNoUnitGeneral;
        u.firstGeneral = kNoUnitGeneral;
        continue;
      }
      if (side != b.attackerSide) {
        r.marchFlag = 0;
        r.siro2 = kNoSiro;
      }
      if (side == b.attackerSide && u.general != kNoUnitGeneral) ++attackersLeft;
    }
  if (att.status != 0 && attackersLeft > 0) {
    SiroBusyoRef list[kSiroListLen];
    std::copy(siro->list2, siro->list2 + kSiroListLen, list);
    for (const SiroBusyoRef& r : list)
      if (r.slot != kNoSlot) SendHome(target, r);
  }
  // The castle changed hands exactly when the battle's outcome says so.
  return b.outcome == 1;
}

}  // namespace

void HandCastleToWinner() {
  BattleState& b = B();
  SiroRecord* siro = SiroPtr(b.targetSiro);
  siro->owner = static_cast<uint8_t>(b.attackerClan);
  siro->lord = static_cast<uint8_t>(b.attackerClan);
  // The player's land (his koku, his share of the province) changes with the castle: recounted at
  // once, the header's 石高 stood at the old figure until some later refresh.
  if (PlayersClanInBattle()) SlgRules().RecalcDaimyoTotals(0);
}

namespace {

// One escape attempt of a fallen castle's defenders: first those of status 0, 1 or 4 (70 in
// 100), then the others (50 in 100); n is pass * 6 + unit.
void TryFlight(int n) {
  BattleState& b = B();
  BattleSide& def = b.sides[b.defenderSide];
  const int pass = n / kBattleUnits;
  BattleUnit& u = def.units[n % kBattleUnits];
  uint16_t g = u.general;
  if (g >= kBusyoCount || u.lost == 2) return;
  bool first = Status0Or1Or4(g);
  if (first != (pass == 0)) return;
  bool head = def.clan < kDaimyoInPlay && DaimyoTable[def.clan].head == g;
  // A clan head and a general with his flight word set always try to get away.
  bool always = head || BusyoTable[g].charFlag != 0;
  if (always || SlgRandom(100) < (pass == 0 ? 70 : 50)) BusyoFlight(u);
}

// A defender who surrendered joins the winner in the castle he gave up and takes a free attacker unit.
void TakeIn(BattleUnit& u, int freeUnit) {
  BattleState& b = B();
  BattleSide& att = b.sides[b.attackerSide];
  const uint16_t target = b.targetSiro;
  const int attClan = b.attackerClan;
  const uint16_t g = u.general;
  bool wasHead = u.clan < kDaimyoInPlay && DaimyoTable[u.clan].head == g;
  int fromClan = u.clan;
  int slot = AddBusyoToDaimyo(g, u.clan, u.slot, target, static_cast<uint32_t>(attClan), target);
  if (slot < 0) return;
  // He stays in the castle he gave up: the taking clan's holding place (the player's fictional
  // castle) is only for when the castle has no room for him.
  if (BusyoTable[g].siro != target) MoveVassalToSiro(g, static_cast<uint32_t>(attClan), target);
  if (wasHead) HandClanToActingHead(fromClan, g, static_cast<uint8_t>(attClan));
  if (freeUnit >= 0) {
    BattleUnit& nu = att.units[freeUnit];
    nu = u;
    nu.clan = static_cast<uint8_t>(attClan);
    nu.slot = static_cast<uint8_t>(slot);
  }
}

// The fate of one remaining defender; false while the player decides on a surrender.
bool SettleFate(BattleUnit& u) {
  BattleState& b = B();
  BattleSide& att = b.sides[b.attackerSide];
  BattleSide& def = b.sides[b.defenderSide];
  uint16_t target = b.targetSiro;
  int attClan = b.attackerClan;
  uint16_t g = u.general;
  uint8_t status = BusyoTable[g].kizuna;
  int freeUnit = -1;
  for (int k = 0; k < kBattleUnits && freeUnit < 0; ++k)
    if (att.units[k].general == kNoUnitGeneral) freeUnit = k;
  // Only the player is asked whether to take a general in; any other winner takes him at once.
  const bool asked = attClan == PlayerDaimyoId && !g_BattleConfig.turnLimit;
  if (!Stage().fateDecided) {
    int fate = u.lost == 2 ? 2 : 0;
    if (attClan != kNoDaimyo && fate != 2) {
      bool pass = true;
      if (g_BattleConfig.surrenderTest) {
        if (status == 0 || status == 2)
          pass = SlgRandom(20) > BusyoTable[g].loyalty;
        else
          pass = SlgRandom(100) < 70 + def.siegeBonus * 15 * 2 / 100;
      }
      if (pass) fate = 2;
    } else if (attClan == kNoDaimyo) {
      fate = 0;
    }
    // Surrender needs room: a free attacker unit and a free vassal slot among the winner's scanned
    // ones (free castle places do not count: a full castle still takes him by his castle field).
    if (fate == 2 && (freeUnit < 0 || attClan >= kDaimyoInPlay || CountDaimyoBusyo(attClan) >= kVassalScan)) fate = 0;
    if (fate == 2 && attClan == PlayerDaimyoId && (status == 3 || status == 4) && ScenarioNumber == 3 &&
        g_BattleConfig.eventBlock == 0)
      fate = 3;
    u.lost = static_cast<uint8_t>(fate);
    Stage().fateDecided = true;
    if (fate == 2) {
      // A winner who is not asked has taken him in when the line is told: the map shows him on
      // the winner's side with it (he stood with his old clan until the next line).
      if (!asked) TakeIn(u, freeUnit);
      Say("%sは、降伏しました", g);
      if (!asked) {
        u.general = kNoUnitGeneral;
        return true;
      }
    }
    // The surrender is told before the player decides on him.
    if (YieldAfterTelling()) return false;
  }
  if (u.lost == 2) {
    int answer = BattleScreen().AcceptSurrender(g);
    if (answer == -1) return false;
    if (answer != BattleScreenPort::kTakeIn) {
      Say("%sは、切腹した", g);
      HeadLost(g, attClan);
      RemoveBusyoFromDaimyo(u.clan, u.slot, target);
    } else {
      TakeIn(u, freeUnit);
      // Taken in without a further line: the map shows him on the winner's side at once.
      if (b.mode != 0) SlgScene().ShowToldChange();
    }
  } else if (u.lost == 3) {
    Say("%sは、捕虜となりました", g);
    HeadLost(g, attClan);
    SetBusyoFlag(g, true, false);
  } else {
    Say(status == 2 ? "%sが殲滅されました" : "%sは、切腹した", g);
    HeadLost(g, attClan);
    RemoveBusyoFromDaimyo(u.clan, u.slot, target);
  }
  u.general = kNoUnitGeneral;
  return true;
}

bool InCastle(const SiroRecord& siro, uint8_t force, uint8_t slot) {
  for (const SiroBusyoRef& r : siro.list1)
    if (r.force == force && r.slot == slot) return true;
  return false;
}

// To a castle of his clan (countryRule: within the province first), or lost; either is told, so
// nobody leaves the castle without a word.
void LeaveOrBeLost(uint16_t target, uint8_t force, uint8_t slot, uint16_t g, int attClan, bool countryRule) {
  const uint16_t to = WithdrawCastle(target, force, slot, countryRule);
  if (to != kNoSiro && MoveSiroBusyo(target, to, force, slot, 0) == 0) {
    BusyoTable[g].siro = to;
    // Told with where he went: the map showed him gone from the castle with no word, and the
    // player found him in another castle the next season.
    char text[128];
    std::snprintf(text, sizeof text, "%sは、%s城へ退却しました", GetBusyoName(g), GetSiroName(to, false));
    BattleMessage(text);
    BattleWait();
    Stage().told = true;
    return;
  }
  Say(BusyoTable[g].kizuna == 2 ? "%sが殲滅されました" : "%sは逃走に失敗しました", g);
  HeadLost(g, attClan);
  RemoveBusyoFromDaimyo(force, slot, target);
}

// A fallen castle's defender who had left it (n 0..5) withdraws to a neighbour of his clan, or
// is lost; then whoever of the garrison the battle did not place (n 6..11, from the list as it
// stood when the first of these ran) leaves the castle, or is lost.
void Withdraw(int n) {
  BattleState& b = B();
  BattleSide& def = b.sides[b.defenderSide];
  uint16_t target = b.targetSiro;
  SiroRecord* siro = SiroPtr(target);
  int attClan = b.attackerClan;
  if (n == 0) std::fill(Stage().leaving, Stage().leaving + kSiroListLen, SiroBusyoRef{kNoDaimyo, kNoSlot});
  if (n < kBattleUnits) {
    if (b.preSiegeDefenderStatus != 2) return;
    BattleUnit& u = def.units[n];
    uint16_t g = u.firstGeneral;
    if (g >= kBusyoCount || u.lost == 2 || FindForceSlot(u.clan, g) == 0xFFFF) return;
    if (InCastle(*siro, u.clan, u.slot)) LeaveOrBeLost(target, u.clan, u.slot, g, attClan, true);
    return;
  }
  if (n == kBattleUnits) std::copy(siro->list1, siro->list1 + kSiroListLen, Stage().leaving);
  const SiroBusyoRef r = Stage().leaving[n - kBattleUnits];
  uint16_t g = GetForceSlotBusyo(r.force, r.slot);
  if (r.slot == kNoSlot || r.force == attClan || g >= kBusyoCount) return;
  // Still in the castle: a general the fates above have moved or removed is not here any more.
  if (InCastle(*siro, r.force, r.slot)) LeaveOrBeLost(target, r.force, r.slot, g, attClan, false);
}

// The new garrison and the end of every march.
void ResultsFinish(bool lost) {
  BattleState& b = B();
  BattleSide& att = b.sides[b.attackerSide];
  uint16_t target = b.targetSiro;
  SiroRecord* siro = SiroPtr(target);
  if (lost) {
    // The attackers take the castle.
    SiroBusyoRef list[kSiroListLen];
    std::copy(siro->list2, siro->list2 + kSiroListLen, list);
    for (const SiroBusyoRef& r : list) {
      uint16_t g = GetForceSlotBusyo(r.force, r.slot);
      if (r.slot == kNoSlot || !RoomIn(target) || MoveSiroBusyo(target, target, r.force, r.slot, 2) != 0) continue;
      if (g < kBusyoCount) {
        BusyoTable[g].siro = static_cast<uint16_t>(target);
        BusyoTable[g].marchFlag = 0;
        BusyoTable[g].siro2 = kNoSiro;
      }
    }
    HandCastleToWinner();
  }
  // Nobody stays in the castle's second list: a marcher the battle did not place goes home.
  {
    SiroBusyoRef list[kSiroListLen];
    std::copy(siro->list2, siro->list2 + kSiroListLen, list);
    for (const SiroBusyoRef& r : list)
      if (r.slot != kNoSlot) SendHome(target, r);
  }
  // Every attacker's march has ended, wherever he stands now.
  for (BattleUnit& u : att.units) {
    uint16_t g = u.firstGeneral;
    if (g >= kBusyoCount) continue;
    BusyoTable[g].marchFlag = 0;
    BusyoTable[g].siro2 = kNoSiro;
    if (lost && FindForceSlot(u.clan, g) != 0xFFFF) {
      for (const SiroBusyoRef& r : siro->list1)
        if (r.force == u.clan && r.slot == u.slot) BusyoTable[g].siro = target;
    }
  }
}

}  // namespace

// The results run in stages; every told fate yields for its wait (a watched battle), so each
// general's fate stands on the screen before the next one is told.
bool BattleResultsStep() {
  BattleState& b = B();
  if (!SiroPtr(b.targetSiro)) return true;
  if (AwaitingConfirm()) return false;
  enum { kWriteBack, kFallTold, kFlights, kFates, kWithdrawals, kFinish };
  if (Stage().stage == kWriteBack) {
    Stage().fateUnit = 0;
    Stage().fateDecided = false;
    Stage().told = false;
    Stage().confirm = false;
    Stage().stage = ResultsWriteBack() ? kFallTold : kFinish;
    // A watched battle tells the fates from the next frame, on the map.
    if (Stage().stage == kFallTold && b.mode == 2) return false;
  }
  if (Stage().stage == kFallTold) {
    Stage().stage = kFlights;
    // The castle is the winner's from its fall: the map tells the fall and every fate after it
    // with the castle in his colour (the new garrison moves in once the fates are settled).
    HandCastleToWinner();
    // The player learns that the castle fell before he learns what became of its defenders; the
    // map tells it again, with what it cost him, once the fates are settled.
    // When the map shows that line already (a battle run on the map) and the player has read it, it
    // is not held for a second click; the map only shows the castle in its new colour.
    if (PlayersClanInBattle() && b.mode != 0 && !BattleResultText().empty()) {
      if (MapLineRead(BattleResultText())) {
        SlgScene().ShowToldChange();
      } else {
        BattleMessage(BattleResultText().c_str());
        BattleWait();
        Stage().told = true;
        if (YieldAfterTelling()) return false;
      }
    }
  }
  if (Stage().stage == kFlights) {
    while (Stage().fateUnit < 2 * kBattleUnits) {
      TryFlight(Stage().fateUnit++);
      if (YieldAfterTelling()) return false;
    }
    Stage().fateUnit = 0;
    Stage().stage = kFates;
  }
  if (Stage().stage == kFates) {
    BattleSide& def = b.sides[b.defenderSide];
    while (Stage().fateUnit < kBattleUnits) {
      BattleUnit& u = def.units[Stage().fateUnit];
      if (u.general < kBusyoCount && !SettleFate(u)) return false;
      ++Stage().fateUnit;
      Stage().fateDecided = false;
      if (YieldAfterTelling()) return false;
    }
    Stage().fateUnit = 0;
    Stage().stage = kWithdrawals;
  }
  if (Stage().stage == kWithdrawals) {
    while (Stage().fateUnit < 2 * kBattleUnits) {
      Withdraw(Stage().fateUnit++);
      if (YieldAfterTelling()) return false;
    }
    Stage().fateUnit = 0;
  }
  ResultsFinish(b.outcome == 1);
  Stage().stage = kWriteBack;
  Stage().playersNoted = false;
  return true;
}

void BattleResults() {
  while (!BattleResultsStep()) {}
}

int BattleAftermathFind() {
  BattleState& b = B();
  SiroRecord* siro = SiroPtr(b.targetSiro);
  if (!siro || b.outcome != 1 || b.attackerClan != PlayerDaimyoId) return 0;
  if (siro->treasureChance == 0) return 0;
  bool found = CrtRand() % 100 < siro->treasureChance || b.sides[b.defenderSide].cutOff;
  if (!found) return 0;
  uint16_t item = siro->treasure[CrtRand() % 10];
  // Only a real item goes to the stock; the castle's chance is used up either way.
  if (item >= 1 && item <= kItemCount) AddItemStock(item, 1);
  siro->treasureChance = 0;
  return item >= 1 && item <= kItemCount ? item : 0;
}
