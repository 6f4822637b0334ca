/*
 * Keeps the strategy screens' four selection words and small helpers over the world tables: a
 * clan's list label from its head's family name, a count of placed generals carrying the character
 * flag, and debug operations on the player's clan. The debug operations reach the player's vassals
 * through one visitor, ForPlayerVassals, which does nothing without a valid player clan and skips
 * vassal entries that name no general.
 */
#include "world/world_misc.h"

#include "world/world_queries.h"

// All four start at -1, the same value ResetPickState writes back.
int32_t SlgPickWords[4] = {-1, -1, -1, -1};

void ResetPickState() {
  for (int32_t& w : SlgPickWords) w = -1;
}

std::string FormatDaimyoListLabel(uint32_t clan) {
  if (clan >= kDaimyoSlots) return "";
  uint16_t head = DaimyoTable[clan].head;
  return std::string("  ") + GetBusyoFamilyName(head) + "家";
}

int CountCharFlagBusyo() {
  int n = 0;
  // Only generals placed in a castle (siro not kNoSiro) with charFlag exactly 1 count; each bool
  // adds 0 or 1.
  for (const BusyoRecord& b : BusyoTable) n += b.siro != kNoSiro && b.charFlag == 1;
  return n;
}

template <typename F>
static void ForPlayerVassals(F&& f) {
  if (PlayerDaimyoId >= kDaimyoSlots) return;
  for (uint16_t v : DaimyoTable[PlayerDaimyoId].vassals)
    if (v < kBusyoCount) f(BusyoTable[v]);
}

void DebugBoostPlayerDaimyo() {
  if (PlayerDaimyoId >= kDaimyoSlots) return;
  DaimyoTable[PlayerDaimyoId].money = 20000;
  DaimyoTable[PlayerDaimyoId].cp = 20;
  ForPlayerVassals([](BusyoRecord& b) {
    for (int i = 0; i < 3; ++i)
      if (b.cur.stat[i] < 96) b.cur.stat[i] = 96;
    if (b.soldiers < 40) b.soldiers = 40;
    // Loyalty already at zero is left at zero; any other value becomes 16.
    if (b.loyalty != 0) b.loyalty = 16;
    if (b.cur.stat[3] != 0) b.cur.stat[3] = 1;
  });
  for (int s = 0; s < kSiroCount; ++s)
    if (IsSiroInUse(s) && SiroTable[s].owner == PlayerDaimyoId && SiroTable[s].level <= 20) SiroTable[s].level = 21;
}

void DebugSetPlayerBusyoStage3() {
  ForPlayerVassals([](BusyoRecord& b) {
    if (b.stage < 3) {
      b.stage = 3;
      b.cur = b.stageBlock[2];
    }
  });
}

void MarkPlayerBusyo() {
  ForPlayerVassals([](BusyoRecord& b) { b.charFlag = 1; });
}
