// Slot paths, whole saves and loads, and the quick and auto rings. A slot's files are made in
// save_slot_header.cpp, save_slot_ext.cpp, save_slot_staging.cpp and save_slot_swap.cpp.
#include "save/save_slot.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "core/app_state.h"
#include "core/file_io.h"
#include "core/game_file.h"
#include "core/game_rand.h"
#include "platform/byte_order.h"
#include "platform/fs/fs.h"
#include "platform/text/log.h"
#include "save/play_state.h"
#include "save/save_slot_internal.h"
#include "save/slg_words.h"
#include "save/system_files.h"
#include "scenario/script/adv_script.h"
#include "sound/busyo_voice.h"
#include "world/ai/random_events.h"
#include "world/record_lists.h"
#include "world/turn/turn_loop.h"
#include "world/turn/turn_state.h"
#include "world/world_check.h"
#include "world/world_ports.h"
#include "world/world_queries.h"
#include "world/world_tables.h"

namespace {

std::string g_lastRefusal;

}  // namespace

namespace save_slot {

bool ReadWhole(const FixedPath& path, std::vector<uint8_t>& out, std::string* why) {
  std::string error;
  if (path.IsValid() && plat::ReadWholeFile(path.CStr(), out, error)) return true;
  if (why) *why = !path.IsValid() || error == "no such file" ? "missing" : error;
  return false;
}

bool Refuse(const char* file, int slot, const char* why) {
  plat::Log("save", "slot %d %s refused: %s", slot, file, why);
  char line[160];
  std::snprintf(line, sizeof line, "slot %d %s refused: %s", slot, file, why);
  g_lastRefusal = line;
  return false;
}

}  // namespace save_slot

using namespace save_slot;

namespace {

// The running game's world, as a staged slg.dat replaces it: every block the load writes, the event
// map and flags, and the words the commit sets besides. A load refused after the commit puts it back.
struct WorldBackup {
  std::vector<uint8_t> blocks;
  std::vector<uint8_t> events;
  uint32_t rand = 0;
  int32_t declared = 0;
  int32_t turnWords[2] = {};
  uint8_t ikko[sizeof IkkoKuniList], mine[sizeof MineKuniList], port[sizeof PortKuniList];
  // What the commit sets outside the file's blocks: the unsaved stock entry, the strategy scene's
  // dismissal flag and the name of the last music played.
  int32_t itemStock0 = 0;
  int loadFlag = 0;
  char lastVoice[sizeof LastVoiceName] = {};

