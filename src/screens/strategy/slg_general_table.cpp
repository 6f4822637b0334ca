/*
 * Implements two dialogs registered with the menu factory: the general table (type 42) and
 * training (type 44). The table lists a clan's generals in a filtered, sortable list. By state it
 * lets the player pick one general, pick generals to dismiss, or pick reserves up to a capacity,
 * and each state sets the command buttons from a table; the rules read the outcome through
 * GetResult. Training lists candidates and adds members up to the clan's points and kMaxMembers
 * places, animating their faces into slots, then plays a result animation and shows a result page.
 * In both, per-frame Update polls bits in state_: 1 opening animation, 2 closing, and for training
 * 4 slot animations and 8 result animation.
 */
#include "screens/strategy/slg_general_table.h"
#include "screens/strategy/slg_widgets.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "screens/strategy/menu_slg_main.h"
#include "screens/strategy/scene_slg.h"
#include "sound/busyo_voice.h"
#include "sound/sound.h"
#include "ui/menus/menu_factory.h"
#include "ui/widgets/menu_button.h"
#include "ui/widgets/menu_list.h"
#include "ui/widgets/menu_text.h"
#include "ui/widgets/menu_window.h"
#include "ui/widgets/menu_window_group.h"
#include "world/commands/command_rules.h"
#include "world/record_lists.h"
#include "world/turn/command_check.h"
#include "screens/strategy/slg_dialog_selectors.h"
#include "world/world_queries.h"
#include "world/world_tables.h"

namespace {

using namespace slgw;
namespace gt = slgdlg::general_table;
namespace tr = slgdlg::training;

// The widget and its following siblings of the same kind.
template <class T>
void Collect(CVMenuBase* first, T** out, int n) {
  // Every slot is nulled first, then filled from the siblings that share first's widget type; a
  // null first leaves all slots null, and a sibling of that type but another class stores null.
  for (int i = 0; i < n; ++i) out[i] = nullptr;
  int i = 0;
  for (CVMenuBase* w = first; w && i < n; w = w->NextSibling())
    if (w->widgetType == first->widgetType) out[i++] = dynamic_cast<T*>(w);
}

void CollectAll(CVMenuBase* first, std::vector<CVMenuBase*>& out) {
  // The chain is cleared first, so a missing first leaves it empty; there is no upper bound on its
  // length.
  out.clear();
  for (CVMenuBase* w = first; w; w = w->NextSibling())
    if (w->widgetType == first->widgetType) out.push_back(w);
}

// A sort button's look: 0 not sorting, 1 ascending, 2 descending (the button keeps its own look
// while it rests in state 4); its mark window shows the direction.
void MarkSortButton(CVMenuBtn* b, int32_t m) {
  if (!b) return;
  b->SetStateAnimes(m, m, m, m, 0);
  // The mark window's state follows the same look: 0, 1 or 2.
  if (CVMenuBase* mark = Child(b, kWidgetSprite, 0)) mark->SetState(m, 1);
}

// A general's face, name, stage + 1 and progress on a row's inner panel.
void FillGeneralPanel(CVMenuBase* inner, int32_t busyo, int32_t progress) {
  const BusyoRecord& r = BusyoTable[busyo];
  ShowFacePicture(Child(inner, kWidgetSprite, 0), r.picture);
  SetText(TextOf(inner, 0), GetBusyoName(static_cast<uint32_t>(busyo)));
  SetNum(Num(inner, 0), r.stage + 1);
  SetNum(Num(inner, 1), progress);
}

std::string KuniName(int32_t kuni) {
  // Out-of-range countries show " --- " instead of a name.
  return kuni >= 0 && kuni < kKuniCount ? GetKuniName(static_cast<uint32_t>(kuni)) : " --- ";
}

template <class D>
CVMenuSceneRoot* Make(int32_t) {
  // The factory argument is ignored; each dialog is built empty and set up by Open.
  return new D();
}

}  // namespace

void RegisterGeneralTableTypes() {
  RegisterMenuType(42, &Make<CVMenuSLG_infoall>);
  RegisterMenuType(44, &Make<CVMenuSLG_tanren>);
}

// ==== the general table (42) ====

CVMenuBase* CVMenuSLG_infoall::RowInner(CVMenuBase* row) {
  // Path to a row's inner panel: the row's window 0, then that window's window 1.
  return Child(Child(row, kWidgetWindow, 0), kWidgetWindow, 1);
}

CVMenuBtn* CVMenuSLG_infoall::MarkButton(CVMenuBase* row) {
  return dynamic_cast<CVMenuBtn*>(Child(RowInner(row), kWidgetBtn, 0));
}

// ---- the title line ----

void DialogTitleLine::Find(CVMenuText* text) {
  // Finding the same widget again keeps the saved title, so a reopen while a reason is showing
  // still restores the real title. A new widget takes its current text as the title.
  if (text == text_) return;
  text_ = text;
  title_ = text && text->Text() ? text->Text() : "";
  saying_ = false;
}

void DialogTitleLine::Say(const char* why) {
  // Nothing happens without a widget or a reason. saying_ lets Restore skip the rewrite when the
  // title is already showing.
  if (!text_ || !why) return;
  text_->SetText(why, true);
  saying_ = true;
}

void DialogTitleLine::Restore() {
  if (!text_ || !saying_) return;
  text_->SetText(title_.c_str(), true);
  saying_ = false;
}

namespace {
// Said when a pick would take more than a command allows and the rules have no text of their own.
constexpr const char* kTrainingFull = "一度に鍛錬できる武将は10人までです";
}  // namespace

void CVMenuSLG_infoall::FindWidgets() {
  frame_ = FindChild(kWidgetSprite, 0);
  title_.Find(TextOf(frame_, 0));
  CVMenuBase* panel = Child(frame_, kWidgetSprite, 1);
  Collect(Child(Child(panel, kWidgetWindow, 0), kWidgetBtn, 0), buttons_, kButtons);
  listPanel_ = Child(panel, kWidgetWindow, 2);
  scroll_ = dynamic_cast<CVMenuSBar*>(Child(listPanel_, kWidgetSBar, 0));
  Collect(Child(Child(listPanel_, kWidgetWindow, 0), kWidgetBtn, 0), rows_, kRows);
  // The capacity and count numbers live inside command button 2.
  capacityGroup_ = Num(buttons_[2], 0);
  countGroup_ = Num(buttons_[2], 1);
  CVMenuBase* counters = Child(frame_, kWidgetSprite, 2);
  // The counters are taken in reverse order: counters_[0] is number 1 and counters_[1] is number
  // 0.
  counters_[0] = Num(counters, 1);
  counters_[1] = Num(counters, 0);
}

