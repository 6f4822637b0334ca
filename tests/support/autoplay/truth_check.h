// The automatic player's truth checks: what a command's dialog showed against what the command did
// to the world, and no clan's CP or money rising within a phase but by a rule that tells it. Pure
// functions of two snapshots of the world and of what the screen showed (each holding what the
// game's rules answered when it was taken), so that a test can hand them a crafted breach.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "world/world_tables.h"

namespace v4play {

// The figures of the world the checks compare.
struct WorldFigures {
  uint32_t phaseKey = 0;  // turn, season and sub-phase
  int player = -1;
  std::vector<uint16_t> money;  // per clan in play
  std::vector<uint8_t> cp;
  std::vector<uint8_t> allies;  // five per clan
  std::vector<BusyoRecord> generals;
  std::vector<uint8_t> clan;  // each general's clan (kNoDaimyo none)
  std::vector<SiroRecord> castles;
  int infoPrice = -1;  // the information commands' price for the player's clan (GetInfoCost)
  bool Empty() const { return generals.empty(); }
  static WorldFigures Take();
};

// What the screen showed for the command while its dialog was open, last seen before the world
// changed: the dialog's first two figures (the CP and the cost as a rule), the value chosen on its
// bar, and the generals highlighted in the map's table.
struct ShownFigures {
  int command = -1;
  int dialogId = -1;  // the command dialog's kind (-1: no dialog was open)
  int first = -1, second = -1, chosen = -1;
  std::vector<int> highlighted;
  // The CP of the command's label, charged where no dialog shows it (the recruit's and the gun
  // purchase's questions).
  int labelCp = -1;
  // The plot: the least and the most its rule may charge the general highlighted (-1: not asked).
  int plotLeast = -1, plotMost = -1;
};

// What a step of play did to the player's clan.
struct WorldChange {
  int cp = 0, money = 0;       // after - before
  std::vector<int> generals;   // the player's generals whose record changed
  std::vector<int> castles;    // castles whose level, owner, marks or stationing changed
  int moved = 0;               // of those generals, how many changed castle
  int joined = 0;              // generals who came over to the player's clan (not in generals)
  bool alliesChanged = false;  // the player's alliances changed (a betrayal, a new ally)
  bool Any() const { return cp || money || !generals.empty() || !castles.empty(); }
};
WorldChange Diff(const WorldFigures& before, const WorldFigures& after);

// "" when the command's change agrees with what its dialog showed and with the command's rule;
// otherwise the breach in words (the command, the shown and the applied figures).
std::string CheckCommandChange(const ShownFigures& shown, const WorldChange& change, const WorldFigures& before);

// "" when no clan's CP rose and no clan's money rose from `before` to `after` within one phase,
// but the player's money by the levy's own change (`command` is the levy and `commandsChange`: the
// span is the one its dialog was open for; its amount is told on the screen); otherwise the breach.
// `command` is the player's command open or last completed (-1 none), named in the breach.
std::string CheckPhaseRises(const WorldFigures& before, const WorldFigures& after, int command, bool commandsChange);

// The command's name as its panel shows it ("徴兵"), in UTF-8; its number when it has none.
std::string CommandName(int command);

}  // namespace v4play
