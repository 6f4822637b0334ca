// Every v4data command that reads a file, given what is not a usable file (a folder, a pipe, an
// endless device, nothing) or a damaged copy of real sample data: it must end with a non-zero
// status and say why, never abort, hang or claim success.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "platform/audio/sound_formats.h"
#include "platform/audio/vorbis.h"
#include "tests/support/run_command.h"
#include "tests/support/temp_folder.h"

namespace fs = std::filesystem;

namespace {

// Fixture for the v4data input tests. Each test gets its own temporary folder that already holds
// an empty subfolder "adir" and a named pipe "pipe", so a test can hand the tool a folder or a
// pipe where it expects a file.
class V4DataInputs : public ::testing::Test {
 protected:
  void SetUp() override {
    // Every later step writes into this folder, so the test stops at once if it could not be made.
    ASSERT_TRUE(folder_.Made());
    fs::create_directories(folder_.File("adir"));
    // Opening a FIFO for reading blocks until some process opens it for writing, and no test ever
    // does. A command that opens this pipe as a plain file would therefore hang, and the tests use
    // it to prove the tool does not.
    ASSERT_EQ(mkfifo(folder_.File("pipe").c_str(), 0600), 0);
  }
  // Runs the tool; the status, and stdout plus stderr in *out.
  int Run(const std::string& args, std::string* out) {
    // The executable path is single-quoted for the shell. "2>&1" sends stderr into the same stream
    // as stdout, so the captured text holds both the tool's results and its refusals.
    return v4test::RunCommand(std::string("'") + V4DATA_EXE + "' " + args + " 2>&1", out);
  }
  // Builds the path to a file in the built sample set's Data folder. The tests read from it but
  // never write to it.
  std::string Data(const std::string& rel) const { return std::string(V4_TEST_GAME_DIR) + "/Data/" + rel; }
  // A copy of a sample file cut to keep bytes (or, with keep < 0, to |keep| per cent).
  std::string CutCopy(const std::string& rel, long keep, const std::string& as) {
    // An unreadable sample gives an empty vector, so the copy written is simply empty.
    const std::vector<uint8_t> bytes = ReadAll(Data(rel));
    // A keep of 0 or more is a byte count. A negative keep is a share in per cent: keep -50 on a
    // 1000-byte file gives 1000 * 50 / 100 = 500 bytes. Keep 100 keeps the first 100 bytes.
    const size_t n = keep >= 0 ? static_cast<size_t>(keep) : bytes.size() * static_cast<size_t>(-keep) / 100;
    // The count is clamped to the file's size, so asking for more bytes than there are copies the
    // whole file instead of reading past its end.
    folder_.Write(as,
                  std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<long>(std::min(n, bytes.size()))));
    // Returns the copy's full path, so a call can sit directly inside a command line.
    return folder_.File(as);
  }
  // Reads a whole file in 64 KiB chunks. If the file cannot be opened it returns an empty vector
  // rather than failing, so any check on the missing data has to come from the caller.
  static std::vector<uint8_t> ReadAll(const std::string& path) {
    v4test::TempFolder none;
    std::vector<uint8_t> out;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return out;
    uint8_t buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.insert(out.end(), buf, buf + n);
    std::fclose(f);
    return out;
  }
  // Created with the prefix "v4inputs" before SetUp runs. Every File() and Write() path in these
  // tests is relative to it.
  v4test::TempFolder folder_{"v4inputs"};
};

// Crosses every file-reading command with four inputs that are not usable files. Each of the 72
// runs must end with a non-zero status that is not -1 and must print something.
TEST_F(V4DataInputs, UnusableInputsAreRefusedWithAReason) {
  // {IN} is replaced by the bad input, {OUT} by a fresh output path.
  const std::vector<std::string> commands = {
      "szs list {IN}",
      "szs extract {IN} {OUT}",
      "layout compile {IN} {OUT}",
      "layout dump {IN}",
      "scenes build {IN} {OUT}",
      "scenes dump {IN}",
      "voi decode {IN} {OUT}",
      "voi encode {IN} {OUT}",
      "scramble --seed 1 {IN} {OUT}",
      "descramble --seed 1 {IN} {OUT}",
      "script build {IN} {OUT} base",
      "image {IN} {OUT}",
      "art {IN} {OUT}",
      "font {IN} {OUT}",
      "movie info {IN}",
      "movie shots {IN} . {OUT}",
      "chardef {IN} {OUT}",
      "model info {IN}",
  };
  // The four inputs need different handling. A folder opens but cannot be read as a file, the pipe
  // blocks on open, /dev/zero never reaches end of file, and a missing file cannot be opened at
  // all.
  const std::vector<std::pair<const char*, std::string>> inputs = {
      {"a folder", folder_.File("adir")},
      {"a named pipe", folder_.File("pipe")},
      {"an endless device", "/dev/zero"},
      {"a missing file", folder_.File("missing")},
  };
  // Counts the outputs so that each run writes to its own "outN" path. A file left behind by one
  // run can then never make a later run look like it worked.
  int n = 0;
  // Outer loop over commands, inner loop over inputs, so a failure message names both.
  for (const std::string& command : commands) {
    for (const auto& [what, path] : inputs) {
      std::string args = command;
      // Every command template holds {IN}. The 4 characters of the placeholder are replaced with
      // the single-quoted path.
      args.replace(args.find("{IN}"), 4, "'" + path + "'");
      // Only commands that write something hold {OUT}, a 5-character placeholder. Commands such as
      // "szs list" are run without an output.
      if (size_t at = args.find("{OUT}"); at != std::string::npos) {
        args.replace(at, 5, "'" + folder_.File("out" + std::to_string(n++)) + "'");
      }
      std::string out;
      // One status is kept and checked three ways: refused, exited normally, and said why.
      const int status = Run(args, &out);
      // Any non-zero status counts as a refusal here. The exact code is not pinned down.
      EXPECT_NE(status, 0) << command << " on " << what;
      // This test treats -1 from RunCommand as the tool not exiting normally, for example after a
      // crash or abort.
      EXPECT_NE(status, -1) << command << " on " << what << " did not exit normally: " << out;
      // A refusal has to say why, so a silent non-zero exit still fails the test.
      EXPECT_FALSE(out.empty()) << command << " on " << what << " said nothing";
    }
  }
}

