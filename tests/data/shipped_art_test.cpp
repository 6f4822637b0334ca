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

// A UTF-8 literal as the descriptions hold their texts (narrow literals are compiled to CP932).
std::string Utf8(const char8_t* s) { return reinterpret_cast<const char*>(s); }

// The texts drawn on one picture of a description, in the order they are drawn.
std::vector<std::string> PictureTexts(const fs::path& description, const std::string& picture) {
  std::ifstream in(description);
  const json doc = json::parse(in, nullptr, false);
  std::vector<DrawnText> texts;
  if (!doc.is_discarded() && doc.contains("pictures"))
    for (const json& pic : doc["pictures"])
      if (pic.value("file", std::string()) == picture) CollectTexts(pic, "", picture, &texts);
  std::vector<std::string> out;
  for (const DrawnText& t : texts) out.push_back(t.text);
  return out;
}

// A tutorial caption's heading names what its mark shows: a province where the mark frames one, a
// button by the label the button carries on the screen. A caption is its number drawn beside the
// picture, then its heading (the marks' own numbers are drawn first, on the picture).
TEST(ShippedArt, TutorialCaptionsNameWhatTheirMarksShow) {
  const struct {
    const char* picture;
    const char* number;
    const char8_t* named;  // a word the heading holds
  } cases[] = {{"tutorial/ch4.png", "1", u8"国"},
               {"tutorial/ch5.png", "1", u8"国"},
               {"tutorial/ch5.png", "2", u8"命令"},
               {"tutorial/ch5.png", "3", u8"フェイズ終了"}};  // the button's label
  const fs::path description = fs::path(V4_DATA_SOURCE_DIR) / "image" / "tutorial.json";
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.picture) + " caption " + c.number);
    const std::vector<std::string> texts = PictureTexts(description, c.picture);
    std::string heading;
    int seen = 0;
    for (size_t i = 0; i + 1 < texts.size() && heading.empty(); ++i)
      if (texts[i] == c.number && ++seen == 2) heading = texts[i + 1];
    ASSERT_FALSE(heading.empty()) << "no caption";
    EXPECT_NE(heading.find(Utf8(c.named)), std::string::npos) << heading;
  }
}

// One word for one thing: the command points are "ＣＰ" on every screen, in the dialogs, the
// tutorial's pictures and its lines; no shipped text calls them otherwise.
TEST(ShippedArt, CommandPointsHaveOneName) {
  const fs::path root(V4_DATA_SOURCE_DIR);
  int files = 0;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    const std::string ext = e.path().extension().string();
    if (!e.is_regular_file() || (ext != ".json" && ext != ".txt" && ext != ".v4s")) continue;
    ++files;
    std::ifstream in(e.path());
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text.find(Utf8(u8"行動力")), std::string::npos) << e.path().lexically_relative(root).string();
  }
  EXPECT_GT(files, 20);
}

}  // namespace