bool CVMenuSLG_infoall::HasLayoutWidgets() {
  FindWidgets();
  bool ok = frame_ && scroll_ && listPanel_ && capacityGroup_ && countGroup_ && counters_[0] && counters_[1];
  for (CVMenuBtn* b : buttons_) ok = ok && b;
  for (CVMenuBtn* r : rows_) ok = ok && r && RowInner(r) && MarkButton(r);
  // The thirteen sort buttons, ids 2000-2012, must all exist.
  for (int32_t btnId = 2000; btnId <= 2012; ++btnId) ok = ok && FindButtonById(btnId);
  return ok;
}

int32_t CVMenuSLG_infoall::SortColumn(int32_t id) {
  // Maps sort buttons 2000-2012 to list columns: button 2003 sorts column 5 and button 2010 column
  // 7; any other id gives column 0.
  static const int32_t kColumns[13] = {1, 2, 3, 5, 6, 9, 10, 11, 12, 13, 7, 8, 16};
  return id >= 2000 && id <= 2012 ? kColumns[id - 2000] : 0;
}

void CVMenuSLG_infoall::Open(int32_t a, int32_t b, int32_t c) {
  // All animation bits are cleared; bit 1 is set again once the opening animation starts.
  state_ = 0;
  a_ = a, b_ = b, c_ = c;
  // The group comes with the arguments (slgdlg::general_table): the reserve command opens the
  // table with b = kReserve and the forced dismissal with b = kForcedDismissal.
  group_ = b;
  // Six places at most: a larger count would pick past the places there are.
  capacity_ = std::clamp(c, 0, kMaxPicked);
  FindWidgets();
  // A reason left from an earlier open is cleared.
  title_.Restore();
  if (frame_) frame_->SetFlag(kWfAnimRunning, true);
  choice_.clear();
  lastSortId_ = -1;
  descending_ = false;
  count_ = 0;
  showAll_ = true;
  // Every reserve place starts empty, whatever the capacity.
  std::fill(std::begin(pickedIds_), std::end(pickedIds_), kNone);
  picked_ = kNone;
  target_ = -1;
  // The previous sort button loses its arrow; sorting restarts unsorted.
  if (sortButton_) MarkSortButton(sortButton_, 0);
  sortButton_ = nullptr;
  SetNum(capacityGroup_, capacity_);
  SetNum(countGroup_, 0);
  listCount_ = 0;
  SetNum(counters_[0], listCount_);
  SetNum(counters_[1], kFixedCounter);
  if (buttons_[1]) buttons_[1]->SetFlag(kWfNoHit, false);
  // Button 4 starts disabled; only the forced dismissal enables it below.
  Enable(buttons_[4], false);
  CVMenuSLG_CmdBase::Open(a, b, c);
  // The opening: the frame locked until its animation is over (the watch then hides the map).
  if (frame_) {
    frame_->ClearAnimeQueue();
    frame_->PlayAnime(1);
  }
  // Bit 1 waits for the opening animation; WatchAnimations clears it, hides the map and unlocks
  // input.
  state_ |= 1;
  LockInput(frame_, true);
  // SetState is forced, so the buttons and list are set up even when the state number is unchanged
  // from an earlier open.
  if (group_ == gt::kForcedDismissal) {
    SetState(gt::kPickForcedDismissal, 1);
    Enable(buttons_[4], true);
  } else if (group_ == gt::kReserve) {
    SetState(gt::kPickReserves, 1);
    showAll_ = false;
  } else {
    SetState(gt::kPickOne, 1);
    showAll_ = true;
  }
  // handOver_ must start false so a reserve answer is given only after button 2505.
  handOver_ = false;
}

namespace {
// What a state does to one command button: -1 leaves a flag, 0 clears it, 1 sets it.
struct ButtonFlags {
  // Each field is -1 (leave), 0 (clear) or 1 (set).
  int8_t shown, enabled, noHit, rest;
};
// _ aliases -1 to keep the table below readable.
constexpr int8_t _ = -1;
// Buttons 1-6 by state (button 0, the way back, is enabled in states 0-2 only). Which of buttons 5
// and 6 shows follows the list (ShowListToggle), not the state: both lie at one place.
constexpr ButtonFlags kStateButtons[4][6] = {
    {{1, 0, 0, _}, {0, _, _, _}, {_, 0, 0, _}, {_, _, 0, 0}, {_, 1, _, _}, {_, 1, _, _}},
    {{_, 0, _, _}, {_, 0, _, _}, {_, 0, _, _}, {_, _, _, 1}, {_, _, _, _}, {_, _, _, _}},
    {{0, _, _, _}, {1, 1, 0, _}, {_, _, 0, _}, {_, 1, 0, 0}, {_, 0, _, _}, {_, 0, _, _}},
    {{_, _, 1, _}, {0, _, 1, _}, {_, _, 1, _}, {_, _, 0, 1}, {_, _, _, _}, {_, _, _, _}},
};
}  // namespace

void CVMenuSLG_infoall::ApplyButtons(int32_t tableState) {
  // An unknown state changes no button.
  if (tableState < 0 || tableState > 3) return;
  for (int i = 1; i < kButtons; ++i) {
    CVMenuBtn* b = buttons_[i];
    if (!b) continue;
    // Table row by state, column i - 1 for button i. State 0, button 1 is {1, 0, 0, _}: shown,
    // disabled, hit-testable, rest flag untouched.
    const ButtonFlags& f = kStateButtons[tableState][i - 1];
    if (f.shown >= 0) Show(b, f.shown != 0);
    if (f.enabled >= 0) b->SetFlag(kWfEnabled, f.enabled != 0);
    if (f.noHit >= 0) b->SetFlag(kWfNoHit, f.noHit != 0);
    if (f.rest >= 0) b->SetFlag(kWfRest4, f.rest != 0);
  }
  // In the reserve group the dismissal state has no way to the map.
  if (tableState == gt::kPickDismissal && GroupIsReserve()) Show(buttons_[1], false);
  Enable(buttons_[0], tableState != gt::kPickForcedDismissal);
  ShowListToggle();
}

void CVMenuSLG_infoall::ShowListToggle() {
  // Buttons 5 (all generals listed) and 6 (the reserve only) lie at one place: exactly one shows,
  // the one that names the list shown. Left to the layout, both showed, one label over the other.
  Show(buttons_[5], showAll_);
  Show(buttons_[6], !showAll_);
}

