/*
 * Runs the generals' lines gallery. It has a paged grid of generals built from sf.bin records, and
 * a lines panel that lists one general's lines from sf.bin and sf_scr.dat; each line is shown and
 * playable once met. Open finds the widgets, takes the two tables, builds the per-page general
 * lists and enters the grid state. Update then hands the decided id to Decide, which drives
 * SelectPage and ShowGrid in the grid, and ShowGeneral, SelectLineCategory, ShowLines and PlayLine
 * in the panel. ShowGeneral stores the chosen general's LineIndex in shown_, which the row methods
 * read together with linesScroll_. Entering the panel raises the menu manager's depth bound;
 * leaving it, Close and the destructor each give the saved bound back.
 */
#include "screens/extras/menu_omake_ikki.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "platform/byte_order.h"
#include "platform/text/cp932.h"
#include "platform/text/log.h"
#include "save/omake_tables.h"
#include "save/system_files.h"
#include "screens/extras/omake_ports.h"
#include "screens/extras/omake_widgets.h"
#include "screens/extras/scene_omake.h"
#include "ui/menus/menu_mgr.h"
#include "ui/widgets/menu_list.h"
#include "ui/widgets/menu_text.h"
#include "ui/widgets/menu_window.h"
#include "ui/widgets/menu_window_group.h"
#include "world/world_tables.h"

namespace {

// sf.bin: general 0, line 2 (256 bytes), voice 258 (32), grid page 290, seen category 292,
// hidden 294. sf_scr.dat: general 0, line 2 (160 bytes), voice 162 (64), line category 228.
constexpr size_t kLineText = 2, kLineTextBytes = 256, kLineVoice = 258, kLineVoiceBytes = 32;
// Word 290 picks the grid page and word 292 the gallery's seen category. A nonzero word 294 keeps
// the record out of the grid unless everything is unlocked.
constexpr size_t kLinePage = 290, kLineSeen = 292, kLineHidden = 294;
// Word 228 picks the lines panel category; only 1..5 are taken, since 0 belongs to sf.bin.
constexpr size_t kScrText = 2, kScrTextBytes = 160, kScrVoice = 162, kScrVoiceBytes = 64, kScrCategory = 228;
// The sample faces are numbered f00..f15, as on the strategy map.
constexpr const char* kFacePattern = "Data\\Image\\face\\f%02d.png";
// Picture numbers wrap into these sixteen faces, so picture 21 shows f05.
constexpr int32_t kFaceCount = 16;

// Reads a little-endian 16-bit word at a byte offset of a record.
uint16_t U16(const uint8_t* r, size_t off) { return le::Get16(r + off); }

// Null widgets are ignored, so a layout missing a part leaves these calls doing nothing.
void Show(CVMenuBase* w, bool on) {
  if (w) w->SetFlagAll(kWfShown, on);
}
void Enable(CVMenuBase* w, bool on) {
  if (w) w->SetFlagAll(kWfEnabled, on);
}
CVMenuText* TextOf(CVMenuBase* w) { return w ? dynamic_cast<CVMenuText*>(w->FindChild(kWidgetText, 0)) : nullptr; }
bool ValidGeneral(int32_t g) { return g >= 0 && g < kBusyoCount; }

// strnlen bounds the copy to the name field, so a name that fills the field with no terminating
// zero is still cut at the field's end; an invalid general gives an empty name.
std::string GeneralName(int32_t g) {
  if (!ValidGeneral(g)) return {};
  const char* n = BusyoTable[g].name;
  return std::string(n, strnlen(n, sizeof BusyoTable[g].name));
}

// The face pattern is set only when the layout gave none, so a layout's pattern wins. A widget
// that is not a window, or an invalid general, leaves the widget untouched.
void ShowFace(CVMenuBase* w, int32_t general) {
  auto* win = dynamic_cast<CVMenuWindow*>(w);
  if (!win || !ValidGeneral(general)) return;
  if (win->namePattern.Length() == 0) win->SetNamePattern(kFacePattern);
  win->SetTextureF(BusyoTable[general].picture % kFaceCount, false);
}

}  // namespace

CVMenuBase* CVMenuOmake_Ikki::Nth(CVMenuBase* first, int32_t k) { return NthSibling(first, k); }