// Feeds damaged copies of real sample files to the readers. Each damaged file must be refused,
// while the untouched originals run first and must succeed, so any refusal comes from the damage.
TEST_F(V4DataInputs, DamagedSampleFilesAreNotReportedAsGood) {
  // The test depends on sample data built beforehand, and it stops with a hint if that data is
  // missing.
  ASSERT_TRUE(fs::exists(Data("sys/scene.bin"))) << "build the sample data first";
  std::string out;
  // The untouched files pass, so a failure below is the damage's.
  EXPECT_EQ(Run("scenes dump '" + Data("sys/scene.bin") + "'", &out), 0) << out;
  // Baseline run on the whole movie, so a failure on the cut movies below comes from the cut.
  EXPECT_EQ(Run("movie info '" + Data("media/op.mdm") + "'", &out), 0) << out;
  // Baseline decode of the whole voice, written to a separate file from the cut one.
  EXPECT_EQ(Run("voi decode '" + Data("bgm/M29.voi") + "' '" + folder_.File("whole.wav") + "'", &out), 0) << out;

  // 3000 copies of a single byte value. This is garbage for every reader that uses it below.
  folder_.Write("random.bin", std::vector<uint8_t>(3000, 0x9D));
  // A zero-length file, given to the layout compiler as layout text.
  folder_.Write("empty.txt", std::vector<uint8_t>());
  // The whole layout passes, so the cut copy's refusal is the cut's.
  EXPECT_EQ(Run("layout dump '" + Data("layout/title.lay") + "'", &out), 0) << out;
  // An archive whose entry count reads negative: damage, not an empty archive.
  std::vector<uint8_t> archive = ReadAll(Data("Image.SZS"));
  // The damage below overwrites bytes 12 to 15, so the archive must hold at least 16 bytes.
  ASSERT_GE(archive.size(), 16u);
  // All four bytes of the field become 0xFF. The comment above treats this field as the archive's
  // entry count, which then reads as negative.
  for (int i = 12; i < 16; ++i) archive[static_cast<size_t>(i)] = 0xFF;
  folder_.Write("negative.SZS", archive);
  // Each case only has to fail. Its output and status code are not checked further, and the text
  // is printed only when a case passes by mistake.
  struct Case {
    const char* what;
    std::string args;
  } cases[] = {
      {"layout dump of garbage", "layout dump '" + folder_.File("random.bin") + "'"},
      {"szs list of an archive with a negative count", "szs list '" + folder_.File("negative.SZS") + "'"},
      {"layout compile of an empty file",
       "layout compile '" + folder_.File("empty.txt") + "' '" + folder_.File("empty.lay") + "'"},
      {"layout dump of a layout cut in half", "layout dump '" + CutCopy("layout/title.lay", -50, "half.lay") + "'"},
      {"scenes dump of half a table", "scenes dump '" + CutCopy("sys/scene.bin", -50, "half.bin") + "'"},
      {"scenes dump of garbage", "scenes dump '" + folder_.File("random.bin") + "'"},
      {"voi decode of a cut file",
       "voi decode '" + CutCopy("bgm/M29.voi", -40, "cut.voi") + "' '" + folder_.File("cut.wav") + "'"},
      {"movie info of 1% of a movie", "movie info '" + CutCopy("media/op.mdm", -1, "cut.mdm") + "'"},
      {"movie info of half a movie", "movie info '" + CutCopy("media/op.mdm", -50, "half.mdm") + "'"},
  };
  // The baselines above passed, so any case that succeeds here has taken damaged input as good.
  for (const Case& c : cases) {
    EXPECT_NE(Run(c.args, &out), 0) << c.what << ": " << out;
  }

  // A script set whose bytecode is cut mid-way.
  for (const char* ext : {".bl", ".ev", ".lb", ".lbn", ".sfn", ".sw", ".swn", ".tko"}) {
    // Copies each companion file of the "main" script set unchanged, so that only the .sd bytecode
    // differs from the sample.
    folder_.Write(std::string("set/Data/script/main") + ext, ReadAll(Data(std::string("script/main") + ext)));
  }
  // Writes the first half of the bytecode into the set under the name the dump expects.
  CutCopy("script/main.sd", -50, "set/Data/script/main.sd");
  // "script dump" takes the set's root folder plus a base path inside it, with no extension.
  EXPECT_NE(Run("script dump '" + folder_.File("set") + "' Data/script/main", &out), 0) << out;
  // Random bytecode of the right length fails the set's check value.
  std::vector<uint8_t> sd = ReadAll(Data("script/main.sd"));
  // Fills the file with a fixed pattern of its original length, one byte at a time: i=0 gives 7,
  // i=1 gives 138, and i=2 gives 269, which truncates to 13. The size stays right, so the refusal
  // has to come from the set's check value.
  for (size_t i = 0; i < sd.size(); ++i) sd[i] = static_cast<uint8_t>(i * 131 + 7);
  folder_.Write("set/Data/script/main.sd", sd);
  EXPECT_NE(Run("script dump '" + folder_.File("set") + "' Data/script/main", &out), 0) << out;
  // The refusal must name the check value, so this is not refused for some other reason such as
  // its length.
  EXPECT_NE(out.find("check value"), std::string::npos) << out;

  // A world whose carry-over file is cut short.
  for (const auto& e : fs::directory_iterator(Data("scenario/0"))) {
    // Only the file name is kept, and the copy goes under the test's own world/Data tree.
    const std::string name = e.path().filename().string();
    // Each file in scenario/0 is copied whole. The carry-over file is replaced afterwards.
    folder_.Write("world/Data/scenario/0/" + name, ReadAll(e.path().string()));
  }
  for (const auto& e : fs::directory_iterator(Data("scenario/common"))) {
    // The common scenario files are copied the same way. World check needs both folders and the
    // system file.
    folder_.Write("world/Data/scenario/common/" + e.path().filename().string(), ReadAll(e.path().string()));
  }
  // The system file completes the minimal world that "world check" reads.
  folder_.Write("world/Data/sys/system.dat", ReadAll(Data("sys/system.dat")));
  // Baseline: the copied world passes as it stands, so the next refusal is the cut's.
  EXPECT_EQ(Run("world check '" + folder_.File("world") + "'", &out), 0) << out;
  // A positive keep is a byte count, so only the first 100 bytes of the carry-over file remain.
  CutCopy("scenario/0/hikitugi.bin", 100, "world/Data/scenario/0/hikitugi.bin");
  EXPECT_NE(Run("world check '" + folder_.File("world") + "'", &out), 0) << out;
}

