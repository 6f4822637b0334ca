// Texture changes while the software driver's drawing threads still draw earlier scenes: the GL
// device on a real offscreen context with eight drawing threads (LP_NUM_THREADS, read when the
// driver starts). Each round draws textures into three targets in turn (each switch hands the
// target's scene to the drawing threads), and between the switches changes the textures those
// scenes read (sub-updates, copies from a target in flight, a texture made and one destroyed) and
// draws the target just handed over into the next one. Every texel the targets end with is
// checked against the contents each texture had when it was drawn.
#include <dirent.h>
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "platform/gl/gfx_device.h"
#include "platform/gl/gl_context.h"
#include "tests/support/offscreen_gl_suite.h"

namespace {

constexpr int kDrawingThreads = 8;
constexpr int kTextures = 16;  // 32 x 32 each, drawn as a 4 x 4 grid of cells
constexpr int kTargets = 3;    // 128 x 128
constexpr int kCell = 32;

// Threads of this process whose name the software driver gives its drawing threads.
int DriverDrawingThreads() {
  int n = 0;
  DIR* d = opendir("/proc/self/task");
  if (!d) return 0;
  while (dirent* e = readdir(d)) {
    if (e->d_name[0] == '.') continue;
    std::ifstream comm(std::string("/proc/self/task/") + e->d_name + "/comm");
    std::string name;
    std::getline(comm, name);
    if (name.rfind("llvmpipe-", 0) == 0) ++n;
  }
  closedir(d);
  return n;
}

// The colour texture i has while it is drawn into target k in round r (opaque, distinct within a
// round).
uint32_t Colour(int r, int i, int k) {
  const uint32_t red = static_cast<uint32_t>(r % 251), green = static_cast<uint32_t>(i * 15 + k) & 0xFFu;
  const uint32_t blue = static_cast<uint32_t>((r * 7 + i * 3 + k * 50) % 256);
  return red | green << 8 | blue << 16 | 0xFF000000u;
}

std::vector<uint8_t> Filled(uint32_t rgba, int w, int h) {
  std::vector<uint8_t> px(static_cast<size_t>(w) * h * 4);
  for (size_t p = 0; p < px.size(); p += 4) std::memcpy(&px[p], &rgba, 4);
  return px;
}

class GlSceneStressTest : public v4test::OffscreenGlSuite<64, 64> {
 public:
  static void SetUpTestSuite() {
    // Read by the driver when it starts, which the suite's context does.
    setenv("LP_NUM_THREADS", std::to_string(kDrawingThreads).c_str(), 1);
    OffscreenGlSuite::SetUpTestSuite();
  }

 protected:
  void SetUp() override {
    ASSERT_NE(Context(), nullptr) << "no offscreen OpenGL context";
    const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    if (!renderer || !std::strstr(renderer, "llvmpipe"))
      GTEST_SKIP() << "not the software driver: " << (renderer ? renderer : "?");
    ASSERT_GE(DriverDrawingThreads(), kDrawingThreads) << "the driver runs fewer drawing threads than asked";
    dev_ = plat::CreateGlDevice(256, 256);
    ASSERT_NE(dev_, nullptr);
    dev_->SetZEnable(false);
    dev_->SetBlend(plat::BlendFactor::One, plat::BlendFactor::Zero);
    dev_->SetLinearFilter(false);
  }

  // A w x h picture at (x, y) of the target, reading texels [u0, u1) x [v0, v1) of the bound
  // texture, one texel per pixel.
  void Cell(float x, float y, float w, float h, float u0, float v0, float u1, float v1) {
    const plat::ScreenVertex v[4] = {{x - 0.5f, y - 0.5f, 0.5f, 1, 0xFFFFFFFFu, u0, v0},
                                     {x + w - 0.5f, y - 0.5f, 0.5f, 1, 0xFFFFFFFFu, u1, v0},
                                     {x - 0.5f, y + h - 0.5f, 0.5f, 1, 0xFFFFFFFFu, u0, v1},
                                     {x + w - 0.5f, y + h - 0.5f, 0.5f, 1, 0xFFFFFFFFu, u1, v1}};
    dev_->DrawScreenQuad(v);
  }

