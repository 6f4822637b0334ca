/*
 * Builds the strategy map's command dialogs and registers each one under its menu type number so
 * the menu factory can create it. Each dialog finds its widgets by position in the loaded layout:
 * a kind and an index under a parent, then same-kind siblings. Open stores the three open
 * arguments, runs the base Open and fills the widgets. The world pushes figures and commands in
 * through SetValue selectors and reads answers back through GetResult. Update turns the clicked
 * button id in decidedId into a pick before handing the frame to the base class. Scrolling lists
 * share FindScrolledRows and FillScrolledRows, which redraw rows only when the scroll position
 * moves or a refill is forced.
 */
#include "screens/strategy/slg_cmd_dialogs.h"
#include "screens/strategy/slg_widgets.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "core/question_kind.h"
#include "screens/strategy/menu_slg_main.h"
#include "screens/strategy/scene_slg.h"
#include "screens/strategy/slg_general_table.h"
#include "sound/busyo_voice.h"
#include "ui/menus/menu_factory.h"
#include "ui/scenes/scene_dlg.h"
#include "ui/widgets/menu_button.h"
#include "ui/widgets/menu_list.h"
#include "ui/widgets/menu_pbar.h"
#include "ui/widgets/menu_text.h"
#include "ui/widgets/menu_window.h"
#include "ui/widgets/menu_window_group.h"
#include "world/commands/command_costs.h"
#include "world/record_lists.h"
#include "screens/strategy/slg_dialog_selectors.h"
#include "world/world_ports.h"
#include "world/world_queries.h"
#include "world/world_tables.h"

namespace {

using namespace slgw;

// The widget of the same kind after w among its siblings.
template <class T>
T* NextOfKind(CVMenuBase* w) {
  // Starts at w's next sibling and compares each sibling with w's own widget kind. A null w yields
  // null. The first sibling of matching kind is returned even when the cast to T fails and gives
  // null.
  for (CVMenuBase* n = w ? w->NextSibling() : nullptr; n; n = n->NextSibling())
    if (n->widgetType == w->widgetType) return dynamic_cast<T*>(n);
  return nullptr;
}

// A general's row (or face) is shown only while it holds a general: true when shown.
bool ShowIfGeneral(CVMenuBase* w, int32_t busyo) {
  if (!w) return false;
  // Visibility follows ValidBusyo alone; callers fill the rest of the row only when this returns
  // true.
  const bool shown = ValidBusyo(busyo);
  Show(w, shown);
  return shown;
}

// A scrolled list panel: its scroll bar, and its rows (the first `rowKind` widget of the panel's
// first window and that widget's siblings of the same kind).
template <class Row, size_t N>
CVMenuSBar* FindScrolledRows(CVMenuBase* panel, int rowKind, Row* (&rows)[N]) {
  // Each further row is the next same-kind sibling of the row before it, so once one row is
  // missing, every later slot is null too.
  rows[0] = dynamic_cast<Row*>(Child(Child(panel, kWidgetWindow, 0), rowKind, 0));
  for (size_t i = 1; i < N; ++i) rows[i] = NextOfKind<Row>(rows[i - 1]);
  // The scroll bar may be absent; FillScrolledRows then always shows the list from its top.
  return dynamic_cast<CVMenuSBar*>(Child(panel, kWidgetSBar, 0));
}

// Fills the rows from the list entry the scroll bar points at: fill(row, busyo or -1 past the end,
// list index). Unless forced, nothing is redrawn while the bar stays where it was.
template <class Row, size_t N, class Fill>
void FillScrolledRows(Row* const (&rows)[N], const slgui::CTenkaList_Busyo& list, const CVMenuSBar* scroll,
                      int32_t& firstRow, bool force, Fill fill) {
  // A negative scroll value counts as 0.
  const int32_t first = scroll ? std::max(0, scroll->value) : 0;
  // firstRow caches the position last drawn; callers pass force after changing the list's contents
  // or the selection.
  if (first == firstRow && !force) return;
  for (size_t i = 0; i < N; ++i) {
    const int32_t index = first + static_cast<int32_t>(i);
    // Row i shows entry first + i. For example, with the bar at 5, four rows and 7 entries, the
    // rows get entries 5 and 6 and then -1 twice.
    fill(rows[i], index < list.Count() ? list.At(index) : -1, index);
  }
  firstRow = first;
}

std::string Fmt(const char* f, const char* s) {
  char buf[256];
  std::snprintf(buf, sizeof buf, f, s);
  return buf;
}

template <class D>
CVMenuSceneRoot* Make(int32_t) {
  return new D();
}

}  // namespace

// Maps each menu type number to its dialog class; the general tables register their own types
// after these.
void RegisterCommandDialogTypes() {
  RegisterMenuType(31, &Make<CVMenuSLG_simple>);
  RegisterMenuType(32, &Make<CVMenuSLG_chosyu>);
  RegisterMenuType(33, &Make<CVMenuSLG_domei>);
  RegisterMenuType(34, &Make<CVMenuSLG_hikinuki>);
  RegisterMenuType(35, &Make<CVMenuSLG_idou>);
  RegisterMenuType(36, &Make<CVMenuSLG_shutsujin>);
  RegisterMenuType(37, &Make<CVMenuSLG_exp>);
  RegisterMenuType(45, &Make<CVMenuSLG_event>);
  RegisterMenuType(40, &Make<CVMenuSLG_item>);
  RegisterMenuType(41, &Make<CVMenuSLG_sikan>);
  RegisterMenuType(43, &Make<CVMenuSLG_InfoSei>);
  RegisterMenuType(46, &Make<CVMenuSLG_ending>);
  RegisterGeneralTableTypes();
}

