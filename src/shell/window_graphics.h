// The window's present step. Whatever renders the 1280 × 720 picture (the graphics device) draws it
// into the fitted picture rectangle of the window's drawable with the GL context current on the
// frame thread; then the window swaps. With no picture source the window shows black.
#pragma once
#include <atomic>

#include "core/display_layout.h"
#include "shell/device_state.h"
#include "core/frame_services.h"

namespace plat {
class Window;
}

struct WindowPictureSource {
  virtual ~WindowPictureSource() = default;
  // Draws into layout.picture* of a drawable of layout.displayW × layout.displayH (black outside).
  // False when the device failed.
  virtual bool DrawPicture(const DisplayLayout& layout) = 0;
  // Whether the last DrawPicture drew anything; an unchanged picture is not drawn again, and then
  // the window is not swapped (the window keeps showing it).
  virtual bool PictureDrawn() const { return true; }
  // The full-screen movie's picture instead of the scenes'.
  virtual bool DrawMovie(const DisplayLayout& layout) { return DrawPicture(layout); }
  // The drawable holds what the last DrawPicture drew, and only the changed part of the drawable
  // reaches the screen: DrawPicture may then draw into the drawable only where the picture changed.
  virtual void SetDrawableKept(bool kept) {}
  // Where the last DrawPicture drew into the drawable (row 0 at the top; w or h 0 when nowhere);
  // false when unknown: the whole drawable.
  virtual bool DrawnArea(int& x, int& y, int& w, int& h) const { return false; }
  // The next DrawPicture draws the whole picture even when it did not change.
  virtual void DrawWholeNext() {}
  // Forwarded from the frame (frame thread, context current).
  virtual void UpdateRenderers() {}
  virtual void SwapRenderQueues() {}

  // Makes the drawing device with the context current (start-up, main thread); false when it
  // cannot be made. The frame thread adopts it when the timer starts.
  virtual bool CreateDevice() { return true; }
  virtual void AdoptFrameThread() {}
  // Device recovery (frame thread, context current). The defaults describe a device that is
  // never lost.
  virtual bool HasDevice() { return true; }
  virtual DeviceCoop TestCooperativeLevel() { return DeviceCoop::kOk; }
  virtual bool ResetDevice() { return true; }
  // Replaces the device (or makes one when there is none); false leaves things as they were.
  virtual bool RecreateDevice() { return true; }
};

// The frame's device for the window: draw the picture, swap. Where the window can show a part of
// its back buffer, it never swaps: the back buffer keeps the picture, the picture source draws
// into it only where the picture changed, and only that part goes to the screen (the whole after
// an expose, a movie frame or a size change). The main thread's device recovery reaches the
// picture's device on the frame thread, which owns the GL context.
class WindowGraphics : public FrameGraphics, public DeviceControl {
 public:
  WindowGraphics(plat::Window* window, WindowPictureSource* source) : window_(window), source_(source) {}
  bool RenderFrame() override;
  bool RenderMovieFrame() override;
  bool LastFramePresented() override { return presented_; }
  void UpdateRenderers() override {
    if (source_) source_->UpdateRenderers();
  }
  void SwapRenderQueues() override {
    if (source_) source_->SwapRenderQueues();
  }

  bool HasDevice() override;
  DeviceCoop TestCooperativeLevel() override;
  bool ResetDevice() override;
  bool CreateDevice3D() override;
  // The window was uncovered (main thread): the next frame shows the whole picture again.
  void NoteExposed() { exposed_.store(true); }

 private:
  // Puts the rectangle of the drawable on the screen, or the whole drawable after an expose.
  void Show(const DisplayLayout& l, int x, int y, int w, int h);
  // A drawable of a size the window system has not taken yet (never swapped since the window
  // changed size) is swapped whole once; true when it was.
  bool SwapForNewSize(const DisplayLayout& l);

  plat::Window* window_;
  WindowPictureSource* source_;
  bool presented_ = false;
  bool drawableHeld_ = false;    // frame thread: the drawable holds the picture source's last picture
  int heldW_ = 0, heldH_ = 0;    // frame thread: the drawable's size then
  int takenW_ = 0, takenH_ = 0;  // frame thread: the drawable's size at the last swap
  std::atomic<bool> exposed_{true};
};
