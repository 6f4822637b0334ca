// Battle set-up (involvement, rosters, commanders, weather) and the step routine that runs a
// battle from the announcement to the refreshed map.
#include "battle/battle_run.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include "battle/battle_rules.h"
#include "battle/battle_screen_port.h"
#include "core/frame_wait.h"
#include "core/step_machine.h"
#include "world/player_questions.h"
#include "world/slg_dialog_contract.h"
#include "world/slg_util.h"
#include "world/world_queries.h"
#include "world/world_tables.h"

BattleLossCounters g_BattleLosses;

namespace {

BattleState& B() { return g_Battle; }
BattleConfigSource g_configSource = nullptr;
BattleScreenPort g_nullScreen;
BattleScreenPort* g_screen = &g_nullScreen;
BattleServices g_installed;
bool g_inScene = false;
bool g_deployed = false;
// How the battle ended, its last two result lines, told again on the map afterwards.
std::string g_resultText;
// The line the battle last told on the strategy map, while it still stands there: whether a wait
// of its own followed it, and whether the player confirmed it.
std::string g_mapLine;
bool g_mapLineWaited = false;
bool g_mapLineConfirmed = false;
// The battle's end on the map waits for the player's confirm (not when he has read that line).
bool g_aftermathHold = true;
// A line held until the action the scene plays has shown (told with its wait then).
std::string g_afterAction;

void TellOnMap(const std::string& text) {
  SlgScene().ShowMessage(text.c_str(), 7, false);
  g_mapLine = text;
  g_mapLineWaited = false;
  g_mapLineConfirmed = false;
}

constexpr const char* kSlgMusic = "Data\\bgm\\M02.voi";

// Frames of the announcement wait (its half); a told line of the battle stands half of it as a
// frame wait.
int AnnounceWaitParam() { return GameSpeedParams[4]; }
// Frames of the pause before a watched battle's announcement takes the player's confirm.
int AnnouncePauseParam() { return GameSpeedParams[0]; }

}  // namespace

BattleScreenPort& BattleScreen() { return *g_screen; }

const BattleServices& BattleServices::Installed() { return g_installed; }

void BattleServices::Install(const BattleServices& services) {
  g_installed = services;
  g_screen = services.screen ? services.screen : &g_nullScreen;
  g_configSource = services.config;
}

void ReadWorldBattleConfig(BattleConfig& c) {
  c.turnLimit = NoKakuuSiroFlag;
  c.eventBlock = StoryEventBlockFlag;
}

BattlePort& BattleRulesPort() {
  static RulesBattlePort port;
  return port;
}
bool IsBattleSaveAllowed() { return !g_deployed; }

void BattleMessage(const char* text) {
  int mode = B().mode;
  if (mode == 2 && g_inScene)
    BattleScreen().ShowMessage(text);
  else if (mode == 1 || mode == 2)
    TellOnMap(text ? text : "");
}

bool MapLineRead(const std::string& text) {
  if (g_mapLine.empty() || text.size() < g_mapLine.size()) return false;
  const size_t at = text.size() - g_mapLine.size();
  const bool shows = text.compare(at, std::string::npos, g_mapLine) == 0 && (at == 0 || text[at - 1] == '\n');
  return shows && (g_mapLineConfirmed || (g_mapLineWaited && FrameWaitClicked()));
}

void NoteMapLineConfirmed() { g_mapLineConfirmed = true; }

void BattlePauseBeforeConfirm() {
  if (B().mode != 0) SetFrameWait(AnnouncePauseParam());
}

void BattleSceneLeft() { g_inScene = false; }

bool PlayersClanInBattle() {
  const BattleState& b = B();
  return b.attackerClan == PlayerDaimyoId || b.defenderClan == PlayerDaimyoId;
}

bool PlayerCommandsSide(int side) {
  const BattleState& b = B();
  return side >= 0 && side < kBattleSides && !g_BattleConfig.turnLimit && b.mode == 2 &&
         b.sides[side].clan == PlayerDaimyoId && BattleScreen().FightsByHand();
}

