// Faults the automatic player found, each replayed by a few scripted clicks through the whole
// program as GameSession starts it (the executable's wiring, the null device, the virtual clock).
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/app_state.h"
#include "core/step_machine.h"
#include "save/save_slot.h"
#include "save/system_files.h"
#include "screens/front/scene_title.h"
#include "screens/scenario/menu_adv.h"
#include "screens/scenario/scene_adv.h"
#include "screens/extras/menu_omake_scene.h"
#include "screens/extras/scene_omake.h"
#include "screens/front/scene_save.h"
#include "screens/front/scene_tutorial.h"
#include "ui/widgets/menu_button.h"
#include "screens/strategy/menu_slg_main.h"
#include "screens/strategy/scene_slg.h"
#include "screens/strategy/slg_dialogs.h"
#include "world/turn/turn_loop.h"
#include "world/turn/world_hash.h"
#include "world/record_lists.h"
#include "world/world_queries.h"
#include "world/world_tables.h"
#include "tests/support/autoplay/auto_player.h"
#include "tests/support/autoplay/game_session.h"
#include "world/turn/command_check.h"
#include "tests/support/screen_run.h"
#include "ui/scenes/scene_dlg.h"
#include "ui/scenes/scene_mgr.h"

namespace {

// The first of the two generals the sample's new-game event places with the player's clan.
constexpr uint16_t kNewGameGeneral = 1980;
// The extras' scene replays, and the category of the new-game event's replay there.
constexpr int32_t kExtrasScene = 7;
constexpr int32_t kNewGameCategory = 5;

class AutoplayFindings : public ::testing::Test {
 protected:
  void SetUp() override {
    // A program starts with an empty step machine; an earlier test of this process may have left
    // a strategy game's.
    g_StepMachine = StepMachine{};
    std::string error;
    ASSERT_TRUE(session_.Start(V4_TEST_GAME_DIR, 7, 100000, &error)) << error;
  }
  FrameDriver& Driver() { return session_.Driver(); }
  void Click(int32_t sceneId, int32_t id) {
    CVScene* s = GetSceneMgr().GetScene(sceneId);
    const ScreenPoint p = v4test::ButtonCentre(s ? s->FindMenu(0) : nullptr, id);
    ASSERT_GE(p.x, 0) << "button " << id << " of scene " << sceneId;
    Driver().Click(p);
  }
  static bool TitleReady() {
    auto* t = dynamic_cast<CVSceneTitle*>(GetSceneMgr().GetCurrentScene());
    return t && t->GetPhase() == CVSceneTitle::kPhaseMenu && t->GetStepValue() == 2;
  }
  // The logo and the opening movie give way to a click.
  void ToTitleMenu() {
    for (int i = 0; i < 200 && !TitleReady(); ++i) Driver().Click({640, 200});
    ASSERT_TRUE(TitleReady());
  }
  static CVMenuSLGMain* Map() {
    auto* s = dynamic_cast<CVSceneSLG*>(GetSceneMgr().GetScene(3));
    return s ? s->MapMenu() : nullptr;
  }
  static bool PlayerCommandsOpen() {
    return GetSceneMgr().GetCurrentSceneId() == 3 && Map() && TurnSubPhase == 1 &&
           (Map()->StateFlags() & CVMenuSLGMain::kCommandMenu);
  }
  // The map's own button (not a scene menu's first).
  void ClickMap(int32_t id) {
    const ScreenPoint p = v4test::ButtonCentre(Map(), id);
    ASSERT_GE(p.x, 0) << "map button " << id;
    Driver().Click(p);
  }
  // Title -> extras -> the scene replays -> the first scene of `category`, clicked.
  void StartReplay(int32_t category) {
    ASSERT_NO_FATAL_FAILURE(Click(1, CVSceneTitle::kExtras));
    Driver().Ticks(30);
    ASSERT_NO_FATAL_FAILURE(Click(1, CVSceneTitle::kExtrasFirst + 1));  // the scene replays
    ASSERT_TRUE(Driver().TicksUntil(100, [] { return GetSceneMgr().GetCurrentSceneId() == kExtrasScene; }));
    Driver().Ticks(10);
    auto* extras = dynamic_cast<CVSceneOmake*>(GetSceneMgr().GetCurrentScene());
    ASSERT_TRUE(extras && extras->OpenMenu());
    for (const int32_t id : {CVMenuOmake_Scene::kCategoryFirst + category, CVMenuOmake_Scene::kItemFirst}) {
      const ScreenPoint p = v4test::ButtonCentre(extras->OpenMenu(), id);
      ASSERT_GE(p.x, 0) << "replay list button " << id;
      Driver().Click(p);
    }
  }
  // The story clicked through as a player does, the first answer to every choice, for at most
  // `steps` steps while `going` holds.
  template <typename Going>
  void PlayStoryWhile(int steps, Going going) {
    for (int i = 0; i < steps && going(); ++i) {
      CVSceneADV* a = Story();
      if (a && a->Window() && a->Window()->Bit(CVMenuADV::kWsChoice)) {
        Driver().Ticks(3);
        ASSERT_NO_FATAL_FAILURE(Click(2, CVMenuADV::kBtnChoice0));
      } else if (a && a->WaitAdvance()) {
        Driver().Click({640, 200});
      } else {
        Driver().Tick();
      }
    }
  }
  // Title -> strategy button (or the second act, played to its hand-over) -> the first offered
  // clan -> yes -> the start options' first button (the bonus), which starts the new-game event.
  void PlayNewGameThroughStartOptions(int32_t titleButton) {
    ASSERT_NO_FATAL_FAILURE(ToTitleMenu());
    ASSERT_NO_FATAL_FAILURE(Click(1, titleButton));
    Driver().Ticks(3);
    ASSERT_NO_FATAL_FAILURE(PlayStoryWhile(2000, [] { return GameMode != game_mode::kSlg; }));
    Driver().TicksUntil(60, [] { return Map() && Map()->MapState() == 1; });
    ASSERT_TRUE(Map() && Map()->MapState() == 1) << "the clan choice";
    ASSERT_NO_FATAL_FAILURE(PickTheFirstClan());
    ASSERT_NO_FATAL_FAILURE(ClickTheFirstStartBonus());
  }
  // The same, then on to the player's first commands, clicking through the new-game event and
  // the season's reports on the way.
  void PlayNewGameToCommands(int32_t titleButton = CVSceneTitle::kStrategy) {
    ASSERT_NO_FATAL_FAILURE(PlayNewGameThroughStartOptions(titleButton));
    for (int i = 0; i < 600 && !PlayerCommandsOpen(); ++i) Driver().Click({60, 580});
    ASSERT_TRUE(PlayerCommandsOpen());
  }
  // The map's system menu, its title button, the question answered yes.
  void LeaveMapForTitle() {
    ASSERT_NO_FATAL_FAILURE(ClickMap(10013));
    ASSERT_NO_FATAL_FAILURE(ClickMap(10013));
    ASSERT_NO_FATAL_FAILURE(Click(10, 1));
    ASSERT_NO_FATAL_FAILURE(ToTitleMenu());
  }
  static CVSceneADV* Story() { return dynamic_cast<CVSceneADV*>(GetSceneMgr().GetCurrentScene()); }
  // A button of the message window, its yes/no question answered yes, back on the story.
  void AskedWindowButton(int32_t id) {
    ASSERT_NO_FATAL_FAILURE(Click(2, id));
    ASSERT_EQ(GetSceneMgr().GetCurrentSceneId(), 10) << "the question is open";
    ASSERT_NO_FATAL_FAILURE(Click(10, 1));
    ASSERT_TRUE(Driver().TicksUntil(60, [] { return GetSceneMgr().GetCurrentSceneId() == 2; }));
  }
  // Title -> story button -> the first message waiting for a click.
  void PlayToFirstMessage() {
    ASSERT_NO_FATAL_FAILURE(ToTitleMenu());
    ASSERT_NO_FATAL_FAILURE(Click(1, CVSceneTitle::kStory));
    ASSERT_TRUE(Driver().TicksUntil(2000, [] {
      auto* a = dynamic_cast<CVSceneADV*>(GetSceneMgr().GetCurrentScene());
      return a && a->WaitAdvance();
    }));
  }

