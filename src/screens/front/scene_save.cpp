/*
 * Runs the save and load screens. On entry the scene keeps the game mode and switches to the
 * front-screen mode, putting it back on leave; its start opens the menu in the scene's mode. The
 * menu reads slot headers a page at a time through the front ports, caches them with a damaged
 * flag per slot, and draws every row from that cache. Update handles tab and row clicks: in save
 * mode an empty slot is saved at once while a valid or damaged one waits across frames for the
 * overwrite question; in load mode a load that works changes scene and marks the decided id as
 * used.
 */
#include "screens/front/scene_save.h"

#include <cstdio>
#include <cstring>
#include <ctime>

#include "core/app_state.h"
#include "core/error_box.h"
#include "core/question_kind.h"
#include "platform/text/log.h"
#include "save/system_files.h"
#include "screens/front/cover_backdrop.h"
#include "screens/front/front_ports.h"
#include "ui/scenes/scene_dlg.h"
#include "ui/scenes/scene_mgr.h"
#include "ui/widgets/menu_button.h"
#include "ui/widgets/menu_text.h"
#include "ui/widgets/menu_window.h"
#include "ui/widgets/sized_picture.h"

namespace {

constexpr int32_t kScenarioScene = 2;
constexpr int32_t kStrategyScene = 3;
constexpr int kFacePictures = 16;
constexpr const char* kFacePattern = "Data\\Image\\face\\f%02d.png";
constexpr const char* kSaveBoxTitle = "CVMenuSAVE::Save";
constexpr const char* kLoadBoxTitle = "CVMenuSAVE::Load";

void SetRowText(CVMenuBase* row, int index, const char* text) {
  if (auto* t = row ? dynamic_cast<CVMenuText*>(row->FindChild(kWidgetText, index)) : nullptr) t->SetText(text, true);
}

}  // namespace

// Scene 5 gets mode 1 (load); any other id, scene 4 included, gets mode 0 (save).
CVScene* CreateSaveScene(int32_t id) { return new CVSceneSAVE(id, id == 5 ? 1 : 0); }
CVMenuSceneRoot* CreateSaveMenu(int32_t) { return new CVMenuSAVE(); }

void FormatSaveTime(int64_t t, char (&out)[32]) {
  // Cleared first so each early return below leaves an empty string: a time that does not survive
  // the round trip through time_t, a failed localtime_r or a failed snprintf.
  out[0] = '\0';
  const time_t tt = static_cast<time_t>(t);
  if (static_cast<int64_t>(tt) != t) return;
  struct tm lt {};
  if (!localtime_r(&tt, &lt)) return;
  // tm_year counts from 1900 and tm_mon from 0, hence the two offsets.
  if (std::snprintf(out, sizeof out, "%04d/%02d/%02d %02d:%02d", lt.tm_year + 1900, lt.tm_mon + 1, lt.tm_mday,
                    lt.tm_hour, lt.tm_min) < 0) {
    out[0] = '\0';
  }
}

// ---- tables ----

int32_t CVMenuSAVE::SlotIndex(int32_t page, int32_t row) {
  if (page < 0 || page >= kPages || row < 0 || row >= kRows) return -1;
  // For example, page 3 row 4 is slot 34; page 10 row 0 is slot 100.
  return page * kRows + row;
}

int32_t CVMenuSAVE::PageOfSlot(int32_t slot) {
  const int32_t p = slot / kRows;
  // Clamped, so a slot past the ordinary ones (105 gives 10) lands on page 9, and negative slots
  // land on page 0.
  return p < 0 ? 0 : (p > 9 ? 9 : p);
}

int32_t CVMenuSAVE::IndexInKind(int32_t slot) {
  // Each kind numbers its slots from the start of its own range; a slot outside all three ranges
  // gives -1.
  if (slot >= 0 && slot < kQuickSlotBase) return slot;
  if (slot >= kQuickSlotBase && slot < kAutoSlotBase) return slot - kQuickSlotBase;
  if (slot >= kAutoSlotBase && slot < kSaveSlotCount) return slot - kAutoSlotBase;
  return -1;
}