// Resolves the widget contract: sprite children 0 and 1 are the grid and lines panels, and the
// indexed windows inside them hold the button runs and scroll bars. Any part the layout lacks
// stays null.
void CVMenuOmake_Ikki::FindWidgets() {
  gridPanel_ = FindChild(kWidgetSprite, 0);
  linesPanel_ = FindChild(kWidgetSprite, 1);
  counter_ = gridPanel_ ? gridPanel_->FindChild(kWidgetGroup, 0) : nullptr;
  grid_ = FirstInWindow(gridPanel_, 0, kWidgetBtn);
  pages_ = FirstInWindow(gridPanel_, 1, kWidgetBtn);
  gridBar_ = dynamic_cast<CVMenuSBar*>(FirstInWindow(gridPanel_, 2, kWidgetSBar));
  header_ = linesPanel_ ? linesPanel_->FindChild(kWidgetWindow, 0) : nullptr;
  categoryButtons_ = FirstInWindow(linesPanel_, 1, kWidgetBtn);
  rows_ = FirstInWindow(linesPanel_, 2, kWidgetBtn);
  linesBar_ = dynamic_cast<CVMenuSBar*>(FirstInWindow(linesPanel_, 3, kWidgetSBar));
}

void CVMenuOmake_Ikki::TakeTables(const uint8_t* lines, const uint8_t* scriptLines) {
  table_ = lines;
  scriptTable_ = scriptLines;
}

// Walks sf.bin in order and keeps one entry per run of consecutive records of the same general, so
// records 5,5,7,7,5 give 5, 7, 5. Each run lands on the page of its first kept record, and general
// 0 marks an empty record. Hidden records are skipped before last is updated, so they do not split
// a run. A run whose page is past 6, or whose page already holds 60, is dropped whole.
void CVMenuOmake_Ikki::BuildPageLists(bool allUnlocked) {
  allUnlocked_ = allUnlocked;
  for (auto& list : pageLists_) list.clear();
  if (!table_) return;
  int32_t last = -1;
  bool logged = false;
  for (size_t i = 0; i < kOmakeSoundRecords; ++i) {
    const uint8_t* r = table_ + i * kOmakeSoundRecordBytes;
    const int32_t g = U16(r, 0);
    if ((!allUnlocked && U16(r, kLineHidden) != 0) || g == 0 || g == last) continue;
    last = g;
    const int32_t page = U16(r, kLinePage);
    // Data past the grid's seven pages of sixty is left out rather than written past them.
    if (page >= kPages || pageLists_[page].size() >= kPerPage) {
      // The flag limits the log to one message per build, however many records fall outside.
      if (!logged) plat::Log("omake", "sf.bin record %zu is outside the general grid", i);
      logged = true;
      continue;
    }
    pageLists_[page].push_back(g);
  }
}

int32_t CVMenuOmake_Ikki::PageCount(int32_t page) const {
  return page < 0 || page >= kPages ? 0 : static_cast<int32_t>(pageLists_[page].size());
}

// Gives -1 for a page or slot out of range; ShowGrid and Decide treat that as an empty grid
// button.
int32_t CVMenuOmake_Ikki::GetPageGeneral(int32_t page, int32_t i) const {
  if (i < 0 || i >= PageCount(page)) return -1;
  return pageLists_[page][static_cast<size_t>(i)];
}

// Counts the scroll rows past the first three rows of five. For example, 16 generals give (1+4)/5
// = 1 and 60 give (45+4)/5 = 9, so the last partial row is still reachable.
int32_t CVMenuOmake_Ikki::GridMaximum(int32_t count) {
  return count <= kGridButtons ? 0 : (count - kGridButtons + kGridColumns - 1) / kGridColumns;
}

