/*
 * Implements the base widget of a menu tree: per-frame update and drawing, opening and closing,
 * flag propagation, selection reporting toward the root, transform matrices, tree searches, id and
 * pattern offsets, cancel presses, reference parameters and a keyed table of owned shaders. Update
 * clears the per-frame answer fields, steps the animation and rebuilds its own matrix before
 * updating each child, so children combine with a fresh parent matrix and report selections upward
 * during the same frame. Open records when the widget opened, opens the subtree, sets the active
 * and opened bits throughout it and builds every matrix top-down. Buttons share one latch byte,
 * which ClearOneShotInput advances once per frame.
 */
#include "ui/widgets/widget_base.h"

#include <cmath>
#include <cstdio>

#include "core/cv_input.h"
#include "core/game_clock.h"
#include "ui/menus/menu_mgr.h"
#include "ui/widgets/menu_button.h"

namespace {
// The nudge RoundNudged adds before truncating; it equals the float epsilon, 2^-23.
constexpr float kEps = 1.1920929e-07f;

float Clamp255(float v) { return v < 0.0f ? 0.0f : (v > 255.0f ? 255.0f : v); }

// Id and pattern offsets come from layout data: the sum stops at the int range, never overflows.
int32_t AddClamped(int32_t a, int32_t d) {
  const int64_t s = static_cast<int64_t>(a) + d;
  // Example: a = INT32_MAX - 1 and d = 5 give s = 2147483651, which is above INT32_MAX, so the
  // result is INT32_MAX.
  return s > INT32_MAX ? INT32_MAX : (s < INT32_MIN ? INT32_MIN : static_cast<int32_t>(s));
}
}  // namespace

uint8_t ButtonClickLatch = 0;

void ClearOneShotInput() {
  // Order matters: bit 4 is tested before it can be set. A latch of 2 becomes 6 on the first call
  // and 0 on the second, so a decision stays visible for one whole frame. Swapped, bit 4 would be
  // set and cleared within one call.
  if (ButtonClickLatch & 4) ButtonClickLatch &= static_cast<uint8_t>(~7u);
  if (ButtonClickLatch & 2) ButtonClickLatch |= 4;
}

int32_t RoundNudged(float v) {
  // Float on purpose: 2.99999976 + 1.1920929e-07 rounds to 3 in float and truncates to 2 in double.
  volatile float t = v > 0.0f ? v + kEps : v - kEps;
  if (!std::isfinite(t)) return 0;
  // 2147483520 is the largest float below 2^31, so the cast below only ever sees values inside the
  // int range. Example: -1.5 becomes -1.5000001 and truncates toward zero to -1.
  if (t >= 2147483520.0f) return INT32_MAX;
  if (t <= -2147483648.0f) return INT32_MIN;
  return static_cast<int32_t>(t);
}

CVMenuBase::CVMenuBase() = default;

CVMenuBase::~CVMenuBase() {
  // Subclasses release in their own destructors; the base frees its own parts.
  CVMenuBase::Release();
}

void CVMenuBase::Release() {
  ReleaseShaders();
  children.DeleteAll(-1);
}

// ---------------------------------------------------------------------------------------------
// Update and drawing

void CVMenuBase::Update(int32_t x, int32_t y, uint32_t click) {
  // The opened bit lasts only until the first Update after Open.
  if (flags.Test(kWfOpened)) flags.Set(kWfOpened, 0);
  // Cleared each frame so that children's SetSelect calls in the loop below refill them with this
  // frame's answers only.
  selectedId = decidedId = disabledClickId = -1;
  UpdateAnime();
  // Rebuilt before the children update because each child multiplies by this widget's world
  // matrix.
  if (flags.Test(kWfActive)) UpdateTransform(false);
  ApplyShaderParams();
  ForEachChild(this, [&](CVMenuBase* c) {
    c->timeStep = timeStep;
    // A child that opened while the current press was held gets neither the click nor the click
    // state, so that press's release is no click inside it.
    const bool takes = c->TakesClick();
    c->clickState = takes ? clickState : 0u;
    c->Update(x, y, takes ? click : 0u);
  });
  // When the click state is 2 and no child decided anything this frame, the button bearing
  // cancelId is pressed.
  if (flags.Test(kWfActive) && clickState == 2 && cancelId != -1 && decidedId == -1) PressCancel(cancelId);
}

