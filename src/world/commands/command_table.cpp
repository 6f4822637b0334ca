/*
 * Holds the constant table of the player's commands, ordered by panel and row, and the lookups
 * over it: by id, by panel and row, whether a command runs as a flow on a panel, and its CP price.
 * Each lookup scans the array linearly and returns the first match. The table's order therefore
 * decides both the menu refresh order and which entry wins a shared row. The CP price turns the
 * kCpGunRate marker into the player clan's current gun rate, the amount BuyGunLot spends.
 */
#include "world/commands/command_table.h"

#include "world/commands/command_costs.h"
#include "world/commands/strategy_rules.h"
#include "world/world_tables.h"

namespace {

// Entries with these panels show on every phase panel (rows 9 to 13).
constexpr uint8_t kPhases = kPhasePanels;
// The information and system sub panels share the Back entry.
constexpr uint8_t kSubPanels = kPanelInfo | kPanelSystem;
using R = CommandRun;

// In panel and row order: the menu refresh tests each group in this order.
constexpr PlayerCommand kCommands[] = {
    // id, name, CP, panels, row, picture, refresh group, how it runs, needs the declaration,
    // orders the general it is given
    {kCmdRecruit, "徴兵", kRecruitCp, kPanelMilitary, 5, 0, 1, R::kFlow, false, true},
    {kCmdTraining, "鍛錬", kTrainingCp, kPanelMilitary, 6, 1, 1, R::kFlow, false, false},
    {kCmdReward, "恩賞", 0, kPanelMilitary, 7, 3, 1, R::kFlow, false, true},
    {kCmdGuns, "鉄砲購入", kCpGunRate, kPanelMilitary, 8, 4, 1, R::kFlow, false, true},
    {kCmdCastleWorks, "城の普請", kCastleWorksCp, kPanelPolitics, 0, 5, 2, R::kFlow, false, true},
    {kCmdFloodControl, "治水開墾", kFloodControlCp, kPanelPolitics, 1, 6, 2, R::kFlow, false, true},
    {kCmdFreeMarket, "楽市楽座", kFreeMarketCp, kPanelPolitics, 2, 7, 2, R::kFlow, false, true},
    {kCmdLevy, "臨時徴収", kLevyCp, kPanelPolitics, 3, 8, 2, R::kFlow, false, true},
    {kCmdMove, "武将移動", kMoveCp, kPanelPolitics, 4, 9, 2, R::kFlow, false, true},
    {kCmdReserve, "控え武将", 0, kPanelPolitics, 5, 2, 2, R::kFlow, false, false},
    {kCmdAlliance, "同盟", kAllianceCp, kPanelPolitics, 6, 10, 2, R::kFlow, false, true},
    {kCmdPoach, "引き抜き", kPoachCp, kPanelPolitics, 7, 11, 2, R::kFlow, false, true},
    {kCmdVisit, "武将に会う", kNoCp, kPanelPolitics, 8, 12, 2, R::kFlow, false, false},
    // The declaration is refused by its own rule when chosen; the refresh leaves it alone.
    {kCmdDeclareUnification, "天下統一宣言", kNoCp, kPanelStrategy, 5, 32, 0, R::kFlow, true, false},
    {kCmdInvade, "作戦命令", 0, kPanelStrategy, 6, 13, 3, R::kFlow, false, true},
    {kCmdPlot, "計略", kPlotCp, kPanelStrategy, 7, 14, 3, R::kFlow, false, true},
    {kCmdSecretContact, "内通", kSecretContactCp, kPanelStrategy, 8, 15, 3, R::kFlow, false, true},
    {kCmdInfo, "情報", kNoCp, kPhases, 9, 33, 0, R::kPanel, false, false},
    {kCmdQuickSave, "クイックセーブ", kNoCp, kPhases, 10, 34, 0, R::kPanel, false, false},
    {kCmdQuickLoad, "クイックロード", kNoCp, kPhases, 11, 35, 0, R::kPanel, false, false},
    {kCmdSystem, "システム", kNoCp, kPhases, 12, 36, 0, R::kPanel, false, false},
    {kCmdEndPhase, "フェイズ終了", kNoCp, kPhases, 13, 45, 0, R::kFlow, false, false},
    {kCmdSave, "保存", kNoCp, kPanelSystem, 9, 41, 5, R::kPanel, false, false},
    {kCmdLoad, "読み込み", kNoCp, kPanelSystem, 10, 42, 5, R::kPanel, false, false},
    {kCmdSettings, "環境設定", kNoCp, kPanelSystem, 11, 43, 0, R::kPanel, false, false},
    {kCmdTitle, "タイトルへ", kNoCp, kPanelSystem, 12, 44, 0, R::kPanel, false, false},
    {kCmdBusyoInfo, "武将情報", kNoCp, kPanelInfo, 10, 38, 5, R::kFlow, false, false},
    {kCmdKuniInfo, "国情報", kNoCp, kPanelInfo, 11, 37, 0, R::kFlow, false, false},
    {kCmdClanInfo, "勢力情報", kNoCp, kPanelInfo, 12, 39, 5, R::kFlow, false, false},
    {kCmdBack, "戻る", kNoCp, kSubPanels, 13, 40, 0, R::kPanel, false, false},
    {kCmdContactChosen, "", kNoCp, 0, -1, -1, 0, R::kCheck, false, false},
};

}  // namespace

// The span views a static array, so it stays valid for the whole run.
std::span<const PlayerCommand> PlayerCommands() { return kCommands; }

// Returns the first entry with the id, or null for an unknown id.
const PlayerCommand* FindPlayerCommand(int id) {
  for (const PlayerCommand& c : kCommands)
    if (c.id == id) return &c;
  return nullptr;
}

// An entry that needs the declaration matches only when declaration is true. The final entry has
// no panels and row -1, so no row ever returns it.
const PlayerCommand* CommandOnRow(SlgPanel panel, int row, bool declaration) {
  for (const PlayerCommand& c : kCommands)
    if ((c.panels & panel) && c.row == row && (declaration || !c.needsDeclaration)) return &c;
  return nullptr;
}

bool IsDispatchedOn(SlgPanel panel, int id) {
  const PlayerCommand* c = FindPlayerCommand(id);
  // Flows on the information panel count as dispatched on any panel. kPanel and kCheck entries
  // never do.
  return c && c->run == CommandRun::kFlow && (c->panels & (panel | kPanelInfo));
}

int CommandCpPrice(int id) {
  const PlayerCommand* c = FindPlayerCommand(id);
  // Unknown ids and entries without a CP price both give kNoCp.
  if (!c || c->cp == kNoCp) return kNoCp;
  if (c->cp != kCpGunRate) return c->cp;
  // Outside the clan slots the gun rate reads as 0.
  return PlayerDaimyoId < kDaimyoSlots ? DaimyoTable[PlayerDaimyoId].gunRate : 0;
}