// Inputs a command can make nothing usable of are refused with a reason, and nothing is written:
// text that is no layout, folders holding what is no file (or nothing), lists of nothing, sounds
// of no samples, a model without a frame. A sound input of each kind passes, so each refusal is
// the input's.
TEST_F(V4DataInputs, InputsThatMakeNothingUsableAreRefused) {
  // Writes text into the folder and returns the single-quoted path, ready to drop into a command
  // line.
  auto text = [this](const std::string& rel, const std::string& s) {
    folder_.Write(rel, std::vector<uint8_t>(s.begin(), s.end()));
    return "'" + folder_.File(rel) + "'";
  };
  // Quotes a path without writing anything. Used for outputs and for inputs made by other steps.
  auto out = [this](const std::string& rel) { return "'" + folder_.File(rel) + "'"; };
  // Makes the parent folders first, because mkfifo does not create them. A failure is recorded but
  // the test goes on.
  auto fifo = [this](const std::string& rel) {
    fs::create_directories(fs::path(folder_.File(rel)).parent_path());
    EXPECT_EQ(mkfifo(folder_.File(rel).c_str(), 0600), 0) << rel;
  };
  // The voice sample is needed both as a good input and as a neighbour of a pipe.
  ASSERT_TRUE(fs::exists(Data("bgm/M29.voi"))) << "build the sample data first";
  // The real voice file, reused unchanged in the voices and mixed folders.
  const std::vector<uint8_t> voice = ReadAll(Data("bgm/M29.voi"));

  // Good inputs of each kind.
  const std::string layout = text("good.txt", "[Window#0]\n{\n:pos 0,0,0\n}\n");
  // A plain folder of one file, packed as the control case for the folders of pipes, links and
  // nothing.
  folder_.Write("files/a.bin", {1, 2, 3});
  // A game folder with a Data subfolder holding one regular file. Writing a list for it must
  // succeed.
  folder_.Write("game/Data/a.bin", {1, 2, 3});
  // A folder of one real voice. Packing it must succeed, so the failing pack cases fail because of
  // their input.
  folder_.Write("voices/a.voi", voice);
  // Bad ones.
  fifo("fifos/a");
  fifo("fifos/sub/b");
  // A game folder whose Data holds only a pipe, so there is nothing regular to list.
  fifo("fifogame/Data/b.bin");
  // The game folder that is listed and then verified. It gets its list before the pipe is added.
  folder_.Write("listed/Data/a.bin", {1, 2, 3});
  folder_.Write("mixed/a.voi", voice);
  // A real voice beside a pipe, so one good file does not let the pack pass.
  fifo("mixed/b.voi");
  fs::create_directories(folder_.File("links"));
  // The link's target "nowhere" is never created, so the link points at nothing.
  fs::create_symlink(folder_.File("nowhere"), folder_.File("links/gone"));
  fs::create_directories(folder_.File("empty"));
  // A game folder whose Data folder is empty.
  fs::create_directories(folder_.File("emptygame/Data"));
  // A stored layout of sprite definitions only: the reader takes it, it builds no widget.
  text("nowidget-crlf.txt", "[SpriteLocal]\r\n{\r\n:#0 \"a.png\",1,1,1,1\r\n}\r\n");
  std::string said;
  // The list is written while Data holds only the regular a.bin, before the pipe below is added.
  ASSERT_EQ(Run("check write " + out("listed"), &said), 0) << said;
  // The verify case later meets this pipe inside a listed game folder.
  fifo("listed/Data/b.bin");  // a pipe where a file was listed
  // Produces the stored form of the CRLF sprite-only text through the scramble command. That gives
  // "layout dump" a stored layout to refuse for naming no widget. It must succeed, or the dump
  // case would be refused for some other reason.
  ASSERT_EQ(Run("scramble --seed 271945638 " + out("nowidget-crlf.txt") + " " + out("nowidget.lay"), &said), 0) << said;
  // A WAVE file and a voice of no samples.
  const std::vector<uint8_t> wav = {'R', 'I', 'F', 'F', 36, 0, 0,   0,   'W', 'A',  'V',  'E', 'f', 'm',  't',
                                    ' ', 16,  0,   0,   0,  1, 0,   2,   0,   0x44, 0xAC, 0,   0,   0x10, 0xB1,
                                    2,   0,   4,   0,   16, 0, 'd', 'a', 't', 'a',  0,    0,   0,   0};
  // A 44-byte WAVE file whose data chunk size is 0, so it holds a header and no samples.
  folder_.Write("silent.wav", wav);
  std::vector<uint8_t> ogg;
  // Encodes a null buffer with a count of 0, and the encoder must succeed. The same soundless
  // stream then serves as a voice file to decode and as a voice to pack.
  ASSERT_TRUE(plat::EncodeVorbis(nullptr, 0, 2, 44100, 0.4f, ogg));
  folder_.Write("silent.voi", plat::BuildVoiFile(ogg));
  // The soundless voice also goes alone into a folder, for the pack case.
  folder_.Write("nosamples/a.voi", plat::BuildVoiFile(ogg));
  // All zero bytes at the size the comment gives for a scene table. The size is accepted, but no
  // scene is in it.
  folder_.Write("zero.bin", std::vector<uint8_t>(151904, 0));  // a scene table's size, no scene

  // Each case records whether it is a control that must succeed or a refusal. It also names an
  // output path that a refusal must not leave behind.
  struct Case {
    const char* what;
    std::string args;
    // Paths are relative to the fixture folder. Check write's output is Data/files.crc inside the
    // game folder, and spl pack appends ".SPL" to the name it is given.
    std::string output;  // must not exist afterwards ("" none)
    // false marks the good controls. They are checked for success only.
    bool refused;
  } cases[] = {
      {"a layout", "layout compile " + layout + " " + out("good.lay"), "good.lay", false},
      {"JSON as layout text", "layout compile " + text("json.txt", R"({"a": 1})") + " " + out("json.lay"), "json.lay",
       true},
      {"cut JSON as layout text", "layout compile " + text("cut.txt", R"({"a": [1, 2)") + " " + out("cut.lay"),
       "cut.lay", true},
      {"a block never closed",
       "layout compile " + text("open.txt", "[Window#0]\n{\n:pos 0,0,0\n") + " " + out("open.lay"), "open.lay", true},
      {"a '}' that closes no block",
       "layout compile " + text("stray.txt", "[Window#0]\n{\n:pos 0,0,0\n}\n}\n") + " " + out("stray.lay"), "stray.lay",
       true},
      {"an element without a name",
       "layout compile " + text("noname.txt", "[Window#0]\n{\n:pos 0,0,0\n: 1\n}\n") + " " + out("noname.lay"),
       "noname.lay", true},
      {"layout text that names no widget",
       "layout compile " + text("nowidget.txt", "[SpriteLocal]\n{\n:#0 \"a.png\",1,1,1,1\n}\n") + " " +
           out("nowidget2.lay"),
       "nowidget2.lay", true},
      {"a stored layout that names no widget", "layout dump " + out("nowidget.lay"), "", true},
      {"a folder of files", "szs pack " + out("files") + " " + out("files.SZS"), "files.SZS", false},
      {"a folder of pipes", "szs pack " + out("fifos") + " " + out("fifos.SZS"), "fifos.SZS", true},
      {"a folder holding a link to nothing", "szs pack " + out("links") + " " + out("links.SZS"), "links.SZS", true},
      {"an empty folder", "szs pack " + out("empty") + " " + out("empty.SZS"), "empty.SZS", true},
      {"a game folder", "check write " + out("game"), "game/Data/files.crc", false},
      {"a game folder of pipes", "check write " + out("fifogame"), "fifogame/Data/files.crc", true},
      {"a listed game folder holding a pipe, verified", "check verify " + out("listed"), "", true},
      {"an empty game folder", "check write " + out("emptygame"), "emptygame/Data/files.crc", true},
      {"a folder of voices", "spl pack " + out("voices") + " " + out("voices"), "voices.SPL", false},
      {"a voice beside a pipe", "spl pack " + out("mixed") + " " + out("mixed"), "mixed.SPL", true},
      {"a voice of no samples in a pack", "spl pack " + out("nosamples") + " " + out("nosamples"), "nosamples.SPL",
       true},
      {"a WAVE file of no samples", "voi encode " + out("silent.wav") + " " + out("silent2.voi"), "silent2.voi", true},
      {"a voice of no samples", "voi decode " + out("silent.voi") + " " + out("silent2.wav"), "silent2.wav", true},
      {"a scene list of nothing", "scenes build " + text("scenes.json", R"({"scenes": []})") + " " + out("scene.bin"),
       "scene.bin", true},
      {"a scene table of no scene", "scenes dump " + out("zero.bin"), "", true},
      {"a definition list of nothing", "chardef " + text("chars.json", R"({"chars": []})") + " " + out("chars"),
       "chars", true},
      {"a picture list of nothing", "art " + text("art.json", R"({"pictures": []})") + " " + out("art"), "art", true},
      {"a model without a frame",
       "model build " + text("model.json", R"({"materials": [{"name": "a", "diffuse": [1, 1, 1, 1]}], "frames": []})") +
           " " + out("model.x"),
       "model.x", true},
  };
  // The cases run in order, and the controls sit before the bad cases of the same kind.
  for (const Case& c : cases) {
    const int status = Run(c.args, &said);
    // A control only has to succeed. Its output is not looked at.
    if (!c.refused) {
      EXPECT_EQ(status, 0) << c.what << ": " << said;
      continue;
    }
    // Each refusal gets the same three checks as in the unusable-inputs test.
    EXPECT_NE(status, 0) << c.what;
    EXPECT_NE(status, -1) << c.what << " did not exit normally: " << said;
    EXPECT_FALSE(said.empty()) << c.what << " said nothing";
    // Some refusals, such as dumps, write nothing, and have no output to check for.
    if (!c.output.empty()) {
      // Shows the tool did not leave a partial or empty file on failure.
      EXPECT_FALSE(fs::exists(folder_.File(c.output))) << c.what << " wrote " << c.output;
    }
  }
}

