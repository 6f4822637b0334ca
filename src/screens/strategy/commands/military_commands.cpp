// Military commands (recruit, train, reward, guns) and the information commands shared by the
// menus, with the visit of the politics menu.
#include <algorithm>
#include <cstdio>

#include "core/frame_wait.h"
#include "core/question_kind.h"
#include "core/step_machine.h"
#include "world/commands/command_costs.h"
#include "world/commands/command_rules.h"
#include "screens/strategy/commands/player_commands.h"
#include "screens/strategy/slg_map_view.h"
#include "screens/strategy/soldier_unit.h"
#include "world/placement.h"
#include "world/record_lists.h"
#include "world/slg_util.h"
#include "world/turn/command_check.h"
#include "world/turn/season_turn.h"
#include "world/turn/turn_loop.h"
#include "world/world_ports.h"
#include "world/world_queries.h"
#include "world/world_tables.h"

namespace {

// Runs the military commands and the shared information commands as per-frame step machines over
// the shared CommandWork record. Each returns kStepRunning until its way out returns 0 through
// LeaveMilitary or StepFinish. Recruiting and guns share a pattern: a yes/no purchase the first
// time, then a general pick. After that, steps cut the offered count to the general's room and to
// the clan's money, each with a message, and a count dialog shows a cost that follows the bar.
// Reward, training, the information commands and visits each drive their own dialog states and
// read the answers the map view reports.
constexpr const char* kAskBusyo = "どの武将にしますか？";
// The way-out step of every command here. Back-outs jump to it, and it must stay clear of the
// numbered steps 1 to 6 and of step 9, which CmdDaimyoInfo uses.
constexpr int kStepLeave = 10;

DaimyoRecord& P() { return DaimyoTable[PlayerDaimyoId]; }
CommandWork& W() { return g_CommandWork; }

// Soldiers and guns of the lines below are counted in men, as the lists and panels count them.
unsigned Men(int units) { return static_cast<unsigned>(slgunit::Men(units)); }

// Formats one message with up to two unsigned values into a 128-byte buffer and shows it. Callers
// with only one value pass 0 as the second.
void Say(const char* fmt, unsigned a, unsigned b) {
  char text[128];
  std::snprintf(text, sizeof text, fmt, a, b);
  SlgScene().ShowMessage(text, 7, false);
}

// The common way out with the current country selected again after the focus comes back, then
// the routine's end.
int LeaveMilitary() {
  cmd::LeaveCommand(false);
  SelectSlgKuni(CurrentKuniId, true);
  RefreshSlgMainMap(1, -1, 1);
  StepFinish();
  return 0;
}

// Start of a military command: panel subject, focus on the current country.
void BeginMilitary(int id) {
  cmd::BeginOnCurrentKuni(id);
  W().busyo = kNoBusyo;
}

// The yes/no question before the turn's first purchase (recruits in a country, the clan's guns):
// true once answered yes with `cp` CP at hand (the caller pays). A no, or too few CP (the refusal
// shown), jumps to the way out.
bool ConfirmPurchase(int kind, const char* question, int cp) {
  SlgScenePort& s = SlgScene();
  if (cmd::FirstPass()) {
    s.OpenDialogScene(kind, 1);
    s.ShowMessage(question, 7, false);
    return false;
  }
  const int a = MapView().GetDialogSceneResult();
  // A dialog scene answer of 2 leaves the command and an answer of 1 goes on; anything else keeps
  // waiting.
  if (a == 2) StepJump(kStepLeave);
  if (a != 1) return false;
  // The CP are checked here but not spent.
  if (P().cp < cp) {
    cmd::ShowRefusal(CommandRefusalReason(1));
    StepJump(kStepLeave);
    return false;
  }
  return true;
}

// The number dialog shows what its 決定 costs: no CP (the purchase's CP were paid when it began)
// and `each` money per unit of the count chosen on the bar, following the bar.
void OpenCountDialog(int dialog, int each) {
  SlgScenePort& s = SlgScene();
  CommandWork& w = W();
  if (!s.OpenDialog(dialog, w.busyo, 0, 0)) return;
  // w.value remembers the bar value last priced, so FollowChosenCount changes the cost only when
  // the bar moves.
  w.value = w.count;
  s.SetDialogValues(slgdlg::bar::kFirstNumber, 0);
  s.SetDialogValues(slgdlg::bar::kSecondNumber, each * w.count);
  s.SetDialogValues(slgdlg::bar::kMaximum, w.count);
  s.SetDialogValues(slgdlg::bar::kValue, w.count);
}
// Keeps the money cost in step with the bar. For example, with each at 3 and 4 chosen out of an
// offer of 10, the cost shown becomes 12. A value above w.count is priced as w.count, and a
// negative read is ignored.
void FollowChosenCount(int each) {
  CommandWork& w = W();
  const int chosen = MapView().GetDialogResult(slgdlg::bar::kValue);
  if (chosen < 0 || chosen == w.value) return;
  w.value = chosen;
  SlgScene().SetDialogValues(slgdlg::bar::kSecondNumber, each * std::clamp(chosen, 0, w.count));
}

}  // namespace