  void Take(const SaveBlockList& list) {
    for (const SaveBlock& b : list.Blocks()) {
      const auto* p = static_cast<const uint8_t*>(b.data);
      blocks.insert(blocks.end(), p, p + b.size);
    }
    events = SaveSlgEventData();
    rand = GetGameRandState();
    declared = UnificationDeclared;
    std::memcpy(turnWords, TurnWords, sizeof turnWords);
    std::memcpy(ikko, IkkoKuniList, sizeof ikko);
    std::memcpy(mine, MineKuniList, sizeof mine);
    std::memcpy(port, PortKuniList, sizeof port);
    itemStock0 = ItemStock[0];
    loadFlag = SlgScene().HasScene() ? SlgScene().GetLoadFlag() : 0;
    std::memcpy(lastVoice, LastVoiceName, sizeof lastVoice);
  }
  void Restore(const SaveBlockList& list) const {
    size_t at = 0;
    for (const SaveBlock& b : list.Blocks()) {
      std::memcpy(b.data, &blocks[at], static_cast<size_t>(b.size));
      at += static_cast<size_t>(b.size);
    }
    ClearSlgEventMap();
    LoadSlgEventData(events.data(), events.size());
    SetGameRandState(rand);
    UnificationDeclared = declared;
    std::memcpy(TurnWords, turnWords, sizeof turnWords);
    std::memcpy(IkkoKuniList, ikko, sizeof ikko);
    std::memcpy(MineKuniList, mine, sizeof mine);
    std::memcpy(PortKuniList, port, sizeof port);
    ItemStock[0] = itemStock0;
    if (SlgScene().HasScene()) SlgScene().SetLoadFlag(loadFlag);
    std::memcpy(LastVoiceName, lastVoice, sizeof lastVoice);
  }
};

// The loaded world as a whole: the castle check and the invariants the rules keep. A clan whose head
// fell waits headless for the season's succession; that is play, not damage.
// Inside the war phase a marching general has left his castle's lists for a while, so the castle
// check's findings are part of play there too.
std::string LoadedWorldProblem(bool atWar) {
  for (const BusyoRecord& b : BusyoTable) atWar = atWar || b.marchFlag != 0;
  std::vector<std::string> problems = CollectWorldProblems();
  for (std::string& p : CollectSiroDataProblems()) problems.push_back(std::move(p));
  for (std::string& p : problems) {
    if (p.find("is not among its vassals") != std::string::npos) continue;
    if (atWar && p.rfind("siro err", 0) == 0) continue;
    while (!p.empty() && p.back() == ' ') p.pop_back();
    return "world check: " + p;
  }
  return {};
}

void RecordSlot(int slot) {
  switch (GetSaveSlotKind(slot)) {
    case SaveSlotKind::kOrdinary:
      PlayRecordBlock.lastSlot = static_cast<uint8_t>(slot);
      break;
    case SaveSlotKind::kQuick:
      PlayRecordBlock.lastQuick = static_cast<uint8_t>(slot - kQuickSlotBase);
      break;
    case SaveSlotKind::kAuto:
      PlayRecordBlock.lastAuto = static_cast<uint8_t>(slot - kAutoSlotBase);
      break;
    case SaveSlotKind::kNone:
      break;
  }
}

int NextRingIndex(uint8_t last) { return last < kSaveRingSize ? (last + 1) % kSaveRingSize : 0; }

bool LoadRingSlot(int base, uint8_t last, int index) {
  if (index == -1) index = last;
  if (index < 0 || index >= kSaveRingSize) return false;
  SlotHeader h;
  if (!ReadSlotHeader(base + index, h) || !CheckSaveVersion(h)) return false;
  return LoadGameSlot(base + index);
}

bool AnyValidSlot(int from, int to) {
  SlotHeader h;
  for (int slot = from; slot < to; ++slot) {
    if (ReadSlotHeader(slot, h) && CheckSaveVersion(h)) return true;
  }
  return false;
}

}  // namespace

SaveSlotKind GetSaveSlotKind(int slot) {
  if (slot >= 0 && slot < kQuickSlotBase) return SaveSlotKind::kOrdinary;
  if (slot >= kQuickSlotBase && slot < kAutoSlotBase) return SaveSlotKind::kQuick;
  if (slot >= kAutoSlotBase && slot < kSaveSlotCount) return SaveSlotKind::kAuto;
  return SaveSlotKind::kNone;
}

ListedSlotName GetListedSlotName(int slot) {
  ListedSlotName out{};
  switch (GetSaveSlotKind(slot)) {
    case SaveSlotKind::kOrdinary:
      std::snprintf(out.text, sizeof out.text, "%03d", slot + 1);
      break;
    case SaveSlotKind::kQuick:
      std::snprintf(out.text, sizeof out.text, "Q-%02d", slot - kQuickSlotBase + 1);
      break;
    case SaveSlotKind::kAuto:
      std::snprintf(out.text, sizeof out.text, "A-%02d", slot - kAutoSlotBase + 1);
      break;
    case SaveSlotKind::kNone:
      break;
  }
  return out;
}

int FindListedSlot(const char* name) {
  if (!name) return -1;
  int base = 0, count = kQuickSlotBase;
  if ((name[0] == 'Q' || name[0] == 'q') && name[1] == '-') {
    base = kQuickSlotBase;
    count = kSaveRingSize;
    name += 2;
  } else if ((name[0] == 'A' || name[0] == 'a') && name[1] == '-') {
    base = kAutoSlotBase;
    count = kSaveRingSize;
    name += 2;
  }
  int n = 0, digits = 0;
  for (; name[digits] >= '0' && name[digits] <= '9'; ++digits) {
    if (digits == 3) return -1;
    n = n * 10 + (name[digits] - '0');
  }
  if (digits == 0 || name[digits] != '\0' || n < 1 || n > count) return -1;
  return base + n - 1;
}

