// Program paths on the host file system: separators, CP932 names, ASCII case, the listing cache,
// and whole-file writes.
#include "platform/fs/fs.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/text/cp932.h"
#include "tests/support/temp_folder.h"

namespace fs = std::filesystem;

namespace {

// Each test gets a fresh temporary folder; host_ is its host path in UTF-8, and base_ is the same
// folder as a CP932 program path ending in a backslash, to which P appends relative names.
class FsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // ASSERT in SetUp stops the test before any path is built under a folder that was not made.
    ASSERT_TRUE(folder_.Made());
    // Program paths are CP932, so the host path is converted before the backslash is added.
    base_ = plat::Utf8ToCp932(host_) + "\\";
  }

  // Creates a host file (UTF-8 relative name, '/' separators).
  void Put(const std::string& rel, const std::string& content) {
    folder_.Write(rel, std::vector<uint8_t>(content.begin(), content.end()));
  }
  // Reads through the temporary folder helper, not the code under test, so checks see the host
  // file as it really is.
  std::string Slurp(const std::string& rel) {
    const std::vector<uint8_t> bytes = folder_.Read(rel);
    return std::string(bytes.begin(), bytes.end());
  }
  // A program path (CP932) under the temporary folder.
  std::string P(const char* rel) const { return base_ + rel; }

  // folder_ is declared before host_, so it is constructed before host_ calls Path on it.
  v4test::TempFolder folder_{"v4fs"};
  const std::string host_ = folder_.Path();
  std::string base_;
};

// Doubled and trailing separators give no empty parts, a leading '/' marks the path absolute, and
// an empty path gives no parts.
TEST(FsSplit, SeparatorsAreLeadByteAware) {
  struct {
    const char* path;
    std::vector<std::string> parts;
    bool absolute;
  } const cases[] = {
      {"Data\\Image\\a.png", {"Data", "Image", "a.png"}, false},
      {"/x//y\\", {"x", "y"}, true},
      {"データ\\表\\ソ.bin", {"データ", "表", "ソ.bin"}, false},  // 表 and ソ end in 0x5C
      {"", {}, false},
  };
  for (const auto& c : cases) {
    // Starts opposite to the expected flag, so the check fails unless SplitProgramPath sets it.
    bool absolute = !c.absolute;
    EXPECT_EQ(plat::SplitProgramPath(c.path, &absolute), c.parts) << c.path;
    EXPECT_EQ(absolute, c.absolute) << c.path;
  }
}

TEST_F(FsTest, ResolvesCaseInsensitivelyAndThroughCp932Names) {
  Put("Data/Image/Bg/B01.png", "b01");
  // The host name is UTF-8; the cases below reach it through its CP932 spelling.
  Put(reinterpret_cast<const char*>(u8"データ/表示.bin"), "jp");
  struct {
    const char* rel;
    const char* content;  // null: must not exist
  } const cases[] = {
      {"Data\\Image\\Bg\\B01.png", "b01"},
      {"data\\image\\BG\\b01.PNG", "b01"},
      {"DATA/Image\\bg/B01.png", "b01"},
      {"データ\\表示.bin", "jp"},
      {"データ\\表示.BIN", "jp"},
      {"Data\\Image\\Bg\\B02.png", nullptr},
      {"Data\\Imagex\\Bg\\B01.png", nullptr},
      {"Data\\Image\\Bg", nullptr},  // a folder is not a readable file
  };
  for (const auto& c : cases) {
    std::vector<uint8_t> bytes;
    const std::string path = P(c.rel);
    // FileExists and ReadWholeFile must agree in every case, including the folder, which exists
    // but is not a readable file.
    EXPECT_EQ(plat::FileExists(path), c.content != nullptr) << c.rel;
    ASSERT_EQ(plat::ReadWholeFile(path, bytes), c.content != nullptr) << c.rel;
    if (c.content) {
      EXPECT_EQ(std::string(bytes.begin(), bytes.end()), c.content) << c.rel;
    }
  }
  std::vector<uint8_t> bytes;
  EXPECT_FALSE(plat::ReadWholeFile("", bytes));
}

