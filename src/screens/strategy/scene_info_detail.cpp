/*
 * Shows one general's detail page and lets the player change the item they hold. The page menu has
 * three states: 0 is the general's own panel (portrait, place, seven figures, item, skill window),
 * 1 is the item stock filtered by kind for equipping, and 2 lists the generals holding one chosen
 * item for a swap. The hosting scene keeps an optional list of generals that the previous and next
 * buttons and the mouse wheel step through, and it lowers the menu manager's depth bound while the
 * page is up. Editing is allowed only when the scene says the general belongs to the player's
 * clan. A page requested before the scene starts is shown from OnStart.
 */
#include "screens/strategy/scene_info_detail.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "screens/strategy/menu_slg_main.h"
#include "ui/menus/menu_factory.h"
#include "ui/menus/menu_mgr.h"
#include "ui/scenes/scene_mgr.h"
#include "ui/widgets/menu_button.h"
#include "ui/widgets/menu_list.h"
#include "ui/widgets/menu_text.h"
#include "ui/widgets/menu_window.h"
#include "ui/widgets/menu_window_group.h"
#include "ui/widgets/widget_services.h"
#include "world/record_lists.h"
#include "world/world_queries.h"
#include "world/world_tables.h"

namespace {

// A null parent yields null, so the chained lookups in FindWidgets need no checks between steps.
CVMenuBase* Child(CVMenuBase* w, uint32_t type, int index) {
  return w ? w->FindChild(static_cast<int32_t>(type), index) : nullptr;
}

// A null string is written as empty. A child that is missing or not a text widget is skipped.
void SetText(CVMenuBase* parent, int index, const char* s) {
  if (auto* t = dynamic_cast<CVMenuText*>(Child(parent, kWidgetText, index))) t->SetText(s ? s : "", true);
}

// Both the stored value and the shown number are set. A child that is not a group widget is
// skipped.
void SetNum(CVMenuBase* parent, int index, int32_t v) {
  if (auto* g = dynamic_cast<CVMenuWindowGroup*>(Child(parent, kWidgetGroup, index))) {
    g->SetValue(v, false);
    g->Display(v);
  }
}

// A list row is one line tall: a description of two lines stands on it as one line, its first line
// alone where both would not fit the text's width (the two lines crossed the row's top border). The
// item panel below the list shows it as written.
void SetRowDescription(CVMenuBase* row, const std::string& text) {
  auto* t = dynamic_cast<CVMenuText*>(Child(row, kWidgetText, 1));
  if (!t) return;
  const size_t br = text.find('\n');
  if (br == std::string::npos) {
    t->SetText(text.c_str(), true);
    return;
  }
  const std::string joined = text.substr(0, br) + "　" + text.substr(br + 1);
  t->SetText(joined.c_str(), true);
  Vector3 size;
  t->GetTextSize(size);
  if (size.x > t->size.x) t->SetText(text.substr(0, br).c_str(), true);
}

// MakeDetail ignores its argument: every page of type 110 is a fresh detail menu.
CVScene* CreateDetailScene(int32_t id) { return new CVSceneInfoDetail(id); }
CVMenuSceneRoot* MakeDetail(int32_t) { return new CVMenuSLG_detail(); }

}  // namespace

// The scene is registered by its id and the page menu under type 110.
void RegisterInfoDetailScene(CVSceneMgr& mgr) {
  mgr.SetSceneFactory(CVSceneInfoDetail::kSceneId, &CreateDetailScene);
  RegisterMenuType(110, &MakeDetail);
}

// ---- the page ----

