#include "world/turn/unification.h"

#include "core/frame_wait.h"
#include "core/question_kind.h"
#include "core/step_machine.h"
#include "world/slg_dialog_contract.h"
#include "world/turn/step_child.h"
#include "world/record_lists.h"
#include "world/turn/slg_sound_port.h"
#include "world/turn/turn_loop.h"
#include "world/turn/turn_state.h"
#include "world/player_questions.h"
#include "world/world_ports.h"
#include "world/world_queries.h"
#include "world/world_tables.h"

int32_t StoryFlagA = 0;
int32_t UnificationAskWord = 0;

namespace {

constexpr int kCentralKuni = 33;

enum : uint32_t { kUnifyAllHeld = 2, kUnifyAsk = 3, kUnifyDeclined = 4, kUnifyEnding = 5 };

bool StoryEventsOn() { return StoryEventBlockFlag == 0; }

bool EndingDialogFinished() { return SlgScene().IsNoDialog() || Questions().EndingRead(); }

// Sub-steps of a step that shows an ending page: 0 not begun; from kOtherClosing, the steps spent
// waiting for another dialog to go; kPageOpen, the page is up.
constexpr uint32_t kOtherClosing = 1;
constexpr uint32_t kPageOpen = 0x10000;
// A dialog that has not gone after this many steps is asked to finish once more.
constexpr uint32_t kFinishAgainSteps = 300;

// Shows the ending page in a form and waits until it has been read; true when the game may go to
// the title. The scene holds one dialog at a time, and a dialog still recorded when the ending
// comes (left open, or still animating out) would refuse the page and the game would end without
// it: that dialog is finished first and its end waited for. False on every step until then. Only a
// scene without the page (which says so itself) lets the game end at once.
bool ShowEndingPage(int form, const char* bgm) {
  SlgScenePort& scene = SlgScene();
  uint32_t sub = SubStepGet();
  if (sub == kPageOpen) return EndingDialogFinished();
  if (sub == 0) {
    SlgSound().PlaySlgBgm(bgm, 0);
    if (!scene.IsNoDialog()) scene.FinishDialog();
    sub = kOtherClosing;
  } else if (!scene.IsNoDialog() && sub % kFinishAgainSteps == 0) {
    scene.FinishDialog();
  }
  if (!scene.IsNoDialog()) {
    SubStepSet(sub + 1 < kPageOpen ? sub + 1 : kOtherClosing);
    return false;
  }
  if (!scene.OpenDialog(slgdlg::kEnding, form, 0, 0)) return true;
  SubStepSet(kPageOpen);
  return false;
}

int Finish(int r) {
  StepFinish();
  return r;
}

// The ending dialog is done: the game ends and the title comes back.
int EndToTitle() {
  SlgScene().FinishDialog();
  g_TurnWork.gameEnd = 1;
  Adv().RequestTitleScene();
  return Finish(kUnifyEnded);
}

}  // namespace

void ClearUnificationState() {
  UnificationDeclared = 0;
  UnificationStage = 0;
  StoryFlagA = 0;
  UnificationAskWord = 0;
}

void RecordClearOnce() {
  UnificationWork& w = g_TurnWork.unify;
  if (w.clearRecorded && w.clearRecordedRun == GameStartTime) return;
  w.clearRecorded = 1;
  w.clearRecordedRun = GameStartTime;
  MarkGameCleared();
}

void RecordTurnHistory() {
  const int year = static_cast<int>(GameYear) - kHistoryFirstYear;
  const int index = year * 4 + SeasonIndex;
  // Seasons outside the kept range are not recorded.
  if (year < 0 || year >= kHistoryYears || index < 0 || index >= kHistorySeasons) return;
  const uint8_t p = PlayerDaimyoId;
  TurnHistory& h = g_TurnHistory;
  for (int k = 0; k < kHistoryKuni; ++k) {
    int code = KuniTable[k].holder == p ? 2 : (KuniTable[k].playerShare > 0 ? 1 : 0);
    uint8_t& cell = h.kuni[year][k];
    const int shift = SeasonIndex * 2;
    cell = static_cast<uint8_t>((cell & ~(3 << shift)) | (code << shift));
  }
  const DaimyoRecord* d = p < kDaimyoInPlay ? &DaimyoTable[p] : nullptr;
  h.revenue[index] = d ? d->revenue : 0;
  h.head[index] = d ? d->head : kNoBusyo;
  int rank = 0;
  for (int c = 0; c < kDaimyoInPlay && d; ++c)
    if (CountDaimyoBusyo(c) > 0 && DaimyoTable[c].revenue >= d->revenue) ++rank;
  h.rank[index] = static_cast<uint8_t>(rank);
}

bool UnificationConditionHolds() {
  const uint8_t p = PlayerDaimyoId;
  if (p >= kDaimyoInPlay || KuniTable[kCentralKuni].holder != p) return false;
  const int revenue = DaimyoTable[p].revenue;
  const int prestige = DaimyoTable[p].prestige;
  if (StoryEventsOn()) return revenue >= 14000;
  return prestige >= 14 && revenue >= 12000 && (revenue - 12000) / 1000 + prestige >= 20;
}