void CVMenuBase::Draw(int32_t arg) {
  // Needs both shown and active; IsDrawable and IsShown apply the same test.
  if (!flags.Test(kWfShown) || !flags.Test(kWfActive)) return;
  ForEachChild(this, [&](CVMenuBase* c) { c->Draw(arg); });
}

bool CVMenuBase::IsDrawable(int32_t) { return flags.Test(kWfShown) && flags.Test(kWfActive); }

bool CVMenuBase::IsShown() { return flags.Test(kWfShown) && flags.Test(kWfActive); }

void CVMenuBase::Open(int32_t a, int32_t b, int32_t c) {
  // Opened now, not opened again while open: a click pressed before this takes no part here.
  if (!flags.Test(kWfActive)) openedAt = NoteScreenOpened();
  ForEachChild(this, [&](CVMenuBase* ch) { ch->Open(a, b, c); });
  // Runs after the children's own Open, so the whole subtree ends up active and marked opened.
  SetFlagAll(kWfActive, true);
  SetFlagAll(kWfOpened, true);
  for (float& o : openOffsets) o = 0.0f;
  // Each Open restarts the menu manager's clock at the current game time and zeroes its frame
  // counter.
  GetMenuMgr().clockMs = GetGameTimeMs();
  GetMenuMgr().frameCounter = 0;
  selectedId = decidedId = disabledClickId = -1;
  // A button tests the pointer before its own Update rebuilds its matrix: build the subtree's
  // matrices now, or the first frame after opening hit-tests at the identity place.
  UpdateTransform(true);
}

void CVMenuBase::Close() {
  ForEachChild(this, [&](CVMenuBase* ch) { ch->Close(); });
  SetFlagAll(kWfActive, false);
}

int32_t CVMenuBase::SetState(int32_t s, int32_t force) {
  // The comparison uses the rounded state: with state 2.9999998, GetState gives 3, so SetState(3,
  // 0) returns 0 and stores nothing.
  if (GetState() == s && !force) return 0;
  state = static_cast<float>(s);
  return 1;
}

int32_t CVMenuBase::GetState() { return RoundNudged(state); }

void CVMenuBase::Tick() {
  if (!flags.Test(kWfActive)) return;
  ForEachChild(this, [&](CVMenuBase* c) { c->Tick(); });
}

bool CVMenuBase::SetColour(const Color& c) {
  // Only operator != is used; an equal colour returns false and leaves the stored value alone.
  if (!(c != colour)) return false;
  colour = c;
  return true;
}

void CVMenuBase::GetColour(Color& out) {
  // The alpha comes from the inherited effectiveAlpha, not from colour's own alpha.
  out = Color(Clamp255(colour.r), Clamp255(colour.g), Clamp255(colour.b), Clamp255(effectiveAlpha));
}

// Sets the bit on this widget first, then on every descendant. SetFlag changes this widget alone.
void CVMenuBase::SetFlagAll(int bit, bool on) {
  flags.Set(bit, on);
  ForEachChild(this, [&](CVMenuBase* c) { c->SetFlagAll(bit, on); });
}

void CVMenuBase::SetFlag(int bit, bool on) { flags.Set(bit, on); }

void CVMenuBase::SetFlagByType(uint32_t type, int bit, bool on) {
  // The type can match at any depth, including this widget itself.
  if (widgetType == type) SetFlag(bit, on);
  ForEachChild(this, [&](CVMenuBase* c) { c->SetFlagByType(type, bit, on); });
}

int32_t CVMenuBase::GetMouseButton() const { return TakesClick() ? GetWidgetInput().GetMouseButton() : 0; }