  // What the country map shows of every province as its standing colour: the player's provinces
  // (their holding clan his) blue on both maps, with their tint hidden, and every province's tint
  // colour. The passing marks of the season's events on other clans' provinces (a placing, a clan's
  // thinking colour) are not compared: the games need not meet them at the same step.
  static std::vector<std::string> MapColours() {
    std::vector<std::string> out;
    CVMenuSLGMain* m = Map();
    if (!m) return out;
    for (int k = 0; k < CVMenuSLGMain::kKuni; ++k) {
      CVMenuBase* t = m->Tint(k);
      Color c;
      if (t) t->GetColour(c);
      std::string shown = "-";
      if (KuniTable[k].holder == PlayerDaimyoId) {
        const auto blue = [&](int map) { return m->KuniAnime(map, k) == 2 || m->KuniAnime(map, k) == 3; };
        shown = std::string(blue(0) && blue(1) ? "blue" : "not blue") + (t && t->IsShown() ? ", tinted" : "");
      }
      char line[160];
      std::snprintf(line, sizeof line, "%d: %s, tint %.0f,%.0f,%.0f,%.0f", k, shown.c_str(), c.r, c.g, c.b, c.a);
      out.emplace_back(line);
    }
    return out;
  }
  static void ExpectSameColours(const std::vector<std::string>& played, const char* how) {
    const std::vector<std::string> now = MapColours();
    ASSERT_EQ(now.size(), played.size()) << how;
    for (size_t k = 0; k < now.size(); ++k) EXPECT_EQ(now[k], played[k]) << how;
  }
  // Title -> strategy -> the first offered clan -> yes -> the start options -> the new-game
  // event's page holding `text`, waiting for a click.
  void PlayNewGameEventTo(const char* text) {
    ASSERT_NO_FATAL_FAILURE(PlayNewGameThroughStartOptions(CVSceneTitle::kStrategy));
    ASSERT_NO_FATAL_FAILURE(PlayEventTo(text));
  }
  // Clicks on until the story's page holding `text` waits for a click.
  void PlayEventTo(const char* text) {
    const auto there = [text] {
      CVSceneADV* a = Story();
      return a && a->WaitAdvance() && a->Window() && !a->Window()->IsMessageBusy() &&
             std::string(a->Window()->PageText()).find(text) != std::string::npos;
    };
    for (int i = 0; i < 600 && !there(); ++i) {
      CVSceneADV* a = Story();
      if (a && a->WaitAdvance())
        Driver().Click({640, 200});
      else
        Driver().Tick();
    }
    ASSERT_TRUE(there()) << "the page with " << text;
  }
  void PlayOnToCommands() {
    for (int i = 0; i < 600 && !PlayerCommandsOpen(); ++i) Driver().Click({60, 580});
    ASSERT_TRUE(PlayerCommandsOpen());
    Driver().Ticks(30);
  }
  // The clan choice on the map: the first offered clan, and yes to its question.
  void PickTheFirstClan() {
    ASSERT_NO_FATAL_FAILURE(ClickMap(12500));
    ASSERT_TRUE(Driver().TicksUntil(100, [] { return (Map()->StateFlags() & CVMenuSLGMain::kWaiting) != 0; }));
    ASSERT_NO_FATAL_FAILURE(ClickMap(2));
    Driver().Ticks(4);
  }
  // The start options' first button (the bonus).
  void ClickTheFirstStartBonus() {
    auto* scene = dynamic_cast<CVSceneSLG*>(GetSceneMgr().GetScene(3));
    ASSERT_TRUE(scene && scene->DialogMenu());
    const ScreenPoint bonus = v4test::ButtonCentre(scene->DialogMenu(), 1100);
    ASSERT_GE(bonus.x, 0);
    Driver().Click(bonus);
  }

