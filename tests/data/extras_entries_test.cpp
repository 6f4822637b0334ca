// The extras as the sample set fills them: every replay category, music page and lines page the
// screens offer holds entries, every picture-gallery category has pictures, and every picture,
// scene and line the extras list is one the sample story or the strategy game unlocks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/game_file.h"
#include "formats/script/script_asm.h"
#include "formats/script/script_code.h"
#include "formats/script/script_set_files.h"
#include "save/omake_tables.h"
#include "ui/layout/cv_script.h"

namespace {

uint16_t U16(const std::vector<uint8_t>& b, size_t at) { return static_cast<uint16_t>(b[at] | b[at + 1] << 8); }

class ExtrasEntries : public ::testing::Test {
 protected:
  void SetUp() override {
    old_ = GetModuleDir();
    ASSERT_TRUE(SetModuleDirFromHost(V4_TEST_GAME_DIR));
  }
  void TearDown() override { SetModuleDir(old_.c_str()); }

  static std::vector<uint8_t> Read(const std::string& relative) {
    const std::string path = std::string(GetModuleDir()) + relative;
    int32_t size = 0;
    uint8_t* data = LoadGameFile(path.c_str(), &size);
    if (!data) return {};
    std::vector<uint8_t> out(data, data + size);
    FreeGameFile(data);
    return out;
  }
  // How many buttons of a built layout have ids first, first + 1, ... (stopping at the first gap).
  static int ButtonRun(const char* layout, int first) {
    CVScript script;
    if (!script.Load((std::string(GetModuleDir()) + layout).c_str())) return -1;
    std::vector<bool> seen(64, false);
    for (const CVScriptElement& e : script.Elements()) {
      const std::string& n = e.GetName();
      if (n.size() < 3 || n.compare(n.size() - 3, 3, "/id") != 0) continue;
      const int k = static_cast<int>(e.GetParam(0, -1.0f)) - first;
      if (k >= 0 && k < 64) seen[static_cast<size_t>(k)] = true;
    }
    int n = 0;
    while (n < 64 && seen[static_cast<size_t>(n)]) ++n;
    return n;
  }