int32_t CVMenuSLG_infoall::SetState(int32_t newState, int32_t force) {
  // Compared before the base call changes the state.
  const bool changed = GetState() != newState;
  const int32_t r = CVMenuSLG_CmdBase::SetState(newState, force);
  // When the state is unchanged and not forced, the buttons and list are left as they are.
  if (!changed && !force) return r;
  if (newState == gt::kPickOne || newState == gt::kPickForcedDismissal) showAll_ = true;
  // In the reserve group the dismissal state lists the reserve only.
  if (newState == gt::kPickDismissal) showAll_ = !GroupIsReserve();
  if (newState == gt::kPickReserves) {
    showAll_ = false;
    ShowPickCounts();
  }
  ApplyButtons(newState);
  // Every applied state reloads the clan from the Open arguments with the current sort.
  Reload(a_, LastSortColumn(), descending_);
  handOver_ = false;
  // Returns 1 whenever the state was applied, and the base's result otherwise.
  return 1;
}

void CVMenuSLG_infoall::ShowPickCounts() {
  SetNum(capacityGroup_, capacity_);
  SetNum(countGroup_, count_);
}

void CVMenuSLG_infoall::SetValue(int32_t selector, int32_t value) {
  switch (selector) {
    case gt::kPicked:
      // An externally set pick drops the row choice, so the rows redraw unchosen.
      picked_ = value;
      choice_.clear();
      FillRows(true);
      break;
    case gt::kTarget:
      target_ = value;
      break;
    case gt::kClan:
      // Reloads another clan without changing a_, so the next state change lists a_'s generals
      // again.
      Reload(value, LastSortColumn(), descending_);
      break;
    default:
      break;
  }
}

int32_t CVMenuSLG_infoall::GetResult(int32_t selector) {
  // The two dismissal states.
  const bool picking = GetState() == gt::kPickDismissal || GetState() == gt::kPickForcedDismissal;
  switch (selector) {
    case gt::kPicked:
      return ChosenGeneral();
    case gt::kAnswer:
      // In the reserve group the answer is the count handed to the scene's list B, given only
      // after button 2505 set handOver_. Each read rebuilds list B.
      if (GroupIsReserve()) return handOver_ ? HandOver() : kNone;
      // Outside the dismissal states the answer is the general confirmed with button 2500.
      return picking ? kNone : picked_;
    case gt::kPickedWhilePicking:
      return picking ? picked_ : kNone;
    default:
      return 0;
  }
}

int32_t CVMenuSLG_infoall::HandOver() {
  // Without a scene, nothing is handed over and the count is 0.
  if (!dialogScene_) return 0;
  dialogScene_->ClearListB();
  int32_t n = 0;
  // Slots are walked in place order, not pick order. Pick A then B, unpick A, pick C: C takes slot
  // 0, so list B reads C, B.
  for (int32_t g : pickedIds_)
    if (g != kNone) {
      dialogScene_->AddToListB(g);
      ++n;
    }
  return n;
}

bool CVMenuSLG_infoall::IsPicked(int32_t busyo) const {
  return std::find(std::begin(pickedIds_), std::end(pickedIds_), busyo) != std::end(pickedIds_);
}

void CVMenuSLG_infoall::Choose(int32_t index) {
  // The information group holds a single choice; the other groups collect several.
  if (group_ == gt::kInformation) choice_.clear();
  // An index already chosen is not added twice.
  if (!IsChosen(index)) choice_.push_back(index);
}

bool CVMenuSLG_infoall::IsChosen(int32_t index) const {
  return std::find(choice_.begin(), choice_.end(), index) != choice_.end();
}

int32_t CVMenuSLG_infoall::ChosenGeneral() const {
  if (choice_.empty()) return kNone;
  const int32_t i = choice_.front();
  // A chosen index past the current list gives kNone.
  return i >= 0 && i < list_.Count() ? list_.At(i) : kNone;
}

void CVMenuSLG_infoall::Reload(int32_t clan, int32_t column, bool descending) {
  list_.Clear();
  choice_.clear();
  // A reload drops the choice and the pick, because list indices change.
  picked_ = kNone;
  ::CTenkaList_Busyo ids;
  // A negative clan gives an empty list.
  if (clan >= 0) ListDaimyoBusyo(static_cast<uint32_t>(clan), ids);
  list_.Assign(ids);
  const int32_t curState = GetState();
  // The filter numbers belong to the list; this decides only when each applies. The dismissal
  // states always apply filter 0.
  if (curState == gt::kPickOne || curState == gt::kPickReserves) {
    if (!showAll_ || curState == gt::kPickReserves) list_.Filter(1, false);
  } else if (curState == gt::kPickDismissal || curState == gt::kPickForcedDismissal) {
    if (!showAll_) list_.Filter(1, false);
    list_.Filter(0, false);
  }
  // The count after filtering is what counter 0 shows.
  listCount_ = list_.Count();
  if (scroll_) {
    scroll_->SetMax(std::max(0, list_.Count() - kRows));
    scroll_->SetValue(0);
  }
  firstRow_ = 0;
  // A negative column falls back to column 0 ascending.
  if (column < 0)
    list_.StableSort(0, false);
  else
    list_.StableSort(column, descending);
  FillRows(true);
}

void CVMenuSLG_infoall::FillRows(bool force) {
  const int32_t first = scroll_ ? std::max(0, scroll_->value) : 0;
  // Reload resets firstRow_ to 0 and forces the fill, so the compare only skips unforced,
  // unscrolled frames.
  if (first == firstRow_ && !force) return;
  SetNum(counters_[0], listCount_);
  SetNum(counters_[1], kFixedCounter);
  for (int i = 0; i < kRows; ++i) {
    const int32_t index = first + i;
    const int32_t g = index < list_.Count() ? list_.At(index) : -1;
    // In the reserve group rows are marked by picked id, so a pick stays marked through scrolling
    // and sorting. Other groups mark by list index in choice_.
    FillRow(rows_[i], g, GroupIsReserve() ? ValidBusyo(g) && IsPicked(g) : IsChosen(index));
  }
  firstRow_ = first;
}

