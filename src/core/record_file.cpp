/*
 * Reads a record whole and refuses it when the path is too long, the read fails or its size
 * differs from the expected one. A refused or non-regular file can then be moved aside under the
 * first free ".damaged" name. ClearRecordPlace calls SetRecordAside only when something other than
 * a regular file stands at the path.
 */
#include "core/record_file.h"

#include <string>

#include "platform/fs/fs.h"
#include "platform/text/log.h"

RecordRead ReadRecordFile(const FixedPath& path, int64_t expectedSize, std::vector<uint8_t>& out, std::string& why) {
  out.clear();
  why.clear();
  if (!path.IsValid()) {
    why = "path too long";
    return RecordRead::kRefused;
  }
  std::string error;
  if (!plat::ReadWholeFile(path.CStr(), out, error)) {
    // A missing file is told apart only by this error text, and leaves why empty.
    if (error == "no such file") return RecordRead::kMissing;
    why = error;
    return RecordRead::kRefused;
  }
  if (expectedSize >= 0 && static_cast<int64_t>(out.size()) != expectedSize) {
    // For example, 100 bytes read where 120 were expected gives "100 bytes, not 120", and out is
    // emptied.
    why = std::to_string(out.size()) + " bytes, not " + std::to_string(expectedSize);
    out.clear();
    return RecordRead::kRefused;
  }
  return RecordRead::kRead;
}

bool SetRecordAside(const FixedPath& path, const char* category, const char* why, const char* then) {
  plat::FileInfo info;
  for (int n = 1; n <= 9; ++n) {
    FixedPath aside = path;
    aside.Append(".damaged");
    // The names tried are ".damaged", then ".damaged2" up to ".damaged9".
    if (n > 1) aside.Append(std::to_string(n).c_str());
    if (!aside.IsValid()) break;
    // An earlier damaged copy is never replaced: the next free name takes this one.
    if (plat::StatPath(aside.CStr(), info)) continue;
    const bool moved = plat::RenameFile(path.CStr(), aside.CStr());
    // This runs before the result is checked, so it also runs after a failed rename.
    plat::InvalidateDirectoryCache();
    if (!moved) break;
    const std::vector<std::string> parts = plat::SplitProgramPath(aside.CStr());
    plat::Log(category, "%s: %s: kept aside as %s; %s", path.CStr(), why, parts.empty() ? "" : parts.back().c_str(),
              then);
    return true;
  }
  plat::Log(category, "%s: %s: it cannot be kept aside", path.CStr(), why);
  return false;
}

bool ClearRecordPlace(const FixedPath& path, const char* category, const char* then) {
  plat::FileInfo info;
  std::string host;
  // A path that is too long, or that has nothing behind it, counts as a clear way.
  if (!path.IsValid() || !plat::StatPath(path.CStr(), info, &host)) return true;
  const char* what = plat::DescribeNonFile(host);
  if (!what) return true;
  return SetRecordAside(path, category, what, then);
}
