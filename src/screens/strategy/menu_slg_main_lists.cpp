// The strategy map: the list of generals and the message line.
#include "screens/strategy/menu_slg_main.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "core/frame_wait.h"
#include "screens/strategy/menu_slg_main_internal.h"
#include "ui/widgets/menu_button.h"
#include "ui/widgets/menu_list.h"
#include "ui/widgets/menu_text.h"
#include "world/record_lists.h"
#include "world/slg_util.h"
#include "world/world_queries.h"
#include "world/world_tables.h"

using slgmain::Child;
using slgmain::Num;
using slgmain::Show;

namespace {

constexpr float kCharMs = 10.0f;
// How long a help text stays before the message it covered comes back.
constexpr float kHelpMs = 2000.0f;
// The timer's tick at the default pace: the waits for reading count it.
constexpr float kTickMs = 18.0f;

// The wait for reading a message (the turn's message time, counted as the frame waits count it).
float ReadingMs() { return static_cast<float>(GameSpeedParams[4] * 3 / 2) * kTickMs; }

bool IsLeadByte(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }

}  // namespace

// ---- general list ----

// The winners move in only with the results; until then the list names them with the castle's
// holders, as its icon counts them. Outside a battle the second list is empty.
void slgmain::AppendTakenCastleWinners(uint32_t siro, uint8_t force, ::CTenkaList_Busyo& ids) {
  if (siro >= kSiroSlots) return;
  const SiroRecord& s = SiroTable[siro];
  if (!s.name[0] || s.kuni == kNoKuni || (force != kNoDaimyo && s.owner != force)) return;
  for (const SiroBusyoRef& r : s.list2) {
    if (r.slot == kNoSlot || r.force != s.owner) continue;
    const uint16_t g = GetForceSlotBusyo(r.force, r.slot);
    if (g < kBusyoCount && std::find(ids.begin(), ids.end(), g) == ids.end()) ids.push_back(g);
  }
}

void slgmain::AppendKuniTakenCastleWinners(int32_t kuni, uint8_t force, ::CTenkaList_Busyo& ids) {
  for (uint32_t s = 0; s < kSiroSlots; ++s)
    if (IsSiroInUse(s) && SiroTable[s].kuni == kuni) AppendTakenCastleWinners(s, force, ids);
}

void CVMenuSLGMain::FillBusyoList(int32_t kuni, int32_t siro, int32_t clan) {
  ::CTenkaList_Busyo ids;
  listQuery_ = {siro >= 0 || marked_.empty(), kuni, siro, clan,
                siro < 0 && !marked_.empty() && kuni >= 0 && kuni < kKuni};
  if (siro < 0) {
    if (!marked_.empty()) {
      ids.assign(marked_.begin(), marked_.end());
    } else if (kuni >= 0 && kuni < kKuni) {
      // A country whose information the player may view this turn (bought, or one where he holds a
      // castle) lists every clan's generals; elsewhere only the shown clan's.
      const bool viewed = (KuniTable[kuni].doneFlags & 8) != 0;
      const uint8_t force =
          clan >= 0 ? static_cast<uint8_t>(clan) : (viewed ? kNoDaimyo : static_cast<uint8_t>(CurrentDaimyo()));
      ListKuniBusyo(static_cast<uint32_t>(kuni), force, ids);
      slgmain::AppendKuniTakenCastleWinners(kuni, force, ids);
    }
  } else if (clan < 0) {
    ListSiroBusyoAll(static_cast<uint32_t>(siro), ids);
    slgmain::AppendTakenCastleWinners(static_cast<uint32_t>(siro), kNoDaimyo, ids);
  } else {
    ListSiroBusyo(static_cast<uint32_t>(siro), static_cast<uint8_t>(clan), ids);
    slgmain::AppendTakenCastleWinners(static_cast<uint32_t>(siro), static_cast<uint8_t>(clan), ids);
  }
  list_.Assign(ids);
  if (sortButton_ >= 0)
    list_.StableSort(GetSortColumn(sortButton_), sortDescending_);
  else
    list_.StableSort(3, false);
  if (scroll_) {
    scroll_->SetMax(std::max(0, list_.Count() - kRows));
    scroll_->SetValue(0);
    Show(scroll_, list_.Count() > kRows);
  }
  lastScroll_ = -1;
  FillRows();
}

