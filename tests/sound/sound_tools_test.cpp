// The data tool's sound commands, run as the build runs them: synth -> WAVE, voi encode, spl pack.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/audio/sound_formats.h"
#include "platform/audio/vorbis.h"
#include "platform/audio/wave.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

// Fixture that runs the data tool as a shell command on files in a fresh temporary folder, then
// checks what it wrote with the platform's own parsers and decoders.
class SoundTools : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(temp_.Made());
    dir_ = temp_.Path();
  }
  // Output is thrown away, so a test only sees the tool's exit status: 0 means success, and any
  // other value means the tool refused or failed.
  int Run(const std::string& args) {
    const std::string cmd = std::string(V4DATA_EXE) + " " + args + " >/dev/null 2>&1";
    return std::system(cmd.c_str());
  }
  // A file that cannot be opened gives an empty vector rather than an error, so a later parse
  // assertion reports it.
  std::vector<uint8_t> Read(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  }
  // Parent folders are made first, so nested paths such as src/sub/ work in a single call.
  void WriteBytes(const fs::path& p, const std::vector<uint8_t>& b) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), long(b.size()));
  }
  v4test::TempFolder temp_{"v4_sound_tools"};
  fs::path dir_;
};

TEST_F(SoundTools, VoiEncodeMakes44kStereoBehindThe32ByteHeader) {
  struct {
    int channels, rate, bits;
    size_t frames, expectFrames;
  } const cases[] = {{1, 22050, 8, 11025, 22050}, {2, 44100, 16, 4410, 4410}, {1, 44100, 16, 1000, 1000}};
  for (const auto& c : cases) {
    // The buffer size is frames × channels × bytes per sample, e.g. 11025 × 1 × 1 = 11025 bytes
    // for the first case.
    std::vector<uint8_t> pcm(c.frames * size_t(c.channels) * size_t(c.bits / 8));
    for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = uint8_t(i * 7);
    WriteBytes(dir_ / "in.wav", plat::BuildWaveImage(c.channels, c.rate, c.bits, pcm.data(), pcm.size()));
    ASSERT_EQ(Run("voi encode " + (dir_ / "in.wav").string() + " " + (dir_ / "out.voi").string()), 0);
    const auto voi = Read(dir_ / "out.voi");
    size_t base = 0;
    ASSERT_TRUE(plat::ParseVoiHeader(voi.data(), voi.size(), base));
    // The fixed 32-byte header is followed directly by the Ogg stream's capture pattern.
    EXPECT_EQ(base, 32u);
    EXPECT_EQ(std::memcmp(voi.data() + 32, "OggS", 4), 0);
    plat::DecodedSound d;
    ASSERT_TRUE(plat::DecodeVorbisMemory(voi.data() + base, voi.size() - base, 2, d));
    EXPECT_EQ(d.channels, 2);
    EXPECT_EQ(d.rate, 44100);
    // Decoded stereo 16-bit has 4 bytes per frame, so 4410 frames give 17640 bytes.
    EXPECT_EQ(d.pcm.size(), c.expectFrames * 4);
  }
  // A damaged block-alignment field (0, or smaller than a sample frame) must not drive the sample
  // reader: frames follow from the channels and the sample width.
  for (const uint16_t blockAlign : {0, 1, 3, 9}) {
    std::vector<int16_t> pcm(2 * 2000, 1000);
    auto wav = plat::BuildWaveImage(2, 44100, 16, pcm.data(), pcm.size() * 2);
    // Bytes 32–33 of the canonical WAVE header hold the little-endian block-align field; overwrite
    // it with the damaged value.
    wav[32] = uint8_t(blockAlign);
    wav[33] = 0;
    WriteBytes(dir_ / "align.wav", wav);
    ASSERT_EQ(Run("voi encode " + (dir_ / "align.wav").string() + " " + (dir_ / "align.voi").string()), 0)
        << "block align " << blockAlign;
    const auto voi = Read(dir_ / "align.voi");
    size_t base = 0;
    ASSERT_TRUE(plat::ParseVoiHeader(voi.data(), voi.size(), base));
    plat::DecodedSound d;
    ASSERT_TRUE(plat::DecodeVorbisMemory(voi.data() + base, voi.size() - base, 2, d));
    // 8000 bytes of stereo 16-bit input must still come out as 2000 frames, whatever the
    // block-align field says.
    EXPECT_EQ(d.pcm.size(), 2000u * 4) << "block align " << blockAlign;
  }
  // A missing input file and a 100-byte file that is not WAVE must both fail with a nonzero
  // status.
  EXPECT_NE(Run("voi encode " + (dir_ / "missing.wav").string() + " " + (dir_ / "x.voi").string()), 0);
  WriteBytes(dir_ / "junk.wav", std::vector<uint8_t>(100, 1));
  EXPECT_NE(Run("voi encode " + (dir_ / "junk.wav").string() + " " + (dir_ / "x.voi").string()), 0);
}

