#include "fuzz/fuzz_support.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

#include "core/game_file.h"
#include "platform/fs/fs.h"
#include "core/core_services.h"
#include "tests/support/recording_boxes.h"
#include "tests/support/scoped_services.h"

namespace v4fuzz {
namespace {

// The folder and the process that made it. Under AFL++ the made folder is shared by every forked
// child, so only its maker removes it at exit.
std::string g_root;
pid_t g_maker = 0;
v4test::RecordingBoxes g_boxes;

std::filesystem::path Sample(const std::string& rel) { return std::filesystem::path(V4_FUZZ_GAME_DIR) / rel; }

// A memory-backed folder where there is one: the loads write (settings, check files) and a disk
// flush per run would cost more than the run. V4_FUZZ_TMP names the base instead: afl-fuzz ends
// the server with a kill, so the script removes what is left there.
std::string MakeFolder() {
  const char* chosen = std::getenv("V4_FUZZ_TMP");
  for (const char* base : {chosen ? chosen : "/dev/shm", "/dev/shm", "/tmp"}) {
    std::string tmpl = std::string(base) + "/v4fuzz_XXXXXX";
    if (mkdtemp(tmpl.data())) return tmpl;
  }
  std::abort();
}

}  // namespace

const std::string& ModuleFolder(const std::vector<std::string>& copied) {
  if (!g_root.empty()) return g_root;
  g_root = MakeFolder();
  g_maker = getpid();
  for (const std::string& rel : copied) {
    std::error_code ec;
    std::filesystem::create_directories((std::filesystem::path(g_root) / rel).parent_path(), ec);
    std::filesystem::copy(Sample(rel), std::filesystem::path(g_root) / rel,
                          std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing,
                          ec);
  }
  if (!SetModuleDirFromHost(g_root)) std::abort();
  ClearSzsDirectoryCache();
  InstallMember(&CoreServices::errorBoxes, &g_boxes);
  std::atexit([] {
    g_boxes.boxes.clear();
    if (getpid() != g_maker) return;
    std::error_code ec;
    std::filesystem::remove_all(g_root, ec);
  });
  return g_root;
}

void PutFile(const std::string& rel, const uint8_t* data, size_t size) {
  const std::filesystem::path p = std::filesystem::path(g_root) / rel;
  std::error_code ec;
  const bool existed = std::filesystem::exists(p, ec);
  std::filesystem::create_directories(p.parent_path(), ec);
  std::ofstream f(p, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  f.close();
  // The folder listings the game caches hold names only: a file written over keeps them, and
  // listing the folders again on every run would cost more than most loads.
  if (!existed) plat::InvalidateDirectoryCache();
  g_boxes.boxes.clear();
}

void RestoreFile(const std::string& rel) {
  const std::filesystem::path p = std::filesystem::path(g_root) / rel;
  std::error_code ec;
  std::filesystem::remove(p, ec);
  if (std::filesystem::exists(Sample(rel), ec)) std::filesystem::copy_file(Sample(rel), p, ec);
  plat::InvalidateDirectoryCache();
}

}  // namespace v4fuzz