// ---- value on a bar (31) ----

void CVMenuSLG_simple::FindWidgets() {
  // Layout positions: two numbers on the frame, and a third number plus two pictures on the inner
  // sprite. There is also a progress bar with two step buttons, text 0 as the prompt, text 3 as
  // the figure line, and the first button of window 0 as confirm.
  frame_ = FindChild(kWidgetSprite, 0);
  num_[0] = Num(frame_, 0);
  num_[1] = NextOfKind<CVMenuWindowGroup>(num_[0]);
  inner_ = Child(frame_, kWidgetSprite, 0);
  num_[2] = Num(inner_, 0);
  pics_[0] = Child(inner_, kWidgetSprite, 0);
  pics_[1] = NextOfKind<CVMenuBase>(pics_[0]);
  bar_ = dynamic_cast<CVMenuPBar*>(Child(frame_, kWidgetPBar, 0));
  step_[0] = dynamic_cast<CVMenuBtn*>(Child(bar_, kWidgetBtn, 0));
  step_[1] = NextOfKind<CVMenuBtn>(step_[0]);
  text_ = TextOf(frame_, 0);
  figure_ = TextOf(frame_, 3);
  confirm_ = dynamic_cast<CVMenuBtn*>(Child(Child(frame_, kWidgetWindow, 0), kWidgetBtn, 0));
}

CVMenuBase* CVMenuSLG_simple::GetFrameWindow() { return frame_; }

void CVMenuSLG_simple::Open(int32_t a, int32_t b, int32_t c) {
  a_ = a, b_ = b, c_ = c;
  FindWidgets();
  CVMenuSLG_CmdBase::Open(a, b, c);
  // Input starts unlocked; the world locks it again through the kLock selector.
  LockInput(this, false);
  ApplyGroup();
}

void CVMenuSLG_simple::ApplyGroup() {
  // group_ selects the form: 0 is the reward size, 1 and 2 show a watched figure, 3 to 5 choose an
  // amount. Any other value gets the amount prompt but neither the amount nor the figure widgets.
  const bool watch = group_ == 1 || group_ == 2;
  const bool amount = group_ >= 3 && group_ <= 5;
  // The reward's bar chooses its size, not a quantity; flood control and free markets choose
  // nothing: their bar shows the figure the command raises.
  SetText(text_, group_ == 0   ? "恩賞を選んでください（1 小・2 大）"
                 : group_ == 1 ? "治水開墾を行いますか？"
                 : group_ == 2 ? "楽市楽座を行いますか？"
                               : "数量を選んでください");
  Show(figure_, watch);
  Show(inner_, amount || watch);
  // The inner panel holds both the chosen number (amounts) and the two pictures (watched effects).
  Show(num_[2], amount);
  Show(TextOf(inner_, 0), amount);  // the chosen amount's label
  Show(pics_[0], watch);
  Show(pics_[1], watch);
  if (watch && pics_[0]) pics_[0]->SetState(group_, 1);
  // The step buttons are hidden in the watched forms, where the bar only shows the figure gliding.
  Show(step_[0], !watch);
  Show(step_[1], !watch);
  // An amount's bar starts at a minimum of 1 until a kMinimum selector sets another value.
  if (amount && bar_) bar_->minimum = 1;
  Refresh();
}

bool CVMenuSLG_simple::CanConfirm() {
  // The reward's bar chooses 1 (small) or 2 (large): the same rule as its check and its price.
  if (group_ == 0) return IsCommandCostAffordable(static_cast<uint8_t>(chosen_ - 1));
  // The works' price depends on the general who leads them: a is the general the dialog is for.
  if (group_ == 5) return IsSiroWorkAffordable(static_cast<uint16_t>(a_ & 0xFFFF), chosen_);
  // All other groups can always be confirmed.
  return true;
}

void CVMenuSLG_simple::Refresh() {
  if (group_ == 0) {
    Enable(confirm_, CanConfirm());
    // The large reward's cost is shown only when the bar's maximum is 2 and the bar sits on it; in
    // every other case the small cost, index 0, is shown.
    const bool top = bar_ && chosen_ == bar_->maximum && chosen_ == 2;
    SetNum(num_[1], GetRewardCost(top ? 1 : 0));
  } else if (group_ >= 3 && group_ <= 5) {
    // The amount groups copy chosen_ into the inner number and check the price again after each
    // change.
    SetNum(num_[2], chosen_);
    Enable(confirm_, CanConfirm());
  }
  ShowFigure();
}

void CVMenuSLG_simple::ShowFigure() {
  if (!figure_ || !bar_ || (group_ != 1 && group_ != 2)) return;
  // The bar's value as it glides, against its maximum; the town size is counted in tenths.
  const int v = bar_->value, m = bar_->maximum;
  char text[64];
  // Flood control shows whole numbers; free markets show tenths, so v 35 against m 120 reads 3.5 /
  // 12.0.
  if (group_ == 1)
    std::snprintf(text, sizeof text, "石高 %d / %d", v, m);
  else
    std::snprintf(text, sizeof text, "町の規模 %d.%d / %d.%d", v / 10, v % 10, m / 10, m % 10);
  SetText(figure_, text);
}