namespace {

// The widget of the same kind after w among its siblings.
CVMenuBtn* NextButton(CVMenuBase* w) {
  // Siblings that are not buttons are skipped. A null start or the end of the siblings gives null.
  for (CVMenuBase* n = w ? w->NextSibling() : nullptr; n; n = n->NextSibling())
    if (n->widgetType == kWidgetBtn) return dynamic_cast<CVMenuBtn*>(n);
  return nullptr;
}

// A run of sibling buttons from the first button under parent.
template <size_t N>
void FindButtons(CVMenuBase* parent, CVMenuBtn* (&out)[N]) {
  // One failed lookup leaves that entry and every later one null, because NextButton of null is
  // null.
  out[0] = dynamic_cast<CVMenuBtn*>(Child(parent, kWidgetBtn, 0));
  for (size_t i = 1; i < N; ++i) out[i] = NextButton(out[i - 1]);
}

// The shown flag is set on the widget and all of its children, while Enable below sets only the
// widget itself.
void Show(CVMenuBase* w, bool on) {
  if (w) w->SetFlagAll(kWfShown, on);
}

void Enable(CVMenuBase* w, bool on) {
  if (w) w->SetFlag(kWfEnabled, on);
}

bool ValidBusyo(int32_t b) { return b >= 0 && b < kBusyoCount; }

// Zero stands for no item: FillItem hides the item sprite for any id outside 1 to 128.
int32_t FirstItem(int32_t busyo) { return ValidBusyo(busyo) ? BusyoTable[busyo].items[0] : 0; }

}  // namespace

// Order matters: skillWin_ and item_ are found under panels found just before, and backBtn_ is the
// first button after nextBtn_.
void CVMenuSLG_detail::FindWidgets() {
  root_ = FindChild(kWidgetWindow, 0);
  panel_ = Child(root_, kWidgetSprite, 1);
  skillPanel_ = Child(root_, kWidgetSprite, 2);
  skillWin_ = Child(skillPanel_, kWidgetWindow, 1);
  listPanel_ = Child(root_, kWidgetSprite, 3);
  holdPanel_ = Child(root_, kWidgetSprite, 4);
  item_ = Child(holdPanel_, kWidgetSprite, 0);
  scroll_ = dynamic_cast<CVMenuSBar*>(Child(listPanel_, kWidgetSBar, 0));
  FindButtons(listPanel_, rows_);
  FindButtons(Child(listPanel_, kWidgetWindow, 0), kindTab_);
  FindButtons(Child(skillPanel_, kWidgetWindow, 0), skillBtn_);
  FindButtons(holdPanel_, holdBtn_);
  nextBtn_ = dynamic_cast<CVMenuBtn*>(Child(root_, kWidgetBtn, 0));
  backBtn_ = NextButton(nextBtn_);
}

// Each row must also hold the inner sprite that FillItemRow fills. skillPanel_ and holdPanel_ are
// covered because their children are checked.
bool CVMenuSLG_detail::HasLayoutWidgets() {
  FindWidgets();
  bool ok = panel_ && skillWin_ && listPanel_ && item_ && scroll_ && nextBtn_ && backBtn_;
  for (CVMenuBtn* b : rows_) ok = ok && b && Child(b, kWidgetSprite, 0);
  for (CVMenuBtn* b : kindTab_) ok = ok && b;
  for (CVMenuBtn* b : skillBtn_) ok = ok && b;
  for (CVMenuBtn* b : holdBtn_) ok = ok && b;
  return ok;
}

// The stock is rebuilt before state 0 is entered, so kindHasItems_ is ready for the equip button's
// check in UpdateButtons. The base SetState is forced and EnterState is called directly.
void CVMenuSLG_detail::Open(int32_t a, int32_t b, int32_t c) {
  owner_ = dynamic_cast<CVSceneInfoDetail*>(scene);
  FindWidgets();
  CVMenuSceneRoot::Open(a, b, c);
  RebuildItems(-1);
  // The page opens on the general's own panel, whatever it showed last.
  CVMenuBase::SetState(0, 1);
  EnterState();
}

// owner_ is resolved lazily, so a page without a detail scene is never editable.
bool CVMenuSLG_detail::MayEdit() {
  if (!owner_) owner_ = dynamic_cast<CVSceneInfoDetail*>(scene);
  return owner_ && owner_->IsOwnClanBusyo(busyo_);
}

// Only a new general refills the panel and forces state 0. The same general again only asks for
// state 0 without forcing.
void CVMenuSLG_detail::SetBusyo(int32_t busyo) {
  if (!root_) FindWidgets();
  const bool changed = busyo != busyo_;
  if (changed) {
    busyo_ = busyo;
    FillGeneral();
  }
  SetState(0, changed ? 1 : 0);
}

