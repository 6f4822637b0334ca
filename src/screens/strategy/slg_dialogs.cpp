/*
 * Implements the shared dialog skeleton and the two dialogs a new game uses. The base Open records
 * the scene, sets the cancel id and centres the frame. On the first Open it also saves the menu
 * manager's depth bound and replaces it with one taken from the frame's depth. Close and the
 * destructor put the saved bound back, and Close also asks the scene to forget this dialog. The
 * clan choice holds the clan ids the rules push through SetValue, shows them three rows at a time
 * from the scroll position, and records the decided and focused clans for GetResult. The
 * carry-over page builds a cost and page for each candidate general, filters the list by tab, and
 * toggles choices against a points budget; GetResult hands the chosen generals out one at a time.
 */
#include "screens/strategy/slg_dialogs.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "save/system_files.h"
#include "screens/strategy/menu_slg_main.h"
#include "screens/strategy/scene_slg.h"
#include "ui/menus/menu_mgr.h"
#include "ui/widgets/menu_button.h"
#include "ui/widgets/menu_list.h"
#include "ui/widgets/menu_text.h"
#include "ui/widgets/menu_window.h"
#include "world/record_lists.h"
#include "world/scenario_tables.h"
#include "screens/strategy/slg_dialog_selectors.h"
#include "world/world_queries.h"
#include "world/world_tables.h"

namespace {

// Null-safe lookup: a missing parent gives null, so nested calls such as Child(Child(p, ...), ...)
// just end in null when a layout widget is absent.
CVMenuBase* Child(CVMenuBase* w, uint32_t type, int index) {
  return w ? w->FindChild(static_cast<int32_t>(type), index) : nullptr;
}

// Sets kWfShown through SetFlagAll; a null widget is ignored, so callers need no checks of their
// own.
void Show(CVMenuBase* w, bool on) {
  if (w) w->SetFlagAll(kWfShown, on);
}

// Does nothing when the indexed child is missing or is not a text widget.
void SetText(CVMenuBase* parent, int index, const std::string& text) {
  if (auto* t = dynamic_cast<CVMenuText*>(Child(parent, kWidgetText, index))) t->SetText(text.c_str(), true);
}

// The button and its following buttons among its parent's children.
void CollectButtons(CVMenuBase* first, CVMenuBtn** out, int n) {
  // Walks the siblings from first and keeps only buttons, until n are stored or the siblings run
  // out. Slots past the last button found keep their old value, which is why callers null the
  // array first.
  int i = 0;
  for (CVMenuBase* w = first; w && i < n; w = w->NextSibling())
    if (auto* b = dynamic_cast<CVMenuBtn*>(w)) out[i++] = b;
}

}  // namespace

// ---- base ----

CVMenuSLG_CmdBase::~CVMenuSLG_CmdBase() {
  // Only an open dialog holds a replaced bound, so only then is the saved one put back.
  if (open_) GetMenuMgr().SetDepthBound(savedDepthBound_);
}

void CVMenuSLG_CmdBase::Update(int32_t x, int32_t y, uint32_t click) { CVMenuSceneRoot::Update(x, y, click); }

void CVMenuSLG_CmdBase::Open(int32_t a, int32_t b, int32_t c) {
  // The cast gives null when the dialog sits in another kind of scene; Close then skips
  // ForgetDialogIf.
  dialogScene_ = dynamic_cast<CVSceneSLG*>(scene);
  cancelId = kCancelId;
  CVMenuSceneRoot::Open(a, b, c);
  CVMenuBase* frame = GetFrameWindow();
  // Centring runs on every Open, reopens included, not only on the first.
  CenterOnScreen(frame);
  if (!open_) {
    // Only the first Open saves the bound, so a Close always restores the one from before it.
    open_ = true;
    CVMenuMgr& mgr = GetMenuMgr();
    savedDepthBound_ = mgr.GetDepthBound();
    Vector3 p(0, 0, 0);
    if (frame) frame->GetWorldPos(p);
    // The cast below truncates toward zero. The nudge (the size of FLT_EPSILON) first moves the
    // depth away from zero, so a depth of 0.99999994 becomes 1 rather than 0.
    const float nudge = 1.1920928955078125e-07f;
    // From here until the saved bound returns, menus beneath the frame's depth take no clicks.
    mgr.SetDepthBound(static_cast<int32_t>(p.z > 0 ? p.z + nudge : p.z - nudge));
  }
}