void CVMenuSLG_infoall::FillRow(CVMenuBtn* row, int32_t busyo, bool chosen) {
  if (!row) return;
  if (!ValidBusyo(busyo)) {
    Show(row, false);
    return;
  }
  // Shows only a hidden row, so a visible one is not re-flagged each fill.
  if (!row->TestFlag(kWfShown)) Show(row, true);
  const auto busyoId = static_cast<uint32_t>(busyo);
  const BusyoRecord& r = BusyoTable[busyo];
  CVMenuBase* inner = RowInner(row);
  const int32_t m = r.listValue;
  // The row mark's animations follow listValue in steps of 3: a mark of 1 gives 1, 4, 7, 1, 1.
  if (CVMenuBtn* mark = MarkButton(row)) mark->SetStateAnimes(m, m + 3, m + 6, m, m);
  CVMenuBase* face = Child(inner, kWidgetSprite, 0);
  ShowFacePicture(face, r.picture);
  CVMenuBase* kind = Child(inner, kWidgetSprite, 1);
  if (kind) kind->SetState(KindPictureIndex(r.kind), 1);
  SetText(TextOf(inner, 0), GetBusyoName(busyoId));
  const int kuni = GetBusyoKuni(busyoId);
  std::string country = " --- ";
  // A general's own country is shown unless he is IsBusyoInKakuuSiro. A chosen row whose general
  // has none shows the target castle's country instead; otherwise " --- ".
  if (kuni >= 0 && !IsBusyoInKakuuSiro(busyoId))
    country = KuniName(kuni);
  else if (chosen && target_ >= 0 && target_ < kSiroCount)
    country = KuniName(GetSiroKuni(static_cast<uint32_t>(target_)));
  SetText(TextOf(inner, 1), country);
  SetNum(Num(inner, 0), r.stage + 1);
  const int stats[3] = {GetBusyoStat1(busyoId), GetBusyoStat2(busyoId), GetBusyoStat3(busyoId)};
  for (int i = 0; i < 3; ++i) {
    SetNum(Num(inner, 1 + i), stats[i]);
    // An item's bonus shows as the difference from the general's own stat.
    CVMenuText* plus = TextOf(inner, 2 + i);
    // With a shown stat of 80 and an own stat of 72, the plus text reads +8; it is hidden when the
    // difference is 0.
    const int diff = stats[i] - r.cur.stat[i];
    if (diff != 0) {
      char buf[16];
      std::snprintf(buf, sizeof buf, "+%d", diff);
      SetText(plus, buf);
    }
    Show(plus, diff != 0);
  }
  const bool fixed = IsBusyoLoyaltyFixed(busyoId);
  // A general with fixed loyalty shows text 5 in place of the loyalty number.
  Show(Num(inner, 4), !fixed);
  if (!fixed) SetNum(Num(inner, 4), GetBusyoLoyalty(busyoId));
  Show(TextOf(inner, 5), fixed);
  SetNum(Num(inner, 5), GetBusyoStat4(busyoId));
  // Soldiers and guns are shown times 100: 12 becomes 1200.
  SetNum(Num(inner, 6), GetBusyoSoldiers(busyoId) * 100);
  SetNum(Num(inner, 7), GetBusyoGuns(busyoId) * 100);
  // Only the first item slot is shown.
  const ItemRecord* item = GetItemRecord(r.items[0]);
  CVMenuBase* icon = Child(inner, kWidgetSprite, 2);
  Show(icon, item != nullptr);
  Show(TextOf(inner, 6), item != nullptr);
  if (item) {
    // Item class 1 and class 0 both show icon state 0.
    if (icon) icon->SetState(std::max(0, item->cls - 1), 1);
    // Reading is bounded by the field's size, so a name that fills the field is still read safely.
    SetText(TextOf(inner, 6), FieldString(item->name, sizeof item->name));
  }
  // The state is read before the flag changes, so a chosen row animates from where it was into
  // state 4.
  const int32_t before = row->GetState();
  row->SetFlag(kWfRest4, chosen);
  if (chosen) row->ChangeStateAnime(before, 4);
}

void CVMenuSLG_infoall::Sort(int32_t btnId) {
  // Clicking the same button again flips the direction; a new button starts ascending and clears
  // the old button's arrow.
  if (btnId == lastSortId_) {
    descending_ = !descending_;
    MarkSortButton(sortButton_, descending_ ? 2 : 1);
  } else {
    if (sortButton_) MarkSortButton(sortButton_, 0);
    sortButton_ = FindButtonById(btnId);
    MarkSortButton(sortButton_, 1);
    descending_ = false;
    lastSortId_ = btnId;
  }
  // The stable sort keeps the earlier order among equal values.
  list_.StableSort(SortColumn(btnId), descending_);
}

void CVMenuSLG_infoall::PickRow(int32_t btnId) {
  // Row buttons start at 3000; the index counts from the first visible row.
  const int32_t index = firstRow_ + (btnId - 3000);
  // A row past the list (a stale click while it shrank) is no pick.
  const bool inside = index >= 0 && index < list_.Count();
  const int32_t g = inside ? list_.At(index) : kNone;
  switch (GetState()) {
    case gt::kPickOne:
      if (!inside) return;
      // Button 1 is enabled only for a general who is not IsBusyoInKakuuSiro.
      Enable(buttons_[1], !IsBusyoInKakuuSiro(static_cast<uint32_t>(g)));
      Enable(buttons_[3], true);
      // The first click on a row chooses it; clicking a chosen row opens its details.
      if (!IsChosen(index))
        Choose(index);
      else if (dialogScene_)
        dialogScene_->OpenInfoDetail(g, 1, &list_);
      break;
    case gt::kPickDismissal:
    case gt::kPickForcedDismissal:
      if (inside) Choose(index);
      // A click past the list sets picked_ to kNone, clearing the pick.
      picked_ = g;
      break;
    case gt::kPickReserves: {
      if (!inside) return;
      Enable(buttons_[2], true);
      Enable(buttons_[3], true);
      // The details button shows the general last clicked.
      choice_.assign(1, index);
      CVMenuText* country = TextOf(RowInner(rows_[btnId - 3000]), 1);
      // A picked general is unpicked and his place freed; otherwise he goes into the first free
      // place.
      int32_t* slot = std::find(std::begin(pickedIds_), std::end(pickedIds_), g);
      if (slot != std::end(pickedIds_)) {
        *slot = kNone;
        --count_;
        SetText(country, " --- ");
        title_.Restore();
      } else if (count_ < capacity_) {
        // Only the first capacity_ places are searched: with a capacity of 2, places 2-5 stay
        // empty.
        int32_t* free = std::find(pickedIds_, pickedIds_ + capacity_, kNone);
        if (free != pickedIds_ + capacity_) {
          *free = g;
          ++count_;
          if (target_ >= 0 && target_ < kSiroCount)
            SetText(country, KuniName(GetSiroKuni(static_cast<uint32_t>(target_))));
          title_.Restore();
        }
      } else {
        // The castle's free places are taken: the pick is refused, and says so.
        title_.Say(CommandRefusalReason(kReasonCastleFull));
      }
      // The count number follows every pick and unpick.
      SetNum(countGroup_, count_);
      break;
    }
    default:
      break;
  }
}

