// The data check at the loaders: each kind of data file (a system table, an archive entry, a loose
// picture, a font, a voice stream, an extras table) flipped, cut, missing or not listed, as its
// reader and the shell see it.
#include "core/data_check.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "core/file_io.h"
#include "core/game_file.h"
#include "formats/check/crc32.h"
#include "formats/check/data_list.h"
#include "formats/szs/szs.h"
#include "platform/fs/fs.h"
#include "tests/support/temp_module_dir.h"

namespace fs = std::filesystem;

namespace {

std::vector<uint8_t> Pattern(size_t n, uint8_t seed) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(seed + i * 7);
  return v;
}

enum class Reader { kTable, kGameFile, kStream };

struct Kind {
  const char* name;
  const char* file;     // on disk, relative to the game folder
  const char* program;  // what the reader asks for, relative to the module directory
  Reader reader;
  bool required;
};

// The archive's entry is read through the archive file, which is what the check judges.
const Kind kKinds[] = {
    {"system table", "Data/sys/system.dat", "Data\\sys\\system.dat", Reader::kTable, true},
    {"archive", "Data/Image.SZS", "Data\\Image\\logo.png", Reader::kGameFile, true},
    {"loose picture", "Data/Image/map/pic.png", "Data\\Image\\map\\pic.png", Reader::kGameFile, false},
    {"font", "Data/font/gold.fnt", "Data\\font\\gold.fnt", Reader::kGameFile, true},
    {"voice", "Data/voice/a.voi", "Data\\voice\\a.voi", Reader::kStream, false},
    {"extras table", "Data/sys/cg.bin", "Data\\sys\\cg.bin", Reader::kTable, false},
};

enum class Damage { kNone, kFlip, kTruncate, kMissing, kUnlisted };
const char* DamageName(Damage d) {
  switch (d) {
    case Damage::kNone:
      return "intact";
    case Damage::kFlip:
      return "flipped";
    case Damage::kTruncate:
      return "truncated";
    case Damage::kMissing:
      return "missing";
    case Damage::kUnlisted:
      return "unlisted";
  }
  return "?";
}

class DataCheckTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.Installed());
    ClearSzsDirectoryCache();
    ResetDataCheck();
    InstallDataCheck();
  }
  void TearDown() override {
    RemoveDataCheck();
    ClearSzsDirectoryCache();
  }

  // Every kind's file, intact, with the list over them (less `unlisted`).
  void WriteGame(const std::string& unlisted = {}) {
    std::vector<uint8_t> archive;
    ASSERT_TRUE(v4fmt::BuildSzsArchive({{"logo.png", Pattern(300, 1)}, {"other.png", Pattern(40, 2)}}, archive));
    files_ = {{"Data/sys/system.dat", Pattern(184, 3)},   {"Data/Image.SZS", archive},
              {"Data/Image/map/pic.png", Pattern(90, 4)}, {"Data/font/gold.fnt", Pattern(60, 5)},
              {"Data/voice/a.voi", Pattern(500, 6)},      {"Data/sys/cg.bin", Pattern(128, 7)}};
    std::vector<std::pair<std::string, v4fmt::DataCheckEntry>> listed;
    for (const auto& [rel, bytes] : files_) {
      ASSERT_TRUE(dir_.Write(rel, bytes));
      if (rel != unlisted) listed.push_back({rel, {bytes.size(), v4fmt::Crc32(bytes.data(), bytes.size())}});
    }
    WriteList(v4fmt::WriteDataCheckList(listed));
  }
  void WriteList(const std::string& text) {
    ASSERT_TRUE(dir_.Write(v4fmt::kDataCheckFile, std::vector<uint8_t>(text.begin(), text.end())));
  }

  void Damage(const std::string& rel, ::Damage d) {
    std::vector<uint8_t> bytes = files_[rel];
    switch (d) {
      case Damage::kFlip:
        bytes[bytes.size() / 2] ^= 0x10;
        break;
      case Damage::kTruncate:
        bytes.resize(bytes.size() - 1);
        break;
      case Damage::kMissing:
        fs::remove(dir_.File(rel));
        return;
      default:
        return;
    }
    ASSERT_TRUE(dir_.Write(rel, bytes));
  }

  // Whether the kind's reader got its bytes.
  bool Read(const Kind& k) {
    const std::string path = dir_.ProgramPath(k.program);
    switch (k.reader) {
      case Reader::kTable: {
        uint8_t buffer[256];
        return ReadFileInto(path.c_str(), buffer, sizeof buffer) > 0;
      }
      case Reader::kGameFile: {
        int32_t size = 0;
        uint8_t* data = LoadGameFile(path.c_str(), &size);
        FreeGameFile(data);
        return data != nullptr;
      }
      case Reader::kStream: {
        std::string host;
        return plat::ResolvePath(path, host) && plat::ReadCheckAccepts(host) && fs::exists(host);
      }
    }
    return false;
  }

  v4test::TempModuleDir dir_{"v4datacheck"};
  std::map<std::string, std::vector<uint8_t>> files_;
};

