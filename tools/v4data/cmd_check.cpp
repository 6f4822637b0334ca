// v4data check write <game folder>: lists every file of <game folder>/Data with its size and CRC-32
// in Data/files.crc, which the game verifies each file against when it first reads it (run last in
// the data build, after everything else is in place). The list is rewritten only when it changes.
// v4data check verify <game folder>: compares the files with the list; exit 1 naming every file
// that is missing, damaged or not listed.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "command.h"
#include "formats/check/crc32.h"
#include "formats/check/data_list.h"
#include "platform/fs/fs.h"
#include "tool_io.h"

namespace {

namespace fs = std::filesystem;

// Every file under <game>/Data but the list itself, as sorted relative paths ('/' separated); false
// (with the reason) for anything there that is no file.
bool CollectFiles(const fs::path& game, std::vector<std::string>& out) {
  std::error_code ec;
  const fs::path data = game / "Data";
  if (!fs::is_directory(data, ec)) {
    std::fprintf(stderr, "check: %s is not a folder\n", data.string().c_str());
    return false;
  }
  std::vector<fs::path> files;
  if (!ListToolFolder("check", data, true, files)) return false;
  for (const fs::path& f : files) {
    const std::string rel = fs::relative(f, game, ec).generic_string();
    if (ec) {
      std::fprintf(stderr, "check: cannot list %s: %s\n", data.string().c_str(), ec.message().c_str());
      return false;
    }
    if (rel != v4fmt::kDataCheckFile) out.push_back(rel);
  }
  std::sort(out.begin(), out.end());
  return true;
}

bool Sum(const fs::path& game, const std::string& rel, v4fmt::DataCheckEntry& e) {
  std::vector<uint8_t> bytes;
  if (!ReadToolInput("check", (game / rel).string(), bytes)) return false;
  e.size = bytes.size();
  e.crc = v4fmt::Crc32(bytes.data(), bytes.size());
  return true;
}

int Write(const fs::path& game) {
  std::vector<std::string> names;
  if (!CollectFiles(game, names)) return 1;
  // A list of nothing would vouch for a game folder that cannot run.
  if (names.empty()) {
    std::fprintf(stderr, "check: %s holds no file to list\n", (game / "Data").string().c_str());
    return 1;
  }
  std::vector<std::pair<std::string, v4fmt::DataCheckEntry>> files;
  for (const std::string& rel : names) {
    if (rel.find('\n') != std::string::npos) {
      std::fprintf(stderr, "check: a file name holds a line break: %s\n", rel.c_str());
      return 1;
    }
    v4fmt::DataCheckEntry e;
    if (!Sum(game, rel, e)) return 1;
    files.emplace_back(rel, e);
  }
  const std::string text = v4fmt::WriteDataCheckList(files);
  const std::string target = (game / v4fmt::kDataCheckFile).string();
  std::vector<uint8_t> old;
  if (plat::ReadHostFile(target, old) && std::string(old.begin(), old.end()) == text) return 0;
  // Written beside and renamed into place: a build cut off leaves the old list or the new one.
  const std::string temp = target + ".tmp";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    out.close();
    std::error_code ec;
    if (out) fs::rename(temp, target, ec);
    if (!out || ec) {
      fs::remove(temp, ec);
      std::fprintf(stderr, "check: cannot write %s\n", target.c_str());
      return 1;
    }
  }
  std::printf("%s: %zu files\n", v4fmt::kDataCheckFile, files.size());
  return 0;
}

int Verify(const fs::path& game) {
  std::vector<uint8_t> bytes;
  if (!ReadToolInput("check", (game / v4fmt::kDataCheckFile).string(), bytes)) return 1;
  v4fmt::DataCheckList list;
  std::string error;
  if (!v4fmt::ReadDataCheckList(bytes.data(), bytes.size(), list, &error)) {
    std::fprintf(stderr, "check: %s: %s\n", v4fmt::kDataCheckFile, error.c_str());
    return 1;
  }
  std::vector<std::string> names;
  if (!CollectFiles(game, names)) return 1;
  int bad = 0;
  for (const std::string& rel : names) {
    auto it = list.find(rel);
    if (it == list.end()) {
      std::printf("%s: not listed\n", rel.c_str());
      ++bad;
      continue;
    }
    v4fmt::DataCheckEntry e;
    if (!Sum(game, rel, e)) {
      ++bad;
    } else if (e.size != it->second.size || e.crc != it->second.crc) {
      std::printf("%s: damaged\n", rel.c_str());
      ++bad;
    }
    list.erase(it);
  }
  std::vector<std::string> missing;
  for (const auto& [rel, e] : list) missing.push_back(rel);
  std::sort(missing.begin(), missing.end());
  for (const std::string& rel : missing) std::printf("%s: missing\n", rel.c_str());
  bad += static_cast<int>(missing.size());
  std::printf("%zu files checked, %d not as listed\n", names.size(), bad);
  return bad == 0 ? 0 : 1;
}

int RunCheck(const std::vector<std::string>& args) {
  if (args.size() != 2 || (args[0] != "write" && args[0] != "verify")) {
    std::fprintf(stderr, "usage: v4data check write|verify <game folder>\n");
    return 2;
  }
  return args[0] == "write" ? Write(args[1]) : Verify(args[1]);
}

const V4Command kCheck{"check", "write|verify <game folder>", &RunCheck};

}  // namespace
