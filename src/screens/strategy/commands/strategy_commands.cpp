// The player's strategy phase: its menu, dispatcher and the four strategy commands (declaration
// of unification, attack orders, plots, secret contact).
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "core/frame_wait.h"
#include "core/step_machine.h"
#include "screens/strategy/commands/player_commands.h"
#include "screens/strategy/slg_map_view.h"
#include "screens/strategy/soldier_unit.h"
#include "world/commands/command_rules.h"
#include "world/commands/strategy_rules.h"
#include "world/slg_util.h"
#include "world/turn/command_check.h"
#include "screens/strategy/commands/player_turn.h"
#include "world/turn/slg_sound_port.h"
#include "world/turn/step_child.h"
#include "world/turn/turn_loop.h"
#include "world/world_ports.h"
#include "world/world_queries.h"
#include "world/world_tables.h"

namespace {

constexpr int kGameModeSlg = 11;
constexpr int kStepCancel = 10;
constexpr const char* kAskBusyo = "どの武将にしますか？";
constexpr const char* kAskOk = "これでよろしいですか？";
constexpr const char* kAskAlly = "同盟が破棄されますがよろしいですか？";
constexpr const char* kOneCastle = "一緒に出陣できるのは\n同じ城の武将だけです";

// Choices of the running strategy command (none outlives it).
struct StrategyWork {
  uint16_t busyo = kNoBusyo;
  uint16_t target = kNoBusyo;
  uint16_t source = kNoSiro;
  uint16_t siro = kNoSiro;
  int costSum = 0;
  int marked = 0;
  bool ally = false;
  bool focused = false;
  std::vector<int32_t> accepted;  // attack: the marks last accepted
  uint16_t listed = kNoSiro;      // attack: the castle the table listed as the target pick began
};
StrategyWork sw;

DaimyoRecord& P() { return DaimyoTable[PlayerDaimyoId]; }
uint16_t SiroOf(uint16_t b) { return b < kBusyoCount ? BusyoTable[b].siro : kNoSiro; }
bool OwnerIsAlly(uint16_t siro) {
  return siro < kSiroSlots && SiroTable[siro].owner != kNoDaimyo && IsAllied(PlayerDaimyoId, SiroTable[siro].owner);
}

void BeginCommand(int id) {
  sw = StrategyWork{};
  cmd::BeginOnCurrentKuni(id);
}

// The marked generals the availability check accepts for an attack; a refused one is unmarked
// and the reason shown.
std::vector<int32_t> AcceptedAttackers() {
  SlgMapView& view = MapView();
  std::vector<int32_t> marked;
  view.GetMarkedBusyoList(marked);
  if (!marked.empty() && marked == sw.accepted) return marked;
  // The marks are taken again in order: each general is checked against the ones accepted before
  // him (the check adds his cost to theirs), so the money refuses the later ones.
  std::vector<int32_t> ok;
  view.ClearMarkedBusyo();
  for (int32_t g : marked) {
    const bool own = g >= 0 && g < kBusyoCount && GetBusyoDaimyo(static_cast<uint32_t>(g)) == PlayerDaimyoId;
    const std::string why = own && !ok.empty() && BusyoTable[g].siro != BusyoTable[ok.front()].siro
                                ? kOneCastle
                                : cmd::PickRefusal(kCmdInvade, g, kNoSiro);
    if (why.empty()) {
      view.MarkBusyo(g);
      ok.push_back(g);
      continue;
    }
    cmd::ShowRefusal(why);
  }
  sw.accepted = ok;
  return ok;
}

int SumInvadeCost(const std::vector<int32_t>& generals) {
  int sum = 0;
  for (int32_t g : generals) sum += InvadeCostPerBusyo(static_cast<uint16_t>(g));
  return sum;
}

// A target castle the command may take for the chosen general, or the refusal shown.
bool TargetAccepted(int command, uint16_t busyo, uint16_t siro) {
  if (!CheckCommandAvailable(command, busyo, siro, PlayerDaimyoId, 0xFFFF, cmd::MapSelection())) return true;
  cmd::ShowRefusal(GetCommandReasonText());
  return false;
}

// The plot's outcome with what the plotter paid for it in men (the header's soldiers fall by as
// much, success or not).
std::string PlotResultText(const char* outcome, uint16_t busyo, const PlotResult& r) {
  char text[160];
  if (r.gunsLost > 0)
    std::snprintf(text, sizeof text, "%s\n%sは兵%d、鉄砲%dを失いました", outcome, GetBusyoName(busyo),
                  slgunit::Men(r.soldiersLost), slgunit::Men(r.gunsLost));
  else if (r.soldiersLost > 0)
    std::snprintf(text, sizeof text, "%s\n%sは兵%dを失いました", outcome, GetBusyoName(busyo),
                  slgunit::Men(r.soldiersLost));
  else
    std::snprintf(text, sizeof text, "%s", outcome);
  return text;
}

}  // namespace

