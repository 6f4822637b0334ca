// The OpenGL device on a real offscreen context (Mesa): coverage, blending, targets, present.
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/gl/gfx_device.h"
#include "platform/gl/gl_context.h"
#include "tests/support/offscreen_gl_suite.h"

namespace {

using plat::BlendFactor;
using plat::ScreenVertex;

// The window's own framebuffer (bottom-up rows).
void glReadPixelsForTest(int w, int h, uint8_t* out) {
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, out);
}

class GlDeviceTest : public v4test::OffscreenGlSuite<320, 200> {
 protected:
  void SetUp() override {
    ASSERT_NE(Context(), nullptr) << "no offscreen OpenGL context";
    dev_ = plat::CreateGlDevice(256, 128);
    ASSERT_NE(dev_, nullptr);
    dev_->Clear(true, true, 0xFF000000u, 1.0f);
  }

  // Pixel (x, y) of the back buffer as RGBA.
  std::array<uint8_t, 4> Pixel(int x, int y) {
    std::vector<uint8_t> px;
    EXPECT_TRUE(dev_->ReadBackBuffer(plat::Rect{x, y, 1, 1}, &px));
    return {px[0], px[1], px[2], px[3]};
  }

  // A pre-transformed rectangle as the board renderer builds it (corners shifted by -0.5).
  void Quad(float x, float y, float w, float h, uint32_t argb, float z = 0.5f) {
    const ScreenVertex v[4] = {{x - 0.5f, y - 0.5f, z, 1, argb, 0, 0},
                               {x + w - 0.5f, y - 0.5f, z, 1, argb, 1, 0},
                               {x - 0.5f, y + h - 0.5f, z, 1, argb, 0, 1},
                               {x + w - 0.5f, y + h - 0.5f, z, 1, argb, 1, 1}};
    dev_->DrawScreenQuad(v);
  }

  std::unique_ptr<plat::GfxDevice> dev_;
};

TEST_F(GlDeviceTest, ScreenQuadCoversExactlyItsPixels) {
  dev_->SetZEnable(false);
  Quad(100, 50, 64, 32, 0xFFFFFFFFu);
  std::vector<uint8_t> all;
  ASSERT_TRUE(dev_->ReadBackBuffer(plat::Rect{0, 0, 256, 128}, &all));
  int outside = 0, inside = 0;
  for (int y = 0; y < 128; ++y)
    for (int x = 0; x < 256; ++x) {
      const bool lit = all[(y * 256 + x) * 4] == 255;
      const bool want = x >= 100 && x <= 163 && y >= 50 && y <= 81;
      if (want && lit) ++inside;
      if (lit != want) ++outside;
    }
  EXPECT_EQ(inside, 64 * 32);
  EXPECT_EQ(outside, 0);
}

TEST_F(GlDeviceTest, BlendFactorsGiveTheExpectedColours) {
  struct Case {
    const char* what;
    BlendFactor src, dst;
    uint32_t under, over;
    std::array<uint8_t, 3> want;
  };
  const Case cases[] = {
      // 50% red over blue: half of each.
      {"alpha", BlendFactor::SrcAlpha, BlendFactor::InvSrcAlpha, 0xFF0000FFu, 0x80FF0000u, {128, 0, 127}},
      // Additive: red scaled by its alpha added to the blue.
      {"additive", BlendFactor::SrcAlpha, BlendFactor::One, 0xFF0000FFu, 0x80FF0000u, {128, 0, 255}},
      // Pre-multiplied (overlay into a texture).
      {"one/inverse", BlendFactor::One, BlendFactor::InvSrcAlpha, 0xFF0000FFu, 0x80400000u, {64, 0, 127}},
  };
  int x = 0;
  for (const Case& c : cases) {
    dev_->SetZEnable(false);
    dev_->SetBlend(BlendFactor::One, BlendFactor::Zero);
    Quad(static_cast<float>(x), 0, 8, 8, c.under);
    dev_->SetBlend(c.src, c.dst);
    Quad(static_cast<float>(x), 0, 8, 8, c.over);
    const auto p = Pixel(x + 4, 4);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(p[i], c.want[i], 1) << c.what << " channel " << i;
    x += 10;
  }
}

