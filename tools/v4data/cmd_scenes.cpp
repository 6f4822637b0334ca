// v4data scenes: the scene transition table.
//   v4data scenes build <scenes.json> <scene.bin>   writes the 101 records of 1,504 bytes
//   v4data scenes dump <scene.bin>                   prints every record that has an id
// Source: {"scenes": [{"id": 10, "resident": true,
//            "menus": [{"entry": 0, "type": 10, "layout": "Data\\layout\\dialog.lay"}],
//            "transitions": [{"result": 1, "next": -1, "push": 0}]}, ...]}
// Layout names are UTF-8 in the source and CP932 in the table.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "command.h"
#include "tool_io.h"
#include "formats/scene/scene_table.h"
#include "platform/text/cp932.h"

namespace {

// The scene list, each value checked where it stands (the table builder checks again).
std::vector<v4fmt::SceneSource> ReadSources(const JsonAt& root) {
  const JsonAt list = root.IsObject() ? root.at("scenes") : root;
  std::vector<v4fmt::SceneSource> out;
  std::vector<bool> idUsed(v4fmt::kSceneRecordCount, false);
  const int low = -32768, high = 32767;  // a transition's values are 16-bit
  for (const JsonAt& s : list.Items()) {
    v4fmt::SceneSource src;
    src.id = s.at("id").get<int>(1, v4fmt::kSceneRecordCount - 1);
    if (idUsed[src.id]) s.at("id").Fail("another scene has the id " + std::to_string(src.id));
    idUsed[src.id] = true;
    if (s.contains("resident")) {
      // A number is read as 0 or 1 and anything else as a boolean, so "resident": 1 gives true and
      // "resident": 2 fails the range check.
      const JsonAt r = s.at("resident");
      src.resident = r.Raw().is_number() ? r.get<int>(0, 1) != 0 : r.get<bool>();
    }
    // Entry numbers are tracked per scene, so two scenes may both use entry 0; only a repeat
    // within one scene is refused.
    std::vector<bool> entryUsed(v4fmt::kSceneMenuEntries, false);
    if (s.contains("menus")) {
      for (const JsonAt& m : s.at("menus").Items()) {
        v4fmt::SceneMenuSource menu;
        menu.entry = m.at("entry").get<int>(0, v4fmt::kSceneMenuEntries - 1);
        if (entryUsed[menu.entry])
          m.at("entry").Fail("another menu of the scene has the entry " + std::to_string(menu.entry));
        entryUsed[menu.entry] = true;
        menu.menuType = m.at("type").get<int>();
        if (!v4fmt::IsKnownSceneMenuType(menu.menuType)) m.at("type").Fail("no menu type the game knows");
        const JsonAt layout = m.at("layout");
        // The strict conversion returns false when a character has no CP932 form, and the name is
        // refused rather than altered.
        if (!plat::Utf8ToCp932Strict(layout.get<std::string>(), menu.layoutName))
          layout.Fail("not representable in Shift-JIS");
        // The length, NUL and dot checks run on the CP932 bytes, not the UTF-8 text, so a name's
        // byte count is the one that must stay below kSceneLayoutNameBytes.
        if (menu.layoutName.empty() || menu.layoutName.size() >= static_cast<size_t>(v4fmt::kSceneLayoutNameBytes) ||
            menu.layoutName.find('\0') != std::string::npos || menu.layoutName.find('.') == std::string::npos)
          layout.Fail("a layout file name of 1 to 63 bytes (Shift-JIS) with an extension");
        src.menus.push_back(menu);
      }
    }
    if (s.contains("transitions")) {
      const std::vector<JsonAt> transitions = s.at("transitions").Items();
      // The count is checked before any transition is read, so an overlong list is refused as a
      // whole rather than after reading its values.
      if (transitions.size() > static_cast<size_t>(v4fmt::kSceneTransitions))
        s.at("transitions")
            .Fail("at most " + std::to_string(v4fmt::kSceneTransitions) + " transitions, not " +
                  std::to_string(transitions.size()));
      for (const JsonAt& t : transitions) {
        v4fmt::SceneTransitionSource tr;
        tr.result = t.at("result").get<int>(low, high);
        tr.nextScene = t.at("next").get<int>(low, high);
        // The push mode may be left out and then defaults to 0; result and next are required.
        tr.pushMode = t.value("push", 0, low, high);
        src.transitions.push_back(tr);
      }
    }
    out.push_back(std::move(src));
  }
  // A table without a scene starts no screen.
  if (out.empty()) list.Fail("the list holds no scene");
  return out;
}

int Build(const std::vector<std::string>& args) {
  ToolJsonDocument document;
  if (!ReadToolJson("scenes build", args[1], document)) return 1;
  std::vector<v4fmt::SceneSource> sources;
  try {
    // Any ToolJsonFault raised while reading the sources ends the build with exit code 1 before
    // any file is opened.
    sources = ReadSources(document.Top());
  } catch (const ToolJsonFault& e) {
    std::fprintf(stderr, "scenes build: %s\n", e.what());
    return 1;
  }
  std::string error;
  v4fmt::SceneFlowTable table;
  // BuildSceneTable runs its own checks on the sources and reports its reason through error, so a
  // refused table also writes no output.
  if (!v4fmt::BuildSceneTable(sources, table, error)) {
    std::fprintf(stderr, "scenes build: %s: %s\n", args[1].c_str(), error.c_str());
    return 1;
  }
  const std::vector<uint8_t> bytes = v4fmt::WriteSceneTable(table);
  std::ofstream out(args[2], std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // The stream is closed before it is tested, so a failure while flushing the last bytes to disk
  // is still reported as a write error.
  out.close();
  if (!out) {
    std::fprintf(stderr, "scenes build: cannot write %s\n", args[2].c_str());
    return 1;
  }
  return 0;
}

int Dump(const std::vector<std::string>& args) {
  std::vector<uint8_t> data;
  if (!ReadToolInput("scenes dump", args[1], data)) return 1;
  v4fmt::SceneFlowTable table;
  std::string error;
  if (!v4fmt::ReadSceneTable(data.data(), data.size(), table, &error)) {
    std::fprintf(stderr, "scenes dump: %s: not a scene table: %s\n", args[1].c_str(), error.c_str());
    return 1;
  }
  // A file that parses but has sceneId 0 in every record is refused, since ids start at 1 and 0
  // marks an empty slot.
  if (std::none_of(table.begin(), table.end(), [](const v4fmt::SceneFlowRecord& r) { return r.sceneId != 0; })) {
    std::fprintf(stderr, "scenes dump: %s: not a scene table: no record names a scene\n", args[1].c_str());
    return 1;
  }
  // The record count is the size divided by the record size; a full table of 101 records of 1,504
  // bytes is 151,904 bytes and prints records 101.
  std::printf("size %zu (records %zu)\n", data.size(), data.size() / v4fmt::kSceneRecordBytes);
  for (int slot = 0; slot < v4fmt::kSceneRecordCount; ++slot) {
    const v4fmt::SceneFlowRecord& r = table[slot];
    if (r.sceneId == 0) continue;
    std::printf("slot %d scene %d resident %u\n", slot, r.sceneId, static_cast<unsigned>(r.resident));
    for (int e = 0; e < v4fmt::kSceneMenuEntries; ++e) {
      // A menu entry with a type of zero or less is taken as unused and not printed.
      if (r.menus[e].menuType <= 0) continue;
      std::printf("  menu %d type %d layout %s\n", e, r.menus[e].menuType,
                  plat::Cp932ToUtf8(r.menus[e].layoutName).c_str());
    }
    for (int t = 0; t < v4fmt::kSceneTransitions; ++t) {
      const v4fmt::SceneTransition& tr = r.transitions[t];
      // A transition whose result is -1 is taken as an unused slot and skipped.
      if (tr.result == -1) continue;
      std::printf("  transition %d result %d next %d push %d\n", t, tr.result, tr.nextScene, tr.pushMode);
    }
  }
  return 0;
}

int RunScenes(const std::vector<std::string>& args) {
  // The argument count includes the subcommand: build needs two paths and dump one. Any other form
  // prints the usage and returns 2, apart from the 1 returned for failed input or output.
  if (args.size() == 3 && args[0] == "build") return Build(args);
  if (args.size() == 2 && args[0] == "dump") return Dump(args);
  std::fprintf(stderr, "usage: v4data scenes build <scenes.json> <scene.bin> | dump <scene.bin>\n");
  return 2;
}

// The command is named "scenes" and pairs its usage text with RunScenes as the handler.
const V4Command kCmd{"scenes", "build <scenes.json> <scene.bin> | dump <scene.bin>", &RunScenes};

}  // namespace
