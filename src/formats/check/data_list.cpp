/*
 * Writes and parses the data check list text. WriteDataCheckList emits the header, then one "size
 * crc path" line per file, then a closing line that carries the CRC-32 of all the text before it.
 * ReadDataCheckList walks the text line by line and fills the map as it goes. It accepts the list
 * only when the closing line is present, comes last, and its CRC matches every byte before it. The
 * hex and decimal parsers accept only the exact forms the writer produces, so any other spelling
 * is refused.
 */
#include "formats/check/data_list.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "formats/check/crc32.h"

namespace v4fmt {

namespace {

constexpr const char kHeader[] = "v4 data check 1\n";

// Requires exactly eight lowercase hex digits, as "%08" PRIx32 writes them; uppercase digits are
// refused.
bool ParseHex8(std::string_view s, uint32_t& out) {
  if (s.size() != 8) return false;
  uint32_t v = 0;
  for (char c : s) {
    int d;
    if (c >= '0' && c <= '9') {
      d = c - '0';
    } else if (c >= 'a' && c <= 'f') {
      d = c - 'a' + 10;
    } else {
      return false;
    }
    v = v << 4 | static_cast<uint32_t>(d);
  }
  out = v;
  return true;
}

bool ParseSize(std::string_view s, uint64_t& out) {
  // At most 19 digits are allowed, so the value cannot overflow a uint64_t (19 nines is below
  // 2^64). No sign or blank is accepted.
  if (s.empty() || s.size() > 19) return false;
  uint64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + static_cast<uint64_t>(c - '0');
  }
  out = v;
  return true;
}

}  // namespace

std::string WriteDataCheckList(const std::vector<std::pair<std::string, DataCheckEntry>>& files) {
  std::string text = kHeader;
  char line[48];
  for (const auto& [path, e] : files) {
    // The 48-byte buffer holds a 20-digit size, eight hex digits and two blanks. The path is
    // appended separately, so its length is not limited by the buffer.
    std::snprintf(line, sizeof line, "%" PRIu64 " %08" PRIx32 " ", e.size, e.crc);
    text += line;
    text += path;
    text += '\n';
  }
  std::snprintf(line, sizeof line, "end %08" PRIx32 "\n", Crc32(text.data(), text.size()));
  text += line;
  return text;
}

bool ReadDataCheckList(const uint8_t* data, size_t size, DataCheckList& out, std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return false;
  };
  out.clear();
  // A null data pointer reads as empty text and so fails the header check.
  const std::string_view text(reinterpret_cast<const char*>(data), data ? size : 0);
  if (text.substr(0, sizeof kHeader - 1) != kHeader) return fail("not a data check list");
  size_t at = sizeof kHeader - 1;
  int lineNo = 1;
  while (at < text.size()) {
    ++lineNo;
    const size_t end = text.find('\n', at);
    if (end == std::string_view::npos) return fail("cut off at line " + std::to_string(lineNo));
    const std::string_view line = text.substr(at, end - at);
    if (line.substr(0, 4) == "end ") {
      uint32_t crc = 0;
      if (!ParseHex8(line.substr(4), crc)) return fail("bad closing line");
      if (end + 1 != text.size()) return fail("bytes after the closing line");
      // at is the start of the closing line, so Crc32(data, at) covers the same bytes the writer
      // hashed before appending that line.
      if (Crc32(data, at) != crc) return fail("its own check value does not match");
      return true;
    }
    const size_t s1 = line.find(' ');
    // s2 is the second blank. The path is everything after it, so a path may itself contain
    // blanks.
    const size_t s2 = s1 == std::string_view::npos ? s1 : line.find(' ', s1 + 1);
    DataCheckEntry e;
    if (s2 == std::string_view::npos || !ParseSize(line.substr(0, s1), e.size) ||
        !ParseHex8(line.substr(s1 + 1, s2 - s1 - 1), e.crc) || s2 + 1 >= line.size()) {
      return fail("bad line " + std::to_string(lineNo));
    }
    out[std::string(line.substr(s2 + 1))] = e;
    at = end + 1;
  }
  return fail("no closing line");
}

}  // namespace v4fmt