// Collects the general's lines per panel category: sf.bin records go into category 0 and
// sf_scr.dat records into their category word. Records whose text starts with a zero byte are
// skipped, and a negative general gives an empty index.
CVMenuOmake_Ikki::LineIndex CVMenuOmake_Ikki::BuildLineIndex(int32_t general) const {
  LineIndex index;
  if (general < 0) return index;
  // Items count each seen category's lines of the general from 0.
  int32_t nextItem[kGalleryCategories] = {};
  // Each accepted line takes the next ordinal of its seen category. The counter is shared by both
  // tables, so sf_scr.dat lines of category 3 continue after the sf.bin lines whose seen word is
  // 3. A category past 200 lines drops the rest without advancing the counter.
  auto add = [&](int32_t category, int32_t record, int32_t seen) {
    if (category < 0 || category >= kCategories || seen < 0 || seen >= kGalleryCategories) return;
    if (index.lines[category].size() >= kMaxLines) return;
    index.lines[category].push_back(Line{record, seen, nextItem[seen]++});
  };
  if (table_) {
    for (size_t i = 0; i < kOmakeSoundRecords; ++i) {
      const uint8_t* r = table_ + i * kOmakeSoundRecordBytes;
      // Word 292 gives the seen category; a value out of range makes add drop the line.
      if (U16(r, 0) == general && r[kLineText] != 0) add(0, static_cast<int32_t>(i), U16(r, kLineSeen));
    }
  }
  if (scriptTable_) {
    for (size_t i = 0; i < kOmakeSoundScriptRecords; ++i) {
      const uint8_t* r = scriptTable_ + i * kOmakeSoundScriptRecordBytes;
      if (U16(r, 0) != general || r[kScrText] == 0) continue;
      // Line categories are 1..5: category 0 holds sf.bin record numbers.
      const int32_t c = U16(r, kScrCategory);
      if (c >= 1 && c < kCategories) add(c, static_cast<int32_t>(i), c);
    }
  }
  return index;
}

// Advances one byte per single-byte character and two per Shift-JIS lead byte, stopping at a zero,
// at field or at limit. A double-byte character that would cross limit or the field, or whose
// second byte is zero, is left out whole. For example, with limit 5, text "AB" followed by two
// double-byte characters yields 4 bytes.
std::string CVMenuOmake_Ikki::CutLine(const uint8_t* text, size_t field, size_t limit) {
  size_t n = 0;
  while (n < field && n < limit && text[n] != 0) {
    if (plat::IsSjisLead(text[n])) {
      if (n + 2 > limit || n + 1 >= field || text[n + 1] == 0) break;
      n += 2;
    } else {
      n += 1;
    }
  }
  return std::string(reinterpret_cast<const char*>(text), n);
}

// Cuts the field once to its whole text, then consumes it line by line. Each line takes at most
// lineBytes, raised to 2 so one double-byte character always fits and the loop keeps moving; lines
// are joined with newlines. Example: 25 single-byte characters with lineBytes 10 and 2 lines. The
// first line takes 10 bytes; the second would take 10 of the remaining 15, so it keeps 8 and adds
// the mark.
std::string CVMenuOmake_Ikki::FitLine(const uint8_t* text, size_t field, size_t lineBytes, size_t lines) {
  const std::string whole = CutLine(text, field, field);
  const std::string_view all(whole);
  std::string out;
  size_t from = 0;
  for (size_t l = 0; l < lines && from < all.size(); ++l) {
    const std::string piece = CutLine(reinterpret_cast<const uint8_t*>(whole.data() + from), all.size() - from,
                                      std::max<size_t>(lineBytes, 2));
    if (l > 0) out += '\n';
    const bool last = l + 1 == lines;
    if (last && from + piece.size() < all.size()) {
      // More than the row holds: the last line gives its end to the mark.
      const size_t keep = lineBytes >= 2 ? lineBytes - 2 : 0;
      out += CutLine(reinterpret_cast<const uint8_t*>(piece.data()), piece.size(), keep);
      out += "…";
      return out;
    }
    out += piece;
    from += piece.size();
  }
  return out;
}

bool CVMenuOmake_Ikki::IsSeen(int32_t general, const Line& line) const {
  return GetOmakePorts().galleryItemSeen(general, line.seenCategory, line.item);
}

// Returns true as soon as any line of the general, in any category, is met. Each call rebuilds the
// index and so rescans both tables.
bool CVMenuOmake_Ikki::HasLineSeen(int32_t general) const {
  if (general < 0) return false;
  const LineIndex index = BuildLineIndex(general);
  for (const auto& lines : index.lines)
    for (const Line& l : lines)
      if (IsSeen(general, l)) return true;
  return false;
}

// Rows count from the top of the visible rows, so the index into shown_ (filled by ShowGeneral) is
// linesScroll_ + row. A row past the list reads as unseen.
bool CVMenuOmake_Ikki::IsLineSeen(int32_t category, int32_t row) const {
  if (category < 0 || category >= kCategories || row < 0) return false;
  const size_t i = static_cast<size_t>(linesScroll_ + row);
  if (linesScroll_ < 0 || i >= shown_.lines[category].size()) return false;
  return IsSeen(general_, shown_.lines[category][i]);
}

