// The dialog scene's question kinds: OpenDialogScene's kind, the dialog scene's phase while the
// question is up. A kind is one question form (one cell of the dialog's kind window) and also picks
// the panel and the cancel answer. The rules ask through SlgScenePort, the screens directly, and the
// dialog scene in ui/ answers: the names live here, below all of them. The numbers are the dialog
// layout's own; the kinds nobody asks (5, 11, 12) have forms only. Each form's picture says what a
// yes does; kYesNo alone leaves that to the message its asker shows beside it.
#pragma once

namespace question_kind {

enum QuestionKind : int {
  kOverwriteSave = 0,  // overwrite a used save slot
  kSkipAhead = 1,      // the story runs on to its next stop
  kLeaveEvent = 2,     // back to the title from an event script
  kYesNo = 3,          // a yes/no question whose text the asker shows
  kQuickLoad = 4,
  kQuickSave = 6,
  kQuitGame = 7,  // the title's quit
  kToTitle = 8,
  kDismissGeneral = 9,
  kUnification = 10,
  kSecondPanel = 11,        // the second panel's form; cancel answers 1
  kSecondPanelExtras = 12,  // the same with the extra widgets shown
  kAutoBattle = 13,         // the third panel: yes lets the battle run by itself; no cancel
  kBuyGuns = 14,
};

// The kinds the dialog has forms for; any other kind is asked as kYesNo.
constexpr int kFirstKind = 0;
constexpr int kLastKind = 14;

}  // namespace question_kind