TEST_F(DataCheckTest, EachKindOfFileUnderEachDamage) {
  for (const Kind& k : kKinds) {
    for (::Damage d : {Damage::kNone, Damage::kFlip, Damage::kTruncate, Damage::kMissing, Damage::kUnlisted}) {
      SCOPED_TRACE(std::string(k.name) + " " + DamageName(d));
      ResetDataCheck();
      ClearSzsDirectoryCache();
      WriteGame(d == Damage::kUnlisted ? k.file : "");
      Damage(k.file, d);
      const bool started = CheckDataAtStartup();
      const bool read = Read(k);
      DataFailure failure;
      const bool failed = GetRequiredDataFailure(&failure);
      switch (d) {
        case Damage::kNone:
          EXPECT_TRUE(read);
          EXPECT_EQ(GetDataVerdict(k.file), DataVerdict::kAccepted);
          EXPECT_FALSE(failed);
          break;
        case Damage::kUnlisted:
          EXPECT_TRUE(read);
          EXPECT_EQ(GetDataVerdict(k.file), DataVerdict::kUnlisted);
          EXPECT_FALSE(failed);
          break;
        case Damage::kFlip:
        case Damage::kTruncate:
        case Damage::kMissing:
          // Refused as a missing file would be; the shell hears of it only for a required one.
          EXPECT_FALSE(read);
          EXPECT_EQ(failed, k.required);
          if (failed) {
            EXPECT_EQ(failure.path, k.file);
            EXPECT_EQ(failure.missing, d == Damage::kMissing);
            EXPECT_FALSE(failure.reason.empty());
          }
          if (d != Damage::kMissing) {
            EXPECT_EQ(GetDataVerdict(k.file), DataVerdict::kRefused);
          }
          // The start-up look sums the required files: none of their damage waits for a read.
          EXPECT_EQ(started, !k.required);
          break;
      }
    }
  }
}

TEST_F(DataCheckTest, WithoutAWholeListNothingIsChecked) {
  const std::string kinds[] = {"missing", "cut", "flipped"};
  for (const std::string& how : kinds) {
    SCOPED_TRACE(how);
    ResetDataCheck();
    ClearSzsDirectoryCache();
    WriteGame();
    std::vector<uint8_t> list = dir_.Read(v4fmt::kDataCheckFile);
    if (how == "missing") {
      fs::remove(dir_.File(v4fmt::kDataCheckFile));
    } else if (how == "cut") {
      list.resize(list.size() - 3);
      ASSERT_TRUE(dir_.Write(v4fmt::kDataCheckFile, list));
    } else {
      list[30] ^= 1;  // in a size or check value: without the closing sum it would condemn a good file
      ASSERT_TRUE(dir_.Write(v4fmt::kDataCheckFile, list));
    }
    Damage("Data/sys/system.dat", Damage::kFlip);
    EXPECT_TRUE(CheckDataAtStartup());
    EXPECT_TRUE(Read(kKinds[0]));
    EXPECT_EQ(GetDataVerdict("Data/sys/system.dat"), DataVerdict::kUnchecked);
    EXPECT_FALSE(GetRequiredDataFailure(nullptr));
  }
}

