// A stand-in for the desktop's opener: an "xdg-open" script first on PATH that writes one line per
// call (the argument count, then each argument after a tab). PATH is restored at destruction.
#pragma once
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/temp_folder.h"

namespace v4test {

class StandInOpener {
 public:
  StandInOpener() {
    if (!folder_.Made()) return;
    const std::string script = folder_.File("xdg-open");
    std::ofstream(script) << "#!/bin/sh\n{ printf '%s' \"$#\"; for a in \"$@\"; do printf '\\t%s' \"$a\"; done; "
                             "printf '\\n'; } >> '"
                          << folder_.File("calls") << "'\n";
    chmod(script.c_str(), 0755);
    const char* path = std::getenv("PATH");
    hadPath_ = path != nullptr;
    oldPath_ = path ? path : "";
    setenv("PATH", (folder_.Path() + ":" + oldPath_).c_str(), 1);
    changed_ = true;
  }
  ~StandInOpener() {
    if (!changed_) return;
    if (hadPath_)
      setenv("PATH", oldPath_.c_str(), 1);
    else
      unsetenv("PATH");
  }
  StandInOpener(const StandInOpener&) = delete;
  StandInOpener& operator=(const StandInOpener&) = delete;

  bool Ready() const { return folder_.Made(); }
  // Each call as written by the script: "<count>\t<arg>...".
  std::vector<std::string> Calls() const {
    std::vector<std::string> out;
    std::ifstream in(folder_.File("calls"));
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
  }

 private:
  TempFolder folder_{"v4opener"};
  bool changed_ = false;
  bool hadPath_ = false;
  std::string oldPath_;
};

}  // namespace v4test
