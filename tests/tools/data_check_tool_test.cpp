// `v4data check`: the list the data build wrote matches the built sample set, and verify names
// every file that no longer matches a list written over a small folder (damaged, cut, missing,
// added), with a failure status.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/run_command.h"
#include "tests/support/temp_folder.h"

namespace fs = std::filesystem;

namespace {

int RunTool(const std::string& args, std::string* out) {
  return v4test::RunCommand(std::string("'") + V4DATA_EXE + "' " + args + " 2>&1", out);
}

TEST(DataCheckTool, TheSampleSetMatchesItsList) {
  std::string out;
  EXPECT_EQ(RunTool(std::string("check verify '") + V4_TEST_GAME_DIR + "'", &out), 0) << out;
  EXPECT_NE(out.find(" 0 not as listed"), std::string::npos) << out;
}

TEST(DataCheckTool, VerifyNamesEveryFileThatNoLongerMatches) {
  v4test::TempFolder game("v4checktool");
  ASSERT_TRUE(game.Made());
  ASSERT_TRUE(game.Write("Data/sys/a.bin", {1, 2, 3, 4}));
  ASSERT_TRUE(game.Write("Data/sys/b.bin", {5, 6, 7, 8}));
  ASSERT_TRUE(game.Write("Data/c.SZS", {9, 10}));
  ASSERT_TRUE(game.Write("Data/d.png", {}));
  ASSERT_TRUE(game.Write("SaveData/sys/sys.dat", {1}));  // outside Data: never listed
  std::string out;
  ASSERT_EQ(RunTool("check write '" + game.Path() + "'", &out), 0) << out;
  EXPECT_NE(out.find("4 files"), std::string::npos) << out;
  ASSERT_EQ(RunTool("check verify '" + game.Path() + "'", &out), 0) << out;
  // Written again unchanged, the list is left as it was.
  const std::vector<uint8_t> list = game.Read("Data/files.crc");
  ASSERT_EQ(RunTool("check write '" + game.Path() + "'", &out), 0) << out;
  EXPECT_EQ(out, "");
  EXPECT_EQ(game.Read("Data/files.crc"), list);

  ASSERT_TRUE(game.Write("Data/sys/a.bin", {1, 2, 3, 5}));  // same size, other content
  ASSERT_TRUE(game.Write("Data/sys/b.bin", {5, 6, 7}));     // cut
  fs::remove(game.File("Data/c.SZS"));
  ASSERT_TRUE(game.Write("Data/e.png", {1}));  // added by hand
  EXPECT_EQ(RunTool("check verify '" + game.Path() + "'", &out), 1) << out;
  for (const char* line : {"Data/sys/a.bin: damaged", "Data/sys/b.bin: damaged", "Data/c.SZS: missing",
                           "Data/e.png: not listed", "4 not as listed"}) {
    EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out;
  }
  EXPECT_EQ(out.find("d.png"), std::string::npos) << out;

  // A damaged list is refused as a whole.
  std::vector<uint8_t> damaged = list;
  damaged[20] ^= 1;
  ASSERT_TRUE(game.Write("Data/files.crc", damaged));
  EXPECT_EQ(RunTool("check verify '" + game.Path() + "'", &out), 1) << out;
  EXPECT_NE(out.find("files.crc"), std::string::npos) << out;
  // Nor is a folder without Data something to list.
  v4test::TempFolder empty("v4checktool");
  EXPECT_EQ(RunTool("check write '" + empty.Path() + "'", &out), 1) << out;
}

}  // namespace
