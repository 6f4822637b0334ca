// The headless game runner on the built sample data: its line format, same seed same hash, a
// saved game loading back to the same hash, and bad arguments refused.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "core/game_file.h"
#include "platform/text/log.h"
#include "save/play_state.h"
#include "save/save_slot_internal.h"
#include "save/system_files.h"
#include "world/turn/turn_state.h"
#include "tests/support/run_command.h"
#include "tests/support/temp_folder.h"

namespace {

std::string U8(const char8_t* s) { return reinterpret_cast<const char*>(s); }

struct SimRun {
  int exitCode = -1;
  std::vector<std::string> lines;
};

class SimToolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A game folder of its own (the sample data linked in), so saves land in the test's folder.
    std::filesystem::create_directory_symlink(std::filesystem::path(V4_TEST_GAME_DIR) / "Data",
                                              std::filesystem::path(game_.Path()) / "Data");
  }
  SimRun Sim(const std::string& args) {
    std::string out;
    SimRun r;
    r.exitCode = v4test::RunCommand(std::string(V4_TEST_BINARY_DIR) + "/bin/v4data sim " + args + " 2>&1", &out);
    std::istringstream in(out);
    for (std::string l; std::getline(in, l);) r.lines.push_back(l);
    return r;
  }
  std::string Game() const { return game_.Path(); }
  static std::string Hash(const SimRun& r) { return r.lines.empty() ? "" : r.lines.back(); }
  v4test::TempFolder game_;
};

TEST_F(SimToolTest, SameSeedSameGameAndTheLineFormat) {
  SimRun a = Sim(Game() + " --turns 6 --seed 3");
  ASSERT_EQ(a.exitCode, 0) << (a.lines.empty() ? "" : a.lines.back());
  ASSERT_EQ(a.lines.size(), 8u);
  EXPECT_NE(a.lines[0].find("battles: "), std::string::npos);
  const std::regex turn(R"(turn (\d+) year (\d+) season ([0-3]) clans (\d+) top \S+ castles (\d+)( .*)?)");
  for (int i = 1; i <= 6; ++i) {
    std::smatch m;
    ASSERT_TRUE(std::regex_match(a.lines[i], m, turn)) << a.lines[i];
    EXPECT_EQ(std::stoi(m[1]), i);
  }
  EXPECT_TRUE(std::regex_match(Hash(a), std::regex("world-hash [0-9a-f]{16}"))) << Hash(a);
  SimRun b = Sim(Game() + " --turns 6 --seed 3");
  EXPECT_EQ(a.lines, b.lines);
  SimRun c = Sim(Game() + " --turns 6 --seed 4");
  ASSERT_EQ(c.exitCode, 0);
  EXPECT_NE(Hash(c), Hash(a));
}

TEST_F(SimToolTest, SavedGameLoadsBackToTheSameHash) {
  // Slots go by the save screens' numbers: the third row, 003, is the folder d02.
  SimRun saved = Sim(Game() + " --turns 5 --seed 9 --save-slot 003");
  ASSERT_EQ(saved.exitCode, 0);
  EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(Game()) / "SaveData" / "d02" / "slg.dat"));
  ASSERT_GE(saved.lines.size(), 2u);
  EXPECT_EQ(saved.lines[saved.lines.size() - 2], "saved: slot 003");
  SimRun loaded = Sim(Game() + " --load-slot 3 --turns 0");
  ASSERT_EQ(loaded.exitCode, 0);
  EXPECT_EQ(Hash(loaded), Hash(saved));
  // Going on from the slot plays further turns.
  SimRun more = Sim(Game() + " --load-slot 3 --turns 2");
  ASSERT_EQ(more.exitCode, 0);
  ASSERT_GE(more.lines.size(), 4u);
  EXPECT_EQ(more.lines[1].rfind("turn 6 ", 0), 0u) << more.lines[1];
}

// Long games of seeds that once ended in a data error box (a surrendering general joining a winner
// with no free vassal slot) play to their end with no box and no broken invariant.
TEST_F(SimToolTest, LongGamesPlayToTheirEndWithoutAnErrorBox) {
  for (const char* seed : {"5", "11", "42"}) {
    SCOPED_TRACE(seed);
    SimRun r = Sim(Game() + " --turns 1000 --seed " + seed);
    EXPECT_EQ(r.exitCode, 0);
    for (const std::string& l : r.lines) {
      EXPECT_EQ(l.rfind("error box", 0), std::string::npos) << l;
      EXPECT_EQ(l.rfind("invariant broken", 0), std::string::npos) << l;
    }
    ASSERT_GE(r.lines.size(), 2u);
    const std::string& last = r.lines[r.lines.size() - 2];
    EXPECT_TRUE(last.rfind("game ended", 0) == 0 || last.rfind("turn 1000 ", 0) == 0) << last;
  }
}