bool CVMenuBase::TakesClick() const { return !OpenedUnderPress(openedAt); }

void CVMenuBase::SetSelect(int32_t selId, bool decided) {
  selectedId = selId;
  if (decided) decidedId = selId;
  // Each ancestor up to the root records the same id. A non-decided call leaves the earlier
  // decidedId in place.
  if (parent) parent->SetSelect(selId, decided);
}

void CVMenuBase::SetDisabledClick(int32_t btnId, bool on) {
  disabledClickId = on ? btnId : -1;
  if (parent) parent->SetDisabledClick(btnId, on);
}

void CVMenuBase::DumpTree() {
  // Only walks the subtree; this level prints nothing.
  ForEachChild(this, [&](CVMenuBase* c) { c->DumpTree(); });
}

const char* CVMenuBase::TypeWord(uint32_t type) {
  static const char* const kWords[] = {"Base", "Root", "Win", "Btn", "Text", "List", "ScrB", "ParB", "", ""};
  // Types 8 and 9, and any type of 10 or above, give an empty word.
  return type < 10 ? kWords[type] : "";
}

int32_t CVMenuBase::SiblingIndex() const {
  // With no parent the index comes from the owner list; a negative result maps to 0.
  if (!parent) return IndexOf(-1) < 0 ? 0 : IndexOf(-1);
  int32_t n = 0;
  // Counts only earlier siblings of the same type: among the children Btn, Text, Btn, the second
  // Btn gets 1.
  for (CVListBase* s = parent->children.first; s && s != this; s = s->next)
    if (static_cast<CVMenuBase*>(s)->widgetType == widgetType) ++n;
  return n;
}

void CVMenuBase::GetPathName(std::string& out) const {
  char buf[64];
  // Each ancestor is inserted at the front, so the path reads root first, as in "Win 0/Btn 2".
  // Words of width 2 are padded, and buf truncates at 64 bytes.
  std::snprintf(buf, sizeof buf, "%s%2d", TypeWord(widgetType), static_cast<int>(SiblingIndex()));
  out = buf;
  for (const CVMenuBase* a = parent; a; a = a->parent) {
    std::snprintf(buf, sizeof buf, "%s%2d/", TypeWord(a->widgetType), static_cast<int>(a->SiblingIndex()));
    out.insert(0, buf);
  }
}

void CVMenuBase::SetStateAnimes(int32_t a0, int32_t a1, int32_t a2, int32_t a3, int32_t a4) {
  stateAnimes[0] = a0;
  stateAnimes[1] = a1;
  stateAnimes[2] = a2;
  stateAnimes[3] = a3;
  stateAnimes[4] = a4;
}

void CVMenuBase::ApplyShaderParams() {
  // Shaders are applied in ascending key order; null entries are skipped.
  for (auto& [key, s] : shaders)
    if (s) s->Apply();
}

// ---------------------------------------------------------------------------------------------
// Transform

void CVMenuBase::SetPosXY(float x, float y) {
  // No setter rebuilds a matrix; the change takes effect at the next UpdateTransform.
  if (position.x != x || position.y != y) {
    position.x = x;
    position.y = y;
  }
}

void CVMenuBase::SetPosXYZ(float x, float y, float z) {
  if (position.x != x || position.y != y || position.z != z) position = Vector3(x, y, z);
}

void CVMenuBase::SetPosZ(float z) {
  if (position.z != z) position.z = z;
}

void CVMenuBase::SetSize(float w, float h) {
  if (size.x != w || size.y != h) {
    size.x = w;
    size.y = h;
  }
}

void CVMenuBase::SetScale(float x, float y, float z) {
  // Only x and y are compared, so a call that differs only in z leaves scale unchanged.
  if (scale.x != x || scale.y != y) scale = Vector3(x, y, z);
}

