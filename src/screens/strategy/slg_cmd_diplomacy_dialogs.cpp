/*
 * Drives two command dialogs: an alliance panel that sets the envoy beside the other clan's head
 * and that clan's figures, and a poaching list of candidate generals followed by a progress gauge.
 * Each Open finds the widgets under the frame sprite, runs the base Open and unlocks input before
 * anything is drawn. Callers send values through SetValue with the slgdlg::alliance or
 * slgdlg::poach selectors and read answers through GetResult. The poaching gauge runs off a queue
 * of targets that Update drains one glide at a time.
 */
#include "screens/strategy/slg_cmd_dialogs.h"
#include "screens/strategy/slg_cmd_dialogs_internal.h"

#include <algorithm>

#include "screens/strategy/menu_slg_main.h"
#include "ui/widgets/menu_button.h"
#include "ui/widgets/menu_list.h"
#include "ui/widgets/menu_pbar.h"
#include "ui/widgets/menu_text.h"
#include "ui/widgets/menu_window.h"
#include "ui/widgets/menu_window_group.h"
#include "world/record_lists.h"
#include "screens/strategy/slg_dialog_selectors.h"
#include "screens/strategy/soldier_unit.h"
#include "world/world_queries.h"
#include "world/world_tables.h"

using namespace slgw;
using namespace slgcmd;

// ---- alliance (33) ----

void CVMenuSLG_domei::FindWidgets() {
  frame_ = FindChild(kWidgetSprite, 0);
  faces_[0] = Child(frame_, kWidgetSprite, 0);
  faces_[1] = Child(frame_, kWidgetSprite, 1);
  for (int i = 0; i < 4; ++i) num_[i] = Num(frame_, i);
  for (int i = 0; i < 4; ++i) texts_[i] = TextOf(frame_, i);
  message_ = NextOfKind<CVMenuText>(texts_[3]);
}

CVMenuBase* CVMenuSLG_domei::GetFrameWindow() { return frame_; }

void CVMenuSLG_domei::Open(int32_t a, int32_t b, int32_t c) {
  FindWidgets();
  CVMenuSLG_CmdBase::Open(a, b, c);
  LockInput(this, false);
  // a and b become the two numbers and c the envoy general; clan 255 leaves the other clan's side
  // blank until a kClan value arrives.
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
  // The envoy's face and name appear only for a valid general id; otherwise the face is hidden and
  // the name emptied.
  Show(faces_[0], ValidBusyo(envoy_));
  if (ValidBusyo(envoy_)) ShowFacePicture(faces_[0], BusyoTable[envoy_].picture);
  SetText(texts_[0], ValidBusyo(envoy_) ? GetBusyoName(static_cast<uint32_t>(envoy_)) : "");
  // Clan 255 is no clan yet: the other side stays empty.
  const bool clan = clan_ >= 0 && clan_ < kDaimyoSlots && clan_ != 255;
  // Without a clan, 0xFFFF is passed on as the head, so the head's face and name go through the
  // same ValidBusyo check as the envoy's.
  const int32_t head = clan ? DaimyoTable[clan_].head : 0xFFFF;
  Show(faces_[1], ValidBusyo(head));
  if (ValidBusyo(head)) ShowFacePicture(faces_[1], BusyoTable[head].picture);
  SetText(texts_[3], ValidBusyo(head) ? GetBusyoName(static_cast<uint32_t>(head)) : "");
  SetText(texts_[1], clan ? GetDaimyoName(static_cast<uint32_t>(clan_), true) : "");
  SetText(texts_[2], clan ? GetDaimyoRankName(static_cast<uint32_t>(clan_)) : "");
  // Revenue is shown divided by ten with integer division: 1234 shows as 123.
  SetNum(num_[2], clan ? DaimyoTable[clan_].revenue / 10 : 0);
  SetNum(num_[3], clan ? CountDaimyoKuni(static_cast<uint32_t>(clan_)) : 0);
}

// ---- poaching (34) ----

