// The fuzzing driver for AFL++'s classic GCC mode (afl-g++), where the GCC plugin does not load.
// That mode's instrumentation starts its own fork server at the first instrumented block, before
// main, so every execution would pay for the process start and the target's set-up again. This
// file is compiled without instrumentation (scripts/fuzz.sh builds it with the plain compiler):
// it attaches the coverage map before any instrumented code runs, which makes the instrumentation
// adopt it and never start its server; then it runs the target's set-up once and serves afl-fuzz
// itself (the classic fork server protocol). Each forked child runs many inputs in a row and stops
// itself after each; the server resumes it for the next (persistent mode).
//
// Not under afl-fuzz, it runs every file named on the command line (or stdin) once: the way to
// replay a finding.
#include <fcntl.h>
#include <signal.h>
#include <sys/shm.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* argc, char*** argv);

// The coverage map as the instrumentation of every object looks it up when its own is unset.
extern "C" {
uint8_t* __afl_global_area_ptr = nullptr;  // NOLINT: the instrumentation's name
}

namespace {

constexpr int kControlFd = 198;  // afl-fuzz -> server; kControlFd + 1: server -> afl-fuzz
// The hello names the map size the instrumentation writes (64 KiB), or afl-fuzz would clear and
// scan its 8 MiB default map on every run: options on, map size given.
constexpr uint32_t kMapSize = 1u << 16;
constexpr uint32_t kHello = 0x80000001u | 0x40000000u | ((kMapSize - 1) << 1);
// Inputs per child before a fresh one is forked: bounds what a run may leave behind for the next.
constexpr int kRunsPerChild = 2000;

// Attached before any instrumented code runs: from the executable's pre-initialisers, which run
// ahead of the shared libraries' constructors too (a library's constructor may call a function
// the executable also defines, such as a template instance, and reach the instrumented copy).
// Without afl-fuzz's map the instrumentation finds none either and records nothing. The C
// library is not set up yet (getenv finds nothing): the environment is the one passed here.
void AttachCoverageMap(int, char**, char** env) {
  constexpr char kKey[] = "__AFL_SHM_ID=";
  const char* id = nullptr;
  for (char** e = env; e && *e && !id; ++e) {
    if (std::strncmp(*e, kKey, sizeof kKey - 1) == 0) id = *e + sizeof kKey - 1;
  }
  if (!id) return;
  void* map = shmat(std::atoi(id), nullptr, 0);
  if (map == reinterpret_cast<void*>(-1)) _exit(1);
  __afl_global_area_ptr = static_cast<uint8_t*>(map);
}
__attribute__((section(".preinit_array"), used)) void (*const kAttachCoverageMap)(int, char**,
                                                                                  char**) = AttachCoverageMap;

bool ReadAll(int fd, std::vector<uint8_t>& out) {
  out.clear();
  uint8_t chunk[65536];
  for (;;) {
    const ssize_t n = read(fd, chunk, sizeof chunk);
    if (n < 0) return false;
    if (n == 0) return true;
    out.insert(out.end(), chunk, chunk + n);
  }
}

// The input of one run: the named file (afl-fuzz's @@) or stdin, which afl-fuzz rewrites and
// rewinds before each run.
bool ReadInput(const char* path, std::vector<uint8_t>& out) {
  if (!path) {
    lseek(0, 0, SEEK_SET);
    return ReadAll(0, out);
  }
  const int fd = open(path, O_RDONLY);
  if (fd < 0) return false;
  const bool ok = ReadAll(fd, out);
  close(fd);
  return ok;
}

bool WriteWord(uint32_t v) { return write(kControlFd + 1, &v, 4) == 4; }

// The fork server; returns only in a freshly forked child.
void Serve() {
  pid_t child = -1;
  bool stopped = false;
  for (;;) {
    uint32_t wasKilled = 0;
    if (read(kControlFd, &wasKilled, 4) != 4) _exit(0);
    int status = 0;
    // afl-fuzz killed a stopped child (its time ran out between runs): reap it.
    if (stopped && wasKilled) {
      stopped = false;
      if (waitpid(child, &status, 0) < 0) _exit(1);
    }
    if (!stopped) {
      child = fork();
      if (child < 0) _exit(1);
      if (child == 0) {
        close(kControlFd);
        close(kControlFd + 1);
        return;
      }
    } else {
      kill(child, SIGCONT);
      stopped = false;
    }
    if (!WriteWord(static_cast<uint32_t>(child))) _exit(1);
    if (waitpid(child, &status, WUNTRACED) < 0) _exit(1);
    stopped = WIFSTOPPED(status);
    if (!WriteWord(static_cast<uint32_t>(status))) _exit(1);
  }
}

}  // namespace

int main(int argc, char** argv) {
  // A set-up that fails would fuzz or replay against the wrong fixture.
  if (LLVMFuzzerInitialize && LLVMFuzzerInitialize(&argc, &argv) != 0) {
    std::fprintf(stderr, "the target's set-up failed\n");
    return 1;
  }
  std::vector<uint8_t> input;
  if (!WriteWord(kHello)) {
    // Not under afl-fuzz.
    for (int i = 1; i < argc; ++i) {
      if (!ReadInput(argv[i], input)) {
        std::fprintf(stderr, "cannot read %s\n", argv[i]);
        return 1;
      }
      LLVMFuzzerTestOneInput(input.data(), input.size());
    }
    if (argc < 2 && ReadInput(nullptr, input)) LLVMFuzzerTestOneInput(input.data(), input.size());
    return 0;
  }
  Serve();
  const char* path = argc > 1 ? argv[1] : nullptr;
  for (int run = 0; run < kRunsPerChild; ++run) {
    if (run > 0) raise(SIGSTOP);
    if (!ReadInput(path, input)) _exit(1);
    LLVMFuzzerTestOneInput(input.data(), input.size());
  }
  _exit(0);
}