void CVMenuSLGMain::RefillBusyoList() {
  if (!listQuery_.live) return;
  const int32_t at = scroll_ ? scroll_->value : 0;
  FillBusyoList(listQuery_.kuni, listQuery_.siro, listQuery_.clan);
  if (scroll_ && at > 0) {
    scroll_->SetValue(std::min(at, std::max(0, list_.Count() - kRows)));
    FillRows();
  }
}

void CVMenuSLGMain::ClearBusyoList() {
  listQuery_ = {};
  list_.Clear();
  if (scroll_) {
    scroll_->SetMax(0);
    scroll_->SetValue(0);
    Show(scroll_, false);
  }
  FillRows();
}

void CVMenuSLGMain::AddBusyoToList(int32_t busyo) {
  if (busyo < 0 || busyo >= kBusyoCount) return;
  listQuery_ = {};
  list_.Add(busyo);
  if (scroll_) {
    scroll_->SetMax(std::max(0, list_.Count() - kRows));
    Show(scroll_, list_.Count() > kRows);
  }
  FillRows();
}

void CVMenuSLGMain::MarkBusyo(int32_t busyo) {
  if (busyo < 0 || busyo >= kBusyoCount) return;
  marked_.insert(busyo);
  FillRows();
}

void CVMenuSLGMain::UnmarkBusyo(int32_t busyo) {
  marked_.erase(busyo);
  FillRows();
}

void CVMenuSLGMain::ClearMarkedBusyo() {
  marked_.clear();
  // A list that showed the marked generals alone (a castle pick after a general's) lists the
  // province again: a pick taken back left only the general given up to choose from.
  if (listQuery_.marksAlone) {
    FillBusyoList(listQuery_.kuni, -1, listQuery_.clan);
    return;
  }
  FillRows();
}

bool CVMenuSLGMain::IsBusyoSelectable(int32_t g) const {
  if (!(selMask_ & kSelOneGeneral) && !(selMask_ & kSelAnyGenerals)) return false;
  if (selMask_ & kSelOneCastlesGenerals) {
    if (marked_.empty()) return true;
    return GetBusyoSiro(static_cast<uint32_t>(g)) == GetBusyoSiro(static_cast<uint32_t>(*marked_.begin()));
  }
  if (selMask_ & kSelAnyGenerals) return marked_.count(g) == 0;
  return marked_.empty();
}

CVMenuSLGMain::RowFigures CVMenuSLGMain::FiguresOf(int32_t g) const {
  if (g < 0 || g >= kBusyoCount) return {};
  const BusyoRecord& b = BusyoTable[g];
  const uint8_t clan = GetBusyoDaimyo(static_cast<uint32_t>(g));
  const int32_t relation = clan == CurrentDaimyo()                                        ? 0
                           : IsDaimyoAllied(static_cast<uint32_t>(CurrentDaimyo()), clan) ? 2
                                                                                          : 1;
  return {g, relation, b.stage, GetBusyoSoldiers(g), GetBusyoGuns(g), IsBusyoLoyaltyFixed(g) ? -1 : GetBusyoLoyalty(g),
          GetBusyoStat1(g), GetBusyoStat3(g), GetBusyoStat2(g), b.cmdFlags,
          // The row's availability also follows what the clan can still pay.
          CurrentDaimyo() >= 0 && CurrentDaimyo() < kDaimyoSlots ? DaimyoTable[CurrentDaimyo()].cp : 0,
          CurrentDaimyo() >= 0 && CurrentDaimyo() < kDaimyoSlots ? DaimyoTable[CurrentDaimyo()].money : 0};
}

bool CVMenuSLGMain::RowsFollowWorld() const {
  const int32_t first = scroll_ ? std::max(0, scroll_->value) : 0;
  for (int i = 0; i < kRows; ++i) {
    const int32_t index = first + i;
    const int32_t g = index < list_.Count() ? list_.At(index) : -1;
    if (FiguresOf(g) != rowFigures_[i]) return false;
  }
  return true;
}

