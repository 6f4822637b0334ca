// Settings, play record, system tables, extras tables and the start-up routine.
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "core/file_io.h"
#include "core/game_file.h"
#include "save/omake_tables.h"
#include "save/system_files.h"
#include "sound/sound.h"
#include "platform/fs/fs.h"
#include "platform/text/log.h"
#include "scenario/script/adv_script.h"
#include "save_fixture.h"
#include "tests/support/log_lines.h"
#include "world/record_lists.h"
#include "world/world_queries.h"

namespace {

// Returns a descrambled copy of the bytes, using the save seed, so a test can read the plain
// layout the game wrote to disk; Scrambled below does the opposite step to build files for the
// game to read.
std::vector<uint8_t> Descrambled(std::vector<uint8_t> bytes) {
  DescrambleBytes(bytes.data(), static_cast<int32_t>(bytes.size()), kSaveSeed);
  return bytes;
}
std::vector<uint8_t> Scrambled(std::vector<uint8_t> bytes) {
  ScrambleBytes(bytes.data(), static_cast<int32_t>(bytes.size()), kSaveSeed);
  return bytes;
}
// Joins four bytes starting at `at` into an unsigned little-endian word, so 0x78 0x56 0x34 0x12
// gives 0x12345678; there is no bounds check, so the caller must keep at + 3 inside the vector.
uint32_t Le32(const std::vector<uint8_t>& b, size_t at) {
  return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}
// Lays out the settings words as the file stores them, each as four little-endian bytes, so the 28
// words of kDefaults fill 112 bytes, the size of sys.dat.
std::vector<uint8_t> SysBytes(const uint32_t (&words)[kSysConfigWords]) {
  std::vector<uint8_t> out(kSysConfigBytes);
  for (int i = 0; i < kSysConfigWords; ++i)
    for (int b = 0; b < 4; ++b) out[i * 4 + b] = static_cast<uint8_t>(words[i] >> (8 * b));
  return out;
}

// Serialises a play record into the file layout so that two records can be compared byte for byte;
// the static buffer is reused on every call, but each returned vector holds its own copy.
std::vector<uint8_t> PlcBytesOf(const PlcData& plc) {
  static uint8_t bytes[kPlcBytes];
  PlcToBytes(plc, bytes);
  return {bytes, bytes + kPlcBytes};
}

// The defaults as the settings table lists them (word 27 is kept, 0 in a fresh state).
constexpr uint32_t kDefaults[kSysConfigWords] = {4, 4, 7, 1, 1, 0, 1, 1, 4, 1, 4, 1, 1, 4,
                                                 1, 4, 1, 4, 0, 1, 4, 0, 1, 0, 0, 0, 0, 0};

// Fixture for the settings and play record tests; TearDown removes the file-system fault hook so
// that a test which set one cannot make later tests' renames fail.
class SystemFilesTest : public SaveTest {
 protected:
  void TearDown() override {
    plat::SetFsFaultHook(nullptr);
    SaveTest::TearDown();
  }
  // A settings or play-record file as one from before the check file: taken as it is.
  void WriteUnchecked(const std::string& relative, const std::vector<uint8_t>& bytes) const {
    // Deleting sum.dat makes the loader treat the file as one written before check values existed,
    // so hand-made bytes load without a mismatch; the directory cache is dropped so the next
    // lookup sees both changes.
    WriteHost(relative, bytes);
    std::filesystem::remove(HostPath("SaveData/sys/sum.dat"));
    plat::InvalidateDirectoryCache();
  }
};

// Counts down on each rename step; for example, with g_failRename = 2 the first rename passes (2
// to 1) and the second fails (1 to 0), and later renames go below zero and pass.
int g_failRename = 0;  // the n-th rename from now fails (1-based), 0 none
bool FailRename(plat::FsStep step) { return step == plat::FsStep::kRename && --g_failRename == 0; }

TEST_F(SystemFilesTest, FirstStartCreatesDefaultFilesAndTheNextStartReadsThem) {
  // Word 27 is kept across loads rather than reset, so it is zeroed here for the whole block to
  // equal kDefaults.
  SysConfigBlock[27] = 0;
  LoadSystemData();
  // 112 is 28 words of 4 bytes; 306455 is the fixed size of the play record.
  ASSERT_EQ(HostSize("SaveData/sys/sys.dat"), 112);
  ASSERT_EQ(HostSize("SaveData/sys/plc.dat"), 306455);
  std::vector<uint8_t> sys = Descrambled(ReadHost("SaveData/sys/sys.dat"));
  for (int i = 0; i < kSysConfigWords; ++i) {
    EXPECT_EQ(Le32(sys, i * 4), kDefaults[i]) << "word " << i;
    EXPECT_EQ(SysConfigBlock[i], kDefaults[i]) << "word " << i;
  }
  std::vector<uint8_t> plc = Descrambled(ReadHost("SaveData/sys/plc.dat"));
  // 255 in the last slot, auto and quick indexes means none, as the slot-index test below shows
  // for values that are out of range.
  EXPECT_EQ(plc[0], 255);
  EXPECT_EQ(plc[1], 255);
  EXPECT_EQ(plc[2], 255);
  // The option flags at bytes 3 to 6 start as 1; bytes 7 to 6150 (record words, event flags,
  // scenes seen) start as zero.
  EXPECT_EQ(Le32(plc, 3), 1u);
  for (size_t i = 7; i < 6151; ++i) ASSERT_EQ(plc[i], 0) << i;
  // Both bytes of each gallery record's general start as 0xFF, so every record begins unused.
  for (int r = 0; r < kGalleryRecords; ++r) {
    EXPECT_EQ(plc[6151 + r * 2002], 0xFF);
    EXPECT_EQ(plc[6152 + r * 2002], 0xFF);
  }
  EXPECT_EQ(PlayRecordBlock.startCounter, 1);  // in memory; written at shutdown

  PlayRecordBlock.sceneSeen[12] = 1;
  SysConfigBlock[kCfgTextSpeed] = 9;
  SaveSysData();
  SaveSystemFiles();
  // Memory is cleared and set to defaults before the reload, so the values checked next can only
  // have come from the files just written.
  ClearPlayRecord();
  SetDefaultSysConfig();
  LoadSystemData();
  // The saved counter was 1 and this load adds one to it.
  EXPECT_EQ(PlayRecordBlock.startCounter, 2);
  EXPECT_EQ(PlayRecordBlock.sceneSeen[12], 1);
  EXPECT_EQ(SysConfigBlock[kCfgTextSpeed], 9u);
}

// Each case saves a counter and reloads: a stored 0 loads as 1, 65534 as 65535, and 65535 stays at
// 65535 instead of wrapping to 0.
TEST_F(SystemFilesTest, StartCounterSaturates) {
  struct Case {
    uint16_t stored, expected;
  } cases[] = {{0, 1}, {65534, 65535}, {65535, 65535}};
  for (const Case& c : cases) {
    ClearPlayRecord();
    PlayRecordBlock.startCounter = c.stored;
    ASSERT_TRUE(SavePlcData());
    LoadSystemData();
    EXPECT_EQ(PlayRecordBlock.startCounter, c.expected) << c.stored;
  }
}

// Each word has its own range: a value out of range takes that word's default while spare words
// keep anything. For example, text speed 9 is kept but 10 gives 4, window mode 1 is kept but 2
// gives 0, and battle start allows 2 but not 3.
TEST_F(SystemFilesTest, SettingsOutOfRangeTakeTheirDefaultsAndSpareWordsAreKept) {
  uint32_t words[kSysConfigWords];
  struct Case {
    int word;
    uint32_t stored, expected;
  } cases[] = {
      {kCfgTextSpeed, 9, 9},         {kCfgTextSpeed, 10, 4},     {kCfgAutoSpeed, 0xFFFFFFFF, 4},
      {kCfgWindowOpacity, 0, 0},     {kCfgAdvMusicLevel, 50, 4}, {kCfgSlgVoiceLevel, 9, 9},
      {kCfgWindowMode, 2, 0},        {kCfgWindowMode, 1, 1},     {kCfgBattleStart, 2, 2},
      {kCfgBattleStart, 3, 0},       {kCfgSkipMode, 7, 0},       {kCfgAdvMusicOn, 0, 0},
      {kCfgSpare27, 123456, 123456}, {kCfgSlgSpare, 77, 77},     {kCfgSpare22, 0xFFFFFFFF, 0xFFFFFFFF},
  };
  // Each case alone.
  for (const Case& c : cases) {
    // Every case starts from the defaults, so only one word differs from them.
    std::memcpy(words, kDefaults, sizeof words);
    words[c.word] = c.stored;
    WriteUnchecked("SaveData/sys/sys.dat", Scrambled(SysBytes(words)));
    LoadSystemData();
    EXPECT_EQ(SysConfigBlock[c.word], c.expected) << "word " << c.word << " stored " << c.stored;
  }
}

TEST_F(SystemFilesTest, ShortOrLongSystemFilesLoadWhatTheyHold) {
  uint32_t words[kSysConfigWords];
  std::memcpy(words, kDefaults, sizeof words);
  words[kCfgTextSpeed] = 9;
  words[kCfgSlgVoiceLevel] = 7;
  struct Case {
    size_t sysSize;
    uint32_t textSpeed, voiceLevel;
    size_t plcSize;
    uint8_t lastSlot;
    uint32_t options;
  } cases[] = {
      {0, 4, 4, 0, 255, 1},          // empty files: defaults
      {40, 9, 4, 3, 5, 1},           // cut: what is there, defaults after
      {112, 9, 7, 7, 5, 0x44},       // whole
      {200, 9, 7, 400000, 5, 0x44},  // longer: the rest is ignored
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> sys = SysBytes(words);
    // The vector is cut or padded with 0xEE. 40 bytes hold only words 0 to 9, so text speed is
    // read from the file while the voice level falls back to 4.
    sys.resize(c.sysSize, 0xEE);
    WriteUnchecked("SaveData/sys/sys.dat", Scrambled(sys));
    std::vector<uint8_t> plc(kPlcBytes, 0);
    plc[0] = 5;
    plc[3] = 0x44;
    // A 3-byte play record keeps the slot 5 but lacks bytes 3 to 6, so the option flags stay at
    // their default 1; at 7 bytes the 0x44 is read.
    plc.resize(c.plcSize, 0xEE);
    WriteUnchecked("SaveData/sys/plc.dat", Scrambled(plc));
    LoadSystemData();
    EXPECT_EQ(SysConfigBlock[kCfgTextSpeed], c.textSpeed) << c.sysSize;
    EXPECT_EQ(SysConfigBlock[kCfgSlgVoiceLevel], c.voiceLevel) << c.sysSize;
    EXPECT_EQ(PlayRecordBlock.lastSlot, c.lastSlot) << c.plcSize;
    EXPECT_EQ(PlayRecordBlock.optionFlags, c.options) << c.plcSize;
    // The zero-filled gallery is read only when the file reaches full size; shorter files leave
    // record 0 at kGalleryFree.
    EXPECT_EQ(PlayRecordBlock.gallery[0].general, c.plcSize >= kPlcBytes ? 0 : kGalleryFree) << c.plcSize;
  }
}

TEST_F(SystemFilesTest, PlayRecordSlotIndexesOutOfRangeReadAsNone) {
  struct Case {
    uint8_t slot, autoIndex, quick;
    uint8_t expSlot, expAuto, expQuick;
  } cases[] = {{0, 0, 0, 0, 0, 0}, {99, 9, 9, 99, 9, 9}, {100, 10, 10, 255, 255, 255}, {254, 200, 11, 255, 255, 255}};
  for (const Case& c : cases) {
    std::vector<uint8_t> plc(kPlcBytes, 0);
    plc[0] = c.slot;
    plc[1] = c.autoIndex;
    plc[2] = c.quick;
    plc[3] = 0x78;  // option flags, unaligned little-endian
    plc[4] = 0x56;
    plc[5] = 0x34;
    plc[6] = 0x12;
    WriteUnchecked("SaveData/sys/plc.dat", Scrambled(plc));
    LoadSystemData();
    EXPECT_EQ(PlayRecordBlock.lastSlot, c.expSlot);
    EXPECT_EQ(PlayRecordBlock.lastAuto, c.expAuto);
    EXPECT_EQ(PlayRecordBlock.lastQuick, c.expQuick);
    EXPECT_EQ(PlayRecordBlock.optionFlags, 0x12345678u);
  }
}

// Sets one value in each region of the play record and checks where it lands in the written file,
// fixing the layout at every boundary.
TEST_F(SystemFilesTest, PlayRecordBytesRoundTripAtTheirOffsets) {
  ClearPlayRecord();
  PlayRecordBlock.lastSlot = 42;
  PlayRecordBlock.optionFlags = 0x80000019u;
  SetPlcWord(2, 0xA1B2C3D4u);
  PlayRecordBlock.eventFlags[2047] = 5;
  PlayRecordBlock.sceneSeen[3839] = 1;
  PlayRecordBlock.gallery[149].general = 1999;
  PlayRecordBlock.gallery[149].seen[9][199] = 1;
  PlayRecordBlock.startCounter = 0x0102;
  PlayRecordBlock.clearCount = 0x0304;
  ASSERT_TRUE(SavePlcData());
  std::vector<uint8_t> plc = Descrambled(ReadHost("SaveData/sys/plc.dat"));
  ASSERT_EQ(plc.size(), 306455u);
  EXPECT_EQ(plc[0], 42);
  EXPECT_EQ(Le32(plc, 3), 0x80000019u);
  // Record words start at byte 7, four bytes each, so word 2 sits at 7 + 8 = 15; 64 words take
  // bytes 7 to 262.
  EXPECT_EQ(Le32(plc, 7 + 8), 0xA1B2C3D4u);
  // Event flags start at 263, one byte each, and 2048 of them end at 2310.
  EXPECT_EQ(plc[263 + 2047], 5);
  // Scenes seen start at 2311; 3840 entries end at 6150.
  EXPECT_EQ(plc[2311 + 3839], 1);
  // Gallery records start at 6151 and are 2002 bytes each: a two-byte little-endian general, then
  // 10 categories of 200 items. 1999 is 0x07CF, so 0xCF comes first.
  EXPECT_EQ(plc[6151 + 149 * 2002], 0xCF);  // 1999
  EXPECT_EQ(plc[6151 + 149 * 2002 + 1], 0x07);
  EXPECT_EQ(plc[6151 + 149 * 2002 + 2 + 9 * 200 + 199], 1);
  // 6151 + 150 × 2002 = 306451: the start counter and then the clear count follow as 16-bit
  // little-endian values and end the file at 306455.
  EXPECT_EQ(plc[306451], 0x02);
  EXPECT_EQ(plc[306452], 0x01);
  EXPECT_EQ(plc[306453], 0x04);
  EXPECT_EQ(plc[306454], 0x03);
}

TEST_F(SystemFilesTest, ParameterTableTakesSystemDatWordsOrKeepsDefaults) {
  // 184 bytes are 46 words, all zero except words 13 to 24, each of which holds its own index.
  std::vector<uint8_t> sys(184, 0);
  for (int w = 13; w <= 24; ++w) sys[w * 4] = static_cast<uint8_t>(w);  // word w := w
  WriteHost("Data/sys/system.dat", sys);
  std::vector<uint8_t> basic(80);
  for (size_t i = 0; i < basic.size(); ++i) basic[i] = static_cast<uint8_t>(i + 1);
  WriteHost("Data/sys/basic.dat", basic);
  LoadSystemTables();
  // Where system.dat words 13 to 24 go in SystemParamTable, in order: word 13 to entry 26, and on
  // to word 24 to entry 7.
  const int targets[12] = {26, 29, 31, 34, 33, 27, 6, 9, 11, 14, 13, 7};
  int32_t expected[36];
  // Entries not copied hold 100, except 16 to 19, which hold 0.
  for (int i = 0; i < 36; ++i) expected[i] = (i < 16 || i >= 20) ? 100 : 0;
  for (int i = 0; i < 12; ++i) expected[targets[i]] = 13 + i;
  for (int i = 0; i < 36; ++i) EXPECT_EQ(SystemParamTable[i], expected[i]) << "word " << i;
  // basic.dat's 80 bytes are copied exactly as they are.
  EXPECT_EQ(std::memcmp(BasicDataBlock, basic.data(), 80), 0);
  // SystemTableWord takes a byte offset: 13 × 4 = 52 reads word 13.
  EXPECT_EQ(SystemTableWord(13 * 4), 13);  // the world reads the same table

  // Without system.dat the copied words keep 100.
  std::filesystem::remove(HostPath("Data/sys/system.dat"));
  plat::InvalidateDirectoryCache();
  LoadSystemTables();
  for (int i = 0; i < 36; ++i) EXPECT_EQ(SystemParamTable[i], (i < 16 || i >= 20) ? 100 : 0) << "word " << i;
}

TEST_F(SystemFilesTest, SoundSetsDriveTheChannels) {
  LoadSystemData();
  // Level 0 is silence, and levels 1 to 9 run from 7600 to 10000 in steps of 300.
  const int32_t table[10] = {0, 7600, 7900, 8200, 8500, 8800, 9100, 9400, 9700, 10000};
  for (int i = 0; i < 10; ++i) EXPECT_EQ(SoundVolumeTable[i], table[i]);
  SysConfigBlock[kCfgAdvMusicOn] = 1;
  SysConfigBlock[kCfgAdvMusicLevel] = 9;
  SysConfigBlock[kCfgAdvEffectsOn] = 0;
  SysConfigBlock[kCfgAdvVoiceOn] = 1;
  SysConfigBlock[kCfgAdvVoiceLevel] = 0;
  SysConfigBlock[kCfgSlgMusicOn] = 1;
  SysConfigBlock[kCfgSlgMusicLevel] = 2;
  SysConfigBlock[kCfgSlgEffectsOn] = 1;
  SysConfigBlock[kCfgSlgEffectsLevel] = 5;
  SysConfigBlock[kCfgSlgVoiceOn] = 0;
  // From the story settings: music on at level 9 puts 10000 on channel 0, effects off zero
  // channels 3 to 6, and voice on at level 0 leaves channel 2 at 1.
  ApplySoundConfig();
  EXPECT_EQ(ChannelActiveFlags[0], 10000);
  for (int ch = 3; ch < 7; ++ch) EXPECT_EQ(ChannelActiveFlags[ch], 0) << ch;
  EXPECT_EQ(ChannelActiveFlags[2], 1);  // level 0: on but inaudible
  // From the strategy settings: music level 2 gives 7900, effects level 5 gives 8800 on channels 3
  // to 6, and voice off clears channel 2 and voicesOn.
  ApplySlgSoundConfig();
  EXPECT_EQ(ChannelActiveFlags[0], 7900);
  for (int ch = 3; ch < 7; ++ch) EXPECT_EQ(ChannelActiveFlags[ch], 8800) << ch;
  EXPECT_EQ(ChannelActiveFlags[2], 0);
  EXPECT_FALSE(GetSoundSettings().voicesOn);
}

class OmakeTableTest : public SaveTest {
 protected:
  // The event table is zeroed before each test, so records that are not Put have no scene and an
  // empty label.
  void SetUp() override {
    SaveTest::SetUp();
    std::memset(OmakeEventTable, 0, sizeof OmakeEventTable);
  }
  static void Put(size_t index, uint16_t scene, const char* label) {
    ASSERT_TRUE(PutOmakeEventRecord(OmakeEventTable + index * kOmakeEventRecordBytes, scene, label));
  }
};

TEST_F(OmakeTableTest, FindSceneByLabel) {
  // Record 0 has an empty label, so the empty-string query below checks that an empty name never
  // matches it.
  Put(0, 11, "");
  Put(1, 12, "alpha");
  Put(2, 13, "beta");
  // "alpha" appears twice; the expected scene 12 shows the first record wins.
  Put(3, 14, "alpha");
  // Together with the "alph" query, this shows labels match only as whole strings, never as
  // prefixes.
  Put(4, 15, "alphabet");
  // A label that fills all 76 bytes of its field with no terminator.
  uint8_t* full = OmakeEventTable + 5 * kOmakeEventRecordBytes;
  // The scene number is stored in the record's first bytes and the label from byte 2.
  full[0] = 16;
  std::memset(full + 2, 'x', kOmakeEventLabelBytes);
  // Record 6 is filled with 'y', so a reader that went past the 76-byte field would see 'y'
  // instead of a terminator and miss the x76 match; x77 is longer than the field and never
  // matches.
  std::memset(OmakeEventTable + 6 * kOmakeEventRecordBytes, 'y', kOmakeEventRecordBytes);  // next record
  const std::string x76(kOmakeEventLabelBytes, 'x');
  const std::string x77(kOmakeEventLabelBytes + 1, 'x');
  struct Case {
    const char* name;
    bool found;
    int32_t scene;
  } cases[] = {
      {nullptr, false, -1}, {"", false, -1},         {"alpha", true, 12},
      {"beta", true, 13},   {"alphabet", true, 15},  {"alph", false, -1},
      {"gamma", false, -1}, {x76.c_str(), true, 16}, {x77.c_str(), false, -1},
  };
  for (const Case& c : cases) {
    // scene stays -1 whenever nothing is found.
    int32_t scene = -1;
    EXPECT_EQ(FindOmakeSceneByLabel(c.name, &scene), c.found) << (c.name ? c.name : "(null)");
    EXPECT_EQ(scene, c.scene) << (c.name ? c.name : "(null)");
  }
  // A null output pointer is accepted and the search still reports the match.
  EXPECT_TRUE(FindOmakeSceneByLabel("beta", nullptr));
}

TEST_F(OmakeTableTest, TablesLoadAsFarAsTheirFilesReach) {
  // Filled with 0xEE so that clearing (cg) and copying (bgm) both show.
  std::memset(OmakeCgTable, 0xEE, sizeof OmakeCgTable);
  std::memset(OmakeBgmTable, 0xEE, sizeof OmakeBgmTable);
  std::vector<uint8_t> ev(kOmakeEventRecordBytes * 2);
  ASSERT_TRUE(PutOmakeEventRecord(ev.data(), 7, "scene_a"));
  ASSERT_TRUE(PutOmakeEventRecord(ev.data() + kOmakeEventRecordBytes, 8, "scene_b"));
  WriteHost("Data/sys/ev.bin", ev);
  // The bgm file is 100 bytes longer than the table.
  WriteHost("Data/sys/bgm.bin", std::vector<uint8_t>(kOmakeBgmRecords * kOmakeBgmRecordBytes + 100, 0x33));
  LoadOmakeTables();
  int32_t scene = -1;
  EXPECT_TRUE(FindOmakeSceneByLabel("scene_b", &scene));
  EXPECT_EQ(scene, 8);
  for (uint8_t b : OmakeCgTable) ASSERT_EQ(b, 0);      // missing file: cleared
  for (uint8_t b : OmakeBgmTable) ASSERT_EQ(b, 0x33);  // longer file: cut at the table's size
}

// Damaged tables are logged once each with the reason; the whole records before a cut still load.
TEST_F(OmakeTableTest, DamagedTablesAreLoggedOncePerFileWithTheReason) {
  // One and a half records: record 0 is whole and loads, record 1 is cut, which gives "ends inside
  // record 1".
  std::vector<uint8_t> cg(kOmakeCgRecordBytes * 3 / 2, 0x44);
  WriteHost("Data/sys/cg.bin", cg);
  WriteHost("Data/sys/ev.bin", {});
  // A directory at the file's path makes it unreadable as a file.
  std::filesystem::create_directories(HostPath("Data/sys/bgm.bin"));
  plat::SetLogEnabled(true);
  testing::internal::CaptureStderr();
  LoadOmakeTables();
  // Loaded twice to show each file is logged only once.
  LoadOmakeTables();
  const std::string log = testing::internal::GetCapturedStderr();
  // Logging goes back to what the environment asks for.
  plat::SetLogEnabled(std::getenv("V4_TEST_LOG") != nullptr);
  const struct {
    const char* file;
    const char* reason;
  } cases[] = {
      {"cg.bin", "ends inside record 1"},
      {"ev.bin", "is empty"},
      {"bgm.bin", "cannot be read"},
  };
  for (const auto& c : cases) {
    // Logged as the file system names it.
    std::string path = std::string(GetModuleDir()) + "Data/sys/" + c.file;
    // Backslashes become slashes so the path matches as it is logged.
    std::replace(path.begin(), path.end(), '\\', '/');
    const std::vector<std::string> lines = v4test::LogLinesNaming(log, path);
    ASSERT_EQ(lines.size(), 1u) << c.file << "\n" << log;
    EXPECT_NE(lines[0].find(c.reason), std::string::npos) << lines[0];
  }
  // sf.bin is never created; a missing file is not logged as damage.
  EXPECT_TRUE(v4test::LogLinesNaming(log, "sf.bin").empty()) << "a missing table is not damage";
  for (size_t i = 0; i < kOmakeCgRecordBytes; ++i) ASSERT_EQ(OmakeCgTable[i], 0x44);
  for (size_t i = kOmakeCgRecordBytes; i < sizeof OmakeCgTable; ++i) ASSERT_EQ(OmakeCgTable[i], 0);
}

TEST_F(OmakeTableTest, UnlockSceneByLabelMarksSeenAndIgnoresScenesPastTheTable) {
  int32_t one = GetAdvScript().FindLabelByName("extra_one");
  int32_t two = GetAdvScript().FindLabelByName("extra_two");
  int32_t start = GetAdvScript().FindLabelByName("start");
  ASSERT_GE(one, 0);
  ASSERT_GE(two, 0);
  ASSERT_GE(start, 0);
  Put(0, 3839, "extra_one");
  // 3840 is one past the last scene index, 3839; 65535 is also outside the table.
  Put(1, 3840, "extra_two");  // past the seen table
  Put(2, 65535, "start");
  ClearPlayRecord();
  PlcData before = PlayRecordBlock;
  // The arguments are script label positions; none of these four calls may change any byte of the
  // play record.
  UnlockOmakeSceneByLabel(two);
  UnlockOmakeSceneByLabel(start);
  UnlockOmakeSceneByLabel(-1);
  UnlockOmakeSceneByLabel(3840);
  EXPECT_EQ(PlcBytesOf(before), PlcBytesOf(PlayRecordBlock));
  UnlockOmakeSceneByLabel(one);
  EXPECT_EQ(PlayRecordBlock.sceneSeen[3839], 1);
}

TEST_F(SystemFilesTest, GalleryUnlocksStayInBounds) {
  ClearPlayRecord();
  // Marks all 200 items of category 2 as seen for general 5, in one gallery record.
  UnlockGalleryCategory(5, 2);
  EXPECT_TRUE(IsGalleryItemSeen(5, 2, 0));
  EXPECT_TRUE(IsGalleryItemSeen(5, 2, 199));
  EXPECT_FALSE(IsGalleryItemSeen(5, 3, 0));
  EXPECT_FALSE(IsGalleryItemSeen(5, 2, 200));
  EXPECT_FALSE(IsGalleryItemSeen(5, 2, -1));
  EXPECT_FALSE(IsGalleryItemSeen(6, 2, 0));
  // A second category for the same general reuses record 0 and leaves record 1 free.
  UnlockGalleryCategory(5, 9);  // same general: same record
  EXPECT_EQ(PlayRecordBlock.gallery[0].general, 5);
  EXPECT_EQ(PlayRecordBlock.gallery[1].general, kGalleryFree);
  EXPECT_TRUE(IsGalleryItemSeen(5, 9, 100));

  PlcData before = PlayRecordBlock;
  // General 2000 and -1 and category 10 and -1 are outside the ranges, since 1999 and 9 are
  // accepted elsewhere; each call changes nothing.
  for (auto [general, category] : {std::pair{2000, 0}, {-1, 0}, {5, 10}, {5, -1}}) {
    UnlockGalleryCategory(general, category);
  }
  EXPECT_EQ(PlcBytesOf(before), PlcBytesOf(PlayRecordBlock));

  // Fill every record, then one more general: nothing changes, plc.dat is still written.
  for (int g = 100; g < 100 + kGalleryRecords - 1; ++g) UnlockGalleryCategory(g, 0);
  EXPECT_EQ(PlayRecordBlock.gallery[kGalleryRecords - 1].general, 100 + kGalleryRecords - 2);
  // plc.dat is removed first, so the size check at the end proves the unlock still writes the file
  // when no record is free.
  std::filesystem::remove(HostPath("SaveData/sys/plc.dat"));
  plat::InvalidateDirectoryCache();
  before = PlayRecordBlock;
  UnlockGalleryCategory(1999, 4);
  EXPECT_EQ(PlcBytesOf(before), PlcBytesOf(PlayRecordBlock));
  EXPECT_FALSE(IsGalleryItemSeen(1999, 4, 0));
  EXPECT_EQ(HostSize("SaveData/sys/plc.dat"), 306455);
}

}  // namespace

