// ext.dat, a slot's check file: the size and CRC-32 of its four files and the play state.
#include "save/save_slot_internal.h"

#include <cstring>
#include <string>
#include <vector>

#include "formats/check/crc32.h"
#include "platform/byte_order.h"
#include "platform/fs/fs.h"
#include "save/save_format.h"

namespace save_slot {

// The size is cut to 32 bits, as ext.dat stores it; the CRC covers every byte.
FileSum SumOf(const std::vector<uint8_t>& bytes) {
  return {static_cast<uint32_t>(bytes.size()), v4fmt::Crc32(bytes.data(), bytes.size())};
}

namespace {

// The most play state a check file may hold.
constexpr uint32_t kMaxPlayStateBytes = 1u << 20;

const char* ExtFromBytes(const std::vector<uint8_t>& in, SlotExt& e) {
  // Mark and version (8), four size and CRC pairs (32) and the play-state length (4) make 44
  // bytes; with the closing CRC, 48 is the least a file with no play state can be.
  const size_t fixed = 8 + kSummedFiles * 8 + 4;
  if (in.size() < fixed + 4) return "check file too short";
  if (std::memcmp(in.data(), kExtMagic, 4) != 0) return "check file without its mark";
  const size_t end = in.size() - 4;
  // The file's own CRC is checked before its version or lengths are trusted, so any changed byte
  // reads as damage.
  if (le::Get32(&in[end]) != v4fmt::Crc32(in.data(), end)) return "check file damaged";
  if (le::Get32(&in[4]) != kExtVersion) return "check file of another version";
  for (int i = 0; i < kSummedFiles; ++i) e.sums[i] = {le::Get32(&in[8 + i * 8]), le::Get32(&in[12 + i * 8])};
  const uint32_t n = le::Get32(&in[fixed - 4]);
  // The stated length must fill exactly the space before the CRC: a 50-byte file needs n = 2.
  if (n > kMaxPlayStateBytes || fixed + n != end) return "check file length";
  e.playState.assign(in.begin() + static_cast<std::ptrdiff_t>(fixed), in.begin() + static_cast<std::ptrdiff_t>(end));
  return nullptr;
}

}  // namespace

// Lays out the same bytes ExtFromBytes reads, so a written file parses back to equal sums and play
// state.
std::vector<uint8_t> ExtToBytes(const SlotExt& e) {
  std::vector<uint8_t> out(8 + kSummedFiles * 8 + 4 + e.playState.size() + 4);
  std::memcpy(out.data(), kExtMagic, 4);
  le::Put32(&out[4], kExtVersion);
  for (int i = 0; i < kSummedFiles; ++i) {
    le::Put32(&out[8 + i * 8], e.sums[i].size);
    le::Put32(&out[12 + i * 8], e.sums[i].crc);
  }
  const size_t at = 8 + kSummedFiles * 8;
  le::Put32(&out[at], static_cast<uint32_t>(e.playState.size()));
  if (!e.playState.empty()) std::memcpy(&out[at + 4], e.playState.data(), e.playState.size());
  const size_t end = out.size() - 4;
  le::Put32(&out[end], v4fmt::Crc32(out.data(), end));
  return out;
}

bool ReadSlotExt(int slot, SlotExt& e, bool& present) {
  present = false;
  FixedPath path;
  if (!ReadablePath(slot, kExtFile, path)) return false;
  std::vector<uint8_t> bytes;
  plat::FileInfo info;
  if (!plat::StatPath(path.CStr(), info)) return false;
  // From here something stands in ext.dat's place, so any read or parse failure refuses the slot
  // instead of taking it as written before check files.
  present = true;
  std::string unread;
  if (!ReadWhole(path, bytes, &unread)) return Refuse(kExtFile, slot, unread.c_str());
  if (const char* why = ExtFromBytes(bytes, e)) return Refuse(kExtFile, slot, why);
  return true;
}

}  // namespace save_slot
