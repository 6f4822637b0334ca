// The player's military and politics phases, their dispatchers and the pieces the commands share.
#include <cstddef>
#include <cstring>
#include <algorithm>
#include <string>
#include <vector>

#include "core/frame_wait.h"
#include "core/question_kind.h"
#include "core/step_machine.h"
#include "screens/strategy/commands/player_commands.h"
#include "screens/strategy/slg_map_view.h"
#include "world/commands/command_rules.h"
#include "world/commands/command_table.h"
#include "world/placement.h"
#include "world/record_lists.h"
#include "world/turn/command_check.h"
#include "screens/strategy/commands/player_turn.h"
#include "world/turn/step_child.h"
#include "world/turn/turn_loop.h"
#include "world/world_ports.h"
#include "world/world_queries.h"
#include "world/world_tables.h"
#include "world/turn/slg_sound_port.h"

namespace {

constexpr int kGameModeSlg = 11;
constexpr const char* kNoMore = "これ以上はできません";

uint8_t NextCommand() { return CommandOfResult(MapView().GetSceneResult()); }

// The flow of each command a phase's dispatcher runs, by command id.
struct CommandFlow {
  uint8_t id;
  int (*routine)();
};
constexpr CommandFlow kFlows[] = {
    {kCmdRecruit, CmdRecruitSoldiers},
    {kCmdTraining, CmdTrain},
    {kCmdReward, CmdReward},
    {kCmdGuns, CmdDistributeGuns},
    {kCmdCastleWorks, CmdExtendCastle},
    {kCmdFloodControl, CmdFloodControl},
    {kCmdFreeMarket, CmdFreeMarket},
    {kCmdLevy, CmdLevy},
    {kCmdMove, CmdMoveBusyo},
    {kCmdReserve, CmdStationBusyo},
    {kCmdAlliance, CmdDiplomacy},
    {kCmdPoach, CmdPoach},
    {kCmdVisit, CmdVisitBusyo},
    {kCmdDeclareUnification, CmdDeclareUnification},
    {kCmdInvade, CmdInvade},
    {kCmdPlot, CmdPlot},
    {kCmdSecretContact, CmdSecretContact},
    {kCmdBusyoInfo, CmdBusyoInfo},
    {kCmdKuniInfo, CmdSelectKuniInfo},
    {kCmdClanInfo, CmdDaimyoInfo},
};

}  // namespace

