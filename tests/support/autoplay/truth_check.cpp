#include "tests/support/autoplay/truth_check.h"

#include <algorithm>
#include <cstring>
#include <sstream>

#include "platform/text/cp932.h"
#include "world/commands/command_costs.h"
#include "world/commands/command_table.h"
#include "world/turn/command_check.h"
#include "world/world_queries.h"

namespace v4play {

namespace {

bool SameGeneral(const BusyoRecord& a, const BusyoRecord& b) {
  // The sort key of the lists is scratch of the screens, not the world's.
  // The training dialog keeps its picks in the records while the player chooses.
  BusyoRecord x = a, y = b;
  x.listValue = y.listValue = 0;
  x.trainingChoice = y.trainingChoice = 0;
  return std::memcmp(&x, &y, sizeof x) == 0;
}

bool SameCastle(const SiroRecord& a, const SiroRecord& b) {
  // The AI's search marks and the allied-lord mark (recounted for every castle when an alliance
  // begins or ends) are not what a command picks.
  return a.level == b.level && a.maxLevel == b.maxLevel && a.owner == b.owner && a.lord == b.lord &&
         a.turnFlags == b.turnFlags && std::memcmp(a.list1, b.list1, sizeof a.list1) == 0 &&
         std::memcmp(a.list2, b.list2, sizeof a.list2) == 0;
}

std::string Name(int g) {
  const char* n = g >= 0 && g < kBusyoCount ? GetBusyoName(static_cast<uint32_t>(g)) : nullptr;
  return n && *n ? plat::Cp932ToUtf8(n) + "(" + std::to_string(g) + ")" : std::to_string(g);
}

std::string Names(const std::vector<int>& gs) {
  std::string s = "[";
  for (size_t i = 0; i < gs.size(); ++i) s += (i ? " " : "") + Name(gs[i]);
  return s + "]";
}

// The commands whose dialog acts on one general picked in the map's table.
bool SinglePick(int c) {
  switch (c) {
    case kCmdRecruit:
    case kCmdGuns:
    case kCmdReward:
    case kCmdCastleWorks:
    case kCmdFloodControl:
    case kCmdFreeMarket:
    case kCmdLevy:
    case kCmdPlot:
      return true;
    default:
      return false;
  }
}

}  // namespace

WorldFigures WorldFigures::Take() {
  WorldFigures w;
  w.phaseKey = static_cast<uint32_t>(TurnCounter) << 16 | static_cast<uint32_t>(SeasonIndex) << 8 | TurnSubPhase;
  w.player = PlayerDaimyoId;
  w.money.resize(kDaimyoInPlay);
  w.cp.resize(kDaimyoInPlay);
  w.allies.resize(kDaimyoInPlay * 5);
  for (int c = 0; c < kDaimyoInPlay; ++c) {
    w.money[c] = DaimyoTable[c].money;
    w.cp[c] = DaimyoTable[c].cp;
    std::memcpy(&w.allies[static_cast<size_t>(c) * 5], DaimyoTable[c].allies, 5);
  }
  w.generals.assign(BusyoTable, BusyoTable + kBusyoCount);
  // Each general's clan by the clans' vassal lists (the live query would read the tables of later).
  w.clan.assign(kBusyoCount, kNoDaimyo);
  for (int c = 0; c < kDaimyoInPlay; ++c)
    for (uint16_t g : DaimyoTable[c].vassals)
      if (g < kBusyoCount) w.clan[g] = static_cast<uint8_t>(c);
  w.castles.assign(SiroTable, SiroTable + kSiroCount);
  if (w.player >= 0 && w.player < kDaimyoInPlay) w.infoPrice = GetInfoCost(DaimyoTable[w.player].rank);
  return w;
}

WorldChange Diff(const WorldFigures& before, const WorldFigures& after) {
  WorldChange c;
  const int p = after.player;
  if (p < 0 || p >= kDaimyoInPlay || before.Empty() || after.Empty() || before.player != p) return c;
  c.cp = after.cp[p] - before.cp[p];
  c.money = after.money[p] - before.money[p];
  c.alliesChanged =
      std::memcmp(&before.allies[static_cast<size_t>(p) * 5], &after.allies[static_cast<size_t>(p) * 5], 5) != 0;
  // Whose general each is now: the vassal lists of now (a command changes at most a few of them).
  for (int g = 0; g < kBusyoCount; ++g) {
    const BusyoRecord& a = before.generals[static_cast<size_t>(g)];
    const BusyoRecord& b = after.generals[static_cast<size_t>(g)];
    if (SameGeneral(a, b)) continue;
    // A general of another clan changed by the command (a contacted one) is the dialog's target,
    // not a pick of the table; one who came over (a poached one) is counted apart.
    const bool wasOurs = before.clan[static_cast<size_t>(g)] == p, ours = after.clan[static_cast<size_t>(g)] == p;
    if (!ours && !wasOurs) continue;
    if (!wasOurs) {
      ++c.joined;
      continue;
    }
    c.generals.push_back(g);
    if (a.siro != b.siro) ++c.moved;
  }
  for (int s = 0; s < kSiroCount; ++s)
    if (!SameCastle(before.castles[static_cast<size_t>(s)], after.castles[static_cast<size_t>(s)]))
      c.castles.push_back(s);
  return c;
}

std::string CommandName(int command) {
  const PlayerCommand* c = FindPlayerCommand(command);
  return c && c->name && *c->name ? plat::Cp932ToUtf8(c->name) : "command " + std::to_string(command);
}

std::string CheckCommandChange(const ShownFigures& shown, const WorldChange& change, const WorldFigures& before) {
  if (!change.Any()) return "";
  const int c = shown.command;
  const int cpFell = -change.cp, moneyFell = -change.money;
  const int n0 = shown.first, n1 = shown.second, v = shown.chosen;
  std::ostringstream why;
  auto shownText = [&] {
    std::ostringstream s;
    s << "the screen showed";
    if (shown.dialogId >= 0)
      s << " CP " << n0 << ", cost " << n1 << ", chosen " << v;
    else
      s << " no dialog (label CP " << shown.labelCp << ")";
    s << ", highlighted " << Names(shown.highlighted) << "; the world: CP " << (cpFell >= 0 ? "-" : "+")
      << std::abs(cpFell) << ", money " << (moneyFell >= 0 ? "-" : "+") << std::abs(moneyFell) << ", generals changed "
      << Names(change.generals) << ", castles changed " << change.castles.size();
    return s.str();
  };
  auto breach = [&](const std::string& what) { return CommandName(c) + ": " + what + " (" + shownText() + ")"; };

  // CP and money against the figures shown, by each command's rule.
  bool cpOk = true, moneyOk = true;
  int castlesAllowed = 0;
  bool generalsChecked = true;
  if (shown.dialogId < 0) {
    // No dialog showed a figure: a question charges the label's CP and no money; the visit's scene
    // is the script's to change.
    if (c == kCmdVisit) return cpFell < 0 ? breach("CP rose") : "";
    cpOk = cpFell == 0 || cpFell == shown.labelCp;
    moneyOk = moneyFell == 0;
    if (c == kCmdKuniInfo || c == kCmdClanInfo) {
      // Their dialog showed the figures before the question, each taken or not (once a turn, and
      // only where it suffices): the information's CP and price.
      cpOk = cpFell == 0 || cpFell == kInfoCp;
      moneyOk = moneyFell == 0 || moneyFell == before.infoPrice;
    }
    generalsChecked = true;
  } else {
    switch (c) {
      case kCmdRecruit:  // one soldier costs one
        cpOk = cpFell == 0;
        moneyOk = moneyFell == v;
        break;
      case kCmdGuns:  // the second figure is the money for the count chosen (what 決定 costs)
        cpOk = cpFell == 0;
        moneyOk = moneyFell == n1;
        break;
      case kCmdReward:
        cpOk = cpFell == 0;
        moneyOk = moneyFell == n1;
        break;
      case kCmdCastleWorks:
        castlesAllowed = 1;
        [[fallthrough]];
      case kCmdFloodControl:
      case kCmdFreeMarket:
      case kCmdPoach:
      case kCmdInvade:
      case kCmdSecretContact:
        cpOk = cpFell == n0;
        moneyOk = moneyFell == n1;
        if (c == kCmdPoach && change.joined > 0) castlesAllowed = 2;
        break;
      case kCmdLevy:  // the levy raises money, its amount told by the message
        cpOk = cpFell == n0;
        moneyOk = moneyFell <= 0;
        break;
      case kCmdMove: {  // the second figure is the price of the generals highlighted; each pays his share
        const int each = shown.highlighted.empty() ? n1 : n1 / static_cast<int>(shown.highlighted.size());
        cpOk = cpFell == n0;
        moneyOk = moneyFell == each * change.moved;
        castlesAllowed = 2;
        break;
      }
      case kCmdReserve:
        cpOk = cpFell == 0;
        moneyOk = moneyFell == 0;
        castlesAllowed = 2;
        generalsChecked = false;  // the reserves are picked in the dialog's list, not the map's
        break;
      case kCmdAlliance:  // a refusal gives half the price back and says so
        cpOk = cpFell == n0;
        moneyOk = moneyFell == n1 || moneyFell == n1 - n1 / 2;
        break;
      case kCmdPlot:
        // The dialog shows the base price; the plot charges that or less, within what its rule
        // said it may charge the general highlighted (PlotCostRange).
        cpOk = cpFell == n0;
        castlesAllowed = 1;
        moneyOk = moneyFell >= 0 && moneyFell <= n1;
        if (shown.plotLeast >= 0) moneyOk = moneyOk && moneyFell >= shown.plotLeast && moneyFell <= shown.plotMost;
        break;
      case kCmdKuniInfo:  // each figure is taken only where it suffices, and once a turn
        cpOk = cpFell == 0 || cpFell == n0;
        moneyOk = moneyFell == 0 || moneyFell == n1;
        generalsChecked = false;
        break;
      case kCmdClanInfo:  // the same, its figures being the information's CP and price
        cpOk = cpFell == 0 || cpFell == kInfoCp;
        moneyOk = moneyFell == 0 || moneyFell == before.infoPrice;
        generalsChecked = false;
        break;
      case kCmdTraining:  // one CP for each general trained, at most those chosen
        cpOk = cpFell >= 0 && cpFell <= std::max(v, 0);
        moneyOk = moneyFell == 0;
        generalsChecked = false;
        break;
      case kCmdVisit:
        return cpFell < 0 || cpFell > 1 ? breach("the visit charged other than its CP 0 or 1") : "";
      default:
        return "";
    }
  }
  if (!cpOk) return breach("CP charged differs from the CP shown");
  if (!moneyOk) return breach("money charged differs from the cost shown");
  if (static_cast<int>(change.castles.size()) > castlesAllowed)
    return breach("castles changed that the command did not pick");
  if (!generalsChecked || change.alliesChanged) return "";
  // Only the generals picked change, and in a one-general command the one highlighted is the one.
  std::vector<int> changed;
  for (int g : change.generals) changed.push_back(g);
  if (changed.empty()) return "";
  if (SinglePick(c) && shown.highlighted.size() > 1)
    return breach("more than one general highlighted in a command for one general");
  if (shown.highlighted.empty()) return "";
  for (int g : changed)
    if (std::find(shown.highlighted.begin(), shown.highlighted.end(), g) == shown.highlighted.end())
      return breach("a general changed who is not the one highlighted");
  return "";
}

std::string CheckPhaseRises(const WorldFigures& before, const WorldFigures& after, int command, bool commandsChange) {
  if (before.Empty() || after.Empty() || before.phaseKey != after.phaseKey) return "";
  for (int c = 0; c < kDaimyoInPlay; ++c) {
    const bool player = c == after.player;
    std::ostringstream s;
    const char* name = GetDaimyoName(static_cast<uint32_t>(c), true);
    s << (player ? "the player's clan " : "clan ") << (name ? plat::Cp932ToUtf8(name) : std::string()) << "(" << c
      << ")";
    const char* phase[] = {"season", "military", "politics", "strategy", "war"};
    const int sub = static_cast<int>(after.phaseKey & 0xFF);
    const std::string where = std::string(" within the ") + (sub <= 4 ? phase[sub] : "?") + " phase" +
                              (command >= 0 ? " (the player's command " + CommandName(command) + ")" : "");
    if (after.cp[c] > before.cp[c])
      return s.str() + ": CP rose " + std::to_string(before.cp[c]) + " -> " + std::to_string(after.cp[c]) + where;
    if (after.money[c] > before.money[c] && !(player && command == kCmdLevy && commandsChange))
      return s.str() + ": money rose " + std::to_string(before.money[c]) + " -> " + std::to_string(after.money[c]) +
             where;
  }
  return "";
}

}  // namespace v4play