// What the game's decoder cannot really play is refused by `movie info`: bytes whose kind can only
// be guessed, a header that promises sound it does not hold, random bytes.
TEST_F(V4DataInputs, MovieInfoRefusesWhatDoesNotReallyDecode) {
  // The real movie is needed for the baseline run.
  ASSERT_TRUE(fs::exists(Data("media/op.mdm"))) << "build the sample data first";
  std::string said;
  // Baseline: the real movie passes, so each refusal below is caused by the bytes given.
  ASSERT_EQ(Run("movie info '" + Data("media/op.mdm") + "'", &said), 0) << said;
  // Appends v in little-endian order. For example, 16 becomes 10 00 00 00.
  auto le32 = [](std::vector<uint8_t>& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  // RIFF and data sizes far past the 44 bytes there are.
  std::vector<uint8_t> wav = {'R', 'I', 'F', 'F'};
  // The RIFF size claims far more bytes than the 44 the header holds.
  le32(wav, 0x7FFFFFFF);
  // The string literal's terminating NUL is not part of std::string, so exactly 8 bytes are
  // appended.
  for (char c : std::string("WAVEfmt ")) wav.push_back(static_cast<uint8_t>(c));
  // A format chunk of 16 bytes, followed by format 1 and 2 channels as two 16-bit little-endian
  // values.
  le32(wav, 16);
  for (uint8_t b : {1, 0, 2, 0}) wav.push_back(b);
  // A sample rate of 44100, then a byte rate of 44100 * 4 = 176400, matching a block align of 4
  // for 2 channels of 16 bits.
  le32(wav, 44100);
  le32(wav, 44100 * 4);
  for (uint8_t b : {4, 0, 16, 0}) wav.push_back(b);
  for (char c : std::string("data")) wav.push_back(static_cast<uint8_t>(c));
  // The data chunk also claims nearly 2 GiB that are not there.
  le32(wav, 0x7FFFFFF0);
  // 4 + 4 + 8 + 4 + 4 + 4 + 4 + 4 + 4 + 4 = 44, so the header is complete and only its sizes are
  // false.
  ASSERT_EQ(wav.size(), 44u);
  // Each case's bytes are written to their own numbered .mdm file.
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"400 KB of '['", std::vector<uint8_t>(400000, '[')},
      {"a WAVE header with false sizes", wav},
      {"random bytes", std::vector<uint8_t>(3000, 0x9D)},
      // Frames whose headers say MPEG audio and whose bodies are noise: the decoder complains of
      // each in a line of its own.
      {"noise in MPEG audio frames",
       [] {
         // 40 frames of 4 header bytes plus 413 body bytes, 16680 bytes in all.
         std::vector<uint8_t> v;
         // A fixed seed, so every run produces the same noise and any failure can be repeated.
         uint32_t x = 12345;
         for (int frame = 0; frame < 40; ++frame) {
           // The same 4-byte header starts every frame. Only the bodies are noise.
           for (uint8_t b : {0xFF, 0xFB, 0x90, 0x64}) v.push_back(b);
           // A linear congruential step on x, keeping bits 16 to 23 of each new state as the byte.
           for (int i = 0; i < 413; ++i) v.push_back(static_cast<uint8_t>((x = x * 1103515245u + 12345u) >> 16));
         }
         return v;
       }()},
  };
  // Numbers the junk files so that no case reads another's.
  int n = 0;
  for (const Case& c : cases) {
    // Builds the full path, because it is compared with the path the tool names in its message.
    const std::string file = folder_.File("junk" + std::to_string(n++) + ".mdm");
    // Write takes a path relative to the folder, so only the file name is passed.
    folder_.Write(fs::path(file).filename().string(), c.bytes);
    const int status = Run("movie info '" + file + "'", &said);
    EXPECT_NE(status, 0) << c.what << ": " << said;
    EXPECT_NE(status, -1) << c.what;
    // The refusal has to be the tool's own line: "movie info: ", the file, then ": ".
    EXPECT_NE(said.find("movie info: " + file + ": "), std::string::npos) << c.what << ": " << said;
    // Only the tool's own lines (what it read, then one refusal): no decoder's own line (those name
    // an object by its address).
    std::istringstream lines(said);
    // Counts the lines that start with the tool's prefix. Exactly one is allowed.
    int refusals = 0;
    for (std::string l; std::getline(lines, l);) {
      // rfind with a start position of 0 can only match at the start, so this works as a
      // starts-with test.
      refusals += l.rfind("movie info: ", 0) == 0;
      // Every line must be a tool refusal or one of the tool's report lines on video, audio or
      // duration. Any other line, such as one printed by the decoder, fails the case.
      EXPECT_TRUE(l.rfind("movie info: ", 0) == 0 || l.rfind("video ", 0) == 0 || l.rfind("audio ", 0) == 0 ||
                  l.rfind("duration ", 0) == 0)
          << c.what << ": " << l;
    }
    // One refusal and no more, so the tool does not report the same failure twice.
    EXPECT_EQ(refusals, 1) << c.what << ": " << said;
  }
}