const char* BattleForceName(int clan) {
  const char* name = ForceName(static_cast<uint32_t>(clan));
  while (*name == ' ') ++name;  // the name is padded for the fixed-width lines
  return name;
}

namespace {
void KeepResultLine(const char* text) {
  if (!text || !*text) return;
  const size_t lf = g_resultText.find('\n');
  if (lf != std::string::npos) g_resultText.erase(0, lf + 1);
  if (!g_resultText.empty()) g_resultText += '\n';
  g_resultText += text;
}
}  // namespace

void BattleResultMessage(const char* text) {
  BattleMessage(text);
  KeepResultLine(text);
}

const std::string& BattleResultText() { return g_resultText; }

void BattleWait() {
  if (B().mode == 0) return;
  // Half the message time as a frame wait: 112 periods, two seconds at the normal speed, as long as
  // the map holds a refusal or a help text to be read.
  SetFrameWait(AnnounceWaitParam() / 2, WaitFor::kReading);
  g_mapLineWaited = true;
}

void BattleMessageAfterAction(const char* text) {
  if (B().mode == 2 && g_inScene && BattleScreen().IsActionPlaying()) {
    g_afterAction = text ? text : "";
    return;
  }
  BattleMessage(text);
  BattleWait();
}

// ---- Set-up ----

int DecideBattleMode(int siro) {
  const SiroRecord* s = SiroPtr(siro);
  if (!s) return 0;
  int mode = 0;
  const KuniRecord* k = KuniPtr(s->kuni);
  if (k && k->firstSiro != kNoSiro)
    for (int id = k->firstSiro; id <= k->lastSiro && id < kSiroSlots; ++id)
      if (IsSiroInUse(id) && SiroTable[id].owner == PlayerDaimyoId) mode = 1;
  if (!g_BattleConfig.turnLimit) {
    if (s->owner == PlayerDaimyoId || s->list2[0].force == PlayerDaimyoId) mode = 2;
  } else {
    mode = 0;
  }
  if (g_BattleConfig.startOption == 1 && mode == 2) mode = 1;
  return mode;
}

void ClearBattleGroups() {
  BattleState& b = B();
  for (int i = 0; i < 6; ++i) b.groupA[i] = b.groupB[i] = kNoUnitGeneral;
  b.enemyClan = 255;
}

void BuildBattleGroups() {
  BattleState& b = B();
  ClearBattleGroups();
  const SiroRecord* s = SiroPtr(b.targetSiro);
  if (!s) return;
  bool playerAttacks = s->list2[0].force == PlayerDaimyoId;
  const SiroBusyoRef* a = playerAttacks ? s->list2 : s->list1;
  const SiroBusyoRef* o = playerAttacks ? s->list1 : s->list2;
  for (int i = 0; i < kSiroListLen; ++i) {
    b.groupA[i] = GetForceSlotBusyo(a[i].force, a[i].slot);
    b.groupB[i] = GetForceSlotBusyo(o[i].force, o[i].slot);
  }
  b.enemyClan = playerAttacks ? s->owner : s->list2[0].force;
}