// A short voice: a tone of the given pitch in our header.
std::vector<uint8_t> ToneVoice(int period) {
  // 4410 mono samples is 0.1 s at 44100 Hz; the square wave flips sign every `period` samples.
  std::vector<int16_t> pcm(4410);
  for (size_t i = 0; i < pcm.size(); ++i)
    pcm[i] = static_cast<int16_t>((i / static_cast<size_t>(period)) % 2 ? 8000 : -8000);
  std::vector<uint8_t> ogg;
  EXPECT_TRUE(plat::EncodeVorbis(pcm.data(), pcm.size(), 1, 44100, 0.1f, ogg));
  return plat::BuildVoiFile(ogg);
}

TEST_F(SoundTools, SplPackTakesEveryVoiUnderTheFolder) {
  // Different periods give different payloads, so an entry that points at the wrong bytes shows
  // up.
  const std::vector<uint8_t> a = ToneVoice(50), b = ToneVoice(20);
  WriteBytes(dir_ / "src" / "005a.voi", a);
  // Tests an upper-case name in a subfolder; notes.txt is not a .voi file, so the pack holds
  // exactly two entries.
  WriteBytes(dir_ / "src" / "sub" / "005B.VOI", b);
  WriteBytes(dir_ / "src" / "notes.txt", {1, 2, 3});
  ASSERT_EQ(Run("spl pack " + (dir_ / "src").string() + " " + (dir_ / "005").string()), 0);
  // The pack command writes an index (.SPL) and a data file (.SPD) from the given base name.
  const auto spl = Read(dir_ / "005.SPL"), spd = Read(dir_ / "005.SPD");
  std::vector<plat::SoundPackEntry> e;
  ASSERT_TRUE(plat::ParseSoundPackIndex(spl.data(), spl.size(), spd.size(), e));
  ASSERT_EQ(e.size(), 2u);
  // Lookups as asserted here ignore leading folders and letter case.
  const plat::SoundPackEntry* ea = plat::FindPackEntry(e, "Data\\slg_v\\005\\005A.voi");
  const plat::SoundPackEntry* eb = plat::FindPackEntry(e, "005b.voi");
  ASSERT_NE(ea, nullptr);
  ASSERT_NE(eb, nullptr);
  // Each entry's offset and size must cut out exactly the original file's bytes.
  EXPECT_EQ(std::vector<uint8_t>(spd.begin() + long(ea->offset), spd.begin() + long(ea->offset + ea->size)), a);
  EXPECT_EQ(std::vector<uint8_t>(spd.begin() + long(eb->offset), spd.begin() + long(eb->offset + eb->size)), b);

  // Two files whose names differ only in case cannot share one pack.
  WriteBytes(dir_ / "src" / "other" / "005A.voi", b);
  // other/005A.voi clashes with 005a.voi once case is ignored.
  EXPECT_NE(Run("spl pack " + (dir_ / "src").string() + " " + (dir_ / "dup").string()), 0);
}

TEST_F(SoundTools, SynthWritesTheDescribedLength) {
  const std::string json = R"({"tempo": 120, "beats": 4, "loop": true, "channels": 1,
    "voices": [{"wave": "square", "notes": [[3.5, 1, "A4"], [0, 1, 60]]}]})";
  std::ofstream(dir_ / "d.json") << json;
  ASSERT_EQ(Run("synth " + (dir_ / "d.json").string() + " " + (dir_ / "d.wav").string()), 0);
  const auto wav = Read(dir_ / "d.wav");
  plat::WaveInfo info;
  ASSERT_EQ(plat::ParseWave(wav.data(), wav.size(), info), plat::WaveError::kNone);
  EXPECT_EQ(info.channels, 1);
  // 2 s mono 16-bit is 88200 frames × 2 bytes.
  EXPECT_EQ(info.dataSize, 88200u * 2);  // 4 beats at 120 bpm = 2 s
  // The note at beat 3.5 runs past the end and wraps: the first samples are not silent.
  const auto* s = reinterpret_cast<const int16_t*>(wav.data() + info.dataOffset);
  EXPECT_NE(s[100], 0);
  // The tool must reject "H9" as a note name and exit nonzero.
  std::ofstream(dir_ / "bad.json") << "{\"voices\": [{\"notes\": [[0, 1, \"H9\"]]}]}";
  EXPECT_NE(Run("synth " + (dir_ / "bad.json").string() + " " + (dir_ / "bad.wav").string()), 0);
}

}  // namespace