  v4play::GameSession session_;
};

// The message window's quick save asks first; the answer arrives while the question is still
// closing, and the slot must keep the story's game mode, not the question's: a slot holding the
// question's mode loads into a game where nothing runs (the map's quick load then locks the game).
TEST_F(AutoplayFindings, StoryQuickSaveKeepsTheStoryModeNotTheQuestions) {
  ASSERT_NO_FATAL_FAILURE(PlayToFirstMessage());
  ASSERT_EQ(GameMode, game_mode::kMainScript);
  ASSERT_NO_FATAL_FAILURE(Click(2, CVMenuADV::kBtnQuickSave));
  ASSERT_EQ(GetSceneMgr().GetCurrentSceneId(), 10) << "the question is open";
  ASSERT_NO_FATAL_FAILURE(Click(10, 1));
  Driver().TicksUntil(60, [] { return GetSceneMgr().GetCurrentSceneId() == 2; });
  ASSERT_EQ(GetSceneMgr().GetCurrentSceneId(), 2);
  const int slot = kQuickSlotBase + PlayRecordBlock.lastQuick;
  SlotHeader h;
  ASSERT_TRUE(ReadSlotHeader(slot, h)) << "the quick save was written";
  EXPECT_EQ(h.subPhase, 255) << "a story save";
  GameMode = -1;
  ASSERT_TRUE(LoadPrgData(slot));
  EXPECT_EQ(GameMode, game_mode::kMainScript);
}

// A strategy game saved, the game left for the title, a new game begun and left at its clan
// choice (right click, its question answered, back to the title), then the save loaded from the title's load screen:
// the loaded game must go on on its map, not stay on the abandoned clan choice.
TEST_F(AutoplayFindings, LoadFromTheTitleAfterAnAbandonedClanChoiceGoesOnWithTheLoadedGame) {
  ASSERT_NO_FATAL_FAILURE(PlayNewGameToCommands());
  const uint8_t clan = PlayerDaimyoId;
  // Quick save (asked), then the system menu's title button (asked).
  ASSERT_NO_FATAL_FAILURE(ClickMap(10011));
  ASSERT_NO_FATAL_FAILURE(Click(10, 1));
  Driver().Ticks(6);
  ASSERT_NO_FATAL_FAILURE(LeaveMapForTitle());
  // A new game, left at its clan choice by a right click. It asks first: no keeps the choice, yes
  // leaves for the title.
  ASSERT_NO_FATAL_FAILURE(Click(1, CVSceneTitle::kStrategy));
  Driver().Ticks(3);
  ASSERT_TRUE(Map() && Map()->MapState() == 1);
  Driver().Click({60, 580}, true);
  ASSERT_EQ(GetSceneMgr().GetCurrentSceneId(), 10) << "the question";
  ASSERT_NO_FATAL_FAILURE(Click(10, 2));
  Driver().Ticks(10);
  ASSERT_EQ(GetSceneMgr().GetCurrentSceneId(), 3);
  EXPECT_EQ(GameMode, game_mode::kSlg);
  EXPECT_EQ(Map()->MapState(), 1) << "still the clan choice";
  Driver().Click({60, 580}, true);
  ASSERT_EQ(GetSceneMgr().GetCurrentSceneId(), 10) << "asked again";
  ASSERT_NO_FATAL_FAILURE(Click(10, 1));
  ASSERT_NO_FATAL_FAILURE(ToTitleMenu());
  // The load screen's quick tab, its first row.
  ASSERT_NO_FATAL_FAILURE(Click(1, CVSceneTitle::kLoad));
  Driver().TicksUntil(30, [] { return GetSceneMgr().GetCurrentSceneId() == 5; });
  ASSERT_NO_FATAL_FAILURE(Click(5, CVMenuSAVE::kFirstTab + CVMenuSAVE::kQuickPage));
  ASSERT_NO_FATAL_FAILURE(Click(5, CVMenuSAVE::kFirstRow));
  for (int i = 0; i < 600 && !PlayerCommandsOpen(); ++i) Driver().Click({60, 580});
  EXPECT_TRUE(PlayerCommandsOpen()) << "the loaded game's commands";
  EXPECT_EQ(PlayerDaimyoId, clan);
  ASSERT_NE(Map(), nullptr);
  EXPECT_EQ(Map()->MapState(), 0) << "the map, not the clan choice";
  EXPECT_TRUE(session_.Boxes().empty());
}

// A quick save made at the story's start, before its first message, after a strategy game; loaded
// again, the story starts over. The save held the save point the last event had left (with its
// event number in switch 0), so the load ran that event's lines again in the saved world: with
// the new-game event, placing its two generals a second time into a world that held them (the
// placing error box the automatic player met after the second act and the start choice).
TEST_F(AutoplayFindings, AQuickSaveAtTheStoryStartLoadsBackIntoTheStory) {
  ASSERT_NO_FATAL_FAILURE(PlayNewGameToCommands(CVSceneTitle::kStorySecond));
  ASSERT_NE(BusyoTable[kNewGameGeneral].siro, kNoSiro) << "the new-game event placed its generals";
  ASSERT_NO_FATAL_FAILURE(LeaveMapForTitle());
  ASSERT_NO_FATAL_FAILURE(Click(1, CVSceneTitle::kStory));
  ASSERT_TRUE(Driver().TicksUntil(200, [] { return Story() && Story()->Window(); }));
  ASSERT_STREQ(Story()->Window()->PageText(), "") << "no message shown yet";
  ASSERT_NO_FATAL_FAILURE(AskedWindowButton(CVMenuADV::kBtnQuickSave));
  ASSERT_NO_FATAL_FAILURE(AskedWindowButton(CVMenuADV::kBtnQuickLoad));
  ASSERT_EQ(GameMode, game_mode::kMainScript);
  // The story's first pages, clicked through as a player does.
  std::vector<std::string> pages;
  for (int i = 0; i < 400 && pages.size() < 4 && session_.Boxes().empty(); ++i) {
    CVSceneADV* a = Story();
    if (a && a->WaitAdvance() && a->Window() && !a->Window()->IsMessageBusy()) {
      if (pages.empty() || pages.back() != a->Window()->PageText()) pages.emplace_back(a->Window()->PageText());
      Driver().Click({640, 200});
    } else {
      Driver().Tick();
    }
  }
  EXPECT_TRUE(session_.Boxes().empty()) << session_.Boxes().front().text;
  ASSERT_FALSE(pages.empty());
  EXPECT_NE(pages.front().find("天正の頃。"), std::string::npos) << "the story's first page, not " << pages.front();
}

// A replay of the new-game event from the extras after a strategy game: the event's lines run over
// the world the game left, which already holds the two generals the event places. The replay
// places nobody and plays to its end with no error box, leaving the world as it was.
TEST_F(AutoplayFindings, AReplayOfTheNewGameEventLeavesTheWorldAsItIs) {
  ASSERT_NO_FATAL_FAILURE(PlayNewGameToCommands());
  ASSERT_NE(BusyoTable[kNewGameGeneral].siro, kNoSiro) << "the new-game event placed its generals";
  ASSERT_NO_FATAL_FAILURE(LeaveMapForTitle());
  const uint64_t world = WorldHash();
  ASSERT_NO_FATAL_FAILURE(StartReplay(kNewGameCategory));
  ASSERT_TRUE(Driver().TicksUntil(60, [] { return GetSceneMgr().GetCurrentSceneId() == 2; }));
  ASSERT_EQ(GameMode, game_mode::kEventScript);
  int pages = 0;
  for (int i = 0; i < 600 && GetSceneMgr().GetCurrentSceneId() == 2 && session_.Boxes().empty(); ++i) {
    CVSceneADV* a = Story();
    if (a && a->WaitAdvance()) {
      ++pages;
      Driver().Click({640, 200});
    } else {
      Driver().Tick();
    }
  }
  EXPECT_TRUE(session_.Boxes().empty()) << session_.Boxes().front().text;
  EXPECT_GE(pages, 3) << "the event's lines";
  EXPECT_EQ(GetSceneMgr().GetCurrentSceneId(), kExtrasScene) << "the replay ended back in the extras";
  EXPECT_EQ(WorldHash(), world);
}

// A story save loaded from a replay of the extras: the story goes on in the replay's scene, with
// the extras still beneath it. At its hand-over to the strategy game the extras ended from beneath
// and put back the mode they had found on entry from the title, so the map opened on the new game
// with nothing running (the automatic player's stall after a load from a replay).
TEST_F(AutoplayFindings, AStorySaveLoadedInAReplayHandsOverToTheStrategyGame) {
  ASSERT_NO_FATAL_FAILURE(PlayToFirstMessage());
  ASSERT_NO_FATAL_FAILURE(AskedWindowButton(CVMenuADV::kBtnQuickSave));
  ASSERT_NO_FATAL_FAILURE(Click(2, CVMenuADV::kBtnTitle));
  ASSERT_NO_FATAL_FAILURE(Click(10, 1));
  ASSERT_NO_FATAL_FAILURE(ToTitleMenu());
  ASSERT_NO_FATAL_FAILURE(StartReplay(0));
  ASSERT_TRUE(Driver().TicksUntil(
      60, [] { return GetSceneMgr().GetCurrentSceneId() == 2 && Story() && Story()->WaitAdvance(); }));
  ASSERT_EQ(GameMode, game_mode::kEventScript);
  ASSERT_NO_FATAL_FAILURE(AskedWindowButton(CVMenuADV::kBtnQuickLoad));
  ASSERT_EQ(GameMode, game_mode::kMainScript) << "the story save's mode";
  ASSERT_FALSE(GetSceneMgr().GetStack().empty()) << "the extras lie beneath the story";
  // The story played to its hand-over, the first answer to every choice.
  ASSERT_NO_FATAL_FAILURE(
      PlayStoryWhile(3000, [&] { return GameMode == game_mode::kMainScript && session_.Boxes().empty(); }));
  EXPECT_TRUE(session_.Boxes().empty()) << session_.Boxes().front().text;
  Driver().Ticks(5);
  EXPECT_EQ(GetSceneMgr().GetCurrentSceneId(), 3);
  ASSERT_EQ(GameMode, game_mode::kSlg) << "the strategy game runs";
  EXPECT_TRUE(Driver().TicksUntil(60, [] { return Map() && Map()->MapState() == 1; })) << "the clan choice";
}

// 環境設定 from the map's system panel: a setting changed and applied is kept (system files written)
// and the game goes on on its map with its commands.
TEST_F(AutoplayFindings, SettingsFromTheMapSystemPanelApplyAndReturnToTheMap) {
  ASSERT_NO_FATAL_FAILURE(PlayNewGameToCommands());
  const uint64_t before = v4play::SaveFolderFingerprint(session_.Folder() + "/SaveData", true);
  const uint32_t voice = SysConfigBlock[kCfgVoiceMode];
  ASSERT_NO_FATAL_FAILURE(ClickMap(10013));  // システム
  Driver().Ticks(4);
  ASSERT_EQ(Map()->CommandOfButton(10012), kCmdSettings);
  ASSERT_NO_FATAL_FAILURE(ClickMap(10012));
  ASSERT_TRUE(Driver().TicksUntil(200, [] { return GetSceneMgr().GetCurrentSceneId() == 6; })) << "the settings";
  ASSERT_NO_FATAL_FAILURE(Click(6, voice == 1 ? 10001 : 10000));
  ASSERT_NO_FATAL_FAILURE(Click(6, 1));  // 適用
  ASSERT_TRUE(Driver().TicksUntil(200, [] { return GetSceneMgr().GetCurrentSceneId() == 3; })) << "back on the map";
  EXPECT_NE(SysConfigBlock[kCfgVoiceMode], voice) << "the setting was applied";
  EXPECT_NE(v4play::SaveFolderFingerprint(session_.Folder() + "/SaveData", true), before) << "and saved";
  EXPECT_EQ(GameMode, game_mode::kSlg);
  for (int i = 0; i < 100 && !PlayerCommandsOpen(); ++i) Driver().Click({60, 580});
  EXPECT_TRUE(PlayerCommandsOpen()) << "the map's commands again";
  EXPECT_TRUE(session_.Boxes().empty());
}

}  // namespace

