// The world's tables: the input (a file as stored, scrambled) stands in for one scenario or common
// table file, and the world loads and checks itself; the input is also
// descrambled and unscrambled again, which must give it back.
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "formats/scramble/scramble.h"
#include "fuzz/fuzz_support.h"
#include "world/scenario_tables.h"
#include "world/world_check.h"
#include "world/world_file.h"
#include "world/world_queries.h"
#include "world/world_tables.h"

namespace {

constexpr const char* kFiles[] = {
    "Data/scenario/0/kuni21.bin",    "Data/scenario/0/daimyo21.bin",   "Data/scenario/0/siro21.bin",
    "Data/scenario/0/busyo2.bin",    "Data/scenario/0/doku21.bin",     "Data/scenario/0/hikitugi.bin",
    "Data/scenario/common/item.bin", "Data/scenario/common/skill.bin", "Data/scenario/common/skillDoc.bin",
};

// The sample files as stored, read once per process; a run puts back only the file it replaced.
std::vector<std::vector<uint8_t>> g_stored;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (!g_stored.empty()) return 0;
  const std::string& root = v4fuzz::ModuleFolder({"Data/scenario", "Data/sys"});
  for (const char* rel : kFiles) {
    std::ifstream f(root + "/" + rel, std::ios::binary);
    g_stored.emplace_back(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  }
  return 0;
}

// The input's first byte picks the table file the rest stands in for: one load per run.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t inputSize) {
  LLVMFuzzerInitialize(nullptr, nullptr);
  if (inputSize == 0) return 0;
  const size_t f = input[0] % std::size(kFiles);
  const uint8_t* data = input + 1;
  const size_t size = inputSize - 1;

  std::vector<uint8_t> bytes(data, data + size);
  v4fmt::DescrambleInPlace(bytes.data(), bytes.size(), kWorldTableSeed);
  v4fmt::ScrambleInPlace(bytes.data(), bytes.size(), kWorldTableSeed);
  if (size > 0 && std::memcmp(bytes.data(), data, size) != 0) std::abort();

  const char* rel = kFiles[f];
  v4fuzz::PutFile(rel, data, size);
  SiroCheckReported = 0;
  ScenarioNumber = 0;
  if (LoadScenarioTables(ScenarioDirectory(0).c_str())) (void)CollectWorldProblems();
  LoadCommonTables();
  HikitugiList carry;
  LoadHikitugi(carry);
  v4fuzz::PutFile(rel, g_stored[f].data(), g_stored[f].size());
  return 0;
}