// Gives the percentage of met lines over every line of every general in the grid lists, rounded
// down: 3 met of 8 gives 37, and no lines at all give 0. Each general's index is rebuilt, so the
// cost grows with the number of generals times the table sizes.
int32_t CVMenuOmake_Ikki::GetCompletion() const {
  int32_t total = 0, met = 0;
  for (const auto& list : pageLists_) {
    for (int32_t g : list) {
      const LineIndex index = BuildLineIndex(g);
      for (const auto& lines : index.lines) {
        for (const Line& l : lines) {
          ++total;
          if (IsSeen(g, l)) ++met;
        }
      }
    }
  }
  return total == 0 ? 0 : met * 100 / total;
}

void CVMenuOmake_Ikki::ShowCompletion() {
  // A counter that is not a window group shows nothing.
  if (auto* g = dynamic_cast<CVMenuWindowGroup*>(counter_)) g->SetTarget(GetCompletion(), 1000.0f);
}

// Highlights the chosen page button through kWfRest4 and clears the others. It then returns the
// scroll to the top before redrawing, so the new page starts at its first row.
void CVMenuOmake_Ikki::SelectPage(int32_t n) {
  if (n < 0 || n >= kPages) return;
  int32_t k = 0;
  for (CVMenuBase* w = pages_; w; w = w->NextSibling(), ++k) w->SetFlag(kWfRest4, k == n);
  page_ = n;
  gridScroll_ = 0;
  if (gridBar_) gridBar_->SetValue(0);
  ShowGrid();
}

// Reads the scroll from the bar itself rather than gridScroll_, because Decide redraws before
// copying the bar's value. Button k shows entry scroll*5+k of the page; with scroll 2, button 0
// shows entry 10.
void CVMenuOmake_Ikki::ShowGrid() {
  const int32_t scroll = gridBar_ ? gridBar_->value : 0;
  int32_t k = 0;
  for (CVMenuBase* b = grid_; b; b = b->NextSibling(), ++k) {
    CVMenuBase* face = b->FindChild(kWidgetSprite, 0);
    // The face is hidden first and shown again only for a general with a met line, so no face
    // lingers from the previous page.
    Show(face, false);
    const int32_t g = GetPageGeneral(page_, scroll * kGridColumns + k);
    if (ValidGeneral(g)) {
      Show(b, true);
      const bool seen = ShowGridButton(b, g);
      Enable(face, seen);
      Show(face, seen);
    } else {
      Show(b, false);
      Enable(b, false);
    }
  }
  // The maximum follows the current page's size, so a shorter page cannot scroll past its end.
  if (gridBar_) gridBar_->SetMax(GridMaximum(PageCount(page_)));
}

// When the general has a met line, fills the button with name and face and returns true. Otherwise
// it blanks the text, hides the face and disables the button, so unmet generals appear as empty,
// disabled slots.
bool CVMenuOmake_Ikki::ShowGridButton(CVMenuBase* button, int32_t general) {
  CVMenuText* text = TextOf(button);
  CVMenuBase* face = button ? button->FindChild(kWidgetSprite, 0) : nullptr;
  if (general >= 0 && HasLineSeen(general)) {
    if (text) text->SetText(GeneralName(general).c_str(), false);
    ShowFace(face, general);
    button->SetFlag(kWfEnabled, true);
    return true;
  }
  if (text) text->SetText("", false);
  Enable(face, false);
  Show(face, false);
  if (button) button->SetFlag(kWfEnabled, false);
  return false;
}

// Fills the panel for a general: the large face, the header's small face and name, and shown_,
// which every row method reads afterwards.
void CVMenuOmake_Ikki::ShowGeneral(int32_t general) {
  general_ = general;
  ShowFace(linesPanel_ ? linesPanel_->FindChild(kWidgetSprite, 1) : nullptr, general);
  ShowFace(header_ ? header_->FindChild(kWidgetSprite, 1) : nullptr, general);
  if (CVMenuText* name = header_ ? dynamic_cast<CVMenuText*>(header_->FindChild(kWidgetText, 0)) : nullptr)
    name->SetText(GeneralName(general).c_str(), false);
  shown_ = BuildLineIndex(general);
  // A category with lines can be chosen; one without cannot.
  int32_t c = 0;
  // Only the first six buttons are visited; any further buttons in the layout keep their state.
  for (CVMenuBase* b = categoryButtons_; b && c < kCategories; b = b->NextSibling(), ++c) {
    const bool has = !shown_.lines[c].empty();
    b->SetFlag(kWfNoHit, !has);
    b->SetFlag(kWfEnabled, has);
  }
  // Category 0 is selected even when it has no lines, in which case its rows stay empty.
  SelectLineCategory(0);
}