namespace {

// A quick save in the new-game event (its last page), loaded again from the title and by the
// message window's Qロード: each load goes on to the same map as the game that was never loaded,
// every province coloured and tinted alike (the player's provinces blue).
TEST_F(AutoplayFindings, ALoadInTheNewGameEventBringsBackTheMapsColours) {
  constexpr const char* kLastPage = "北の鷲尾";
  ASSERT_NO_FATAL_FAILURE(PlayNewGameEventTo(kLastPage));
  ASSERT_NO_FATAL_FAILURE(AskedWindowButton(CVMenuADV::kBtnQuickSave));
  ASSERT_NO_FATAL_FAILURE(PlayOnToCommands());
  const std::vector<std::string> played = MapColours();
  const int home = GetDaimyoHomeKuni(PlayerDaimyoId);
  ASSERT_LT(home, CVMenuSLGMain::kKuni);
  EXPECT_NE(played[home].find(": blue, tint"), std::string::npos) << "the player's home province: " << played[home];
  // Loaded from the title's load screen.
  ASSERT_NO_FATAL_FAILURE(LeaveMapForTitle());
  ASSERT_NO_FATAL_FAILURE(Click(1, CVSceneTitle::kLoad));
  Driver().TicksUntil(30, [] { return GetSceneMgr().GetCurrentSceneId() == 5; });
  ASSERT_NO_FATAL_FAILURE(Click(5, CVMenuSAVE::kFirstTab + CVMenuSAVE::kQuickPage));
  ASSERT_NO_FATAL_FAILURE(Click(5, CVMenuSAVE::kFirstRow));
  ASSERT_NO_FATAL_FAILURE(PlayEventTo(kLastPage));
  ASSERT_NO_FATAL_FAILURE(PlayOnToCommands());
  ExpectSameColours(played, "loaded from the title");
  // Loaded by the message window's quick load, in the event.
  ASSERT_NO_FATAL_FAILURE(LeaveMapForTitle());
  ASSERT_NO_FATAL_FAILURE(Click(1, CVSceneTitle::kLoad));
  Driver().TicksUntil(30, [] { return GetSceneMgr().GetCurrentSceneId() == 5; });
  ASSERT_NO_FATAL_FAILURE(Click(5, CVMenuSAVE::kFirstTab + CVMenuSAVE::kQuickPage));
  ASSERT_NO_FATAL_FAILURE(Click(5, CVMenuSAVE::kFirstRow));
  ASSERT_NO_FATAL_FAILURE(PlayEventTo(kLastPage));
  ASSERT_NO_FATAL_FAILURE(AskedWindowButton(CVMenuADV::kBtnQuickLoad));
  ASSERT_NO_FATAL_FAILURE(PlayOnToCommands());
  ExpectSameColours(played, "loaded by Qロード in the event");
  EXPECT_TRUE(session_.Boxes().empty());
}

}  // namespace

