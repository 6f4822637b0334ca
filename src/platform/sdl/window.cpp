#include "platform/sdl/window.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <type_traits>

#include "platform/sdl/area_present.h"
#include "platform/sdl/process.h"
#include "platform/text/log.h"

namespace plat {

namespace {
std::once_flag g_videoOnce;
bool g_videoOk = false;
}  // namespace

bool InitVideo() {
  std::call_once(g_videoOnce, [] {
    // Termination signals are the program's own business (they end it like the close box's OK).
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // The close button asks first; SDL must not turn it into a quit by itself.
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    // A full-screen window that loses focus (to the close question, an error box or another
    // program) stays where it is rather than being minimised.
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    // No pointer grab of SDL's own while a button is held: a box shown under a held press (the
    // window's thread then reads no events, so SDL never sees the release that would end the grab)
    // would get no click at all. The X server's grab of a press still brings its release, also
    // outside the window, to the window it began on; the box takes the next whole click.
    SDL_SetHint(SDL_HINT_MOUSE_AUTO_CAPTURE, "0");
    g_videoOk = SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) == 0;
    if (!g_videoOk) Log("sdl", "video init failed: %s", SDL_GetError());
  });
  return g_videoOk;
}

bool DisplayUsable(const char* chosen, const char* requested) {
  if (!chosen) return false;
  if (requested && *requested) return true;
  const std::string driver = chosen;
  return driver != "offscreen" && driver != "dummy" && driver != "evdev";
}

bool DisplayAvailable(std::string* why) {
  const char* requested = std::getenv("SDL_VIDEODRIVER");
  const char* chosen = InitVideo() ? SDL_GetCurrentVideoDriver() : nullptr;
  if (DisplayUsable(chosen, requested)) return true;
  if (why) {
    *why = chosen ? std::string("no display to show a window on (only SDL's \"") + chosen + "\" video driver started)"
                  : std::string("no display to show a window on (") + SDL_GetError() + ")";
  }
  return false;
}

namespace {
std::atomic<bool> g_displayLost{false};
std::atomic<void (*)()> g_displayLostHandler{nullptr};

void NoteDisplayLost(const char* why) {
  if (g_displayLost.exchange(true)) return;
  Log("sdl", "the display connection was lost (%s); the program ends", why);
  if (auto handler = g_displayLostHandler.exchange(nullptr)) handler();
}

#if defined(SDL_VIDEO_DRIVER_X11)
// Xlib's own handler for a broken connection prints a line and calls exit(), past the program's
// shutdown. Ours notes the loss; the exit handler (libX11 1.7 and later) returns, which leaves the
// connection dead instead of ending the process, so the message loop ends the program in order.
using XIoErrorHandler = int (*)(Display*);
using XIoErrorExitHandler = void (*)(Display*, void*);
using SetIoErrorHandlerFn = XIoErrorHandler (*)(XIoErrorHandler);
using SetIoErrorExitHandlerFn = void (*)(Display*, XIoErrorExitHandler, void*);

int OnXIoError(Display*) {
  NoteDisplayLost("the X server closed it or ended");
  return 0;
}
void OnXIoErrorExit(Display*, void*) {}

// Xlib sees a broken connection only inside a call of its own, and a thread blocked in one (a
// buffer swap waiting for the server) may never make another. The hang-up is also watched on the
// socket itself, without reading from it.
void WatchHangup(int fd, const std::atomic<bool>* stop) {
  pollfd p{fd, POLLRDHUP, 0};
  while (!stop->load()) {
    int r = poll(&p, 1, 250);
    if (r < 0 && errno != EINTR) return;
    if (r <= 0) continue;
    if (p.revents & POLLNVAL) return;
    if (p.revents & (POLLRDHUP | POLLHUP | POLLERR)) {
      NoteDisplayLost("the X server closed it or ended");
      return;
    }
  }
}

void WatchX11Connection(SDL_Window* window, std::thread& hangupWatch, const std::atomic<bool>& stop) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
  hangupWatch = std::thread(WatchHangup, ConnectionNumber(info.info.x11.display), &stop);
  // SDL loaded the library already; this takes the same copy (the program does not link it).
  static void* x11 = SDL_LoadObject("libX11.so.6");
  if (!x11) return;
  auto setHandler = reinterpret_cast<SetIoErrorHandlerFn>(SDL_LoadFunction(x11, "XSetIOErrorHandler"));
  auto setExitHandler = reinterpret_cast<SetIoErrorExitHandlerFn>(SDL_LoadFunction(x11, "XSetIOErrorExitHandler"));
  if (setHandler) setHandler(&OnXIoError);
  if (setExitHandler) {
    setExitHandler(info.info.x11.display, &OnXIoErrorExit, nullptr);
  } else {
    Log("sdl", "this X library ends the program at once when the display connection is lost");
  }
}
#endif
}  // namespace