TEST_F(FsTest, RelativePathsStartAtTheWorkingFolder) {
  Put(reinterpret_cast<const char*>(u8"デバッグ/deb_str.bin"), "d");
  // The working folder is restored straight after the three lookups, so later tests start where
  // they did.
  const fs::path before = fs::current_path();
  fs::current_path(host_);
  const bool found = plat::FileExists("デバッグ\\deb_str.bin");
  // A leading "./", '/' separators and upper case all resolve against the working folder.
  const bool foundCase = plat::FileExists("./デバッグ/DEB_STR.BIN");
  const bool missing = plat::FileExists("デバッグ\\none.bin");
  fs::current_path(before);
  EXPECT_TRUE(found);
  EXPECT_TRUE(foundCase);
  EXPECT_FALSE(missing);
}

TEST_F(FsTest, ListingCacheNoticesChanges) {
  Put("Data/old.bin", "x");
  // Age the folder so that its listing is trusted and cached.
  const auto past = fs::file_time_type::clock::now() - std::chrono::hours(1);
  fs::last_write_time(fs::path(host_) / "Data", past);
  EXPECT_TRUE(plat::FileExists(P("Data\\OLD.bin")));
  EXPECT_FALSE(plat::FileExists(P("Data\\NEW.bin")));
  Put("Data/new.bin", "y");  // changes the folder's modification time
  // The folder's new modification time must cause the cached listing to be read again; otherwise
  // NEW.bin would stay missing.
  EXPECT_TRUE(plat::FileExists(P("Data\\NEW.bin")));
  // Removing a file also changes the folder's time, so OLD.bin must drop out of the listing.
  fs::remove(fs::path(host_) / "Data/old.bin");
  EXPECT_FALSE(plat::FileExists(P("Data\\OLD.bin")));
}

// The change watch's stamp moves on with every change to a watched folder's entries or to the
// folder itself, and stands still while files are only read or other folders change.
TEST_F(FsTest, ChangeWatchStampMovesOnChangesOnly) {
  Put("Data/a.bin", "a");
  Put("Other/o.bin", "o");
  const fs::path data = fs::path(host_) / "Data";
  plat::ChangeWatch watch;
  // A stamp of 0 means no watch is available, and the test is skipped.
  if (watch.Stamp() == 0) GTEST_SKIP() << "no inotify here: readers check every file as before";
  ASSERT_TRUE(watch.Watch(data.string()));
  EXPECT_TRUE(watch.Watch(data.string())) << "a second watch of one folder";
  EXPECT_FALSE(watch.Watch((fs::path(host_) / "missing").string()));
  struct Case {
    const char* what;
    std::function<void()> act;
    bool changes;
  };
  // The cases run in order and build on one another: c.bin is created, renamed to d.bin, then
  // removed, and o.bin is moved in from Other.
  const std::vector<Case> cases = {
      {"a file read", [&] { EXPECT_EQ(Slurp("Data/a.bin"), "a"); }, false},
      {"a file's status asked",
       [&] {
         plat::FileInfo info;
         EXPECT_TRUE(plat::StatHost((data / "a.bin").string(), info));
       },
       false},
      {"a file in another folder written", [&] { Put("Other/o.bin", "oo"); }, false},
      {"a file rewritten", [&] { Put("Data/a.bin", "b"); }, true},
      {"a file's time set", [&] { fs::last_write_time(data / "a.bin", fs::file_time_type::clock::now()); }, true},
      {"a file created", [&] { Put("Data/c.bin", "c"); }, true},
      {"a file renamed", [&] { fs::rename(data / "c.bin", data / "d.bin"); }, true},
      {"a file removed", [&] { fs::remove(data / "d.bin"); }, true},
      {"a file moved in", [&] { fs::rename(fs::path(host_) / "Other/o.bin", data / "o.bin"); }, true},
      {"the folder's time set", [&] { fs::last_write_time(data, fs::file_time_type::clock::now()); }, true},
  };
  uint64_t before = watch.Stamp();
  ASSERT_NE(before, 0u);
  for (const Case& c : cases) {
    c.act();
    const uint64_t after = watch.Stamp();
    // Only whether the stamp moved is checked, not by how much.
    EXPECT_EQ(after != before, c.changes) << c.what;
    // Each case is judged against the stamp left by the case before it.
    before = after;
  }
  // A folder removed and made again is watched afresh when asked.
  fs::remove_all(data);
  EXPECT_NE(watch.Stamp(), before);
  Put("Data/a.bin", "a");
  // The remade folder is watched again before the change below is expected to move the stamp.
  ASSERT_TRUE(watch.Watch(data.string()));
  before = watch.Stamp();
  Put("Data/a.bin", "again");
  EXPECT_NE(watch.Stamp(), before);
}