namespace {

// Every way into the strategy map: a save made at a moment of play, loaded from one of the places a
// load is made (or not loaded at all), after a strategy game was played and left for the title
// (so a turn of that game is what the step machine last held). The map must come up with the
// loaded game's turn running: a story save hands over to the new game's clan choice and on to the
// player's commands, a save of the map goes on to its commands, a save in the new-game event
// shows its page again and goes on to the commands of the game it began. A save in a scene replay
// shows the replay's page again and ends where the replay has nothing beneath it to return to; the
// strategy game begun after it starts afresh.
enum class SavedAt { kStoryLastLines, kMapCommands, kNewGameEvent, kReplay };
// Loaded from the title's load screen, the message window's Qロード (in the story or a tutorial
// chapter), the map's クイックロード, or the load screen opened over the story or the map.
enum class LoadFrom { kNone, kTitle, kStory, kTutorial, kMap, kStoryLoadScreen, kMapLoadScreen };
struct WayIn {
  const char* name;
  SavedAt saved;
  LoadFrom from;
};
void PrintTo(const WayIn& w, std::ostream* os) { *os << w.name; }

class MapWaysIn : public AutoplayFindings, public ::testing::WithParamInterface<WayIn> {
 protected:
  static constexpr const char* kLastLines = "ここから先は、殿の采配ひとつにかかっている。";
  // The new-game event's last page (its replay has the same).
  static constexpr const char* kEventPage = "北の鷲尾";

  // The message window's title button, answered yes, on to the title's menu.
  void LeaveStoryForTitle() {
    ASSERT_NO_FATAL_FAILURE(Click(2, CVMenuADV::kBtnTitle));
    ASSERT_EQ(GetSceneMgr().GetCurrentSceneId(), 10) << "the question is open";
    ASSERT_NO_FATAL_FAILURE(Click(10, 1));
    ASSERT_NO_FATAL_FAILURE(ToTitleMenu());
  }
  // From the extras or the tutorial's chapters (a right click goes back a menu) to the title's menu.
  void BackToTitle() {
    for (int i = 0; i < 300 && !TitleReady(); ++i) {
      const int32_t cur = GetSceneMgr().GetCurrentSceneId();
      // The title's extras list (where a replay's title button lands) goes back by a right click too.
      auto* title = dynamic_cast<CVSceneTitle*>(GetSceneMgr().GetCurrentScene());
      if (cur == kExtrasScene || cur == 12 || (title && title->GetPhase() == CVSceneTitle::kPhaseExtras)) {
        Driver().Click({60, 580}, true);
        Driver().Ticks(10);
      } else {
        Driver().Click({640, 200});
      }
    }
    auto* t = dynamic_cast<CVSceneTitle*>(GetSceneMgr().GetCurrentScene());
    ASSERT_TRUE(TitleReady()) << "the title (scene " << GetSceneMgr().GetCurrentSceneId() << " phase "
                              << (t ? t->GetPhase() : -1) << " step " << (t ? t->GetStepValue() : -1) << " mode "
                              << GameMode << ")";
  }
  // The loaded page comes up by itself, no click given: the one holding `text`.
  void ExpectSavedPageAgain(const char* text) {
    ASSERT_TRUE(Driver().TicksUntil(400, [] {
      CVSceneADV* a = Story();
      return a && a->WaitAdvance() && a->Window() && !a->Window()->IsMessageBusy();
    })) << "a page waits for a click";
    EXPECT_NE(std::string(Story()->Window()->PageText()).find(text), std::string::npos)
        << "the saved page, not " << Story()->Window()->PageText();
  }

