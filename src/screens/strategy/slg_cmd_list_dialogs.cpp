/*
 * Drives two list dialogs: the growth list, built from the scene's list A, showing each general's
 * stage, progress and grown mark, and the visit list, built from the event map's keys and sortable
 * by two header buttons. Both rebuild their list in Reload and draw it through FillScrolledRows,
 * forcing a full redraw only when contents or selection change. Update maps the decided row id,
 * counted from 2100, onto a list index through firstRow_. Picking a visit moves that dialog to
 * kPicked, which enables confirm and shows the face.
 */
#include "screens/strategy/slg_cmd_dialogs.h"
#include "screens/strategy/slg_cmd_dialogs_internal.h"

#include <algorithm>
#include <vector>

#include "screens/strategy/menu_slg_main.h"
#include "screens/strategy/scene_slg.h"
#include "sound/busyo_voice.h"
#include "sound/sound.h"
#include "ui/widgets/menu_button.h"
#include "ui/widgets/menu_list.h"
#include "ui/widgets/menu_text.h"
#include "ui/widgets/menu_window.h"
#include "ui/widgets/menu_window_group.h"
#include "world/record_lists.h"
#include "screens/strategy/slg_dialog_selectors.h"
#include "world/world_queries.h"
#include "world/world_tables.h"

using namespace slgw;
using namespace slgcmd;

// ---- the general list (37) ----

void CVMenuSLG_exp::FindWidgets() {
  frame_ = FindChild(kWidgetSprite, 0);
  scroll_ = FindScrolledRows(Child(frame_, kWidgetWindow, 1), kWidgetBtn, rows_);
}

void CVMenuSLG_exp::Open(int32_t a, int32_t b, int32_t c) {
  FindWidgets();
  CVMenuSLG_CmdBase::Open(a, b, c);
  // A right click leaves the list (kDismissed).
  cancelId = kBackId;
  Reload();
}

int32_t CVMenuSLG_exp::SetState(int32_t newState, int32_t force) {
  // Only an actual change of state reloads, so switching between kListAll and kListGrown refilters
  // the list, while a repeated SetState keeps the scroll position.
  const bool changed = GetState() != newState;
  const int32_t r = CVMenuSLG_CmdBase::SetState(newState, force);
  if (changed) Reload();
  return r;
}

void CVMenuSLG_exp::Reload() {
  list_.Clear();
  if (dialogScene_)
    for (int32_t item : dialogScene_->GetListA()->Items()) list_.Add(item);
  // In the grown-only state the list is filtered on key 3 before it is sorted.
  if (GetState() == slgdlg::growth::kListGrown) list_.Filter(3, false);
  if (scroll_) {
    scroll_->SetMax(std::max(0, list_.Count() - kRows));
    scroll_->SetValue(0);
  }
  // Sorted on key 0 ascending; the sort is stable, so equal keys keep list A's order.
  list_.StableSort(0, false);
  firstRow_ = 0;
  FillRows(true);
}

void CVMenuSLG_exp::FillRows(bool force) {
  FillScrolledRows(rows_, list_, scroll_, firstRow_, force,
                   [this](CVMenuBtn* row, int32_t busyo, int32_t) { FillRow(row, busyo); });
}

void CVMenuSLG_exp::FillRow(CVMenuBtn* row, int32_t busyo) {
  if (!ShowIfGeneral(row, busyo)) return;
  const BusyoRecord& r = BusyoTable[busyo];
  CVMenuBase* inner = Child(row, kWidgetSprite, 0);
  ShowFacePicture(Child(inner, kWidgetSprite, 0), r.picture);
  SetText(TextOf(inner, 0), GetBusyoName(static_cast<uint32_t>(busyo)));
  SetNum(Num(inner, 0), r.stage + 1);
  SetNum(Num(inner, 1), r.progress);
  Show(Child(inner, kWidgetSprite, 1), r.grownWord != 0);
}