TEST_F(DataCheckTest, OnlyTheDataFolderIsJudged) {
  WriteGame();
  // The saves carry their own checks; the list does not know them and must not refuse or log them.
  ASSERT_TRUE(dir_.Write("SaveData/sys/sys.dat", Pattern(16, 9)));
  uint8_t buffer[16];
  EXPECT_EQ(ReadFileInto(dir_.ProgramPath("SaveData\\sys\\sys.dat").c_str(), buffer, sizeof buffer), 16);
  EXPECT_EQ(GetDataVerdict("SaveData/sys/sys.dat"), DataVerdict::kUnseen);
}

TEST_F(DataCheckTest, TheBoxNamesTheFileInTheProgramsForm) {
  const std::string damaged = DataFailureBoxText({"Data/sys/system.dat", "damaged", false});
  EXPECT_EQ(damaged.rfind("Data\\sys\\system.dat ", 0), 0u) << damaged;
  const std::string missing = DataFailureBoxText({"Data/Image.SZS", "missing", true});
  EXPECT_EQ(missing.rfind("Data\\Image.SZS ", 0), 0u) << missing;
  // Both end the game, and say so.
  const std::string ending = "終了します。";
  for (const std::string& text : {damaged, missing}) {
    ASSERT_GT(text.size(), ending.size());
    EXPECT_EQ(text.substr(text.size() - ending.size()), ending) << text;
  }
  EXPECT_NE(damaged.substr(std::strlen("Data\\sys\\system.dat")), missing.substr(std::strlen("Data\\Image.SZS")));
}

// The standard check value, and the same sum however the bytes are split (the eight-byte steps and
// the tail must agree with each other and with a continued sum).
TEST(Crc32Test, KnownValueAndAnySplit) {
  EXPECT_EQ(v4fmt::Crc32("123456789", 9), 0xCBF43926u);
  EXPECT_EQ(v4fmt::Crc32("", 0), 0u);
  const std::vector<uint8_t> bytes = Pattern(61, 200);
  uint32_t bytewise = 0;
  for (uint8_t b : bytes) bytewise = v4fmt::Crc32(&b, 1, bytewise);
  for (size_t cut : {size_t{0}, size_t{1}, size_t{7}, size_t{8}, size_t{9}, size_t{33}, bytes.size()}) {
    SCOPED_TRACE(cut);
    const uint32_t first = v4fmt::Crc32(bytes.data(), cut);
    EXPECT_EQ(v4fmt::Crc32(bytes.data() + cut, bytes.size() - cut, first), bytewise);
  }
}

TEST(DataCheckListTest, RoundTripAndRefusals) {
  const std::vector<std::pair<std::string, v4fmt::DataCheckEntry>> files = {
      {"Data/a b.png", {0, 0}}, {"Data/sys/scene.bin", {151904, 0xdeadbeefu}}};
  const std::string text = v4fmt::WriteDataCheckList(files);
  v4fmt::DataCheckList list;
  std::string error;
  ASSERT_TRUE(v4fmt::ReadDataCheckList(reinterpret_cast<const uint8_t*>(text.data()), text.size(), list, &error))
      << error;
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list["Data/a b.png"].size, 0u);
  EXPECT_EQ(list["Data/sys/scene.bin"].crc, 0xdeadbeefu);
  struct Bad {
    const char* what;
    std::string text;
  };
  const Bad bad[] = {
      {"empty", ""},
      {"other header", "v4 data check 2\n" + text.substr(text.find('\n') + 1)},
      {"no closing line", text.substr(0, text.rfind("end "))},
      {"cut closing line", text.substr(0, text.size() - 1)},
      {"bytes after the end", text + "x"},
      {"bad size", "v4 data check 1\n1x 00000000 Data/x\nend 00000000\n"},
      {"upper-case hex", "v4 data check 1\n1 0000000A Data/x\nend 00000000\n"},
      {"no path", "v4 data check 1\n1 00000000 \nend 00000000\n"},
  };
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.what);
    EXPECT_FALSE(
        v4fmt::ReadDataCheckList(reinterpret_cast<const uint8_t*>(b.text.data()), b.text.size(), list, &error));
    EXPECT_FALSE(error.empty());
  }
}

}  // namespace