  // The story (choices answered with their first pick) up to the page holding `text`.
  void PlayStoryTo(const char* text) {
    const auto there = [text] {
      CVSceneADV* a = Story();
      return a && a->WaitAdvance() && a->Window() && !a->Window()->IsMessageBusy() &&
             std::string(a->Window()->PageText()).find(text) != std::string::npos;
    };
    ASSERT_NO_FATAL_FAILURE(PlayStoryWhile(3000, [&] { return !there() && session_.Boxes().empty(); }));
    ASSERT_TRUE(there()) << "the page with " << text;
  }
  void QuickSaveHere(SavedAt at) {
    if (at != SavedAt::kMapCommands) {
      ASSERT_NO_FATAL_FAILURE(AskedWindowButton(CVMenuADV::kBtnQuickSave));
    } else {
      ASSERT_NO_FATAL_FAILURE(ClickMap(10011));  // クイックセーブ, asked
      ASSERT_NO_FATAL_FAILURE(Click(10, 1));
      Driver().Ticks(6);
    }
    ASSERT_TRUE(HasQuickSave());
  }
  // The map's command button of `command` (-1 when the panel does not show it).
  static int32_t MapButtonOf(int command) {
    for (int32_t id = 10000; id <= 10014; ++id) {
      CVMenuBtn* b = Map()->FindButtonById(id);
      if (b && b->TestFlag(kWfShown) && Map()->CommandOfButton(id) == command) return id;
    }
    return -1;
  }
  // The message window's Qロード, answered yes.
  void StoryQuickLoad() {
    ASSERT_NO_FATAL_FAILURE(Click(2, CVMenuADV::kBtnQuickLoad));
    ASSERT_EQ(GetSceneMgr().GetCurrentSceneId(), 10) << "the question is open";
    ASSERT_NO_FATAL_FAILURE(Click(10, 1));
    Driver().Ticks(10);
  }
  // The load screen's quick page, its first row (the one quick save of the test).
  void LoadOnTheLoadScreen() {
    ASSERT_TRUE(Driver().TicksUntil(60, [] { return GetSceneMgr().GetCurrentSceneId() == 5; })) << "the load screen";
    Driver().Ticks(5);
    ASSERT_NO_FATAL_FAILURE(Click(5, CVMenuSAVE::kFirstTab + CVMenuSAVE::kQuickPage));
    ASSERT_NO_FATAL_FAILURE(Click(5, CVMenuSAVE::kFirstRow));
    Driver().Ticks(10);
  }
  void LoadTheQuickSave(LoadFrom from) {
    switch (from) {
      case LoadFrom::kNone:
        return;
      case LoadFrom::kStoryLoadScreen:
        ASSERT_NO_FATAL_FAILURE(PlayToFirstMessage());
        ASSERT_NO_FATAL_FAILURE(Click(2, CVMenuADV::kBtnLoad));
        ASSERT_NO_FATAL_FAILURE(LoadOnTheLoadScreen());
        return;
      case LoadFrom::kMapLoadScreen: {
        // A later game's commands, the system panel's 読み込み.
        ASSERT_NO_FATAL_FAILURE(Click(1, CVSceneTitle::kStrategy));
        Driver().Ticks(3);
        ASSERT_NO_FATAL_FAILURE(ChooseClanToCommands());
        ASSERT_NO_FATAL_FAILURE(ClickMap(MapButtonOf(kCmdSystem)));
        Driver().Ticks(4);
        const int32_t load = MapButtonOf(kCmdLoad);
        ASSERT_GE(load, 0) << "the system panel's 読み込み";
        ASSERT_NO_FATAL_FAILURE(ClickMap(load));
        ASSERT_NO_FATAL_FAILURE(LoadOnTheLoadScreen());
        return;
      }
      case LoadFrom::kTitle:
        ASSERT_NO_FATAL_FAILURE(Click(1, CVSceneTitle::kLoad));
        Driver().TicksUntil(30, [] { return GetSceneMgr().GetCurrentSceneId() == 5; });
        ASSERT_NO_FATAL_FAILURE(Click(5, CVMenuSAVE::kFirstTab + CVMenuSAVE::kQuickPage));
        ASSERT_NO_FATAL_FAILURE(Click(5, CVMenuSAVE::kFirstRow));
        Driver().Ticks(10);
        return;
      case LoadFrom::kStory:
        ASSERT_NO_FATAL_FAILURE(PlayToFirstMessage());
        ASSERT_NO_FATAL_FAILURE(StoryQuickLoad());
        return;
      case LoadFrom::kTutorial:
        ASSERT_NO_FATAL_FAILURE(Click(1, CVSceneTitle::kTutorial));
        ASSERT_TRUE(Driver().TicksUntil(100, [] { return GetSceneMgr().GetCurrentSceneId() == 12; }));
        Driver().Ticks(10);
        ASSERT_NO_FATAL_FAILURE(Click(12, CVSceneTutorial::kFirstChapter));
        ASSERT_TRUE(Driver().TicksUntil(400, [] { return Story() && Story()->WaitAdvance(); })) << "the chapter";
        ASSERT_EQ(GameMode, game_mode::kOtherScript);
        ASSERT_NO_FATAL_FAILURE(StoryQuickLoad());
        return;
      case LoadFrom::kMap: {
        // A later game's commands on the map, with the panel's quick load.
        ASSERT_NO_FATAL_FAILURE(Click(1, CVSceneTitle::kStrategy));
        Driver().Ticks(3);
        ASSERT_NO_FATAL_FAILURE(ChooseClanToCommands());
        const int32_t load = MapButtonOf(kCmdQuickLoad);
        ASSERT_GE(load, 0) << "the panel's クイックロード";
        ASSERT_NO_FATAL_FAILURE(ClickMap(load));
        ASSERT_EQ(GetSceneMgr().GetCurrentSceneId(), 10) << "the question is open";
        ASSERT_NO_FATAL_FAILURE(Click(10, 1));
        Driver().Ticks(10);
        return;
      }
    }
  }
  // The clan choice on the map: the first offered clan, yes, the first start bonus, then the
  // season's reports clicked through to the player's commands.
  void ChooseClanToCommands() {
    Driver().TicksUntil(60, [] { return Map() && Map()->MapState() == 1; });
    ASSERT_TRUE(Map() && Map()->MapState() == 1) << "the clan choice";
    ASSERT_NO_FATAL_FAILURE(PickTheFirstClan());
    ASSERT_NO_FATAL_FAILURE(ClickTheFirstStartBonus());
    ASSERT_NO_FATAL_FAILURE(PlayOnToCommands());
  }
};

TEST_P(MapWaysIn, TheMapComesUpWithItsTurnRunning) {
  const WayIn& c = GetParam();
  // A strategy game played to its commands and left for the title.
  ASSERT_NO_FATAL_FAILURE(PlayNewGameToCommands());
  ASSERT_NO_FATAL_FAILURE(LeaveMapForTitle());
  if (c.saved == SavedAt::kStoryLastLines) {
    ASSERT_NO_FATAL_FAILURE(Click(1, CVSceneTitle::kStorySecond));
    ASSERT_NO_FATAL_FAILURE(PlayStoryTo(kLastLines));
    ASSERT_NO_FATAL_FAILURE(QuickSaveHere(c.saved));
    if (c.from != LoadFrom::kNone) {
      ASSERT_NO_FATAL_FAILURE(Click(2, CVMenuADV::kBtnTitle));
      ASSERT_NO_FATAL_FAILURE(Click(10, 1));
      ASSERT_NO_FATAL_FAILURE(ToTitleMenu());
    }
  } else if (c.saved == SavedAt::kMapCommands) {
    ASSERT_NO_FATAL_FAILURE(Click(1, CVSceneTitle::kStrategy));
    Driver().Ticks(3);
    ASSERT_NO_FATAL_FAILURE(ChooseClanToCommands());
    ASSERT_NO_FATAL_FAILURE(QuickSaveHere(c.saved));
    ASSERT_NO_FATAL_FAILURE(LeaveMapForTitle());
  } else if (c.saved == SavedAt::kNewGameEvent) {
    ASSERT_NO_FATAL_FAILURE(PlayNewGameEventTo(kEventPage));
    ASSERT_NO_FATAL_FAILURE(QuickSaveHere(c.saved));
    if (c.from != LoadFrom::kNone) {
      ASSERT_NO_FATAL_FAILURE(LeaveStoryForTitle());
    }
  } else {
    ASSERT_NO_FATAL_FAILURE(StartReplay(kNewGameCategory));
    ASSERT_TRUE(Driver().TicksUntil(60, [] { return GetSceneMgr().GetCurrentSceneId() == 2; }));
    ASSERT_NO_FATAL_FAILURE(PlayEventTo(kEventPage));
    ASSERT_NO_FATAL_FAILURE(QuickSaveHere(c.saved));
    ASSERT_NO_FATAL_FAILURE(Click(2, CVMenuADV::kBtnTitle));
    ASSERT_EQ(GetSceneMgr().GetCurrentSceneId(), 10) << "the question is open";
    ASSERT_NO_FATAL_FAILURE(Click(10, 1));
    ASSERT_NO_FATAL_FAILURE(BackToTitle());
  }
  const uint64_t savedWorld = WorldHash();
  ASSERT_NO_FATAL_FAILURE(LoadTheQuickSave(c.from));
  if (c.saved == SavedAt::kReplay) {
    ASSERT_NO_FATAL_FAILURE(ExpectSavedPageAgain(kEventPage));
    EXPECT_EQ(GameMode, game_mode::kEventScript) << "the replay goes on";
    for (int i = 0; i < 600 && GameMode == game_mode::kEventScript && session_.Boxes().empty(); ++i) {
      CVSceneADV* a = Story();
      if (a && a->WaitAdvance())
        Driver().Click({640, 200});
      else
        Driver().Tick();
    }
    EXPECT_TRUE(session_.Boxes().empty()) << session_.Boxes().front().text;
    EXPECT_EQ(WorldHash(), savedWorld) << "a replay leaves the loaded world as it is";
    // The replay ended where the load was made from: the title, or the tutorial's chapters it was
    // pushed over; a strategy game begun from the title then starts afresh.
    if (c.from == LoadFrom::kTutorial) {
      EXPECT_TRUE(Driver().TicksUntil(200, [] { return GetSceneMgr().GetCurrentSceneId() == 12; })) << "the tutorial";
    }
    ASSERT_NO_FATAL_FAILURE(BackToTitle());
    ASSERT_NO_FATAL_FAILURE(Click(1, CVSceneTitle::kStrategy));
    Driver().Ticks(3);
    ASSERT_NO_FATAL_FAILURE(ChooseClanToCommands());
  } else if (c.saved == SavedAt::kNewGameEvent) {
    if (c.from != LoadFrom::kNone) {
      ASSERT_NO_FATAL_FAILURE(ExpectSavedPageAgain(kEventPage));
    }
    ASSERT_NO_FATAL_FAILURE(PlayOnToCommands());
    EXPECT_NE(BusyoTable[kNewGameGeneral].siro, kNoSiro) << "the event's generals placed";
  } else if (c.saved == SavedAt::kStoryLastLines) {
    ASSERT_EQ(GameMode, game_mode::kMainScript) << "the story save's mode";
    ASSERT_NO_FATAL_FAILURE(
        PlayStoryWhile(400, [&] { return GameMode != game_mode::kSlg && session_.Boxes().empty(); }));
    ASSERT_EQ(GameMode, game_mode::kSlg) << "the story handed over";
    EXPECT_EQ(g_StepMachine.step[1] == kSlgStepNewGame || g_StepMachine.step[1] == kStepIdle, true)
        << "the new game starts, not a turn of the game before (step " << g_StepMachine.step[1] << ")";
    ASSERT_NO_FATAL_FAILURE(ChooseClanToCommands());
  } else {
    ASSERT_NO_FATAL_FAILURE(PlayOnToCommands());
  }
  EXPECT_EQ(GameMode, game_mode::kSlg);
  EXPECT_TRUE(session_.Boxes().empty()) << session_.Boxes().front().text;
}

INSTANTIATE_TEST_SUITE_P(
    SavedAndLoaded, MapWaysIn,
    ::testing::Values(WayIn{"StoryLastLinesPlayedOn", SavedAt::kStoryLastLines, LoadFrom::kNone},
                      WayIn{"StoryLastLinesFromTheTitle", SavedAt::kStoryLastLines, LoadFrom::kTitle},
                      WayIn{"StoryLastLinesFromTheStory", SavedAt::kStoryLastLines, LoadFrom::kStory},
                      WayIn{"StoryLastLinesFromATutorialChapter", SavedAt::kStoryLastLines, LoadFrom::kTutorial},
                      WayIn{"StoryLastLinesFromTheMap", SavedAt::kStoryLastLines, LoadFrom::kMap},
                      WayIn{"MapCommandsFromTheTitle", SavedAt::kMapCommands, LoadFrom::kTitle},
                      WayIn{"MapCommandsFromTheStory", SavedAt::kMapCommands, LoadFrom::kStory},
                      WayIn{"MapCommandsFromATutorialChapter", SavedAt::kMapCommands, LoadFrom::kTutorial},
                      WayIn{"MapCommandsFromTheMap", SavedAt::kMapCommands, LoadFrom::kMap},
                      WayIn{"NewGameEventPlayedOn", SavedAt::kNewGameEvent, LoadFrom::kNone},
                      WayIn{"NewGameEventFromTheTitle", SavedAt::kNewGameEvent, LoadFrom::kTitle},
                      WayIn{"NewGameEventFromTheStory", SavedAt::kNewGameEvent, LoadFrom::kStory},
                      WayIn{"NewGameEventFromATutorialChapter", SavedAt::kNewGameEvent, LoadFrom::kTutorial},
                      WayIn{"NewGameEventFromTheMap", SavedAt::kNewGameEvent, LoadFrom::kMap},
                      WayIn{"ReplayFromTheTitle", SavedAt::kReplay, LoadFrom::kTitle},
                      WayIn{"ReplayFromTheStory", SavedAt::kReplay, LoadFrom::kStory},
                      WayIn{"ReplayFromATutorialChapter", SavedAt::kReplay, LoadFrom::kTutorial},
                      WayIn{"ReplayFromTheMap", SavedAt::kReplay, LoadFrom::kMap},
                      WayIn{"StoryLastLinesFromTheStorysLoadScreen", SavedAt::kStoryLastLines,
                            LoadFrom::kStoryLoadScreen},
                      WayIn{"StoryLastLinesFromTheMapsLoadScreen", SavedAt::kStoryLastLines, LoadFrom::kMapLoadScreen},
                      WayIn{"MapCommandsFromTheStorysLoadScreen", SavedAt::kMapCommands, LoadFrom::kStoryLoadScreen},
                      WayIn{"MapCommandsFromTheMapsLoadScreen", SavedAt::kMapCommands, LoadFrom::kMapLoadScreen},
                      WayIn{"NewGameEventFromTheStorysLoadScreen", SavedAt::kNewGameEvent, LoadFrom::kStoryLoadScreen},
                      WayIn{"NewGameEventFromTheMapsLoadScreen", SavedAt::kNewGameEvent, LoadFrom::kMapLoadScreen},
                      WayIn{"ReplayFromTheStorysLoadScreen", SavedAt::kReplay, LoadFrom::kStoryLoadScreen},
                      WayIn{"ReplayFromTheMapsLoadScreen", SavedAt::kReplay, LoadFrom::kMapLoadScreen}),
    [](const ::testing::TestParamInfo<WayIn>& i) { return std::string(i.param.name); });

}  // namespace