void CVMenuSLG_CmdBase::Close() {
  // A dialog that is not open leaves the bound alone (a second close, or the scene's shutdown).
  if (open_) {
    GetMenuMgr().SetDepthBound(savedDepthBound_);
    // -1 marks that no saved bound is held.
    savedDepthBound_ = -1;
    open_ = false;
  }
  CVMenuSceneRoot::Close();
  // Forget only ourselves: a late close must not drop a newer dialog.
  if (dialogScene_) dialogScene_->ForgetDialogIf(this);
}

void CVMenuSLG_CmdBase::SetMessage(const char* text) {
  // A null text is shown as empty. Dialogs whose GetMessageText returns null, as the base does,
  // ignore the call.
  if (CVMenuText* t = GetMessageText()) t->SetText(text ? text : "", false);
}

CVMenuBase* CVMenuSLG_CmdBase::GetFrameWindow() { return FindChild(kWidgetSprite, 0); }

void CVMenuSLG_CmdBase::CenterOnScreen(CVMenuBase* w) {
  if (!w) return;
  // Assumes a 1280 x 720 screen: a 400 x 200 frame lands at (440, 260).
  w->SetPosXY((1280.0f - w->size.x) * 0.5f, (720.0f - w->size.y) * 0.5f);
  w->UpdateTransform(true);
}

// ---- clan choice ----

void CVMenuSLG_SeiryokuSel::FindWidgets() {
  // Layout path: frame sprite 0, then its window 1 holding the scroll bar, then that window's
  // window 0 holding the first row button.
  frame_ = FindChild(kWidgetSprite, 0);
  CVMenuBase* panel = Child(frame_, kWidgetWindow, 1);
  scroll_ = dynamic_cast<CVMenuSBar*>(Child(panel, kWidgetSBar, 0));
  // Rows are nulled first because CollectButtons leaves unfilled slots untouched.
  for (CVMenuBtn*& r : rows_) r = nullptr;
  CollectButtons(Child(Child(panel, kWidgetWindow, 0), kWidgetBtn, 0), rows_, kRows);
}

void CVMenuSLG_SeiryokuSel::Open(int32_t a, int32_t b, int32_t c) {
  a_ = a, b_ = b, c_ = c;
  FindWidgets();
  // These are reset before the base Open, so a reopened dialog starts at the top with nothing
  // selected.
  firstRow_ = 0;
  selectedIndex_ = focusedIndex_ = -1;
  selectedClan_ = focusedClan_ = -1;
  CVMenuSLG_CmdBase::Open(a, b, c);
  // Forced, because lastScroll_ may still equal the first row from an earlier open.
  Refresh(true);
}

// The scroll bar owns the position when present, with negative values clamped to 0; without one,
// firstRow_ is used.
int32_t CVMenuSLG_SeiryokuSel::FirstRow() const { return scroll_ ? std::max(0, scroll_->value) : firstRow_; }

void CVMenuSLG_SeiryokuSel::SetValue(int32_t selector, int32_t value) {
  switch (selector) {
    case slgdlg::start_clan::kClear:
      clans_.clear();
      break;
    case slgdlg::start_clan::kAddClan:
      clans_.push_back(value);
      break;
    case slgdlg::start_clan::kRewind:
      // kRewind goes through ApplyGroup, which refreshes on its own; that is why only kClear and
      // kAddClan refresh below.
      ApplyGroup();
      break;
    default:
      break;
  }
  // The rules fill the list after Open; the rows follow every change.
  if (selector == slgdlg::start_clan::kClear || selector == slgdlg::start_clan::kAddClan) {
    // The scroll maximum is the list size minus the visible rows: 5 clans give 2, so the top row
    // can be 0, 1 or 2; 2 clans give 0.
    if (scroll_) scroll_->SetMax(std::max(0, static_cast<int32_t>(clans_.size()) - kRows));
    Refresh(true);
  }
}

