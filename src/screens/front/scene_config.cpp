/*
 * Settings screen. CVMenuConfig copies SysConfigBlock into copy_ when it opens, and buttons and
 * sliders edit only that copy. The two tables map widget ids and slider indices to configuration
 * words. Refresh makes the widgets show the copy. Apply writes the copy back, clamps it, saves it
 * and pushes it to sound and the window. CVSceneConfig switches to the front-screen mode while
 * open, then restores the mode and that mode's sound settings on leaving.
 */
#include "screens/front/scene_config.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "core/app_state.h"
#include "platform/text/log.h"
#include "screens/front/cover_backdrop.h"
#include "screens/front/front_ports.h"
#include "ui/scenes/scene_mgr.h"
#include "ui/widgets/menu_button.h"
#include "ui/widgets/menu_list.h"

namespace {

// Pressing the button writes value into copy_[word]; the button shows selected while the word
// holds that value. For example, 10008 writes 2 into kCfgBattleStart. An entry with enabled false
// is locked: it cannot be pressed and is drawn disabled.
struct ButtonEffect {
  int32_t id;
  int word;
  uint32_t value;
  bool enabled;
};
// On/off groups: the button that holds the copy's value shows selected.
constexpr ButtonEffect kButtons[CVMenuConfig::kButtonCount] = {
    {10000, kCfgVoiceMode, 1, true},       {10001, kCfgVoiceMode, 0, true},       {10002, kCfgSkipMode, 0, true},
    {10003, kCfgSkipMode, 1, true},        {10004, kCfgWindowOption, 1, true},    {10005, kCfgWindowOption, 0, true},
    {10006, kCfgBattleAnimation, 1, true}, {10007, kCfgBattleAnimation, 0, true}, {10008, kCfgBattleStart, 2, true},
    {10009, kCfgBattleStart, 0, true},     {10010, kCfgBattleStart, 1, true},     {10011, kCfgBattleResults, 1, false},
    {10012, kCfgBattleResults, 0, false},  {10013, kCfgWindowMode, 0, true},      {10014, kCfgWindowMode, 1, true},
};

// The on/off word follows the level: a level of 0 writes 0 there, and any other level writes 1.
struct SliderWords {
  int level;
  int onOff;  // -1: none
};
constexpr SliderWords kSliders[CVMenuConfig::kSliderCount] = {
    {kCfgAdvMusicLevel, kCfgAdvMusicOn},
    {kCfgAdvEffectsLevel, kCfgAdvEffectsOn},
    {kCfgAdvVoiceLevel, kCfgAdvVoiceOn},
    {kCfgAutoSpeed, -1},
    {kCfgTextSpeed, -1},
    {kCfgWindowOpacity, -1},
    {kCfgSlgMusicLevel, kCfgSlgMusicOn},
    {kCfgSlgEffectsLevel, kCfgSlgEffectsOn},
    {kCfgSlgVoiceLevel, kCfgSlgVoiceOn},
};

// Ids not in the table, such as kApply, give null, so PressButton returns false.
const ButtonEffect* FindEffect(int32_t id) {
  for (const ButtonEffect& e : kButtons)
    if (e.id == id) return &e;
  return nullptr;
}

// Taking int64 lets a stored word such as 0xFFFFFFFF clamp to kMaxLevel instead of wrapping to -1
// and clamping to 0.
int32_t ClampLevel(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, 0, CVMenuConfig::kMaxLevel)); }

}  // namespace

CVScene* CreateConfigScene(int32_t id) { return new CVSceneConfig(id); }
CVMenuSceneRoot* CreateConfigMenu(int32_t) { return new CVMenuConfig(); }

// Each lookup depends on the one before, so a missing parent leaves every later pointer null. The
// slider box is taken as the button box's next sibling. Gaps are only logged; later code checks
// for null.
void CVMenuConfig::FindWidgets() {
  panel_ = FindChild(kWidgetSprite, 0);
  options_ = panel_ ? panel_->FindChild(kWidgetSprite, 5) : nullptr;
  buttonBox_ = options_ ? options_->FindChild(kWidgetWindow, 0) : nullptr;
  sliderBox_ = buttonBox_ ? buttonBox_->NextSibling() : nullptr;
  for (int i = 0; i < kSliderCount; ++i)
    sliders_[i] = sliderBox_ ? dynamic_cast<CVMenuSBar*>(sliderBox_->FindChild(kWidgetSBar, i)) : nullptr;
  if (!panel_ || !options_ || !buttonBox_ || !sliderBox_)
    plat::Log("config", "settings layout lacks its panel, options panel, button box or slider box");
  for (int i = 0; i < kSliderCount; ++i)
    if (sliderBox_ && !sliders_[i]) plat::Log("config", "settings layout has no slider %d", i + 1);
}

// The copy is taken before Refresh so the widgets show the stored settings. The widgets are found
// before the backdrop, which needs panel_.
void CVMenuConfig::Open(int32_t a, int32_t b, int32_t c) {
  CVMenuSceneRoot::Open(a, b, c);
  std::memcpy(copy_, SysConfigBlock, sizeof copy_);
  FindWidgets();
  BuildBackdrop();
  SetFlagAll(kWfScreen, true);
  Refresh();
  cancelId = kCancel;
}

