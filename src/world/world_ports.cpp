#include "world/world_ports.h"

#include "world/scenario_tables.h"

void SlgRulesPort::ResetSlgTurnState() { BeginGameOrLoad(); }
