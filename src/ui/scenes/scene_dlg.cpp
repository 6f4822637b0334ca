/*
 * Runs the question dialog scene. OnStart finds three panels in menu 0. Each question kind, set as
 * the phase, picks one panel, centres it and sets the kind window's state. A button hit moves the
 * phase to closing and, after kCloseDelayMs, to closed, where UpdateMainMenu hands the answer to
 * the scene manager as the scene's result. While open, the scene swaps the global GameMode for
 * kDialog and raises the menu manager's depth bound, restoring both on leave. The free functions
 * open the dialog, poll its answer and route game-mode changes to the game beneath.
 */
#include "ui/scenes/scene_dlg.h"

#include "core/app_state.h"
#include "core/question_kind.h"
#include "platform/text/log.h"
#include "ui/menus/menu_mgr.h"
#include "ui/scenes/scene_mgr.h"
#include "ui/widgets/widget_base.h"

namespace {
constexpr int32_t kDialogSceneId = 10;
constexpr float kScreenW = 1280.0f, kScreenH = 720.0f;
}  // namespace

// The second-panel kind and its extras variant share panel 1, auto battle uses panel 2, and every
// other value, including one outside the kind range, falls to panel 0.
int CVSceneDlg::PanelOfKind(int32_t kind) {
  switch (kind) {
    case question_kind::kSecondPanel:
    case question_kind::kSecondPanelExtras:
      return 1;
    case question_kind::kAutoBattle:
      return 2;
    default:
      return 0;
  }
}

// The id is stored on the panel as cancelId. Default kinds cancel with button 2, the second-panel
// kinds with 1, and auto battle gets -1 (none).
int32_t CVSceneDlg::CancelIdOfKind(int32_t kind) {
  switch (kind) {
    case question_kind::kSecondPanel:
    case question_kind::kSecondPanelExtras:
      return 1;
    case question_kind::kAutoBattle:
      return -1;
    default:
      return 2;
  }
}

// Each lookup chains on the one before. The kind window is the panel's first sprite child, extra_
// is its first group child and extra2_ is that group's next sibling. A missing link nulls every
// later pointer, so callers only null-check.
void CVSceneDlg::SelectWidgets(int32_t kind) {
  kind_ = kind;
  panel_ = panels_[PanelOfKind(kind)];
  kindWindow_ = panel_ ? panel_->FindChild(kWidgetSprite, 0) : nullptr;
  extra_ = kindWindow_ ? kindWindow_->FindChild(kWidgetGroup, 0) : nullptr;
  extra2_ = extra_ ? extra_->NextSibling() : nullptr;
}

bool CVSceneDlg::OnStart() {
  CVMenuBase* menu = FindMenu(0);
  // The three panels are siblings: the first sprite child of menu 0 and the two after it. A
  // missing one leaves it and every later slot null.
  panels_[0] = menu ? menu->FindChild(kWidgetSprite, 0) : nullptr;
  panels_[1] = panels_[0] ? panels_[0]->NextSibling() : nullptr;
  panels_[2] = panels_[1] ? panels_[1]->NextSibling() : nullptr;
  if (!panels_[0]) plat::Log("scene", "dialog scene: menu 0 has no panel; questions show nothing");
  // Points panel_ and the kind widgets at the yes/no panel before any question phase has been set.
  SelectWidgets(question_kind::kYesNo);
  return true;
}

bool CVSceneDlg::OnEnter() {
  // Every panel starts hidden, so only the one the next phase change picks is shown; otherwise a
  // panel from the previous question would stay visible.
  for (CVMenuBase* p : panels_) {
    if (p) p->SetFlagAll(kWfShown, false);
  }
  savedGameMode_ = GameMode;
  GameMode = game_mode::kDialog;
  entered_ = 1;
  open_ = 1;
  freezeBelow_ = 0;
  // The phase may still read closed from the last question until OpenDialogScene sets the new
  // kind, so a poll in between gets this -1 rather than the old answer.
  answer_ = -1;
  // The bound found now; the first update saves it again before raising it. A dialog left before
  // that update so gives back the bound it found instead of 0.
  savedDepthBound_ = GetMenuMgr().GetDepthBound();
  return CVScene::OnEnter();
}

bool CVSceneDlg::OnLeave() {
  // A mode set beneath while the question was open (a load, say) stands.
  if (GameMode == game_mode::kDialog) GameMode = savedGameMode_;
  open_ = 0;
  // Gives back the bound saved in OnEnter or, once the first update has run, the bound saved
  // there.
  GetMenuMgr().SetDepthBound(savedDepthBound_);
  return CVScene::OnLeave();
}

int32_t CVSceneDlg::Update(float dt) {
  // Bit 0 of freezeBelow_ stops the scene beneath (the stack top, since the dialog is pushed) from
  // updating. When it does update, its result code is dropped, so its transitions cannot fire
  // while the question is open.
  if ((freezeBelow_ & 1u) == 0) {
    CVScene* below = GetSceneMgr().GetStackTopScene();
    if (below && below != this) below->Update(dt);
  }
  return CVScene::Update(dt);
}

bool CVSceneDlg::Draw() {
  // The scene beneath is drawn first so the panel lies over it.
  DrawSceneBeneath();
  return CVScene::Draw();
}