bool GetSlotFilePath(int slot, const char* fileName, FixedPath& out) {
  char rel[64];
  switch (GetSaveSlotKind(slot)) {
    case SaveSlotKind::kOrdinary:
      std::snprintf(rel, sizeof rel, "SaveData\\d%02d\\", slot);
      break;
    case SaveSlotKind::kQuick:
      std::snprintf(rel, sizeof rel, "SaveData\\q%02d\\", slot - kQuickSlotBase);
      break;
    case SaveSlotKind::kAuto:
      std::snprintf(rel, sizeof rel, "SaveData\\a%02d\\", slot - kAutoSlotBase);
      break;
    case SaveSlotKind::kNone:
      out.Clear();
      return false;
  }
  out.Assign(GetModuleDir());
  out.Append(rel);
  out.Append(fileName);
  return out.IsValid();
}

// ---- Whole slots ----

bool SaveGameSlot(int slot, int gameMode, const SlotHeader* header) {
  if (GetSaveSlotKind(slot) == SaveSlotKind::kNone) return false;
  SlotHeader built;
  if (!header) {
    BuildSlotHeader(built, gameMode);
    header = &built;
  }
  // An earlier save of this slot that was cut off: finished when committed, cleared otherwise.
  if (!FinishSlotSwap(slot, true)) {
    plat::Log("save", "slot %d: an interrupted save cannot be finished; nothing written", slot);
    return false;
  }
  FixedPath fresh[kSummedFiles + 1];
  for (int i = 0; i <= kSummedFiles; ++i) {
    if (!NewFilePath(slot, kSlotFiles[i], fresh[i])) return false;
  }
  SlotHeader committed = *header;
  committed.valid = 1;
  committed.reserved29 = kSlotFormatWithExt;
  uint8_t head[kSlotHeaderBytes];
  HeaderFileBytes(committed, head);
  // 1. The new files, complete, beside the old ones; the check file from what reached the disk.
  bool ok = WriteWholeFileAtomic(fresh[0], head, kSlotHeaderBytes) && SaveAdvData(fresh[1]) && WriteSlgFile(fresh[2]) &&
            WritePrgFile(fresh[3], gameMode);
  SlotExt ext;
  for (int i = 0; ok && i < kSummedFiles; ++i) {
    std::vector<uint8_t> bytes;
    ok = ReadWhole(fresh[i], bytes);
    if (ok) ext.sums[i] = SumOf(bytes);
  }
  if (ok) {
    ext.playState = SavePlayState();
    const std::vector<uint8_t> extBytes = ExtToBytes(ext);
    ok = WriteWholeFileAtomic(fresh[kSummedFiles], extBytes.data(), static_cast<int32_t>(extBytes.size()));
  }
  if (!ok) {
    RemoveNewFiles(slot);
    plat::Log("save", "slot %d: writing failed; the slot keeps its previous save", slot);
    return false;
  }
  // 2. The commit mark, then the swap. Until the mark is on disk the old save stands whole.
  if (!CommitSlotSwap(slot)) {
    plat::Log("save", "slot %d: the save cannot be committed; the slot keeps its previous save", slot);
    return false;
  }
  RecordSlot(slot);
  SaveSystemFiles();
  return true;
}

