#include "screens/front/scene_title.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "core/app_state.h"
#include "core/game_file.h"
#include "core/question_kind.h"
#include "screens/front/title_ports.h"
#include "platform/gl/gfx_device.h"
#include "platform/text/log.h"
#include "render/dg_manager.h"
#include "render/dg_texture.h"
#include "render/effect/shader.h"
#include "render/sprite.h"
#include "render/texture_holder.h"
#include "ui/scenes/scene_dlg.h"
#include "ui/scenes/scene_mgr.h"
#include "ui/widgets/menu_button.h"
#include "ui/widgets/menu_window.h"
#include "ui/widgets/widget_base.h"
#include "ui/widgets/widget_shader.h"

uint8_t ShowOpeningFlag = 1;

namespace {

constexpr const char* kTitleMusic = "Data\\bgm\\M29.voi";
constexpr const char* kOpeningMovie = "Data\\media\\op.mdm";
constexpr int kTitleMusicFade = 2;
constexpr int32_t kExtrasScene = 7;
constexpr int32_t kLoadScene = 5;
constexpr int32_t kSettingsScene = 6;
constexpr int32_t kTutorialScene = 12;
// The backdrop wipes in from the top over this many milliseconds when the menu appears.
constexpr const char* kBackdropWipePattern = "Data\\effect\\wipe.png";
constexpr float kBackdropWipeMs = 1200.0f;

// The transition effect's soft edge: a pixel shows some of the picture only while its pattern
// value p is below T * (1 + edge) (T from 0 to 1 over the wipe).
constexpr float kWipeEdge = 1.0f / 16.0f;
// How far ahead of the wipe's clock the reached rows are taken, at the least: the effect's clock
// steps on by the update's time before the frame is drawn.
constexpr float kWipeLeadMs = 100.0f;

bool g_wipeDrawsReachedRows = true;

// The wipe's pattern row by row, for a backdrop drawn at the pattern's own size with its pixel
// centres on the pattern's texel centres: the lowest red value a pixel of each row can take.
// Such a pixel reads its own texel row up to a rounding far below a 256th of a texel, so the
// linear filter gives it at most a 256th of a neighbouring row (wrapping, as the pattern does).
// Kept for the last pattern read.
struct WipeRows {
  std::string file;
  uint32_t width = 0, height = 0;
  std::vector<float> lowest;
};

const WipeRows* ReadWipeRows(const std::string& file) {
  static WipeRows rows;
  if (rows.file == file && !rows.lowest.empty()) return &rows;
  rows = WipeRows{};
  CDGManager* mgr = GetDGManager();
  CVTexture* pattern = GetTextureMgr() ? GetTextureMgr()->GetTexture(file.c_str(), false, false) : nullptr;
  CDGTexture* t = pattern ? pattern->GetTexture() : nullptr;
  uint32_t w = 0, h = 0;
  std::vector<uint8_t> rgba;
  const bool read = mgr && mgr->Device() && t && t->GetSurfaceSize(&w, &h) && w > 0 && h > 0 &&
                    mgr->Device()->ReadTexture(t->DeviceId(), &rgba) && rgba.size() == size_t(w) * h * 4;
  if (pattern) pattern->Drop();
  if (!read) return nullptr;
  std::vector<uint8_t> low(h, 255);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) low[y] = std::min(low[y], rgba[(size_t(y) * w + x) * 4]);
  rows.lowest.resize(h);
  for (uint32_t y = 0; y < h; ++y) {
    const float next = std::min(low[(y + h - 1) % h], low[(y + 1) % h]);
    rows.lowest[y] = std::min(static_cast<float>(low[y]), (255.0f * low[y] + next) / 256.0f);
  }
  rows.file = file;
  rows.width = w;
  rows.height = h;
  return &rows;
}

// A placement that only moves, by whole pixels: the sprite's texels then fall on pixel centres
// (on the screen and in the flat default camera alike).
bool OnWholePixels(const Matrix44& m) {
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 4; ++c)
      if (m.m[r][c] != (r == c ? 1.0f : 0.0f)) return false;
  return m.m[3][0] == std::trunc(m.m[3][0]) && m.m[3][1] == std::trunc(m.m[3][1]) && m.m[3][3] == 1.0f;
}

// Hiding a widget hides its whole subtree: hidden buttons then take no pointer and hidden
// animations wait until their widget is shown again.
void Show(CVMenuBase* w, bool on) {
  if (w) w->SetFlagAll(kWfShown, on);
}

bool IsShownWidget(const CVMenuBase* w) { return w && w->TestFlag(kWfShown); }

}  // namespace

CVScene* CreateTitleScene(int32_t id) { return new CVSceneTitle(id); }

