/*
 * Runs a script set headlessly as text. RunScriptAsText swaps in error boxes that collect lines
 * and an AdvTextPresenter that records messages and answers choices from a preset list. It then
 * steps the interpreter frame by frame until the script ends, faults, asks to quit or changes the
 * game mode, or until the frame or stall limit is reached. Both installed service sets are copied
 * before the swap and put back at the end, so the run leaves the program's services as they were.
 * DescribeTextRunStop turns the stop reason into a short label.
 */
#include "scenario/interp/adv_text_run.h"

#include "core/app_state.h"
#include "core/core_services.h"
#include "core/error_box.h"
#include "formats/script/script_set_layout.h"
#include "platform/text/cp932.h"
#include "scenario/interp/adv_interp.h"
#include "scenario/interp/adv_step.h"
#include "scenario/scenario_services.h"
#include "scenario/script/adv_script.h"

namespace {

// Error boxes of a text run become lines of the result.
class CollectingBoxes : public ErrorBoxPresenter {
 public:
  explicit CollectingBoxes(std::vector<std::string>& out) : out_(out) {}
  // Always reports success, so a run never blocks on a dialog; the box's text is only collected.
  bool ShowErrorDialog(const char* text, const char* title) override {
    Add(text, title);
    return true;
  }
  int ShowMessageBox(const char* text, const char* title) override {
    Add(text, title);
    return 1;
  }

 private:
  void Add(const char* text, const char* title) {
    // A null title or text becomes empty, and both are converted from CP932 to UTF-8. For example,
    // title "ERROR" and text "x\ny" give "ERROR: x y" after the newline pass below, which keeps
    // each box on one result line.
    std::string line = plat::Cp932ToUtf8(title ? title : "") + ": " + plat::Cp932ToUtf8(text ? text : "");
    for (char& c : line)
      if (c == '\n') c = ' ';
    out_.push_back(line);
  }
  std::vector<std::string>& out_;
};

}  // namespace

// Concatenates the records' text. A new page drops what the page held; otherwise the text is
// appended. The message counts as finished when there are no records or the last record's d is
// negative, and only then does TakeFinishedMessage hand it out. The recorded line holds only this
// call's text, not the page's whole text.
bool AdvTextPresenter::SetMessage(int32_t readId, const char* speaker,
                                  const std::vector<v4fmt::ScriptTextRecord>& records, bool newPage) {
  std::string text;
  for (const v4fmt::ScriptTextRecord& r : records) text += r.text;
  if (newPage) text_.clear();
  text_ += text;
  speaker_ = speaker ? speaker : "";
  finished_ = records.empty() || records.back().d < 0;
  ++messages;
  if (recordLines) lines.push_back(plat::Cp932ToUtf8(speaker_) + ": " + plat::Cp932ToUtf8(text));
  return true;
}

// Hands out the page's speaker and accumulated text once per finished message: the flag is
// cleared, so a second call returns false until SetMessage finishes another.
bool AdvTextPresenter::TakeFinishedMessage(std::string& speaker, std::string& text) {
  if (!finished_) return false;
  finished_ = false;
  speaker = speaker_;
  text = text_;
  return true;
}

// Takes answers_ in order, one per choice set. An answer a in 1..N selects choice a-1; anything
// else, or no answers left, selects the first. For example, answers {2} with three choices pick
// the second, and a later choice set falls back to the first. With no choices, chosen_ becomes 0.
bool AdvTextPresenter::SetChoices(const std::vector<AdvChoice>& choices) {
  ++choiceCount;
  std::string line = "choice: ";
  for (size_t i = 0; i < choices.size(); ++i) {
    if (i) line += " | ";
    line += plat::Cp932ToUtf8(choices[i].text);
  }
  if (recordLines) lines.push_back(line);
  size_t pick = 0;
  if (nextAnswer_ < answers_.size()) {
    int a = answers_[nextAnswer_++];
    if (a >= 1 && static_cast<size_t>(a) <= choices.size()) pick = static_cast<size_t>(a - 1);
  }
  chosen_ = choices.empty() ? 0 : choices[pick].label;
  return true;
}