void BattleBuildRosters() {
  BattleState& b = B();
  const SiroRecord* s = SiroPtr(b.targetSiro);
  if (!s) return;
  SetUpBattleField(b, *s);
  b.outcome = 0;
  // A battle's result lines are its own: the last battle's would be told again at its end.
  g_resultText.clear();
  g_mapLine.clear();
  g_aftermathHold = true;
  // The last battle's siege order would read as a siege under way before this one is fought.
  b.siegeOrder = 0;
  b.siegeUnderWay = 0;
  // So would its rounds, as the rounds left of this one before its rounds begin.
  b.round = 0;
  b.roundLimit = 0;
  b.defenderSide = s->owner != PlayerDaimyoId ? 1 : 0;
  b.attackerSide = b.defenderSide ? 0 : 1;
  ClearBattleSide(b.sides[0]);
  b.sides[1] = b.sides[0];
  b.sides[b.attackerSide].isDefender = 0;
  b.sides[b.defenderSide].isDefender = 1;
  b.attackerClan = s->list2[0].force;
  b.defenderClan = s->owner;
  b.sides[b.attackerSide].clan = b.attackerClan;
  b.sides[b.defenderSide].clan = b.defenderClan;
  const SiroBusyoRef* lists[2];
  lists[b.defenderSide] = s->list1;
  lists[b.attackerSide] = s->list2;
  // Commanders: clan heads first, then generals of status other than 0, pictures below 200, and
  // the highest stat 1; ties keep list order.
  for (int side = 0; side < 2; ++side) {
    double bestKey = 0;
    int best = -1;
    for (int i = 0; i < kSiroListLen; ++i) {
      uint16_t g = GetForceSlotBusyo(lists[side][i].force, lists[side][i].slot);
      if (g >= kBusyoCount) continue;
      uint8_t clan = lists[side][i].force;
      double key = 0;
      if (clan >= kDaimyoInPlay || DaimyoTable[clan].head != g) key += 100000;
      if (BusyoTable[g].kizuna == 0) key += 10000;
      if (BusyoTable[g].picture >= 200) key += 1000;
      key += 100 - static_cast<float>(GetBusyoStat1(g)) / 5.0f;
      if (best < 0 || key < bestKey) best = i, bestKey = key;
    }
    if (best >= 0) {
      b.sides[side].units[best].commander = 1;
      uint16_t g = GetForceSlotBusyo(lists[side][best].force, lists[side][best].slot);
      b.sides[side].commanderStat = static_cast<uint8_t>(GetBusyoStat1(g));
    }
  }
  for (int i = 0; i < kSiroListLen; ++i) {
    for (int side : {static_cast<int>(b.defenderSide), static_cast<int>(b.attackerSide)}) {
      const SiroBusyoRef& r = lists[side][i];
      uint16_t g = GetForceSlotBusyo(r.force, r.slot);
      if (g >= kBusyoCount) continue;
      BusyoRecord& rec = BusyoTable[g];
      rec.progress =
          static_cast<uint16_t>(rec.progress + RollBusyoGrowth(side == b.defenderSide ? 1 : 0, g, rec.experience));
      BattleSide& bs = b.sides[side];
      BattleUnit& u = bs.units[i];
      u.general = u.firstGeneral = g;
      u.kind = rec.kind;
      u.soldiers = rec.soldiers;
      u.guns = std::min(rec.guns, rec.soldiers);
      bs.soldiers = static_cast<uint16_t>(bs.soldiers + u.soldiers);
      int m = static_cast<int>(3 * (GetBusyoStat1(g) + bs.commanderStat) / 5.0 + ClanMorale(r.force));
      const SiroBusyoRef& opposing = lists[Opposite(side)][i];
      if (opposing.slot != kNoSlot && rec.contactDaimyo == opposing.force) m = m * 50 / 100;
      m = std::min(m, 255);
      u.morale = u.maxMorale = u.startMorale = static_cast<uint8_t>(m);
      bs.morale = static_cast<uint16_t>(bs.morale + m);
      bs.startMorale = static_cast<uint16_t>(bs.startMorale + m);
      u.clan = r.force;
      u.slot = r.slot;
      for (int k = 0; k < 4; ++k) {
        u.skills[k] = rec.cur.skill[k];
        u.skillCount[k] = 0;
      }
      u.lost = 0;
    }
  }
  std::memset(b.slots, 255, sizeof b.slots);
  for (auto& side : b.views)
    for (BattleUnitView& v : side) v = BattleUnitView{};
  b.order.clear();
  b.currentActor = -1;
  b.orderMode = 0;
}

void DrawBattleWeather() {
  int r = SlgRandom(100);
  B().weather = r < 60 ? 0 : r < 90 ? 1 : 2;
  if (g_BattleConfig.debugWeather >= 0 && g_BattleConfig.debugWeather <= 2)
    B().weather = static_cast<uint8_t>(g_BattleConfig.debugWeather);
}

