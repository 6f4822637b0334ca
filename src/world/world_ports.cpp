#include "world/world_ports.h"

#include <cstring>

#include "core/step_machine.h"
#include "world/scenario_tables.h"

void SlgRulesPort::ResetSlgTurnState() { BeginGameOrLoad(); }

int BattlePort::BattleRun(int) {
  // A step routine like any other: the war phase waits for the finish, not for the result.
  if (StepCheckDone()) return 0;
  StepFinish();
  return 0;
}

void BattlePort::RegisterSaveFields(SaveFieldRegistrar reg, bool) {
  // Kept in the file's widths so that a slot stays the same size whatever port is installed; a
  // load writes here and the next registration starts it over as "no battle".
  static uint8_t head[7];
  static uint8_t block[1032 + 32];
  std::memset(head, 0, sizeof head);
  head[1] = head[2] = 0xFF;  // castle: none
  std::memset(block, 0, sizeof block);
  reg(&head[0], 1);
  reg(&head[1], 2);
  reg(&head[3], 1);
  reg(&head[4], 1);
  reg(&head[5], 1);
  reg(&head[6], 1);
  reg(&block[0], 1032);
  reg(&block[1032], 32);
}