// The recruit step machine. Step 1 reads the clan's hire limit and the current country. Step 2
// opens recruitment there after the first-time purchase and reports the applicants. Step 3 takes a
// marked general. Steps 4 and 5 lower the count to his room and to the clan's money. Step 6 takes
// the chosen count and applies it, then the machine returns to step 1. The map buttons are
// unlocked on leaving.
int CmdRecruitSoldiers() {
  SlgScenePort& s = SlgScene();
  SlgMapView& view = MapView();
  CommandWork& w = W();
  const int open = cmd::OpenFlow({.command = kCmdRecruit, .leaveStep = kStepLeave, .lockMap = true},
                                 [&] { BeginMilitary(kCmdRecruit); });
  if (open != cmd::kFlowRuns) return open;
  switch (StepGet()) {
    case 1:
      w.hireLimit = GetHireLimit(PlayerDaimyoId);
      w.kuni = CurrentKuniId;
      StepNext();
      return kStepRunning;
    case 2: {
      KuniRecord& k = KuniTable[w.kuni];
      // 255 applicants marks a country where recruitment has not yet been opened. After
      // OpenRecruitment the step is rerun from sub-step 0 and is expected to take the other branch
      // on the next frame.
      if (k.applicants == 255) {
        // The first recruitment in a country costs 1 CP.
        if (!ConfirmPurchase(question_kind::kYesNo, "この国で兵を募集しますか？", kRecruitCp)) return kStepRunning;
        const uint16_t skilled = OpenRecruitment(w.kuni);
        if (skilled != kNoBusyo) cmd::Voice(skilled, 2);
        RefreshSlgMainMap(1, -1, 1);
        SelectSlgKuni(w.kuni, true);
        RefreshCommandMenus(1);
        Say("応募兵は(%2u)、\n我が家の規模で(%2u)雇えます", Men(k.applicants), Men(w.hireLimit));
        SubStepSet(0);
        return kStepRunning;
      }
      Say("残り応募兵は(%2u)、\n我が家の規模で(%2u)雇えます", Men(k.applicants), Men(w.hireLimit));
      s.SetSelMode(1);
      StepNext();
      return kStepRunning;
    }
    case 3: {
      if (cmd::FirstPass()) {
        cmd::ClearPicks();
        return kStepRunning;
      }
      switch (cmd::TakeMarkedBusyo(kCmdRecruit)) {
        case cmd::Pick::kBack:
          StepJump(kStepLeave);
          break;
        case cmd::Pick::kNone:
          // Another country chosen on the map while no general is marked: start over there.
          if (CurrentKuniId != w.kuni) {
            RefreshCommandMenus(1);
            StepJump(1);
          }
          break;
        case cmd::Pick::kRefused:
          break;
        case cmd::Pick::kChosen:
          StepNext();
          break;
      }
      return kStepRunning;
    }
    case 4: {
      w.count = std::min<int>(KuniTable[w.kuni].applicants, w.hireLimit);
      // A general holds at most 50 soldier units. For example, one with 42 can take 8, so an offer
      // of 20 becomes 8 and shows the message. A general at or over 50 is offered 0.
      const int room = 50 - BusyoTable[w.busyo].soldiers;
      if (w.count > room) {
        w.count = std::max(room, 0);
        Say("武将たちは兵( %3u)を\n管理するので精一杯です", Men(50), 0);
        SetFrameWait(kResultWait, WaitFor::kReading);
      }
      StepNext();
      return kStepRunning;
    }
    case 5:
      // Each soldier unit costs 1 money, so the count is cut to the clan's money and the country's
      // applicants are limited to match.
      if (P().money < w.count) {
        LimitApplicantsToMoney(w.kuni);
        w.count = P().money;
        Say("この予算で兵は(%2d)で最大、\nどう割り振りますか？", Men(w.count), 0);
        SetFrameWait(kResultWait, WaitFor::kReading);
      }
      StepNext();
      return kStepRunning;
    case 6: {
      if (SubStepGet() == 0 && cmd::PickMoved(w.busyo, 3)) return kStepRunning;
      if (cmd::FirstPass()) {
        // A soldier costs 1.
        OpenCountDialog(slgdlg::kNumber, 1);
        return kStepRunning;
      }
      FollowChosenCount(1);
      const int chosen = view.GetDialogResult(slgdlg::bar::kValue);
      if (!cmd::DialogConfirmed(3)) return kStepRunning;
      // The number never passes the offered count, so soldiers, applicants and money stay in range.
      const int v = std::clamp(chosen < 0 ? w.count : chosen, 0, w.count);
      ApplyRecruit(w.busyo, w.kuni, v);
      RefreshSlgMainMap(1, -1, 1);
      s.FinishDialog();
      cmd::ResultTold();
      StepJump(1);
      return kStepRunning;
    }
    case kStepLeave:
      s.LockMapButtons(false);
      return LeaveMilitary();
  }
  return kStepRunning;
}

