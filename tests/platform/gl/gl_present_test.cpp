// Presenting into a drawable that keeps its picture: only the part that changed is drawn, and the
// drawable then shows exactly what presenting the whole picture shows.
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "platform/gl/gfx_device.h"
#include "platform/gl/gl_context.h"
#include "tests/support/offscreen_gl_suite.h"

namespace {

using plat::Rect;
using plat::ScreenVertex;

constexpr int kDrawableW = 320, kDrawableH = 200;

class GlPresentTest : public v4test::OffscreenGlSuite<kDrawableW, kDrawableH> {
 protected:
  void SetUp() override {
    ASSERT_NE(Context(), nullptr) << "no offscreen OpenGL context";
    ASSERT_EQ(Context()->DrawableWidth(), kDrawableW);
    dev_ = plat::CreateGlDevice(256, 128);
    ASSERT_NE(dev_, nullptr);
  }

  void Quad(float x, float y, float w, float h, uint32_t argb) {
    const ScreenVertex v[4] = {{x - 0.5f, y - 0.5f, 0.5f, 1, argb, 0, 0},
                               {x + w - 0.5f, y - 0.5f, 0.5f, 1, argb, 1, 0},
                               {x - 0.5f, y + h - 0.5f, 0.5f, 1, argb, 0, 1},
                               {x + w - 0.5f, y + h - 0.5f, 0.5f, 1, argb, 1, 1}};
    dev_->DrawScreenQuad(v);
  }

  // Frame i: a backdrop with a texture, a quad that moves on some frames, one that changes colour
  // on frame 4; frames 2 and 6 repeat the frame before. Frame 7 loads the backdrop's texture again
  // after drawing it, which has the device draw that frame whole as it comes.
  void Draw(int i) {
    static const int kStep[] = {0, 1, 1, 2, 2, 3, 3, 4};
    const int step = kStep[i];
    dev_->Clear(true, true, 0xFF203040u, 1.0f);
    dev_->SetZEnable(false);
    dev_->BindTexture(tex_);
    dev_->SetLinearFilter(true);
    Quad(0, 0, 256, 128, 0xFFFFFFFFu);
    if (i == 7) {
      EXPECT_TRUE(dev_->UpdateTexture(tex_, Rect{0, 0, 16, 16}, texels_.data(), 16 * 4));
    }
    dev_->BindTexture(0);
    Quad(20.0f + static_cast<float>(step) * 7.5f, 30, 24, 16, 0xC0FF8000u);
    Quad(200, 90, 10, 10, i >= 4 ? 0xFF00FF00u : 0xFF0000FFu);
  }

  // The whole drawable as GL reads it (bottom-up rows).
  static std::vector<uint8_t> Drawable() {
    std::vector<uint8_t> px(static_cast<size_t>(kDrawableW) * kDrawableH * 4);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, kDrawableW, kDrawableH, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    return px;
  }