void CVMenuConfig::BuildBackdrop() {
  if (!scene || !panel_) return;
  // The panel's sprite 3 is passed as the blend widget. If the backdrop fails, the panel keeps its
  // own picture.
  BuildCoverBackdrop(*scene, panel_, panel_->FindChild(kWidgetSprite, 3));
}

bool CVMenuConfig::PressButton(int32_t btnId) {
  const ButtonEffect* e = FindEffect(btnId);
  // True means the copy was written, even when it already held that value.
  if (!e || !e->enabled) return false;
  copy_[e->word] = e->value;
  return true;
}

void CVMenuConfig::SetSliderLevel(int i, int32_t level) {
  if (i < 0 || i >= kSliderCount) return;
  const int32_t v = ClampLevel(level);
  copy_[kSliders[i].level] = static_cast<uint32_t>(v);
  // For example, moving slider 0 to level 0 also sets kCfgAdvMusicOn to 0. Sliders 3 to 5 have no
  // on/off word.
  if (kSliders[i].onOff >= 0) copy_[kSliders[i].onOff] = v != 0 ? 1u : 0u;
}

int32_t CVMenuConfig::SliderLevel(int i) const {
  // An index outside 0 to kSliderCount-1 reads as 0.
  return i >= 0 && i < kSliderCount ? ClampLevel(copy_[kSliders[i].level]) : 0;
}

void CVMenuConfig::Refresh() {
  for (size_t i = 0; i < std::size(kButtons); ++i) {
    const ButtonEffect& e = kButtons[i];
    CVMenuBtn* b = buttonBox_ ? buttonBox_->FindButtonById(e.id) : nullptr;
    if (!b) continue;
    const bool chosen = copy_[e.word] == e.value;
    b->SetFlag(kWfRest4, chosen);
    if (e.enabled) continue;
    b->SetFlag(kWfEnabled, false);
    // A locked pair rests in its disabled look, which alone would show neither choice: the one in
    // force wears its selected look instead (still not clickable).
    if (lockedLooks_[i] < 0) lockedLooks_[i] = b->statePatterns[kBtnDisabled];
    b->statePatterns[kBtnDisabled] = chosen ? b->statePatterns[kBtnRest] : lockedLooks_[i];
  }
  for (int i = 0; i < kSliderCount; ++i)
    if (sliders_[i]) sliders_[i]->SetValue(SliderLevel(i));
}

bool CVMenuConfig::Apply() {
  FrontPorts& ports = GetFrontPorts();
  // The copy goes in first, the whole block is clamped, and then the copy is read back so it
  // matches what is stored.
  std::memcpy(SysConfigBlock, copy_, sizeof copy_);
  // Words this screen never writes may still be out of range (a damaged file read at start).
  ClampSysConfig();
  std::memcpy(copy_, SysConfigBlock, sizeof copy_);
  // A failed save still applies the settings for this run; only the return value reports it.
  const bool saved = ports.saveSysData();
  if (!saved) plat::Log("config", "sys.dat could not be written; the settings hold for this run only");
  ports.applySoundConfig();
  ports.applyWindowMode();
  ports.applyRenderOption();
  // The window opacity is applied only while the scene manager holds scene 2.
  if (GetSceneMgr().GetScene(2)) ports.applyWindowAlpha();
  return saved;
}

void CVMenuConfig::Update(int32_t x, int32_t y, uint32_t click) {
  bool changed = false;
  const int32_t decided = decidedId;
  if (decided == kApply) {
    Apply();
  } else if (decided != -1) {
    changed = PressButton(decided);
  }
  for (int i = 0; i < kSliderCount; ++i) {
    if (!sliders_[i]) continue;
    const int32_t level = ClampLevel(sliders_[i]->value);
    // The second test catches a slider whose own value lies outside 0 to kMaxLevel even though its
    // clamped level matches the copy. Refresh then sets the slider back to the clamped level.
    if (level != SliderLevel(i) || sliders_[i]->value != level) {
      SetSliderLevel(i, level);
      changed = true;
    }
  }
  if (changed) Refresh();
  CVMenuSceneRoot::Update(x, y, click);
}

bool CVSceneConfig::OnEnter() {
  savedGameMode_ = GameMode;
  GameMode = game_mode::kFrontScreen;
  return CVScene::OnEnter();
}

// The sound configuration applied is that of the restored mode: the strategy one for kSlg, the
// scenario one otherwise. Resetting the channels afterwards stops any fades, so every volume
// matches its configured value.
bool CVSceneConfig::OnLeave() {
  FrontPorts& ports = GetFrontPorts();
  GameMode = savedGameMode_;
  if (GameMode == game_mode::kSlg)
    ports.applySlgSoundConfig();
  else
    ports.applySoundConfig();
  ports.resetChannelVolumes();
  return CVScene::OnLeave();
}
