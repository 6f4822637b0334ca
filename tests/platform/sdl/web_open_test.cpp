// Web addresses go to the desktop's opener (a stand-in on PATH here) as one argument, byte for
// byte and without a shell; other addresses never start it, and every opener is reaped.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/sdl/web_open.h"
#include "tests/support/stand_in_opener.h"
#include "tests/support/temp_folder.h"

namespace {

TEST(WebOpen, OnlyWebAddressesReachTheOpenerAsOneArgument) {
  v4test::StandInOpener opener;
  ASSERT_TRUE(opener.Ready());
  struct Case {
    const char* url;
    bool opened;
  } cases[] = {
      {"https://example.org/", true},
      {"http://example.org/a b", true},  // a blank stays inside the one argument
      // What a shell would act on arrives as written.
      {"https://example.org/?q=$(touch x)&r=`id`;echo 'x' \"y\" *", true},
      {"file:///etc/passwd", false},
      {"/bin/sh", false},
      {"javascript:alert(1)", false},
      {"HTTPS://example.org/", false},  // the same rule as the script's check
      {"https://example.org/\nsecond line", false},
      {"", false},
  };
  std::vector<std::string> expected;
  for (const Case& c : cases) {
    EXPECT_EQ(plat::OpenWebAddress(c.url), c.opened) << c.url;
    plat::WaitForWebOpeners();  // one at a time, so their lines do not mix
    if (c.opened) expected.push_back(std::string("1\t") + c.url);
  }
  EXPECT_FALSE(plat::OpenWebAddress(nullptr));
  EXPECT_EQ(opener.Calls(), expected);
  // No opener is left behind as a zombie.
  errno = 0;
  EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);
}

TEST(WebOpen, AMissingOpenerIsRefused) {
  v4test::TempFolder empty("v4noopener");
  ASSERT_TRUE(empty.Made());
  const char* path = std::getenv("PATH");
  const std::string old = path ? path : "";
  setenv("PATH", empty.Path().c_str(), 1);
  EXPECT_FALSE(plat::OpenWebAddress("https://example.org/"));
  setenv("PATH", old.c_str(), 1);
}

}  // namespace
