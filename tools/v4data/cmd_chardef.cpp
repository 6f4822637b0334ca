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

// Each entry of the "chars" list becomes one binary record written to <outdir>/<name>.dat.
// RunCharDef reads the document and passes the entries in order to WriteCharDef. WriteCharDef
// checks each field against ranges bounded by kMaxSide and by the other fields, encodes the record
// and parses it back before writing. Every fault is a ToolJsonFault caught in RunCharDef, so the
// first bad entry ends the run with exit 1, and files written for earlier entries stay on disk.
constexpr int32_t kMaxSide = 4096;

// A picture name of the record's 63-byte field, in Shift-JIS.
std::string PictureName(const JsonAt& v) {
  std::string out;
  if (!plat::Utf8ToCp932Strict(v.get<std::string>(), out)) v.Fail("not representable in Shift-JIS");
  // Measured after conversion, so the limit counts Shift-JIS bytes: a two-byte character counts
  // twice.
  if (out.empty() || out.size() > 63) v.Fail("must name a picture in 1 to 63 bytes (Shift-JIS)");
  return out;
}

// Declared ahead because RunCharDef, defined first, calls it.
void WriteCharDef(const JsonAt& c, const std::string& outDir);

int RunCharDef(const std::vector<std::string>& args) {
  if (args.size() != 2) {
    std::fprintf(stderr, "usage: v4data chardef <defs.json> <outdir>\n");
    return 2;
  }
  ToolJsonDocument document;
  if (!ReadToolJson("chardef", args[0], document)) return 1;
  try {
    const JsonAt chars = document.Top().at("chars");
    // An empty list fails, so the command never exits 0 having written nothing.
    if (chars.Items().empty()) chars.Fail("the list holds no definition; nothing to write");
    for (const JsonAt& c : chars.Items()) WriteCharDef(c, args[1]);
  } catch (const ToolJsonFault& e) {
    std::fprintf(stderr, "chardef: %s\n", e.what());
    return 1;
  }
  return 0;
}

// One definition into <outdir>/<name>.dat.
void WriteCharDef(const JsonAt& c, const std::string& outDir) {
  adv::CharDef def;
  const std::string name = c.at("name");
  if (!adv::IsCharDefName(name))
    c.at("name").Fail("must be a file name of 1 to 63 bytes without '/', '\\', ':' or \"..\"");
  def.body = PictureName(c.at("body"));
  def.width = c.at("width").get<int32_t>(1, kMaxSide);
  def.height = c.at("height").get<int32_t>(1, kMaxSide);
  def.anchor = c.value<int32_t>("anchor", 0, -kMaxSide, kMaxSide);
  if (c.contains("face")) def.face = PictureName(c.at("face"));
  if (c.contains("faceRect")) {
    const std::vector<JsonAt> r = c.at("faceRect").Items(4);
    // Later bounds use earlier values, which keeps the rectangle inside the body: with width 400
    // and faceX 120, faceW may be 1 to 280.
    def.faceX = r[0].get<int32_t>(0, def.width - 1);
    def.faceY = r[1].get<int32_t>(0, def.height - 1);
    def.faceW = r[2].get<int32_t>(1, def.width - def.faceX);
    def.faceH = r[3].get<int32_t>(1, def.height - def.faceY);
  } else if (!def.face.empty()) {
    c.Fail("a face picture needs its \"faceRect\"");
  }
  if (c.contains("offsets")) {
    const std::vector<JsonAt> o = c.at("offsets").Items();
    // Pairs past the ones given keep the values the record starts with.
    if (o.size() > adv::CharDef::kPositions)
      c.at("offsets").Fail("at most " + std::to_string(adv::CharDef::kPositions) + " offset pairs, not " +
                           std::to_string(o.size()));
    for (size_t i = 0; i < o.size(); ++i) {
      const std::vector<JsonAt> pair = o[i].Items(2);
      def.offsets[i][0] = pair[0].get<int32_t>(-kMaxSide, kMaxSide);
      def.offsets[i][1] = pair[1].get<int32_t>(-kMaxSide, kMaxSide);
    }
  }
  // The game's own reader has the last word.
  const std::vector<uint8_t> bytes = adv::EncodeCharDef(def);
  adv::CharDef check;
  std::string why;
  // The parser's reason is reported at this entry's place in the source.
  if (!adv::ParseCharDef(bytes.data(), bytes.size(), check, &why)) c.Fail(why);
  const std::string path = outDir + "/" + name + ".dat";
  // Two entries with the same name write the same file, so the later one replaces the earlier.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // Thrown directly because no JSON place is at fault.
  if (!out) throw ToolJsonFault("cannot write " + path);
}

const V4Command kCmd{"chardef", "<defs.json> <outdir>   standing-picture definitions", &RunCharDef};

}  // namespace
