// v4data system: builds the system files of the game folder from data/system/system.json:
// basic.dat (80 plain bytes from twenty 32-bit words) and the five extras tables (cg.bin,
// ev.bin, sf.bin, sf_scr.dat, bgm.bin), which hold only the records the source lists; texts are
// written as Shift-JIS.
//   v4data system build <source-dir> <out-root>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "core/file_io.h"
#include "save/omake_tables.h"
#include "save/system_files.h"
#include "command.h"
#include "tool_io.h"
#include "platform/text/cp932.h"

namespace {

struct BuildError {
  std::string what;
};

void WriteOut(const std::string& root, const std::string& rel, const std::vector<uint8_t>& data) {
  std::string path = plat::Utf8ToCp932(root + "/" + rel);
  if (!WriteWholeFile(FixedPath(path.c_str()), data.data(), static_cast<int32_t>(data.size()))) {
    throw BuildError{"cannot write " + root + "/" + rel};
  }
}

std::vector<uint8_t> BuildBasicDat(const JsonAt& src) {
  std::vector<uint8_t> out(kBasicDataBytes, 0);
  const JsonAt words = src.at("basic_words");
  const std::vector<JsonAt> items = words.Items();
  if (items.size() * 4 > out.size())
    words.Fail("at most " + std::to_string(out.size() / 4) + " words, not " + std::to_string(items.size()));
  for (size_t i = 0; i < items.size(); ++i) {
    const uint32_t v = items[i].get<uint32_t>();
    for (int b = 0; b < 4; ++b) out[i * 4 + b] = static_cast<uint8_t>(v >> (8 * b));
  }
  return out;
}

void Put16(uint8_t* at, int value) {
  at[0] = static_cast<uint8_t>(value);
  at[1] = static_cast<uint8_t>(value >> 8);
}

// A 16-bit field of a record that may be left out (lo to hi, 0 to 65535 unless narrower).
void PutField(uint8_t* at, const JsonAt& rec, const char* key, int fallback = 0, int lo = 0, int hi = 0xFFFF) {
  Put16(at, rec.value(key, fallback, lo, hi));
}

// A Shift-JIS text into a fixed field, always with its terminator.
void PutText(uint8_t* at, size_t field, const JsonAt& v) {
  std::string text;
  if (!plat::Utf8ToCp932Strict(v.get<std::string>(), text)) v.Fail("not representable in Shift-JIS");
  if (text.size() >= field)
    v.Fail("at most " + std::to_string(field - 1) + " bytes (Shift-JIS), not " + std::to_string(text.size()));
  std::memcpy(at, text.data(), text.size());
}

// A list of at most `most` records.
std::vector<JsonAt> Records(const JsonAt& list, size_t most) {
  const std::vector<JsonAt> items = list.Items();
  if (items.size() > most)
    list.Fail("at most " + std::to_string(most) + " records, not " + std::to_string(items.size()));
  return items;
}

// Extras scenes: the scene number and label, then (optional) the title at 34, the replay category
// at 66, the thumbnail picture at 68, the event-gallery place at 70, the replay highlight at 72,
// hidden at 74 and always-open at 76. A record with a title keeps its label within 32 bytes.
std::vector<uint8_t> BuildEventTable(const JsonAt& src) {
  std::vector<uint8_t> out;
  if (!src.contains("extras_scenes")) return out;
  const std::vector<JsonAt> scenes = Records(src.at("extras_scenes"), kOmakeEventRecords);
  out.resize(scenes.size() * kOmakeEventRecordBytes);
  for (size_t i = 0; i < scenes.size(); ++i) {
    const JsonAt& rec = scenes[i];
    uint8_t* r = &out[i * kOmakeEventRecordBytes];
    const int scene = rec.at("scene").get<int>(0, kOmakeSceneCount - 1);
    const JsonAt labelAt = rec.at("label");
    std::string label;
    if (!plat::Utf8ToCp932Strict(labelAt.get<std::string>(), label)) labelAt.Fail("not representable in Shift-JIS");
    if (!PutOmakeEventRecord(r, static_cast<uint16_t>(scene), label.c_str()))
      labelAt.Fail("too long for the record (" + std::to_string(label.size()) + " bytes)");
    if (!rec.contains("title")) continue;
    if (label.size() >= 32)
      labelAt.Fail("a record with a title keeps its label within 31 bytes, not " + std::to_string(label.size()));
    PutText(r + 34, 32, rec.at("title"));
    PutField(r + 66, rec, "category");
    PutField(r + 68, rec, "picture");
    PutField(r + 70, rec, "place");
    PutField(r + 72, rec, "highlight");
    PutField(r + 74, rec, "hidden", 0, 0, 1);
    PutField(r + 76, rec, "open", 0, 0, 1);
  }
  return out;
}

// Gallery pictures: number, variant count, category, page, place, movie flag, hidden flag.
std::vector<uint8_t> BuildCgTable(const JsonAt& src) {
  std::vector<uint8_t> out;
  if (!src.contains("cg")) return out;
  const std::vector<JsonAt> cg = Records(src.at("cg"), kOmakeCgRecords);
  out.resize(cg.size() * kOmakeCgRecordBytes);
  for (size_t i = 0; i < cg.size(); ++i) {
    uint8_t* r = &out[i * kOmakeCgRecordBytes];
    const JsonAt& rec = cg[i];
    Put16(r + 0, rec.at("number").get<int>(0, 0xFFFF));
    PutField(r + 2, rec, "variants", 1);
    PutField(r + 4, rec, "category");
    PutField(r + 6, rec, "page");
    PutField(r + 8, rec, "place");
    PutField(r + 10, rec, "movie", 0, 0, 1);
    PutField(r + 12, rec, "hidden", 0, 0, 1);
  }
  return out;
}

// Music player tracks: file and title, 32 bytes each.
std::vector<uint8_t> BuildBgmTable(const JsonAt& src) {
  std::vector<uint8_t> out;
  if (!src.contains("bgm")) return out;
  const std::vector<JsonAt> bgm = Records(src.at("bgm"), kOmakeBgmRecords);
  out.resize(bgm.size() * kOmakeBgmRecordBytes);
  for (size_t i = 0; i < bgm.size(); ++i) {
    PutText(&out[i * kOmakeBgmRecordBytes], 32, bgm[i].at("file"));
    PutText(&out[i * kOmakeBgmRecordBytes + 32], 32, bgm[i].at("title"));
  }
  return out;
}

// The lines gallery's generals' lines (sf.bin): general (1..1999), line text (256 bytes), voice
// file (32), grid page (0..6), seen category in the play record (0..9), hidden flag.
std::vector<uint8_t> BuildLinesTable(const JsonAt& src) {
  std::vector<uint8_t> out;
  if (!src.contains("lines")) return out;
  const std::vector<JsonAt> lines = Records(src.at("lines"), kOmakeSoundRecords);
  out.resize(lines.size() * kOmakeSoundRecordBytes);
  for (size_t i = 0; i < lines.size(); ++i) {
    const JsonAt& rec = lines[i];
    uint8_t* r = &out[i * kOmakeSoundRecordBytes];
    Put16(r + 0, rec.at("general").get<int>(1, kGalleryGenerals - 1));
    PutText(r + 2, 256, rec.at("text"));
    PutText(r + 258, 32, rec.at("voice"));
    PutField(r + 290, rec, "page", 0, 0, 6);
    PutField(r + 292, rec, "seen", 0, 0, kGalleryCategories - 1);
    PutField(r + 294, rec, "hidden", 0, 0, 1);
  }
  return out;
}

// Lines of the scenario scripts (sf_scr.dat): general, text (160 bytes), voice file (64) and the
// line category 1..5 at 228.
std::vector<uint8_t> BuildScriptLinesTable(const JsonAt& src) {
  std::vector<uint8_t> out;
  if (!src.contains("script_lines")) return out;
  const std::vector<JsonAt> lines = Records(src.at("script_lines"), kOmakeSoundScriptRecords);
  out.resize(lines.size() * kOmakeSoundScriptRecordBytes);
  for (size_t i = 0; i < lines.size(); ++i) {
    const JsonAt& rec = lines[i];
    uint8_t* r = &out[i * kOmakeSoundScriptRecordBytes];
    Put16(r + 0, rec.at("general").get<int>(1, kGalleryGenerals - 1));
    PutText(r + 2, 160, rec.at("text"));
    PutText(r + 162, 64, rec.at("voice"));
    Put16(r + 228, rec.at("category").get<int>(1, 5));
  }
  return out;
}

int RunBuild(const std::string& srcDir, const std::string& root) {
  ToolJsonDocument document;
  if (!ReadToolJson("system", srcDir + "/system.json", document)) return 1;  // said why
  const JsonAt src = document.Top();
  WriteOut(root, "Data/sys/basic.dat", BuildBasicDat(src));
  WriteOut(root, "Data/sys/ev.bin", BuildEventTable(src));
  WriteOut(root, "Data/sys/cg.bin", BuildCgTable(src));
  WriteOut(root, "Data/sys/bgm.bin", BuildBgmTable(src));
  WriteOut(root, "Data/sys/sf.bin", BuildLinesTable(src));
  WriteOut(root, "Data/sys/sf_scr.dat", BuildScriptLinesTable(src));
  return 0;
}

int RunSystem(const std::vector<std::string>& args) {
  try {
    if (args.size() == 3 && args[0] == "build") return RunBuild(args[1], args[2]);
  } catch (const BuildError& e) {
    std::fprintf(stderr, "v4data system: %s/system.json: %s\n", args[1].c_str(), e.what.c_str());
    return 1;
  } catch (const ToolJsonFault& e) {
    std::fprintf(stderr, "v4data system: %s\n", e.what());
    return 1;
  }
  std::fprintf(stderr, "usage: v4data system build <source-dir> <out-root>\n");
  return 2;
}

const V4Command kCmd{"system", "build <source-dir> <out-root>", &RunSystem};

}  // namespace
