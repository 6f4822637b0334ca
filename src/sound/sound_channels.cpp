// Channel operations, fades and play-by-file-name on top of the sound device and the two players.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include "core/error_box.h"
#include "core/game_file.h"
#include "sound/sound.h"
#include "sound/sound_device.h"
#include "sound/sound_pack.h"
#include "sound/sound_stream.h"
#include "platform/audio/sound_formats.h"
#include "platform/text/log.h"

namespace {
// Until the settings are applied, channels follow the settings' defaults: music, voice and effects
// on at level 4; channel 1 (the previous music) is never configured.
constexpr SoundChannelState DefaultChannelState() {
  SoundChannelState s{};
  for (int ch = 0; ch < kSoundChannelCount; ++ch) {
    if (ch == kSoundChannelBgmPrev) continue;
    // 8500 is SoundVolumeTable[4], matching level 4.
    s.configured[ch] = 8500;
    s.level[ch] = 4;
  }
  return s;
}
}  // namespace

SoundChannelState g_SoundChannelState = DefaultChannelState();
// An alias of the state's configured array: writes through either name are the same, and
// ReleaseSound's reassignment keeps it valid.
int32_t (&ChannelActiveFlags)[kSoundChannelCount] = g_SoundChannelState.configured;
// Levels 1..9 on the 0..10000 channel scale; the mixer gets volume - 10000, so level 4 becomes
// 8500 and then -1500.
int32_t SoundVolumeTable[10] = {0, 7600, 7900, 8200, 8500, 8800, 9100, 9400, 9700, 10000};

namespace {

// Volume change per UpdateSoundFades call, indexed by speed 0..4: speed 2 takes 7600 to 8500 in
// nine steps of 100.
constexpr int kFadeStep[5] = {0, 50, 100, 200, 300};

SoundChannelRecord g_records[kSoundChannelCount];
SoundSettings g_settings;
SoundDevice g_device;
SoundStream g_players[2];
// StartMusic swaps these so the outgoing track keeps its player as channel 1 while it fades.
SoundStream* g_channelStream[2] = {&g_players[0], &g_players[1]};
bool g_ready = false;
std::atomic<bool> g_windowActive{true};
// Taken with exchange in UpdateSoundFades, so each request applies once, and a newer request
// replaces an older one that has not been applied yet.
std::atomic<int> g_pendingActivation{0};  // 0 none, 1 silence, 2 restore
void (*g_bgmListener)(SoundVolume) = nullptr;

bool ValidChannel(int ch) { return ch >= 0 && ch < kSoundChannelCount; }

// Always terminated: at most kSoundNameSize - 1 bytes are copied into a zeroed array, and a null
// source gives an empty name.
void CopyName(char (&dst)[kSoundNameSize], const char* src) {
  std::memset(dst, 0, sizeof dst);
  if (src) std::strncpy(dst, src, kSoundNameSize - 1);
}

std::string FullPath(const char* file) { return std::string(GetModuleDir()) + (file ? file : ""); }

// Compares only the last three characters, with no dot, so both "a.wav" and "awav" match.
bool EndsWithNoCase(const std::string& s, const char* ext3) {
  if (s.size() < 3) return false;
  return plat::SjisEqualNoCase(s.substr(s.size() - 3).c_str(), ext3);
}

// A fade in starts at the edge of hearing, or at the configured volume when that lies below it:
// a channel at level 0 or off must not sound for the frame before its fade stops it.
SoundVolume FadeInStart(int channel) { return std::min(kSoundVolumeAudible, ChannelActiveFlags[channel]); }

void StartMusic(const char* file, const char* second, int loop, int fadeSpeed) {
  // The track that was playing becomes channel 1.
  std::swap(g_channelStream[0], g_channelStream[1]);
  std::swap(g_SoundChannelState.current[0], g_SoundChannelState.current[1]);
  SoundStream* s = g_channelStream[0];
  // A disabled music channel does not even open its file.
  if (IsChannelEnabled(0)) {
    const std::string path = FullPath(file);
    const std::string loopPath = (second && *second) ? FullPath(second) : std::string();
    s->Open(path.c_str(), loopPath.empty() ? nullptr : loopPath.c_str());
    // Window inactive: the track starts at volume 1 with no fade, all but silent until
    // RestoreAllSound.
    if (!g_windowActive) {
      g_SoundChannelState.fadeTarget[0] = 1;
      g_SoundChannelState.fadeSpeed[0] = 0;
      SetChannelVolume(0, 1);
    } else if (fadeSpeed > 0) {
      SetChannelVolume(0, FadeInStart(0));
      SetChannelFade(0, fadeSpeed, -1);
    } else {
      SetChannelVolume(0, ChannelActiveFlags[0]);
      SetChannelFade(0, 0, -1);
    }
    s->Play(loop != 0);
  }
  // Runs even with music disabled. fadeSpeed 2 becomes speed -2: target 0, 100 per update, stopped
  // once below audible. fadeSpeed 0 targets channel 1's configured volume, which is 0, so the next
  // update stops the old track.
  SetChannelFade(1, -fadeSpeed, -1);
}

void PlayByName(int channel, const char* file, const char* second, int loop, int fadeSpeed, int pan) {
  if (!g_ready || !ValidChannel(channel)) return;
  if (channel == 0) {
    StartMusic(file, second, loop, fadeSpeed);
    return;
  }
  if (channel == 1) return;  // only ever the previous music
  // A sound that cannot be loaded is not played: the slot would replay its old sound.
  if (LoadChannelSound(channel, file)) StartChannelSound(channel, loop, fadeSpeed, pan);
}

}  // namespace

