// Diplomacy commands of the politics menu: proposing an alliance and poaching an enemy general.
#include <array>
#include <algorithm>
#include <cstdio>

#include "core/frame_wait.h"
#include "core/step_machine.h"
#include "screens/strategy/commands/player_commands.h"
#include "screens/strategy/slg_map_view.h"
#include "world/commands/command_rules.h"
#include "world/commands/strategy_rules.h"
#include "world/placement.h"
#include "world/slg_util.h"
#include "world/turn/command_check.h"
#include "world/turn/slg_sound_port.h"
#include "world/turn/turn_loop.h"
#include "world/world_ports.h"
#include "world/world_queries.h"
#include "world/world_tables.h"

namespace {

// Both leave steps lie past each flow's last work step (5), so a jump to them skips all remaining
// work; the alliance flow ends at kStepEnd and poaching at kStepCancel.
constexpr int kStepEnd = 9;
constexpr int kStepCancel = 10;
constexpr const char* kAskBusyo = "どの武将にしますか？";

// One work record for both commands, cleared by each flow's opening. busyo is the acting general,
// target the general to poach, kuni and clan the country asked for an alliance and its holder,
// startKuni the country the alliance flow began on, won the poach outcome, and confirmed whether
// the poach choice was confirmed.
struct DiplomacyWork {
  uint16_t busyo = kNoBusyo;
  uint16_t target = kNoBusyo;
  int kuni = -1;
  uint8_t clan = kNoDaimyo;
  uint8_t startKuni = 255;
  bool won = false;
  bool confirmed = false;
};
DiplomacyWork dw;

}  // namespace

