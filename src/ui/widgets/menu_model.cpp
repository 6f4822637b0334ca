/*
 * Shows a 3D model through a renderer created on demand by CreateMenuModelRenderer. Opening loads
 * the stored modelName, closing drops the renderer, and each Update turns the renderer's playing
 * state into kStarted and kEnded bits that last one update.
 */
#include "ui/widgets/menu_model.h"

#include "core/game_file.h"
#include "platform/text/log.h"
#include "ui/widgets/safe_format.h"

CVMenuModel::~CVMenuModel() { CVMenuModel::Release(); }

void CVMenuModel::DropRenderer() {
  // renderer is nulled, so a second call deletes nothing.
  delete renderer;
  renderer = nullptr;
  ReleaseShaders();
}

void CVMenuModel::Release() {
  DropRenderer();
  CVMenuBase::Release();
}

void CVMenuModel::Update(int32_t x, int32_t y, uint32_t click) {
  if (renderer) {
    // Clearing both edge bits every update makes each last one update. Example: playing goes from
    // false to true, so kPlaying and kStarted are set; the next update clears kStarted and keeps
    // kPlaying.
    modelFlags &= static_cast<uint16_t>(~(kStarted | kEnded));
    const bool playing = renderer->IsPlaying();
    if (playing && !(modelFlags & kPlaying)) {
      modelFlags |= kPlaying | kStarted;
    } else if (!playing && (modelFlags & kPlaying)) {
      modelFlags &= static_cast<uint16_t>(~kPlaying);
      modelFlags |= kEnded;
    }
  }
  CVMenuBase::Update(x, y, click);
}

void CVMenuModel::Draw(int32_t arg) {
  // Like windows, a model is not drawn in the frame it opened.
  if (renderer && flags.Test(kWfShown) && flags.Test(kWfActive) && !flags.Test(kWfOpened)) {
    Vector3 p;
    // The renderer gets the world position of the widget's origin with its rotation and scale;
    // IsDrawable's answer is not used here.
    worldMatrix.TransformCoord(Vector3(0, 0, 0), p);
    renderer->SetTransform(p, rotation, scale);
    IsDrawable(arg);
  }
  CVMenuBase::Draw(arg);
}

bool CVMenuModel::IsDrawable(int32_t) {
  if (!renderer || !flags.Test(kWfShown) || !flags.Test(kWfActive)) return false;
  Color c;
  GetColour(c);
  // The widget's colour and raw flag bits are passed on to the renderer.
  return renderer->IsDrawable(c.r, c.g, c.b, c.a, flags.bits);
}

void CVMenuModel::Open(int32_t a, int32_t b, int32_t c) {
  if (!flags.Test(kWfActive)) {
    // A copy is taken because LoadModel assigns modelName from name, which would otherwise be
    // modelName's own buffer. The reload is forced because the renderer was dropped on the last
    // Close.
    FixedPath name = modelName;
    LoadModel(name.CStr(), true);
  }
  CVMenuBase::Open(a, b, c);
}

void CVMenuModel::Close() {
  if (flags.Test(kWfActive)) DropRenderer();
  CVMenuBase::Close();
}

bool CVMenuModel::LoadModel(const char* name, bool force) {
  if (!name) return false;
  if (!force && modelName.Equals(name)) return false;
  // The name is stored before the other checks, so an empty name clears the stored one and returns
  // false. The same name without force does nothing.
  modelName.Assign(name);
  if (!*name) return false;
  if (!renderer) renderer = CreateMenuModelRenderer();
  if (!renderer) return false;  // no model renderer installed: nothing is loaded
  int32_t fileSize = 0;
  uint8_t* data = LoadGameFile((std::string(GetModuleDir()) + name).c_str(), &fileSize);
  bool ok = false;
  if (data && fileSize > 0) {
    ok = renderer->LoadModel(data, fileSize);
  } else {
    plat::Log("ui", "model %s could not be read", name);
  }
  if (data) FreeGameFile(data);
  // Runs whether or not the load succeeded.
  AddEffectShader();
  return ok;
}

bool CVMenuModel::SetModelF(int32_t n) {
  if (namePattern.Length() == 0) return false;
  char name[FixedPath::kCapacity];
  // namePattern is formatted with n into a buffer of the path capacity. Loading is not forced, so
  // a repeat of the same resulting name does nothing.
  SafeFormatInt(name, sizeof name, namePattern.CStr(), n);
  return LoadModel(name, false);
}

void CVMenuModel::SetAnimation(int32_t n) {
  if (renderer) renderer->RestartAnimation(n);
}

bool CVMenuModel::LoadModelWithTextures(const char* name, const std::vector<std::string>& textures) {
  const bool ok = LoadModel(name, true);
  // Textures are replaced whenever a renderer exists, even after a failed load.
  if (renderer) renderer->ReplaceTexture(name, textures);
  return ok;
}

bool CVMenuModel::LoadModelOne(const char* name, const char* a, const char* b) {
  std::vector<std::string> list;
  // A null first texture becomes an empty string, while a null second one is left out.
  list.emplace_back(a ? a : "");
  if (b) list.emplace_back(b);
  return LoadModelWithTextures(name, list);
}