int CmdDistributeGuns() {
  // Gun distribution. The clan buys a gun lot once; a gunsLeft of 255 marks that none has been
  // bought. For each general, the offer is then cut to his soldiers without guns and to what the
  // money buys at the current country's price, and the chosen count is applied at that price.
  SlgScenePort& s = SlgScene();
  SlgMapView& view = MapView();
  CommandWork& w = W();
  const int open = cmd::OpenFlow({.command = kCmdGuns, .leaveStep = kStepLeave}, [&] { BeginMilitary(kCmdGuns); });
  if (open != cmd::kFlowRuns) return open;
  DaimyoRecord& p = P();
  switch (StepGet()) {
    case 1:
      // The marks are cleared by the pick (step 3), which keeps a general picked meanwhile.
      StepNext();
      return kStepRunning;
    case 2:
      if (p.gunsLeft == 255) {
        if (!ConfirmPurchase(question_kind::kBuyGuns, "", p.gunRate)) return kStepRunning;
        BuyGunLot();
        RefreshSlgMainMap(1, -1, 1);
        Say("入手鉄砲数は(%2d)です、\nどの武将に割り振りますか？", Men(p.gunsLeft), 0);
      } else {
        Say("残り入手鉄砲数は(%2d)です", Men(p.gunsLeft), 0);
      }
      s.FocusKuni(CurrentKuniId, 1);
      s.SetSelMode(1);
      StepNext();
      return kStepRunning;
    case 3: {
      if (cmd::FirstPass()) {
        cmd::ClearPicks();
        return kStepRunning;
      }
      const cmd::Pick pick = cmd::TakeMarkedBusyo(kCmdGuns);
      if (pick == cmd::Pick::kBack) StepJump(kStepLeave);
      if (pick == cmd::Pick::kChosen) StepNext();
      return kStepRunning;
    }
    case 4: {
      w.count = p.gunsLeft;
      // The room is the general's soldiers minus the guns he already holds, never negative. For
      // example, 30 soldiers with 25 guns leave room for 5.
      const int room = std::max(BusyoTable[w.busyo].soldiers - BusyoTable[w.busyo].guns, 0);
      if (room < w.count) {
        w.count = room;
        s.ShowMessage("殆どの兵が鉄砲を持っています", 7, false);
        SetFrameWait(30, WaitFor::kReading);
      }
      StepNext();
      return kStepRunning;
    }
    case 5: {
      const int price = GetGunPrice(CurrentKuniId);
      if (p.money < price * w.count) {
        // The guns left are cut to what the money buys and capped at 254, so they never read as
        // the 255 marker. For example, money of 100 at a price of 15 gives 6.
        p.gunsLeft = static_cast<uint8_t>(std::min(p.money / price, 254));
        w.count = p.gunsLeft;
        Say("この予算で鉄砲数は(%2d)で最大、\nどう割り振りますか？", Men(w.count), 0);
        SetFrameWait(30, WaitFor::kReading);
      }
      StepNext();
      return kStepRunning;
    }
    case 6: {
      const int price = GetGunPrice(CurrentKuniId);
      // The price is read again on every frame, and the PickMoved check comes before the dialog
      // opens.
      if (SubStepGet() == 0 && cmd::PickMoved(w.busyo, 3)) return kStepRunning;
      if (cmd::FirstPass()) {
        OpenCountDialog(slgdlg::kGuns, price);
        return kStepRunning;
      }
      FollowChosenCount(price);
      const int chosen = view.GetDialogResult(slgdlg::bar::kValue);
      if (!cmd::DialogConfirmed(3)) return kStepRunning;
      // When the bar value has not been read, the full offer is used.
      ApplyGuns(w.busyo, std::clamp(chosen < 0 ? w.count : chosen, 0, w.count), price);
      RefreshSlgMainMap(1, -1, 1);
      s.FinishDialog();
      cmd::ResultTold();
      StepJump(1);
      return kStepRunning;
    }
    case kStepLeave:
      return LeaveMilitary();
  }
  return kStepRunning;
}

