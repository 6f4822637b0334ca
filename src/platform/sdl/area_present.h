// Showing part of a window's OpenGL back buffer: where the window system offers it (X11 with GLX's
// copy-sub-buffer extension, as Mesa's software GLX does), a rectangle of the back buffer is put on
// the screen and the back buffer keeps its picture. A software swap copies the whole window to the
// display server on every frame; a small change then costs a small copy.
#pragma once
#include <memory>

struct SDL_Window;

namespace plat {

class AreaPresenter {
 public:
  // For the window whose GL context is current on this thread. Null where the extension is not
  // offered (another window system, EGL, no extension) and with V4_SWAP_BUFFERS=1.
  static std::unique_ptr<AreaPresenter> Create(SDL_Window* window);
  virtual ~AreaPresenter() = default;
  // Shows the rectangle (drawable pixels, row 0 at the top) of a drawable drawableH rows high.
  // Thread with the context current.
  virtual void Show(int x, int y, int w, int h, int drawableH) = 0;
};

// Whether a space-separated extension list names the extension (whole names only).
bool ExtensionListed(const char* list, const char* name);

}  // namespace plat
