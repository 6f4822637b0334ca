// Domestic commands of the politics menu: flood control, free markets, levy, castle works, moving
// generals and stationing reserve generals.
#include <algorithm>
#include <cstdio>

#include "core/frame_wait.h"
#include "core/step_machine.h"
#include "world/commands/command_costs.h"
#include "world/commands/command_rules.h"
#include "screens/strategy/commands/player_commands.h"
#include "screens/strategy/slg_map_view.h"
#include "world/placement.h"
#include "world/slg_util.h"
#include "world/turn/command_check.h"
#include "world/turn/turn_loop.h"
#include "world/world_ports.h"
#include "world/world_queries.h"
#include "world/world_tables.h"

namespace {

// Runs the politics menu's domestic commands as step machines that the caller re-enters each
// frame. Each Cmd function reads the current step, does one frame's work and returns kStepRunning,
// until its leave step hands back FinishCommand's result. Flood control, free markets and levy
// share one flow: pick a general, show a bar or confirm dialog, check again, apply, report, then
// go back to step 1. Castle works, moving and stationing each run their own steps. All of them
// keep their choices in the shared CommandWork record (busyo, kuni, siro, target, levels, count),
// so a step may rely only on fields that an earlier step set.
constexpr const char* kAskBusyo = "どの武将にしますか？";
constexpr const char* kNoEffect = "効果がなかったようです";
constexpr const char* kConfirm = "これでよろしいですか？";
constexpr const char* kMoveOneCastle = "一緒に移動できるのは\n同じ城の武将だけです";
// The step number of every command's way out. OpenFlow is given it as leaveStep and each back-out
// jumps to it, so it must stay clear of the numbered steps the machines walk through, which are 1
// to 6 here.
constexpr int kStepLeave = 10;

// Short accessors for the player's clan record and for the shared command record that every step
// reads and writes.
DaimyoRecord& P() { return DaimyoTable[PlayerDaimyoId]; }
CommandWork& W() { return g_CommandWork; }

enum class KuniCmd { kFlood, kMarket, kLevy };

// Turns the internal kind into the command id that is passed to OpenFlow, to the general pick and
// to the availability check, so all three commands share one machine.
int CommandIdOf(KuniCmd k) {
  return k == KuniCmd::kFlood ? kCmdFloodControl : (k == KuniCmd::kMarket ? kCmdFreeMarket : kCmdLevy);
}

// The map and country selection are refreshed before the bar is touched, so that a positive gain
// can glide the bar to the country's new land value; the bar is locked in every case. A zero gain
// shows the no-effect message with voice 4 and gives no experience. Otherwise the gain is printed,
// the general gains experience, and the voice depends on whether ApplyFloodControl reported a
// skill.
void CarryOutFlood(uint16_t g, uint8_t kuni) {
  const KuniRecord& k = KuniTable[kuni];
  const CountryWorkResult done = ApplyFloodControl(g, kuni);
  const int gain = done.gain;
  const int b = done.skill;
  RefreshSlgMainMap(1, -1, 1);
  SelectSlgKuni(kuni, true);
  if (gain > 0) SlgScene().SetDialogValues(slgdlg::bar::kGlideTo, k.land);
  SlgScene().SetDialogValues(slgdlg::bar::kLock, 0);
  if (gain == 0) {
    SlgScene().ShowMessage(kNoEffect, 7, false);
    cmd::Voice(g, 4);
    return;
  }
  char text[96];
  std::snprintf(text, sizeof text, "この国の石高が(%2u)千石上がりました", static_cast<unsigned>(gain));
  SlgScene().ShowMessage(text, 7, false);
  Battle().BusyoGainExperience2(g);
  cmd::Voice(g, b > 0 ? 2 : 3);
}

// Works like CarryOutFlood but on the town value. The gain counts in tenths and is printed as
// whole and tenth, so a gain of 23 prints as 2 and 3 around the point.
void CarryOutMarket(uint16_t g, uint8_t kuni) {
  const KuniRecord& k = KuniTable[kuni];
  const CountryWorkResult done = ApplyFreeMarket(g, kuni);
  const int gain = done.gain;
  const int skill = done.skill;
  RefreshSlgMainMap(1, -1, 1);
  SelectSlgKuni(kuni, true);
  if (gain > 0) SlgScene().SetDialogValues(slgdlg::bar::kGlideTo, k.town);
  SlgScene().SetDialogValues(slgdlg::bar::kLock, 0);
  if (gain == 0) {
    SlgScene().ShowMessage(kNoEffect, 7, false);
    cmd::Voice(g, 4);
    return;
  }
  char text[96];
  std::snprintf(text, sizeof text, "この国の町の規模が(%2u.%1u)上がりました", static_cast<unsigned>(gain / 10),
                static_cast<unsigned>(gain % 10));
  SlgScene().ShowMessage(text, 7, false);
  Battle().BusyoGainExperience2(g);
  cmd::Voice(g, skill > 0 ? 2 : 3);
}

// Levy has no bar to animate, so the dialog is just finished. Unlike the other two country
// commands, a levy gives the general no experience.
void CarryOutLevy(uint16_t g, uint8_t kuni) {
  const LevyResult done = ApplyLevy(g, kuni);
  const int amount = done.amount;
  const int skill = done.skill;
  RefreshSlgMainMap(1, -1, 1);
  SelectSlgKuni(kuni, true);
  SlgScene().FinishDialog();
  if (amount == 0) {
    SlgScene().ShowMessage(kNoEffect, 7, false);
    cmd::Voice(g, 4);
    return;
  }
  char text[96];
  std::snprintf(text, sizeof text, "この国で(%4u)徴税できました", static_cast<unsigned>(amount));
  SlgScene().ShowMessage(text, 7, false);
  cmd::Voice(g, skill > 0 ? 2 : 3);
}

// Flood and market open a bar dialog filled with their CP cost, their money cost, the country's
// limit as the maximum and its current value. When OpenDialog fails, no values are set and the
// dialog is not opened. Levy only opens its dialog with its CP cost.
void OpenKuniDialog(KuniCmd kind, uint8_t kuni) {
  SlgScenePort& s = SlgScene();
  const KuniRecord& k = KuniTable[kuni];
  switch (kind) {
    case KuniCmd::kFlood:
      if (!s.OpenDialog(slgdlg::kFlood, 0, 0, 0)) return;
      s.SetDialogValues(slgdlg::bar::kFirstNumber, kFloodControlCp);
      s.SetDialogValues(slgdlg::bar::kSecondNumber, FloodControlCost());
      s.SetDialogValues(slgdlg::bar::kMaximum, k.landLimit);
      s.SetDialogValues(slgdlg::bar::kValue, k.land);
      break;
    case KuniCmd::kMarket:
      if (!s.OpenDialog(slgdlg::kMarket, 0, 0, 0)) return;
      s.SetDialogValues(slgdlg::bar::kFirstNumber, kFreeMarketCp);
      s.SetDialogValues(slgdlg::bar::kSecondNumber, FreeMarketCost());
      s.SetDialogValues(slgdlg::bar::kMaximum, k.townLimit);
      s.SetDialogValues(slgdlg::bar::kValue, k.town);
      break;
    case KuniCmd::kLevy:
      s.OpenDialog(slgdlg::kLevy, kLevyCp, 0, 0);
      break;
  }
}

// The shared step machine of the three country commands. OpenFlow runs the lambda once as the
// command starts, fixing the country to the current one and clearing the general; any result other
// than kFlowRuns is returned straight away. Step 1 asks for a general, step 2 waits for the pick,
// and step 3 opens the dialog, checks again and applies. After a result the machine goes back to
// step 1, so several generals can work within one visit until the player backs out.
int RunKuniCommand(KuniCmd kind) {
  SlgScenePort& s = SlgScene();
  SlgMapView& view = MapView();
  CommandWork& w = W();
  const int id = CommandIdOf(kind);
  const int open = cmd::OpenFlow({.command = id, .leaveStep = kStepLeave}, [&] {
    cmd::BeginOnCurrentKuni(id);
    w.busyo = kNoBusyo;
    w.kuni = CurrentKuniId;
  });
  if (open != cmd::kFlowRuns) return open;
  switch (StepGet()) {
    case 1:
      // The marks are cleared by the pick (step 2), which keeps a general picked meanwhile.
      s.ShowMessage(kAskBusyo, 7, false);
      StepNext();
      return kStepRunning;
    case 2: {
      // A negative result leaves the command. A positive one means a general has been chosen, and
      // he is then voiced from w.busyo. Zero keeps waiting.
      const int r = cmd::ChooseBusyo(id, 1, kAskBusyo);
      if (r < 0) StepJump(kStepLeave);
      if (r > 0) {
        cmd::Voice(w.busyo, 1);
        StepNext();
      }
      return kStepRunning;
    }
    case 3: {
      // On sub-step 0, PickMoved is given the picked general and may take the frame for itself; in
      // that case nothing else in this step runs this frame.
      if (SubStepGet() == 0 && cmd::PickMoved(w.busyo, 2)) return kStepRunning;
      if (cmd::FirstPass()) {
        OpenKuniDialog(kind, w.kuni);
        return kStepRunning;
      }
      const int r = view.GetSceneResult();
      // Backing out of the dialog returns to the general pick rather than leaving the command.
      if (r == kResultDialogBack) {
        StepJump(2);
        return kStepRunning;
      }
      if (r != kResultConfirm) return kStepRunning;
      // The general or the country may have become unavailable while the dialog was open.
      if (CheckCommandAvailable(id, w.busyo, kNoSiro, PlayerDaimyoId, 0xFFFF, cmd::MapSelection())) {
        if (const std::string why = GetCommandReasonText(); !why.empty()) cmd::ShowRefusal(why);
        StepJump(2);
        return kStepRunning;
      }
      // Only the call that matches kind runs. Each one reports its own result message.
      if (kind == KuniCmd::kFlood) CarryOutFlood(w.busyo, w.kuni);
      if (kind == KuniCmd::kMarket) CarryOutMarket(w.busyo, w.kuni);
      if (kind == KuniCmd::kLevy) CarryOutLevy(w.busyo, w.kuni);
      RefreshCommandMenus(2);
      // The result is held for reading before step 1 asks for the next general.
      SetFrameWait(kResultWait, WaitFor::kReading);
      cmd::ResultTold();
      StepJump(1);
      return kStepRunning;
    }
    case kStepLeave:
      return cmd::FinishCommand(true);
  }
  return kStepRunning;
}

// A choice on the map: its first pass closes the dialog, clears the marks and sets the prompt and
// the selection mode; backing out leaves the command. True while there is no choice to read.
bool MapChoicePending(const char* prompt, int selMode) {
  SlgScenePort& s = SlgScene();
  SlgMapView& view = MapView();
  if (cmd::FirstPass()) {
    s.FinishDialog();
    cmd::ClearPicks();
    s.ShowMessage(prompt, 0, false);
    s.SetSelMode(selMode);
    return true;
  }
  // After the first pass, a back-out jumps to the leave step. The function still returns true, so
  // the caller reads no selection on that frame.
  if (view.GetSceneResult() == kResultBack) {
    StepJump(kStepLeave);
    return true;
  }
  return false;
}

// Castle works: how many levels may be offered for the chosen general's castle, with the message
// that explains a smaller offer.
void OfferCastleLevels() {
  CommandWork& w = W();
  const SiroRecord& c = SiroTable[w.siro];
  char text[96];
  // The offer starts at 3 levels. The castle's own maximum can lower it, and only after that the
  // clan's cap from GetSiroLevelCap. For example, level 5 with maxLevel 6 offers 1 level with the
  // first message, while level 5 with maxLevel 10 and a cap of 6 offers 1 level with the second. A
  // negative gap is clamped to 0.
  w.levels = 3;
  if (c.maxLevel - c.level < 3) {
    w.levels = std::max(c.maxLevel - c.level, 0);
    std::snprintf(text, sizeof text, "この城は(%2d)より\n増築できません", c.maxLevel);
    SlgScene().ShowMessage(text, 7, false);
    SetFrameWait(kResultWait, WaitFor::kReading);
    return;
  }
  const int cap = GetSiroLevelCap(PlayerDaimyoId, w.siro);
  if (cap - c.level < 3) {
    w.levels = std::max(cap - c.level, 0);
    std::snprintf(text, sizeof text, "現在の我が家の規模での増築は\n(%2u)までです", static_cast<unsigned>(cap));
    SlgScene().ShowMessage(text, 7, false);
    SetFrameWait(kResultWait, WaitFor::kReading);
  }
}

}  // namespace