// ---- The phase ----

void BeginStrategyCommandPhase() {
  if (ActingSideFlag == 1) {
    ClearStrategyTurnMarks();
    SlgCommandCode = 255;
    SlgRules().AutoSave(kGameModeSlg);
  }
  MarkPhaseStarted();
  RefreshCommandMenus(3);
  cmd::SetUpPhaseScene(3, true, true);
  RefreshSlgMainMap(1, -1, 0);
}

int StrategyCommandDispatch() { return cmd::DispatchMenu(3, kPanelStrategy, nullptr); }

int PlayerStrategyMenu() {
  const int open = cmd::OpenFlow({}, BeginStrategyCommandPhase);
  if (open != cmd::kFlowRuns) return open;
  if (ActingSideFlag != 1) {
    BeginStrategyCommandPhase();
    MarkPhaseStarted();
  }
  if (!RunChild(StrategyCommandDispatch)) return kStepRunning;
  EndCommandPhaseDisplay();
  StepFinish();
  return 0;
}

// ---- Declaration of unification ----

int CmdDeclareUnification() {
  SlgScenePort& s = SlgScene();
  SlgMapView& view = MapView();
  // The menu greys the declaration unless it is allowed; a stale choice is refused.
  const int open = cmd::OpenFlow({.command = kCmdDeclareUnification, .leaveStep = 3},
                                 [&] { view.SetPanelDaimyo(kCmdDeclareUnification); });
  if (open != cmd::kFlowRuns) return open;
  switch (StepGet()) {
    case 1:
      StepNext();
      return kStepRunning;
    case 2:
      DeclareUnification();
      s.ShowMessage("次ターンで天下統一を宣言します", 7, false);
      SetFrameWait(MessageTime(), WaitFor::kReading);
      RefreshCommandMenus(3);
      StepNext();
      return kStepRunning;
    default:
      s.ShowMessage("", 7, false);
      view.SetPanelDaimyo(-1);
      StepFinish();
      return 0;
  }
}

// ---- Attack orders ----