void CVMenuSLG_detail::SetOptions(bool hasPrev, bool hasNext) {
  prev_ = hasPrev, next_ = hasNext;
  UpdateButtons();
}

// EnterState runs only when the base accepts the state change.
int32_t CVMenuSLG_detail::SetState(int32_t newState, int32_t force) {
  if (!CVMenuBase::SetState(newState, force)) return 0;
  EnterState();
  return 1;
}

// The shown panel takes hits and the hidden one refuses them. Entering state 1 picks the first
// usable kind afresh, while state 2 keeps kind_ and SelectKind builds the holder list instead.
void CVMenuSLG_detail::EnterState() {
  const int32_t curState = GetState();
  if (curState == 0) {
    Show(panel_, true);
    Show(listPanel_, false);
    FillGeneral();
    items_.ResetView();
    if (panel_) panel_->SetFlagAll(kWfNoHit, false);
    if (listPanel_) listPanel_->SetFlagAll(kWfNoHit, true);
  } else {
    Show(panel_, false);
    Show(listPanel_, true);
    if (curState == 1) kind_ = FirstUsableKind();
    SelectKind(kind_);
    if (panel_) panel_->SetFlagAll(kWfNoHit, true);
    if (listPanel_) listPanel_->SetFlagAll(kWfNoHit, false);
  }
  UpdateButtons();
}

void CVMenuSLG_detail::FillGeneral() {
  // An invalid general hides the item (FillItem(0)) and the skill window (HasSkill fails).
  if (!ValidBusyo(busyo_)) {
    FillItem(0);
    ShowSkill(busyo_, skill_);
    return;
  }
  const auto busyoId = static_cast<uint32_t>(busyo_);
  const BusyoRecord& r = BusyoTable[busyo_];
  CVMenuBase* face = Child(panel_, kWidgetSprite, 0);
  ShowFacePicture(face, r.picture);
  CVMenuBase* kind = Child(panel_, kWidgetSprite, 1);
  if (kind) kind->SetState(KindPictureIndex(r.kind), 1);
  SetText(panel_, 0, GetBusyoName(busyoId));
  const uint16_t siro = GetBusyoSiro(busyoId);
  const char* castle = "";
  const char* country = "---";
  // The value 513 shows the fixed castle label and leaves the country as "---". Any other value at
  // or above kSiroCount leaves the castle empty.
  if (siro == 513) {
    castle = "居城";
  } else if (siro < kSiroCount) {
    castle = GetSiroName(siro, true);
    const uint16_t kuni = GetSiroKuni(siro);
    if (kuni < kKuniSlots) country = GetKuniName(kuni);
  }
  SetText(panel_, 1, country);
  SetText(panel_, 2, castle);
  // Soldiers and guns are shown times 100, and the stage is shown one-based: a stage of 0 reads 1.
  const int32_t stats[7] = {GetBusyoStat1(busyoId),
                            GetBusyoStat2(busyoId),
                            GetBusyoStat3(busyoId),
                            GetBusyoSoldiers(busyoId) * 100,
                            GetBusyoGuns(busyoId) * 100,
                            r.stage + 1,
                            r.progress};
  for (int i = 0; i < 7; ++i) SetNum(panel_, i, stats[i]);
  FillItem(r.items[0]);
  // The skill window follows the general on show (it would otherwise keep the last one's skill).
  ShowSkill(busyo_, skill_);
}

void CVMenuSLG_detail::FillItem(int32_t item) {
  // The icon frame is the item class minus one, floored at 0, so classes 0 and 1 both show frame
  // 0.
  const ItemRecord* rec = item >= 1 && item <= 128 ? GetItemRecord(static_cast<uint32_t>(item)) : nullptr;
  if (!item_) return;
  if (!rec) {
    item_->SetFlagAll(kWfShown, false);
    return;
  }
  item_->SetFlagAll(kWfShown, true);
  if (CVMenuBase* icon = Child(item_, kWidgetSprite, 0)) icon->SetState(std::max(0, rec->cls - 1), 1);
  SetText(item_, 0, FieldString(rec->name, sizeof rec->name).c_str());
  SetText(item_, 1, FieldString(rec->text, sizeof rec->text).c_str());
}