namespace {

// The moments of the strategy game that offer no save: the clan choice, the start bonus's
// question, and the turn outside the player's phases (the other clans' phases, the independents,
// the war phase with its battles and their questions). The map's panel, the only way to save on
// the map, is hidden there, so no save can be made that would load into a moment the turn cannot
// resume from the player's side; the game goes on to the player's commands.
enum class NoSaveAt { kClanChoice, kStartBonus, kOutsideThePlayersPhases };
struct NoSaveMoment {
  const char* name;
  NoSaveAt at;
};
void PrintTo(const NoSaveMoment& m, std::ostream* os) { *os << m.name; }

class MomentsWithoutASave : public AutoplayFindings, public ::testing::WithParamInterface<NoSaveMoment> {
 protected:
  // A save command the player can click now: a map button of a save command (or of the system
  // panel that holds them), shown with all its parents, enabled, and the map taking the input.
  static std::string SaveOffered() {
    if (GetSceneMgr().GetCurrentSceneId() != 3 || !Map()) return {};
    for (int32_t id = 10000; id <= 10014; ++id) {
      CVMenuBtn* b = Map()->FindButtonById(id);
      if (!b || !b->TestFlag(kWfEnabled)) continue;
      const int cmd = Map()->CommandOfButton(id);
      if (cmd != kCmdQuickSave && cmd != kCmdSave && cmd != kCmdSystem) continue;
      bool shown = true;
      for (CVMenuBase* w = b; w && shown; w = w->GetParent()) shown = w->IsShown();
      if (shown) return "button " + std::to_string(id) + " (command " + std::to_string(cmd) + ")";
    }
    return {};
  }
  // The player's clan has its turn in the military, politics or strategy phase (by the phase's
  // order of clans, not by what the map shows).
  static bool PlayersTurn() {
    return TurnSubPhase >= 1 && TurnSubPhase <= 3 && SlgPhaseIndex < kDaimyoInPlay &&
           ClanOrderList[SlgPhaseIndex] == PlayerDaimyoId;
  }
  static bool PlayersPhaseOpen() {
    return GetSceneMgr().GetCurrentSceneId() == 3 && Map() && PlayersTurn() &&
           (Map()->StateFlags() & CVMenuSLGMain::kCommandMenu);
  }
  // Sends a general of the player's (soldiers enough to fill any field's lanes) on a neighbouring
  // castle of another clan, so that the war phase holds a battle of the player's clan.
  static bool MarchOnANeighbour() {
    const uint8_t clan = PlayerDaimyoId;
    for (int s = 0; s < kSiroCount; ++s) {
      if (!IsSiroInUse(s) || SiroTable[s].owner != clan) continue;
      ::CTenkaList_Busyo ids;
      ListSiroBusyo(static_cast<uint32_t>(s), clan, ids);
      for (const uint16_t n : SiroTable[s].neighbours) {
        if (n >= kSiroCount || !(SiroTable[n].owner < kDaimyoInPlay) || SiroTable[n].owner == clan) continue;
        for (int32_t g : ids)
          if (BusyoTable[g].soldiers >= 5 &&
              CheckCommandAvailable(kCmdInvade, static_cast<uint16_t>(g), n, clan, 0xFFFF) == 0) {
            BusyoTable[g].marchFlag = 1;
            BusyoTable[g].siro2 = n;
            return true;
          }
      }
    }
    return false;
  }
};

TEST_P(MomentsWithoutASave, OfferNoSaveAndTheTurnGoesOn) {
  const NoSaveMoment& m = GetParam();
  // (The turn's own auto-saves are made as the player's phases open.)
  const uint64_t saves = v4play::SaveFolderFingerprint(session_.Folder() + "/SaveData", false);
  if (m.at == NoSaveAt::kOutsideThePlayersPhases) {
    // A battle of the player's clan (his own march, made in his strategy phase) asks first whether
    // it runs by itself.
    SysConfigBlock[kCfgBattleStart] = 2;
    ASSERT_NO_FATAL_FAILURE(PlayNewGameToCommands());
    ASSERT_TRUE(SaveOffered().size()) << "the player's commands offer a save";
    // Each phase ended at once, and the turn played on to the next turn's commands: wherever it is
    // not the player's clan's turn, nothing offers a save.
    const uint16_t turn = TurnCounter;
    int outside = 0, battleQuestions = 0;
    bool marched = false;
    for (int i = 0; i < 20000 && session_.Boxes().empty(); ++i) {
      if (PlayersPhaseOpen() && !(Map()->StateFlags() & CVMenuSLGMain::kWaiting)) {
        if (TurnCounter != turn && TurnSubPhase == 1) break;
        if (TurnSubPhase == 3 && !marched) {
          marched = true;
          ASSERT_TRUE(MarchOnANeighbour()) << "a general of the player's next to another clan's castle";
        }
        int32_t end = -1;
        for (int32_t id = 10000; id <= 10014 && end < 0; ++id)
          if (Map()->FindButtonById(id) && Map()->CommandOfButton(id) == kCmdEndPhase) end = id;
        ASSERT_GE(end, 0) << "フェイズ終了";
        ASSERT_NO_FATAL_FAILURE(ClickMap(end));
        Driver().Ticks(2);
        continue;
      }
      if (!PlayersTurn()) {
        ++outside;
        const std::string offered = SaveOffered();
        ASSERT_TRUE(offered.empty()) << offered << " offered outside the player's phase (sub-phase "
                                     << int(TurnSubPhase) << ", scene " << GetSceneMgr().GetCurrentSceneId() << ")";
      }
      if (GetSceneMgr().GetCurrentSceneId() == 10) {
        auto* dlg = dynamic_cast<CVSceneDlg*>(GetSceneMgr().GetCurrentScene());
        CVMenuBase* panel = dlg && dlg->GetKindWindow() ? dlg->GetKindWindow()->GetParent() : nullptr;
        if (dlg && dlg->GetKind() == question_kind::kAutoBattle && dlg->GetAnswer() == -1) ++battleQuestions;
        // Yes (the battle runs by itself) on the panel of the question's kind.
        const ScreenPoint yes = v4test::ButtonCentre(panel, 1);
        ASSERT_GE(yes.x, 0) << "the question's yes";
        Driver().Click(yes);
        Driver().Ticks(4);
      } else if (Story() && Story()->WaitAdvance()) {
        Driver().Click({640, 200});
      } else {
        Driver().Click({60, 580});
      }
    }
    EXPECT_GT(outside, 0);
    EXPECT_GT(battleQuestions, 0) << "a battle's question";
    EXPECT_NE(TurnCounter, turn) << "the next turn (scene " << GetSceneMgr().GetCurrentSceneId() << ", sub-phase "
                                 << int(TurnSubPhase) << ", mode " << GameMode << ", battle questions "
                                 << battleQuestions << ")";
    EXPECT_TRUE(PlayerCommandsOpen()) << "its commands";
  } else {
    ASSERT_NO_FATAL_FAILURE(ToTitleMenu());
    ASSERT_NO_FATAL_FAILURE(Click(1, CVSceneTitle::kStrategy));
    Driver().Ticks(3);
    ASSERT_TRUE(Driver().TicksUntil(60, [] { return Map() && Map()->MapState() == 1; })) << "the clan choice";
    if (m.at == NoSaveAt::kStartBonus) {
      ASSERT_NO_FATAL_FAILURE(PickTheFirstClan());
      auto* scene = dynamic_cast<CVSceneSLG*>(GetSceneMgr().GetScene(3));
      ASSERT_TRUE(scene && scene->DialogMenu()) << "the start bonus's question";
    }
    Driver().Ticks(30);
    EXPECT_EQ(SaveOffered(), "");
    EXPECT_EQ(v4play::SaveFolderFingerprint(session_.Folder() + "/SaveData", false), saves) << "no save was written";
    if (m.at == NoSaveAt::kClanChoice) {
      ASSERT_NO_FATAL_FAILURE(PickTheFirstClan());
    }
    ASSERT_NO_FATAL_FAILURE(ClickTheFirstStartBonus());
    ASSERT_NO_FATAL_FAILURE(PlayOnToCommands());
  }
  EXPECT_TRUE(session_.Boxes().empty()) << session_.Boxes().front().text;
}

INSTANTIATE_TEST_SUITE_P(TheStrategyGame, MomentsWithoutASave,
                         ::testing::Values(NoSaveMoment{"TheClanChoice", NoSaveAt::kClanChoice},
                                           NoSaveMoment{"TheStartBonusQuestion", NoSaveAt::kStartBonus},
                                           NoSaveMoment{"OutsideThePlayersPhases", NoSaveAt::kOutsideThePlayersPhases}),
                         [](const ::testing::TestParamInfo<NoSaveMoment>& i) { return std::string(i.param.name); });

}  // namespace
