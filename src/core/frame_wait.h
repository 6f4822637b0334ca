// The frame-wait counter: scenario and strategy code ask the frame to hold the script for a number
// of timer periods; the timer callback counts down the periods that passed (also while paused).
#pragma once
#include <atomic>
#include <cstdint>

extern std::atomic<int32_t> g_FrameWaitCounter;

// What a wait holds the script for: time alone (the map's pauses while the other clans think), or
// a message the player reads, which his click ends (the map marks it as waiting for the click).
enum class WaitFor : uint8_t { kTime, kReading };

// Holds the scenario step for n × 3 / 2 ticks and marks the step machine's next finish as delayed.
void SetFrameWait(int32_t n, WaitFor what = WaitFor::kTime);
// The same for n / 2 ticks.
void SetFrameWaitHalf(int32_t n, WaitFor what = WaitFor::kTime);
// One timer callback, `periods` timer periods after the one before (more than one when ticks merged
// behind a slow frame): the counter drops by them, not below 0, so a wait stands its time on the
// clock however slow the frames. A wait set since the last callback counts one period only: the
// time before was spent on the frame that showed what it holds.
void CountDownFrameWait(int32_t periods = 1);
// The periods the last callback took off a running wait (for hurrying it by a multiple of them).
int32_t FrameWaitLastCount();
// True while a wait for reading holds the script (it ends with its ticks or the player's click).
bool ReadingWaitRunning();
// The player's click ends the wait (the map's reading wait) before its time.
void EndFrameWaitByClick();
// True when the last wait was ended by the player's click, until the next wait is set: the line
// it held has been read and clicked away.
bool FrameWaitClicked();