void CVMenuSLG_simple::SetValue(int32_t selector, int32_t value) {
  switch (selector) {
    case slgdlg::bar::kFirstNumber:
      SetNum(num_[0], value);
      break;
    case slgdlg::bar::kSecondNumber:
      SetNum(num_[1], value);
      break;
    case slgdlg::bar::kMaximum:
      if (bar_) bar_->maximum = value;
      break;
    case slgdlg::bar::kValue:
      if (bar_) bar_->value = value;
      // kValue sets the answer directly, without clamping it to the bar's range.
      chosen_ = value;
      break;
    case slgdlg::bar::kGlideTo:
      // Only the bar moves here; once the glide ends, Update adopts the bar's value as chosen_.
      if (bar_) bar_->SetTarget(value, 200.0f);
      break;
    case slgdlg::bar::kLock:
      LockInput(this, true);
      break;
    case slgdlg::bar::kMinimum:
      if (bar_) bar_->minimum = value;
      break;
    case slgdlg::bar::kLimit:
      limit_ = value;
      // A limit under 15 pins the bar to its minimum and disables both steps: limit 10 with
      // minimum 1 forces the answer to 1. A limit of 15 or more re-enables the steps and starts
      // the bar at its maximum.
      if (value < 15) {
        if (bar_) bar_->value = bar_->maximum = bar_->minimum;
        if (bar_) chosen_ = bar_->minimum;
        Enable(step_[0], false);
        Enable(step_[1], false);
      } else {
        Enable(step_[0], true);
        Enable(step_[1], true);
        if (bar_) bar_->value = chosen_ = bar_->maximum;
      }
      break;
    default:
      break;
  }
  // Every selector, unknown ones included, ends with a refresh of confirm, the numbers and the
  // figure.
  Refresh();
}

void CVMenuSLG_simple::Update(int32_t x, int32_t y, uint32_t click) {
  // Picks up changes the bar made on its own, such as step clicks or a finished glide, but waits
  // while it is still gliding.
  if (bar_ && bar_->value != chosen_ && !bar_->IsGliding()) {
    // The step buttons keep the bar inside its range; a value outside it never becomes the answer.
    bar_->value = std::clamp(bar_->value, bar_->minimum, std::max(bar_->minimum, bar_->maximum));
    chosen_ = bar_->value;
    Refresh();
  }
  ShowFigure();
  CVMenuSLG_CmdBase::Update(x, y, click);
}

// ---- three numbers and a confirmation (32) ----

void CVMenuSLG_chosyu::FindWidgets() {
  frame_ = FindChild(kWidgetSprite, 0);
  num_[0] = Num(frame_, 0);
  num_[1] = NextOfKind<CVMenuWindowGroup>(num_[0]);
  inner_ = Child(frame_, kWidgetSprite, 0);
  num_[2] = Num(inner_, 0);
  text_ = TextOf(frame_, 0);
  confirm_ = dynamic_cast<CVMenuBtn*>(Child(Child(frame_, kWidgetWindow, 0), kWidgetBtn, 0));
}

CVMenuBase* CVMenuSLG_chosyu::GetFrameWindow() { return frame_; }

void CVMenuSLG_chosyu::Open(int32_t a, int32_t b, int32_t c) {
  a_ = a, b_ = b, c_ = c;
  FindWidgets();
  CVMenuSLG_CmdBase::Open(a, b, c);
  LockInput(this, false);
  // The three open arguments are the figures shown at open; kFirstNumber through kThirdNumber
  // replace them later.
  SetNum(num_[0], a);
  SetNum(num_[1], b);
  SetNum(num_[2], c);
  // The third number sits on the inner panel, shown in groups 1 and 2 only.
  Show(inner_, group_ == 1 || group_ == 2);
  Refresh();
}

void CVMenuSLG_chosyu::Refresh() {
  // Groups 0 to 2 enable confirm; other groups leave it as the layout set it.
  if (group_ >= 0 && group_ <= 2) Enable(confirm_, true);
}

void CVMenuSLG_chosyu::SetValue(int32_t selector, int32_t value) {
  // Selectors in this range map to num_ by their offset from kFirstNumber, so the three selectors
  // must stay consecutive.
  if (selector >= slgdlg::confirm::kFirstNumber && selector <= slgdlg::confirm::kThirdNumber)
    SetNum(num_[selector - slgdlg::confirm::kFirstNumber], value);
  else if (selector == slgdlg::confirm::kLock)
    LockInput(this, true);
}

// ---- alliance (33) ----

void CVMenuSLG_domei::FindWidgets() {
  frame_ = FindChild(kWidgetSprite, 0);
  faces_[0] = Child(frame_, kWidgetSprite, 0);
  faces_[1] = Child(frame_, kWidgetSprite, 1);
  // Four numbers and four texts are taken by index on the frame; the message is the text after the
  // fourth one.
  for (int i = 0; i < 4; ++i) num_[i] = Num(frame_, i);
  for (int i = 0; i < 4; ++i) texts_[i] = TextOf(frame_, i);
  message_ = NextOfKind<CVMenuText>(texts_[3]);
}

CVMenuBase* CVMenuSLG_domei::GetFrameWindow() { return frame_; }

void CVMenuSLG_domei::Open(int32_t a, int32_t b, int32_t c) {
  FindWidgets();
  CVMenuSLG_CmdBase::Open(a, b, c);
  LockInput(this, false);
  // The other side starts at clan 255, meaning none, until a kClan selector sets a clan.
  value1_ = a, value2_ = b, envoy_ = c, clan_ = 255;
  Refresh();
}

void CVMenuSLG_domei::SetValue(int32_t selector, int32_t value) {
  if (selector == slgdlg::alliance::kFirstNumber)
    value1_ = value;
  else if (selector == slgdlg::alliance::kSecondNumber)
    value2_ = value;
  else if (selector == slgdlg::alliance::kEnvoy)
    envoy_ = value;
  else if (selector == slgdlg::alliance::kClan)
    clan_ = value;
  Refresh();
}