TEST_F(GlDeviceTest, TextureModulatesVertexColourAndNoTextureReadsWhite) {
  const uint8_t texel[4] = {200, 100, 50, 255};
  const plat::TextureId t = dev_->CreateTexture(1, 1, texel);
  ASSERT_NE(t, 0u);
  dev_->SetZEnable(false);
  dev_->SetBlend(BlendFactor::One, BlendFactor::Zero);
  dev_->BindTexture(t);
  Quad(0, 0, 4, 4, 0xFF808080u);  // half grey: half the texel
  dev_->BindTexture(0);
  Quad(10, 0, 4, 4, 0xFF336699u);  // no texture: the vertex colour itself
  const auto a = Pixel(1, 1), b = Pixel(11, 1);
  EXPECT_NEAR(a[0], 100, 1);
  EXPECT_NEAR(a[1], 50, 1);
  EXPECT_NEAR(a[2], 25, 1);
  EXPECT_EQ(b[0], 0x33);
  EXPECT_EQ(b[1], 0x66);
  EXPECT_EQ(b[2], 0x99);
}

// The device leaves out blending for opaque pictures and drops clear ones blended over the
// target; neither may change a pixel. Each case draws a 2 x 2 picture over a blue background and
// checks the pixel against the blend worked by hand.
TEST_F(GlDeviceTest, OpaqueAndClearPicturesBlendAsAnyOther) {
  struct Case {
    const char* what;
    uint8_t alpha;  // of every texel
    BlendFactor src, dst;
    bool premultiplied;
    uint32_t vertex;
    std::array<uint8_t, 3> want;
  };
  const Case cases[] = {
      {"opaque over", 255, BlendFactor::SrcAlpha, BlendFactor::InvSrcAlpha, false, 0xFFFFFFFFu, {200, 100, 0}},
      {"opaque, translucent vertex",
       255,
       BlendFactor::SrcAlpha,
       BlendFactor::InvSrcAlpha,
       false,
       0x80FFFFFFu,
       {100, 50, 128}},
      {"opaque additive", 255, BlendFactor::SrcAlpha, BlendFactor::One, false, 0xFFFFFFFFu, {200, 100, 255}},
      {"clear over", 0, BlendFactor::SrcAlpha, BlendFactor::InvSrcAlpha, false, 0xFFFFFFFFu, {0, 0, 255}},
      {"clear additive", 0, BlendFactor::SrcAlpha, BlendFactor::One, false, 0xFFFFFFFFu, {0, 0, 255}},
      // A One source factor adds the colour of clear texels unless the output is premultiplied.
      {"clear, source One", 0, BlendFactor::One, BlendFactor::InvSrcAlpha, false, 0xFFFFFFFFu, {200, 100, 255}},
      {"clear, premultiplied", 0, BlendFactor::One, BlendFactor::InvSrcAlpha, true, 0xFFFFFFFFu, {0, 0, 255}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const uint8_t texels[16] = {200, 100, 0, c.alpha, 200, 100, 0, c.alpha, 200, 100, 0, c.alpha, 200, 100, 0, c.alpha};
    const plat::TextureId t = dev_->CreateTexture(2, 2, texels);
    ASSERT_NE(t, 0u);
    dev_->SetZEnable(false);
    dev_->SetBlend(BlendFactor::One, BlendFactor::Zero);
    dev_->BindTexture(0);
    Quad(0, 0, 8, 8, 0xFF0000FFu);
    dev_->SetBlend(c.src, c.dst);
    dev_->SetPremultipliedOutput(c.premultiplied);
    dev_->BindTexture(t);
    Quad(0, 0, 8, 8, c.vertex);
    dev_->SetPremultipliedOutput(false);
    dev_->BindTexture(0);
    const auto p = Pixel(3, 3);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(p[i], c.want[i], 1) << "channel " << i;
    dev_->DestroyTexture(t);
  }
}

// A picture drawn one texel per pixel reads its texels exactly under linear filtering (the device
// samples such quads as nearest); drawn at twice its size, linear filtering still blends.
TEST_F(GlDeviceTest, LinearFilterOneTexelPerPixelKeepsTexelsAndStillBlendsWhenScaled) {
  const uint8_t texels[8] = {255, 0, 0, 255, 0, 0, 255, 255};  // red, blue
  const plat::TextureId t = dev_->CreateTexture(2, 1, texels);
  ASSERT_NE(t, 0u);
  dev_->SetZEnable(false);
  dev_->SetLinearFilter(true);
  dev_->SetBlend(BlendFactor::SrcAlpha, BlendFactor::InvSrcAlpha);
  dev_->BindTexture(t);
  Quad(10, 10, 2, 1, 0xFFFFFFFFu);
  Quad(20, 10, 4, 1, 0xFFFFFFFFu);
  dev_->BindTexture(0);
  EXPECT_EQ(Pixel(10, 10), (std::array<uint8_t, 4>{255, 0, 0, 255}));
  EXPECT_EQ(Pixel(11, 10), (std::array<uint8_t, 4>{0, 0, 255, 255}));
  // At twice the size the inner pixels fall between the texels.
  const auto mid = Pixel(21, 10);
  EXPECT_GT(mid[0], 100);
  EXPECT_GT(mid[2], 20);
}

TEST_F(GlDeviceTest, WrapRepeatsAndClampStretchesTheEdge) {
  const uint8_t texels[8] = {255, 0, 0, 255, 0, 0, 255, 255};  // red, blue
  const plat::TextureId t = dev_->CreateTexture(2, 1, texels);
  dev_->SetZEnable(false);
  dev_->SetBlend(BlendFactor::One, BlendFactor::Zero);
  dev_->BindTexture(t);
  // u from 0 to 2 over 8 pixels: wrap shows red, blue, red, blue; clamp red, blue, blue, blue.
  const auto quad = [&](float y) {
    const ScreenVertex v[4] = {{-0.5f, y - 0.5f, 0.5f, 1, 0xFFFFFFFFu, 0, 0},
                               {7.5f, y - 0.5f, 0.5f, 1, 0xFFFFFFFFu, 2, 0},
                               {-0.5f, y + 1.5f, 0.5f, 1, 0xFFFFFFFFu, 0, 1},
                               {7.5f, y + 1.5f, 0.5f, 1, 0xFFFFFFFFu, 2, 1}};
    dev_->DrawScreenQuad(v);
  };
  dev_->SetTextureWrap(true);
  quad(0);
  dev_->SetTextureWrap(false);
  quad(4);
  const int wrapRed[8] = {255, 255, 0, 0, 255, 255, 0, 0};
  const int clampRed[8] = {255, 255, 0, 0, 0, 0, 0, 0};
  for (int x = 0; x < 8; ++x) {
    EXPECT_EQ(Pixel(x, 0)[0], wrapRed[x]) << "wrap " << x;
    EXPECT_EQ(Pixel(x, 4)[0], clampRed[x]) << "clamp " << x;
  }
}

TEST_F(GlDeviceTest, DepthTestIsLessOrEqualAndCanBeSwitchedOff) {
  dev_->SetBlend(BlendFactor::One, BlendFactor::Zero);
  dev_->SetZEnable(true);
  Quad(0, 0, 8, 8, 0xFFFF0000u, 0.5f);
  Quad(0, 0, 8, 8, 0xFF00FF00u, 0.5f);  // equal depth: drawn (less-or-equal)
  Quad(0, 0, 8, 8, 0xFF0000FFu, 0.7f);  // farther: hidden
  EXPECT_EQ(Pixel(4, 4)[1], 255);
  EXPECT_EQ(Pixel(4, 4)[2], 0);
  dev_->SetZEnable(false);
  Quad(0, 0, 8, 8, 0xFF0000FFu, 0.9f);
  EXPECT_EQ(Pixel(4, 4)[2], 255);
}

// A clear of the whole depth buffer holds for depth-tested draws that come after draws without
// depth, and a clear of part of it changes that part alone.
TEST_F(GlDeviceTest, DepthClearsHoldForLaterDrawsThatTestDepth) {
  struct Case {
    float z;        // depth of the tested quad
    uint8_t left;   // green where the whole clear (0.3) holds
    uint8_t right;  // green where the right half was cleared again (to 1.0)
  } cases[] = {{0.2f, 255, 255}, {0.3f, 255, 255}, {0.5f, 0, 255}, {1.0f, 0, 255}};
  for (const Case& c : cases) {
    dev_->SetBlend(BlendFactor::One, BlendFactor::Zero);
    dev_->Clear(true, true, 0xFF000000u, 0.3f);
    dev_->SetZEnable(false);
    Quad(0, 0, 64, 16, 0xFFFF0000u);  // draws without depth come first
    dev_->SetViewport(32, 0, 32, 16, 0.0f, 1.0f);
    dev_->Clear(false, true, 0, 1.0f);
    dev_->SetViewport(0, 0, 256, 128, 0.0f, 1.0f);
    dev_->SetZEnable(true);
    Quad(0, 0, 64, 16, 0xFF00FF00u, c.z);
    EXPECT_EQ(Pixel(8, 8)[1], c.left) << "z " << c.z;
    EXPECT_EQ(Pixel(40, 8)[1], c.right) << "z " << c.z;
  }
}

// Scaled, tinted, blended and filtered quads, inside the target and across its edges, show the
// same pixels whether the target is drawn with its depth buffer (depth-tested quads that all pass)
// or without it.
TEST_F(GlDeviceTest, QuadsShowTheSamePixelsWithOrWithoutTheDepthBuffer) {
  std::vector<uint8_t> px(8 * 8 * 4);
  for (size_t i = 0; i < px.size(); ++i) px[i] = static_cast<uint8_t>(i * 53 + 7);
  const plat::TextureId tex = dev_->CreateTexture(8, 8, px.data());
  ASSERT_NE(tex, 0u);
  auto frame = [&](bool depth) {
    dev_->SetBlend(BlendFactor::SrcAlpha, BlendFactor::InvSrcAlpha);
    dev_->Clear(true, true, 0xFF203040u, 1.0f);
    dev_->SetZEnable(depth);
    dev_->BindTexture(tex);
    // Batches inside the target first, then batches across its edges.
    for (int pass = 0; pass < 4; ++pass) {
      const bool across = pass >= 2;
      dev_->SetLinearFilter(pass % 2 == 1);
      for (int i = 0; i < 40; ++i) {
        const float w = static_cast<float>(3 + i * 5 % 29);  // from minified to four times as large
        const float h = w * (i % 3 == 0 ? 0.5f : 1.0f);
        const uint32_t colour = (i % 4 == 0 ? 0x80000000u : 0xFF000000u) | static_cast<uint32_t>(i * 40503u);
        const float x = across ? static_cast<float>(i % 2 == 0 ? -10 : 240) : static_cast<float>(1 + i * 47 % 220);
        const float y = static_cast<float>(i * 31 % 90) + (across && i % 5 == 0 ? 100.0f : 1.0f);
        Quad(x, y, w, h, colour);
      }
      dev_->Flush();
    }
    dev_->SetLinearFilter(false);
    dev_->BindTexture(0);
    std::vector<uint8_t> all;
    EXPECT_TRUE(dev_->ReadBackBuffer(plat::Rect{0, 0, 256, 128}, &all));
    return all;
  };
  EXPECT_EQ(frame(false), frame(true));
}

// A batch of many overlapping opaque quads (drawn front to back behind the scenes) shows what the
// same quads show drawn a few at a time, in their order: frame after frame as the quads move, and
// with depth-tested quads after it that find the depth the frame's clear left.
TEST_F(GlDeviceTest, OverlappingOpaqueQuadsShowTheLastQuadOnTop) {
  std::vector<uint8_t> px(8 * 8 * 4);
  for (size_t i = 0; i < px.size(); ++i) px[i] = i % 4 == 3 ? 255 : static_cast<uint8_t>(i * 29);
  const plat::TextureId tex = dev_->CreateTexture(8, 8, px.data());
  ASSERT_NE(tex, 0u);
  auto frame = [&](int shift, int perBatch, bool tested) {
    dev_->SetBlend(BlendFactor::SrcAlpha, BlendFactor::InvSrcAlpha);
    dev_->Clear(true, true, 0xFF102030u, 1.0f);
    dev_->SetZEnable(false);
    dev_->BindTexture(tex);
    for (int i = 0; i < 300; ++i) {
      const uint32_t colour = i % 3 == 0 ? 0xFFFFFFFFu : 0xFF000000u | static_cast<uint32_t>(i * 2654435761u >> 8);
      const int k = i + shift;
      Quad(static_cast<float>(1 + k * 37 % 220), static_cast<float>(1 + k * 53 % 96), static_cast<float>(8 + i % 24),
           static_cast<float>(8 + i * 7 % 20), colour);
      if ((i + 1) % perBatch == 0) dev_->Flush();
    }
    dev_->BindTexture(0);
    if (tested) {
      dev_->SetZEnable(true);
      Quad(100, 40, 50, 50, 0xFF00FF00u, 0.9f);  // passes only where the depth is the clear's 1.0
    }
    std::vector<uint8_t> all;
    EXPECT_TRUE(dev_->ReadBackBuffer(plat::Rect{0, 0, 256, 128}, &all));
    return all;
  };
  // Frames in a row (each batch below the one before in the borrowed buffer), then one whose
  // depth-tested quad takes the buffer back.
  const struct {
    int shift;
    bool tested;
  } frames[] = {{0, false}, {5, false}, {11, false}, {3, true}, {7, false}};
  for (const auto& f : frames) {
    const std::vector<uint8_t> oneBatch = frame(f.shift, 1000, f.tested);
    EXPECT_EQ(oneBatch, frame(f.shift, 16, f.tested)) << "shift " << f.shift;
    if (f.tested) {
      EXPECT_EQ(oneBatch[(60 * 256 + 120) * 4 + 1], 255);  // the depth-tested quad is on top
    }
  }
}

// Many overlapping opaque pictures drawn texel for pixel, as sprites are, show in one batch (each
// cut behind the scenes to the part no later picture covers) what they show drawn a few at a time
// in their order: mirrored and tinted pictures, pictures across the target's edges and pictures
// hidden whole, frame after frame as they move, in the back buffer and in a target drawn through
// a viewport on part of it.
TEST_F(GlDeviceTest, OverlappingPicturesCutToWhatShowsKeepEveryPixel) {
  constexpr int kAtlas = 64;
  std::vector<uint8_t> px(kAtlas * kAtlas * 4);
  for (size_t i = 0; i < px.size(); ++i) px[i] = i % 4 == 3 ? 255 : static_cast<uint8_t>(i * 2654435761u >> 13);
  const plat::TextureId atlas = dev_->CreateTexture(kAtlas, kAtlas, px.data());
  ASSERT_NE(atlas, 0u);
  const plat::TextureId target = dev_->CreateRenderTarget(200, 100);
  ASSERT_NE(target, 0u);
  auto picture = [&](float x, float y, int cx, int cy, int w, int h, bool mirror, uint32_t argb) {
    float u0 = static_cast<float>(cx) / kAtlas, u1 = static_cast<float>(cx + w) / kAtlas;
    const float v0 = static_cast<float>(cy) / kAtlas, v1 = static_cast<float>(cy + h) / kAtlas;
    if (mirror) std::swap(u0, u1);
    const float fw = static_cast<float>(w), fh = static_cast<float>(h);
    const ScreenVertex v[4] = {{x - 0.5f, y - 0.5f, 0.5f, 1, argb, u0, v0},
                               {x + fw - 0.5f, y - 0.5f, 0.5f, 1, argb, u1, v0},
                               {x - 0.5f, y + fh - 0.5f, 0.5f, 1, argb, u0, v1},
                               {x + fw - 0.5f, y + fh - 0.5f, 0.5f, 1, argb, u1, v1}};
    dev_->DrawScreenQuad(v);
  };
  auto frame = [&](int shift, int perBatch, bool intoTarget) {
    if (intoTarget) {
      EXPECT_TRUE(dev_->SetRenderTarget(target));
      dev_->SetViewport(20, 10, 160, 80, 0.0f, 1.0f);
    }
    dev_->SetBlend(BlendFactor::SrcAlpha, BlendFactor::InvSrcAlpha);
    dev_->Clear(true, true, 0xFF102030u, 1.0f);
    dev_->SetZEnable(false);
    dev_->BindTexture(atlas);
    for (int i = 0; i < 300; ++i) {
      const int k = i + shift;
      const int w = 4 + i * 7 % 29, h = 4 + i * 11 % 23;
      const float x = static_cast<float>(k * 37 % 300 - 30), y = static_cast<float>(k * 53 % 150 - 20);
      const uint32_t colour = i % 3 == 0 ? 0xFFFFFFFFu : 0xFF000000u | (static_cast<uint32_t>(i) * 2654435761u >> 8);
      if (i % 10 == 0) picture(x, y, 1, 2, w, h, false, colour);  // hidden whole by the next
      picture(x, y, i * 13 % (kAtlas - w), i * 17 % (kAtlas - h), w, h, i % 4 == 1, colour);
      if ((i + 1) % perBatch == 0) dev_->Flush();
    }
    dev_->BindTexture(0);
    std::vector<uint8_t> all;
    if (intoTarget) {
      dev_->Flush();
      EXPECT_TRUE(dev_->SetRenderTarget(0));
      dev_->SetViewport(0, 0, 256, 128, 0.0f, 1.0f);
      EXPECT_TRUE(dev_->ReadTexture(target, &all));
    } else {
      EXPECT_TRUE(dev_->ReadBackBuffer(plat::Rect{0, 0, 256, 128}, &all));
    }
    return all;
  };
  for (const bool intoTarget : {false, true}) {
    for (const int shift : {0, 5, 11}) {
      EXPECT_EQ(frame(shift, 1000, intoTarget), frame(shift, 16, intoTarget))
          << (intoTarget ? "target" : "back buffer") << ", shift " << shift;
    }
  }
}

TEST_F(GlDeviceTest, FlatShadingTakesEachTrianglesFirstVertex) {
  dev_->SetZEnable(false);
  dev_->SetBlend(BlendFactor::One, BlendFactor::Zero);
  dev_->SetFlatShading(true);
  const ScreenVertex v[4] = {{-0.5f, -0.5f, 0.5f, 1, 0xFFFF0000u, 0, 0},
                             {31.5f, -0.5f, 0.5f, 1, 0xFF00FF00u, 1, 0},
                             {-0.5f, 31.5f, 0.5f, 1, 0xFF0000FFu, 0, 1},
                             {31.5f, 31.5f, 0.5f, 1, 0xFFFFFFFFu, 1, 1}};
  dev_->DrawScreenQuad(v);
  const auto upperLeft = Pixel(2, 2), lowerRight = Pixel(29, 29);
  EXPECT_EQ(upperLeft[0], 255);  // triangle 0,1,2: vertex 0's red
  EXPECT_EQ(upperLeft[1], 0);
  EXPECT_EQ(lowerRight[1], 255);  // triangle 1,3,2: vertex 1's green
  EXPECT_EQ(lowerRight[0], 0);
}

TEST_F(GlDeviceTest, RenderTargetKeepsOrientationWhenSampled) {
  const plat::TextureId target = dev_->CreateRenderTarget(16, 16);
  ASSERT_NE(target, 0u);
  dev_->SetZEnable(false);
  dev_->SetBlend(BlendFactor::One, BlendFactor::Zero);
  ASSERT_TRUE(dev_->SetRenderTarget(target));
  dev_->Clear(true, true, 0x00000000u, 1.0f);
  Quad(0, 0, 16, 4, 0xFFFF0000u);  // a red band along the top
  ASSERT_TRUE(dev_->SetRenderTarget(0));
  std::vector<uint8_t> tex;
  ASSERT_TRUE(dev_->ReadTexture(target, &tex));
  EXPECT_EQ(tex[0], 255);                // row 0 is the top
  EXPECT_EQ(tex[(15 * 16) * 4 + 3], 0);  // the bottom stays transparent
  dev_->BindTexture(target);
  Quad(40, 40, 16, 16, 0xFFFFFFFFu);
  dev_->BindTexture(0);
  EXPECT_EQ(Pixel(45, 41)[0], 255);
  EXPECT_EQ(Pixel(45, 54)[0], 0);
}

TEST_F(GlDeviceTest, UpdateAndCopyRespectBounds) {
  const plat::TextureId a = dev_->CreateTexture(8, 8, nullptr);
  const plat::TextureId b = dev_->CreateTexture(4, 4, nullptr);
  std::vector<uint8_t> red(4 * 4 * 4, 0);
  for (size_t i = 0; i < red.size(); i += 4) red[i] = red[i + 3] = 255;
  EXPECT_TRUE(dev_->UpdateTexture(a, plat::Rect{4, 4, 4, 4}, red.data(), 16));
  EXPECT_FALSE(dev_->UpdateTexture(a, plat::Rect{5, 5, 4, 4}, red.data(), 16));
  EXPECT_FALSE(dev_->UpdateTexture(a, plat::Rect{-1, 0, 4, 4}, red.data(), 16));
  EXPECT_TRUE(dev_->CopyTexture(a, plat::Rect{4, 4, 2, 2}, b, 1, 1));
  EXPECT_FALSE(dev_->CopyTexture(a, plat::Rect{6, 6, 4, 4}, b, 0, 0));
  std::vector<uint8_t> px;
  ASSERT_TRUE(dev_->ReadTexture(b, &px));
  EXPECT_EQ(px[(1 * 4 + 1) * 4], 255);
  EXPECT_EQ(px[0], 0);
}

TEST_F(GlDeviceTest, PresentLetterboxesIntoTheDestinationRectangle) {
  dev_->SetZEnable(false);
  Quad(0, 0, 256, 128, 0xFFFFFFFFu);
  const int dw = Context()->DrawableWidth(), dh = Context()->DrawableHeight();
  // Half size, offset by (10, 20) from the top-left; a negative offset must not fail.
  EXPECT_TRUE(dev_->Present(plat::Rect{0, 0, 256, 128}, plat::Rect{-8, -8, 128, 64}, dw, dh));
  ASSERT_TRUE(dev_->Present(plat::Rect{0, 0, 256, 128}, plat::Rect{10, 20, 128, 64}, dw, dh));
  // Read the window: bottom-up rows in GL.
  std::vector<uint8_t> win(static_cast<size_t>(dw) * dh * 4);
  glReadPixelsForTest(dw, dh, win.data());
  auto at = [&](int x, int y) { return win[((dh - 1 - y) * dw + x) * 4]; };
  EXPECT_EQ(at(10, 20), 255);
  EXPECT_EQ(at(137, 83), 255);
  EXPECT_EQ(at(9, 20), 0);
  EXPECT_EQ(at(138, 20), 0);
  EXPECT_EQ(at(10, 84), 0);
}

TEST_F(GlDeviceTest, ResetKeepsHandlesAndClearsTargets) {
  const plat::TextureId target = dev_->CreateRenderTarget(4, 4);
  const uint8_t px[4] = {1, 2, 3, 4};
  const plat::TextureId tex = dev_->CreateTexture(1, 1, px);
  ASSERT_TRUE(dev_->SetRenderTarget(target));
  dev_->Clear(true, false, 0xFFFFFFFFu, 1.0f);
  ASSERT_TRUE(dev_->SetRenderTarget(0));
  dev_->SimulateLoss();
  EXPECT_TRUE(dev_->IsLost());
  EXPECT_TRUE(dev_->Reset());
  EXPECT_FALSE(dev_->IsLost());
  std::vector<uint8_t> t, u;
  ASSERT_TRUE(dev_->ReadTexture(target, &t));
  ASSERT_TRUE(dev_->ReadTexture(tex, &u));
  EXPECT_EQ(t[0], 0);
  EXPECT_EQ(u[0], 1);
}

// A frame drawn again only where it differs from the frame before shows what the frame drawn whole
// shows: quads that move or change colour, a picture whose contents change, a target drawn anew
// and shown, a program whose uniform changes, depth-tested quads, and frames that stay the same.
TEST_F(GlDeviceTest, FramesDrawnWhereTheyChangedShowWhatWholeFramesShow) {
  auto pattern = [](int seed) {
    std::vector<uint8_t> px(8 * 8 * 4);
    for (size_t i = 0; i < px.size(); ++i) px[i] = static_cast<uint8_t>(i * 37 + seed * 101);
    return px;
  };
  const plat::TextureId tex = dev_->CreateTexture(8, 8, pattern(0).data());
  const plat::TextureId target = dev_->CreateRenderTarget(16, 16);
  ASSERT_NE(tex, 0u);
  ASSERT_NE(target, 0u);
  std::string log;
  const plat::ProgramId tint = dev_->CreateProgram(nullptr, R"(#version 330 core
in vec4 vColor;
in vec2 vUv;
uniform sampler2D Tex0;
uniform vec4 tint;
out vec4 oColor;
void main() { oColor = texture(Tex0, vUv) * vColor * tint; }
)",
                                                   &log);
  ASSERT_NE(tint, 0u) << log;
  const int tintAt = dev_->UniformLocation(tint, "tint");
  auto frame = [&](int i) {
    if (i == 0 || i == 7) {
      const std::vector<uint8_t> px = pattern(i);
      EXPECT_TRUE(dev_->UpdateTexture(tex, plat::Rect{0, 0, 8, 8}, px.data(), 8 * 4));
    }
    if (i % 3 == 0) {
      EXPECT_TRUE(dev_->SetRenderTarget(target));
      dev_->Clear(true, true, 0xFF000000u | static_cast<uint32_t>(i * 20), 1.0f);
      dev_->SetZEnable(false);
      dev_->BindTexture(0);
      Quad(static_cast<float>(i % 5), 4, 6, 6, 0xFFFFFF00u);
      EXPECT_TRUE(dev_->SetRenderTarget(0));
    }
    dev_->Clear(true, true, 0xFF102030u, 1.0f);
    dev_->SetZEnable(false);
    dev_->BindTexture(tex);
    dev_->SetLinearFilter(true);
    Quad(10.0f + static_cast<float>(i % 4) * 5.5f, 20, 32, 32, 0xFFFFFFFFu);
    dev_->SetLinearFilter(false);
    dev_->BindTexture(0);
    Quad(200, 10, 20, 20, i == 5 ? 0xFF00FF00u : 0x80FF0000u);
    dev_->BindTexture(target);
    Quad(100, 60, 16, 16, 0xFFFFFFFFu);
    const float t[4] = {1.0f, i >= 4 ? 0.5f : 1.0f, 1.0f, 1.0f};
    dev_->SetUniformFloats(tint, tintAt, 4, 1, t);
    dev_->UseProgram(tint);
    dev_->BindTexture(tex);
    Quad(150, 80, 24, 24, 0xFFFFFFFFu);
    dev_->UseProgram(0);
    dev_->BindTexture(0);
    dev_->SetZEnable(true);
    Quad(60, 60, 30, 30, 0xFF0000FFu, 0.3f);
    Quad(70.0f + static_cast<float>(i % 2) * 4.0f, 65, 30, 30, 0xFF00FF00u, 0.6f);
    EXPECT_TRUE(dev_->Present(plat::Rect{0, 0, 256, 128}, plat::Rect{0, 0, 256, 128}, 320, 200));
    std::vector<uint8_t> all;
    EXPECT_TRUE(dev_->ReadBackBuffer(plat::Rect{0, 0, 256, 128}, &all));
    return all;
  };
  const int frames[] = {0, 1, 1, 2, 3, 4, 4, 5, 6, 7, 8, 8, 9};
  dev_->SetRedrawWhole(true);
  std::vector<std::vector<uint8_t>> whole;
  for (int i : frames) whole.push_back(frame(i));
  dev_->SetRedrawWhole(false);
  for (size_t k = 0; k < std::size(frames); ++k) EXPECT_EQ(frame(frames[k]), whole[k]) << "frame " << frames[k];
}

