/*
 * Runs a callback at a fixed period on its own thread, timed by the monotonic clock with absolute
 * sleeps. Start stores the callbacks and spawns Run. Run calls onStart, ticks, and finally calls
 * onStop on that same thread. Stop must join the thread before Start can succeed again. During a
 * tick, the due time is visible to that thread through CurrentTickDeadlineNs.
 */
#include "platform/sdl/periodic_timer.h"

#include <cerrno>
#include <ctime>

namespace plat {

namespace {
std::atomic<uint32_t> g_nextId{1};
thread_local int64_t t_tickDeadline = 0;

int64_t NowNs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

void SleepUntilNs(int64_t deadline) {
  timespec ts;
  ts.tv_sec = static_cast<time_t>(deadline / 1000000000LL);
  ts.tv_nsec = static_cast<long>(deadline % 1000000000LL);
  // clock_nanosleep returns the error number itself. An absolute deadline lets an interrupted
  // sleep be retried without drifting.
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {}
}
}  // namespace

int64_t NextTickDeadline(int64_t due, int64_t now, int64_t period) {
  if (period < 1) period = 1;
  int64_t next = due + period;
  // Late ticks are dropped, not caught up. With due 100, period 10 and now 135, next is first 110,
  // then 110 + ((135-110)/10+1)*10 = 140.
  if (next <= now) next += ((now - next) / period + 1) * period;
  return next;
}

int64_t CurrentTickDeadlineNs() { return t_tickDeadline; }

uint32_t MonotonicMs() { return static_cast<uint32_t>(NowNs() / 1000000LL); }

void SleepMs(int ms) {
  if (ms > 0) SleepUntilNs(NowNs() + static_cast<int64_t>(ms) * 1000000LL);
}

uint32_t PeriodicTimer::Start(int periodMs, std::function<void()> onStart, std::function<void(uint32_t)> tick,
                              std::function<void()> onStop) {
  if (thread_.joinable() || periodMs < 1) return 0;
  stop_ = false;
  onStart_ = std::move(onStart);
  tick_ = std::move(tick);
  onStop_ = std::move(onStop);
  id_ = g_nextId.fetch_add(1);
  // Skips 0 when the counter wraps, because 0 is Start's failure value.
  if (id_ == 0) id_ = g_nextId.fetch_add(1);
  thread_ = std::thread([this, periodMs] { Run(periodMs); });
  return id_;
}

void PeriodicTimer::Run(int periodMs) {
  if (onStart_) onStart_();
  const int64_t period = static_cast<int64_t>(periodMs) * 1000000LL;
  int64_t next = NowNs() + period;
  // Short naps so Stop() is noticed within a few ms even for the 68 ms period.
  constexpr int64_t kNap = 5000000LL;
  while (!stop_.load(std::memory_order_acquire)) {
    int64_t now = NowNs();
    if (now < next) {
      SleepUntilNs(now + kNap < next ? now + kNap : next);
      continue;
    }
    // Set only on the timer thread and only while tick runs; it reads 0 otherwise.
    t_tickDeadline = next;
    if (tick_) tick_(id_);
    t_tickDeadline = 0;
    next = NextTickDeadline(next, NowNs(), period);
  }
  if (onStop_) onStop_();
}

void PeriodicTimer::Stop() {
  if (!thread_.joinable()) return;
  stop_.store(true, std::memory_order_release);
  thread_.join();
  id_ = 0;
}

}  // namespace plat
