/*
 * Lets any thread ask a question or show a box while only the main thread shows it: AskBox off the
 * main thread queues a stack-held Pending under g_boxMutex and waits on g_boxCv,
 * ServiceBoxRequests pops and answers each, and ShutdownBoxes answers all waiting and later askers
 * with their quit answers. MakeBoxUtf8 and BoxAnswerForChoice translate a request into buttons and
 * a reported choice back into an answer. The same file keeps the window mode, switching it through
 * the installed WindowModeHost and recomputing the display layout. g_mainThread starts as the
 * thread running static initialisation, so SetMainThreadHere must run on the servicing thread
 * before other threads ask.
 */
#include "shell/main_window.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "core/cv_input.h"
#include "core/display_layout.h"
#include "core/error_box.h"
#include "shell/frame.h"
#include "platform/text/cp932.h"
#include "platform/text/log.h"

std::atomic<bool> g_CloseBoxUp{false};
std::atomic<bool> g_WindowShown{true};

namespace {
// Owned by the asking thread's stack; the queue holds only its address, so the asker may not
// return before done is set.
struct Pending {
  BoxRequest request;
  int answer = 0;
  bool done = false;
};

std::mutex g_boxMutex;
std::condition_variable g_boxCv;
std::deque<Pending*> g_queue;
bool g_boxesShut = false;
std::thread::id g_mainThread = std::this_thread::get_id();

SoundFocusHooks g_soundHooks;
ShellServices g_shellServices;
WindowModeHost* g_windowHost = nullptr;
std::atomic<int> g_windowMode{0};

// The shower is copied under the lock so Install cannot swap it mid-call, then run unlocked so
// other threads can keep queuing while the box is up.
int Show(const BoxRequest& r) {
  BoxShower shower;
  {
    std::lock_guard<std::mutex> lock(g_boxMutex);
    shower = g_shellServices.boxShower;
  }
  if (!shower) {
    plat::Log("box", "%s: %s", r.title.c_str(), r.text.c_str());
    return DefaultBoxAnswer(r.kind);
  }
  const int answer = shower(r);
  // Before the asker goes on: the click or key that answered is the box's.
  NoteBoxAnswered();
  return answer;
}
}  // namespace

// A question nobody could see is not taken as a yes: the close question keeps the game running.
int DefaultBoxAnswer(BoxRequest::Kind kind) { return kind == BoxRequest::kOkCancel ? 2 : 1; }

int QuitBoxAnswer(BoxRequest::Kind kind) {
  switch (kind) {
    case BoxRequest::kErrorDialog:
      return 0;
    case BoxRequest::kOkCancel:
      return 1;  // OK: the program is ending anyway
    case BoxRequest::kMessage:
      return 1;
  }
  return 0;
}

void SetMainThreadHere() { g_mainThread = std::this_thread::get_id(); }

int AskBox(const BoxRequest& request) {
  // The main thread is the one that services the queue, so queuing its own request would wait
  // forever.
  if (std::this_thread::get_id() == g_mainThread) return Show(request);
  Pending p;
  p.request = request;
  std::unique_lock<std::mutex> lock(g_boxMutex);
  // Checked under the same lock ShutdownBoxes takes, so a request is either refused here or
  // answered by the shutdown.
  if (g_boxesShut) return QuitBoxAnswer(request.kind);
  g_queue.push_back(&p);
  // The predicate covers spurious wakeups; notify_all wakes every asker and each checks only its
  // own done.
  g_boxCv.wait(lock, [&] { return p.done; });
  return p.answer;
}

void ServiceBoxRequests() {
  for (;;) {
    Pending* p = nullptr;
    {
      std::lock_guard<std::mutex> lock(g_boxMutex);
      // Requests queued while a box was up are shown in this same call before it returns.
      if (g_queue.empty()) return;
      p = g_queue.front();
      g_queue.pop_front();
    }
    int answer = Show(p->request);
    {
      std::lock_guard<std::mutex> lock(g_boxMutex);
      p->answer = answer;
      p->done = true;
    }
    g_boxCv.notify_all();
  }
}

void ShutdownBoxes(bool shut) {
  std::lock_guard<std::mutex> lock(g_boxMutex);
  g_boxesShut = shut;
  if (!shut) return;
  // A frame blocked in a box must not hold up the shutdown that waits for the frame.
  for (Pending* p : g_queue) {
    p->answer = QuitBoxAnswer(p->request.kind);
    p->done = true;
  }
  g_queue.clear();
  g_boxCv.notify_all();
}

std::string BoundedBoxText(const char* cp932, size_t maxBytes) {
  if (!cp932) return {};
  size_t n = 0;
  while (cp932[n] != '\0') {
    unsigned char c = static_cast<unsigned char>(cp932[n]);
    // A lead byte right before the terminator counts alone. With maxBytes 3, "a" followed by two
    // two-byte characters stops at n 3, as 5 would pass the limit.
    size_t len = (plat::IsSjisLead(c) && cp932[n + 1] != '\0') ? 2 : 1;
    if (n + len > maxBytes) break;
    n += len;
  }
  return std::string(cp932, n);
}

BoxUtf8 MakeBoxUtf8(const BoxRequest& r) {
  auto u8 = [](const char8_t* t) { return std::string(reinterpret_cast<const char*>(t)); };
  BoxUtf8 b;
  b.title = plat::Cp932ToUtf8(BoundedBoxText(r.title.c_str(), 255));
  b.text = plat::ReadableText(BoundedBoxText(r.text.c_str(), 2031));  // paths as the file system names them
  switch (r.kind) {
    case BoxRequest::kErrorDialog:
      // Escape declines, as closing the dialog does: the program ends.
      b.buttons = {u8(u8"続行"), u8(u8"終了")};
      b.answers = {1, 0};
      b.enterButton = 0;
      b.escapeButton = 1;
      break;
    case BoxRequest::kOkCancel:
      b.buttons = {"OK", u8(u8"キャンセル")};
      b.answers = {1, 2};
      b.enterButton = 0;
      b.escapeButton = 1;
      break;
    case BoxRequest::kMessage:
      b.buttons = {"OK"};
      b.answers = {1};
      break;
  }
  return b;
}

