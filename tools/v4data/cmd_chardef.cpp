// v4data chardef: standing-picture definitions (Data/char/<name>.dat, 244 bytes each).
//   v4data chardef <defs.json> <outdir>
// Source: {"chars": [{"name": "hana", "body": "hana_body.png", "width": 400, "height": 600,
//            "anchor": 200, "face": "hana_face.png", "faceRect": [120, 80, 160, 160],
//            "offsets": [[0, 0], [-320, 0], ...]}]}   (at most 11 offset pairs; missing ones are 0)
// Every record is checked by the game's own parser before it is written.
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "command.h"
#include "tool_io.h"
#include "core/file_io.h"
#include "platform/text/cp932.h"
#include "screens/scenario/char_def.h"

namespace {

std::string ToCp932(const std::string& utf8) {
  std::string out;
  return plat::Utf8ToCp932Strict(utf8, out) ? out : std::string();
}

int WriteCharDef(const JsonAt& c, const std::string& outDir);

int RunCharDef(const std::vector<std::string>& args) {
  if (args.size() != 2) {
    std::fprintf(stderr, "usage: v4data chardef <defs.json> <outdir>\n");
    return 2;
  }
  std::string text;
  if (!ReadToolText("chardef", args[0], text)) return 1;
  ToolJsonDocument document;
  if (!ParseToolJson(args[0], text, document, nullptr) || !document.root.is_object() ||
      !document.root.contains("chars") || !document.root["chars"].is_array()) {
    std::fprintf(stderr, "chardef: %s: not a definition list\n", args[0].c_str());
    return 1;
  }
  if (document.root["chars"].empty()) {
    std::fprintf(stderr, "chardef: %s: the list holds no definition; nothing to write\n", args[0].c_str());
    return 1;
  }
  try {
    for (const JsonAt& c : document.Top().at("chars").Items())
      if (int rc = WriteCharDef(c, args[1])) return rc;
  } catch (const ToolJsonFault& e) {
    std::fprintf(stderr, "chardef: %s\n", e.what());
    return 1;
  }
  return 0;
}

// One definition into <outdir>/<name>.dat; non-zero when refused (said why).
int WriteCharDef(const JsonAt& c, const std::string& outDir) {
  adv::CharDef def;
  const std::string name = c.value("name", std::string());
  def.body = ToCp932(c.value("body", std::string()));
  def.width = c.value("width", 0);
  def.height = c.value("height", 0);
  def.anchor = c.value("anchor", 0);
  def.face = ToCp932(c.value("face", std::string()));
  if (c.contains("faceRect")) {
    const JsonAt r = c.at("faceRect");
    if (!r.Raw().is_array() || r.size() != 4) {
      std::fprintf(stderr, "chardef: %s: faceRect needs 4 numbers\n", name.c_str());
      return 1;
    }
    def.faceX = r[0].get<int32_t>();
    def.faceY = r[1].get<int32_t>();
    def.faceW = r[2].get<int32_t>();
    def.faceH = r[3].get<int32_t>();
  }
  if (c.contains("offsets")) {
    const JsonAt o = c.at("offsets");
    if (!o.Raw().is_array() || o.size() > adv::CharDef::kPositions) {
      std::fprintf(stderr, "chardef: %s: at most 11 offset pairs\n", name.c_str());
      return 1;
    }
    for (size_t i = 0; i < o.size(); ++i) {
      def.offsets[i][0] = o[i].at(0).get<int32_t>();
      def.offsets[i][1] = o[i].at(1).get<int32_t>();
    }
  }
  const std::vector<uint8_t> bytes = adv::EncodeCharDef(def);
  adv::CharDef check;
  std::string why;
  if (!adv::IsCharDefName(name) || !adv::ParseCharDef(bytes.data(), bytes.size(), check, &why)) {
    std::fprintf(stderr, "chardef: %s: %s\n", name.c_str(), why.empty() ? "bad name" : why.c_str());
    return 1;
  }
  const std::string path = outDir + "/" + name + ".dat";
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) {
    std::fprintf(stderr, "chardef: cannot write %s\n", path.c_str());
    return 1;
  }
  return 0;
}

const V4Command kCmd{"chardef", "<defs.json> <outdir>   standing-picture definitions", &RunCharDef};

}  // namespace
