// A save's files are written as "*.new" beside the old ones; swap.dat commits them, and they are
// then moved into place. Readers take a committed "*.new" for its file.
#include "save/save_slot_internal.h"

#include <string>
#include <vector>

#include "core/file_io.h"
#include "core/record_file.h"
#include "platform/fs/fs.h"
#include "platform/text/log.h"

namespace save_slot {

bool NewFilePath(int slot, const char* fileName, FixedPath& out) {
  if (!GetSlotFilePath(slot, fileName, out)) return false;
  out.Append(kNewSuffix);
  return out.IsValid();
}

namespace {

bool SwapPending(int slot) {
  FixedPath swap;
  return GetSlotFilePath(slot, kSwapFile, swap) && plat::FileExists(swap.CStr());
}

}  // namespace

bool ReadablePath(int slot, const char* fileName, FixedPath& out) {
  if (!GetSlotFilePath(slot, fileName, out)) return false;
  FixedPath fresh;
  if (SwapPending(slot) && NewFilePath(slot, fileName, fresh) && plat::FileExists(fresh.CStr())) out = fresh;
  return true;
}

namespace {

// What stands at a name a save writes to and is not a regular file (a folder, a pipe) would block
// every later save of the slot: it is kept aside.
constexpr const char* kSaveGoesOn = "the save goes on";

void RemoveIfPresent(const FixedPath& path) {
  if (plat::FileExists(path.CStr())) {
    plat::RemoveFile(path.CStr());
  } else {
    ClearRecordPlace(path, "save", kSaveGoesOn);
  }
}

}  // namespace

void RemoveNewFiles(int slot) {
  FixedPath p;
  for (const char* name : kSlotFiles) {
    if (NewFilePath(slot, name, p)) RemoveIfPresent(p);
  }
  plat::InvalidateDirectoryCache();
}

namespace {

// Temporary files of an atomic write that never reached its rename (".<name>.tmp-...").
void RemoveTempFiles(int slot) {
  FixedPath dir;
  std::vector<std::string> names;
  if (!GetSlotFilePath(slot, "", dir) || !plat::ListDirectory(dir.CStr(), names)) return;
  for (const std::string& n : names) {
    if (n.empty() || n[0] != '.' || n.find(".tmp-") == std::string::npos) continue;
    FixedPath p;
    if (GetSlotFilePath(slot, n.c_str(), p)) plat::RemoveFile(p.CStr());
  }
  plat::InvalidateDirectoryCache();
}

}  // namespace

bool FinishSlotSwap(int slot, bool removeLeftovers) {
  FixedPath swap;
  if (!GetSlotFilePath(slot, kSwapFile, swap)) return false;
  // Only a file is a commit mark.
  ClearRecordPlace(swap, "save", kSaveGoesOn);
  if (plat::FileExists(swap.CStr())) {
    for (const char* name : kSlotFiles) {
      FixedPath from, to;
      if (!NewFilePath(slot, name, from) || !GetSlotFilePath(slot, name, to)) return false;
      if (plat::FileExists(from.CStr()) &&
          (!ClearRecordPlace(to, "save", kSaveGoesOn) || !plat::RenameFile(from.CStr(), to.CStr()))) {
        plat::InvalidateDirectoryCache();
        return false;
      }
    }
    if (!plat::RemoveFile(swap.CStr())) return false;
    plat::InvalidateDirectoryCache();
  } else if (removeLeftovers) {
    RemoveNewFiles(slot);
  }
  if (removeLeftovers) RemoveTempFiles(slot);
  return true;
}

bool CommitSlotSwap(int slot) {
  static constexpr char kMark[] = "V4SWAP\n";
  FixedPath swap;
  if (!GetSlotFilePath(slot, kSwapFile, swap) || !WriteWholeFileAtomic(swap, kMark, sizeof kMark - 1)) {
    RemoveNewFiles(slot);
    return false;
  }
  if (!FinishSlotSwap(slot, false) && !FinishSlotSwap(slot, false)) {
    plat::Log("save", "slot %d: saved, but its files could not all be moved into place yet", slot);
  }
  plat::InvalidateDirectoryCache();
  return true;
}

}  // namespace save_slot