// Runs one step per call, returning kStepRunning until kStepEnd finishes with 0. Step 2 picks the
// envoy, 3 the country, 4 confirms in the alliance dialog, and 5 pays and tells the outcome. It
// then jumps back to step 1, so another alliance can be tried in the same command.
int CmdDiplomacy() {
  SlgScenePort& s = SlgScene();
  SlgMapView& view = MapView();
  const int open = cmd::OpenFlow({.command = kCmdAlliance, .leaveStep = kStepEnd}, [&] {
    dw = DiplomacyWork{};
    view.SetPanelDaimyo(kCmdAlliance);
    view.RememberKuniFocus();
    dw.startKuni = CurrentKuniId;
  });
  if (open != cmd::kFlowRuns) return open;
  switch (StepGet()) {
    case 1:
      dw.busyo = kNoBusyo;
      dw.kuni = -1;
      StepNext();
      return kStepRunning;
    case 2: {
      // Runs once per entry into step 2: ChooseBusyo's first pass moves the sub-step to 1 right
      // after.
      if (SubStepGet() == 0) {
        view.ResetMapMenu();
        s.FocusKuni(dw.startKuni, 1);
      }
      // c is -1 on back, 0 while no allowed general is marked yet, and 1 once one is taken; after
      // -1 the call still returns running, and the jump takes effect on the next step.
      const int c = cmd::ChooseBusyo(kCmdAlliance, 1, kAskBusyo);
      if (c < 0) StepJump(kStepEnd);
      if (c <= 0) return kStepRunning;
      dw.busyo = g_CommandWork.busyo;
      cmd::Voice(dw.busyo, 1);
      StepNext();
      return kStepRunning;
    }
    case 3: {
      if (cmd::FirstPass()) {
        s.FinishDialog();
        view.ClearSelectedKuni();
        view.BeginKuniPick();
        s.ShowMessage("どの国にしますか？", 7, false);
        return kStepRunning;
      }
      // Backing out of the country pick goes back to choosing the envoy.
      if (view.GetSceneResult() == kResultBack) {
        StepJump(2);
        return kStepRunning;
      }
      const int k = view.GetSelectedKuni();
      // No country selected (for example -1) keeps waiting.
      if (k < 0 || k >= kKuniCount) return kStepRunning;
      // The clan holding the country is the one asked; not the player's own, nor an ally. The map
      // offers only such countries; a country selected before the pick is refused the same way.
      if (const int why = AllianceKuniRefusal(static_cast<uint32_t>(k))) {
        cmd::ShowRefusal(CommandRefusalReason(why));
        view.ClearSelectedKuni();
        return kStepRunning;
      }
      const uint8_t t = KuniTable[k].holder;
      dw.kuni = k;
      dw.clan = t;
      StepNext();
      return kStepRunning;
    }
    case 4: {
      // The rows stay open while the country is picked: the envoy is the general marked now.
      if (SubStepGet() == 0 && cmd::PickMoved(dw.busyo, 2)) return kStepRunning;
      if (cmd::FirstPass()) {
        s.ShowMessage("", 7, false);
        // The values are only filled into a dialog that opened, but the question is shown either
        // way.
        if (s.OpenDialog(slgdlg::kAlliance, 0, 0, 0)) {
          s.SetDialogValues(slgdlg::alliance::kFirstNumber, kAllianceCp);
          s.SetDialogValues(slgdlg::alliance::kSecondNumber, kDiplomacyCost);
          s.SetDialogValues(slgdlg::alliance::kEnvoy, dw.busyo);
          s.SetDialogValues(slgdlg::alliance::kClan, dw.clan);
        }
        s.ShowMessage("これでよろしいですか？", 7, false);
        return kStepRunning;
      }
      // Any other result keeps the dialog waiting.
      const int r = view.GetSceneResult();
      if (r == kResultDialogBack) {
        s.FinishDialog();
        StepJump(3);
      } else if (r == kResultConfirm) {
        StepNext();
      }
      return kStepRunning;
    }
    case 5: {
      // Checked again at the moment of paying: never spent into a wrap.
      if (CheckCommandAvailable(kCmdAlliance, kNoBusyo, kNoSiro, PlayerDaimyoId, 0xFFFF, cmd::MapSelection())) {
        cmd::ShowRefusal(GetCommandReasonText());
        s.FinishDialog();
        StepJump(kStepEnd);
        return kStepRunning;
      }
      const uint16_t g = dw.busyo;
      // The refund is the cost less what ApplyAlliance actually took: with a cost of 100 and money
      // going from 500 to 450, it is 100 - 50 = 50.
      const int moneyBefore = DaimyoTable[PlayerDaimyoId].money;
      const bool accepted = ApplyAlliance(g, dw.clan);
      const int refund = kDiplomacyCost - (moneyBefore - DaimyoTable[PlayerDaimyoId].money);
      RefreshSlgMainMap(1, -1, 1);
      if (accepted) {
        cmd::Voice(g, HasSkillEffect(g, 29) ? 2 : 3);
        s.ShowMessage("同盟交渉に成功しました", 7, false);
        SlgSound().PlaySlgSe(3, 5, 0);
        Battle().BusyoGainExperience2(g);
      } else {
        cmd::Voice(g, 4);
        // Who said no, and what of the price came back.
        char text[200];
        // snprintf cuts the text to fit the 200-byte buffer.
        std::snprintf(text, sizeof text, "同盟交渉に失敗しました\n%sは同盟を断りました\n費用%dのうち%dが戻りました",
                      GetDaimyoName(dw.clan, true), kDiplomacyCost, refund);
        s.ShowMessage(text, 7, false);
        SlgSound().PlaySlgSe(3, 6, 0);
        Battle().BusyoGainExperience3(g);
      }
      RefreshCommandMenus(2);
      SetFrameWait(kResultWait, WaitFor::kReading);
      s.FinishDialog();
      // Restores the listed castle and marks the return as after a result, so that on step 1 a
      // command that can no longer be offered ends quietly instead of showing a refusal.
      cmd::ResultTold();
      StepJump(1);
      return kStepRunning;
    }
    case kStepEnd:
      // Returns the map to the country the command began on before its menu is reset.
      SelectSlgKuni(dw.startKuni, true);
      view.ResetMapMenu();
      // The current country is selected again only after the focus came back (FinishCommand's
      // reselect would come before it).
      cmd::LeaveCommand(false);
      SelectSlgKuni(CurrentKuniId, true);
      StepFinish();
      return 0;
  }
  return kStepRunning;
}

