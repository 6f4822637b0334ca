// The rules of the lane battle: field geometry, strength and morale, deployment, rounds and
// combat, the battle AI, the castle siege and the results. Every function works on g_Battle and
// the world tables; random draws go through SlgRandom.
#pragma once
#include <cstdint>
#include <string>

#include "battle/battle_state.h"

// ---- Field geometry (side, lane of the unit standing there) ----
// The unit in a field slot, or null.
BattleUnit* SlotUnit(int side, int lane);
int SlotColumn(int side, int lane);
bool EnemyAhead(int side, int lane);
bool EnemyBehindLane(int side, int lane);
bool EnemyNextLane(int side, int lane);
bool EnemyTwoAhead(int side, int lane);
bool EnemyAheadBehindLane(int side, int lane);
bool EnemyAheadNextLane(int side, int lane);
bool FriendBehindLane(int side, int lane);
bool FriendNextLane(int side, int lane);

// ---- Strength and morale ----
int GeneralLeaning(int side, int lane);
int UnitStrength(int side, int unit);
int SlotStrength(int side, int lane);
bool StrengthCheck(int side, int lane);
int EffectiveMorale(int side, int unit);
int BattleParam(int attackerKind, int targetKind);
int MoraleRatioMultiplier(int ratio, bool random);
int DistanceFactor(int d);
int SiegeEndurance(int side);
int SideClanMoney(int side);
// Current morale total x 100 / starting total; 0 when the side started without morale.
int SideMoraleRatio(int side);
void ResetUnitRound(int side, int unit);
void ApplyPendingMorale(int side, int unit);
void SideMoraleTotal(int side);
void SideSoldierTotal(int side);
void CountdownRound();
bool MoraleCollapse(int side);
void MergeSameGeneral();
// Clan morale of a general's side (50 for independents).
int ClanMorale(int clan);

// ---- Deployment and the board ----
void SplitUnits();
void SplitUnit(int side, int dest, int src, int pieces);
// Start columns of side 0 (side 1 uses 7 - value).
int FormationColumn(int sizeClass, int formation, int lane);
void AiDeploy(int side);
void RefreshBattlePlacement();
void BuildBattleOrder();
// Moves the current actor to the first entry that has not acted and still stands on the field (a
// unit routed after the order was built gets no turn); -1 when none is left.
int AdvanceActor();
int CommanderUnit(int side);  // last unit with the commander mark, -1 none

// ---- Rounds ----
void ResetBattleCounters();
void SkillPhase();
bool SkillEffectAllowed(int effectKind);
// Units receiving a skill's effect (side, unit pairs packed as side * 8 + unit).
int SkillTargets(int side, int unit, int targetKind, int* out);
void ApplySkillEffect(int side, int unit, int effectKind, int value);
// One unit's turn with the order given (AI or player); runs the action and the after-checks.
void UnitTurn(int side, int unit, int order);
void UnitAction(int side, int unit, int order);
void RoundEnd();
// The field battle after deployment, all rounds to the final status. Returns when it ended.
void BeginBattleRounds();
// One round (true when the round loop is over).
bool BattleRoundStep();
// The close of the field battle; false while the player still chooses for a beaten defender.
bool FinishBattleRounds();
void ClanMoraleAfterBattle();

// ---- Battle AI ----
// What a side does when it will not fight on in the field: hold the castle or withdraw.
inline constexpr int kStanceHoldCastle = 5;
inline constexpr int kStanceWithdraw = 6;
// When the side is asked: before deployment (a strong side answers the caller's default), beaten
// in the field, or beaten and cut off from its castle.
enum RetreatAsk : int { kAskBeforeDeploy = 0, kAskBeaten = 1, kAskCutOff = 2 };
// kStanceHoldCastle, kStanceWithdraw, or deflt for a side that stands.
int SideRetreatChoice(int side, int deflt, int mode);
// Before deployment: a defender's SideRetreatChoice (0 to stand), an attacker's random 0..4 that
// never holds or withdraws.
int AiStance(int side);
int GunScore(int side, int lane);
int AttackScore(int side, int lane);
int ChargeScore(int side, int lane);
bool KeepPlace(int side, int lane);
// The order the AI gives the unit in the lane (255 nothing).
int BattleAiOrder(int side, int lane);
// The side's hold-or-retreat after the acting unit's order.
void BattleAiSideDecision(int side, int lane);

