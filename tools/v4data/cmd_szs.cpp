// v4data szs: pack a folder into an .SZS archive, list an archive, extract one.
//   v4data szs pack <dir> <archive.SZS>     every file under dir, named by its relative path
//   v4data szs list <archive.SZS>           "<name>\t<size>" per entry, names as UTF-8
//   v4data szs extract <archive.SZS> <dir>
// Entry names in the archive are CP932 with '\' separators; names on disk are UTF-8.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "command.h"
#include "tool_io.h"
#include "formats/szs/szs.h"
#include "platform/text/cp932.h"

namespace fs = std::filesystem;

namespace {

// Truncates any existing file and writes every byte; the result is false if the file could not be
// opened or the stream went bad at any point up to and including close.
bool WriteHostFile(const fs::path& p, const std::vector<uint8_t>& bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  if (!out) return false;
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  out.close();
  // Read after close, because close flushes the buffer, so a failure while flushing still yields
  // false.
  return static_cast<bool>(out);
}

int Pack(const std::string& dir, const std::string& archive) {
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) {
    std::fprintf(stderr, "szs pack: %s is not a folder\n", dir.c_str());
    return 1;
  }
  // Made absolute before listing, so each found file can be compared against the archive's own
  // path.
  const fs::path out = fs::absolute(archive, ec);
  std::vector<fs::path> found, files;
  if (!ListToolFolder("szs pack", dir, false, found)) return 1;
  for (const fs::path& f : found) {
    // Leaves out the archive being written when it lies inside the packed folder and already
    // exists, so packing twice into the same folder does not pack the old archive.
    if (!(fs::exists(out) && fs::equivalent(f, out, ec))) files.push_back(f);
  }
  // An archive of nothing is no archive the game can use: the folder was given by mistake.
  if (files.empty()) {
    std::fprintf(stderr, "szs pack: %s holds no file; nothing to pack\n", dir.c_str());
    return 1;
  }
  std::vector<v4fmt::SzsSourceEntry> entries;
  for (const fs::path& f : files) {
    std::string rel = fs::relative(f, dir).generic_string();
    // Turns the portable form into the archive's separator, e.g. "sub/a.txt" becomes "sub\a.txt".
    std::replace(rel.begin(), rel.end(), '/', '\\');
    v4fmt::SzsSourceEntry e;
    // The strict conversion stops the whole pack on a name with no CP932 form instead of storing
    // an altered name.
    if (!plat::Utf8ToCp932Strict(rel, e.name)) {
      std::fprintf(stderr, "szs pack: %s cannot be written in CP932\n", rel.c_str());
      return 1;
    }
    if (!ReadToolInput("szs pack", f.string(), e.data)) return 1;
    entries.push_back(std::move(e));
  }
  // Sorts by the CP932 bytes, so the entry order does not depend on the order the folder listing
  // returned.
  std::sort(entries.begin(), entries.end(),
            [](const v4fmt::SzsSourceEntry& a, const v4fmt::SzsSourceEntry& b) { return a.name < b.name; });
  std::vector<uint8_t> image;
  std::string error;
  if (!v4fmt::BuildSzsArchive(entries, image, &error)) {
    std::fprintf(stderr, "szs pack: %s\n", error.c_str());
    return 1;
  }
  // A failure here is ignored; it shows up as the write below failing.
  if (out.has_parent_path()) fs::create_directories(out.parent_path(), ec);
  if (!WriteHostFile(out, image)) {
    std::fprintf(stderr, "szs pack: cannot write %s\n", archive.c_str());
    return 1;
  }
  return 0;
}

bool LoadArchive(const std::string& archive, std::vector<uint8_t>& image, std::vector<v4fmt::SzsDirEntry>& dir) {
  if (!ReadToolInput("szs", archive, image)) return false;
  std::string error;
  if (!v4fmt::ParseSzsDirectory(image.data(), image.size(), image.size(), dir, &error)) {
    std::fprintf(stderr, "szs: %s: damaged archive: %s\n", archive.c_str(), error.c_str());
    return false;
  }
  return true;
}

int List(const std::string& archive) {
  std::vector<uint8_t> image;
  std::vector<v4fmt::SzsDirEntry> dir;
  if (!LoadArchive(archive, image, dir)) return 1;
  for (const v4fmt::SzsDirEntry& e : dir) {
    // Uses the lenient conversion, so listing never stops on a bad name, while extract uses the
    // strict one.
    std::printf("%s\t%llu\n", plat::Cp932ToUtf8(e.name).c_str(), static_cast<unsigned long long>(e.size));
  }
  return 0;
}

int Extract(const std::string& archive, const std::string& outDir) {
  std::vector<uint8_t> image;
  std::vector<v4fmt::SzsDirEntry> dir;
  if (!LoadArchive(archive, image, dir)) return 1;
  std::set<std::string> seen;
  for (const v4fmt::SzsDirEntry& e : dir) {
    // The game reads the first record of a name; later duplicates are never seen.
    if (!seen.insert(v4fmt::NormalizeSzsName(e.name)).second) continue;
    std::string utf8;
    if (!plat::Cp932ToUtf8Strict(e.name, utf8)) {
      std::fprintf(stderr, "szs extract: entry name is not CP932 text\n");
      return 1;
    }
    std::replace(utf8.begin(), utf8.end(), '\\', '/');
    fs::path rel;
    // Rebuilds the relative path part by part, dropping empty parts, a leading root and ".", e.g.
    // "\data\.\a.bin" gives "data/a.bin"; any ".." stops the extract.
    for (const auto& part : fs::path(utf8)) {
      const std::string s = part.string();
      if (s.empty() || s == "/" || s == ".") continue;
      if (s == "..") {
        std::fprintf(stderr, "szs extract: refusing entry %s (leaves the folder)\n", utf8.c_str());
        return 1;
      }
      rel /= part;
    }
    // A name made only of separators or dots leaves nothing to write, so the entry is skipped.
    if (rel.empty()) continue;
    const fs::path target = fs::path(outDir) / rel;
    std::error_code ec;
    fs::create_directories(target.parent_path(), ec);
    // Copies the entry's bytes out of the image, so XorSzsData changes only the copy.
    std::vector<uint8_t> data(image.begin() + static_cast<long>(e.offset),
                              image.begin() + static_cast<long>(e.offset + e.size));
    // Runs the archive's stored bytes through XorSzsData before they are written to disk.
    v4fmt::XorSzsData(data.data(), data.size());
    if (!WriteHostFile(target, data)) {
      std::fprintf(stderr, "szs extract: cannot write %s\n", target.string().c_str());
      return 1;
    }
  }
  return 0;
}

int RunSzs(const std::vector<std::string>& args) {
  // Each form needs its exact argument count; anything else prints the usage and returns 2, set
  // apart from the 1 returned on failure.
  if (args.size() == 3 && args[0] == "pack") return Pack(args[1], args[2]);
  if (args.size() == 2 && args[0] == "list") return List(args[1]);
  if (args.size() == 3 && args[0] == "extract") return Extract(args[1], args[2]);
  std::fprintf(stderr,
               "usage: v4data szs pack <dir> <archive.SZS> | list <archive.SZS> | extract <archive.SZS> <dir>\n");
  return 2;
}

const V4Command kCmd{"szs", "pack <dir> <archive.SZS> | list <archive.SZS> | extract <archive.SZS> <dir>", &RunSzs};

}  // namespace