int32_t CVMenuSAVE::PageOfLastSave() {
  const uint8_t last = PlayRecordBlock.lastSlot;
  // A last slot outside the ordinary range opens the list on page 0.
  return last < kQuickSlotBase ? PageOfSlot(last) : 0;
}

bool CVMenuSAVE::IsLastSaved(int32_t slot) {
  // The play record keeps one last index per kind: ordinary slots are compared as they are, quick
  // and auto slots by their ring index.
  switch (GetSaveSlotKind(slot)) {
    case SaveSlotKind::kOrdinary:
      return PlayRecordBlock.lastSlot == slot;
    case SaveSlotKind::kQuick:
      return PlayRecordBlock.lastQuick == IndexInKind(slot);
    case SaveSlotKind::kAuto:
      return PlayRecordBlock.lastAuto == IndexInKind(slot);
    default:
      return false;
  }
}

const SlotHeader* CVMenuSAVE::GetHeader(int32_t slot) const {
  return slot >= 0 && slot < kSaveSlotCount ? &headers_[slot] : nullptr;
}

bool CVMenuSAVE::IsSlotValid(int32_t slot) const {
  const SlotHeader* h = GetHeader(slot);
  return h && CheckSaveVersion(*h);
}

CVMenuBase* CVMenuSAVE::RowButton(int32_t row) const {
  return const_cast<CVMenuSAVE*>(this)->FindButtonById(kFirstRow + row);
}

// ---- opening and pages ----

void CVMenuSAVE::Open(int32_t a, int32_t b, int32_t c) {
  CVMenuSceneRoot::Open(a, b, c);
  // Only a == 1 gives load mode; any other value gives save mode.
  mode_ = a == 1 ? 1 : 0;
  SetFlagAll(kWfScreen, true);
  panel_ = FindChild(kWidgetSprite, 0);
  if (CVMenuBase* heading = panel_ ? panel_->FindChild(kWidgetSprite, 0) : nullptr) heading->SetState(mode_, 1);
  CVMenuBase* tabs = FindChild(kWidgetWindow, 0);
  firstTab_ = tabs ? tabs->FindChild(kWidgetBtn, 0) : nullptr;
  if (!panel_ || !firstTab_) plat::Log("save", "save layout lacks its panel or page tabs");
  // The auto page's tab is shown only when loading, matching the refusal in SetPage.
  if (CVMenuBtn* autoTab = FindButtonById(kFirstTab + kAutoPage)) autoTab->SetFlagAll(kWfShown, mode_ == 1);
  owner_ = dynamic_cast<CVSceneSAVE*>(scene);
  BuildBackdrop();
  cancelId = kCancel;
  // The caches are cleared on every opening, so each page's headers are read again once per
  // opening.
  for (SlotHeader& h : headers_) h = SlotHeader{};
  for (bool& d : damaged_) d = false;
  for (bool& l : pageLoaded_) l = false;
  questionPending_ = -1;
  selectedRow_ = -1;
  decidedConsumed_ = false;
  SetPage(PageOfLastSave());
}

void CVMenuSAVE::BuildBackdrop() {
  if (!scene || !panel_) return;
  BuildCoverBackdrop(*scene, panel_, panel_->FindChild(kWidgetSprite, 3));
}

void CVMenuSAVE::SetPage(int32_t page) {
  if (page < 0 || page >= kPages) return;
  if (page == kAutoPage && mode_ == 0) return;  // nothing is saved into the auto ring by hand
  for (int i = 0; i < kPages; ++i)
    if (CVMenuBtn* tab = FindButtonById(kFirstTab + i)) tab->SetFlag(kWfRest4, i == page);
  page_ = page;
  // A header that fails to read is cached as empty; it counts as damaged only when the optional
  // isSlotDamaged port exists and says so.
  if (!pageLoaded_[page]) {
    FrontPorts& ports = GetFrontPorts();
    for (int row = 0; row < kRows; ++row) {
      const int32_t slot = SlotIndex(page, row);
      SlotHeader h;
      const bool read = ports.readSlotHeader(slot, h);
      headers_[slot] = read ? h : SlotHeader{};
      damaged_[slot] = !read && ports.isSlotDamaged && ports.isSlotDamaged(slot);
    }
    pageLoaded_[page] = true;
  }
  ShowPage();
}