int CmdInvade() {
  SlgScenePort& s = SlgScene();
  SlgMapView& view = MapView();
  const int open = cmd::OpenFlow({.command = kCmdInvade, .leaveStep = kStepCancel}, [&] { BeginCommand(kCmdInvade); });
  if (open != cmd::kFlowRuns) return open;
  switch (StepGet()) {
    case 1:
      sw.source = sw.siro = kNoSiro;
      sw.costSum = sw.marked = 0;
      sw.ally = false;
      StepNext();
      return kStepRunning;
    case 2: {
      if (cmd::FirstPass()) {
        s.FinishDialog();
        cmd::ClearPicks();
        s.SetSelMode(2);
        s.ShowMessage(kAskBusyo, 0, false);
        sw.accepted.clear();
        return kStepRunning;
      }
      if (view.GetSceneResult() == kResultBack) {
        StepJump(kStepCancel);
        return kStepRunning;
      }
      const std::vector<int32_t> ok = AcceptedAttackers();
      if (ok.empty()) return kStepRunning;
      sw.source = SiroOf(static_cast<uint16_t>(ok.front()));
      cmd::NotePick();
      sw.marked = 1;
      sw.costSum = SumInvadeCost(ok);
      StepNext();
      return kStepRunning;
    }
    case 3: {
      if (cmd::FirstPass()) {
        // The table keeps its rows, as a move's does: a general of another castle is drawn refused
        // (the group goes from one castle), and taking the last mark off gives back what it showed.
        s.SetSelMode(4);
        sw.listed = view.GetListedCastle();
        s.ShowMessage("どの武将、または\nどの城にしますか？", 0, false);
        return kStepRunning;
      }
      if (view.GetSceneResult() == kResultBack) {
        StepJump(kStepCancel);
        return kStepRunning;
      }
      const std::vector<int32_t> ok = AcceptedAttackers();
      if (ok.empty()) {
        StepJump(2);
        return kStepRunning;
      }
      if (static_cast<int>(ok.size()) != sw.marked) {
        sw.marked = static_cast<int>(ok.size());
        sw.costSum = SumInvadeCost(ok);
        for (int32_t g : ok) s.SetDialogValues(slgdlg::march::kAddGeneral, g);
      }
      // A target is a castle picked now: the one the table listed before is none.
      const uint16_t siro = view.GetSelectedCastle();
      if (siro == kNoSiro || siro == sw.source || siro == sw.listed || siro >= kSiroSlots) return kStepRunning;
      if (!TargetAccepted(kCmdInvade, static_cast<uint16_t>(ok.front()), siro)) {
        // The refused castle's list goes; the group's castle is listed, its generals marked.
        view.SetSelectedCastle(sw.listed != kNoSiro ? sw.listed : sw.source);
        if (sw.listed == kNoSiro) sw.listed = sw.source;
        return kStepRunning;
      }
      sw.siro = siro;
      sw.ally = OwnerIsAlly(siro);
      StepNext();
      return kStepRunning;
    }
    case 4: {
      std::vector<int32_t> marked;
      view.GetMarkedBusyoList(marked);
      if (cmd::FirstPass()) {
        sw.costSum = SumInvadeCost(marked);
        if (s.OpenDialog(slgdlg::kMarch, sw.source, sw.siro, 0)) {
          for (int32_t g : marked) s.SetDialogValues(slgdlg::march::kAddGeneral, g);
          s.SetDialogValues(slgdlg::march::kFirstNumber, 0);
          s.SetDialogValues(slgdlg::march::kSecondNumber, sw.costSum);
          s.SetDialogValues(slgdlg::march::kRefresh, 0);
        }
        s.ShowMessage(sw.ally ? kAskAlly : kAskOk, 7, false);
        view.SetSelectedCastle(sw.source);
        return kStepRunning;
      }
      if (!cmd::DialogConfirmed(3)) return kStepRunning;
      // The cost is what the dialog showed, charged once; more than the money left is refused.
      const int cost = SumInvadeCost(marked);
      if (cost > P().money) {
        cmd::ShowRefusal(CommandRefusalReason(43));
        s.FinishDialog();
        StepJump(3);
        return kStepRunning;
      }
      ApplyInvade(marked, sw.siro, cost, sw.ally);
      s.FinishDialog();
      SelectSlgKuni(CurrentKuniId, true);
      RefreshSlgMainMap(1, -1, 1);
      RefreshCommandMenus(3);
      {
        // The order stands until the war phase: say what was ordered.
        char text[128];
        std::snprintf(text, sizeof text, "%sへ(%2d)人の出陣を命じました\n合戦の時に攻め込みます",
                      GetSiroName(sw.siro, true), static_cast<int>(marked.size()));
        s.ShowMessage(text, 7, false);
        SetFrameWait(kResultWait, WaitFor::kReading);
      }
      cmd::ResultTold();
      StepJump(1);
      return kStepRunning;
    }
    case kStepCancel:
      return cmd::FinishCommand(false);
  }
  return kStepRunning;
}

// ---- Plots ----