// Sets the maximum after ShowLines from the category's size; for example, 14 lines with ten rows
// give 4.
void CVMenuOmake_Ikki::SelectLineCategory(int32_t category) {
  if (category < 0 || category >= kCategories) return;
  category_ = category;
  int32_t c = 0;
  for (CVMenuBase* b = categoryButtons_; b; b = b->NextSibling(), ++c) b->SetFlag(kWfRest4, c == category);
  linesScroll_ = 0;
  if (linesBar_) linesBar_->SetValue(0);
  ShowLines();
  if (linesBar_) linesBar_->SetMax(LineMaximum(static_cast<int32_t>(shown_.lines[category].size())));
}

// Maps a line's record number to its bytes in the table for its category. It gives null when that
// table is missing or the number is out of range.
const uint8_t* CVMenuOmake_Ikki::LineRecord(int32_t category, int32_t record) const {
  if (category == 0)
    return table_ && record >= 0 && record < static_cast<int32_t>(kOmakeSoundRecords)
               ? table_ + record * kOmakeSoundRecordBytes
               : nullptr;
  return scriptTable_ && record >= 0 && record < static_cast<int32_t>(kOmakeSoundScriptRecords)
             ? scriptTable_ + record * kOmakeSoundScriptRecordBytes
             : nullptr;
}

// Every row is cleared and shown, but enabled only when it holds a met line, so unmet and empty
// rows stay visible but disabled.
void CVMenuOmake_Ikki::ShowLines() {
  const std::vector<Line>& lines = shown_.lines[category_];
  int32_t k = 0;
  for (CVMenuBase* b = rows_; b; b = b->NextSibling(), ++k) {
    CVMenuText* text = TextOf(b);
    if (text) text->SetText("", false);
    const size_t i = static_cast<size_t>(linesScroll_ + k);
    const uint8_t* r = i < lines.size() && IsLineSeen(category_, k) ? LineRecord(category_, lines[i].record) : nullptr;
    Show(b, true);
    b->SetFlag(kWfEnabled, r != nullptr);
    if (r && text) {
      // The line whole when the row holds it, else wrapped over the row's lines and marked where
      // it is cut. Half-width characters take half a cell.
      const float cell = static_cast<float>(std::max(text->fontSize, 1) + 1);
      const size_t lineBytes = static_cast<size_t>(std::max(text->size.x / cell, 1.0f)) * 2;
      const size_t rowLines = static_cast<size_t>(std::max(text->size.y / cell, 1.0f));
      const std::string shownText = category_ == 0 ? FitLine(r + kLineText, kLineTextBytes, lineBytes, rowLines)
                                                   : FitLine(r + kScrText, kScrTextBytes, lineBytes, rowLines);
      text->SetText(shownText.c_str(), false);
    }
  }
}

// Uses the same row-to-line mapping as IsLineSeen and plays only met lines. The voice name is read
// only up to the field's size, so an unterminated field stays within it, and an empty name plays
// nothing.
void CVMenuOmake_Ikki::PlayLine(int32_t category, int32_t row) {
  if (category < 0 || category >= kCategories || row < 0) return;
  const size_t i = static_cast<size_t>(linesScroll_ + row);
  if (i >= shown_.lines[category].size() || !IsLineSeen(category, row)) return;
  const uint8_t* r = LineRecord(category, shown_.lines[category][i].record);
  if (!r) return;
  const size_t at = category == 0 ? kLineVoice : kScrVoice;
  const size_t bytes = category == 0 ? kLineVoiceBytes : kScrVoiceBytes;
  const std::string file(reinterpret_cast<const char*>(r + at), strnlen(reinterpret_cast<const char*>(r + at), bytes));
  if (!file.empty()) GetOmakePorts().playVoice(file.c_str());
}

// Does nothing unless SetState raised the bound, so calls from Close, the destructor and the grid
// state may repeat and come in any order.
void CVMenuOmake_Ikki::RestoreDepthBound() {
  if (!raised_) return;
  GetMenuMgr().SetDepthBound(savedDepth_);
  raised_ = false;
}