void CVMenuSLGMain::FillRows() {
  const int32_t first = scroll_ ? std::max(0, scroll_->value) : 0;
  for (int i = 0; i < kRows; ++i) {
    const int32_t index = first + i;
    rowFigures_[i] = FiguresOf(index < list_.Count() ? list_.At(index) : -1);
  }
  SlgCommandRules& rules = GetSlgCommandRules();
  for (int i = 0; i < kRows; ++i) {
    CVMenuBtn* row = rows_[i];
    const int32_t index = first + i;
    if (index >= list_.Count()) {
      rowValue_[i] = 0xFFFF;
      Show(row, false);
      Show(details_[i], false);
      continue;
    }
    const int32_t g = list_.At(index);
    rowValue_[i] = g;
    if (!row) continue;
    Show(row, true);
    Show(details_[i], true);
    const BusyoRecord& b = BusyoTable[g];
    const uint8_t clan = GetBusyoDaimyo(static_cast<uint32_t>(g));
    const int relation = clan == CurrentDaimyo()                                        ? 0
                         : IsDaimyoAllied(static_cast<uint32_t>(CurrentDaimyo()), clan) ? 2
                                                                                        : 1;
    row->SetRefParam(0, static_cast<float>(relation * 2));
    ShowFacePicture(Child(row, kWidgetSprite, 0), b.picture);
    // The kind badge as the detail page and the general table show it.
    if (CVMenuBase* kind = Child(row, kWidgetSprite, 1)) kind->SetState(KindPictureIndex(b.kind), 0);
    SetText(row, 0, GetBusyoName(static_cast<uint32_t>(g)));
    SetText(row, 1, Num("%d", b.stage + 1));
    SetText(row, 2, Num("%d", GetBusyoSoldiers(g) * 100));
    SetText(row, 3, Num("%d", GetBusyoGuns(g) * 100));
    SetText(row, 4,
            IsBusyoLoyaltyFixed(g) ? std::string(clan == CurrentDaimyo() ? "絆" : "―") : Num("%d", GetBusyoLoyalty(g)));
    SetText(row, 5, Num("%d", GetBusyoStat1(g)));
    SetText(row, 6, Num("%d", GetBusyoStat3(g)));
    SetText(row, 7, Num("%d", GetBusyoStat2(g)));
    row->SetFlag(kWfRest4, marked_.count(g) != 0);
    bool enabled;
    if (commandInProgress_ == -1) {
      const bool single = (selMask_ & kSelOneGeneral) && !(selMask_ & kSelMarking);
      enabled = IsBusyoSelectable(g) || single || (selMask_ & kSelGenerals) == 0;
    } else {
      enabled = rules.checkAvailable(commandInProgress_, g, 0xFFFF, 255, GetMarkedBusyo());
    }
    // A group goes from one castle: once its first general is marked, a general of another castle
    // is refused (the click took nobody, in silence, on a row drawn available).
    const bool otherCastle = enabled && !marked_.count(g) && !IsBusyoSelectable(g) &&
                             (selMask_ & kSelOneCastlesGenerals) && (selMask_ & kSelGenerals) && !marked_.empty();
    CheckButton(row, 500 + i, (enabled && !otherCastle) || marked_.count(g) != 0, commandInProgress_ != -1);
    if (otherCastle) refusals_[500 + i] = kOtherCastleGeneral;
  }
}

// ---- messages ----

