/*
 * Runs the event scene gallery. Event table records are sorted by their category word into lists
 * and shown a tab of items at a time; a seen or always-open scene is titled, previewed on hover
 * and replayed when chosen. Open finds the widgets, hides the preview, builds the lists, prepares
 * the replay script and selects category 0. That shows the tabs and selects tab 0, which fills the
 * items. Each Update then passes the decided id to Decide and the hovered id to Hover, while
 * category_, tab_ and hovered_ hold the current choice.
 */
#include "screens/extras/menu_omake_scene.h"

#include <cstring>

#include "core/app_state.h"
#include "platform/byte_order.h"
#include "save/omake_tables.h"
#include "save/system_files.h"
#include "screens/extras/omake_ports.h"
#include "screens/extras/omake_replay.h"
#include "screens/extras/omake_widgets.h"
#include "screens/extras/scene_omake.h"
#include "ui/widgets/menu_button.h"
#include "ui/widgets/menu_text.h"
#include "ui/widgets/menu_window.h"
#include "ui/widgets/menu_window_group.h"

namespace {

// A zero first label byte means no entry; the title at 34 is 32 bytes, word 66 is the category and
// word 68 the preview picture.
constexpr size_t kLabelOffset = 2, kTitleOffset = 34, kFieldBytes = 32;
constexpr size_t kCategoryOffset = 66, kPreviewOffset = 68, kHighlightOffset = 72;
// A nonzero word 74 hides the record unless all is unlocked; a nonzero word 76 opens it whether or
// not the scene was seen.
constexpr size_t kHiddenOffset = 74, kOpenOffset = 76;
// The replay highlight is word 72: word 70 places the record in the event gallery.
const Color kHighlightColour{255, 130, 150, 255};
const Color kTitleColour{190, 190, 190, 255};
constexpr int32_t kPreviewAnime = 1;
// The previews are pictures of their own (a scene's stage, not its gallery picture: the event
// gallery shows the gallery picture of the same number); a pattern the layout gives wins.
constexpr const char* kPreviewPattern = "Data\\Image\\omake\\ev%03d.png";

uint16_t U16(const uint8_t* r, size_t off) { return le::Get16(r + off); }

// A text field of the record, never read past its 32 bytes.
void Field(const uint8_t* r, size_t off, char (&out)[kFieldBytes + 1]) {
  // All 32 bytes are copied, and the added zero ends the text even when the field holds none.
  std::memcpy(out, r + off, kFieldBytes);
  out[kFieldBytes] = 0;
}

CVMenuText* TextOf(CVMenuBase* button) {
  return button ? dynamic_cast<CVMenuText*>(button->FindChild(kWidgetText, 0)) : nullptr;
}

CVMenuBase* FirstButtonOf(CVMenuBase* panel, int32_t window) { return FirstInWindow(panel, window, kWidgetBtn); }

}  // namespace

CVMenuBase* CVMenuOmake_Scene::Nth(CVMenuBase* first, int32_t k) { return NthSibling(first, k); }

void CVMenuOmake_Scene::FindWidgets() {
  panel_ = FindChild(kWidgetSprite, 0);
  counter_ = panel_ ? panel_->FindChild(kWidgetGroup, 0) : nullptr;
  preview_ = panel_ ? panel_->FindChild(kWidgetSprite, 5) : nullptr;
  items_ = FirstButtonOf(panel_, 0);
  tabs_ = FirstButtonOf(panel_, 1);
  categories_ = FirstButtonOf(panel_, 2);
}

void CVMenuOmake_Scene::Open(int32_t a, int32_t b, int32_t c) {
  FindWidgets();
  CVMenuSceneRoot::Open(a, b, c);
  if (preview_) {
    preview_->SetFlagAll(kWfShown, false);
    // The preview starts hidden with its animation flag on, and stays hidden until Hover reaches
    // an item with a picture.
    preview_->SetFlagAll(kWfAnimRunning, true);
  }
  // -1 means no item is hovered, so the first hover always draws a preview.
  hovered_ = -1;
  OmakePorts& ports = GetOmakePorts();
  auto* omake = dynamic_cast<CVSceneOmake*>(scene);
  BuildCategoryLists(omake ? omake->GetEventTable() : OmakeEventTable, ports.allUnlocked());
  ports.prepareReplayScript();
  SelectCategory(0);
  ShowCompletion();
}

