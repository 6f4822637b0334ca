// The data check list: one line per file of a game's Data folder with its size and CRC-32, written
// by the data build and read by the game, which refuses a file that no longer matches.
//
//   v4 data check 1
//   <size> <crc as 8 hex digits> <path relative to the game folder, UTF-8, '/' separated>
//   ...
//   end <crc of every byte before this line, 8 hex digits>
//
// The closing line makes a cut or damaged list recognisable as such instead of condemning files.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace v4fmt {

// Where the list lies, relative to the game folder.
inline constexpr const char* kDataCheckFile = "Data/files.crc";

struct DataCheckEntry {
  uint64_t size = 0;
  uint32_t crc = 0;
};

// Path (as written in the list) -> expected size and CRC.
using DataCheckList = std::unordered_map<std::string, DataCheckEntry>;

// The list's text for these files; paths are written as given (one per line, so no line breaks).
std::string WriteDataCheckList(const std::vector<std::pair<std::string, DataCheckEntry>>& files);

// Parses a list; false with the reason for anything but a whole, well-formed list.
bool ReadDataCheckList(const uint8_t* text, size_t size, DataCheckList& out, std::string* error);

}  // namespace v4fmt
