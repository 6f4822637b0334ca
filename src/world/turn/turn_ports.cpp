/*
 * Default bodies for the AI and player ports' step routines, each finishing on its first call
 * through one shared helper.
 */
#include "world/turn/turn_ports.h"

#include "core/step_machine.h"

namespace {

// A step routine with nothing to do: finishes on its first call.
int FinishAtOnce() {
  if (StepCheckDone()) return 0;
  // The first call begins and finishes the step together, so any later call returns 0 at
  // StepCheckDone.
  StepBegin();
  StepFinish();
  return 0;
}

}  // namespace

// Clan arguments are ignored here.
int AiTurnPort::PoliticsThink(int) { return FinishAtOnce(); }
int AiTurnPort::Poach() { return FinishAtOnce(); }
int AiTurnPort::StrategyThink(int) { return FinishAtOnce(); }
int AiTurnPort::IndependentForcesThink() { return FinishAtOnce(); }
int AiTurnPort::RunRandomEvents() { return FinishAtOnce(); }
int AiTurnPort::RunSuccession() { return FinishAtOnce(); }
int PlayerTurnPort::MilitaryPhase() { return FinishAtOnce(); }
int PlayerTurnPort::PoliticsPhase() { return FinishAtOnce(); }
int PlayerTurnPort::StrategyPhase() { return FinishAtOnce(); }