// Meshes in "over" blending: one whose vertex colours and texture are all opaque shows its own
// colour (blending may be left off), one with a translucent vertex colour or texel still blends.
TEST_F(GlDeviceTest, MeshesBlendUnlessEveryVertexAndTexelIsOpaque) {
  const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  dev_->SetWorld(identity);
  dev_->SetView(identity);
  dev_->SetProjection(identity);
  dev_->SetZEnable(false);
  dev_->SetBlend(BlendFactor::SrcAlpha, BlendFactor::InvSrcAlpha);
  const uint8_t half[4] = {255, 255, 255, 128}, whole[4] = {255, 255, 255, 255};
  const plat::TextureId translucent = dev_->CreateTexture(1, 1, half), opaque = dev_->CreateTexture(1, 1, whole);
  struct Case {
    const char* what;
    uint32_t corner;  // the colour of the bottom left corner; the others opaque red
    plat::TextureId texture;
    bool blends;
  } cases[] = {
      {"opaque", 0xFFFF0000u, opaque, false},
      {"no texture", 0xFFFF0000u, 0, false},
      {"a translucent texel", 0xFFFF0000u, translucent, true},
      {"a translucent corner", 0x00FF0000u, opaque, true},
  };
  for (const Case& c : cases) {
    dev_->Clear(true, true, 0xFF0000FFu, 1.0f);
    const plat::MeshVertex v[4] = {{-1, -1, 0.5f, 0, 0, 1, c.corner, 0, 0},
                                   {1, -1, 0.5f, 0, 0, 1, 0xFFFF0000u, 1, 0},
                                   {-1, 1, 0.5f, 0, 0, 1, 0xFFFF0000u, 0, 1},
                                   {1, 1, 0.5f, 0, 0, 1, 0xFFFF0000u, 1, 1}};
    const uint16_t idx[6] = {0, 1, 2, 1, 3, 2};
    const plat::MeshId mesh = dev_->CreateMesh(v, 4, idx, 6);
    ASSERT_NE(mesh, 0u);
    dev_->BindTexture(c.texture);
    dev_->DrawMesh(mesh, 0, 6);
    // Near the bottom left corner: red over the blue, or blue showing through.
    const std::array<uint8_t, 4> p = Pixel(16, 112);
    if (c.blends) {
      EXPECT_GT(p[2], 30) << c.what;
      EXPECT_LT(p[0], 230) << c.what;
    } else {
      EXPECT_EQ(p[0], 255) << c.what;
      EXPECT_EQ(p[2], 0) << c.what;
    }
    dev_->DestroyMesh(mesh);
  }
  dev_->DestroyTexture(translucent);
  dev_->DestroyTexture(opaque);
}

}  // namespace
