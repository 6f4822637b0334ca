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

class V4DataInputs : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder_.Made());
    fs::create_directories(folder_.File("adir"));
    ASSERT_EQ(mkfifo(folder_.File("pipe").c_str(), 0600), 0);
  }
  // Runs the tool; the status, and stdout plus stderr in *out.
  int Run(const std::string& args, std::string* out) {
    return v4test::RunCommand(std::string("'") + V4DATA_EXE + "' " + args + " 2>&1", out);
  }
  std::string Data(const std::string& rel) const { return std::string(V4_TEST_GAME_DIR) + "/Data/" + rel; }
  // A copy of a sample file cut to keep bytes (or, with keep < 0, to |keep| per cent).
  std::string CutCopy(const std::string& rel, long keep, const std::string& as) {
    const std::vector<uint8_t> bytes = ReadAll(Data(rel));
    const size_t n = keep >= 0 ? static_cast<size_t>(keep) : bytes.size() * static_cast<size_t>(-keep) / 100;
    folder_.Write(as,
                  std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<long>(std::min(n, bytes.size()))));
    return folder_.File(as);
  }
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
  v4test::TempFolder folder_{"v4inputs"};
};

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
  const std::vector<std::pair<const char*, std::string>> inputs = {
      {"a folder", folder_.File("adir")},
      {"a named pipe", folder_.File("pipe")},
      {"an endless device", "/dev/zero"},
      {"a missing file", folder_.File("missing")},
  };
  int n = 0;
  for (const std::string& command : commands) {
    for (const auto& [what, path] : inputs) {
      std::string args = command;
      args.replace(args.find("{IN}"), 4, "'" + path + "'");
      if (size_t at = args.find("{OUT}"); at != std::string::npos) {
        args.replace(at, 5, "'" + folder_.File("out" + std::to_string(n++)) + "'");
      }
      std::string out;
      const int status = Run(args, &out);
      EXPECT_NE(status, 0) << command << " on " << what;
      EXPECT_NE(status, -1) << command << " on " << what << " did not exit normally: " << out;
      EXPECT_FALSE(out.empty()) << command << " on " << what << " said nothing";
    }
  }
}

TEST_F(V4DataInputs, DamagedSampleFilesAreNotReportedAsGood) {
  ASSERT_TRUE(fs::exists(Data("sys/scene.bin"))) << "build the sample data first";
  std::string out;
  // The untouched files pass, so a failure below is the damage's.
  EXPECT_EQ(Run("scenes dump '" + Data("sys/scene.bin") + "'", &out), 0) << out;
  EXPECT_EQ(Run("movie info '" + Data("media/op.mdm") + "'", &out), 0) << out;
  EXPECT_EQ(Run("voi decode '" + Data("bgm/M29.voi") + "' '" + folder_.File("whole.wav") + "'", &out), 0) << out;

  folder_.Write("random.bin", std::vector<uint8_t>(3000, 0x9D));
  folder_.Write("empty.txt", std::vector<uint8_t>());
  // The whole layout passes, so the cut copy's refusal is the cut's.
  EXPECT_EQ(Run("layout dump '" + Data("layout/title.lay") + "'", &out), 0) << out;
  // An archive whose entry count reads negative: damage, not an empty archive.
  std::vector<uint8_t> archive = ReadAll(Data("Image.SZS"));
  ASSERT_GE(archive.size(), 16u);
  for (int i = 12; i < 16; ++i) archive[static_cast<size_t>(i)] = 0xFF;
  folder_.Write("negative.SZS", archive);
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
  for (const Case& c : cases) {
    EXPECT_NE(Run(c.args, &out), 0) << c.what << ": " << out;
  }

  // A script set whose bytecode is cut mid-way.
  for (const char* ext : {".bl", ".ev", ".lb", ".lbn", ".sfn", ".sw", ".swn", ".tko"}) {
    folder_.Write(std::string("set/Data/script/main") + ext, ReadAll(Data(std::string("script/main") + ext)));
  }
  CutCopy("script/main.sd", -50, "set/Data/script/main.sd");
  EXPECT_NE(Run("script dump '" + folder_.File("set") + "' Data/script/main", &out), 0) << out;
  // Random bytecode of the right length fails the set's check value.
  std::vector<uint8_t> sd = ReadAll(Data("script/main.sd"));
  for (size_t i = 0; i < sd.size(); ++i) sd[i] = static_cast<uint8_t>(i * 131 + 7);
  folder_.Write("set/Data/script/main.sd", sd);
  EXPECT_NE(Run("script dump '" + folder_.File("set") + "' Data/script/main", &out), 0) << out;
  EXPECT_NE(out.find("check value"), std::string::npos) << out;

  // A world whose carry-over file is cut short.
  for (const auto& e : fs::directory_iterator(Data("scenario/0"))) {
    const std::string name = e.path().filename().string();
    folder_.Write("world/Data/scenario/0/" + name, ReadAll(e.path().string()));
  }
  for (const auto& e : fs::directory_iterator(Data("scenario/common"))) {
    folder_.Write("world/Data/scenario/common/" + e.path().filename().string(), ReadAll(e.path().string()));
  }
  folder_.Write("world/Data/sys/system.dat", ReadAll(Data("sys/system.dat")));
  EXPECT_EQ(Run("world check '" + folder_.File("world") + "'", &out), 0) << out;
  CutCopy("scenario/0/hikitugi.bin", 100, "world/Data/scenario/0/hikitugi.bin");
  EXPECT_NE(Run("world check '" + folder_.File("world") + "'", &out), 0) << out;
}

