// Sound data: "voi encode|decode", "spl pack" and "synth" (audio from a readable description).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "command.h"
#include "tool_io.h"
#include "platform/audio/sound_formats.h"
#include "platform/audio/vorbis.h"
#include "platform/audio/wave.h"
#include "platform/text/cp932.h"
#include "platform/byte_order.h"

namespace fs = std::filesystem;

namespace {

// Every read goes through ReadToolInput with the tag "voi", including the reads that spl pack
// makes.
bool ReadFileBytes(const std::string& path, std::vector<uint8_t>& out) { return ReadToolInput("voi", path, out); }

// The file is truncated on open, so an existing output is replaced. The result is the stream state
// after the write, so it is false when the open fails or when the write fails.
bool WriteFileBytes(const std::string& path, const std::vector<uint8_t>& data) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  if (!f) return false;
  f.write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
  return bool(f);
}

// WAVE samples to 44.1 kHz signed 16-bit stereo (linear interpolation for other rates).
std::vector<int16_t> ToStereo44k(const plat::WaveInfo& info, const uint8_t* pcm) {
  // The frame size follows from channels and sample width; the stored block alignment may be damaged.
  const size_t frames = info.dataSize / (size_t(info.channels) * (info.bits / 8));
  // l and r hold one float per frame on the 16-bit scale. Interpolation and clamping then work the
  // same way for both sample widths.
  std::vector<float> l(frames), r(frames);
  for (size_t i = 0; i < frames; ++i) {
    float s[2] = {0.0f, 0.0f};
    for (int c = 0; c < info.channels; ++c) {
      if (info.bits == 8) {
        // 8-bit WAVE samples are unsigned, with 128 as silence. Subtracting 128 and scaling by 256
        // maps 0..255 to -32768..32512; for example, 255 gives 127*256 = 32512.
        s[c] = (int(pcm[i * info.channels + c]) - 128) * 256.0f;
      } else {
        // Other samples are read as interleaved little-endian 16-bit words, at two bytes per
        // channel per frame.
        const uint8_t* p = pcm + 2 * (i * info.channels + c);
        s[c] = float(int16_t(le::Get16(p)));
      }
    }
    l[i] = s[0];
    // A mono source is copied to both sides.
    r[i] = info.channels == 2 ? s[1] : s[0];
  }
  // ratio is source frames per output frame. At 22050 Hz it is 0.5, so 1000 frames become 2000. At
  // 48000 Hz, 48000 frames become 44100.
  const double ratio = double(info.rate) / 44100.0;
  // Zero input frames give zero output frames. The loop below is then skipped, and frames - 1 is
  // never used.
  const size_t outFrames = info.rate == 44100 ? frames : size_t(double(frames) / ratio);
  std::vector<int16_t> out(outFrames * 2);
  for (size_t i = 0; i < outFrames; ++i) {
    float a, b;
    if (info.rate == 44100) {
      a = l[i];
      b = r[i];
    } else {
      // x is the source position of output frame i. With ratio 0.5 and i = 3, x = 1.5, so i0 = 1,
      // i1 = 2 and t = 0.5, which lands halfway between those two frames.
      const double x = double(i) * ratio;
      // Both indices are held at the last source frame, so positions near the end repeat that
      // frame instead of reading past it.
      const size_t i0 = std::min(size_t(x), frames - 1), i1 = std::min(i0 + 1, frames - 1);
      const float t = float(x - double(i0));
      a = l[i0] + (l[i1] - l[i0]) * t;
      b = r[i0] + (r[i1] - r[i0]) * t;
    }
    // The cast truncates toward zero, and the clamp keeps the value within the int16 range.
    out[2 * i] = int16_t(std::clamp(a, -32768.0f, 32767.0f));
    out[2 * i + 1] = int16_t(std::clamp(b, -32768.0f, 32767.0f));
  }
  return out;
}

