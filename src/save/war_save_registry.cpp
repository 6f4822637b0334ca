#include "save/war_save_registry.h"

#include "world/turn/turn_state.h"
#include "world/world_ports.h"

namespace {

// A replacement registrar (tests); null: the war phase's and the battle's own fields.
WarStateRegistrar g_registrar = nullptr;

static_assert(sizeof(WarWork) == kWarFieldBytes);

// The list the battle port appends to (its registrar is a plain function).
SaveBlockList* g_battleList = nullptr;
void AppendBattleField(void* address, int32_t size) { g_battleList->Append(address, size); }

void AppendWarPhaseFields(SaveBlockList& list, bool forLoad) {
  WarWork& w = g_TurnWork.war;
  // ResolveMarches
  list.Append(&w.resolveIndex, 1);
  list.Append(&w.resolveKuni, 1);
  list.Append(&w.resolveBusyo, 2);
  list.Append(&w.resolveMode, 4);
  // RunIndependentMarch; its first byte is reserved and always written as 255.
  w.indepReserved = 255;
  list.Append(&w.indepReserved, 1);
  list.Append(&w.indepListIndex, 1);
  list.Append(&w.indepBusyo, 2);
  list.Append(&w.indepSiro, 2);
  list.Append(&w.indepTarget, 2);
  // RunGarrisonMarch
  list.Append(&w.garrisonIndex, 1);
  list.Append(&w.garrisonWork, 1);
  list.Append(&w.garrisonBusyo, 2);
  list.Append(&w.garrisonSiro, 2);
  list.Append(&w.garrisonTarget, 2);
  // RunClanMarches
  list.Append(&w.clanPos, 1);
  list.Append(&w.clan, 1);
  // RunDaimyoMarches
  list.Append(&w.daimyoSlot, 1);
  list.Append(&w.daimyoBusyo, 2);
  list.Append(&w.daimyoSiro, 2);
  list.Append(&w.daimyoTarget, 2);
  list.Append(&w.daimyoBattleSiro, 2);
  // The battle under way, as the installed battle port keeps it.
  g_battleList = &list;
  Battle().RegisterSaveFields(&AppendBattleField, forLoad);
  g_battleList = nullptr;
}

void RegisterWith(SaveBlockList* list, bool forLoad) {
  if (!list) return;
  if (g_registrar)
    g_registrar(*list);
  else
    AppendWarPhaseFields(*list, forLoad);
}

}  // namespace

void SetWarStateRegistrar(WarStateRegistrar registrar) { g_registrar = registrar; }
bool UsesWarPhaseRegistrar() { return g_registrar == nullptr; }

void RegisterWarStateForLoad(SaveBlockList* list) { RegisterWith(list, true); }
void RegisterWarStateForSave(SaveBlockList* list) { RegisterWith(list, false); }