bool DisplayLost() { return g_displayLost.load(); }

void SetDisplayLostHandler(void (*handler)()) {
  g_displayLostHandler.store(handler);
  if (g_displayLost.load() && (handler = g_displayLostHandler.exchange(nullptr))) handler();
}

struct Window::Impl {
  SDL_Window* window = nullptr;
  SDL_GLContext gl = nullptr;
  std::unique_ptr<AreaPresenter> area;  // null: the window swaps whole buffers
  bool fullscreen = false;
  // Buttons pressed since the last snapshot: a press and release within one pump still reach it.
  bool leftPressed = false;
  bool rightPressed = false;
  // Watches the X connection for a hang-up; stopped before the window goes.
  std::thread hangupWatch;
  std::atomic<bool> stopHangupWatch{false};
};

std::unique_ptr<Window> Window::Create(const Options& options) {
  if (!InitVideo()) return nullptr;
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
  Uint32 flags = SDL_WINDOW_OPENGL | (options.hidden ? SDL_WINDOW_HIDDEN : SDL_WINDOW_SHOWN);
  SDL_Window* w = SDL_CreateWindow(options.titleUtf8.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                   options.width, options.height, flags);
  if (!w) {
    Log("sdl", "window creation failed: %s", SDL_GetError());
    return nullptr;
  }
  std::unique_ptr<Window> out(new Window());
  out->impl_ = std::make_unique<Impl>();
  out->impl_->window = w;
#if defined(SDL_VIDEO_DRIVER_X11)
  WatchX11Connection(w, out->impl_->hangupWatch, out->impl_->stopHangupWatch);
#endif
  return out;
}

Window::~Window() {
  if (!impl_) return;
  impl_->stopHangupWatch.store(true);
  if (impl_->hangupWatch.joinable()) impl_->hangupWatch.join();
  DestroyGlContext();
  if (impl_->window) SDL_DestroyWindow(impl_->window);
}

