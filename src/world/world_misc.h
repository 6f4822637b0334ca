// Small helpers of the strategy screens and the debug menu over the world tables.
#pragma once
#include <cstdint>
#include <string>

// The four selection words of the strategy screens.
extern int32_t SlgPickWords[4];
void ResetPickState();

// Debug lists and debug menu operations.
std::string FormatDaimyoListLabel(uint32_t clan);
int CountCharFlagBusyo();
void DebugBoostPlayerDaimyo();
void DebugSetPlayerBusyoStage3();
void MarkPlayerBusyo();
