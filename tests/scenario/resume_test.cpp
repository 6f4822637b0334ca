// Where a loaded game resumes, against a small world: a save made after an instruction changed the
// world resumes after it (never where a load would make the change again), a script started from
// outside resumes at its own start with the switches its starter set (never at the save point the
// previous script left), and an event shown again (game mode 10) reads the world but leaves it as
// it is. adv.dat is written and read back as a save and a load do; the world stays as it was saved.
#include <gtest/gtest.h>

#include <string>

#include "core/app_state.h"
#include "core/fixed_path.h"
#include "interp_test_support.h"
#include "scenario/interp/adv_interp.h"
#include "scenario/script/adv_script.h"
#include "tests/support/temp_module_dir.h"
#include "tests/world/world_fixture.h"
#include "world/record_lists.h"
#include "world/turn/world_hash.h"
#include "world/world_queries.h"

namespace v4test {
namespace {

class ScriptResume : public InterpTest {
 protected:
  void SetUp() override {
    InterpTest::SetUp();
    ASSERT_TRUE(dir_.Installed());
    Fresh();
  }
  void TearDown() override {
    GetAdvScript().setNumber = -1;
    ClearSlgEventMap();
    ResetToEmptyWorld();
    InterpTest::TearDown();
  }
  // The small world again, an empty log and no boxes: each case of a table starts from here.
  void Fresh() {
    WorldBuilder w;
    w.Kuni("美濃");
    w.Siro(0, "稲葉", 0);          // castle 0 (clan 0)
    w.Siro(0, "大垣", 1);          // castle 1 (clan 1, the player)
    w.Clan("織山");                // clan 0
    w.Clan("浅倉");                // clan 1
    w.Busyo("山田一郎", 0);        // general 0, in 稲葉
    w.Busyo("佐藤三郎", kNoSiro);  // general 1, not placed
    w.Busyo("霧島信房", 1);        // general 2, in 大垣
    w.Busyo("田中四郎", 0);        // general 3, in 稲葉
    w.Head(0, 0);
    w.Head(1, 2);
    w.Place();
    PlayerDaimyoId = 1;
    ClearSlgEventMap();
    log_.clear();
    boxes_.boxes.clear();
    GameMode = game_mode::kMainScript;
  }
  // The set as the program's set 0, with its message table, so that adv.dat round-trips in memory.
  v4fmt::CompiledScriptSet LoadSet(const std::string& source) {
    v4fmt::CompiledScriptSet set = Load(source);
    AdvScript& s = GetAdvScript();
    for (size_t i = 0; i < set.messageOffsets.size(); ++i) s.messageOffsets[i] = set.messageOffsets[i];
    s.setNumber = 0;
    return set;
  }
  bool Save() { return GetAdvScript().SaveAdvData(FixedPath(dir_.ProgramPath("SaveData/d01/adv.dat").c_str())); }
  bool LoadSave() {
    const bool ok = GetAdvScript().LoadAdvData(FixedPath(dir_.ProgramPath("SaveData/d01/adv.dat").c_str()));
    EXPECT_TRUE(ok) << GetAdvScript().AdvDataFailure();
    return ok;
  }
  // The texts of the pages the presenter was given since the log was last cleared, one a line.
  std::string Pages() const {
    std::string out;
    for (const std::string& l : log_) {
      if (l.rfind("SetMessage(", 0) != 0) continue;
      const size_t text = l.find(',', l.find(',') + 1) + 1;  // after the id and the speaker
      out += l.substr(text, l.find(',', text) - text) + "\n";
    }
    return out;
  }

