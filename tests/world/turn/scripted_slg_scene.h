// A scripted strategy scene for the turn tests: the test queues the player's replies to the
// world's questions; the scene records what the rules asked of it. Every getter answers "nothing"
// when its queue is empty. (The command tests' scene adds what the command flows read from the
// map view.)
#pragma once
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "world/player_questions.h"
#include "world/world_ports.h"

struct ScriptedSlgScenePort : SlgScenePort, PlayerQuestions {
  // What the player does: one reply per yes/no question asked (pending once empty); the general
  // picked to dismiss (while a dialog is open; the last stays); the ending read to its end; the
  // growth list read, one per look (the last stays).
  std::deque<Reply> replies;
  std::deque<int> dismissalPicks;
  bool endingRead = false;
  std::deque<bool> growthListRead;
  // The open dialog stays recorded when told to finish (one still animating out).
  bool dialogLingers = false;

  // What the rules did.
  std::vector<std::string> messages;         // ShowMessage texts, "" for a clear
  std::vector<std::pair<int, int>> dialogs;  // (id, a) of every OpenDialog that opened
  std::vector<int> dialogScenes;             // kinds of OpenDialogScene
  std::vector<int> phases, selModes, listA;
  std::vector<std::pair<int, int>> dialogValues;  // (slot, value) of every SetDialogValues
  int openDialog = -1;
  int finishes = 0;  // FinishDialog calls
  int loadFlag = 0;
  int currentDaimyo = -1;

  bool HasScene() const override { return true; }
  void SetPhase(int phase) override { phases.push_back(phase); }
  void SetSelMode(int mode) override { selModes.push_back(mode); }
  void SetCurrentDaimyo(int clan) override { currentDaimyo = clan; }
  void ShowMessage(const char* text, int, bool) override { messages.push_back(text ? text : ""); }
  void ShowMessageMode2(const char* text, int, bool) override { messages.push_back(text ? text : ""); }
  bool OpenDialog(int id, int a, int, int) override {
    if (openDialog != -1) return false;
    openDialog = id;
    dialogs.emplace_back(id, a);
    return true;
  }
  bool IsNoDialog() const override { return openDialog == -1; }
  void FinishDialog() override {
    ++finishes;
    if (!dialogLingers) openDialog = -1;
  }
  void SetDialogValues(int slot, int value) override { dialogValues.emplace_back(slot, value); }
  bool OpenDialogScene(int kind, int) override {
    dialogScenes.push_back(kind);
    return true;
  }
  Reply AllyWithClan(int) override { return NextReply(); }
  int GeneralPickedToDismiss() override {
    if (openDialog == -1 || dismissalPicks.empty()) return -1;
    int g = dismissalPicks.front();
    if (dismissalPicks.size() > 1) dismissalPicks.pop_front();
    return g;
  }
  Reply DismissGeneral(int) override { return NextReply(); }
  Reply EndWithUnification() override { return NextReply(); }
  bool EndingRead() override { return endingRead; }
  Reply TakeNewGeneral(int) override { return NextReply(); }
  bool ItemAcknowledged() override { return NextReply() != Reply::kPending; }
  bool GrowthListRead() override {
    if (openDialog == -1 || growthListRead.empty()) return false;
    const bool read = growthListRead.front();
    if (growthListRead.size() > 1) growthListRead.pop_front();
    return read;
  }
  int GetLoadFlag() const override { return loadFlag; }
  void SetLoadFlag(int flag) override { loadFlag = flag; }
  void AddToListA(int busyo) override { listA.push_back(busyo); }
  bool IsListANotEmpty() const override { return !listA.empty(); }

  bool SaidSomething(const std::string& text) const {
    for (const std::string& m : messages)
      if (m == text) return true;
    return false;
  }

  Reply NextReply() {
    if (replies.empty()) return Reply::kPending;
    Reply r = replies.front();
    replies.pop_front();
    return r;
  }
};
