/*
 * Builds the table of calls that the settings, save and load screens make into the settings file,
 * sound, slots and scripts. Each entry is a std::function bound to the real service. The table
 * lives in a function-local static, and GetFrontPorts hands it out by reference, so tests can
 * replace single entries. ResetFrontPorts rebuilds the whole table. The three shell hooks are kept
 * in statics of their own, so they survive that rebuild.
 */
#include "screens/front/front_ports.h"

#include "core/app_state.h"
#include "save/save_slot.h"
#include "save/system_files.h"
#include "scenario/script/adv_script.h"
#include "sound/sound.h"

namespace {

// Each hook sits outside the table so ResetFrontPorts leaves it alone. The port entries look the
// hook up at every call, so a hook installed after the table was built still takes effect.
std::function<void()>& WindowModeHook() {
  static std::function<void()> hook;
  return hook;
}
std::function<void()>& RenderOptionHook() {
  static std::function<void()> hook;
  return hook;
}
std::function<void()>& WindowAlphaHook() {
  static std::function<void()> hook;
  return hook;
}

FrontPorts DefaultPorts() {
  FrontPorts p;
  p.saveSysData = [] { return SaveSysData(); };
  p.applySoundConfig = [] { ApplySoundConfig(); };
  p.applySlgSoundConfig = [] { ApplySlgSoundConfig(); };
  // For each channel, the fade call with 0 and -1 comes before the volume is set to the channel's
  // configured value.
  p.resetChannelVolumes = [] {
    for (int ch = 0; ch < kSoundChannelCount; ++ch) {
      SetChannelFade(ch, 0, -1);
      SetChannelVolume(ch, g_SoundChannelState.configured[ch]);
    }
  };
  // With no hook installed (as in tests), the call does nothing.
  p.applyWindowMode = [] {
    if (WindowModeHook()) WindowModeHook()();
  };
  p.applyRenderOption = [] {
    if (RenderOptionHook()) RenderOptionHook()();
  };
  p.applyWindowAlpha = [] {
    if (WindowAlphaHook()) WindowAlphaHook()();
  };
  p.readSlotHeader = [](int slot, SlotHeader& out) { return ReadSlotHeader(slot, out); };
  p.isSlotDamaged = [](int slot) { return IsSlotHeaderDamaged(slot); };
  p.saveGameSlot = [](int slot, int mode, const SlotHeader& h) { return SaveGameSlot(slot, mode, &h); };
  p.buildSlotHeader = [](SlotHeader& out, int mode) { BuildSlotHeader(out, mode); };
  p.loadGameSlot = [](int slot) { return LoadGameSlot(slot); };
  p.quickLoad = [](int index) { return QuickLoad(index); };
  p.autoLoad = [](int index) { return AutoLoad(index); };
  p.snapshotSwitches = [] { GetAdvScript().SnapshotSwitches(); };
  p.loadTutorialScripts = [] { return LoadScriptFiles(1); };
  p.setSwitch0 = [](int32_t v) {
    AdvScript& s = GetAdvScript();
    // While the script has no switches yet, the value is dropped.
    if (!s.switches.empty()) s.switches[0] = v;
  };
  p.isMusicPlaying = [](const char* file) { return IsChannelFile(kSoundChannelBgm, file); };
  p.playMusic = [](const char* file, int fade) { PlaySound(kSoundChannelBgm, file, 1, fade, 0); };
  return p;
}

// Built on the first call.
FrontPorts& Ports() {
  static FrontPorts ports = DefaultPorts();
  return ports;
}

}  // namespace

FrontPorts& GetFrontPorts() { return Ports(); }
void ResetFrontPorts() { Ports() = DefaultPorts(); }
// All three hooks are replaced together; passing an empty function turns that port into a no-op.
void SetFrontShellHooks(std::function<void()> windowMode, std::function<void()> renderOption,
                        std::function<void()> windowAlpha) {
  WindowModeHook() = std::move(windowMode);
  RenderOptionHook() = std::move(renderOption);
  WindowAlphaHook() = std::move(windowAlpha);
}
