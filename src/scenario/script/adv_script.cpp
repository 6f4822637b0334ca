/*
 * Holds the scenario interpreter's whole script state in one AdvScript: the loaded set's bytecode
 * and tables, the call stack, the save point, the backlog, the read-message flags and the debug
 * watch list. A set loads by reading its set-name file, then each descrambled area file, then
 * checking the block-label signature and the bytecode check value. Only then does loaded become
 * set, which the position, label and switch lookups require. MarkSavePoint copies live state into
 * the savePoint fields that SaveAdvData writes as adv.dat blocks; LoadAdvData checks every field,
 * loads the saved set if needed and restores that state. GetAdvScript owns the single instance,
 * and the free functions at the end forward to it.
 */
#include "scenario/script/adv_script.h"

#include <cstdio>
#include <algorithm>
#include <cstring>
#include <utility>

#include "core/error_box.h"
#include "core/file_io.h"
#include "core/game_file.h"
#include "core/record_file.h"
#include "core/app_state.h"
#include "formats/script/adv_opcodes.h"
#include "platform/fs/fs.h"
#include "platform/text/cp932.h"
#include "platform/text/log.h"

using namespace v4fmt;

namespace {

// Called by NotifyWatchWindow for watched switches; null means no one is notified.
WatchWindowNotifier g_watchNotifier = nullptr;

// Copies at most outSize-1 bytes, cut by SjisCutLength so a two-byte character is not split, and
// always NUL-terminates. A null text becomes empty, and outSize must be nonzero.
void CopySjis(char* out, size_t outSize, const char* text) {
  if (!text) text = "";
  size_t n = plat::SjisCutLength(text, outSize - 1);
  std::memcpy(out, text, n);
  out[n] = '\0';
}

// Equality of a text with a fixed field that need not hold a NUL.
bool FieldEquals(const uint8_t* field, size_t fieldSize, const char* name) {
  // For example, a field holding "abc" then NUL matches "abc" but not "ab" (field[2] is 'c') or
  // "abcd". A name exactly fieldSize long matches without any NUL.
  size_t len = std::strlen(name);
  if (len == 0 || len > fieldSize) return false;
  if (std::memcmp(field, name, len) != 0) return false;
  return len == fieldSize || field[len] == 0;
}

// A plain function pointer target, installed by GetAdvScript, through which the error-box code
// reaches the instance's FormatLastScript.
void FormatLastScriptThunk(char* out, size_t outSize, const char* message) {
  GetAdvScript().FormatLastScript(out, outSize, message);
}

// Reader of adv.dat's descrambled fixed part.
uint32_t Le32(const std::vector<uint8_t>& b, size_t at) { return le::Get32(&b[at]); }

}  // namespace

// Every area is allocated once at its full fixed size, so loads write into it without
// reallocating. Each watch slot starts at -1, meaning empty.
AdvScript::AdvScript()
    : bytecode(kBytecodeAreaSize, 0),
      switches(kSwitchCount, 0),
      savePointSwitches(kSwitchCount, 0),
      switchNames(kSwitchCount * kScriptNameField, 0),
      labelOffsets(kLabelCount, 0),
      labelNames(kLabelNameRecords * kLabelNameRecordSize, 0),
      events(kEventCount * kEventRecordSize, 0),
      messageOffsets(kMessageCount, 0),
      sourceFileNames(kSourceFileCount * kScriptNameField, 0),
      watchSnapshot(kSwitchCount, 0),
      watchFlags(kSwitchCount, 0),
      readMessages(kReadMessageFileSize, 0) {
  for (int32_t& w : watchList) w = -1;
}

AdvScript::~AdvScript() = default;

// ---------------------------------------------------------------------------------------------
// Script sets

FixedPath AdvScript::ModulePath(const char* relative) const {
  FixedPath p(GetModuleDir());
  p.Append(relative);
  return p;
}

FixedPath AdvScript::SetFilePath(const char* extension) const {
  FixedPath p(GetModuleDir());
  p.Append(baseName);
  p.Append(extension);
  return p;
}

// Returns false only when the file cannot be read. The parsed name may still be empty, which
// LoadStartLabelList checks. set must be 0 or 1, since it indexes kScriptSetNameFile.
bool AdvScript::ReadSetName(int set, char* out, size_t outSize) const {
  // The set-name file is resolved against the module folder like every other data file, so the
  // program finds its data wherever it is started from.
  uint8_t buf[262] = {};
  int32_t n = ReadFileInto(ModulePath(kScriptSetNameFile[set]), buf, sizeof buf);
  if (n < 0) return false;
  ParseScriptSetName(buf, static_cast<size_t>(n), out, outSize);
  return true;
}

void AdvScript::Reset() { ResetState(true); }

