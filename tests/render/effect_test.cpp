// Effect files and shader parameter rules, without a GPU: the parser's error path, and every
// shader kind's parameters recorded by a fake effect.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "render/dg_manager.h"
#include "render/dg_texture.h"
#include "render/effect/effect_file.h"
#include "render/effect/shader.h"
#include "render/texture_holder.h"
#include "tests/support/null_graphics.h"
#include "tests/support/temp_module_dir.h"
#include "tests/support/scoped_services.h"

namespace {

// Stores what the shader sets: floats (raw values as floats), textures, vectors.
class RecordingEffect : public CDGEffect {
 public:
  // Each setter overwrites the entry under its name, so the maps hold the last value the shader
  // set, and every setter returns true so the shader always sees its parameter accepted.
  bool SetVector(const char* name, const float v[4]) override {
    values[name].assign(v, v + 4);
    return true;
  }
  bool SetFloat(const char* name, float v) override {
    values[name] = {v};
    return true;
  }
  // Keeps a float view and the raw bytes, so a parameter passed as a block, like the cursor's code
  // under "No", can be checked byte for byte.
  bool SetValue(const char* name, const void* data, uint32_t bytes) override {
    std::vector<float> f(bytes / 4);
    std::memcpy(f.data(), data, bytes);
    values[name] = f;
    raw[name].assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + bytes);
    return true;
  }
  bool SetTexture(const char* name, CDGTexture* t) override {
    textures[name] = t;
    return true;
  }
  // The vector's size shows how much one call carried: one float from SetFloat, four from
  // SetVector, bytes / 4 from SetValue.
  std::map<std::string, std::vector<float>> values;
  std::map<std::string, std::vector<uint8_t>> raw;
  std::map<std::string, CDGTexture*> textures;
};

// Hands every shader the same clock step, source texture and colour, which the tests change
// between SetParams calls.
class FakeOwner : public ShaderOwner {
 public:
  float ShaderTimeStep() const override { return step; }
  CDGTexture* ShaderSourceTexture() const override { return texture; }
  void ShaderColor(float* r, float* g, float* b, float* a) const override {
    *r = color[0], *g = color[1], *b = color[2], *a = color[3];
  }
  float step = 10;
  CDGTexture* texture = nullptr;
  float color[4] = {255, 255, 255, 255};
};

class ShaderParamTest : public ::testing::Test {
 protected:
  // The source is 256 x 128 and the pattern 64 x 32; the expected rates and offsets below are
  // derived from these sizes, e.g. 256 / 64 = 4 and 128 / 32 = 4 for whRate.
  void SetUp() override {
    source = new CDGTexture(nm.mgr);
    ASSERT_TRUE(source->CreateEmpty(256, 128));
    owner.texture = source;
    dir.Write("Data/Test/pattern.png", v4test::SolidPng(64, 32, 0x808080FFu));
  }
  void TearDown() override { source->Release(); }
  // Hands the shader its owner and a fresh recording effect.
  RecordingEffect* Attach(CVShader& s) {
    auto* e = new RecordingEffect();
    s.SetUserData(&owner);
    s.SetEffect(e);
    // The returned pointer stays usable only as long as the shader that now holds the effect.
    e->Release();  // the shader holds it now
    return e;
  }
  std::string Pattern() const { return dir.ProgramPath("Data/Test/pattern.png"); }

  v4test::TempModuleDir dir;
  v4test::NullDeviceManager nm;
  CDGTexture* source = nullptr;
  FakeOwner owner;
};