void CVMenuSLG_domei::Refresh() {
  SetNum(num_[0], value1_);
  SetNum(num_[1], value2_);
  Show(faces_[0], ValidBusyo(envoy_));
  if (ValidBusyo(envoy_)) ShowFacePicture(faces_[0], BusyoTable[envoy_].picture);
  SetText(texts_[0], ValidBusyo(envoy_) ? GetBusyoName(static_cast<uint32_t>(envoy_)) : "");
  // Clan 255 is no clan yet: the other side stays empty.
  const bool clan = clan_ >= 0 && clan_ < kDaimyoSlots && clan_ != 255;
  // With no clan set, the head is 0xFFFF, and the second face and name follow ValidBusyo on that
  // value.
  const int32_t head = clan ? DaimyoTable[clan_].head : 0xFFFF;
  Show(faces_[1], ValidBusyo(head));
  if (ValidBusyo(head)) ShowFacePicture(faces_[1], BusyoTable[head].picture);
  SetText(texts_[3], ValidBusyo(head) ? GetBusyoName(static_cast<uint32_t>(head)) : "");
  SetText(texts_[1], clan ? GetDaimyoName(static_cast<uint32_t>(clan_), true) : "");
  SetText(texts_[2], clan ? GetDaimyoRankName(static_cast<uint32_t>(clan_)) : "");
  // Revenue is shown divided by 10, so 1234 shows as 123.
  SetNum(num_[2], clan ? DaimyoTable[clan_].revenue / 10 : 0);
  SetNum(num_[3], clan ? CountDaimyoKuni(static_cast<uint32_t>(clan_)) : 0);
}

// ---- poaching (34) ----

void CVMenuSLG_hikinuki::FindWidgets() {
  frame_ = FindChild(kWidgetSprite, 0);
  // The rows are the buttons of the frame's second window; Update maps their ids, starting at
  // 2100, back to list indices.
  scroll_ = FindScrolledRows(Child(frame_, kWidgetWindow, 1), kWidgetBtn, rows_);
  num_[0] = Num(frame_, 0);
  num_[1] = NextOfKind<CVMenuWindowGroup>(num_[0]);
  bar_ = dynamic_cast<CVMenuPBar*>(Child(frame_, kWidgetPBar, 0));
  text_ = TextOf(frame_, 0);
}

CVMenuBase* CVMenuSLG_hikinuki::GetFrameWindow() { return frame_; }

void CVMenuSLG_hikinuki::Open(int32_t a, int32_t b, int32_t c) {
  // a and b are cut to 8 bits before they select the poaching candidates.
  a_ = static_cast<uint8_t>(a), b_ = static_cast<uint8_t>(b), c_ = c;
  selected_ = -1;
  targets_.clear();
  state_ = 0;
  FindWidgets();
  CVMenuSLG_CmdBase::Open(a, b, c);
  if (bar_) bar_->value = 0;
  LockInput(this, false);
  // The pick and any queued gauge targets were cleared above, before the list is built.
  Reload();
}

void CVMenuSLG_hikinuki::SetMessage(const char* text) { SetText(text_, text ? text : ""); }

void CVMenuSLG_hikinuki::Reload() {
  list_.Clear();
  CTenkaList_Busyo ids;
  ListPoachCandidates(static_cast<uint32_t>(a_), static_cast<uint32_t>(b_), ids);
  for (int32_t item : ids) list_.Add(item);
  if (scroll_) {
    // The bar's maximum is the number of entries beyond one screen; with kRows at 5, for example,
    // 12 candidates give a maximum of 7.
    scroll_->SetMax(std::max(0, list_.Count() - kRows));
    scroll_->SetValue(0);
  }
  firstRow_ = 0;
  // Sorted ascending on column 15; sorting after the scroll setup leaves the count the bar needs
  // unchanged.
  list_.StableSort(15, false);
  FillRows(true);
}

void CVMenuSLG_hikinuki::FillRows(bool force) {
  FillScrolledRows(rows_, list_, scroll_, firstRow_, force,
                   [this](CVMenuBtn* row, int32_t busyo, int32_t index) { FillRow(row, busyo, index == selected_); });
}

void CVMenuSLG_hikinuki::FillRow(CVMenuBtn* row, int32_t busyo, bool selected) {
  if (!ShowIfGeneral(row, busyo)) return;
  const auto busyoId = static_cast<uint32_t>(busyo);
  CVMenuBase* inner = Child(row, kWidgetSprite, 0);
  ShowFacePicture(Child(inner, kWidgetSprite, 0), BusyoTable[busyo].picture);
  CVMenuText* name = TextOf(inner, 0);
  SetText(name, GetBusyoName(busyoId));
  CVMenuText* castle = NextOfKind<CVMenuText>(name);
  const uint16_t siro = GetBusyoSiro(busyoId);
  // A castle outside the castle table shows an empty name.
  SetText(castle, siro < kSiroCount ? GetSiroName(siro, false) : "");
  SetText(NextOfKind<CVMenuText>(castle), GetDaimyoName(GetBusyoDaimyo(busyoId), true));
  CVMenuWindowGroup* soldiers = Num(inner, 0);
  SetNum(soldiers, GetBusyoSoldiers(busyoId));
  SetNum(NextOfKind<CVMenuWindowGroup>(soldiers), GetBusyoGuns(busyoId));
  row->SetFlag(kWfRest4, selected);
}

