// The pictures the data build ships are finished pictures. A picture drawn to try the drawing (its
// corners named, a note on what it is) must not reach a player: no text drawn on a shipped
// picture names a corner or an edge, carries a note in brackets or a test word, and a gallery
// picture carries no text at all (the menus name each entry).
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

struct DrawnText {
  std::string source, picture, text;
};

void CollectTexts(const json& node, const std::string& source, const std::string& picture,
                  std::vector<DrawnText>* out) {
  if (node.is_object()) {
    if (node.contains("text") && node["text"].is_string() && node.contains("box"))
      out->push_back({source, picture, node["text"].get<std::string>()});
    for (const auto& item : node.items()) CollectTexts(item.value(), source, picture, out);
  } else if (node.is_array()) {
    for (const json& v : node) CollectTexts(v, source, picture, out);
  }
}

// Every text drawn by the picture descriptions under data/ that the game ships (data/render holds
// the drawing test's own sheet, which is never packed for the game).
std::vector<DrawnText> ShippedTexts() {
  std::vector<DrawnText> out;
  const fs::path root(V4_DATA_SOURCE_DIR);
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    if (!e.is_regular_file() || e.path().extension() != ".json") continue;
    if (e.path().lexically_relative(root).begin()->string() == "render") continue;
    std::ifstream in(e.path());
    const json doc = json::parse(in, nullptr, false);
    if (doc.is_discarded() || !doc.is_object() || !doc.contains("pictures") || !doc["pictures"].is_array()) continue;
    const std::string source = e.path().lexically_relative(root).string();
    for (const json& pic : doc["pictures"]) CollectTexts(pic, source, pic.value("file", std::string("?")), &out);
  }
  return out;
}

std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

TEST(ShippedArt, NoPictureCarriesATestLabel) {
  const std::vector<DrawnText> texts = ShippedTexts();
  ASSERT_GT(texts.size(), 20u) << "no picture descriptions found under " << V4_DATA_SOURCE_DIR;
  // Words of a picture made to check placement or to tell test pictures apart (UTF-8, as the
  // sources are written).
  const char* const labels[] = {"左上",   "右上",     "左下",   "右下",     "上端",   "下端",        "広い絵",
                                "テスト", "デバッグ", "ダミー", "サンプル", "（",     "）",          "(",
                                ")",      "test",     "debug",  "dummy",    "sample", "placeholder", "todo"};
  for (const DrawnText& t : texts) {
    const std::string lower = Lower(t.text);
    for (const char* word : labels)
      EXPECT_EQ(lower.find(word), std::string::npos)
          << t.source << ": " << t.picture << " carries the label \"" << t.text << "\"";
    EXPECT_NE(t.picture.rfind("omake/cg", 0), 0u)
        << t.source << ": the gallery picture " << t.picture << " carries the text \"" << t.text << "\"";
  }
}

}  // namespace