void SetTitleWipeDrawsReachedRows(bool on) { g_wipeDrawsReachedRows = on; }

void CVSceneTitle::FindWidgets() {
  CVMenuBase* menu = FindMenu(0);
  mainPanel_ = menu ? menu->FindChild(kWidgetSprite, 0) : nullptr;
  logoWindow_ = mainPanel_ ? mainPanel_->NextSibling() : nullptr;
  mainPicture_ = mainPanel_ ? mainPanel_->FindChild(kWidgetSprite, 0) : nullptr;
  buttonArea_ = mainPanel_ ? mainPanel_->FindChild(kWidgetWindow, 0) : nullptr;
  afterButton_ = buttonArea_ ? buttonArea_->NextSibling() : nullptr;
  thirdWindow_ = mainPanel_ ? mainPanel_->FindChild(kWidgetWindow, 2) : nullptr;
  struct Need {
    const CVMenuBase* w;
    const char* what;
  };
  const Need needs[] = {{menu, "menu 0"},
                        {mainPanel_, "main panel"},
                        {logoWindow_, "logo window"},
                        {mainPicture_, "main picture"},
                        {buttonArea_, "button area"},
                        {afterButton_, "after-button widget"},
                        {thirdWindow_, "third window"}};
  for (const Need& n : needs)
    if (!n.w) plat::Log("title", "layout has no %s; that part of the title is left out", n.what);
}

bool CVSceneTitle::OnStart() {
  GameMode = game_mode::kScriptEnded;
  exitQuestionPending_ = -1;
  FindWidgets();
  lastX_ = lastY_ = -1;
  lastButtons_ = 0;
  musicStarted_ = 0;
  if (ShowOpeningFlag) {
    ShowOpeningFlag = 0;
    SetPhase(kPhaseLogo, 1, 0);
  } else {
    SetPhase(kPhaseMenu, 1, 0);
  }
  return true;
}

bool CVSceneTitle::OnEnter() {
  // Back from the extras the title is still in its extras sub-menu, which replaces the button
  // area: showing the area there would put both button sets on the screen at once.
  if (phase_ != kPhaseExtras) Show(buttonArea_, true);
  return CVScene::OnEnter();
}

bool CVSceneTitle::OnPhaseChange(int32_t oldPhase) {
  TitlePorts& ports = GetTitlePorts();
  switch (phase_) {
    case kPhaseLogo:
      ports.stopMusic();
      Show(mainPanel_, false);
      // OnEnter shows the button area again after this; it must not take clicks under the logo.
      if (buttonArea_) buttonArea_->SetFlagAll(kWfNoHit, true);
      if (logoWindow_) {
        Show(logoWindow_, true);
        // Animation 1 on the logo window, on its first plain-window child and on every widget
        // after that child.
        logoWindow_->ClearAnimeQueue();
        logoWindow_->PlayAnime(1);
        for (CVMenuBase* w = logoWindow_->FindChild(kWidgetWindow, 0); w; w = w->NextSibling()) {
          w->ClearAnimeQueue();
          w->PlayAnime(1);
        }
        logoWindow_->SetFlag(kWfAnimRunning, true);
      }
      ports.setMovieVolume(ports.musicVolume());
      break;
    case kPhaseMovie: {
      ports.stopMusic();
      Show(mainPanel_, false);
      Show(logoWindow_, false);
      if (buttonArea_) buttonArea_->SetFlagAll(kWfNoHit, true);
      const std::string path = std::string(GetModuleDir()) + kOpeningMovie;
      if (!ports.playFullScreenMovie(path.c_str())) plat::Log("title", "opening movie not shown");
      ports.setMovieVolume(ports.musicVolume());
      break;
    }
    case kPhaseMenu:
      if (oldPhase != kPhaseExtras) StartBackdropWipe();  // not when backing out of the extras
      Show(mainPanel_, true);
      Show(logoWindow_, false);
      Show(buttonArea_, true);
      if (buttonArea_) buttonArea_->SetFlagAll(kWfNoHit, true);
      Show(thirdWindow_, false);
      Show(afterButton_, false);
      if (mainPanel_) mainPanel_->cancelId = kExtrasBack;
      SetStepValue(0);
      break;
    case kPhaseExtras:
      Show(buttonArea_, false);
      Show(thirdWindow_, true);
      EnableExtrasButtons();
      SetStepValue(2);
      break;
    default:
      break;
  }
  return true;
}