// Inputs a command can make nothing usable of are refused with a reason, and nothing is written:
// text that is no layout, folders holding what is no file (or nothing), lists of nothing, sounds
// of no samples, a model without a frame. A sound input of each kind passes, so each refusal is
// the input's.
TEST_F(V4DataInputs, InputsThatMakeNothingUsableAreRefused) {
  auto text = [this](const std::string& rel, const std::string& s) {
    folder_.Write(rel, std::vector<uint8_t>(s.begin(), s.end()));
    return "'" + folder_.File(rel) + "'";
  };
  auto out = [this](const std::string& rel) { return "'" + folder_.File(rel) + "'"; };
  auto fifo = [this](const std::string& rel) {
    fs::create_directories(fs::path(folder_.File(rel)).parent_path());
    EXPECT_EQ(mkfifo(folder_.File(rel).c_str(), 0600), 0) << rel;
  };
  ASSERT_TRUE(fs::exists(Data("bgm/M29.voi"))) << "build the sample data first";
  const std::vector<uint8_t> voice = ReadAll(Data("bgm/M29.voi"));

  // Good inputs of each kind.
  const std::string layout = text("good.txt", "[Window#0]\n{\n:pos 0,0,0\n}\n");
  folder_.Write("files/a.bin", {1, 2, 3});
  folder_.Write("game/Data/a.bin", {1, 2, 3});
  folder_.Write("voices/a.voi", voice);
  // Bad ones.
  fifo("fifos/a");
  fifo("fifos/sub/b");
  fifo("fifogame/Data/b.bin");
  folder_.Write("listed/Data/a.bin", {1, 2, 3});
  folder_.Write("mixed/a.voi", voice);
  fifo("mixed/b.voi");
  fs::create_directories(folder_.File("links"));
  fs::create_symlink(folder_.File("nowhere"), folder_.File("links/gone"));
  fs::create_directories(folder_.File("empty"));
  fs::create_directories(folder_.File("emptygame/Data"));
  // A stored layout of sprite definitions only: the reader takes it, it builds no widget.
  text("nowidget-crlf.txt", "[SpriteLocal]\r\n{\r\n:#0 \"a.png\",1,1,1,1\r\n}\r\n");
  std::string said;
  ASSERT_EQ(Run("check write " + out("listed"), &said), 0) << said;
  fifo("listed/Data/b.bin");  // a pipe where a file was listed
  ASSERT_EQ(Run("scramble --seed 271945638 " + out("nowidget-crlf.txt") + " " + out("nowidget.lay"), &said), 0) << said;
  // A WAVE file and a voice of no samples.
  const std::vector<uint8_t> wav = {'R', 'I', 'F', 'F', 36, 0, 0,   0,   'W', 'A',  'V',  'E', 'f', 'm',  't',
                                    ' ', 16,  0,   0,   0,  1, 0,   2,   0,   0x44, 0xAC, 0,   0,   0x10, 0xB1,
                                    2,   0,   4,   0,   16, 0, 'd', 'a', 't', 'a',  0,    0,   0,   0};
  folder_.Write("silent.wav", wav);
  std::vector<uint8_t> ogg;
  ASSERT_TRUE(plat::EncodeVorbis(nullptr, 0, 2, 44100, 0.4f, ogg));
  folder_.Write("silent.voi", plat::BuildVoiFile(ogg));
  folder_.Write("nosamples/a.voi", plat::BuildVoiFile(ogg));
  folder_.Write("zero.bin", std::vector<uint8_t>(151904, 0));  // a scene table's size, no scene

  struct Case {
    const char* what;
    std::string args;
    std::string output;  // must not exist afterwards ("" none)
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
  for (const Case& c : cases) {
    const int status = Run(c.args, &said);
    if (!c.refused) {
      EXPECT_EQ(status, 0) << c.what << ": " << said;
      continue;
    }
    EXPECT_NE(status, 0) << c.what;
    EXPECT_NE(status, -1) << c.what << " did not exit normally: " << said;
    EXPECT_FALSE(said.empty()) << c.what << " said nothing";
    if (!c.output.empty()) {
      EXPECT_FALSE(fs::exists(folder_.File(c.output))) << c.what << " wrote " << c.output;
    }
  }
}

// What the game's decoder cannot really play is refused by `movie info`: bytes whose kind can only
// be guessed, a header that promises sound it does not hold, random bytes.
TEST_F(V4DataInputs, MovieInfoRefusesWhatDoesNotReallyDecode) {
  ASSERT_TRUE(fs::exists(Data("media/op.mdm"))) << "build the sample data first";
  std::string said;
  ASSERT_EQ(Run("movie info '" + Data("media/op.mdm") + "'", &said), 0) << said;
  auto le32 = [](std::vector<uint8_t>& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  // RIFF and data sizes far past the 44 bytes there are.
  std::vector<uint8_t> wav = {'R', 'I', 'F', 'F'};
  le32(wav, 0x7FFFFFFF);
  for (char c : std::string("WAVEfmt ")) wav.push_back(static_cast<uint8_t>(c));
  le32(wav, 16);
  for (uint8_t b : {1, 0, 2, 0}) wav.push_back(b);
  le32(wav, 44100);
  le32(wav, 44100 * 4);
  for (uint8_t b : {4, 0, 16, 0}) wav.push_back(b);
  for (char c : std::string("data")) wav.push_back(static_cast<uint8_t>(c));
  le32(wav, 0x7FFFFFF0);
  ASSERT_EQ(wav.size(), 44u);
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
         std::vector<uint8_t> v;
         uint32_t x = 12345;
         for (int frame = 0; frame < 40; ++frame) {
           for (uint8_t b : {0xFF, 0xFB, 0x90, 0x64}) v.push_back(b);
           for (int i = 0; i < 413; ++i) v.push_back(static_cast<uint8_t>((x = x * 1103515245u + 12345u) >> 16));
         }
         return v;
       }()},
  };
  int n = 0;
  for (const Case& c : cases) {
    const std::string file = folder_.File("junk" + std::to_string(n++) + ".mdm");
    folder_.Write(fs::path(file).filename().string(), c.bytes);
    const int status = Run("movie info '" + file + "'", &said);
    EXPECT_NE(status, 0) << c.what << ": " << said;
    EXPECT_NE(status, -1) << c.what;
    EXPECT_NE(said.find("movie info: " + file + ": "), std::string::npos) << c.what << ": " << said;
    // Only the tool's own lines (what it read, then one refusal): no decoder's own line (those name
    // an object by its address).
    std::istringstream lines(said);
    int refusals = 0;
    for (std::string l; std::getline(lines, l);) {
      refusals += l.rfind("movie info: ", 0) == 0;
      EXPECT_TRUE(l.rfind("movie info: ", 0) == 0 || l.rfind("video ", 0) == 0 || l.rfind("audio ", 0) == 0 ||
                  l.rfind("duration ", 0) == 0)
          << c.what << ": " << l;
    }
    EXPECT_EQ(refusals, 1) << c.what << ": " << said;
  }
}