// SetParam(0, 0) gives eight flat weights of 0.0625, which sum to 0.5; a dispersion keeps that sum
// of 0.5 but makes the weights fall from the first to the last.
TEST_F(ShaderParamTest, GaussWeightsAndTapOffsets) {
  CVShaderGaussFilter g;
  g.SetParam(0, 0.0f);
  for (int i = 0; i < 8; ++i) EXPECT_FLOAT_EQ(g.Weights()[i], 0.0625f);
  g.SetDispersion(0.01f);
  float sum = 0;
  for (int i = 0; i < 8; ++i) sum += g.Weights()[i];
  EXPECT_NEAR(sum, 0.5f, 1e-6f);
  EXPECT_GT(g.Weights()[0], g.Weights()[7]);
  RecordingEffect* e = Attach(g);
  g.SetParams();
  EXPECT_EQ(e->values["weight"].size(), 8u);
  // The step is 16 texels of the source: 16 / 256 = 0.0625 across and 16 / 128 = 0.125 down.
  EXPECT_EQ(e->values["offsetX"], (std::vector<float>{16.0f / 256, 0}));
  EXPECT_EQ(e->values["offsetY"], (std::vector<float>{0, 16.0f / 128}));
  // TexDPosX carries eight (x, y) pairs; pair i has k[i] / 256 in x, e.g. pair 2 is -3 / 256, and
  // TexDPosY puts k[i] / 128 in the y slot instead.
  const float k[8] = {1, -1, -3, -5, -7, -9, -11, -13};
  ASSERT_EQ(e->values["TexDPosX"].size(), 16u);
  for (int i = 0; i < 8; ++i) {
    EXPECT_FLOAT_EQ(e->values["TexDPosX"][2 * i], k[i] / 256);
    EXPECT_FLOAT_EQ(e->values["TexDPosY"][2 * i + 1], k[i] / 128);
  }
}

// Hue is expected to come out wrapped (1.5 gives -3, both -1 and 3 give 6), saturation and value
// clamped to [-1, 1] (2 gives 1, -3 gives -1), and an infinite hue or all zeros leaves the shader
// switched off.
TEST_F(ShaderParamTest, HsvWrapsClampsAndDisablesWhenNeutral) {
  struct Case {
    float h, s, v;
    float dH, dS, dV;
    bool enabled;
  };
  const float inf = std::numeric_limits<float>::infinity();
  const Case cases[] = {
      {1.5f, 0, 0, -3.0f, 0, 0, true},        {-1.0f, 0, 0, 6.0f, 0, 0, true}, {0, 0, 0, 0, 0, 0, false},
      {0, 2.0f, -3.0f, 0, 1.0f, -1.0f, true}, {inf, 0, 0, 0, 0, 0, false},     {-inf, 0, 0, 0, 0, 0, false},
      {1e30f, 0, 0, 6.0f, 0, 0, true},        {3.0f, 0, 0, 6.0f, 0, 0, true},
  };
  // A fresh shader per case, so no setting carries over; both the shader and its effect must agree
  // on being active.
  for (const Case& c : cases) {
    CVShaderHSV s;
    RecordingEffect* e = Attach(s);
    s.SetParam(0, c.h);
    s.SetParam(1, c.s);
    s.SetParam(2, c.v);
    EXPECT_FLOAT_EQ(e->values["dH"][0], c.dH) << c.h;
    EXPECT_FLOAT_EQ(e->values["dS"][0], c.dS);
    EXPECT_FLOAT_EQ(e->values["dV"][0], c.dV);
    EXPECT_EQ(s.IsActive(), c.enabled) << c.h;
    EXPECT_EQ(e->IsEnabled(), c.enabled);
  }
}

// The clock adds each step: 25, then 25 + 50 = 75; on a period of 100 the wave gives 0.5 at both
// times, once rising and once falling.
TEST_F(ShaderParamTest, CloudClocksAndTheTriangleWave) {
  {
    CVShaderKsnCloud c(100.0f, 100.0f, 2, nullptr);
    RecordingEffect* e = Attach(c);
    owner.step = 25;
    c.SetParams();
    EXPECT_FLOAT_EQ(e->values["dA"][0], 0.5f);  // timeB 25
    owner.step = 50;
    c.SetParams();
    EXPECT_FLOAT_EQ(e->values["dA"][0], 0.5f);  // timeB 75
    EXPECT_EQ(e->textures["MeshTex"], source);
  }
  {
    // A period below 1 has no wave (no division by zero).
    CVShaderKsnCloud c(100.0f, 0.5f, 2, nullptr);
    RecordingEffect* e = Attach(c);
    owner.step = 10;
    c.SetParams();
    EXPECT_FLOAT_EQ(e->values["dA"][0], 0.0f);
  }
  {
    // Step 30 over a period of 40 gives 30 / 40 = 0.75; the second call reaches 60, which wraps to
    // 20, so 20 / 40 = 0.5.
    CVShaderKsnCloud c(40.0f, 0, nullptr);
    RecordingEffect* e = Attach(c);
    owner.step = 30;
    c.SetParams();
    EXPECT_FLOAT_EQ(e->values["d"][0], 0.75f);
    c.SetParams();  // 60 wraps once to 20
    EXPECT_FLOAT_EQ(e->values["d"][0], 0.5f);
  }
  {
    // With a pattern the cloud sets whRate from the source and pattern sizes and binds the pattern
    // texture.
    CVShaderKsnCloud c(40.0f, 3, Pattern().c_str());
    RecordingEffect* e = Attach(c);
    c.SetParams();
    EXPECT_EQ(e->values["whRate"], (std::vector<float>{4.0f, 4.0f}));
    EXPECT_NE(e->textures["PatternTex"], nullptr);
  }
}