int CheckUnification() {
  if (StepCheckDone()) return 1;
  SlgScenePort& scene = SlgScene();
  if (StepBegin()) {
    if (UnificationStage == 2) {
      scene.ShowMessage("天下統一の条件を満たしました！", 7, false);
      SetFrameWait(300, WaitFor::kReading);
      g_TurnWork.unify.askStage = 1;
      StepFinish();
      return 1;
    }
    scene.OpenDialogScene(question_kind::kUnification, 1);
    scene.ShowMessage("天下統一の条件を満たしました", 7, false);
    return kStepRunning;
  }
  switch (Questions().EndWithUnification()) {
    case Reply::kYes:
      g_TurnWork.unify.askStage = 1;
      StepFinish();
      return 1;
    case Reply::kNo:
      g_TurnWork.unify.askStage = 0;
      StepFinish();
      return 0;
    default:
      return kStepRunning;
  }
}

int RunUnificationDeclaration() {
  UnificationWork& w = g_TurnWork.unify;
  if (StepCheckDone()) return w.result;
  SlgScenePort& scene = SlgScene();
  if (StepBegin()) {
    w.result = kUnifyGoesOn;
    RecordTurnHistory();
    if (PlayerDaimyoId < kDaimyoInPlay && CountDaimyoKuni(PlayerDaimyoId) >= kKuniCount) {
      RecordClearOnce();
      if (!StoryEventsOn()) {
        w.result = kUnifyEnded;
        StepJump(kUnifyAllHeld);
        return ShowEndingPage(slgdlg::ending::kAllCountries, kBgmUnified) ? EndToTitle() : kStepRunning;
      }
      if (StoryFlagA > 0) {
        g_TurnWork.gameEnd = 1;  // the ending event takes over at once
        w.result = kUnifyEnded;
        Adv().StartAdvEvent(8, 3, nullptr, false);
        return Finish(w.result);
      }
    }
    if (UnificationAskWord) {
      UnificationStage = 2;
    } else if (UnificationDeclared == 0 && !UnificationConditionHolds()) {
      return Finish(kUnifyGoesOn);
    }
    if (StoryEventsOn() && (StoryFlagA <= 0 || UnificationStage == 1)) return Finish(kUnifyGoesOn);
    UnificationDeclared = 1;
    StepJump(kUnifyAsk);
  }
  switch (StepGet()) {
    case kUnifyAllHeld:
      return ShowEndingPage(slgdlg::ending::kAllCountries, kBgmUnified) ? EndToTitle() : kStepRunning;
    case kUnifyEnding:
      return ShowEndingPage(slgdlg::ending::kUnification, kBgmUnified) ? EndToTitle() : kStepRunning;
    case kUnifyAsk: {
      if (!RunChild(CheckUnification)) return kStepRunning;
      if (w.askStage == 0) {
        UnificationStage = 1;
        scene.ShowMessage("プレイを継続します。\n天下統一を宣言する時は『天下統一』コマンドを選択してください。", 7,
                          false);
        SetFrameWait(MessageTime(), WaitFor::kReading);
        StepJump(kUnifyDeclined);
        return kStepRunning;
      }
      RecordClearOnce();
      w.result = kUnifyEnded;
      if (StoryEventsOn()) {
        g_TurnWork.gameEnd = 1;
        Adv().StartAdvEvent(8, 0, nullptr, false);
        return Finish(w.result);
      }
      StepJump(kUnifyEnding);
      return ShowEndingPage(slgdlg::ending::kUnification, kBgmUnified) ? EndToTitle() : kStepRunning;
    }
    case kUnifyDeclined:
      RefreshSlgMainMap(1, -1, 0);
      SelectSlgKuni(CurrentKuniId == kNoKuni ? -1 : CurrentKuniId, true);
      return Finish(kUnifyGoesOn);
    default:
      return Finish(w.result);
  }
}

// A clan that owns no castle has fallen: its generals wait in the fictional castle, and no command
// can bring them back (the reserve is stationed only beside a castle of the clan's own).
static bool OwnsAnyCastle(uint8_t clan) {
  for (int s = 0; s < kSiroSlots; ++s)
    if (IsSiroInUse(s) && SiroTable[s].owner == clan) return true;
  return false;
}

int CheckGameOverNoBusyo() {
  UnificationWork& w = g_TurnWork.unify;
  if (StepCheckDone()) return w.result;
  if (StepBegin()) {
    w.result = kUnifyGoesOn;
    const uint8_t p = PlayerDaimyoId;
    // Without a castle the game ends as without generals (ending form 1).
    if (p >= kDaimyoInPlay || (CountDaimyoBusyo(p) > 0 && OwnsAnyCastle(p))) return Finish(kUnifyGoesOn);
    w.result = kUnifyEnded;
    if (StoryEventsOn()) {
      g_TurnWork.gameEnd = 1;
      Adv().StartAdvEvent(8, 1, nullptr, false);
      return Finish(w.result);
    }
  }
  return ShowEndingPage(slgdlg::ending::kNoGenerals, kBgmNoBusyo) ? EndToTitle() : kStepRunning;
}