// Each menu entry re-enters the shared country machine with its own kind on every frame.
int CmdFloodControl() { return RunKuniCommand(KuniCmd::kFlood); }
int CmdFreeMarket() { return RunKuniCommand(KuniCmd::kMarket); }
int CmdLevy() { return RunKuniCommand(KuniCmd::kLevy); }

// The castle works step machine. Step 2 picks a general and offers levels for his own castle. Step
// 3 lowers the offer to what the budget allows. Step 4 names the castle, lets the player choose
// the count, checks again and applies, then returns to step 1 so another general can be picked.
int CmdExtendCastle() {
  SlgScenePort& s = SlgScene();
  SlgMapView& view = MapView();
  CommandWork& w = W();
  const int open = cmd::OpenFlow({.command = kCmdCastleWorks, .leaveStep = kStepLeave}, [&] {
    cmd::BeginOnCurrentKuni(kCmdCastleWorks);
    w.busyo = kNoBusyo;
  });
  if (open != cmd::kFlowRuns) return open;
  switch (StepGet()) {
    case 1:
      StepNext();
      return kStepRunning;
    case 2: {
      const int r = cmd::ChooseBusyo(kCmdCastleWorks, 1, kAskBusyo);
      if (r < 0) {
        w.kuni = 255;  // backing out of the choice does not reselect the country
        StepJump(kStepLeave);
      }
      if (r > 0) {
        // The works always go to the castle the general is stationed at, never to a castle picked
        // on the map.
        w.kuni = CurrentKuniId;
        w.siro = BusyoTable[w.busyo].siro;
        cmd::Voice(w.busyo, 1);
        view.SetSelectedCastle(w.siro);  // the works are on his castle: the map shows which
        OfferCastleLevels();
        StepNext();
      }
      return kStepRunning;
    }
    case 3: {
      bool lowered = false;
      // The offer drops one level at a time until the works are affordable, but never below 1. For
      // example, an offer of 3 where only 2 are affordable becomes 2 and shows the budget message.
      // An offer of 0 from OfferCastleLevels is left as it is.
      while (w.levels > 1 && !IsSiroWorkAffordable(w.busyo, w.levels)) {
        --w.levels;
        lowered = true;
      }
      if (lowered) {
        char text[96];
        std::snprintf(text, sizeof text, "この予算で普請可能レベルは\n(%2d)で最大です", w.levels);
        s.ShowMessage(text, 7, false);
        SetFrameWait(kResultWait, WaitFor::kReading);
      }
      w.count = w.levels;  // the most the dialog may give back
      StepNext();
      return kStepRunning;
    }
    case 4: {
      // The offer's messages may have been read with another general marked: his castle's offer.
      if (SubStepGet() <= 1 && cmd::PickMoved(w.busyo, 1)) return kStepRunning;
      if (SubStepGet() == 0) {
        // The castle the levels go to, named while the player chooses them.
        char text[128];
        std::snprintf(text, sizeof text, "%sの規模(%2d)を\n幾つ上げますか？", GetSiroName(w.siro, true),
                      SiroTable[w.siro].level);
        s.ShowMessage(text, 7, false);
        SubStepSet(1);
        return kStepRunning;
      }
      if (SubStepGet() == 1) {
        // The money cost follows the count. The bar runs from 1 up to the offer and starts at the
        // offer.
        if (s.OpenDialog(slgdlg::kNumber, w.busyo, 0, 0)) {
          s.SetDialogValues(slgdlg::bar::kFirstNumber, kCastleWorksCp);
          s.SetDialogValues(slgdlg::bar::kSecondNumber, SiroWorkCost(w.busyo, w.levels));
          s.SetDialogValues(slgdlg::bar::kMaximum, w.levels);
          s.SetDialogValues(slgdlg::bar::kValue, w.levels);
          s.SetDialogValues(slgdlg::bar::kMinimum, 1);
        }
        SubStepSet(2);
        return kStepRunning;
      }
      // The dialog's chosen count, kept within what was offered.
      const int chosen = view.GetDialogResult(slgdlg::bar::kValue);
      if (chosen >= 0) {
        // The chosen value is clamped to between 1 and the offer, with a floor of 1. The money
        // cost is reset only when the count changes, so the dialog is not refreshed on every
        // frame.
        const int v = std::clamp(chosen, 1, std::max(w.count, 1));
        if (v != w.levels) {
          w.levels = v;
          s.SetDialogValues(slgdlg::bar::kSecondNumber, SiroWorkCost(w.busyo, w.levels));
        }
      }
      if (!cmd::DialogConfirmed(2)) return kStepRunning;
      // A refusal here shows no reason text, closes the dialog and goes back to picking a general.
      if (!CanDoCastleWorks(w.busyo, w.levels)) {
        cmd::ShowRefusal("");
        s.FinishDialog();
        StepJump(2);
        return kStepRunning;
      }
      cmd::Voice(w.busyo, HasSkillEffect(w.busyo, 27) ? 2 : 3);
      ApplyCastleWorks(w.busyo, w.siro, w.levels);
      // The map and menus are refreshed after ApplyCastleWorks, so the message below reads the
      // castle's new level.
      SelectSlgKuni(CurrentKuniId, true);
      RefreshSlgMainMap(1, -1, 1);
      RefreshCommandMenus(2);
      s.FinishDialog();
      s.RefreshMapMenu();
      {
        char text[128];
        std::snprintf(text, sizeof text, "%sの規模が(%2d)になりました", GetSiroName(w.siro, true),
                      SiroTable[w.siro].level);
        s.ShowMessage(text, 7, false);
        SetFrameWait(kResultWait, WaitFor::kReading);
      }
      cmd::ResultTold();
      StepJump(1);
      return kStepRunning;
    }
    case kStepLeave:
      // The country is selected again on leaving, except after a back-out from the general pick,
      // which set w.kuni to 255.
      return cmd::FinishCommand(w.kuni != 255);
  }
  return kStepRunning;
}

