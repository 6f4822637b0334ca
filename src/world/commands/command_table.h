// The player's commands, one row each. The id of a row is the only number a command has: the
// panel's buttons carry it, the scene reports it, the phase dispatchers run the flow named by it,
// the availability check and the menu refresh test it, and the label and CP price shown come from
// the same row. Money prices are rules of the world state (command_costs.h, strategy_rules.h).
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>

#include "world/turn/command_check.h"  // SlgCommandId

// The command panels of the strategy map (a bit set: a command may sit on several).
enum SlgPanel : uint8_t {
  kPanelMilitary = 1 << 0,
  kPanelPolitics = 1 << 1,
  kPanelStrategy = 1 << 2,
  kPanelInfo = 1 << 3,
  kPanelSystem = 1 << 4,
};
inline constexpr uint8_t kPhasePanels = kPanelMilitary | kPanelPolitics | kPanelStrategy;
inline constexpr int kPanelRows = 14;

// How a command chosen on a panel runs.
enum class CommandRun : uint8_t {
  kFlow,   // the phase's dispatcher runs its flow (screens/strategy/commands)
  kPanel,  // the panel acts by itself (sub-panels, quick save and load, the system buttons)
  kCheck,  // never on a panel: a case of the availability check only
};

inline constexpr int8_t kNoCp = -1;       // the label shows no CP
inline constexpr int8_t kCpGunRate = -2;  // the CP is the clan's gun rate

struct PlayerCommand {
  uint8_t id;         // SlgCommandId
  const char* name;   // without padding or price ("徴兵")
  int8_t cp;          // CP price shown in the label; kNoCp, kCpGunRate
  uint8_t panels;     // SlgPanel bits
  int8_t row;         // its row on those panels (-1 none)
  int8_t picture;     // button picture; the highlighted one is 16 further (-1 none)
  uint8_t checkMenu;  // the RefreshCommandMenus group that greys it (0 none)
  CommandRun run;
  bool needsDeclaration;  // shown only while unification may be declared
  bool ordersGeneral;     // gives its order to the general handed to the check (CommandOrdersGeneral)
};

std::span<const PlayerCommand> PlayerCommands();
// The row of a command id; null for ids that are no command.
const PlayerCommand* FindPlayerCommand(int id);
// The command on a panel's row, null for an empty row. `declaration`: the strategy panel offers
// the declaration of unification.
const PlayerCommand* CommandOnRow(SlgPanel panel, int row, bool declaration);
// A command the dispatcher of the phase of `panel` runs: one of that panel's flows or of the
// information panel's (reachable from every phase).
bool IsDispatchedOn(SlgPanel panel, int id);
// The CP a command's label shows now (kNoCp none).
int CommandCpPrice(int id);

// The scene's result word for a command chosen on a panel: its id lifted past the scene's other
// results (0..255), so that one word carries both.
inline constexpr int kCommandResultBase = 256;
constexpr int CommandResult(int id) { return kCommandResultBase + id; }
// The command of a scene result; 255 when the result is no command.
constexpr uint8_t CommandOfResult(int result) {
  return result >= kCommandResultBase && result < kCommandResultBase + 255
             ? static_cast<uint8_t>(result - kCommandResultBase)
             : 255;
}
