/*
 * Implements the scenario engine's service interface on top of the game's sound channels, play
 * record, battle state and scene manager. InstallScenarioEngine hands the engine this one static
 * object and the scene-ensuring function, then gives the world services the engine's scenario
 * port. The install swaps only those fields and keeps every other installed service as it was.
 */
#include "shell/adv_wiring.h"

#include "battle/battle_state.h"
#include "core/step_machine.h"
#include "platform/sdl/web_open.h"
#include "save/slg_words.h"
#include "save/system_files.h"
#include "scenario/adv_presenter.h"
#include "scenario/interp/adv_services.h"
#include "scenario/interp/adv_step.h"
#include "shell/main_window.h"
#include "sound/busyo_voice.h"
#include "sound/sound.h"
#include "ui/scenes/cv_scene.h"
#include "ui/scenes/scene_mgr.h"
#include "world/world_ports.h"
#include "world/world_services.h"

namespace {

// The scene id the presentation opcodes need to be current.
constexpr int32_t kAdvScene = 2;

// Every channel's fade stopped and its configured volume restored.
void RestoreChannels() {
  for (int ch = 0; ch < kSoundChannelCount; ++ch) {
    SetChannelFade(ch, 0, -1);
    SetChannelVolume(ch, ChannelActiveFlags[ch]);
  }
}

class GameAdvServices : public AdvServices {
 public:
  // Music always goes to the BGM channel, with 0 as the last argument.
  void PlayMusic(const char* file, const char* second, int32_t loop, int32_t fadeSpeed) override {
    PlaySoundFile(kSoundChannelBgm, file, second, loop, fadeSpeed, 0);
  }
  void PlayEffect(int32_t channel, const char* file, int32_t loop, int32_t fadeSpeed, int32_t level) override {
    PlaySound(channel, file, loop, fadeSpeed, level);
  }
  void FadeOutChannel(int32_t channel, int32_t speed) override { SetChannelFade(channel, speed, -1); }
  void ClearChannelFileName(int32_t channel) override {
    SoundChannelRecord& r = GetSoundChannelRecord(channel);
    r.file[0] = '\0';
    r.second[0] = '\0';
  }
  void StopAllSound() override { ::StopAllSound(); }
  bool IsChannelPlaying(int32_t channel) override { return ::IsChannelPlaying(channel); }
  void ApplyVoiceVolume(int32_t number) override { ApplyVoiceVolumeSetting(number); }
  void PlayVoice(const char* file, int32_t param) override { PlaySound(kSoundChannelVoice, file, 0, 0, param); }
  // The configuration is applied first and every channel's fade and volume reset afterwards, so a
  // fade begun earlier does not outlast the new settings.
  void ApplyStorySoundConfig() override {
    ApplySoundConfig();
    RestoreChannels();
  }
  void ApplySlgSoundConfig() override {
    ::ApplySlgSoundConfig();
    RestoreChannels();
  }
  void ClearLastVoiceName() override { ::ClearLastVoiceName(); }

  // Each unlock or flag write here saves the play record at once.
  void UnlockOmakeSceneByLabel(int32_t label) override {
    ::UnlockOmakeSceneByLabel(label);
    SavePlcData();
  }
  void SetCgFlag(uint32_t word, uint32_t bit) override {
    // Each word covers 4 flag bytes, so a word index past the block is ignored.
    if (word >= kPlcEventFlagBytes / 4) return;
    // Bits are numbered from 1. For word 2 and bit 10, b is 9, the byte is 2*4+1 = 9, and the mask
    // is 1<<1. Bit 0 wraps to 31.
    const uint32_t b = (bit - 1) & 31;
    PlayRecordBlock.eventFlags[word * 4 + b / 8] |= static_cast<uint8_t>(1u << (b % 8));
    SavePlcData();
  }
  void SetShareFlag(uint32_t index, uint32_t value) override {
    SetPlcWord(static_cast<int>(index), value);
    SavePlcData();
  }
  // Reading saves nothing.
  uint32_t GetShareFlag(uint32_t index) override { return GetPlcWord(static_cast<int>(index)); }
  void UnlockGalleryCategory(int32_t general, int32_t category) override {
    ::UnlockGalleryCategory(general, category);
    SavePlcData();
  }
  // Gives the clear count itself, not a 0/1 value.
  uint16_t GameClearedFlag() override { return PlayRecordBlock.clearCount; }
  void SetScenarioRoute(int32_t value) override { ScriptSavedWord = value; }
  void SetScenarioHero(uint16_t value) override { SlgSavedWord = value; }
  // The battle state's words: 0 the last battle's outcome (1 its castle changed hands), 1 the
  // clan the player fought (255 none).
  int32_t BattleResultWord(int which) override {
    if (which == 0) return static_cast<int32_t>(g_Battle.outcome);
    if (which == 1) return static_cast<int32_t>(g_Battle.enemyClan);
    // Any other word reads as 0.
    return 0;
  }

  int32_t CurrentSceneId() override {
    CVScene* s = GetSceneMgr().GetCurrentScene();
    return s ? s->GetSceneId() : -1;
  }
  bool ChangeScene(int32_t id, int32_t push) override { return GetSceneMgr().ChangeScene(id, push); }
  void RequestSceneChange(int32_t id, int32_t push) override { GetSceneMgr().RequestChange(id, push); }
  // True when a scene has been pushed beneath the current one.
  bool HasSceneBeneath() override { return !GetSceneMgr().GetStack().empty(); }
  void ForceTitleMenuPhase() override {
    // Only acts when the current scene's id is 1; otherwise nothing happens.
    if (CVScene* s = GetSceneMgr().GetCurrentScene(); s && s->GetSceneId() == 1) s->SetPhase(2, 1, 0);
  }
  void ResetStepMachine() override { StepReset(); }
  bool ConfirmExit() override { return ::ConfirmExit(); }
  void OpenUrl(const char* url) override { plat::OpenWebAddress(url); }
};

// Static storage, so the pointer given to the engine stays valid for the whole run.
GameAdvServices g_services;

// The "ensure" rule: presentation opcodes make the scenario scene current when it is not.
void EnsureAdvScene() {
  CVSceneMgr& mgr = GetSceneMgr();
  CVScene* cur = mgr.GetCurrentScene();
  // Changes without pushing, and does nothing when the scenario scene is already current.
  if (!cur || cur->GetSceneId() != kAdvScene) mgr.ChangeScene(kAdvScene, 0);
}

}  // namespace

void InstallScenarioEngine() {
  // Copy, change and reinstall, so the other installed services keep their values.
  ScenarioServices scenario = ScenarioServices::Installed();
  scenario.adv = &g_services;
  scenario.sceneEnsurer = &EnsureAdvScene;
  ScenarioServices::Install(scenario);
  // The world's scenario port is the engine's (the game's services hold it too; a test starting
  // the engine alone gets it here).
  WorldServices world = WorldServices::Installed();
  world.adv = &GetScenarioAdvPort();
  WorldServices::Install(world);
}
