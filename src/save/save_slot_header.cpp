// head.dat, what the save and load screens show of a slot: built from the running game, read, written.
#include "save/save_slot.h"

#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "core/app_state.h"
#include "core/file_io.h"
#include "platform/byte_order.h"
#include "platform/fs/fs.h"
#include "platform/text/cp932.h"
#include "save/save_slot_internal.h"
#include "save/slg_words.h"
#include "save/system_files.h"
#include "world/world_queries.h"
#include "world/world_tables.h"

namespace save_slot {

void HeaderFileBytes(const SlotHeader& header, uint8_t (&bytes)[kSlotHeaderBytes]) {
  SlotHeaderToBytes(header, bytes);
  ScrambleBytes(bytes + 1, kSlotHeaderBytes - 1, kSaveSeed);
}

}  // namespace save_slot

using namespace save_slot;

// ---- Header ----

void SlotHeaderToBytes(const SlotHeader& h, uint8_t (&out)[kSlotHeaderBytes]) {
  std::memset(out, 0, sizeof out);
  out[0] = h.valid;
  std::memcpy(out + kHeadTagOffset, h.tag, kSaveVersionTagBytes);
  le::Put32(out + 29, h.reserved29);
  out[kHeadEventOffset] = h.eventBlock;
  out[kHeadSubPhaseOffset] = h.subPhase;
  le::Put16(out + kHeadPictureOffset, h.picture);
  le::Put16(out + kHeadKokuOffset, h.koku);
  const uint64_t t = static_cast<uint64_t>(h.saveTime);
  le::Put32(out + kHeadTimeOffset, static_cast<uint32_t>(t));
  le::Put32(out + kHeadTimeOffset + 4, static_cast<uint32_t>(t >> 32));
  std::memcpy(out + kHeadNameOffset, h.clanName, kSlotClanNameBytes);
  std::memcpy(out + kHeadCommentOffset, h.comment, kSlotCommentBytes);
  out[kHeadClearedOffset] = h.cleared;
  le::Put32(out + kHeadRunIdOffset, h.runId);
}

void SlotHeaderFromBytes(const uint8_t (&in)[kSlotHeaderBytes], SlotHeader& h) {
  h.valid = in[0];
  std::memcpy(h.tag, in + kHeadTagOffset, kSaveVersionTagBytes);
  h.reserved29 = le::Get32(in + 29);
  h.eventBlock = in[kHeadEventOffset];
  h.subPhase = in[kHeadSubPhaseOffset];
  h.picture = le::Get16(in + kHeadPictureOffset);
  h.koku = le::Get16(in + kHeadKokuOffset);
  h.saveTime = static_cast<int64_t>(uint64_t(le::Get32(in + kHeadTimeOffset)) |
                                    uint64_t(le::Get32(in + kHeadTimeOffset + 4)) << 32);
  std::memcpy(h.clanName, in + kHeadNameOffset, kSlotClanNameBytes);
  h.clanName[kSlotClanNameBytes - 1] = '\0';
  std::memcpy(h.comment, in + kHeadCommentOffset, kSlotCommentBytes);
  h.cleared = in[kHeadClearedOffset];
  h.runId = le::Get32(in + kHeadRunIdOffset);
}