// An error in a JSON input names the file, the place in it and what is missing or wrong, in plain
// words: never the JSON library's own message.
TEST_F(V4DataInputs, JsonErrorsNameTheFileAndWhatIsWrong) {
  auto text = [this](const std::string& rel, const std::string& s) {
    folder_.Write(rel, std::vector<uint8_t>(s.begin(), s.end()));
    return folder_.File(rel);
  };
  fs::create_directories(folder_.File("pics"));
  const std::string synth = text("synth.json", R"({"tempo": 120})");
  const std::string notes = text("notes.json", R"({"voices": [{"notes": [["one", 1, 60]]}]})");
  const std::string cut = text("cut.json", "{\n  \"voices\": [\n");
  const std::string shots = text("shots.json", R"({"shots": [{"seconds": 3}]})");
  const std::string numberVoice = text("number-voice.json", R"({"voices": [5]})");
  const std::string number = text("number.json", "5");
  const std::string badNote = text("bad-note.json", R"({"voices": [{"notes": [[0, 1, "H4"]]}]})");
  const std::string shortNote = text("short-note.json", R"({"voices": [{"notes": [[0]]}]})");
  const std::string numberShot = text("number-shot.json", R"({"shots": [7]})");
  const std::string numberPicture = text("number-picture.json", R"({"shots": [{"picture": 3}]})");
  const std::string shotsNumber = text("shots-number.json", R"({"shots": 7})");
  const std::string hugeRate = text("huge-rate.json", R"({"rate": 1e30, "voices": []})");
  const std::string halfChannel = text("half-channel.json", R"({"channels": 1.5, "voices": []})");
  text("map/provinces.json", R"({"sea_links": []})");
  text("map/castles.json", R"({"castles": [], "roads": []})");
  text("sys/system.json", R"({"basic_words": [1, 2], "extras_scenes": [{"scene": 1}]})");
  int outputs = 0;
  auto out = [&](const char* ext) { return "'" + folder_.File("out" + std::to_string(outputs++) + ext) + "'"; };
  auto Synth = [&](const std::string& in) { return "synth '" + in + "' " + out(".wav"); };
  auto Shots = [&](const std::string& in) {
    return "movie shots '" + in + "' '" + folder_.File("pics") + "' " + out(".mdm");
  };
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
       "at /voices/0/notes/0: the list has no item 1 (counted from 0)"},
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
  for (const Case& c : cases) {
    std::string said;
    const int status = Run(c.args, &said);
    EXPECT_NE(status, 0) << c.what;
    EXPECT_NE(status, -1) << c.what;
    EXPECT_NE(said.find(c.file + ": "), std::string::npos) << c.what << ": " << said;
    EXPECT_NE(said.find(c.says), std::string::npos) << c.what << ": " << said;
    // Said once, in the tool's words: not the JSON library's.
    EXPECT_EQ(said.find("json.exception"), std::string::npos) << c.what << ": " << said;
    EXPECT_EQ(said.find("cannot use"), std::string::npos) << c.what << ": " << said;
    EXPECT_EQ(said.find("type must be"), std::string::npos) << c.what << ": " << said;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << c.what << ": " << said;
  }
}

