#include "formats/scramble/scramble.h"

namespace v4fmt {

namespace {

// Four bytes a loop step: instrumented (fuzzing) builds pay per step, and whole files pass here.
template <bool kAdd>
void Apply(uint8_t* data, size_t size, uint32_t seed) {
  if (!data) return;
  ScrambleRand rand(seed);
  const auto step = [&](uint8_t& b) {
    const uint8_t r = rand.NextByte();
    b = static_cast<uint8_t>(kAdd ? b + r : b - r);
  };
  size_t i = 0;
  for (; size - i >= 4; i += 4) {
    step(data[i]);
    step(data[i + 1]);
    step(data[i + 2]);
    step(data[i + 3]);
  }
  for (; i < size; ++i) step(data[i]);
}

}  // namespace

void ScrambleInPlace(uint8_t* data, size_t size, uint32_t seed) { Apply<true>(data, size, seed); }

void DescrambleInPlace(uint8_t* data, size_t size, uint32_t seed) { Apply<false>(data, size, seed); }

}  // namespace v4fmt