void BuildSlotHeader(SlotHeader& out, int gameMode) {
  out = SlotHeader{};
  out.valid = 1;
  std::memcpy(out.tag, kSaveVersionTag, kSaveVersionTagBytes);
  out.reserved29 = kSlotFormatWithExt;
  out.eventBlock = static_cast<uint8_t>(StoryEventBlockFlag);
  // A save made in the story, a tutorial chapter or a scene replay (a script run, not a strategy
  // turn) is marked as a story save.
  out.subPhase =
      gameMode == game_mode::kMainScript || gameMode == game_mode::kOtherScript || gameMode == game_mode::kEventScript
          ? 255
          : TurnSubPhase;
  // A save made in a pure scenario has no player clan; a clan may have no head general.
  if (const DaimyoRecord* clan = PlayerDaimyoId != kNoDaimyo ? DaimyoPtr(PlayerDaimyoId) : nullptr) {
    if (const BusyoRecord* head = BusyoPtr(clan->head)) out.picture = head->picture;
    out.koku = clan->revenue;
    // The clan's name as the map names it (its head's family name, which changes with the head);
    // the record's own name only for a clan without a head to name it.
    const char* name = GetDaimyoName(PlayerDaimyoId, false);
    size_t len = std::strlen(name);
    if (len == 0) {
      name = clan->name;
      len = strnlen(clan->name, kDaimyoNameLen);
    }
    // At most 15 bytes, never cutting a two-byte character.
    size_t n = 0;
    while (n < len) {
      size_t step = plat::IsSjisLead(static_cast<unsigned char>(name[n])) ? 2 : 1;
      if (n + step > len || n + step > kSlotClanNameBytes - 1) break;
      n += step;
    }
    std::memcpy(out.clanName, name, n);
  }
  out.saveTime = static_cast<int64_t>(std::time(nullptr));
  out.cleared = CurrentRunCleared();
  out.runId = static_cast<uint32_t>(RunId);
}

bool WriteSlotHeader(int slot, const SlotHeader& header) {
  FixedPath path, fresh;
  if (!GetSlotFilePath(slot, kHeadFile, path) || !NewFilePath(slot, kHeadFile, fresh)) return false;
  if (!FinishSlotSwap(slot, true)) return false;
  uint8_t bytes[kSlotHeaderBytes];
  HeaderFileBytes(header, bytes);
  SlotExt ext;
  bool present = false;
  if (!ReadSlotExt(slot, ext, present)) {
    // No check file (an empty slot, or one written before it existed): the header alone changes.
    // A damaged one is left for the load to refuse.
    return WriteWholeFileAtomic(path, bytes, kSlotHeaderBytes);
  }
  // The header and its check value change together, through the same swap as a save.
  ext.sums[0] = SumOf(std::vector<uint8_t>(bytes, bytes + kSlotHeaderBytes));
  const std::vector<uint8_t> extBytes = ExtToBytes(ext);
  FixedPath extFresh;
  const bool ok = NewFilePath(slot, kExtFile, extFresh) && WriteWholeFileAtomic(fresh, bytes, kSlotHeaderBytes) &&
                  WriteWholeFileAtomic(extFresh, extBytes.data(), static_cast<int32_t>(extBytes.size()));
  if (!ok) {
    RemoveNewFiles(slot);
    return false;
  }
  return CommitSlotSwap(slot);
}

namespace {

// Reads the header: empty when read, "missing" when nothing is there, else what is wrong.
std::string HeaderProblem(int slot, SlotHeader& out) {
  FixedPath path;
  if (!ReadablePath(slot, kHeadFile, path)) return "missing";
  std::vector<uint8_t> file;
  std::string why;
  if (!ReadWhole(path, file, &why)) {
    // Something other than a folder in the slot folder's place is no empty slot.
    FixedPath folder;
    plat::FileInfo info;
    if (why == "missing" && GetSlotFilePath(slot, "", folder) && plat::StatPath(folder.CStr(), info) &&
        !info.isDirectory)
      return "the slot's folder is not a folder";
    return why;
  }
  if (file.size() != kSlotHeaderBytes) return "not 324 bytes";
  uint8_t bytes[kSlotHeaderBytes];
  std::memcpy(bytes, file.data(), kSlotHeaderBytes);
  DescrambleBytes(bytes + 1, kSlotHeaderBytes - 1, kSaveSeed);
  SlotHeaderFromBytes(bytes, out);
  return {};
}

}  // namespace

bool ReadSlotHeader(int slot, SlotHeader& out) {
  const std::string why = HeaderProblem(slot, out);
  if (why.empty()) return true;
  return why == "missing" ? false : Refuse(kHeadFile, slot, why.c_str());
}

bool IsSlotHeaderDamaged(int slot) {
  SlotHeader h;
  const std::string why = HeaderProblem(slot, h);
  return !why.empty() && why != "missing";
}

bool CheckSaveVersion(const SlotHeader& header) {
  return header.valid != 0 && std::memcmp(header.tag, kSaveVersionTag, kSaveVersionTagBytes) == 0;
}
