// The game reading the check list the data build wrote over the sample set: the start-up look and a
// read of every listed file accept them all, so an intact install never ends on its own list.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/data_check.h"
#include "core/game_file.h"
#include "formats/check/data_list.h"
#include "platform/fs/fs.h"

namespace {

TEST(SampleDataCheck, TheGameAcceptsEverySampleFileByTheToolsList) {
  const std::string old = GetModuleDir();
  ASSERT_TRUE(SetModuleDirFromHost(V4_TEST_GAME_DIR));
  ClearSzsDirectoryCache();
  ResetDataCheck();
  InstallDataCheck();
  const std::string game = std::string(V4_TEST_GAME_DIR) + "/";
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(plat::ReadHostFile(game + v4fmt::kDataCheckFile, bytes));
  v4fmt::DataCheckList list;
  std::string error;
  ASSERT_TRUE(v4fmt::ReadDataCheckList(bytes.data(), bytes.size(), list, &error)) << error;
  EXPECT_GT(list.size(), 100u);
  EXPECT_TRUE(CheckDataAtStartup());
  for (const auto& [rel, e] : list) {
    std::vector<uint8_t> file;
    EXPECT_TRUE(plat::ReadHostFile(game + rel, file)) << rel;
    EXPECT_EQ(GetDataVerdict(rel), DataVerdict::kAccepted) << rel;
  }
  EXPECT_FALSE(GetRequiredDataFailure(nullptr));
  RemoveDataCheck();
  SetModuleDir(old.c_str());
  ClearSzsDirectoryCache();
}

}  // namespace