// Over 30 with a step of 10, T goes 1/3, 2/3, 1 (reversed: 2/3, 1/3, 0); the call after T reaches
// its end leaves the shader inactive.
TEST_F(ShaderParamTest, TransitionRunsToOneAndThenFinishes) {
  for (bool reverse : {false, true}) {
    CVShaderTransition t(Pattern().c_str(), 30.0f, reverse);
    RecordingEffect* e = Attach(t);
    owner.step = 10;
    const float expected[3] = {1.0f / 3, 2.0f / 3, 1.0f};
    for (float x : expected) {
      t.SetParams();
      EXPECT_TRUE(t.IsActive());
      EXPECT_FLOAT_EQ(e->values["T"][0], reverse ? 1.0f - x : x);
    }
    EXPECT_FLOAT_EQ(e->values["widthRate"][0], 4.0f);
    EXPECT_FLOAT_EQ(e->values["heightRate"][0], 4.0f);
    t.SetParams();
    EXPECT_FALSE(t.IsActive());
  }
}

// Over 100 with a step of 10 the first T is 0.1; Start makes the next call jump to 1 while still
// active, the following call finishes it, and Reset rewinds so the next call gives 0.1 again.
TEST_F(ShaderParamTest, CutinSkipJumpsToTheEndAndResetRewinds) {
  CVShaderKsnCutin c(Pattern().c_str(), 100.0f, false);
  RecordingEffect* e = Attach(c);
  c.Enable();
  owner.step = 10;
  c.SetParams();
  EXPECT_FLOAT_EQ(e->values["T"][0], 0.1f);
  c.Start();
  c.SetParams();
  EXPECT_FLOAT_EQ(e->values["T"][0], 1.0f);
  EXPECT_TRUE(c.IsActive());
  c.SetParams();
  EXPECT_FALSE(c.IsActive());
  c.Reset();
  EXPECT_TRUE(c.IsActive());
  c.SetParams();
  EXPECT_FLOAT_EQ(e->values["T"][0], 0.1f);
}

// In a 4 x 4 flipbook, frame 8 is column 0 of row 2 (u 0, v 0.5) and frame 9 is column 1 (u 0.25);
// start 700 plus 1700 is 2400, three whole periods of 800, so frame 0; a period of 0 or 0.5, or an
// infinite step, also gives frame 0.
TEST_F(ShaderParamTest, FireFlipbookFramesAndDegeneratePeriods) {
  struct Case {
    float period, start, step;
    float u, v;
  };
  const Case cases[] = {
      {800, 0, 400, 0.0f, 0.5f},     // phase 0.5: frame 8
      {800, 0, 450, 0.25f, 0.5f},    // 16 * 0.5625: frame 9
      {800, 700, 1700, 0.0f, 0.0f},  // 2400 wraps to 0
      {0, 0, 10, 0.0f, 0.0f},        // no period: frame 0, and the update returns
      {0.5f, 0, 1e30f, 0.0f, 0.0f}, {800, 0, std::numeric_limits<float>::infinity(), 0.0f, 0.0f},
  };
  int i = 0;
  for (const Case& c : cases) {
    CVShaderKsnFire f(4, 4, c.period, c.start);
    RecordingEffect* e = Attach(f);
    owner.step = c.step;
    f.SetParams();
    ASSERT_EQ(e->values["dUV"].size(), 2u);
    EXPECT_FLOAT_EQ(e->values["dUV"][0], c.u) << i;
    EXPECT_FLOAT_EQ(e->values["dUV"][1], c.v) << i;
    ++i;
  }
}

