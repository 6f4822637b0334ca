// OpenGL 3.3 core implementation of the drawing device.
//
// Quads are batched: world vertices are multiplied by the world matrix on the CPU, so consecutive
// quads that share texture, blend, depth and sampler state and view/projection go out in one draw.
// Every target (back buffer included) is an FBO drawn with y flipped, so memory row 0 is the top
// row, as images are uploaded; sampling v = 0 then reads the top, and render-target textures keep
// their orientation. The flip, the [0,1] clip-z range and the integer pixel centres are applied by
// one matrix (ClipFixup / ScreenToClip) and nowhere else.
//
// The back buffer keeps its picture between frames. Its draws and clears are kept, not drawn, until
// the frame is shown; the frame is then compared with the one before, command by command, and drawn
// again only inside the rectangle around the commands that differ (nothing at all when none does).
// A kept command reads textures, programs and meshes as they are when it is drawn, so anything that
// would change one it reads first draws the frame's commands whole.
#include <SDL.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <map>
#include <unordered_map>

#include "platform/gl/gfx_device.h"
#include "platform/text/log.h"

namespace plat {
namespace {

// The vertex stage of effect programs that bring none.
const char* kVertexShader = R"(#version 330 core
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec4 aColor;
layout(location = 2) in vec2 aUv;
uniform mat4 uM;
out vec4 vColor;
out vec2 vUv;
void main() {
  gl_Position = uM * vec4(aPos, 1.0);
  vColor = aColor.zyxw;  // stored as a little-endian ARGB word: B, G, R, A
  vUv = aUv;
}
)";
// The built-in stages come in variants rather than with branches, as software GL runs the pixel
// stage for every pixel. Colour: per vertex (smooth), one per triangle (flat), or none where every
// vertex is white (the texture alone). Output straight or premultiplied. Interpolation with the
// perspective divide, or without it where every vertex has w = 1 (all 2-D drawing). A draw takes
// the cheapest variant that gives its pixels exactly what the general one gives: a colour that is
// the same at every corner interpolates to itself, a texel times 1.0 is the texel, and a divide by
// w = 1 changes nothing.
enum class ColourMode : uint8_t { Smooth, Flat, White };

std::string BuiltinStage(bool vertex, ColourMode colour, bool premul, bool affine) {
  const char* colourQualifier = colour == ColourMode::Flat ? "flat " : affine ? "noperspective " : "";
  const char* uvQualifier = affine ? "noperspective " : "";
  std::string src = "#version 330 core\n";
  if (vertex) {
    src +=
        "layout(location = 0) in vec3 aPos;\nlayout(location = 1) in vec4 aColor;\nlayout(location = 2) in vec2 aUv;\n";
    src += "uniform mat4 uM;\n";
    if (colour != ColourMode::White) src += std::string(colourQualifier) + "out vec4 vColor;\n";
    src += std::string(uvQualifier) + "out vec2 vUv;\n";
    src += "void main() {\n  gl_Position = uM * vec4(aPos, 1.0);\n";
    // Stored as a little-endian ARGB word: B, G, R, A.
    if (colour != ColourMode::White) src += "  vColor = aColor.zyxw;\n";
    src += "  vUv = aUv;\n}\n";
    return src;
  }
  if (colour != ColourMode::White) src += std::string(colourQualifier) + "in vec4 vColor;\n";
  src += std::string(uvQualifier) + "in vec2 vUv;\nuniform sampler2D uTex;\nout vec4 oColor;\nvoid main() {\n";
  src += colour == ColourMode::White ? "  oColor = texture(uTex, vUv);\n" : "  oColor = texture(uTex, vUv) * vColor;\n";
  if (premul) src += "  oColor.rgb *= oColor.a;\n";
  src += "}\n";
  return src;
}

struct GpuVertex {
  float x, y, z;
  uint32_t argb;
  float u, v;
};
static_assert(sizeof(GpuVertex) == 24);

// A quad of a batch being trimmed: its pixels [x0, x1) x [y0, y1) of the viewport, and corner 0,
// corner 1 (across) and corner 2 (down) in pixels, centres on integers.
struct TrimBox {
  int x0, y0, x1, y1;
  float sx0, sy0, sx1, sy2;
};

constexpr int kMaxBatchQuads = 4096;
constexpr size_t kFrontToBackQuads = 64;  // fewer quads than this are drawn in their order

void MatMul(const float* a, const float* b, float* out) {
  float r[16];
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      float s = 0;
      for (int k = 0; k < 4; ++k) s += a[i * 4 + k] * b[k * 4 + j];
      r[i * 4 + j] = s;
    }
  std::memcpy(out, r, sizeof r);
}

void Identity(float* m) {
  std::memset(m, 0, 16 * sizeof(float));
  m[0] = m[5] = m[10] = m[15] = 1.0f;
}

// Clip space of the device (z 0..1, y up, pixel centres on integers) to GL clip space for a
// viewport of w x h drawn with y flipped: x' = x + w_c/W, y' = -y + w_c/H, z' = 2z - w_c.
void ClipFixup(int vw, int vh, float* f) {
  Identity(f);
  f[5] = -1.0f;
  f[10] = 2.0f;
  f[12] = 1.0f / static_cast<float>(vw);
  f[13] = 1.0f / static_cast<float>(vh);
  f[14] = -1.0f;
}

// Pre-transformed pixels (relative to the target) to GL clip space in the current viewport.
void ScreenToClip(int vx, int vy, int vw, int vh, float* s) {
  Identity(s);
  s[0] = 2.0f / static_cast<float>(vw);
  s[5] = 2.0f / static_cast<float>(vh);
  s[10] = 2.0f;
  s[12] = (0.5f - static_cast<float>(vx)) * 2.0f / static_cast<float>(vw) - 1.0f;
  s[13] = (0.5f - static_cast<float>(vy)) * 2.0f / static_cast<float>(vh) - 1.0f;
  s[14] = -1.0f;
}

GLenum ToGl(BlendFactor f) {
  switch (f) {
    case BlendFactor::Zero:
      return GL_ZERO;
    case BlendFactor::One:
      return GL_ONE;
    case BlendFactor::SrcAlpha:
      return GL_SRC_ALPHA;
    case BlendFactor::InvSrcAlpha:
      return GL_ONE_MINUS_SRC_ALPHA;
  }
  return GL_ONE;
}

GLuint Compile(GLenum type, const char* src) {
  GLuint s = glCreateShader(type);
  glShaderSource(s, 1, &src, nullptr);
  glCompileShader(s);
  GLint ok = 0;
  glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char log[1024] = {};
    glGetShaderInfoLog(s, sizeof log, nullptr, log);
    Log("gl", "shader compile failed: %s", log);
    glDeleteShader(s);
    return 0;
  }
  return s;
}

GLuint CompileWithLog(GLenum type, const char* src, std::string* err) {
  GLuint s = glCreateShader(type);
  glShaderSource(s, 1, &src, nullptr);
  glCompileShader(s);
  GLint ok = 0;
  glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char log[2048] = {};
    glGetShaderInfoLog(s, sizeof log, nullptr, log);
    *err = log;
    glDeleteShader(s);
    return 0;
  }
  return s;
}

GLuint Link(const char* vs, const char* fs) {
  GLuint v = Compile(GL_VERTEX_SHADER, vs);
  GLuint f = Compile(GL_FRAGMENT_SHADER, fs);
  if (!v || !f) {
    if (v) glDeleteShader(v);
    if (f) glDeleteShader(f);
    return 0;
  }
  GLuint p = glCreateProgram();
  glAttachShader(p, v);
  glAttachShader(p, f);
  glLinkProgram(p);
  glDeleteShader(v);
  glDeleteShader(f);
  GLint ok = 0;
  glGetProgramiv(p, GL_LINK_STATUS, &ok);
  if (!ok) {
    glDeleteProgram(p);
    return 0;
  }
  return p;
}

// A uniform's value as last set (int values kept as their bits).
struct UniformValue {
  uint8_t type = 0;  // 0 floats, 1 ints, 2 a matrix
  int components = 0, count = 0;
  std::vector<uint32_t> words;
  bool operator==(const UniformValue& o) const {
    return type == o.type && components == o.components && count == o.count && words == o.words;
  }
};

struct GlProgram {
  GLuint prog = 0;
  GLint locM = -1;
  float m[16] = {};  // the clip matrix last given to locM
  bool mSet = false;
  bool ownVertexStage = false;           // vertices may be placed anywhere
  bool failed = false;                   // a built-in variant that did not link
  std::map<int, UniformValue> uniforms;  // by location
};

// A texture unit 1..7 as a program reads it.
struct UnitBinding {
  uint32_t id = 0;  // TextureId, 0 = none (white)
  GLuint tex = 0;
  uint64_t generation = 0;
  bool linear = false, wrap = false;
  bool operator==(const UnitBinding& o) const {
    return id == o.id && tex == o.tex && generation == o.generation && linear == o.linear && wrap == o.wrap;
  }
};

struct GlMesh {
  GLuint vao = 0, vbo = 0, ibo = 0;
  int indexCount = 0;
  bool opaque = false;  // every vertex colour has full alpha
};

// What a texture's alpha is known to be everywhere: draws of an opaque picture need no blending,
// and a clear one blended over the target leaves it as it was.
enum class Coverage : uint8_t { Mixed, Opaque, Clear };

// Every upload is classified: the texels of a row are taken as words and folded with AND and OR
// (which the compiler does several at a time), their top bytes (alpha) read once a row.
Coverage CoverageOf(const uint8_t* rgba, int w, int h, int pitch) {
  uint32_t all = 0xFFFFFFFFu, any = 0;
  for (int y = 0; y < h; ++y) {
    const uint8_t* row = rgba + static_cast<size_t>(y) * pitch;
    for (int x = 0; x < w; ++x) {
      uint32_t texel;
      std::memcpy(&texel, row + static_cast<size_t>(x) * 4, sizeof texel);
      all &= texel;
      any |= texel;
    }
    if ((all >> 24) != 255 && (any >> 24) != 0) return Coverage::Mixed;
  }
  return (all >> 24) == 255 ? Coverage::Opaque : (any >> 24) == 0 ? Coverage::Clear : Coverage::Mixed;
}

struct GlTexture {
  GLuint tex = 0;
  // Render targets only: the colour alone, and the colour with a depth/stencil buffer made when a
  // draw first tests depth. Software GL draws 2-D work faster into a target without depth.
  GLuint fbo = 0;
  GLuint depthFbo = 0;
  GLuint depth = 0;
  // The depth buffer is owed a clear of the whole target to clearZ: clears of the whole depth wait
  // for the first draw that reads depth, as nothing else sees it.
  bool depthOwed = false;
  float clearZ = 1.0f;
  // While the depth is owed a clear, batches drawn front to back use the buffer as scratch, each
  // below the depths of those before it: every value in the buffer is at least scratchFloor (0:
  // not known), so a batch drawn below it needs no clear first.
  float scratchFloor = 0.0f;
  int w = 0, h = 0;
  Coverage coverage = Coverage::Mixed;
  uint64_t generation = 0;  // counts changes of the contents
};

