// Script sets: the input is assembled as source text, disassembled as bytecode (as stored and
// descrambled), parsed as one of the nine set files beside the sample tutorial set's other eight
// (the first byte picks which), and loaded by the game as that file.
#include <array>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "formats/scramble/scramble.h"
#include "formats/script/script_asm.h"
#include "formats/script/script_set_files.h"
#include "formats/script/script_set_layout.h"
#include "fuzz/fuzz_support.h"
#include "scenario/script/adv_script.h"

namespace {

constexpr const char* kSetBase = "Data/script/tutorial";

// The sample set's nine files as the runs use them: as parsed (descrambled) and as stored; a run
// puts back only the file it replaced.
std::array<std::vector<uint8_t>, v4fmt::kScriptFileCount> g_sample, g_stored;

// What a set load leaves in the script state.
std::vector<std::vector<uint8_t>> LoadedState() {
  const AdvScript& s = GetAdvScript();
  const auto bytes = [](const auto& v) {
    const auto* p = reinterpret_cast<const uint8_t*>(v.data());
    return std::vector<uint8_t>(p, p + v.size() * sizeof(v[0]));
  };
  return {bytes(s.bytecode),
          bytes(s.switches),
          bytes(s.switchNames),
          bytes(s.labelOffsets),
          bytes(s.labelNames),
          bytes(s.events),
          bytes(s.messageOffsets),
          bytes(s.sourceFileNames),
          std::vector<uint8_t>(s.blHeader, std::end(s.blHeader)),
          bytes(std::vector<uint32_t>{s.loaded, s.bytecodeSize})};
}

// The loader fills each area from its file and zeroes the rest, so a file cut after its last
// non-zero (descrambled) byte loads the same state; only the bytecode's length is its file's.
// Most of the set's 2.3 MB is such padding, and reading it on every run would cost more than
// everything else the run does.
bool TrimSampleSet(const std::string& root) {
  if (!LoadScriptFiles(1)) return false;
  const auto full = LoadedState();
  for (int k = 0; k < v4fmt::kScriptFileCount; ++k) {
    if (g_stored[k].empty() || k == v4fmt::kFileSd) continue;
    size_t keep = g_sample[k].size();
    while (keep > 0 && g_sample[k][keep - 1] == 0) --keep;
    g_sample[k].resize(keep);
    g_stored[k].resize(keep);
    std::ofstream(root + "/" + kSetBase + v4fmt::kScriptFiles[k].extension, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(g_stored[k].data()), static_cast<std::streamsize>(keep));
  }
  return LoadScriptFiles(1) && LoadedState() == full;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  static const bool loaded = [] {
    const std::string& root = v4fuzz::ModuleFolder({"Data/script", "Data/sys", "SaveData"});
    for (int k = 0; k < v4fmt::kScriptFileCount; ++k) {
      std::ifstream f(root + "/" + kSetBase + v4fmt::kScriptFiles[k].extension, std::ios::binary);
      g_stored[k].assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    }
    return v4fmt::ReadScriptSetFiles(root, kSetBase, g_sample, nullptr) && TrimSampleSet(root);
  }();
  return loaded ? 0 : 1;
}

// The input's first byte picks the set file the rest stands in for: one set load per run.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t inputSize) {
  LLVMFuzzerInitialize(nullptr, nullptr);
  if (inputSize == 0) return 0;
  const int k = input[0] % v4fmt::kScriptFileCount;
  const uint8_t* data = input + 1;
  const size_t size = inputSize - 1;

  v4fmt::CompiledScriptSet assembled;
  std::vector<std::string> errors;
  v4fmt::AssembleScript(std::string_view(reinterpret_cast<const char*>(data), size), "fuzz.v4s", assembled, errors);

  (void)v4fmt::DisassembleScript(data, size);
  std::vector<uint8_t> plain(data, data + size);
  v4fmt::DescrambleInPlace(plain.data(), plain.size(), v4fmt::kScrambleSeedCommon);
  (void)v4fmt::DisassembleScript(plain.data(), plain.size());

  // The input takes its file's place among the sample images for the parse (no copy of the rest).
  std::swap(g_sample[k], plain);
  const v4fmt::CompiledScriptSet set = v4fmt::ParseScriptSetImages(g_sample);
  std::swap(g_sample[k], plain);
  (void)v4fmt::DisassembleScript(set.bytecode.data(), set.bytecode.size(), &set);

  const std::string rel = std::string(kSetBase) + v4fmt::kScriptFiles[k].extension;
  v4fuzz::PutFile(rel, data, size);
  LoadScriptFiles(1);
  v4fuzz::PutFile(rel, g_stored[k].data(), g_stored[k].size());
  return 0;
}
