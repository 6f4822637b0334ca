// Process-level services of the frame: the executable's path and termination signals.
#pragma once
#include <string>

namespace plat {

// Full path of the running executable (UTF-8); empty when unknown.
std::string ExecutablePath();

// SIGTERM, SIGINT and SIGHUP set a flag instead of killing the process, so the program can end
// through its normal shutdown.
void InstallTerminationHandlers();
bool TerminationRequested();
void ClearTerminationRequest();  // tests

// Mesa 22.3's software rasterizer (llvmpipe) walks an in-flight scene's resource list on the calling
// thread, without a lock, while its drawing threads free that list: a rare crash in any upload. With
// LP_NUM_THREADS=0 it draws each scene on the calling thread at its flush, so the two never overlap.
// Sets that only where the user has not set the variable (any value, also empty, is kept) and
// returns whether it did. Call before any thread starts and before the first GL context: the driver
// reads the variable once, when it first opens the display.
bool KeepSoftwareGlOnCallingThread();

}  // namespace plat