TEST_F(FsTest, WritesTruncateAndCreateFolders) {
  for (plat::WriteMode mode : {plat::WriteMode::kTruncate, plat::WriteMode::kAtomic}) {
    SCOPED_TRACE(static_cast<int>(mode));
    // Removing Save first means each mode must create both Save and d07 itself.
    fs::remove_all(fs::path(host_) / "Save");
    ASSERT_TRUE(plat::WriteWholeFile(P("Save\\d07\\slg.dat"), "0123456789", 10, mode));
    EXPECT_EQ(Slurp("Save/d07/slg.dat"), "0123456789");
    // The other case reaches the existing file rather than making a second one; the content
    // shrinking from 10 bytes to 3 shows that the write truncates.
    ASSERT_TRUE(plat::WriteWholeFile(P("save\\D07\\SLG.dat"), "abc", 3, mode));  // same file, other case
    EXPECT_EQ(Slurp("Save/d07/slg.dat"), "abc");
    // A null buffer with size 0 is allowed and makes an empty file.
    ASSERT_TRUE(plat::WriteWholeFile(P("Save\\d07\\empty.dat"), nullptr, 0, mode));
    EXPECT_EQ(fs::file_size(fs::path(host_) / "Save/d07/empty.dat"), 0u);
    int entries = 0;
    for (auto& e : fs::directory_iterator(fs::path(host_) / "Save/d07")) {
      (void)e;
      ++entries;
    }
    EXPECT_EQ(entries, 2) << "no temporary files left behind";
  }
}

// Each write must fail: a path through a file, a folder as the target in either mode, an empty
// path, and a null buffer with a nonzero size.
TEST_F(FsTest, WriteFailuresAreReported) {
  Put("file.bin", "x");
  fs::create_directories(fs::path(host_) / "folder");
  EXPECT_FALSE(plat::WriteWholeFile(P("file.bin\\inner.bin"), "a", 1));  // a file in the way
  EXPECT_FALSE(plat::WriteWholeFile(P("folder"), "a", 1));               // a folder in the way
  EXPECT_FALSE(plat::WriteWholeFile(P("folder"), "a", 1, plat::WriteMode::kAtomic));
  EXPECT_FALSE(plat::WriteWholeFile("", "a", 1));
  EXPECT_FALSE(plat::WriteWholeFile(P("x.bin"), nullptr, 4));
}

// The fault seam: a failed write, fsync or rename of an atomic write leaves the old content and
// no temporary file; a failed rename leaves both files as they were.
plat::FsStep g_failStep;
// Returns true only for the step held in g_failStep; installed through SetFsFaultHook, it picks
// the one step each case expects to fail.
bool FailStep(plat::FsStep step) { return step == g_failStep; }