// LoadScriptSet passes false because it overwrites and zero-fills the areas itself. The watch
// flags are rebuilt from watchList, so watched switches survive a reset. The stacks, backlog,
// voice, wait and pc return to their start values, and loaded drops to 0.
void AdvScript::ResetState(bool clearAreas) {
  // Nothing is written past bytecodeSize, so the rest of the 16 MB area is still zero: clearing
  // the loaded bytes alone keeps a set load from touching megabytes the last set never used.
  std::fill_n(bytecode.begin(), std::min<size_t>(bytecodeSize, bytecode.size()), 0);
  bytecodeSize = 0;
  if (clearAreas) {
    std::fill(switches.begin(), switches.end(), 0);
    std::fill(switchNames.begin(), switchNames.end(), 0);
    std::fill(labelOffsets.begin(), labelOffsets.end(), 0);
    std::fill(labelNames.begin(), labelNames.end(), 0);
    std::fill(events.begin(), events.end(), 0);
    std::fill(messageOffsets.begin(), messageOffsets.end(), 0);
    std::fill(sourceFileNames.begin(), sourceFileNames.end(), 0);
  }
  callDepth = 0;
  std::memset(returnStack, 0, sizeof returnStack);
  savePointCallDepth = 0;
  std::memset(savePointReturnStack, 0, sizeof savePointReturnStack);
  std::memset(blockLabel, 0, sizeof blockLabel);
  std::memset(blHeader, 0, sizeof blHeader);
  std::fill(watchFlags.begin(), watchFlags.end(), 0);
  for (int32_t w : watchList) {
    if (w >= 0 && static_cast<size_t>(w) < kSwitchCount) watchFlags[w] = 1;
  }
  backlog.clear();
  voicePending = 0;
  pendingVoice = AdvVoiceRecord{};
  loaded = 0;
  lastTick = 0;
  waitRemaining = 0;
  waitJumpLabel = -1;
  pc = 0;
  startPending = true;
  worldChanged = false;
}

bool AdvScript::LoadScriptFiles(int set) {
  // Before the set changes, the read-message flags of the set in use are written back to its file.
  if (loaded && (setNumber == 0 || setNumber == 1)) SaveSystemSwitches();
  if (set < 0 || set > 1) return false;
  // setNumber and loaded are dropped first, so a failure below leaves no set marked as loaded.
  setNumber = -1;
  loaded = 0;
  std::memset(baseName, 0, sizeof baseName);
  if (!ReadSetName(set, baseName, sizeof baseName)) {
    plat::Log("script", "set-name file %s cannot be read", kScriptSetNameFile[set]);
    return false;
  }
  setNumber = set;
  char name[sizeof baseName];
  std::memcpy(name, baseName, sizeof name);
  LoadScriptSet(name);
  if (!loaded) {
    setNumber = -1;
    return false;
  }
  // Only a set that loaded gets its read-message flags, read from that set's own file.
  LoadSystemSwitches();
  return true;
}

void AdvScript::LoadScriptSet(const char* name) {
  // The areas are cleared behind what their files fill below, not whole beforehand.
  ResetState(false);
  if (name != baseName) CopySjis(baseName, sizeof baseName, name);
  // The bytecode file's byte count becomes bytecodeSize. A failed, negative read counts as 0 and
  // is refused below, after the other files have been read.
  int32_t n =
      ReadFileDescrambled(SetFilePath(".sd"), bytecode.data(), static_cast<int32_t>(bytecode.size()), kScriptSeed);
  bytecodeSize = n > 0 ? static_cast<uint32_t>(n) : 0;
  // Each area as a byte pointer and byte length, indexed like kScriptFiles; the last entry is
  // empty.
  const auto area = [](auto& v) { return std::pair(reinterpret_cast<uint8_t*>(v.data()), v.size() * sizeof(v[0])); };
  const std::pair<uint8_t*, size_t> areas[kScriptFileCount] = {
      area(bytecode),    area(switches),        area(labelOffsets), area(messageOffsets), area(labelNames),
      area(switchNames), area(sourceFileNames), area(events),       {nullptr, 0},
  };
  // The areas are little-endian integer arrays on a little-endian host.
  static_assert(sizeof(int32_t) == 4 && sizeof(uint32_t) == 4);
  // Reads each area file from kFileSw up to but not including kFileBl, taking at most the smaller
  // of the file's table size and the area. Bytes a file did not fill are zeroed so nothing of the
  // last set remains. The watch snapshot is taken right after the switch file, so watches compare
  // against the set's initial values.
  for (int i = kFileSw; i < kFileBl; ++i) {
    const auto [at, bytes] = areas[i];
    const int32_t got =
        ReadFileDescrambled(SetFilePath(kScriptFiles[i].extension), at,
                            static_cast<int32_t>(std::min(kScriptFiles[i].areaSize, bytes)), kScriptSeed);
    const size_t filled = got > 0 ? static_cast<size_t>(got) : 0;
    std::memset(at + filled, 0, bytes - filled);
    if (i == kFileSw) SnapshotSwitches();
  }
  // The block-label file is read only for its header, which begins with the signature checked
  // below.
  std::memset(blHeader, 0, sizeof blHeader);
  ReadFileDescrambled(SetFilePath(".bl"), blHeader, sizeof blHeader, kScriptSeed);
  // A set without bytecode or made for another program is refused; offsets past the bytecode are
  // reported (the interpreter bounds every read, so they stop the script where they are used).
  if (n <= 0) {
    plat::Log("script", "script set %s refused: no bytecode", baseName);
    return;
  }
  if (std::memcmp(blHeader, kScriptSignature.data(), kSignatureSize) != 0) {
    plat::Log("script", "script set %s refused: its signature is not this program's", baseName);
    return;
  }
  // The assembler's check of the bytecode (sets made before it carry none).
  if (VerifyBytecodeCheck(labelNames.data(), bytecode.data(), bytecodeSize) < 0) {
    plat::Log("script", "script set %s refused: its bytecode does not match the set's check value", baseName);
    return;
  }
  size_t pastEnd = 0;
  // Counts offsets strictly greater than bytecodeSize, so an offset equal to it is not counted.
  for (uint32_t offset : labelOffsets) pastEnd += offset > bytecodeSize;
  for (uint32_t offset : messageOffsets) pastEnd += offset > bytecodeSize;
  if (pastEnd)
    plat::Log("script", "script set %s: %zu label or message offsets lie past its bytecode", baseName, pastEnd);
  // Reached only when the bytecode, signature and check value all pass.
  loaded = 1;
}

