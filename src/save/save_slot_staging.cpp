// slg.dat (the world) and prg.dat (game mode, step machine, progress block): read and checked whole
// before anything changes (staged), then committed; and written from the running game.
#include "save/save_slot.h"

#include <array>
#include <bit>
#include <cstring>
#include <string>
#include <vector>

#include "core/app_state.h"
#include "core/file_io.h"
#include "core/game_rand.h"
#include "core/step_machine.h"
#include "platform/byte_order.h"
#include "save/save_slot_internal.h"
#include "save/slg_words.h"
#include "save/system_files.h"
#include "save/war_save_registry.h"
#include "scenario/script/adv_script.h"
#include "sound/busyo_voice.h"
#include "world/ai/ai_entry.h"
#include "world/record_lists.h"
#include "world/scenario_tables.h"
#include "world/turn/turn_loop.h"
#include "world/turn/war_phase.h"
#include "world/world_ports.h"
#include "world/world_tables.h"

// The tables and words are copied to and from the file as they lie in memory.
static_assert(std::endian::native == std::endian::little);

uint8_t ProgressReserved[kProgressReservedBytes];

namespace save_slot {

// ---- slg.dat field list ----

namespace {

// The fixed blocks in file order. For a save the scratch is filled from the game first; for a
// load the war-phase fields are registered for loading and the scratch is applied afterwards.
void BuildSlgFixedList(SaveBlockList& list, SlgScratch& s, bool forSave) {
  // The list is rebuilt on each call. The order of the Append calls is the file layout, so
  // staging, committing and writing agree only because they all use this one builder.
  list.Clear();
  list.Append(KuniTable, sizeof KuniTable);
  list.Append(SiroTable, sizeof SiroTable);
  list.Append(DaimyoTable, sizeof DaimyoTable);
  list.Append(BusyoTable, sizeof BusyoTable);
  list.Append(DokuBusyoList, sizeof DokuBusyoList);
  // Element 0 of ItemStock is neither saved nor loaded; the file holds kItemCount entries starting
  // at index 1.
  list.Append(&ItemStock[1], kItemCount * sizeof ItemStock[0]);
  list.Append(&TurnCounter, 2);
  list.Append(&GameYear, 2);
  list.Append(&SeasonIndex, 1);
  list.Append(&PlayerDaimyoId, 1);
  list.Append(&TurnSubPhase, 1);
  list.Append(ClanOrderList, sizeof ClanOrderList);
  list.Append(MarchOrderList, sizeof MarchOrderList);
  list.Append(&FirstTurnFlag, 4);
  list.Append(&CurrentKuniId, 1);
  list.Append(&SlgPhaseIndex, 1);
  list.Append(&SlgCommandCode, 1);
  list.Append(&UnificationStage, 4);
  // These two go through the scratch rather than the live values. On a save they are filled below;
  // on a load CommitSlg copies them to the live state after the block copy.
  list.Append(&s.unificationDeclared, 1);
  list.Append(&ScenarioNumber, 4);
  list.Append(&StoryEventBlockFlag, 4);
  list.Append(&ScriptSavedWord, 4);
  list.Append(&SlgSavedWord, 2);
  list.Append(&s.randState, 4);
  if (forSave) {
    // Filling the scratch after its Append is enough, because the list holds addresses that are
    // read only when the file is written.
    s.unificationDeclared = static_cast<uint8_t>(UnificationDeclared);
    s.randState = GetGameRandState();
    // The war-phase fields come right after randState. CheckStagedTurnWords finds where they start
    // from the end offset of the randState block.
    RegisterWarStateForSave(&list);
  } else {
    RegisterWarStateForLoad(&list);
  }
}

// A world never set up (no strategy game yet this run, as before the first game of a story):
// no year and empty clan and march orders. The other words must still lie in their ranges.
const char* CheckUnstartedTurnWords(const LoadedTurnWords& w) {
  // An unstarted world needs year 0, both orders present, and every entry of both orders zero.
  if (w.year != 0 || !w.clanOrder || !w.marchOrder) return "not an unstarted world";
  for (int i = 0; i < kDaimyoInPlay; ++i)
    if (w.clanOrder[i] != 0) return "clan order is not a permutation";
  for (int i = 0; i < kDokuSlots; ++i)
    if (w.marchOrder[i] != 0) return "march order is not a permutation";
  static const auto identity = [] {
    std::array<uint8_t, kDokuSlots> order{};
    for (int i = 0; i < kDokuSlots; ++i) order[i] = static_cast<uint8_t>(i);
    return order;
  }();
  // With year 1500 and identity orders in place of the zeros, only the remaining words decide the
  // result.
  LoadedTurnWords rest = w;
  rest.year = 1500;
  rest.clanOrder = identity.data();
  rest.marchOrder = identity.data();
  return CheckLoadedTurnWords(rest);
}

// The turn words and the registered war-phase fields as the file holds them, checked before
// anything is loaded. A save outside the strategy game may hold a world never set up.
const char* CheckStagedTurnWords(const StagedSlg& st, bool mayBeUnstarted) {
  size_t at = 0, warAt = 0;
  // Finds a registered block by its address and returns where it lies in the descrambled file. It
  // returns nullptr when the address was not registered, so that field of w keeps its default.
  auto staged = [&](const void* address) -> const uint8_t* {
    size_t off = 0;
    for (const SaveBlock& b : st.list.Blocks()) {
      if (b.data == address) return &st.file[off];
      off += static_cast<size_t>(b.size);
    }
    return nullptr;
  };
  // After this loop, at is the total fixed size and warAt is the end of randState. For example, if
  // the blocks sum to 1000 and randState ends at 960, the war-phase fields are the 40 bytes at
  // 960.
  for (const SaveBlock& b : st.list.Blocks()) {
    at += static_cast<size_t>(b.size);
    if (b.data == &st.scratch.randState) warAt = at;
  }
  LoadedTurnWords w;
  const uint8_t* p = nullptr;
  if ((p = staged(&TurnCounter))) w.turn = le::Get16(p);
  if ((p = staged(&GameYear))) w.year = le::Get16(p);
  if ((p = staged(&SeasonIndex))) w.season = *p;
  if ((p = staged(&PlayerDaimyoId))) w.player = *p;
  if ((p = staged(&TurnSubPhase))) w.subPhase = *p;
  w.clanOrder = staged(ClanOrderList);
  w.marchOrder = staged(MarchOrderList);
  if ((p = staged(&FirstTurnFlag))) w.firstTurn = static_cast<int32_t>(le::Get32(p));
  if ((p = staged(&CurrentKuniId))) w.currentKuni = *p;
  if ((p = staged(&SlgPhaseIndex))) w.phaseIndex = *p;
  if ((p = staged(&UnificationStage))) w.unificationStage = static_cast<int32_t>(le::Get32(p));
  if ((p = staged(&st.scratch.unificationDeclared))) w.declared = *p;
  // A failed check is forgiven only when an unstarted world is allowed and CheckUnstartedTurnWords
  // returns null; otherwise the first reason is returned.
  if (const char* why = CheckLoadedTurnWords(w)) {
    if (!mayBeUnstarted || CheckUnstartedTurnWords(w)) return why;
  }
  // warAt stays 0 when randState is not in the list.
  if (warAt == 0 || warAt > at) return "war-phase fields missing";
  return UsesWarPhaseRegistrar() ? CheckWarStateBytes(&st.file[warAt], at - warAt) : nullptr;
}

}  // namespace

// Reads the whole file, descrambles it and checks it without touching any game state, so a refused
// file leaves the running game as it was. A slot whose path cannot be formed returns false without
// going through Refuse.
bool StageSlg(int slot, StagedSlg& st, bool mayBeUnstarted) {
  FixedPath path;
  if (!ReadablePath(slot, kSlgFile, path)) return false;
  std::string unread;
  // ReadablePath has already chosen a committed "*.new" file over the old one.
  if (!ReadWhole(path, st.file, &unread)) return Refuse(kSlgFile, slot, unread.c_str());
  st.sum = SumOf(st.file);
  BuildSlgFixedList(st.list, st.scratch, false);
  const int64_t fixed = st.list.TotalSize();
  const int64_t size = static_cast<int64_t>(st.file.size());
  // The fixed blocks, the 4-byte event count and the flag table must all fit before any
  // descrambling indexes into the file.
  if (size < fixed + 4 + kSlgFlagTableBytes) return Refuse(kSlgFile, slot, "shorter than its fixed blocks");
  size_t at = 0;
  for (const SaveBlock& b : st.list.Blocks()) {
    // Descrambling goes block by block with the same seed, following the same block list that
    // WriteSlgFile hands to WriteBlockFile.
    DescrambleBytes(&st.file[at], b.size, kSaveSeed);
    at += static_cast<size_t>(b.size);
  }
  st.restAt = at;
  if (const char* why = CheckStagedTurnWords(st, mayBeUnstarted)) return Refuse(kSlgFile, slot, why);
  const size_t restSize = st.file.size() - at;
  // WriteSlgFile appends everything after the fixed blocks as one last block, so it is descrambled
  // as one.
  DescrambleBytes(&st.file[at], static_cast<int32_t>(restSize), kSaveSeed);
  const uint64_t count = le::Get32(&st.file[at]);
  // count is 64-bit, so the product cannot wrap for any 32-bit count. For example, with 3 entries
  // of 8 bytes and a 64-byte flag table, the rest must be exactly 92 bytes.
  if (4 + count * kSlgEventEntryBytes + kSlgFlagTableBytes != restSize) {
    return Refuse(kSlgFile, slot, "event map count does not match the file");
  }
  return true;
}

void CommitSlg(StagedSlg& st) {
  // No check is made here: this runs only after StageSlg succeeded, and the tables are cleared
  // before the saved blocks are copied over them.
  ClearWorldTables();
  SeedGameRandFromTime();
  size_t at = 0;
  for (const SaveBlock& b : st.list.Blocks()) {
    // The copy goes to every registered address, including the scratch fields and the war-phase
    // fields.
    std::memcpy(b.data, &st.file[at], static_cast<size_t>(b.size));
    at += static_cast<size_t>(b.size);
  }
  UnificationDeclared = st.scratch.unificationDeclared;
  ClearSlgEventMap();
  LoadSlgEventData(&st.file[st.restAt], st.file.size() - st.restAt);
  LoadCommonTables();
  FixupBusyoVariants();
  // The countries of the season's uprising, mine and port events, found by name as a new game does.
  ResolveKuniNameTables();
  // The saved random state is set only after the table loaders above have run.
  SetGameRandState(st.scratch.randState);
  ClearLastVoiceName();
  // The load flag is reset only when a scene exists.
  if (SlgScene().HasScene()) SlgScene().SetLoadFlag(0);
}

bool WriteSlgFile(const FixedPath& path) {
  SaveBlockList list;
  SlgScratch scratch;
  // forSave fills the scratch from the live state and registers the war-phase fields for saving.
  BuildSlgFixedList(list, scratch, true);
  std::vector<uint8_t> rest = SaveSlgEventData();
  list.Append(rest.data(), static_cast<int32_t>(rest.size()));
  // Success means every block, including the appended event data, was written.
  return WriteBlockFile(path, &list, kSaveSeed, FileWrite::kAtomic) == static_cast<int>(list.Count());
}

// ---- prg.dat ----

namespace {

// The five prg.dat blocks are the mode word, one state byte per step level, the sub-step words,
// the step words and the progress block.
constexpr int32_t kPrgBlockSizes[5] = {4, kStepLevels, kStepLevels * 4, kStepLevels * 4, kProgressBlockBytes};
// Each channel record is laid out as the loop word, two names and the wasPlaying word, and the
// records lie back to back.
constexpr size_t kRecordBytes = sizeof(SoundChannelRecord);

}  // namespace

// This is valid only after StagePrg has filled the offsets and descrambled block 0.
int32_t StagedGameMode(const StagedPrg& st) { return static_cast<int32_t>(le::Get32(&st.file[st.at[0]])); }

bool StagePrg(int slot, StagedPrg& st) {
  FixedPath path;
  if (!ReadablePath(slot, kPrgFile, path)) return false;
  std::string unread;
  if (!ReadWhole(path, st.file, &unread)) return Refuse(kPrgFile, slot, unread.c_str());
  st.sum = SumOf(st.file);
  // The exact size is checked before any offset is used.
  if (st.file.size() != static_cast<size_t>(kPrgBytes)) return Refuse(kPrgFile, slot, "not 3900 bytes");
  size_t at = 0;
  for (int i = 0; i < 5; ++i) {
    st.at[i] = at;
    DescrambleBytes(&st.file[at], kPrgBlockSizes[i], kSaveSeed);
    at += static_cast<size_t>(kPrgBlockSizes[i]);
  }
  for (int i = 0; i < kStepLevels; ++i) {
    // A state byte above kStepStateRunning is refused. The sub-step words are not checked.
    if (st.file[st.at[1] + i] > kStepStateRunning) return Refuse(kPrgFile, slot, "step state out of range");
  }
  uint32_t steps[kStepLevels];
  for (int i = 0; i < kStepLevels; ++i) steps[i] = le::Get32(&st.file[st.at[3] + i * 4]);
  // The step words are checked against the game mode read from the same file.
  if (const char* why = CheckLoadedTurnSteps(StagedGameMode(st), steps, kStepLevels))
    return Refuse(kPrgFile, slot, why);
  return true;
}

void CommitPrg(const StagedPrg& st) {
  const uint8_t* f = st.file.data();
  // Nothing is checked here; the values are exactly those StagePrg accepted.
  GameMode = static_cast<int32_t>(le::Get32(f + st.at[0]));
  std::memcpy(g_StepMachine.state, f + st.at[1], kStepLevels);
  for (int i = 0; i < kStepLevels; ++i) {
    g_StepMachine.subStep[i] = le::Get32(f + st.at[2] + i * 4);
    g_StepMachine.step[i] = le::Get32(f + st.at[3] + i * 4);
  }
  const uint8_t* progress = f + st.at[4];
  for (int ch = 0; ch < kSoundChannelCount; ++ch) {
    const uint8_t* r = progress + ch * kRecordBytes;
    SoundChannelRecord& rec = GetSoundChannelRecord(ch);
    rec.loop = le::Get32(r);
    std::memcpy(rec.file, r + 4, kSoundNameSize);
    std::memcpy(rec.second, r + 4 + kSoundNameSize, kSoundNameSize);
    // Names come from the file: each ends inside its field.
    rec.file[kSoundNameSize - 1] = '\0';
    rec.second[kSoundNameSize - 1] = '\0';
    rec.wasPlaying = le::Get32(r + 4 + 2 * kSoundNameSize);
  }
  // The bytes after the channel records are kept as they are and written back by
  // ProgressBlockToBytes.
  std::memcpy(ProgressReserved, progress + kSoundChannelCount * kRecordBytes, kProgressReservedBytes);
  // Copies: PlaySoundFile records the channel's names itself.
  SoundChannelRecord music = GetSoundChannelRecord(kSoundChannelBgm);
  // An empty music name stops the channel. The second name is passed only when it is not empty.
  if (music.file[0]) {
    PlaySoundFile(kSoundChannelBgm, music.file, music.second[0] ? music.second : nullptr, static_cast<int>(music.loop),
                  1, 0);
  } else {
    StopChannel(kSoundChannelBgm);
  }
  ActingSideFlag = 0;
}

bool WritePrgFile(const FixedPath& path, int gameMode) {
  uint8_t mode[4], states[kStepLevels], subSteps[kStepLevels * 4], steps[kStepLevels * 4];
  static uint8_t progress[kProgressBlockBytes];  // timer thread only
  le::Put32(mode, static_cast<uint32_t>(gameMode));
  // Each word is written with Put32, matching the Get32 reads in CommitPrg.
  std::memcpy(states, g_StepMachine.state, kStepLevels);
  for (int i = 0; i < kStepLevels; ++i) {
    le::Put32(subSteps + i * 4, g_StepMachine.subStep[i]);
    le::Put32(steps + i * 4, g_StepMachine.step[i]);
  }
  ProgressBlockToBytes(progress);
  SaveBlockList list;
  list.Append(mode, 4);
  list.Append(states, sizeof states);
  list.Append(subSteps, sizeof subSteps);
  list.Append(steps, sizeof steps);
  list.Append(progress, kProgressBlockBytes);
  return WriteBlockFile(path, &list, kSaveSeed, FileWrite::kAtomic) == 5;
}

}  // namespace save_slot

