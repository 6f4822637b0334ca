/*
 * Shows the march and move dialogs. The march names target castle b with the generals sent, its
 * level, its defenders and its owner. The move pairs source castle a, holding the generals sent,
 * with castle b and the generals stationed there. Numbers and generals arrive through SetValue and
 * are stored silently; only kRefresh draws them. CVMenuSLG_idou reuses the march's Open and field
 * reset, then takes a snapshot of b's garrison.
 */
#include "screens/strategy/slg_cmd_dialogs.h"
#include "screens/strategy/slg_cmd_dialogs_internal.h"

#include "screens/strategy/menu_slg_main.h"
#include "ui/widgets/menu_text.h"
#include "ui/widgets/menu_window.h"
#include "ui/widgets/menu_window_group.h"
#include "world/record_lists.h"
#include "screens/strategy/slg_dialog_selectors.h"
#include "world/world_queries.h"
#include "world/world_tables.h"

using namespace slgw;
using namespace slgcmd;

// ---- march (36) and moving (35) ----

void CVMenuSLG_shutsujin::FindWidgets() {
  frame_ = FindChild(kWidgetSprite, 0);
  text_ = TextOf(frame_, 0);
}

bool CVMenuSLG_shutsujin::HasLayoutWidgets() {
  FindWidgets();
  CVMenuBase* panel = Child(frame_, kWidgetWindow, 1);
  // True only when the whole nested path to the face row's first sprite exists, along with the
  // text and the second number.
  return text_ && Num(frame_, 1) && Child(Child(Child(panel, kWidgetWindow, 0), kWidgetWindow, 0), kWidgetSprite, 0);
}

CVMenuBase* CVMenuSLG_shutsujin::GetFrameWindow() { return frame_; }

void CVMenuSLG_shutsujin::Open(int32_t a, int32_t b, int32_t c) {
  number0_ = number1_ = 0;
  // Cleared on each Open so generals added for an earlier dialog do not carry over.
  chosen_.Clear();
  a_ = a, b_ = b, c_ = c;
  FindWidgets();
  CVMenuSLG_CmdBase::Open(a, b, c);
}

void CVMenuSLG_shutsujin::SetValue(int32_t selector, int32_t value) {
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
  // Walks the sibling widgets from first: slot i shows the i-th general's face, and slots past the
  // list end are hidden, so two generals in five slots hide the last three.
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
  // kNoCastle shows placeholder texts instead of reading the castle table.
  if (siro == CVMenuSLG_shutsujin::kNoCastle) {
    SetText(country, "---");
    SetText(castle, "居城");
  } else {
    const uint16_t kuni = GetSiroKuni(static_cast<uint32_t>(siro));
    // The country name appears only for a country index below kKuniSlots.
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
  FillSide(panel, b_, chosen_);
  // The target's standing: its level, how many go against it and how many hold it, and its owner.
  const SiroRecord& target = SiroTable[b_];
  CTenkaList_Busyo held;
  // Everyone at castle b is counted, shown as the third number after the level and the marchers.
  ListSiroBusyoAll(static_cast<uint32_t>(b_), held);
  CVMenuWindowGroup* level = Num(panel, 0);
  SetNum(level, target.level);
  CVMenuWindowGroup* going = NextOfKind<CVMenuWindowGroup>(level);
  SetNum(going, chosen_.Count());
  SetNum(NextOfKind<CVMenuWindowGroup>(going), static_cast<int32_t>(held.size()));
  CVMenuText* ownerText = NextOfKind<CVMenuText>(NextOfKind<CVMenuText>(TextOf(panel, 0)));
  // The owner's name appears only for an in-range owner other than kNoDaimyo.
  SetText(ownerText, target.owner < kDaimyoSlots && target.owner != kNoDaimyo ? GetDaimyoName(target.owner, true) : "");
}

void CVMenuSLG_idou::Open(int32_t a, int32_t b, int32_t c) {
  CVMenuSLG_shutsujin::Open(a, b, c);
  stationed_.Clear();
  if (b >= 0 && b < kSiroCount) {
    CTenkaList_Busyo ids;
    ListSiroBusyoAll(static_cast<uint32_t>(b), ids);
    // The garrison is copied at Open; later changes at castle b show only after another Open.
    for (int32_t item : ids) stationed_.Add(item);
  }
}

bool CVMenuSLG_idou::HasLayoutWidgets() {
  if (!CVMenuSLG_shutsujin::HasLayoutWidgets()) return false;
  CVMenuBase* src = Child(Child(frame_, kWidgetWindow, 1), kWidgetWindow, 0);
  return NextOfKind<CVMenuBase>(src) != nullptr;
}

void CVMenuSLG_idou::Refresh() {
  // Draws only for a move from no castle to a valid b, or between two valid castles; otherwise
  // nothing changes.
  const bool fromNone = a_ == kNoCastle && b_ >= 0 && b_ < kSiroCount;
  const bool both = a_ >= 0 && a_ < kSiroCount && b_ >= 0 && b_ < kSiroCount;
  if (!fromNone && !both) return;
  SetNum(Num(frame_, 0), number0_);
  SetNum(Num(frame_, 1), number1_);
  CVMenuBase* src = Child(Child(frame_, kWidgetWindow, 1), kWidgetWindow, 0);
  FillSide(src, a_, chosen_);
  FillSide(NextOfKind<CVMenuBase>(src), b_, stationed_);
}
