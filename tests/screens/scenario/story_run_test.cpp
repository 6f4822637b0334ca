// The sample story end to end through the headless frame driver: the title's story button, the
// interpreter stepped by the frame in game mode 0, the real scenario scene and message window on
// the sample layout, pictures, voices, a movie and the choices, clicked through like a player
// until the story hands over to the strategy game.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <set>

#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/app_state.h"
#include "core/frame_services.h"
#include "core/fixed_path.h"
#include "core/game_file.h"
#include "movie/movie_mgr.h"
#include "platform/gl/null_device.h"
#include "render/dg_manager.h"
#include "save/system_files.h"
#include "scenario/adv_presenter.h"
#include "scenario/interp/adv_step.h"
#include "scenario/script/adv_script.h"
#include "screens/front/front_scenes.h"
#include "screens/front/scene_title.h"
#include "screens/front/title_ports.h"
#include "screens/scenario/adv_ports.h"
#include "screens/scenario/scene_adv.h"
#include "sound/sound.h"
#include "tests/support/device_frame_graphics.h"
#include "tests/support/frame_driver.h"
#include "tests/support/game_data_folder.h"
#include "tests/support/screen_run.h"
#include "ui/menus/menu_mgr.h"
#include "ui/scenes/scene_frame_adapter.h"
#include "ui/scenes/scene_mgr.h"
#include "save/save_slot.h"
#include "screens/front/scene_save.h"
#include "screens/scenario/adv_window_state.h"
#include "ui/widgets/menu_button.h"
#include "ui/widgets/menu_list.h"
#include "ui/widgets/menu_text.h"
#include "ui/widgets/menu_window.h"
#include "ui/widgets/widget_movie_port.h"
#include "world/world_tables.h"
#include "render/effect/shader.h"
#include "tests/support/scoped_services.h"
#include "ui/widgets/widget_services.h"
#include "scenario/scenario_services.h"

namespace fs = std::filesystem;

namespace {

class StoryHooks : public FrameGameHooks {
 public:
  void UpdateSoundFades() override { ::UpdateSoundFades(); }
  void UpdateMovies() override { GetMovieMgr().UpdateMovies(); }
  bool MovieOwnsDisplay() override { return GetMovieMgr().BlocksDisplay(); }
  void StepAdvScript() override { ::StepAdvScript(); }
};

void EnsureScene() {
  CVScene* cur = GetSceneMgr().GetCurrentScene();
  if (!cur || cur->GetSceneId() != 2) GetSceneMgr().ChangeScene(2, 0);
}

class StoryRun : public ::testing::Test {
 protected:
  void SetUp() override {
    const fs::path data = fs::path(V4_TEST_GAME_DIR) / "Data";
    ASSERT_TRUE(fs::exists(data / "layout" / "adv.lay")) << "build the sample data first";
    ASSERT_TRUE(folder_.Ready()) << "no temporary game folder";
    LoadSystemData();
    InitSound();
    GetMovieMgr().Init();
    GetMovieMgr().SetWaitForDecoder(true);
    ResetTitlePorts();
    ResetAdvPorts();
    ShowOpeningFlag = 0;
    dg_ = new CDGManager();
    v4test::StartNullDevice(dg_);
    graphics_ = std::make_unique<v4test::DeviceFrameGraphics>(dg_);
    driver_ = std::make_unique<FrameDriver>(&scenes_, &hooks_, graphics_.get());
    GetMenuMgr().Init(GetModuleDir());
    CVSceneMgr& mgr = GetSceneMgr();
    mgr.Reset();
    ASSERT_TRUE(InitSceneSystem());
    RegisterFrontScenes(mgr);
    RegisterScenarioScenes(mgr);
    InstallMember(&ScenarioServices::sceneEnsurer, &EnsureScene);
  }
  void TearDown() override {
    InstallMember(&ScenarioServices::sceneEnsurer, nullptr);
    GetSceneMgr().Reset();
    GetMenuMgr().DeleteAllRoots();
    GetMovieMgr().CloseAll();
    SetDGManager(nullptr);
    if (dg_) dg_->Release();
    driver_.reset();
    ReleaseSound();
    ResetTitlePorts();
    ResetAdvPorts();
    GetAdvScript().ClearBacklog();
    ReturnToSlgFlag = 0;
    ShowOpeningFlag = 1;
    GameMode = 1;
  }

  // The title menu, then its story button (docs/layouts.md: the first button of the area).
  void StartStory() {
    driver_->TicksUntil(300, [] {
      auto* t = dynamic_cast<CVSceneTitle*>(GetSceneById(1));
      return t && t->GetPhase() == CVSceneTitle::kPhaseMenu && t->GetStepValue() == 2;
    });
    Click(480 + 160, 320 + 32, 6);
  }
  static void ButtonCentre(CVMenuBase* root, int32_t id, int* x, int* y) {
    const ScreenPoint p = v4test::ButtonCentre(root, id);
    *x = p.x;
    *y = p.y;
  }

  void Click(int x, int y, int after = 2) { driver_->Click({x, y}, false, {2, 2, after}); }