struct BatchState {
  TextureId target = 0;
  GLuint tex = 0;
  TextureId texId = 0;  // 0: none (white)
  BlendFactor src = BlendFactor::SrcAlpha, dst = BlendFactor::InvSrcAlpha;
  bool zEnable = true;
  bool flat = false;
  bool linear = false;
  bool wrap = false;
  bool premul = false;
  bool opaque = false;  // blending left off: it would give the source colour unchanged
  ProgramId program = 0;
  float m[16];
  bool operator==(const BatchState& o) const {
    return target == o.target && tex == o.tex && texId == o.texId && src == o.src && dst == o.dst &&
           zEnable == o.zEnable && flat == o.flat && linear == o.linear && wrap == o.wrap && premul == o.premul &&
           opaque == o.opaque && program == o.program && std::memcmp(m, o.m, sizeof m) == 0;
  }
};

// What a program draw read besides its texture: its uniforms and units.
struct ProgramInputs {
  std::map<int, UniformValue> uniforms;
  UnitBinding units[GfxDevice::kTextureUnits];
  bool operator==(const ProgramInputs& o) const {
    if (uniforms != o.uniforms) return false;
    for (int i = 0; i < GfxDevice::kTextureUnits; ++i)
      if (!(units[i] == o.units[i])) return false;
    return true;
  }
};

// A draw or clear of the back buffer, kept until the frame is shown.
struct BackCommand {
  enum Kind : uint8_t { kQuads, kClear, kMesh } kind = kQuads;
  BatchState s{};
  uint64_t texGeneration = 0;
  int vx = 0, vy = 0, vw = 0, vh = 0;
  float minZ = 0, maxZ = 1;
  size_t first = 0, count = 0;  // quads: vertices of the frame's list
  int inputs = -1;              // a program's draw: its inputs in the frame's list
  bool color = false, depth = false;
  uint32_t argb = 0;
  float z = 1;
  MeshId mesh = 0;
  int firstIndex = 0, indexCount = 0;
};

struct BackFrame {
  std::vector<BackCommand> commands;
  std::vector<GpuVertex> vertices;
  std::vector<ProgramInputs> inputs;
  std::vector<TextureId> read;  // textures the commands read
  void Clear() {
    commands.clear();
    vertices.clear();
    inputs.clear();
    read.clear();
  }
};

// Whether x lies within a small distance of an integer.
bool NearInteger(float x) { return std::fabs(x - std::round(x)) < 1e-3f; }
bool Near(float a, float b) { return std::fabs(a - b) < 1e-3f; }

// Whether a quad with these corners (target pixels, centres on integers; corners 0,1 along one
// edge, 0,2 along the other) and texture coordinates puts every pixel centre on a texel centre of
// a w x h texture: axis-aligned, one texel per pixel, edges on pixel edges. Filtering then reads
// exactly one texel, so nearest sampling gives the same picture as linear.
// Whether a quad's corners (as for TexelExact) make a rectangle with sides along the axes.
bool AxisAligned(const float* sx, const float* sy) {
  return Near(sy[0], sy[1]) && Near(sy[2], sy[3]) && Near(sx[0], sx[2]) && Near(sx[1], sx[3]);
}

bool TexelExact(const float* sx, const float* sy, const float* u, const float* v, int w, int h) {
  const float fw = static_cast<float>(w), fh = static_cast<float>(h);
  if (!AxisAligned(sx, sy)) return false;
  if (!Near(u[0], u[2]) || !Near(u[1], u[3]) || !Near(v[0], v[1]) || !Near(v[2], v[3])) return false;
  if (!Near(std::fabs(sx[1] - sx[0]), std::fabs(u[1] - u[0]) * fw) ||
      !Near(std::fabs(sy[2] - sy[0]), std::fabs(v[2] - v[0]) * fh))
    return false;
  return NearInteger(sx[0] + 0.5f) && NearInteger(sy[0] + 0.5f) && NearInteger(u[0] * fw) && NearInteger(v[0] * fh);
}

// The cheapest colour variant that draws these quads as the requested one would: none when every
// vertex is white, flat when each quad has one colour (the provoking vertex's), else as requested.
ColourMode ColourOf(const GpuVertex* v, size_t count, bool flat) {
  bool white = true, uniform = true;
  for (size_t q = 0; q + 3 < count && (white || uniform); q += 4) {
    const uint32_t c = v[q].argb;
    white = white && c == 0xFFFFFFFFu && v[q + 1].argb == c && v[q + 2].argb == c && v[q + 3].argb == c;
    uniform = uniform && v[q + 1].argb == c && v[q + 2].argb == c && v[q + 3].argb == c;
  }
  if (white) return ColourMode::White;
  return flat || uniform ? ColourMode::Flat : ColourMode::Smooth;
}

class GlDevice final : public GfxDevice {
 public:
  GlDevice(int w, int h) : width_(w), height_(h) {}
  ~GlDevice() override { Shutdown(); }

  bool Init() {
    if (epoxy_gl_version() < 33) {
      Log("gl", "OpenGL 3.3 or later is required (have %d.%d)", epoxy_gl_version() / 10, epoxy_gl_version() % 10);
      return false;
    }
    // The general variant now, so that a context without working shaders fails here; the others
    // when first drawn with.
    if (!Builtin(ColourMode::Smooth, false, false)) return false;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTex_);

