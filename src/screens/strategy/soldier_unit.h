// Soldiers and guns are kept in the records in units of a hundred men; every place the player reads
// them (lists, panels, dialogs, the map's lines) counts men.
#pragma once
#include <cstdint>

namespace slgunit {

constexpr int32_t kMenPerUnit = 100;
constexpr int32_t Men(int32_t units) { return units * kMenPerUnit; }

}  // namespace slgunit