// Checks that a set can start without loading it: the name file must be readable, the name
// non-empty and well formed, and the block-label file readable and signed. Each failure leaves a
// message for StartLabelListFailure. setNumber stays -1 and loaded stays 0 even on success.
bool AdvScript::LoadStartLabelList(int set) {
  startFailure.clear();
  if (set < 0 || set > 1) return false;
  setNumber = -1;
  loaded = 0;
  std::memset(baseName, 0, sizeof baseName);
  if (!ReadSetName(set, baseName, sizeof baseName)) {
    startFailure = std::string(kScriptSetNameFile[set]) + ": cannot be read (it names the script set)";
    return false;
  }
  if (!baseName[0]) {
    startFailure = std::string(kScriptSetNameFile[set]) + ": names no script set";
    plat::Log("script", "%s", startFailure.c_str());
    return false;
  }
  // A damaged name file must not become a path: the name is a relative path of printable ASCII and
  // whole two-byte characters.
  const auto* name = reinterpret_cast<const unsigned char*>(baseName);
  // A lead byte takes its trail with it. For example, a lead followed by 0x41 passes and i skips
  // the trail, while a lead at the end reads the terminator as trail 0 and fails the 0x40 floor.
  // Single bytes must be printable ASCII other than ':'.
  for (size_t i = 0; name[i]; ++i) {
    const bool lead = plat::IsSjisLead(name[i]);
    const unsigned char trail = lead ? name[i + 1] : 0;
    const bool ok =
        lead ? trail >= 0x40 && trail <= 0xFC && trail != 0x7F : name[i] >= 0x20 && name[i] < 0x7F && name[i] != ':';
    if (!ok) {
      startFailure = std::string(kScriptSetNameFile[set]) + ": the script set's name is damaged";
      plat::Log("script", "%s", startFailure.c_str());
      return false;
    }
    if (lead) ++i;
  }
  uint8_t header[kSignatureSize] = {};
  const FixedPath blPath = SetFilePath(".bl");
  if (ReadFileDescrambled(blPath, header, sizeof header, kScriptSeed) < 0) {
    // The name may be what is damaged: the box names the file that was read, the log the path tried.
    plat::Log("script", "%s names the script set %s, whose %s cannot be read", kScriptSetNameFile[set], baseName,
              blPath.CStr());
    startFailure =
        std::string(kScriptSetNameFile[set]) + ": the script set it names cannot be read (damaged or missing)";
    return false;
  }
  // A cut block-label file still carries its signature; its labels read as far as they go.
  plat::FileInfo info;
  // A size mismatch is only logged; the signature check below decides.
  if (plat::StatPath(blPath.CStr(), info) && info.size != kScriptFiles[kFileBl].areaSize) {
    plat::Log("script", "%s is %llu bytes, not %zu: damaged or from another build", blPath.CStr(),
              static_cast<unsigned long long>(info.size), kScriptFiles[kFileBl].areaSize);
  }
  if (std::memcmp(header, kScriptSignature.data(), kSignatureSize) != 0) {
    startFailure = std::string(blPath.CStr()) + ": does not begin with this version's script signature";
    plat::Log("script", "%s", startFailure.c_str());
    return false;
  }
  return true;
}

// Rereads only the switch file into the live switches of a loaded set and resets the watch
// snapshot. Switches past what the file holds keep their values, and a failed read returns false.
bool AdvScript::LoadSwitchFile() {
  if (!loaded) return false;
  int32_t n =
      ReadFileDescrambled(SetFilePath(".sw"), switches.data(), static_cast<int32_t>(kSwitchCount * 4), kScriptSeed);
  SnapshotSwitches();
  return n >= 0;
}

