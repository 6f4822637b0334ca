/*
 * Loads and repairs the board definition that sizes 3-D board models, and implements the sprite: a
 * textured, cell-gridded quad drawn through either a board renderer (kind 0) or a model renderer
 * (kind 1). Setters record changes in changed and textureChanged. UpdateRenderer then rebuilds the
 * board's vertices only while changed is set, or sets the model's transform and, after a texture
 * change, its textures, and queues the renderer on every call. The sprite holds one reference to
 * its texture holder and owns whichever renderers exist; Release and the destructor drop both.
 */
#include "render/sprite.h"

#include <cmath>
#include <cstring>
#include <string>

#include "core/file_io.h"
#include "core/game_file.h"
#include "platform/text/log.h"
#include "render/board_renderer.h"
#include "render/dg_manager.h"
#include "render/dg_math.h"
#include "render/file_load.h"
#include "render/model/model_renderer.h"
#include "render/texture_holder.h"

namespace {

// Filled by LoadBoardDef and all zero until then, which BoardModelScale takes as full size and
// SetBoardModeByName as no definition.
BoardDef g_boardDef{};

// Truncation after moving the value 1.1920929e-7 away from zero.
float Nudge(float v) { return v < 0 ? v - 1.1920929e-7f : v + 1.1920929e-7f; }
// Example: -1 becomes -1.0000001 and truncates to -1, while -0.5 truncates to 0.
int32_t TruncNudged(float v) { return static_cast<int32_t>(std::trunc(Nudge(v))); }
// So only sizes of about -1 or less count as negative; callers replace them with a texture size.
bool IsNegativeSize(float v) { return TruncNudged(v) <= -1; }

constexpr uint32_t kMaxBoardPercent = 1000;

// Rounds a 0..255 channel to an integer with the ends pinned: 127.6 gives trunc(128.1)=128, -3
// gives 0, 300 gives 255.
uint32_t PackChannel(float v) {
  const float f = v / 255.0f;
  if (f >= 1.0f) return 255;
  if (f <= 0.0f) return 0;
  return static_cast<uint32_t>(std::trunc(f * 255.0f + 0.5f));
}

}  // namespace

BoardDef& GetBoardDef() { return g_boardDef; }

void LoadBoardDef() {
  // Zeroed first, so a missing or short file leaves the unread fields zero.
  std::memset(&g_boardDef, 0, sizeof g_boardDef);
  const std::string path = std::string(GetModuleDir()) + "Data\\Model\\boarddef.bin";
  uint8_t* data = nullptr;
  const int32_t size = ReadWholeFile(path.c_str(), &data);
  if (size < 0 || !data) return;
  // Copies at most the struct's size; a longer file is read only as far as the struct goes.
  std::memcpy(&g_boardDef, data, std::min<size_t>(static_cast<size_t>(size), sizeof g_boardDef));
  FreeFileBuffer(data);
  // What is repaired is logged once: the file is damaged or of another build.
  if (static_cast<size_t>(size) != sizeof g_boardDef) {
    const std::string why =
        std::to_string(size) + " bytes, not " + std::to_string(sizeof g_boardDef) + ": read as far as it goes";
    plat::LogRefusedFile("model", path.c_str(), why.c_str());
  }
  // The names are used as strings: make sure they end.
  if (!std::memchr(g_boardDef.textureName, 0, sizeof g_boardDef.textureName) ||
      !std::memchr(g_boardDef.modelFile, 0, sizeof g_boardDef.modelFile)) {
    // A file of the wrong size was already logged above, so this message is only for a full-size
    // file.
    if (static_cast<size_t>(size) == sizeof g_boardDef)
      plat::LogRefusedFile("model", path.c_str(), "a name does not end inside its field: cut");
  }
  // Writing the last byte always ends the string, cutting by one character a name that fills its
  // field.
  g_boardDef.textureName[sizeof g_boardDef.textureName - 1] = 0;
  g_boardDef.modelFile[sizeof g_boardDef.modelFile - 1] = 0;
  // A scale or offset beyond ten times the screen is damage; zero falls back to the full screen.
  uint32_t* percents[] = {&g_boardDef.widthPercent, &g_boardDef.heightPercent, &g_boardDef.offsetXPercent,
                          &g_boardDef.offsetYPercent};
  bool cleared = false;
  for (uint32_t* p : percents) {
    if (*p > kMaxBoardPercent) {
      *p = 0;
      cleared = true;
    }
  }
  if (cleared) plat::LogRefusedFile("model", path.c_str(), "a percentage out of range: taken as 0");
}

