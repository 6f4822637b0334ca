// What the world rules need of the screens, the scenario engine and the battles. The upper
// libraries implement these ports; tests install scripted fakes. Every operation of the default
// (null) port does nothing and answers "nothing there", as the strategy scene does while it has
// no map menu or no open dialog.
#pragma once
#include <cstdint>

// The strategy scene (scene 3) with its map menu and command dialogs, as far as the rules ask of
// it; the player's command flows reach the rest through the map view (screens/strategy).
class SlgScenePort {
 public:
  virtual ~SlgScenePort() = default;
  // Scene and map.
  virtual bool HasScene() const { return false; }
  virtual void SetPhase(int phase) {}
  virtual void SetCurrentDaimyo(int clan) {}
  virtual void SetSelMode(int mode) {}
  virtual void SetSelectedKuni(int kuni) {}
  virtual void RefreshMapMenu(int clan, int flag) {}
  virtual void RefreshMapMenu() {}
  virtual void CloseSidePanel() {}
  virtual void ShowDaimyoOnMap(int clan) {}
  virtual void FocusKuni(int kuni, int flag) {}
  virtual void PlayCastleIconAnime(int icon, int anime, int restart) {}
  // The marker on a castle's icon of the province view (mode 2 a plot's), and whether it still
  // plays; a castle without an icon there shows none. The battle rules ask them through the battle
  // screen, which sees no strategy screen.
  virtual void ShowIconMarker(int siro, int mode) {}
  virtual void HideIconMarker(int siro) {}
  virtual bool IsIconMarkerAnimating(int siro) { return false; }
  virtual void ShowPointer(int marker) {}
  virtual void LockMapButtons(bool on) {}
  virtual int GetLoadFlag() const { return 0; }
  virtual void SetLoadFlag(int flag) {}
  // Map colours of the countries (new-game colouring and event effects).
  virtual void SetKuniColor(int kuni, int color) {}
  virtual void ResetKuniColors() {}
  // A game was loaded: the map shows the loaded world, nothing the game before it left (its
  // colours and marks, the player's command panel, which his phase opens again).
  virtual void ShowLoadedWorld() { ResetKuniColors(); }
  // Messages: kind is not read; immediate shows the text at once.
  virtual void ShowMessage(const char* text, int kind, bool immediate) {}
  virtual void ShowMessageMode2(const char* text, int kind, bool immediate) {}
  // The message line waits for the player's click (a battle's announcement and its end): the
  // line's wait mark shows once the message is typed out. A new message clears it.
  virtual void ShowClickWait(bool on) {}
  // A wait for reading begins (core/frame_wait.h): the player reads the message line with nothing
  // of his over the map. The line's wait mark follows the wait itself.
  virtual void HoldForReading() {}
  // A change the message line tells was applied to the world: the map, its list and its header
  // show the world as it stands after it.
  virtual void ShowToldChange() {}
  // Dialogs.
  virtual bool OpenDialog(int id, int a, int b, int c) { return false; }
  virtual bool IsNoDialog() const { return true; }
  virtual void SetDialogValues(int slot, int value) {}
  virtual void FinishDialog() {}
  // List A: the generals of the season's growth list.
  virtual void AddToListA(int busyo) {}
  virtual bool IsListANotEmpty() const { return false; }
  // New-game side panel (what the player picks there reaches the world as PlayerQuestions replies).
  virtual void OpenSidePanel() {}
  virtual void ShowSidePanelButton(bool on) {}
  // The dialog scene (scene 10) pushed over the strategy scene with a question of the given kind
  // (core/question_kind.h: kDismissGeneral, kUnification); false when it cannot open.
  virtual bool OpenDialogScene(int kind, int flags) { return false; }
};

// The scenario engine as the strategy rules see it.
class AdvPort {
 public:
  virtual ~AdvPort() = default;
  virtual void StartAdvScript(int event) {}
  virtual void StartAdvEvent(int event, int mode, const char* label, bool toScenarioScene) {}
  virtual bool ReturnToSlgScene() { return false; }
  virtual void RequestTitleScene() {}
};

// The battles: shared battle state and experience gains.
class BattlePort {
 public:
  virtual ~BattlePort() = default;
  virtual bool IsBusyoInRosterA(int busyo) const { return false; }
  virtual bool IsBusyoInRosterB(int busyo) const { return false; }
  // A removed general counted as a battle loss (second = his castle's second list had room).
  virtual void AddBattleLoss(bool second) {}
  virtual void SetRosterChanged() {}
  virtual int BusyoGainExperience2(int busyo) { return 0; }
  virtual int BusyoGainExperience3(int busyo) { return 0; }
  virtual int BusyoGainExperience4(int busyo, int several, int count) { return 0; }
  // The battle at a castle between its garrison (first list) and the generals who marched on it
  // (second list). A step routine (core/step_machine.h): the war phase pushes it and calls it every
  // logic step until it returns something other than kStepRunning; it writes the result back to
  // the world and leaves no general in the castle's second list.
  // The default fights no battle: it finishes on its first step and returns 0, and the war phase
  // then sends the marchers home. Programs that fight battles install the battle rules' port.
  virtual int BattleRun(int castle);
  // The statics BattleRun keeps while a battle runs over many logic steps, which the world file
  // stores so that a save taken inside a battle resumes it: reg(address, width) for each, in this
  // order and these widths: mode byte 1, castle 2, castle level 1, three state bytes 1 each, a
  // 1032-byte and a 32-byte block (1071 bytes). forLoad: the fields are about to be overwritten.
  // The default registers a block of its own that says no battle is under way (mode 0, no castle).
  using SaveFieldRegistrar = void (*)(void* address, int32_t size);
  virtual void RegisterSaveFields(SaveFieldRegistrar reg, bool forLoad);
  // One line naming what resolves the battles (the game runner prints it).
  virtual const char* BattleResolverName() const { return "no battles"; }
};

// Turn rules built elsewhere that the new game calls (totals, shares, revenues, turn reset).
class SlgRulesPort {
 public:
  virtual ~SlgRulesPort() = default;
  virtual void RecalcDaimyoTotals(int flag) {}
  virtual void RecalcPlayerShares() {}
  virtual void RecalcAllRevenues() {}
  // Reloads the scenario through the turn reset; the default starts a new game directly.
  virtual void ResetSlgTurnState();
  // Loads a save slot; false when it cannot.
  virtual bool LoadGameSlot(int slot) { return false; }
  // Records a cleared game in the game folder's records: cbl.dat's carry-over (UpdateCblData),
  // then the play record's clear count and the run's cleared mark. A run that keeps no records (a
  // tool's simulation, the default) writes nothing.
  virtual void RecordGameCleared() {}
  // A quick save exists (the quick-load command needs one).
  virtual bool HasQuickSave() { return false; }
  // Writes the next auto-save of the running game (game mode as the save slots take it).
  virtual bool AutoSave(int gameMode) { return false; }
};

// The installed ports (world/world_services.h); never null: a port left out is the default.
SlgScenePort& SlgScene();
AdvPort& Adv();
BattlePort& Battle();
SlgRulesPort& SlgRules();