std::string CVMenuSLG_infoall::RefusalOf(int32_t btnId) {
  CVMenuBtn* b = FindButtonById(btnId);
  // Only a shown, disabled button has a reason; an enabled or hidden one gives an empty string and
  // Update leaves the title alone.
  if (!b || !b->IsShown() || b->TestFlag(kWfEnabled)) return {};
  const int32_t g = ChosenGeneral();
  switch (btnId) {
    case 2500:
      // Button 2500 tells a chosen IsBusyoInKakuuSiro general apart from no choice.
      return ValidBusyo(g) && IsBusyoInKakuuSiro(static_cast<uint32_t>(g)) ? "控え武将は城にいません"
                                                                           : "武将を選んでください";
    case 2501:
      return "武将を選んでください";
    case 2502:
      // Only reserve generals are dismissed, from the reserve command's table.
      return group_ == gt::kInformation ? "控え武将の解雇は「控え武将」で行います" : "";
    default:
      return {};
  }
}

void CVMenuSLG_infoall::Update(int32_t x, int32_t y, uint32_t click) {
  const int32_t decided = decidedId;
  bool refill = false;
  // The state is read before PickRow or SetState can change it, so the refill below follows the
  // state the click was made in.
  const int32_t curState = GetState();
  // A greyed button clicked says why in the title line, until a pick or a sort is taken.
  if (const int32_t refused = disabledClickId; refused != -1 && decided == -1) {
    if (const std::string why = RefusalOf(refused); !why.empty()) title_.Say(why.c_str());
  } else if (decided != -1) {
    title_.Restore();
  }
  if (decided >= 2000 && decided <= 2012) {
    Sort(decided);
    refill = true;
  } else if (decided >= 3000 && decided < 3000 + kRows) {
    PickRow(decided);
    // The dismissal states are not refilled on a pick.
    refill = curState != gt::kPickDismissal && curState != gt::kPickForcedDismissal;
  } else if (decided >= 4000 && decided < 4000 + kRows) {
    const int32_t index = firstRow_ + (decided - 4000);
    // Mark buttons 4000+ work only for the information group's single-pick state.
    if (group_ == gt::kInformation && curState == gt::kPickOne && index >= 0 && index < list_.Count()) {
      // The player's own mark on a general (saved with the world): none, one, two, none.
      const int32_t g = list_.At(index);
      if (ValidBusyo(g)) {
        int16_t& mark = BusyoTable[g].listValue;
        mark = static_cast<int16_t>(mark == 0 ? 1 : mark == 1 ? 2 : 0);
      }
      refill = true;
    }
  } else if (decided == 2500) {
    // Button 2500 confirms the first chosen general as the pick that GetResult answers.
    if (curState == gt::kPickOne && !choice_.empty()) picked_ = ChosenGeneral();
  } else if (decided == 2501) {
    const int32_t g = ChosenGeneral();
    if (ValidBusyo(g) && dialogScene_) dialogScene_->OpenInfoDetail(g, 1, &list_);
  } else if (decided == 2502) {
    // While button 4 rests in state 4, button 2502 leaves for the group's own picking state;
    // otherwise it enters dismissal.
    if (buttons_[4] && buttons_[4]->TestFlag(kWfRest4))
      SetState(GroupIsReserve() ? gt::kPickReserves : gt::kPickOne, 0);
    else
      SetState(gt::kPickDismissal, 0);
    refill = true;
  } else if (decided == 2503 || decided == 2504) {
    // 2504 lists all generals and 2503 the reserve only. Buttons 1 and 3 are disabled because the
    // reload drops the choice.
    showAll_ = decided == 2504;
    ShowListToggle();
    Enable(buttons_[1], false);
    Enable(buttons_[3], false);
    Reload(a_, LastSortColumn(), descending_);
    refill = true;
  } else if (decided == 2505) {
    // The hand-over needs the reserve state and between 1 and capacity_ picks.
    if (curState == gt::kPickReserves && count_ > 0 && count_ <= capacity_) handOver_ = true;
  }
  // Unforced fills still catch scrolling.
  FillRows(refill);
  const bool wasOpen = IsOpen();
  WatchAnimations();
  // WatchAnimations may have closed the dialog; the base Update is then skipped.
  if (wasOpen && !IsOpen()) return;
  CVMenuSLG_CmdBase::Update(x, y, click);
}

void CVMenuSLG_infoall::WatchAnimations() {
  // The opening animation is done: the map is hidden and input unlocked.
  if ((state_ & 1) && frame_ && !frame_->IsAnimeQueued()) {
    if (dialogScene_) dialogScene_->ShowMapMenu(false);
    LockInput(frame_, false);
    // Unlocking the frame's tree also unlocked the buttons this state keeps locked.
    ApplyButtons(GetState());
    state_ &= static_cast<uint16_t>(~1u);
  }
  // Bit 2 closes once the frame's animations drain.
  if ((state_ & 2) && frame_ && !frame_->IsAnimeQueued()) {
    state_ &= static_cast<uint16_t>(~2u);
    Close();
  }
}

void CVMenuSLG_infoall::Finish() {
  if (dialogScene_) dialogScene_->ShowMapMenu(true);
  LockInput(frame_, true);
  // Unlike training, the close here is immediate: bit 2 is dropped rather than waited on.
  state_ &= static_cast<uint16_t>(~2u);
  Close();
}

// ==== training (44) ====

void CVMenuSLG_tanren::FindWidgets() {
  frame1_ = FindChild(kWidgetSprite, 0);
  // Frame 1 is the picking page and frame 2 the result page.
  frame2_ = FindChild(kWidgetSprite, 1);
  title_.Find(TextOf(frame1_, 0));
  CVMenuBase* panel = Child(frame1_, kWidgetSprite, 1);
  CVMenuBtn* b = dynamic_cast<CVMenuBtn*>(Child(Child(panel, kWidgetWindow, 0), kWidgetBtn, 0));
  Collect(b, confirm_, 2);
  CVMenuBase* candidates = Child(panel, kWidgetWindow, 2);
  candScroll_ = dynamic_cast<CVMenuSBar*>(Child(candidates, kWidgetSBar, 0));
  Collect(Child(Child(candidates, kWidgetWindow, 0), kWidgetBtn, 0), candRows_, kCandidateRows);
  memberPanel_ = Child(Child(panel, kWidgetWindow, 3), kWidgetSprite, 0);
  memberNumber_ = Num(memberPanel_, 0);
  // Each chain holds the same-type sprites under member-panel window k. Chain 0 is the animated
  // faces, 1 the result lights, 2 the faces set at once, and 3 the odd-count markers.
  for (int k = 0; k < kChains; ++k)
    CollectAll(Child(Child(memberPanel_, kWidgetWindow, k), kWidgetSprite, 0), chains_[k]);
  CVMenuBase* results = Child(frame2_, kWidgetWindow, 1);
  resultScroll_ = dynamic_cast<CVMenuSBar*>(Child(results, kWidgetSBar, 0));
  Collect(Child(Child(results, kWidgetWindow, 0), kWidgetBtn, 0), resultRows_, kResultRows);
}