// Example: widthPercent 50 gives sx = 1280 / 0.5 = 2560, then offsetXPercent 10 gives offX = 10 *
// 2560 / 100 = 256; a zero percentage gives 1280 or 720.
void BoardModelScale(const BoardDef& def, float* sx, float* sy, float* offX, float* offY) {
  *sx = def.widthPercent ? 1280.0f / (static_cast<float>(def.widthPercent) / 100.0f) : 1280.0f;
  *sy = def.heightPercent ? 720.0f / (static_cast<float>(def.heightPercent) / 100.0f) : 720.0f;
  *offX = static_cast<float>(def.offsetXPercent) * *sx / 100.0f;
  *offY = static_cast<float>(def.offsetYPercent) * *sy / 100.0f;
}

uint32_t PackSpriteColor(const Color& c) {
  // Alpha in the top byte, then red, green and blue.
  return PackChannel(c.a) << 24 | PackChannel(c.r) << 16 | PackChannel(c.g) << 8 | PackChannel(c.b);
}

// Column and row come from the cell index; left and top are truncated to whole texels, the top
// after Nudge. A flip moves the edge to the far side with a negative extent. Example: cell 5 with
// 4 columns of 32 gives column 1, row 1 and left 32, or left 64 and width -32 when flipped.
SpriteCellRect SpriteCell(int32_t cell, int32_t columns, float cellWidth, float cellHeight, float uvLeft, float uvTop,
                          bool flipX, bool flipY) {
  if (columns < 1) columns = 1;
  const int32_t col = cell % columns, row = cell / columns;
  const float u = std::trunc(static_cast<float>(col) * cellWidth + uvLeft);
  const float v = std::trunc(Nudge(static_cast<float>(row) * cellHeight + uvTop));
  SpriteCellRect r;
  r.left = flipX ? u + cellWidth : u;
  r.width = flipX ? -cellWidth : cellWidth;
  r.top = flipY ? v + cellHeight : v;
  r.height = flipY ? -cellHeight : cellHeight;
  return r;
}

CVSprite::CVSprite(int32_t listId) : CVListBase(listId) {}

CVSprite::~CVSprite() { ReleaseResources(false); }

void CVSprite::Release() { ReleaseResources(false); }

void CVSprite::DropTexture() {
  if (texture) texture->Drop();
  texture = nullptr;
}

// keepTexture keeps the texture reference, but the renderers are released either way.
void CVSprite::ReleaseResources(bool keepTexture) {
  if (!keepTexture) DropTexture();
  ReleaseRenderers();
}

void CVSprite::ReleaseRenderers() {
  if (boardRenderer) boardRenderer->Release();
  boardRenderer = nullptr;
  if (modelRenderer) modelRenderer->Release();
  modelRenderer = nullptr;
}

CDGRendererBase* CVSprite::GetRenderer() {
  if (rendererKind == 0) return boardRenderer;
  if (rendererKind == 1) return modelRenderer;
  return nullptr;
}

// Switching releases the other renderer. The wanted one is created only when missing and a device
// manager exists, so rendererKind can name a null renderer and GetRenderer then returns null.
// Other kinds change only rendererKind.
void CVSprite::SelectRenderer(int32_t kind) {
  if (kind == 0) {
    if (modelRenderer) modelRenderer->Release();
    modelRenderer = nullptr;
    if (!boardRenderer && GetDGManager()) boardRenderer = new CDGBoardRenderer(GetDGManager());
  } else if (kind == 1) {
    if (boardRenderer) boardRenderer->Release();
    boardRenderer = nullptr;
    if (!modelRenderer && GetDGManager()) {
      modelRenderer = new CDGModelRenderer(GetDGManager());
      textureChanged = true;  // the new model takes the sprite's texture
    }
  }
  rendererKind = kind;
}

void CVSprite::SetBoardMode(int32_t mode) {
  // Mode 1 is the flat board; the animation flags are cleared because only the model animates.
  if (mode == 1) {
    SelectRenderer(0);
    boardMode = 1;
    flags.Set(kFlagAnimRequest, 0);
    flags.Set(kFlagAnimPlaying, 0);
    flags.Set(kFlagAnimStopped, 0);
    return;
  }
  SelectRenderer(1);
  // The board model file loads only on entering mode 0 from another mode; staying in mode 0 keeps
  // the loaded model.
  if (modelRenderer && mode != boardMode && mode == 0) {
    const BoardDef& def = GetBoardDef();
    const std::string path = std::string(GetModuleDir()) + def.modelFile;
    auto* loader = new CDGFileLoad_QZT(path.c_str());
    modelRenderer->LoadModel(loader);
    loader->Release();
    textureChanged = true;
  }
  boardMode = mode;
}