void CVMenuBase::SetRotX(float d) {
  if (rotation.x != d) rotation.x = d;
}
void CVMenuBase::SetRotY(float d) {
  if (rotation.y != d) rotation.y = d;
}
void CVMenuBase::SetRotZ(float d) {
  if (rotation.z != d) rotation.z = d;
}

void CVMenuBase::SetAlpha(float a) {
  if (alpha != a) alpha = a;
}

void CVMenuBase::UpdateTransform(bool recurse) {
  // Scaling happens about scalePivot: translate by minus the pivot, scale, then translate back.
  Matrix44 s = MakeTranslationMatrix(-scalePivot.x, -scalePivot.y, -scalePivot.z);
  s.Multiply(MakeScalingMatrix(scale.x, scale.y, scale.z), s);
  s.Multiply(MakeTranslationMatrix(scalePivot.x, scalePivot.y, scalePivot.z), s);

  const float cx = size.x / 2.0f, cy = size.y / 2.0f;
  // Rotation pivots are measured from the centre of size. With size 100x40 and rotPivot (0,0), the
  // leading shift is (50,20) and the trailing one is (-50,-20); rotPivot (50,20) makes both zero.
  // Rotations apply in X, Y, Z order.
  Matrix44 r = MakeTranslationMatrix(cx - rotPivot.x, cy - rotPivot.y, 0.0f);
  r.Multiply(MakeRotationXMatrix(rotation.x), r);
  r.Multiply(MakeRotationYMatrix(rotation.y), r);
  Matrix44 rz;
  rz.RotationZ(rotation.z);
  r.Multiply(rz, r);
  r.Multiply(MakeTranslationMatrix(rotPivot.x - cx, rotPivot.y - cy, 0.0f), r);

  const Matrix44 t = MakeTranslationMatrix(position.x + offset.x, position.y + offset.y, position.z + offset.z);
  // The local matrix combines the scale, rotation and translation parts in that order.
  s.Multiply(r, localMatrix);
  localMatrix.Multiply(t, localMatrix);

  if (parent) {
    // The parent's world matrix must already be current; Update and Open(recurse) both go
    // top-down.
    localMatrix.Multiply(parent->worldMatrix, worldMatrix);
    // Alphas multiply as fractions: a parent at 128 with alpha 255 gives 128, and with alpha 128
    // it gives 64.25. A root keeps its own alpha unclamped.
    effectiveAlpha = Clamp255((parent->effectiveAlpha / 255.0f) * (alpha / 255.0f) * 255.0f);
  } else {
    worldMatrix = localMatrix;
    effectiveAlpha = alpha;
  }
  if (recurse) ForEachChild(this, [](CVMenuBase* c) { c->UpdateTransform(true); });
}

// Transforms the widget's own position through its world matrix, whereas GetParentWorldPos
// transforms the origin through the parent's world matrix.
void CVMenuBase::GetWorldPos(Vector3& out) const { worldMatrix.TransformCoord(position, out); }

void CVMenuBase::GetParentWorldPos(Vector3& out) const {
  if (!parent) {
    out = Vector3(0, 0, 0);
    return;
  }
  parent->worldMatrix.TransformCoord(Vector3(0, 0, 0), out);
}

float CVMenuBase::GetWorldZ() const {
  Vector3 p;
  GetWorldPos(p);
  return p.z;
}

// ---------------------------------------------------------------------------------------------
// Tree

void CVMenuBase::AddChild(CVMenuBase* child) {
  // Null and self are rejected; anything else becomes the last child.
  if (!child || child == this) return;
  children.Append(child);
  child->parent = this;
}

CVMenuBase* CVMenuBase::FirstChild() const { return static_cast<CVMenuBase*>(children.first); }

CVMenuBase* CVMenuBase::NextSibling() const { return static_cast<CVMenuBase*>(next); }