// An error in a JSON input names the file, the place in it and what is missing or wrong, in plain
// words: never the JSON library's own message.
TEST_F(V4DataInputs, JsonErrorsNameTheFileAndWhatIsWrong) {
  // Unlike the helper of the same name in the previous test, this returns the bare path, because
  // the cases look for it inside the message.
  auto text = [this](const std::string& rel, const std::string& s) {
    folder_.Write(rel, std::vector<uint8_t>(s.begin(), s.end()));
    return folder_.File(rel);
  };
  // An empty folder for movie shots to take its pictures from. The shot cases fail before any
  // picture is needed.
  fs::create_directories(folder_.File("pics"));
  // A description with no "voices" field, for the missing-field message "at the top".
  const std::string synth = text("synth.json", R"({"tempo": 120})");
  const std::string notes = text("notes.json", R"({"voices": [{"notes": [["one", 1, 60]]}]})");
  const std::string cut = text("cut.json", "{\n  \"voices\": [\n");
  const std::string shots = text("shots.json", R"({"shots": [{"seconds": 3}]})");
  const std::string numberVoice = text("number-voice.json", R"({"voices": [5]})");
  // A bare number where the document must be an object.
  const std::string number = text("number.json", "5");
  const std::string badNote = text("bad-note.json", R"({"voices": [{"notes": [[0, 1, "H4"]]}]})");
  const std::string shortNote = text("short-note.json", R"({"voices": [{"notes": [[0]]}]})");
  const std::string numberShot = text("number-shot.json", R"({"shots": [7]})");
  const std::string numberPicture = text("number-picture.json", R"({"shots": [{"picture": 3}]})");
  const std::string shotsNumber = text("shots-number.json", R"({"shots": 7})");
  // 1e30 parses as a number but cannot be held as a whole number, so the message reports it as
  // 1e+30 and out of range.
  const std::string hugeRate = text("huge-rate.json", R"({"rate": 1e30, "voices": []})");
  const std::string halfChannel = text("half-channel.json", R"({"channels": 1.5, "voices": []})");
  // Holds only "sea_links", so the map command must report the missing "provinces" field in this
  // file.
  text("map/provinces.json", R"({"sea_links": []})");
  // An empty castles source beside it, so the only problem in the map folder is in provinces.json.
  text("map/castles.json", R"({"castles": [], "roads": []})");
  // The extras scene has "scene" but no "label", the field the expected message names.
  text("sys/system.json", R"({"basic_words": [1, 2], "extras_scenes": [{"scene": 1}]})");
  // Counts outputs across all cases, so each command writes to a new name.
  int outputs = 0;
  auto out = [&](const char* ext) { return "'" + folder_.File("out" + std::to_string(outputs++) + ext) + "'"; };
  // Builds the synth command line with a fresh .wav output.
  auto Synth = [&](const std::string& in) { return "synth '" + in + "' " + out(".wav"); };
  // movie shots takes its pictures from the empty pics folder and writes a fresh .mdm output.
  auto Shots = [&](const std::string& in) {
    return "movie shots '" + in + "' '" + folder_.File("pics") + "' " + out(".mdm");
  };
  // file and says are searched separately. The next test also checks how they sit together.
  struct Case {
    const char* what;
    std::string args;
    std::string file;  // named in the message
    std::string says;  // what is wrong
  } cases[] = {
      {"a missing list", Synth(synth), synth, "at the top: the field \"voices\" is missing"},
      {"a text for a number", Synth(notes), notes, "at /voices/0/notes/0/0: must be a number, not a string"},
      {"a document cut off", Synth(cut), cut, "not valid JSON: at line 3, column 1"},
      {"a number for a voice", Synth(numberVoice), numberVoice, "at /voices/0: must be an object, not a number"},
      {"a number for the description", Synth(number), number, "at the top: must be an object, not a number"},
      {"a whole number far out of range", Synth(hugeRate), hugeRate, "at /rate: the number 1e+30 is out of range"},
      {"a fraction for a whole number", Synth(halfChannel), halfChannel, "at /channels: must be a whole number"},
      {"a pitch that is no note", Synth(badNote), badNote, "at /voices/0/notes/0/2: \"H4\" is no note"},
      {"a note without its length", Synth(shortNote), shortNote,
       "at /voices/0/notes/0: must be a list of 3 items, not 1"},
      {"a number for a shot", Shots(numberShot), numberShot, "at /shots/0: must be an object, not a number"},
      {"a number for a picture", Shots(numberPicture), numberPicture,
       "at /shots/0/picture: must be a string, not a number"},
      {"a number for the shot list", Shots(shotsNumber), shotsNumber, "at /shots: must be a list, not a number"},
      {"a shot without its picture", Shots(shots), shots, "at /shots/0: the field \"picture\" is missing"},
      {"a map source without its provinces", "slgmap '" + folder_.File("map") + "' '" + folder_.File("mapout") + "'",
       folder_.File("map/provinces.json"), "the field \"provinces\" is missing"},
      {"an extras scene without its label",
       "system build '" + folder_.File("sys") + "' '" + folder_.File("sysout") + "'", folder_.File("sys/system.json"),
       "at /extras_scenes/0: the field \"label\" is missing"},
  };
  // Every case is a refusal that must exit normally.
  for (const Case& c : cases) {
    std::string said;
    const int status = Run(c.args, &said);
    EXPECT_NE(status, 0) << c.what;
    EXPECT_NE(status, -1) << c.what;
    // The file is followed by ": ", the start of the place and reason.
    EXPECT_NE(said.find(c.file + ": "), std::string::npos) << c.what << ": " << said;
    EXPECT_NE(said.find(c.says), std::string::npos) << c.what << ": " << said;
    // Said once, in the tool's words: not the JSON library's.
    EXPECT_EQ(said.find("json.exception"), std::string::npos) << c.what << ": " << said;
    // Another phrase from the JSON library's own messages.
    EXPECT_EQ(said.find("cannot use"), std::string::npos) << c.what << ": " << said;
    EXPECT_EQ(said.find("type must be"), std::string::npos) << c.what << ": " << said;
    // Exactly one newline means one line of output, so the error is not printed twice or with
    // library text added.
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << c.what << ": " << said;
  }
}

