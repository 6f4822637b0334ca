/*
 * Runs the new game's start choice as a step machine that NewGameStart drives once a frame. The
 * first frame resets the turn state and opens the side panel. From there the player moves through
 * the story page (a clan, perhaps from another scenario), the free start by country (with a list
 * dialog for countries of several clans), a confirmation, the start options (bonus and
 * carried-over generals), and the start, which writes the world's opening state. Each step polls
 * Questions() every frame and keeps its stage in the sub-step. Everything carried between frames
 * lives in g_NewGameWork, which is cleared when the machine begins. Previewing a clan writes
 * PlayerDaimyoId directly.
 */
#include "world/new_game.h"

#include <cstdio>
#include <ctime>

#include "core/app_state.h"
#include "core/error_box.h"
#include "core/frame_wait.h"
#include "core/question_kind.h"
#include "core/step_machine.h"
#include "world/placement.h"
#include "world/player_questions.h"
#include "world/scenario_tables.h"
#include "world/slg_dialog_contract.h"
#include "world/slg_util.h"
#include "world/world_ports.h"
#include "world/world_queries.h"

NewGameWork g_NewGameWork;

namespace {

// NewGameStart maps these step numbers to their handlers. Any other step keeps returning
// kStepRunning.
enum : uint32_t {
  kStepFirstFrame = 1,
  kStepStory = 2,
  kStepFree = 3,
  kStepConfirm = 7,
  kStepOptions = 8,
  kStepStart = 9
};

// Called wherever a hovered or chosen scenario differs from ScenarioNumber, passing the clan to
// prefer in it.
void ReloadScenario(int scenario, int preferredClan) {
  PreferredStartDaimyo = preferredClan;
  ScenarioNumber = scenario;
  SlgRules().ResetSlgTurnState();
}

// PlayerDaimyoId is written before the totals are recalculated so that they and the map follow
// this clan. Nothing restores the earlier id afterwards.
void ShowAsPlayer(int clan) {
  PlayerDaimyoId = static_cast<uint8_t>(clan);
  SlgRules().RecalcDaimyoTotals(1);
  SlgScene().ShowDaimyoOnMap(clan);
}

// -1 marks each field as empty. modeByte and startBonus are left as they are.
void ResetChoice(NewGameWork& w) {
  w.chosenClan = -1;
  w.chosenKuni = -1;
  w.chosenScenario = -1;
  w.hoverClan = -1;
  w.hoverRegion = -1;
  w.dialogCursor = -1;
}

// The pattern takes the country's name, then the clan's. A negative country shows kNoKuni's name,
// and snprintf cuts the text at 159 bytes.
std::string StartText(const char* pattern, int kuni, int clan) {
  char text[160];
  std::string kuniName = GetKuniName(kuni < 0 ? kNoKuni : static_cast<uint32_t>(kuni));
  std::snprintf(text, sizeof text, pattern, kuniName.c_str(), GetDaimyoName(static_cast<uint32_t>(clan), true));
  return text;
}

// The story step's sub-step while the question about leaving for the title is open.
constexpr uint32_t kAskingToLeave = 2;

// What the choice by country waits for, on the message line while it waits.
constexpr const char* kPickCountry = "地図の国をクリックすると、その国の大名家で始めます";

void LeaveForTitle(SlgScenePort& scene) {
  // The choice closes, or a game loaded later would find the map still in it.
  scene.CloseSidePanel();
  GameMode = game_mode::kIdle;
}

// Sub-step 0 prepares the page, 1 polls it, and kAskingToLeave waits on the question alone. Hover
// work runs only when the hovered value changes. In a single frame, a chosen clan wins over any
// page action.
void StepStory(NewGameWork& w) {
  SlgScenePort& scene = SlgScene();
  PlayerQuestions& player = Questions();
  if (SubStepGet() == kAskingToLeave) {
    switch (player.QuitToTitle()) {
      case Reply::kYes:
        LeaveForTitle(scene);
        SubStepSet(1);
        break;
      case Reply::kNo:
        SubStepSet(1);
        break;
      default:
        break;
    }
    return;
  }
  if (SubStepGet() == 0) {
    ResetKuniColors();
    ResetChoice(w);
    scene.ShowSidePanelButton(false);
    w.modeByte = 0;
    SubStepSet(1);
  }
  int hover = player.HoveredStartClan();
  if (hover != w.hoverClan) {
    w.hoverClan = hover;
    int hs = player.HoveredScenario();
    // Another scenario's clan is loaded before the map refresh, so the preview shows that
    // scenario.
    if (hs != -1 && hs != ScenarioNumber) ReloadScenario(hs, hover);
    RefreshSlgMainMap(1, -1, 0);
    if (hover >= 0 && hover < kDaimyoInPlay) {
      ShowAsPlayer(hover);
      ColorDaimyoKuni(static_cast<uint32_t>(hover), 9);
    }
  }
  int chosen = player.ChosenStartClan();
  if (chosen >= 0 && chosen < kDaimyoInPlay) {
    w.chosenClan = chosen;
    w.chosenScenario = player.ChosenScenario();
    StepJump(kStepConfirm);
    return;
  }
  switch (player.ActionOnStartPage()) {
    case StartPageAction::kFreeStart:
      w.chosenScenario = player.ChosenScenario();
      StepJump(kStepFree);
      break;
    case StartPageAction::kBack:
      // Back to the title only after a question: one stray right click would otherwise drop the
      // game the story has just handed over.
      if (scene.OpenDialogScene(question_kind::kToTitle, 1))
        SubStepSet(kAskingToLeave);
      else
        LeaveForTitle(scene);
      break;
    default:
      break;
  }
}

// Sub-step 0 prepares the country pick, 1 polls it, and 2 runs the list dialog for a country with
// several clans. modeByte 1 marks a free start. FinishNewGame later stores that value, and
// generals carried over in a free start get kizuna.
void StepFree(NewGameWork& w) {
  SlgScenePort& scene = SlgScene();
  PlayerQuestions& player = Questions();
  switch (SubStepGet()) {
    case 0: {
      if (w.chosenScenario != -1 && w.chosenScenario != ScenarioNumber)
        ReloadScenario(w.chosenScenario, PlayerDaimyoId);
      ResetKuniColors();
      ColorKuniByDaimyoCount(true);
      // ResetChoice clears the scenario too, so it is kept aside and put back.
      int scenario = w.chosenScenario;
      ResetChoice(w);
      w.chosenScenario = scenario;
      scene.ShowSidePanelButton(true);
      scene.ShowMessage(kPickCountry, 0, false);
      w.modeByte = 1;
      SubStepSet(1);
      [[fallthrough]];
    }
    case 1: {
      int hr = player.HoveredStartRegion();
      if (hr != w.hoverRegion) {
        w.hoverRegion = hr;
        RefreshSlgMainMap(1, -1, 0);
        ColorKuniByDaimyoCount(false);
        if (hr >= 0 && hr < kKuniCount) {
          // Only a country with exactly one clan previews it.
          if (KuniDaimyoCount[hr] == 1) ShowAsPlayer(KuniDaimyoSet[hr][0]);
          scene.SetKuniColor(hr, 9);
        }
      }
      // The start choice's clan rows stay on screen beside the map: a row still takes its clan,
      // as a story start (a dead row left the player clicking it for ever).
      const int listed = player.ChosenStartClan();
      if (listed >= 0 && listed < kDaimyoInPlay) {
        w.modeByte = 0;
        w.chosenKuni = -1;
        w.chosenClan = listed;
        ResetKuniColors();
        ColorDaimyoKuni(static_cast<uint32_t>(listed), 9);
        scene.ShowSidePanelButton(false);
        w.chosenScenario = player.ChosenScenario();
        StepJump(kStepConfirm);
        return;
      }
      int chosen = player.ChosenStartRegion();
      // A country with no clan is ignored.
      if (chosen >= 0 && chosen < kKuniCount && KuniDaimyoCount[chosen] > 0) {
        w.chosenKuni = chosen;
        if (KuniDaimyoCount[chosen] == 1) {
          w.chosenClan = KuniDaimyoSet[chosen][0];
          StepJump(kStepConfirm);
          return;
        }
        scene.ShowMessage(nullptr, 0, true);  // the list says what to do
        scene.OpenDialog(slgdlg::kStartClan, 0, 0, 0);
        scene.SetDialogValues(slgdlg::start_clan::kClear, 0xFFFF);
        for (uint8_t clan : KuniDaimyoSet[chosen])
          if (clan != kNoDaimyo) scene.SetDialogValues(slgdlg::start_clan::kAddClan, clan);
        w.dialogCursor = -1;
        SubStepSet(2);
        return;
      }
      switch (player.ActionOnStartPage()) {
        case StartPageAction::kFreeStart:
          w.chosenScenario = player.ChosenScenario();
          // Sub-step 0 runs again and reloads the scenario if it changed.
          SubStepSet(0);
          break;
        case StartPageAction::kBack:
          w.modeByte = 0;
          scene.ShowMessage(nullptr, 0, true);
          StepJump(kStepStory);
          break;
        default:
          break;
      }
      return;
    }
    case 2: {
      int cursor = player.FocusedListedClan();
      if (cursor != w.dialogCursor) {
        w.dialogCursor = cursor;
        if (cursor >= 0 && cursor < kDaimyoInPlay) ShowAsPlayer(cursor);
      }
      int chosen = player.ChosenListedClan();
      if (chosen >= 0 && chosen < kDaimyoInPlay) {
        scene.FinishDialog();
        w.chosenClan = chosen;
        StepJump(kStepConfirm);
        return;
      }
      if (player.LeaveClanList() == Reply::kBack) {
        scene.FinishDialog();
        scene.ShowMessage(kPickCountry, 0, false);
        // -1 makes the next hover repaint even over the same country.
        w.hoverRegion = -1;
        SubStepSet(1);
      }
      return;
    }
    default:
      SubStepSet(0);
      return;
  }
}

// The country becomes the clan's home country, replacing any region picked. A no goes back to the
// story, not to the free start.
void StepConfirm(NewGameWork& w) {
  SlgScenePort& scene = SlgScene();
  if (SubStepGet() == 0) {
    w.chosenKuni = GetDaimyoHomeKuni(static_cast<uint32_t>(w.chosenClan));
    ShowAsPlayer(w.chosenClan);
    scene.ShowMessageMode2(StartText("%s国の%sで始めますか？", w.chosenKuni, w.chosenClan).c_str(), 7, false);
    SubStepSet(1);
    return;
  }
  switch (Questions().StartWithClan(w.chosenClan)) {
    case Reply::kYes:
      StepJump(kStepOptions);
      break;
    case Reply::kNo:
      scene.ShowMessage(nullptr, 0, true);
      StepJump(kStepStory);
      break;
    default:
      break;
  }
}

// The stages are: 0 opens the bonus page, 1 waits for its answer, 2 swaps to the carry-over page,
// 3 waits, and 4 recruits. kBack on the bonus page returns to the story, and kBack on the
// carry-over page returns to the bonus page. When nothing is choosable, recruiting is skipped.
void StepOptions(NewGameWork& w) {
  SlgScenePort& scene = SlgScene();
  PlayerQuestions& player = Questions();
  switch (SubStepGet()) {
    case 0:
      scene.ShowMessage(nullptr, 0, true);
      scene.OpenDialog(slgdlg::kStartOptions, slgdlg::start_options::kOptionsPage, 0, 0);
      SubStepSet(1);
      return;
    case 1:
      switch (player.TakeStartBonus()) {
        case Reply::kYes:
          w.startBonus = 1;
          SubStepSet(2);
          break;
        case Reply::kNo:
          w.startBonus = 0;
          SubStepSet(2);
          break;
        case Reply::kBack:
          scene.FinishDialog();
          StepJump(kStepStory);
          break;
        default:
          break;
      }
      return;
    case 2:
      scene.FinishDialog();
      scene.OpenDialog(slgdlg::kStartOptions, slgdlg::start_options::kCarryOverPage, w.chosenClan, 0);
      SubStepSet(3);
      return;
    case 3:
      if (player.CarryOverChoosable() <= 0) {
        scene.FinishDialog();
        StepJump(kStepStart);
        return;
      }
      switch (player.CarryOverChosen()) {
        case Reply::kYes:
          SubStepSet(4);
          break;
        case Reply::kBack:
          scene.FinishDialog();
          SubStepSet(0);
          return;
        default:
          return;
      }
      [[fallthrough]];
    case 4: {
      PlayerDaimyoId = static_cast<uint8_t>(w.chosenClan);
      // The dialog hands out the chosen generals one at a time; bounded by the table size.
      for (int guard = 0; guard < kBusyoCount && player.CarriedGeneralsLeft() > 0; ++guard) {
        int g = player.NextCarriedGeneral();
        // A failed general shows an error naming him, and the loop goes on with the next one.
        if (!RecruitBusyoToPlayer(g)) {
          char msg[160];
          std::snprintf(msg, sizeof msg, "武将の引継ぎに失敗しました。\n%s", GetBusyoName(static_cast<uint32_t>(g)));
          ShowErrorBox(msg, "武将引継ぎエラー");
        } else if (w.modeByte == 1) {
          SetBusyoKizuna(static_cast<uint32_t>(g), true);
        }
      }
      scene.FinishDialog();
      StepJump(kStepStart);
      return;
    }
    default:
      SubStepSet(0);
      return;
  }
}

// The scenario's year replaces the one set on the first frame only when it is positive. Every
// castle that has a country gets its ally mark recalculated for the chosen clan.
void FinishNewGame(NewGameWork& w) {
  ApplySystemStartBonus(w.startBonus != 0);
  int year = ScenarioStartYear(ScenarioNumber);
  if (year > 0) GameYear = static_cast<uint16_t>(year);
  SeasonIndex = 3;
  StoryEventBlockFlag = w.modeByte;
  GameStartTime = static_cast<int32_t>(std::time(nullptr));
  CurrentKuniId = w.chosenKuni < 0 ? kNoKuni : static_cast<uint8_t>(w.chosenKuni);
  SlgScene().SetCurrentDaimyo(PlayerDaimyoId);
  RefreshSlgMainMap(1, -1, 0);
  SelectSlgKuni(w.chosenKuni, true);
  for (int s = 0; s < kSiroCount; ++s)
    if (SiroTable[s].kuni != kNoKuni) SiroTable[s].allyMark = IsSiroOfAlly(s, PlayerDaimyoId) ? 1 : 0;
  w.startBonus = 1;
}

}  // namespace