void CVMenuSLG_hikinuki::FindWidgets() {
  frame_ = FindChild(kWidgetSprite, 0);
  scroll_ = FindScrolledRows(Child(frame_, kWidgetWindow, 1), kWidgetBtn, rows_);
  num_[0] = Num(frame_, 0);
  num_[1] = NextOfKind<CVMenuWindowGroup>(num_[0]);
  bar_ = dynamic_cast<CVMenuPBar*>(Child(frame_, kWidgetPBar, 0));
  text_ = TextOf(frame_, 0);
}

CVMenuBase* CVMenuSLG_hikinuki::GetFrameWindow() { return frame_; }

void CVMenuSLG_hikinuki::Open(int32_t a, int32_t b, int32_t c) {
  // a and b keep only their low 8 bits (a value of 300 becomes 44); c is kept whole.
  a_ = static_cast<uint8_t>(a), b_ = static_cast<uint8_t>(b), c_ = c;
  selected_ = -1;
  targets_.clear();
  state_ = 0;
  FindWidgets();
  CVMenuSLG_CmdBase::Open(a, b, c);
  if (bar_) bar_->value = 0;
  LockInput(this, false);
  Reload();
}

void CVMenuSLG_hikinuki::SetMessage(const char* text) { SetText(text_, text ? text : ""); }

void CVMenuSLG_hikinuki::Reload() {
  list_.Clear();
  CTenkaList_Busyo ids;
  ListPoachCandidates(static_cast<uint32_t>(a_), static_cast<uint32_t>(b_), ids);
  for (int32_t item : ids) list_.Add(item);
  if (scroll_) {
    // The scroll range covers the rows beyond one page: with 3 more candidates than kRows the
    // maximum is 3, and a list that fits one page gives 0.
    scroll_->SetMax(std::max(0, list_.Count() - kRows));
    scroll_->SetValue(0);
  }
  firstRow_ = 0;
  // A stable sort on key 15, ascending, so candidates with equal keys keep the order the query
  // returned them in.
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
  // The castle name is shown only for an index inside the castle table; otherwise the text is
  // emptied.
  SetText(castle, siro < kSiroCount ? GetSiroName(siro, false) : "");
  SetText(NextOfKind<CVMenuText>(castle), GetDaimyoName(GetBusyoDaimyo(busyoId), true));
  CVMenuWindowGroup* soldiers = Num(inner, 0);
  SetNum(soldiers, slgunit::Men(GetBusyoSoldiers(busyoId)));
  SetNum(NextOfKind<CVMenuWindowGroup>(soldiers), slgunit::Men(GetBusyoGuns(busyoId)));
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
      targets_.push_back(value);
      break;
    case slgdlg::poach::kGaugeStart:
      // Bit 0 of state_ means the gauge is running; kGaugeDone reads 0 while it is set.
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
      // The chosen index is read through the current list; no choice, or an index past its end,
      // gives 0xFFFF.
      return selected_ >= 0 && selected_ < list_.Count() ? list_.At(selected_) : 0xFFFF;
    case slgdlg::poach::kGaugeDone:
      return (state_ & 1) ? 0 : 1;
    default:
      return 0;
  }
}

void CVMenuSLG_hikinuki::RefreshProgress() {
  if (!(state_ & 1) || !bar_ || bar_->IsGliding()) return;
  if (targets_.empty()) {
    // An empty queue ends the run, so kGaugeDone turns to 1; if kGaugeStart came before any
    // kGaugeTarget, this happens on the first idle update.
    state_ &= static_cast<uint16_t>(~1u);
    return;
  }
  bar_->SetTarget(targets_.front(), 200.0f);
  targets_.pop_front();
}

void CVMenuSLG_hikinuki::Update(int32_t x, int32_t y, uint32_t click) {
  bool changed = false;
  // Row buttons use ids from 2100 up; with firstRow_ at 10, id 2102 selects list index 12.
  if (decidedId >= 2100 && decidedId < 2100 + kRows) {
    const int32_t index = firstRow_ + (decidedId - 2100);
    if (index >= 0 && index < list_.Count() && index != selected_) {
      selected_ = index;
      changed = true;
    }
  }
  FillRows(changed);
  RefreshProgress();
  CVMenuSLG_CmdBase::Update(x, y, click);
}