// ---- Shared pieces ----
namespace cmd {

namespace {
// The running command's pick state (reset when a flow begins).
PickState picks;
}  // namespace

void ResetPicks() { picks = {}; }

CommandSelection MapSelection() {
  const SlgMapView& view = MapView();
  CommandSelection sel;
  sel.castle = view.GetSelectedCastle();
  view.GetMarkedBusyoList(sel.marked);
  return sel;
}

bool FirstPass() {
  if (SubStepGet() != 0) return false;
  SubStepSet(1);
  return true;
}

bool Refused(int command) {
  // The check the panel's button is drawn by, made now on the current country and the map's
  // selection: the menu's grey bits may be of a country shown before (an information view).
  if (IsCommandOfferedNow(command, MapSelection())) return false;
  ShowRefusal(GetCommandReasonText());
  return true;
}

bool RefuseOnFirstStep(const FlowRefusal& refusal) {
  if (refusal.command == kNoRefusal || StepGet() != 1) return false;
  const bool afterResult = picks.afterResult;
  picks.afterResult = false;
  if (afterResult) {
    // Back from a result: a command that cannot go on ends quietly (its button says why, asked).
    if (IsCommandOfferedNow(refusal.command, MapSelection())) return false;
    StepJump(static_cast<uint32_t>(refusal.leaveStep));
    return true;
  }
  if (!Refused(refusal.command)) return false;
  if (refusal.lockMap) SlgScene().LockMapButtons(true);
  if (refusal.wait > 0) SetFrameWait(refusal.wait, WaitFor::kReading);
  StepJump(static_cast<uint32_t>(refusal.leaveStep));
  return true;
}

void ShowRefusal(const std::string& why) {
  SlgScene().ShowMessage(why.empty() ? kNoMore : why.c_str(), 7, false);
  // It stands to be read: the prompt the command shows again comes after it.
  MapView().HoldMessage();
}

bool DialogConfirmed(int backStep) {
  SlgScenePort& s = SlgScene();
  const int r = MapView().GetSceneResult();
  if (r == kResultDialogBack) {
    s.FinishDialog();
    StepJump(backStep);
    return false;
  }
  return r == kResultConfirm;
}

void LeaveCommand(bool reselect) {
  SlgScenePort& s = SlgScene();
  SlgMapView& view = MapView();
  picks = {};
  view.ClearMarkedBusyo();
  s.SetSelMode(0);
  s.FinishDialog();
  s.ShowMessage("", 7, false);
  view.SetPanelDaimyo(-1);
  if (reselect) SelectSlgKuni(CurrentKuniId, true);
  view.RestoreKuniFocus();
}

std::string PickRefusal(int command, int busyo, uint16_t siro) {
  if (busyo < 0 || busyo >= kBusyoCount) return kNoMore;
  if (!CheckCommandAvailable(command, static_cast<uint16_t>(busyo), siro, PlayerDaimyoId, 0xFFFF, MapSelection()))
    return {};
  std::string why = GetCommandReasonText();
  return why.empty() ? kNoMore : why;
}

bool MapOffers(int command, int busyo, int siro, int marked) {
  // A panel button (no general, castle or marked general asked of) is offered as the command's
  // flow checks it when it starts: a grey reason counts.
  if (busyo == 0xFFFF && siro == 0xFFFF && marked == 0xFFFF) return IsCommandOfferedNow(command, MapSelection());
  return CheckCommandAvailable(command, static_cast<uint16_t>(busyo), static_cast<uint16_t>(siro), PlayerDaimyoId,
                               static_cast<uint16_t>(marked), MapSelection()) == 0;
}

void ClearPicks() {
  SlgMapView& view = MapView();
  if (!picks.keepMarks && view.CountMarkedBusyo() > 0) {
    // A pick taken back (a right click from the target's choice): the table lists again what it
    // listed when he was picked, not him alone.
    view.ClearMarkedBusyo();
    view.SetSelectedCastle(picks.listedCastle);
  }
  picks.keepMarks = false;
}

void NotePick() { picks.listedCastle = MapView().GetListedCastle(); }

void ResultTold(uint16_t listCastle) {
  SlgMapView& view = MapView();
  // Unmarked before the table is filled again: a table filled with him marked lists him alone.
  view.ClearMarkedBusyo();
  view.SetSelectedCastle(listCastle);
  picks.keepMarks = true;
  picks.afterResult = true;
}

void ResultTold() { ResultTold(picks.listedCastle); }

void RetakePick(int step) {
  picks.keepMarks = true;
  StepJump(static_cast<uint32_t>(step));
}

bool PickMoved(uint16_t chosen, int step) {
  if (MapView().GetMarkedBusyo() == chosen) return false;
  RetakePick(step);
  return true;
}

Pick TakeMarkedBusyo(int command) {
  SlgMapView& view = MapView();
  if (view.GetSceneResult() == kResultBack) return Pick::kBack;
  const int g = view.GetMarkedBusyo();
  if (g < 0 || g >= kBusyoCount) return Pick::kNone;
  if (const std::string why = PickRefusal(command, g, kNoSiro); !why.empty()) {
    ShowRefusal(why);
    view.ClearMarkedBusyo();
    return Pick::kRefused;
  }
  g_CommandWork.busyo = static_cast<uint16_t>(g);
  NotePick();
  return Pick::kChosen;
}

int FinishCommand(bool reselect) {
  LeaveCommand(reselect);
  StepFinish();
  return 0;
}

int ChooseBusyo(int command, int selMode, const char* prompt) {
  SlgScenePort& s = SlgScene();
  if (FirstPass()) {
    s.FinishDialog();
    ClearPicks();
    s.SetSelMode(selMode);
    s.ShowMessage(prompt, 0, false);
    return 0;
  }
  switch (TakeMarkedBusyo(command)) {
    case Pick::kBack:
      return -1;
    case Pick::kChosen:
      return 1;
    default:
      return 0;
  }
}

void BeginOnCurrentKuni(int id) {
  SlgScenePort& s = SlgScene();
  SlgMapView& view = MapView();
  view.SetPanelDaimyo(id);
  view.RememberKuniFocus();
  s.FocusKuni(CurrentKuniId, 1);
}

void AwaitConfirm(uint16_t backCastle, int backStep) {
  SlgScenePort& s = SlgScene();
  SlgMapView& view = MapView();
  const int r = view.GetSceneResult();
  if (r == kResultDialogBack) {
    s.FinishDialog();
    view.SetSelectedCastle(backCastle);
    StepJump(backStep);
  } else if (r == kResultConfirm) {
    StepNext();
  }
}

bool DismissalAsked() {
  const int dismiss = MapView().GetDialogResult(slgdlg::general_table::kPickedWhilePicking);
  if (dismiss < 0 || dismiss >= kBusyoCount) return false;
  g_CommandWork.target = static_cast<uint16_t>(dismiss);
  return true;
}

bool DismissalAnswered(bool (*mayDismiss)(uint16_t busyo)) {
  SlgScenePort& s = SlgScene();
  if (FirstPass()) {
    s.OpenDialogScene(question_kind::kDismissGeneral, 1);
    return false;
  }
  const int a = MapView().GetDialogSceneResult();
  if (a != 1 && a != 2) return false;
  const uint16_t target = g_CommandWork.target;
  if (a == 1 && mayDismiss(target)) {
    RemoveBusyoFromCastle(target);
    s.SetDialogValues(slgdlg::general_table::kClan, PlayerDaimyoId);
  }
  s.SetDialogValues(slgdlg::general_table::kPicked, 0xFFFF);
  return true;
}

void SetUpPhaseScene(int phase, bool clearFocus, bool clearPanel) {
  SlgScenePort& s = SlgScene();
  SlgMapView& view = MapView();
  s.SetCurrentDaimyo(PlayerDaimyoId);
  if (clearFocus) view.ClearKuniFocus();
  if (!DaimyoHasSiroInKuni(CurrentKuniId, PlayerDaimyoId)) SelectSlgKuni(GetDaimyoHomeKuni(PlayerDaimyoId), true);
  s.SetPhase(phase);
  s.SetSelMode(0);
  if (clearPanel) view.SetPanelDaimyo(-1);
  view.ShowInfoPanel();
  s.ShowMessage("", 7, false);
}

int (*FlowOf(int command))() {
  for (const CommandFlow& f : kFlows)
    if (f.id == command) return f.routine;
  return nullptr;
}

int DispatchMenu(int menu, SlgPanel panel, void (*afterCommand)(uint8_t command)) {
  const int open = OpenFlow({}, [&] {
    SlgScene().SetSelMode(0);
    RefreshCommandMenus(menu);
    StepNext();
  });
  if (open != kFlowRuns) return open;
  const uint8_t command = SlgCommandCode;
  if (command != kCmdEndPhase && IsDispatchedOn(panel, command)) {
    if (int (*routine)() = FlowOf(command)) {
      if (!RunChild(routine)) return kStepRunning;
      if (afterCommand) afterCommand(command);
      SlgCommandCode = NextCommand();
      return kStepRunning;
    }
  }
  if (command == kCmdEndPhase) {
    StepFinish();
    SlgCommandCode = 255;
    MapView().ShowMapNormal();
    return 0;
  }
  SlgCommandCode = NextCommand();
  return kStepRunning;
}

void Voice(uint16_t busyo, int line) {
  if (busyo < kBusyoCount) SlgSound().PlayGeneralVoice(2, busyo, line);
}

// The availability check refuses what the clan cannot pay; spending saturates in any case.
void SpendMoney(int amount) { AddDaimyoMoney(PlayerDaimyoId, -amount); }
void SpendCp(int amount) { AddDaimyoCP(PlayerDaimyoId, -amount); }

}  // namespace cmd