void CVMenuSLG_SeiryokuSel::ApplyGroup() {
  // Drops the row indices and returns to the top. selectedClan_ and focusedClan_ are kept, so
  // GetResult still returns the last pick.
  selectedIndex_ = focusedIndex_ = -1;
  firstRow_ = 0;
  if (scroll_) {
    scroll_->SetMax(std::max(0, static_cast<int32_t>(clans_.size()) - kRows));
    scroll_->SetValue(0);
  }
  Refresh(true);
}

int32_t CVMenuSLG_SeiryokuSel::GetResult(int32_t selector) {
  // Both answers are clan ids: -1 until a row is decided or focused, and -1 when that row was past
  // the list.
  if (selector == slgdlg::start_clan::kChosen) return selectedClan_;
  if (selector == slgdlg::start_clan::kFocused) return focusedClan_;
  return -1;
}

void CVMenuSLG_SeiryokuSel::Refresh(bool force) {
  const int32_t first = FirstRow();
  // An unforced call redraws only when the scroll position moved since the last draw.
  if (!force && first == lastScroll_) return;
  lastScroll_ = first;
  for (int i = 0; i < kRows; ++i) {
    const int32_t index = first + i;
    // Rows past the list get -1, which FillRow hides.
    const int32_t clan = index < static_cast<int32_t>(clans_.size()) ? clans_[index] : -1;
    FillRow(i, clan, index == selectedIndex_);
  }
}

void CVMenuSLG_SeiryokuSel::FillRow(int32_t row, int32_t clan, bool selected) {
  CVMenuBtn* b = RowButton(row);
  if (!b) return;
  // A clan without a head (an id of 1999 or more) is not listed.
  if (clan < 0 || clan > 255 || DaimyoTable[clan].head >= NullBusyoId) {
    Show(b, false);
    return;
  }
  Show(b, true);
  CVMenuBase* inner = Child(b, kWidgetSprite, 0);
  ShowFacePicture(Child(inner, kWidgetSprite, 0), BusyoTable[DaimyoTable[clan].head].picture);
  SetText(inner, 0, GetDaimyoName(static_cast<uint32_t>(clan), true));
  // The rest-in-state-4 flag is what marks the selected row.
  b->SetFlag(kWfRest4, selected);
}

void CVMenuSLG_SeiryokuSel::Update(int32_t x, int32_t y, uint32_t click) {
  CVMenuSLG_CmdBase::Update(x, y, click);
  const int32_t first = FirstRow();
  auto clanAt = [&](int32_t index) {
    return index >= 0 && index < static_cast<int32_t>(clans_.size()) ? clans_[index] : -1;
  };
  // Row buttons carry ids 3000-3002: deciding row 1 with the list scrolled to 4 selects index 5.
  if (decidedId >= 3000 && decidedId <= 3002) {
    selectedIndex_ = first + (decidedId - 3000);
    selectedClan_ = clanAt(selectedIndex_);
    Refresh(true);
  }
  // Focus only updates the result; nothing is redrawn for it.
  if (selectedId >= 3000 && selectedId <= 3002) {
    focusedIndex_ = first + (selectedId - 3000);
    focusedClan_ = clanAt(focusedIndex_);
  }
  // An unforced refresh catches scrolling done since the last frame.
  Refresh(false);
}

// ---- start options and carried-over generals ----

void CVMenuSLG_StartHikitsugi::FindWidgets() {
  frame1_ = FindChild(kWidgetSprite, 0);
  frame2_ = frame1_ ? frame1_->NextSibling() : nullptr;
  points_ = Child(frame2_, kWidgetGroup, 0);
  pointsText_ = dynamic_cast<CVMenuText*>(Child(frame2_, kWidgetText, 1));
  CVMenuBase* listPanel = Child(frame2_, kWidgetWindow, 2);
  scroll_ = dynamic_cast<CVMenuSBar*>(Child(listPanel, kWidgetSBar, 0));
  for (CVMenuBtn*& r : rows_) r = nullptr;
  for (CVMenuBtn*& t : tabs_) t = nullptr;
  CollectButtons(Child(Child(listPanel, kWidgetWindow, 0), kWidgetBtn, 0), rows_, kRows);
  CollectButtons(Child(Child(frame2_, kWidgetWindow, 1), kWidgetBtn, 0), tabs_, kTabs);
}