// Against a 64 x 32 mask, SetCursor(42, 16, 8, 32, 16) gives startUV 16 / 64 = 0.25 and 8 / 32 =
// 0.25, and whUV 32 / 64 = 0.5 and 16 / 32 = 0.5.
TEST_F(ShaderParamTest, CursorSepiaBlendAndAddColour) {
  {
    CVShaderKuniCursor k(Pattern().c_str());  // a 64 x 32 mask
    RecordingEffect* e = Attach(k);
    k.SetCursor(42, 16, 8, 32, 16);
    k.SetParams();
    EXPECT_EQ(e->raw["No"], (std::vector<uint8_t>{42, 0, 0, 0}));
    EXPECT_EQ(e->values["startUV"], (std::vector<float>{0.25f, 0.25f}));
    EXPECT_EQ(e->values["whUV"], (std::vector<float>{0.5f, 0.5f}));
  }
  for (int mode : {0, 1}) {
    CVShaderSepia s(mode);
    RecordingEffect* e = Attach(s);
    s.SetParams();
    EXPECT_FLOAT_EQ(e->values["I"][0], mode == 0 ? 0.1f : 0.0f);
    EXPECT_FLOAT_EQ(e->values["Q"][0], 0.0f);
  }
  {
    // Unlike the cloud, this shader sets whRate without binding the owner's source as MeshTex.
    CVShaderTexBlendBy b(Pattern().c_str());
    RecordingEffect* e = Attach(b);
    b.SetParams();
    EXPECT_EQ(e->values["whRate"], (std::vector<float>{4.0f, 4.0f}));
    EXPECT_EQ(e->textures.count("MeshTex"), 0u);
  }
  {
    // The owner's 0..255 colour is scaled to 0..1 and clamped: 300 gives 1, -5 gives 0, 51 gives
    // 0.2.
    CVShaderVerAddCol v;
    RecordingEffect* e = Attach(v);
    owner.color[0] = 300, owner.color[1] = -5, owner.color[2] = 51, owner.color[3] = 255;
    v.SetParams();
    EXPECT_EQ(e->values["verCol"], (std::vector<float>{1.0f, 0.0f, 0.2f, 1.0f}));
  }
}

// Kind 0 makes a CVShaderVerAddCol and kind 1 a CVShaderHSV; a clone keeps the derived type, and
// the caller deletes what it gets.
TEST(ShaderMgr, CreatesOnlyKindsZeroAndOne) {
  CVShaderMgr& m = *GetShaderMgr();
  CVShader* a = m.CreateShader(0);
  CVShader* b = m.CreateShader(1);
  EXPECT_NE(dynamic_cast<CVShaderVerAddCol*>(a), nullptr);
  EXPECT_NE(dynamic_cast<CVShaderHSV*>(b), nullptr);
  EXPECT_EQ(b->GetId(), 1);
  EXPECT_EQ(m.CreateShader(2), nullptr);
  CVShader* c = m.CloneShader(b);
  EXPECT_NE(dynamic_cast<CVShaderHSV*>(c), nullptr);
  EXPECT_EQ(m.CloneShader(nullptr), nullptr);
  delete a;
  delete b;
  delete c;
}

// The movie stops before its texture is freed.
TEST(MovieTransition, ClosesTheMovieBeforeFreeingItsTexture) {
  v4test::NullDeviceManager nm;
  // Remembers the texture given to Open and, at Close, whether that texture still has its device
  // texture.
  struct Port : ShaderMoviePort {
    int32_t Open(const char*, CVTexture* t) override {
      target = t;
      return 7;
    }
    bool IsFinished(int32_t) override { return finished; }
    void Close(int32_t id) override {
      closed = id;
      textureAliveAtClose = target && target->GetTexture() != nullptr;
    }
    CVTexture* target = nullptr;
    bool finished = false, textureAliveAtClose = false;
    int32_t closed = -1;
  } port;
  // Installs the port as the movie service for this scope only.
  ScopedServices<RenderServices> scopedRender([&](RenderServices& sv) { sv.shaderMovies = &port; });
  {
    // The movie texture has its 640 x 360 size as soon as the shader is made, before any frame.
    CVShaderMovieTransition m("Data\\movie\\wipe.mdm");
    EXPECT_EQ(m.MovieTexture()->GetWidth(), 640);
    EXPECT_EQ(m.MovieTexture()->GetHeight(), 360);
    EXPECT_TRUE(m.IsActive());
  }
  // Leaving the scope destroyed the shader, which closed the id that Open returned.
  EXPECT_EQ(port.closed, 7);
  EXPECT_TRUE(port.textureAliveAtClose);
}