// A slot holding 0 is empty.
bool CVMenuSLG_detail::HasSkill(int32_t busyo, int i) {
  return ValidBusyo(busyo) && i >= 0 && i < kSkills && BusyoTable[busyo].cur.skill[i] != 0;
}

// The skill's name goes to text 0 and its seven effect lines to texts 1 through 7.
void CVMenuSLG_detail::ShowSkill(int32_t busyo, int i) {
  if (!skillWin_) return;
  const SkillRecord* rec = HasSkill(busyo, i) ? GetSkillRecord(BusyoTable[busyo].cur.skill[i]) : nullptr;
  if (!rec) {
    skillWin_->SetFlag(kWfShown, false);
    return;
  }
  skillWin_->SetFlag(kWfShown, true);
  const uint8_t skill = BusyoTable[busyo].cur.skill[i];
  SetText(skillWin_, 0, FieldString(rec->name, sizeof rec->name).c_str());
  for (int k = 0; k < 7; ++k) SetText(skillWin_, 1 + k, FormatSkillEffectText(skill, k).c_str());
}

// Kind k is checked as item class k + 1. It also needs stock of that kind, which kindHasItems_
// records when RebuildItems(-1) runs.
bool CVMenuSLG_detail::IsKindUsable(int32_t kind) const {
  return kind >= 0 && kind < kKinds && kindHasItems_[kind] && ValidBusyo(busyo_) &&
         CanBusyoUseItemClass(kind + 1, static_cast<uint32_t>(busyo_));
}

// Returns -1 when no kind is usable, and SelectKind(-1) then lists nothing.
int32_t CVMenuSLG_detail::FirstUsableKind() const {
  for (int32_t k = 0; k < kKinds; ++k)
    if (IsKindUsable(k)) return k;
  return -1;
}

// In state 0, holdBtn_[0] equips, holdBtn_[1] takes off and holdBtn_[2] steps back. In state 2 the
// tabs keep only the chosen kind enabled and refuse hits, so the kind cannot change while holders
// are listed.
void CVMenuSLG_detail::UpdateButtons() {
  const int32_t curState = GetState();
  if (curState == 0) {
    // Each skill button is labelled with its skill's name ("―" for an empty slot).
    for (int i = 0; i < kSkills; ++i) {
      Enable(skillBtn_[i], HasSkill(busyo_, i));
      const SkillRecord* rec = HasSkill(busyo_, i) ? GetSkillRecord(BusyoTable[busyo_].cur.skill[i]) : nullptr;
      SetText(skillBtn_[i], 0, rec ? FieldString(rec->name, sizeof rec->name).c_str() : "―");
    }
    const bool may = MayEdit();
    Enable(holdBtn_[0], may && FirstUsableKind() >= 0);
    Enable(holdBtn_[1], may && FirstItem(busyo_) != 0);
    // A general shown alone (another clan's, one outside the list) has no one to step to: the
    // two buttons are not offered at all, rather than drawn as if they led somewhere.
    const bool stepping = prev_ || next_;
    Show(holdBtn_[2], stepping);
    Show(nextBtn_, stepping);
    Enable(holdBtn_[2], prev_);
    Enable(nextBtn_, next_);
    if (backBtn_) backBtn_->firstId = kClose;
  } else {
    for (int k = 0; k < kKinds; ++k) {
      CVMenuBtn* tab = kindTab_[k];
      if (!tab) continue;
      if (curState == 1) {
        Enable(tab, IsKindUsable(k));
        tab->SetFlag(kWfNoHit, false);
      } else {
        tab->SetFlag(kWfRest4, true);
        Enable(tab, k == kind_);
        tab->SetFlag(kWfNoHit, true);
      }
    }
    for (CVMenuBtn* b : holdBtn_) Enable(b, false);
    Enable(nextBtn_, false);
    if (backBtn_) backBtn_->firstId = kBack;
  }
  SetText(backBtn_, 0, curState == 0 ? "閉じる" : "戻る");
  // A right click answers what the back button does: close in state 0, a step back otherwise.
  cancelId = backBtn_ ? backBtn_->firstId : kClose;
}

