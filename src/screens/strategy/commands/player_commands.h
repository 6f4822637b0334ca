// The player's command routines: the two command phases, their dispatchers and the commands.
// Every routine is a step routine (core/step_machine.h) driven once per logic step; waits for the
// player are returns with the routine left at its waiting step. Everything the player sees or
// answers goes through the strategy scene: the rules' port (SlgScene()) and the map view
// (MapView(), screens/strategy/slg_map_view.h) for what only the screens ask of it.
#pragma once
#include <cstdint>
#include <string>

#include "core/step_machine.h"
#include "world/commands/command_table.h"
#include "world/commands/command_work.h"
#include "screens/strategy/slg_dialog_selectors.h"
#include "world/turn/command_check.h"

// Wait after a command shows its result.
inline constexpr int kResultWait = 200;
inline constexpr int kRefusalWait = 100;

// Scene results the commands read.
inline constexpr int kResultBack = 2;      // back out of a map choice
inline constexpr int kResultConfirm = 18;  // dialog confirmed
inline constexpr int kResultDialogBack = 19;

// Phases.
int PlayerMilitaryPhase();
int PlayerCommandPhase();
int RunMilitaryCommand();
int DomesticCommandDispatch();
void BeginPoliticsCommandPhase();
void ResetPoliticsCommandMarks();
void EndCommandPhaseDisplay();
void ResetPlayerTurnMarks();
void EnterMilitaryMenu();
void LeaveMilitaryMenu();

// Military menu and information.
int CmdRecruitSoldiers();
int CmdTrain();
int CmdReward();
int CmdDistributeGuns();
int CmdBusyoInfo();
int CmdSelectKuniInfo();
int CmdDaimyoInfo();
int CmdVisitBusyo();
// Domestic.
int CmdFloodControl();
int CmdFreeMarket();
int CmdLevy();
int CmdExtendCastle();
int CmdMoveBusyo();
int CmdStationBusyo();
// Diplomacy commands of the politics menu, run by the dispatcher; built with the diplomacy rules.
int CmdDiplomacy();
int CmdPoach();
// Strategy phase (menu 3).
void BeginStrategyCommandPhase();
int StrategyCommandDispatch();
int CmdDeclareUnification();
int CmdInvade();
int CmdPlot();
int CmdSecretContact();