// The reward step machine. Step 2 waits for a marked general and refuses another clan's generals,
// bonds and full loyalty. Step 3 opens the reward bar and prices the choice. It refuses when the
// money is short; otherwise it applies the reward and reports the loyalty rise before returning to
// step 1.
int CmdReward() {
  SlgScenePort& s = SlgScene();
  SlgMapView& view = MapView();
  CommandWork& w = W();
  const int open =
      cmd::OpenFlow({.command = kCmdReward, .leaveStep = kStepLeave, .wait = 30}, [&] { BeginMilitary(kCmdReward); });
  if (open != cmd::kFlowRuns) return open;
  switch (StepGet()) {
    case 1:
      StepNext();
      return kStepRunning;
    case 2: {
      if (cmd::FirstPass()) {
        view.SetPanelDaimyo(0);
        s.FinishDialog();
        cmd::ClearPicks();
        s.SetSelMode(1);
        s.ShowMessage(kAskBusyo, 0, false);
        return kStepRunning;
      }
      if (view.GetSceneResult() == kResultBack) {
        StepJump(kStepLeave);
        return kStepRunning;
      }
      const int g = view.GetMarkedBusyo();
      if (g < 0 || g >= kBusyoCount) return kStepRunning;
      std::string refusal;
      // Another clan's general first: no check ran for him, so the reason list is another's.
      switch (GetBusyoDaimyo(static_cast<uint32_t>(g)) != PlayerDaimyoId ? RewardRefusal::kUnavailable
                                                                         : CheckReward(static_cast<uint16_t>(g))) {
        case RewardRefusal::kBond:
          refusal = CommandRefusalReason(kReasonLoyaltyFixed);
          break;
        case RewardRefusal::kLoyaltyFull:
          refusal = CommandRefusalReason(kReasonLoyaltyFull);
          break;
        case RewardRefusal::kUnavailable:
          refusal = cmd::PickRefusal(kCmdReward, g, kNoSiro);
          break;
        default:
          break;
      }
      if (!refusal.empty()) {
        // He is unmarked at once: a row marked while the refusal is read is the next pick.
        cmd::ShowRefusal(refusal);
        SetFrameWait(30, WaitFor::kReading);
        view.ClearMarkedBusyo();
        cmd::RetakePick(2);
        return kStepRunning;
      }
      w.busyo = static_cast<uint16_t>(g);
      cmd::NotePick();
      StepNext();
      return kStepRunning;
    }
    case 3: {
      if (SubStepGet() == 0 && cmd::PickMoved(w.busyo, 2)) return kStepRunning;
      if (cmd::FirstPass()) {
        if (s.OpenDialog(slgdlg::kReward, w.busyo, 0, 0)) {
          s.SetDialogValues(slgdlg::bar::kFirstNumber, 0);
          s.SetDialogValues(slgdlg::bar::kSecondNumber, GetRewardMinChoice());
          // The bar runs from 1 to 2 and starts on the large reward when PriceReward(true) reports
          // large.
          s.SetDialogValues(slgdlg::bar::kMaximum, 2);
          s.SetDialogValues(slgdlg::bar::kValue, PriceReward(true).large ? 2 : 1);
          s.SetDialogValues(slgdlg::bar::kMinimum, 1);
        }
        return kStepRunning;
      }
      // The bar's chosen value: 1 the small reward, 2 the large one.
      const int choice = view.GetDialogResult(slgdlg::bar::kValue);
      if (!cmd::DialogConfirmed(1)) return kStepRunning;
      // The reward is priced again only at confirmation, for the choice that is then on the bar.
      const RewardResult price = PriceReward(choice == 2);
      if (price.refusal == RewardRefusal::kNoMoney) {
        cmd::ShowRefusal(CommandRefusalReason(5));
        s.FinishDialog();
        StepJump(1);
        return kStepRunning;
      }
      cmd::Voice(w.busyo, 7);
      // The message tells what the general gained: the drawn rise stops at the loyalty's maximum.
      const int before = BusyoTable[w.busyo].loyalty;
      ApplyReward(w.busyo, price);
      // The rise is measured from the loyalty before and after ApplyReward. For example, 90 before
      // and 97 after prints 7.
      const int rise = BusyoTable[w.busyo].loyalty - before;
      RefreshSlgMainMap(1, -1, 1);
      s.FinishDialog();
      RefreshCommandMenus(1);
      {
        // What the reward did, before the next general is asked for.
        char text[128];
        std::snprintf(text, sizeof text, "%sの忠誠が(%2d)上がりました", GetBusyoName(w.busyo), rise);
        s.ShowMessage(text, 7, false);
        SetFrameWait(kRefusalWait, WaitFor::kReading);
      }
      cmd::ResultTold();
      StepJump(1);
      return kStepRunning;
    }
    case kStepLeave:
      return LeaveMilitary();
  }
  return kStepRunning;
}