// ---------------------------------------------------------------------------------------------
// Position

bool AdvScript::SetPc(uint32_t offset) {
  // The offset is bounded only by kMaxJumpOffset, not by bytecodeSize. startPending stays set
  // until MarkSavePoint clears it.
  if (!loaded || offset > kMaxJumpOffset) return false;
  pc = offset;
  startPending = true;
  return true;
}

bool AdvScript::GotoLabelIndex(int32_t label) {
  // An unused label's offset 0 is accepted and jumps to the bytecode's start.
  if (!loaded || label < 0 || static_cast<size_t>(label) >= kLabelCount) return false;
  return SetPc(labelOffsets[label]);
}

int32_t AdvScript::FindLabelByName(const char* name) const {
  // An empty name would match every unused record: it names nothing.
  if (!loaded || !name || !*name) return -1;
  // A linear search where the first record with the name wins, so duplicate names resolve to the
  // lowest index.
  for (size_t i = 0; i < kLabelNameRecords; ++i) {
    if (FieldEquals(&labelNames[i * kLabelNameRecordSize], kScriptNameField, name)) return static_cast<int32_t>(i);
  }
  return -1;
}

bool AdvScript::GotoLabelName(const char* name) {
  if (!loaded || !name) return false;
  int32_t label = FindLabelByName(name);
  if (label < 0) {
    char text[256];
    char shown[80];
    // The name is cut to 79 bytes at a character boundary for the box.
    CopySjis(shown, sizeof shown, name);
    std::snprintf(text, sizeof text, "ラベル[%s]がシナリオの中にありません", shown);
    ShowErrorBox(text, "EVENT ERR!");
    return false;
  }
  return GotoLabelIndex(label);
}

bool AdvScript::GotoEvent(int32_t event, int32_t argument) {
  if (!loaded) return false;
  // Negative events and events past kEventCount both map to kNoEvent. The offset sits in the event
  // record right after its name field.
  uint32_t offset = event >= 0 ? EventOffset(static_cast<uint32_t>(event)) : kNoEvent;
  if (offset == kNoEvent || !SetPc(offset)) {
    char text[128];
    std::snprintf(text, sizeof text, "ラベル[%d]がありません", event);
    ShowErrorBox(text, "EVENT ERR!");
    return false;
  }
  // The mode and argument change only after a successful jump.
  GameMode = game_mode::kEventScript;
  eventArgument = argument;
  return true;
}

// ---------------------------------------------------------------------------------------------
// Subroutines

bool AdvScript::ScriptGosub(uint32_t returnOffset) {
  if (callDepth >= kCallStackSize) {
    // Overwriting the top entry would send a later return to the wrong place: refuse the call.
    char text[128];
    std::snprintf(text, sizeof text, "サブルーチンの深さが%dを超えました", static_cast<int>(kCallStackSize));
    ShowErrorMessageBox(text, "ERROR");
    return false;
  }
  // callDepth counts filled entries: a push stores at callDepth and then increments it, so depth 0
  // fills entry 0 and leaves depth 1.
  returnStack[callDepth++] = returnOffset;
  return true;
}

// Returns int64 so that -1 for an empty or out-of-range depth stays apart from every uint32
// offset.
int64_t AdvScript::ScriptReturn() {
  if (callDepth < 1 || callDepth > kCallStackSize) {
    ShowErrorMessageBox("サブルーチンの戻り位置が不明です", "ERROR");
    return -1;
  }
  --callDepth;
  return returnStack[callDepth];
}

// ---------------------------------------------------------------------------------------------
// Save point, switches, read messages

void AdvScript::MarkSavePoint(uint32_t message) {
  // Copies the switches, voice and call stack as they stand now. SaveAdvData writes these copies,
  // so later changes do not reach the save. With the at-code flag 0, the point is a message save
  // point.
  savePointMessage = message;
  savePointReserved[kReservedAtCode] = 0;
  savePointReserved[kReservedCodeOffset] = 0;
  savePointSwitches = switches;
  savePointVoice = pendingVoice;
  savePointCallDepth = callDepth;
  std::memcpy(savePointReturnStack, returnStack, sizeof returnStack);
  startPending = false;
}

// A save point at a code offset instead of a message: at-code 1 makes LoadAdvData resume at that
// offset.
void AdvScript::MarkResumePoint(uint32_t offset) {
  MarkSavePoint(0);
  savePointReserved[kReservedAtCode] = 1;
  savePointReserved[kReservedCodeOffset] = offset;
}

// Writes the flags atomically, and only for set 0 or 1. A failed write is logged and the flags
// stay in memory.
void AdvScript::SaveSystemSwitches() {
  if (setNumber != 0 && setNumber != 1) return;
  if (!WriteWholeFile(ModulePath(kReadMessageFile[setNumber]), readMessages.data(),
                      static_cast<int32_t>(readMessages.size()), FileWrite::kAtomic)) {
    plat::Log("script", "read-message file %s cannot be written", kReadMessageFile[setNumber]);
  }
}

