// Log lines as a person reads them: UTF-8, program paths as the file system names them.
#include "platform/text/log.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string U8(const char8_t* s) { return reinterpret_cast<const char*>(s); }

TEST(Log, LinesAreUtf8WithPathsAsTheFileSystemNamesThem) {
  struct Case {
    const char* cp932;  // as the program passes it
    std::string line;   // as it reaches the log
  } cases[] = {
      {"\\tmp\\game\\SaveData\\sys\\sys.dat: kept aside", "/tmp/game/SaveData/sys/sys.dat: kept aside"},
      {"Data\\scenario\\0\\kuni21.bin", "Data/scenario/0/kuni21.bin"},
      // Japanese text; 表 and ソ end in 0x5C, which is no separator there.
      {"スクリプト表ソ\\Data\\表.bin", U8(u8"スクリプト表ソ/Data/表.bin")},
      {"already/forward/slashes", "already/forward/slashes"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(plat::ReadableText(c.cp932), c.line) << c.line;
    plat::SetLogEnabled(true);
    testing::internal::CaptureStderr();
    plat::Log("test", "%s", c.cp932);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[test] " + c.line + "\n");
  }
}

}  // namespace
