// The GL reference of the programs that draw on the OpenGL device (v4_add_bench ... GL_REFERENCE):
// a bare frame as the device shows one. A 1280 x 720 target (colour and depth) is cleared, copied
// to the window's back buffer, the window is swapped and the frame finished. Its own hidden window
// and context are made for each measurement and dropped after it; the context current before (a
// benchmark may keep one between its runs) is current again afterwards.
#include <SDL.h>
#include <epoxy/gl.h>
#include <time.h>

#include <algorithm>
#include <vector>

#include "bench/support/bench_target.h"

namespace {

constexpr int kW = 1280, kH = 720;

// <chrono> does not build with the CP932 execution charset.
double NowMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) * 1e-6;
}

double MeasureBareFrames() {
  SDL_Window* oldWindow = SDL_GL_GetCurrentWindow();
  SDL_GLContext oldContext = SDL_GL_GetCurrentContext();
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return -1.0;
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_Window* window = SDL_CreateWindow("v4 bench reference", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, kW, kH,
                                        SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
  SDL_GLContext context = window ? SDL_GL_CreateContext(window) : nullptr;
  double result = -1.0;
  if (context && SDL_GL_MakeCurrent(window, context) == 0) {
    SDL_GL_SetSwapInterval(0);
    GLuint fbo = 0, colour = 0, depth = 0;
    glGenFramebuffers(1, &fbo);
    glGenRenderbuffers(1, &colour);
    glGenRenderbuffers(1, &depth);
    glBindRenderbuffer(GL_RENDERBUFFER, colour);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, kW, kH);
    glBindRenderbuffer(GL_RENDERBUFFER, depth);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, kW, kH);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depth);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE) {
      int frame = 0;
      auto bareFrame = [&] {
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        glViewport(0, 0, kW, kH);
        // A colour that changes every frame: nothing can keep the last one.
        glClearColor(static_cast<float>(frame % 7) / 7.0f, 0.25f, static_cast<float>(frame % 3) / 3.0f, 1.0f);
        glClearDepth(1.0);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        glBlitFramebuffer(0, 0, kW, kH, 0, 0, kW, kH, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        SDL_GL_SwapWindow(window);
        glFinish();
        ++frame;
      };
      for (int i = 0; i < 4; ++i) bareFrame();  // the driver's first-use work stays out
      // Three spans of 12 frames; the median span's mean per frame.
      std::vector<double> spans;
      for (int span = 0; span < 3; ++span) {
        const double t0 = NowMs();
        for (int i = 0; i < 12; ++i) bareFrame();
        spans.push_back((NowMs() - t0) / 12.0);
      }
      std::sort(spans.begin(), spans.end());
      result = spans[1];
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &fbo);
    glDeleteRenderbuffers(1, &colour);
    glDeleteRenderbuffers(1, &depth);
  }
  if (context) {
    SDL_GL_MakeCurrent(window, nullptr);
    SDL_GL_DeleteContext(context);
  }
  if (window) SDL_DestroyWindow(window);
  if (oldContext) SDL_GL_MakeCurrent(oldWindow, oldContext);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  return result;
}

const bool registered = bench::SetGlReference(&MeasureBareFrames);

}  // namespace