// Every command that reads a JSON description, given values it cannot use: a number too large to
// hold, broken JSON, a value of the wrong kind, a value out of its range. Each is refused with a
// non-zero status in one line of the tool's own words naming the file, the place in it (a JSON
// pointer; the line and column where the text itself is broken) and what is wrong.
TEST_F(V4DataInputs, EveryJsonReaderRefusesWhatItCannotUseInItsOwnWords) {
  // Records a failed write without stopping, so the case that uses the file then shows what went
  // wrong.
  auto text = [this](const std::string& rel, const std::string& s) {
    EXPECT_TRUE(folder_.Write(rel, std::vector<uint8_t>(s.begin(), s.end()))) << rel;
    return folder_.File(rel);
  };
  // Output numbering shared by all the helper lambdas below.
  int outputs = 0;
  auto out = [&](const char* ext) { return "'" + folder_.File("out" + std::to_string(outputs++) + ext) + "'"; };
  // A folder of one command's sources: the file named, everything else empty.
  auto folder = [&](const std::string& dir, const std::string& file, const std::string& content) {
    // The folder is relative to the fixture folder, and the other sources of the command are
    // simply absent.
    text(dir + "/" + file, content);
    // Returns the folder's full path for the command line.
    return folder_.File(dir);
  };
  // The sample world's sources with one file replaced.
  auto world = [&](const std::string& dir, const std::string& file, const std::string& content) {
    // Copies every .json file from the source tree's sample world, so only the one replaced file
    // is wrong.
    for (const auto& e : fs::directory_iterator(std::string(V4_TEST_SOURCE_DIR) + "/data/world"))
      if (e.path().extension() == ".json") folder_.Write(dir + "/" + e.path().filename().string(), ReadAll(e.path()));
    // Writing the named file after the copy replaces the sample's version of it.
    return folder(dir, file, content);
  };
  // The sample provinces with every land value doubled: their limits pass a clan's 16-bit revenue.
  std::string doubled;
  {
    // Reads the sample provinces from the source tree, not from the built data.
    const std::vector<uint8_t> bytes = ReadAll(std::string(V4_TEST_SOURCE_DIR) + "/data/world/provinces.json");
    const std::string provinces(bytes.begin(), bytes.end());
    // The search key includes the exact spacing used in the sample file.
    const std::string key = "\"land\": ";
    size_t from = 0;
    // Each match copies the text since the last match, up to the digits, and then the doubled
    // number.
    for (size_t at; (at = provinces.find(key, from)) != std::string::npos;) {
      const size_t digits = at + key.size();
      // The number ends at the first character that is not a digit. For example, "\"land\": 300,"
      // doubles to "\"land\": 600,".
      const size_t end = provinces.find_first_not_of("0123456789", digits);
      doubled +=
          provinces.substr(from, digits - from) + std::to_string(2 * std::stoi(provinces.substr(digits, end - digits)));
      // The search resumes after the old digits, so they are not copied again.
      from = end;
    }
    // Copies the rest of the file after the last land value.
    doubled += provinces.substr(from);
    // The sample has to contain at least one land value, or the case below would not test
    // anything.
    ASSERT_NE(doubled, provinces);
  }
  // Each command lambda takes one input and adds a fresh output path.
  auto Synth = [&](const std::string& in) { return "synth '" + in + "' " + out(".wav"); };
  auto Art = [&](const std::string& in) { return "art '" + in + "' " + out(""); };
  auto CharDef = [&](const std::string& in) { return "chardef '" + in + "' " + out(""); };
  auto Model = [&](const std::string& in) { return "model build '" + in + "' " + out(".x"); };
  auto Scenes = [&](const std::string& in) { return "scenes build '" + in + "' " + out(".bin"); };
  auto Font = [&](const std::string& in) { return "font '" + in + "' " + out(".fnt"); };
  // movie shots reads its pictures from the fixture folder itself.
  auto Shots = [&](const std::string& in) {
    return "movie shots '" + in + "' '" + folder_.Path() + "' " + out(".mdm");
  };
  // slgmap takes a folder of sources.
  auto SlgMap = [&](const std::string& dir) {
    // Adds an empty castles source when the folder has none. text takes a path relative to the
    // fixture, so only the folder's name is used, which assumes the folder sits directly in it.
    if (!fs::exists(dir + "/castles.json"))
      text(fs::path(dir).filename().string() + "/castles.json", R"({"castles": [], "roads": []})");
    return "slgmap '" + dir + "' " + out("");
  };
  // system build takes the folder of its source files.
  auto System = [&](const std::string& dir) { return "system build '" + dir + "' " + out(""); };
  // world build reads a folder copied from the sample world.
  auto World = [&](const std::string& dir) { return "world build '" + dir + "' " + out(""); };
  // A single material named "m", so index 0 is the only valid material and "from 0 to 0" is the
  // expected range.
  const std::string material = R"("materials": [{"name": "m"}])";
  // Wraps one or more shapes in a model with that material and a single frame "F", so each case
  // only has to supply the shape.
  auto shape = [&](const std::string& s) {
    return "{" + material + R"(, "frames": [{"name": "F", "shapes": [)" + s + "]}]}";
  };
  // Unlike the previous test, place and reason are checked as one contiguous string.
  struct Case {
    const char* what;
    std::string args;
    std::string file;   // named in the message
    // The line and column appear in parentheses after the pointer when a number is too large to
    // hold, and without a pointer when the text itself is broken.
    std::string place;  // "at <pointer>" or the line and column
    // This text comes after ": " following the place.
    std::string says;   // what is wrong
  } cases[] = {
      // synth
      {"a length too large to hold", Synth(text("s1.json", R"({"seconds": 1e999, "voices": []})")),
       folder_.File("s1.json"), "at /seconds (line 1, column 13)", "the number 1e999 is too large"},
      {"a negative length in beats", Synth(text("s2.json", R"({"beats": -8, "voices": []})")), folder_.File("s2.json"),
       "at /beats", "the sound would last -8 beats at 120 beats a minute, -4 seconds; it must last more than 0"},
      {"a tempo of 0", Synth(text("s3.json", R"({"tempo": 0, "voices": []})")), folder_.File("s3.json"), "at /tempo",
       "must be from 1 to 6000, not 0"},
      {"a wave the tool does not make",
       Synth(text("s4.json", R"({"voices": [{"wave": "banjo", "notes": [[0, 1, 60]]}]})")), folder_.File("s4.json"),
       "at /voices/0/wave", "\"banjo\" is none of \"sine\""},
      {"a note far longer than the sound", Synth(text("s5.json", R"({"voices": [{"notes": [[0, 1e20, 60]]}]})")),
       folder_.File("s5.json"), "at /voices/0/notes/0/1", "a note lasts more than 0 and at most the sound's 2 beats"},
      {"a note after the sound's end", Synth(text("s6.json", R"({"voices": [{"notes": [[9, 1, 60]]}]})")),
       folder_.File("s6.json"), "at /voices/0/notes/0/0",
       "a note starts from beat 0 and before the sound's end (beat 2), not at 9"},
      {"a gain past full", Synth(text("s7.json", R"({"voices": [{"gain": 7, "notes": []}]})")), folder_.File("s7.json"),
       "at /voices/0/gain", "must be from 0 to 1, not 7"},
      {"a pitch past the notes", Synth(text("s8.json", R"({"voices": [{"notes": [[0, 1, 300]]}]})")),
       folder_.File("s8.json"), "at /voices/0/notes/0/2", "must be from 0 to 127, not 300"},
      // movie shots
      {"a shot length too large to hold",
       Shots(text("m1.json", R"({"shots": [{"picture": "a.png", "seconds": 1e999}]})")), folder_.File("m1.json"),
       "at /shots/0/seconds (line 1, column 44)", "the number 1e999 is too large"},
      {"a shot of no length", Shots(text("m2.json", R"({"shots": [{"picture": "a.png", "seconds": 0}]})")),
       folder_.File("m2.json"), "at /shots/0/seconds", "a shot lasts more than 0 and at most 600 seconds"},
      {"a zoom of one number", Shots(text("m3.json", R"({"shots": [{"picture": "a.png", "zoom": [1]}]})")),
       folder_.File("m3.json"), "at /shots/0/zoom", "must be a list of 2 items, not 1"},
      {"a missing picture", Shots(text("m4.json", R"({"shots": [{"picture": "none.png"}]})")), folder_.File("m4.json"),
       "at /shots/0/picture", "cannot read the picture"},
      {"broken shot list", Shots(text("m5.json", "{\"shots\": [\n  {\"picture\" \"a.png\"}]}")),
       folder_.File("m5.json"), "not valid JSON: at line 2, column 14, in /shots/0", "unexpected '\"a.png\"'"},
      // chardef
      {"a width too large to hold", CharDef(text("c1.json", R"({"chars": [{"name": "a", "width": 1e400}]})")),
       folder_.File("c1.json"), "at /chars/0/width (line 1, column 35)", "the number 1e400 is too large"},
      {"broken definitions", CharDef(text("c2.json", "{\"chars\": [\n {\"name\": \"a\",,}]}")), folder_.File("c2.json"),
       "not valid JSON: at line 2, column 15, in /chars/0", "unexpected ','"},
      {"a picture of no width",
       CharDef(text("c3.json", R"({"chars": [{"name": "a", "body": "a.png", "width": 0, "height": 10}]})")),
       folder_.File("c3.json"), "at /chars/0/width", "must be from 1 to 4096, not 0"},
      {"a face outside the picture",
       CharDef(text("c4.json",
                    R"({"chars": [{"name": "a", "body": "a.png", "width": 400, "height": 600, "face": "f.png",)"
                    R"( "faceRect": [300, 0, 200, 10]}]})")),
       folder_.File("c4.json"), "at /chars/0/faceRect/2", "must be from 1 to 100, not 200"},
      {"a name that climbs out", CharDef(text("c5.json", R"({"chars": [{"name": "../a"}]})")), folder_.File("c5.json"),
       "at /chars/0/name", "must be a file name"},
      {"a list for an offset pair",
       CharDef(text("c6.json",
                    R"({"chars": [{"name": "a", "body": "a.png", "width": 4, "height": 4, "offsets": [[1]]}]})")),
       folder_.File("c6.json"), "at /chars/0/offsets/0", "must be a list of 2 items, not 1"},
      // model build
      {"a size that is no list", Model(text("o1.json", shape(R"({"type": "box", "size": "x"})"))),
       folder_.File("o1.json"), "at /frames/0/shapes/0/size", "must be a list, not a string"},
      {"a shape the tool does not make", Model(text("o2.json", shape(R"({"type": "sphere"})"))),
       folder_.File("o2.json"), "at /frames/0/shapes/0/type", "\"sphere\" is none of \"box\", \"quad\", \"pyramid\""},
      {"a material that is not there", Model(text("o3.json", shape(R"({"type": "box", "material": 3})"))),
       folder_.File("o3.json"), "at /frames/0/shapes/0/material", "must be from 0 to 0, not 3"},
      {"a colour past full", Model(text("o4.json", shape(R"({"type": "box", "color": [2, 0, 0, 1]})"))),
       folder_.File("o4.json"), "at /frames/0/shapes/0/color/0", "must be from 0 to 1, not 2"},
      {"a size too large to hold", Model(text("o5.json", shape(R"({"type": "box", "size": [1e400, 1, 1]})"))),
       folder_.File("o5.json"), "at /frames/0/shapes/0/size/0 (line 1, column 93)", "the number 1e400 is too large"},
      {"a cut model", Model(text("o6.json", "{" + material + ",\n\"frames\": [")), folder_.File("o6.json"),
       "not valid JSON: at line 2, column 12, in /frames", "the text ends before the document does"},
      {"a key for no frame",
       Model(text("o7.json",
                  "{" + material +
                      R"(, "frames": [{"name": "F"}], "animations": [{"name": "a", "keys": [{"frame": "G"}]}]})")),
       folder_.File("o7.json"), "at /animations/0/keys/0/frame", "no frame has this name"},
      // art
      {"a number for a file name", Art(text("a1.json", R"({"pictures": [{"file": 5, "width": 4, "height": 4}]})")),
       folder_.File("a1.json"), "at /pictures/0/file", "must be a string, not a number"},
      {"a cut picture list", Art(text("a2.json", "{\"pictures\": [")), folder_.File("a2.json"),
       "not valid JSON: at line 1, column 15, in /pictures", "the text ends before the document does"},
      {"a width too large to hold",
       Art(text("a3.json", R"({"pictures": [{"file": "a.png", "width": 1e400, "height": 4}]})")),
       folder_.File("a3.json"), "at /pictures/0/width (line 1, column 42)", "the number 1e400 is too large"},
      {"a flag that is a number",
       Art(text("a4.json", R"({"pictures": [{"file": "a.png", "width": 4, "height": 4, "shapes": [)"
                           R"({"gradient": [0, 0, 4, 4], "from": "#000000", "to": "#FFFFFF", "horizontal": 1}]}]})")),
       folder_.File("a4.json"), "at /pictures/0/shapes/0/horizontal", "must be true or false, not a number"},
      {"an alignment the tool does not know",
       Art(text("a5.json", R"({"pictures": [{"file": "a.png", "width": 4, "height": 4, "shapes": [)"
                           R"({"text": "a", "box": [0, 0, 4, 4], "color": "#FFFFFF", "align": "middle"}]}]})")),
       folder_.File("a5.json"), "at /pictures/0/shapes/0/align", "\"middle\" is none of"},
      // scenes build
      {"an id too large to hold", Scenes(text("n1.json", R"({"scenes": [{"id": 1e400}]})")), folder_.File("n1.json"),
       "at /scenes/0/id (line 1, column 20)", "the number 1e400 is too large"},
      {"an id out of the table", Scenes(text("n2.json", R"({"scenes": [{"id": 0}]})")), folder_.File("n2.json"),
       "at /scenes/0/id", "must be from 1 to 100, not 0"},
      {"a menu type the game does not know",
       Scenes(text("n3.json", R"({"scenes": [{"id": 1, "menus": [{"entry": 0, "type": 999, "layout": "a.lay"}]}]})")),
       folder_.File("n3.json"), "at /scenes/0/menus/0/type", "no menu type the game knows"},
      {"a transition value past 16 bits",
       Scenes(text("n4.json", R"({"scenes": [{"id": 1, "transitions": [{"result": 70000, "next": 2}]}]})")),
       folder_.File("n4.json"), "at /scenes/0/transitions/0/result", "must be from -32768 to 32767, not 70000"},
      {"a scene id used twice", Scenes(text("n5.json", R"({"scenes": [{"id": 4}, {"id": 4}]})")),
       folder_.File("n5.json"), "at /scenes/1/id", "another scene has the id 4"},
      // font
      {"a height too large to hold", Font(text("f1.json", R"({"picture": "a.png", "height": 1e400})")),
       folder_.File("f1.json"), "at /height (line 1, column 32)", "the number 1e400 is too large"},
      {"a height of 0", Font(text("f2.json", R"({"picture": "a.png", "height": 0, "characters": "0"})")),
       folder_.File("f2.json"), "at /height", "must be from 1 to 256, not 0"},
      {"a colour by name",
       Font(text("f3.json", R"({"picture": "a.png", "height": 20, "characters": "0", "color": "gold"})")),
       folder_.File("f3.json"), "at /color", "a colour is \"RRGGBB\""},
      {"a picture in another folder",
       Font(text("f4.json", R"({"picture": "../a.png", "height": 20, "characters": "0"})")), folder_.File("f4.json"),
       "at /picture", "a file name beside the key file"},
      // slgmap
      {"a shape point off the map",
       SlgMap(folder("map1", "provinces.json",
                     R"({"provinces": [{"name": "a", "region": 0, "polygon": [[0, 0], [5000, 0], [0, 5]]}]})")),
       folder_.File("map1/provinces.json"), "at /provinces/0/polygon/1/0", "must be from 0 to 1279, not 5000"},
      {"a number too large in the provinces", SlgMap(folder("map2", "provinces.json", R"({"provinces": [1e400]})")),
       folder_.File("map2/provinces.json"), "at /provinces/0 (line 1, column 16)", "the number 1e400 is too large"},
      // system build
      {"a flag past 1",
       System(
           folder("sys1", "system.json",
                  R"({"basic_words": [], "extras_scenes": [{"scene": 1, "label": "a", "title": "t", "hidden": 2}]})")),
       folder_.File("sys1/system.json"), "at /extras_scenes/0/hidden", "must be from 0 to 1, not 2"},
      {"a title too long",
       System(
           folder("sys2", "system.json",
                  R"({"basic_words": [], "bgm": [{"file": "a.voi", "title": "0123456789012345678901234567890123"}]})")),
       folder_.File("sys2/system.json"), "at /bgm/0/title", "at most 31 bytes (Shift-JIS), not 34"},
      {"broken system text", System(folder("sys3", "system.json", "{\"basic_words\": [1 2]}")),
       folder_.File("sys3/system.json"), "not valid JSON: at line 1, column 20, in /basic_words", "unexpected '2'"},
      // world build
      {"a land value too large to hold", World(world("w1", "provinces.json", R"({"provinces": [{"land": 1e400}]})")),
       folder_.File("w1/provinces.json"), "at /provinces/0/land (line 1, column 25)", "the number 1e400 is too large"},
      {"land values past a clan's revenue", World(world("w2", "provinces.json", doubled)),
       folder_.File("w2/provinces.json"), "at /provinces",
       "the land values' limits (1.5 x land) add up to 124200, past 65535"},
      {"a castle of level 0",
       World(world("w3", "castles.json",
                   R"({"castles": [{"id": 0, "name": "a", "province": "\u9678\u5965", "pos": [1, 1], "level": 0}]})")),
       folder_.File("w3/castles.json"), "at /castles/0/level", "must be from 1 to 255, not 0"},
  };
  // Every case is a refusal.
  for (const Case& c : cases) {
    std::string said;
    const int status = Run(c.args, &said);
    EXPECT_NE(status, 0) << c.what << ": " << said;
    EXPECT_NE(status, -1) << c.what << ": " << said;
    // Requires file, place and reason in this order, joined by ": ", as one piece of text.
    EXPECT_NE(said.find(c.file + ": " + c.place + ": " + c.says), std::string::npos) << c.what << ": " << said;
    // In the tool's words: none of the JSON library's.
    for (const char* library : {"json.exception", "type must be", "number overflow", "syntax error", "parse error"})
      EXPECT_EQ(said.find(library), std::string::npos) << c.what << ": " << said;
    // A single line of output.
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << c.what << ": " << said;
  }
}

// Asked for the usage, the tool prints it and succeeds; without a command or with an unknown one it
// prints it as an error.
TEST_F(V4DataInputs, TheUsageIsPrintedWhenAskedFor) {
  // The expected exit status for each way of invoking the tool.
  struct Case {
    const char* args;
    int status;
  } cases[] = {{"--help", 0}, {"-h", 0}, {"help", 0}, {"", 2}, {"--bogus", 2}};
  for (const Case& c : cases) {
    std::string said;
    EXPECT_EQ(Run(c.args, &said), c.status) << c.args << ": " << said;
    // Both the usage heading and a command line from the list must appear, so the whole usage is
    // printed and not just its heading.
    EXPECT_NE(said.find("usage: v4data <command>"), std::string::npos) << c.args << ": " << said;
    EXPECT_NE(said.find("  sim <game-dir>"), std::string::npos) << c.args << ": " << said;
    // "unknown command" is expected only for a failing run with a non-empty argument. For "" the
    // tool prints the usage without that phrase, and for "--bogus" with it. *c.args is non-zero
    // exactly when the string is not empty.
    EXPECT_EQ(said.find("unknown command") != std::string::npos, c.status != 0 && *c.args) << c.args << ": " << said;
  }
}

// A pack holds voices the game can play: an empty folder and files that are no voices are refused,
// and nothing is written.
TEST_F(V4DataInputs, SoundPacksTakeOnlyVoices) {
  // The real voice is the base of the good case and of two damaged ones.
  ASSERT_TRUE(fs::exists(Data("bgm/M29.voi"))) << "build the sample data first";
  // A copy, so the cut case below can read the original bytes.
  std::vector<uint8_t> voice = ReadAll(Data("bgm/M29.voi"));
  std::vector<uint8_t> noHeader = voice;
  // Only byte 30 differs from the real voice.
  noHeader[30] = 0x80;  // a negative extra length
  // Each case gets its own pack folder and output name.
  struct Case {
    const char* what;
    // An empty vector means no a.voi is written at all, which leaves the folder empty.
    std::vector<uint8_t> content;  // of a.voi; no file when empty
    bool packs;
  } cases[] = {
      {"an empty folder", {}, false},
      {"random bytes", std::vector<uint8_t>(5000, 0x3C), false},
      {"a voice header over random bytes",
       [] {
         // 5000 bytes of one repeated value, given a voice file's opening bytes.
         std::vector<uint8_t> v(5000, 0x3C);
         // "VOI1" goes into the first four bytes. The rest of the file stays the repeated byte.
         std::memcpy(v.data(), "VOI1", 4);
         // Byte 30 is cleared, the byte the damaged-header case sets to 0x80, so only the body
         // beyond the header is wrong.
         v[30] = 0;
         return v;
       }(),
       false},
      {"a damaged voice header", noHeader, false},
      {"a voice cut in half", std::vector<uint8_t>(voice.begin(), voice.begin() + static_cast<long>(voice.size() / 2)),
       false},
      {"a voice", voice, true},
  };
  // Numbers the pack folders so that no case reads another's files.
  int n = 0;
  for (const Case& c : cases) {
    // The folder is created even when it stays empty.
    const std::string dir = "pack" + std::to_string(n++);
    fs::create_directories(folder_.File(dir));
    // Empty content means no file, so the first case packs an empty folder.
    if (!c.content.empty()) folder_.Write(dir + "/a.voi", c.content);
    // The tool appends ".SPL" to this name, so the check looks for that file.
    const std::string out = folder_.File(dir + "-out");
    std::string said;
    // Success and an existing pack must both follow c.packs. A refused pack must not leave a file
    // behind.
    EXPECT_EQ(Run("spl pack '" + folder_.File(dir) + "' '" + out + "'", &said) == 0, c.packs) << c.what << ": " << said;
    EXPECT_EQ(fs::exists(out + ".SPL"), c.packs) << c.what;
    if (!c.packs) {
      // A refusal must say why.
      EXPECT_FALSE(said.empty()) << c.what;
    }
  }
}

}  // namespace