// The WAVE file is parsed, brought to 44.1 kHz stereo, encoded to Vorbis and wrapped by
// BuildVoiFile. Each failing step prints its reason and returns 1.
int VoiEncode(const std::string& in, const std::string& out) {
  std::vector<uint8_t> wav;
  if (!ReadFileBytes(in, wav)) {
    std::fprintf(stderr, "voi: cannot read %s\n", in.c_str());
    return 1;
  }
  plat::WaveInfo info;
  const plat::WaveError err = plat::ParseWave(wav.data(), wav.size(), info);
  if (err != plat::WaveError::kNone) {
    std::fprintf(stderr, "voi: %s: %s\n", in.c_str(), plat::WaveErrorText(err));
    return 1;
  }
  // The samples begin at the data offset that ParseWave reported.
  const std::vector<int16_t> pcm = ToStereo44k(info, wav.data() + info.dataOffset);
  // A voice of no samples decodes to nothing, which the game cannot play.
  if (pcm.empty()) {
    std::fprintf(stderr, "voi: %s: the WAVE file holds no samples\n", in.c_str());
    return 1;
  }
  std::vector<uint8_t> ogg;
  std::string why;
  // The frame count is half the sample count because pcm holds interleaved stereo.
  if (!plat::EncodeVorbis(pcm.data(), pcm.size() / 2, 2, 44100, 0.4f, ogg, &why)) {
    std::fprintf(stderr, "voi: encoding failed: %s\n", why.c_str());
    return 1;
  }
  if (!WriteFileBytes(out, plat::BuildVoiFile(ogg))) {
    std::fprintf(stderr, "voi: cannot write %s\n", out.c_str());
    return 1;
  }
  return 0;
}

// ParseVoiHeader sets base to where the Ogg stream starts. Everything after base is treated as
// that stream.
int VoiDecode(const std::string& in, const std::string& out) {
  std::vector<uint8_t> voi;
  size_t base = 0;
  if (!ReadFileBytes(in, voi) || !plat::ParseVoiHeader(voi.data(), voi.size(), base)) {
    std::fprintf(stderr, "voi: %s is not a readable .voi file\n", in.c_str());
    return 1;
  }
  // Completeness is checked before decoding, so a truncated file is reported as cut short rather
  // than with a decoder message.
  if (!plat::IsOggStreamComplete(voi.data() + base, voi.size() - base)) {
    std::fprintf(stderr, "voi: %s: the sound stream is cut short or damaged\n", in.c_str());
    return 1;
  }
  plat::DecodedSound snd;
  std::string why;
  if (!plat::DecodeVorbisMemory(voi.data() + base, voi.size() - base, 2, snd, &why)) {
    std::fprintf(stderr, "voi: %s: %s\n", in.c_str(), why.c_str());
    return 1;
  }
  if (snd.pcm.empty()) {
    std::fprintf(stderr, "voi: %s: the sound stream holds no samples\n", in.c_str());
    return 1;
  }
  // The WAVE is written with the stream's own channel count and rate. It is always 16-bit and is
  // not resampled.
  if (!WriteFileBytes(out, plat::BuildWaveImage(snd.channels, snd.rate, 16, snd.pcm.data(), snd.pcm.size()))) {
    std::fprintf(stderr, "voi: cannot write %s\n", out.c_str());
    return 1;
  }
  return 0;
}

// Returns 2 for usage errors, 1 for failures and 0 on success. Any other argument count falls
// through to the usage text.
int RunVoi(const std::vector<std::string>& args) {
  if (args.size() == 3 && args[0] == "encode") return VoiEncode(args[1], args[2]);
  if (args.size() == 3 && args[0] == "decode") return VoiDecode(args[1], args[2]);
  std::fprintf(stderr, "usage: v4data voi encode <in.wav> <out.voi> | decode <in.voi> <out.wav>\n");
  return 2;
}