CVMenuBase* CVMenuBase::FindChild(int32_t type, int32_t index) const {
  // Looks at direct children only. Type -1 matches any child, and index counts among the matches,
  // so FindChild(kWidgetBtn, 1) returns the second button child.
  if (index < 0) return nullptr;
  int32_t n = 0;
  for (CVListBase* c = children.first; c; c = c->next) {
    CVMenuBase* w = static_cast<CVMenuBase*>(c);
    if (type != -1 && w->widgetType != static_cast<uint32_t>(type)) continue;
    if (n++ == index) return w;
  }
  return nullptr;
}

CVMenuBtn* CVMenuBase::FindButtonById(int32_t btnId) {
  // Searches depth first, each widget before its children, and a button also searches its own
  // children. It returns the first button whose first or second id matches.
  for (CVListBase* c = children.first; c; c = c->next) {
    CVMenuBase* w = static_cast<CVMenuBase*>(c);
    if (w->widgetType == kWidgetBtn) {
      CVMenuBtn* b = static_cast<CVMenuBtn*>(w);
      if (b->firstId == btnId || b->secondId == btnId) return b;
    }
    if (CVMenuBtn* found = w->FindButtonById(btnId)) return found;
  }
  return nullptr;
}

void CVMenuBase::CollectShownByType(int32_t type, std::vector<CVMenuBase*>& out) {
  // A hidden widget stops the walk for its whole subtree. A child is collected before its own
  // shown test, which decides only whether its descendants are visited.
  if (!IsShown()) return;
  for (CVListBase* c = children.first; c; c = c->next) {
    CVMenuBase* w = static_cast<CVMenuBase*>(c);
    if (type == -1 || w->widgetType == static_cast<uint32_t>(type)) out.push_back(w);
    w->CollectShownByType(type, out);
  }
}

void CVMenuBase::OffsetButtonIds(int32_t delta) {
  if (widgetType == kWidgetBtn) {
    CVMenuBtn* b = static_cast<CVMenuBtn*>(this);
    // -1 means no id and stays -1; otherwise firstId 10 with delta 100 becomes 110.
    if (b->firstId != -1) b->firstId = AddClamped(b->firstId, delta);
    if (b->secondId != -1) b->secondId = AddClamped(b->secondId, delta);
  }
  ForEachChild(this, [&](CVMenuBase* c) { c->OffsetButtonIds(delta); });
}

void CVMenuBase::OffsetPatterns(int32_t delta) {
  if (widgetType == kWidgetBtn) {
    CVMenuBtn* b = static_cast<CVMenuBtn*>(this);
    // Buttons shift every state pattern; every other widget shifts its float state instead.
    for (int32_t& p : b->statePatterns) p = AddClamped(p, delta);
  } else {
    state += static_cast<float>(delta);
  }
  // The whole subtree's patterns move; its ids were already offset once by OffsetButtonIds.
  ForEachChild(this, [&](CVMenuBase* c) { c->OffsetPatterns(delta); });
}

void CVMenuBase::LatchButtonsTree() {
  // Sets the latch's value-2 bit for any pressed button in the subtree.
  if (widgetType == kWidgetBtn && static_cast<CVMenuBtn*>(this)->IsPressed()) ButtonClickLatch |= 2;
  ForEachChild(this, [](CVMenuBase* c) { c->LatchButtonsTree(); });
}

bool CVMenuBase::PressCancel(int32_t btnId) {
  const int32_t bound = GetMenuMgr().GetDepthBound();
  for (CVListBase* n = children.first; n; n = n->next) {
    CVMenuBase* c = static_cast<CVMenuBase*>(n);
    const float z = c->GetWorldZ();
    // A button qualifies only if it is active, enabled, shown and hittable, its world z is at
    // least the depth bound (bound 10, z 5 is skipped), and no press is pending in the latch.
    if (c->flags.Test(kWfActive) && c->flags.Test(kWfEnabled) && c->flags.Test(kWfShown) && !c->flags.Test(kWfNoHit) &&
        !(static_cast<float>(bound) > z) && c->widgetType == kWidgetBtn && !(ButtonClickLatch & 1)) {
      CVMenuBtn* b = static_cast<CVMenuBtn*>(c);
      if (b->firstId == btnId || b->secondId == btnId) {
        b->Press(btnId);
        return true;
      }
    }
    // Recursion reaches every child, including ineligible ones, so buttons nested under a skipped
    // widget can still be pressed.
    if (c->PressCancel(btnId)) return true;
  }
  return false;
}