// The training step machine. Step 2 collects the chosen members from the training dialog. Step 3
// gives each member experience and spends one training CP per member. Step 4 walks the dialog's
// result states with a chosen member's voice, and the command then leaves.
int CmdTrain() {
  SlgScenePort& s = SlgScene();
  SlgMapView& view = MapView();
  CommandWork& w = W();
  const int open =
      cmd::OpenFlow({.command = kCmdTraining, .leaveStep = kStepLeave}, [&] { BeginMilitary(kCmdTraining); });
  if (open != cmd::kFlowRuns) return open;
  switch (StepGet()) {
    case 1:
      StepNext();
      return kStepRunning;
    case 2: {
      if (cmd::FirstPass()) {
        if (s.OpenDialog(slgdlg::kTraining, PlayerDaimyoId, 0, 0)) view.SetDialogState(slgdlg::training::kPicking);
        w.trainedCount = 0;
        return kStepRunning;
      }
      const int n = std::max(view.GetDialogResult(slgdlg::training::kMemberCount), 0);
      const int r = view.GetSceneResult();
      if (r == kResultDialogBack) {
        StepJump(kStepLeave);
        return kStepRunning;
      }
      if (r == kResultConfirm && n > 0) {
        // One CP per trained general: never more generals than CP (nor than the list holds).
        const int most = std::min<int>({n, P().cp, slgdlg::training::kMaxMembers});
        w.trainedCount = 0;
        for (int i = 0; i < most; ++i) {
          const int g = view.GetDialogResult(slgdlg::training::kFirstMember + i);
          // Members out of range or not of the player's clan are dropped. If none is left, the
          // dialog stays open for another choice.
          if (g >= 0 && g < kBusyoCount && GetBusyoDaimyo(static_cast<uint32_t>(g)) == PlayerDaimyoId)
            w.trained[w.trainedCount++] = g;
        }
        if (w.trainedCount == 0) return kStepRunning;
        StepNext();
        return kStepRunning;
      }
      // The member number shown in the dialog is updated only when the count changes.
      if (n != w.count) {
        w.count = n;
        s.SetDialogValues(slgdlg::training::kMemberNumber, n);
      }
      return kStepRunning;
    }
    case 3: {
      SelectSlgKuni(CurrentKuniId, true);
      RefreshSlgMainMap(1, -1, 1);
      MarkClanTrained();
      const int n = w.trainedCount;
      for (int i = 0; i < n; ++i) {
        // Each gain is given whether more than one member trained and the group size, and the gain
        // is written to that member's result slot.
        const int gain = Battle().BusyoGainExperience4(w.trained[i], n > 1 ? 1 : 0, n);
        s.SetDialogValues(slgdlg::training::kFirstResult + i, gain);
      }
      cmd::SpendCp(n * kTrainingCp);
      // In a group, the speaking member is drawn with SlgRandom; a lone member speaks himself.
      w.speaker = n > 1 ? SlgRandom(static_cast<uint8_t>(n - 1)) : 0;
      RefreshCommandMenus(3);
      RefreshCommandMenus(1);
      StepNext();
      return kStepRunning;
    }
    case 4: {
      const int speaker = w.trained[w.speaker];
      // The sub-steps alternate between setting a dialog state and waiting on kAnimationDone. The
      // animation and two voices come first, then the results-ready state, then each member's
      // stage-up with the result page. The last sub-step clears every member's growthMark before
      // leaving.
      switch (SubStepGet()) {
        case 0:
          view.SetDialogState(slgdlg::training::kResultAnimation);
          cmd::Voice(static_cast<uint16_t>(speaker), 24);
          SubStepNext();
          break;
        case 1:
          if (view.GetDialogResult(slgdlg::training::kAnimationDone) <= 0) break;
          cmd::Voice(static_cast<uint16_t>(speaker), 25);
          SubStepNext();
          break;
        case 2:
          view.SetDialogState(slgdlg::training::kResultsReady);
          SubStepNext();
          break;
        case 3:
          if (view.GetDialogResult(slgdlg::training::kAnimationDone) > 0) SubStepNext();
          break;
        case 4:
          for (int i = 0; i < w.trainedCount; ++i) StageUpTrained(static_cast<uint16_t>(w.trained[i]));
          view.SetDialogState(slgdlg::training::kResultPage);
          SubStepNext();
          break;
        case 5:
          if (view.GetDialogResult(slgdlg::training::kAnimationDone) == -1 || s.IsNoDialog()) SubStepNext();
          break;
        default:
          for (int i = 0; i < w.trainedCount; ++i) BusyoTable[w.trained[i]].growthMark = 0;
          StepJump(kStepLeave);
          break;
      }
      return kStepRunning;
    }
    case kStepLeave:
      return LeaveMilitary();
  }
  return kStepRunning;
}

