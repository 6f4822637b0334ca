/*
 * Runs the extras music player. Open finds the widgets, puts the configured music level on a 0..9
 * slider, takes the music table and starts idle on page 0. Each frame, Update runs the base widget
 * update and then Decide on the decided id. Track buttons select and play a record, page buttons
 * choose which 20 records are listed, and play and stop move between the three states. After every
 * Decide the player level follows the slider unless stopped, and Close fades the music and
 * reapplies the sound configuration.
 */
#include "screens/extras/menu_omake_bgm.h"

#include <cstring>

#include "save/omake_tables.h"
#include "screens/extras/omake_ports.h"
#include "screens/extras/scene_omake.h"
#include "ui/widgets/menu_list.h"
#include "ui/widgets/menu_text.h"

namespace {

// Width of each record field: the file name comes first and the title next. field_ holds one field
// plus a terminator.
constexpr size_t kFieldBytes = 32;

void Show(CVMenuBase* w, bool on) {
  if (w) w->SetFlagAll(kWfShown, on);
}
void Selected(CVMenuBase* w, bool on) {
  if (w) w->SetFlag(kWfRest4, on);
}
void Enabled(CVMenuBase* w, bool on) {
  if (w) w->SetFlag(kWfEnabled, on);
}
bool IsSelected(const CVMenuBase* w) { return w && w->TestFlag(kWfRest4); }

CVMenuBase* FirstButton(CVMenuBase* w) { return w ? w->FindChild(kWidgetBtn, 0) : nullptr; }

}  // namespace

// Each lookup starts from the previous one, so a missing panel leaves every pointer null. stop_ is
// simply the widget after play_, whatever its type.
void CVMenuOmake_BGM::FindWidgets() {
  panel_ = FindChild(kWidgetSprite, 0);
  firstTrack_ = panel_ ? FirstButton(panel_->FindChild(kWidgetWindow, 0)) : nullptr;
  play_ = panel_ ? panel_->FindChild(kWidgetBtn, 1) : nullptr;
  stop_ = play_ ? play_->NextSibling() : nullptr;
  slider_ = panel_ ? static_cast<CVMenuSBar*>(panel_->FindChild(kWidgetSBar, 0)) : nullptr;
  CVMenuBase* pages = panel_ ? panel_->FindChild(kWidgetWindow, 1) : nullptr;
  pageButtons_[0] = FirstButton(pages);
  pageButtons_[1] = pages ? pages->FindChild(kWidgetBtn, 1) : nullptr;
}

// Steps k siblings from the first track button, so k = 3 takes three steps. Returns null when the
// window has fewer buttons.
CVMenuBase* CVMenuOmake_BGM::TrackButton(int32_t k) const {
  CVMenuBase* b = firstTrack_;
  for (int32_t i = 0; b && i < k; ++i) b = b->NextSibling();
  return b;
}

void CVMenuOmake_BGM::Open(int32_t a, int32_t b, int32_t c) {
  FindWidgets();
  // Clears any selected look left from an earlier opening, because selected_ is reset to -1 below.
  for (CVMenuBase* t = firstTrack_; t; t = t->NextSibling()) Selected(t, false);
  CVMenuSceneRoot::Open(a, b, c);
  OmakePorts& ports = GetOmakePorts();
  volume_ = ports.configuredMusicLevel();
  if (slider_) {
    slider_->SetMax(9);
    slider_->SetValue(volume_);
  }
  auto* omake = dynamic_cast<CVSceneOmake*>(scene);
  // Uses the extras scene's own table when the scene is one, and the global table otherwise.
  TakeTable(omake ? omake->GetBgmTable() : OmakeBgmTable);
  selected_ = -1;
  SetPage(0);
  // Idle disables play and stop until a track is chosen.
  SetState(kIdle, 1);
}

void CVMenuOmake_BGM::Close() {
  // The music fades whether or not the menu is shown.
  GetOmakePorts().fadeOutMusic();
  // The player's volume lasts only while it is open.
  if (IsShown()) GetOmakePorts().applySoundConfig();
  CVMenuSceneRoot::Close();
}

const char* CVMenuOmake_BGM::GetTrackFile(int32_t i) {
  // Record i's file is its first 32 bytes, so i = 2 reads from table_ + 2 * kOmakeBgmRecordBytes.
  if (!table_ || i < 0 || i >= static_cast<int32_t>(kOmakeBgmRecords)) return nullptr;
  std::memcpy(field_, table_ + i * kOmakeBgmRecordBytes, kFieldBytes);
  // A field with no terminator of its own still ends at field_[32].
  field_[kFieldBytes] = 0;
  // Both getters share field_, so each call overwrites the text the previous one returned.
  // ShowTitles uses the file result only as a null test before it fetches the title.
  return field_[0] ? field_ : nullptr;
}