int RunSpl(const std::vector<std::string>& args) {
  if (args.size() != 3 || args[0] != "pack") {
    std::fprintf(stderr, "usage: v4data spl pack <dir> <out-base>\n");
    return 2;
  }
  std::vector<fs::path> found, files;
  if (!ListToolFolder("spl", args[1], false, found)) return 1;
  for (const fs::path& f : found) {
    std::string ext = f.extension().string();
    // Extensions are lowercased first, so ".VOI" and ".voi" both count.
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    if (ext == ".voi") files.push_back(f);
  }
  // Paths are sorted, so the pack order does not depend on the order of the folder listing.
  std::sort(files.begin(), files.end());
  std::vector<plat::SoundPackInput> inputs;
  for (const fs::path& p : files) {
    plat::SoundPackInput in;
    std::string name;
    // Lookups use the file name only; names are stored in CP932.
    if (!plat::Utf8ToCp932Strict(p.filename().string(), name)) {
      std::fprintf(stderr, "spl: %s: name has no CP932 form\n", p.c_str());
      return 1;
    }
    // Each name is compared with every earlier one without regard to case, so "A.voi" and "a.voi"
    // are duplicates.
    for (const auto& prev : inputs) {
      if (plat::SjisEqualNoCase(prev.name.c_str(), name.c_str())) {
        std::fprintf(stderr, "spl: duplicate file name %s\n", p.filename().c_str());
        return 1;
      }
    }
    in.name = name;
    if (!ReadFileBytes(p.string(), in.data)) {
      std::fprintf(stderr, "spl: cannot read %s\n", p.c_str());
      return 1;
    }
    // Only what the game can play goes into a pack: a voice header and a whole Vorbis stream.
    size_t ogg = 0;
    plat::DecodedSound decoded;
    std::string why;
    // The chain stops at the first failing check and leaves its reason in why. An empty why means
    // the file passed every check.
    if (!plat::ParseVoiHeader(in.data.data(), in.data.size(), ogg)) {
      why = "no voice header";
    } else if (!plat::IsOggStreamComplete(in.data.data() + ogg, in.data.size() - ogg)) {
      why = "no whole Ogg stream after the header";
    } else if (!plat::DecodeVorbisMemory(in.data.data() + ogg, in.data.size() - ogg, 2, decoded, &why)) {
      // The decoder's own message is kept when it gave one.
      if (why.empty()) why = "the stream does not decode";
    } else if (decoded.pcm.empty()) {
      why = "the stream holds no samples";
    }
    if (!why.empty()) {
      std::fprintf(stderr, "spl: %s: not a voice: %s\n", p.c_str(), why.c_str());
      return 1;
    }
    // The moved-from `in` is not used again.
    inputs.push_back(std::move(in));
  }
  if (inputs.empty()) {
    std::fprintf(stderr, "spl: %s holds no .voi file; nothing to pack\n", args[1].c_str());
    return 1;
  }
  std::vector<uint8_t> spl, spd;
  // BuildSoundPack fills both buffers from the inputs in sorted order. They are written below as
  // .SPL and .SPD.
  plat::BuildSoundPack(inputs, 2048, spl, spd);
  // If the .SPL write fails, the .SPD write is not attempted.
  if (!WriteFileBytes(args[2] + ".SPL", spl) || !WriteFileBytes(args[2] + ".SPD", spd)) {
    std::fprintf(stderr, "spl: cannot write %s.SPL/.SPD\n", args[2].c_str());
    return 1;
  }
  std::printf("%zu sounds\n", inputs.size());
  return 0;
}

// --- synth: notes, tones and envelopes from JSON ---

std::string Num(double v) {
  char b[32];
  // %g gives short forms for the messages, such as "120" or "0.5".
  std::snprintf(b, sizeof b, "%g", v);
  return b;
}

double NoteFrequency(const JsonAt& n) {
  // A number is a MIDI note from 0 to 127 in equal temperament, with note 69 at 440 Hz. For
  // example, 60 gives 440*2^(-9/12) ≈ 261.63 Hz.
  if (n.Raw().is_number()) return 440.0 * std::pow(2.0, (n.get<double>(0.0, 127.0) - 69.0) / 12.0);
  const std::string s = n.get<std::string>();  // e.g. "A4", "C#5", "Eb3"
  static const std::map<char, int> base{{'C', 0}, {'D', 2}, {'E', 4}, {'F', 5}, {'G', 7}, {'A', 9}, {'B', 11}};
  auto bad = [&] { n.Fail("\"" + s + "\" is no note (a MIDI number, or a letter, # or b, and an octave: \"C#5\")"); };
  if (s.empty() || !base.count(char(std::toupper(s[0])))) bad();
  // The letter may be either case. The sharp '#' and the flat 'b' shift the note by one semitone.
  int semis = base.at(char(std::toupper(s[0])));
  size_t i = 1;
  if (i < s.size() && s[i] == '#')
    semis++, i++;
  else if (i < s.size() && s[i] == 'b')
    semis--, i++;
  // The octave must be one or two digits, so stoi cannot overflow.
  if (i >= s.size() || s.size() - i > 2 ||
      !std::all_of(s.begin() + static_cast<long>(i), s.end(), [](char c) { return c >= '0' && c <= '9'; }))
    bad();
  const int octave = std::stoi(s.substr(i));
  // For "C#5": semis = 1, so midi = (5+1)*12+1 = 73, which is ≈ 554.37 Hz. For "B#9": midi =
  // 10*12+12 = 132, which is rejected below.
  const int midi = (octave + 1) * 12 + semis;
  if (midi < 0 || midi > 127) n.Fail("\"" + s + "\" is outside the notes C-1 to G9");
  return 440.0 * std::pow(2.0, (midi - 69.0) / 12.0);
}