bool Window::SetFullscreenDesktop(bool on, int windowWidth, int windowHeight) {
  SDL_Window* w = impl_->window;
  if (SDL_SetWindowFullscreen(w, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0) {
    Log("sdl", "full screen switch failed: %s", SDL_GetError());
    return false;
  }
  impl_->fullscreen = on;
  if (!on) {
    SDL_SetWindowSize(w, windowWidth, windowHeight);
    SDL_SetWindowPosition(w, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
  }
  return true;
}

bool Window::IsFullscreen() const { return impl_->fullscreen; }

void Window::GetDrawableSize(int& w, int& h) const { SDL_GL_GetDrawableSize(impl_->window, &w, &h); }

bool Window::GetDesktopSize(int& w, int& h) const {
  int index = SDL_GetWindowDisplayIndex(impl_->window);
  SDL_DisplayMode mode;
  if (index < 0 || SDL_GetDesktopDisplayMode(index, &mode) != 0) return false;
  w = mode.w;
  h = mode.h;
  return true;
}

bool Window::GetUsableClientSize(int& w, int& h) const {
  int index = SDL_GetWindowDisplayIndex(impl_->window);
  SDL_Rect r;
  if (index < 0 || SDL_GetDisplayUsableBounds(index, &r) != 0 || r.w < 1 || r.h < 1) return false;
  // Decorations are known only once the window manager has framed the window; unknown counts as none.
  int top = 0, left = 0, bottom = 0, right = 0;
  if (SDL_GetWindowBordersSize(impl_->window, &top, &left, &bottom, &right) != 0) top = left = bottom = right = 0;
  w = r.w - left - right;
  h = r.h - top - bottom;
  return w > 0 && h > 0;
}

bool Window::CreateGlContext() {
  if (impl_->gl) return true;
  impl_->gl = SDL_GL_CreateContext(impl_->window);
  if (!impl_->gl) {
    Log("sdl", "OpenGL 3.3 core context failed: %s", SDL_GetError());
    return false;
  }
  // Presentation paces itself by the frame timer, not by the display.
  SDL_GL_SetSwapInterval(0);
  impl_->area = AreaPresenter::Create(impl_->window);
  return true;
}

bool Window::HasGlContext() const { return impl_->gl != nullptr; }

bool Window::MakeCurrent() { return impl_->gl && SDL_GL_MakeCurrent(impl_->window, impl_->gl) == 0; }

void Window::ReleaseCurrent() { SDL_GL_MakeCurrent(impl_->window, nullptr); }

void Window::DestroyGlContext() {
  if (!impl_->gl) return;
  impl_->area.reset();
  SDL_GL_DeleteContext(impl_->gl);
  impl_->gl = nullptr;
}

void Window::SwapBuffers() { SDL_GL_SwapWindow(impl_->window); }

bool Window::CanShowArea() const { return impl_->area != nullptr; }

void Window::ShowArea(int x, int y, int w, int h, int drawableH) {
  if (impl_->area) impl_->area->Show(x, y, w, h, drawableH);
}

namespace {
PlatformServices g_installed;
}  // namespace

const PlatformServices& PlatformServices::Installed() { return g_installed; }
void PlatformServices::Install(const PlatformServices& services) { g_installed = services; }

void Window::PumpEvents(std::vector<WindowEvent>& events, int waitMs) {
  SDL_Event e;
  bool have = waitMs > 0 ? SDL_WaitEventTimeout(&e, waitMs) != 0 : SDL_PollEvent(&e) != 0;
  Uint32 myId = SDL_GetWindowID(impl_->window);
  while (have) {
    if (g_installed.foreignEvents && e.type != SDL_QUIT) g_installed.foreignEvents(&e, g_installed.foreignEventContext);
    switch (e.type) {
      case SDL_QUIT: {
        // With SDL's signal handlers and quit-on-last-close off, Wayland sends a quit only when
        // its connection failed.
        const char* driver = SDL_GetCurrentVideoDriver();
        if (driver && std::strcmp(driver, "wayland") == 0)
          NoteDisplayLost("the Wayland compositor closed it or ended");
        else
          events.push_back({WindowEvent::kCloseRequested});
        break;
      }
      case SDL_MOUSEBUTTONDOWN:
        if (e.button.windowID == myId) {
          if (e.button.button == SDL_BUTTON_LEFT) impl_->leftPressed = true;
          if (e.button.button == SDL_BUTTON_RIGHT) impl_->rightPressed = true;
        }
        break;
      case SDL_MOUSEWHEEL:
        if (e.wheel.windowID == myId) {
          int y = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.wheel.y : e.wheel.y;
          if (y != 0) events.push_back({WindowEvent::kWheel, y});
        }
        break;
      case SDL_WINDOWEVENT:
        if (e.window.windowID != myId) break;
        switch (e.window.event) {
          case SDL_WINDOWEVENT_CLOSE:
            events.push_back({WindowEvent::kCloseRequested});
            break;
          case SDL_WINDOWEVENT_FOCUS_GAINED:
            events.push_back({WindowEvent::kFocusGained});
            break;
          case SDL_WINDOWEVENT_FOCUS_LOST:
            events.push_back({WindowEvent::kFocusLost});
            break;
          case SDL_WINDOWEVENT_MINIMIZED:
          case SDL_WINDOWEVENT_HIDDEN:
            events.push_back({WindowEvent::kMinimized});
            break;
          case SDL_WINDOWEVENT_RESTORED:
          case SDL_WINDOWEVENT_SHOWN:
            events.push_back({WindowEvent::kRestored});
            break;
          case SDL_WINDOWEVENT_EXPOSED:
            events.push_back({WindowEvent::kExposed});
            break;
          case SDL_WINDOWEVENT_SIZE_CHANGED:
            events.push_back({WindowEvent::kResized});
            break;
          default:
            break;
        }
        break;
      default:
        break;
    }
    have = SDL_PollEvent(&e) != 0;
  }
}

InputSnapshot Window::TakeInputSnapshot() const {
  InputSnapshot s;
  SDL_PumpEvents();
  const Uint8* k = SDL_GetKeyboardState(nullptr);
  s.keys[0x11] = k[SDL_SCANCODE_LCTRL] || k[SDL_SCANCODE_RCTRL];
  s.keys[0x25] = k[SDL_SCANCODE_LEFT];
  s.keys[0x27] = k[SDL_SCANCODE_RIGHT];
  s.keys[0x20] = k[SDL_SCANCODE_SPACE];
  s.keys[0x0D] = k[SDL_SCANCODE_RETURN] || k[SDL_SCANCODE_KP_ENTER];
  s.keys[0x1B] = k[SDL_SCANCODE_ESCAPE];
  s.keys[0x70] = k[SDL_SCANCODE_F1];
  int x = 0, y = 0;
  Uint32 buttons;
  if (SDL_GetMouseFocus() == impl_->window) {
    buttons = SDL_GetMouseState(&x, &y);
  } else {
    // Outside the window: global position relative to the client area, possibly negative.
    int gx = 0, gy = 0, wx = 0, wy = 0;
    buttons = SDL_GetGlobalMouseState(&gx, &gy);
    SDL_GetWindowPosition(impl_->window, &wx, &wy);
    x = gx - wx;
    y = gy - wy;
  }
  s.keys[0x01] = (buttons & SDL_BUTTON_LMASK) != 0 || impl_->leftPressed;
  s.keys[0x02] = (buttons & SDL_BUTTON_RMASK) != 0 || impl_->rightPressed;
  impl_->leftPressed = impl_->rightPressed = false;
  // Window coordinates to drawable pixels (they differ on high-density screens).
  int ww = 0, wh = 0, dw = 0, dh = 0;
  SDL_GetWindowSize(impl_->window, &ww, &wh);
  SDL_GL_GetDrawableSize(impl_->window, &dw, &dh);
  if (ww > 0 && wh > 0 && dw > 0 && dh > 0 && (ww != dw || wh != dh)) {
    x = static_cast<int>(static_cast<long long>(x) * dw / ww);
    y = static_cast<int>(static_cast<long long>(y) * dh / wh);
  }
  s.cursorX = x;
  s.cursorY = y;
  return s;
}

namespace {
// The argument that starts the executable in box mode, and whether this executable understands it
// (RunBoxModeIfAsked ran in its main).
constexpr const char* kBoxModeFlag = "--v4-message-box";
std::atomic<bool> g_boxModeKnown{false};
// The box process's exit status when it could not show the box.
constexpr int kBoxExitNotShown = 3;

// Closes every fd from 3 up in the box process before exec (the game's X socket, its files).
void CloseInheritedFds(int maxFd) {
#ifdef SYS_close_range
  if (syscall(SYS_close_range, 3u, ~0u, 0u) == 0) return;
#endif
  for (int fd = 3; fd < maxFd; ++fd) close(fd);
}

// The box is shown by a fresh copy of the executable (box mode): a forked child of the running
// game would share its display connection and SDL state, and a box shown by the game's own thread
// could not be taken down on a termination request. The box process opens a display connection of
// its own, prints the chosen button and ends; it is in a process group of its own (the box's helper,
// such as the desktop's dialog program, goes with it) and dies with the game.
int ShowBox(const std::string& title, const std::string& text, const std::vector<std::string>& buttons, bool errorIcon,
            int defaultButton, int escapeButton) {
  if (!g_boxModeKnown.load()) {
    Log("sdl", "message box unavailable: this program has no box mode");
    return kBoxNotShown;
  }
  const pid_t parent = getpid();
  std::vector<std::string> args = {"vornakest4",
                                   kBoxModeFlag,
                                   std::to_string(parent),
                                   errorIcon ? "error" : "info",
                                   std::to_string(defaultButton),
                                   std::to_string(escapeButton),
                                   title,
                                   text};
  args.insert(args.end(), buttons.begin(), buttons.end());
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const long openMax = sysconf(_SC_OPEN_MAX);
  const int maxFd = openMax > 0 && openMax < 65536 ? static_cast<int>(openMax) : 65536;
  int answer[2];
  if (pipe2(answer, O_CLOEXEC) != 0) {
    Log("sdl", "message box unavailable: no pipe for its answer");
    return kBoxNotShown;
  }
  const pid_t child = fork();
  if (child < 0) {
    close(answer[0]);
    close(answer[1]);
    Log("sdl", "message box unavailable: cannot start its process");
    return kBoxNotShown;
  }
  if (child == 0) {
    // Only async-signal-safe calls until exec.
    setpgid(0, 0);
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != parent) _exit(kBoxExitNotShown);  // the game ended before the line above
    if (dup2(answer[1], 1) < 0) _exit(kBoxExitNotShown);
    CloseInheritedFds(maxFd);
    execv("/proc/self/exe", argv.data());
    _exit(kBoxExitNotShown);
  }
  close(answer[1]);
  setpgid(child, child);  // also from here: no race with the child's own call
  std::string printed;
  bool open = true;
  int status = 0;
  for (;;) {
    if (open) {
      pollfd p{answer[0], POLLIN, 0};
      if (poll(&p, 1, 20) > 0) {
        char buf[64];
        const ssize_t n = read(answer[0], buf, sizeof buf);
        if (n > 0)
          printed.append(buf, static_cast<size_t>(n));
        else if (n == 0 || errno != EINTR)
          open = false;
      }
    } else {
      usleep(20000);
    }
    const pid_t done = waitpid(child, &status, WNOHANG);
    if (done == child) break;
    if (done < 0 && errno != EINTR) {
      close(answer[0]);
      return kBoxNotShown;
    }
    if (TerminationRequested()) {
      kill(-child, SIGKILL);
      while (waitpid(child, &status, 0) < 0 && errno == EINTR) {}
      close(answer[0]);
      Log("sdl", "message box closed: the program is ending");
      return kBoxDismissed;
    }
  }
  // The rest of the answer, written before the process ended.
  char buf[64];
  for (ssize_t n; (n = read(answer[0], buf, sizeof buf)) > 0;) printed.append(buf, static_cast<size_t>(n));
  close(answer[0]);
  kill(-child, SIGKILL);  // a helper the box left behind
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return kBoxNotShown;
  // The last line is the answer (anything before it is not ours).
  while (!printed.empty() && printed.back() == '\n') printed.pop_back();
  const size_t nl = printed.find_last_of('\n');
  const std::string last = nl == std::string::npos ? printed : printed.substr(nl + 1);
  char* endp = nullptr;
  const long chosen = std::strtol(last.c_str(), &endp, 10);
  if (last.empty() || *endp != '\0') return kBoxNotShown;
  if (chosen != kBoxDismissed && (chosen < 0 || chosen >= static_cast<long>(buttons.size()))) return kBoxNotShown;
  if (chosen == kBoxDismissed)
    Log("sdl", "message box closed by its frame");
  else
    Log("sdl", "message box answered: button %ld", chosen);
  return static_cast<int>(chosen);
}

#if defined(SDL_VIDEO_DRIVER_X11)
// SDL's box on X11 does not ask for the keyboard focus, and without a window manager nobody gives
// it: Return and Escape would go to the game's window. A thread of the box process watches for the
// box (a new top-level window with its title) on a connection of its own and gives it the focus.
struct XFns {
  Display* (*openDisplay)(const char*);
  int (*closeDisplay)(Display*);
  Status (*queryTree)(Display*, ::Window, ::Window*, ::Window*, ::Window**, unsigned int*);
  Status (*getWindowAttributes)(Display*, ::Window, XWindowAttributes*);
  int (*getWindowProperty)(Display*, ::Window, Atom, long, long, Bool, Atom, Atom*, int*, unsigned long*,
                           unsigned long*, unsigned char**);
  Atom (*internAtom)(Display*, const char*, Bool);
  int (*raiseWindow)(Display*, ::Window);
  int (*setInputFocus)(Display*, ::Window, int, Time);
  int (*getInputFocus)(Display*, ::Window*, int*);
  int (*sync)(Display*, Bool);
  int (*free)(void*);
};

bool LoadXFns(XFns& f) {
  void* x11 = SDL_LoadObject("libX11.so.6");
  if (!x11) return false;
  auto get = [x11](auto& fn, const char* name) {
    fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(SDL_LoadFunction(x11, name));
    return fn != nullptr;
  };
  return get(f.openDisplay, "XOpenDisplay") && get(f.closeDisplay, "XCloseDisplay") && get(f.queryTree, "XQueryTree") &&
         get(f.getWindowAttributes, "XGetWindowAttributes") && get(f.getWindowProperty, "XGetWindowProperty") &&
         get(f.internAtom, "XInternAtom") && get(f.raiseWindow, "XRaiseWindow") &&
         get(f.setInputFocus, "XSetInputFocus") && get(f.getInputFocus, "XGetInputFocus") && get(f.sync, "XSync") &&
         get(f.free, "XFree");
}

bool HasTitle(const XFns& f, Display* d, ::Window w, Atom property, const std::string& title) {
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  if (f.getWindowProperty(d, w, property, 0, 1024, False, AnyPropertyType, &type, &format, &count, &after, &data) !=
          Success ||
      !data)
    return false;
  const bool same = format == 8 && std::string(reinterpret_cast<char*>(data), count) == title;
  f.free(data);
  return same;
}

std::vector<::Window> TopLevelWindows(const XFns& f, Display* d) {
  ::Window root = 0, parent = 0, *children = nullptr;
  unsigned int n = 0;
  std::vector<::Window> out;
  if (!f.queryTree(d, DefaultRootWindow(d), &root, &parent, &children, &n)) return out;
  out.assign(children, children + n);
  if (children) f.free(children);
  return out;
}

// Gives the box the focus once it shows, and the window that had it (the game's) the focus back
// when the box is answered: the focus reverting to the pointer would leave the game inactive. The
// watch runs in a forked process, not a thread: SDL forks the box itself, and a fork while another
// thread is inside Xlib or malloc could leave the box's process stuck on their locks.
class BoxFocus {
 public:
  void Start(const std::string& title) {
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display || !LoadXFns(f_)) return;
    Display* d = f_.openDisplay(nullptr);
    if (!d) return;
    int revert = 0;
    f_.getInputFocus(d, &previous_, &revert);
    const std::vector<::Window> before = TopLevelWindows(f_, d);
    f_.closeDisplay(d);
    watcher_ = fork();
    if (watcher_ == 0) {
      Watch(title, before);
      _exit(0);
    }
  }
  void Restore() {
    if (watcher_ <= 0) return;
    kill(watcher_, SIGKILL);
    while (waitpid(watcher_, nullptr, 0) < 0 && errno == EINTR) {}
    if (previous_ <= PointerRoot) return;
    Display* d = f_.openDisplay(nullptr);
    if (!d) return;
    XWindowAttributes a{};
    if (f_.getWindowAttributes(d, previous_, &a) && a.map_state == IsViewable) {
      f_.setInputFocus(d, previous_, RevertToPointerRoot, CurrentTime);
      f_.sync(d, False);
    }
    f_.closeDisplay(d);
  }

 private:
  void Watch(const std::string& title, const std::vector<::Window>& before) {
    Display* d = f_.openDisplay(nullptr);
    if (!d) return;
    const Atom netName = f_.internAtom(d, "_NET_WM_NAME", False);
    const Atom name = f_.internAtom(d, "WM_NAME", False);
    // A window manager frames the box (a child of its frame then) and gives the focus itself.
    for (int waited = 0; waited < 30000; waited += 20) {
      for (::Window w : TopLevelWindows(f_, d)) {
        if (std::find(before.begin(), before.end(), w) != before.end()) continue;
        XWindowAttributes a{};
        if (!f_.getWindowAttributes(d, w, &a) || a.map_state != IsViewable) continue;
        if (!HasTitle(f_, d, w, netName, title) && !HasTitle(f_, d, w, name, title)) continue;
        f_.raiseWindow(d, w);
        f_.setInputFocus(d, w, RevertToPointerRoot, CurrentTime);
        f_.sync(d, False);
        f_.closeDisplay(d);
        return;
      }
      usleep(20000);
    }
    f_.closeDisplay(d);
  }

  XFns f_{};
  pid_t watcher_ = 0;
  ::Window previous_ = 0;
};
#endif

// The box process: argv as ShowBox builds it.
int RunBox(int argc, char** argv) {
  if (argc < 9) return 2;
  const pid_t parent = static_cast<pid_t>(std::atol(argv[2]));
  struct sigaction sa {};
  sa.sa_handler = [](int) { kill(0, SIGKILL); };  // the whole group: this process and its helpers
  sigemptyset(&sa.sa_mask);
  sigaction(SIGTERM, &sa, nullptr);
  prctl(PR_SET_PDEATHSIG, SIGTERM);
  if (getppid() != parent) return kBoxExitNotShown;  // the game is gone already
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  const bool errorIcon = std::strcmp(argv[3], "error") == 0;
  const int defaultButton = std::atoi(argv[4]);
  const int escapeButton = std::atoi(argv[5]);
  std::vector<SDL_MessageBoxButtonData> data;
  for (int i = 8; i < argc; ++i) {
    SDL_MessageBoxButtonData b{};
    b.buttonid = i - 8;
    b.text = argv[i];
    if (b.buttonid == defaultButton) b.flags |= SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT;
    if (b.buttonid == escapeButton) b.flags |= SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
    data.push_back(b);
  }
  SDL_MessageBoxData box{};
  box.flags = (errorIcon ? SDL_MESSAGEBOX_ERROR : SDL_MESSAGEBOX_INFORMATION) | SDL_MESSAGEBOX_BUTTONS_LEFT_TO_RIGHT;
  box.title = argv[6];
  box.message = argv[7];
  box.numbuttons = static_cast<int>(data.size());
  box.buttons = data.data();
#if defined(SDL_VIDEO_DRIVER_X11)
  BoxFocus focus;
  focus.Start(box.title);
#endif
  int chosen = -1;
  const bool shown = SDL_ShowMessageBox(&box, &chosen) == 0;
#if defined(SDL_VIDEO_DRIVER_X11)
  focus.Restore();
#endif
  if (!shown) {
    Log("sdl", "message box unavailable: %s", SDL_GetError());
    return kBoxExitNotShown;
  }
  // SDL reports -1 when the box was closed by its frame rather than a button.
  std::printf("%d\n", chosen < 0 ? kBoxDismissed : chosen);
  std::fflush(stdout);
  return 0;
}
}  // namespace