// Records keep table order within their category. Any category word opens a list, though only
// 0..kMaxCategory can be selected.
void CVMenuOmake_Scene::BuildCategoryLists(const uint8_t* table, bool allUnlocked) {
  lists_.clear();
  allUnlocked_ = allUnlocked;
  if (!table) return;
  for (size_t i = 0; i < kOmakeEventRecords; ++i) {
    const uint8_t* r = table + i * kOmakeEventRecordBytes;
    if (r[kLabelOffset] == 0) continue;
    if (!allUnlocked && U16(r, kHiddenOffset) != 0) continue;
    lists_[U16(r, kCategoryOffset)].push_back(r);
  }
}

// Changing category redraws the tabs for the new list's size and returns to tab 0.
void CVMenuOmake_Scene::SelectCategory(int32_t n) {
  if (n < 0 || n > kMaxCategory) return;
  int32_t k = 0;
  for (CVMenuBase* w = categories_; w; w = w->NextSibling(), ++k) w->SetFlagAll(kWfRest4, k == n);
  category_ = n;
  ShowTabs();
  SelectTab(0);
}

void CVMenuOmake_Scene::SelectTab(int32_t n) {
  if (n < 0 || n > kMaxTab) return;
  int32_t k = 0;
  for (CVMenuBase* w = tabs_; w; w = w->NextSibling(), ++k) w->SetFlagAll(kWfRest4, k == n);
  tab_ = n;
  ShowItems();
}

// Turns tab and item into a position in the category list; either out of range gives -1, which
// GetEntryAt turns into null.
int32_t CVMenuOmake_Scene::EntryIndex(int32_t tab, int32_t item) {
  if (tab < 0 || tab > kMaxTab || item < 0 || item >= kItemsPerTab) return -1;
  return tab * kItemsPerTab + item;
}

int32_t CVMenuOmake_Scene::GetCategorySize(int32_t category) const {
  auto it = lists_.find(category);
  return it == lists_.end() ? 0 : static_cast<int32_t>(it->second.size());
}

const uint8_t* CVMenuOmake_Scene::GetEntry(int32_t category, int32_t tab, int32_t item) const {
  return GetEntryAt(category, EntryIndex(tab, item));
}

const uint8_t* CVMenuOmake_Scene::GetEntryAt(int32_t category, int32_t index) const {
  auto it = lists_.find(category);
  if (it == lists_.end() || index < 0 || static_cast<size_t>(index) >= it->second.size()) return nullptr;
  return it->second[static_cast<size_t>(index)];
}

bool CVMenuOmake_Scene::IsSceneSeen(int32_t n) const {
  return n >= 0 && n < kOmakeSceneCount && GetOmakePorts().sceneSeen(n);
}

// Gives the percentage, rounded down, of listed records whose scene is open or seen; word 0 of a
// record is its scene number. With 7 of 9 seen it shows 77, and an empty gallery shows 0.
int32_t CVMenuOmake_Scene::GetCompletion() const {
  int32_t listed = 0, seen = 0;
  for (const auto& [category, list] : lists_) {
    for (const uint8_t* r : list) {
      if (allUnlocked_ || U16(r, kHiddenOffset) == 0) ++listed;
      if (U16(r, kOpenOffset) != 0 || IsSceneSeen(U16(r, 0))) ++seen;
    }
  }
  return listed < 1 ? 0 : seen * 100 / listed;
}

void CVMenuOmake_Scene::ShowTabs() {
  // Counts the tabs needed to hold the category, rounded up. With a tab of 10 items, 25 records
  // need 3 tabs, and later tab buttons are hidden.
  const int32_t pages = (GetCategorySize(category_) + kItemsPerTab - 1) / kItemsPerTab;
  int32_t k = 0;
  for (CVMenuBase* w = tabs_; w; w = w->NextSibling(), ++k) w->SetFlagAll(kWfShown, k < pages);
}

void CVMenuOmake_Scene::ShowItems() {
  int32_t k = 0;
  for (CVMenuBase* w = items_; w; w = w->NextSibling(), ++k) ShowItem(w, GetEntry(category_, tab_, k));
}