// Runs one step per call like the alliance flow. Step 2 picks the acting general, 3 opens the
// poach dialog on the current country, and 4 waits for a confirmed, allowed target. Step 5 pays,
// decides the outcome and runs the dialog's gauge, then jumps back to step 1. kStepCancel finishes
// without selecting the current country again.
int CmdPoach() {
  SlgScenePort& s = SlgScene();
  SlgMapView& view = MapView();
  const int open = cmd::OpenFlow({.command = kCmdPoach, .leaveStep = kStepCancel}, [&] {
    dw = DiplomacyWork{};
    cmd::BeginOnCurrentKuni(kCmdPoach);
  });
  if (open != cmd::kFlowRuns) return open;
  switch (StepGet()) {
    case 1:
      StepNext();
      return kStepRunning;
    case 2: {
      // Cleared only on the first pass of step 2, before ChooseBusyo moves the sub-step on.
      if (SubStepGet() == 0) dw.busyo = dw.target = kNoBusyo;
      const int c = cmd::ChooseBusyo(kCmdPoach, 1, kAskBusyo);
      if (c < 0) StepJump(kStepCancel);
      if (c <= 0) return kStepRunning;
      dw.busyo = g_CommandWork.busyo;
      cmd::Voice(dw.busyo, 1);
      StepNext();
      return kStepRunning;
    }
    case 3: {
      if (SubStepGet() == 0 && cmd::PickMoved(dw.busyo, 2)) return kStepRunning;
      if (cmd::FirstPass()) {
        if (s.OpenDialog(slgdlg::kPoach, PlayerDaimyoId, CurrentKuniId, 0)) {
          s.SetDialogValues(slgdlg::poach::kFirstNumber, kPoachCp);
          s.SetDialogValues(slgdlg::poach::kSecondNumber, kPoachCost);
          s.SetDialogValues(slgdlg::poach::kGaugeMaximum, 200);
        }
        view.SetDialogKey("引き抜く武将を選択してください");
        return kStepRunning;
      }
      if (view.GetDialogResult(slgdlg::poach::kCount) == 0) {
        // Nothing to choose in this country: the dialog closes itself.
        PushSlgKeyFromScene(0);
        // Step 1 passes straight on to step 2, so a general is chosen again.
        StepJump(1);
        return kStepRunning;
      }
      // Cleared here so that only a confirm given in step 4 counts.
      dw.confirmed = false;
      StepNext();
      return kStepRunning;
    }
    case 4: {
      const int r = view.GetSceneResult();
      if (r == kResultDialogBack) {
        s.FinishDialog();
        StepJump(2);
        return kStepRunning;
      }
      // Once set, confirmed holds across frames until an allowed target is read; a refused target
      // clears it, so the player must confirm again.
      if (r == kResultConfirm) dw.confirmed = true;
      if (!dw.confirmed) return kStepRunning;
      const int t = view.GetDialogResult(slgdlg::poach::kChosen);
      if (t < 0 || t >= kBusyoCount) return kStepRunning;
      // Only a general the rules allow (another clan's or an independent, not yet targeted).
      if (GetBusyoDaimyo(static_cast<uint32_t>(t)) == PlayerDaimyoId ||
          CheckCommandAvailable(kCmdPoach, dw.busyo, kNoSiro, PlayerDaimyoId, static_cast<uint16_t>(t),
                                cmd::MapSelection())) {
        cmd::ShowRefusal(GetCommandReasonText());
        dw.confirmed = false;
        return kStepRunning;
      }
      dw.target = static_cast<uint16_t>(t);
      // The dialog's kLock value is set to 0 before the payment and gauge run.
      s.SetDialogValues(slgdlg::poach::kLock, 0);
      StepNext();
      return kStepRunning;
    }
    case 5: {
      const uint16_t g = dw.busyo;
      const uint16_t t = dw.target;
      // The sub-steps spread the work over frames: 0 waits one frame, 1 pays, 2 decides the
      // outcome and hands the gauge its stops, and from 3 on the flow waits for the gauge.
      switch (SubStepGet()) {
        case 0:
          // The dialog keeps its title while the gauge runs and the outcome is told: it still shows
          // the list the general was picked from.
          SubStepSet(1);
          return kStepRunning;
        case 1:
          PayPoach(g, t);
          RefreshCommandMenus(2);
          SubStepSet(2);
          return kStepRunning;
        case 2: {
          std::array<int, 4> gauge{};
          // The outcome is fixed here, before the gauge runs; the four stops are only fed to the
          // dialog for display, then the gauge is started.
          dw.won = PoachSucceeds(GetBusyoDaimyo(t), t, g, &gauge);
          for (int stop : gauge) s.SetDialogValues(slgdlg::poach::kGaugeTarget, stop);
          s.SetDialogValues(slgdlg::poach::kGaugeStart, 0);
          SubStepSet(3);
          return kStepRunning;
        }
        default:
          break;
      }
      // The dialog's gauge has run; a closed dialog does not hold the command.
      if (view.GetDialogResult(slgdlg::poach::kGaugeDone) == 0) return kStepRunning;
      if (dw.won) {
        cmd::Voice(g, 3);
        ApplyPoachWon(t);
        s.RefreshMapMenu();
        RefreshCommandMenus(2);
        Battle().BusyoGainExperience2(g);
        s.ShowMessage("武将の引抜きに成功しました", 7, false);
      } else {
        cmd::Voice(g, 4);
        RefreshCommandMenus(2);
        Battle().BusyoGainExperience3(g);
        s.ShowMessage("武将の引抜きに失敗しました", 7, false);
      }
      // Totals are recomputed after either outcome, because the payment changed them even on a
      // failure.
      RecalcDaimyoTotals(0);
      RefreshSlgMainMap(1, -1, 1);
      SetFrameWait(kResultWait, WaitFor::kReading);
      cmd::ResultTold();
      StepJump(1);
      return kStepRunning;
    }
    case kStepCancel:
      // False keeps the current country from being selected again on leaving.
      return cmd::FinishCommand(false);
  }
  return kStepRunning;
}