// General information. The flow opens the general table in information mode and jumps straight to
// step 2. A chosen general focuses the map on his country and castle, and a back-out just closes.
// A dismissal asked from the table goes through step 3 and back.
int CmdBusyoInfo() {
  SlgScenePort& s = SlgScene();
  SlgMapView& view = MapView();
  CommandWork& w = W();
  const int open = cmd::OpenFlow({}, [&] {
    s.OpenDialog(slgdlg::kGeneralTable, PlayerDaimyoId, slgdlg::general_table::kInformation, 0);
    StepJump(2);
  });
  if (open != cmd::kFlowRuns) return open;
  switch (StepGet()) {
    case 2: {
      if (view.GetSceneResult() == kResultDialogBack) {
        StepJump(5);
        return kStepRunning;
      }
      const int show = view.GetDialogResult(slgdlg::general_table::kAnswer);
      if (show >= 0 && show < kBusyoCount) {
        w.busyo = static_cast<uint16_t>(show);
        StepJump(4);
        return kStepRunning;
      }
      if (cmd::DismissalAsked()) StepJump(3);
      return kStepRunning;
    }
    case 3:
      // The clan's head is never dismissed.
      if (cmd::DismissalAnswered([](uint16_t b) { return GetBusyoDaimyo(b) == PlayerDaimyoId && P().head != b; }))
        StepJump(2);
      return kStepRunning;
    case 4: {
      const int kuni = GetBusyoKuni(w.busyo);
      // CurrentKuniId moves only for a country index within range; the castle is selected in any
      // case.
      if (kuni >= 0 && kuni < kKuniCount) {
        CurrentKuniId = static_cast<uint8_t>(kuni);
        s.FocusKuni(kuni, 1);
      }
      view.SetSelectedCastle(BusyoTable[w.busyo].siro);
      StepJump(5);
      return kStepRunning;
    }
    case 5:
      s.SetSelMode(0);
      s.FinishDialog();
      // The clan totals are recalculated on every close, since a dismissal in step 3 may have
      // changed the clan.
      RecalcDaimyoTotals(0);
      SelectSlgKuni(CurrentKuniId, true);
      RefreshSlgMainMap(1, -1, 1);
      StepFinish();
      return 0;
  }
  return kStepRunning;
}