// ---- Military phase ----

void ResetPlayerTurnMarks() {
  if (ActingSideFlag == 1 && PlayerDaimyoId < kDaimyoInPlay) {
    ClearMilitaryTurnMarks();
    SlgRules().AutoSave(kGameModeSlg);
  }
  MarkPhaseStarted();
  RefreshCommandMenus(1);
}

void EnterMilitaryMenu() {
  ResetPlayerTurnMarks();
  RefreshCommandMenus(1);
  cmd::SetUpPhaseScene(1, true, true);
  RefreshSlgMainMap(1, -1, 0);
}

void LeaveMilitaryMenu() {
  ClearSlgEventMap();
  EndCommandPhaseDisplay();
}

int RunMilitaryCommand() { return cmd::DispatchMenu(1, kPanelMilitary, nullptr); }

int PlayerMilitaryPhase() {
  const int open = cmd::OpenFlow({}, EnterMilitaryMenu);
  if (open != cmd::kFlowRuns) return open;
  if (StepGet() == 1) {
    if (ActingSideFlag != 1) {
      EnterMilitaryMenu();
      MarkPhaseStarted();
    }
    if (!RunChild(RunMilitaryCommand)) return kStepRunning;
    StepNext();
  }
  LeaveMilitaryMenu();
  StepFinish();
  return 0;
}

