/*
 * Shows three notice dialogs: a general who appeared or surrendered, an item won, and the ending
 * pages. Each Open stores a, b and c, finds its widgets, runs the base Open and then draws from a.
 * The ending dialog steps through state_: bit 0 while the page's animation 1 runs, bit 1 while
 * animation 2 runs, and then finished_.
 */
#include "screens/strategy/slg_cmd_dialogs.h"
#include "screens/strategy/slg_cmd_dialogs_internal.h"

#include <algorithm>

#include "core/cv_input.h"
#include "screens/strategy/menu_slg_main.h"
#include "screens/strategy/scene_slg.h"
#include "ui/widgets/menu_button.h"
#include "ui/widgets/menu_text.h"
#include "ui/widgets/menu_window.h"
#include "screens/strategy/slg_dialog_selectors.h"
#include "world/world_queries.h"
#include "world/world_tables.h"

using namespace slgw;
using namespace slgcmd;

// ---- the general who appeared (41) ----

void CVMenuSLG_sikan::Open(int32_t a, int32_t b, int32_t c) {
  a_ = a, b_ = b, c_ = c;
  CVMenuBase* frame = GetFrameWindow();
  face_ = dynamic_cast<CVMenuBtn*>(Child(frame, kWidgetBtn, 0));
  CVMenuSLG_CmdBase::Open(a, b, c);
  // One menu serves both forms: each Open sets the title, the first button's text and whether the
  // second button (refuse) is there.
  const bool surrendered = b == slgdlg::new_general::kSurrendered;
  SetText(TextOf(frame, 0), surrendered ? "降伏を受け入れますか？" : "武将が登場しました");
  if (CVMenuBtn* ok = FindButtonById(1000)) SetText(TextOf(ok, 0), surrendered ? "受け入れる" : "確認");
  Show(FindButtonById(kCancelId), surrendered);
  Refresh(a);
}

void CVMenuSLG_sikan::Update(int32_t x, int32_t y, uint32_t click) {
  // Clicking the face opens a's details, when a is a valid general and a scene is attached.
  if (decidedId == kFaceId && ValidBusyo(a_) && dialogScene_) dialogScene_->OpenInfoDetail(a_, 0, nullptr);
  CVMenuSLG_CmdBase::Update(x, y, click);
}

void CVMenuSLG_sikan::Refresh(int32_t busyo) {
  if (!ShowIfGeneral(face_, busyo)) return;
  ShowFacePicture(Child(face_, kWidgetSprite, 0), BusyoTable[busyo].picture);
  SetText(TextOf(face_, 0), GetBusyoName(static_cast<uint32_t>(busyo)));
}

// ---- the item won (40) ----

void CVMenuSLG_item::Open(int32_t a, int32_t b, int32_t c) {
  a_ = a, b_ = b, c_ = c;
  panel_ = Child(GetFrameWindow(), kWidgetWindow, 1);
  CVMenuSLG_CmdBase::Open(a, b, c);
  Refresh(a);
}

void CVMenuSLG_item::Refresh(int32_t item) {
  // Only item ids 1 to 128 are looked up; any other id, or a missing record, hides the panel.
  const ItemRecord* r = item >= 1 && item <= 128 ? GetItemRecord(static_cast<uint32_t>(item)) : nullptr;
  if (!r) {
    Show(panel_, false);
    return;
  }
  Show(panel_, true);
  // The icon state is the class minus one, floored at 0: classes 0 and 1 both show state 0.
  if (CVMenuBase* icon = Child(panel_, kWidgetSprite, 0)) icon->SetState(std::max(0, r->cls - 1), 1);
  SetText(TextOf(panel_, 0), FieldString(r->name, sizeof r->name));
}

// ---- ending pages (46) ----

void CVMenuSLG_ending::Open(int32_t a, int32_t b, int32_t c) {
  state_ = 0;
  finished_ = false;
  shownSteps_ = 0;
  readAt_ = 0;
  pages_ = FindChild(kWidgetWindow, 0);
  CVMenuSLG_CmdBase::Open(a, b, c);
  Refresh(a);
}

void CVMenuSLG_ending::Refresh(int32_t page) {
  for (int i = 0; CVMenuBase* p = Child(pages_, kWidgetWindow, i); ++i) Show(p, false);
  // The parent's own flag only: its whole tree would show every page again.
  if (pages_) pages_->SetFlag(kWfShown, true);
  page_ = nullptr;
  // A page outside 0 to 4, or a missing one, leaves page_ null, so Update only runs the base
  // Update.
  if (page < 0 || page > 4) return;
  page_ = Child(pages_, kWidgetWindow, page);
  if (!page_) return;
  page_->SetFlagAll(kWfAnimRunning, true);
  page_->SetFlagAll(kWfShown, true);
  page_->ClearAnimeQueueTree();
  page_->PlayAnimeTree(1);
  state_ |= 1;
}

// Clicks count only once readAt_ is set after the read delay, and only when
// OpenedUnderPress(readAt_) is false.
bool CVMenuSLG_ending::TakesClick() const { return readAt_ != 0 && !OpenedUnderPress(readAt_); }

void CVMenuSLG_ending::Update(int32_t x, int32_t y, uint32_t click) {
  // From here a new press is the player's answer to the page.
  if (!readAt_ && ++shownSteps_ >= kReadSteps) readAt_ = NoteScreenOpened();
  const bool clicked = click != 0;
  if (page_) {
    // While animation 1 runs, a click skips it to its end; once it ends, animation 3 plays and bit
    // 0 clears.
    if (state_ & 1) {
      if (clicked) page_->FinishAnimeTree();
      if (clicked || !page_->IsAnimeQueuedTree()) {
        page_->PlayAnimeTree(3);
        state_ &= static_cast<uint16_t>(~1u);
      }
    } else if (state_ & 2) {
      // When animation 2 ends or is skipped, the dialog is finished.
      if (clicked) page_->FinishAnimeTree();
      if (clicked || !page_->IsAnimeQueuedTree()) {
        state_ &= static_cast<uint16_t>(~2u);
        finished_ = true;
      }
    } else if (clicked && !finished_) {
      page_->PlayAnimeTree(2);
      state_ |= 2;
    }
  }
  CVMenuSLG_CmdBase::Update(x, y, click);
}
