// Save files. The input stands in for one file of slot 0 (head, adv, slg, prg and the slot's own
// check file) or for the settings or the play record (sys, plc), and the game loads it.
// The slot and the system files are first made by a real save, so every other file is whole.
// Or the input goes into slot 1, a strategy save of the sample scenario, as one of its files with
// the check file's values made to match it: one mutated file in an otherwise valid slot
// reaches the load's checks of the files and of the world as a whole. With V4_FUZZ_SEED_OUT set,
// the small files of the first save are also written there as seeds (each after its role byte).
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "core/app_state.h"
#include "formats/check/crc32.h"
#include "fuzz/fuzz_support.h"
#include "platform/byte_order.h"
#include "save/save_slot.h"
#include "save/system_files.h"
#include "world/scenario_tables.h"
#include "world/world_queries.h"
#include "world/world_tables.h"

namespace {

constexpr const char* kFiles[] = {
    "SaveData/d00/head.dat", "SaveData/d00/adv.dat", "SaveData/d00/slg.dat", "SaveData/d00/prg.dat",
    "SaveData/d00/ext.dat",  "SaveData/sys/sys.dat", "SaveData/sys/plc.dat",
};
// Slot 1's files in the check file's order; the check file last.
constexpr const char* kSlotFiles[] = {"head.dat", "adv.dat", "slg.dat", "prg.dat", "ext.dat"};

std::string g_root;

std::vector<uint8_t> Read(const std::string& rel) {
  std::ifstream f(g_root + "/" + rel, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// The made files as they are (RestoreFile would take the sample data's, which has none), kept in
// memory once so that a run only writes the files it changed.
std::vector<std::vector<uint8_t>> g_made;      // kFiles
std::vector<std::vector<uint8_t>> g_madeSlot;  // slot 1's kSlotFiles
const std::string kSlot1 = "SaveData/d01/";
std::vector<uint8_t> g_madeSums;  // the settings' check file

void KeepMadeFiles() {
  for (const char* rel : kFiles) g_made.push_back(Read(rel));
  for (const char* name : kSlotFiles) g_madeSlot.push_back(Read(kSlot1 + name));
}

// A strategy game of the sample scenario, just begun.
void SetUpSampleGame() {
  SiroCheckReported = 0;
  if (!LoadScenarioTables(ScenarioDirectory(0).c_str()) || !LoadCommonTables()) std::abort();
  GameYear = 1551;
  TurnCounter = 1;
  PlayerDaimyoId = 0;
  FirstTurnFlag = 1;
  CurrentKuniId = kNoKuni;
  for (int i = 0; i < kDaimyoInPlay; ++i) ClanOrderList[i] = static_cast<uint8_t>(i);
  for (int i = 0; i < kDokuSlots; ++i) MarchOrderList[i] = static_cast<uint8_t>(i);
  GameMode = 11;
}

bool MakeSlots() {
  g_root = v4fuzz::ModuleFolder({"Data/sys", "Data/scenario"});
  SetDefaultSysConfig();
  ClearPlayRecord();  // fresh settings and record, as a first start takes them: both may be written
  if (!SaveGameSlot(0, 0) || !SaveSysData() || !SavePlcData()) std::abort();
  if (const char* out = std::getenv("V4_FUZZ_SEED_OUT")) {
    std::filesystem::create_directories(out);
    for (size_t role = 0; role < std::size(kFiles); ++role) {
      std::vector<uint8_t> bytes = Read(kFiles[role]);
      if (bytes.size() > 8192) continue;
      bytes.insert(bytes.begin(), static_cast<uint8_t>(role));  // the file it stands in for
      std::ofstream f(std::string(out) + "/" + std::filesystem::path(kFiles[role]).filename().string(),
                      std::ios::binary);
      f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
  }
  SetUpSampleGame();
  if (!SaveGameSlot(1, GameMode) || !LoadGameSlot(1)) std::abort();
  KeepMadeFiles();
  g_madeSums = Read("SaveData/sys/sum.dat");
  return true;
}

// The check file's trailing CRC-32 over the rest.
void Reseal(std::vector<uint8_t>& ext) {
  if (ext.size() < 4) return;
  le::Put32(&ext[ext.size() - 4], v4fmt::Crc32(ext.data(), ext.size() - 4));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  static const bool made = MakeSlots();
  return made ? 0 : 1;
}

// The input's first byte picks the file it stands in for (seven of slot 0 and the system files,
// then five of slot 1), the rest is the file: one load per run keeps a run cheap, and the fuzzer
// reaches every file by mutating that byte.
constexpr size_t kRoles = std::size(kFiles) + std::size(kSlotFiles);

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t inputSize) {
  LLVMFuzzerInitialize(nullptr, nullptr);
  if (inputSize == 0) return 0;
  const size_t role = input[0] % kRoles;
  const uint8_t* data = input + 1;
  const size_t size = inputSize - 1;
  if (role < std::size(kFiles)) {
    const char* rel = kFiles[role];
    v4fuzz::PutFile(rel, data, size);
    if (role < 5) {
      SlotHeader h;
      if (ReadSlotHeader(0, h)) (void)CheckSaveVersion(h);
      LoadSlgData(0);
      LoadPrgData(0);
      LoadSlotAdvFile(0);
      LoadGameSlot(0);
    } else {
      // A refused settings file is kept aside and replaced and the check file rewritten: both go
      // back to the made ones, so that every run starts from the same folder.
      LoadSystemData();
      v4fuzz::PutFile("SaveData/sys/sum.dat", g_madeSums.data(), g_madeSums.size());
    }
    v4fuzz::PutFile(rel, g_made[role].data(), g_made[role].size());
    return 0;
  }
  // One mutated file in the valid slot 1, its check value made to match.
  const size_t i = role - std::size(kFiles);
  const std::vector<uint8_t>& ext = g_madeSlot[4];
  const std::string rel = kSlot1 + kSlotFiles[i];
  std::vector<uint8_t> check = ext;
  if (i < 4 && check.size() >= 8 + 8 * 4 + 8) {
    le::Put32(&check[8 + i * 8], static_cast<uint32_t>(size));
    le::Put32(&check[12 + i * 8], v4fmt::Crc32(data, size));
    Reseal(check);
    v4fuzz::PutFile(rel, data, size);
    v4fuzz::PutFile(kSlot1 + "ext.dat", check.data(), check.size());
  } else {
    std::vector<uint8_t> mutated(data, data + size);
    Reseal(mutated);
    v4fuzz::PutFile(rel, mutated.data(), mutated.size());
  }
  LoadGameSlot(1);
  v4fuzz::PutFile(rel, g_madeSlot[i].data(), g_madeSlot[i].size());
  v4fuzz::PutFile(kSlot1 + "ext.dat", ext.data(), ext.size());
  return 0;
}