namespace {

// Deployment of both sides; false while the player is still deploying.
bool BattleDeploy(int& stage) {
  BattleState& b = B();
  BattleSide& def = b.sides[b.defenderSide];
  BattleSide& att = b.sides[b.attackerSide];
  char text[128];
  if (stage == 0) {
    g_deployed = true;
    // A battle that ends before its deployment says why, as a result line: the map tells it again
    // with what the battle cost, held until the player confirms.
    if (g_BattleConfig.debugAutoWin) {
      const bool own = PlayersClanInBattle();
      if (def.clan == PlayerDaimyoId)
        att.status = 1;
      else if (att.clan == PlayerDaimyoId)
        def.status = 1;
      if (own && b.mode != 0) {
        BattleResultMessage("デバッグ設定の自動勝利で合戦を終えました");
        BattleWait();
      }
      return true;
    }
    if (def.units[0].general == kNoUnitGeneral) {
      std::snprintf(text, sizeof text, "%s城には武将がいません", GetSiroName(b.targetSiro, false));
      BattleResultMessage(text);
      def.status = 1;
      BattleWait();
      return true;
    }
    stage = 1;
  }
  for (; stage <= 2; ++stage) {
    int side = stage == 1 ? b.defenderSide : b.attackerSide;
    if (stage == 2 && def.status != 0) break;
    if (PlayerCommandsSide(side) && side == b.attackerSide && att.soldiers < b.laneCount) {
      // Too few soldiers to fill the lanes: no formation can be taken, and with no castle of his
      // beside the target no retreat either, so the deployment would offer nothing. The attack
      // withdraws, as the AI's does, and says why.
      att.status = 2;
      std::snprintf(text, sizeof text, "%sは兵が足りず、退却しました", BattleForceName(att.clan));
      BattleResultMessage(text);
      BattleWait();
    } else if (PlayerCommandsSide(side)) {
      if (!BattleScreen().PlayerDeploy(side)) return false;
    } else {
      AiDeploy(side);
    }
    RefreshBattlePlacement();
  }
  if (def.status != 0 && b.mode != 0) {
    // The clan named as in every other line: the padded name read as an indent before it.
    std::snprintf(text, sizeof text, def.status == 1 ? "%sは、篭城しました" : "%sは、退却しました",
                  BattleForceName(def.clan));
    BattleResultMessage(text);
    BattleWait();
  }
  return true;
}

void Setup(int castle) {
  BattleState& b = B();
  if (g_configSource) g_configSource(g_BattleConfig);
  b.targetSiro = static_cast<uint16_t>(castle);
  const SiroRecord* s = SiroPtr(castle);
  b.siroLevel = s ? s->level : 0;
  b.needsRederive = false;
  b.playerRole = -1;
  g_inScene = false;
  g_deployed = false;
  b.stages = BattleStages{};
  g_resultText.clear();
  g_mapLine.clear();
  ClearBattleGroups();
  b.mode = static_cast<uint8_t>(DecideBattleMode(castle));
  if (!s) return;
  b.kuni = s->kuni;
  ShowKuniEventEffect(s->kuni, 2, 2);
  // Unwatched, the announcement stands for the read wait. Watched, the player's confirm (or the
  // question whether he fights by hand) holds it: only a short pause comes first. A read wait
  // there would be a second wait for the same line, ended by the click meant for the confirm,
  // which then waited for another.
  if (b.mode == 0)
    SetFrameWaitHalf(AnnounceWaitParam(), WaitFor::kReading);
  else
    BattlePauseBeforeConfirm();
  char text[128];
  std::snprintf(text, sizeof text, "%8sが %6s城に 攻め込みました！", ForceName(s->list2[0].force),
                GetSiroName(castle, false));
  SlgScene().ShowMessage(text, 7, false);
}

// Runs the battle start questions; true when done.
bool BattleStartStep() {
  BattleState& b = B();
  if (b.mode == 0) return true;
  const SiroRecord* s = SiroPtr(b.targetSiro);
  switch (SubStepGet()) {
    case 0:
      b.kuni = s->kuni;
      SlgScene().SetSelectedKuni(s->kuni);
      SlgScene().LockMapButtons(true);
      std::memcpy(b.siroCopy, s, sizeof b.siroCopy);
      BuildBattleGroups();
      BattleScreen().ShowCastleMarker(b.targetSiro, 0);
      BattleScreen().PlaySoundEffect(8);
      SubStepSet(g_BattleConfig.startOption == 2 && b.mode == 2 ? 3 : 2);
      return false;
    case 2:
      // The announcement waits for the player's click, and the map's message line says so.
      SlgScene().ShowClickWait(true);
      if (!BattleScreen().ConfirmPressed()) return false;
      SlgScene().ShowClickWait(false);
      SlgScene().ShowMessage("", 7, true);
      SubStepSet(4);
      return false;
    case 3: {
      int answer = BattleScreen().AskFightByHand();
      if (answer == 1) {
        b.mode = 1;
        SlgScene().ShowMessage("自動戦闘を行います", 7, false);
      } else if (answer == 2) {
        SlgScene().ShowMessage("合戦を開始します", 7, false);
      } else {
        return false;
      }
      SubStepSet(4);
      return false;
    }
    case 4:
      BattleScreen().ShowCastleMarker(b.targetSiro, -1);
      if (b.attackerClan == PlayerDaimyoId && (b.mode == 1 || b.mode == 2)) Adv().StartAdvScript(6);
      SubStepSet(5);
      return false;
    default:
      BattleScreen().PlayMusic(kSlgMusic);
      return true;
  }
}

// The field battle from entering the scene to the merged units; true when done.
constexpr int kEnterScene = 10;       // the music has faded: effect 9 and the battle scene
constexpr int kAnnounceWeather = 11;  // effect 9 has ended: the battle's music and the weather
constexpr int kLeaveField = 12;       // the rounds are over: the beaten side leaves the field

bool TacticalStep() {
  BattleState& b = B();
  BattleStages::Tactical& w = b.stages.tactical;
  switch (SubStepGet()) {
    case 0: {
      if (b.mode == 1 || b.mode == 2) SlgScene().LockMapButtons(true);
      w.deployStage = 0;
      if (b.mode == 2) {
        // The map's music fades out before the battle scene opens.
        BattleScreen().FadeOutMusic();
        SubStepSet(kEnterScene);
        return false;
      }
      BattleScreen().EnterBattleScene(b.mode);
      g_inScene = true;
      SubStepSet(1);
      return b.mode == 0 ? TacticalStep() : false;
    }
    case kEnterScene:
      if (BattleScreen().MusicPlaying()) return false;
      BattleScreen().PlaySoundEffect(9);
      BattleScreen().EnterBattleScene(b.mode);
      g_inScene = true;
      SubStepSet(kAnnounceWeather);
      return false;
    case kAnnounceWeather: {
      if (BattleScreen().SoundEffectPlaying()) return false;
      BattleScreen().PlayMusic(b.defenderSide == 1 ? "Data\\bgm\\M03.voi" : "Data\\bgm\\M04.voi");
      BuildBattleGroups();
      static const char* const kWeather[3] = {"天候は、晴です", "雨で鉄砲が使えません", "霧で別動隊が出せません"};
      BattleMessage(kWeather[std::min<int>(b.weather, 2)]);
      BattleWait();
      SubStepSet(1);
      return false;
    }
    case 1:
      if (!BattleDeploy(w.deployStage)) return false;
      w.roundsRan = b.sides[0].status == 0 && b.sides[1].status == 0;
      BeginBattleRounds();
      SubStepSet(2);
      return b.mode == 0 ? TacticalStep() : false;
    case 2:
      if (b.mode == 0) {
        while (!BattleRoundStep()) {}
      } else if (!BattleRoundStep()) {
        return false;
      } else {
        // The rounds' last line (a rout) stands for its wait before the field is left.
        SubStepSet(kLeaveField);
        return false;
      }
      [[fallthrough]];
    case kLeaveField:
      if (w.roundsRan && !FinishBattleRounds()) return false;
      if (b.mode == 2 && b.weather == 1) BattleScreen().StopRain();
      SubStepSet(3);
      return b.mode == 0 ? TacticalStep() : false;
    default:
      MergeSameGeneral();
      return true;
  }
}

bool SiegeStep() {
  if (SubStepGet() == 0) {
    BeginBattleSiege();
    SubStepSet(1);
    // In the battle scene the siege's opening line holds for its wait before the first round.
    if (B().mode == 2) return false;
  }
  if (B().mode == 0) {
    while (!BattleSiegeStep()) {}
    return true;
  }
  return BattleSiegeStep();
}

constexpr int kAftermathConfirm = 4;  // the marker has played: the confirm input

bool AftermathStep() {
  BattleState& b = B();
  switch (SubStepGet()) {
    case 0:
      b.playerRole = -1;
      if ((b.mode == 1 || b.mode == 2) && b.outcome == 1) {
        if (b.attackerClan == PlayerDaimyoId)
          b.playerRole = 0;
        else if (b.defenderClan == PlayerDaimyoId)
          b.playerRole = 1;
      }
      if (b.mode == 0) return true;
      SlgScene().FocusKuni(b.kuni, 1);
      SlgScene().LockMapButtons(true);
      if (b.playerRole >= 0) BattleScreen().ShowCastleMarker(b.targetSiro, 1);
      {
        // A battle of the player's clan ends on the map with how it ended (the scene's last lines
        // went by in a moment), held until the player confirms.
        const bool own = PlayersClanInBattle();
        const std::string losses = PlayersLossLine();
        KeepResultLine(losses.c_str());
        // The line the map shows already, read by the player (he confirmed it, or clicked its wait
        // away): telling it again would hold the same line for a second click. A line that went by
        // without his click is held now.
        const bool tell = own && !g_resultText.empty() && !MapLineRead(g_resultText);
        if (tell) TellOnMap(g_resultText);
        g_aftermathHold = tell;
        SubStepSet(b.playerRole >= 0 || tell ? 1 : 2);
      }
      return false;
    case 1:
      // The marker's animation plays out, then a short wait before the confirm input is taken.
      if (b.playerRole >= 0 && BattleScreen().CastleMarkerAnimating(b.targetSiro)) return false;
      BattleShortWait();
      SubStepSet(kAftermathConfirm);
      return false;
    case kAftermathConfirm:
      if (g_aftermathHold) {
        SlgScene().ShowClickWait(true);
        if (!BattleScreen().ConfirmPressed()) return false;
        SlgScene().ShowClickWait(false);
        NoteMapLineConfirmed();
      }
      BattleScreen().ShowCastleMarker(b.targetSiro, -1);
      SubStepSet(2);
      return false;
    case 2: {
      int item = BattleAftermathFind();
      if (item > 0) {
        SlgScene().ShowMessage("", 7, true);
        if (SlgScene().OpenDialog(slgdlg::kItem, item, 0, 0)) {
          SubStepSet(3);
          return false;
        }
      }
      SlgScene().LockMapButtons(false);
      return true;
    }
    default:
      if (!Questions().ItemAcknowledged()) return false;
      SlgScene().FinishDialog();
      SlgScene().LockMapButtons(false);
      return true;
  }
}

void MapRefresh() {
  BattleState& b = B();
  ResetKuniColors();
  if (b.kuni == CurrentKuniId) {
    SlgRules().RecalcDaimyoTotals(0);
    SlgScene().SetSelectedKuni(b.kuni);
  }
  SlgScene().ShowMessage("", 7, true);
  g_mapLine.clear();
  RefreshSlgMainMap(1, -1, 0);
  ShowKuniEventEffect(b.kuni, 7, 7);
}

// A finished child routine of a battle the player does not watch does not wait out its wait.
void FastFinish() {
  if (GameSpeedFastFlag && B().mode != 2) SetStepWaitPending(false);
}

}  // namespace