// With a kind, the stock already built is only filtered again. With -1 it is reloaded, stably
// sorted on column 2 and filtered kind by kind to fill kindHasItems_. The stock is then left
// filtered by the last kind until SelectKind filters it again.
void CVMenuSLG_detail::RebuildItems(int32_t kind) {
  if (kind != -1) {
    items_.Filter(kind, true);
    return;
  }
  std::vector<ItemListRecord> all;
  ListItemsForDetail(all);
  items_.Clear();
  for (const ItemListRecord& r : all) items_.Add(r);
  items_.StableSort(2, true);
  for (int k = 0; k < kKinds; ++k) {
    items_.Filter(k, true);
    kindHasItems_[k] = items_.Count() > 0;
  }
}

// An item id of 0 or less gives an empty list. Each holder's id goes in the record's fourth field,
// which FillItemRow and PickRow read.
void CVMenuSLG_detail::RebuildHolders(int32_t item) {
  ::CTenkaList_Busyo ids;
  if (item > 0) ListBusyoWithItem(static_cast<uint32_t>(item), ids, busyo_);
  holders_.Clear();
  // The record's last word names the holder.
  for (uint16_t g : ids) holders_.Add({item, 0, 0, g});
}

// The view returns to the top. The scroll maximum is the count minus kRows, floored at 0, so a
// list of kRows + 3 entries can scroll by 3.
void CVMenuSLG_detail::SelectKind(int32_t kind) {
  kind_ = kind;
  firstRow_ = 0;
  if (GetState() == 1) {
    // No usable kind shows no rows (see ShownList); the stock is not filtered by -1, which would
    // rebuild it unfiltered.
    if (kind >= 0 && kind < kKinds) RebuildItems(kind);
    for (int k = 0; k < kKinds; ++k)
      if (kindTab_[k]) kindTab_[k]->SetFlag(kWfRest4, k == kind);
  } else {
    RebuildHolders(interest_);
  }
  const slgui::CTenkaList_Item& list = ShownList();
  if (scroll_) {
    scroll_->SetMax(std::max(0, list.Count() - kRows));
    scroll_->SetValue(0);
  }
  FillRows(true);
}

// Rows are redrawn only when the scroll position moved, unless forced. Rows past the list's end
// are hidden, and the row of the general's own item is disabled.
void CVMenuSLG_detail::FillRows(bool force) {
  const int32_t first = scroll_ ? std::max(0, scroll_->value) : 0;
  if (first == firstRow_ && !force) return;
  firstRow_ = first;
  const slgui::CTenkaList_Item& list = ShownList();
  const int32_t own = FirstItem(busyo_);
  for (int i = 0; i < kRows; ++i) {
    const int32_t index = first + i;
    if (index >= list.Count()) {
      FillItemRow(rows_[i], nullptr, false);
      continue;
    }
    const ItemListRecord rec = list.At(index);
    FillItemRow(rows_[i], &rec, rec.item != own);
  }
}

// A missing record, an unknown item or an id below 1 hides the row. The description fills the row
// in both list states.
void CVMenuSLG_detail::FillItemRow(CVMenuBtn* row, const ItemListRecord* rec, bool enabled) {
  if (!row) return;
  const ItemRecord* item = rec ? GetItemRecord(static_cast<uint32_t>(rec->item)) : nullptr;
  if (!item || rec->item < 1) {
    Show(row, false);
    return;
  }
  Show(row, true);
  CVMenuBase* inner = Child(row, kWidgetSprite, 0);
  CVMenuBase* itemPanel = Child(inner, kWidgetWindow, 0);
  CVMenuBase* holderPanel = Child(inner, kWidgetWindow, 1);
  SetRowDescription(inner, FieldString(item->text, sizeof item->text));
  if (GetState() == 1) {
    Show(itemPanel, true);
    Show(holderPanel, false);
    SetText(inner, 0, FieldString(item->name, sizeof item->name).c_str());
    SetNum(itemPanel, 0, rec->stock);
    SetNum(itemPanel, 1, rec->equipped);
  } else {
    Show(itemPanel, false);
    const int32_t holder = rec->reserved;
    // An invalid holder id hides the face panel and blanks the name.
    Show(holderPanel, ValidBusyo(holder));
    if (ValidBusyo(holder)) {
      ShowFacePicture(Child(holderPanel, kWidgetSprite, 0), BusyoTable[holder].picture);
      SetText(inner, 0, GetBusyoName(static_cast<uint32_t>(holder)));
    } else {
      SetText(inner, 0, "");
    }
  }
  row->SetFlag(kWfEnabled, enabled);
}