int BoxAnswerForChoice(BoxRequest::Kind kind, const BoxUtf8& b, int chosen) {
  // For kOkCancel, -2 becomes button 1 and answers 2 (Cancel); for kMessage escapeButton stays 0,
  // giving OK.
  if (chosen == kBoxChoiceDismissed) chosen = b.escapeButton;
  if (chosen < 0 || chosen >= static_cast<int>(b.answers.size())) {
    plat::Log("box", "the box could not be shown; it answers %d", DefaultBoxAnswer(kind));
    return DefaultBoxAnswer(kind);
  }
  return b.answers[static_cast<size_t>(chosen)];
}

bool ConfirmExit() {
  g_CloseBoxUp.store(true);
  BoxRequest r;
  r.kind = BoxRequest::kOkCancel;
  r.title = "終了確認";
  r.text = "終了しますか？";
  int answer = AskBox(r);
  g_CloseBoxUp.store(false);
  return answer == 1;
}

bool OnCloseRequested() {
  // Paused before asking; after OK the pause is left on.
  SetFramePause(true);
  if (ConfirmExit()) return true;
  SetFramePause(false);
  return false;
}

void SetSoundFocusHooks(const SoundFocusHooks& hooks) { g_soundHooks = hooks; }

void OnActivateApp(bool active, bool minimized) {
  g_InputActive.store(active);
  if (active) {
    if (g_soundHooks.restoreAll) g_soundHooks.restoreAll();
  } else {
    if (g_soundHooks.silenceAll) g_soundHooks.silenceAll();
  }
}

const ShellServices& ShellServices::Installed() { return g_shellServices; }
void ShellServices::Install(const ShellServices& services) {
  // A box may be shown while another thread waits for its answer; the shower changes under the lock.
  std::lock_guard<std::mutex> lock(g_boxMutex);
  g_shellServices = services;
}
int GetWindowModeSetting() { return g_shellServices.windowModeSetting ? g_shellServices.windowModeSetting() : 0; }

void SetWindowModeHost(WindowModeHost* host) { g_windowHost = host; }
int GetWindowMode() { return g_windowMode.load(); }

void UpdateDisplayLayoutFromWindow() {
  int w = kBackBufferW, h = kBackBufferH;
  // Without a host the back-buffer size stands in as the drawable.
  if (g_windowHost) g_windowHost->GetDrawableSize(w, h);
  SetDisplayLayout(ComputeDisplayLayout(g_windowMode.load() == 2, w, h));
}

int SetWindowMode(bool fullScreen) {
  int32_t clientW = kBackBufferW, clientH = kBackBufferH;
  int usableW = 0, usableH = 0;
  // Only a window is fitted to the desktop; full screen passes the back-buffer size.
  if (!fullScreen && g_windowHost && g_windowHost->GetUsableClientSize(usableW, usableH)) {
    FitWindowClient(usableW, usableH, clientW, clientH);
  }
  // A host failure returns before the mode, the device flag or the layout changes; with no host
  // the switch always succeeds.
  if (g_windowHost && !g_windowHost->SetFullscreen(fullScreen, clientW, clientH)) return 0;
  // Switching between window and full screen goes through the device recovery: the device is
  // reset and every scene re-creates its resources before the next drawn frame.
  if ((g_windowMode.load() == 2) != fullScreen) g_DeviceLost.store(true);
  g_windowMode.store(fullScreen ? 2 : 0);
  UpdateDisplayLayoutFromWindow();
  return 1;
}

void ApplyWindowModeSetting(bool force) {
  bool wanted = GetWindowModeSetting() == 1;
  if (!force && wanted == (g_windowMode.load() == 2)) return;
  SetWindowMode(wanted);
}

int32_t MakeWheelWord(int notches) {
  // One notch gives 120; 300 notches give 36000, clamped to 32767.
  int64_t delta = static_cast<int64_t>(notches) * 120;
  if (delta > 32767) delta = 32767;
  if (delta < -32768) delta = -32768;
  // Casting through uint16_t keeps a negative delta's bits out of the low word: -1 notch is -120,
  // 0xFF88, giving 0xFF880000.
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint16_t>(static_cast<int16_t>(delta))) << 16);
}

namespace {
constexpr size_t kBoxTextBytes = 2031;

class ShellErrorBoxPresenter : public ErrorBoxPresenter {
 public:
  bool ShowErrorDialog(const char* text, const char* title) override {
    BoxRequest r;
    r.kind = BoxRequest::kErrorDialog;
    r.title = title ? title : "";
    r.text = BoundedBoxText(text, kBoxTextBytes);
    r.errorIcon = true;
    // The error dialog raises the same flag as the close question while it is up.
    g_CloseBoxUp.store(true);
    int answer = AskBox(r);
    g_CloseBoxUp.store(false);
    return answer == 1;
  }
  int ShowMessageBox(const char* text, const char* title) override {
    BoxRequest r;
    r.kind = BoxRequest::kMessage;
    r.title = title ? title : "";
    r.text = BoundedBoxText(text, kBoxTextBytes);
    r.errorIcon = true;
    return AskBox(r);
  }
};
}  // namespace

ErrorBoxPresenter& GetShellErrorBoxPresenter() {
  static ShellErrorBoxPresenter presenter;
  return presenter;
}
