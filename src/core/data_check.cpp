#include "core/data_check.h"

#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "core/game_file.h"
#include "formats/check/crc32.h"
#include "formats/check/data_list.h"
#include "platform/fs/fs.h"
#include "platform/text/cp932.h"
#include "platform/text/log.h"

namespace {

// Set while the check itself opens files, so that its own reads pass untouched.
thread_local bool t_inside = false;

struct CheckState {
  std::mutex mutex;
  bool loaded = false;
  std::string moduleText;  // the module directory the state below belongs to
  std::string gameHost;    // its host path, ending in '/'
  bool haveList = false;
  v4fmt::DataCheckList list;
  std::unordered_map<std::string, DataVerdict> seen;
  bool failed = false;
  DataFailure failure;
};

CheckState& State() {
  static CheckState* s = new CheckState;  // never destroyed: readers may run at exit
  return *s;
}

std::string LowerAscii(std::string s) {
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return s;
}

bool StartsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

// Reads the list for the current module directory when the state is for another one. Under the lock.
void EnsureLoaded(CheckState& s) {
  const char* module = GetModuleDir();
  if (s.loaded && s.moduleText == module) return;
  s.loaded = true;
  s.moduleText = module;
  s.gameHost.clear();
  s.haveList = false;
  s.list.clear();
  s.seen.clear();
  std::string dir = module;
  if (!dir.empty() && dir.back() == '\\') dir.pop_back();
  if (dir.empty()) dir = ".";
  if (!plat::ResolvePath(dir, s.gameHost)) {
    plat::Log("data", "the game folder %s cannot be found: data files are not checked", module);
    return;
  }
  if (s.gameHost.empty() || s.gameHost.back() != '/') s.gameHost += '/';
  std::vector<uint8_t> bytes;
  std::string error;
  t_inside = true;
  const bool read = plat::ReadHostFile(s.gameHost + v4fmt::kDataCheckFile, bytes, &error);
  t_inside = false;
  if (!read) {
    plat::Log("data", "%s: %s; data files are not checked (a data folder from an older build?)", v4fmt::kDataCheckFile,
              error.c_str());
    return;
  }
  if (!v4fmt::ReadDataCheckList(bytes.data(), bytes.size(), s.list, &error)) {
    s.list.clear();
    plat::Log("data", "%s is damaged (%s): data files are not checked", v4fmt::kDataCheckFile, error.c_str());
    return;
  }
  s.haveList = true;
}

void Fail(CheckState& s, const std::string& rel, const std::string& reason, bool missing) {
  plat::Log("data", "%s: %s", rel.c_str(), reason.c_str());
  if (s.failed || !IsRequiredDataFile(rel)) return;
  s.failed = true;
  s.failure = {rel, reason, missing};
}

int64_t MonotonicMs() {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<int64_t>(t.tv_sec) * 1000 + t.tv_nsec / 1'000'000;
}

// Size and CRC-32 of what fd holds; false when it cannot be read to its end.
bool SumOpenFile(int fd, uint64_t& size, uint32_t& crc) {
  std::vector<uint8_t> chunk(1 << 16);
  size = 0;
  crc = 0;
  for (;;) {
    const ssize_t n = pread(fd, chunk.data(), chunk.size(), static_cast<off_t>(size));
    if (n < 0) return false;
    if (n == 0) return true;
    crc = v4fmt::Crc32(chunk.data(), static_cast<size_t>(n), crc);
    size += static_cast<uint64_t>(n);
  }
}

class DataReadCheck : public plat::ReadCheck {
 public:
  bool Accept(const std::string& hostPath, int fd) override {
    if (t_inside) return true;
    CheckState& s = State();
    std::string rel;
    v4fmt::DataCheckEntry expected;
    {
      std::lock_guard<std::mutex> lock(s.mutex);
      EnsureLoaded(s);
      if (s.gameHost.empty() || hostPath.size() <= s.gameHost.size() || !StartsWith(hostPath, s.gameHost.c_str())) {
        return true;
      }
      rel = hostPath.substr(s.gameHost.size());
      // Only the shipped data: saves and settings carry checks of their own.
      if (!StartsWith(LowerAscii(rel), "data/") || rel == v4fmt::kDataCheckFile) return true;
      if (auto it = s.seen.find(rel); it != s.seen.end()) return it->second != DataVerdict::kRefused;
      if (!s.haveList) {
        s.seen[rel] = DataVerdict::kUnchecked;
        return true;
      }
      auto it = s.list.find(rel);
      if (it == s.list.end()) {
        plat::Log("data", "%s: not in %s (added by hand?): accepted unchecked", rel.c_str(), v4fmt::kDataCheckFile);
        s.seen[rel] = DataVerdict::kUnlisted;
        return true;
      }
      expected = it->second;
    }
    // Summed outside the lock: a large file must not hold up other threads' first reads.
    uint64_t size = 0;
    uint32_t crc = 0;
    std::string reason;
    if (!SumOpenFile(fd, size, crc)) {
      reason = "cannot be read to its end";
    } else if (size != expected.size) {
      reason = "damaged: " + std::to_string(size) + " bytes where " + std::to_string(expected.size) + " were shipped";
    } else if (crc != expected.crc) {
      reason = "damaged: its content differs from what was shipped (CRC-32 mismatch)";
    }
    std::lock_guard<std::mutex> lock(s.mutex);
    auto [it, fresh] = s.seen.emplace(rel, reason.empty() ? DataVerdict::kAccepted : DataVerdict::kRefused);
    if (fresh && !reason.empty()) Fail(s, rel, reason, false);
    return it->second != DataVerdict::kRefused;
  }
};

DataReadCheck g_check;

}  // namespace