// In state 2 (as read through RoundNudged) the holders are listed. Otherwise the stock is listed
// when kind_ is in range, and a static empty list when it is not.
const slgui::CTenkaList_Item& CVMenuSLG_detail::ShownList() const {
  static const slgui::CTenkaList_Item kEmpty;
  if (RoundNudged(state) == 2) return holders_;
  return kind_ >= 0 && kind_ < kKinds ? items_ : kEmpty;
}

// The stock is rebuilt first, so the equip button's check in UpdateButtons sees the new counts.
void CVMenuSLG_detail::AfterItemChange() {
  RebuildItems(-1);
  FillGeneral();
  UpdateButtons();
}

// A row is acted on only when its index lies in the list and the general is valid and editable. In
// state 1 an item in stock is equipped and the page returns to state 0; an item out of stock is
// kept in interest_ and state 2 lists its holders. In state 2 the general swaps items with the
// row's holder.
void CVMenuSLG_detail::PickRow(int32_t index) {
  const int32_t curState = GetState();
  const slgui::CTenkaList_Item& list = ShownList();
  if (index < 0 || index >= list.Count() || !ValidBusyo(busyo_) || !MayEdit()) return;
  const ItemListRecord rec = list.At(index);
  if (rec.item == FirstItem(busyo_)) return;  // his own item's row is disabled
  if (curState == 1) {
    if (rec.stock > 0) {
      EquipBusyoItem(static_cast<uint32_t>(busyo_), static_cast<uint32_t>(rec.item));
      AfterItemChange();
      SetState(0, 0);
    } else {
      interest_ = rec.item;
      SetState(2, 0);
    }
  } else if (ValidBusyo(rec.reserved)) {
    SwapBusyoItems(static_cast<uint32_t>(busyo_), static_cast<uint32_t>(rec.reserved));
    AfterItemChange();
    SetState(0, 0);
  }
}

// In the list states, back steps one state down (2 to 1, 1 to 0), and a row's number is offset by
// firstRow_ to index the list. Choosing the skill already on show does nothing.
void CVMenuSLG_detail::Update(int32_t x, int32_t y, uint32_t click) {
  const int32_t decided = decidedId;
  const int32_t curState = GetState();
  if (curState == 0) {
    if (decided == kEquip && MayEdit()) {
      SetState(1, 0);
    } else if (decided == kTakeOff && MayEdit()) {
      UnequipBusyoItem(static_cast<uint32_t>(busyo_));
      AfterItemChange();
    } else if (decided >= kSkill0 && decided < kSkill0 + kSkills && decided - kSkill0 != skill_) {
      skill_ = decided - kSkill0;
      ShowSkill(busyo_, skill_);
    }
  } else {
    if (decided == kBack) {
      SetState(curState - 1, 0);
    } else if (decided >= kKind0 && decided < kKind0 + kKinds && decided - kKind0 != kind_) {
      SelectKind(decided - kKind0);
    } else if (decided >= kRow0 && decided < kRow0 + kRows) {
      PickRow(firstRow_ + decided - kRow0);
    }
    // The scroll bar moves the rows.
    if (GetState() != 0) FillRows(false);
  }
  CVMenuSceneRoot::Update(x, y, click);
}

// ---- the scene ----

CVSceneInfoDetail::CVSceneInfoDetail(int32_t sceneId) : CVScene(-1, sceneId) {}

// The bound saved here is restored by OnStop. A list index waiting from before the start wins over
// a single waiting general.
bool CVSceneInfoDetail::OnStart() {
  // The command menus below keep their answer: the bound is saved here and given back on stop.
  CVMenuMgr& mgr = GetMenuMgr();
  savedDepthBound_ = mgr.GetDepthBound();
  mgr.SetDepthBound(0);
  detail_ = dynamic_cast<CVMenuSLG_detail*>(FindMenu(0));
  if (detail_) detail_->Open(0, 0, 0);
  // A page filled before the scene started shows now.
  if (index_ >= 0)
    ShowListIndex(index_);
  else if (shown_ != CVMenuSLG_detail::kNone)
    ShowBusyo(shown_);
  return false;
}