// A button takes one of three looks. With no record it is hidden. A record neither open nor seen
// shows an empty button that takes no hits. Otherwise it shows the title, coloured by the
// highlight word.
void CVMenuOmake_Scene::ShowItem(CVMenuBase* button, const uint8_t* record) {
  if (!button) return;
  CVMenuText* text = TextOf(button);
  if (!record) {
    button->SetFlagAll(kWfShown, false);
    button->SetFlagAll(kWfNoHit, true);
    return;
  }
  if (U16(record, kOpenOffset) == 0 && !IsSceneSeen(U16(record, 0))) {
    if (text) text->SetText("", false);
    button->SetFlagAll(kWfShown, true);
    button->SetFlagAll(kWfNoHit, true);
    return;
  }
  char title[kFieldBytes + 1];
  Field(record, kTitleOffset, title);
  if (text) {
    text->SetColour(U16(record, kHighlightOffset) != 0 ? kHighlightColour : kTitleColour);
    text->SetText(title, false);
  }
  button->SetFlagAll(kWfShown, true);
  button->SetFlagAll(kWfNoHit, false);
}

void CVMenuOmake_Scene::ShowCompletion() {
  if (auto* g = dynamic_cast<CVMenuWindowGroup*>(counter_)) g->SetTarget(GetCompletion(), 1000.0f);
}

// A missing button or a record with picture number 0 hides the preview; Hover clears it this way.
void CVMenuOmake_Scene::ShowPreview(CVMenuBase* button, const uint8_t* record) {
  if (!preview_) return;
  const int32_t picture = record ? U16(record, kPreviewOffset) : 0;
  if (!button || picture == 0) {
    preview_->SetFlagAll(kWfShown, false);
    return;
  }
  auto* p = dynamic_cast<CVMenuWindow*>(preview_->FindChild(kWidgetSprite, 0));
  if (p && p->namePattern.Length() == 0) p->SetNamePattern(kPreviewPattern);
  if (p) p->SetTextureF(picture, false);
  // The button's place on the screen, in the frame's parent's space (the world-position query
  // counts a widget's own position twice).
  Vector3 parentAt, frameParentAt;
  button->GetParentWorldPos(parentAt);
  preview_->GetParentWorldPos(frameParentAt);
  // Example: with the button's parent at (100,50), the button at (20,30) and the frame's parent at
  // (0,0), the frame's reference lands at x 120 plus the button width and y 80, beside the
  // button's right edge.
  const float x = parentAt.x + button->position.x - frameParentAt.x;
  const float y = parentAt.y + button->position.y - frameParentAt.y;
  // Queued animations are dropped so that, on a fast move between items, only the newest one
  // plays.
  preview_->ClearAnimeQueue();
  preview_->SetRefParams(x + button->size.x, y, 0);
  preview_->PlayAnime(kPreviewAnime);
  preview_->SetFlagAll(kWfShown, true);
}

bool CVMenuOmake_Scene::StartReplay(const uint8_t* record) { return StartEventReplay(record); }

void CVMenuOmake_Scene::Decide(int32_t decideId) {
  if (decideId >= kCategoryFirst && decideId <= kCategoryLast) {
    SelectCategory(decideId - kCategoryFirst);
  } else if (decideId >= kTabFirst && decideId <= kTabLast) {
    SelectTab(decideId - kTabFirst);
  } else if (decideId >= kItemFirst && decideId <= kItemLast) {
    const uint8_t* r = GetEntry(category_, tab_, decideId - kItemFirst);
    // Rows of unseen scenes cannot be hit; the test here keeps a stray id from replaying one.
    if (r && (U16(r, kOpenOffset) != 0 || IsSceneSeen(U16(r, 0)))) StartReplay(r);
  }
}

// Only a change of hovered item redraws the preview, and leaving the items clears it once rather
// than every frame.
void CVMenuOmake_Scene::Hover(int32_t selected) {
  if (selected >= kItemFirst && selected <= kItemLast) {
    const int32_t i = selected - kItemFirst;
    if (i == hovered_) return;
    ShowPreview(FindButtonById(selected), GetEntry(category_, tab_, i));
    hovered_ = i;
  } else if (hovered_ != -1) {
    ShowPreview(nullptr, nullptr);
    hovered_ = -1;
  }
}

// Each frame handles the decided id first, then the hovered one.
void CVMenuOmake_Scene::Update(int32_t x, int32_t y, uint32_t click) {
  CVMenuSceneRoot::Update(x, y, click);
  if (!IsShown()) return;
  Decide(decidedId);
  Hover(selectedId);
}