// The move step machine. Step 2 takes the first marked general, and his castle becomes the source.
// Step 3 lets more generals be marked and waits for a different castle as the destination. Step 4
// checks the whole group and opens the move dialog with its price. Step 5 moves every marked
// general. Step 1 resets the source, the destination and the count on each round.
int CmdMoveBusyo() {
  SlgScenePort& s = SlgScene();
  SlgMapView& view = MapView();
  CommandWork& w = W();
  const int open = cmd::OpenFlow({.command = kCmdMove, .leaveStep = kStepLeave, .wait = 0},
                                 [&] { cmd::BeginOnCurrentKuni(kCmdMove); });
  if (open != cmd::kFlowRuns) return open;
  switch (StepGet()) {
    case 1:
      w.siro = kNoSiro;
      w.target = kNoSiro;
      w.count = 0;
      StepNext();
      return kStepRunning;
    case 2: {
      if (MapChoicePending(kAskBusyo, 2)) return kStepRunning;
      const int g = view.GetMarkedBusyo();
      // Until a general within range is marked, the step just waits.
      if (g < 0 || g >= kBusyoCount) return kStepRunning;
      // Another clan's general is refused as every command's pick is (the marks may name one).
      if (const std::string why = cmd::PickRefusal(kCmdMove, g, kNoSiro); !why.empty()) {
        cmd::ShowRefusal(why);
        view.ClearMarkedBusyo();
        return kStepRunning;
      }
      w.siro = BusyoTable[g].siro;
      // w.count holds how many generals are marked, so step 3 refreshes the map menu only when
      // that number changes.
      w.count = 1;
      cmd::NotePick();
      StepNext();
      return kStepRunning;
    }
    case 3: {
      if (cmd::FirstPass()) {
        s.SetSelMode(3);
        s.FinishDialog();
        s.ShowMessage("どの武将、または\nどの城にしますか？", 0, false);
        return kStepRunning;
      }
      const int n = view.CountMarkedBusyo();
      // Unmarking every general returns to picking the first one.
      if (n == 0) {
        StepJump(2);
        return kStepRunning;
      }
      if (n != w.count) {
        w.count = n;
        s.RefreshMapMenu();
      }
      const uint16_t dest = view.GetSelectedCastle();
      const int r = view.GetSceneResult();
      // Selecting the source castle itself is ignored; any other castle becomes the destination. A
      // back-out is read only while no destination has been chosen.
      if (dest != kNoSiro && dest != w.siro) {
        w.target = dest;
        StepNext();
        return kStepRunning;
      }
      if (r == kResultBack) StepJump(kStepLeave);
      return kStepRunning;
    }
    case 4: {
      if (cmd::FirstPass()) {
        // Every marked general, and the destination, must pass the check before the price is shown.
        std::vector<int32_t> marked;
        view.GetMarkedBusyoList(marked);
        // The price is per general. For example, three marked generals cost three times
        // MoveCostPerBusyo for the clan's rank.
        const int price = MoveCostPerBusyo(P().rank) * static_cast<int>(marked.size());
        // Each refusal with its own reason. Every general's check takes the whole marked group, so
        // it also refuses the group's points, price and room.
        std::string why = marked.empty() ? CommandRefusalReason(68) : "";
        for (size_t i = 0; i < marked.size() && why.empty(); ++i) {
          const int32_t g = marked[i];
          const bool own = g >= 0 && g < kBusyoCount && GetBusyoDaimyo(static_cast<uint32_t>(g)) == PlayerDaimyoId;
          // An own general from another castle gets the one-castle message. Every other general,
          // including another clan's, goes through the normal pick check against the destination.
          // The loop stops at the first refusal.
          why = own && BusyoTable[g].siro != w.siro ? kMoveOneCastle : cmd::PickRefusal(kCmdMove, g, w.target);
        }
        if (!why.empty()) {
          cmd::ShowRefusal(why);
          // Selecting the source castle again clears the destination as step 3 sees it, so step 3
          // waits for a new one and does not move on at once.
          view.SetSelectedCastle(w.siro);
          StepJump(3);
          return kStepRunning;
        }
        if (s.OpenDialog(slgdlg::kMove, w.siro, w.target, 0)) {
          for (int32_t g : marked) s.SetDialogValues(slgdlg::march::kAddGeneral, g);
          s.SetDialogValues(slgdlg::march::kFirstNumber, kMoveCp);
          s.SetDialogValues(slgdlg::march::kSecondNumber, price);
          s.SetDialogValues(slgdlg::march::kRefresh, 0);
        }
        s.ShowMessage(kConfirm, 7, false);
        return kStepRunning;
      }
      cmd::AwaitConfirm(w.siro, 3);
      return kStepRunning;
    }
    case 5: {
      std::vector<int32_t> marked;
      view.GetMarkedBusyoList(marked);
      // The marks are read again when the move is applied, so it covers the generals that were
      // marked at confirmation.
      ApplyMove(w.siro, w.target, marked);
      s.FinishDialog();
      SelectSlgKuni(CurrentKuniId, true);
      RefreshSlgMainMap(1, -1, 1);
      RefreshCommandMenus(2);
      cmd::ResultTold(w.target);
      StepJump(1);
      return kStepRunning;
    }
    case kStepLeave:
      return cmd::FinishCommand(false);
  }
  return kStepRunning;
}

