#include "formats/scramble/scramble.h"

namespace v4fmt {

namespace {

// The generator's step: state * a + c; Jump(n) is the step taken n times at once.
struct Step {
  uint32_t a;
  uint32_t c;
};
constexpr Step kOne = {214013u, 2531011u};

constexpr Step Jump(int n) {
  Step j = {1, 0};
  for (int i = 0; i < n; ++i) j = {j.a * kOne.a, j.c * kOne.a + kOne.c};
  return j;
}

// Eight lanes, each eight stream places apart: whole files of megabytes pass here on every load,
// and a single chain of multiplies would leave the processor waiting on each step.
constexpr int kLanes = 8;
constexpr Step kLaneStep = Jump(kLanes);

template <bool Add>
void Apply(uint8_t* data, size_t size, uint32_t seed) {
  if (!data) return;
  const auto shift = [](uint8_t b, uint32_t state) {
    const auto r = static_cast<uint8_t>(state >> 16);  // ScrambleRand::NextByte
    return static_cast<uint8_t>(Add ? b + r : b - r);
  };
  uint32_t state = seed * kOne.a + kOne.c;  // the state that shifts byte 0
  size_t i = 0;
  if (size >= kLanes) {
    uint32_t lane[kLanes];
    for (uint32_t& s : lane) {
      s = state;
      state = state * kOne.a + kOne.c;
    }
    for (; size - i >= kLanes; i += kLanes) {
#pragma GCC unroll 8
      for (int k = 0; k < kLanes; ++k) {
        data[i + k] = shift(data[i + k], lane[k]);
        lane[k] = lane[k] * kLaneStep.a + kLaneStep.c;
      }
    }
    state = lane[0];
  }
  for (; i < size; ++i) {
    data[i] = shift(data[i], state);
    state = state * kOne.a + kOne.c;
  }
}

}  // namespace

void ScrambleInPlace(uint8_t* data, size_t size, uint32_t seed) { Apply<true>(data, size, seed); }

void DescrambleInPlace(uint8_t* data, size_t size, uint32_t seed) { Apply<false>(data, size, seed); }

}  // namespace v4fmt