int BattleRun(int castle) {
  BattleState& b = B();
  if (StepCheckDone()) return 0;
  if (StepBegin()) {
    g_afterAction.clear();
    BattleScreen().BeginBattle();
    Setup(castle);
    return kStepRunning;
  }
  if (b.needsRederive) {
    // The war phase's own castle is the one this battle is fought for.
    if (IsSiroInUse(castle)) b.targetSiro = static_cast<uint16_t>(castle);
    RederiveBattleState();
    BattleScreen().BeginBattle();
    g_deployed = false;
    // The lines told before the load were another battle's.
    g_resultText.clear();
    g_afterAction.clear();
    // No save is taken once deployment has begun, so a loaded battle always deploys from the start,
    // and every later routine starts afresh too, whatever the battle it replaced had reached.
    b.stages = BattleStages{};
  }
  // A hand-fought battle takes its next step once the scene has shown the last one.
  if (b.mode == 2 && g_inScene && BattleScreen().IsActionPlaying()) return kStepRunning;
  if (!g_afterAction.empty()) {
    const std::string line = std::exchange(g_afterAction, {});
    BattleMessage(line.c_str());
    BattleWait();
    return kStepRunning;
  }
  for (;;) {
    bool done = false;
    switch (StepGet()) {
      case 1:
        BattleBuildRosters();
        DrawBattleWeather();
        done = true;
        break;
      case 2:
        done = BattleStartStep();
        break;
      case 3:
        done = TacticalStep();
        break;
      case 4:
        done = SiegeStep();
        break;
      case 5:
        done = BattleResultsStep();
        if (done) g_inScene = false;
        break;
      case 6:
        done = AftermathStep();
        break;
      case 7:
        MapRefresh();
        done = true;
        break;
      default:
        BattleScreen().PlayMusic(kSlgMusic);
        g_deployed = false;
        FastFinish();
        StepFinish();
        return 0;
    }
    if (!done) return kStepRunning;
    FastFinish();
    StepNext();
    // A hidden battle runs on within the same step; a shown one takes a step per routine.
    if (b.mode != 0) return kStepRunning;
  }
}