TextRunResult RunScriptAsText(const TextRunOptions& options) {
  TextRunResult result;
  CollectingBoxes boxes(result.errors);
  // The installed services are saved whole and restored below; the function has a single exit, so
  // every path through the loop reaches the restore.
  const CoreServices previousCore = CoreServices::Installed();
  CoreServices core = previousCore;
  core.errorBoxes = &boxes;
  CoreServices::Install(core);
  AdvTextPresenter presenter(options.choices);
  presenter.KeepFastForward(options.fastForward);
  const ScenarioServices previousScenario = ScenarioServices::Installed();
  ScenarioServices scenario = previousScenario;
  scenario.presenter = &presenter;
  ScenarioServices::Install(scenario);
  // Faults and quit requests left over from earlier runs would otherwise stop this run on its
  // first frame.
  ClearScriptFault();
  g_QuitRequested.store(false);

  AdvScript& s = GetAdvScript();
  // Set 0 starts through StartAdvScript. Any other request loads set 1 and starts it at offset 0
  // in the other-script mode with no wait pending.
  if (options.set == 0) {
    StartAdvScript(0);
  } else {
    s.LoadScriptFiles(1);
    GameMode = game_mode::kOtherScript;
    s.SetPc(0);
    s.waitRemaining = 0;
    s.waitJumpLabel = -1;
  }
  // Refuses a set that failed to load, is not the one requested (so any set but 0 or 1 is refused
  // here), or has no bytecode.
  if (!s.loaded || s.setNumber != options.set || s.bytecodeSize == 0) {
    result.stop = TextRunStop::kNoSet;
    result.errors.push_back("the script set is missing or empty");
  } else {
    // Preset switches apply after the load has reset the switches; indices past the switch count
    // are skipped.
    for (const auto& [sw, value] : options.switches)
      if (sw < v4fmt::kSwitchCount) s.switches[sw] = value;
    // The mode after the start is the reference: any change from it ends the run and is mapped to
    // a stop reason.
    const int32_t mode = GameMode;
    uint32_t stalls = 0;
    for (; result.frames < options.maxFrames; ++result.frames) {
      s.waitRemaining = 0;  // waits pass at once
      uint32_t budget = kAdvStepBudget;
      bool more = RunScript(s, &budget);
      if (!GetScriptFault().empty()) {
        result.stop = TextRunStop::kFault;
        break;
      }
      if (!more) {
        result.stop = TextRunStop::kEnd;
        break;
      }
      if (g_QuitRequested.load()) {
        result.stop = TextRunStop::kExit;
        break;
      }
      if (GameMode != mode) {
        result.stop = GameMode == game_mode::kSlg            ? TextRunStop::kSlgMode
                      : GameMode == game_mode::kIdle         ? TextRunStop::kMainMenu
                      : GameMode == game_mode::kPairedEnding ? TextRunStop::kPairEnding
                      : GameMode == game_mode::kEventEnded   ? TextRunStop::kEventEnd
                                                             : TextRunStop::kNoStop;
        break;
      }
      // A script that keeps running out of its instruction budget never stops by itself.
      if (ScriptBudgetExhausted() && ++stalls > 20) break;
    }
    // kNoStop here means the frame limit or the stall limit ended the loop.
    if (result.stop == TextRunStop::kNoStop) result.errors.push_back("the script did not stop");
  }
  // Cleared again so a quit that the script asked for does not carry over into the program once
  // its services are restored.
  g_QuitRequested.store(false);
  result.lines = std::move(presenter.lines);
  result.messages = presenter.messages;
  result.choices = presenter.choiceCount;
  ScenarioServices::Install(previousScenario);
  CoreServices::Install(previousCore);
  return result;
}

const char* DescribeTextRunStop(TextRunStop stop) {
  switch (stop) {
    case TextRunStop::kEnd:
      return "#End";
    case TextRunStop::kMainMenu:
      return "#MainMenu (back to the title)";
    case TextRunStop::kSlgMode:
      return "#SLGmode (hand-over to the strategy game)";
    case TextRunStop::kPairEnding:
      return "#PairEnding";
    case TextRunStop::kEventEnd:
      return "#EventEnd";
    case TextRunStop::kExit:
      return "#EXIT";
    case TextRunStop::kFault:
      return "bytecode fault";
    case TextRunStop::kNoSet:
      return "no script set";
    default:
      return "did not stop";
  }
}
