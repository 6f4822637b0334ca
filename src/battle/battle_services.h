// What the battle rules reach the battle screen and the program's settings through, held as one
// object. The program installs its services once (the shell's wiring); tests install their own. A
// null screen is the default port (every question handed to the battle AI, nothing shown); without
// a settings source the battle's settings stay as set.
#pragma once

struct BattleConfig;
class BattleScreenPort;

using BattleConfigSource = void (*)(BattleConfig& config);

struct BattleServices {
  BattleScreenPort* screen = nullptr;
  // Fills the battle's settings before each battle.
  BattleConfigSource config = nullptr;

  static const BattleServices& Installed();
  static void Install(const BattleServices& services);
};
