// A strategy scene for tests: the test sets what the player points at, chooses and answers;
// the scene records what the rules asked of it.
#pragma once
#include <deque>
#include <string>
#include <vector>

#include "world/player_questions.h"
#include "world/slg_dialog_contract.h"
#include "world/world_ports.h"

struct ScriptedSlgScene : SlgScenePort, PlayerQuestions {
  // What the player does (set by the test before a frame).
  int hoverClan = -1, chosenClan = -1, hoverRegion = -1, chosenRegion = -1;
  int startScenario = -1, hoverScenario = -1;
  std::deque<Reply> replies;                                      // one per yes/no question asked; pending once empty
  std::deque<StartPageAction> startPage;                          // one per look at the start page
  int dialogCursor = -1, dialogChosen = -1, dialogListCount = 0;  // read while a dialog is open
  std::deque<int> handedOut;                                      // generals the carry-over dialog hands out

  // What the rules did.
  std::vector<std::string> messages, questions;
  std::vector<int> openedDialogs, dialogClans;
  int openDialog = -1, currentDaimyo = -1, selectedKuni = -2;
  bool sidePanel = false;
  // The dialog scene's questions: opened only when a test lets them.
  bool dialogSceneOpens = false;
  std::vector<int> dialogSceneKinds;

  bool HasScene() const override { return true; }
  void OpenSidePanel() override { sidePanel = true; }
  void CloseSidePanel() override { sidePanel = false; }
  void ShowMessage(const char* text, int, bool) override { messages.push_back(text ? text : ""); }
  void ShowMessageMode2(const char* text, int, bool) override { questions.push_back(text ? text : ""); }
  bool OpenDialog(int id, int a, int, int) override {
    if (openDialog != -1) return false;
    openDialog = id;
    openedDialogs.push_back(id * 10 + a);
    return true;
  }
  bool IsNoDialog() const override { return openDialog == -1; }
  void FinishDialog() override { openDialog = -1; }
  void SetDialogValues(int slot, int value) override {
    if (slot == slgdlg::start_clan::kAddClan) dialogClans.push_back(value);
  }
  bool OpenDialogScene(int kind, int) override {
    if (!dialogSceneOpens) return false;
    dialogSceneKinds.push_back(kind);
    return true;
  }
  void SetCurrentDaimyo(int clan) override { currentDaimyo = clan; }
  void SetSelectedKuni(int kuni) override { selectedKuni = kuni; }

  // PlayerQuestions.
  Reply AllyWithClan(int) override { return NextReply(); }
  int HoveredStartClan() override { return hoverClan; }
  int HoveredScenario() override { return hoverScenario; }
  int ChosenStartClan() override { return chosenClan; }
  int ChosenScenario() override { return startScenario; }
  StartPageAction ActionOnStartPage() override {
    if (startPage.empty()) return StartPageAction::kNone;
    StartPageAction a = startPage.front();
    startPage.pop_front();
    return a;
  }
  Reply QuitToTitle() override { return NextReply(); }
  int HoveredStartRegion() override { return hoverRegion; }
  int ChosenStartRegion() override { return chosenRegion; }
  int FocusedListedClan() override { return openDialog == -1 ? -1 : dialogCursor; }
  int ChosenListedClan() override { return openDialog == -1 ? -1 : dialogChosen; }
  Reply LeaveClanList() override { return NextReply(); }
  Reply StartWithClan(int) override { return NextReply(); }
  Reply TakeStartBonus() override { return NextReply(); }
  int CarryOverChoosable() override { return openDialog == -1 ? -1 : dialogListCount; }
  Reply CarryOverChosen() override { return NextReply(); }
  int CarriedGeneralsLeft() override {
    if (openDialog == -1) return -1;
    return handedOut.empty() ? 0 : 1;
  }
  int NextCarriedGeneral() override {
    if (openDialog == -1) return -1;
    if (handedOut.empty()) return 0xFFFF;
    int g = handedOut.front();
    handedOut.pop_front();
    return g;
  }

 private:
  Reply NextReply() {
    if (replies.empty()) return Reply::kPending;
    Reply r = replies.front();
    replies.pop_front();
    return r;
  }
};
