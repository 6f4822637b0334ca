// The data tool's contract: "v4data world build <source-dir> <out-root>" writes the tables,
// "v4data world check <out-root>" exits 0 on a clean world and non-zero with a list otherwise.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/support/run_command.h"
#include "world_fixture.h"

namespace {

struct ToolRun {
  int exitCode;
  std::string output;
};

ToolRun Tool(const std::string& args) {
  std::string cmd = std::string(V4_TEST_BINARY_DIR) + "/bin/v4data world " + args + " 2>&1";
  ToolRun r{-1, ""};
  r.exitCode = v4test::RunCommand(cmd, &r.output);
  return r;
}

TEST(WorldTool, BuildThenCheckAndReportDamage) {
  v4test::TempFolder out;
  std::string root = out.Path();
  ToolRun build = Tool("build " + std::string(V4_TEST_SOURCE_DIR) + "/data/world " + root);
  ASSERT_EQ(build.exitCode, 0) << build.output;
  for (const char* f : {"Data/scenario/0/kuni21.bin", "Data/scenario/0/siro21.bin", "Data/scenario/0/daimyo21.bin",
                        "Data/scenario/0/busyo2.bin", "Data/scenario/0/doku21.bin", "Data/scenario/0/hikitugi.bin",
                        "Data/scenario/1/busyo2.bin", "Data/scenario/common/skill.bin",
                        "Data/scenario/common/skillDoc.bin", "Data/scenario/common/item.bin", "Data/sys/system.dat"})
    EXPECT_TRUE(std::filesystem::exists(out.File(f))) << f;
  EXPECT_EQ(std::filesystem::file_size(out.File("Data/scenario/0/busyo2.bin")), 236000u);
  EXPECT_EQ(std::filesystem::file_size(out.File("Data/sys/system.dat")), 184u);
  ToolRun check = Tool("check " + root);
  EXPECT_EQ(check.exitCode, 0) << check.output;

  std::filesystem::resize_file(out.File("Data/scenario/1/daimyo21.bin"), 100);
  check = Tool("check " + root);
  EXPECT_EQ(check.exitCode, 1);
  EXPECT_NE(check.output.find("daimyo21.bin"), std::string::npos) << check.output;

  std::filesystem::remove(out.File("Data/scenario/0/kuni21.bin"));
  check = Tool("check " + root);
  EXPECT_EQ(check.exitCode, 1);
  EXPECT_NE(check.output.find("scenario 0"), std::string::npos) << check.output;

  EXPECT_NE(Tool("build /nonexistent " + root).exitCode, 0);
  EXPECT_EQ(Tool("frobnicate").exitCode, 2);
}

// Sample sources that a player could not use are refused, not built: a province with more castles
// than its view's eight slots, and a castle name with the suffix the texts add.
TEST(WorldTool, BuildRefusesUnpickableCastlesAndSuffixedNames) {
  const std::filesystem::path src = std::filesystem::path(V4_TEST_SOURCE_DIR) / "data/world";
  std::ifstream in(src / "castles.json");
  const std::string castles((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Castle 8 opens the second province (陸奥 holds eight, 0 to 7); moved into the first it makes a ninth.
  // (the sources are UTF-8; the test's own literals are compiled to CP932)
  auto utf8 = [](const char8_t* t) { return std::string(reinterpret_cast<const char*>(t)); };
  const std::string first = utf8(u8"\"province\": \"陸奥\"");
  const size_t ninth = castles.find("\"id\": 8,");
  ASSERT_NE(ninth, std::string::npos);
  const size_t province = castles.find("\"province\": ", ninth);
  const size_t provinceEnd = castles.find(',', province);
  const size_t name = castles.find("\"name\": \"", ninth) + 9;
  const size_t nameEnd = castles.find('"', name);
  struct Case {
    const char* what;
    std::string json;
    const char* said;
  } cases[] = {
      {"nine castles", castles.substr(0, province) + first + castles.substr(provinceEnd), "has 9 castles"},
      {"suffixed name", castles.substr(0, nameEnd) + utf8(u8"城") + castles.substr(nameEnd), "must not end in"},
  };
  ASSERT_NE(castles.find(first), std::string::npos);
  ASSERT_LT(name, nameEnd);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    v4test::TempFolder dir;
    for (const auto& f : std::filesystem::directory_iterator(src))
      std::filesystem::copy_file(f.path(), dir.Path() + "/" + f.path().filename().string());
    std::ofstream(dir.Path() + "/castles.json", std::ios::trunc) << c.json;
    v4test::TempFolder out;
    ToolRun build = Tool("build " + dir.Path() + " " + out.Path());
    EXPECT_NE(build.exitCode, 0);
    EXPECT_NE(build.output.find(c.said), std::string::npos) << build.output;
  }
}

}  // namespace