void InstallDataCheck() { plat::SetReadCheck(&g_check); }

void RemoveDataCheck() {
  plat::SetReadCheck(nullptr);
  ResetDataCheck();
}

void ResetDataCheck() {
  CheckState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.loaded = false;
  s.moduleText.clear();
  s.gameHost.clear();
  s.haveList = false;
  s.list.clear();
  s.seen.clear();
  s.failed = false;
  s.failure = {};
}

DataVerdict GetDataVerdict(const std::string& relativePath) {
  CheckState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  auto it = s.seen.find(relativePath);
  return it == s.seen.end() ? DataVerdict::kUnseen : it->second;
}

bool IsRequiredDataFile(const std::string& relativePath) {
  const std::string p = LowerAscii(relativePath);
  if (!StartsWith(p, "data/")) return false;
  if (p.size() > 4 && p.compare(p.size() - 4, 4, ".szs") == 0) return true;
  // A screen without its layout shows nothing at all (a black title): the layouts are required too.
  if (StartsWith(p, "data/font/") || StartsWith(p, "data/scenario/") || StartsWith(p, "data/script/") ||
      StartsWith(p, "data/layout/")) {
    return true;
  }
  if (StartsWith(p, "data/sys/")) {
    // The extras tables are optional: without them the extras start locked.
    static const char* const kOptional[] = {"cg.bin", "ev.bin", "sf.bin", "sf_scr.dat", "bgm.bin"};
    const std::string name = p.substr(std::strlen("data/sys/"));
    for (const char* o : kOptional) {
      if (name == o) return false;
    }
    return true;
  }
  return false;
}

bool GetRequiredDataFailure(DataFailure* out) {
  CheckState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (!s.failed) return false;
  if (out) *out = s.failure;
  return true;
}

bool CheckDataAtStartup() {
  CheckState& s = State();
  std::vector<std::string> toSum;
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    EnsureLoaded(s);
    if (!s.haveList) return true;
    // In path order, so that the same damage always names the same file first.
    std::vector<std::string> paths;
    paths.reserve(s.list.size());
    for (const auto& [rel, e] : s.list) paths.push_back(rel);
    std::sort(paths.begin(), paths.end());
    for (const std::string& rel : paths) {
      const uint64_t expected = s.list[rel].size;
      plat::FileInfo info;
      const std::string host = s.gameHost + rel;
      std::string reason;
      bool missing = false;
      if (!plat::StatHost(host, info)) {
        reason = "missing";
        missing = true;
      } else if (const char* what = plat::DescribeNonFile(host)) {
        reason = what;
        missing = true;
      } else if (info.size != expected) {
        reason = "damaged: " + std::to_string(info.size) + " bytes where " + std::to_string(expected) + " were shipped";
      } else {
        if (IsRequiredDataFile(rel)) toSum.push_back(host);
        continue;
      }
      // An optional file is only logged: the game goes on without it, as its readers already do.
      if (!IsRequiredDataFile(rel)) {
        plat::Log("data", "%s: %s; the game goes on without it", rel.c_str(), reason.c_str());
        if (!missing) s.seen[rel] = DataVerdict::kRefused;
        continue;
      }
      s.seen[rel] = DataVerdict::kRefused;
      Fail(s, rel, reason, missing);
    }
  }
  // Summed now, so that a damaged table or archive ends the game here and never in the middle of it.
  const int64_t start = MonotonicMs();
  for (const std::string& host : toSum) {
    if (GetRequiredDataFailure(nullptr)) break;
    plat::ReadCheckAccepts(host);
  }
  const bool ok = !GetRequiredDataFailure(nullptr);
  if (ok) {
    const long long ms = static_cast<long long>(MonotonicMs() - start);
    plat::Log("data", "%zu required files checked in %lld ms", toSum.size(), ms);
  }
  return ok;
}

std::string DataFailureBoxText(const DataFailure& failure) {
  std::string path = plat::Utf8ToCp932(failure.path);
  for (size_t i = 0; i < path.size(); ++i) {
    const auto c = static_cast<unsigned char>(path[i]);
    if (plat::IsSjisLead(c) && i + 1 < path.size()) {
      ++i;
    } else if (c == '/') {
      path[i] = '\\';
    }
  }
  return path + (failure.missing ? " が見つかりません。" : " を読み込めませんでした。ファイルが壊れています。") +
         "終了します。";
}