// ---------------------------------------------------------------------------------------------
// Reference parameters

void CVMenuBase::SetRefParam(int32_t i, float v) {
  // Indices outside 0..2 are ignored here, and GetRefParam returns 0 for them.
  if (i >= 0 && i < 3) refParams[i] = v;
}

void CVMenuBase::SetRefParams(float a, float b, float c) {
  refParams[0] = a;
  refParams[1] = b;
  refParams[2] = c;
}

float CVMenuBase::GetRefParam(int32_t i) const { return i >= 0 && i < 3 ? refParams[i] : 0.0f; }

void CVMenuBase::CopyRefParamsFrom(const CVMenuBase* other) {
  if (!other) return;
  for (int i = 0; i < 3; ++i) refParams[i] = other->refParams[i];
}

void CVMenuBase::SetRefParamTree(int32_t i, float v) {
  SetRefParam(i, v);
  ForEachChild(this, [&](CVMenuBase* c) { c->SetRefParamTree(i, v); });
}

// ---------------------------------------------------------------------------------------------
// Shaders

int32_t CVMenuBase::AddShader(WidgetShader* shader, bool clear, int32_t key) {
  // Clearing happens before the null test, so clear with a null shader empties the table and
  // returns -1.
  if (clear) ReleaseShaders();
  if (!shader) return -1;
  // Keys {0, 3} give 4, and an empty table gives 0. Key 0 can never be chosen explicitly while the
  // table is non-empty, and an existing key's shader is destroyed by reset.
  if (key == 0) key = shaders.empty() ? 0 : shaders.rbegin()->first + 1;
  shaders[key].reset(shader);
  shader->Attach(this);
  return key;
}

// The table owns its shaders; clearing it destroys them.
void CVMenuBase::ReleaseShaders() { shaders.clear(); }

void CVMenuBase::RemoveShader(int32_t key) { shaders.erase(key); }

void CVMenuBase::EnableShaders() {
  for (auto& [k, s] : shaders)
    if (s) s->Enable();
}

void CVMenuBase::DisableShaders() {
  for (auto& [k, s] : shaders)
    if (s) s->Disable();
}

bool CVMenuBase::IsAnyShaderEnabled() const {
  for (const auto& [k, s] : shaders)
    if (s && s->IsEnabled()) return true;
  return false;
}

void CVMenuBase::SetShaderParams(int32_t key, float p0, float p1, float p2) {
  auto set = [&](WidgetShader* s) {
    if (!s) return;
    s->SetParam(0, p0);
    s->SetParam(1, p1);
    s->SetParam(2, p2);
  };
  // Key -1 sets the parameters on every shader in the table.
  if (key == -1) {
    for (auto& [k, s] : shaders) set(s.get());
    return;
  }
  auto it = shaders.find(key);
  if (it != shaders.end()) set(it->second.get());
}

void CVMenuBase::CopyShadersFrom(const CVMenuBase* other) {
  if (!other) return;
  // Fresh shaders are created from the other widget's shader ids and added under new keys after
  // this widget's own keys. effectId is copied even when the load-on-open bit skips the shaders.
  if (!other->flags.Test(kWfLoadOnOpen)) {
    for (const auto& [k, s] : other->shaders)
      if (s) AddShader(CreateWidgetShader(s->Id()), false, 0);
  }
  effectId = other->effectId;
}

void CVMenuBase::AddEffectShader() {
  if (effectId == -1) return;
  // A null result from CreateWidgetShader adds nothing.
  if (WidgetShader* s = CreateWidgetShader(effectId)) AddShader(s, false, 0);
}
