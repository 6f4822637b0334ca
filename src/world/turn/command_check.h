// Command availability: one check decides whether a strategy command can run now and, if not, why.
// It fills a short list of refusal reasons (codes with texts from one fixed table, each with the
// figure its text names) and the greyed flag; the menus show the text of the last reason. RefreshCommandMenus re-runs
// the check for every command of one menu and keeps the greyed entries in CommandGreyBits.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The player's command ids: the one number of a command (world/commands/command_table.h gives
// each its label, price, panel row and flow).
enum SlgCommandId : uint8_t {
  kCmdReward = 0,
  kCmdRecruit = 1,
  kCmdGuns = 2,
  kCmdCastleWorks = 4,
  kCmdFloodControl = 5,
  kCmdFreeMarket = 6,
  kCmdLevy = 7,
  kCmdMove = 8,
  kCmdPlot = 9,
  kCmdAlliance = 10,
  kCmdPoach = 11,
  kCmdInvade = 13,
  kCmdClanInfo = 14,
  kCmdEndPhase = 15,
  kCmdTitle = 17,
  kCmdSave = 28,
  kCmdVisit = 32,
  kCmdSecretContact = 33,
  kCmdTraining = 34,
  kCmdReserve = 35,
  kCmdBusyoInfo = 36,
  kCmdContactChosen = 37,
  kCmdKuniInfo = 40,
  kCmdQuickSave = 41,
  kCmdQuickLoad = 42,
  kCmdSystem = 43,
  kCmdInfo = 44,
  kCmdBack = 45,
  kCmdSettings = 46,
  kCmdLoad = 47,
  kCmdDeclareUnification = 48,
};

inline constexpr int kReasonCount = 86;
inline constexpr int kReasonTextBytes = 80;
inline constexpr int kReasonListCapacity = 16;
// The castle works' refusal of a castle at its maximum level (its text names that level).
inline constexpr uint8_t kReasonCastleAtMaximum = 16;
// Reason codes used outside the check.
inline constexpr uint8_t kReasonNotHead = 4;
inline constexpr uint8_t kReasonNoCp = 1;             // "ＣＰが足りません"
inline constexpr uint8_t kReasonCastleFull = 25;      // "武将でいっぱいです"
inline constexpr uint8_t kReasonLoyaltyFixed = 75;    // "絆の武将には使用できません"
inline constexpr uint8_t kReasonLoyaltyFull = 74;     // "この武将の忠誠は最大です"
inline constexpr uint8_t kReasonNotEnemyCastle = 45;  // "敵城ではありません"
// Past the table: a general given to a command that orders him serves another force.
inline constexpr uint8_t kReasonOtherForcesGeneral = 200;
inline constexpr const char* kOtherForcesGeneralText = "他家の武将には命令できません";
// Past the table: a group too large for the castle it goes to (its text names the places left).
inline constexpr uint8_t kReasonCastleRoom = 201;

// Why a general's loyalty cannot be raised by a reward (0: it can): a fixed loyalty (a bond, or
// none at all) first, then a loyalty at its maximum. The check, the reward's pick and the map's row
// ask this one rule.
uint8_t RewardLoyaltyReason(uint16_t busyo);

extern uint8_t CommandReasonCount;
extern uint8_t CommandUnavailable;
extern uint16_t CommandSourceSiro;
extern uint8_t CommandSelCount;
extern uint8_t CommandGreyBits[32];
extern uint16_t CommandMenuWord;

// The reason text of a code (80 bytes, "" for empty entries and codes out of range).
const char* CommandRefusalReason(int code);
// Whether the command gives its order to the general handed to the check (a general of another
// force is refused for it). The information views, the training and the secret contact's second
// pick (which takes another force's general) order none.
bool CommandOrdersGeneral(int command);
// What the player has picked on the map, as the screen hands it to the check: the selected castle
// (a move's source) and the marked generals (a move's or an attack's party). The check never reads
// the screen; a rule that needs no selection is checked with none.
struct CommandSelection {
  uint16_t castle = 0xFFFF;
  std::vector<int32_t> marked;
};
// Returns 1 when refused. A general given to a command that orders him is refused first when he
// serves another force (kReasonOtherForcesGeneral; the check ends there).
int CheckCommandAvailable(int command, uint16_t busyo, uint16_t siro, uint8_t clan, uint16_t other,
                          const CommandSelection& selection = {});
void SetCommandReason(uint8_t code);
void ClearCommandReasons();
// The text of the last reason ("" when the list is empty), with the figure it names.
std::string GetCommandReasonText();
void RefreshCommandMenus(int menu);
// The command as its panel button offers it now, on the current country and the selection: not
// refused and not greyed (a grey reason, such as no general of the country fit for it, counts as
// the menu counts it). Its reason, when not offered, is GetCommandReasonText().
bool IsCommandOfferedNow(int command, const CommandSelection& selection);
bool IsCommandGreyed(int command);
// Menu label: "%s：CP%d" for commands that cost CP, the plain name for the others, "" without one.
void FormatCommandLabel(int command, char* out, size_t size);
bool CanTargetSiroFromBusyo(uint16_t busyo, uint16_t siro, int command);
bool HasTargetSiroNearBusyo(uint16_t busyo, int command);
// Command ids RefreshCommandMenus tests for group 1..5, in the command table's order (null and 0
// for a group without any).
const uint8_t* CommandMenuList(int menu, int& count);
