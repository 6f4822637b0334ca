// The play state in ext.dat: blocks written in the save format's fixed order and found by name.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "platform/byte_order.h"
#include "save/play_state.h"
#include "save/save_format.h"
#include "world/turn/play_state_blocks.h"

namespace {

// One block as the tests see it: its name and its raw bytes.
struct SavedBlock {
  std::string name;
  std::vector<uint8_t> bytes;
};

// The saved play state as (name, bytes) in file order.
std::vector<SavedBlock> Split(const std::vector<uint8_t>& state) {
  std::vector<SavedBlock> out;
  // The layout is a 4-byte little-endian block count, then per block a length byte, the name, a
  // 4-byte little-endian size and the bytes; the name "ab" with 3 bytes takes 1 + 2 + 4 + 3 = 10
  // bytes.
  size_t at = 4;
  for (uint32_t i = 0, n = le::Get32(state.data()); i < n; ++i) {
    const size_t len = state[at];
    const uint32_t size = le::Get32(&state[at + 1 + len]);
    out.push_back({std::string(reinterpret_cast<const char*>(&state[at + 1]), len),
                   std::vector<uint8_t>(state.begin() + static_cast<long>(at + 5 + len),
                                        state.begin() + static_cast<long>(at + 5 + len + size))});
    at += 5 + len + size;
  }
  return out;
}

// Join is the inverse of Split, so a split state joined again gives the same bytes, and reordered
// or edited blocks can be written back.
std::vector<uint8_t> Join(const std::vector<SavedBlock>& blocks) {
  std::vector<uint8_t> out(4);
  le::Put32(out.data(), static_cast<uint32_t>(blocks.size()));
  for (const SavedBlock& b : blocks) {
    const size_t at = out.size();
    out.resize(at + 5 + b.name.size() + b.bytes.size());
    out[at] = static_cast<uint8_t>(b.name.size());
    std::memcpy(&out[at + 1], b.name.data(), b.name.size());
    le::Put32(&out[at + 1 + b.name.size()], static_cast<uint32_t>(b.bytes.size()));
    // An empty block writes only its header.
    if (!b.bytes.empty()) std::memcpy(&out[at + 5 + b.name.size()], b.bytes.data(), b.bytes.size());
  }
  return out;
}

// A block registered without a place in the order would be written wherever the linker put its
// owner, so a code move could reorder saves.
TEST(PlayState, EveryRegisteredBlockHasItsPlaceInTheFixedOrder) {
  // Each name in the fixed order must appear once, and each registered block must be registered
  // once and named in that order.
  std::set<std::string> order;
  for (const char* name : kPlayStateOrder) EXPECT_TRUE(order.insert(name).second) << "named twice: " << name;
  std::set<std::string> registered;
  for (const PlayStateBlock& b : PlayStateBlocks()) {
    EXPECT_TRUE(registered.insert(b.name).second) << "registered twice: " << b.name;
    EXPECT_TRUE(order.count(b.name)) << b.name << " is not in kPlayStateOrder";
  }
  // With no registered blocks the loop above would check nothing.
  ASSERT_FALSE(registered.empty());
}

TEST(PlayState, BlocksAreWrittenInTheFixedOrderWhateverTheRegistrationOrder) {
  // The expected list is the fixed order narrowed to the registered names, so its order does not
  // depend on the order of registration.
  std::vector<std::string> expected;
  for (const char* name : kPlayStateOrder)
    for (const PlayStateBlock& b : PlayStateBlocks())
      if (name == std::string(b.name)) expected.push_back(name);
  std::vector<std::string> written;
  for (const SavedBlock& b : Split(SavePlayState())) written.push_back(b.name);
  EXPECT_EQ(written, expected);
}

// A slot whose blocks lie in another order still loads: each block is found by its name.
TEST(PlayState, BlocksAreFoundByNameOnLoad) {
  const std::vector<PlayStateBlock>& blocks = PlayStateBlocks();
  // At least two blocks are needed so that reversing them changes the bytes, as the next check
  // requires.
  ASSERT_GE(blocks.size(), 2u);
  const std::vector<uint8_t> before = SavePlayState();
  std::vector<SavedBlock> saved = Split(before);
  std::vector<SavedBlock> reversed(saved.rbegin(), saved.rend());
  const std::vector<uint8_t> shuffled = Join(reversed);
  ASSERT_NE(shuffled, before);
  // Every block changed in memory, then the reordered state loaded: the saved bytes come back.
  std::vector<std::vector<uint8_t>> kept;
  for (const PlayStateBlock& b : blocks) {
    kept.emplace_back(static_cast<uint8_t*>(b.data), static_cast<uint8_t*>(b.data) + b.size);
    // XOR with 0x5A changes every byte, so the load must rewrite each block in full for the saved
    // bytes to come back.
    for (size_t i = 0; i < b.size; ++i) static_cast<uint8_t*>(b.data)[i] ^= 0x5A;
  }
  // CheckPlayState returns nullptr for a state it accepts and a reason string otherwise.
  ASSERT_EQ(CheckPlayState(shuffled), nullptr);
  LoadPlayState(shuffled);
  EXPECT_EQ(SavePlayState(), before);
  // The blocks are restored so later tests start from the state before the test.
  for (size_t i = 0; i < blocks.size(); ++i) std::memcpy(blocks[i].data, kept[i].data(), blocks[i].size);
}

TEST(PlayState, AStateThatDoesNotMatchTheProgramIsRefused) {
  const std::vector<SavedBlock> good = Split(SavePlayState());
  ASSERT_GE(good.size(), 2u);
  struct Case {
    const char* what;
    void (*change)(std::vector<SavedBlock>&);
    const char* why;
  } cases[] = {
      {"a block twice, one missing", [](std::vector<SavedBlock>& b) { b[1] = b[0]; }, "play state names a block twice"},
      {"an unknown name", [](std::vector<SavedBlock>& b) { b[0].name = "no.such-block"; },
       "play state of another program version"},
      {"a block of another size", [](std::vector<SavedBlock>& b) { b[0].bytes.push_back(0); },
       "play state of another program version"},
      {"a block fewer", [](std::vector<SavedBlock>& b) { b.pop_back(); }, "play state of another program version"},
  };
  // Each case edits a copy of the good blocks and must be refused with the exact reason given.
  for (const Case& c : cases) {
    std::vector<SavedBlock> blocks = good;
    c.change(blocks);
    const char* why = CheckPlayState(Join(blocks));
    ASSERT_NE(why, nullptr) << c.what;
    EXPECT_STREQ(why, c.why) << c.what;
  }
  // One byte short and one byte too long are tested on the joined bytes, outside the block
  // structure.
  std::vector<uint8_t> cut = Join(good);
  cut.resize(cut.size() - 1);
  EXPECT_STREQ(CheckPlayState(cut), "play state cut short");
  std::vector<uint8_t> longer = Join(good);
  longer.push_back(0);
  EXPECT_STREQ(CheckPlayState(longer), "bytes after the play state");
}

}  // namespace