void CVMenuSLG_hikinuki::SetValue(int32_t selector, int32_t value) {
  switch (selector) {
    case slgdlg::poach::kFirstNumber:
      SetNum(num_[0], value);
      break;
    case slgdlg::poach::kSecondNumber:
      SetNum(num_[1], value);
      break;
    case slgdlg::poach::kGaugeMaximum:
      if (bar_) bar_->maximum = value;
      break;
    case slgdlg::poach::kGaugeTarget:
      // Targets queue up; after kGaugeStart, RefreshProgress glides the bar to each one in turn.
      targets_.push_back(value);
      break;
    case slgdlg::poach::kGaugeStart:
      state_ |= 1;
      break;
    case slgdlg::poach::kLock:
      LockInput(this, true);
      break;
    default:
      break;
  }
}

int32_t CVMenuSLG_hikinuki::GetResult(int32_t selector) {
  switch (selector) {
    case slgdlg::poach::kCount:
      return list_.Count();
    case slgdlg::poach::kChosen:
      // Returns the picked general's id, not the row index; with no pick it returns 0xFFFF.
      return selected_ >= 0 && selected_ < list_.Count() ? list_.At(selected_) : 0xFFFF;
    case slgdlg::poach::kGaugeDone:
      // 1 once the gauge has no targets left to show, 0 while it is still running.
      return (state_ & 1) ? 0 : 1;
    default:
      return 0;
  }
}

void CVMenuSLG_hikinuki::RefreshProgress() {
  // Waits for the current glide to end before starting the next target; with the queue empty, bit
  // 1 clears and kGaugeDone reads 1.
  if (!(state_ & 1) || !bar_ || bar_->IsGliding()) return;
  if (targets_.empty()) {
    state_ &= static_cast<uint16_t>(~1u);
    return;
  }
  bar_->SetTarget(targets_.front(), 200.0f);
  targets_.pop_front();
}

void CVMenuSLG_hikinuki::Update(int32_t x, int32_t y, uint32_t click) {
  bool changed = false;
  if (decidedId >= 2100 && decidedId < 2100 + kRows) {
    // A row click maps to a list index by adding the top row: button 2102 with the list scrolled
    // to 4 picks entry 6.
    const int32_t index = firstRow_ + (decidedId - 2100);
    // A click on an empty row, or on the entry already picked, changes nothing and forces no
    // redraw.
    if (index >= 0 && index < list_.Count() && index != selected_) {
      selected_ = index;
      changed = true;
    }
  }
  // Without force, the rows are redrawn only when the scroll bar has moved.
  FillRows(changed);
  RefreshProgress();
  CVMenuSLG_CmdBase::Update(x, y, click);
}

// ---- march (36) and moving (35) ----

void CVMenuSLG_shutsujin::FindWidgets() {
  frame_ = FindChild(kWidgetSprite, 0);
  text_ = TextOf(frame_, 0);
}

bool CVMenuSLG_shutsujin::HasLayoutWidgets() {
  FindWidgets();
  CVMenuBase* panel = Child(frame_, kWidgetWindow, 1);
  // The layout check needs the prompt text, a second number on the frame, and a sprite nested
  // three windows deep inside the frame's second window.
  return text_ && Num(frame_, 1) && Child(Child(Child(panel, kWidgetWindow, 0), kWidgetWindow, 0), kWidgetSprite, 0);
}

CVMenuBase* CVMenuSLG_shutsujin::GetFrameWindow() { return frame_; }

void CVMenuSLG_shutsujin::Open(int32_t a, int32_t b, int32_t c) {
  // Generals added through kAddGeneral pile up in chosen_ until the next Open.
  number0_ = number1_ = 0;
  chosen_.Clear();
  a_ = a, b_ = b, c_ = c;
  FindWidgets();
  CVMenuSLG_CmdBase::Open(a, b, c);
}

void CVMenuSLG_shutsujin::SetValue(int32_t selector, int32_t value) {
  // Figures and added generals reach the screen only when a kRefresh selector arrives.
  if (selector == slgdlg::march::kFirstNumber)
    number0_ = value;
  else if (selector == slgdlg::march::kSecondNumber)
    number1_ = value;
  else if (selector == slgdlg::march::kAddGeneral)
    chosen_.Add(value);
  else if (selector == slgdlg::march::kRefresh)
    Refresh();
}

void CVMenuSLG_shutsujin::FillFaceRow(CVMenuBase* first, const slgui::CTenkaList_Busyo& list) {
  int32_t i = 0;
  // Walks the first face widget and its same-kind siblings, giving each one the list entry at its
  // position. Widgets past the list's end get -1, and each face is shown only when ValidBusyo
  // accepts its entry.
  for (CVMenuBase* w = first; w; w = NextOfKind<CVMenuBase>(w), ++i) {
    const int32_t b = i < list.Count() ? list.At(i) : -1;
    Show(w, ValidBusyo(b));
    if (ValidBusyo(b)) ShowFacePicture(w, BusyoTable[b].picture);
  }
}

