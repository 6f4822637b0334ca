#include "core/frame_wait.h"

#include "core/step_machine.h"

std::atomic<int32_t> g_FrameWaitCounter{0};

namespace {

// What the wait set last holds the script for; it stands only while the counter runs.
std::atomic<bool> g_readingWait{false};
// The last wait was ended by the player's click (until the next wait is set).
std::atomic<bool> g_clicked{false};
// A wait set since the last callback: its first count is one period.
std::atomic<bool> g_fresh{false};
std::atomic<int32_t> g_lastCount{1};

void StartWait(int32_t ticks, WaitFor what) {
  g_readingWait.store(what == WaitFor::kReading);
  g_FrameWaitCounter.store(ticks);
  g_clicked.store(false);
  g_fresh.store(true);
  SetStepWaitPending(true);
}

}  // namespace

void SetFrameWait(int32_t n, WaitFor what) { StartWait(n * 3 / 2, what); }

void SetFrameWaitHalf(int32_t n, WaitFor what) { StartWait(n / 2, what); }

void CountDownFrameWait(int32_t periods) {
  if (g_fresh.exchange(false) || periods < 1) periods = 1;
  g_lastCount.store(periods);
  int32_t v = g_FrameWaitCounter.load();
  // Only the timer thread decrements; a concurrent SetFrameWait wins by the compare-exchange.
  while (!g_FrameWaitCounter.compare_exchange_weak(v, v > periods ? v - periods : 0)) {}
}

int32_t FrameWaitLastCount() { return g_lastCount.load(); }

bool ReadingWaitRunning() { return g_readingWait.load() && g_FrameWaitCounter.load() > 0; }

void EndFrameWaitByClick() {
  g_FrameWaitCounter.store(0);
  g_clicked.store(true);
}

bool FrameWaitClicked() { return g_clicked.load(); }