// The stationing step machine. Step 2 picks a castle that has room. Step 3 opens the reserve
// general table. Step 4 handles a dismissal asked from the table. Step 5 shows the move dialog for
// the chosen generals, and step 6 stations them. While the clan still has reserve generals after
// stationing, the command starts again at step 1; otherwise it leaves.
int CmdStationBusyo() {
  SlgScenePort& s = SlgScene();
  SlgMapView& view = MapView();
  CommandWork& w = W();
  const int open = cmd::OpenFlow({.command = kCmdReserve, .leaveStep = kStepLeave, .wait = 0},
                                 [&] { cmd::BeginOnCurrentKuni(kCmdReserve); });
  if (open != cmd::kFlowRuns) return open;
  switch (StepGet()) {
    case 1:
      w.siro = kNoSiro;
      w.target = kNoBusyo;
      w.levels = 0;
      StepNext();
      return kStepRunning;
    case 2: {
      if (MapChoicePending("どの城にしますか？", 5)) return kStepRunning;
      const uint16_t c = view.GetSelectedCastle();
      if (c == kNoSiro) return kStepRunning;
      bool refused = true;
      std::string why;
      // The checks run in order and the first one that fails gives the reason: the castle is out
      // of the slot range, then the command check for that castle, then the castle has no room.
      if (c >= kSiroSlots)
        why = CommandRefusalReason(79);
      else if (CheckCommandAvailable(kCmdReserve, kNoBusyo, c, PlayerDaimyoId, 0xFFFF, cmd::MapSelection()))
        why = GetCommandReasonText();
      else if (SiroBusyoRoom(c) <= 0)
        why = CommandRefusalReason(25);
      else
        refused = false;
      if (refused) {
        cmd::ShowRefusal(why);
        view.ClearMarkedBusyo();
        // Both marks are cleared so that the refused castle is not read again on the next frame.
        view.SetSelectedCastle(kNoSiro);
        return kStepRunning;
      }
      w.siro = c;
      // w.levels is reused here to hold the castle's free room, which step 3 passes to the reserve
      // table dialog.
      w.levels = SiroBusyoRoom(c);
      StepNext();
      return kStepRunning;
    }
    case 3: {
      if (cmd::FirstPass()) {
        if (s.OpenDialog(slgdlg::kGeneralTable, PlayerDaimyoId, slgdlg::general_table::kReserve, w.levels))
          s.SetDialogValues(slgdlg::general_table::kTarget, w.siro);
        return kStepRunning;
      }
      if (view.GetSceneResult() == kResultDialogBack) {
        StepJump(kStepLeave);
        return kStepRunning;
      }
      const int confirmed = view.GetDialogResult(slgdlg::general_table::kAnswer);
      // Any non-negative answer other than 0xFFFF goes on to the confirmation in step 5. Otherwise
      // the table may ask for a dismissal.
      if (confirmed != 0xFFFF && confirmed >= 0) {
        StepJump(5);
        return kStepRunning;
      }
      if (cmd::DismissalAsked()) StepJump(4);
      return kStepRunning;
    }
    case 4:
      // Only the player's reserve generals are dismissed from here.
      if (cmd::DismissalAnswered(
              [](uint16_t b) { return IsBusyoInKakuuSiro(b) && GetBusyoDaimyo(b) == PlayerDaimyoId; })) {
        w.target = kNoBusyo;
        StepJump(3);
        SubStepSet(1);  // the reserve dialog stays open
      }
      return kStepRunning;
    case 5: {
      // Sub-step 0 closes the table. Sub-step 1 waits until no dialog is open, then opens the move
      // dialog with no source castle and zero costs, filled from the view's list B. That same list
      // is what step 6 stations.
      if (SubStepGet() == 0) {
        s.FinishDialog();
        SubStepSet(1);
      }
      if (SubStepGet() == 1) {
        if (!s.IsNoDialog()) return kStepRunning;
        if (s.OpenDialog(slgdlg::kMove, slgdlg::march::kNoCastle, w.siro, 0)) {
          for (int32_t g : view.GetListB()) s.SetDialogValues(slgdlg::march::kAddGeneral, g);
          s.SetDialogValues(slgdlg::march::kFirstNumber, 0);
          s.SetDialogValues(slgdlg::march::kSecondNumber, 0);
          s.SetDialogValues(slgdlg::march::kRefresh, 0);
        }
        s.ShowMessage(kConfirm, 7, false);
        SubStepSet(2);
        return kStepRunning;
      }
      cmd::AwaitConfirm(w.siro, 1);
      return kStepRunning;
    }
    case 6: {
      ApplyStationing(w.siro, view.GetListB());
      s.FinishDialog();
      SelectSlgKuni(CurrentKuniId, true);
      RefreshSlgMainMap(1, -1, 1);
      RefreshCommandMenus(2);
      // Step 1 is re-entered while reserve generals remain, so the player can fill another castle.
      StepJump(CountDaimyoKakuuBusyo(PlayerDaimyoId) > 0 ? 1 : kStepLeave);
      return kStepRunning;
    }
    case kStepLeave:
      return cmd::FinishCommand(false);
  }
  return kStepRunning;
}