// Saving after N turns, loading and playing T more ends exactly where N + T turns without a save
// end: every turn line and the world hash.
TEST_F(SimToolTest, ALoadedGamePlaysOnExactlyAsTheSavedOne) {
  struct Case {
    int seed, n, t;
  } cases[] = {{3, 1, 6}, {3, 7, 5}, {3, 20, 10}, {8, 2, 9}, {8, 13, 4}, {21, 5, 8}};
  for (const Case& c : cases) {
    SCOPED_TRACE("seed " + std::to_string(c.seed) + ", save at " + std::to_string(c.n) + ", then " +
                 std::to_string(c.t));
    const std::string seed = " --seed " + std::to_string(c.seed);
    SimRun whole = Sim(Game() + seed + " --turns " + std::to_string(c.n + c.t));
    ASSERT_EQ(whole.exitCode, 0) << Hash(whole);
    SimRun saved = Sim(Game() + seed + " --turns " + std::to_string(c.n) + " --save-slot 7");
    ASSERT_EQ(saved.exitCode, 0) << Hash(saved);
    SimRun loaded = Sim(Game() + " --load-slot 7 --turns " + std::to_string(c.t));
    ASSERT_EQ(loaded.exitCode, 0) << Hash(loaded);
    // battles line, N turn lines, hash; then the loaded run's battles line, T turn lines, hash.
    ASSERT_EQ(whole.lines.size(), static_cast<size_t>(c.n + c.t + 2));
    ASSERT_EQ(loaded.lines.size(), static_cast<size_t>(c.t + 2));
    for (int i = 0; i < c.t; ++i) {
      EXPECT_EQ(loaded.lines[1 + i], whole.lines[1 + c.n + i]);
    }
    EXPECT_EQ(Hash(loaded), Hash(whole));
  }
}

// Every message of long games: an alliance made or broken names two different clans, and the
// messages come one a line after their own prefix, in the run's turn lines.
TEST_F(SimToolTest, MessagesNameTwoDifferentClansForAnAlliance) {
  const std::regex made(U8(u8R"(message: (.+?)は(.+?)と同盟を結びました)"));
  const std::regex broken(U8(u8R"(message: *(.+?)家は *(.+?)家との同盟を破棄しました。)"));
  int alliances = 0, breaks = 0, messages = 0;
  for (const char* seed : {"5", "17"}) {
    SCOPED_TRACE(seed);
    SimRun r = Sim(Game() + " --turns 300 --messages --seed " + seed);
    EXPECT_EQ(r.exitCode, 0) << Hash(r);
    int turns = 0;
    for (const std::string& l : r.lines) {
      turns += l.rfind("turn ", 0) == 0;
      if (l.rfind("message: ", 0) != 0) continue;
      ++messages;
      EXPECT_GT(l.size(), 9u) << "an empty message";
      std::smatch m;
      if (std::regex_match(l, m, made)) {
        ++alliances;
        EXPECT_NE(m[1].str(), m[2].str()) << l;
      } else if (std::regex_match(l, m, broken)) {
        ++breaks;
        EXPECT_NE(m[1].str(), m[2].str()) << l;
      }
    }
    EXPECT_GT(turns, 0);
  }
  // The check saw the messages it is about.
  EXPECT_GT(messages, 100);
  EXPECT_GT(alliances, 0);
  EXPECT_GT(breaks, 0);
  // Without the flag, no message lines.
  SimRun quiet = Sim(Game() + " --turns 3 --seed 5");
  for (const std::string& l : quiet.lines) EXPECT_NE(l.rfind("message: ", 0), 0u) << l;
}