void CVSprite::SetBoardModeByName(const char* name, bool force) {
  // A null name forces the flat board, force forces the model, and otherwise a name that does not
  // match leaves the mode unchanged.
  if (!name) {
    SetBoardMode(1);
    return;
  }
  if (force) {
    SetBoardMode(0);
    return;
  }
  // A missing definition has an empty name, which must not match an empty sprite name.
  const BoardDef& def = GetBoardDef();
  if (def.textureName[0] && std::strcmp(name, def.textureName) == 0) SetBoardMode(0);
}

void CVSprite::TakeSizesFromTexture() {
  if (!texture) return;
  const float tw = static_cast<float>(texture->GetWidth()), th = static_cast<float>(texture->GetHeight());
  if (columns < 1) columns = 1;
  if (rows < 1) rows = 1;
  // Unfixed sizes all come from the texture, fixed ones only when negative. Example: a 256 x 128
  // texture on a 4 x 2 grid gives cellWidth 64, width 256, cellHeight 64, height 128.
  if (!sizeFixed || IsNegativeSize(cellWidth)) cellWidth = tw / static_cast<float>(columns);
  if (!sizeFixed || IsNegativeSize(width)) width = tw;
  if (!sizeFixed || IsNegativeSize(cellHeight)) cellHeight = th / static_cast<float>(rows);
  if (!sizeFixed || IsNegativeSize(height)) height = th;
}

void CVSprite::SetTexture(CVTexture* holder) {
  // Setting the holder already held keeps its reference rather than dropping it; a different
  // holder releases the old one first.
  if (holder != texture) DropTexture();
  texture = holder;
  // Reselecting the current kind creates its renderer if it is still missing; both flags make the
  // next UpdateRenderer rebuild and rebind the texture.
  SelectRenderer(rendererKind);
  changed = true;
  textureChanged = true;
  TakeSizesFromTexture();
}

void CVSprite::LoadTexture(const char* name) {
  const bool mip = flags.Test(kFlagMipmapped);
  CVTexture* holder = texture;
  // An existing holder is reloaded in place; if that fails the sprite is left with no texture.
  if (!holder) {
    holder = GetTextureMgr()->GetTexture(name, false, mip);
  } else if (!holder->Load(name, mip)) {
    holder = nullptr;
    DropTexture();
  }
  SetTexture(holder);
}

void CVSprite::LoadTextureFlagged(const char* name) {
  CVTexture* holder = texture;
  // The current uv origin and cell size, as whole texels, choose what to load; the origin is reset
  // to 0 afterwards.
  const int32_t l = TruncNudged(uvLeft), t = TruncNudged(uvTop), w = TruncNudged(cellWidth),
                h = TruncNudged(cellHeight);
  if (!holder) {
    holder = GetTextureMgr()->GetTextureFlagged(name, l, t, w, h);
  } else if (!holder->LoadFlagged(name, l, t, w, h)) {
    holder = nullptr;
    DropTexture();
  }
  SetTexture(holder);
  uvLeft = 0;
  uvTop = 0;
}

void CVSprite::CreateBlankTexture() {
  // Reuses the current holder if there is one, otherwise asks the manager for a new one.
  CVTexture* holder = texture ? texture : GetTextureMgr()->CreateTexture();
  // Sizes that no texture could have (negative, huge, not a number) make no texture.
  const auto side = [](float v) { return v >= 0.0f && v < 65536.0f ? static_cast<int32_t>(std::trunc(v)) : 0; };
  holder->CreateEmpty(side(width), side(height));
  SetTexture(holder);
}

void CVSprite::SetCellGrid(int32_t cols, int32_t rws, float w, float h) {
  // A zero grid would divide by zero; one cell is the nearest sensible grid.
  columns = cols < 1 ? 1 : cols;
  rows = rws < 1 ? 1 : rws;
  // A negative size falls back to the texture's size, or to 0 without a texture. Example: w=256
  // with 4 columns sets both width and cellWidth to 64.
  if (IsNegativeSize(w)) w = texture ? static_cast<float>(texture->GetWidth()) : 0.0f;
  if (IsNegativeSize(h)) h = texture ? static_cast<float>(texture->GetHeight()) : 0.0f;
  cellWidth = width = w / static_cast<float>(columns);
  cellHeight = height = h / static_cast<float>(rows);
  changed = true;
}

