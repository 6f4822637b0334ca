// A strategy scene with no screen that answers as auto-run does, for headless runs of the real
// turn loop: it starts a free game with a given clan (its home country; that clan from the start
// list; no start bonus; nobody carried over), says yes to the questions, closes every dialog at
// once, and when the player's clan must dismiss generals it names the last vassal who is not the
// head. An alliance offer is not answered: auto-run decides it by the rules and never asks, so a
// scene run without auto-run waits there as the player would.
#pragma once
#include <deque>

#include "world/player_questions.h"
#include "world/slg_dialog_contract.h"
#include "world/world_ports.h"

class AutoRunSlgScene : public SlgScenePort, public PlayerQuestions {
 public:
  explicit AutoRunSlgScene(int clan) : clan_(clan) {}
  bool HasScene() const override { return true; }
  bool OpenDialog(int id, int a, int b, int c) override;
  bool IsNoDialog() const override { return openDialog_ == -1; }
  void FinishDialog() override { openDialog_ = -1; }
  bool OpenDialogScene(int kind, int flags) override { return true; }
  int GetLoadFlag() const override { return loadFlag_; }
  void SetLoadFlag(int flag) override { loadFlag_ = flag; }

  // PlayerQuestions. The start answers are given in order, one to each question the page or a
  // dialog's buttons answer (whichever asks); once they are spent the appeared general is taken.
  Reply AllyWithClan(int clan) override;
  int GeneralPickedToDismiss() override;
  Reply DismissGeneral(int) override { return Reply::kYes; }
  Reply EndWithUnification() override { return Reply::kYes; }
  bool EndingRead() override;
  Reply TakeNewGeneral(int general) override;
  bool ItemAcknowledged() override;
  bool GrowthListRead() override { return openDialog_ == slgdlg::kGrowth; }
  StartPageAction ActionOnStartPage() override;
  Reply QuitToTitle() override { return Reply::kYes; }
  int ChosenStartRegion() override;
  int ChosenListedClan() override;
  Reply LeaveClanList() override;
  Reply StartWithClan(int clan) override;
  Reply TakeStartBonus() override;
  int CarryOverChoosable() override;
  Reply CarryOverChosen() override;

 private:
  enum class StartAnswer { kNone, kFreeStart, kYesToClan, kNoBonus };
  // The next start answer (kNone once they are spent), taken by whichever question asks.
  StartAnswer NextStartAnswer();
  bool NewGeneralShown() const;

  int clan_;
  int openDialog_ = -1;
  int loadFlag_ = 0;
  std::deque<StartAnswer> startAnswers_{StartAnswer::kFreeStart, StartAnswer::kYesToClan, StartAnswer::kNoBonus};
};