int CmdPlot() {
  SlgScenePort& s = SlgScene();
  SlgMapView& view = MapView();
  const int open = cmd::OpenFlow({.command = kCmdPlot, .leaveStep = kStepCancel}, [&] { BeginCommand(kCmdPlot); });
  if (open != cmd::kFlowRuns) return open;
  switch (StepGet()) {
    case 1:
      sw.busyo = kNoBusyo;
      sw.source = sw.siro = kNoSiro;
      sw.ally = false;
      StepNext();
      return kStepRunning;
    case 2: {
      const int c = cmd::ChooseBusyo(kCmdPlot, 1, kAskBusyo);
      if (c < 0) StepJump(kStepCancel);
      if (c <= 0) return kStepRunning;
      sw.busyo = g_CommandWork.busyo;
      cmd::Voice(sw.busyo, 1);
      sw.source = SiroOf(sw.busyo);
      StepNext();
      return kStepRunning;
    }
    case 3: {
      if (cmd::FirstPass()) {
        view.SetSelectedCastle(kNoSiro);
        s.SetSelMode(6);
        s.ShowMessage("どの城にしますか？", 0, false);
        return kStepRunning;
      }
      if (view.GetSceneResult() == kResultBack) {
        StepJump(2);
        return kStepRunning;
      }
      const uint16_t siro = view.GetSelectedCastle();
      if (siro == kNoSiro || siro == sw.source || siro >= kSiroSlots) return kStepRunning;
      if (!TargetAccepted(kCmdPlot, sw.busyo, siro)) {
        view.SetSelectedCastle(kNoSiro);
        return kStepRunning;
      }
      sw.siro = siro;
      sw.ally = OwnerIsAlly(siro);
      StepNext();
      return kStepRunning;
    }
    case 4: {
      if (SubStepGet() == 0 && cmd::PickMoved(sw.busyo, 2)) return kStepRunning;
      if (cmd::FirstPass()) {
        view.SetSelectedCastle(sw.source);
        s.OpenDialog(slgdlg::kPlot, kPlotCp, kPlotBaseCost, 0);
        s.ShowMessage(sw.ally ? kAskAlly : kAskOk, 7, false);
        return kStepRunning;
      }
      if (!cmd::DialogConfirmed(2)) return kStepRunning;
      const uint16_t g = sw.busyo;
      const PlotResult result = ApplyPlot(g, sw.siro, sw.ally);
      if (result.succeeded) {
        cmd::Voice(g, HasSkillEffect(g, 34) ? 2 : 3);
        Battle().BusyoGainExperience2(g);
        SelectSlgKuni(CurrentKuniId, true);
        RefreshSlgMainMap(1, -1, 1);
        s.ShowMessage(PlotResultText("計略に成功しました", g, result).c_str(), 7, false);
        s.RefreshMapMenu();
        sw.marked = SiroTable[sw.siro].kuni == CurrentKuniId ? 1 : 0;
      } else {
        cmd::Voice(g, 4);
        Battle().BusyoGainExperience3(g);
        SelectSlgKuni(CurrentKuniId, true);
        RefreshSlgMainMap(1, -1, 1);
        s.ShowMessage(PlotResultText("計略に失敗しました", g, result).c_str(), 7, false);
        sw.marked = 0;
      }
      SetFrameWait(kResultWait, WaitFor::kReading);
      RefreshCommandMenus(3);
      s.FinishDialog();
      cmd::ResultTold(sw.source);
      s.SetSelMode(1);
      StepNext();
      return kStepRunning;
    }
    case 5:
      if (sw.marked == 0) {
        SetFrameWait(MessageTime(), WaitFor::kReading);
        StepJump(1);
        return kStepRunning;
      }
      // The plotted castle's own icon marker (the province highlights take provinces, not castles).
      if (cmd::FirstPass()) {
        SlgSound().PlaySlgSe(3, 29, 0);
        s.LockMapButtons(true);
        s.ShowIconMarker(sw.siro, 2);
        return kStepRunning;
      }
      if (s.IsIconMarkerAnimating(sw.siro)) return kStepRunning;
      s.HideIconMarker(sw.siro);
      s.LockMapButtons(false);
      StepJump(1);
      return kStepRunning;
    case kStepCancel:
      return cmd::FinishCommand(false);
  }
  return kStepRunning;
}

// ---- Secret contact ----