  CVSceneADV* Scene() const {
    return GetSceneMgr().GetCurrentSceneId() == 2 ? dynamic_cast<CVSceneADV*>(GetSceneById(2)) : nullptr;
  }
  // Plays on as a player does (a click on empty screen for every message and movie, the choices
  // taken from `answers` (0-based, then the first)) until stop() holds on a frame; every frame is
  // shown to watch() first. Whether stop() held.
  bool PlayUntil(const std::function<bool(CVSceneADV*, CVMenuADV*)>& stop, std::vector<int> answers = {},
                 const std::function<void(CVSceneADV*, CVMenuADV*)>& watch = nullptr, int budget = 8000) {
    size_t next = 0;
    bool choiceOpen = false;  // a list counts once, however many clicks it takes
    for (int i = 0; i < budget && GameMode == 0; ++i) {
      CVSceneADV* s = Scene();
      CVMenuADV* w = s ? s->Window() : nullptr;
      if (!w) {
        driver_->Tick();
        continue;
      }
      if (watch) watch(s, w);
      if (stop(s, w)) return true;
      if (!w->Bit(CVMenuADV::kWsChoice) && choiceOpen) {
        choiceOpen = false;
        ++next;
      }
      if (w->Bit(CVMenuADV::kWsChoice)) {
        choiceOpen = true;
        const int n = w->ChoiceCount();
        const int pick = next < answers.size() ? answers[next] : 0;
        driver_->Ticks(3);
        Click(640, 360 - n * 40 + pick * 80 + 28);
      } else if (s->WaitAdvance() || s->IsMoviePlaying()) {
        Click(640, 200);
      } else {
        driver_->Tick();
      }
    }
    return false;
  }
  static bool Waiting(CVSceneADV* s, CVMenuADV* w) { return s->WaitAdvance() && !w->IsMessageBusy(); }
  void PressKey(int vk, int held = 1) {
    driver_->SetKey(vk, true);
    driver_->Ticks(held);
    driver_->SetKey(vk, false);
    driver_->Ticks(3);
  }