// phase counts cycles, and only its fraction p shapes the wave. Unknown wave names give a sine.
double Osc(const std::string& wave, double phase, uint32_t& noise) {
  const double p = phase - std::floor(phase);
  if (wave == "square") return p < 0.5 ? 1.0 : -1.0;
  // The triangle is +1 at p = 0, falls to -1 at p = 0.5 and rises again.
  if (wave == "triangle") return 4.0 * std::fabs(p - 0.5) - 1.0;
  if (wave == "saw") return 2.0 * p - 1.0;
  if (wave == "noise") {
    // Noise ignores phase and steps a linear congruential generator. Its top 24 bits divided by
    // 2^23 give [0, 2), and subtracting 1 gives [-1, 1).
    noise = noise * 1664525u + 1013904223u;
    return double(noise >> 8) / double(1u << 23) - 1.0;
  }
  return std::sin(2.0 * M_PI * p);
}

int RunSynth(const std::vector<std::string>& args) {
  if (args.size() != 2) {
    std::fprintf(stderr, "usage: v4data synth <description.json> <out.wav>\n");
    return 2;
  }
  ToolJsonDocument document;
  try {
    if (!ReadToolJson("synth", args[0], document)) return 1;
    const JsonAt d = document.Top();
    // Each value(key, default, lo, hi) supplies the default when the key is absent and checks the
    // range.
    const int rate = d.value("rate", 44100, 8000, 192000);
    const int channels = d.value("channels", 2, 1, 2);
    const double tempo = d.value("tempo", 120.0, 1.0, 6000.0);  // beats per minute
    // beat is the length of one beat in seconds; at tempo 120 it is 0.5.
    const double beat = 60.0 / tempo;
    // A looping track: its length is exact and tails that run past the end continue at its start.
    const bool wrap = d.value("loop", false);
    // The length: a sound lasts at least one sample and at most ten minutes.
    constexpr double kLongest = 600.0;
    // "beats" takes precedence over "seconds" when both are given.
    const char* lengthKey = d.contains("beats") ? "beats" : "seconds";
    const double seconds = d.contains("beats") ? d.at("beats").get<double>() * beat : d.value("seconds", 1.0);
    // 8 beats at tempo 120 is 4 s, which is 176400 frames at 44100 Hz. A length that rounds to no
    // frame also fails; for example, 0.00001 s gives 0.441, which rounds to 0.
    const size_t frames = seconds > 0 && seconds <= kLongest ? size_t(std::llround(seconds * rate)) : 0;
    if (frames == 0) {
      const std::string length = d.contains("beats") ? d.at("beats").Raw().dump() + " beats at " + Num(tempo) +
                                                           " beats a minute, " + Num(seconds) + " seconds"
                                                     : Num(seconds) + " seconds";
      (d.contains(lengthKey) ? d.at(lengthKey) : d)
          .Fail("the sound would last " + length + "; it must last more than 0 and at most 600 seconds");
    }
    // For seconds 3 at tempo 120 this gives 6 beats, so the note checks work whichever length key
    // was given.
    const double beats = seconds / beat;  // the length in beats
    // The mix is interleaved when stereo and summed in doubles. Overlapping notes may exceed ±1
    // until the final clamp.
    std::vector<double> mix(frames * size_t(channels), 0.0);
    // The fixed seed makes noise identical on every run. The one state runs on through all voices
    // and notes, so the result depends on their order.
    uint32_t noise = 12345;
    for (const JsonAt& v : d.at("voices").Items()) {
      const std::string wave = v.value("wave", "sine", {"sine", "square", "triangle", "saw", "noise"});
      const double gain = v.value("gain", 0.3, 0.0, 1.0), pan = v.value("pan", 0.0, -1.0, 1.0);
      const double a = v.value("attack", 0.005, 0.0, kLongest), dc = v.value("decay", 0.05, 0.0, kLongest),
                   s = v.value("sustain", 0.8, 0.0, 1.0), r = v.value("release", 0.05, 0.0, kLongest);
      // Frequency change per second (octaves).
      const double sweep = v.value("sweep", 0.0, -16.0, 16.0);
      // At pan 0 both sides get the full gain. At pan -1 the left side gets gain and the right
      // side gets 0. At pan 0.5 the left side gets half and the right side gets full. Mono output
      // ignores pan.
      const double gl = gain * std::min(1.0, 1.0 - pan), gr = gain * std::min(1.0, 1.0 + pan);
      for (const JsonAt& n : v.at("notes").Items()) {
        // [start beat, length in beats, pitch]: a note starts within the sound and lasts at most
        // as long as it.
        const std::vector<JsonAt> note = n.Items(3);
        const double startBeat = note[0].get<double>();
        if (!(startBeat >= 0 && startBeat < beats))
          note[0].Fail("a note starts from beat 0 and before the sound's end (beat " + Num(beats) + "), not at " +
                       note[0].Raw().dump());
        const double lenBeats = note[1].get<double>();
        if (!(lenBeats > 0 && lenBeats <= beats))
          note[1].Fail("a note lasts more than 0 and at most the sound's " + Num(beats) + " beats, not " +
                       note[1].Raw().dump());
        const double start = startBeat * beat, len = lenBeats * beat;
        const double f0 = NoteFrequency(note[2]);
        const size_t s0 = size_t(std::llround(start * rate));
        // The count includes the release tail. With len 0.5 s, release 0.05 s and rate 44100, it
        // is 24255 samples.
        const size_t count = size_t((len + r) * rate);
        double phase = 0.0;
        for (size_t k = 0; k < count; ++k) {
          const double t = double(k) / rate;
          double env;
          // A zero attack or decay skips its branch, so there is no division by zero. With zero
          // release, count ends before t reaches len, so the last branch is never reached.
          if (t < a)
            env = t / a;
          else if (t < a + dc)
            env = 1.0 - (1.0 - s) * (t - a) / dc;
          else if (t < len)
            env = s;
          else
            env = s * std::max(0.0, 1.0 - (t - len) / r);
          const double x = Osc(wave, phase, noise) * env;
          // The phase advances by the instantaneous frequency f0*2^(sweep*t). With sweep 1 the
          // pitch doubles each second. The first sample uses phase 0.
          phase += f0 * std::pow(2.0, sweep * t) / rate;
          size_t idx = s0 + k;
          // Without looping, the rest of the tail past the end is dropped. With looping, the
          // modulo folds it back to the start, however many times it wraps.
          if (idx >= frames) {
            if (!wrap) break;
            idx %= frames;
          }
          if (channels == 2) {
            mix[2 * idx] += x * gl;
            mix[2 * idx + 1] += x * gr;
          } else {
            mix[idx] += x * gain;
          }
        }
      }
    }
    std::vector<int16_t> pcm(mix.size());
    // Clamping to [-1, 32767/32768] before scaling maps -1 to -32768 and the top to 32767.
    for (size_t i = 0; i < mix.size(); ++i) pcm[i] = int16_t(std::clamp(mix[i], -1.0, 32767.0 / 32768.0) * 32768.0);
    std::vector<uint8_t> bytes(pcm.size() * 2);
    // The bytes are written little-endian explicitly, whatever the host byte order.
    for (size_t i = 0; i < pcm.size(); ++i) {
      bytes[2 * i] = uint8_t(pcm[i] & 0xFF);
      bytes[2 * i + 1] = uint8_t((pcm[i] >> 8) & 0xFF);
    }
    // Throwing sends a failed write to the same message path as faults of the description.
    if (!WriteFileBytes(args[1], plat::BuildWaveImage(channels, rate, 16, bytes.data(), bytes.size())))
      throw std::runtime_error("cannot write " + args[1]);
  } catch (const std::exception& e) {
    // Faults of the description name its file and place; a failed write names the output.
    std::fprintf(stderr, "synth: %s\n", e.what());
    // Any exception ends the command with 1, and nothing after the failure is written.
    return 1;
  }
  return 0;
}

// Each command pairs its word and usage text with the function that runs it.
const V4Command kVoi{"voi", "encode <in.wav> <out.voi> | decode <in.voi> <out.wav>", &RunVoi};
const V4Command kSpl{"spl", "pack <dir> <out-base>   (every .voi under dir into <out-base>.SPL/.SPD)", &RunSpl};
const V4Command kSynth{"synth", "<description.json> <out.wav>   (notes, tones and envelopes)", &RunSynth};

}  // namespace
