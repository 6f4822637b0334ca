// The logic-step limits of an automatic run. A season (in the story: a run from the title) may take
// so many steps; a battle, with the pages and questions opened over it, has its own limit, and its
// steps are not counted against the season's. The battle's limit runs from its last progress by
// the rules (a round, a loss, a side beaten), so a long battle that still moves goes on while one
// that only turns its menus is caught; a hard bound over the whole battle catches one whose
// progress never ends.
#pragma once
#include <algorithm>
#include <cstdint>

namespace v4play {

class StepBudget {
 public:
  enum class Over { kNone, kPeriod, kBattleStalled, kBattleTooLong };

  StepBudget(uint64_t periodLimit, uint64_t battleLimit, uint64_t battleHardLimit)
      : periodLimit_(periodLimit), battleLimit_(battleLimit), battleHardLimit_(battleHardLimit) {}

  // A season (or story run) begins: its count starts here, also when a battle is running.
  void StartPeriod(uint64_t step) { periodStart_ = step; }
  void EnterBattle(uint64_t step) {
    if (inBattle_) return;
    inBattle_ = true;
    battleStart_ = battleProgress_ = step;
  }
  void LeaveBattle(uint64_t step) {
    if (!inBattle_) return;
    inBattle_ = false;
    // Only the battle's steps inside the period counted now move the period's start on.
    periodStart_ += step - std::max(battleStart_, periodStart_);
  }
  // The battle moved by its rules.
  void BattleProgress(uint64_t step) { battleProgress_ = step; }

  bool InBattle() const { return inBattle_; }
  uint64_t BattleSteps(uint64_t step) const { return inBattle_ ? step - battleStart_ : 0; }
  uint64_t StepsSinceBattleProgress(uint64_t step) const { return inBattle_ ? step - battleProgress_ : 0; }
  // The period's own steps so far, its battles left out.
  uint64_t PeriodSteps(uint64_t step) const {
    const uint64_t end = inBattle_ ? std::max(battleStart_, periodStart_) : step;
    return end - periodStart_;
  }

  Over Check(uint64_t step) const {
    if (inBattle_) {
      if (step - battleStart_ > battleHardLimit_) return Over::kBattleTooLong;
      if (step - battleProgress_ > battleLimit_) return Over::kBattleStalled;
      return Over::kNone;
    }
    return PeriodSteps(step) > periodLimit_ ? Over::kPeriod : Over::kNone;
  }

 private:
  uint64_t periodLimit_, battleLimit_, battleHardLimit_;
  uint64_t periodStart_ = 0;
  bool inBattle_ = false;
  uint64_t battleStart_ = 0, battleProgress_ = 0;
};

}  // namespace v4play