  v4test::GameDataFolder folder_{"v4_story"};
  CDGManager* dg_ = nullptr;
  SceneFrameAdapter scenes_;
  StoryHooks hooks_;
  std::unique_ptr<v4test::DeviceFrameGraphics> graphics_;
  std::unique_ptr<FrameDriver> driver_;
};

TEST_F(StoryRun, FromTheStoryButtonThroughTheChoicesToTheStrategyHandOver) {
  // The title menu, then its story button (docs/layouts.md: the first button of the area).
  for (int i = 0; i < 300; ++i) {
    auto* t = dynamic_cast<CVSceneTitle*>(GetSceneById(1));
    if (t && t->GetPhase() == CVSceneTitle::kPhaseMenu && t->GetStepValue() == 2) break;
    driver_->Tick();
  }
  Click(480 + 160, 320 + 70 * 0 + 32, 6);
  ASSERT_EQ(GameMode, 0);

  int choices = 0, messages = 0, pictures = 0;
  bool sawVoice = false;
  for (int i = 0; i < 6000 && GameMode == 0; ++i) {
    auto* s = dynamic_cast<CVSceneADV*>(GetSceneById(2));
    CVMenuADV* w = s ? s->Window() : nullptr;
    if (!w || GetSceneMgr().GetCurrentSceneId() != 2) {
      driver_->Tick();
      continue;
    }
    pictures = std::max(pictures, static_cast<int>(w->LayerCount()));
    sawVoice = sawVoice || IsChannelPlaying(kSoundChannelVoice);
    if (w->Bit(CVMenuADV::kWsChoice)) {
      // The first choice, where the sample layout puts it for this many choices.
      const int n = w->ChoiceCount();
      driver_->Ticks(3);
      Click(640, 360 - n * 40 + 28);
      ++choices;
    } else if (s->WaitAdvance() || s->IsMoviePlaying()) {
      Click(640, 200);  // empty screen: completes the page, then advances
      ++messages;
    } else {
      driver_->Tick();
    }
  }
  EXPECT_EQ(GameMode, 11) << "the story hands over to the strategy game";
  EXPECT_EQ(ReturnToSlgFlag, 1);
  EXPECT_GE(choices, 2);
  EXPECT_GE(messages, 20);
  EXPECT_GE(pictures, 2) << "a background and characters were shown";
  EXPECT_GT(GetAdvScript().GetBacklogCount(), 10u);
  (void)sawVoice;
}

// The title's "第二幕から" (switch 0 = 1, the number the strategy game's new-turn event also uses)
// plays the story's second act, with its choice, and hands over to the strategy game; it is not the
// one-line new-turn event.
TEST_F(StoryRun, SecondActButtonPlaysTheSecondActIntoTheStrategyGame) {
  driver_->TicksUntil(300, [] {
    auto* t = dynamic_cast<CVSceneTitle*>(GetSceneById(1));
    return t && t->GetPhase() == CVSceneTitle::kPhaseMenu && t->GetStepValue() == 2;
  });
  Click(480 + 160, 320 + 70 * 1 + 32, 6);
  ASSERT_EQ(GameMode, 0);
  int choices = 0;
  std::vector<std::string> pages;
  for (int i = 0; i < 6000 && GameMode == 0; ++i) {
    auto* s = dynamic_cast<CVSceneADV*>(GetSceneById(2));
    CVMenuADV* w = s ? s->Window() : nullptr;
    if (!w || GetSceneMgr().GetCurrentSceneId() != 2) {
      driver_->Tick();
      continue;
    }
    if (w->Bit(CVMenuADV::kWsChoice)) {
      driver_->Ticks(3);
      Click(640, 360 - w->ChoiceCount() * 40 + 28);
      ++choices;
    } else if (s->WaitAdvance() && !w->IsMessageBusy()) {
      if (pages.empty() || pages.back() != w->PageText()) pages.emplace_back(w->PageText());
      Click(640, 200);
    } else if (s->WaitAdvance() || s->IsMoviePlaying()) {
      Click(640, 200);
    } else {
      driver_->Tick();
    }
  }
  EXPECT_EQ(GameMode, 11) << "the act hands over to the strategy game";
  EXPECT_GE(choices, 1) << "the council's choice";
  ASSERT_GE(pages.size(), 12u);
  bool news = false;
  for (const std::string& p : pages) news = news || p.find("鷲尾家が倒れました") != std::string::npos;
  EXPECT_TRUE(news) << "the act's own story";
  EXPECT_NE(pages.front().find("第二幕"), std::string::npos) << "the act opens with its title";
  for (const std::string& p : pages) EXPECT_EQ(p.find("にございます。雪が"), std::string::npos) << "not a season line";
}

TEST_F(StoryRun, QuickSaveMidMessageWithPicturesThenLoadResumesThere) {
  for (int i = 0; i < 300; ++i) {
    auto* t = dynamic_cast<CVSceneTitle*>(GetSceneById(1));
    if (t && t->GetPhase() == CVSceneTitle::kPhaseMenu && t->GetStepValue() == 2) break;
    driver_->Tick();
  }
  Click(480 + 160, 320 + 32, 6);
  ASSERT_EQ(GameMode, 0);
  // Play until a message waits with a standing picture and a sprite on screen and nothing moving.
  CVSceneADV* s = nullptr;
  CVMenuADV* w = nullptr;
  bool found = false;
  for (int i = 0; i < 6000 && GameMode == 0 && !found; ++i) {
    s = dynamic_cast<CVSceneADV*>(GetSceneById(2));
    w = s ? s->Window() : nullptr;
    if (!w || GetSceneMgr().GetCurrentSceneId() != 2) {
      driver_->Tick();
      continue;
    }
    if (w->Bit(CVMenuADV::kWsChoice)) {
      driver_->Ticks(3);
      Click(640, 360 - w->ChoiceCount() * 40 + 28);
    } else if (s->WaitAdvance() && !w->IsMessageBusy() && !s->IsCharMoving() && !s->IsSpriteAnimating() &&
               !s->IsPageSwapping() && w->Layer(adv::LayerKind::kSprite, 1) && w->Layer(adv::LayerKind::kChar, 0)) {
      found = true;
    } else if (s->WaitAdvance() || s->IsMoviePlaying()) {
      Click(640, 200);
    } else {
      driver_->Tick();
    }
  }
  ASSERT_TRUE(found) << "the sample story shows a character and a sprite together";
  const std::vector<uint8_t> pictures = w->SaveState();
  const int32_t readId = w->ReadId();
  const std::string page = w->PageText();
  const FixedPath path((std::string(GetModuleDir()) + "SaveData\\01\\adv.dat").c_str());
  ASSERT_TRUE(GetAdvScript().SaveAdvData(path));

  // The story goes on a few messages, then the saved game is loaded.
  for (int n = 0; n < 4 && GameMode == 0;) {
    if (w->Bit(CVMenuADV::kWsChoice)) {
      driver_->Ticks(3);
      Click(640, 360 - w->ChoiceCount() * 40 + 28);
    } else if (s->WaitAdvance()) {
      Click(640, 200);
      ++n;
    } else {
      driver_->Tick();
    }
  }
  ASSERT_NE(w->ReadId(), readId);
  ASSERT_TRUE(GetAdvScript().LoadAdvData(path));
  GameMode = 0;
  driver_->Ticks(30);
  ASSERT_EQ(dynamic_cast<CVSceneADV*>(GetSceneById(2)), s);
  EXPECT_EQ(w->ReadId(), readId) << "resumes at the saved message";
  EXPECT_EQ(std::string(w->PageText()), page);
  EXPECT_EQ(w->SaveState(), pictures) << "the same pictures, places and sprite";
  EXPECT_TRUE(s->WaitAdvance());
}

// The message window's title button asks (the dialog scene over the story, which keeps running
// beneath it); "はい" goes back to the title and the story stops, "いいえ" goes on with the story.
TEST_F(StoryRun, TitleButtonAnsweredYesReturnsToTheTitle) {
  StartStory();
  ASSERT_EQ(GameMode, 0);
  CVSceneADV* s = nullptr;
  for (int i = 0; i < 2000 && !(s && s->WaitAdvance()); ++i) {
    s = GetSceneMgr().GetCurrentSceneId() == 2 ? dynamic_cast<CVSceneADV*>(GetSceneById(2)) : nullptr;
    if (!(s && s->WaitAdvance())) driver_->Tick();
  }
  ASSERT_TRUE(s && s->WaitAdvance()) << "the story shows a message";
  int x = 0, y = 0;
  ButtonCentre(s->Window(), CVMenuADV::kBtnTitle, &x, &y);
  ASSERT_GE(x, 0);
  struct Case {
    int32_t answer;  // the dialog's button: 1 はい, 2 いいえ
    bool toTitle;
  };
  for (const Case c : {Case{2, false}, Case{1, true}}) {
    SCOPED_TRACE(c.toTitle ? "yes" : "no");
    Click(x, y, 6);
    ASSERT_EQ(GetSceneMgr().GetCurrentSceneId(), 10) << "the question is open";
    int ax = 0, ay = 0;
    ButtonCentre(GetSceneById(10)->FindMenu(0), c.answer, &ax, &ay);
    ASSERT_GE(ax, 0);
    const int64_t readId = s->Window()->ReadId();
    Click(ax, ay, 2);
    for (int i = 0; i < 60 && GetSceneMgr().GetCurrentSceneId() == 10; ++i) driver_->Tick();
    driver_->Ticks(10);
    if (!c.toTitle) {
      EXPECT_EQ(GetSceneMgr().GetCurrentSceneId(), 2);
      EXPECT_EQ(GameMode, 0);
      EXPECT_EQ(s->Window()->ReadId(), readId) << "the answer is not a click on the message";
      continue;
    }
    EXPECT_EQ(GetSceneMgr().GetCurrentSceneId(), 1) << "back on the title";
    EXPECT_NE(GameMode, 0) << "the story script no longer runs";
  }
}

// The dawn interlude: the light comes in through the movie transition and goes through the pattern
// wipe; the petal sprite shows one 64 x 64 cell of its four at a time and turns through them; it
// is gone when the interlude ends, so neither the next scenes nor their saves keep it.
TEST_F(StoryRun, TheDawnInterludeRunsItsTransitionsAndLeavesNoSpriteBehind) {
  ScopedServices<UiServices> scopedUi([&](UiServices& sv) { sv.movies = MovieWidgetPort(); });
  ScopedServices<RenderServices> scopedRender2([&](RenderServices& sv) { sv.shaderMovies = MovieShaderPort(); });
  StartStory();
  ASSERT_EQ(GameMode, 0);
  bool movie = false, pattern = false, sprite = false, wholeSheet = false;
  std::set<int32_t> cells;
  auto watch = [&](CVSceneADV*, CVMenuADV* w) {
    movie = movie || w->LayerTransition(0) == CVMenuADV::TransitionKind::kMovie;
    pattern = pattern || w->LayerTransition(0) == CVMenuADV::TransitionKind::kPattern;
    if (CVMenuWindow* sp = w->Layer(adv::LayerKind::kSprite, 1)) {
      sprite = true;
      wholeSheet = wholeSheet || sp->size.x != 64.0f || sp->size.y != 64.0f;
      cells.insert(sp->GetState());
    }
  };
  // To the council's first message (the page flipped to the castle hall, 花 back in).
  auto council = [](CVSceneADV* s, CVMenuADV* w) {
    CVMenuWindow* page = w->Layer(adv::LayerKind::kPage, w->ShownPage());
    return Waiting(s, w) && page && std::string(page->pictureName.CStr()).find("bg_castle") != std::string::npos;
  };
  ASSERT_TRUE(PlayUntil(council, {}, watch));
  EXPECT_TRUE(movie) << "the dawn comes in through the movie transition";
  EXPECT_TRUE(pattern) << "and goes through the pattern wipe";
  EXPECT_TRUE(sprite);
  EXPECT_FALSE(wholeSheet) << "one cell of the sheet at a time";
  EXPECT_GE(cells.size(), 3u) << "the petal turns through its cells";
  CVMenuADV* w = Scene()->Window();
  EXPECT_EQ(w->Layer(adv::LayerKind::kSprite, 1), nullptr) << "the petal is gone after the interlude";
  EXPECT_EQ(w->LayerTransition(0), CVMenuADV::TransitionKind::kNone);
  adv::WindowStateData saved;
  const std::vector<uint8_t> bytes = w->SaveState();
  ASSERT_TRUE(adv::DecodeWindowState(bytes.data(), bytes.size(), saved, nullptr));
  for (const adv::LayerRecord& l : saved.layers) {
    EXPECT_NE(l.kind, adv::LayerKind::kSprite) << "a save keeps no sprite";
    if (l.kind == adv::LayerKind::kEffect) {
      EXPECT_EQ(l.visible, 0) << "nor the light that went out";
    }
  }
}

// The envoy's letter comes in over the hall and, once read, its page turns over like a card: the
// letter turns away about the vertical axis, the next page turns in, and then the hall comes back.
// No standing picture covers the letter while it is read; 花 and 影丸 come back with the hall.
TEST_F(StoryRun, TheEnvoysLetterTurnsOverAsAPage) {
  StartStory();
  ASSERT_EQ(GameMode, 0);
  auto picture = [](CVMenuADV* w, int page) {
    CVMenuWindow* p = w->Layer(adv::LayerKind::kPage, page);
    return std::string(p ? p->pictureName.CStr() : "");
  };
  bool read = false, away = false, in = false, onlyAboutY = true, covered = false;
  auto watch = [&](CVSceneADV* s, CVMenuADV* w) {
    const int shown = w->ShownPage();
    const bool letter = picture(w, shown).find("letter") != std::string::npos;
    read = read || (letter && Waiting(s, w));
    for (int slot = 0; slot < 2; ++slot) {
      CVMenuWindow* c = w->Layer(adv::LayerKind::kChar, slot);
      if (letter && Waiting(s, w) && c && c->TestFlag(kWfShown)) covered = true;
    }
    CVMenuWindow* out = w->Layer(adv::LayerKind::kPage, shown);
    CVMenuWindow* next = w->Layer(adv::LayerKind::kPage, 1 - shown);
    if (letter && read && out && out->rotation.y > 0.0f) away = true;
    if (away && w->Bit(CVMenuADV::kWsPageSwap2) && next && next->rotation.y > 0.0f) in = true;
    for (CVMenuWindow* p : {out, next})
      if (p && (p->rotation.x != 0.0f || p->rotation.z != 0.0f)) onlyAboutY = false;
  };
  auto hallAgain = [&](CVSceneADV* s, CVMenuADV* w) {
    return in && Waiting(s, w) && picture(w, w->ShownPage()).find("bg_castle") != std::string::npos;
  };
  // Trust 影丸, then seek peace.
  ASSERT_TRUE(PlayUntil(hallAgain, {0, 2}, watch)) << "read " << read << " away " << away << " in " << in;
  EXPECT_TRUE(onlyAboutY);
  EXPECT_FALSE(covered) << "a standing picture stood over the letter";
  for (int slot = 0; slot < 2; ++slot) {
    CVMenuWindow* c = Scene()->Window()->Layer(adv::LayerKind::kChar, slot);
    EXPECT_TRUE(c && c->TestFlag(kWfShown)) << "slot " << slot << " back with the hall";
  }
  CVMenuWindow* hall = Scene()->Window()->Layer(adv::LayerKind::kPage, Scene()->Window()->ShownPage());
  ASSERT_NE(hall, nullptr);
  EXPECT_FLOAT_EQ(hall->rotation.y, 0.0f);
  EXPECT_FALSE(Scene()->IsPageSwapping());
}

// The window breaks its lines off closing punctuation: the council's line whose 35th character is
// "。" keeps it on the first line rather than starting the second with it.
TEST_F(StoryRun, AFullStopNeverStartsALine) {
  StartStory();
  ASSERT_EQ(GameMode, 0);
  // Trusting 影丸 at the first choice leads to the line.
  const std::string line = "影丸の知らせが確かなら、敵が峠を越えるのは明日の昼。まだ時はあります。";
  ASSERT_TRUE(PlayUntil([&](CVSceneADV* s, CVMenuADV* w) { return Waiting(s, w) && w->PageText() == line; }));
  CVMenuADV* w = Scene()->Window();
  const std::string first = w->LineText(0)->Text();
  EXPECT_EQ(first, line) << "the stop stays on the line it ends";
  EXPECT_STREQ(w->LineText(1)->Text(), "");
}

// The backlog wraps a long page within its rows: none of its lines is longer than the row holds.
TEST_F(StoryRun, TheBacklogWrapsLongLines) {
  StartStory();
  ASSERT_EQ(GameMode, 0);
  // The first choice follows the page about 影丸's past (41 characters).
  ASSERT_TRUE(PlayUntil([](CVSceneADV*, CVMenuADV* w) { return w->Bit(CVMenuADV::kWsChoice); }));
  CVMenuADV* w = Scene()->Window();
  int x = 0, y = 0;
  ButtonCentre(w, CVMenuADV::kBtnBacklog, &x, &y);
  ASSERT_GE(x, 0);
  Click(x, y, 6);
  ASSERT_TRUE(w->Bit(CVMenuADV::kWsBacklog));
  CVMenuBase* panel = w->BacklogPanel();
  bool wrapped = false;
  for (int r = 0; r < CVMenuADV::kBacklogRows; ++r) {
    CVMenuBase* row = panel->FindButtonById(CVMenuADV::kBtnBacklogRow0 + r);
    auto* t = row ? dynamic_cast<CVMenuText*>(row->FindChild(kWidgetText, 1)) : nullptr;
    ASSERT_NE(t, nullptr);
    const std::string text = t->Text();
    wrapped = wrapped || text.find('\n') != std::string::npos;
    // The text's cells (size + 1 texels), a hanging stop included, stay inside the row's frame
    // with a margin on the right and below.
    const size_t fits = adv::LineChars(t->size.x, t->fontSize) + 1;
    const float cell = static_cast<float>(t->fontSize + 1);
    const size_t lines = adv::AreaLines(t->size.y, t->fontSize, 0);
    EXPECT_LE(t->position.x + static_cast<float>(fits) * cell, row->size.x - 16.0f) << "row " << r;
    EXPECT_LE(t->position.y + static_cast<float>(lines) * cell, row->size.y - 8.0f) << "row " << r;
    size_t from = 0, count = 0;
    while (from <= text.size()) {
      size_t to = text.find('\n', from);
      if (to == std::string::npos) to = text.size();
      EXPECT_LE(adv::SjisCharCount(std::string_view(text).substr(from, to - from)), fits) << "row " << r;
      ++count;
      from = to + 1;
    }
    EXPECT_LE(count, lines) << "row " << r;
  }
  // The scroll bar shows both arrows and its knob.
  auto* bar = dynamic_cast<CVMenuSBar*>(panel->FindChild(kWidgetSBar, 0));
  ASSERT_NE(bar, nullptr);
  for (CVMenuBase* part : {static_cast<CVMenuBase*>(bar->upButton), static_cast<CVMenuBase*>(bar->downButton),
                           static_cast<CVMenuBase*>(bar->knob)}) {
    ASSERT_NE(part, nullptr);
    EXPECT_TRUE(part->TestFlag(kWfShown));
  }
  EXPECT_NE(std::string(bar->upButton->pictureName.CStr()), std::string(bar->downButton->pictureName.CStr()))
      << "an arrow each way";
  EXPECT_TRUE(wrapped) << "the long page was wrapped";
  driver_->Click({640, 360}, true, {2, 2, 6});
  EXPECT_FALSE(w->Bit(CVMenuADV::kWsBacklog)) << "a right click closes it";
}

// Every page of the story up to the council fills its lines to the window's text area: a line
// that wraps holds all the area takes (one less where an opening bracket moved on), none runs
// past the area by more than a closing mark, and the area reaches to the frame's inner margin.
TEST_F(StoryRun, MessageLinesFillTheWindowBeforeTheyWrap) {
  StartStory();
  ASSERT_EQ(GameMode, 0);
  int wrapped = 0;
  std::set<std::string> pages;
  auto check = [&](CVSceneADV* s, CVMenuADV* w) {
    if (!Waiting(s, w) || !pages.insert(w->PageText()).second) return;
    const size_t fits = w->LineChars();
    CVMenuText* first = w->LineText(0);
    const int cell = first->fontSize + 1;
    // A full line (with its closing mark) ends within two cells of the frame's inner margin on the
    // right, as wide as the text's on the left.
    const float end = first->position.x + static_cast<float>((fits + 1) * static_cast<size_t>(cell));
    const float margin = w->MessageFrame()->size.x - first->position.x;
    EXPECT_GE(end, margin - 2.0f * static_cast<float>(cell));
    EXPECT_LE(end, margin + static_cast<float>(cell));
    for (int l = 0; l + 1 < CVMenuADV::kPageLines; ++l) {
      const std::string line = w->LineText(l)->Text(), next = w->LineText(l + 1)->Text();
      const size_t n = adv::SjisCharCount(line);
      EXPECT_LE(n, fits + 1) << line;
      const std::string page = w->PageText();
      const size_t at = page.find(line);
      const bool byFeed = at != std::string::npos && page.size() > at + line.size() && page[at + line.size()] == '\n';
      if (!next.empty() && !byFeed) {
        ++wrapped;
        EXPECT_GE(n + 1, fits) << "line " << l << " wrapped early: " << line << " / " << next;
      }
    }
  };
  auto council = [](CVSceneADV* s, CVMenuADV* w) {
    CVMenuWindow* page = w->Layer(adv::LayerKind::kPage, w->ShownPage());
    return Waiting(s, w) && page && std::string(page->pictureName.CStr()).find("bg_castle") != std::string::npos;
  };
  ASSERT_TRUE(PlayUntil(council, {}, check));
  EXPECT_GT(pages.size(), 10u);
  EXPECT_GT(wrapped, 0) << "some page was long enough to wrap";
}

// Hiding the window with a right click and showing it again brings back what was shown: the name
// plate over a spoken line, none over narration (before any speaker and after one).
TEST_F(StoryRun, HidingAndShowingTheWindowKeepsNarrationWithoutANamePlate) {
  StartStory();
  ASSERT_EQ(GameMode, 0);
  struct Case {
    const char* page;
    bool plate;
  } cases[] = {{"その夜、城下には季節はずれの霧が立ちこめていた。", false},
               {"殿、まだ起きておられたのですか。", true},
               {"影丸の姿は、霧に溶けるように消えた。", false}};
  for (const Case& c : cases) {
    ASSERT_TRUE(PlayUntil([&](CVSceneADV* s, CVMenuADV* w) {
      return Waiting(s, w) && w->PageText() == std::string(c.page);
    })) << c.page;
    CVMenuADV* w = Scene()->Window();
    EXPECT_EQ(w->NamePlate()->TestFlag(kWfShown), c.plate) << c.page;
    driver_->Click({640, 200}, true, {2, 2, 4});
    EXPECT_TRUE(w->Bit(CVMenuADV::kWsHidden)) << c.page;
    EXPECT_FALSE(w->NamePlate()->TestFlag(kWfShown)) << c.page;
    driver_->Click({640, 200}, true, {2, 2, 4});
    EXPECT_FALSE(w->Bit(CVMenuADV::kWsHidden)) << c.page;
    EXPECT_EQ(w->NamePlate()->TestFlag(kWfShown), c.plate) << c.page << " after showing it again";
    EXPECT_TRUE(w->LineText(0)->TestFlag(kWfShown)) << c.page;
  }
}

// A line continued after a click ("まったく、心の臓に悪い。" after 花's question) is one page: its
// backlog entry is the whole page, once, not the first part and then the whole again.
TEST_F(StoryRun, AContinuedLineIsOneBacklogEntry) {
  StartStory();
  ASSERT_EQ(GameMode, 0);
  const std::string rest = "まったく、心の臓に悪い。";
  ASSERT_TRUE(PlayUntil([&](CVSceneADV* s, CVMenuADV* w) {
    return Waiting(s, w) && std::string(w->PageText()).find(rest) == std::string::npos &&
           GetAdvScript().GetBacklogCount() > 0 &&
           std::string(GetAdvScript().GetBacklogEntry(0)->text).find(rest) != std::string::npos;
  }));
  AdvScript& script = GetAdvScript();
  const std::string whole = script.GetBacklogEntry(0)->text;
  EXPECT_NE(whole.find("影丸、おぬしはいつからそこに。"), std::string::npos) << whole;
  for (uint32_t i = 1; i < script.GetBacklogCount(); ++i) {
    const std::string older = script.GetBacklogEntry(i)->text;
    EXPECT_NE(whole.rfind(older, 0), 0u) << "entry " << i << " repeats the page's first part: " << older;
  }
}

// With the default skip setting (read messages only), Ctrl or the skip button over an unread
// message being revealed does nothing: no skip mode is left on, and once the page is whole the
// first Return advances it.
TEST_F(StoryRun, SkipOverUnreadTextLeavesReturnToAdvance) {
  StartStory();
  ASSERT_EQ(GameMode, 0);
  std::fill(GetAdvScript().readMessages.begin(), GetAdvScript().readMessages.end(), 0);
  struct Case {
    const char* name;
    bool button;
  } cases[] = {{"ctrl", false}, {"skip button", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(PlayUntil([](CVSceneADV* s, CVMenuADV* w) { return s->WaitAdvance() && w->IsMessageBusy(); }));
    CVSceneADV* s = Scene();
    CVMenuADV* w = s->Window();
    ASSERT_FALSE(w->IsMessageRead());
    const int32_t readId = w->ReadId();
    if (c.button) {
      int x = 0, y = 0;
      ButtonCentre(w, CVMenuADV::kBtnSkip, &x, &y);
      ASSERT_GE(x, 0);
      Click(x, y, 6);  // the pointer stays on the button
    } else {
      PressKey(VK_CONTROL, 10);
    }
    EXPECT_EQ(w->ReadId(), readId) << "an unread message is not skipped";
    EXPECT_TRUE(s->WaitAdvance());
    EXPECT_FALSE(s->IsSkip());
    // The page reveals on at its speed; once it is whole the first Return advances it.
    for (int i = 0; i < 600 && w->IsMessageBusy(); ++i) driver_->Tick();
    ASSERT_FALSE(w->IsMessageBusy());
    EXPECT_EQ(w->ReadId(), readId);
    PressKey(VK_RETURN);
    for (int i = 0; i < 60 && w->ReadId() == readId; ++i) driver_->Tick();
    EXPECT_NE(w->ReadId(), readId) << "the first Return advances";
  }
}

// Skip and auto go on through the interlude as they went before it: the full-screen movie and the
// dawn's light coming in through its mask movie leave the mode on, and the pages after them go by
// with no input up to the council. Turned on over the last page before the interlude, by its
// button as a player does. With the default setting (read pages only) skip goes on over pages
// read before and stops at the first unread one, the dawn's page of a first reading.
struct InterludeCase {
  const char* name;
  uint32_t skipUnread;  // the settings' skip: 0 read pages only, 1 every page
  bool readBefore;      // every page of the story read in an earlier game, else those up to the interlude
  bool autoMode;        // the auto button rather than skip
  bool goesOn;          // past the dawn and the petal without input
};

class StoryInterlude : public StoryRun, public ::testing::WithParamInterface<InterludeCase> {};

TEST_P(StoryInterlude, ModeGoesOnPastTheMovieAndTheDawn) {
  const InterludeCase c = GetParam();
  constexpr int kSkipUnread = 21;
  // The setting and the read pages go back as they were, whatever the test's end.
  struct Restore {
    uint32_t skip = SysConfigBlock[kSkipUnread];
    std::vector<uint8_t> read = GetAdvScript().readMessages;
    ~Restore() {
      SysConfigBlock[kSkipUnread] = skip;
      GetAdvScript().readMessages = read;
    }
  } restore;
  SysConfigBlock[kSkipUnread] = c.skipUnread;
  // The dawn comes in through its mask movie, as in the game.
  ScopedServices<UiServices> scopedUi([&](UiServices& sv) { sv.movies = MovieWidgetPort(); });
  ScopedServices<RenderServices> scopedRender([&](RenderServices& sv) { sv.shaderMovies = MovieShaderPort(); });
  StartStory();
  ASSERT_EQ(GameMode, 0);
  AdvScript& script = GetAdvScript();
  std::fill(script.readMessages.begin(), script.readMessages.end(), 0);  // pages read as they are played
  const std::string last = "夜が明けたら、評定を開きましょう。皆を集めます。";
  ASSERT_TRUE(PlayUntil([&](CVSceneADV* s, CVMenuADV* w) { return Waiting(s, w) && w->PageText() == last; }));
  CVSceneADV* s = Scene();
  // An earlier game read every page, or stopped on this one.
  if (c.readBefore) std::fill(script.readMessages.begin(), script.readMessages.end(), 1);
  script.readMessages[static_cast<size_t>(s->Window()->ReadId())] = 1;
  int x = 0, y = 0;
  ButtonCentre(s->Window(), c.autoMode ? CVMenuADV::kBtnAuto : CVMenuADV::kBtnSkip, &x, &y);
  ASSERT_GE(x, 0);
  Click(x, y, 6);
  ASSERT_TRUE(c.autoMode ? s->IsAuto() : s->IsSkip());

  // No input from here on: frames only, the pointer left on the button.
  const std::string dawn = "夜明け。霧は晴れ、峠の向こうに朝日がのぼる。";
  const std::string petal = "……花びら。峠の向こうは、もう春なのですね。";
  bool movie = false;
  std::vector<std::string> pages;
  int dawnFrames = 0;
  auto pastPetal = [&] {
    auto it = std::find(pages.begin(), pages.end(), petal);
    return it != pages.end() && it + 1 != pages.end();
  };
  for (int i = 0; i < 6000 && GameMode == 0 && !pastPetal() && dawnFrames < 1500; ++i) {
    driver_->Tick();
    s = Scene();
    CVMenuADV* w = s ? s->Window() : nullptr;
    if (!w) continue;
    movie = movie || s->IsMoviePlaying();
    if (w->ReadId() >= 0 && (pages.empty() || pages.back() != w->PageText())) pages.emplace_back(w->PageText());
    if (w->ReadId() >= 0 && w->PageText() == dawn) ++dawnFrames;
  }
  EXPECT_TRUE(movie) << "the interlude's movie played";
  ASSERT_NE(std::find(pages.begin(), pages.end(), dawn), pages.end()) << "the dawn's page was shown";
  s = Scene();
  ASSERT_NE(s, nullptr);
  if (c.goesOn) {
    EXPECT_TRUE(pastPetal()) << "stood " << dawnFrames << " frames on the dawn's page";
    EXPECT_TRUE(c.autoMode ? s->IsAuto() : s->IsSkip()) << "the mode is still on";
  } else {
    // The dawn's page is a first reading: skip ends there and the page waits for the player.
    EXPECT_FALSE(pastPetal());
    EXPECT_EQ(s->Window()->PageText(), dawn);
    EXPECT_FALSE(s->IsSkip()) << "skip ends at an unread page";
    EXPECT_TRUE(s->WaitAdvance());
  }
}

INSTANTIATE_TEST_SUITE_P(Modes, StoryInterlude,
                         ::testing::Values(InterludeCase{"SkipEveryPageFirstReading", 1, false, false, true},
                                           InterludeCase{"SkipReadPagesReadBefore", 0, true, false, true},
                                           InterludeCase{"SkipReadPagesFirstReading", 0, false, false, false},
                                           InterludeCase{"AutoFirstReading", 0, false, true, true}),
                         [](const ::testing::TestParamInfo<InterludeCase>& p) { return std::string(p.param.name); });

// A save made in the story is labelled as a story save, never with the clan and koku of whatever
// strategy world the program holds (here one left from an earlier game).
TEST_F(StoryRun, AStorySaveIsLabelledAsTheStory) {
  const uint8_t oldPlayer = PlayerDaimyoId;
  const DaimyoRecord oldClan = DaimyoTable[3];
  PlayerDaimyoId = 3;
  std::memset(DaimyoTable[3].name, 0, sizeof DaimyoTable[3].name);
  std::memcpy(DaimyoTable[3].name, "梓島", std::strlen("梓島"));
  DaimyoTable[3].revenue = 756;
  StartStory();
  ASSERT_EQ(GameMode, 0);
  ASSERT_TRUE(PlayUntil(Waiting));
  int x = 0, y = 0;
  ButtonCentre(Scene()->Window(), CVMenuADV::kBtnSave, &x, &y);
  ASSERT_GE(x, 0);
  Click(x, y, 6);
  ASSERT_TRUE(driver_->TicksUntil(120, [] { return GetSceneMgr().GetCurrentSceneId() == 4; }));
  driver_->Ticks(30);
  auto* menu = dynamic_cast<CVMenuSAVE*>(GetSceneById(4)->FindMenu(0));
  ASSERT_NE(menu, nullptr);
  ButtonCentre(menu, CVMenuSAVE::kFirstRow, &x, &y);
  ASSERT_GE(x, 0);
  Click(x, y, 6);
  CVMenuBase* row = menu->FindButtonById(CVMenuSAVE::kFirstRow);
  auto text = [&](int i) {
    auto* t = dynamic_cast<CVMenuText*>(row->FindChild(kWidgetText, i));
    return std::string(t ? t->Text() : "?");
  };
  EXPECT_EQ(text(2), "物語");
  EXPECT_EQ(text(3), "") << "no koku for a story save";
  // A tutorial chapter's save is a story save too.
  SlotHeader h;
  BuildSlotHeader(h, game_mode::kOtherScript);
  EXPECT_EQ(h.subPhase, 255);
  PlayerDaimyoId = oldPlayer;
  DaimyoTable[3] = oldClan;
}

}  // namespace