void CVMenuSLG_exp::Update(int32_t x, int32_t y, uint32_t click) {
  if (decidedId >= 2100 && decidedId < 2100 + kRows) {
    const int32_t index = firstRow_ + (decidedId - 2100);
    const int32_t busyo = index >= 0 && index < list_.Count() ? list_.At(index) : 0xFFFF;
    if (ValidBusyo(busyo)) {
      // Only generals with a non-zero grownWord speak when picked; the details open for any valid
      // general.
      if (BusyoTable[busyo].grownWord != 0) PlayGeneralVoice(kSoundChannelVoice, BusyoTable[busyo].voice, 23);
      if (dialogScene_) dialogScene_->OpenInfoDetail(busyo, 0, &list_);
    }
  } else if (decidedId == kBackId) {
    // This goes through this class's SetState, so the change to kDismissed also rebuilds the list.
    SetState(slgdlg::growth::kDismissed, 0);
  }
  FillRows(false);
  CVMenuSLG_CmdBase::Update(x, y, click);
}

// ---- visits (45) ----

void CVMenuSLG_event::FindWidgets() {
  frame_ = FindChild(kWidgetSprite, 0);
  face_ = Child(frame_, kWidgetSprite, 0);
  confirm_ = dynamic_cast<CVMenuBtn*>(Child(Child(frame_, kWidgetWindow, 0), kWidgetBtn, 0));
  number_ = Num(frame_, 0);
  scroll_ = FindScrolledRows(Child(frame_, kWidgetWindow, 2), kWidgetWindow, rows_);
}

void CVMenuSLG_event::MarkSortButton(CVMenuBase* b, int32_t mark) {
  // Mark 0 clears, 1 means ascending and 2 descending, as Update sets them; the button's five
  // state animes and its sprite all take that mark.
  if (auto* btn = dynamic_cast<CVMenuBtn*>(b)) btn->SetStateAnimes(mark, mark, mark, mark, mark);
  if (CVMenuBase* m = Child(b, kWidgetSprite, 0)) m->SetState(mark, 1);
}

void CVMenuSLG_event::Open(int32_t a, int32_t b, int32_t c) {
  chosen_ = 0xFFFF;
  firstRow_ = 0;
  lastSortId_ = -1;
  descending_ = false;
  selectedRow_ = -1;
  FindWidgets();
  // The previous open's sort button is unmarked before the pointer is dropped, or it would keep
  // showing its mark.
  if (sortButton_) MarkSortButton(sortButton_, 0);
  sortButton_ = nullptr;
  CVMenuSLG_CmdBase::Open(a, b, c);
  // Forced, so confirm and face are set even when the state was already kList.
  SetState(slgdlg::visit::kList, 1);
  Reload(true);
}

int32_t CVMenuSLG_event::SetState(int32_t newState, int32_t force) {
  const bool changed = GetState() != newState;
  const int32_t r = CVMenuSLG_CmdBase::SetState(newState, force);
  if (!changed && !force) return r;
  // Confirm only once a general is picked; his face shows then.
  Enable(confirm_, newState == slgdlg::visit::kPicked);
  Show(face_, newState == slgdlg::visit::kPicked);
  return r;
}

void CVMenuSLG_event::SetValue(int32_t selector, int32_t value) {
  if (selector == slgdlg::visit::kFace) {
    if (face_) face_->SetState(value != 0 ? 1 : 0, 1);
  } else if (selector == slgdlg::visit::kReload) {
    Reload(false);
  } else if (selector == slgdlg::visit::kSelectableAll) {
    selectableAll_ = value;
    Reload(false);
  }
}

void CVMenuSLG_event::Reload(bool reset) {
  list_.Clear();
  SetNum(number_, selectableAll_);
  std::vector<uint32_t> keys;
  ListSlgEventKeys(keys);
  for (uint32_t k : keys) list_.Add(static_cast<int32_t>(k));
  // The scroll range is updated every time, but only a reset returns to the top; otherwise the
  // position is kept and the last header's column and direction are applied again.
  if (scroll_) scroll_->SetMax(std::max(0, list_.Count() - kRows));
  if (reset) {
    if (scroll_) scroll_->SetValue(0);
    list_.StableSort(0, false);
    firstRow_ = 0;
  } else {
    list_.StableSort(SortColumn(lastSortId_), descending_);
  }
  FillRows(true);
}