namespace {
// One side of the march or move panel: country text, castle text, face row.
void FillSide(CVMenuBase* side, int32_t siro, const slgui::CTenkaList_Busyo& faces) {
  CVMenuText* country = TextOf(side, 0);
  CVMenuText* castle = NextOfKind<CVMenuText>(country);
  // kNoCastle shows dashes for the country and a fixed castle label instead of a real castle's
  // names.
  if (siro == CVMenuSLG_shutsujin::kNoCastle) {
    SetText(country, "---");
    SetText(castle, "居城");
  } else {
    const uint16_t kuni = GetSiroKuni(static_cast<uint32_t>(siro));
    // A country id outside the country slots also shows dashes.
    SetText(country, kuni < kKuniSlots ? GetKuniName(kuni) : "---");
    SetText(castle, GetSiroName(static_cast<uint32_t>(siro), true));
  }
  CVMenuSLG_shutsujin::FillFaceRow(Child(Child(side, kWidgetWindow, 0), kWidgetSprite, 0), faces);
}
}  // namespace

void CVMenuSLG_shutsujin::Refresh() {
  // A target outside the castle table changes nothing: the widgets keep their last content.
  if (b_ < 0 || b_ >= kSiroCount) return;
  SetNum(Num(frame_, 0), number0_);
  SetNum(Num(frame_, 1), number1_);
  CVMenuBase* panel = Child(Child(frame_, kWidgetWindow, 1), kWidgetWindow, 0);
  // On a march, the single side shows the target castle together with the generals chosen to go.
  FillSide(panel, b_, chosen_);
  // The target's standing: its level, how many go against it and how many hold it, and its owner.
  const SiroRecord& target = SiroTable[b_];
  CTenkaList_Busyo held;
  ListSiroBusyoAll(static_cast<uint32_t>(b_), held);
  CVMenuWindowGroup* level = Num(panel, 0);
  SetNum(level, target.level);
  CVMenuWindowGroup* going = NextOfKind<CVMenuWindowGroup>(level);
  SetNum(going, chosen_.Count());
  // held counts every general listed at the target castle.
  SetNum(NextOfKind<CVMenuWindowGroup>(going), static_cast<int32_t>(held.size()));
  CVMenuText* ownerText = NextOfKind<CVMenuText>(NextOfKind<CVMenuText>(TextOf(panel, 0)));
  // The owner is named only for a clan inside the slots other than kNoDaimyo.
  SetText(ownerText, target.owner < kDaimyoSlots && target.owner != kNoDaimyo ? GetDaimyoName(target.owner, true) : "");
}

void CVMenuSLG_idou::Open(int32_t a, int32_t b, int32_t c) {
  // The stationed list is rebuilt after the base Open has cleared the chosen list and stored a_
  // and b_.
  CVMenuSLG_shutsujin::Open(a, b, c);
  stationed_.Clear();
  if (b >= 0 && b < kSiroCount) {
    CTenkaList_Busyo ids;
    ListSiroBusyoAll(static_cast<uint32_t>(b), ids);
    for (int32_t item : ids) stationed_.Add(item);
  }
}

bool CVMenuSLG_idou::HasLayoutWidgets() {
  if (!CVMenuSLG_shutsujin::HasLayoutWidgets()) return false;
  CVMenuBase* src = Child(Child(frame_, kWidgetWindow, 1), kWidgetWindow, 0);
  // A move also needs a second side panel after the first one.
  return NextOfKind<CVMenuBase>(src) != nullptr;
}

void CVMenuSLG_idou::Refresh() {
  // A move may start from no castle; otherwise both castles must lie inside the table, or nothing
  // is redrawn.
  const bool fromNone = a_ == kNoCastle && b_ >= 0 && b_ < kSiroCount;
  const bool both = a_ >= 0 && a_ < kSiroCount && b_ >= 0 && b_ < kSiroCount;
  if (!fromNone && !both) return;
  SetNum(Num(frame_, 0), number0_);
  SetNum(Num(frame_, 1), number1_);
  CVMenuBase* src = Child(Child(frame_, kWidgetWindow, 1), kWidgetWindow, 0);
  // The source side shows the source castle with the chosen generals; the destination side shows
  // the target castle with the generals stationed there at Open.
  FillSide(src, a_, chosen_);
  FillSide(NextOfKind<CVMenuBase>(src), b_, stationed_);
}

// ---- the general who appeared (41) ----

void CVMenuSLG_sikan::Open(int32_t a, int32_t b, int32_t c) {
  a_ = a, b_ = b, c_ = c;
  CVMenuBase* frame = GetFrameWindow();
  // The face button is looked up before the base Open, so it is already in place when Refresh
  // fills it.
  face_ = dynamic_cast<CVMenuBtn*>(Child(frame, kWidgetBtn, 0));
  CVMenuSLG_CmdBase::Open(a, b, c);
  // One menu serves both forms: each Open sets the title, the first button's text and whether the
  // second button (refuse) is there.
  const bool surrendered = b == slgdlg::new_general::kSurrendered;
  SetText(TextOf(frame, 0), surrendered ? "降伏を受け入れますか？" : "武将が登場しました");
  // Button 1000's label follows the form, and the cancel button is shown only when a surrender is
  // offered.
  if (CVMenuBtn* ok = FindButtonById(1000)) SetText(TextOf(ok, 0), surrendered ? "受け入れる" : "確認");
  Show(FindButtonById(kCancelId), surrendered);
  Refresh(a);
}

void CVMenuSLG_sikan::Update(int32_t x, int32_t y, uint32_t click) {
  // Clicking the face opens the general's detail view, but only when a holds a valid general.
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
  // The icon's state is the item class minus one and never below 0, so class 3 shows state 2.
  if (CVMenuBase* icon = Child(panel_, kWidgetSprite, 0)) icon->SetState(std::max(0, r->cls - 1), 1);
  // The name is read with the field's fixed size as its bound.
  SetText(TextOf(panel_, 0), FieldString(r->name, sizeof r->name));
}

// ---- ending pages (46) ----

