/*
 * Reads a tool's input files and lists folders, printing each failure to stderr as "<who>: ..."
 * and returning false. ReadToolText and ReadToolJson build on ReadToolInput, so a read error is
 * printed once, by the innermost call, and never again by a caller.
 */
#include "tool_io.h"

#include <cstdio>
#include <string>
#include <vector>

#include "platform/fs/fs.h"

bool ReadToolInput(const char* who, const std::string& path, std::vector<uint8_t>& out) {
  std::string error;
  if (plat::ReadHostFile(path, out, &error)) return true;
  std::fprintf(stderr, "%s: %s: %s\n", who, path.c_str(), error.c_str());
  return false;
}

bool ReadToolText(const char* who, const std::string& path, std::string& out) {
  std::vector<uint8_t> bytes;
  if (!ReadToolInput(who, path, bytes)) return false;
  // The bytes are copied as they are, with no check of their encoding.
  out.assign(bytes.begin(), bytes.end());
  return true;
}

bool ReadToolJson(const char* who, const std::string& path, ToolJsonDocument& out) {
  std::string text, why;
  if (!ReadToolText(who, path, text)) return false;
  if (ParseToolJson(path, text, out, &why)) return true;
  std::fprintf(stderr, "%s: %s\n", who, why.c_str());
  return false;
}

bool ListToolFolder(const char* who, const std::filesystem::path& dir, bool followLinks,
                    std::vector<std::filesystem::path>& files) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const auto options = followLinks ? fs::directory_options::follow_directory_symlink : fs::directory_options::none;
  // Errors go to ec instead of throwing, so the loop stops and a listing failure, at the start or
  // midway, is reported after it.
  for (fs::recursive_directory_iterator it(dir, options, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code kind;
    const fs::file_status status = it->status(kind);
    // status() follows links, so a link to a folder is walked past only when followLinks;
    // otherwise it falls to the refusal below.
    if (fs::is_directory(status) && (followLinks || !it->is_symlink(kind))) continue;
    if (fs::is_regular_file(status)) {
      files.push_back(it->path());
      continue;
    }
    const char* why = fs::is_directory(status) ? "a link to a folder (not followed here)"
                      : !fs::exists(status)    ? "a link to nothing"
                                               : "not a regular file (a pipe, socket or device)";
    std::fprintf(stderr, "%s: %s: %s\n", who, it->path().string().c_str(), why);
    // The first refused entry ends the whole listing; the files gathered before it stay in files.
    return false;
  }
  if (ec) {
    std::fprintf(stderr, "%s: cannot list %s: %s\n", who, dir.string().c_str(), ec.message().c_str());
    return false;
  }
  return true;
}