// Starts from all-unread. A file that reads at the expected size replaces the flags. A refused
// file goes to SetRecordAside, and in both the refused and missing cases the all-unread flags are
// written out.
void AdvScript::LoadSystemSwitches() {
  if (setNumber != 0 && setNumber != 1) return;
  std::fill(readMessages.begin(), readMessages.end(), 0);
  const FixedPath path = ModulePath(kReadMessageFile[setNumber]);
  std::vector<uint8_t> bytes;
  std::string why;
  switch (ReadRecordFile(path, static_cast<int64_t>(readMessages.size()), bytes, why)) {
    case RecordRead::kRead:
      readMessages = std::move(bytes);
      return;
    case RecordRead::kRefused:
      SetRecordAside(path, "script", why.c_str(), "no message counts as read");
      break;
    case RecordRead::kMissing:
      break;
  }
  SaveSystemSwitches();
}

// Negative and out-of-range numbers count as unread.
bool AdvScript::IsMessageReadFlag(int64_t n) const {
  return n >= 0 && static_cast<size_t>(n) < kReadMessageFileSize && readMessages[static_cast<size_t>(n)] != 0;
}

void AdvScript::SetMessageRead(uint32_t n) {
  if (n < kReadMessageFileSize) readMessages[n] = 1;
}

void AdvScript::SnapshotSwitches() { watchSnapshot = switches; }

bool AdvScript::FindSwitchByName(const char* name, int32_t* value) const {
  // value is 0 unless a name matches; the first switch with the name wins.
  if (value) *value = 0;
  if (!loaded || !name || !*name) return false;
  for (size_t i = 0; i < kSwitchCount; ++i) {
    if (FieldEquals(&switchNames[i * kScriptNameField], kScriptNameField, name)) {
      if (value) *value = switches[i];
      return true;
    }
  }
  return false;
}

// ---------------------------------------------------------------------------------------------
// Error context and bounded views

std::string AdvScript::LabelName(uint32_t label) const {
  if (label >= kLabelNameRecords) return {};
  char buf[kScriptNameField + 1];
  CopyNameField(&labelNames[label * kLabelNameRecordSize], kScriptNameField, buf, sizeof buf);
  return buf;
}

std::string AdvScript::SwitchName(uint32_t sw) const {
  if (sw >= kSwitchCount) return {};
  char buf[kScriptNameField + 1];
  CopyNameField(&switchNames[sw * kScriptNameField], kScriptNameField, buf, sizeof buf);
  return buf;
}

std::string AdvScript::SourceFileName(uint32_t index) const {
  if (index >= kSourceFileCount) return {};
  char buf[kScriptNameField + 1];
  CopyNameField(&sourceFileNames[index * kScriptNameField], kScriptNameField, buf, sizeof buf);
  return buf;
}

uint32_t AdvScript::EventOffset(uint32_t event) const {
  if (event >= kEventCount) return kNoEvent;
  return le::Get32(&events[event * kEventRecordSize + kScriptNameField]);
}

// Appends the last executed script's source file, line and opcode name to message, then copies the
// whole with CopySjis, so a long result is cut at a character boundary. A null message gives an
// empty out.
void AdvScript::FormatLastScript(char* out, size_t outSize, const char* message) const {
  if (!out || outSize == 0) return;
  if (!message) {
    out[0] = '\0';
    return;
  }
  std::string file = SourceFileName(fileIndex);
  std::string text = message;
  char line[16];
  std::snprintf(line, sizeof line, "%d", static_cast<int>(lineNumber));
  text += "\n直前に実行されたスクリプト\nファイル:";
  text += file;
  text += "\n行番号:";
  text += line;
  text += "\nスクリプト:";
  text += GetAdvOpcodeInfo(opcode).name;
  CopySjis(out, outSize, text.c_str());
}

// ---------------------------------------------------------------------------------------------
// Backlog

void AdvScript::AddBacklogEntry(const char* speaker, const char* text, const char* voiceName, int32_t voiceNumber,
                                int32_t voiceParam) {
  // The newest entry goes to index 0; beyond kBacklogMax, the oldest entries at the back are
  // dropped.
  AdvBacklogEntry e;
  CopySjis(e.speaker, sizeof e.speaker, speaker);
  CopySjis(e.text, sizeof e.text, text);
  CopySjis(e.voiceName, sizeof e.voiceName, voiceName);
  e.voiceNumber = voiceNumber;
  e.voiceParam = voiceParam;
  backlog.push_front(e);
  while (backlog.size() > kBacklogMax) backlog.pop_back();
}

const AdvBacklogEntry* AdvScript::GetBacklogEntry(int64_t i) const {
  // Index 0 is the newest entry; an index out of range gives null.
  if (i < 0 || static_cast<size_t>(i) >= backlog.size()) return nullptr;
  return &backlog[static_cast<size_t>(i)];
}

// ---------------------------------------------------------------------------------------------
// Debug watch

