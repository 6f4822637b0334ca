// Web addresses handed to the desktop: the opener is started and left to run, never waited for on
// the caller's thread.
#pragma once
namespace plat {

// Opens an http:// or https:// address (program text, CP932) with the desktop's opener ("xdg-open",
// looked up on PATH), started without a shell with the address in UTF-8 as its only argument; the
// opener is reaped when it ends. Any other address, and an opener that cannot be started, is logged
// and refused (false).
bool OpenWebAddress(const char* url);

// Blocks until every opener started so far has ended (tests).
void WaitForWebOpeners();

}  // namespace plat