// ---- Siege and results ----
void BeginBattleSiege();
// One step of the siege (true when the siege is over): a whole round, or in the battle scene one
// stage of it.
bool BattleSiegeStep();
int BattleSiegeAiOrder();
void SiegeAction(int order);
// The surrender check after a besiege: the warning (false when the check ends before it), then the
// defenders' answer. SiegeSurrender runs both.
bool SiegeSurrenderWarning();
void SiegeSurrenderAnswer();
void SiegeSurrender();
// The siege's outcome told and settled; false while the battle scene still holds one of its lines.
bool FinishBattleSiege();
// The castle's level after the siege: it keeps half of the strength it lost.
int CastleLevelAfterSiege(int level, int strength);
// The results written back to the world; false while the player decides on a surrendering
// general. BattleResults runs the steps to the end.
bool BattleResultsStep();
// The castle is the attacking clan's (owner and lord) from the moment it falls or opens: what is
// told of it from then on (the fall, the fates) is told with it in the winner's hands.
void HandCastleToWinner();
// The soldiers and guns the battle left each general go back to his record (what the player's
// side led before is noted first, once a battle): from the line that tells a loss on, the map's
// figures show it. The results write them once more with the rest.
void WriteBackBattleFigures();
void BattleResults();
// The castle treasure the player finds in a taken castle; the item, or 0.
int BattleAftermathFind();
int BusyoGainExperience2(uint32_t busyo);
int BusyoGainExperience3(uint32_t busyo);
int BusyoGainExperience4(uint32_t busyo, int several, int count);

// ---- Set-up ----
int DecideBattleMode(int siro);
void BattleBuildRosters();
void DrawBattleWeather();
void ClearBattleGroups();
void BuildBattleGroups();

// The battle is fought by hand in its scene (BattleMode 2); with the battle animation setting on.
bool BattleShownInScene();
// The player's clan fights in this battle: it attacks or defends the castle.
bool PlayersClanInBattle();
// Whether the player gives this side's orders himself (a battle in the scene, fought by hand).
bool PlayerCommandsSide(int side);
// A force's name for a line of text: the name without the padding of the fixed-width lines.
const char* BattleForceName(int clan);
bool BattleAnimated();
// The short wait after an action shown without its animation.
void BattleShortWait();
// The unit's general speaks a voice line in the scene (nothing for an empty unit or elsewhere).
void PlayBattleVoice(int side, int unit, int line);

// Messages and waits, shown only when the battle is not hidden.
void BattleMessage(const char* text);
// A message that tells how the battle ended (a side routed, retreated or was wiped out, the castle
// fell, held or opened): shown as BattleMessage and kept for the map afterwards.
void BattleResultMessage(const char* text);
// The last two result lines of the current battle, one a line (empty before any).
const std::string& BattleResultText();
// Whether the line the battle last told on the map is this text (or its last line) and the player
// has read it: he confirmed it or clicked its wait away.
bool MapLineRead(const std::string& text);
// The player's confirm ended the wait of the line the map shows.
void NoteMapLineConfirmed();
// The short pause before the player's confirm takes a line (a confirm holds it as long as he wants;
// a read wait before it would be a second wait for the same line).
void BattlePauseBeforeConfirm();
// "<clan>の損害　兵…　鉄砲…": what the player's battle cost his generals once every fate is
// settled; empty when the battle was not his or cost nothing.
std::string PlayersLossLine();
// The wait after a told line: the read wait (two seconds at the normal speed), in the battle scene
// and on the map alike (fast mode shortens it with the announcement's). A click ends it.
void BattleWait();
// A line and its wait that tell what the action the scene now plays did: held until the field has
// shown the action, then told (at once where nothing plays).
void BattleMessageAfterAction(const char* text);
// The battle scene has been left: later messages of the battle go to the map.
void BattleSceneLeft();