TEST_F(FsTest, FaultSeamFailsEachDurableStep) {
  Put("a.dat", "old");
  for (plat::FsStep step : {plat::FsStep::kWrite, plat::FsStep::kFsync, plat::FsStep::kRename}) {
    SCOPED_TRACE(static_cast<int>(step));
    g_failStep = step;
    plat::SetFsFaultHook(&FailStep);
    EXPECT_FALSE(plat::WriteWholeFile(P("a.dat"), "new", 3, plat::WriteMode::kAtomic));
    // The hook is cleared right after the single write it is meant for, so no later call meets it.
    plat::SetFsFaultHook(nullptr);
    EXPECT_EQ(Slurp("a.dat"), "old");
    int entries = 0;
    for (auto& e : fs::directory_iterator(fs::path(host_))) {
      (void)e;
      ++entries;
    }
    // The folder holds only a.dat, so one entry means the failed write left nothing beside it.
    EXPECT_EQ(entries, 1) << "no temporary files left behind";
  }
  Put("b.dat", "bee");
  g_failStep = plat::FsStep::kRename;
  plat::SetFsFaultHook(&FailStep);
  // The upper-case source names the existing b.dat; with the rename failing, both files keep their
  // content.
  EXPECT_FALSE(plat::RenameFile(P("B.DAT"), P("a.dat")));
  plat::SetFsFaultHook(nullptr);
  EXPECT_EQ(Slurp("a.dat"), "old");
  EXPECT_EQ(Slurp("b.dat"), "bee");
  EXPECT_TRUE(plat::RenameFile(P("B.DAT"), P("a.dat")));  // case-insensitive source
  // Renaming onto an existing name replaces it: a.dat takes b.dat's content and b.dat is gone.
  EXPECT_EQ(Slurp("a.dat"), "bee");
  EXPECT_FALSE(fs::exists(fs::path(host_) / "b.dat"));
  EXPECT_FALSE(plat::RenameFile(P("missing.dat"), P("a.dat")));
}

TEST_F(FsTest, ReadAtIsBounded) {
  Put("a.bin", "abcdef");
  plat::ReadFile f;
  ASSERT_TRUE(f.Open(P("A.BIN")));
  plat::FileInfo info;
  ASSERT_TRUE(f.Info(info));
  EXPECT_EQ(info.size, 6u);
  char buf[8] = {};
  // Offset 2 plus 4 bytes ends exactly at the file size of 6, so this read succeeds.
  EXPECT_TRUE(f.ReadAt(2, buf, 4));
  EXPECT_EQ(std::string(buf, 4), "cdef");
  // 4 + 3 = 7 runs past 6 bytes, so the read fails instead of filling part of the buffer.
  EXPECT_FALSE(f.ReadAt(4, buf, 3));
  // The largest offset, whose sum with any length would wrap, must fail as well.
  EXPECT_FALSE(f.ReadAt(~0ull, buf, 1));
  // A failed Open leaves the object closed even though it was open before.
  EXPECT_FALSE(f.Open(P("missing.bin")));
  EXPECT_FALSE(f.IsOpen());
}

TEST_F(FsTest, NamedPipesAreRefusedWithoutWaiting) {
  // Nobody ever opens the other end: an open that waited for it would never return.
  ASSERT_EQ(mkfifo((fs::path(host_) / "pipe").c_str(), 0666), 0);
  std::vector<uint8_t> bytes;
  plat::ReadFile f;
  EXPECT_FALSE(plat::FileExists(P("pipe")));
  // Upper case resolves to the pipe, which is refused all the same.
  EXPECT_FALSE(f.Open(P("PIPE")));
  EXPECT_FALSE(plat::ReadWholeFile(P("pipe"), bytes));
  // Stderr is captured around the write and dropped, so whatever the write prints stays out of the
  // test output.
  testing::internal::CaptureStderr();
  EXPECT_FALSE(plat::WriteWholeFile(P("pipe"), "a", 1));
  testing::internal::GetCapturedStderr();
  // The failed write leaves the pipe in place, not a regular file.
  EXPECT_TRUE(fs::is_fifo(fs::path(host_) / "pipe"));
}

TEST(FsExe, ExecutableDirectoryHoldsTheTest) {
  std::string dir = plat::ExecutableDirectory();
  ASSERT_FALSE(dir.empty());
  // The directory comes back with a trailing '/', so a file name can be appended directly.
  EXPECT_EQ(dir.back(), '/');
  EXPECT_TRUE(fs::exists(fs::path(dir) / "platform_fs_tests"));
}

}  // namespace
