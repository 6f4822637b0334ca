// The CRC-32 check value against its definition, bit by bit, at every length and alignment the
// eight-byte steps meet, and continued over pieces.
#include "formats/check/crc32.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

uint32_t BitwiseCrc(const uint8_t* p, size_t n) {
  uint32_t c = 0xFFFFFFFFu;
  for (size_t i = 0; i < n; ++i) {
    c ^= p[i];
    for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
  }
  return ~c;
}

TEST(Crc32, KnownValueAndEveryLengthAndAlignment) {
  EXPECT_EQ(v4fmt::Crc32("123456789", 9), 0xCBF43926u);
  EXPECT_EQ(v4fmt::Crc32(nullptr, 0), 0u);
  std::vector<uint8_t> bytes(64 + 8);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 37 + 11);
  for (size_t offset = 0; offset < 8; ++offset) {
    for (size_t len = 0; len <= 64; ++len) {
      EXPECT_EQ(v4fmt::Crc32(bytes.data() + offset, len), BitwiseCrc(bytes.data() + offset, len))
          << offset << " " << len;
    }
  }
  // Continued: the value over two pieces is the value over the whole, whatever the split.
  for (size_t split = 0; split <= 64; split += 5) {
    EXPECT_EQ(v4fmt::Crc32(bytes.data() + split, 64 - split, v4fmt::Crc32(bytes.data(), split)),
              BitwiseCrc(bytes.data(), 64));
  }
}

}  // namespace