// Shared pieces of the command routines.
namespace cmd {
// The map's selection (selected castle, marked generals) as the availability check takes it.
CommandSelection MapSelection();
// The step's first pass (sub-step 0 -> 1): true once.
bool FirstPass();
// The routine's command is refused now (the check its button is drawn by): shows the reason.
bool Refused(int command);
// How a flow refuses its greyed command on step 1: the refusal shown, the map's buttons locked
// (when lockMap), `wait` frames waited (0: none), then step `leaveStep`.
inline constexpr int kNoRefusal = -1;
struct FlowRefusal {
  int command = kNoRefusal;  // kNoRefusal: the flow's step 1 refuses nothing
  int leaveStep = 0;
  int wait = kRefusalWait;
  bool lockMap = false;
};
// Step 1's refusal when the command is greyed now (true: done, the flow returns running).
bool RefuseOnFirstStep(const FlowRefusal& refusal);
// The opening every flow shares, in this order: the late entry of a finished flow returns 0; the
// first entry after the push runs `begin` (the flow then stands at step 1) and returns running;
// step 1 refuses a greyed command (RefuseOnFirstStep) and returns running. The flow's picks
// begin afresh. kFlowRuns: none of
// these, the flow runs its own steps this frame.
inline constexpr int kFlowRuns = -1;
// The picks a flow begins with: none kept, no table remembered (PickState).
void ResetPicks();
template <typename Begin>
int OpenFlow(const FlowRefusal& refusal, Begin&& begin) {
  if (StepCheckDone()) return 0;
  if (StepBegin()) {
    ResetPicks();
    begin();
    return kStepRunning;
  }
  return RefuseOnFirstStep(refusal) ? kStepRunning : kFlowRuns;
}
// The refusal line: `why`, or the general one when there is no reason.
void ShowRefusal(const std::string& why);
// The open dialog's answer: true once confirmed. Backing out closes the dialog and jumps to
// `backStep`; until then, and after that, false.
bool DialogConfirmed(int backStep);
// The common way out: marks cleared, nothing selectable, dialog closed, empty message, no panel
// subject, the current country selected again (when reselect), the map focus restored.
void LeaveCommand(bool reselect);
// LeaveCommand, then the routine's end (its return value).
int FinishCommand(bool reselect);
// Why a marked general may not take the command ("": he may): the reason the availability check
// gives for him (with `siro` as its target castle); a general of another force is refused as such
// by the check for every command that orders him.
inline constexpr const char* kOtherClansGeneral = kOtherForcesGeneralText;
std::string PickRefusal(int command, int busyo, uint16_t siro);
// Waits for one marked general of the player's clan that the command may take: 1 chosen (in
// g_CommandWork.busyo), 0 waiting, -1 backed out. A general the availability check refuses is
// unmarked and the reason is shown.
int ChooseBusyo(int command, int selMode, const char* prompt);
// The marked general, checked as ChooseBusyo does but without its prompt: the Pick says what came
// of this frame (a refused general is unmarked and the reason shown).
enum class Pick { kBack, kNone, kRefused, kChosen };
Pick TakeMarkedBusyo(int command);
// The map's check of a command button (no general, castle nor mark given), a general's row or a
// castle for the command in progress: the availability check (its reason: GetCommandReasonText).
bool MapOffers(int command, int busyo, int siro, int marked);
// What the running command's picks leave on the map between its steps, owned by the command
// (reset when a flow begins and when it is left). A pick step starts from cleared marks unless
// keepMarks (then a general marked meanwhile is the one taken); listedCastle is the castle whose
// generals the table listed when the general was picked (0xFFFF: the country's).
struct PickState {
  bool keepMarks = false;
  uint16_t listedCastle = 0xFFFF;
  // The command told a result and goes back to its first step: a refusal there (the command done in
  // this country, the points spent) ends it without a word; the player saw the result, not a pick.
  bool afterResult = false;
};
// The marks a pick step starts from: cleared, unless keepMarks (once).
void ClearPicks();
// A general was taken by the command's pick: the table he was picked from is remembered.
void NotePick();
// The one place that says what a finished step leaves picked. The command told its result: the
// general it acted on is unmarked at once and the table lists again what it listed when he was
// picked (or `listCastle`'s generals), with the new figures; a general marked from now on (the
// player may click one while the result shows, or skip its wait by doing so) is the next pick.
void ResultTold();
void ResultTold(uint16_t listCastle);
// The command goes back to its pick at `step`, which keeps the marks as they stand: the general
// marked on the map meanwhile is the one taken.
void RetakePick(int step);
// The map's rows stay open while a command shows a message or waits: a general marked after the
// pick (another row, or his own row clicked off) is the one the command must act on. True when
// the mark moved away from `chosen`; the command is then sent back to its pick at `step`.
bool PickMoved(uint16_t chosen, int step);
// Start of a command on the current country: panel subject `id`, the map focus remembered and
// moved to the current country.
void BeginOnCurrentKuni(int id);
// The answer to an open confirmation dialog: confirmed moves to the next step; backing out closes
// the dialog, selects `backCastle` again and jumps to `backStep`.
void AwaitConfirm(uint16_t backCastle, int backStep);
// The dismissal question over the general list dialog, for g_CommandWork.target: true once
// answered. A yes dismisses him when `mayDismiss` allows it and refreshes the list.
bool DismissalAnswered(bool (*mayDismiss)(uint16_t busyo));
// The general list dialog's dismiss button: true when one was pressed, his number then in
// g_CommandWork.target.
bool DismissalAsked();
// Scene set-up of a command phase: `clearFocus` drops the country focus, `clearPanel` the panel
// subject.
void SetUpPhaseScene(int phase, bool clearFocus, bool clearPanel);
// The flow of a command id (null for a command without one).
int (*FlowOf(int command))();
// The dispatcher of a phase: refreshes command group `menu`, then runs the flow of each command
// chosen on `panel` or the information panel (then `afterCommand`, when given) and takes the next
// choice from the scene; the phase end leaves.
int DispatchMenu(int menu, SlgPanel panel, void (*afterCommand)(uint8_t command));
void Voice(uint16_t busyo, int line);
void SpendMoney(int amount);
void SpendCp(int amount);
}  // namespace cmd
