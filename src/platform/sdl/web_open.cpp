#include "platform/sdl/web_open.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>

#include "platform/text/cp932.h"
#include "platform/text/log.h"

extern char** environ;

namespace plat {

namespace {

constexpr const char* kOpener = "xdg-open";

bool IsWebAddress(std::string_view url) {
  if (!url.starts_with("http://") && !url.starts_with("https://")) return false;
  // A control character has no place in an address and would only confuse the opener's log.
  for (unsigned char c : url) {
    if (c < 0x20 || c == 0x7F) return false;
  }
  return true;
}

// Openers still running. Never destroyed: a reaper may still wait when the program exits.
struct Openers {
  std::mutex mu;
  std::condition_variable done;
  int running = 0;
};
Openers& GetOpeners() {
  static Openers* openers = new Openers();
  return *openers;
}

// The child starts clean: its own session (a terminal's Ctrl-C is not the browser's), default
// signal dispositions and mask, no stdin, and none of the program's other files.
bool Spawn(const std::string& url, pid_t* pid) {
  posix_spawn_file_actions_t files;
  posix_spawnattr_t attr;
  posix_spawn_file_actions_init(&files);
  posix_spawnattr_init(&attr);
  posix_spawn_file_actions_addopen(&files, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addclosefrom_np(&files, 3);
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  for (int s : {SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGCHLD, SIGQUIT}) sigaddset(&defaults, s);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSID);
  std::string opener = kOpener;
  std::string address = url;
  char* argv[] = {opener.data(), address.data(), nullptr};
  const int rc = posix_spawnp(pid, kOpener, &files, &attr, argv, environ);
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&files);
  if (rc != 0) {
    Log("platform", "web address not opened: cannot start %s: %s", kOpener, std::strerror(rc));
    return false;
  }
  return true;
}

}  // namespace

bool OpenWebAddress(const char* url) {
  if (!url || !IsWebAddress(url)) {
    Log("platform", "refused to open %s: only http:// and https:// addresses are opened", url ? url : "(none)");
    return false;
  }
  std::string utf8;
  if (!Cp932ToUtf8Strict(url, utf8)) {
    Log("platform", "refused to open %s: not CP932 text", url);
    return false;
  }
  Openers& o = GetOpeners();
  pid_t pid = 0;
  {
    std::lock_guard<std::mutex> lock(o.mu);
    if (!Spawn(utf8, &pid)) return false;
    ++o.running;
  }
  Log("platform", "opening %s", url);
  // The opener may run as long as the browser it starts; a thread of its own waits for it.
  try {
    std::thread([pid] {
      int status = 0;
      while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
      Openers& openers = GetOpeners();
      std::lock_guard<std::mutex> lock(openers.mu);
      --openers.running;
      openers.done.notify_all();
    }).detach();
  } catch (const std::system_error& e) {
    // Without a thread the opener is left to be reaped at exit; the address is opened all the same.
    Log("platform", "no thread to wait for the opener: %s", e.what());
    std::lock_guard<std::mutex> lock(o.mu);
    --o.running;
    o.done.notify_all();
  }
  return true;
}

void WaitForWebOpeners() {
  Openers& o = GetOpeners();
  std::unique_lock<std::mutex> lock(o.mu);
  o.done.wait(lock, [&o] { return o.running == 0; });
}

}  // namespace plat
