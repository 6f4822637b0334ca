/*
 * Wraps a CDGModelRenderer, made on the program's device manager, as the model widget's renderer.
 * Model bytes are copied into a loader that the renderer reads. Materials with a given texture
 * name can get new textures. Widget positions are mapped into the renderer's coordinates, and the
 * model is queued each frame it is drawn. When no device manager existed at construction, model_
 * stays null and every method does nothing or returns false.
 */
#include "ui/widgets/widget_model.h"

#include <cstdlib>
#include <cstring>

#include "core/game_file.h"
#include "core/vmath.h"
#include "render/dg_manager.h"
#include "render/dg_texture.h"
#include "render/file_load.h"
#include "render/model/model_renderer.h"

namespace {
// A loader over bytes already read (the widget reads the file through the game reader).
class BytesLoader : public CDGFileLoad_QZT {
 public:
  // The caller's bytes are copied into a fresh malloc block, so the caller's buffer need not
  // outlive the loader. That block is handed to Take with the module directory; if malloc fails
  // nothing is handed over.
  BytesLoader(const uint8_t* data, int32_t size) {
    auto* copy = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(size)));
    if (copy) {
      std::memcpy(copy, data, static_cast<size_t>(size));
      Take(copy, static_cast<uint32_t>(size), GetModuleDir());
    }
  }
};
}  // namespace

RenderMenuModel::RenderMenuModel() {
  if (GetDGManager()) model_ = new CDGModelRenderer(GetDGManager());
}

RenderMenuModel::~RenderMenuModel() {
  if (model_) model_->Release();
}

bool RenderMenuModel::LoadModel(const uint8_t* data, int32_t size) {
  // A null or empty buffer fails here without building a loader.
  if (!model_ || !data || size <= 0) return false;
  auto* loader = new BytesLoader(data, size);
  model_->LoadModel(loader);
  // The widget's loader reference is dropped right after loading. Success is judged by HasModel
  // afterwards, not by any result of LoadModel.
  loader->Release();
  return model_->HasModel();
}

bool RenderMenuModel::IsPlaying() const { return model_ && model_->IsPlaying(); }

void RenderMenuModel::RestartAnimation(int32_t n) {
  if (model_) model_->RestartAnimation(n != 0);
}

void RenderMenuModel::ReplaceTexture(const char* name, const std::vector<std::string>& textures) {
  if (!model_ || !name || textures.empty() || !GetDGManager()) return;
  size_t k = 0;
  for (uint32_t i = 0; i < model_->MaterialCount(); ++i) {
    if (model_->TextureNames()[i] != name) continue;
    // k counts only matching materials, so the listed textures are dealt out in turn. Example:
    // with textures {a, b}, three materials named `name` get a, b, a.
    const std::string path = std::string(GetModuleDir()) + textures[k++ % textures.size()];
    auto* loader = new CDGFileLoad_QZT();
    CDGTexture* t = GetDGManager()->LoadTextureFromLoader(path.c_str(), loader, 1);
    loader->Release();
    // A texture that fails to load still uses up its list entry, and that material keeps its
    // texture.
    if (!t) continue;
    model_->SetMaterialTexture(i, t);
    t->Release();
  }
}

void RenderMenuModel::SetTransform(const Vector3& p, const Vector3& rotationRad, const Vector3& scale) {
  if (!model_) return;
  // x is mirrored around 640 and y around 360: the widget point (100, 50, z) becomes (540, 310,
  // z). UpdateWorldMatrix comes last, so position, rotation and scale all take effect together.
  model_->SetPosition(Vector3(640.0f - p.x, 360.0f - p.y, p.z));
  model_->SetRotation(rotationRad);
  model_->SetScale(scale);
  model_->UpdateWorldMatrix();
}

// Colour and flags do not matter here; only a positive alpha and a loaded model let the model be
// queued.
bool RenderMenuModel::IsDrawable(float, float, float, float a, uint32_t) {
  if (!model_ || !model_->HasModel() || a <= 0.0f) return false;
  model_->Queue(true);
  return true;
}

MenuModelRenderer* CreateRenderMenuModel() { return new RenderMenuModel(); }