  TempModuleDir dir_{"v4resume"};
};

// Each line changes the world between two messages, with a timed wait before the second (where the
// player can save). The save is made in the wait; the load resumes at the wait, after the change:
// the change is not made a second time (a general placed twice stops on the placing error box).
TEST_F(ScriptResume, ASaveAfterAWorldChangeResumesAfterIt) {
  struct Case {
    const char8_t* line;
    bool (*changed)();
  } cases[] = {
      {u8"#AddBusho 1, -1, 1", [] { return GetBusyoSiro(1) != kNoSiro; }},
      {u8"#SwVar $r, {20:佐藤三郎}", [] { return GetBusyoSiro(1) != kNoSiro; }},
      {u8"#SwVar $r, {21:霧島信房}", [] { return GetBusyoSiro(2) == kNoSiro; }},
      {u8"#SwVar $r, {6:霧島信房}\n#SwVar $r, {22:佐藤三郎}", [] { return GetBusyoSiro(1) == 1; }},
      {u8"#SetMeetSw 12, 300, \"meet\", 0, 0, \"x\"", [] { return SlgEventMap.count(300) == 1; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(U8(c.line));
    Fresh();
    const v4fmt::CompiledScriptSet set = LoadSet(std::string("$r@5 = 0\n*s\n>> a\none\n<<\n") + U8(c.line) +
                                                 "\n*after\n#Wait 500\n>> b\ntwo\n<<\n#End\n");
    ASSERT_TRUE(RunScript(GetAdvScript()));  // into the wait
    ASSERT_GT(GetAdvScript().waitRemaining, 0u);
    ASSERT_TRUE(c.changed());
    const uint64_t saved = WorldHash();
    const size_t meetings = SlgEventMap.size();
    ASSERT_TRUE(Save());

    // Loaded into the world of the save: the script goes on after the change.
    GetAdvScript().pc = 0;
    ASSERT_TRUE(LoadSave());
    EXPECT_EQ(GetAdvScript().pc, LabelOffset(set, "after"));
    log_.clear();
    RunToEnd(20, 600);
    EXPECT_TRUE(boxes_.boxes.empty()) << boxes_.boxes.front().text;
    EXPECT_EQ(WorldHash(), saved);
    EXPECT_EQ(SlgEventMap.size(), meetings);
    EXPECT_EQ(Pages(), "two\n") << Log();
  }
}

// A script started from outside (the title's story, an event, a replay) before its first message:
// the save resumes at that start with the start's switch 0, not at the save point the previous
// script left (here event 1's hand-over, whose switch 0 would send the load into event 1 again).
// A save made before the first instruction ran takes the start too.
TEST_F(ScriptResume, ASaveBeforeAStartedScriptsFirstMessageResumesAtItsStart) {
  const char* const source =
      "$event@0 = 0\n*start\n#SwGoto $event, *story, *event\n"
      "*story\n#Wait 500\n>> a\nstory\n<<\n#End\n"
      "*event\n>> b\nevent\n<<\n#AddBusho 1, -1, 1\n#SLGmode\n";
  for (const bool ranFirst : {true, false}) {
    SCOPED_TRACE(ranFirst ? "saved in the story's first wait" : "saved before the story ran");
    Fresh();
    LoadSet(source);
    AdvScript& s = GetAdvScript();
    s.switches[0] = 1;  // the event, run to its hand-over
    ASSERT_TRUE(s.SetPc(0));
    ASSERT_TRUE(RunScript(s));
    ASSERT_EQ(GameMode, game_mode::kSlg);
    ASSERT_NE(GetBusyoSiro(1), kNoSiro);
    // The story started as the title starts it: pc at the set's start, then switch 0.
    GameMode = game_mode::kMainScript;
    ASSERT_TRUE(s.SetPc(0));
    s.switches[0] = 0;
    if (ranFirst) {
      ASSERT_TRUE(RunScript(s));
    }
    ASSERT_TRUE(Save());

    s.switches[0] = 7;
    ASSERT_TRUE(LoadSave());
    EXPECT_EQ(s.pc, 0u);
    EXPECT_EQ(s.switches[0], 0);
    log_.clear();
    RunToEnd(20, 600);
    EXPECT_TRUE(boxes_.boxes.empty()) << boxes_.boxes.front().text;
    EXPECT_EQ(Pages(), "story\n") << Log();
  }
}

// Game mode 10 (a replay from the extras, the debug event jump): every world instruction and the
// three world-changing functions leave the world as it is and the script runs on; the functions
// answer 0. In the story's own modes the same lines change the world. The lines gallery's unlock
// belongs to the play record and acts in both.
TEST_F(ScriptResume, AReplayReadsTheWorldButLeavesItAsItIs) {
  const char8_t* const lines[] = {
      u8"#AddBusho 1, -1, 1",
      u8"#SwVar $r, {20:佐藤三郎}",
      u8"#SwVar $r, {21:霧島信房}",
      u8"#SwVar $r, {6:霧島信房}\n#SwVar $r, {22:佐藤三郎}",
      u8"#SetToshu 3",
      u8"#SetTjYear 1, 77",
      u8"#SetKizuna 3, 1",
      u8"#SetNegaeri 3, 2",
      u8"#SetHoryoFlg 0, 1, 0",
      u8"#SetShuuLimit 0, 0, 1, 1",
      u8"#SetKuniLimit 0, 1, 1",
      u8"#SetDoumeiReject 0, 1",
      u8"#SetSiroRoot 0, 1, 1",
      u8"#HideDaimyoInfo 0, 1",
      u8"#SetBusyoParam 0, \"兵数\", 9",
  };
  for (const char8_t* line : lines) {
    for (const int32_t mode : {game_mode::kEventScript, game_mode::kMainScript}) {
      SCOPED_TRACE(U8(line) + " in game mode " + std::to_string(mode));
      Fresh();
      LoadSet(std::string("$r@5 = -9\n*s\n") + U8(line) + "\n#SerifFlagOn 4, 0\n#End\n");
      GameMode = mode;
      const uint64_t before = WorldHash();
      RunToEnd();
      EXPECT_TRUE(boxes_.boxes.empty());
      EXPECT_NE(Log().find("UnlockGallery(4,0)"), std::string::npos) << Log();
      if (mode == game_mode::kEventScript) {
        EXPECT_EQ(WorldHash(), before);
        const int32_t r = GetAdvScript().switches[5];
        EXPECT_TRUE(r == 0 || r == -9) << r;  // a function's answer, or the line is no function
      } else {
        EXPECT_NE(WorldHash(), before);
      }
    }
  }
}

TEST_F(ScriptResume, AReplayRegistersNoMeeting) {
  LoadSet("*s\n#SetMeetSw 12, 300, \"meet\", 0, 0, \"x\"\n#End\n");
  GameMode = game_mode::kEventScript;
  const size_t before = SlgEventMap.size();
  RunToEnd();
  EXPECT_EQ(SlgEventMap.size(), before);
}

}  // namespace
}  // namespace v4test