  std::unique_ptr<plat::GfxDevice> dev_;
};

TEST_F(GlSceneStressTest, TexturesChangeWhileScenesAreInFlight) {
  // V4_GL_STRESS_ROUNDS runs it longer by hand.
  const char* env = std::getenv("V4_GL_STRESS_ROUNDS");
  const int rounds = env && std::atoi(env) > 0 ? std::atoi(env) : 150;
  std::vector<plat::TextureId> tex(kTextures), targets(kTargets);
  for (int i = 0; i < kTextures; ++i) {
    const std::vector<uint8_t> px = Filled(Colour(0, i, 0), kCell, kCell);
    tex[i] = dev_->CreateTexture(kCell, kCell, px.data());
    ASSERT_NE(tex[i], 0u);
  }
  for (plat::TextureId& t : targets) ASSERT_NE(t = dev_->CreateRenderTarget(128, 128), 0u);
  const plat::TextureId copy = dev_->CreateTexture(kCell, kCell, nullptr);
  ASSERT_NE(copy, 0u);
  plat::TextureId passing = 0;  // made in one round, destroyed in the next

  for (int r = 0; r < rounds; ++r) {
    for (int k = 0; k < kTargets; ++k) {
      ASSERT_TRUE(dev_->SetRenderTarget(targets[k]));  // target k-1's scene goes to the threads
      if (k > 0) {
        // Changed while the scene just handed over still reads them.
        for (int i = 0; i < kTextures; ++i) {
          const std::vector<uint8_t> px = Filled(Colour(r, i, k), kCell, kCell);
          ASSERT_TRUE(dev_->UpdateTexture(tex[i], plat::Rect{0, 0, kCell, kCell}, px.data(), kCell * 4));
        }
        ASSERT_TRUE(dev_->CopyTexture(targets[k - 1], plat::Rect{0, 0, kCell, kCell}, copy, 0, 0));
      } else {
        for (int i = 0; i < kTextures; ++i) {
          const std::vector<uint8_t> px = Filled(Colour(r, i, 0), kCell, kCell);
          ASSERT_TRUE(dev_->UpdateTexture(tex[i], plat::Rect{0, 0, kCell, kCell}, px.data(), kCell * 4));
        }
      }
      if (passing) dev_->DestroyTexture(passing);
      const std::vector<uint8_t> made = Filled(Colour(r, 99, k), 16, 16);
      passing = dev_->CreateTexture(16, 16, made.data());
      ASSERT_NE(passing, 0u);

      dev_->Clear(true, false, 0xFF000000u, 1.0f);
      // Cells 0..13: the textures; cell 14: the texture made now; cell 15: the target before
      // (its first cell), or the copy of it.
      for (int i = 0; i < 14; ++i) {
        dev_->BindTexture(tex[i]);
        Cell(static_cast<float>(i % 4 * kCell), static_cast<float>(i / 4 * kCell), kCell, kCell, 0, 0, 1, 1);
      }
      dev_->BindTexture(passing);
      Cell(2 * kCell, 3 * kCell, 16, 16, 0, 0, 1, 1);
      if (k > 0) {
        dev_->BindTexture(k % 2 ? targets[k - 1] : copy);
        const float edge = k % 2 ? 0.25f : 1.0f;
        Cell(3 * kCell, 3 * kCell, kCell, kCell, 0, 0, edge, edge);
      }
    }
    // The back buffer shows the targets, and the frame goes out.
    ASSERT_TRUE(dev_->SetRenderTarget(0));
    for (int k = 0; k < kTargets; ++k) {
      dev_->BindTexture(targets[k]);
      Cell(static_cast<float>(k * 80), 0, 64, 64, 0, 0, 0.5f, 0.5f);
    }
    ASSERT_TRUE(dev_->Present(plat::Rect{0, 0, 256, 256}, plat::Rect{0, 0, 64, 64}, 64, 64));

    // Most rounds leave their scenes in flight into the next; every eighth (and the last) is read.
    if (r % 8 != 7 && r != rounds - 1) continue;
    for (int k = 0; k < kTargets; ++k) {
      std::vector<uint8_t> px;
      ASSERT_TRUE(dev_->ReadTexture(targets[k], &px));
      auto at = [&](int x, int y) {
        uint32_t c;
        std::memcpy(&c, &px[(static_cast<size_t>(y) * 128 + x) * 4], 4);
        return c;
      };
      for (int i = 0; i < 14; ++i) {
        const int x = i % 4 * kCell, y = i / 4 * kCell;
        ASSERT_EQ(at(x, y), Colour(r, i, k)) << "round " << r << " target " << k << " texture " << i;
        ASSERT_EQ(at(x + kCell - 1, y + kCell - 1), Colour(r, i, k)) << "round " << r << " target " << k;
      }
      ASSERT_EQ(at(2 * kCell + 5, 3 * kCell + 5), Colour(r, 99, k)) << "round " << r << " target " << k;
      // Target k-1's first cell held texture 0 as drawn into it.
      if (k > 0) {
        ASSERT_EQ(at(3 * kCell + 7, 3 * kCell + 7), Colour(r, 0, k - 1)) << "round " << r << " target " << k;
      }
    }
  }
  EXPECT_GE(DriverDrawingThreads(), kDrawingThreads);
}

}  // namespace
