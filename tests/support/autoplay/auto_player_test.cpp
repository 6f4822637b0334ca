// The automatic player's own behaviour on the real program: the watchdog stops a run whose game
// ignores every click, with the dump, and a battle that does not end; the program replays a seed's
// run exactly (two processes: a session is once per process, as the game is) and reports what it
// played when it is ended from outside. The session keeps one frame of drawing and mixes sound by
// the virtual clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/cv_input.h"
#include "platform/gl/frame_hash_device.h"
#include "platform/gl/null_device.h"
#include "render/dg_manager.h"
#include "sound/sound.h"
#include "tests/support/autoplay/auto_player.h"
#include "tests/support/autoplay/game_session.h"
#include "tests/support/autoplay/step_budget.h"
#include "tests/support/autoplay/truth_check.h"
#include "world/turn/command_check.h"
#include "world/world_tables.h"
#include "tests/support/run_command.h"

namespace {

int Play(const v4play::PlayOptions& o, std::string* out, bool inputActive = true) {
  v4play::GameSession session;
  std::string error;
  if (!session.Start(V4_TEST_GAME_DIR, o.seed, 100000, &error)) {
    *out = error;
    return -1;
  }
  g_InputActive = inputActive;  // inactive: the window has lost the focus, the game reads no input
  v4play::AutoPlayer player(session, o, out);
  const int rc = player.Run();
  g_InputActive = true;
  return rc;
}

TEST(AutoPlayer, WatchdogStopsAGameThatIgnoresTheClicksWithADump) {
  v4play::PlayOptions o;
  o.seed = 3;
  o.seasons = 1;
  o.stuckSteps = 600;
  std::string out;
  ASSERT_EQ(Play(o, &out, false), 1) << out;
  EXPECT_NE(out.find("stuck: nothing moved for"), std::string::npos) << out;
  EXPECT_NE(out.find("scene 1, stack"), std::string::npos) << "the title is where it stopped\n" << out;
  EXPECT_EQ(out.find("autoplay ok"), std::string::npos);
}

TEST(AutoPlayer, ABattleThatStopsProgressingOrDoesNotEndStopsTheRunWithItsOwnLimit) {
  struct Case {
    int battleSteps, battleHardSteps;
    const char* expected;
  } cases[] = {
      {300, 400000, "stuck: the battle made no progress by its rules for 300 logic steps"},
      {60000, 300, "stuck: the battle did not end within 300 logic steps"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    v4play::PlayOptions o;
    o.seed = 1;
    o.seasons = 3;  // seed 1 fights its first battle within three seasons
    o.battleSteps = c.battleSteps;
    o.battleHardSteps = c.battleHardSteps;
    std::string out;
    ASSERT_EQ(Play(o, &out), 1) << out;
    EXPECT_NE(out.find(c.expected), std::string::npos) << out;
    // In the battle scene, or in what the battle shows over it (a question, a unit's general page).
    const bool inBattle =
        out.find("scene 8, stack") != std::string::npos || out.find(", stack [ 3 8 ]") != std::string::npos;
    EXPECT_TRUE(inBattle) << "stopped in the battle\n" << out;
  }
}

// The season's limit leaves a battle's steps out, also a battle that began in the season before;
// the battle's own limit runs from its last progress, under a bound for the whole battle.
TEST(StepBudget, ABattlesStepsCountAgainstTheBattlesLimitNotTheSeasons) {
  using Over = v4play::StepBudget::Over;
  enum Kind { kPeriod, kEnter, kLeave, kProgress };
  struct Event {
    Kind kind;
    uint64_t step;
  };
  struct Case {
    const char* name;
    std::vector<Event> events;
    uint64_t at;
    Over expected;
  } cases[] = {
      {"no battle: at the limit", {{kPeriod, 0}}, 100, Over::kNone},
      {"no battle: past it", {{kPeriod, 0}}, 101, Over::kPeriod},
      {"a battle of 50 steps is left out", {{kPeriod, 0}, {kEnter, 40}, {kLeave, 90}}, 150, Over::kNone},
      {"and the season's own steps still count", {{kPeriod, 0}, {kEnter, 40}, {kLeave, 90}}, 151, Over::kPeriod},
      {"two battles in one season",
       {{kPeriod, 0}, {kEnter, 10}, {kLeave, 40}, {kEnter, 50}, {kLeave, 80}},
       160,
       Over::kNone},
      {"in a battle the season's limit waits",
       {{kPeriod, 0}, {kEnter, 90}, {kProgress, 120}, {kProgress, 160}},
       200,
       Over::kNone},
      {"a battle running into a new season counts from the season's start",
       {{kPeriod, 0}, {kEnter, 80}, {kPeriod, 100}, {kLeave, 130}},
       230,
       Over::kNone},
      {"and only from there", {{kPeriod, 0}, {kEnter, 80}, {kPeriod, 100}, {kLeave, 130}}, 231, Over::kPeriod},
      {"a battle with no progress", {{kPeriod, 0}, {kEnter, 10}}, 61, Over::kBattleStalled},
      {"a battle that progresses goes on",
       {{kPeriod, 0}, {kEnter, 10}, {kProgress, 50}, {kProgress, 100}},
       150,
       Over::kNone},
      {"until it stops progressing",
       {{kPeriod, 0}, {kEnter, 10}, {kProgress, 50}, {kProgress, 100}},
       151,
       Over::kBattleStalled},
      {"or reaches the bound of a whole battle",
       {{kPeriod, 0},
        {kEnter, 10},
        {kProgress, 100},
        {kProgress, 150},
        {kProgress, 200},
        {kProgress, 250},
        {kProgress, 300}},
       311,
       Over::kBattleTooLong},
      {"a new battle has its own bound",
       {{kPeriod, 0}, {kEnter, 0}, {kProgress, 40}, {kLeave, 60}, {kPeriod, 70}, {kEnter, 80}},
       120,
       Over::kNone},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    v4play::StepBudget budget(100, 50, 300);
    for (const Event& e : c.events) {
      switch (e.kind) {
        case kPeriod:
          budget.StartPeriod(e.step);
          break;
        case kEnter:
          budget.EnterBattle(e.step);
          break;
        case kLeave:
          budget.LeaveBattle(e.step);
          break;
        case kProgress:
          budget.BattleProgress(e.step);
          break;
      }
    }
    EXPECT_EQ(budget.Check(c.at), c.expected);
  }
}

// A long run draws many thousands of frames: the null device keeps only the last one's record.
TEST(GameSession, TheNullDeviceKeepsOnlyTheLastFramesDrawing) {
  v4play::GameSession session;
  std::string error;
  ASSERT_TRUE(session.Start(V4_TEST_GAME_DIR, 3, 100000, &error)) << error;
  auto* device = dynamic_cast<plat::NullDevice*>(GetDGManager()->HashDevice()->Inner());
  ASSERT_NE(device, nullptr);
  // The logo and the opening give way to clicks; the title's pictures change as they come.
  for (int i = 0; i < 40; ++i) session.Driver().Click({640, 200});
  ASSERT_GT(device->presents, 20);
  const auto backBufferClears =
      std::count_if(device->clears.begin(), device->clears.end(), [](const auto& c) { return c.target == 0; });
  EXPECT_EQ(backBufferClears, 1) << "one frame's clear of the back buffer";
  EXPECT_FALSE(device->draws.empty()) << "the last frame is kept";
}

// The same effect played twice lasts the same number of frames, and ends: the mixer is pulled by
// the virtual clock, not by the dummy driver in real time.
TEST(GameSession, SoundIsMixedByTheVirtualClock) {
  v4play::GameSession session;
  std::string error;
  ASSERT_TRUE(session.Start(V4_TEST_GAME_DIR, 3, 100000, &error)) << error;
  SetChannelVolumeLevel(kSoundChannelSe0, 4);
  std::vector<int> frames;
  for (int round = 0; round < 2; ++round) {
    PlaySound(kSoundChannelSe0, "Data\\slg_se\\slg_se001.voi", 0, 0, 0);
    ASSERT_TRUE(IsChannelPlaying(kSoundChannelSe0));
    int n = 0;
    while (IsChannelPlaying(kSoundChannelSe0) && n < 5000) {
      session.Driver().Tick();
      ++n;
    }
    ASSERT_LT(n, 5000) << "the effect ended";
    frames.push_back(n);
  }
  EXPECT_GT(frames[0], 1);
  EXPECT_EQ(frames[0], frames[1]);
}

// The player counts a save when the fingerprint of the save folder changes. A slot rewritten within
// one tick of the file system's clock keeps its time and size; the fresh file still counts.
TEST(AutoPlayer, ASaveRewrittenWithTheSameTimeAndSizeChangesTheFingerprint) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::path(::testing::TempDir()) / "v4play_fingerprint";
  fs::remove_all(dir);
  for (const char* sub : {"d00", "a00", "sys"}) fs::create_directories(dir / sub);
  const auto write = [&](const fs::path& p, const std::string& text) {
    const fs::path fresh = p.string() + ".new";
    std::ofstream(fresh, std::ios::binary) << text;
    fs::rename(fresh, p);
  };
  const fs::path slot = dir / "d00" / "head.dat";
  write(slot, "first");
  const auto time = fs::last_write_time(slot);
  const uint64_t before = v4play::SaveFolderFingerprint(dir.string(), false);
  EXPECT_EQ(v4play::SaveFolderFingerprint(dir.string(), false), before) << "nothing written";
  write(dir / "a00" / "head.dat", "auto");
  EXPECT_EQ(v4play::SaveFolderFingerprint(dir.string(), false), before) << "the auto ring is the game's own";
  write(dir / "sys" / "config.dat", "settings");
  EXPECT_EQ(v4play::SaveFolderFingerprint(dir.string(), false), before) << "the system files only when asked";
  EXPECT_NE(v4play::SaveFolderFingerprint(dir.string(), true), v4play::SaveFolderFingerprint(dir.string(), false));
  write(slot, "again");
  fs::last_write_time(slot, time);
  EXPECT_NE(v4play::SaveFolderFingerprint(dir.string(), false), before) << "the slot was written again";
  fs::remove_all(dir);
}

TEST(AutoPlayer, TheSameSeedPlaysTheSameRun) {
  const std::string cmd = std::string(V4_TEST_BINARY_DIR) + "/bin/v4play " + V4_TEST_GAME_DIR;
  for (const char* mode : {" --seed 5 --story --runs 3", " --seed 1 --seasons 1"}) {
    SCOPED_TRACE(mode);
    std::string first, second;
    ASSERT_EQ(v4test::RunCommand(cmd + mode, &first), 0) << first;
    ASSERT_EQ(v4test::RunCommand(cmd + mode, &second), 0) << second;
    EXPECT_EQ(first, second);
    EXPECT_NE(first.find("autoplay ok"), std::string::npos) << first;
  }
}

// A run ended from outside (SIGTERM, as `timeout` sends it) still prints the summary of what it
// played, after the dump of where it was.
TEST(AutoPlayer, ATerminatedRunPrintsItsSummary) {
  const std::string cmd = "timeout --preserve-status -s TERM 4 " + std::string(V4_TEST_BINARY_DIR) + "/bin/v4play " +
                          V4_TEST_GAME_DIR + " --seed 2 --seasons 1000";
  std::string out;
  ASSERT_EQ(v4test::RunCommand(cmd, &out), 143) << out;
  EXPECT_NE(out.find("terminated: asked to end (seed 2)"), std::string::npos) << out;
  EXPECT_NE(out.find("\ncommand "), std::string::npos) << "the command lines\n" << out;
  EXPECT_NE(out.find("autoplay terminated seed 2 seasons "), std::string::npos) << out;
  EXPECT_EQ(out.find("autoplay ok"), std::string::npos);
}

// The truth checks on crafted changes of a small world: the player's clan 0 with three generals,
// another clan's general, a castle. Each case is a step of play as the dialog showed it and as the
// world took it; the check names the breach or finds none.
TEST(TruthCheck, ACommandMustDoWhatItsDialogShowed) {
  constexpr int kA = 10, kB = 11, kC = 12, kOther = 20, kCastle = 3;
  v4play::WorldFigures base;
  base.phaseKey = 0x010202;
  base.player = 0;
  base.money.assign(kDaimyoInPlay, 500);
  base.cp.assign(kDaimyoInPlay, 10);
  base.allies.assign(kDaimyoInPlay * 5, 255);
  base.generals.assign(kBusyoCount, BusyoRecord{});
  base.clan.assign(kBusyoCount, kNoDaimyo);
  base.castles.assign(kSiroCount, SiroRecord{});
  for (int g : {kA, kB, kC}) base.clan[g] = 0;
  base.clan[kOther] = 1;
  for (int g : {kA, kB, kC, kOther}) base.generals[g].siro = kCastle;
  for (int g : {kA, kB, kC}) base.generals[g].soldiers = 8;

  struct Case {
    const char* name;
    v4play::ShownFigures shown;
    std::function<void(v4play::WorldFigures&)> play;
    const char* breach;  // a piece of the breach's words; "" none
  };
  auto soldiers = [](int g, int n, int money) {
    return [=](v4play::WorldFigures& w) {
      w.generals[g].soldiers = static_cast<uint8_t>(w.generals[g].soldiers + n);
      w.money[0] = static_cast<uint16_t>(w.money[0] - money);
    };
  };
  auto guns = [](int g, int n, int money) {
    return [=](v4play::WorldFigures& w) {
      w.generals[g].guns = static_cast<uint8_t>(n);
      w.money[0] = static_cast<uint16_t>(w.money[0] - money);
    };
  };
  const Case cases[] = {
      {"recruit as shown", {kCmdRecruit, 0, 1, 42, 42, {kA}}, soldiers(kA, 42, 42), ""},
      // The recruit's fault: the dialog priced the first general picked while the table highlights
      // the second; the first one gets the soldiers.
      {"recruit on a general not highlighted",
       {kCmdRecruit, 0, 1, 42, 42, {kB}},
       soldiers(kA, 42, 42),
       "a general changed who is not the one highlighted"},
      {"recruit charging other than the number chosen",
       {kCmdRecruit, 0, 1, 42, 30, {kA}},
       soldiers(kA, 42, 42),
       "money charged differs from the cost shown"},
      {"two rows highlighted in a command for one general",
       {kCmdRecruit, 0, 1, 42, 42, {kA, kB}},
       soldiers(kA, 42, 42),
       "more than one general highlighted"},
      // The guns' dialog shows the money for the count chosen: five at 12 each show 60. A late
      // year's lot of several guns met the rule that took the figure for one gun's price.
      {"guns at the money shown for the count chosen", {kCmdGuns, 3, 0, 60, 5, {kC}}, guns(kC, 5, 60), ""},
      {"guns charging the figure shown for each gun",
       {kCmdGuns, 3, 0, 60, 5, {kC}},
       guns(kC, 5, 300),
       "money charged differs from the cost shown"},
      {"reward charging the large price after showing the small one",
       {kCmdReward, 2, 0, 5, 1, {kA}},
       [](v4play::WorldFigures& w) {
         w.generals[kA].loyalty = 9;
         w.money[0] -= 15;
       },
       "money charged differs"},
      {"flood control charging its CP and cost",
       {kCmdFloodControl, 31, 2, 40, -1, {kA}},
       [](v4play::WorldFigures& w) {
         w.generals[kA].cmdFlags = 1;
         w.cp[0] -= 2;
         w.money[0] -= 40;
       },
       ""},
      {"flood control charging more CP than shown",
       {kCmdFloodControl, 31, 2, 40, -1, {kA}},
       [](v4play::WorldFigures& w) {
         w.generals[kA].cmdFlags = 1;
         w.cp[0] -= 3;
         w.money[0] -= 40;
       },
       "CP charged differs from the CP shown"},
      // The plot shows its base price and charges it less the general's share (PlotCost): never
      // more than the base.
      {"a plot charging more than its base price",
       {kCmdPlot, 32, 2, 50, -1, {}},
       [](v4play::WorldFigures& w) {
         w.cp[0] -= 2;
         w.money[0] -= 60;
       },
       "money charged differs"},
      {"a plot charging its base price or less",
       {kCmdPlot, 32, 2, 50, -1, {}},
       [](v4play::WorldFigures& w) {
         w.cp[0] -= 2;
         w.money[0] -= 44;
       },
       ""},
      // With the general highlighted, the rule's own range for him when the dialog showed.
      {"a plot charging within the range its rule gave",
       {kCmdPlot, 32, 2, 50, -1, {kA}, -1, 33, 40},
       [](v4play::WorldFigures& w) {
         w.cp[0] -= 2;
         w.money[0] -= 33;
       },
       ""},
      {"a plot charging less than its rule allows the general",
       {kCmdPlot, 32, 2, 50, -1, {kA}, -1, 33, 40},
       [](v4play::WorldFigures& w) {
         w.cp[0] -= 2;
         w.money[0] -= 20;
       },
       "money charged differs"},
      {"an alliance refused gives half back, as the message says",
       {kCmdAlliance, 33, 1, 20, -1, {kB}},
       [](v4play::WorldFigures& w) {
         w.generals[kB].cmdFlags = 1;
         w.cp[0] -= 1;
         w.money[0] -= 10;
       },
       ""},
      {"castle works on another castle than the general's too",
       {kCmdCastleWorks, 0, 1, 30, 2, {kA}},
       [](v4play::WorldFigures& w) {
         w.cp[0] -= 1;
         w.money[0] -= 30;
         w.castles[kCastle].level = 5;
         w.castles[kCastle + 1].level = 5;
       },
       "castles changed that the command did not pick"},
      {"a question charging the label's CP",
       {kCmdRecruit, -1, -1, -1, -1, {}, 1},
       [](v4play::WorldFigures& w) { w.cp[0] -= 1; },
       ""},
      {"a question charging money",
       {kCmdRecruit, -1, -1, -1, -1, {}, 1},
       [](v4play::WorldFigures& w) {
         w.cp[0] -= 1;
         w.money[0] -= 1;
       },
       "money charged differs"},
      {"nothing done costs nothing", {kCmdRecruit, 0, 1, 42, 42, {kB}}, [](v4play::WorldFigures&) {}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    v4play::WorldFigures after = base;
    c.play(after);
    const std::string why = v4play::CheckCommandChange(c.shown, v4play::Diff(base, after), base);
    if (*c.breach)
      EXPECT_NE(why.find(c.breach), std::string::npos) << why;
    else
      EXPECT_EQ(why, "");
  }
}

// Within a phase no clan's CP or money rises: the visit's scene handing the phase's CP back is a
// breach; the levy raises the player's money (its amount told) by its own change only, not later
// in the phase; a new phase starts afresh.
TEST(TruthCheck, NoClansCpOrMoneyRisesWithinAPhaseButByARuleThatTellsIt) {
  v4play::WorldFigures base;
  base.phaseKey = 0x010202;
  base.player = 0;
  base.money.assign(kDaimyoInPlay, 500);
  base.cp.assign(kDaimyoInPlay, 5);
  base.allies.assign(kDaimyoInPlay * 5, 255);
  base.generals.assign(kBusyoCount, BusyoRecord{});
  base.clan.assign(kBusyoCount, kNoDaimyo);
  base.castles.assign(kSiroCount, SiroRecord{});
  struct Case {
    const char* name;
    int command;
    bool commandsChange;  // the span is the command's own (its dialog's)
    std::function<void(v4play::WorldFigures&)> play;
    const char* breach;
  } cases[] = {
      {"the player's CP set back up after a visit", kCmdVisit, false, [](v4play::WorldFigures& w) { w.cp[0] = 17; },
       "(0): CP rose 5 -> 17 within the politics phase (the player's command "},
      {"another clan's money rising", -1, false, [](v4play::WorldFigures& w) { w.money[7] = 600; },
       "(7): money rose 500 -> 600"},
      {"the levy raising the player's money", kCmdLevy, true, [](v4play::WorldFigures& w) { w.money[0] = 700; }, ""},
      {"the player's money rising after the levy, outside its dialog", kCmdLevy, false,
       [](v4play::WorldFigures& w) { w.money[0] = 700; }, "money rose 500 -> 700"},
      {"another clan's money rising during the levy", kCmdLevy, true, [](v4play::WorldFigures& w) { w.money[3] = 700; },
       "(3): money rose 500 -> 700"},
      {"the player's money rising after another command", kCmdPoach, true,
       [](v4play::WorldFigures& w) { w.money[0] = 510; }, "money rose 500 -> 510"},
      {"spending", kCmdPoach, true,
       [](v4play::WorldFigures& w) {
         w.money[0] = 400;
         w.cp[0] = 2;
       },
       ""},
      {"a new phase", -1, false,
       [](v4play::WorldFigures& w) {
         w.phaseKey = 0x010203;
         w.cp[0] = 20;
       },
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    v4play::WorldFigures after = base;
    c.play(after);
    const std::string why = v4play::CheckPhaseRises(base, after, c.command, c.commandsChange);
    if (*c.breach)
      EXPECT_NE(why.find(c.breach), std::string::npos) << why;
    else
      EXPECT_EQ(why, "");
  }
}

}  // namespace
