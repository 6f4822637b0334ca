/*
 * Runs the clan information dialog (menu type 43): a grid of clan buttons from which the player
 * picks one clan, followed by a yes/no question about examining it. Open finds the widgets, hides
 * the map menu, starts the opening animations and keeps the frame locked until they end. SetState
 * with kChoosing or kAsking rewrites the message and refills the buttons and figures. Update
 * records a button pick or the question's answer, and the world reads both back through GetResult.
 * Finish plays the closing animation, and WatchAnimations closes the dialog once it ends; bit 1 of
 * state_ tracks opening and bit 2 tracks closing.
 */
#include "screens/strategy/slg_cmd_dialogs.h"
#include "screens/strategy/slg_cmd_dialogs_internal.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "core/question_kind.h"
#include "screens/strategy/menu_slg_main.h"
#include "screens/strategy/scene_slg.h"
#include "ui/scenes/scene_dlg.h"
#include "ui/widgets/menu_button.h"
#include "ui/widgets/menu_text.h"
#include "ui/widgets/menu_window.h"
#include "ui/widgets/menu_window_group.h"
#include "screens/strategy/slg_dialog_selectors.h"
#include "world/world_queries.h"
#include "world/world_tables.h"

using namespace slgw;
using namespace slgcmd;

namespace {

// Formats one string argument into a 256-byte buffer; snprintf cuts a longer result short rather
// than writing past the buffer.
std::string Fmt(const char* f, const char* s) {
  char buf[256];
  std::snprintf(buf, sizeof buf, f, s);
  return buf;
}

}  // namespace

// ---- clan information (43) ----

void CVMenuSLG_InfoSei::FindWidgets() {
  frame_ = FindChild(kWidgetSprite, 0);
  main_ = Child(frame_, kWidgetSprite, 1);
  CVMenuBtn* b = dynamic_cast<CVMenuBtn*>(Child(Child(main_, kWidgetWindow, 2), kWidgetBtn, 0));
  // Slot i gets the i-th button, counting from the first button of the main sprite's third window,
  // so button i always shows clan i.
  for (int i = 0; i < kClans; ++i) {
    buttons_[i] = b;
    b = NextOfKind<CVMenuBtn>(b);
  }
  numbers_ = Child(main_, kWidgetWindow, 1);
  message_ = TextOf(main_, 0);
}

void CVMenuSLG_InfoSei::Open(int32_t a, int32_t b, int32_t c) {
  state_ = 0;
  a_ = a, b_ = b, c_ = c;
  FindWidgets();
  if (frame_) frame_->SetFlag(kWfAnimRunning, true);
  selected_ = answer_ = -1;
  value2_ = value3_ = 0;
  switch_ = false;
  CVMenuSLG_CmdBase::Open(a, b, c);
  // The clan list covers the map: the map is hidden and its buttons locked until Finish.
  if (dialogScene_) dialogScene_->ShowMapMenu(false);
  if (main_) {
    main_->SetFlag(kWfAnimRunning, true);
    main_->ClearAnimeQueue();
    main_->PlayAnime(1);
  }
  if (frame_) {
    frame_->ClearAnimeQueue();
    frame_->PlayAnime(1);
  }
  // Bit 1 marks the opening animation as running; WatchAnimations unlocks the frame once the
  // frame's animation queue drains.
  state_ |= 1;
  LockInput(frame_, true);
  // Forced, so the message, buttons and figures are filled even when the base state already equals
  // kChoosing.
  SetState(slgdlg::clan_info::kChoosing, 1);
}

int32_t CVMenuSLG_InfoSei::SetState(int32_t newState, int32_t force) {
  const bool changed = GetState() != newState;
  const int32_t r = CVMenuSLG_CmdBase::SetState(newState, force);
  // Without force, setting the state the dialog already has redraws nothing.
  if (!changed && !force) return r;
  if (newState == slgdlg::clan_info::kChoosing) {
    SetText(message_, "勢力を選択してください。");
    selected_ = answer_ = -1;
    FillClanButtons();
    FillNumbers();
  } else if (newState == slgdlg::clan_info::kAsking) {
    SetText(message_, Fmt("%sの勢力情報を調べます。", GetDaimyoName(static_cast<uint32_t>(selected_), true)));
    answer_ = -1;
    FillClanButtons();
    FillNumbers();
    // The yes/no question scene opens only on entering kAsking; after that, Update copies its
    // answer into answer_.
    OpenDialogScene(question_kind::kYesNo, 0);
  }
  return r;
}

void CVMenuSLG_InfoSei::SetValue(int32_t selector, int32_t value) {
  switch (selector) {
    case slgdlg::clan_info::kFirstNumber:
      value2_ = value;
      break;
    case slgdlg::clan_info::kSecondNumber:
      value3_ = value;
      break;
    case slgdlg::clan_info::kRefreshNumbers:
      FillNumbers();
      break;
    case slgdlg::clan_info::kReset:
      // Reset goes back to choosing, which clears both the pick and the answer and redraws the
      // buttons.
      SetState(slgdlg::clan_info::kChoosing, 1);
      selected_ = -1;
      break;
    case slgdlg::clan_info::kRefusal:
      switch_ = value != 0;
      break;
    default:
      break;
  }
}