// ---- The port ----

static bool InGroup(const uint16_t* group, int busyo) {
  for (int i = 0; i < 6; ++i)
    if (group[i] == busyo) return busyo >= 0 && busyo < kBusyoCount;
  return false;
}

bool RulesBattlePort::IsBusyoInRosterA(int busyo) const { return InGroup(g_Battle.groupA, busyo); }
bool RulesBattlePort::IsBusyoInRosterB(int busyo) const { return InGroup(g_Battle.groupB, busyo); }
void RulesBattlePort::AddBattleLoss(bool second) {
  ++g_BattleLosses.first;
  if (second) ++g_BattleLosses.second;
}
void RulesBattlePort::SetRosterChanged() { g_BattleLosses.rosterChanged = 1; }
int RulesBattlePort::BusyoGainExperience2(int busyo) { return ::BusyoGainExperience2(static_cast<uint32_t>(busyo)); }
int RulesBattlePort::BusyoGainExperience3(int busyo) { return ::BusyoGainExperience3(static_cast<uint32_t>(busyo)); }
int RulesBattlePort::BusyoGainExperience4(int busyo, int several, int count) {
  return ::BusyoGainExperience4(static_cast<uint32_t>(busyo), several, count);
}
int RulesBattlePort::BattleRun(int castle) { return ::BattleRun(castle); }
void RulesBattlePort::RegisterSaveFields(SaveFieldRegistrar reg, bool forLoad) { BattleRegisterFields(reg, forLoad); }
const char* RulesBattlePort::BattleResolverName() const { return "lane battles: field battle, siege and results"; }