int RunBoxModeIfAsked(int argc, char** argv) {
  if (argc >= 2 && std::strcmp(argv[1], kBoxModeFlag) == 0) return RunBox(argc, argv);
  g_boxModeKnown.store(true);
  return -1;
}

int Window::ShowMessageBox(const std::string& titleUtf8, const std::string& textUtf8,
                           const std::vector<std::string>& buttonsUtf8, bool errorIcon, int defaultButton,
                           int escapeButton) const {
  const int answer = ShowBox(titleUtf8, textUtf8, buttonsUtf8, errorIcon, defaultButton, escapeButton);
  DropInputOfTheBox();
  return answer;
}

void Window::DropInputOfTheBox() const {
  // This thread read no events while the box was up: a click or key that reached this window then
  // (before the box showed, while it took the focus, a press held across its closing) waits in the
  // queue and would be taken as the game's once the box is gone. Everything queued now belongs to
  // the box's time; so does a press taken from the queue before the box was asked for.
  SDL_PumpEvents();
  SDL_FlushEvents(SDL_KEYDOWN, SDL_TEXTINPUT);
  SDL_FlushEvents(SDL_MOUSEBUTTONDOWN, SDL_MOUSEWHEEL);
  impl_->leftPressed = impl_->rightPressed = false;
}

int ShowStandaloneMessageBox(const std::string& titleUtf8, const std::string& textUtf8, bool errorIcon) {
  return ShowBox(titleUtf8, textUtf8, {"OK"}, errorIcon, 0, 0);
}

}  // namespace plat
