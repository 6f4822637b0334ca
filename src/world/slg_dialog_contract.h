// The contract between the world and the strategy scene's dialogs (SlgScenePort's dialog
// operations): which dialog OpenDialog opens, and the values the world puts into the dialogs it
// opens itself. The numbers are the scene's own: the scene table attaches each dialog's menu under
// the kind its id maps to, and the saved command steps hold no dialog numbers. What the dialogs
// answer reaches the world as replies to its questions (world/player_questions.h); the read-back
// selectors, the states the map view's SetDialogState sets and the button codes are the screen's
// (screens/strategy/slg_dialog_selectors.h).
#pragma once

namespace slgdlg {

// The dialog an OpenDialog opens (0 to 23); the comment names the dialog family (its selectors
// are in the screen's header unless the world puts values in).
enum SlgDialogId : int {
  kNumber = 0,           // bar: soldiers to recruit, levels of castle works
  kTraining = 1,         // training
  kReward = 2,           // bar: the reward's size
  kGuns = 3,             // bar: guns to buy
  kWorkLevels = 4,       // bar: castle work levels within what the clan can pay (not opened by the rules)
  kFlood = 5,            // bar: flood control, then its progress
  kMarket = 6,           // bar: free markets, then their progress
  kLevy = 7,             // confirm: temporary levy, the information cost
  kMove = 8,             // march: moving generals, stationing reserves
  kGeneralTableAlt = 9,  // general_table (not opened by the rules)
  kAlliance = 10,        // alliance
  kPoach = 11,           // poach
  kVisit = 12,           // visit
  kMarch = 13,           // march
  kPlot = 14,            // confirm: a plot's cost
  kSecretContact = 15,   // confirm: a secret contact's cost
  kGrowth = 16,          // growth: the season's list of generals
  kStartClan = 17,       // start_clan
  kStartOptions = 18,    // start_options
  kItem = 19,            // the item won; a the item
  kNewGeneral = 20,      // the general who appeared; a the general
  kGeneralTable = 21,    // general_table
  kClanInfo = 22,        // clan_info
  kEnding = 23,          // ending
};

// The table of clan a's generals. OpenDialog's b is the group, c the reserve places.
namespace general_table {
enum : int { kInformation = 0, kReserve = 1, kForcedDismissal = 2 };
enum : int {
  kPicked = 0,  // in: the picked general (0xFFFF clears); out: the chosen general
  kTarget = 1,  // in: the castle the reserves go to
  kClan = 2,    // in: reloads the table with this clan's generals
};
}  // namespace general_table

// The clans of the chosen start country, one picked.
namespace start_clan {
enum : int {
  kClear = 0,    // empties the list
  kAddClan = 1,  // one clan a call
  kRewind = 2,   // back to the list's top with nothing picked
};
}  // namespace start_clan

// OpenDialog's a: the start options, or the generals carried over (b the player's clan).
namespace start_options {
enum : int { kOptionsPage = 0, kCarryOverPage = 1 };
}  // namespace start_options

// OpenDialog's b for the general of dialog kNewGeneral: he appeared (one button acknowledges him),
// or he surrendered to the player, who takes him in or refuses him.
namespace new_general {
enum : int { kAppeared = 0, kSurrendered = 1 };
}  // namespace new_general

// The ending pages. OpenDialog's a is the form.
namespace ending {
enum : int { kUnification = 0, kNoGenerals = 1, kAllCountries = 3 };
}  // namespace ending

}  // namespace slgdlg