int CmdSecretContact() {
  SlgScenePort& s = SlgScene();
  SlgMapView& view = MapView();
  const int open =
      cmd::OpenFlow({.command = kCmdSecretContact, .leaveStep = kStepCancel}, [&] { BeginCommand(kCmdSecretContact); });
  if (open != cmd::kFlowRuns) return open;
  switch (StepGet()) {
    case 1:
      sw.busyo = sw.target = kNoBusyo;
      sw.source = sw.siro = kNoSiro;
      StepNext();
      return kStepRunning;
    case 2: {
      if (SubStepGet() == 0) view.SetPanelDaimyo(kCmdSecretContact);
      const int c = cmd::ChooseBusyo(kCmdSecretContact, 1, kAskBusyo);
      if (c < 0) StepJump(kStepCancel);
      if (c <= 0) return kStepRunning;
      sw.busyo = g_CommandWork.busyo;
      cmd::Voice(sw.busyo, 1);
      sw.source = SiroOf(sw.busyo);
      StepNext();
      return kStepRunning;
    }
    case 3: {
      if (cmd::FirstPass()) {
        view.SetPanelDaimyo(kCmdContactChosen);
        view.ClearMarkedBusyo();
        view.MarkBusyo(sw.busyo);
        view.SetSelectedCastle(kNoSiro);
        s.SetSelMode(8);
        s.ShowMessage(kAskBusyo, 0, false);
        return kStepRunning;
      }
      std::vector<int32_t> marked;
      view.GetMarkedBusyoList(marked);
      int t = -1;
      for (int32_t g : marked)
        if (g != sw.busyo && g >= 0 && g < kBusyoCount) {
          t = g;
          break;
        }
      if (t < 0) {
        if (view.GetSceneResult() == kResultBack) StepJump(kStepCancel);
        return kStepRunning;
      }
      // The target's own rules (same clan, contacted already, a clan head) and his castle's (a
      // neighbour of the general's castle, not the player's).
      if (CheckCommandAvailable(kCmdContactChosen, static_cast<uint16_t>(t), kNoSiro, PlayerDaimyoId, sw.busyo,
                                cmd::MapSelection()) ||
          CheckCommandAvailable(kCmdSecretContact, sw.busyo, SiroOf(static_cast<uint16_t>(t)), PlayerDaimyoId, 0xFFFF,
                                cmd::MapSelection())) {
        cmd::ShowRefusal(GetCommandReasonText());
        view.ClearMarkedBusyo();
        view.MarkBusyo(sw.busyo);
        return kStepRunning;
      }
      sw.target = static_cast<uint16_t>(t);
      sw.siro = SiroOf(sw.target);
      StepJump(5);
      return kStepRunning;
    }
    case 5:
      view.SetSelectedCastle(sw.siro);
      // The dialog shows its three numbers (command points, money, none); a value set on it would
      // overwrite the third number or, with confirm::kLock, lock the dialog against its confirmation.
      s.OpenDialog(slgdlg::kSecretContact, 1, kSecretContactCost, 0);
      StepNext();
      return kStepRunning;
    case 6: {
      if (cmd::FirstPass()) {
        s.ShowMessage(OwnerIsAlly(sw.siro) ? kAskAlly : kAskOk, 0, false);
        return kStepRunning;
      }
      cmd::AwaitConfirm(sw.source, 2);
      return kStepRunning;
    }
    case 7: {
      const bool won = TrySecretContact(sw.busyo, sw.target);
      s.ShowMessage(won ? "良い感触を得ました" : "内通に応じませんでした", 7, false);
      cmd::Voice(sw.busyo, won ? 5 : 6);
      SelectSlgKuni(CurrentKuniId, true);
      RefreshSlgMainMap(1, -1, 1);
      RefreshCommandMenus(3);
      s.FinishDialog();
      cmd::ResultTold(sw.source);
      s.SetSelMode(1);
      SetFrameWait(MessageTime(), WaitFor::kReading);
      StepJump(1);
      return kStepRunning;
    }
    case kStepCancel:
      return cmd::FinishCommand(false);
  }
  return kStepRunning;
}