void CVMenuSLG_event::FillRows(bool force) {
  FillScrolledRows(rows_, list_, scroll_, firstRow_, force,
                   [this](CVMenuBase* row, int32_t busyo, int32_t) { FillRow(row, busyo); });
}

void CVMenuSLG_event::FillRow(CVMenuBase* row, int32_t busyo) {
  if (!ShowIfGeneral(row, busyo)) return;
  const BusyoRecord& r = BusyoTable[busyo];
  auto* pick = dynamic_cast<CVMenuBtn*>(Child(row, kWidgetBtn, 0));
  auto* kind = NextOfKind<CVMenuBtn>(pick);
  if (kind) {
    const int32_t v = r.listValue;
    // The second button's animes come from listValue: a value of 1 gives 1, 4, 7, 1, 1.
    kind->SetStateAnimes(v, v + 3, v + 6, v, v);
    kind->SetFlagAll(kWfNoHit, true);
  }
  CVMenuBase* face = Child(pick, kWidgetSprite, 0);
  ShowFacePicture(face, r.picture);
  SetText(TextOf(pick, 0), GetBusyoName(static_cast<uint32_t>(busyo)));
  Enable(row, true);
  const auto it = SlgEventMap.find(static_cast<uint32_t>(busyo));
  // A general is available when the event map has an entry for him with bit 0 of its flags set.
  const bool available = it != SlgEventMap.end() && (it->second.flags & 1) != 0;
  CVMenuBase* marker = NextOfKind<CVMenuBase>(face);
  Show(marker, !IsBusyoMarked(static_cast<uint32_t>(busyo)));
  if (CVMenuBase* stateWidget = NextOfKind<CVMenuBase>(marker)) stateWidget->SetState(available ? 0 : 1, 1);
  // Unavailable rows stay pickable only when selectableAll_ is non-zero; with it 0 and no map
  // entry, the row and its button are disabled.
  const bool enabled = selectableAll_ != 0 || available;
  Enable(row, enabled);
  Enable(pick, enabled);
  if (pick) pick->SetFlag(kWfRest4, busyo == chosen_);
}

void CVMenuSLG_event::Update(int32_t x, int32_t y, uint32_t click) {
  bool refill = false;
  if (decidedId == 2000 || decidedId == 2001) {
    // Clicking the active header again flips the direction; a different header unmarks the old one
    // and starts ascending.
    if (decidedId == lastSortId_) {
      descending_ = !descending_;
      MarkSortButton(sortButton_, descending_ ? 2 : 1);
    } else {
      if (sortButton_) MarkSortButton(sortButton_, 0);
      sortButton_ = FindButtonById(decidedId);
      MarkSortButton(sortButton_, 1);
      descending_ = false;
      lastSortId_ = decidedId;
    }
    list_.StableSort(SortColumn(decidedId), descending_);
    refill = true;
  } else if (decidedId >= 2100 && decidedId < 2100 + kRows) {
    const int32_t index = firstRow_ + (decidedId - 2100);
    const int32_t busyo = index >= 0 && index < list_.Count() ? list_.At(index) : -1;
    if (busyo != -1 && busyo != 0xFFFF) {
      chosen_ = busyo;
      SetState(slgdlg::visit::kPicked, 0);
      const auto it = SlgEventMap.find(static_cast<uint32_t>(busyo));
      // The face shows bit 0 of the picked general's event flags.
      if (it != SlgEventMap.end() && face_) face_->SetState(it->second.flags & 1, 1);
      selectedRow_ = index;
      refill = true;
    }
  }
  FillRows(refill);
  CVMenuSLG_CmdBase::Update(x, y, click);
}