    glGenVertexArrays(1, &vao_);
    glBindVertexArray(vao_);
    glGenBuffers(1, &vbo_);
    glBindBuffer(GL_ARRAY_BUFFER, vbo_);
    glBufferData(GL_ARRAY_BUFFER, kMaxBatchQuads * 4 * sizeof(GpuVertex), nullptr, GL_STREAM_DRAW);
    glGenBuffers(1, &ibo_);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo_);
    std::vector<uint32_t> idx(kMaxBatchQuads * 6);
    for (uint32_t q = 0; q < kMaxBatchQuads; ++q) {
      const uint32_t b = q * 4;
      const uint32_t tri[6] = {b, b + 1, b + 2, b + 1, b + 3, b + 2};
      std::copy(tri, tri + 6, idx.begin() + q * 6);
    }
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, idx.size() * sizeof(uint32_t), idx.data(), GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(GpuVertex), reinterpret_cast<void*>(0));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(GpuVertex), reinterpret_cast<void*>(12));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, sizeof(GpuVertex), reinterpret_cast<void*>(16));

    const uint8_t white[4] = {255, 255, 255, 255};
    glGenTextures(1, &white_);
    glBindTexture(GL_TEXTURE_2D, white_);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);

    for (int linear = 0; linear < 2; ++linear)
      for (int wrap = 0; wrap < 2; ++wrap) {
        GLuint& smp = samplers_[linear][wrap];
        glGenSamplers(1, &smp);
        const GLint f = linear ? GL_LINEAR : GL_NEAREST;
        const GLint a = wrap ? GL_REPEAT : GL_CLAMP_TO_EDGE;
        glSamplerParameteri(smp, GL_TEXTURE_MIN_FILTER, f);
        glSamplerParameteri(smp, GL_TEXTURE_MAG_FILTER, f);
        glSamplerParameteri(smp, GL_TEXTURE_WRAP_S, a);
        glSamplerParameteri(smp, GL_TEXTURE_WRAP_T, a);
      }
    glGenFramebuffers(1, &scratchFbo_[0]);
    glGenFramebuffers(1, &scratchFbo_[1]);

    // The back buffer: 8-bit B, G, R, A; depth/stencil when first needed.
    back_.w = width_;
    back_.h = height_;
    if (!MakeTarget(&back_)) return false;

    glProvokingVertex(GL_FIRST_VERTEX_CONVENTION);
    glDisable(GL_CULL_FACE);
    glDepthFunc(GL_LEQUAL);
    glDepthMask(GL_TRUE);
    glEnable(GL_BLEND);
    glDisable(GL_DITHER);
    Identity(world_);
    Identity(view_);
    Identity(proj_);
    state_.target = 0;
    state_.tex = white_;
    applied_ = Applied{};
    BindTarget(0);
    vx_ = 0;
    vy_ = 0;
    vw_ = width_;
    vh_ = height_;
    glViewport(0, 0, width_, height_);
    DepthRange(0.0f, 1.0f);
    vertices_.reserve(kMaxBatchQuads * 4);
    return glGetError() == GL_NO_ERROR;
  }

  int BackBufferWidth() const override { return width_; }
  int BackBufferHeight() const override { return height_; }
  DeviceCaps Caps() const override { return DeviceCaps{maxTex_}; }

  TextureId CreateTexture(int w, int h, const uint8_t* rgba) override {
    if (w <= 0 || h <= 0 || w > maxTex_ || h > maxTex_) return 0;
    Flush();
    GlTexture t;
    t.w = w;
    t.h = h;
    glGenTextures(1, &t.tex);
    BindTexture0(t.tex);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    std::vector<uint8_t> zero;
    if (!rgba) {
      zero.assign(static_cast<size_t>(w) * h * 4, 0);
      rgba = zero.data();
    }
    t.coverage = CoverageOf(rgba, w, h, w * 4);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    if (glGetError() != GL_NO_ERROR) {
      glDeleteTextures(1, &t.tex);
      return 0;
    }
    const TextureId id = nextId_++;
    textures_[id] = t;
    return id;
  }

  TextureId CreateRenderTarget(int w, int h) override {
    if (w <= 0 || h <= 0 || w > maxTex_ || h > maxTex_) return 0;
    Flush();
    GlTexture t;
    t.w = w;
    t.h = h;
    if (!MakeTarget(&t)) return 0;
    const TextureId id = nextId_++;
    textures_[id] = t;
    return id;
  }

  void DestroyTexture(TextureId id) override {
    auto it = textures_.find(id);
    if (it == textures_.end()) return;
    Flush();
    if (Reads(id)) DrawKeptWhole();
    for (UnitBinding& u : units_)
      if (u.id == id) u = UnitBinding{};
    if (state_.target == id) BindTarget(0);
    if (state_.tex == it->second.tex) state_.tex = white_;
    if (bound_ == id) bound_ = 0;
    FreeTexture(&it->second);
    textures_.erase(it);
  }

  bool UpdateTexture(TextureId id, const Rect& dst, const uint8_t* rgba, int pitch) override {
    GlTexture* t = Find(id);
    if (!t || !rgba || dst.w <= 0 || dst.h <= 0 || dst.x < 0 || dst.y < 0 || dst.x + dst.w > t->w ||
        dst.y + dst.h > t->h || pitch < dst.w * 4 || pitch % 4 != 0)
      return false;
    Flush();
    Changing(id);
    const Coverage part = CoverageOf(rgba, dst.w, dst.h, pitch);
    if (dst.w == t->w && dst.h == t->h)
      t->coverage = part;
    else if (part != t->coverage)
      t->coverage = Coverage::Mixed;
    BindTexture0(t->tex);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, pitch / 4);
    glTexSubImage2D(GL_TEXTURE_2D, 0, dst.x, dst.y, dst.w, dst.h, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    return glGetError() == GL_NO_ERROR;
  }

  bool CopyTexture(TextureId src, const Rect& r, TextureId dst, int dx, int dy) override {
    GlTexture* s = Find(src);
    GlTexture* d = Find(dst);
    if (!s || !d || src == dst || r.w <= 0 || r.h <= 0 || r.x < 0 || r.y < 0 || r.x + r.w > s->w || r.y + r.h > s->h ||
        dx < 0 || dy < 0 || dx + r.w > d->w || dy + r.h > d->h)
      return false;
    Flush();
    Changing(dst);
    d->coverage = Coverage::Mixed;
    glBindFramebuffer(GL_READ_FRAMEBUFFER, scratchFbo_[0]);
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, s->tex, 0);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, scratchFbo_[1]);
    glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, d->tex, 0);
    glBlitFramebuffer(r.x, r.y, r.x + r.w, r.y + r.h, dx, dy, dx + r.w, dy + r.h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
    glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
    RebindTargetFbo();
    return glGetError() == GL_NO_ERROR;
  }

  bool TextureSize(TextureId id, int* w, int* h) const override {
    auto it = textures_.find(id);
    if (it == textures_.end()) return false;
    if (w) *w = it->second.w;
    if (h) *h = it->second.h;
    return true;
  }

  bool ReadTexture(TextureId id, std::vector<uint8_t>* rgba) override {
    GlTexture* t = Find(id);
    if (!t || !rgba) return false;
    Flush();
    rgba->resize(static_cast<size_t>(t->w) * t->h * 4);  // every byte is read
    glBindFramebuffer(GL_READ_FRAMEBUFFER, scratchFbo_[0]);
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t->tex, 0);
    ReadPixels(0, 0, t->w, t->h, t->fbo != 0, rgba->data());
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
    RebindTargetFbo();
    return glGetError() == GL_NO_ERROR;
  }

  bool SetRenderTarget(TextureId target) override {
    if (target != 0) {
      GlTexture* t = Find(target);
      if (!t || !t->fbo) return false;
    }
    Flush();
    BindTarget(target);
    int w = width_, h = height_;
    if (target) TextureSize(target, &w, &h);
    SetViewport(0, 0, w, h, 0.0f, 1.0f);
    return true;
  }
  TextureId GetRenderTarget() const override { return state_.target; }

  void SetViewport(int x, int y, int w, int h, float minZ, float maxZ) override {
    if (w <= 0 || h <= 0) return;
    Flush();
    vx_ = x;
    vy_ = y;
    vw_ = w;
    vh_ = h;
    minZ_ = minZ;
    maxZ_ = maxZ;
    clipValid_ = false;
    glViewport(x, y, w, h);  // memory row 0 is the top row, so y counts from the top
    DepthRange(minZ, maxZ);
  }

  void Clear(bool color, bool depth, uint32_t argb, float z) override {
    Flush();
    if (!color && !depth) return;
    if (Keeping()) {
      BackCommand c;
      c.kind = BackCommand::kClear;
      KeepViewport(&c);
      c.color = color;
      c.depth = depth;
      c.argb = argb;
      c.z = z;
      frame_.commands.push_back(c);
      return;
    }
    if (state_.target) Changing(state_.target);
    GlTexture* t = TargetOf(state_.target);
    if (!t) return;
    // A clear covers the viewport, as a device clear without rectangles does.
    glEnable(GL_SCISSOR_TEST);
    ClearNow(t, Rect{vx_, vy_, vw_, vh_}, color, depth, argb, z);
    glDisable(GL_SCISSOR_TEST);
  }

  void SetWorld(const float m[16]) override { std::memcpy(world_, m, sizeof world_); }
  void SetView(const float m[16]) override {
    std::memcpy(view_, m, sizeof view_);
    clipValid_ = false;
  }
  void SetProjection(const float m[16]) override {
    std::memcpy(proj_, m, sizeof proj_);
    clipValid_ = false;
  }
  void SetBlend(BlendFactor s, BlendFactor d) override {
    src_ = s;
    dst_ = d;
  }
  void SetPremultipliedOutput(bool on) override { premul_ = on; }
  bool GetPremultipliedOutput() const override { return premul_; }
  void SetZEnable(bool on) override { zEnable_ = on; }
  bool GetZEnable() const override { return zEnable_; }
  void SetFlatShading(bool flat) override { flat_ = flat; }
  void SetLinearFilter(bool linear) override { linear_ = linear; }
  void SetTextureWrap(bool wrap) override { wrap_ = wrap; }
  void BindTexture(TextureId id) override { bound_ = id; }

  void DrawQuad(const WorldVertex v[4]) override {
    const GlTexture* tex = nullptr;
    BatchState s = Pending(&tex);
    if (!clipValid_) {
      float vp[16], fix[16];
      MatMul(view_, proj_, vp);
      ClipFixup(vw_, vh_, fix);
      MatMul(vp, fix, clip_);
      clipValid_ = true;
    }
    std::memcpy(s.m, clip_, sizeof s.m);
    const float* w = world_;
    GpuVertex g[4];
    for (int i = 0; i < 4; ++i) {
      g[i].x = v[i].x * w[0] + v[i].y * w[4] + v[i].z * w[8] + w[12];
      g[i].y = v[i].x * w[1] + v[i].y * w[5] + v[i].z * w[9] + w[13];
      g[i].z = v[i].x * w[2] + v[i].y * w[6] + v[i].z * w[10] + w[14];
      g[i].argb = v[i].argb;
      g[i].u = v[i].u;
      g[i].v = v[i].v;
    }
    Submit(s, tex, g, true);
  }

  void DrawScreenQuad(const ScreenVertex v[4]) override {
    const GlTexture* tex = nullptr;
    BatchState s = Pending(&tex);
    ScreenToClip(vx_, vy_, vw_, vh_, s.m);
    GpuVertex g[4];
    for (int i = 0; i < 4; ++i) g[i] = GpuVertex{v[i].x, v[i].y, v[i].z, v[i].argb, v[i].u, v[i].v};
    Submit(s, tex, g, false);
  }

  ProgramId CreateProgram(const char* vertexSrc, const char* fragmentSrc, std::string* log) override {
    if (!fragmentSrc) return 0;
    Flush();
    std::string err;
    GLuint v = CompileWithLog(GL_VERTEX_SHADER, vertexSrc ? vertexSrc : kVertexShader, &err);
    GLuint f = v ? CompileWithLog(GL_FRAGMENT_SHADER, fragmentSrc, &err) : 0;
    GLuint p = 0;
    if (v && f) {
      p = glCreateProgram();
      glAttachShader(p, v);
      glAttachShader(p, f);
      glLinkProgram(p);
      GLint ok = 0;
      glGetProgramiv(p, GL_LINK_STATUS, &ok);
      if (!ok) {
        char buf[1024] = {};
        glGetProgramInfoLog(p, sizeof buf, nullptr, buf);
        err = buf;
        glDeleteProgram(p);
        p = 0;
      }
    }
    if (v) glDeleteShader(v);
    if (f) glDeleteShader(f);
    if (!p) {
      if (log) *log = err;
      return 0;
    }
    GlProgram gp;
    gp.prog = p;
    gp.ownVertexStage = vertexSrc != nullptr;
    gp.locM = glGetUniformLocation(p, "uM");
    UseProgramObject(p);
    const GLint t0 = glGetUniformLocation(p, "Tex0");
    if (t0 >= 0) glUniform1i(t0, 0);
    const ProgramId id = nextProgram_++;
    programs_[id] = gp;
    return id;
  }

  void DestroyProgram(ProgramId id) override {
    auto it = programs_.find(id);
    if (it == programs_.end()) return;
    Flush();
    if (!frame_.commands.empty()) DrawKeptWhole();
    lastValid_ = false;  // the last frame's draws with it can no longer be placed
    if (applied_.prog == it->second.prog) applied_.prog = 0;
    glDeleteProgram(it->second.prog);
    programs_.erase(it);
    if (currentProgram_ == id) currentProgram_ = 0;
  }

  int UniformLocation(ProgramId id, const char* name) override {
    const GLuint p = ProgramObject(id);
    return p && name ? glGetUniformLocation(p, name) : -1;
  }

  void SetUniformFloats(ProgramId id, int loc, int components, int count, const float* v) override {
    const GLuint p = ProgramObject(id);
    if (!p || loc < 0 || count <= 0 || !v || components < 1 || components > 4) return;
    Flush();
    Remember(id, loc, 0, components, count, v);
    UseProgramObject(p);
    switch (components) {
      case 1:
        glUniform1fv(loc, count, v);
        break;
      case 2:
        glUniform2fv(loc, count, v);
        break;
      case 3:
        glUniform3fv(loc, count, v);
        break;
      case 4:
        glUniform4fv(loc, count, v);
        break;
      default:
        break;
    }
  }

  void SetUniformInts(ProgramId id, int loc, int count, const int* v) override {
    const GLuint p = ProgramObject(id);
    if (!p || loc < 0 || count <= 0 || !v) return;
    Flush();
    Remember(id, loc, 1, 1, count, v);
    UseProgramObject(p);
    glUniform1iv(loc, count, v);
  }

  void SetUniformMatrix(ProgramId id, int loc, const float m[16]) override {
    const GLuint p = ProgramObject(id);
    if (!p || loc < 0) return;
    Flush();
    Remember(id, loc, 2, 16, 1, m);
    UseProgramObject(p);
    glUniformMatrix4fv(loc, 1, GL_FALSE, m);
    // The clip matrix may have been set this way: the next draw sets it again.
    for (auto& [pid, gp] : programs_)
      if (gp.prog == p && gp.locM == loc) gp.mSet = false;
  }

  void UseProgram(ProgramId id) override { currentProgram_ = programs_.count(id) ? id : 0; }
  ProgramId CurrentProgram() const override { return currentProgram_; }

  void BindTextureUnit(int unit, TextureId id, bool linear, bool wrap) override {
    if (unit < 1 || unit >= kTextureUnits) return;
    Flush();
    UnitBinding b;
    b.tex = white_;
    b.linear = linear;
    b.wrap = wrap;
    if (id && id != state_.target) {
      auto it = textures_.find(id);
      if (it != textures_.end()) {
        b.id = id;
        b.tex = it->second.tex;
      }
    }
    units_[unit] = b;
    BindUnit(unit, b);
  }

  void GetBlend(BlendFactor* s, BlendFactor* d) const override {
    *s = src_;
    *d = dst_;
  }
  bool GetLinearFilter() const override { return linear_; }
  bool GetTextureWrap() const override { return wrap_; }
  TextureId BoundTexture() const override { return bound_; }

  MeshId CreateMesh(const MeshVertex* v, int vertexCount, const uint16_t* idx, int indexCount) override {
    if (!v || !idx || vertexCount <= 0 || indexCount <= 0) return 0;
    Flush();
    GlMesh m;
    m.indexCount = indexCount;
    m.opaque = std::all_of(v, v + vertexCount, [](const MeshVertex& x) { return (x.argb >> 24) == 255; });
    glGenVertexArrays(1, &m.vao);
    glBindVertexArray(m.vao);
    glGenBuffers(1, &m.vbo);
    glBindBuffer(GL_ARRAY_BUFFER, m.vbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertexCount * sizeof(MeshVertex)), v, GL_STATIC_DRAW);
    glGenBuffers(1, &m.ibo);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m.ibo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indexCount * sizeof(uint16_t)), idx, GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(MeshVertex), reinterpret_cast<void*>(0));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(MeshVertex), reinterpret_cast<void*>(24));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, sizeof(MeshVertex), reinterpret_cast<void*>(28));
    glBindVertexArray(vao_);
    glBindBuffer(GL_ARRAY_BUFFER, vbo_);
    const MeshId id = nextMesh_++;
    meshes_[id] = m;
    return id;
  }

  void DestroyMesh(MeshId id) override {
    auto it = meshes_.find(id);
    if (it == meshes_.end()) return;
    Flush();
    if (!frame_.commands.empty()) DrawKeptWhole();
    FreeMesh(&it->second);
    meshes_.erase(it);
  }

  void DrawMesh(MeshId id, int first, int count) override {
    auto it = meshes_.find(id);
    if (it == meshes_.end() || first < 0 || count <= 0 || first + count > it->second.indexCount) return;
    Flush();
    const GlTexture* tex = nullptr;
    BatchState s = Pending(&tex);
    // As for quads: an opaque mesh blended "over" gives its own colour, so blending stays off.
    if (!s.program && it->second.opaque && (!tex || tex->coverage == Coverage::Opaque) &&
        s.dst == BlendFactor::InvSrcAlpha && (s.src == BlendFactor::SrcAlpha || s.src == BlendFactor::One))
      s.opaque = true;
    float wv[16], wvp[16], fix[16];
    MatMul(world_, view_, wv);
    MatMul(wv, proj_, wvp);
    ClipFixup(vw_, vh_, fix);
    MatMul(wvp, fix, s.m);
    state_ = s;
    if (Keeping()) {
      BackCommand c;
      c.kind = BackCommand::kMesh;
      c.s = s;
      KeepViewport(&c);
      KeepReads(&c);
      c.mesh = id;
      c.firstIndex = first;
      c.indexCount = count;
      frame_.commands.push_back(c);
      return;
    }
    if (s.target) Changing(s.target);
    DrawMeshNow(s, it->second, first, count);
  }

  void DrawMeshNow(const BatchState& s, const GlMesh& mesh, int first, int count) {
    if (!ApplyState(s, s.flat ? ColourMode::Flat : ColourMode::Smooth, false, false)) return;
    glBindVertexArray(mesh.vao);
    glDrawElements(GL_TRIANGLES, count, GL_UNSIGNED_SHORT,
                   reinterpret_cast<void*>(static_cast<uintptr_t>(first) * sizeof(uint16_t)));
    glBindVertexArray(vao_);
  }

  void Flush() override {
    if (vertices_.empty()) return;
    if (Keeping()) {
      BackCommand c;
      c.kind = BackCommand::kQuads;
      c.s = state_;
      KeepViewport(&c);
      KeepReads(&c);
      c.first = frame_.vertices.size();
      c.count = vertices_.size();
      frame_.vertices.insert(frame_.vertices.end(), vertices_.begin(), vertices_.end());
      frame_.commands.push_back(c);
      vertices_.clear();
      return;
    }
    if (state_.target) Changing(state_.target);
    DrawVertices(state_, vertices_.data(), vertices_.size());
    vertices_.clear();
  }

  void DepthRange(float minZ, float maxZ) {
    glDepthRange(minZ, maxZ);
    depthRange_[0] = minZ;
    depthRange_[1] = maxZ;
  }

  void DrawVertices(const BatchState& s, const GpuVertex* v, size_t count) {
    ColourMode colour = s.flat ? ColourMode::Flat : ColourMode::Smooth;
    bool affine = false;
    if (!s.program) {
      colour = ColourOf(v, count, s.flat);
      // w = x m[3] + y m[7] + z m[11] + m[15] is 1 for every vertex.
      affine = s.m[3] == 0.0f && s.m[7] == 0.0f && s.m[11] == 0.0f && s.m[15] == 1.0f;
    }
    const bool inside = InsideViewport(s, v, count);
    GlTexture* target = TargetOf(s.target);
    if (affine && colour != ColourMode::Smooth && TrimHidden(s, v, count)) {
      v = trimmed_.data();
      count = trimmed_.size();
      if (count == 0) return;
    }
    if (affine && inside && target && FrontToBackPays(s, *target, v, count)) {
      DrawFrontToBack(s, target, colour, v, count);
      return;
    }
    if (!ApplyState(s, colour, affine, inside)) return;
    Stream(v, count);
  }

  // Whether every vertex lies inside the viewport (the clip volume's sides), as the position
  // stage places it. Software GL cuts the triangles that reach outside at the viewport's edges
  // when the target has a depth buffer and at a far wider band when it has none, and the two cuts
  // can interpolate a pixel's texture coordinates a hair apart: batches that reach outside (or
  // whose place is not known) are drawn on the target with its depth buffer, as they always
  // were, so that their pixels do not change.
  bool InsideViewport(const BatchState& s, const GpuVertex* v, size_t count) const {
    if (s.program) {
      auto it = programs_.find(s.program);
      if (it == programs_.end() || it->second.ownVertexStage) return false;
    }
    const float* m = s.m;
    for (size_t i = 0; i < count; ++i) {
      const GpuVertex& g = v[i];
      const float cx = g.x * m[0] + g.y * m[4] + g.z * m[8] + m[12];
      const float cy = g.x * m[1] + g.y * m[5] + g.z * m[9] + m[13];
      const float cw = g.x * m[3] + g.y * m[7] + g.z * m[11] + m[15];
      // A margin for the position stage's own rounding.
      const float w = cw * 0.999f;
      if (!(cw > 0.0f) || !(cx >= -w && cx <= w && cy >= -w && cy <= w)) return false;
    }
    return true;
  }

  // Clip coordinates (w = 1) to pixels of the viewport, centres on integers: GL window coordinates
  // have centres at +0.5, and rows count from the top, as targets are drawn flipped.
  void ClipToPixel(float cx, float cy, float* sx, float* sy) const {
    *sx = (cx + 1.0f) * 0.5f * static_cast<float>(vw_) - 0.5f;
    *sy = (cy + 1.0f) * 0.5f * static_cast<float>(vh_) - 0.5f;
  }

  // Trims an opaque batch of overlapping pictures to what stays visible: each quad, from the last
  // back, is cut to the box around its pixels that no later quad covers, and dropped when none is
  // left. Every pixel keeps the colour of the last quad that covers it, as drawn whole, and
  // software GL shades each pixel of the batch far fewer times (2,000 sprites of 32 x 32 cover 2.2
  // screens; trimmed, about one). Only for the built-in stage, unblended without depth, with w = 1
  // (the caller's check) and quads that are each one colour and put every
  // pixel centre on a texel centre (see TexelExact), so that a cut quad samples the texels the
  // whole one did at the pixels it keeps. The result is in trimmed_; false when the batch does not
  // qualify or overlaps too little to pay.
  bool TrimHidden(const BatchState& s, const GpuVertex* v, size_t count) {
    const size_t quads = count / 4;
    if (s.program || !s.opaque || s.zEnable || quads < kFrontToBackQuads || count % 4 != 0 || vw_ <= 0 || vh_ <= 0)
      return false;
    const GlTexture* tex = s.texId ? Find(s.texId) : nullptr;
    if (s.texId && !tex) return false;
    const float* m = s.m;
    boxes_.resize(quads);
    double area = 0;
    int bx0 = vw_, by0 = vh_, bx1 = 0, by1 = 0;
    for (size_t q = 0; q < quads; ++q) {
      const GpuVertex* g = v + q * 4;
      if (g[1].argb != g[0].argb || g[2].argb != g[0].argb || g[3].argb != g[0].argb) return false;
      float sx[4], sy[4], u[4], tv[4];
      for (int k = 0; k < 4; ++k) {
        ClipToPixel(g[k].x * m[0] + g[k].y * m[4] + g[k].z * m[8] + m[12],
                    g[k].x * m[1] + g[k].y * m[5] + g[k].z * m[9] + m[13], &sx[k], &sy[k]);
        u[k] = g[k].u;
        tv[k] = g[k].v;
      }
      if (tex ? !TexelExact(sx, sy, u, tv, tex->w, tex->h)
              : !(AxisAligned(sx, sy) && NearInteger(sx[0] + 0.5f) && NearInteger(sx[1] + 0.5f) &&
                  NearInteger(sy[0] + 0.5f) && NearInteger(sy[2] + 0.5f)))
        return false;
      TrimBox& b = boxes_[q];
      b.sx0 = sx[0], b.sx1 = sx[1], b.sy0 = sy[0], b.sy2 = sy[2];
      b.x0 = std::clamp(static_cast<int>(std::lround(std::min(sx[0], sx[1]) + 0.5f)), 0, vw_);
      b.x1 = std::clamp(static_cast<int>(std::lround(std::max(sx[0], sx[1]) + 0.5f)), 0, vw_);
      b.y0 = std::clamp(static_cast<int>(std::lround(std::min(sy[0], sy[2]) + 0.5f)), 0, vh_);
      b.y1 = std::clamp(static_cast<int>(std::lround(std::max(sy[0], sy[2]) + 0.5f)), 0, vh_);
      area += static_cast<double>(b.x1 - b.x0) * (b.y1 - b.y0);
      bx0 = std::min(bx0, b.x0), by0 = std::min(by0, b.y0), bx1 = std::max(bx1, b.x1), by1 = std::max(by1, b.y1);
    }
    if (bx1 <= bx0 || by1 <= by0 || area < 1.5 * static_cast<double>(bx1 - bx0) * (by1 - by0)) return false;

    // One bit a pixel of the viewport: covered by a later quad.
    const size_t words = (static_cast<size_t>(vw_) + 63) / 64;
    covered_.assign(words * static_cast<size_t>(vh_), 0);
    trimmed_.resize(count);
    size_t out = count;  // filled from the back, then moved to the front
    for (size_t q = quads; q-- > 0;) {
      const TrimBox& b = boxes_[q];
      int vx0 = b.x1, vx1 = b.x0, vy0 = b.y1, vy1 = b.y0;  // the visible box, empty so far
      for (int y = b.y0; y < b.y1; ++y) {
        uint64_t* row = &covered_[static_cast<size_t>(y) * words];
        bool seen = false;
        for (int x = b.x0; x < b.x1;) {
          const int w = x / 64, lo = x % 64, n = std::min(64 - lo, b.x1 - x);
          const uint64_t span = (n == 64 ? ~0ull : ((1ull << n) - 1)) << lo;
          if (const uint64_t open = span & ~row[w]) {
            vx0 = std::min(vx0, w * 64 + std::countr_zero(open));
            vx1 = std::max(vx1, w * 64 + 64 - std::countl_zero(open));
            seen = true;
          }
          row[w] |= span;
          x += n;
        }
        if (seen) vy0 = std::min(vy0, y), vy1 = std::max(vy1, y + 1);
      }
      if (vx0 >= vx1) continue;  // hidden whole
      const GpuVertex* g = v + q * 4;
      GpuVertex* o = &trimmed_[out -= 4];
      if (vx0 == b.x0 && vx1 == b.x1 && vy0 == b.y0 && vy1 == b.y1) {
        std::copy(g, g + 4, o);
        continue;
      }
      // The cut corners, placed by the quad's own parameters (affine: a straight mix of corners).
      const auto param = [](float edge, float from, float to) { return (edge - 0.5f - from) / (to - from); };
      const bool flipX = b.sx1 < b.sx0, flipY = b.sy2 < b.sy0;
      const float s0 = param(static_cast<float>(flipX ? vx1 : vx0), b.sx0, b.sx1);
      const float s1 = param(static_cast<float>(flipX ? vx0 : vx1), b.sx0, b.sx1);
      const float t0 = param(static_cast<float>(flipY ? vy1 : vy0), b.sy0, b.sy2);
      const float t1 = param(static_cast<float>(flipY ? vy0 : vy1), b.sy0, b.sy2);
      const auto at = [&](float a, float c) {
        GpuVertex r = g[0];
        const auto mix = [&](float p0, float p1, float p2) { return p0 + (p1 - p0) * a + (p2 - p0) * c; };
        r.x = mix(g[0].x, g[1].x, g[2].x);
        r.y = mix(g[0].y, g[1].y, g[2].y);
        r.z = mix(g[0].z, g[1].z, g[2].z);
        r.u = mix(g[0].u, g[1].u, g[2].u);
        r.v = mix(g[0].v, g[1].v, g[2].v);
        return r;
      };
      o[0] = at(s0, t0), o[1] = at(s1, t0), o[2] = at(s0, t1), o[3] = at(s1, t1);
    }
    trimmed_.erase(trimmed_.begin(), trimmed_.begin() + static_cast<std::ptrdiff_t>(out));
    return true;
  }

  // Whether an opaque batch overdraws enough to be drawn front to back: each pixel then shades
  // once where the quads overlap, the nearer quad's depth turning the others away. It draws every
  // pixel as the batch in its order would (see DrawFrontToBack) when: the built-in stage draws it
  // unblended without depth, w is 1 and x, y and w do not depend on z (so that z can be replaced),
  // no vertex lies beyond the near or far plane (so that none was clipped), the target's depth is
  // owed a whole clear (so that the buffer is free for the batch's own use) and the depth range
  // has room for a step a quad.
  bool FrontToBackPays(const BatchState& s, const GlTexture& target, const GpuVertex* v, size_t count) const {
    const size_t quads = count / 4;
    const float* m = s.m;
    if (s.program || !s.opaque || s.zEnable || quads < kFrontToBackQuads || !target.depthOwed || m[8] != 0.0f ||
        m[9] != 0.0f || !(depthRange_[1] - depthRange_[0] >= 0.01f))
      return false;
    float box[4] = {1e30f, 1e30f, -1e30f, -1e30f};
    double area = 0;
    for (size_t q = 0; q < quads; ++q) {
      float x[4], y[4];
      for (int k = 0; k < 4; ++k) {
        const GpuVertex& g = v[q * 4 + k];
        x[k] = g.x * m[0] + g.y * m[4] + m[12];
        y[k] = g.x * m[1] + g.y * m[5] + m[13];
        const float z = g.x * m[2] + g.y * m[6] + g.z * m[10] + m[14];
        if (!(z >= -1.0f && z <= 1.0f) || !std::isfinite(x[k]) || !std::isfinite(y[k])) return false;
        box[0] = std::min(box[0], x[k]);
        box[1] = std::min(box[1], y[k]);
        box[2] = std::max(box[2], x[k]);
        box[3] = std::max(box[3], y[k]);
      }
      // Corners 0, 1 along one edge and 0, 2 along the other: the parallelogram's area.
      area += std::fabs(static_cast<double>((x[1] - x[0]) * (y[2] - y[0]) - (y[1] - y[0]) * (x[2] - x[0])));
    }
    const double boxArea = static_cast<double>(box[2] - box[0]) * static_cast<double>(box[3] - box[1]);
    return area >= 1.5 * boxArea;
  }

  // Draws an opaque batch front to back: the last quad first, each quad at a depth nearer than
  // every quad before it in the batch, with the depth test on. A pixel then keeps the colour of
  // the last quad that covers it, as in the batch's own order. The depth buffer, owed a clear,
  // serves as scratch (see GlTexture::scratchFloor) and stays owed its clear.
  void DrawFrontToBack(const BatchState& s, GlTexture* target, ColourMode colour, const GpuVertex* v, size_t count) {
    const size_t quads = count / 4;
    scratch_.resize(count);
    for (size_t q = 0; q < quads; ++q) std::memcpy(&scratch_[(quads - 1 - q) * 4], &v[q * 4], 4 * sizeof(GpuVertex));
    BatchState f = s;
    f.zEnable = true;
    f.m[2] = 0.0f, f.m[6] = 0.0f, f.m[10] = 1.0f, f.m[14] = 0.0f;  // clip z = the vertex's z
    if (!ApplyState(f, colour, true, true, true)) return;
    // Window depths from just below the floor downwards, four steps of a 24-bit buffer apart (so
    // that rounding keeps them apart and in order); cleared to the far end when they run out.
    const float minZ = depthRange_[0], maxZ = depthRange_[1];
    const float step = 1.0f / 4194304.0f;
    float top = std::min(target->scratchFloor, maxZ);
    if (top - step * static_cast<float>(quads + 2) < minZ) {
      const GLboolean scissor = glIsEnabled(GL_SCISSOR_TEST);
      if (scissor) glDisable(GL_SCISSOR_TEST);
      glClearDepth(1.0);
      glClear(GL_DEPTH_BUFFER_BIT);
      if (scissor) glEnable(GL_SCISSOR_TEST);
      top = maxZ;
    }
    for (size_t q = 0; q < quads; ++q) {
      const float depth = top - step * static_cast<float>(q + 1);
      const float z = (depth - minZ) / (maxZ - minZ) * 2.0f - 1.0f;
      GpuVertex* d = &scratch_[(quads - 1 - q) * 4];
      for (int k = 0; k < 4; ++k) d[k].z = z;
    }
    target->scratchFloor = top - step * static_cast<float>(quads + 2);
    Stream(scratch_.data(), count);
  }

  // Appends quads to the stream buffer and draws them with the state applied.
  void Stream(const GpuVertex* v, size_t count) {
    glBindVertexArray(vao_);
    glBindBuffer(GL_ARRAY_BUFFER, vbo_);
    // Batches are appended to the stream buffer; it is replaced (orphaned) only when full, as
    // replacing it costs an allocation and a clear of the whole buffer in software GL.
    if (streamPos_ + count > static_cast<size_t>(kMaxBatchQuads) * 4) {
      glBufferData(GL_ARRAY_BUFFER, kMaxBatchQuads * 4 * sizeof(GpuVertex), nullptr, GL_STREAM_DRAW);
      streamPos_ = 0;
    }
    glBufferSubData(GL_ARRAY_BUFFER, static_cast<GLintptr>(streamPos_ * sizeof(GpuVertex)),
                    static_cast<GLsizeiptr>(count * sizeof(GpuVertex)), v);
    glDrawElementsBaseVertex(GL_TRIANGLES, static_cast<GLsizei>(count / 4 * 6), GL_UNSIGNED_INT, nullptr,
                             static_cast<GLint>(streamPos_));
    streamPos_ += count;
  }

  void Finish() override {
    Flush();
    glFinish();
  }

  bool Present(const Rect& s, const Rect& d, int drawableW, int drawableH) override {
    Flush();
    DrawKeptChanges();
    const Rect whole{0, 0, drawableW, drawableH};
    const bool same = presentValid_ && SameRect(s, shownSource_) && SameRect(d, shownDest_) && drawableW == shownW_ &&
                      drawableH == shownH_;
    presented_ = same ? ChangedDrawableArea(s, d, drawableW, drawableH) : whole;
    shownSource_ = s;
    shownDest_ = d;
    shownW_ = drawableW;
    shownH_ = drawableH;
    changed_ = Rect{};
    presentValid_ = drawableKept_;
    if (presented_.w <= 0 || presented_.h <= 0) return glGetError() == GL_NO_ERROR;
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glViewport(0, 0, drawableW, drawableH);
    // Only the changed part: the scissor keeps the blit's samples exactly those of a whole one.
    const bool part = !SameRect(presented_, whole);
    if (part) {
      glEnable(GL_SCISSOR_TEST);
      glScissor(presented_.x, drawableH - (presented_.y + presented_.h), presented_.w, presented_.h);
    } else {
      glDisable(GL_SCISSOR_TEST);
    }
    // Letterbox bars: only when the picture does not cover the whole drawable (a kept drawable
    // keeps them).
    if (!part && (d.x > 0 || d.y > 0 || d.x + d.w < drawableW || d.y + d.h < drawableH)) {
      glClearColor(0, 0, 0, 1);
      glClear(GL_COLOR_BUFFER_BIT);
    }
    if (d.w > 0 && d.h > 0 && s.w > 0 && s.h > 0) {
      glBindFramebuffer(GL_READ_FRAMEBUFFER, back_.fbo);
      const bool scaled = s.w != d.w || s.h != d.h;
      // Our rows run top-down in memory; the window's run bottom-up: flip while blitting.
      glBlitFramebuffer(s.x, s.y, s.x + s.w, s.y + s.h, d.x, drawableH - d.y, d.x + d.w, drawableH - d.y - d.h,
                        GL_COLOR_BUFFER_BIT, scaled ? GL_LINEAR : GL_NEAREST);
    }
    glDisable(GL_SCISSOR_TEST);
    RebindTargetFbo();
    glViewport(vx_, vy_, vw_, vh_);
    return glGetError() == GL_NO_ERROR;
  }

  void SetDrawableKept(bool kept) override {
    if (!kept || !drawableKept_) presentValid_ = false;
    drawableKept_ = kept;
  }

  bool PresentedArea(Rect* area) const override {
    *area = presented_;
    return true;
  }

  bool ReadBackBuffer(const Rect& r, std::vector<uint8_t>* rgba) override {
    if (!rgba || r.w <= 0 || r.h <= 0 || r.x < 0 || r.y < 0 || r.x + r.w > width_ || r.y + r.h > height_) return false;
    Flush();
    if (!frame_.commands.empty()) DrawKeptWhole();
    rgba->assign(static_cast<size_t>(r.w) * r.h * 4, 0);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, back_.fbo);
    ReadPixels(r.x, r.y, r.w, r.h, true, rgba->data());
    RebindTargetFbo();
    return glGetError() == GL_NO_ERROR;
  }

  // Reads pixels of the bound read framebuffer as R, G, B, A. A target stored B, G, R, A (bgra) is
  // read in its own order, which software GL copies row by row, and reordered here: asking GL for
  // R, G, B, A would convert pixel by pixel, several times slower.
  static void ReadPixels(int x, int y, int w, int h, bool bgra, uint8_t* out) {
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, y, w, h, bgra ? GL_BGRA : GL_RGBA, GL_UNSIGNED_BYTE, out);
    if (!bgra) return;
    uint8_t* end = out + static_cast<size_t>(w) * h * 4;
    for (uint8_t* p = out; p < end; p += 4) std::swap(p[0], p[2]);
  }

  void SetRedrawWhole(bool on) override {
    redrawWhole_ = on;
    lastValid_ = false;
  }

  bool IsLost() const override { return lost_; }
  void SimulateLoss() override { lost_ = true; }
  bool Reset() override {
    Flush();
    if (!frame_.commands.empty()) DrawKeptWhole();
    lastValid_ = false;
    presentValid_ = false;
    // Render targets lose their contents, as the default pool does; every handle stays valid.
    const TextureId keep = state_.target;
    for (auto& [id, t] : textures_) {
      if (!t.fbo) continue;
      BindFbo(t.fbo);
      glViewport(0, 0, t.w, t.h);
      glClearColor(0, 0, 0, 0);
      glClear(GL_COLOR_BUFFER_BIT);
      t.depthOwed = true;
      t.clearZ = 1.0f;
    }
    BindTarget(keep);
    glViewport(vx_, vy_, vw_, vh_);
    lost_ = false;
    return true;
  }

 private:
  // --- presenting ---
  static bool SameRect(const Rect& a, const Rect& b) { return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h; }

  static Rect Union(const Rect& a, const Rect& b) {
    if (a.w <= 0 || a.h <= 0) return b;
    if (b.w <= 0 || b.h <= 0) return a;
    const int x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
    const int x1 = std::max(a.x + a.w, b.x + b.w), y1 = std::max(a.y + a.h, b.y + b.h);
    return Rect{x0, y0, x1 - x0, y1 - y0};
  }

  // The back buffer's changed rectangle as drawable pixels (row 0 at the top), inside the
  // picture's rectangle and the drawable. A scaled picture's linear filter reaches a source pixel
  // further: the margin covers it.
  Rect ChangedDrawableArea(const Rect& s, const Rect& d, int drawableW, int drawableH) const {
    if (changed_.w <= 0 || changed_.h <= 0 || s.w <= 0 || s.h <= 0 || d.w <= 0 || d.h <= 0) return Rect{};
    const double sx = static_cast<double>(d.w) / s.w, sy = static_cast<double>(d.h) / s.h;
    const int margin = s.w == d.w && s.h == d.h ? 0 : static_cast<int>(std::ceil(std::max(sx, sy))) + 1;
    int x0 = d.x + static_cast<int>(std::floor((changed_.x - s.x) * sx)) - margin;
    int y0 = d.y + static_cast<int>(std::floor((changed_.y - s.y) * sy)) - margin;
    int x1 = d.x + static_cast<int>(std::ceil((changed_.x + changed_.w - s.x) * sx)) + margin;
    int y1 = d.y + static_cast<int>(std::ceil((changed_.y + changed_.h - s.y) * sy)) + margin;
    x0 = std::max({x0, d.x, 0});
    y0 = std::max({y0, d.y, 0});
    x1 = std::min({x1, d.x + d.w, drawableW});
    y1 = std::min({y1, d.y + d.h, drawableH});
    return x1 > x0 && y1 > y0 ? Rect{x0, y0, x1 - x0, y1 - y0} : Rect{};
  }

  // --- the back buffer's kept commands ---
  bool Keeping() const { return state_.target == 0 && !drawnWhole_; }

  void KeepViewport(BackCommand* c) const {
    c->vx = vx_;
    c->vy = vy_;
    c->vw = vw_;
    c->vh = vh_;
    c->minZ = minZ_;
    c->maxZ = maxZ_;
  }

  void NoteRead(TextureId id) {
    if (id && std::find(frame_.read.begin(), frame_.read.end(), id) == frame_.read.end()) frame_.read.push_back(id);
  }

  // The texture and, for a program's draw, its uniforms and units as they are now.
  void KeepReads(BackCommand* c) {
    NoteRead(c->s.texId);
    if (const GlTexture* t = c->s.texId ? Find(c->s.texId) : nullptr) c->texGeneration = t->generation;
    auto it = c->s.program ? programs_.find(c->s.program) : programs_.end();
    if (it == programs_.end()) return;
    ProgramInputs in;
    in.uniforms = it->second.uniforms;
    for (int u = 1; u < kTextureUnits; ++u) {
      in.units[u] = units_[u];
      NoteRead(units_[u].id);
      if (const GlTexture* t = units_[u].id ? Find(units_[u].id) : nullptr) in.units[u].generation = t->generation;
    }
    c->inputs = static_cast<int>(frame_.inputs.size());
    frame_.inputs.push_back(std::move(in));
  }

  bool Reads(TextureId id) const {
    return !frame_.commands.empty() && std::find(frame_.read.begin(), frame_.read.end(), id) != frame_.read.end();
  }

  // The contents of a texture are about to change: kept commands that read it draw first.
  void Changing(TextureId id) {
    if (Reads(id)) DrawKeptWhole();
    if (GlTexture* t = Find(id)) ++t->generation;
  }

  // Draws the kept commands whole; the rest of the frame is drawn as it comes and the next frame
  // whole.
  void DrawKeptWhole() {
    if (frame_.commands.empty()) return;
    Replay(frame_, Rect{0, 0, width_, height_});
    frame_.Clear();
    drawnWhole_ = true;
  }

  // At the frame's end: the kept commands again, inside the rectangle where they differ from the
  // frame before.
  void DrawKeptChanges() {
    if (drawnWhole_) {
      drawnWhole_ = false;
      lastValid_ = false;
      frame_.Clear();
      changed_ = Rect{0, 0, width_, height_};
      return;
    }
    Rect damage{0, 0, width_, height_};
    if (lastValid_ && !redrawWhole_ && !Damage(&damage)) damage = Rect{0, 0, width_, height_};
    changed_ = Union(changed_, damage);
    if (damage.w > 0 && damage.h > 0) Replay(frame_, damage);
    std::swap(last_, frame_);
    frame_.Clear();
    lastValid_ = true;
  }

  bool SameCommand(const BackCommand& a, const BackCommand& b) const {
    if (a.kind != b.kind || a.vx != b.vx || a.vy != b.vy || a.vw != b.vw || a.vh != b.vh || a.minZ != b.minZ ||
        a.maxZ != b.maxZ)
      return false;
    if (a.kind == BackCommand::kClear)
      return a.color == b.color && a.depth == b.depth && (!a.color || a.argb == b.argb) && (!a.depth || a.z == b.z);
    if (!(a.s == b.s) || a.texGeneration != b.texGeneration || a.count != b.count || (a.inputs < 0) != (b.inputs < 0))
      return false;
    if (a.inputs >= 0 && !(last_.inputs[a.inputs] == frame_.inputs[b.inputs])) return false;
    if (a.kind == BackCommand::kMesh)
      return a.mesh == b.mesh && a.firstIndex == b.firstIndex && a.indexCount == b.indexCount;
    return std::memcmp(&last_.vertices[a.first], &frame_.vertices[b.first], a.count * sizeof(GpuVertex)) == 0;
  }

  // Grows the box (in target pixels, top row 0) by a command's quads; false when their place is
  // not known (a mesh, a program with its own vertex stage, a vertex behind the eye).
  bool Extend(const BackCommand& c, const std::vector<GpuVertex>& verts, float* box) const {
    if (c.kind != BackCommand::kQuads) return false;
    auto it = c.s.program ? programs_.find(c.s.program) : programs_.end();
    if (it != programs_.end() && it->second.ownVertexStage) return false;
    const float* m = c.s.m;
    for (size_t i = c.first; i < c.first + c.count; ++i) {
      const GpuVertex& g = verts[i];
      const float cx = g.x * m[0] + g.y * m[4] + g.z * m[8] + m[12];
      const float cy = g.x * m[1] + g.y * m[5] + g.z * m[9] + m[13];
      const float cw = g.x * m[3] + g.y * m[7] + g.z * m[11] + m[15];
      if (!(cw > 1e-6f)) return false;
      const float x = (cx / cw + 1.0f) * 0.5f * static_cast<float>(c.vw) + static_cast<float>(c.vx);
      const float y = (cy / cw + 1.0f) * 0.5f * static_cast<float>(c.vh) + static_cast<float>(c.vy);
      if (!std::isfinite(x) || !std::isfinite(y)) return false;
      box[0] = std::min(box[0], x);
      box[1] = std::min(box[1], y);
      box[2] = std::max(box[2], x);
      box[3] = std::max(box[3], y);
      // A box over the whole buffer grows no further: the rest need not be placed.
      if ((i & 255) == 255 && Whole(box)) return true;
    }
    return true;
  }

  // Whether a box (target pixels, centres on integers) gives the whole back buffer once Damage
  // adds its pixel of margin.
  bool Whole(const float* box) const {
    return box[0] <= 1.0f && box[1] <= 1.0f && box[2] >= static_cast<float>(width_ - 1) &&
           box[3] >= static_cast<float>(height_ - 1);
  }

  // The rectangle around every command of this frame that differs from the last frame's (empty
  // when none does); false when only the whole buffer will do.
  bool Damage(Rect* out) const {
    if (last_.commands.size() != frame_.commands.size()) return false;
    float box[4] = {1e30f, 1e30f, -1e30f, -1e30f};
    for (size_t i = 0; i < frame_.commands.size(); ++i) {
      const BackCommand& a = last_.commands[i];
      const BackCommand& b = frame_.commands[i];
      if (SameCommand(a, b)) continue;
      if (a.kind != b.kind || a.kind == BackCommand::kClear) return false;
      if (!Extend(a, last_.vertices, box) || !Extend(b, frame_.vertices, box) || Whole(box)) return false;
    }
    if (box[0] > box[2]) {
      *out = Rect{};
      return true;
    }
    // A pixel of margin around the corners: rasterisation and filtering reach no further.
    const int x0 = std::max(0, static_cast<int>(std::floor(box[0])) - 1);
    const int y0 = std::max(0, static_cast<int>(std::floor(box[1])) - 1);
    const int x1 = std::min(width_, static_cast<int>(std::ceil(box[2])) + 1);
    const int y1 = std::min(height_, static_cast<int>(std::ceil(box[3])) + 1);
    *out = x1 > x0 && y1 > y0 ? Rect{x0, y0, x1 - x0, y1 - y0} : Rect{};
    return true;
  }

  void SetUniform(GLint loc, const UniformValue& v) {
    const auto* f = reinterpret_cast<const float*>(v.words.data());
    const auto* i = reinterpret_cast<const GLint*>(v.words.data());
    if (v.type == 2) {
      glUniformMatrix4fv(loc, 1, GL_FALSE, f);
    } else if (v.type == 1) {
      glUniform1iv(loc, v.count, i);
    } else {
      switch (v.components) {
        case 1:
          glUniform1fv(loc, v.count, f);
          break;
        case 2:
          glUniform2fv(loc, v.count, f);
          break;
        case 3:
          glUniform3fv(loc, v.count, f);
          break;
        default:
          glUniform4fv(loc, v.count, f);
          break;
      }
    }
  }

  // Gives a program the uniforms and units it had (the clip matrix is the draw's own).
  void ApplyInputs(GlProgram& p, const ProgramInputs& in) {
    UseProgramObject(p.prog);
    for (const auto& [loc, v] : in.uniforms)
      if (loc != p.locM) SetUniform(loc, v);
    p.mSet = false;
    for (int u = 1; u < kTextureUnits; ++u) BindUnit(u, in.units[u]);
  }

  // Draws a frame's commands inside the rectangle (target pixels, top row 0) into the back buffer,
  // then puts back the target, viewport, uniforms and units of now.
  void Replay(const BackFrame& f, const Rect& area) {
    BindFbo(back_.fbo);
    glEnable(GL_SCISSOR_TEST);
    std::vector<ProgramId> touched;
    for (const BackCommand& c : f.commands) {
      glViewport(c.vx, c.vy, c.vw, c.vh);
      DepthRange(c.minZ, c.maxZ);
      if (c.kind == BackCommand::kClear) {
        const int x0 = std::max(c.vx, area.x), y0 = std::max(c.vy, area.y);
        const int x1 = std::min(c.vx + c.vw, area.x + area.w), y1 = std::min(c.vy + c.vh, area.y + area.h);
        if (x1 <= x0 || y1 <= y0) continue;
        ClearNow(&back_, Rect{x0, y0, x1 - x0, y1 - y0}, c.color, c.depth, c.argb, c.z);
        continue;
      }
      glScissor(area.x, area.y, area.w, area.h);
      if (c.inputs >= 0) {
        auto it = programs_.find(c.s.program);
        if (it == programs_.end()) continue;
        ApplyInputs(it->second, f.inputs[c.inputs]);
        if (std::find(touched.begin(), touched.end(), c.s.program) == touched.end()) touched.push_back(c.s.program);
      }
      if (c.kind == BackCommand::kMesh) {
        auto it = meshes_.find(c.mesh);
        if (it != meshes_.end()) DrawMeshNow(c.s, it->second, c.firstIndex, c.indexCount);
      } else {
        DrawVertices(c.s, &f.vertices[c.first], c.count);
      }
    }
    glDisable(GL_SCISSOR_TEST);
    for (ProgramId id : touched) {
      GlProgram& p = programs_[id];
      UseProgramObject(p.prog);
      for (const auto& [loc, v] : p.uniforms)
        if (loc != p.locM) SetUniform(loc, v);
      p.mSet = false;
    }
    for (int u = 1; u < kTextureUnits; ++u) BindUnit(u, units_[u]);
    RebindTargetFbo();
    glViewport(vx_, vy_, vw_, vh_);
    DepthRange(minZ_, maxZ_);
  }

  void Remember(ProgramId id, int loc, uint8_t type, int components, int count, const void* v) {
    auto it = programs_.find(id);
    if (it == programs_.end()) return;
    UniformValue& u = it->second.uniforms[loc];
    u.type = type;
    u.components = components;
    u.count = count;
    u.words.resize(static_cast<size_t>(components) * count);
    std::memcpy(u.words.data(), v, u.words.size() * sizeof(uint32_t));
  }

  void BindUnit(int unit, const UnitBinding& b) {
    glActiveTexture(GL_TEXTURE0 + unit);
    glBindTexture(GL_TEXTURE_2D, b.tex ? b.tex : white_);
    glBindSampler(unit, SamplerFor(unit, b.linear, b.wrap));
    glActiveTexture(GL_TEXTURE0);
  }

  GlTexture* Find(TextureId id) {
    auto it = textures_.find(id);
    return it == textures_.end() ? nullptr : &it->second;
  }
  const GlTexture* Find(TextureId id) const {
    auto it = textures_.find(id);
    return it == textures_.end() ? nullptr : &it->second;
  }

  bool MakeTarget(GlTexture* t) {
    glGenTextures(1, &t->tex);
    BindTexture0(t->tex);
    // Stored as B, G, R, A, the order of the window's own pixels: software GL then copies the back
    // buffer to the window without reordering every pixel, and draws 2-D work into it faster. (Mesa
    // keeps an unsized RGBA in the order of the data it is given; a sized RGBA8 it keeps as R, G,
    // B, A.) The clear below fills it.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, t->w, t->h, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    glGenFramebuffers(1, &t->fbo);
    BindFbo(t->fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t->tex, 0);
    const bool ok = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    if (ok) {
      glClearColor(0, 0, 0, 0);
      glClear(GL_COLOR_BUFFER_BIT);
      t->depthOwed = true;
      t->clearZ = 1.0f;
    }
    RebindTargetFbo();
    if (!ok) {
      Log("gl", "render target %dx%d is incomplete", t->w, t->h);
      FreeTexture(t);
    }
    return ok;
  }

  void FreeMesh(GlMesh* m) {
    if (m->vao) glDeleteVertexArrays(1, &m->vao);
    if (m->vbo) glDeleteBuffers(1, &m->vbo);
    if (m->ibo) glDeleteBuffers(1, &m->ibo);
    *m = GlMesh{};
  }

  void FreeTexture(GlTexture* t) {
    if (applied_.tex == t->tex) applied_.tex = 0;
    if (applied_.fbo == t->fbo || applied_.fbo == t->depthFbo) applied_.fbo = 0;
    if (t->fbo) glDeleteFramebuffers(1, &t->fbo);
    if (t->depthFbo) glDeleteFramebuffers(1, &t->depthFbo);
    if (t->depth) glDeleteRenderbuffers(1, &t->depth);
    if (t->tex) glDeleteTextures(1, &t->tex);
    *t = GlTexture{};
  }

  void BindTarget(TextureId id) {
    state_.target = id;
    RebindTargetFbo();
  }
  void RebindTargetFbo() {
    const GlTexture* t = TargetOf(state_.target);
    BindFbo(t ? t->fbo : back_.fbo);
  }

  // Binds a framebuffer for drawing and reading.
  void BindFbo(GLuint fbo) {
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    applied_.fbo = fbo;
  }

  GlTexture* TargetOf(TextureId id) { return id ? Find(id) : &back_; }
  const GlTexture* TargetOf(TextureId id) const { return id ? Find(id) : &back_; }

  // Binds a target for a draw: with its depth buffer (made now if it has none) when depth is set,
  // cleared now if it is owed a clear when the draw tests depth (tested). A draw without depth
  // stays on the depth framebuffer when that is bound already, so that a frame with 3-D work
  // switches once.
  void BindDraw(GlTexture* t, bool depth, bool tested) {
    if (!depth) {
      if (applied_.fbo != t->fbo && (applied_.fbo != t->depthFbo || !t->depthFbo)) BindFbo(t->fbo);
      return;
    }
    if (!t->depthFbo) {
      glGenRenderbuffers(1, &t->depth);
      glBindRenderbuffer(GL_RENDERBUFFER, t->depth);
      glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, t->w, t->h);
      glGenFramebuffers(1, &t->depthFbo);
      BindFbo(t->depthFbo);
      glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t->tex, 0);
      glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, t->depth);
      if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
        Log("gl", "depth buffer of a %dx%d target is incomplete", t->w, t->h);
    }
    if (applied_.fbo != t->depthFbo) BindFbo(t->depthFbo);
    if (!tested) return;
    t->scratchFloor = 0.0f;  // depth-tested draws may leave any depth
    if (!t->depthOwed) return;
    t->depthOwed = false;
    const GLboolean scissor = glIsEnabled(GL_SCISSOR_TEST);
    if (scissor) glDisable(GL_SCISSOR_TEST);
    glClearDepth(t->clearZ);
    glDepthMask(GL_TRUE);
    glClear(GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    if (scissor) glEnable(GL_SCISSOR_TEST);
  }

  // Clears a rectangle of a target (the scissor test on): a clear of the whole depth buffer is
  // owed rather than done.
  void ClearNow(GlTexture* t, const Rect& r, bool color, bool depth, uint32_t argb, float z) {
    const bool whole = r.x <= 0 && r.y <= 0 && r.x + r.w >= t->w && r.y + r.h >= t->h;
    GLbitfield bits = 0;
    if (depth && whole) {
      t->depthOwed = true;
      t->clearZ = z;
    } else if (depth) {
      BindDraw(t, true, true);
      glClearDepth(z);
      glDepthMask(GL_TRUE);
      bits |= GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT;
    }
    if (color) {
      // A whole clear (a frame's first) puts the colour framebuffer back.
      if (!bits && applied_.fbo != t->fbo && (whole || applied_.fbo != t->depthFbo || !t->depthFbo)) BindFbo(t->fbo);
      glClearColor(((argb >> 16) & 255) / 255.0f, ((argb >> 8) & 255) / 255.0f, (argb & 255) / 255.0f,
                   ((argb >> 24) & 255) / 255.0f);
      bits |= GL_COLOR_BUFFER_BIT;
    }
    if (!bits) return;
    glScissor(r.x, r.y, r.w, r.h);
    glClear(bits);
  }

  // GL state as last set, so that a draw changes only what differs from the draw before.
  struct Applied {
    GLuint prog = 0, tex = 0, sampler = 0;
    GLuint fbo = 0;  // bound for drawing
    int blend = -1;  // -1 unknown, 0 off, else 1 + src * 4 + dst
    int depthTest = -1;
  };

  void UseProgramObject(GLuint p) {
    if (applied_.prog == p) return;
    glUseProgram(p);
    applied_.prog = p;
  }
  // Binds a texture to unit 0 (the unit left active everywhere).
  void BindTexture0(GLuint tex) {
    if (applied_.tex == tex) return;
    glBindTexture(GL_TEXTURE_2D, tex);
    applied_.tex = tex;
  }

  // The built-in program of a variant, linked when first asked for (null if it does not link).
  GlProgram* Builtin(ColourMode colour, bool premul, bool affine) {
    GlProgram& p = builtin_[static_cast<int>(colour)][premul ? 1 : 0][affine ? 1 : 0];
    if (p.prog) return &p;
    if (p.failed) return nullptr;
    p.prog =
        Link(BuiltinStage(true, colour, premul, affine).c_str(), BuiltinStage(false, colour, premul, affine).c_str());
    if (!p.prog) {
      p.failed = true;
      Log("gl", "a built-in program did not link");
      return nullptr;
    }
    p.locM = glGetUniformLocation(p.prog, "uM");
    UseProgramObject(p.prog);
    glUniform1i(glGetUniformLocation(p.prog, "uTex"), 0);
    return &p;
  }

  // The state a draw needs; false when its program cannot be had. colour and affine choose the
  // built-in variant (see BuiltinStage); inside: the draw is known to stay inside the viewport
  // (see InsideViewport); scratchDepth: a batch drawn front to back, whose depth is its own.
  bool ApplyState(const BatchState& s, ColourMode colour, bool affine, bool inside, bool scratchDepth = false) {
    GlProgram* p = nullptr;
    auto it = programs_.find(s.program);
    if (s.program && it != programs_.end())
      p = &it->second;
    else
      p = Builtin(colour, s.premul, affine);
    if (!p) return false;
    GlTexture* target = TargetOf(s.target);
    if (!target || !target->fbo) return false;
    BindDraw(target, s.zEnable || !inside, s.zEnable && !scratchDepth);
    UseProgramObject(p->prog);
    if (p->locM >= 0 && (!p->mSet || std::memcmp(p->m, s.m, sizeof p->m) != 0)) {
      glUniformMatrix4fv(p->locM, 1, GL_FALSE, s.m);
      std::memcpy(p->m, s.m, sizeof p->m);
      p->mSet = true;
    }
    BindTexture0(s.tex);
    const GLuint smp = samplers_[s.linear ? 1 : 0][s.wrap ? 1 : 0];
    if (applied_.sampler != smp) {
      glBindSampler(0, smp);
      applied_.sampler = smp;
    }
    const int blend = s.opaque ? 0 : 1 + static_cast<int>(s.src) * 4 + static_cast<int>(s.dst);
    if (applied_.blend != blend) {
      if (blend == 0) {
        glDisable(GL_BLEND);
      } else {
        if (applied_.blend <= 0) glEnable(GL_BLEND);
        glBlendFunc(ToGl(s.src), ToGl(s.dst));
      }
      applied_.blend = blend;
    }
    const int depth = s.zEnable ? 1 : 0;
    if (applied_.depthTest != depth) {
      if (depth)
        glEnable(GL_DEPTH_TEST);
      else
        glDisable(GL_DEPTH_TEST);
      applied_.depthTest = depth;
    }
    return true;
  }

  // The state the next draw takes from the requested one; *tex is its texture (null: none).
  BatchState Pending(const GlTexture** tex = nullptr) const {
    BatchState s;
    s.target = state_.target;
    s.tex = white_;
    if (tex) *tex = nullptr;
    if (bound_) {
      auto it = textures_.find(bound_);
      if (it != textures_.end() && bound_ != state_.target) {
        s.tex = it->second.tex;
        s.texId = bound_;
        if (tex) *tex = &it->second;
      }
    }
    s.src = premul_ && src_ == BlendFactor::SrcAlpha ? BlendFactor::One : src_;
    s.dst = dst_;
    s.premul = premul_;
    s.zEnable = zEnable_;
    s.flat = flat_;
    s.linear = linear_;
    s.wrap = wrap_;
    s.program = programs_.count(currentProgram_) ? currentProgram_ : 0;
    return s;
  }

  GLuint ProgramObject(ProgramId id) {
    auto it = programs_.find(id);
    return it == programs_.end() ? 0 : it->second.prog;
  }

  GLuint SamplerFor(int unit, bool linear, bool wrap) {
    if (!unitSamplers_[unit]) glGenSamplers(1, &unitSamplers_[unit]);
    const GLint f = linear ? GL_LINEAR : GL_NEAREST;
    const GLint a = wrap ? GL_REPEAT : GL_CLAMP_TO_EDGE;
    glSamplerParameteri(unitSamplers_[unit], GL_TEXTURE_MIN_FILTER, f);
    glSamplerParameteri(unitSamplers_[unit], GL_TEXTURE_MAG_FILTER, f);
    glSamplerParameteri(unitSamplers_[unit], GL_TEXTURE_WRAP_S, a);
    glSamplerParameteri(unitSamplers_[unit], GL_TEXTURE_WRAP_T, a);
    return unitSamplers_[unit];
  }

  void Begin(const BatchState& s) {
    if (!vertices_.empty() && (!(s == state_) || vertices_.size() >= kMaxBatchQuads * 4)) Flush();
    state_ = s;
  }

  // Queues a quad (positions already in the space s.m expects), dropping or simplifying work
  // whose result is known to be the same without it:
  // - a clear picture blended over the target without depth leaves every pixel as it was;
  // - an opaque picture in opaque vertex colours blended "over" gives the source unchanged;
  // - a quad that puts pixel centres on texel centres reads one texel under linear filtering too.
  // Effect programs are left alone: their output need not follow the texture's alpha.
  void Submit(BatchState& s, const GlTexture* tex, const GpuVertex* g, bool world) {
    if (!s.program) {
      const Coverage coverage = tex ? tex->coverage : Coverage::Opaque;
      const bool over = s.dst == BlendFactor::InvSrcAlpha || s.dst == BlendFactor::One;
      // The source colour is scaled by its alpha (zero) only with a SrcAlpha factor or in
      // premultiplied output.
      const bool scaled = src_ == BlendFactor::SrcAlpha || s.premul;
      if (coverage == Coverage::Clear && !s.zEnable && over && scaled) return;
      if (coverage == Coverage::Opaque && s.dst == BlendFactor::InvSrcAlpha &&
          (s.src == BlendFactor::SrcAlpha || s.src == BlendFactor::One) && (g[0].argb >> 24) == 255 &&
          (g[1].argb >> 24) == 255 && (g[2].argb >> 24) == 255 && (g[3].argb >> 24) == 255)
        s.opaque = true;
    }
    if (s.linear && tex && !s.program) {
      // Corners in target pixels (centres on integers), as the rasteriser places them.
      float sx[4], sy[4], u[4], v[4];
      bool affine = true;
      for (int i = 0; i < 4 && affine; ++i) {
        u[i] = g[i].u;
        v[i] = g[i].v;
        if (!world) {
          sx[i] = g[i].x - static_cast<float>(vx_);
          sy[i] = g[i].y - static_cast<float>(vy_);
          continue;
        }
        const float* m = s.m;
        const float cx = g[i].x * m[0] + g[i].y * m[4] + g[i].z * m[8] + m[12];
        const float cy = g[i].x * m[1] + g[i].y * m[5] + g[i].z * m[9] + m[13];
        const float cw = g[i].x * m[3] + g[i].y * m[7] + g[i].z * m[11] + m[15];
        affine = cw == 1.0f;
        ClipToPixel(cx, cy, &sx[i], &sy[i]);
      }
      if (affine && TexelExact(sx, sy, u, v, tex->w, tex->h)) s.linear = false;
    }
    Begin(s);
    vertices_.insert(vertices_.end(), g, g + 4);
  }

  void Shutdown() {
    for (auto& [id, m] : meshes_) FreeMesh(&m);
    meshes_.clear();
    for (auto& [id, p] : programs_) glDeleteProgram(p.prog);
    programs_.clear();
    for (GLuint& smp : unitSamplers_)
      if (smp) glDeleteSamplers(1, &smp);
    for (auto& [id, t] : textures_) FreeTexture(&t);
    textures_.clear();
    FreeTexture(&back_);
    if (scratchFbo_[0]) glDeleteFramebuffers(2, scratchFbo_);
    for (auto& pair : samplers_)
      for (GLuint& smp : pair)
        if (smp) glDeleteSamplers(1, &smp);
    if (white_) glDeleteTextures(1, &white_);
    if (vbo_) glDeleteBuffers(1, &vbo_);
    if (ibo_) glDeleteBuffers(1, &ibo_);
    if (vao_) glDeleteVertexArrays(1, &vao_);
    for (auto& byColour : builtin_)
      for (auto& byOutput : byColour)
        for (GlProgram& p : byOutput)
          if (p.prog) glDeleteProgram(p.prog);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
  }

  int width_, height_;
  GLint maxTex_ = 0;
  GlProgram builtin_[3][2][2];  // [ColourMode][premultiplied][affine]
  GLuint samplers_[2][2] = {};  // [linear][wrap]
  Applied applied_;
  size_t streamPos_ = 0;  // vertices of the stream buffer in use
  GLuint vao_ = 0, vbo_ = 0, ibo_ = 0, white_ = 0;
  GLuint scratchFbo_[2] = {0, 0};
  GlTexture back_;
  std::unordered_map<TextureId, GlTexture> textures_;
  TextureId nextId_ = 1;
  std::unordered_map<ProgramId, GlProgram> programs_;
  ProgramId nextProgram_ = 1, currentProgram_ = 0;
  std::unordered_map<MeshId, GlMesh> meshes_;
  MeshId nextMesh_ = 1;
  GLuint unitSamplers_[kTextureUnits] = {};

  // Requested state (applied when the next batch starts).
  float world_[16], view_[16], proj_[16];
  float clip_[16];  // view x projection x fixup for world quads
  float depthRange_[2] = {0.0f, 1.0f};
  std::vector<GpuVertex> scratch_;  // a batch reordered
  std::vector<GpuVertex> trimmed_;  // a batch cut to what stays visible (TrimHidden)
  std::vector<uint64_t> covered_;
  std::vector<TrimBox> boxes_;
  bool clipValid_ = false;  // clip_ is up to date
  BlendFactor src_ = BlendFactor::SrcAlpha, dst_ = BlendFactor::InvSrcAlpha;
  bool zEnable_ = true, flat_ = false, linear_ = false, wrap_ = false, premul_ = false;
  TextureId bound_ = 0;
  int vx_ = 0, vy_ = 0, vw_ = 1, vh_ = 1;

  BatchState state_{};  // state of the batch being collected
  float minZ_ = 0.0f, maxZ_ = 1.0f;
  UnitBinding units_[kTextureUnits];
  BackFrame frame_, last_;    // the back buffer's commands of this frame and of the one shown last
  bool lastValid_ = false;    // the back buffer holds last_'s picture
  bool drawnWhole_ = false;   // this frame's commands are drawn as they come
  bool redrawWhole_ = false;  // every frame is drawn whole
  // Presenting: the back buffer's rectangle drawn since the last Present, whether the drawable
  // keeps its picture (and holds the last Present's), that Present's geometry and drawn area.
  Rect changed_;
  bool drawableKept_ = false, presentValid_ = false;
  Rect shownSource_, shownDest_, presented_;
  int shownW_ = 0, shownH_ = 0;
  std::vector<GpuVertex> vertices_;
  bool lost_ = false;
};

}  // namespace

std::unique_ptr<GfxDevice> CreateGlDevice(int width, int height) {
  if (width <= 0 || height <= 0) return nullptr;
  if (!SDL_GL_GetCurrentContext()) {
    Log("gl", "no OpenGL context is current on this thread");
    return nullptr;
  }
  // The driver and its build, so that a report of a fault inside it names them.
  auto text = [](GLenum name) {
    const char* s = reinterpret_cast<const char*>(glGetString(name));
    return s ? s : "?";
  };
  Log("gl", "%s, %s, %s", text(GL_VENDOR), text(GL_RENDERER), text(GL_VERSION));
  auto dev = std::make_unique<GlDevice>(width, height);
  if (!dev->Init()) {
    Log("gl", "could not create the drawing device");
    return nullptr;
  }
  return dev;
}

}  // namespace plat
