#include "platform/sdl/process.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace {

// Puts the variable back as it was, so other tests in this binary see the caller's environment.
class LpThreadsRestore {
 public:
  LpThreadsRestore() {
    if (const char* v = std::getenv("LP_NUM_THREADS")) saved_ = v;
  }
  ~LpThreadsRestore() {
    if (saved_) {
      setenv("LP_NUM_THREADS", saved_->c_str(), 1);
    } else {
      unsetenv("LP_NUM_THREADS");
    }
  }

 private:
  std::optional<std::string> saved_;
};

TEST(ProcessTest, SoftwareGlThreadsAreSetOnlyWhenTheUserLeftThemUnset) {
  struct Case {
    const char* before;  // nullptr: unset
    bool expectSet;
    const char* after;
  };
  const Case cases[] = {
      {nullptr, true, "0"},
      {"4", false, "4"},
      {"0", false, "0"},
      {"", false, ""},  // set though empty: still the user's choice
  };
  LpThreadsRestore restore;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.before ? c.before : "(unset)");
    if (c.before) {
      setenv("LP_NUM_THREADS", c.before, 1);
    } else {
      unsetenv("LP_NUM_THREADS");
    }
    EXPECT_EQ(plat::KeepSoftwareGlOnCallingThread(), c.expectSet);
    const char* now = std::getenv("LP_NUM_THREADS");
    ASSERT_NE(now, nullptr);
    EXPECT_STREQ(now, c.after);
    // A second call changes nothing: the first one's value now counts as chosen.
    EXPECT_FALSE(plat::KeepSoftwareGlOnCallingThread());
    EXPECT_STREQ(std::getenv("LP_NUM_THREADS"), c.after);
  }
}

}  // namespace
