// The longest logic step of a run that can be played again from the same state.
//
// This machine is virtual: the thread's processor clock also runs while the host holds the
// virtual processor, and nothing in the guest (steal time, preemptions, page faults) shows it. A
// fixed loop of about 1 us timed a million times on the benchmark cores shows ten or more "steps"
// a second of 1 to 140 ms, at random places. So one slow sample in a million says nothing of the
// code. A run that starts from the same state (same world, same random state) does the same work
// at the same place every time: the bench plays it several times and takes for each step the
// least time any play measured; the longest step is the largest of these. A step's real work shows
// in every play; a pause of the machine hits one play at one random step. The plays must be the
// same run (the same steps in the same order, the same world at the end where the bench checks
// it), or the result is refused.
#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace bench {

class ReplayedSteps {
 public:
  // A play starts over from the run's start.
  void BeginPlay() {
    at_ = 0;
    ++plays_;
  }
  // The next step of this play took ms; where names the step (a phase code) so that plays that
  // went different ways are noticed.
  void Add(double ms, uint32_t where) {
    if (plays_ == 1) {
      best_.push_back(ms);
      where_.push_back(where);
    } else if (at_ >= best_.size() || where_[at_] != where) {
      same_ = false;
    } else {
      best_[at_] = std::min(best_[at_], ms);
    }
    ++at_;
  }
  // The play ended with the world as fingerprinted by end (0 when the bench does not check it).
  void EndPlay(uint64_t end = 0) {
    if (plays_ == 1) {
      steps_ = at_;
      end_ = end;
    } else {
      same_ = same_ && at_ == steps_ && end == end_;
    }
  }
  int Plays() const { return plays_; }
  size_t Steps() const { return steps_; }
  // Every play took the same steps to the same end.
  bool Same() const { return same_; }
  // The longest step (each step its least time over the plays), and its phase code.
  double LongestMs() const { return best_.empty() ? 0 : *std::max_element(best_.begin(), best_.end()); }
  uint32_t LongestWhere() const {
    return best_.empty() ? 0 : where_[std::max_element(best_.begin(), best_.end()) - best_.begin()];
  }

 private:
  std::vector<double> best_;
  std::vector<uint32_t> where_;
  size_t at_ = 0, steps_ = 0;
  int plays_ = 0;
  uint64_t end_ = 0;
  bool same_ = true;
};

}  // namespace bench