int32_t CVMenuSLG_InfoSei::GetResult(int32_t selector) {
  if (selector == slgdlg::clan_info::kChosen) return selected_;
  if (selector == slgdlg::clan_info::kAnswer) return answer_;
  return -1;
}

void CVMenuSLG_InfoSei::FillClanButtons() {
  for (int i = 0; i < kClans; ++i) FillClanButton(buttons_[i], i, i == selected_);
}

void CVMenuSLG_InfoSei::FillClanButton(CVMenuBtn* b, int32_t clan, bool selected) {
  // Missing buttons and clan indices outside 0..255 are skipped.
  if (!b || clan < 0 || clan > 255) return;
  Enable(b, false);
  b->SetFlag(kWfRest4, selected);
  const DaimyoRecord& d = DaimyoTable[clan];
  CVMenuBase* inner = Child(b, kWidgetSprite, 0);
  // A clan whose head index is at or past kBusyoCount has its button hidden, and the button stays
  // disabled.
  if (d.head >= kBusyoCount) {
    Show(b, false);
    return;
  }
  Show(b, true);
  CVMenuBase* face = Child(inner, kWidgetSprite, 0);
  ShowFacePicture(face, BusyoTable[d.head].picture);
  SetText(TextOf(inner, 0), GetDaimyoName(static_cast<uint32_t>(clan), true));
  const bool empty = CountDaimyoBusyo(static_cast<uint32_t>(clan)) == 0;
  CVMenuBase* mark = NextOfKind<CVMenuBase>(face);
  for (CVMenuBase* w : {face, mark}) {
    if (!w) continue;
    w->SetFlag(kWfAnimRunning, true);
    w->ClearAnimeQueue();
  }
  if (face) face->PlayAnime(empty ? 10 : 1);
  if (mark) {
    // An empty clan plays animation 10 on both face and mark. Otherwise the mark plays its rank
    // plus one and takes its rank, capped at 4, as its state: rank 6 plays 7 and shows state 4.
    mark->PlayAnime(empty ? 10 : d.rank + 1);
    mark->SetState(std::min<int32_t>(d.rank, 4), 1);
  }
  Show(NextOfKind<CVMenuBase>(mark), empty);
  const bool own = clan == PlayerDaimyoId;
  const bool barred = (d.turnFlags & 8) != 0;
  // A clan can be picked only if it still has generals, is not the player's clan, and has bit 8 of
  // its turn flags clear.
  Enable(b, !empty && !own && !barred);
}

void CVMenuSLG_InfoSei::FillNumbers() {
  CVMenuBase* first = Child(numbers_, kWidgetSprite, 1);
  CVMenuWindowGroup* n = Num(first, 0);
  SetNum(n, value2_);
  // The middle figure is the cp of the clan passed as a to Open, or 0 when a lies outside the clan
  // slots.
  SetNum(NextOfKind<CVMenuWindowGroup>(n), a_ >= 0 && a_ < kDaimyoSlots ? DaimyoTable[a_].cp : 0);
  SetNum(Num(NextOfKind<CVMenuBase>(first), 0), value3_);
}

void CVMenuSLG_InfoSei::WatchAnimations() {
  if ((state_ & 1) && frame_ && !frame_->IsAnimeQueued()) {
    LockInput(frame_, false);
    state_ &= static_cast<uint16_t>(~1u);
  }
  if ((state_ & 2) && frame_ && !frame_->IsAnimeQueued()) {
    state_ &= static_cast<uint16_t>(~2u);
    // The closing animation has ended: the dialog closes, so the depth bound it raised comes down
    // and the map takes input again.
    Close();
  }
}

void CVMenuSLG_InfoSei::Update(int32_t x, int32_t y, uint32_t click) {
  if (GetState() == slgdlg::clan_info::kChoosing && decidedId >= 3000 && decidedId < 3000 + kClans) {
    // Only the pick: the rules fill the cost and then set kAsking, which asks the question (asked
    // here as well, it would come twice).
    selected_ = decidedId - 3000;
  } else if (GetState() == slgdlg::clan_info::kAsking) {
    // While asking, the question's result is copied on every frame, so GetResult(kAnswer) always
    // returns the latest value.
    answer_ = ::GetDialogResult();
  }
  const bool wasOpen = IsOpen();
  WatchAnimations();
  // If the closing animation has just closed the dialog, the base update is skipped for this
  // frame.
  if (wasOpen && !IsOpen()) return;
  CVMenuSLG_CmdBase::Update(x, y, click);
}

void CVMenuSLG_InfoSei::Finish() {
  if (dialogScene_) dialogScene_->ShowMapMenu(true);
  LockInput(frame_, true);
  // Bit 2 tells WatchAnimations to close the dialog once the frame's animation queue is empty.
  if (frame_) frame_->PlayAnime(2);
  state_ |= 2;
  // Without a closing animation there is nothing to wait for.
  WatchAnimations();
}
