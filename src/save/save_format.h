// The save format's marks and version numbers, stated once: the slot writer and the reader both
// take them from here. A change to what a slot holds changes a value here, and a slot written
// with other values is refused as "another version".
#pragma once
#include <cstddef>
#include <cstdint>

// head.dat: the version tag every slot of this program carries; the load and save screens offer
// only slots whose tag is this one.
inline constexpr char kSaveVersionTag[] = "VORNAKESTIL4_TRIAL_VER1.0.0";
inline constexpr size_t kSaveVersionTagBytes = 28;
static_assert(sizeof kSaveVersionTag == kSaveVersionTagBytes);

// head.dat bytes 29..32: the slot's format. Every slot written with ext.dat carries
// kSlotFormatWithExt there; 0 is a slot from before ext.dat, the only kind trusted without it.
inline constexpr uint32_t kSlotFormatWithExt = 1;

// ext.dat: its mark and the version of its layout.
inline constexpr char kExtMagic[4] = {'V', '4', 'S', 'X'};
inline constexpr uint32_t kExtVersion = 1;

// The play state's blocks in the order ext.dat holds them. A block is found by its name when a
// slot is read; this list alone fixes the order they are written in, so moving code (which moves
// the order blocks register in) never changes a save. A new block is added at the end.
inline constexpr const char* kPlayStateOrder[] = {
    "world.kuni-clans",  "world.kuni-clan-count",
    "world.auto-run",    "world.acting-side",
    "battle.rand",       "battle.losses",
    "turn.work",         "turn.history",
    "ai.joint-group",    "ai.joint-targets",
    "ai.independents",   "ai.events",
    "ai.succession",     "commands",
    "ai.recruit-budget", "ai.recruit-order",
    "ai.alliance",       "ai.poach",
    "ai.politics",       "ai.operations",
};
