#include "shell/window_graphics.h"

#include <time.h>

#include "shell/frame.h"
#include "shell/frame_record.h"
#include "platform/sdl/gl_canvas.h"
#include "platform/sdl/window.h"

namespace {
double NowMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}
}  // namespace

void WindowGraphics::Show(const DisplayLayout& l, int x, int y, int w, int h) {
  if (exposed_.exchange(false)) {
    x = y = 0;
    w = l.displayW;
    h = l.displayH;
  }
  window_->ShowArea(x, y, w, h, l.displayH);
}

bool WindowGraphics::SwapForNewSize(const DisplayLayout& l) {
  if (l.displayW == takenW_ && l.displayH == takenH_) return false;
  // A back buffer that only ever shows parts of itself keeps the size the window system gave it
  // when it last swapped: after the window changed size the picture, blitted for the new size,
  // lay shifted in the old buffer (rows missing at the top, a dark band at the right). A whole
  // swap makes it take the new size; the next frame draws the whole picture into it.
  window_->SwapBuffers();
  takenW_ = l.displayW;
  takenH_ = l.displayH;
  drawableHeld_ = false;
  if (source_) source_->DrawWholeNext();
  return true;
}

bool WindowGraphics::RenderMovieFrame() {
  FrameParts& parts = CurrentFrameParts();
  const DisplayLayout l = GetDisplayLayout();
  double t = NowMs();
  // The movie may draw through a device of its own: the picture's next frame starts whole.
  drawableHeld_ = false;
  if (source_) source_->SetDrawableKept(false);
  bool ok = source_ ? source_->DrawMovie(l) : true;
  parts.draw += NowMs() - t;
  t = NowMs();
  if (window_->CanShowArea()) {
    if (!SwapForNewSize(l)) Show(l, 0, 0, l.displayW, l.displayH);
  } else {
    window_->SwapBuffers();
  }
  parts.swap += NowMs() - t;
  presented_ = true;
  return ok;
}

bool WindowGraphics::RenderFrame() {
  FrameParts& parts = CurrentFrameParts();
  const DisplayLayout l = GetDisplayLayout();
  const bool showArea = window_->CanShowArea();
  // A drawable of another size lost its picture.
  if (l.displayW != heldW_ || l.displayH != heldH_) drawableHeld_ = false;
  double t = NowMs();
  if (source_) source_->SetDrawableKept(showArea && drawableHeld_);
  bool ok = source_ ? source_->DrawPicture(l) : true;
  if (!source_) plat::GlClearAll(l.displayW, l.displayH, 0.0f, 0.0f, 0.0f);
  presented_ = !source_ || source_->PictureDrawn();
  parts.draw += NowMs() - t;
  t = NowMs();
  if (!showArea) {
    if (presented_) window_->SwapBuffers();
  } else if (presented_ && SwapForNewSize(l)) {
    heldW_ = l.displayW;
    heldH_ = l.displayH;
  } else if (presented_) {
    int x = 0, y = 0, w = l.displayW, h = l.displayH;
    if (!source_ || !source_->DrawnArea(x, y, w, h)) x = y = 0, w = l.displayW, h = l.displayH;
    Show(l, x, y, w, h);
    drawableHeld_ = source_ != nullptr && ok;
    heldW_ = l.displayW;
    heldH_ = l.displayH;
  } else if (drawableHeld_ && exposed_.load()) {
    Show(l, 0, 0, 0, 0);  // nothing changed, but the window lost what it showed
  }
  parts.swap += NowMs() - t;
  return ok;
}

bool WindowGraphics::HasDevice() {
  return !source_ || RunOnFrameThread([this] { return source_->HasDevice(); });
}

DeviceCoop WindowGraphics::TestCooperativeLevel() {
  if (!source_) return DeviceCoop::kOk;
  DeviceCoop coop = DeviceCoop::kOk;
  RunOnFrameThread([this, &coop] {
    coop = source_->TestCooperativeLevel();
    return true;
  });
  return coop;
}

bool WindowGraphics::ResetDevice() {
  return !source_ || RunOnFrameThread([this] { return source_->ResetDevice(); });
}

bool WindowGraphics::CreateDevice3D() {
  return !source_ || RunOnFrameThread([this] { return source_->RecreateDevice(); });
}
