#include "screens/strategy/slg_cmd_dialogs.h"
#include "screens/strategy/slg_cmd_dialogs_internal.h"

#include <algorithm>
#include <cstdio>

#include "ui/widgets/menu_button.h"
#include "ui/widgets/menu_pbar.h"
#include "ui/widgets/menu_text.h"
#include "ui/widgets/menu_window.h"
#include "ui/widgets/menu_window_group.h"
#include "world/commands/command_costs.h"
#include "screens/strategy/slg_dialog_selectors.h"
#include "screens/strategy/soldier_unit.h"

using namespace slgw;
using namespace slgcmd;

namespace {
// What the chosen amount counts, by group: recruits and guns in men (the bar steps a hundred at a
// time), castle works in levels.
constexpr const char* kAmountLabel[3] = {"兵", "鉄砲", "選択"};
constexpr int32_t kAmountScale[3] = {slgunit::kMenPerUnit, slgunit::kMenPerUnit, 1};
}  // namespace

// ---- value on a bar (31) ----

void CVMenuSLG_simple::FindWidgets() {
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
  LockInput(this, false);
  ApplyGroup();
}

void CVMenuSLG_simple::ApplyGroup() {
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
  if (amount) SetText(TextOf(inner_, 0), kAmountLabel[group_ - 3]);
  Show(pics_[0], watch);
  Show(pics_[1], watch);
  if (watch && pics_[0]) pics_[0]->SetState(group_, 1);
  Show(step_[0], !watch);
  Show(step_[1], !watch);
  if (amount && bar_) bar_->minimum = 1;
  Refresh();
}

bool CVMenuSLG_simple::CanConfirm() {
  // The reward's bar chooses 1 (small) or 2 (large): the same rule as its check and its price.
  if (group_ == 0) return IsCommandCostAffordable(static_cast<uint8_t>(chosen_ - 1));
  // The works' price depends on the general who leads them: a is the general the dialog is for.
  if (group_ == 5) return IsSiroWorkAffordable(static_cast<uint16_t>(a_ & 0xFFFF), chosen_);
  return true;
}

void CVMenuSLG_simple::Refresh() {
  if (group_ == 0) {
    Enable(confirm_, CanConfirm());
    const bool top = bar_ && chosen_ == bar_->maximum && chosen_ == 2;
    SetNum(num_[1], GetRewardCost(top ? 1 : 0));
  } else if (group_ >= 3 && group_ <= 5) {
    SetNum(num_[2], chosen_ * kAmountScale[group_ - 3]);
    Enable(confirm_, CanConfirm());
  }
  ShowFigure();
}

void CVMenuSLG_simple::ShowFigure() {
  if (!figure_ || !bar_ || (group_ != 1 && group_ != 2)) return;
  // The bar's value as it glides, against its maximum; the town size is counted in tenths.
  const int v = bar_->value, m = bar_->maximum;
  char text[64];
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
      chosen_ = value;
      break;
    case slgdlg::bar::kGlideTo:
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
  Refresh();
}

void CVMenuSLG_simple::Update(int32_t x, int32_t y, uint32_t click) {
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
  SetNum(num_[0], a);
  SetNum(num_[1], b);
  SetNum(num_[2], c);
  // The third number sits on the inner panel, shown in groups 1 and 2 only.
  Show(inner_, group_ == 1 || group_ == 2);
  Refresh();
}

void CVMenuSLG_chosyu::Refresh() {
  if (group_ >= 0 && group_ <= 2) Enable(confirm_, true);
}

void CVMenuSLG_chosyu::SetValue(int32_t selector, int32_t value) {
  if (selector >= slgdlg::confirm::kFirstNumber && selector <= slgdlg::confirm::kThirdNumber)
    SetNum(num_[selector - slgdlg::confirm::kFirstNumber], value);
  else if (selector == slgdlg::confirm::kLock)
    LockInput(this, true);
}