bool CVMenuSLG_tanren::HasLayoutWidgets() {
  FindWidgets();
  bool ok =
      frame1_ && frame2_ && memberPanel_ && memberNumber_ && confirm_[0] && confirm_[1] && candScroll_ && resultScroll_;
  for (CVMenuBtn* r : candRows_) ok = ok && r;
  for (CVMenuBtn* r : resultRows_) ok = ok && r;
  // Chain 1 needs 6 windows; the other chains need kMaxMembers.
  for (int k = 0; k < kChains; ++k) ok = ok && ChainLength(k) >= (k == 1 ? 6 : kMaxMembers);
  for (int32_t btnId = 2000; btnId <= 2003; ++btnId) ok = ok && FindButtonById(btnId);
  return ok;
}

int32_t CVMenuSLG_tanren::SortColumn(int32_t id) {
  // Buttons 2000-2003 sort columns 1, 2, 5 and 18; column 18 is the member order written by
  // WriteTrainingMarks.
  switch (id) {
    case 2000:
      return 1;
    case 2001:
      return 2;
    case 2002:
      return 5;
    case 2003:
      return 18;
    default:
      return 0;
  }
}

void CVMenuSLG_tanren::Open(int32_t a, int32_t b, int32_t c) {
  state_ = 0;
  a_ = a, b_ = b, c_ = c;
  FindWidgets();
  title_.Restore();
  // The base SetState skips this class's side effects; Open sets both frames itself.
  CVMenuBase::SetState(tr::kPicking, 1);
  // shown_[0] tracks the animated faces and shown_[1] the faces set at once; next_ holds the
  // generals waiting to animate in.
  for (int k = 0; k < 2; ++k)
    for (int i = 0; i < kMaxMembers; ++i) shown_[k][i] = kNone;
  for (int32_t& n : next_) n = kNone;
  for (const auto& chain : chains_)
    for (CVMenuBase* w : chain) Show(w, false);
  std::fill(std::begin(results_), std::end(results_), 0);
  if (sortButton_) MarkSortButton(sortButton_, 0);
  sortButton_ = nullptr;
  lastSortId_ = -1;
  descending_ = false;
  Show(frame2_, false);
  if (frame2_) frame2_->SetFlagAll(kWfEnabled, false);
  if (frame1_) frame1_->SetFlagAll(kWfEnabled, true);
  CVMenuSLG_CmdBase::Open(a, b, c);
  if (frame1_) {
    frame1_->SetFlag(kWfAnimRunning, true);
    frame1_->ClearAnimeQueue();
    frame1_->PlayAnime(1);
  }
  // Bit 1 waits for frame 1's opening animation.
  state_ |= 1;
  LockInput(frame1_, true);
  // a is the clan whose generals are listed.
  Reload(a);
}

int32_t CVMenuSLG_tanren::SetState(int32_t newState, int32_t force) {
  const bool changed = GetState() != newState;
  const int32_t r = CVMenuSLG_CmdBase::SetState(newState, force);
  if (!changed && !force) return r;
  switch (newState) {
    case tr::kPicking:
      if (frame1_) frame1_->SetFlagAll(kWfEnabled, true);
      Show(frame2_, false);
      if (frame2_) frame2_->SetFlagAll(kWfEnabled, false);
      break;
    case tr::kResultAnimation:
      // Starting the result animation sets bit 8, which the rules can poll through kAnimationDone.
      PlayResult();
      break;
    case tr::kResultsReady:
      // The result list starts at its top.
      if (resultScroll_) {
        resultScroll_->SetMax(std::max(0, static_cast<int32_t>(members_.size()) - kResultRows));
        resultScroll_->SetValue(0);
      }
      firstResultRow_ = 0;
      FillResultRows(0);
      break;
    case tr::kResultPage:
      if (frame1_) frame1_->SetFlagAll(kWfEnabled, false);
      Show(frame2_, true);
      if (frame2_) {
        frame2_->SetFlagAll(kWfEnabled, true);
        frame2_->SetFlagAll(kWfNoHit, false);
      }
      FillResultRows(firstResultRow_);
      break;
    default:
      break;
  }
  // Returns the base result; the table's SetState returns 1 instead.
  return r;
}

void CVMenuSLG_tanren::SetValue(int32_t selector, int32_t value) {
  if (selector == tr::kMemberNumber)
    SetNum(memberNumber_, value);
  else if (selector >= tr::kFirstResult && selector < tr::kFirstResult + tr::kMaxMembers)
    results_[selector - tr::kFirstResult] = value;
}

int32_t CVMenuSLG_tanren::GetResult(int32_t selector) {
  if (selector == tr::kState) return GetState();
  // Answers 1 once bit 8 is clear, i.e. the result animation is over.
  if (selector == tr::kAnimationDone) return (state_ & 8) ? 0 : 1;
  if (selector == tr::kMemberCount) return static_cast<int32_t>(members_.size());
  if (selector >= tr::kFirstMember && selector < tr::kFirstMember + tr::kMaxMembers) {
    const size_t k = static_cast<size_t>(selector - tr::kFirstMember);
    return k < members_.size() ? members_[k] : kNone;
  }
  return 0;
}

int32_t CVMenuSLG_tanren::MemberIndex(int32_t busyo) const {
  auto it = std::find(members_.begin(), members_.end(), busyo);
  return it == members_.end() ? -1 : static_cast<int32_t>(it - members_.begin());
}

bool CVMenuSLG_tanren::AddMember(int32_t busyo) {
  // Capped by both kMaxMembers and the clan's points: with a capacity of 4, a fifth member is
  // refused.
  if (static_cast<int32_t>(members_.size()) >= kMaxMembers || static_cast<int32_t>(members_.size()) >= capacity_)
    return false;
  // Invalid generals and generals already in the list are refused.
  if (!ValidBusyo(busyo) || MemberIndex(busyo) >= 0) return false;
  members_.push_back(busyo);
  FillRows(true);
  ShowNumbers();
  FillMemberSlots();
  return true;
}

void CVMenuSLG_tanren::RemoveMember(int32_t busyo) {
  const int32_t i = MemberIndex(busyo);
  if (i < 0) return;
  members_.erase(members_.begin() + i);
  FillRows(true);
  ShowNumbers();
  FillMemberSlots();
}