// Country information. At the start, each country that holds a castle of the player's clan is
// given flag 8. Picking a country with that flag shows it at once; any other country first asks
// for CP and money.
int CmdSelectKuniInfo() {
  SlgScenePort& s = SlgScene();
  SlgMapView& view = MapView();
  CommandWork& w = W();
  const int open = cmd::OpenFlow({.command = kCmdKuniInfo, .leaveStep = kStepLeave}, [&] {
    view.SetPanelDaimyo(kCmdKuniInfo);
    for (int k = 0; k < kKuniCount; ++k)
      if (DaimyoHasSiroInKuni(static_cast<uint32_t>(k), PlayerDaimyoId)) SetKuniFlag8(static_cast<uint32_t>(k), true);
    w.chosenKuni = 255;
    view.BeginKuniPick();
  });
  if (open != cmd::kFlowRuns) return open;
  switch (StepGet()) {
    case 1:
      w.chosenKuni = 255;
      view.ClearKuniFocus();
      s.SetSelMode(1);
      s.ShowMessage("情報を見たい国を選んでください", 7, false);
      StepNext();
      return kStepRunning;
    case 2: {
      if (cmd::FirstPass()) {
        view.ClearSelectedKuni();
        return kStepRunning;
      }
      if (view.GetSceneResult() == kResultBack) {
        StepJump(kStepLeave);
        return kStepRunning;
      }
      const int k = view.GetSelectedKuni();
      if (k < 0 || k >= kKuniCount) return kStepRunning;
      w.chosenKuni = static_cast<uint8_t>(k);
      if (KuniTable[k].doneFlags & 8) {
        StepJump(4);
        return kStepRunning;
      }
      // The cost confirmation reuses the kLevy dialog, given the information CP and the rank's
      // money cost.
      if (s.OpenDialog(slgdlg::kLevy, kInfoCp, GetInfoCost(P().rank), 0)) {
        s.SetDialogValues(slgdlg::confirm::kFirstNumber, kInfoCp);
        s.SetDialogValues(slgdlg::confirm::kSecondNumber, GetInfoCost(P().rank));
      }
      StepNext();
      return kStepRunning;
    }
    case 3: {
      const int r = view.GetSceneResult();
      if (r == kResultDialogBack) {
        s.FinishDialog();
        StepJump(1);
      } else if (r == kResultConfirm) {
        // Each cost is taken only where it suffices; the information is shown in any case.
        if (P().cp >= kInfoCp) cmd::SpendCp(kInfoCp);
        const int cost = GetInfoCost(P().rank);
        if (P().money >= cost) cmd::SpendMoney(cost);
        s.FinishDialog();
        RefreshSlgMainMap(1, -1, 1);
        // Once confirmed, the country keeps flag 8, so picking it again skips the costs.
        SetKuniFlag8(w.chosenKuni, true);
        RefreshCommandMenus(5);
        StepNext();
      }
      return kStepRunning;
    }
    case 4: {
      if (cmd::FirstPass()) {
        s.FocusKuni(w.chosenKuni, 1);
        return kStepRunning;
      }
      // Leaving the focused view by back-out, or by the focus ending, returns to the country pick.
      if (view.GetSceneResult() == kResultBack || !view.IsKuniFocused()) {
        s.FinishDialog();
        StepJump(1);
      }
      return kStepRunning;
    }
    case kStepLeave:
      view.ShowMapNormal();
      return LeaveMilitary();
  }
  return kStepRunning;
}

// Clan information. Step 9 moves to step 1, whose sub-steps open the clan list and refuse further
// use when the command is greyed. A chosen clan goes to step 2, which asks about buying its
// information. Step 3 buys it and shows the clan on the map, then returns to step 9 to reopen the
// list.
int CmdDaimyoInfo() {
  SlgScenePort& s = SlgScene();
  SlgMapView& view = MapView();
  CommandWork& w = W();
  const int open = cmd::OpenFlow({}, [&] { StepJump(9); });
  if (open != cmd::kFlowRuns) return open;
  switch (StepGet()) {
    case 9:
      StepJump(1);
      return kStepRunning;
    case 1:
      switch (SubStepGet()) {
        case 0:
          if (s.OpenDialog(slgdlg::kClanInfo, PlayerDaimyoId, 0, 0)) {
            s.SetDialogValues(slgdlg::clan_info::kReset, -1);
            s.SetDialogValues(slgdlg::clan_info::kRefusal, 0);
          }
          SubStepSet(1);
          return kStepRunning;
        case 1:
          if (IsCommandGreyed(kCmdClanInfo)) {
            s.SetDialogValues(slgdlg::clan_info::kRefusal, 1);
            // The refusal is shown in the dialog; sub-step 2 then closes it on the next frame and
            // ends the command.
            view.SetDialogKey("これ以上はできません");
            SubStepSet(2);
          } else {
            SubStepSet(3);
          }
          return kStepRunning;
        case 2:
          s.FinishDialog();
          StepFinish();
          return 0;
        default: {
          if (view.GetSceneResult() == kResultDialogBack) {
            s.FinishDialog();
            StepFinish();
            return 0;
          }
          const int c = view.GetDialogResult(slgdlg::clan_info::kChosen);
          if (c >= 0 && c < kDaimyoInPlay) {
            w.chosenClan = static_cast<uint8_t>(c);
            StepJump(2);
          }
          return kStepRunning;
        }
      }
    case 2: {
      // When the chosen clan's turnFlags has bit 2, the costs are shown as 0 and payment does not
      // matter.
      const bool bought = DaimyoTable[w.chosenClan].turnFlags & 2;
      const int cost = GetInfoCost(P().rank);
      // Unbought information the clan cannot pay for is refused instead of spent into a wrap.
      const bool payable = P().cp >= kInfoCp && P().money >= cost;
      if (cmd::FirstPass()) {
        s.SetDialogValues(slgdlg::clan_info::kFirstNumber, bought ? 0 : 1);
        s.SetDialogValues(slgdlg::clan_info::kSecondNumber, bought ? 0 : cost);
        s.SetDialogValues(slgdlg::clan_info::kRefreshNumbers, 0);
        view.SetDialogState(slgdlg::clan_info::kAsking);
        // The reason names the missing CP first and the missing money only when the CP suffice.
        if (!bought && !payable) view.SetDialogKey(CommandRefusalReason(P().cp < kInfoCp ? 1 : 5));
        return kStepRunning;
      }
      // The question's answer as the clan list took it from the dialog scene (-1 until answered).
      const int a = view.GetDialogResult(slgdlg::clan_info::kAnswer);
      if (a == 2 || (a == 1 && !bought && !payable)) {
        // Back to the clan list with nothing picked, or the same pick would ask again at once.
        s.SetDialogValues(slgdlg::clan_info::kReset, -1);
        StepJump(1);
        SubStepSet(3);
      } else if (a == 1) {
        StepNext();
      }
      return kStepRunning;
    }
    case 3: {
      if (cmd::FirstPass()) {
        BuyClanInfo(w.chosenClan);
        s.FinishDialog();
        s.ShowDaimyoOnMap(w.chosenClan);
        RefreshSlgMainMap(1, w.chosenClan, 1);
        RefreshCommandMenus(5);
        return kStepRunning;
      }
      const int a = view.GetSceneResult();
      // A scene result of 1 or 2 ends the map view of that clan and restores the player's own clan
      // on the map.
      if (a == 1 || a == 2) {
        view.ShowOwnDaimyoOnMap();
        RefreshSlgMainMap(1, -1, 1);
        StepJump(9);
      }
      return kStepRunning;
    }
  }
  return kStepRunning;
}