void AdvScript::AddWatchSwitch(int32_t n) {
  // Ignores switches that are out of range or already listed. When every slot is taken, the switch
  // is not added.
  if (n < 0 || static_cast<size_t>(n) >= kSwitchCount) return;
  for (size_t i = 0; i < kWatchListSize; ++i) {
    if (watchList[i] == n) return;
  }
  for (size_t i = 0; i < kWatchListSize; ++i) {
    if (watchList[i] == -1) {
      watchList[i] = n;
      watchFlags[n] = 1;
      return;
    }
  }
}

void AdvScript::RemoveWatchSwitch(int32_t n) {
  if (n < 0 || static_cast<size_t>(n) >= kSwitchCount) return;
  watchFlags[n] = 0;
  size_t out = 0;
  for (size_t i = 0; i < kWatchListSize; ++i) {
    // Compacts the list while keeping the order of the remaining entries.
    if (watchList[i] != n) watchList[out++] = watchList[i];
  }
  while (out <= kWatchListSize) watchList[out++] = -1;
}

void AdvScript::ClearWatchList() {
  std::fill(watchFlags.begin(), watchFlags.end(), 0);
  for (int32_t& w : watchList) w = -1;
}

bool AdvScript::IsSwitchWatched(int32_t n) const {
  return n >= 0 && static_cast<size_t>(n) < kSwitchCount && watchFlags[n] != 0;
}

// Shows a box for each watched switch whose value differs from the snapshot, then takes a new
// snapshot, so each change is reported once.
void AdvScript::CheckWatchedSwitches() {
  for (size_t i = 0; i < kSwitchCount; ++i) {
    if (!watchFlags[i] || switches[i] == watchSnapshot[i]) continue;
    char text[256];
    std::snprintf(text, sizeof text, "変数[ %s ]   [ %d ] --> [ %d ]", SwitchName(static_cast<uint32_t>(i)).c_str(),
                  watchSnapshot[i], switches[i]);
    ShowErrorMessageBox(text, "WatchSw 変数の変化");
  }
  SnapshotSwitches();
}

// ---------------------------------------------------------------------------------------------
// adv.dat

bool AdvScript::SaveAdvData(const FixedPath& path) {
  TakePendingStart();
  // The blocks in file order are the set number, the save-point switches, the switch names, the
  // depth with the return stack (68 bytes), and the message with 16 reserved words. Then come the
  // voice name with its number and param, the window-state size, and the window state if there is
  // one.
  std::vector<uint8_t> b1(4), b2(kSwitchCount * 4), b4(68), b5(68), b6(72), b7(4), b8;
  le::Put32(b1.data(), static_cast<uint32_t>(setNumber));
  for (size_t i = 0; i < kSwitchCount; ++i) le::Put32(&b2[i * 4], static_cast<uint32_t>(savePointSwitches[i]));
  le::Put32(b4.data(), savePointCallDepth);
  for (size_t i = 0; i < kCallStackSize; ++i) le::Put32(&b4[4 + i * 4], savePointReturnStack[i]);
  le::Put32(b5.data(), savePointMessage);
  // Only a message's page is shown again up to its choice; from a code offset the script reaches
  // the choice by itself.
  const bool atMessage = savePointReserved[kReservedAtCode] == 0;
  savePointReserved[kReservedAtChoice] = atMessage && scene && scene->IsChoiceOpen() ? 1 : 0;
  for (size_t i = 0; i < 16; ++i) le::Put32(&b5[4 + i * 4], savePointReserved[i]);
  std::memcpy(b6.data(), savePointVoice.fileName, 64);
  le::Put32(&b6[64], static_cast<uint32_t>(savePointVoice.number));
  le::Put32(&b6[68], static_cast<uint32_t>(savePointVoice.param));
  // A scene that fails to save its window leaves no window block, and the size block then holds 0.
  if (scene && !scene->SaveWindowState(b8)) b8.clear();
  le::Put32(b7.data(), static_cast<uint32_t>(b8.size()));
  SaveBlockList list;
  list.Append(b1.data(), 4);
  list.Append(b2.data(), static_cast<int32_t>(b2.size()));
  list.Append(switchNames.data(), static_cast<int32_t>(switchNames.size()));
  list.Append(b4.data(), 68);
  list.Append(b5.data(), 68);
  list.Append(b6.data(), 72);
  list.Append(b7.data(), 4);
  if (!b8.empty()) list.Append(b8.data(), static_cast<int32_t>(b8.size()));
  // Success only when every appended block was written.
  return WriteBlockFile(path, &list, kScriptSeed, FileWrite::kAtomic) == static_cast<int>(list.Count());
}