SoundChannelRecord& GetSoundChannelRecord(int channel) {
  // Out-of-range channels clamp to the nearest record, so -1 returns record 0.
  return g_records[std::clamp(channel, 0, kSoundChannelCount - 1)];
}

void SetSoundSettings(const SoundSettings& settings) { g_settings = settings; }
const SoundSettings& GetSoundSettings() { return g_settings; }

bool InitSound() {
  if (g_ready) return true;
  if (!g_device.InitDevice()) {
    // One box for the player, whichever step failed (the log names it and the reason).
    plat::Log("sound", "no sound: the game plays on silent");
    ShowErrorMessageBox(kNoSoundText, kNoSoundTitle);
    return false;
  }
  SoundDeviceInstance = &g_device;
  g_ready = true;
  return true;
}

plat::CaptureOutput* InitSoundCapture() {
  // Null when sound is already ready. Sound then counts as ready with no real device, and the
  // capture output pulls the mixer.
  if (g_ready) return nullptr;
  plat::CaptureOutput* c = g_device.InitCapture();
  SoundDeviceInstance = &g_device;
  g_ready = true;
  return c;
}

void StartSoundStreams() {
  for (SoundStream& p : g_players) p.Start(g_ready ? &g_device.Mixer() : nullptr);
}

void StopSoundStreams() {
  for (SoundStream& p : g_players) p.Stop();
}

void ShutdownSoundStreams() {
  for (SoundStream& p : g_players) p.Shutdown();
}

void ReleaseSound() {
  // Streams go first so their buffers are destroyed while the mixer still exists; levels, fades
  // and records then return to their defaults.
  ShutdownSoundStreams();
  g_device.Release();
  SoundDeviceInstance = nullptr;
  g_ready = false;
  g_channelStream[0] = &g_players[0];
  g_channelStream[1] = &g_players[1];
  g_SoundChannelState = DefaultChannelState();
  for (auto& r : g_records) r = SoundChannelRecord{};
  g_windowActive = true;
  g_pendingActivation = 0;
}

plat::Mixer* GetSoundMixer() { return g_ready ? &g_device.Mixer() : nullptr; }
SoundStream* GetChannelStream(int channel) {
  // After a StartMusic swap, channel 0 can be the second player; other channels have no stream.
  return (channel == 0 || channel == 1) ? g_channelStream[channel] : nullptr;
}

void WaitSoundStreamsIdle() {
  for (SoundStream& p : g_players) p.WaitIdle();
}

// --- window activity ---

void SetSoundWindowActive(bool active) { g_windowActive = active; }
bool IsSoundWindowActive() { return g_windowActive; }

void SilenceAllSound() {
  g_windowActive = false;
  for (int ch = 0; ch < kSoundChannelCount; ++ch) {
    // Fading out towards silence (a pending speed-0 stop included): stop now.
    if (g_SoundChannelState.fadeTarget[ch] < kSoundVolumeAudible &&
        GetChannelVolume(ch) > g_SoundChannelState.fadeTarget[ch])
      StopChannel(ch);
    else
      SetChannelFade(ch, 0, 0);
    // Channels that were not stopped keep playing muted, so RestoreAllSound only has to raise
    // their volume.
    SetChannelVolume(ch, 0);
  }
}

void RestoreAllSound() {
  g_windowActive = true;
  for (int ch = 0; ch < kSoundChannelCount; ++ch) {
    SetChannelFade(ch, 0, -1);
    SetChannelVolume(ch, ChannelActiveFlags[ch]);
  }
}