// Returns 0 once the machine is done or has just finished, and kStepRunning otherwise. StepBegin
// clears the work on the machine's first call.
int NewGameStart() {
  if (StepCheckDone()) return 0;
  NewGameWork& w = g_NewGameWork;
  if (StepBegin()) {
    w = NewGameWork{};
  }
  switch (StepGet()) {
    case kStepFirstFrame: {
      // The start choice stands in the winter of the start year its options name (1550年); the
      // first season played is the spring after it, turn 1.
      const int year = ScenarioStartYear(ScenarioNumber);
      GameYear = static_cast<uint16_t>(year > 0 ? year : 1550);
      TurnCounter = 0;
      TurnSubPhase = 0;
      SeasonIndex = 3;
      SlgRules().RecalcPlayerShares();
      SlgRules().RecalcAllRevenues();
      CurrentKuniId = kNoKuni;
      UnificationDeclared = 0;
      FirstTurnFlag = 0;
      w.modeByte = 0;
      w.startBonus = 0;
      SlgScene().OpenSidePanel();
      ResetKuniColors();
      StepJump(kStepStory);
      return kStepRunning;
    }
    case kStepStory:
      StepStory(w);
      return kStepRunning;
    case kStepFree:
      StepFree(w);
      return kStepRunning;
    case kStepConfirm:
      StepConfirm(w);
      return kStepRunning;
    case kStepOptions:
      StepOptions(w);
      return kStepRunning;
    case kStepStart:
      // The first frame shows the message and waits 100 frames. The next frame reloads a changed
      // scenario before FinishNewGame writes the opening state.
      if (SubStepGet() == 0) {
        SlgScene().ShowMessage(StartText("%s国の%sで始めます", w.chosenKuni, PlayerDaimyoId).c_str(), 7, false);
        SlgScene().CloseSidePanel();
        SetFrameWait(100, WaitFor::kReading);
        SubStepSet(1);
        return kStepRunning;
      }
      if (w.chosenScenario != -1 && w.chosenScenario != ScenarioNumber)
        ReloadScenario(w.chosenScenario, PlayerDaimyoId);
      FinishNewGame(w);
      StepFinish();
      return 0;
    default:
      return kStepRunning;
  }
}