bool AdvScript::LoadAdvData(const FixedPath& path) {
  uint8_t* raw = nullptr;
  int32_t size = ReadAllBytes(path, &raw);
  // advFailure holds the reason given by AdvDataFailure and is cleared on every call.
  advFailure.clear();
  if (size < 0) {
    advFailure = "cannot be read";
    return false;
  }
  std::vector<uint8_t> file(raw, raw + size);
  FreeFileBuffer(raw);
  auto refuse = [&](const char* why) {
    plat::Log("script", "adv.dat refused: %s", why);
    advFailure = why;
    return false;
  };
  // The file must hold all seven fixed blocks, which are descrambled in place, each on its own,
  // before anything is read.
  if (file.size() < kAdvFixedSize) return refuse("shorter than its fixed blocks");
  // Each block and the rest were scrambled by themselves.
  static constexpr uint32_t kBlockSizes[7] = {4, kSwitchCount * 4, kSwitchCount * kScriptNameField, 68, 68, 72, 4};
  size_t at = 0;
  size_t blockAt[7];
  for (int i = 0; i < 7; ++i) {
    blockAt[i] = at;
    DescrambleBytes(&file[at], static_cast<int32_t>(kBlockSizes[i]), kScriptSeed);
    at += kBlockSizes[i];
  }
  // Whatever follows the fixed blocks is the window state, descrambled as one piece.
  size_t restSize = file.size() - at;
  if (restSize) DescrambleBytes(&file[at], static_cast<int32_t>(restSize), kScriptSeed);

  int32_t savedSet = static_cast<int32_t>(Le32(file, blockAt[0]));
  // -1 marks a save made with no set loaded; anything outside -1..1 is refused.
  if (savedSet < -1 || savedSet > 1) return refuse("set number");
  uint32_t depth = Le32(file, blockAt[3]);
  if (depth > kCallStackSize) return refuse("call depth");
  uint32_t stack[kCallStackSize];
  for (size_t i = 0; i < kCallStackSize; ++i) stack[i] = Le32(file, blockAt[3] + 4 + i * 4);
  // Only the used return entries are checked; entries past depth are restored as stored.
  for (size_t i = 0; i < depth; ++i) {
    if (stack[i] > kMaxJumpOffset) return refuse("return position");
  }
  uint32_t message = Le32(file, blockAt[4]);
  if (message >= kMessageCount) return refuse("message number");
  const uint32_t atCode = Le32(file, blockAt[4] + 4 + kReservedAtCode * 4);
  const uint32_t codeOffset = Le32(file, blockAt[4] + 4 + kReservedCodeOffset * 4);
  if (atCode > 1) return refuse("save point kind");
  const uint8_t* voice = &file[blockAt[5]];
  // The voice block's first 64 bytes are its name, which must hold a NUL.
  if (!std::memchr(voice, 0, 64)) return refuse("voice name without its terminator");
  // The size word must equal the rest exactly: with a rest of 100 bytes, a size of 100 passes,
  // while 99 or 101 is refused.
  uint32_t stateSize = Le32(file, blockAt[6]);
  if (stateSize > restSize) return refuse("window state longer than the file");
  if (stateSize < restSize) return refuse("bytes after the window state");

  if (savedSet == -1) {
    // Saved before any script set was loaded (the strategy game started from the title): there
    // is no scenario position to restore, and the game goes on with no set, as it was saved.
    if (loaded) SaveSystemSwitches();
    loaded = 0;
    setNumber = -1;
    voicePending = 0;
    pendingVoice = AdvVoiceRecord{};
    waitRemaining = 0;
    waitJumpLabel = -1;
    backlog.clear();
    pendingWindowState.clear();
    windowStatePending = false;
    return true;
  }

  // Everything is checked before the game changes: the resume offset comes from the saved set's
  // message table, read on its own while another set (or none) is loaded.
  const bool changeSet = !loaded || savedSet != setNumber;
  uint32_t resume = 0;
  uint32_t codeSize = bytecodeSize;
  if (changeSet) {
    char savedName[sizeof baseName] = {};
    if (!ReadSetName(savedSet, savedName, sizeof savedName)) return refuse("the saved script set cannot be found");
    FixedPath table(GetModuleDir());
    table.Append(savedName);
    table.Append(kScriptFiles[kFileTko].extension);
    std::vector<uint32_t> offsets(kMessageCount, 0);
    if (ReadFileDescrambled(table, offsets.data(), static_cast<int32_t>(kMessageCount * 4), kScriptSeed) < 0)
      return refuse("the saved script set's message table cannot be read");
    // A code save point resumes at its stored offset, a message save point at its message's
    // offset.
    resume = atCode ? codeOffset : offsets[message];
    // The saved set's bytecode, as its loader will read it (at most the bytecode area).
    FixedPath code(GetModuleDir());
    code.Append(savedName);
    code.Append(".sd");
    uint8_t* bytes = nullptr;
    const int32_t n = ReadAllBytes(code, &bytes);
    // Only the byte count is needed, so the buffer is freed at once.
    if (bytes) FreeFileBuffer(bytes);
    if (n <= 0) return refuse("the saved script set has no bytecode");
    // Capped at the bytecode area, the most LoadScriptSet reads.
    codeSize = static_cast<uint32_t>(std::min(static_cast<size_t>(n), bytecode.size()));
  } else {
    resume = atCode ? codeOffset : messageOffsets[message];
  }
  if (resume > kMaxJumpOffset) return refuse("resume offset");
  // The position must lie inside its set: a flipped message number or return position that
  // still fits its field would otherwise run whatever bytes it lands on.
  if (resume >= codeSize) return refuse("the saved message lies past the script set's bytecode");
  for (size_t i = 0; i < depth; ++i) {
    if (stack[i] > codeSize) return refuse("a return position lies past the script set's bytecode");
  }
  // The file is sound; the saved set comes first, then the state.
  if (changeSet && !LoadScriptFiles(savedSet)) return refuse("the saved script set cannot be loaded");

  for (size_t i = 0; i < kSwitchCount; ++i) {
    switches[i] = static_cast<int32_t>(Le32(file, blockAt[1] + i * 4));
  }
  // The restored state is also the save point, so saving again at once writes the same state.
  savePointSwitches = switches;
  // The switch names come from the save, not from the set's file.
  std::memcpy(switchNames.data(), &file[blockAt[2]], switchNames.size());
  callDepth = depth;
  std::memcpy(returnStack, stack, sizeof stack);
  savePointCallDepth = depth;
  std::memcpy(savePointReturnStack, stack, sizeof stack);
  savePointMessage = message;
  for (size_t i = 0; i < 16; ++i) savePointReserved[i] = Le32(file, blockAt[4] + 4 + i * 4);
  AdvVoiceRecord v;
  std::memcpy(v.fileName, voice, 64);
  v.number = static_cast<int32_t>(le::Get32(voice + 64));
  v.param = static_cast<int32_t>(le::Get32(voice + 68));
  pendingVoice = v;
  savePointVoice = v;
  // A voice is pending only when the saved name is non-empty.
  voicePending = v.fileName[0] != 0 ? 1 : 0;
  // SetPc sets startPending, which the next line clears.
  SetPc(resume);
  startPending = false;  // the save point just restored stands
  worldChanged = false;
  waitRemaining = 0;
  waitJumpLabel = -1;
  backlog.clear();
  // Kept until TakePendingWindowState hands it out.
  pendingWindowState.assign(file.begin() + static_cast<long>(at), file.begin() + static_cast<long>(at + stateSize));
  windowStatePending = stateSize > 0;
  return true;
}

