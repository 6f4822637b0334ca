// The strategy scene's answers to the world's questions: the scene result of the last hit (the
// message's yes/no, the dialogs' buttons, the start page's buttons), the open dialog's read-back
// slots and the question scene's answer, turned into the world's replies.
#include "screens/strategy/scene_slg.h"
#include "screens/strategy/slg_dialog_selectors.h"

namespace {

// Scene results (CVSceneSLG::ResultOfHit) the questions are answered with.
enum : int {
  kMessageYes = 0,  // the message window's yes
  kMessageNo = 1,
  kBackResult = 2,      // a right click on the map
  kFirstScenario = 16,  // the free start's scenario buttons
  kSecondScenario = 17,
  kWithBonus = 20,  // the start options
  kWithoutBonus = 21,
};

// The question scene's answer (GetDialogSceneResult).
enum : int { kUnanswered = -1, kSceneYes = 1, kSceneNo = 2 };

Reply YesNo(int result, int yes, int no) {
  return result == yes ? Reply::kYes : result == no ? Reply::kNo : Reply::kPending;
}

}  // namespace

Reply CVSceneSLG::AllyWithClan(int) { return YesNo(GetSceneResult(), kMessageYes, kMessageNo); }

int CVSceneSLG::GeneralPickedToDismiss() { return GetDialogResult(slgdlg::general_table::kPickedWhilePicking); }

Reply CVSceneSLG::DismissGeneral(int) {
  // Anything but a yes keeps the general.
  const int answer = GetDialogSceneResult();
  return answer == kUnanswered ? Reply::kPending : answer == kSceneYes ? Reply::kYes : Reply::kNo;
}

Reply CVSceneSLG::EndWithUnification() { return YesNo(GetDialogSceneResult(), kSceneYes, kSceneNo); }

bool CVSceneSLG::EndingRead() { return GetDialogResult(slgdlg::ending::kFinished) != -1; }

Reply CVSceneSLG::TakeNewGeneral(int) { return YesNo(GetSceneResult(), slgdlg::kFirstButton, slgdlg::kSecondButton); }

bool CVSceneSLG::ItemAcknowledged() { return GetSceneResult() == slgdlg::kSecondButton; }

bool CVSceneSLG::GrowthListRead() {
  return GetDialogResult(slgdlg::growth::kSeasonState) == slgdlg::growth::kDismissed;
}

StartPageAction CVSceneSLG::ActionOnStartPage() {
  switch (GetSceneResult()) {
    case kFirstScenario:
    case kSecondScenario:
      return StartPageAction::kFreeStart;
    case kBackResult:
      return StartPageAction::kBack;
    default:
      return StartPageAction::kNone;
  }
}

Reply CVSceneSLG::QuitToTitle() { return YesNo(GetDialogSceneResult(), kSceneYes, kSceneNo); }

int CVSceneSLG::FocusedListedClan() { return GetDialogResult(slgdlg::start_clan::kFocused); }

int CVSceneSLG::ChosenListedClan() { return GetDialogResult(slgdlg::start_clan::kChosen); }

Reply CVSceneSLG::LeaveClanList() { return GetSceneResult() == slgdlg::kSecondButton ? Reply::kBack : Reply::kPending; }

Reply CVSceneSLG::StartWithClan(int) { return YesNo(GetSceneResult(), kMessageYes, kMessageNo); }

Reply CVSceneSLG::TakeStartBonus() {
  const int r = GetSceneResult();
  return r == slgdlg::kSecondButton ? Reply::kBack : YesNo(r, kWithBonus, kWithoutBonus);
}

int CVSceneSLG::CarryOverChoosable() { return GetDialogResult(slgdlg::start_options::kChoosable); }

Reply CVSceneSLG::CarryOverChosen() {
  const int r = GetSceneResult();
  return r == slgdlg::kFirstButton ? Reply::kYes : r == slgdlg::kSecondButton ? Reply::kBack : Reply::kPending;
}

int CVSceneSLG::CarriedGeneralsLeft() { return GetDialogResult(slgdlg::start_options::kChosenLeft); }

int CVSceneSLG::NextCarriedGeneral() { return GetDialogResult(slgdlg::start_options::kNextChosen); }