  std::string old_;
};

TEST_F(ExtrasEntries, EveryReplayCategoryHoldsScenesTheGameUnlocks) {
  const std::vector<uint8_t> ev = Read("Data\\sys\\ev.bin");
  ASSERT_GE(ev.size(), kOmakeEventRecordBytes);
  const int categories = ButtonRun("Data\\layout\\omake_scene.lay", 12000);
  ASSERT_GT(categories, 0);
  std::ifstream in(std::string(V4_TEST_SOURCE_DIR) + "/data/script/main.v4s", std::ios::binary);
  std::stringstream script;
  script << in.rdbuf();
  std::vector<int> listed(static_cast<size_t>(categories), 0);
  for (size_t at = 0; at + kOmakeEventRecordBytes <= ev.size(); at += kOmakeEventRecordBytes) {
    const std::string label(reinterpret_cast<const char*>(&ev[at + 2]),
                            strnlen(reinterpret_cast<const char*>(&ev[at + 2]), 32));
    if (label.empty()) continue;
    EXPECT_NE(script.str().find("#EventFlagOn *" + label + "\n"), std::string::npos)
        << label << " is listed but nothing unlocks it";
    const int category = U16(ev, at + 66);
    if (U16(ev, at + 74) == 0 && category < categories) ++listed[static_cast<size_t>(category)];
  }
  for (int c = 0; c < categories; ++c) EXPECT_GT(listed[static_cast<size_t>(c)], 0) << "replay category " << c + 1;
}

TEST_F(ExtrasEntries, EveryMusicPageHoldsTracks) {
  const std::vector<uint8_t> bgm = Read("Data\\sys\\bgm.bin");
  ASSERT_GE(bgm.size(), kOmakeBgmRecordBytes);
  const int pages = ButtonRun("Data\\layout\\omake_bgm.lay", 12000);
  ASSERT_GT(pages, 0);
  for (int page = 0; page < pages; ++page) {
    int tracks = 0;
    for (size_t r = static_cast<size_t>(page) * 20; r < static_cast<size_t>(page + 1) * 20; ++r) {
      const size_t at = r * kOmakeBgmRecordBytes;
      if (at + kOmakeBgmRecordBytes <= bgm.size() && bgm[at] != 0) {
        ++tracks;
        const std::string file(reinterpret_cast<const char*>(&bgm[at]),
                               strnlen(reinterpret_cast<const char*>(&bgm[at]), 32));
        EXPECT_GT(Read(file).size(), 1024u) << file;
      }
    }
    EXPECT_GT(tracks, 0) << "music page " << page + 1;
  }
}

TEST_F(ExtrasEntries, EveryPictureCategoryHoldsPictures) {
  const std::vector<uint8_t> cg = Read("Data\\sys\\cg.bin");
  ASSERT_GE(cg.size(), kOmakeCgRecordBytes);
  const int categories = ButtonRun("Data\\layout\\omake_cg.lay", 12000);
  ASSERT_GT(categories, 0);
  std::vector<int> shown(static_cast<size_t>(categories), 0);
  for (size_t at = 0; at + kOmakeCgRecordBytes <= cg.size(); at += kOmakeCgRecordBytes) {
    const int category = U16(cg, at + 4);
    if (U16(cg, at) != 0 && U16(cg, at + 12) == 0 && category < categories) ++shown[static_cast<size_t>(category)];
  }
  for (int c = 0; c < categories; ++c) EXPECT_GT(shown[static_cast<size_t>(c)], 0) << "picture category " << c + 1;
}

// Each page of the lines gallery lists generals with lines, each general once, and every listed
// line can be met: the story or a strategy event unlocks its general's seen category.
TEST_F(ExtrasEntries, EveryLinesPageHoldsLinesTheGameUnlocks) {
  const std::vector<uint8_t> sf = Read("Data\\sys\\sf.bin");
  ASSERT_GE(sf.size(), kOmakeSoundRecordBytes);
  const int pages = ButtonRun("Data\\layout\\omake_ikki.lay", 12000);
  ASSERT_GT(pages, 0);
  std::ifstream in(std::string(V4_TEST_SOURCE_DIR) + "/data/script/main.v4s", std::ios::binary);
  std::stringstream script;
  script << in.rdbuf();
  std::vector<int> lines(static_cast<size_t>(pages), 0);
  // The grid lists a general once per run of his records: his lines stand together, or his card
  // shows twice.
  std::vector<int> runs;
  for (size_t at = 0; at + kOmakeSoundRecordBytes <= sf.size(); at += kOmakeSoundRecordBytes) {
    const int general = U16(sf, at), page = U16(sf, at + 290), seen = U16(sf, at + 292);
    if (general != 0 && (runs.empty() || runs.back() != general)) {
      EXPECT_EQ(std::count(runs.begin(), runs.end(), general), 0) << "general " << general << "'s lines apart";
      runs.push_back(general);
    }
    if (general == 0 || U16(sf, at + 294) != 0) continue;
    if (page < pages) ++lines[static_cast<size_t>(page)];
    const std::string unlock = "#SerifFlagOn " + std::to_string(general) + ", " + std::to_string(seen) + "\n";
    EXPECT_NE(script.str().find(unlock), std::string::npos)
        << "general " << general << "'s lines: nothing unlocks them";
  }
  for (int p = 0; p < pages; ++p) EXPECT_GT(lines[static_cast<size_t>(p)], 0) << "lines page " << p + 1;
}

// The unlocks a player can reach in the built main set: the instructions reachable from the
// script's entry (the story from the title, and every strategy event through switch 0) and from
// the labels of the visits it registers. Replays are not entries: a replay needs its scene seen.
struct ReachableUnlocks {
  std::set<std::pair<uint32_t, uint32_t>> cg;    // (#CgFlagOn word, bit)
  std::set<std::string> scenes;                  // #EventFlagOn label names
  std::set<std::pair<int32_t, uint32_t>> lines;  // #SerifFlagOn (general, category)
  std::string fault;
};

ReachableUnlocks WalkMainSet() {
  using namespace v4fmt;
  ReachableUnlocks out;
  std::array<std::vector<uint8_t>, kScriptFileCount> images;
  std::string error;
  if (!ReadScriptSetFiles(V4_TEST_GAME_DIR, "Data/script/main", images, &error)) {
    out.fault = "main set: " + error;
    return out;
  }
  const CompiledScriptSet set = ParseScriptSetImages(images);
  const std::vector<uint8_t>& code = set.bytecode;
  const auto labelAt = [&](uint32_t label) -> int64_t {
    return label < set.labelOffsets.size() ? set.labelOffsets[label] : -1;
  };
  const auto labelNamed = [&](const std::string& name) -> int64_t {
    for (size_t i = 0; i < set.labelNames.size(); ++i)
      if (set.labelNames[i] == name) return set.labelOffsets[i];
    return -1;
  };
  std::vector<int64_t> todo{0};
  std::set<int64_t> done;
  while (!todo.empty()) {
    const int64_t at = todo.back();
    todo.pop_back();
    if (at < 0 || !done.insert(at).second) continue;
    ScriptInstruction ins;
    size_t next = 0;
    if (!DecodeScriptInstruction(code.data(), code.size(), static_cast<size_t>(at), ins, &next, &error)) {
      out.fault = "offset " + std::to_string(at) + ": " + error;
      return out;
    }
    const auto& ops = ins.ops;
    bool falls = true;
    switch (ins.opcode) {
      case kOpGoto:
        todo.push_back(labelAt(ops[0].num));
        falls = false;
        break;
      case kOpComJump:
        todo.push_back(ops[0].num);
        falls = false;
        break;
      case kOpGosub:
        todo.push_back(ops[0].num);
        break;
      case kOpSwGoto:
      case kOpSelect:
        for (const ScriptOperand& o : ops)
          if (o.shape == 'G' || o.shape == 'C')
            for (uint32_t l : o.list) todo.push_back(labelAt(l));
        break;
      case kOpIf:
      case kOpIfGoto:
      case kOpIfGotoOnce: {
        // Into the #Goto that follows (falling through) or past it.
        ScriptInstruction jump;
        size_t after = 0;
        if (DecodeScriptInstruction(code.data(), code.size(), next, jump, &after)) todo.push_back(after);
        break;
      }
      case kOpWaitInputJump:
        todo.push_back(labelAt(ops[1].num));
        break;
      case kOpSelectEnd:
      case kOpSubEnd:
      case kOpEnd:
      case kOpMainMenu:
      case kOpSLGmode:
      case kOpPairEnding:
      case kOpExit:
        falls = false;
        break;
      case kOpCgFlagOn:
        out.cg.insert({ops[0].num, ops[1].num});
        break;
      case kOpEventFlagOn:
        if (ops[0].num < set.labelNames.size()) out.scenes.insert(set.labelNames[ops[0].num]);
        break;
      case kOpSerifFlagOn:
        out.lines.insert({ops[0].val.imm, ops[1].num});
        break;
      case kOpSetMeetSw:
        for (const ScriptOperand& o : ops)
          if (o.shape == 'S') {
            todo.push_back(labelNamed(o.str));
            break;
          }
        break;
      default:
        break;
    }
    if (falls) todo.push_back(static_cast<int64_t>(next));
  }
  return out;
}

std::string Field(const std::vector<uint8_t>& b, size_t at, size_t size) {
  return std::string(reinterpret_cast<const char*>(&b[at]), strnlen(reinterpret_cast<const char*>(&b[at]), size));
}

// Every entry of every gallery, hidden ones too (the all-unlocked flag lists them), can be
// unlocked by playing: each variant of each picture (the event gallery's thumbnails are pictures
// too), each replayed scene, and each line of the lines gallery. The music player has no locks.
TEST_F(ExtrasEntries, EveryGalleryEntryHasAnUnlockThePlayerReaches) {
  const ReachableUnlocks u = WalkMainSet();
  ASSERT_TRUE(u.fault.empty()) << u.fault;
  ASSERT_FALSE(u.cg.empty());

  const auto cgUnlocked = [&](uint32_t number, uint32_t variant) { return u.cg.count({number - 1, variant + 1}) > 0; };
  const std::vector<uint8_t> cg = Read("Data\\sys\\cg.bin");
  ASSERT_GE(cg.size(), kOmakeCgRecordBytes);
  int pictures = 0;
  for (size_t at = 0; at + kOmakeCgRecordBytes <= cg.size(); at += kOmakeCgRecordBytes) {
    const uint32_t number = U16(cg, at), variants = std::max<uint32_t>(U16(cg, at + 2), 1);
    if (number == 0) continue;
    ++pictures;
    for (uint32_t v = 0; v < variants; ++v)
      EXPECT_TRUE(cgUnlocked(number, v)) << "picture " << number << (U16(cg, at + 10) ? " (a movie)" : "")
                                         << " variant " << v << ": no #CgFlagOn " << number - 1 << ", " << v + 1;
  }
  EXPECT_GT(pictures, 0);

  const std::vector<uint8_t> ev = Read("Data\\sys\\ev.bin");
  ASSERT_GE(ev.size(), kOmakeEventRecordBytes);
  for (size_t at = 0; at + kOmakeEventRecordBytes <= ev.size(); at += kOmakeEventRecordBytes) {
    const std::string label = Field(ev, at + 2, 32);
    if (label.empty()) continue;
    EXPECT_TRUE(u.scenes.count(label)) << "scene " << label << ": no reachable #EventFlagOn";
    const uint32_t thumb = U16(ev, at + 68);
    if (U16(ev, at + 70) != 0) {
      EXPECT_TRUE(cgUnlocked(thumb, 0)) << "event gallery " << label << ": its picture " << thumb << " stays locked";
    }
  }

  const std::vector<uint8_t> sf = Read("Data\\sys\\sf.bin");
  const std::vector<uint8_t> scr = Read("Data\\sys\\sf_scr.dat");
  ASSERT_GE(sf.size(), kOmakeSoundRecordBytes);
  ASSERT_GE(scr.size(), kOmakeSoundScriptRecordBytes);
  std::vector<std::tuple<int32_t, uint32_t, std::string>> lines;  // (general, seen category, text)
  for (size_t at = 0; at + kOmakeSoundRecordBytes <= sf.size(); at += kOmakeSoundRecordBytes)
    if (U16(sf, at) != 0 && sf[at + 2] != 0) lines.emplace_back(U16(sf, at), U16(sf, at + 292), Field(sf, at + 2, 256));
  const size_t lineRecords = lines.size();
  for (size_t at = 0; at + kOmakeSoundScriptRecordBytes <= scr.size(); at += kOmakeSoundScriptRecordBytes)
    if (U16(scr, at) != 0 && scr[at + 2] != 0)
      lines.emplace_back(U16(scr, at), U16(scr, at + 228), Field(scr, at + 2, 160));
  EXPECT_GT(lineRecords, 0u);
  EXPECT_GT(lines.size(), lineRecords) << "the script lines table holds lines";
  for (const auto& [general, category, text] : lines)
    EXPECT_TRUE(u.lines.count({general, category})) << "general " << general << "'s line (category " << category
                                                    << "): no #SerifFlagOn " << general << ", " << category;
}

// The scene replay's preview of each entry is its scene's stage: drawn from the background the
// scene opens on and showing only people the scene brings in. A replay starts on an empty stage, so
// every listed scene sets its background before its first line (one the story enters from another
// scene sets, in a replay, the stage the story leaves it).
TEST_F(ExtrasEntries, EveryReplayPreviewIsDrawnFromItsScenesStage) {
  const std::vector<uint8_t> ev = Read("Data\\sys\\ev.bin");
  ASSERT_GE(ev.size(), kOmakeEventRecordBytes);
  std::vector<std::string> lines;
  {
    std::ifstream in(std::string(V4_TEST_SOURCE_DIR) + "/data/script/main.v4s", std::ios::binary);
    for (std::string l; std::getline(in, l);) lines.push_back(l.substr(0, l.find_last_not_of("\r") + 1));
  }
  std::ifstream art(std::string(V4_TEST_SOURCE_DIR) + "/data/image/omake.json");
  const nlohmann::json pictures = nlohmann::json::parse(art, nullptr, false);
  ASSERT_TRUE(pictures.is_object() && pictures.contains("pictures"));

  auto starts = [](const std::string& l, const char* p) { return l.rfind(p, 0) == 0; };
  auto labelAt = [&](const std::string& label) -> long {
    for (size_t i = 0; i < lines.size(); ++i)
      if (lines[i] == "*" + label || starts(lines[i], ("*" + label + " ").c_str())) return static_cast<long>(i);
    return -1;
  };
  // "Data\Image\adv\bg_castle.png" as the picture descriptions name it: adv/bg_castle.png.
  auto background = [&](const std::string& l) -> std::string {
    if (!starts(l, "#Flip ") && !starts(l, "#BGLoad ")) return "";
    const size_t a = l.find("Data\\Image\\");
    if (a == std::string::npos) return "";
    std::string name = l.substr(a + 11, l.find('"', a) - a - 11);
    std::replace(name.begin(), name.end(), '\\', '/');
    return name;
  };
  auto person = [&](const std::string& l) -> std::string {
    if (!starts(l, "#CharLoad ")) return "";
    const size_t a = l.find('"');
    return a == std::string::npos ? "" : l.substr(a + 1, l.find('"', a + 1) - a - 1);
  };
  for (size_t at = 0; at + kOmakeEventRecordBytes <= ev.size(); at += kOmakeEventRecordBytes) {
    if (!ev[at + 2]) continue;
    const std::string label(reinterpret_cast<const char*>(&ev[at + 2]),
                            strnlen(reinterpret_cast<const char*>(&ev[at + 2]), 32));
    const int number = U16(ev, at + 68);
    char file[32];
    std::snprintf(file, sizeof file, "omake/ev%03d.png", number);
    EXPECT_FALSE(Read(std::string("Data\\Image\\") + file).empty()) << label << ": no preview " << file;
    const long start = labelAt(label);
    ASSERT_GE(start, 0) << label;
    // The scene's own lines up to its end; the background it opens on, the people it brings in.
    std::string opening;
    std::set<std::string> people;
    bool spoken = false;
    for (size_t i = static_cast<size_t>(start) + 1; i < lines.size() && !starts(lines[i], "#EventEnd"); ++i) {
      if (starts(lines[i], ">>")) spoken = true;
      if (!spoken && opening.empty()) opening = background(lines[i]);
      if (!person(lines[i]).empty()) people.insert(person(lines[i]));
    }
    const nlohmann::json* preview = nullptr;
    for (const nlohmann::json& p : pictures["pictures"])
      if (p.value("file", std::string()) == file) preview = &p;
    ASSERT_NE(preview, nullptr) << label << ": " << file << " is not drawn";
    const nlohmann::json& shapes = (*preview)["shapes"];
    ASSERT_FALSE(shapes.empty()) << file;
    std::set<std::string> shown;
    for (const nlohmann::json& s : shapes)
      if (const std::string image = s.value("image", std::string()); image.rfind("char/", 0) == 0)
        shown.insert(image.substr(5, image.find('_') - 5));
    for (const std::string& who : shown)
      EXPECT_TRUE(people.count(who)) << label << ": the preview " << file << " shows " << who
                                     << ", who does not stand in the scene";
    EXPECT_FALSE(opening.empty()) << label << ": its replay opens on no background";
    EXPECT_EQ(shapes[0].value("image", std::string()), opening)
        << label << ": the preview " << file << " is not drawn on the background the scene opens on";
  }
}

}  // namespace
