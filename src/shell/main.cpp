// The executable: the game on the sample data beside it.
#include <string>
#include <vector>

#include "platform/sdl/window.h"
#include "shell/app_main.h"
#include "shell/game_wiring.h"

// Sanitizer builds: SDL, fontconfig and the GL driver keep allocations of their own until exit.
// NOLINTNEXTLINE(readability-identifier-naming): the sanitizer runtime looks this name up.
extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }

int main(int argc, char** argv) {
  // The program started again to show one message box (see plat::ShowMessageBox).
  if (int boxStatus = plat::RunBoxModeIfAsked(argc, argv); boxStatus >= 0) return boxStatus;
  std::vector<std::string> args(argv, argv + argc);
  InstallGameSubsystems();
  return GameMain(args);
}