bool CVSceneInfoDetail::OnStop() {
  GetMenuMgr().SetDepthBound(savedDepthBound_);
  return true;
}

// A null list clears the stepping and leaves no index. Nothing is shown here: ShowListIndex or
// OnStart shows index_.
void CVSceneInfoDetail::SetBusyoList(const slgui::CTenkaList_Busyo* list) {
  list_.Clear();
  if (!list) {
    index_ = -1;
    return;
  }
  // Both arrays: a list the map had narrowed keeps its full list behind the shown one.
  list_.CopyFrom(*list);
  list_.SetListMark(PlayerDaimyoId);
  // Only the player's own generals are stepped through.
  list_.Filter(6, false);
  index_ = 0;
}

// The list is dropped and both stepping buttons are hidden, so this general is shown alone.
void CVSceneInfoDetail::ShowBusyo(int32_t busyo) {
  list_.Clear();
  index_ = -1;
  shown_ = busyo;
  if (!detail_) return;
  detail_->SetOptions(false, false);
  detail_->SetBusyo(busyo);
}

// An index out of range is ignored, so a step before the first or past the last entry changes
// nothing. Previous is enabled unless this is the first entry, and next unless it is the last.
void CVSceneInfoDetail::ShowListIndex(int32_t index) {
  if (index < 0 || index >= list_.Count()) return;
  index_ = index;
  shown_ = list_.At(index);
  if (!detail_) return;
  detail_->SetOptions(index != 0, index < list_.Count() - 1);
  detail_->SetBusyo(list_.At(index));
}

// When the index is past the list's end and no general is shown yet, the general is shown alone.
// Otherwise the index goes to ShowListIndex, which ignores one that is out of range.
void CVSceneInfoDetail::ShowBusyoInList(int32_t busyo) {
  const int32_t index = list_.IndexOf(busyo);
  if (index >= list_.Count() && shown_ == CVMenuSLG_detail::kNone)
    ShowBusyo(busyo);
  else
    ShowListIndex(index);
}

// ownClan_ is cleared, so MayEdit refuses and the page is read-only. Invalid ids are dropped, and
// shown_ is reset so a general missing from the list is still shown alone.
void CVSceneInfoDetail::ShowGeneralAmong(const std::vector<int32_t>& generals, int32_t busyo) {
  ownClan_ = false;
  list_.Clear();
  for (int32_t general : generals)
    if (general >= 0 && general < kBusyoCount) list_.Add(general);
  shown_ = CVMenuSLG_detail::kNone;
  index_ = list_.Count() > 0 ? 0 : -1;
  ShowBusyoInList(busyo);
}

bool CVSceneInfoDetail::IsOwnClanBusyo(int32_t busyo) const {
  return ownClan_ && busyo >= 0 && busyo < kBusyoCount &&
         GetBusyoDaimyo(static_cast<uint32_t>(busyo)) == PlayerDaimyoId;
}

// In state 0 the wheel replaces the hit: up gives 1000 (previous) and down gives 1001 (next). A
// hit of 1 asks for the scene change, and the changed hit is passed on to the base.
int32_t CVSceneInfoDetail::UpdateMainMenu(int32_t x, int32_t y, int32_t leftClick, int32_t lastHit) {
  int32_t hit = lastHit;
  if (detail_ && detail_->GetState() == 0) {
    const int32_t wheel = GetWidgetInput().GetWheelDelta();
    if (wheel > 0)
      hit = 1000;
    else if (wheel < 0)
      hit = 1001;
  }
  if (hit == 1)
    RequestSceneChange(-1, 0);
  else if (hit == 1000)
    ShowListIndex(index_ - 1);
  else if (hit == 1001)
    ShowListIndex(index_ + 1);
  return CVScene::UpdateMainMenu(x, y, leftClick, hit);
}

bool CVSceneInfoDetail::Draw() {
  // The page lies over the scene that pushed it (normally the map).
  DrawSceneBeneath();
  DrawMenus();
  return true;
}
