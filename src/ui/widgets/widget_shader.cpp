/*
 * Adapts a renderer CVShader to the widget shader interface. Calls on the widget shader also go to
 * the owned CVShader. The adapter also serves as the shader's owner, reporting the widget's time
 * step, colour and sprite texture. The shader's effect is attached to the owning window's sprite
 * renderer, holding a reference. Apply re-attaches it when that renderer appears or changes.
 * Widgets that are not CVMenuWindow have no sprite, so they get no effect and no source texture.
 */
#include "ui/widgets/widget_shader.h"

#include "render/dg_base.h"
#include "render/sprite.h"
#include "render/texture_holder.h"
#include "ui/widgets/menu_window.h"
#include "ui/widgets/widget_base.h"

namespace {
// Only menu windows have a sprite; any other widget gives null.
CVSprite* SpriteOf(CVMenuBase* w) {
  auto* win = dynamic_cast<CVMenuWindow*>(w);
  return win ? win->GetSprite() : nullptr;
}
}  // namespace

RenderWidgetShader::RenderWidgetShader(int32_t id, CVShader* shader) : WidgetShader(id), shader_(shader) {}

RenderWidgetShader::~RenderWidgetShader() {
  // The effect comes off the renderer while the shader, which the detach reads, still exists.
  DetachEffect();
  delete shader_;
}

void RenderWidgetShader::Attach(CVMenuBase* owner) {
  // Re-attaching to another owner first removes the effect from the previous renderer.
  DetachEffect();
  owner_ = owner;
  if (!shader_) return;
  shader_->SetUserData(this);
  shader_->Load();
  shader_->Enable();
  // When the owner has no sprite renderer yet, nothing is attached here; Apply tries again.
  AttachEffect();
}

void RenderWidgetShader::AttachEffect() {
  // Nothing is done when already attached, or when there is no effect to attach.
  if (renderer_ || !shader_ || !shader_->GetEffect()) return;
  CVSprite* sprite = SpriteOf(owner_);
  CDGRendererBase* r = sprite ? sprite->GetRenderer() : nullptr;
  if (!r) return;
  // This reference is held until DetachEffect releases it.
  r->AddRef();
  renderer_ = r;
  renderer_->AttachResource(shader_->GetEffect(), false, false);
}

void RenderWidgetShader::DetachEffect() {
  if (!renderer_) return;
  if (shader_ && shader_->GetEffect()) renderer_->DetachResource(shader_->GetEffect());
  renderer_->Release();
  renderer_ = nullptr;
}

void RenderWidgetShader::Apply() {
  if (!shader_) return;
  // The sprite's renderer may be made (or re-made) after the shader was added.
  CVSprite* sprite = SpriteOf(owner_);
  // When the sprite is gone or now has a different renderer, the old attachment is dropped before
  // attaching to the current one.
  if (renderer_ && (!sprite || sprite->GetRenderer() != renderer_)) DetachEffect();
  AttachEffect();
  shader_->SetParams();
}

void RenderWidgetShader::Enable() {
  WidgetShader::Enable();
  if (shader_) shader_->Enable();
}

void RenderWidgetShader::Disable() {
  WidgetShader::Disable();
  if (shader_) shader_->Disable();
}

// With a shader, its own active state is reported, not the base flag.
bool RenderWidgetShader::IsEnabled() const { return shader_ ? shader_->IsActive() : WidgetShader::IsEnabled(); }

void RenderWidgetShader::SetParam(int32_t index, float value) {
  // The base copy is kept too, so Param reads back the value.
  WidgetShader::SetParam(index, value);
  if (shader_) shader_->SetParam(index, value);
}

float RenderWidgetShader::ShaderTimeStep() const { return owner_ ? owner_->timeStep : 0.0f; }

CDGTexture* RenderWidgetShader::ShaderSourceTexture() const {
  CVSprite* sprite = SpriteOf(owner_);
  return sprite && sprite->texture ? sprite->texture->GetTexture() : nullptr;
}

void RenderWidgetShader::ShaderColor(float* r, float* g, float* b, float* a) const {
  if (!owner_) {
    *r = *g = *b = *a = 0;
    return;
  }
  *r = owner_->colour.r;
  *g = owner_->colour.g;
  *b = owner_->colour.b;
  *a = owner_->effectiveAlpha;
}

WidgetShader* CreateRenderWidgetShader(int32_t kind) {
  // The multiply-alpha kind is built directly; other kinds come from the shader manager. When no
  // shader results, the factory returns null.
  CVShader* s = kind == kMultiplyAlphaKind ? new CVShaderMultipleAlpha() : GetShaderMgr()->CreateShader(kind);
  if (!s) return nullptr;
  s->SetId(kind);
  return new RenderWidgetShader(kind, s);
}