namespace {

// Flipped bytes in the settings or the play record fail the check value the game wrote beside
// them: the file is logged, kept aside as "<name>.damaged" and replaced by the defaults, and the
// defaults are what is written back.
TEST_F(SystemFilesTest, DamagedSettingsOrPlayRecordAreKeptAsideAndReplacedByDefaults) {
  struct Case {
    const char* file;
    size_t at;
  } cases[] = {{"sys.dat", 8}, {"plc.dat", 2311 + 100}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    LoadSystemData();
    SysConfigBlock[kCfgTextSpeed] = 9;
    PlayRecordBlock.sceneSeen[100] = 1;
    ASSERT_TRUE(SaveSysData());
    ASSERT_TRUE(SavePlcData());
    const std::string rel = std::string("SaveData/sys/") + c.file;
    std::vector<uint8_t> bytes = ReadHost(rel);
    // XORs 16 bytes of the scrambled file on disk, so the data no longer matches the stored check
    // value.
    for (size_t i = 0; i < 16; ++i) bytes[c.at + i] ^= 0x5A;
    WriteHost(rel, bytes);
    plat::SetLogEnabled(true);
    testing::internal::CaptureStderr();
    LoadSystemData();
    const std::string log = testing::internal::GetCapturedStderr();
    plat::SetLogEnabled(std::getenv("V4_TEST_LOG") != nullptr);
    const bool sys = c.at == 8;
    // Only the damaged file reverts: damage to sys.dat returns text speed to 4 but keeps scene
    // 100, and damage to plc.dat clears scene 100 but keeps text speed 9.
    EXPECT_EQ(SysConfigBlock[kCfgTextSpeed], sys ? 4u : 9u);
    EXPECT_EQ(PlayRecordBlock.sceneSeen[100], sys ? 1 : 0);
    // The file kept aside is exactly the damaged bytes.
    EXPECT_EQ(ReadHost(rel + ".damaged"), bytes);
    const std::vector<std::string> lines = v4test::LogLinesNaming(log, c.file);
    ASSERT_EQ(lines.size(), 1u) << log;
    EXPECT_NE(lines[0].find("does not match its check value"), std::string::npos) << lines[0];
    // The defaults were written back and pass the next start.
    SaveSystemFiles();
    testing::internal::CaptureStderr();
    plat::SetLogEnabled(true);
    LoadSystemData();
    const std::string next = testing::internal::GetCapturedStderr();
    plat::SetLogEnabled(std::getenv("V4_TEST_LOG") != nullptr);
    EXPECT_TRUE(v4test::LogLinesNaming(next, "check value").empty()) << next;
    std::filesystem::remove(HostPath(rel + ".damaged"));
  }
}

// Whatever stands in a record's place and cannot be it (too large to read, a pipe, a folder, a
// file of the wrong size where the size is fixed) is kept aside as "<name>.damaged", logged with
// its path as the file system names it, and replaced; nothing the player had is deleted.
TEST_F(SystemFilesTest, WhatCannotBeARecordIsKeptAsideLoggedAndReplaced) {
  namespace fs = std::filesystem;
  enum Kind { kHuge, kPipe, kFolder, kCut };
  struct Case {
    const char* name;
    Kind kind;
    // Each case puts one kind of non-record at a record's path, has the game read it back, and
    // checks the aside copy, the replacement and the single log line.
    std::function<void()> read;  // what the game does that reads the record back
    int64_t replacedSize;        // the record in its place afterwards, -1 none yet
  } cases[] = {
      {"sys.dat", kHuge, [] { LoadSystemData(); }, 112},
      {"plc.dat", kPipe, [] { LoadSystemData(); }, 306455},
      {"sys.dat", kFolder, [] { LoadSystemData(); }, 112},
      {"sum.dat", kFolder, [] { LoadSystemData(); }, 44},
      {"tksw00.dat", kCut, [] { GetAdvScript().LoadSystemSwitches(); }, 160000},
      {"tksw00.dat", kFolder, [] { GetAdvScript().LoadSystemSwitches(); }, 160000},
      {"cbl.dat", kCut,
       [] {
         CTenkaList_Busyo carried;
         LoadCblData(carried);
         EXPECT_TRUE(carried.empty());
       },
       -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " kind " + std::to_string(c.kind));
    LoadSystemData();
    const std::string rel = std::string("SaveData/sys/") + c.name;
    const fs::path path = HostPath(rel);
    fs::remove_all(path);
    switch (c.kind) {
      case kHuge:  // sparse: takes no disk
      {
        // Writes one byte; resize_file then extends it to 3 GiB without writing data.
        std::ofstream(path, std::ios::binary).put('x');
      }
        fs::resize_file(path, uint64_t{3} << 30);
        break;
      case kPipe:
        // A named pipe, on which a plain read could block.
        ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
        break;
      case kFolder:
        // A folder with a child, so the check later shows the whole folder was moved aside.
        fs::create_directories(path / "inside");
        break;
      case kCut:
        // 100 bytes where the record's size is fixed.
        WriteHost(rel, std::vector<uint8_t>(100, 0x01));
        break;
    }
    plat::InvalidateDirectoryCache();
    plat::SetLogEnabled(true);
    testing::internal::CaptureStderr();
    c.read();
    const std::string log = testing::internal::GetCapturedStderr();
    plat::SetLogEnabled(std::getenv("V4_TEST_LOG") != nullptr);
    const fs::path aside = HostPath(rel + ".damaged");
    switch (c.kind) {
      case kHuge:
        EXPECT_EQ(fs::file_size(aside), uint64_t{3} << 30);
        break;
      case kPipe:
        EXPECT_TRUE(fs::is_fifo(aside));
        break;
      case kFolder:
        EXPECT_TRUE(fs::is_directory(aside / "inside"));
        break;
      case kCut:
        EXPECT_EQ(fs::file_size(aside), 100u);
        break;
    }
    // cbl.dat has -1: reading it does not create a replacement, and the carried list stays empty.
    if (c.replacedSize >= 0) {
      EXPECT_TRUE(fs::is_regular_file(path));
      EXPECT_EQ(HostSize(rel), c.replacedSize);
    }
    // The ": " suffix counts only lines where the path is followed by a message.
    const std::vector<std::string> lines = v4test::LogLinesNaming(log, rel + ": ");
    ASSERT_EQ(lines.size(), 1u) << log;
    EXPECT_NE(lines[0].find("kept aside as " + std::string(c.name) + ".damaged"), std::string::npos) << lines[0];
    // Both paths are removed so that the next case starts from a clean state.
    fs::remove_all(aside);
    fs::remove_all(path);
  }
}

// A write of either file cut off at any of its renames (the check file's first value, the file,
// the check file's second value) leaves the old or the new content, and neither counts as damage.
TEST_F(SystemFilesTest, AWriteCutOffAtAnyStepIsNotTakenForDamage) {
  // step picks which rename fails: 1 is the check file's first value, 2 the file, 3 the check
  // file's second value.
  for (int step = 1; step <= 3; ++step) {
    SCOPED_TRACE(step);
    LoadSystemData();
    PlayRecordBlock.sceneSeen[7] = 0;
    // The old content on disk has scene 7 unseen; the save that follows would mark it seen.
    ASSERT_TRUE(SavePlcData());
    PlayRecordBlock.sceneSeen[7] = 1;
    g_failRename = step;
    plat::SetFsFaultHook(&FailRename);
    SavePlcData();
    plat::SetFsFaultHook(nullptr);
    LoadSystemData();
    EXPECT_FALSE(HostExists("SaveData/sys/plc.dat.damaged"));
    // Only a failure at the third rename comes after the file itself was replaced, so the new
    // value 1 loads; earlier failures leave the old 0, and no case counts as damage.
    EXPECT_EQ(PlayRecordBlock.sceneSeen[7], step == 3 ? 1 : 0);
  }
}

}  // namespace