CVMenuBase* CVMenuSLG_StartHikitsugi::GetFrameWindow() {
  // State 0 is the options frame and state 1 the carry-over frame; the base centres whichever is
  // current.
  switch (GetState()) {
    case 0:
      return frame1_;
    case 1:
      return frame2_;
    default:
      return nullptr;
  }
}

void CVMenuSLG_StartHikitsugi::Open(int32_t a, int32_t b, int32_t c) {
  FindWidgets();
  pointsLeft_ = 0;
  tab_ = 0;
  firstRow_ = 0;
  // b is the player's clan, kept as a byte for comparison with GetBusyoDaimyo.
  playerClan_ = static_cast<uint8_t>(b);
  const bool carryOver = a == slgdlg::start_options::kCarryOverPage;
  // The state is set before the base Open because the base centres GetFrameWindow, which depends
  // on it.
  CVMenuBase::SetState(carryOver ? 1 : 0, 1);
  CVMenuSLG_CmdBase::Open(a, b, c);
  Show(frame1_, !carryOver);
  Show(frame2_, carryOver);
  if (carryOver) {
    // The carry-over budget comes from the recorded clear count.
    pointsLeft_ = GetHikitugiCapacity(PlayRecordBlock.clearCount);
    ShowPoints(pointsLeft_);
    Reload();
  }
}

void CVMenuSLG_StartHikitsugi::Close() {
  list_.Clear();
  candidates_.clear();
  chosen_.clear();
  CVMenuSLG_CmdBase::Close();
}

int32_t CVMenuSLG_StartHikitsugi::GetResult(int32_t selector) {
  switch (selector) {
    case slgdlg::start_options::kChoosable:
      return CountChoosable();
    case slgdlg::start_options::kChosenLeft:
      return static_cast<int32_t>(chosen_.size());
    // Chosen generals come out in ascending id order, because the set is ordered, and each is
    // removed as it is read; -1 follows once the set is empty.
    case slgdlg::start_options::kNextChosen: {
      if (chosen_.empty()) return -1;
      const int32_t g = *chosen_.begin();
      chosen_.erase(chosen_.begin());
      return g;
    }
    default:
      return 0;
  }
}

void CVMenuSLG_StartHikitsugi::AddCost(int32_t busyo, bool chosen) {
  auto it = candidates_.find(busyo);
  if (it == candidates_.end()) return;
  // Choosing subtracts the cost and unchoosing adds it back: with 10 points, choosing a cost-3
  // general leaves 7. An id that is not a candidate changes nothing.
  pointsLeft_ += chosen ? -it->second.first : it->second.first;
  ShowPoints(pointsLeft_);
}

void CVMenuSLG_StartHikitsugi::ShowPoints(int32_t points) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "残り %d点", points);
  if (pointsText_) pointsText_->SetText(buf, true);
}

bool CVMenuSLG_StartHikitsugi::Toggle(int32_t busyo) {
  // Returns false when the general was chosen and is now removed, and true when newly added;
  // AddCost takes this as its chosen flag.
  if (chosen_.erase(busyo)) return false;
  chosen_.insert(busyo);
  return true;
}

bool CVMenuSLG_StartHikitsugi::CanChoose(int32_t busyo, int32_t cost) const {
  // The comparison is strict: with 5 points left a cost-5 general can't be chosen. A general of
  // the player's own clan is never choosable.
  return cost < pointsLeft_ && GetBusyoDaimyo(static_cast<uint32_t>(busyo)) != playerClan_;
}

int32_t CVMenuSLG_StartHikitsugi::CountChoosable() const {
  int32_t n = 0;
  for (const auto& [g, e] : candidates_) n += CanChoose(g, e.first) ? 1 : 0;
  return n;
}