void RequestSoundActivation(bool active) {
  // The flag changes now; the silencing or restoring waits for the next UpdateSoundFades.
  g_windowActive = active;
  g_pendingActivation = active ? 2 : 1;
}

// --- channel operations ---

void SetChannelVolume(int channel, SoundVolume volume) {
  if (!ValidChannel(channel)) return;
  // Recorded in current even when sound is not ready.
  volume = std::clamp(volume, 0, kSoundVolumeMax);
  if (g_ready) {
    if (channel < 2)
      g_channelStream[channel]->SetVolume(volume);
    else
      g_device.SetSlotVolume(channel, volume);
  }
  g_SoundChannelState.current[channel] = volume;
}

SoundVolume GetChannelVolume(int channel) {
  // Read back from the player or slot, not from the recorded state; no data (-1) or no device
  // reads as 0.
  if (!ValidChannel(channel) || !g_ready) return 0;
  const int v = channel < 2 ? g_channelStream[channel]->GetVolume() : g_device.GetSlotVolume(channel);
  return v < 0 ? 0 : v;
}

void StopChannel(int channel) {
  if (!ValidChannel(channel)) return;
  if (g_ready) {
    if (channel < 2)
      g_channelStream[channel]->Stop();
    else
      g_device.StopSlot(channel);
  }
  g_SoundChannelState.current[channel] = 0;
  g_SoundChannelState.fadeTarget[channel] = 0;
}

void SetChannelVolumeLevel(int channel, int level) {
  if (!ValidChannel(channel)) return;
  // Levels come from settings files and scripts: anything outside -1..9 is clamped.
  level = std::clamp(level, -1, 9);
  // -1 is off (0); 0 gives volume 1 so the channel stays enabled; 1..9 use the table, so level 12
  // clamps to 9 and gives 10000.
  ChannelActiveFlags[channel] = level < 0 ? 0 : (level == 0 ? 1 : SoundVolumeTable[level]);
  g_SoundChannelState.level[channel] = level < 0 ? 0 : level;
}

void ApplyVoiceVolumeSetting(int force) {
  int level = -1;
  // Mode 1 always uses the voice level, mode 0 only when forced; anything else turns the voice
  // off.
  if (g_settings.voiceMode == 1 || (g_settings.voiceMode == 0 && force == 1)) level = g_settings.voiceLevel;
  SetChannelVolumeLevel(kSoundChannelVoice, level);
}

void SetBgmVolumeListener(void (*listener)(SoundVolume)) { g_bgmListener = listener; }

void ApplyBgmVolume() {
  // Sets channel 0 at once, leaving its fade state alone, then tells the listener.
  SetChannelVolume(0, ChannelActiveFlags[0]);
  if (g_bgmListener) g_bgmListener(ChannelActiveFlags[0]);
}

bool IsChannelEnabled(int channel) {
  if (!ValidChannel(channel)) return false;
  // Only channels 0 and 2 count as disabled at configured volume 0.
  if ((channel == 0 || channel == 2) && ChannelActiveFlags[channel] == 0) return false;
  return true;
}

bool IsChannelFile(int channel, const char* name) {
  // Compares with the name PlaySoundFile last recorded: unrecorded plays are not seen, and
  // playback is not checked.
  if (!ValidChannel(channel) || !name) return false;
  return plat::SjisEqualNoCase(g_records[channel].file, name);
}

bool IsChannelPlaying(int channel) {
  if (!ValidChannel(channel) || !g_ready) return false;
  return channel < 2 ? g_channelStream[channel]->IsPlaying() : g_device.GetSlotStatus(channel);
}

void StopAllSound() {
  for (int ch = 0; ch < kSoundChannelCount; ++ch) {
    // Cleared first so each channel gets a fresh answer; channel 1 is stopped, not halted.
    g_records[ch].wasPlaying = 0;
    if (!IsChannelPlaying(ch)) continue;
    g_records[ch].wasPlaying = 1;
    if (ch == 0)
      g_channelStream[0]->Halt();  // keeps the stream's playing state for a later resume
    else
      StopChannel(ch);
  }
}

int SetChannelFade(int channel, int speed, int target) {
  if (!ValidChannel(channel)) return 0;
  // Speeds outside -4..4 become 0. A negative speed fades out and stores its magnitude: (3, -2,
  // -1) stores target 0 and speed 2, and returns 2.
  if (speed < -4 || speed > 4) speed = 0;
  if (speed < 0) {
    if (target == -1) target = 0;
    g_SoundChannelState.fadeTarget[channel] = target;
    g_SoundChannelState.fadeSpeed[channel] = -speed;
    // Inactive window: a fade-out below audible stops the channel at once.
    if (!g_windowActive && target < kSoundVolumeAudible) StopChannel(channel);
    return -speed;
  }
  if (target == -1) target = ChannelActiveFlags[channel];
  g_SoundChannelState.fadeTarget[channel] = target;
  g_SoundChannelState.fadeSpeed[channel] = speed;
  return speed;
}