// Returns 0 without touching the panels when the base refuses the state.
int32_t CVMenuOmake_Ikki::SetState(int32_t s, int32_t force) {
  if (!CVMenuSceneRoot::SetState(s, force)) return 0;
  if (s == kLines) {
    // The bound is saved only on the first raise, so entering the lines state twice does not
    // overwrite the real bound with the raised one.
    if (!raised_) savedDepth_ = GetMenuMgr().GetDepthBound();
    raised_ = true;
    GetMenuMgr().SetDepthBound(kLinesDepth);
    // The grid and all its children stop taking hits, while only the panel's own flag is made
    // hittable.
    if (gridPanel_) gridPanel_->SetFlagAll(kWfNoHit, true);
    if (linesPanel_) linesPanel_->SetFlag(kWfNoHit, false);
    Show(linesPanel_, true);
  } else if (s == kGrid) {
    RestoreDepthBound();
    Show(gridPanel_, true);
    if (gridPanel_) gridPanel_->SetFlagAll(kWfNoHit, false);
    Show(linesPanel_, false);
    ShowGrid();
  }
  return 1;
}

// Resets scroll, page, general and category, and saves the current depth bound as the one to
// restore.
void CVMenuOmake_Ikki::Open(int32_t a, int32_t b, int32_t c) {
  CVMenuSceneRoot::Open(a, b, c);
  FindWidgets();
  if (gridBar_) {
    gridBar_->SetMax(0);
    gridBar_->SetValue(0);
  }
  gridScroll_ = linesScroll_ = page_ = 0;
  general_ = -1;
  category_ = 0;
  shown_ = LineIndex{};
  savedDepth_ = GetMenuMgr().GetDepthBound();
  raised_ = false;
  Show(linesPanel_, true);
  // Falls back to the global tables when the owning scene is not the extras scene.
  auto* omake = dynamic_cast<CVSceneOmake*>(scene);
  TakeTables(omake ? omake->GetBattleTable() : OmakeSoundTable,
             omake ? omake->GetBattleScriptTable() : OmakeSoundScriptTable);
  BuildPageLists(GetOmakePorts().allUnlocked());
  SelectPage(0);
  // Forcing the grid state hides the lines panel shown just above and lets the grid take hits
  // again.
  SetState(kGrid, 1);
  ShowCompletion();
}

void CVMenuOmake_Ikki::Close() {
  // Leaving with the lines panel up must not leave every other screen deaf.
  RestoreDepthBound();
  CVMenuSceneRoot::Close();
}

// In the grid, a grid id maps to a page entry through gridScroll_, the scroll as of the last
// decide. In the panel, a click value of 2 closes it before any id is handled.
void CVMenuOmake_Ikki::Decide(int32_t d, uint32_t click) {
  if (GetState() == kGrid) {
    if (d >= kPageFirst && d < kPageFirst + kPages) {
      SelectPage(d - kPageFirst);
    } else if (d >= kGridFirst && d < kGridFirst + kGridButtons) {
      const int32_t g = GetPageGeneral(page_, d - kGridFirst + kGridColumns * gridScroll_);
      if (g >= 0) {
        ShowGeneral(g);
        SetState(kLines, 0);
      }
    }
    // A bar moved by the user redraws the grid first, then gridScroll_ catches up.
    if (gridBar_ && gridBar_->value != gridScroll_) {
      ShowGrid();
      gridScroll_ = gridBar_->value;
    }
  } else {
    if (click == 2) {
      SetState(kGrid, 0);
      return;
    }
    if (d >= kCategoryFirst && d < kCategoryFirst + kCategories) {
      SelectLineCategory(d - kCategoryFirst);
    } else if (d >= kRowFirst && d < kRowFirst + kRows) {
      PlayLine(category_, d - kRowFirst);
    } else if (d == kCloseLines) {
      SetState(kGrid, 0);
      return;
    }
    // The lines scroll is copied before redrawing because ShowLines reads linesScroll_, unlike
    // ShowGrid, which reads the bar.
    if (linesBar_ && linesBar_->value != linesScroll_) {
      linesScroll_ = linesBar_->value;
      ShowLines();
    }
  }
}

void CVMenuOmake_Ikki::Update(int32_t x, int32_t y, uint32_t click) {
  // In the lines panel a right click only closes the panel, not the extras.
  const int32_t savedCancel = cancelId;
  // With cancelId at -1 the base has no cancel id to act on while the panel is up; the saved value
  // goes back right after, so the grid state keeps its cancel.
  if (GetState() == kLines) cancelId = -1;
  CVMenuSceneRoot::Update(x, y, click);
  cancelId = savedCancel;
  // A menu that is no longer shown after the base update decides nothing.
  if (!IsShown()) return;
  Decide(decidedId, clickState);
}