// Visits. Step 2 lists the events and gives the dialog the player's CP. Step 3 charges the visit's
// CP by the entry's flag bit 1 and starts the event. Step 4 restores the map focus noted at the
// start. On leaving, every event whose key is a general index marks that general as met.
int CmdVisitBusyo() {
  SlgScenePort& s = SlgScene();
  SlgMapView& view = MapView();
  CommandWork& w = W();
  const int open = cmd::OpenFlow({.command = kCmdVisit, .leaveStep = kStepLeave}, [&] {
    view.SetPanelDaimyo(kCmdVisit);
    w.focused = view.IsKuniFocused();
  });
  if (open != cmd::kFlowRuns) return open;
  switch (StepGet()) {
    case 1:
      w.target = 0xFFFF;
      StepNext();
      return kStepRunning;
    case 2: {
      if (cmd::FirstPass()) {
        if (s.OpenDialog(slgdlg::kVisit, 0, 0, 0)) {
          s.SetDialogValues(slgdlg::visit::kSelectableAll, P().cp);
          view.SetDialogState(slgdlg::visit::kList);
        }
        w.value = -1;
        return kStepRunning;
      }
      const int entry = view.GetDialogResult(slgdlg::visit::kChosen);
      if (entry != w.value && entry >= 0) {
        w.value = entry;
        auto it = SlgEventMap.find(static_cast<uint32_t>(entry));
        // The face shown follows bit 1 of the entry's flags, the same bit that chooses the CP cost
        // in step 3.
        s.SetDialogValues(slgdlg::visit::kFace, it != SlgEventMap.end() ? (it->second.flags & 1) : 0);
        view.SetDialogState(slgdlg::visit::kPicked);
      }
      const int r = view.GetSceneResult();
      if (r == kResultDialogBack) StepJump(kStepLeave);
      if (r == kResultConfirm && entry >= 0) {
        w.target = static_cast<uint16_t>(entry);
        StepNext();
      }
      return kStepRunning;
    }
    case 3: {
      auto it = SlgEventMap.find(w.target);
      // An entry that is not in the map charges nothing and goes straight to step 4.
      if (it != SlgEventMap.end()) {
        const int cost = GetVisitCpCost(it->second.flags & 1);
        if (P().cp < cost) {
          cmd::ShowRefusal(CommandRefusalReason(1));
          StepJump(kStepLeave);
          return kStepRunning;
        }
        cmd::SpendCp(cost);
        s.FinishDialog();
        Adv().StartAdvEvent(4, 0, it->second.name, false);
        // Flag 4 is set on the event only after its CP were spent and the event started.
        it->second.flags |= 4;
        RefreshCommandMenus(2);
      }
      StepNext();
      return kStepRunning;
    }
    case 4:
      SelectSlgKuni(CurrentKuniId, true);
      RefreshSlgMainMap(1, -1, 1);
      if (w.focused)
        view.RestoreKuniFocus();
      else
        view.ClearKuniFocus();
      StepJump(1);
      return kStepRunning;
    case kStepLeave:
      for (const auto& [key, e] : SlgEventMap)
        if (e.key < kBusyoCount) MarkBusyoMet(static_cast<uint16_t>(e.key));
      return LeaveMilitary();
  }
  return kStepRunning;
}