namespace {

// Marks that never start a line: they take the character before them down with them.
bool IsClosingMark(std::string_view c) {
  static constexpr std::string_view kMarks[] = {"。", "、", "」", "）", "』", "！", "？", "!", "?", ")"};
  for (std::string_view m : kMarks)
    if (c == m) return true;
  return false;
}

// The fixed-width padding the line's formats give names ("%8s軍", "%6s城に") reads as holes in the
// message line: a run of spaces shows as one, and none starts or ends a line.
std::string CollapsePadding(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == ' ' && (out.empty() || out.back() == ' ' || out.back() == '\n')) continue;
    if (c == '\n' && !out.empty() && out.back() == ' ') out.pop_back();
    out += c;
    if (IsLeadByte(static_cast<unsigned char>(c)) && i + 1 < text.size()) out += text[++i];
  }
  if (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

bool IsSpace(std::string_view c) { return c == " " || c == "　"; }

// The text broken into lines no wider than the text widget's area, measured with the widget's own
// renderer: a long battle or event message ("…に攻め込みました！") otherwise ran into the frame.
// A line breaks at its last space (the text's own word gaps), else before the character that would
// cross the area.
std::string BreakToArea(CVMenuText* w, const std::string& raw) {
  const std::string text = CollapsePadding(raw);
  const float limit = w ? w->size.x : 0.0f;
  if (limit <= 0.0f) return text;
  auto width = [&](const std::string& s) {
    w->SetText(s.c_str(), true);
    Vector3 size;
    w->GetTextSize(size);
    return size.x;
  };
  if (width(text) <= limit) return text;
  std::string out;
  std::vector<std::string> line;  // the characters of the line being filled
  auto joined = [&](size_t from, size_t to) {
    std::string s;
    for (size_t i = from; i < to; ++i) s += line[i];
    return s;
  };
  for (size_t i = 0; i < text.size();) {
    const size_t n = IsLeadByte(static_cast<unsigned char>(text[i])) && i + 1 < text.size() ? 2 : 1;
    const std::string c = text.substr(i, n);
    i += n;
    if (c == "\n") {
      out += joined(0, line.size()) + "\n";
      line.clear();
      continue;
    }
    if (line.empty() && IsSpace(c)) continue;  // a gap the break fell on
    line.push_back(c);
    if (line.size() < 2 || width(joined(0, line.size())) <= limit) continue;
    // The words after the line's last space go down (the space is the break); without a space the
    // new character goes down, a closing mark taking the one before it along.
    size_t space = line.size() - 1;
    while (space > 0 && !IsSpace(line[space])) --space;
    if (space > 0 && width(joined(space + 1, line.size())) <= limit) {
      out += joined(0, space) + "\n";
      line.erase(line.begin(), line.begin() + static_cast<std::ptrdiff_t>(space) + 1);
      continue;
    }
    const size_t keep = IsClosingMark(c) && line.size() > 2 ? line.size() - 2 : line.size() - 1;
    out += joined(0, keep) + "\n";
    line.erase(line.begin(), line.begin() + static_cast<std::ptrdiff_t>(keep));
  }
  return out + joined(0, line.size());
}

}  // namespace

bool CVMenuSLGMain::ClickWaitAsked() const { return clickWait_ || ReadingWaitRunning(); }

bool CVMenuSLGMain::ClickWaitMarkShown() const {
  return ClickWaitAsked() && !(stateFlags_ & kTyping) && !message_.empty();
}

void CVMenuSLGMain::ShowMessage(const char* text, int32_t mode) {
  // A refusal standing keeps the line: a plain line comes after it; a question takes the line.
  if (refusalHeld_ && mode != 2 && mode != 3) {
    savedMessage_ = text ? text : "";
    savedMode_ = mode;
    deferred_ = true;
    return;
  }
  refusalHeld_ = false;
  ShowLine(text, mode);
}

void CVMenuSLGMain::ShowLine(const char* text, int32_t mode) {
  // A new message does not wait for the click the one before waited for.
  clickWait_ = false;
  message_ = text ? text : "";
  typed_ = BreakToArea(msgText_, message_);
  shown_ = 0;
  typingClock_ = 0.0f;
  lastCharTime_ = 0.0f;
  messageMode_ = std::clamp(mode, 0, 4);
  if (msgText_) {
    msgText_->ClearAnimeQueue();
    msgText_->PlayAnime(messageMode_ == 4 ? 2 : 1);
    msgText_->SetText("", true);
  }
  stateFlags_ |= kTyping;
  stateFlags_ &= static_cast<uint16_t>(~kHelpTimer);
  if (stateFlags_ & kWaiting) {
    stateFlags_ &= static_cast<uint16_t>(~kWaiting);
    RebuildCommandMenu();
    LockMapButtons(false);
  } else if (messageMode_ == 2 || messageMode_ == 3) {
    LockMapButtons(true);
    if (contPanel_) contPanel_->SetFlagAll(kWfNoHit, false);
  }
  if (messageMode_ == 1 || messageMode_ == 3 || messageMode_ == 4) TypeMessage();
}