bool LoadGameSlot(int slot) {
  g_lastRefusal.clear();
  if (GetSaveSlotKind(slot) == SaveSlotKind::kNone) return Refuse("slot", slot, "out of range");
  SlotHeader h;
  FixedPath headPath;
  if (!ReadablePath(slot, kHeadFile, headPath)) return Refuse(kHeadFile, slot, "empty slot");
  // Nothing there is an empty slot; what the screens list as damaged (the slot's folder a file, a
  // header of the wrong size) was refused with its reason.
  if (!ReadSlotHeader(slot, h)) return g_lastRefusal.empty() ? Refuse(kHeadFile, slot, "empty slot") : false;
  if (!CheckSaveVersion(h)) return Refuse(kHeadFile, slot, "not a save of this version");
  SlotExt ext;
  bool hasExt = false;
  if (!ReadSlotExt(slot, ext, hasExt) && hasExt) return false;
  // Every slot this program writes has its check file: without it only a slot whose header says it
  // was written before check files existed is taken, checked as far as its own formats allow.
  if (!hasExt && h.reserved29 != 0) return Refuse(kExtFile, slot, "missing");
  std::vector<uint8_t> advBytes, headBytes;
  FixedPath advPath;
  std::string unread;
  if (!ReadablePath(slot, kAdvFile, advPath)) return Refuse(kAdvFile, slot, "missing");
  if (!ReadWhole(advPath, advBytes, &unread)) return Refuse(kAdvFile, slot, unread.c_str());
  if (hasExt) {
    if (!ReadWhole(headPath, headBytes) || !(SumOf(headBytes) == ext.sums[0]))
      return Refuse(kHeadFile, slot, "does not match its check value");
    if (!(SumOf(advBytes) == ext.sums[1])) return Refuse(kAdvFile, slot, "does not match its check value");
  }
  StagedSlg slg;
  StagedPrg prg;
  if (!StagePrg(slot, prg)) return false;
  if (hasExt && !(prg.sum == ext.sums[3])) return Refuse(kPrgFile, slot, "does not match its check value");
  // A story or tutorial save may come from before any strategy game of the run.
  if (!StageSlg(slot, slg, StagedGameMode(prg) != game_mode::kSlg)) return false;
  if (hasExt && !(slg.sum == ext.sums[2])) return Refuse(kSlgFile, slot, "does not match its check value");
  if (hasExt) {
    if (const char* why = CheckPlayState(ext.playState)) return Refuse(kExtFile, slot, why);
  }
  // The world is committed and checked as a whole; a world that breaks the rules' invariants is
  // refused and the running one put back. A world never set up (a story save) holds nothing to check.
  WorldBackup backup;
  backup.Take(slg.list);
  CommitSlg(slg);
  if (GameYear != 0) {
    const bool atWar = le::Get32(&prg.file[prg.at[3] + 4]) == kSlgStepWar;  // the main strategy step
    const std::string problem = LoadedWorldProblem(atWar);
    if (!problem.empty()) {
      backup.Restore(slg.list);
      return Refuse(kSlgFile, slot, problem.c_str());
    }
  }
  // The scenario state checks its own file before it changes; after it, nothing can fail.
  if (!LoadAdvData(advPath)) {
    backup.Restore(slg.list);
    return Refuse(kAdvFile, slot, AdvDataFailure());
  }
  CommitPrg(prg);
  // A slot with its play state holds the phase's clan position as it was; only an older one needs
  // the position settled.
  if (hasExt) {
    LoadPlayState(ext.playState);
    // Outside auto-run the load hands the phase back to the player: his phase enters its menus
    // again, as after any load.
    if (!IsAutoRun()) ActingSideFlag = 0;
  } else {
    SettleLoadedPhaseIndex();
  }
  RunId = static_cast<int32_t>(h.runId);
  SetRunCleared(h.cleared);
  // The map shows the loaded world: what an event of the game left running on it (a clan's
  // thinking colour, a placing mark) goes, its standing colours come back, and the command panel
  // of the game before waits for the loaded game's phase of the player.
  SlgScene().ShowLoadedWorld();
  return true;
}

const char* LastSlotRefusal() { return g_lastRefusal.c_str(); }

bool QuickSave(int gameMode) {
  return SaveGameSlot(kQuickSlotBase + NextRingIndex(PlayRecordBlock.lastQuick), gameMode);
}

bool AutoSave(int gameMode) { return SaveGameSlot(kAutoSlotBase + NextRingIndex(PlayRecordBlock.lastAuto), gameMode); }

bool QuickLoad(int index) { return LoadRingSlot(kQuickSlotBase, PlayRecordBlock.lastQuick, index); }
bool AutoLoad(int index) { return LoadRingSlot(kAutoSlotBase, PlayRecordBlock.lastAuto, index); }

bool HasQuickSave() { return AnyValidSlot(kQuickSlotBase, kAutoSlotBase); }

void MarkRunCleared() {
  for (int slot = 0; slot < kSaveSlotCount; ++slot) {
    SlotHeader h;
    if (!ReadSlotHeader(slot, h) || !CheckSaveVersion(h)) continue;
    if (h.runId != static_cast<uint32_t>(RunId) || h.cleared != 0) continue;
    h.cleared = 1;
    WriteSlotHeader(slot, h);
  }
  SetRunCleared(1);
}

void RecordGameCleared() {
  if (CurrentRunCleared()) return;
  if (PlayRecordBlock.clearCount != 0xFFFF) ++PlayRecordBlock.clearCount;
  SetPlcWord(kPlcClearCount32Word, PlayRecordBlock.clearCount);
  SaveSystemFiles();
  MarkRunCleared();
}
