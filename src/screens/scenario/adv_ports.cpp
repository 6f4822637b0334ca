/*
 * Fills the scenario scene's port table with lambdas that call the live services: scene manager
 * keys, widget wheel, sound channels 0 and 2, the movie manager, the dialog scene, quick saves,
 * the notice and error boxes, program-relative files, the system settings block and the script's
 * read flags. GetAdvPorts builds the table on its first call and returns that one instance
 * afterwards; ResetAdvPorts writes the defaults back over it, replacing any entry a test swapped
 * in.
 */
#include "screens/scenario/adv_ports.h"

#include <cstdlib>
#include <string>

#include "core/cv_input.h"
#include "core/error_box.h"
#include "core/file_io.h"
#include "core/notice_box.h"
#include "core/game_file.h"
#include "movie/movie_mgr.h"
#include "save/save_slot.h"
#include "save/system_files.h"
#include "scenario/script/adv_script.h"
#include "sound/sound.h"
#include "ui/scenes/scene_dlg.h"
#include "ui/scenes/scene_mgr.h"
#include "ui/widgets/widget_services.h"

namespace {

constexpr int kVoiceChannel = 2;

void InstallDefaults(AdvPorts& p) {
  p.keyHeld = [](int vk) { return GetSceneMgr().IsKeyDown(vk); };
  p.keyPressed = [](int vk) { return GetSceneMgr().IsKeyPressed(vk); };
  p.keyReleased = [](int vk) { return GetSceneMgr().IsKeyReleased(vk); };
  p.wheel = [] { return GetWidgetInput().GetWheelDelta(); };
  p.voicePlaying = [] { return IsChannelPlaying(kVoiceChannel); };
  p.fadeVoiceOut = [] {
    // Only a voice that is still playing is faded; a silent channel is left alone.
    if (IsChannelPlaying(kVoiceChannel)) SetChannelFade(kVoiceChannel, -4, -1);
  };
  p.replayVoice = [](const char* file, int32_t number, int32_t param) {
    // A null or empty file name plays nothing and leaves the voice volume setting unapplied.
    if (!file || !*file) return;
    ApplyVoiceVolumeSetting(number);
    PlaySound(kVoiceChannel, file, 0, 0, param);
  };
  p.stopMusic = [] { StopChannel(0); };
  p.playMovie = [](const char* path) { return GetMovieMgr().PlayFullScreen(path, false, false); };
  p.moviesFinished = [] { return GetMovieMgr().IsAllFinished(); };
  p.closeMovies = [] { GetMovieMgr().CloseAll(); };
  p.openDialog = [](int32_t kind) { return OpenDialogScene(kind, 1); };
  p.dialogResult = [] { return GetDialogResult(); };
  p.pushScreen = [](int32_t id) {
    // Only a screen the scene table knows how to show: a bare scene would trap the player.
    const SceneFlowRecord* r = GetSceneMgr().FindRecord(id);
    // An id with no flow record returns false without requesting any change.
    if (!r) return false;
    GetSceneMgr().RequestChangeWithCover(id, 1, -1.0f, -1.0f);
    return true;
  };
  p.requestScene = [](int32_t id, int32_t push) { GetSceneMgr().RequestChange(id, push); };
  p.quickSave = [](int32_t mode) { return QuickSave(mode); };
  p.quickLoad = [] { return QuickLoad(-1); };
  p.hasQuickSave = [] { return HasQuickSave(); };
  p.messageBox = [](const char* text, const char* caption) { ShowNoticeBox(text, caption); };
  p.readFile = [](const std::string& path, std::vector<uint8_t>& out) {
    const std::string full = std::string(GetModuleDir()) + path;
    uint8_t* buf = nullptr;
    const int32_t n = ReadWholeFile(full.c_str(), &buf);
    // A negative length means the read failed; out keeps whatever it held before.
    if (n < 0) return false;
    out.assign(buf, buf + n);
    // The bytes have already been copied into out, so the reader's buffer can be released here.
    FreeFileBuffer(buf);
    return true;
  };
  p.errorBox = [](const char* text, const char* caption) { ShowErrorBox(text, caption); };
  p.setting = [](int index) {
    // Indexes outside 0..kSysConfigWords-1 read as 0 instead of touching memory outside the block.
    return index >= 0 && index < kSysConfigWords ? static_cast<int32_t>(SysConfigBlock[index]) : 0;
  };
  p.messageRead = [](int64_t id) { return GetAdvScript().IsMessageReadFlag(id); };
}

}  // namespace

AdvPorts& GetAdvPorts() {
  // A function-local static: the defaults are installed once, on the first call.
  static AdvPorts ports = [] {
    AdvPorts p;
    InstallDefaults(p);
    return p;
  }();
  return ports;
}

void ResetAdvPorts() { InstallDefaults(GetAdvPorts()); }
