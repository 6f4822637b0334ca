// The SDL window on the offscreen driver: the usable client size and the windowed size it gives.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "platform/sdl/area_present.h"
#include "platform/sdl/window.h"

namespace {

TEST(WindowTest, UsableClientSizeFitsTheDesktopAndSizesTheWindow) {
  plat::Window::Options o;
  o.titleUtf8 = "window test";
  o.hidden = true;
  std::unique_ptr<plat::Window> w = plat::Window::Create(o);
  if (!w) GTEST_SKIP() << "no video driver";
  int desktopW = 0, desktopH = 0, usableW = 0, usableH = 0;
  ASSERT_TRUE(w->GetDesktopSize(desktopW, desktopH));
  ASSERT_TRUE(w->GetUsableClientSize(usableW, usableH));
  EXPECT_GT(usableW, 0);
  EXPECT_GT(usableH, 0);
  EXPECT_LE(usableW, desktopW);
  EXPECT_LE(usableH, desktopH);
  // A window of a smaller client size than it was made with gets exactly that drawable.
  const int cw = usableW / 2 / 16 * 16, ch = cw / 16 * 9;
  ASSERT_TRUE(w->SetFullscreenDesktop(false, cw, ch));
  int dw = 0, dh = 0;
  w->GetDrawableSize(dw, dh);
  EXPECT_EQ(dw, cw);
  EXPECT_EQ(dh, ch);
  EXPECT_FALSE(w->IsFullscreen());
}

// Boxes take the focus from the game: a full-screen game window must not be minimised for that.
TEST(WindowTest, FullScreenWindowIsNotMinimisedOnFocusLoss) {
  ASSERT_TRUE(plat::InitVideo());
  const char* hint = SDL_GetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS);
  ASSERT_NE(hint, nullptr);
  EXPECT_STREQ(hint, "0");
}

// Extension lists are matched by whole names.
TEST(WindowTest, ExtensionListedMatchesWholeNamesOnly) {
  struct Case {
    const char* list;
    bool listed;
  };
  const Case cases[] = {
      {"GLX_MESA_copy_sub_buffer", true},
      {"GLX_ARB_a GLX_MESA_copy_sub_buffer GLX_ARB_b", true},
      {"GLX_ARB_a GLX_MESA_copy_sub_buffer", true},
      {"GLX_MESA_copy_sub_buffer_2 GLX_ARB_a", false},
      {"XGLX_MESA_copy_sub_buffer", false},
      {"GLX_MESA_copy_sub_bufferX GLX_MESA_copy_sub_buffer", true},
      {"", false},
      {nullptr, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(plat::ExtensionListed(c.list, "GLX_MESA_copy_sub_buffer"), c.listed) << (c.list ? c.list : "(null)");
}

// Without GLX (the offscreen driver draws through EGL) the window swaps whole buffers, and showing
// an area does nothing.
TEST(WindowTest, WithoutCopySubBufferTheWindowSwaps) {
  ASSERT_TRUE(plat::InitVideo());
  if (std::strcmp(SDL_GetCurrentVideoDriver(), "offscreen") != 0) GTEST_SKIP() << "not the offscreen driver";
  plat::Window::Options o;
  o.titleUtf8 = "window test";
  o.hidden = true;
  std::unique_ptr<plat::Window> w = plat::Window::Create(o);
  ASSERT_NE(w, nullptr);
  if (!w->CreateGlContext()) GTEST_SKIP() << "no OpenGL context";
  EXPECT_FALSE(w->CanShowArea());
  w->ShowArea(0, 0, 16, 16, 720);
  w->SwapBuffers();
  w->DestroyGlContext();
}

}  // namespace