// The tool plays its own game in the player's folder: saving it writes the slot asked for and
// nothing else; the player's settings, play record, check file and carry-over stay byte for byte.
TEST_F(SimToolTest, SavingASlotLeavesEverySystemFileAsItWas) {
  namespace fs = std::filesystem;
  ASSERT_TRUE(SetModuleDirFromHost(Game()));
  plat::SetLogEnabled(false);
  LoadSystemData();
  SysConfigBlock[kCfgTextSpeed] = 9;
  PlayRecordBlock.startCounter = 41;
  PlayRecordBlock.sceneSeen[12] = 1;
  PlayRecordBlock.lastSlot = 4;
  SetPlcWord(5, 0xABCD1234u);
  ASSERT_TRUE(SaveSysData());
  SaveSystemFiles();
  plat::SetLogEnabled(true);
  const fs::path sys = fs::path(Game()) / "SaveData" / "sys";
  {
    std::ofstream cbl(sys / "cbl.dat", std::ios::binary);
    cbl << std::string(3212, '\x5A');
  }
  auto files = [&] {
    std::map<std::string, std::string> out;
    for (const auto& e : fs::directory_iterator(sys)) {
      std::ifstream in(e.path(), std::ios::binary);
      out[e.path().filename().string()] = std::string(std::istreambuf_iterator<char>(in), {});
    }
    return out;
  };
  const auto before = files();
  ASSERT_TRUE(before.count("sys.dat") && before.count("plc.dat") && before.count("sum.dat")) << before.size();
  SimRun r = Sim(Game() + " --turns 1 --seed 3 --save-slot 2");
  ASSERT_EQ(r.exitCode, 0) << Hash(r);
  EXPECT_TRUE(fs::exists(fs::path(Game()) / "SaveData" / "d01" / "head.dat"));
  const auto after = files();
  EXPECT_EQ(after.size(), before.size());
  for (const auto& [name, bytes] : before) {
    ASSERT_TRUE(after.count(name)) << name << " is gone";
    EXPECT_TRUE(after.at(name) == bytes) << name << " changed";
  }
}

// A slot the tool writes is the player's game: it loads with the player's clan in the player's
// hand (auto-run off), however the tool played it.
TEST_F(SimToolTest, ASavedSlotLoadsUnderThePlayersHand) {
  SimRun saved = Sim(Game() + " --turns 3 --seed 5 --save-slot 004");
  ASSERT_EQ(saved.exitCode, 0) << Hash(saved);
  ASSERT_TRUE(SetModuleDirFromHost(Game()));
  save_slot::SlotExt ext;
  bool present = false;
  ASSERT_TRUE(save_slot::ReadSlotExt(3, ext, present));
  ASSERT_EQ(CheckPlayState(ext.playState), nullptr);
  SetAutoRun(true);
  LoadPlayState(ext.playState);
  EXPECT_FALSE(IsAutoRun());
}

// What the load screen lists a slot as is what the tool says of it: 空き is empty, 破損 is damaged
// (never "empty"), a slot of another kind is named as listed.
TEST_F(SimToolTest, LoadingSaysWhatTheLoadScreenListsTheSlotAs) {
  namespace fs = std::filesystem;
  const fs::path saves = fs::path(Game()) / "SaveData";
  ASSERT_EQ(Sim(Game() + " --turns 1 --seed 3 --save-slot 006").exitCode, 0);
  // 007: a file where the slot's folder belongs; 008: a header cut short.
  {
    std::ofstream(saves / "d06", std::ios::binary) << "not a folder";
    ASSERT_EQ(Sim(Game() + " --turns 1 --seed 3 --save-slot 008").exitCode, 0);
    fs::resize_file(saves / "d07" / "head.dat", 100);
  }
  struct Case {
    const char* slot;
    const char* says;  // the line's start
  } cases[] = {
      {"006", "world-hash "},  // loads
      {"045", "sim: slot 045 is empty"},
      {"Q-02", "sim: slot Q-02 is empty"},
      {"007", "sim: slot 007 is damaged"},
      {"008", "sim: slot 008 is damaged"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.slot);
    SimRun r = Sim(Game() + " --turns 0 --load-slot " + c.slot);
    EXPECT_EQ(r.exitCode == 0, std::string(c.says) == "world-hash ");
    ASSERT_FALSE(r.lines.empty());
    bool found = false;
    for (const std::string& l : r.lines) {
      found = found || l.rfind(c.says, 0) == 0;
      EXPECT_EQ(l.find("empty slot"), std::string::npos) << l;
    }
    EXPECT_TRUE(found) << r.lines.back();
  }
}

TEST_F(SimToolTest, BadArgumentsAndFoldersAreRefused) {
  EXPECT_EQ(Sim("").exitCode, 2);
  EXPECT_EQ(Sim(Game() + " --turns -1").exitCode, 2);
  // Slots are named as the save screens list them: 001..100, Q-01..Q-10, A-01..A-10.
  for (const char* slot : {"0", "101", "120", "Q-11", "A-00", "B-01", "1x", "", "0001"}) {
    EXPECT_EQ(Sim(Game() + " --save-slot '" + slot + "'").exitCode, 2) << slot;
    EXPECT_EQ(Sim(Game() + " --load-slot '" + slot + "'").exitCode, 2) << slot;
  }
  EXPECT_EQ(Sim(Game() + " --bogus").exitCode, 2);
  EXPECT_NE(Sim(game_.File("nothing-here")).exitCode, 0);
  EXPECT_NE(Sim(Game() + " --load-slot 44 --turns 0").exitCode, 0);  // an empty slot
  EXPECT_NE(Sim(Game() + " --scenario 7").exitCode, 0);
}

}  // namespace
