/*
 * Provides test doubles and a fixture for driving the scenario interpreter. RecordingPresenter and
 * RecordingServices turn each presenter, sound and scene call into a one-line text entry, with
 * CP932 arguments converted to UTF-8, so a test can compare the whole call sequence as one string.
 * InterpTest installs them and the error-box sink into the service tables on SetUp, removes them
 * on TearDown, replaces the game clock with its own counter, and resets the global mode and flags.
 * Load assembles a source text into the shared AdvScript. RunToEnd then advances the clock and
 * steps RunScript until it stops, and Log joins the recorded entries.
 */
#include "interp_test_support.h"

#include <cstdio>

#include "core/app_state.h"
#include "core/error_box.h"
#include "core/game_clock.h"
#include "formats/script/script_asm.h"
#include "platform/text/cp932.h"
#include "scenario/interp/adv_interp.h"
#include "scenario/interp/adv_step.h"
#include "scenario/script/adv_script.h"
#include "world/world_tables.h"
#include "core/core_services.h"
#include "scenario/scenario_services.h"
#include "tests/support/scoped_services.h"

namespace v4test {
namespace {

// %g keeps expected strings short: 1.5 prints as "1.5" and 2.0 as "2". 32 bytes holds any %g
// rendering of a float.
std::string F(float v) {
  char b[32];
  std::snprintf(b, sizeof b, "%g", v);
  return b;
}
// Taking int64_t lets the uint32_t arguments of SetCgFlag and SetShareFlag print as their full
// unsigned value instead of wrapping negative.
std::string I(int64_t v) { return std::to_string(v); }
// A null pointer is logged as empty text and never reaches the converter.
std::string U(const char* cp932) { return plat::Cp932ToUtf8(cp932 ? cp932 : ""); }
// Gives the suffix appended to tween method names: empty for kPlain, "D" for kD, and "DA" for any
// other variant.
const char* V(AdvTweenVariant v) { return v == AdvTweenVariant::kPlain ? "" : v == AdvTweenVariant::kD ? "D" : "DA"; }

// Reads the fixture's clock_ through the user pointer given to SetGameClockOverride, so the
// interpreter sees only the time that tests and RunToEnd add.
uint32_t ClockFn(void* user) { return *static_cast<uint32_t*>(user); }

}  // namespace

// Joins the text of all records into one string and logs the id, speaker, joined text, record
// count and page flag. It then keeps the speaker and text for TakeFinishedMessage.
bool RecordingPresenter::SetMessage(int32_t readId, const char* sp, const std::vector<v4fmt::ScriptTextRecord>& records,
                                    bool newPage) {
  std::string t;
  for (const auto& r : records) t += U(r.text.c_str());
  Log("SetMessage(" + I(readId) + "," + U(sp) + "," + t + "," + I(static_cast<int64_t>(records.size())) + "," +
      B(newPage) + ")");
  speaker = sp ? sp : "";
  // A new page replaces the kept text, while a continuation appends to it: "ab" and then "cd"
  // without newPage keeps "abcd".
  text = newPage ? t : text + t;
  // The page counts as finished when there are no records or the last record's d is negative. This
  // is the flag TakeFinishedMessage consumes.
  finished = records.empty() || records.back().d < 0;
  return true;
}
void RecordingPresenter::SetBacklogVoice(const char* name, int32_t number, int32_t param) {
  Log("SetBacklogVoice(" + U(name) + "," + I(number) + "," + I(param) + ")");
}
// Hands out a finished page once. The flag is cleared, so the next call returns false until
// another finishing SetMessage.
bool RecordingPresenter::TakeFinishedMessage(std::string& sp, std::string& t) {
  if (!finished) return false;
  finished = false;
  sp = speaker;
  t = text;
  return true;
}
bool RecordingPresenter::SetChoices(const std::vector<AdvChoice>& choices) {
  std::string l = "SetChoices(";
  // Choices are logged as label:text pairs separated by commas, for example
  // "SetChoices(3:Yes,4:No)".
  for (size_t i = 0; i < choices.size(); ++i)
    l += (i ? "," : "") + I(choices[i].label) + ":" + U(choices[i].text.c_str());
  Log(l + ")");
  return true;
}
bool RecordingPresenter::PlayMovie(const char* path) {
  std::string p = path;
  // Logs the path from its last "Data" onward so the host folder prefix stays out of expected
  // logs. A path without "Data" is logged whole.
  size_t cut = p.rfind("Data");
  Log("PlayMovie(" + (cut == std::string::npos ? p : p.substr(cut)) + ")");
  return true;
}
bool RecordingPresenter::LoadChar(int32_t slot, const char* name, int32_t position) {
  Log("LoadChar(" + I(slot) + "," + U(name) + "," + I(position) + ")");
  return true;
}
bool RecordingPresenter::ShowChar(int32_t slot, int32_t x0, int32_t y0, int32_t x1, int32_t y1, float time) {
  Log("ShowChar(" + I(slot) + "," + I(x0) + "," + I(y0) + "," + I(x1) + "," + I(y1) + "," + F(time) + ")");
  return true;
}
bool RecordingPresenter::HideChar(int32_t slot, int32_t x, int32_t y, float time) {
  Log("HideChar(" + I(slot) + "," + I(x) + "," + I(y) + "," + F(time) + ")");
  return true;
}
bool RecordingPresenter::MoveChar(int32_t slot, int32_t x, int32_t y, float time) {
  Log("MoveChar(" + I(slot) + "," + I(x) + "," + I(y) + "," + F(time) + ")");
  return true;
}
bool RecordingPresenter::LoadLayerImage(int32_t layer, const char* file, bool flag) {
  Log("LoadLayerImage(" + I(layer) + "," + U(file) + "," + B(flag) + ")");
  return true;
}
bool RecordingPresenter::SwapBgPage(int32_t time, const char* file) {
  Log("SwapBgPage(" + I(time) + "," + U(file) + ")");
  return true;
}
bool RecordingPresenter::SwapBgPageRot(int32_t a, int32_t b, int32_t c) {
  Log("SwapBgPageRot(" + I(a) + "," + I(b) + "," + I(c) + ")");
  return true;
}
bool RecordingPresenter::LoadEffectLayer(int32_t layer, const char* file, bool flag) {
  Log("LoadEffectLayer(" + I(layer) + "," + U(file) + "," + B(flag) + ")");
  return true;
}
bool RecordingPresenter::EffectIn(int32_t layer, int32_t time, const char* pattern) {
  Log("EffectIn(" + I(layer) + "," + I(time) + "," + U(pattern) + ")");
  return true;
}
bool RecordingPresenter::EffectOut(int32_t layer, int32_t time, const char* pattern) {
  Log("EffectOut(" + I(layer) + "," + I(time) + "," + U(pattern) + ")");
  return true;
}
bool RecordingPresenter::LensFlare(int32_t x, int32_t y, int32_t a, int32_t b, int32_t c) {
  Log("LensFlare(" + I(x) + "," + I(y) + "," + I(a) + "," + I(b) + "," + I(c) + ")");
  return true;
}
bool RecordingPresenter::Zoom(int32_t a, int32_t b, int32_t c, int32_t d, int32_t e) {
  Log("Zoom(" + I(a) + "," + I(b) + "," + I(c) + "," + I(d) + "," + I(e) + ")");
  return true;
}
bool RecordingPresenter::SetSprite(int32_t id, int32_t v) {
  Log("SetSprite(" + I(id) + "," + I(v) + ")");
  return true;
}
bool RecordingPresenter::SetSpriteImg(const char* file) {
  Log("SetSpriteImg(" + U(file) + ")");
  return true;
}
bool RecordingPresenter::SetAddBlend(bool on) {
  Log("SetAddBlend(" + B(on) + ")");
  return true;
}
bool RecordingPresenter::SetWaitCheck(bool on) {
  Log("SetWaitCheck(" + B(on) + ")");
  return true;
}
bool RecordingPresenter::StartSpriteMovie(bool on) {
  Log("StartSpriteMovie(" + B(on) + ")");
  return true;
}
bool RecordingPresenter::SpriteAnimeClear(int32_t id, int32_t v) {
  Log("SpriteAnimeClear(" + I(id) + "," + I(v) + ")");
  return true;
}
bool RecordingPresenter::SpriteAnimeMove(AdvTweenVariant var, int32_t id, float x, float y, float z, int32_t time,
                                         int32_t flag) {
  // The variant suffix is placed before the parenthesis, so a kD move is logged as
  // "SpriteAnimeMoveD(...)".
  Log(std::string("SpriteAnimeMove") + V(var) + "(" + I(id) + "," + F(x) + "," + F(y) + "," + F(z) + "," + I(time) +
      "," + I(flag) + ")");
  return true;
}
bool RecordingPresenter::SpriteAnimeRot(AdvTweenVariant var, int32_t id, float a, float b, float c, float d,
                                        int32_t time, int32_t flag) {
  Log(std::string("SpriteAnimeRot") + V(var) + "(" + I(id) + "," + F(a) + "," + F(b) + "," + F(c) + "," + F(d) + "," +
      I(time) + "," + I(flag) + ")");
  return true;
}
bool RecordingPresenter::SpriteAnimeScale(AdvTweenVariant var, int32_t id, float x, float y, float z, int32_t time,
                                          int32_t flag) {
  Log(std::string("SpriteAnimeScale") + V(var) + "(" + I(id) + "," + F(x) + "," + F(y) + "," + F(z) + "," + I(time) +
      "," + I(flag) + ")");
  return true;
}
bool RecordingPresenter::SpriteAnimeColor(AdvTweenVariant var, int32_t id, float c2, float c3, float c4, float c1,
                                          float c5, int32_t time, int32_t flag) {
  // The colour arguments are logged in parameter order, c2 c3 c4 c1 c5, not numeric order.
  Log(std::string("SpriteAnimeColor") + V(var) + "(" + I(id) + "," + F(c2) + "," + F(c3) + "," + F(c4) + "," + F(c1) +
      "," + F(c5) + "," + I(time) + "," + I(flag) + ")");
  return true;
}
bool RecordingPresenter::SpriteAnimeWait(int32_t id, float time, int32_t a, int32_t b) {
  Log("SpriteAnimeWait(" + I(id) + "," + F(time) + "," + I(a) + "," + I(b) + ")");
  return true;
}
bool RecordingPresenter::SpriteAnimeParts(int32_t id, int32_t a, float time, int32_t b, int32_t c) {
  Log("SpriteAnimeParts(" + I(id) + "," + I(a) + "," + F(time) + "," + I(b) + "," + I(c) + ")");
  return true;
}
bool RecordingPresenter::SpriteCut(int32_t id, int32_t a, float w, float h) {
  Log("SpriteCut(" + I(id) + "," + I(a) + "," + F(w) + "," + F(h) + ")");
  return true;
}
bool RecordingPresenter::SpriteAnimeStart(int32_t id) {
  Log("SpriteAnimeStart(" + I(id) + ")");
  return true;
}

void RecordingServices::PlayMusic(const char* file, const char* second, int32_t loop, int32_t fadeSpeed) {
  // Service entries use their own short names (FadeOut, ClearFile, VoiceVolume, UnlockScene,
  // SetRoute and so on), which is what tests match against.
  log_.push_back("PlayMusic(" + U(file) + "," + U(second) + "," + I(loop) + "," + I(fadeSpeed) + ")");
}
void RecordingServices::PlayEffect(int32_t channel, const char* file, int32_t loop, int32_t fadeSpeed, int32_t level) {
  log_.push_back("PlayEffect(" + I(channel) + "," + U(file) + "," + I(loop) + "," + I(fadeSpeed) + "," + I(level) +
                 ")");
}
void RecordingServices::FadeOutChannel(int32_t channel, int32_t speed) {
  log_.push_back("FadeOut(" + I(channel) + "," + I(speed) + ")");
}
void RecordingServices::ClearChannelFileName(int32_t channel) { log_.push_back("ClearFile(" + I(channel) + ")"); }
void RecordingServices::ApplyVoiceVolume(int32_t number) { log_.push_back("VoiceVolume(" + I(number) + ")"); }
void RecordingServices::PlayVoice(const char* file, int32_t param) {
  log_.push_back("PlayVoice(" + U(file) + "," + I(param) + ")");
}
void RecordingServices::UnlockOmakeSceneByLabel(int32_t label) { log_.push_back("UnlockScene(" + I(label) + ")"); }
void RecordingServices::SetCgFlag(uint32_t word, uint32_t bit) {
  log_.push_back("SetCgFlag(" + I(word) + "," + I(bit) + ")");
}
void RecordingServices::SetShareFlag(uint32_t index, uint32_t value) {
  log_.push_back("SetShareFlag(" + I(index) + "," + I(value) + ")");
}
void RecordingServices::UnlockGalleryCategory(int32_t general, int32_t category) {
  log_.push_back("UnlockGallery(" + I(general) + "," + I(category) + ")");
}
void RecordingServices::SetScenarioRoute(int32_t value) { log_.push_back("SetRoute(" + I(value) + ")"); }
void RecordingServices::SetScenarioHero(uint16_t value) { log_.push_back("SetHero(" + I(value) + ")"); }
bool RecordingServices::ChangeScene(int32_t id, int32_t push) {
  log_.push_back("ChangeScene(" + I(id) + "," + I(push) + ")");
  // Only ChangeScene updates currentScene; RequestSceneChange merely logs.
  currentScene = id;
  return true;
}
void RecordingServices::RequestSceneChange(int32_t id, int32_t push) {
  log_.push_back("RequestScene(" + I(id) + "," + I(push) + ")");
}
void RecordingServices::SetSlgStartRequest(int32_t value) { log_.push_back("SlgStartRequest(" + I(value) + ")"); }
void RecordingServices::OpenUrl(const char* url) { log_.push_back("OpenUrl(" + U(url) + ")"); }
void RecordingServices::ShowDebugBox(const char* text, const char* title) {
  log_.push_back("DebugBox(" + U(text) + "|" + U(title) + ")");
}

// Installs the doubles before any script can run and points the clock override at clock_. It
// clears the quit request, script fault and first-run flag so state from an earlier test cannot
// leak into this one.
void InterpTest::SetUp() {
  InstallMember(&CoreServices::errorBoxes, &boxes_);
  InstallMember(&ScenarioServices::presenter, &presenter_);
  InstallMember(&ScenarioServices::adv, &services_);
  SetGameClockOverride(&ClockFn, &clock_);
  g_QuitRequested.store(false);
  ClearScriptFault();
  ResetScriptFirstRunFlag();
  GameMode = game_mode::kMainScript;
  StoryEventBlockFlag = 0;
  ReturnToSlgFlag = 0;
  AdvEventNumber = 0;
}

void InterpTest::TearDown() {
  // Uninstalls the pointers to fixture members so no service table outlives the fixture. It drops
  // loaded so a later test cannot run this test's script.
  InstallMember(&ScenarioServices::presenter, nullptr);
  InstallMember(&ScenarioServices::adv, nullptr);
  InstallMember(&CoreServices::errorBoxes, nullptr);
  SetGameClockOverride(nullptr, nullptr);
  g_QuitRequested.store(false);
  StoryEventBlockFlag = 0;
  ReturnToSlgFlag = 0;
  GameMode = game_mode::kIdle;
  AdvScript& s = GetAdvScript();
  s.loaded = 0;
  s.eventArgument = 0;
}

// Assembles source as "test.v4s". On failure it reports every error, converted to UTF-8, followed
// by the source, and still loads whatever the set holds.
v4fmt::CompiledScriptSet InterpTest::Load(const std::string& source) {
  v4fmt::CompiledScriptSet set;
  std::vector<std::string> errors;
  bool ok = v4fmt::AssembleScript(source, "test.v4s", set, errors);
  std::string all;
  for (const auto& e : errors) all += plat::Cp932ToUtf8(e) + "\n";
  EXPECT_TRUE(ok) << all << source;
  AdvScript& s = GetAdvScript();
  // LoadBytes runs first because it calls Reset. Writing labels, switches and events after it
  // keeps Reset from wiping them.
  LoadBytes(set.bytecode);
  for (size_t i = 0; i < set.labelOffsets.size(); ++i) s.labelOffsets[i] = set.labelOffsets[i];
  for (size_t i = 0; i < v4fmt::kSwitchCount; ++i) {
    s.switches[i] = set.switchInit[i];
    // Names are cut to one byte less than the field, so the last byte of each field is never
    // written by this copy.
    std::string n = set.switchNames[i].substr(0, v4fmt::kScriptNameField - 1);
    // Switch names sit kScriptNameField bytes apart, while label names use the
    // kLabelNameRecordSize stride.
    std::copy(n.begin(), n.end(), s.switchNames.begin() + static_cast<long>(i * v4fmt::kScriptNameField));
  }
  // Each event record keeps its bytecode offset as a little-endian 32-bit value at byte 64 of the
  // record. Event n gets ev.second.
  for (const auto& [n, ev] : set.events) le::Put32(&s.events[n * v4fmt::kEventRecordSize + 64], ev.second);
  for (size_t i = 0; i < set.labelNames.size(); ++i) {
    std::string n = set.labelNames[i].substr(0, v4fmt::kScriptNameField - 1);
    std::copy(n.begin(), n.end(), s.labelNames.begin() + static_cast<long>(i * v4fmt::kLabelNameRecordSize));
  }
  return set;
}

void InterpTest::LoadBytes(const std::vector<uint8_t>& code) {
  AdvScript& s = GetAdvScript();
  s.Reset();
  // Every event slot is marked kNoEvent first, so slots that Load does not fill afterwards read as
  // absent.
  for (size_t i = 0; i < v4fmt::kEventCount; ++i)
    le::Put32(&s.events[i * v4fmt::kEventRecordSize + 64], v4fmt::kNoEvent);
  std::copy(code.begin(), code.end(), s.bytecode.begin());
  s.bytecodeSize = static_cast<uint32_t>(code.size());
  s.loaded = 1;
  s.setNumber = -1;  // no read-message file is written for an in-memory set
  s.pc = 0;
  // Starting lastTick at the current clock makes the first RunScript see exactly stepMs elapsed
  // since the load.
  s.lastTick = clock_;
  s.waitRemaining = 0;
  // -1 means no label to jump to when a wait ends.
  s.waitJumpLabel = -1;
  s.eventArgument = 0;
}

// Each call adds stepMs to the clock before stepping, so timed waits run out: with stepMs 600, a
// #Wait 500 ends on the next call. It returns how many steps reported that the script continues.
// That is maxCalls if the script never stops.
int InterpTest::RunToEnd(int maxCalls, uint32_t stepMs) {
  int continued = 0;
  for (int i = 0; i < maxCalls; ++i) {
    clock_ += stepMs;
    if (!RunScript(GetAdvScript())) return continued;
    ++continued;
  }
  return continued;
}

std::string InterpTest::Log() const {
  std::string out;
  // Entries are joined with "; ", with no separator before the first one.
  for (const auto& l : log_) out += (out.empty() ? "" : "; ") + l;
  return out;
}

// A linear search by name. An unknown label records a non-fatal failure and returns 0, which is
// also the set's start, so the test keeps running.
uint32_t InterpTest::LabelOffset(const v4fmt::CompiledScriptSet& set, const std::string& name) const {
  for (size_t i = 0; i < set.labelNames.size(); ++i)
    if (set.labelNames[i] == name) return set.labelOffsets[i];
  ADD_FAILURE() << "no label " << name;
  return 0;
}

}  // namespace v4test