int32_t CVSceneDlg::UpdateMainMenu(int32_t x, int32_t y, int32_t leftClick, int32_t lastHit) {
  // On the first update after entering, the manager's bound is saved and raised to panel 0's
  // depth.
  if (entered_) {
    CVMenuMgr& mgr = GetMenuMgr();
    savedDepthBound_ = mgr.GetDepthBound();
    if (panels_[0]) mgr.SetDepthBound(RoundNudged(panels_[0]->position.z));
    entered_ = 0;
  }
  // While closing, no result is given, so the delay can run out. Closed returns the stored answer
  // every update until the manager acts on it. Example: button 3 is hit, so answer_ becomes 3 and
  // closing starts. Updates return -1 for 100 ms of scaled time, then 3.
  if (phase_ == kPhaseClosing) return -1;
  if (phase_ == kPhaseClosed) return answer_;
  if (lastHit == -1) return CVScene::UpdateMainMenu(x, y, leftClick, lastHit);
  answer_ = lastHit;
  SetPhase(kPhaseClosing, 1, 0);
  return -1;
}

bool CVSceneDlg::OnPhaseChange(int32_t oldPhase) {
  // Closing and closed keep the widgets of the question being closed.
  if (phase_ == kPhaseClosed) return true;
  if (phase_ == kPhaseClosing) {
    // The panel stops taking hits so a second answer cannot arrive during the close delay.
    if (panel_) panel_->SetFlagAll(kWfNoHit, true);
    SetPhase(kPhaseClosed, 1, kCloseDelayMs);
    return true;
  }
  // Phases that are neither closing states nor kinds leave the widgets as they are.
  if (phase_ < question_kind::kFirstKind || phase_ > question_kind::kLastKind) return true;
  SelectWidgets(phase_);
  if (panel_) {
    panel_->SetFlagAll(kWfShown, true);
    panel_->SetFlagAll(kWfScreen, true);
    panel_->SetFlagAll(kWfNoHit, false);
    // Centres on a 1280x720 screen: a 600x300 panel goes to (340, 210).
    panel_->SetPosXY((kScreenW - panel_->size.x) * 0.5f, (kScreenH - panel_->size.y) * 0.5f);
    panel_->UpdateTransform(true);
    panel_->cancelId = CancelIdOfKind(phase_);
  }
  // The extras are shown only for the extras kind and hidden for every other kind.
  const bool extras = phase_ == question_kind::kSecondPanelExtras;
  if (extra_) extra_->SetFlagAll(kWfShown, extras);
  if (extra2_) extra2_->SetFlagAll(kWfShown, extras);
  // The kind number doubles as the kind window's state, which picks the question picture.
  if (kindWindow_) kindWindow_->SetState(phase_, 0);
  return true;
}

bool OpenDialogScene(int32_t kind, int32_t keepBelowRunning) {
  CVSceneMgr& mgr = GetSceneMgr();
  // Only one question at a time: a second call while the dialog is current is refused.
  if (mgr.GetCurrentSceneId() == kDialogSceneId) {
    plat::Log("scene", "OpenDialogScene(%d): a question is already open; refused", kind);
    return false;
  }
  // The push creates scene 10 if needed and runs its OnEnter before the phase is set, so OnEnter
  // hides the panels first and the kind's panel is shown afterwards.
  if (!mgr.ChangeScene(kDialogSceneId, 1)) {
    plat::Log("scene", "OpenDialogScene(%d): the dialog scene cannot be made (no scene 10 in the table?)", kind);
    return false;
  }
  auto* dlg = dynamic_cast<CVSceneDlg*>(mgr.GetScene(kDialogSceneId));
  if (!dlg) {
    plat::Log("scene", "OpenDialogScene(%d): scene 10 is not a dialog scene", kind);
    return false;
  }
  dlg->SetPhase(kind < question_kind::kFirstKind || kind > question_kind::kLastKind ? question_kind::kYesNo : kind, 1,
                0);
  // Set after the change, because OnEnter resets freezeBelow_ to 0.
  dlg->SetFreezeBelow((keepBelowRunning & 1) ? 0u : 1u);
  return true;
}

int32_t GetDialogResult() {
  auto* dlg = dynamic_cast<CVSceneDlg*>(GetSceneById(kDialogSceneId));
  // The answer stays readable after the pop as long as scene 10 exists; DeleteScene leaves
  // resident scenes alive.
  if (!dlg || dlg->GetPhase() != CVSceneDlg::kPhaseClosed) return -1;
  return dlg->GetAnswer();
}

namespace {
CVSceneDlg* OpenDialog() {
  auto* dlg = dynamic_cast<CVSceneDlg*>(GetSceneById(kDialogSceneId));
  // Non-null only between OnEnter and OnLeave.
  return dlg && dlg->IsOpen() ? dlg : nullptr;
}
}  // namespace

int32_t GameModeBeneathDialog() {
  const CVSceneDlg* dlg = OpenDialog();
  // While a question is open, GameMode reads kDialog, so the mode of the game beneath is the one
  // saved for the close to restore.
  return dlg ? dlg->GetModeOnClose() : GameMode;
}

void SetGameModeBeneathDialog(int32_t mode) {
  if (CVSceneDlg* dlg = OpenDialog())
    dlg->SetModeOnClose(mode);
  else
    GameMode = mode;
}