void CVMenuSLG_ending::Open(int32_t a, int32_t b, int32_t c) {
  state_ = 0;
  finished_ = false;
  pages_ = FindChild(kWidgetWindow, 0);
  CVMenuSLG_CmdBase::Open(a, b, c);
  Refresh(a);
}

void CVMenuSLG_ending::Refresh(int32_t page) {
  // Hides each page window in turn until Child finds no further page.
  for (int i = 0; CVMenuBase* p = Child(pages_, kWidgetWindow, i); ++i) Show(p, false);
  // The parent's own flag only: its whole tree would show every page again.
  if (pages_) pages_->SetFlag(kWfShown, true);
  page_ = nullptr;
  // Only pages 0 to 4 exist; any other page leaves page_ null, and Update then only passes frames
  // on to the base class.
  if (page < 0 || page > 4) return;
  page_ = Child(pages_, kWidgetWindow, page);
  if (!page_) return;
  page_->SetFlagAll(kWfAnimRunning, true);
  page_->SetFlagAll(kWfShown, true);
  page_->ClearAnimeQueueTree();
  page_->PlayAnimeTree(1);
  // Bit 1 marks a page still opening and bit 2 a page closing; Update moves from opening to shown,
  // then to closing, then to finished.
  state_ |= 1;
}

void CVMenuSLG_ending::Update(int32_t x, int32_t y, uint32_t click) {
  const bool clicked = click != 0;
  if (page_) {
    if (state_ & 1) {
      // A click skips the running animation straight to its end.
      if (clicked) page_->FinishAnimeTree();
      if (clicked || !page_->IsAnimeQueuedTree()) {
        // When the opening ends, by a click or on its own, animation 3 plays; the next click while
        // the page is shown plays closing animation 2.
        page_->PlayAnimeTree(3);
        state_ &= static_cast<uint16_t>(~1u);
      }
    } else if (state_ & 2) {
      if (clicked) page_->FinishAnimeTree();
      if (clicked || !page_->IsAnimeQueuedTree()) {
        state_ &= static_cast<uint16_t>(~2u);
        // Once this is set, further clicks start nothing until the next Open.
        finished_ = true;
      }
    } else if (clicked && !finished_) {
      page_->PlayAnimeTree(2);
      state_ |= 2;
    }
  }
  CVMenuSLG_CmdBase::Update(x, y, click);
}

// ---- clan information (43) ----

void CVMenuSLG_InfoSei::FindWidgets() {
  frame_ = FindChild(kWidgetSprite, 0);
  main_ = Child(frame_, kWidgetSprite, 1);
  CVMenuBtn* b = dynamic_cast<CVMenuBtn*>(Child(Child(main_, kWidgetWindow, 2), kWidgetBtn, 0));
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
  // The widgets must be found before the frame's flag is set and before the base Open runs.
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
  // The frame stays locked until its opening animation queue is empty.
  state_ |= 1;
  LockInput(frame_, true);
  SetState(slgdlg::clan_info::kChoosing, 1);
}

int32_t CVMenuSLG_InfoSei::SetState(int32_t newState, int32_t force) {
  const bool changed = GetState() != newState;
  const int32_t r = CVMenuSLG_CmdBase::SetState(newState, force);
  // Redraws only on a real change of state or when forced.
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
    // Opening the yes/no question is tied to entering kAsking, so each entry asks it once.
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
  // A null button or a clan outside 0..255 leaves everything untouched.
  if (!b || clan < 0 || clan > 255) return;
  Enable(b, false);
  b->SetFlag(kWfRest4, selected);
  const DaimyoRecord& d = DaimyoTable[clan];
  CVMenuBase* inner = Child(b, kWidgetSprite, 0);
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
    // The rank drives both the mark's animation, rank plus one, and its state, capped at 4.
    mark->PlayAnime(empty ? 10 : d.rank + 1);
    mark->SetState(std::min<int32_t>(d.rank, 4), 1);
  }
  Show(NextOfKind<CVMenuBase>(mark), empty);
  const bool own = clan == PlayerDaimyoId;
  const bool barred = (d.turnFlags & 8) != 0;
  // Empty clans, the player's own clan and clans with turn flag bit 8 set stay disabled.
  Enable(b, !empty && !own && !barred);
}

void CVMenuSLG_InfoSei::FillNumbers() {
  CVMenuBase* first = Child(numbers_, kWidgetSprite, 1);
  CVMenuWindowGroup* n = Num(first, 0);
  SetNum(n, value2_);
  // The clan passed as a to Open supplies the cp figure; an a out of range shows 0.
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
    answer_ = ::GetDialogResult();
  }
  const bool wasOpen = IsOpen();
  WatchAnimations();
  // A dialog that WatchAnimations has just closed gets no base update this frame.
  if (wasOpen && !IsOpen()) return;
  CVMenuSLG_CmdBase::Update(x, y, click);
}

void CVMenuSLG_InfoSei::Finish() {
  if (dialogScene_) dialogScene_->ShowMapMenu(true);
  LockInput(frame_, true);
  if (frame_) frame_->PlayAnime(2);
  // Bit 2 makes WatchAnimations close the dialog as soon as the frame has no animation queued.
  state_ |= 2;
  // Without a closing animation there is nothing to wait for.
  WatchAnimations();
}

// ---- the general list (37) ----

void CVMenuSLG_exp::FindWidgets() {
  frame_ = FindChild(kWidgetSprite, 0);
  // The rows are the buttons of the frame's second window; their ids start at 2100.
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
  const bool changed = GetState() != newState;
  const int32_t r = CVMenuSLG_CmdBase::SetState(newState, force);
  // Any real change of state rebuilds the list, since kListGrown filters it differently.
  if (changed) Reload();
  return r;
}

