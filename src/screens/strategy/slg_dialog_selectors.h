// The strategy scene's side of its dialogs' contract (world/slg_dialog_contract.h holds the part
// the world uses): what each selector means to SetDialogValues (a value in) and GetDialogResult (a
// value out) for the dialogs the player's command flows drive, the states SetDialogState sets, and
// the scene results of a dialog's buttons. Selectors are per dialog: the same number means
// different things in different dialogs.
#pragma once
#include "world/slg_dialog_contract.h"

namespace slgdlg {

// A number on a bar (or an effect's progress on it). The chosen value is read back with kValue.
namespace bar {
enum : int {
  kFirstNumber = 0,   // the first number shown (command points as a rule)
  kSecondNumber = 1,  // the second (the cost as a rule)
  kMaximum = 2,
  kValue = 3,    // in: the bar's value; out: the chosen value
  kGlideTo = 4,  // the progress glides to the value
  kLock = 5,     // no more input: the progress is being shown
  kMinimum = 6,
  kLimit = 7,  // below 15 the bar is fixed at its minimum
};
}  // namespace bar

// Three numbers (OpenDialog's a, b and c) and a confirmation.
namespace confirm {
enum : int { kFirstNumber = 0, kSecondNumber = 1, kThirdNumber = 2, kLock = 3 };
}  // namespace confirm

// An alliance negotiation: the envoy beside the other clan's head.
namespace alliance {
enum : int { kFirstNumber = 0, kSecondNumber = 1, kEnvoy = 2, kClan = 3 };
}  // namespace alliance

// The generals one can poach in country b for clan a, then the attempt's gauge.
namespace poach {
enum : int {
  kFirstNumber = 0,
  kSecondNumber = 1,
  kGaugeMaximum = 2,
  kGaugeTarget = 3,  // queues a value the gauge glides to
  kGaugeStart = 4,
  kLock = 5,
  // Out.
  kCount = 6,      // the generals listed
  kChosen = 7,     // the chosen general, 0xFFFF none
  kGaugeDone = 8,  // 0 while the gauge still moves
};
}  // namespace poach

// A march on castle b, or a move from castle a (kNoCastle: from no castle yet) to castle b.
namespace march {
constexpr int kNoCastle = 513;
enum : int {
  kFirstNumber = 0,
  kSecondNumber = 1,
  kAddGeneral = 2,  // one general of the group a call
  kRefresh = 3,
};
}  // namespace march

// The generals who grew this season (the scene's list A).
namespace growth {
enum : int {
  kState = 0,
  kSeasonState = 2,  // the season step's selector: also the state
};
// States: the whole list, only the generals who grew, dismissed by the player.
enum : int { kListAll = 0, kListGrown = 1, kDismissed = 2 };
}  // namespace growth

// Every clan as a button; a pick is confirmed by a question. OpenDialog's a is the player's clan.
namespace clan_info {
enum : int {
  kChosen = 0,  // out: the clan picked, -1 none
  kAnswer = 1,  // out: the question's answer, -1 none yet
  kFirstNumber = 2,
  kSecondNumber = 3,
  kRefreshNumbers = 4,
  kReset = 5,    // back to the choice with nothing picked
  kRefusal = 6,  // the command is refused; the rules show why (the dialog keeps it, reads it nowhere)
};
// States: choosing, the question asked.
enum : int { kChoosing = 0, kAsking = 1 };
}  // namespace clan_info

// The generals with a pending visit; one is picked.
namespace visit {
enum : int {
  kChosen = 0,  // out: the general picked, 0xFFFF none
  kFace = 1,    // in: the picked general's face state
  kReload = 2,
  kSelectableAll = 3,  // in: non-zero lets every row be picked (the clan's command points)
};
// States: the list, a general picked.
enum : int { kList = 0, kPicked = 1 };
}  // namespace visit

// Training: up to ten of clan a's generals, then the result animation and page.
namespace training {
constexpr int kMaxMembers = 10;
enum : int {
  kState = -1,         // out
  kMemberNumber = 0,   // in: the member count shown
  kAnimationDone = 1,  // out: 0 while the result animation plays
  kMemberCount = 2,    // out
  kFirstMember = 3,    // out: member i at kFirstMember + i (0xFFFF past the last)
  kFirstResult = 13,   // in: member i's experience gained at kFirstResult + i
};
// States: picking, the result animation, the results ready, the result page shown.
enum : int { kPicking = 0, kResultAnimation = 1, kResultsReady = 2, kResultPage = 3 };
}  // namespace training

// The scene result (GetSceneResult) of an open dialog's buttons: the first (take, confirm) and the
// second (refuse, close; a right click too).
enum SlgDialogButton : int { kFirstButton = 18, kSecondButton = 19 };

// What the general table answers besides the chosen general (kPicked), and its states: pick one
// general (information), pick one to dismiss, pick reserves, a dismissal that must be made.
namespace general_table {
enum : int {
  kAnswer = 3,              // out: the general picked, or (reserve) the count handed over in the scene's list B
  kPickedWhilePicking = 4,  // out: the general picked in the dismissal states
};
enum : int { kPickOne = 0, kPickDismissal = 1, kPickReserves = 2, kPickForcedDismissal = 3 };
}  // namespace general_table

// What the start country's clan list answers (-1 none).
namespace start_clan {
enum : int { kChosen = 3, kFocused = 4 /* the clan under the cursor */ };
}  // namespace start_clan

// What the carry-over page answers.
namespace start_options {
enum : int {
  kChoosable = 0,   // how many generals can be carried over
  kChosenLeft = 1,  // how many chosen ones kNextChosen has not given yet
  kNextChosen = 2,  // the next chosen general (taken from the choice), -1 none
};
}  // namespace start_options

// The ending pages' answer: not -1 once the last page has closed.
namespace ending {
enum : int { kFinished = 0 };
}  // namespace ending

}  // namespace slgdlg