void CVSceneTitle::StartBackdropWipe() {
  EndBackdropWipe(true);
  if (!mainPanel_) return;
  const std::string pattern = std::string(GetModuleDir()) + kBackdropWipePattern;
  auto* wipe = new CVShaderTransition(pattern.c_str(), kBackdropWipeMs, false);
  backdropWipe_ = mainPanel_->AddShader(new RenderWidgetShader(-1, wipe), false, 0);
}

// Once the wipe has run (or at once with `always`) the backdrop draws plain again.
void CVSceneTitle::EndBackdropWipe(bool always) {
  if (backdropWipe_ < 0 || !mainPanel_) return;
  auto it = mainPanel_->Shaders().find(backdropWipe_);
  if (!always && it != mainPanel_->Shaders().end() && it->second && it->second->IsEnabled()) return;
  SetBackdropRows(-1);
  mainPanel_->RemoveShader(backdropWipe_);
  backdropWipe_ = -1;
}

// While the menu appears and its buttons take no input yet (nothing can take a cover of the title
// then), the backdrop is drawn down to the last row the wipe may have reached: below it the
// effect gives every pixel an alpha of 0, which leaves the pixel as it was. Only for a backdrop
// that shows its whole picture at its own size, unturned and on whole pixels, over a pattern of
// that size, so that the pattern's rows are the screen's.
void CVSceneTitle::LimitBackdropToWipe() {
  int32_t rows = -1;
  auto* panel = dynamic_cast<CVMenuWindow*>(mainPanel_);
  CVSprite* s = panel ? panel->GetSprite() : nullptr;
  CVShaderTransition* wipe = nullptr;
  if (panel && backdropWipe_ >= 0) {
    auto it = panel->Shaders().find(backdropWipe_);
    auto* shader = it != panel->Shaders().end() ? dynamic_cast<RenderWidgetShader*>(it->second.get()) : nullptr;
    wipe = shader ? dynamic_cast<CVShaderTransition*>(shader->Shader()) : nullptr;
  }
  if (g_wipeDrawsReachedRows && phase_ == kPhaseMenu && GetStepValue() < 2 && s && s->texture && wipe &&
      wipe->IsActive() && wipe->HasPattern()) {
    const std::string file = std::string(GetModuleDir()) + kBackdropWipePattern;
    const WipeRows* pattern = ReadWipeRows(file);
    CDGTexture* picture = s->texture->GetTexture();
    uint32_t w = 0, h = 0;
    const float fullH = backdropRows_ >= 0 ? backdropHeight_ : s->height;
    const float fullCellH = backdropRows_ >= 0 ? backdropCellHeight_ : s->cellHeight;
    if (pattern && picture && picture->GetSurfaceSize(&w, &h) && w == pattern->width && h == pattern->height &&
        s->texture->GetWidth() == static_cast<int32_t>(w) && s->texture->GetHeight() == static_cast<int32_t>(h) &&
        s->width == static_cast<float>(w) && fullH == static_cast<float>(h) && s->cellWidth == s->width &&
        fullCellH == fullH && s->uvLeft == 0 && s->uvTop == 0 && s->columns == 1 && s->rows == 1 && s->cell == 0 &&
        s->scale.x == 1 && s->scale.y == 1 && !mainPanel_->TestFlag(kWfMirrorX) && !mainPanel_->TestFlag(kWfMirrorY) &&
        OnWholePixels(s->matrix)) {
      const float lead = std::max(kWipeLeadMs, 2.0f * frameTime_);
      const float t = std::min(1.0f, (wipe->Time() + lead) / kBackdropWipeMs);
      // In pattern levels, with a level to spare for the rounding of the effect's arithmetic.
      const float reach = t * (1.0f + kWipeEdge) * 255.0f + 1.0f;
      if (std::isfinite(reach)) {
        rows = 1;  // a picture of no rows would be no picture at all
        for (uint32_t y = h; y > 0; --y)
          if (pattern->lowest[y - 1] < reach) {
            rows = static_cast<int32_t>(y);
            break;
          }
        if (rows >= static_cast<int32_t>(h)) rows = -1;
      }
    }
  }
  SetBackdropRows(rows);
}

// Shows the backdrop's top `rows` rows only, or (-1) its whole picture again.
void CVSceneTitle::SetBackdropRows(int32_t rows) {
  auto* panel = dynamic_cast<CVMenuWindow*>(mainPanel_);
  CVSprite* s = panel ? panel->GetSprite() : nullptr;
  if (!s || rows == backdropRows_) return;
  if (backdropRows_ < 0) {
    backdropHeight_ = s->height;
    backdropCellHeight_ = s->cellHeight;
    backdropSizeFixed_ = s->sizeFixed;
  }
  if (rows < 0) {
    s->SetCellHeight(backdropCellHeight_);
    s->SetHeight(backdropHeight_);
    s->sizeFixed = backdropSizeFixed_;
  } else {
    s->sizeFixed = true;
    s->SetCellHeight(static_cast<float>(rows));
    s->SetHeight(static_cast<float>(rows));
  }
  backdropRows_ = rows;
}

