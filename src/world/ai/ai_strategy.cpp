// Strategy thinking of a computer clan: it pays for the marches its operations ordered, castle by
// castle, and calls off what it cannot pay.
#include "world/ai/ai_strategy.h"

#include <algorithm>
#include <cstdio>

#include "core/frame_wait.h"
#include "core/step_machine.h"
#include "world/ai/ai_common.h"
#include "world/slg_util.h"
#include "world/ai/ai_entry.h"
#include "world/world_ports.h"
#include "world/world_queries.h"

// Takes the spending money out of the treasury before any castle is settled. It then settles
// castles in the order of the sorted vassal list and puts back whatever was not spent, so the clan
// never spends more than the budget.
void AiStrategyBudget(uint32_t clan) {
  if (clan >= kDaimyoInPlay) return;
  DaimyoRecord& d = DaimyoTable[clan];
  const int tier = DaimyoTier(clan);
  // Season 1 spends all the money and other seasons spend half: 301 money outside season 1 gives a
  // budget of 150.
  int budget = SeasonIndex == 1 ? d.money : d.money / 2;
  AddDaimyoMoney(clan, -budget);
  // Clearing every castle's mark lets each castle be settled only once per call, even when several
  // of its vassals march.
  for (int s = 0; s < kSiroCount; ++s) SiroTable[s].aiState = 0;
  uint16_t order[kVassalScan];
  std::copy(d.vassals, d.vassals + kVassalScan, order);
  SortBusyoBySoldiers(order, kVassalScan);
  for (uint16_t g : order) {
    if (g >= kBusyoCount || BusyoTable[g].marchFlag == 0) continue;
    uint16_t siro = BusyoTable[g].siro;
    if (siro >= kSiroCount || SiroTable[siro].aiState) continue;
    SiroRecord& c = SiroTable[siro];
    c.aiState = 1;
    int cost = 0;
    for (const SiroBusyoRef& r : c.list1) {
      if (r.slot == kNoSlot || r.force != clan) continue;
      uint16_t m = GetForceSlotBusyo(r.force, r.slot);
      // Each marching clan general there costs soldiers times tier over four: 20 soldiers at tier
      // 3 cost 60 >> 2 = 15.
      if (m < kBusyoCount && BusyoTable[m].marchFlag) cost += (BusyoTable[m].soldiers * tier) >> 2;
    }
    // A castle's marches are paid together or cancelled together, and only the low 16 bits of each
    // sum are compared.
    if ((cost & 0xFFFF) > (budget & 0xFFFF)) {
      for (const SiroBusyoRef& r : c.list1) {
        if (r.slot == kNoSlot || r.force != clan) continue;
        uint16_t m = GetForceSlotBusyo(r.force, r.slot);
        if (m < kBusyoCount && BusyoTable[m].marchFlag) {
          BusyoTable[m].marchFlag = 0;
          BusyoTable[m].siro2 = kNoSiro;
        }
      }
    } else {
      budget -= cost;
    }
  }
  AddDaimyoMoney(clan, budget);
}

// The phase passes the same clan on every entry, so a resumed load needs nothing kept here.
int AiStrategyThink(int clanId) {
  if (StepCheckDone()) return 0;
  const uint32_t clan = static_cast<uint32_t>(clanId);
  // Only the first entry shows the message and settles the budget. The next entry clears the
  // message and restores the country colour.
  if (StepBegin()) {
    if (clanId < 0 || clanId >= kDaimyoInPlay || !IsDaimyoAlive(clan)) {
      StepFinish();
      return 0;
    }
    ColorDaimyoKuni(clan, 2);
    char text[96];
    std::snprintf(text, sizeof text, "作戦思考中（%s）", GetBusyoName(DaimyoTable[clan].head));
    SlgScene().ShowMessage(text, 7, true);
    SetFrameWaitHalf(GameSpeedParams[0]);
    // On the first turn the message still shows, but no money is taken and no march is cancelled.
    if (!FirstTurnFlag) AiStrategyBudget(clan);
    return kStepRunning;
  }
  SlgScene().ShowMessage("", 7, true);
  ColorDaimyoKuni(clan, 7);
  StepFinish();
  return 0;
}