// ---- Politics phase ----

void ResetPoliticsCommandMarks() {
  if (ActingSideFlag == 1) {
    ClearPoliticsTurnMarks();
    SlgCommandCode = 255;
    Adv().StartAdvScript(4);
    ClearSlgEventMap();
  }
  MarkPhaseStarted();
  RefreshCommandMenus(2);
}

void BeginPoliticsCommandPhase() {
  ResetPoliticsCommandMarks();
  RefreshCommandMenus(2);
}

void EndCommandPhaseDisplay() {
  SlgScene().SetSelMode(9);
  MapView().HideInfoPanel();
  ResetKuniColors();
}

int DomesticCommandDispatch() {
  // Moving and stationing generals leave no menu word behind.
  return cmd::DispatchMenu(2, kPanelPolitics, [](uint8_t command) {
    if (command == kCmdMove || command == kCmdReserve) CommandMenuWord = 0;
  });
}

int PlayerCommandPhase() {
  const int open = cmd::OpenFlow({}, BeginPoliticsCommandPhase);
  if (open != cmd::kFlowRuns) return open;
  if (StepGet() == 1) {
    cmd::SetUpPhaseScene(2, false, true);
    RefreshSlgMainMap(1, -1, 1);
    // The step moves on before the auto-save, so that loading it resumes in the dispatcher.
    StepNext();
    SlgRules().AutoSave(kGameModeSlg);
    return kStepRunning;
  }
  if (StepGet() == 2) {
    if (ActingSideFlag != 1) {
      BeginPoliticsCommandPhase();
      // After a load the map may still show a command of the game before: no command is running.
      cmd::SetUpPhaseScene(2, true, true);
      RefreshSlgMainMap(1, -1, 0);
      MarkPhaseStarted();
    }
    if (!RunChild(DomesticCommandDispatch)) return kStepRunning;
    EndCommandPhaseDisplay();
    StepFinish();
    return 0;
  }
  return kStepRunning;
}