void CVMenuSLG_tanren::ClearMembers() {
  members_.clear();
  ShowNumbers();
  FillMemberSlots();
}

void CVMenuSLG_tanren::Reload(int32_t clan) {
  list_.Clear();
  ::CTenkaList_Busyo ids;
  if (clan >= 0) ListDaimyoBusyo(static_cast<uint32_t>(clan), ids);
  list_.Assign(ids);
  // No reserve general and none who has reached the last stage.
  list_.Filter(2, false);
  list_.Filter(8, false);
  // Clans outside the table get capacity 0, so no member can be added.
  capacity_ = clan >= 0 && clan < kDaimyoSlots ? DaimyoTable[clan].cp : 0;
  // Members from a previous clan are dropped.
  ClearMembers();
  if (candScroll_) {
    candScroll_->SetMax(std::max(0, list_.Count() - kCandidateRows));
    candScroll_->SetValue(0);
  }
  firstRow_ = 0;
  list_.StableSort(0, false);
  FillRows(true);
  FillResultRows(0);
}

void CVMenuSLG_tanren::ShowNumbers() {
  // No numbers are shown for a clan argument outside 0-255.
  if (a_ < 0 || a_ > 255) return;
  CVMenuWindowGroup* n = memberNumber_;
  // The three numbers after memberNumber_ are the capacity, the member count and the list count
  // capped at kMaxMembers.
  n = n ? dynamic_cast<CVMenuWindowGroup*>(n->NextSibling()) : nullptr;
  SetNum(n, capacity_);
  n = n ? dynamic_cast<CVMenuWindowGroup*>(n->NextSibling()) : nullptr;
  SetNum(n, static_cast<int32_t>(members_.size()));
  n = n ? dynamic_cast<CVMenuWindowGroup*>(n->NextSibling()) : nullptr;
  SetNum(n, std::min(list_.Count(), kMaxMembers));
}

void CVMenuSLG_tanren::FillRows(bool force) {
  const int32_t curState = GetState();
  if (curState == tr::kPicking) {
    const int32_t first = candScroll_ ? std::max(0, candScroll_->value) : 0;
    if (first != firstRow_ || force) {
      for (int i = 0; i < kCandidateRows; ++i) {
        const int32_t index = first + i;
        const int32_t g = index < list_.Count() ? list_.At(index) : -1;
        // Members' rows rest in state 4.
        FillCandidate(candRows_[i], g, MemberIndex(g) >= 0);
      }
      firstRow_ = first;
    }
  } else if (curState == tr::kResultsReady || curState == tr::kResultPage) {
    const int32_t first = resultScroll_ ? std::max(0, resultScroll_->value) : 0;
    // Result rows redraw only when scrolled; there is no forced path.
    if (first != firstResultRow_) {
      FillResultRows(first);
      firstResultRow_ = first;
    }
  }
}

void CVMenuSLG_tanren::FillCandidate(CVMenuBtn* row, int32_t busyo, bool member) {
  if (!row) return;
  if (!ValidBusyo(busyo)) {
    Show(row, false);
    return;
  }
  Show(row, true);
  FillGeneralPanel(Child(row, kWidgetSprite, 0), busyo, BusyoTable[busyo].progress);
  // Sprite 1 is hidden here; result rows use it for the growth mark.
  Show(Child(row, kWidgetSprite, 1), false);
  row->SetFlag(kWfRest4, member);
}

void CVMenuSLG_tanren::FillMemberSlots() {
  const int32_t n = static_cast<int32_t>(members_.size());
  for (int i = 0; i < kMaxMembers; ++i) {
    const int32_t g = i < n ? members_[static_cast<size_t>(i)] : kNone;
    // The slot's target is its pending general if any, else the one shown. ChangeSlot runs only
    // when that differs, so an animation already in flight is not restarted.
    const int32_t target = next_[i] != kNone ? next_[i] : shown_[0][i];
    if (target != g) ChangeSlot(i, g);
    // The instant faces follow the members on every call.
    SetSlotNow(i, g);
  }
  // The marker of an odd count stands in the free place beside the last member.
  for (int i = 0; i < ChainLength(3); ++i) Show(ChainWindow(3, i), n % 2 == 1 && i == n);
}

void CVMenuSLG_tanren::ChangeSlot(int i, int32_t busyo) {
  CVMenuBase* w = ChainWindow(0, i);
  if (!w || i >= kMaxMembers) return;
  w->ClearAnimeQueue();
  if (shown_[0][i] != kNone) {
    // A shown face plays animation 2 and the slot counts as empty, so WatchMemberSlots brings in
    // next_ once the animation ends.
    w->PlayAnime(2);
    shown_[0][i] = kNone;
  }
  next_[i] = busyo;
  // Bit 4 keeps WatchMemberSlots polling.
  state_ |= 4;
}

void CVMenuSLG_tanren::SetSlotNow(int i, int32_t busyo) {
  CVMenuBase* w = ChainWindow(2, i);
  if (!w || i >= kMaxMembers) return;
  if (ValidBusyo(busyo)) {
    ShowFacePicture(w, BusyoTable[busyo].picture);
    Show(w, true);
  } else {
    Show(w, false);
  }
  shown_[1][i] = busyo;
}

void CVMenuSLG_tanren::WatchMemberSlots() {
  if (!(state_ & 4)) return;
  bool busy = false;
  // A slot still animating waits. An empty slot takes its pending general and plays animation 1;
  // an empty slot with no valid pending general is hidden.
  for (int i = 0; i < kMaxMembers && i < ChainLength(0); ++i) {
    CVMenuBase* w = ChainWindow(0, i);
    if (w->IsAnimeQueued()) {
      busy = true;
      continue;
    }
    if (shown_[0][i] != kNone) continue;
    if (ValidBusyo(next_[i])) {
      shown_[0][i] = next_[i];
      next_[i] = kNone;
      Show(w, true);
      ShowFacePicture(w, BusyoTable[shown_[0][i]].picture);
      w->SetFlag(kWfAnimRunning, true);
      w->ClearAnimeQueue();
      w->PlayAnime(1);
      busy = busy || w->IsAnimeQueued();
    } else {
      next_[i] = kNone;
      Show(w, false);
    }
  }
  // Bit 4 clears once no slot is animating.
  if (!busy) state_ &= static_cast<uint16_t>(~4u);
}