void CVSprite::SetMatrix(const Matrix44& m) {
  // Compared bit for bit, so only a changed matrix marks the sprite for a rebuild.
  if (std::memcmp(&m.m[0][0], &matrix.m[0][0], sizeof m.m) != 0) {
    matrix = m;
    changed = true;
  }
}

void CVSprite::SetScale(const Vector3& s) {
  if (s.x != scale.x || s.y != scale.y || s.z != scale.z) {
    scale = s;
    changed = true;
  }
}

void CVSprite::SetVertexColour(int index, const Color& c) {
  if (index < 0 || index > 3) return;
  if (vertexColour[index] != c) {
    vertexColour[index] = c;
    changed = true;
  }
}

void CVSprite::SetFlag(int bit, bool on) {
  if (flags.Test(bit) != on) {
    flags.Set(bit, on);
    changed = true;
  }
}

// Switches kFlagPivot and stores the vector that UpdateRenderer passes with it to SetFacing.
void CVSprite::SetFlag5Vector(bool on, const Vector3& v) {
  SetFlag(kFlagPivot, on);
  if (v.x != extraVector.x || v.y != extraVector.y || v.z != extraVector.z) {
    extraVector = v;
    changed = true;
  }
}

void CVSprite::Setup(const char* name, const Vector3& pos, const Color& colour, float w, float h, int32_t cols,
                     int32_t rws, float rotX, float rotY, float rotZ, float uvL, float uvT, float uvWidth,
                     float uvHeight, bool flagged, bool share, bool load) {
  // Grid counts below 1 become 1, so the divisions below never divide by zero.
  if (cols < 1) cols = 1;
  if (rws < 1) rws = 1;
  if (load) {
    DropTexture();
    texture = flagged ? GetTextureMgr()->GetTextureFlagged(name, TruncNudged(uvL), TruncNudged(uvT),
                                                           TruncNudged(uvWidth), TruncNudged(uvHeight))
                      : GetTextureMgr()->GetTexture(name, share, false);
    SelectRenderer(rendererKind);
    // sizeFixed starts true and is cleared when a negative size is replaced by the texture's,
    // letting TakeSizesFromTexture recompute the sizes later.
    changed = textureChanged = sizeFixed = true;
    if (texture) {
      if (IsNegativeSize(uvWidth)) {
        uvWidth = static_cast<float>(texture->GetWidth());
        sizeFixed = false;
      }
      if (IsNegativeSize(w)) {
        w = uvWidth;
        sizeFixed = false;
      }
      if (IsNegativeSize(uvHeight)) {
        uvHeight = static_cast<float>(texture->GetHeight());
        sizeFixed = false;
      }
      if (IsNegativeSize(h)) {
        h = uvHeight;
        sizeFixed = false;
      }
    }
  }
  position = pos;
  columns = cols;
  rows = rws;
  // w, h, uvWidth and uvHeight are whole-picture sizes, stored per cell: w=256 with 4 columns
  // gives width 64.
  width = w / static_cast<float>(cols);
  height = h / static_cast<float>(rws);
  rotation = Vector3(rotX, rotY, rotZ);
  uvLeft = uvL;
  uvTop = uvT;
  cellWidth = uvWidth / static_cast<float>(cols);
  cellHeight = uvHeight / static_cast<float>(rws);
  for (Color& c : vertexColour) c = colour;
  cell = 0;
  scale = Vector3(1, 1, 1);
  // Clears flag bit 0, then runs one animation step, which starts any requested model animation.
  flags.Set(0, 0);
  UpdateAnimation(1.0f, true);
}

// Only 3-D boards animate: flag 1 asks for a restart, flag 2 marks playing, flag 3 is set on
// every step on which the model is not playing.
void CVSprite::UpdateAnimation(float /*elapsed*/, bool /*advance*/) {
  if (!modelRenderer) return;
  if (flags.Test(kFlagAnimStopped)) flags.Set(kFlagAnimStopped, 0);
  // A restart request is served once and becomes the playing flag; the stopped flag lasts only
  // until the next step clears it.
  if (flags.Test(kFlagAnimRequest)) {
    modelRenderer->RestartAnimation(false);
    flags.Set(kFlagAnimRequest, 0);
    flags.Set(kFlagAnimPlaying, 1);
  }
  if (!modelRenderer->IsPlaying()) {
    flags.Set(kFlagAnimPlaying, 0);
    flags.Set(kFlagAnimStopped, 1);
  }
}