void CVMenuSLG_exp::Reload() {
  list_.Clear();
  if (dialogScene_)
    for (int32_t item : dialogScene_->GetListA()->Items()) list_.Add(item);
  // In kListGrown, only the entries that pass Filter on column 3 are kept.
  if (GetState() == slgdlg::growth::kListGrown) list_.Filter(3, false);
  if (scroll_) {
    // The scroll range comes from the filtered count, not from the scene's full list.
    scroll_->SetMax(std::max(0, list_.Count() - kRows));
    scroll_->SetValue(0);
  }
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
  // Stages are stored from 0 and shown from 1.
  SetNum(Num(inner, 0), r.stage + 1);
  SetNum(Num(inner, 1), r.progress);
  // The grown mark shows while grownWord is non-zero.
  Show(Child(inner, kWidgetSprite, 1), r.grownWord != 0);
}

void CVMenuSLG_exp::Update(int32_t x, int32_t y, uint32_t click) {
  if (decidedId >= 2100 && decidedId < 2100 + kRows) {
    const int32_t index = firstRow_ + (decidedId - 2100);
    const int32_t busyo = index >= 0 && index < list_.Count() ? list_.At(index) : 0xFFFF;
    if (ValidBusyo(busyo)) {
      // A grown general's voice plays before his detail view opens, with list_ passed along to the
      // view.
      if (BusyoTable[busyo].grownWord != 0) PlayGeneralVoice(0, BusyoTable[busyo].voice, 23);
      if (dialogScene_) dialogScene_->OpenInfoDetail(busyo, 0, &list_);
    }
  } else if (decidedId == kBackId) {
    // Back switches the state to kDismissed, which the scene's GrowthListRead treats as the list
    // having been read.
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
  // The rows are the windows of the frame's third window, each holding a pick button followed by a
  // kind button.
  scroll_ = FindScrolledRows(Child(frame_, kWidgetWindow, 2), kWidgetWindow, rows_);
}

void CVMenuSLG_event::MarkSortButton(CVMenuBase* b, int32_t mark) {
  // One mark is used for all five button states: 0 for none, 1 for ascending, 2 for descending.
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
  // A sort mark left over from an earlier opening is cleared before the pointer is dropped.
  if (sortButton_) MarkSortButton(sortButton_, 0);
  sortButton_ = nullptr;
  CVMenuSLG_CmdBase::Open(a, b, c);
  // Forced, so confirm starts disabled and the face hidden even if the base state already equals
  // kList.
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
    // A non-zero value sets face state 1; zero sets state 0.
    if (face_) face_->SetState(value != 0 ? 1 : 0, 1);
  } else if (selector == slgdlg::visit::kReload) {
    Reload(false);
  } else if (selector == slgdlg::visit::kSelectableAll) {
    // A non-zero value makes every row selectable, not only the ones flagged in the event map.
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
  if (scroll_) scroll_->SetMax(std::max(0, list_.Count() - kRows));
  // A reset returns to the top and the default order; otherwise the last sort column and direction
  // are applied again to the rebuilt list.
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
    // The kind button's five animations come from listValue: 2 gives 2, 5, 8, 2, 2.
    kind->SetStateAnimes(v, v + 3, v + 6, v, v);
    kind->SetFlagAll(kWfNoHit, true);
  }
  CVMenuBase* face = Child(pick, kWidgetSprite, 0);
  ShowFacePicture(face, r.picture);
  SetText(TextOf(pick, 0), GetBusyoName(static_cast<uint32_t>(busyo)));
  Enable(row, true);
  const auto it = SlgEventMap.find(static_cast<uint32_t>(busyo));
  // A general is available when the event map holds him with bit 1 set in his flags.
  const bool available = it != SlgEventMap.end() && (it->second.flags & 1) != 0;
  CVMenuBase* marker = NextOfKind<CVMenuBase>(face);
  // The marker shows only for generals that IsBusyoMarked does not report.
  Show(marker, !IsBusyoMarked(static_cast<uint32_t>(busyo)));
  if (CVMenuBase* stateWidget = NextOfKind<CVMenuBase>(marker)) stateWidget->SetState(available ? 0 : 1, 1);
  const bool enabled = selectableAll_ != 0 || available;
  Enable(row, enabled);
  Enable(pick, enabled);
  // The chosen general's pick button stays marked wherever he scrolls to.
  if (pick) pick->SetFlag(kWfRest4, busyo == chosen_);
}

void CVMenuSLG_event::Update(int32_t x, int32_t y, uint32_t click) {
  bool refill = false;
  if (decidedId == 2000 || decidedId == 2001) {
    // Clicking the same sort button (2000 or 2001) again flips the direction; clicking the other
    // one resets to ascending and moves the mark there.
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
    // Entries past the list's end, and the value 0xFFFF, are ignored.
    if (busyo != -1 && busyo != 0xFFFF) {
      chosen_ = busyo;
      SetState(slgdlg::visit::kPicked, 0);
      const auto it = SlgEventMap.find(static_cast<uint32_t>(busyo));
      // The face takes the general's availability bit as its state, the same value kFace would
      // set.
      if (it != SlgEventMap.end() && face_) face_->SetState(it->second.flags & 1, 1);
      selectedRow_ = index;
      refill = true;
    }
  }
  FillRows(refill);
  CVMenuSLG_CmdBase::Update(x, y, click);
}
