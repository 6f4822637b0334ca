/*
 * Keeps the input state the scenes poll: an installed input source shared with the frame thread
 * through an atomic pointer, a pair of key tables per CVInput whose difference gives presses and
 * releases, and mouse globals published for the scenes. Install publishes the source, and Update
 * swaps the tables on each poll. Update wipes both tables once an error box has been answered, so
 * keys held across the box give no edge. UpdateMouseState maps the cursor onto the back buffer and
 * counts idle frames. The screen and press counters tell whether a screen opened after the last
 * mouse press began.
 */
#include "core/cv_input.h"

#include <atomic>

#include "core/core_services.h"
#include "core/display_layout.h"

std::atomic<bool> g_InputActive{true};
int32_t MousePointerX = 0, MousePointerY = 0;
int32_t MouseIdleFrames = 0;
int32_t MouseLeftDown = 0, MouseRightDown = 0;
bool MouseWindowActive = true;
std::atomic<int32_t> g_CtrlKey{0};
std::atomic<int32_t> g_WheelWord{0};

namespace {
std::atomic<InputSource*> g_source{nullptr};
std::atomic<uint32_t> g_boxesAnswered{0};
CoreServices g_installed;
constexpr int kPolledKeys[] = {VK_CONTROL, VK_LEFT,    VK_RIGHT,   VK_SPACE, VK_RETURN,
                               VK_ESCAPE,  VK_LBUTTON, VK_RBUTTON, VK_F1};

// An inactive window or a missing source reads every key as up.
bool Held(int vk) {
  if (!g_InputActive.load(std::memory_order_relaxed)) return false;
  InputSource* s = g_source.load(std::memory_order_acquire);
  return s && s->IsKeyHeld(vk);
}

bool PeekHeld(int vk) {
  if (!g_InputActive.load(std::memory_order_relaxed)) return false;
  InputSource* s = g_source.load(std::memory_order_acquire);
  return s && s->PeekKeyHeld(vk);
}
}  // namespace

const CoreServices& CoreServices::Installed() { return g_installed; }
void CoreServices::Install(const CoreServices& services) {
  g_installed = services;
  g_source.store(services.input, std::memory_order_release);
}
InputSource* GetInputSource() { return g_source.load(std::memory_order_acquire); }

void NoteBoxAnswered() {
  if (InputSource* s = g_source.load(std::memory_order_acquire)) s->TakeHeldForBox();
  g_boxesAnswered.fetch_add(1, std::memory_order_acq_rel);
}

uint32_t BoxesAnswered() { return g_boxesAnswered.load(std::memory_order_acquire); }

namespace {
uint32_t g_screensOpened = 0;
uint32_t g_pressOpenedAt = 0;  // g_screensOpened when the last press began
}  // namespace

uint32_t NoteScreenOpened() { return ++g_screensOpened; }
void NotePressBegan() { g_pressOpenedAt = g_screensOpened; }
// The counter values order the events: a press noted when the count was 3, then a screen opened as
// 4, gives true. A screen opened as 3 before that press gives false.
bool OpenedUnderPress(uint32_t openedAt) { return openedAt > g_pressOpenedAt; }

void CVInput::Update() {
  // A box came between two polls: what was held before it has no release edge after it.
  const uint32_t boxes = BoxesAnswered();
  if (boxes != boxesSeen_) {
    boxesSeen_ = boxes;
    for (auto& table : tables_)
      for (int vk : kPolledKeys) table[vk] = 0;
  }
  // The index flips between tables 0 and 1. This poll overwrites the older table and keeps the
  // previous poll for the edge tests.
  uint32_t next = current_ ^ 1u;
  for (int vk : kPolledKeys) tables_[next][vk] = Held(vk) ? 0x80 : 0x00;
  current_ = next;
  // This runs after the swap, so IsPressed compares this poll with the last one.
  if (IsPressed(VK_LBUTTON) || IsPressed(VK_RBUTTON)) NotePressBegan();
}

bool CVInput::IsDown(int vk) const { return Bit(tables_[current_], vk); }
bool CVInput::IsPressed(int vk) const { return Bit(tables_[current_], vk) && !Bit(tables_[current_ ^ 1u], vk); }
bool CVInput::IsReleased(int vk) const { return !Bit(tables_[current_], vk) && Bit(tables_[current_ ^ 1u], vk); }

void PollMouse(const CVInput& sceneInput, int32_t& x, int32_t& y) {
  // Peeked: the scene manager's CVInput polls Ctrl later in the same step and must see a tap too.
  g_CtrlKey.store(PeekHeld(VK_CONTROL) ? 1 : 0);
  int32_t cx = 0, cy = 0;
  if (InputSource* s = g_source.load(std::memory_order_acquire)) s->GetCursor(cx, cy);
  MapToBackBuffer(GetDisplayLayout(), cx, cy, x, y);
  bool inside = x >= 0 && x < kBackBufferW && y >= 0 && y < kBackBufferH;
  bool left = sceneInput.IsDown(VK_LBUTTON);
  bool right = sceneInput.IsDown(VK_RBUTTON);
  // Outside the back buffer a button can be let go but not newly pressed, so a drag begun inside
  // stays down.
  if (inside) {
    MouseLeftDown = left;
    MouseRightDown = right;
  } else {
    if (!left) MouseLeftDown = 0;
    if (!right) MouseRightDown = 0;
  }
}

void UpdateMouseState(const CVInput& sceneInput) {
  int32_t x = 0, y = 0;
  PollMouse(sceneInput, x, y);
  if (x != MousePointerX || y != MousePointerY) {
    MousePointerX = x;
    MousePointerY = y;
    MouseIdleFrames = 0;
  } else {
    ++MouseIdleFrames;
  }
  MouseWindowActive = g_InputActive.load(std::memory_order_relaxed);
}

// An inactive window publishes -1, and negative coordinates are raised to 0.
int32_t PublishedMouseX() { return !MouseWindowActive ? -1 : MousePointerX < 0 ? 0 : MousePointerX; }
int32_t PublishedMouseY() { return !MouseWindowActive ? -1 : MousePointerY < 0 ? 0 : MousePointerY; }
bool PublishedMouseLeft() { return MouseWindowActive && MouseLeftDown != 0; }
bool PublishedMouseRight() { return MouseWindowActive && MouseRightDown != 0; }
// Bit 0 is left and bit 1 is right, so both buttons down give 3.
int32_t MouseButtonMask() { return MouseWindowActive ? (MouseLeftDown ? 1 : 0) + (MouseRightDown ? 2 : 0) : 0; }

void ResetMouseState() {
  MousePointerX = MousePointerY = MouseIdleFrames = 0;
  MouseLeftDown = MouseRightDown = 0;
  MouseWindowActive = true;
  g_CtrlKey = 0;
  g_WheelWord = 0;
}