void UpdateSoundFades() {
  // The pending window change goes first, so this pass sees the new volumes.
  switch (g_pendingActivation.exchange(0)) {
    case 1:
      SilenceAllSound();
      break;
    case 2:
      RestoreAllSound();
      break;
    default:
      break;
  }
  for (int ch = 0; ch < kSoundChannelCount; ++ch) {
    const int current = GetChannelVolume(ch);
    const int target = g_SoundChannelState.fadeTarget[ch];
    int& speed = g_SoundChannelState.fadeSpeed[ch];
    const int step = kFadeStep[std::clamp(speed, 0, 4)];
    if (current == target) {
      speed = 0;
      continue;
    }
    if (current < target) {
      // At 8400 towards 8500, speed 2 steps to 8500; speed 3 would overshoot, so it jumps to 8500
      // and the fade ends. Speed 0 also jumps.
      if (speed > 0 && current + step <= target) {
        SetChannelVolume(ch, current + step);
      } else {
        SetChannelVolume(ch, target);
        speed = 0;
      }
      continue;
    }
    // Speed 0 drops straight to the target; a step never goes below it.
    int v = speed == 0 ? target : std::max(current - step, target);
    if (v < kSoundVolumeAudible) {
      SetChannelVolume(ch, 0);
      StopChannel(ch);
      speed = 0;
    } else if (v == kSoundVolumeAudible && target == kSoundVolumeAudible) {
      SetChannelVolume(ch, 0);
      speed = 0;
    } else {
      SetChannelVolume(ch, v);
    }
  }
}

// --- play by file name ---

void PlaySoundFile(int channel, const char* file, const char* second, int loop, int fadeSpeed, int pan) {
  if (!ValidChannel(channel)) return;
  SoundChannelRecord& r = g_records[channel];
  // Recorded before playing, so the record names the request even when channel 1 refuses it or the
  // load fails.
  r.loop = uint32_t(loop);
  CopyName(r.file, file);
  CopyName(r.second, second);
  PlayByName(channel, file, second, loop, fadeSpeed, pan);
}

void PlaySound(int channel, const char* file, int loop, int fadeSpeed, int pan) {
  PlaySoundFile(channel, file, nullptr, loop, fadeSpeed, pan);
}

void PlaySoundFileUnrecorded(int channel, const char* file, const char* second, int loop, int fadeSpeed, int pan) {
  PlayByName(channel, file, second, loop, fadeSpeed, pan);
}

void PlaySoundUnrecorded(int channel, const char* file, int loop, int fadeSpeed, int pan) {
  PlayByName(channel, file, nullptr, loop, fadeSpeed, pan);
}

bool LoadChannelSound(int channel, const char* file) {
  if (!g_ready || channel < 2 || channel >= kSoundChannelCount) return false;
  const std::string path = FullPath(file);
  // A disabled channel loads nothing, and its slot keeps its old data.
  if (!IsChannelEnabled(channel)) return false;
  if (EndsWithNoCase(path, "wav")) return g_device.LoadWaveFile(channel, path.c_str());
  if (EndsWithNoCase(path, "voi")) {
    std::vector<uint8_t> image;
    // A failed pack empties the slot so no older sound remains.
    if (LoadSoundPack(path.c_str(), 2, image) < 0) {
      g_device.FreeSlot(channel);
      return false;
    }
    return g_device.LoadVoiFile(channel, image.data(), image.size());
  }
  ShowErrorBox(path.c_str(), "サウンドファイルは.wavと.voiのみです");
  return false;
}

void StartChannelSound(int channel, int loop, int fadeSpeed, int pan) {
  if (!g_ready || channel < 2 || channel >= kSoundChannelCount) return;
  int volume;
  if (fadeSpeed > 0) {
    // The fade is set before play, so its target is the configured volume and a fade in starts
    // from FadeInStart.
    SetChannelFade(channel, fadeSpeed, -1);
    volume = FadeInStart(channel);
  } else {
    SetChannelFade(channel, 0, -1);
    volume = ChannelActiveFlags[channel];
  }
  g_device.PlaySlot(channel, loop != 0, volume);
  // PlaySlot plays nothing and shows an error for an empty slot, so current is only updated when
  // there is data.
  if (g_device.SlotHasData(channel)) g_SoundChannelState.current[channel] = volume;
  g_device.SetSlotPan(channel, pan);
}