using namespace save_slot;

// ---- Progress block ----

void ProgressBlockToBytes(uint8_t (&out)[kProgressBlockBytes]) {
  // The buffer is zeroed first, so any bytes no field writes go out as zero.
  std::memset(out, 0, sizeof out);
  for (int ch = 0; ch < kSoundChannelCount; ++ch) {
    const SoundChannelRecord& rec = GetSoundChannelRecord(ch);
    uint8_t* r = out + ch * kRecordBytes;
    le::Put32(r, rec.loop);
    // Each name field is copied whole, including the bytes after its terminator.
    std::memcpy(r + 4, rec.file, kSoundNameSize);
    std::memcpy(r + 4 + kSoundNameSize, rec.second, kSoundNameSize);
    le::Put32(r + 4 + 2 * kSoundNameSize, rec.wasPlaying);
  }
  std::memcpy(out + kSoundChannelCount * kRecordBytes, ProgressReserved, kProgressReservedBytes);
}

// ---- Single files ----

bool LoadSlotAdvFile(int slot) {
  FixedPath path;
  // This uses GetSlotFilePath directly, unlike StageSlg and StagePrg, which go through
  // ReadablePath.
  return GetSlotFilePath(slot, kAdvFile, path) && LoadAdvData(path);
}

bool LoadSlgData(int slot) {
  StagedSlg st;
  // Passing false means a world that was never set up is refused here.
  if (!StageSlg(slot, st, false)) return false;
  CommitSlg(st);
  return true;
}

bool LoadPrgData(int slot) {
  StagedPrg st;
  // When staging fails, nothing has been changed.
  if (!StagePrg(slot, st)) return false;
  CommitPrg(st);
  return true;
}
