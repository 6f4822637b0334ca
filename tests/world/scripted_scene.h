// A strategy scene for tests: the test sets what the player points at, chooses and answers;
// the scene records what the rules asked of it.
#pragma once
#include <deque>
#include <string>
#include <vector>

#include "world/slg_dialog_contract.h"
#include "world/world_ports.h"

struct ScriptedSlgScene : SlgScenePort {
  // What the player does (set by the test before a frame).
  int hoverClan = -1, chosenClan = -1, hoverRegion = -1, chosenRegion = -1;
  int startScenario = -1, hoverScenario = -1;
  std::deque<int> results;  // scene results, one per read
  int dialogCursor = -1, dialogChosen = -1, dialogListCount = 0;
  std::deque<int> handedOut;  // generals the carry-over dialog hands out

  // What the rules did.
  std::vector<std::string> messages, questions;
  std::vector<int> openedDialogs, dialogClans;
  int openDialog = -1, currentDaimyo = -1, selectedKuni = -2;
  bool sidePanel = false;
  // The dialog scene's questions: opened only when a test lets them, answered from the queue.
  bool dialogSceneOpens = false;
  std::vector<int> dialogSceneKinds;
  std::deque<int> dialogSceneAnswers;

  bool HasScene() const override { return true; }
  int GetSceneResult() override {
    if (results.empty()) return -1;
    int r = results.front();
    results.pop_front();
    return r;
  }
  int GetStartClanChosen() override { return chosenClan; }
  int GetStartClanHover() override { return hoverClan; }
  int GetStartRegionChosen() override { return chosenRegion; }
  int GetStartRegionHover() override { return hoverRegion; }
  int GetStartScenario() override { return startScenario; }
  int GetHoverScenario() override { return hoverScenario; }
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
  int GetDialogResult(int slot) override {
    if (openDialog == -1) return -1;
    switch (slot) {
      case slgdlg::start_options::kChoosable:
        return dialogListCount;
      case slgdlg::start_options::kChosenLeft:
        return handedOut.empty() ? 0 : 1;
      case slgdlg::start_options::kNextChosen: {
        if (handedOut.empty()) return 0xFFFF;
        int g = handedOut.front();
        handedOut.pop_front();
        return g;
      }
      case slgdlg::start_clan::kChosen:
        return dialogChosen;
      case slgdlg::start_clan::kFocused:
        return dialogCursor;
      default:
        return -1;
    }
  }
  bool OpenDialogScene(int kind, int) override {
    if (!dialogSceneOpens) return false;
    dialogSceneKinds.push_back(kind);
    return true;
  }
  int GetDialogSceneResult() override {
    if (dialogSceneAnswers.empty()) return -1;
    int r = dialogSceneAnswers.front();
    dialogSceneAnswers.pop_front();
    return r;
  }
  void SetCurrentDaimyo(int clan) override { currentDaimyo = clan; }
  void SetSelectedKuni(int kuni) override { selectedKuni = kuni; }
};
