/*
 * Decides whether a window can put just one rectangle of its OpenGL back buffer on screen, and
 * hands out a presenter for that. Create checks the environment switch first, then the X11 window
 * info. It then looks up the GLX entry points through SDL, checks that the current context draws
 * into this very window, and requires the extension to be listed by whole name. Only then does it
 * wrap the display, window and copy function in a GlxAreaPresenter. On other window systems Create
 * always returns null.
 */
#include "platform/sdl/area_present.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include <cstdlib>
#include <cstring>

#include "platform/text/log.h"

namespace plat {

bool ExtensionListed(const char* list, const char* name) {
  if (!list || !name || !*name) return false;
  const size_t n = std::strlen(name);
  // Skips ahead by the name's length after each hit. For example, in "GLX_X_foo GLX_X" looking for
  // "GLX_X", the hit at 0 is followed by '_' and is rejected; the hit at 10 follows a space and
  // ends the string, so it counts.
  for (const char* p = list; (p = std::strstr(p, name)) != nullptr; p += n) {
    const bool starts = p == list || p[-1] == ' ';
    const bool ends = p[n] == '\0' || p[n] == ' ';
    if (starts && ends) return true;
  }
  return false;
}

namespace {

#if defined(SDL_VIDEO_DRIVER_X11)
// The GLX entry points, looked up through SDL (the program does not link the GL library itself).
using GetCurrentDrawableFn = XID (*)();
using QueryExtensionsStringFn = const char* (*)(Display*, int);
using CopySubBufferFn = void (*)(Display*, XID, int, int, int, int);

class GlxAreaPresenter : public AreaPresenter {
 public:
  GlxAreaPresenter(Display* display, XID drawable, CopySubBufferFn copy)
      : display_(display), drawable_(drawable), copy_(copy) {}
  void Show(int x, int y, int w, int h, int drawableH) override {
    // GLX counts rows from the bottom. With drawableH 600, y 100 and h 50, the copy starts at row
    // 450. Empty rectangles are skipped.
    if (w > 0 && h > 0) copy_(display_, drawable_, x, drawableH - (y + h), w, h);
  }

 private:
  Display* display_;
  XID drawable_;
  CopySubBufferFn copy_;
};
#endif

}  // namespace

std::unique_ptr<AreaPresenter> AreaPresenter::Create(SDL_Window* window) {
  const char* swap = std::getenv("V4_SWAP_BUFFERS");
  // An unset or empty variable, or one starting with '0', leaves the presenter enabled.
  if (swap && *swap && swap[0] != '0') return nullptr;
#if defined(SDL_VIDEO_DRIVER_X11)
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!window || !SDL_GL_GetCurrentContext() || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
    return nullptr;
  // The context must be GLX's on this very window (not EGL's on X11).
  auto currentDrawable = reinterpret_cast<GetCurrentDrawableFn>(SDL_GL_GetProcAddress("glXGetCurrentDrawable"));
  if (!currentDrawable || currentDrawable() != info.info.x11.window) return nullptr;
  auto query = reinterpret_cast<QueryExtensionsStringFn>(SDL_GL_GetProcAddress("glXQueryExtensionsString"));
  auto copy = reinterpret_cast<CopySubBufferFn>(SDL_GL_GetProcAddress("glXCopySubBufferMESA"));
  if (!query || !copy) return nullptr;
  Display* display = info.info.x11.display;
  // Both lookups can succeed even when the server lacks the extension, so its name must also
  // appear in the screen's list.
  if (!ExtensionListed(query(display, DefaultScreen(display)), "GLX_MESA_copy_sub_buffer")) return nullptr;
  Log("sdl", "the window shows the changed part of its picture (GLX_MESA_copy_sub_buffer)");
  return std::make_unique<GlxAreaPresenter>(display, info.info.x11.window, copy);
#else
  (void)window;
  return nullptr;
#endif
}

}  // namespace plat