void CVSceneTitle::StartTitleMusic() {
  if (musicStarted_) return;
  musicStarted_ = 1;
  GetTitlePorts().playMusic(kTitleMusic, kTitleMusicFade);
}

int32_t CVSceneTitle::UpdateMainMenu(int32_t x, int32_t y, int32_t leftClick, int32_t lastHit) {
  TitlePorts& ports = GetTitlePorts();
  if (exitQuestionPending_ == 0) {
    if (GetDialogResult() == 1) ports.requestQuit();
    exitQuestionPending_ = -1;
  }

  EndBackdropWipe(false);
  switch (phase_) {
    case kPhaseMovie:
      if (!ports.allMoviesFinished() && !leftClick) break;
      ports.closeAllMovies();
      SetPhase(kPhaseMenu, 0, 1);
      break;
    case kPhaseLogo:
      if (!logoWindow_ || (IsShownWidget(logoWindow_) && !logoWindow_->IsAnimeQueued())) {
        SetPhase(kPhaseMovie, 0, 1);
      } else if (leftClick && ports.startCounter() >= 2) {
        logoWindow_->FinishAnimeTree();
      }
      break;
    case kPhaseMenu:
      switch (GetStepValue()) {
        case 0:
          StartTitleMusic();
          SetStepValue(1);
          break;
        case 1:
          musicStarted_ = 0;
          if (!mainPanel_ || (IsShownWidget(mainPanel_) && !mainPanel_->IsAnimeQueued())) {
            SetStepValue(2);
            if (buttonArea_) buttonArea_->SetFlagAll(kWfNoHit, false);
          } else if (leftClick) {
            mainPanel_->FinishAnime();
            if (mainPicture_) mainPicture_->FinishAnimeTree();
            if (buttonArea_) buttonArea_->FinishAnimeTree();
            Show(afterButton_, false);
          }
          break;
        case 2:
          switch (lastHit) {
            case kStory:
            case kStorySecond:
              GameMode = game_mode::kMainScript;
              if (!ports.loadStoryScripts()) plat::Log("title", "story script set did not load");
              ports.setSwitch0(lastHit == kStory ? 0 : 1);
              break;
            case kStrategy:
              GameMode = game_mode::kStartSlg;
              break;
            case kQuit:
              if (OpenDialogScene(question_kind::kQuitGame, 0)) exitQuestionPending_ = 0;
              break;
            case kExtras:
              SetPhase(kPhaseExtras, 1, 0);
              break;
            case kTutorial:
              GetSceneMgr().RequestChangeWithCover(kTutorialScene, 1, -1.0f, -1.0f);
              break;
            case kLoad:
              GetSceneMgr().RequestChangeWithCover(kLoadScene, 1, -1.0f, -1.0f);
              break;
            case kSettings:
              GetSceneMgr().RequestChangeWithCover(kSettingsScene, 1, -1.0f, -1.0f);
              break;
            default:
              break;
          }
          break;
        default:
          break;
      }
      break;
    case kPhaseExtras:
      if (GetStepValue() != 2) break;
      StartTitleMusic();
      OmakeSelection = 65535;
      if (lastHit >= kExtrasFirst && lastHit < kExtrasBack) {
        musicStarted_ = 0;
        OmakeSelection = static_cast<uint16_t>(lastHit - kExtrasFirst + 1);
        GetSceneMgr().RequestChangeWithCover(kExtrasScene, 1, -1.0f, -1.0f);
      } else if (lastHit == kExtrasBack) {
        SetPhase(kPhaseMenu, 1, 0);
      }
      break;
    default:
      break;
  }

  lastX_ = x;
  lastY_ = y;
  lastButtons_ = GetSceneMgr().GetMouseButton();
  const int32_t result = CVScene::UpdateMainMenu(x, y, leftClick, lastHit);
  LimitBackdropToWipe();
  return result;
}

bool CVSceneTitle::IsPointerIdle(int32_t x, int32_t y) const {
  return x == lastX_ && y == lastY_ && lastButtons_ == 0 && GetTitlePorts().windowActive() && x != -1 && y != -1;
}

void CVSceneTitle::EnableExtrasButtons() {
  if (!mainPanel_) return;
  for (int32_t btnId = kExtrasFirst; btnId <= kExtrasBack; ++btnId)
    if (CVMenuBtn* b = mainPanel_->FindButtonById(btnId)) b->SetFlag(kWfEnabled, true);
}