  // Fills the drawable with a colour no frame has, so that anything not presented shows.
  static void Spoil() {
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glDisable(GL_SCISSOR_TEST);
    glViewport(0, 0, kDrawableW, kDrawableH);
    glClearColor(1, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
  }

  std::unique_ptr<plat::GfxDevice> dev_;
  plat::TextureId tex_ = 0;
  std::vector<uint8_t> texels_;
};

TEST_F(GlPresentTest, AKeptDrawableGetsOnlyTheChangedPartAndShowsTheWholePicture) {
  texels_.resize(16 * 16 * 4);
  for (size_t i = 0; i < texels_.size(); ++i) texels_[i] = static_cast<uint8_t>(i * 29 + 7);
  tex_ = dev_->CreateTexture(16, 16, texels_.data());
  ASSERT_NE(tex_, 0u);
  struct Case {
    const char* what;
    Rect dst;
  };
  const Case cases[] = {
      {"one to one, bars right and below", Rect{0, 0, 256, 128}},
      {"enlarged (linear filter), offset", Rect{10, 20, 300, 170}},
      {"reduced, offset", Rect{33, 41, 150, 75}},
      {"partly outside the drawable", Rect{-12, -6, 300, 150}},
  };
  const Rect source{0, 0, 256, 128};
  const int frames = 8;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Every frame presented whole.
    dev_->SetDrawableKept(false);
    std::vector<std::vector<uint8_t>> whole;
    for (int i = 0; i < frames; ++i) {
      Spoil();
      Draw(i);
      ASSERT_TRUE(dev_->Present(source, c.dst, kDrawableW, kDrawableH));
      Rect area;
      ASSERT_TRUE(dev_->PresentedArea(&area));
      EXPECT_EQ(area.w * area.h, kDrawableW * kDrawableH) << "frame " << i;
      whole.push_back(Drawable());
    }
    // The same frames into a kept drawable: the first whole, then only what changed.
    Spoil();
    dev_->SetDrawableKept(true);
    for (int i = 0; i < frames; ++i) {
      Draw(i);
      ASSERT_TRUE(dev_->Present(source, c.dst, kDrawableW, kDrawableH));
      Rect area;
      ASSERT_TRUE(dev_->PresentedArea(&area));
      if (i == 0) {
        EXPECT_EQ(area.w * area.h, kDrawableW * kDrawableH);
      } else if (i == 7) {
        const int w = std::min(c.dst.x + c.dst.w, kDrawableW) - std::max(c.dst.x, 0);
        const int h = std::min(c.dst.y + c.dst.h, kDrawableH) - std::max(c.dst.y, 0);
        EXPECT_EQ(area.w * area.h, w * h) << "drawn whole: the whole picture";
      } else if (i == 2 || i == 6) {
        EXPECT_EQ(area.w * area.h, 0) << "frame " << i << " repeats the one before";
      } else {
        EXPECT_GT(area.w * area.h, 0) << "frame " << i;
        EXPECT_LT(area.w * area.h, kDrawableW * kDrawableH / 4) << "frame " << i;
        EXPECT_GE(area.x, std::max(c.dst.x, 0));
        EXPECT_GE(area.y, std::max(c.dst.y, 0));
        EXPECT_LE(area.x + area.w, std::min(c.dst.x + c.dst.w, kDrawableW));
        EXPECT_LE(area.y + area.h, std::min(c.dst.y + c.dst.h, kDrawableH));
      }
      EXPECT_TRUE(Drawable() == whole[static_cast<size_t>(i)]) << "frame " << i;
    }
    // Another place for the picture: whole again.
    Draw(frames - 1);
    ASSERT_TRUE(dev_->Present(source, Rect{1, 1, 256, 128}, kDrawableW, kDrawableH));
    Rect area;
    ASSERT_TRUE(dev_->PresentedArea(&area));
    EXPECT_EQ(area.w * area.h, kDrawableW * kDrawableH);
  }
}

// Switched off and on again (another picture went into the drawable meanwhile), or after a reset,
// the next present is whole.
TEST_F(GlPresentTest, TheFirstPresentAfterTheDrawableWasLostIsWhole) {
  tex_ = 0;
  const Rect source{0, 0, 256, 128}, dst{0, 0, 256, 128};
  auto presented = [&] {
    Draw(3);
    EXPECT_TRUE(dev_->Present(source, dst, kDrawableW, kDrawableH));
    Rect area;
    EXPECT_TRUE(dev_->PresentedArea(&area));
    return area.w * area.h;
  };
  dev_->SetDrawableKept(true);
  EXPECT_EQ(presented(), kDrawableW * kDrawableH);
  EXPECT_EQ(presented(), 0);
  dev_->SetDrawableKept(true);  // still kept: nothing changes
  EXPECT_EQ(presented(), 0);
  dev_->SetDrawableKept(false);
  dev_->SetDrawableKept(true);
  EXPECT_EQ(presented(), kDrawableW * kDrawableH);
  dev_->SimulateLoss();
  ASSERT_TRUE(dev_->Reset());
  EXPECT_EQ(presented(), kDrawableW * kDrawableH);
}

}  // namespace