// Hands the pending window state over once; later calls return false until another load provides
// one.
bool AdvScript::TakePendingWindowState(std::vector<uint8_t>& out) {
  if (!windowStatePending) return false;
  out.swap(pendingWindowState);
  pendingWindowState.clear();
  windowStatePending = false;
  return true;
}

// ---------------------------------------------------------------------------------------------
// The program's instance

AdvScript& GetAdvScript() {
  // Created on first use and never deleted; the last-script formatter is installed together with
  // it.
  static AdvScript* script = [] {
    auto* s = new AdvScript();
    SetLastScriptFormatter(&FormatLastScriptThunk);
    return s;
  }();
  return *script;
}

void SetWatchWindowNotifier(WatchWindowNotifier notifier) { g_watchNotifier = notifier; }
void NotifyWatchWindow(int32_t sw) {
  // Notifies only when a notifier is set and the switch is watched.
  if (g_watchNotifier && GetAdvScript().IsSwitchWatched(sw)) g_watchNotifier(sw);
}

// Free functions that forward to the single instance, for callers that do not hold it.
bool LoadScriptFiles(int set) { return GetAdvScript().LoadScriptFiles(set); }
void LoadScriptSet(const char* name) { GetAdvScript().LoadScriptSet(name); }
bool LoadStartLabelList(int set) { return GetAdvScript().LoadStartLabelList(set); }
const char* StartLabelListFailure() { return GetAdvScript().StartFailure().c_str(); }
bool SetPc(uint32_t offset) { return GetAdvScript().SetPc(offset); }
bool ScriptGosub(uint32_t returnOffset) { return GetAdvScript().ScriptGosub(returnOffset); }
int64_t ScriptReturn() { return GetAdvScript().ScriptReturn(); }
void MarkSavePoint(uint32_t message) { GetAdvScript().MarkSavePoint(message); }
bool IsMessageReadFlag(int64_t n) { return GetAdvScript().IsMessageReadFlag(n); }
uint32_t GetBacklogCount() { return GetAdvScript().GetBacklogCount(); }
const AdvBacklogEntry* GetBacklogEntry(int64_t i) { return GetAdvScript().GetBacklogEntry(i); }
bool FindSwitchByName(const char* name, int32_t* value) { return GetAdvScript().FindSwitchByName(name, value); }
bool SaveAdvData(const FixedPath& path) { return GetAdvScript().SaveAdvData(path); }
bool LoadAdvData(const FixedPath& path) { return GetAdvScript().LoadAdvData(path); }
const char* AdvDataFailure() { return GetAdvScript().AdvDataFailure().c_str(); }