void CVMenuSAVE::ShowPage() {
  // selectedRow_ is set only while an overwrite question is open, so at other times no row shows
  // as selected.
  for (int row = 0; row < kRows; ++row) ShowRow(row, SlotIndex(page_, row), row == selectedRow_);
}

void CVMenuSAVE::ShowRow(int32_t row, int32_t slot, bool selected) {
  CVMenuBase* b = RowButton(row);
  if (!b) return;
  b->SetFlag(kWfRest4, selected);
  SetRowText(b, 0, GetListedSlotName(slot).text);
  CVMenuBase* face = b->FindChild(kWidgetSprite, 0);
  if (face) face->SetFlagAll(kWfShown, IsSlotValid(slot));
  if (!IsSlotValid(slot)) {
    SetRowText(b, 1, "----/--/-- --:--");
    SetRowText(b, 2, IsSlotDamaged(slot) ? "破損" : "空き");
    SetRowText(b, 3, "");
    SetRowText(b, 4, "");
    // An empty slot cannot be loaded; in save mode every row takes a save.
    if (auto* btn = dynamic_cast<CVMenuBtn*>(b)) btn->SetFlag(kWfEnabled, mode_ == 0);
    return;
  }
  const SlotHeader& h = headers_[slot];
  if (auto* btn = dynamic_cast<CVMenuBtn*>(b)) btn->SetFlag(kWfEnabled, true);
  char date[32];
  FormatSaveTime(h.saveTime, date);
  SetRowText(b, 1, date);
  // A story save (made in the story or a tutorial chapter) is labelled with its place, the story;
  // the clan, its head and its koku belong to strategy saves.
  const bool story = h.subPhase == 255;
  char clan[kSlotClanNameBytes + 1] = {};
  // The clan name may fill its bytes with no terminator; the zeroed extra byte ends the string.
  std::memcpy(clan, h.clanName, kSlotClanNameBytes);
  SetRowText(b, 2, story ? "物語" : clan);
  if (face) face->SetFlagAll(kWfShown, !story);
  // The face of the clan's head, as the map shows it.
  ShowPictureAtSize(dynamic_cast<CVMenuWindow*>(face), kFacePattern, h.picture % kFacePictures);
  // The clan's koku is counted in thousands (a province's 石高 rises by 千石); the row shows 万石.
  char detail[48] = "";
  // For example, a koku of 1250 thousands shows as "125万石".
  if (!story) std::snprintf(detail, sizeof detail, "%u万石", static_cast<unsigned>(h.koku / 10));
  SetRowText(b, 3, detail);
  SetRowText(b, 4, IsLastSaved(slot) ? "最新" : "");
}

// ---- save and load ----

bool CVMenuSAVE::Save(int32_t page, int32_t row) {
  const int32_t slot = SlotIndex(page, row);
  // Auto slots are refused here, so the auto ring is never written from this screen.
  if (slot < 0 || GetSaveSlotKind(slot) == SaveSlotKind::kAuto) return false;
  FrontPorts& ports = GetFrontPorts();
  // The owner holds the mode from before the screen was entered, because OnEnter has switched
  // GameMode to the front screen.
  const int32_t mode = owner_ ? owner_->SavedGameMode() : GameMode;
  SlotHeader h;
  ports.buildSlotHeader(h, mode);
  std::memset(h.comment, 0, sizeof h.comment);
  if (!ports.saveGameSlot(slot, mode, h)) {
    plat::Log("save", "slot %d was not saved; its previous content is kept", slot);
    ShowErrorMessageBox("セーブできませんでした。", kSaveBoxTitle);
    return false;
  }
  // The cache changes only after a successful write, so a failed save leaves the old header on the
  // list.
  headers_[slot] = h;
  damaged_[slot] = false;
  return true;
}

