// The war phase's statics in the world file. The march routines and the battle keep their loop
// positions in statics while a march or a battle runs over many logic steps; slg.dat stores them at
// one fixed point of its field list, so that a save taken mid-march resumes at the same march. The
// save and the load both build the same list here, so the fields are written and read back in one
// order.
#pragma once
#include <cstdint>

#include "core/file_io.h"

// Byte counts of the fields in file order: the march routines' statics (35 bytes in 21 fields,
// g_TurnWork.war) and the installed battle port's own block.
inline constexpr int32_t kWarFieldBytes = 35;
inline constexpr int32_t kBattleRunStateBytes = 1071;
inline constexpr int32_t kWarStateBytes = kWarFieldBytes + kBattleRunStateBytes;  // 1,106

// A replacement for the whole list (tests): appends its own fields.
using WarStateRegistrar = void (*)(SaveBlockList& list);
void SetWarStateRegistrar(WarStateRegistrar registrar);  // null: the war phase's and the battle's fields
// True while no replacement registrar is set.
bool UsesWarPhaseRegistrar();

// Appends the fields to list: the march routines' statics routine by routine (ResolveMarches,
// RunIndependentMarch, RunGarrisonMarch, RunClanMarches, RunDaimyoMarches), then the battle port's.
void RegisterWarStateForLoad(SaveBlockList* list);
void RegisterWarStateForSave(SaveBlockList* list);