void CVMenuSLG_tanren::PlayResult() {
  for (CVMenuBase* w : chains_[0]) {
    w->SetFlag(kWfAnimRunning, true);
    w->PlayAnime(3);
  }
  // Lights shown: members / 2 + 1; 0 members light 1 and 5 members light 3.
  const int32_t lit = static_cast<int32_t>(members_.size()) / 2 + 1;
  for (int i = 0; i < ChainLength(1); ++i) {
    CVMenuBase* w = ChainWindow(1, i);
    Show(w, i < lit);
    if (i < lit) {
      w->SetFlag(kWfAnimRunning, true);
      w->ClearAnimeQueue();
      w->PlayAnime(1);
    }
  }
  // Input stays locked while the result plays.
  LockInput(frame1_, true);
  state_ |= 8;
}

void CVMenuSLG_tanren::WatchResult() {
  if (!(state_ & 8)) return;
  // Only shown windows of chains 0 and 1 are waited on; hidden ones are skipped.
  for (int k : {0, 1})
    for (CVMenuBase* w : chains_[k])
      if (w->IsShown() && w->IsAnimeQueued()) return;
  state_ &= static_cast<uint16_t>(~8u);
}

void CVMenuSLG_tanren::WatchAnimations() {
  if ((state_ & 1) && frame1_ && !frame1_->IsAnimeQueued()) {
    // The opening animation is done: the map is hidden and input unlocked.
    if (dialogScene_) dialogScene_->ShowMapMenu(false);
    LockInput(frame1_, false);
    state_ &= static_cast<uint16_t>(~1u);
  }
  // The close waits for frame 1's animations.
  if ((state_ & 2) && frame1_ && !frame1_->IsAnimeQueued()) {
    state_ &= static_cast<uint16_t>(~2u);
    Close();
  }
}

void CVMenuSLG_tanren::FillResultRows(int32_t first) {
  const int32_t n = static_cast<int32_t>(members_.size());
  for (int i = 0; i < kResultRows; ++i) {
    const int32_t k = first + i;
    const bool filled = k >= 0 && k < n;
    FillResultRow(resultRows_[i], filled ? members_[static_cast<size_t>(k)] : -1, filled);
  }
}

void CVMenuSLG_tanren::FillResultRow(CVMenuBtn* row, int32_t busyo, bool filled) {
  if (!row) return;
  // The flag is set before the validity check, so a hidden row still carries the filled flag.
  row->SetFlag(kWfRest4, filled);
  Show(row, true);
  if (!ValidBusyo(busyo)) {
    Show(row, false);
    return;
  }
  const BusyoRecord& r = BusyoTable[busyo];
  // A general at stage 3 shows progress 0.
  FillGeneralPanel(Child(row, kWidgetSprite, 0), busyo, r.stage == 3 ? 0 : r.progress);
  // The mark of a general whose growth was taken up (his growth mark cleared).
  Show(Child(row, kWidgetSprite, 1), r.growthMark == 0);
}

void CVMenuSLG_tanren::WriteTrainingMarks() {
  for (int32_t g : list_.Items()) {
    if (!ValidBusyo(g)) continue;
    const int32_t i = MemberIndex(g);
    // Every listed general is written: members get their index and non-members 10, so column 18
    // orders members by place and groups the rest.
    SetTrainingChoice(static_cast<uint16_t>(g), static_cast<uint16_t>(static_cast<int16_t>(i < 0 ? 10 : i)));
  }
}

void CVMenuSLG_tanren::Sort(int32_t btnId) {
  if (btnId == lastSortId_) {
    descending_ = !descending_;
    MarkSortButton(sortButton_, descending_ ? 2 : 1);
  } else {
    if (sortButton_) MarkSortButton(sortButton_, 0);
    sortButton_ = FindButtonById(btnId);
    MarkSortButton(sortButton_, 1);
    descending_ = false;
    lastSortId_ = btnId;
  }
  // Column 18 orders by the members' places, written just before.
  if (btnId == 2003) WriteTrainingMarks();
  list_.StableSort(SortColumn(btnId), descending_);
}

void CVMenuSLG_tanren::Update(int32_t x, int32_t y, uint32_t click) {
  const int32_t decided = decidedId;
  const int32_t curState = GetState();
  bool refill = false;
  // Candidate rows respond only while picking.
  if (curState == tr::kPicking && decided >= 3000 && decided < 3000 + kCandidateRows) {
    const int32_t index = firstRow_ + (decided - 3000);
    // A row past the list (the list shrank under a stale click) is no pick.
    if (index >= 0 && index < list_.Count()) {
      const int32_t g = list_.At(index);
      if (MemberIndex(g) >= 0) {
        RemoveMember(g);
        title_.Restore();
      } else if (AddMember(g)) {
        title_.Restore();
      } else if (ValidBusyo(g)) {
        // One CP per member: with the points or the places used up the pick is refused, and says so.
        const bool places = static_cast<int32_t>(members_.size()) >= kMaxMembers && capacity_ > kMaxMembers;
        title_.Say(places ? kTrainingFull : CommandRefusalReason(kReasonNoCp));
      }
      refill = true;
    }
  } else if (curState == tr::kPicking && decided >= 2000 && decided <= 2003) {
    Sort(decided);
    refill = true;
  } else if (decided >= 6000 && decided < 6000 + kResultRows) {
    const int32_t k = firstResultRow_ + (decided - 6000);
    if (k >= 0 && k < static_cast<int32_t>(members_.size())) {
      const int32_t g = members_[static_cast<size_t>(k)];
      PlayGeneralVoice(kSoundChannelVoice, BusyoTable[g].voice, 23);
      if (dialogScene_) dialogScene_->OpenInfoDetail(g, 0, nullptr);
    }
  } else if (curState == tr::kResultPage && (decided == kClosePageId || decided == kCancelId)) {
    // The result page closed: there is nothing left to do in the dialog, which ends so that the
    // map takes input again (the training command waits for that).
    Show(frame2_, false);
    if (frame2_) frame2_->SetFlagAll(kWfEnabled, false);
    Finish();
    return;
  } else if (decided == kClosePageId) {
    Show(frame2_, false);
    if (frame2_) frame2_->SetFlagAll(kWfEnabled, false);
  }
  // Order: rows, member slots, then the result bit, then the opening and closing checks.
  FillRows(refill);
  WatchMemberSlots();
  WatchResult();
  const bool wasOpen = IsOpen();
  WatchAnimations();
  if (wasOpen && !IsOpen()) return;
  CVMenuSLG_CmdBase::Update(x, y, click);
}

void CVMenuSLG_tanren::Finish() {
  if (dialogScene_) dialogScene_->ShowMapMenu(true);
  LockInput(frame1_, true);
  // Sets bit 2 and drops bit 1, so WatchAnimations closes the dialog as soon as frame 1's
  // animations drain, possibly during this call.
  state_ |= 2;
  state_ &= static_cast<uint16_t>(~1u);
  WatchAnimations();
}