bool CVMenuSAVE::Load(int32_t page, int32_t row) {
  const int32_t slot = SlotIndex(page, row);
  if (slot < 0 || !IsSlotValid(slot)) return false;
  FrontPorts& ports = GetFrontPorts();
  bool ok = false;
  // The page picks the port: ordinary slots by slot number, the quick and auto rings by ring
  // index.
  if (page < kQuickPage)
    ok = ports.loadGameSlot(slot);
  else if (page == kQuickPage)
    ok = ports.quickLoad(IndexInKind(slot));
  else
    ok = ports.autoLoad(IndexInKind(slot));
  if (!ok) {
    plat::Log("load", "slot %d could not be loaded; the game is unchanged", slot);
    ShowErrorMessageBox("セーブデータを読み込めませんでした。", kLoadBoxTitle);
  }
  return ok;
}

void CVMenuSAVE::Update(int32_t x, int32_t y, uint32_t click) {
  // Clears the id that a load acted on last frame, so the same row does not load twice.
  if (decidedConsumed_) {
    decidedId = -1;
    decidedConsumed_ = false;
  }
  if (questionPending_ == 0) {
    const int32_t answer = GetDialogResult();
    // -1 means not answered yet: the base update still runs, and returning skips this frame's
    // decided id.
    if (answer == -1) {
      CVMenuSceneRoot::Update(x, y, click);
      return;
    }
    // Only answer 1 saves, to the row remembered when the question was asked; any other answer
    // cancels.
    if (answer == 1) Save(page_, selectedRow_);
    selectedRow_ = -1;
    ShowPage();
    questionPending_ = -1;
  }
  const int32_t decided = decidedId;
  if (decided >= kFirstTab && decided < kFirstTab + kPages) {
    SetPage(decided - kFirstTab);
  } else if (decided >= kFirstRow && decided < kFirstRow + kRows) {
    const int32_t row = decided - kFirstRow;
    if (mode_ == 0) {
      selectedRow_ = row;
      const int32_t slot = SlotIndex(page_, row);
      // An empty, undamaged slot is saved without asking. A valid or damaged one asks first, and
      // if the dialog cannot open nothing is saved.
      if (!IsSlotValid(slot) && !IsSlotDamaged(slot)) {
        Save(page_, row);
        selectedRow_ = -1;
      } else if (OpenDialogScene(question_kind::kOverwriteSave, 1)) {
        questionPending_ = 0;
      } else {
        selectedRow_ = -1;
      }
      ShowPage();
    } else if (Load(page_, row)) {
      SendToLoadedScene();
      // The loaded game's mode becomes the one OnLeave restores, instead of the mode from before
      // the screen.
      if (owner_) owner_->TakeGameMode(GameMode);
      // The row id stays the scene's result code this frame; it must not load again next frame.
      decidedConsumed_ = true;
      return;
    }
  }
  CVMenuSceneRoot::Update(x, y, click);
}

void CVMenuSAVE::SendToLoadedScene() {
  // The strategy game goes to the map, anything else to the scenario scene. When that scene lies
  // just beneath (loaded from the message window or the map) the screen pops back to it;
  // otherwise it replaces the load screen.
  CVSceneMgr& mgr = GetSceneMgr();
  const int32_t target = GameMode == game_mode::kSlg ? kStrategyScene : kScenarioScene;
  const auto& stack = mgr.GetStack();
  // When the target scene is on top of the stack, a change to -1 goes back to it instead of making
  // a new one.
  if (!stack.empty() && stack.back() == target) {
    mgr.RequestChange(-1, 0);
  } else if (mgr.CreateScene(target, nullptr)) {
    mgr.RequestChange(target, 0);
  } else {
    plat::Log("load", "scene %d cannot be made for the loaded game", target);
  }
}

// ---- scene ----

bool CVSceneSAVE::OnStart() {
  // Opens the menu in this scene's mode, 0 save or 1 load.
  if (CVMenuBase* menu = FindMenu(0)) menu->Open(mode_, 0, 0);
  return false;
}

bool CVSceneSAVE::OnEnter() {
  // Kept here and put back by OnLeave; TakeGameMode can replace it after a load.
  savedGameMode_ = GameMode;
  GameMode = game_mode::kFrontScreen;
  return CVScene::OnEnter();
}

bool CVSceneSAVE::OnLeave() {
  GameMode = savedGameMode_;
  return CVScene::OnLeave();
}
