// Every question the game asks through the dialog scene says what a yes does: the picture of its
// form does, or (the plain yes/no form alone) the message its asker shows beside it. One row per
// form and its askers; the words are read from the picture descriptions the sample data is drawn
// from (UTF-8, so the expected words are u8 literals).
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/question_kind.h"

namespace {

std::string U8(const char8_t* s) { return reinterpret_cast<const char*>(s); }

// The words of each form's picture (cell n of the kind sheet), all its text shapes joined.
std::vector<std::string> FormWords() {
  std::ifstream in(std::string(V4_TEST_SOURCE_DIR) + "/data/image/dialog.json");
  const nlohmann::json d = nlohmann::json::parse(in, nullptr, false);
  std::vector<std::string> words;
  if (!d.is_object()) return words;
  for (const nlohmann::json& p : d.value("pictures", nlohmann::json::array()))
    if (p.value("file", "") == "dialog/kind.png")
      for (const nlohmann::json& cell : p.value("cells", nlohmann::json::array())) {
        std::string all;
        for (const nlohmann::json& shape : cell) all += shape.value("text", "") + " ";
        words.push_back(all);
      }
  return words;
}

TEST(QuestionWords, EachFormSaysWhatItsAskersAsk) {
  const std::vector<std::string> words = FormWords();
  ASSERT_EQ(words.size(), static_cast<size_t>(question_kind::kLastKind + 1)) << "one picture per form";
  struct Row {
    int kind;
    const char* askers;
    std::vector<std::string> says;  // every one of these is in the form's picture
  };
  const Row rows[] = {
      {question_kind::kOverwriteSave, "the save screen, a used slot", {U8(u8"上書き")}},
      {question_kind::kSkipAhead, "the message window's skip ahead", {U8(u8"先送り"), U8(u8"進め")}},
      {question_kind::kLeaveEvent,
       "the message window's title button in an event",
       {U8(u8"タイトルに戻り"), U8(u8"中断")}},
      {question_kind::kQuickLoad,
       "the strategy map's and the message window's quick load",
       {U8(u8"クイックロード"), U8(u8"失われ")}},
      {question_kind::kQuickSave,
       "the strategy map's and the message window's quick save",
       {U8(u8"クイックセーブ"), U8(u8"保存")}},
      {question_kind::kQuitGame, "the title's quit", {U8(u8"終了")}},
      {question_kind::kToTitle,
       "the strategy map's and the message window's title button, the clan choice's way back",
       {U8(u8"タイトルに戻り"), U8(u8"失われ")}},
      {question_kind::kDismissGeneral, "the dismissals (reserve, general list, too many generals)", {U8(u8"解雇")}},
      {question_kind::kUnification, "the unification check", {U8(u8"天下統一")}},
      // Its yes (answer 1) lets the battle run by itself; its no opens the battle screen.
      {question_kind::kAutoBattle, "the start of a battle of the player's", {U8(u8"自動戦闘"), U8(u8"いいえ")}},
      {question_kind::kBuyGuns, "the turn's first purchase of guns", {U8(u8"鉄砲"), U8(u8"購入")}},
  };
  std::set<std::string> seen;
  for (const Row& r : rows) {
    const std::string& w = words[static_cast<size_t>(r.kind)];
    for (const std::string& s : r.says)
      EXPECT_NE(w.find(s), std::string::npos) << r.kind << " (" << r.askers << "): " << w;
    EXPECT_NE(w, words[question_kind::kYesNo]) << r.kind << " (" << r.askers << ") asks nothing in particular";
    EXPECT_TRUE(seen.insert(w).second) << r.kind << " reads like another form: " << w;
  }
  // The plain form leaves the question to the message beside it, so it claims nothing itself.
  EXPECT_EQ(words[question_kind::kYesNo], U8(u8"よろしいですか？ "));
}

}  // namespace
