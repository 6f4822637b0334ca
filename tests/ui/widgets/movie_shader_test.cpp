// The movie transition on the built sample movie: the movie manager plays it into the shader's
// own 640 x 360 texture, the shader hands that texture to its effect while the movie runs and
// reports itself finished when the movie ends.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <string>

#include "core/game_clock.h"
#include "core/game_file.h"
#include "movie/movie_mgr.h"
#include "render/dg_texture.h"
#include "render/effect/shader.h"
#include "render/texture_holder.h"
#include "tests/support/null_graphics.h"
#include "ui/widgets/widget_movie_port.h"
#include "tests/support/scoped_services.h"
#include "ui/widgets/widget_services.h"

namespace {

// Virtual time in milliseconds. Once installed as the game clock override, time only moves when
// the loop adds 33 to it.
uint32_t g_now = 1000;
uint32_t VirtualClock(void*) { return g_now; }

// Records every texture name the shader hands to its effect, so the test can check which texture
// went to which name.
class PatternSpy : public CDGEffect {
 public:
  bool SetTexture(const char* name, CDGTexture* t) override {
    set[name] = t;
    return true;
  }
  std::map<std::string, CDGTexture*> set;
};

// Supplies a 33 ms time step, the source texture and a colour of 255 in every channel.
class Owner : public ShaderOwner {
 public:
  float ShaderTimeStep() const override { return 33; }
  CDGTexture* ShaderSourceTexture() const override { return texture; }
  void ShaderColor(float* r, float* g, float* b, float* a) const override { *r = *g = *b = *a = 255; }
  CDGTexture* texture = nullptr;
};

TEST(MovieTransition, PlaysTheSampleMovieIntoItsTextureAndFinishes) {
  const std::filesystem::path movie = std::filesystem::path(V4_TEST_GAME_DIR) / "Data" / "media" / "op.mdm";
  ASSERT_TRUE(std::filesystem::exists(movie)) << "build the sample data first";
  // The module directory is saved here so it can be restored once the test ends.
  const std::string oldDir = GetModuleDir();
  ASSERT_TRUE(SetModuleDirFromHost(V4_TEST_GAME_DIR));
  SetGameClockOverride(&VirtualClock, nullptr);
  {
    // The inner scope ends the device manager and the installed services before the clock and
    // module directory are restored.
    v4test::NullDeviceManager nm;
    GetMovieMgr().Init();
    GetMovieMgr().SetWaitForDecoder(true);
    ScopedServices<UiServices> scopedUi([&](UiServices& sv) { sv.movies = MovieWidgetPort(); });
    ScopedServices<RenderServices> scopedRender2([&](RenderServices& sv) { sv.shaderMovies = MovieShaderPort(); });
    auto* source = new CDGTexture(nm.mgr);
    ASSERT_TRUE(source->CreateEmpty(64, 64));
    Owner owner;
    owner.texture = source;
    auto* spy = new PatternSpy();
    {
      // The transition is built after the movie ports are installed. It must own a texture and
      // report itself active before any update has run.
      CVShaderMovieTransition m("Data\\media\\op.mdm");
      m.SetUserData(&owner);
      m.SetEffect(spy);
      ASSERT_NE(m.MovieTexture()->GetTexture(), nullptr);
      EXPECT_TRUE(m.IsActive());
      int frames = 0;
      bool sawPicture = false;
      // The cap of 3000 frames, about 99 s of virtual time at 33 ms each, makes a movie that never
      // ends fail the test instead of hanging it.
      while (m.IsActive() && frames < 3000) {
        g_now += 33;
        GetMovieMgr().UpdateMovies();
        // SetParams runs after UpdateMovies so that the effect receives this frame's picture.
        m.SetParams();
        ++frames;
        std::vector<uint8_t> px;
        // The texture is read back only until one non-zero byte has been seen.
        if (!sawPicture && nm.mgr->Device()->ReadTexture(m.MovieTexture()->GetTexture()->DeviceId(), &px))
          for (uint8_t b : px) sawPicture = sawPicture || b != 0;
      }
      EXPECT_FALSE(m.IsActive()) << "the movie never ended";
      EXPECT_TRUE(sawPicture) << "no picture reached the shader's texture";
      // The movie texture is handed to the effect as PatternTex, and the owner's source texture as
      // MeshTex.
      EXPECT_EQ(spy->set["PatternTex"], m.MovieTexture()->GetTexture());
      EXPECT_EQ(spy->set["MeshTex"], source);
    }
    // These releases come after the transition's scope has closed, so the transition is destroyed
    // first.
    spy->Release();
    source->Release();
    GetMovieMgr().CloseAll();
  }
  // Clearing the override gives the real clock back to any later tests.
  SetGameClockOverride(nullptr, nullptr);
  SetModuleDir(oldDir.c_str());
}

}  // namespace