// Asked for the usage, the tool prints it and succeeds; without a command or with an unknown one it
// prints it as an error.
TEST_F(V4DataInputs, TheUsageIsPrintedWhenAskedFor) {
  struct Case {
    const char* args;
    int status;
  } cases[] = {{"--help", 0}, {"-h", 0}, {"help", 0}, {"", 2}, {"--bogus", 2}};
  for (const Case& c : cases) {
    std::string said;
    EXPECT_EQ(Run(c.args, &said), c.status) << c.args << ": " << said;
    EXPECT_NE(said.find("usage: v4data <command>"), std::string::npos) << c.args << ": " << said;
    EXPECT_NE(said.find("  sim <game-dir>"), std::string::npos) << c.args << ": " << said;
    EXPECT_EQ(said.find("unknown command") != std::string::npos, c.status != 0 && *c.args) << c.args << ": " << said;
  }
}

// A pack holds voices the game can play: an empty folder and files that are no voices are refused,
// and nothing is written.
TEST_F(V4DataInputs, SoundPacksTakeOnlyVoices) {
  ASSERT_TRUE(fs::exists(Data("bgm/M29.voi"))) << "build the sample data first";
  std::vector<uint8_t> voice = ReadAll(Data("bgm/M29.voi"));
  std::vector<uint8_t> noHeader = voice;
  noHeader[30] = 0x80;  // a negative extra length
  struct Case {
    const char* what;
    std::vector<uint8_t> content;  // of a.voi; no file when empty
    bool packs;
  } cases[] = {
      {"an empty folder", {}, false},
      {"random bytes", std::vector<uint8_t>(5000, 0x3C), false},
      {"a voice header over random bytes",
       [] {
         std::vector<uint8_t> v(5000, 0x3C);
         std::memcpy(v.data(), "VOI1", 4);
         v[30] = 0;
         return v;
       }(),
       false},
      {"a damaged voice header", noHeader, false},
      {"a voice cut in half", std::vector<uint8_t>(voice.begin(), voice.begin() + static_cast<long>(voice.size() / 2)),
       false},
      {"a voice", voice, true},
  };
  int n = 0;
  for (const Case& c : cases) {
    const std::string dir = "pack" + std::to_string(n++);
    fs::create_directories(folder_.File(dir));
    if (!c.content.empty()) folder_.Write(dir + "/a.voi", c.content);
    const std::string out = folder_.File(dir + "-out");
    std::string said;
    EXPECT_EQ(Run("spl pack '" + folder_.File(dir) + "' '" + out + "'", &said) == 0, c.packs) << c.what << ": " << said;
    EXPECT_EQ(fs::exists(out + ".SPL"), c.packs) << c.what;
    if (!c.packs) {
      EXPECT_FALSE(said.empty()) << c.what;
    }
  }
}

}  // namespace
