#include "core/frame_wait.h"

#include "core/step_machine.h"

std::atomic<int32_t> g_FrameWaitCounter{0};

namespace {
std::atomic<bool> g_clicked{false};
}

void SetFrameWait(int32_t n) {
  g_FrameWaitCounter.store(n * 3 / 2);
  g_clicked.store(false);
  SetStepWaitPending(true);
}

void SetFrameWaitHalf(int32_t n) {
  g_FrameWaitCounter.store(n / 2);
  g_clicked.store(false);
  SetStepWaitPending(true);
}

void CountDownFrameWait() {
  int32_t v = g_FrameWaitCounter.load();
  // Only the timer thread decrements; a concurrent SetFrameWait wins by the compare-exchange.
  while (!g_FrameWaitCounter.compare_exchange_weak(v, v >= 1 ? v - 1 : 0)) {}
}

void EndFrameWaitByClick() {
  g_FrameWaitCounter.store(0);
  g_clicked.store(true);
}

bool FrameWaitClicked() { return g_clicked.load(); }