void CVMenuSLGMain::ShowHelpText(const std::string& text) {
  // A waiting question keeps the line; a help text never answers it, nor covers a refusal or a
  // line held for reading (a result: the rows refused by it said "すでに…" over it).
  if ((stateFlags_ & kWaiting) || refusalHeld_ || ClickWaitAsked()) return;
  if (!(stateFlags_ & kHelpTimer)) {
    savedMessage_ = message_;
    savedMode_ = 0;
  }
  ShowLine(text.c_str(), 4);
  stateFlags_ |= kHelpTimer;
  helpTimer_ = kHelpMs;
}

void CVMenuSLGMain::ShowRefusal(const std::string& text) {
  if (stateFlags_ & kWaiting) return;
  // The line it covers comes back after it: the one a help text or a refusal before covered.
  bool comeBack = true;
  if (refusalHeld_) {
    comeBack = deferred_;
  } else if (!(stateFlags_ & kHelpTimer)) {
    savedMessage_ = message_;
    savedMode_ = 0;
  }
  ShowLine(text.c_str(), 4);
  HoldMessage();
  deferred_ = comeBack;
}

void CVMenuSLGMain::HoldMessage() {
  if (stateFlags_ & kWaiting) return;
  refusalHeld_ = true;
  deferred_ = false;  // nothing to come back to yet: the refusal stays after its time
  stateFlags_ |= kHelpTimer;
  helpTimer_ = std::max(kHelpMs, ReadingMs());
}

void CVMenuSLGMain::EndRefusal() {
  const bool back = deferred_ || !refusalHeld_;
  refusalHeld_ = false;
  deferred_ = false;
  stateFlags_ &= static_cast<uint16_t>(~kHelpTimer);
  if (back) ShowLine(savedMessage_.c_str(), savedMode_);
}

void CVMenuSLGMain::TypeMessage() {
  if (!(stateFlags_ & kTyping)) return;
  const bool whole = messageMode_ == 1 || messageMode_ == 3 || messageMode_ == 4;
  typingClock_ += timeStep;
  auto step = [&] {
    if (shown_ >= typed_.size()) return;
    const size_t n = IsLeadByte(static_cast<unsigned char>(typed_[shown_])) ? 2 : 1;
    shown_ = std::min(typed_.size(), shown_ + n);  // a lone lead byte at the end stops at the end
  };
  if (whole) {
    shown_ = typed_.size();
  } else {
    // Catch up after a long frame: one character per 10 ms that passed.
    while (shown_ < typed_.size() && typingClock_ - lastCharTime_ > kCharMs) {
      lastCharTime_ += kCharMs;
      step();
    }
  }
  if (msgText_) msgText_->SetText(typed_.substr(0, shown_).c_str(), true);
  if (shown_ >= typed_.size()) {
    stateFlags_ &= static_cast<uint16_t>(~kTyping);
    if (messageMode_ == 2 || messageMode_ == 3) {
      stateFlags_ |= kWaiting;
      RebuildCommandMenu();
    }
  }
}

void CVMenuSLGMain::ShowPointer(int32_t icon) {
  if (!pointer_) return;
  if (icon >= 0) {
    Show(pointer_, true);
    pointer_->SetState(icon, 0);
    pointer_->SetRefParam(0, static_cast<float>(icon));
    pointer_->ClearAnimeQueue();
    pointer_->PlayAnime(1);
    stateFlags_ |= kPointerSet;
  } else {
    pointer_->SetRefParam(0, -1.0f);
  }
}