// The caller must ensure modelRenderer is set. Scale and offset come from the board definition,
// the y position is negated, and the model is turned half a turn about Y. Textures are rebound
// only after a texture change, and the result is always true.
bool CVSprite::UpdateModelRenderer(bool queueArg) {
  CDGModelRenderer* m = modelRenderer;
  float sx = 0, sy = 0, offX = 0, offY = 0;
  BoardModelScale(GetBoardDef(), &sx, &sy, &offX, &offY);
  Vector3 o;
  matrix.GetTranslation(o);
  m->SetScale(Vector3(sx * scale.x, sy * scale.y, scale.z));
  m->SetRotation(Vector3(rotation.x, rotation.y + 3.14159265f, rotation.z));
  m->SetPosition(Vector3(o.x - offX, -o.y - offY, o.z));
  m->UpdateWorldMatrix();
  if (texture && textureChanged) {
    m->SetTextureAll(texture->GetTexture());
    textureChanged = false;
  }
  m->Queue(queueArg);
  return true;
}

bool CVSprite::UpdateRenderer(bool flipX, bool flipY, bool queueArg) {
  if (rendererKind == 1 && modelRenderer) return UpdateModelRenderer(queueArg);
  // False when the selected renderer does not exist.
  if (rendererKind != 0 || !boardRenderer) return false;
  CDGBoardRenderer* b = boardRenderer;
  if (changed) {
    // Example: translation (100, 50) and size 40 x 20 at scale 1 give corner (-20, -10) and centre
    // (120, 60). With no rotation p returns to (100, 50), so the translation is the top-left and
    // rotation turns about the centre. A world board outside camera space then lands at (540.5,
    // 310.5).
    const Vector3 corner(-width * scale.x / 2.0f, -height * scale.y / 2.0f, 0.0f);
    Vector3 o;
    matrix.GetTranslation(o);
    const Vector3 ctr(o.x - corner.x, o.y - corner.y, o.z - corner.z);
    Matrix44 r;
    matrix.RemoveTranslationScale(r);
    const Vector3 ax = TransformNormal(Vector3(1, 0, 0), r);
    const Vector3 ay = TransformNormal(Vector3(0, 1, 0), r);
    const Vector3 rc = TransformNormal(corner, r);
    const Vector3 p(ctr.x + rc.x, ctr.y + rc.y, ctr.z + rc.z);

    b->SetTexture(texture ? texture->GetTexture() : nullptr);
    if (flags.Test(kFlagScreen)) {
      b->SetMode(CDGBoardRenderer::kScreen);
      b->SetPosition(p.x, p.y, p.z);
      b->SetAxes(ax, ay);
    } else {
      b->SetMode(CDGBoardRenderer::kWorld);
      if (flags.Test(kFlagCameraSpace))
        b->SetPosition(p.x, p.y, p.z);
      else  // pixel edges, as a screen board's corners lie: the picture's texels fall on pixel centres
        b->SetPosition(640.0f - p.x + 0.5f, 360.0f - p.y + 0.5f, p.z);
      // World boards negate the axes' x and y to match the mirrored position.
      b->SetAxes(Vector3(-ax.x, -ax.y, ax.z), Vector3(-ay.x, -ay.y, ay.z));
    }
    b->SetSize(width * scale.x, height * scale.y);
    b->SetColors(PackSpriteColor(vertexColour[0]), PackSpriteColor(vertexColour[1]), PackSpriteColor(vertexColour[2]),
                 PackSpriteColor(vertexColour[3]));
    const SpriteCellRect rc2 = SpriteCell(cell, columns, cellWidth, cellHeight, uvLeft, uvTop, flipX, flipY);
    b->SetSourceRect(rc2.left, rc2.top, rc2.width, rc2.height);
    b->SetFacing(flags.Test(kFlagPivot), extraVector.x, extraVector.y, extraVector.z);
    b->additive = flags.Test(kFlagAdditive) ? 1u : 0u;
    b->depthTestKept = flags.Test(kFlagNoDepth) ? 0 : 1;
    // changed is cleared only when vertices were built, so a failed build is retried on the next
    // call; the board is queued every call either way.
    if (b->BuildVertices()) changed = false;
  }
  b->Queue(queueArg);
  return true;
}

bool CVSprite::HitTest(float x, float y) {
  // Only a flat board with a renderer can be hit.
  return rendererKind == 0 && boardRenderer && boardRenderer->HitTestPixel(x, y);
}