TEST(EffectFile, BrokenFilesGiveAnErrorNamingTheLine) {
  struct Case {
    const char* text;
    const char* fragment;
  };
  const Case cases[] = {
      {"", "empty"},
      {"cfx 2\n", "line 1"},
      {"cfx 1\nparam float3 x\n", "unknown type"},
      {"cfx 1\nparam float x\nparam float x\n", "twice"},
      {"cfx 1\nparam float w[0]\n", "array size"},
      {"cfx 1\ntechnique T\npass P\nfragment <<<\nvoid main(){}\n", "unterminated"},
      {"cfx 1\ntechnique T\n", "no pass"},
      {"cfx 1\ntechnique T\npass P\nblend one\n", "blend"},
      {"cfx 1\ntechnique T\npass P\nsampler Nope point clamp\n", "not a texture"},
      {"cfx 1\npass P\n", "outside"},
      {"cfx 1\ntechnique T\npass P\nzenable on\n", "no fragment"},
      {"cfx 1\ntechnique T\npass P\nwobble\n", "unknown keyword"},
  };
  for (const Case& c : cases) {
    EffectDesc d;
    std::string err;
    EXPECT_FALSE(ParseEffectFile(c.text, std::strlen(c.text), &d, &err)) << c.text;
    EXPECT_NE(err.find(c.fragment), std::string::npos) << err;
  }
  // A trailing // comment is allowed; float2 p[8] takes 2 x 8 = 16 slots, and the generated
  // fragment source declares it as a vec2 array of 8.
  const char* good =
      "cfx 1\nparam float2 p[8] // pairs\nparam texture A\ntechnique T\npass P0\n  blend one invsrcalpha\n"
      "  sampler A linear wrap\n  fragment <<<\n  void main() { oColor = texture(A, vUv); }\n  >>>\n";
  EffectDesc d;
  std::string err;
  ASSERT_TRUE(ParseEffectFile(good, std::strlen(good), &d, &err)) << err;
  EXPECT_EQ(d.FindParam("p")->Slots(), 16);
  EXPECT_TRUE(d.techniques[0].passes[0].setsBlend);
  EXPECT_NE(BuildFragmentSource(d, d.techniques[0].passes[0]).find("uniform vec2 p[8];"), std::string::npos);
}

// Without a compiled effect every setter fails and a renderer gets no passes.
TEST(Effect, EmptyEffectRefusesEverything) {
  v4test::NullDeviceManager nm;
  // Making an effect registers it with the manager's effect list at once, before anything is
  // compiled.
  auto* e = new CDGEffect(nm.mgr);
  EXPECT_TRUE(nm.mgr->EffectManager().Contains(e));
  const float v[4] = {1, 2, 3, 4};
  EXPECT_FALSE(e->SetVector("x", v));
  EXPECT_FALSE(e->SetFloat("x", 1));
  EXPECT_FALSE(e->SetValue("x", v, 16));
  EXPECT_FALSE(e->SetTechnique("T"));
  EXPECT_FALSE(e->SetTexture("x", nullptr));
  // With no compiled effect Begin reports 0 passes, so a renderer draws none.
  EXPECT_EQ(e->Begin(), 0);
  // The extra reference makes the first ReleaseEffect only drop a count and keep the entry; the
  // second one removes it, leaving the list empty.
  e->AddRef();
  EXPECT_FALSE(nm.mgr->EffectManager().ReleaseEffect(e));  // still held elsewhere
  EXPECT_TRUE(nm.mgr->EffectManager().Contains(e));
  EXPECT_TRUE(nm.mgr->EffectManager().ReleaseEffect(e));
  EXPECT_EQ(nm.mgr->EffectManager().Count(), 0u);
}

}  // namespace
