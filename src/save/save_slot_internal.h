// The save slots' private parts, shared by the files that make them: save_slot.cpp (slot paths,
// whole saves and loads, the quick and auto rings), save_slot_header.cpp (head.dat),
// save_slot_ext.cpp (ext.dat, the check file), save_slot_staging.cpp (slg.dat and prg.dat: read and
// checked whole, committed, written) and save_slot_swap.cpp (the "*.new" files and their commit).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/file_io.h"
#include "core/fixed_path.h"
#include "save/save_slot.h"

namespace save_slot {

constexpr const char* kHeadFile = "head.dat";
constexpr const char* kAdvFile = "adv.dat";
constexpr const char* kSlgFile = "slg.dat";
constexpr const char* kPrgFile = "prg.dat";
// Our own file beside the four: the size and CRC-32 of each, and the play state the four have no
// room for. A slot without it (written before it existed) still loads.
constexpr const char* kExtFile = "ext.dat";
// The commit of a save: present while the slot's "*.new" files are complete and replace the old
// ones. Whoever finds it finishes the swap; without it, "*.new" files are leftovers.
constexpr const char* kSwapFile = "swap.dat";
constexpr const char* kSlotFiles[] = {kHeadFile, kAdvFile, kSlgFile, kPrgFile, kExtFile};
// A new slot file is complete under this name before it replaces the old one.
constexpr const char* kNewSuffix = ".new";

// ---- save_slot.cpp ----

// A slot file read whole; why, when given, says what stands in its place when it cannot be read
// ("missing", "a folder, not a file", "a named pipe, not a file", "larger than any data file ...").
bool ReadWhole(const FixedPath& path, std::vector<uint8_t>& out, std::string* why = nullptr);
// Logs the refusal and keeps it for LastSlotRefusal; always false.
bool Refuse(const char* file, int slot, const char* why);

// ---- save_slot_swap.cpp ----

// The name a slot file is written under before the swap ("<file>.new").
bool NewFilePath(int slot, const char* fileName, FixedPath& out);
// The file a reader takes: during an unfinished swap a slot file's complete ".new" stands for it.
bool ReadablePath(int slot, const char* fileName, FixedPath& out);
// Removes the slot's "*.new" files.
void RemoveNewFiles(int slot);
// Brings the slot to one whole save: a committed swap is finished (each ".new" still there
// replaces its file, then the commit mark goes); without a commit, ".new" and temporary files are
// what an interrupted save left and, when asked, are removed. False when the swap cannot be
// finished; the slot then still reads as the new save.
bool FinishSlotSwap(int slot, bool removeLeftovers);
// The commit: with every ".new" complete on disk, the mark makes them the slot's content; the
// files are then moved into place. True once the mark is written, even when moving failed twice
// (the next access finishes it).
bool CommitSlotSwap(int slot);

// ---- save_slot_ext.cpp ----

// Size and CRC-32 of a slot file as it lies on disk.
struct FileSum {
  uint32_t size = 0;
  uint32_t crc = 0;
  bool operator==(const FileSum&) const = default;
};
FileSum SumOf(const std::vector<uint8_t>& bytes);

// ext.dat: "V4SX", u32 version, four (u32 size, u32 crc) for head, adv, slg and prg, u32 n and n
// bytes of play state, then the CRC-32 of everything before it. Little-endian, not scrambled.
constexpr int kSummedFiles = 4;  // head, adv, slg, prg, in kSlotFiles order

struct SlotExt {
  FileSum sums[kSummedFiles];
  std::vector<uint8_t> playState;
};

// ext.dat as written, its own CRC-32 last.
std::vector<uint8_t> ExtToBytes(const SlotExt& e);
// Reads the slot's ext.dat: false with present unset when there is none, false with present set
// (and the slot refused) when it is damaged.
bool ReadSlotExt(int slot, SlotExt& e, bool& present);

// ---- save_slot_header.cpp ----

// The header as head.dat holds it: byte 0 plain, the rest scrambled.
void HeaderFileBytes(const SlotHeader& header, uint8_t (&bytes)[kSlotHeaderBytes]);

// ---- save_slot_staging.cpp ----

// Values whose width in the file differs from the variable's, or that live behind accessors.
struct SlgScratch {
  uint8_t unificationDeclared = 0;
  uint32_t randState = 0;
};

// A checked slg.dat: the descrambled file and where its blocks lie.
struct StagedSlg {
  std::vector<uint8_t> file;
  FileSum sum;
  SaveBlockList list;
  SlgScratch scratch;
  size_t restAt = 0;
};

// Reads slg.dat whole and checks it (mayBeUnstarted: a world never set up is taken too); nothing
// changes. False, with the slot refused, when it cannot be used.
bool StageSlg(int slot, StagedSlg& st, bool mayBeUnstarted);
// The staged world replaces the running one.
void CommitSlg(StagedSlg& st);
// The running game's world written as slg.dat.
bool WriteSlgFile(const FixedPath& path);

// A checked prg.dat: the descrambled file and where its five blocks lie.
struct StagedPrg {
  std::vector<uint8_t> file;
  FileSum sum;
  size_t at[5] = {};
};

// The game mode the staged prg.dat holds.
int32_t StagedGameMode(const StagedPrg& st);
// Reads prg.dat whole and checks it; nothing changes. False, with the slot refused, when it cannot
// be used.
bool StagePrg(int slot, StagedPrg& st);
// The staged game mode, step machine and progress block replace the running ones.
void CommitPrg(const StagedPrg& st);
// The game mode, the step machine and the progress block written as prg.dat.
bool WritePrgFile(const FixedPath& path, int gameMode);

}  // namespace save_slot