void CVMenuSLG_StartHikitsugi::Reload() {
  list_.Clear();
  candidates_.clear();
  // Choices are dropped without refunding points; Open sets pointsLeft_ just before it calls this.
  chosen_.clear();
  ::CTenkaList_Busyo ids;
  HikitugiList values;
  BuildHikitugiList(ids, values);
  for (int32_t g : ids) {
    if (g < 0 || g >= kBusyoCount) continue;
    auto it = values.find(g);
    // A general missing from values costs 1, and any cost below 1 is raised to 1, so every choice
    // spends at least one point.
    const int32_t cost = it == values.end() ? 1 : std::max<int32_t>(1, HikitugiCost(it->second));
    // The page is the carry word that the tabs' filter matches against the tab.
    const int32_t page = it == values.end() ? 0 : HikitugiPage(it->second);
    candidates_[g] = {cost, page};
    list_.Add(g);
  }
  MarkCarryPages(ids, values);
  // Reapplies the current tab's filter to the new list.
  SelectTab(tab_);
  FillRows(true);
}

void CVMenuSLG_StartHikitsugi::SelectTab(int32_t tab) {
  list_.ResetView();
  list_.SetListMark(static_cast<uint16_t>(tab));
  // Filter 7 keeps the entries whose carry word matches the mark just set from the tab.
  list_.Filter(7, true);
  if (scroll_) {
    // Sets the scroll range from the filtered count: 6 entries with 4 rows allow a top row of 0-2.
    scroll_->SetMax(std::max(0, list_.Count() - kRows));
    scroll_->SetValue(0);
  }
  tab_ = tab;
  firstRow_ = 0;
  for (int i = 0; i < kTabs; ++i)
    if (tabs_[i]) tabs_[i]->SetFlag(kWfRest4, i == tab);
}

void CVMenuSLG_StartHikitsugi::FillRows(bool force) {
  const int32_t first = scroll_ ? std::max(0, scroll_->value) : firstRow_;
  if (!force && first == lastScroll_) return;
  lastScroll_ = first;
  firstRow_ = first;
  for (int i = 0; i < kRows; ++i) {
    const int32_t index = first + i;
    // 65535 fills rows past the list; it is no candidate, so FillRow hides the row.
    const int32_t g = index < list_.Count() ? list_.At(index) : 65535;
    FillRow(i, g, IsChosen(g));
  }
}

void CVMenuSLG_StartHikitsugi::FillRow(int32_t row, int32_t busyo, bool chosen) {
  CVMenuBtn* b = row >= 0 && row < kRows ? rows_[row] : nullptr;
  if (!b) return;
  auto it = candidates_.find(busyo);
  if (busyo < 0 || busyo >= kBusyoCount || it == candidates_.end()) {
    Show(b, false);
    return;
  }
  Show(b, true);
  ShowFacePicture(Child(b, kWidgetSprite, 0), BusyoTable[busyo].picture);
  SetText(b, 0, GetBusyoName(static_cast<uint32_t>(busyo)));
  char buf[32];
  std::snprintf(buf, sizeof buf, "%d点", it->second.first);
  SetText(b, 1, buf);
  b->SetFlag(kWfRest4, chosen);
  // A chosen row stays enabled, so it can be unchosen even when its cost is no longer covered.
  b->SetFlag(kWfEnabled, chosen || CanChoose(busyo, it->second.first));
}

void CVMenuSLG_StartHikitsugi::Update(int32_t x, int32_t y, uint32_t click) {
  CVMenuSLG_CmdBase::Update(x, y, click);
  // Rows and tabs are handled only on the carry-over page.
  if (GetState() != 1) return;
  bool changed = false;
  // Row buttons 4000-4003 map onto the list from the first visible row.
  if (decidedId >= 4000 && decidedId <= 4003) {
    const int32_t index = firstRow_ + (decidedId - 4000);
    const int32_t g = index < list_.Count() ? list_.At(index) : 65535;
    if (g != 65535) {
      auto it = candidates_.find(g);
      // Choosing needs points to spare; unchoosing always works.
      if (it != candidates_.end() && (IsChosen(g) || CanChoose(g, it->second.first))) {
        AddCost(g, Toggle(g));
        changed = true;
      }
    }
  } else if (decidedId >= 11000 && decidedId <= 11009 && decidedId - 11000 != tab_) {
    SelectTab(decidedId - 11000);
    changed = true;
  }
  // Forced after a change; otherwise the rows redraw only when scrolled.
  FillRows(changed);
}