const char* CVMenuOmake_BGM::GetTrackTitle(int32_t i) {
  if (!table_ || i < 0 || i >= static_cast<int32_t>(kOmakeBgmRecords)) return nullptr;
  // The title is the 32 bytes that follow the file field.
  std::memcpy(field_, table_ + i * kOmakeBgmRecordBytes + kFieldBytes, kFieldBytes);
  field_[kFieldBytes] = 0;
  return field_[0] ? field_ : nullptr;
}

void CVMenuOmake_BGM::SetButtonTitle(CVMenuBase* button, const char* title) {
  if (!button) return;
  if (auto* text = static_cast<CVMenuText*>(button->FindChild(kWidgetText, 0))) text->SetText(title, true);
}

void CVMenuOmake_BGM::ShowTitles() {
  for (int32_t k = 0; k < kTracksPerPage; ++k) {
    CVMenuBase* b = TrackButton(k);
    if (!b) break;
    // The record on this button: page 1, button 3 gives record 23.
    const int32_t i = page_ * kTracksPerPage + k;
    // A record without a file cannot play: its button stays hidden like an empty one.
    const bool playable = GetTrackFile(i) != nullptr;
    const char* title = GetTrackTitle(i);
    const bool shown = playable && title;
    if (shown) SetButtonTitle(b, title);
    Show(b, shown);
    // Only the selected record's own button looks selected, not the same place on the other page.
    Selected(b, shown && i == selected_);
  }
}

void CVMenuOmake_BGM::SetPage(int32_t page) {
  // Only two pages exist.
  if (page < 0 || page > 1) return;
  page_ = page;
  ShowTitles();
  Selected(pageButtons_[0], page == 0);
  Selected(pageButtons_[1], page == 1);
}

int32_t CVMenuOmake_BGM::SetState(int32_t s, int32_t force) {
  // If the base class refuses the state, the buttons and playback stay as they are and 0 is
  // returned.
  if (!CVMenuSceneRoot::SetState(s, force)) return 0;
  OmakePorts& ports = GetOmakePorts();
  switch (s) {
    case kIdle:
      Enabled(play_, false), Selected(play_, false);
      Enabled(stop_, false), Selected(stop_, false);
      break;
    case kPlaying:
      Enabled(play_, true), Selected(play_, true);
      Enabled(stop_, true), Selected(stop_, false);
      // The player's level is set before the track starts: a music channel that the settings
      // switched off would not even open it, and raising the slider later would stay silent.
      SetLevelFromSlider();
      // With selected_ at -1 there is no file, so nothing starts.
      if (const char* file = GetTrackFile(selected_)) ports.playMusicUnrecorded(file, 1, 0);
      break;
    case kStopped:
      Enabled(play_, true), Selected(play_, false);
      Enabled(stop_, true), Selected(stop_, true);
      // ApplyVolume makes no level changes while in this state.
      ports.fadeOutMusic();
      break;
    default:
      break;
  }
  return 1;
}

void CVMenuOmake_BGM::Decide(int32_t decideId) {
  // Ids 11000..11019 are places on the current page, and the record index adds the page offset.
  if (decideId >= kTrackFirst && decideId < kTrackFirst + kTracksPerPage) {
    const int32_t track = page_ * kTracksPerPage + (decideId - kTrackFirst);
    // Choosing the playing record again, or a record without a file, does nothing. The old
    // selection is cleared only if its button is on this page: selected_ 23 on page 1 clears
    // button 3.
    if (track != selected_ && GetTrackFile(track)) {
      if (selected_ >= 0 && selected_ / kTracksPerPage == page_)
        Selected(TrackButton(selected_ % kTracksPerPage), false);
      Selected(TrackButton(decideId - kTrackFirst), true);
      selected_ = track;
      SetState(kPlaying, 1);
    }
  } else if (decideId == kPageFirst || decideId == kPageFirst + 1) {
    SetPage(decideId - kPageFirst);
  } else if (decideId == kPlay) {
    // Play is ignored while already playing or when no track was ever chosen.
    if (!IsSelected(play_) && selected_ >= 0) SetState(kPlaying, 1);
  } else if (decideId == kStop) {
    if (!IsSelected(stop_)) SetState(kStopped, 1);
  }
  // Runs on every frame, even with no decided id, so slider moves take effect while playing or
  // idle.
  ApplyVolume();
}

void CVMenuOmake_BGM::ApplyVolume() {
  if (GetState() == kStopped) return;
  // Sets the level only when the slider differs from the remembered level.
  if ((slider_ ? slider_->value : volume_) != volume_) SetLevelFromSlider();
}

void CVMenuOmake_BGM::SetLevelFromSlider() {
  const int32_t value = slider_ ? slider_->value : volume_;
  GetOmakePorts().setMusicLevel(value);
  volume_ = value;
}

void CVMenuOmake_BGM::Update(int32_t x, int32_t y, uint32_t click) {
  CVMenuSceneRoot::Update(x, y, click);
  // decidedId comes from the base update just run.
  if (IsShown()) Decide(decidedId);
}
