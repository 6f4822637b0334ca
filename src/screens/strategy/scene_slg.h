// CVSceneSLG (scene 3): the scene in which the strategy game is played, the strategy-scene
// interface of the rules (SlgScenePort) and the command flows' view of the map (SlgMapView). It
// owns the map screen (menu 0) and the command dialogs (menu k for dialog kind k); the rules and
// the flows drive the screen only through those operations. The scene adds the selection modes,
// the one-open-dialog bookkeeping, the dialog id -> menu mapping, the menu result -> scene result
// mapping, fast-forward and the information-detail push.
#pragma once
#include <cstdint>
#include <vector>

#include "screens/strategy/slg_map_view.h"
#include "screens/strategy/tenka_list.h"
#include "ui/scenes/cv_scene.h"
#include "world/player_questions.h"
#include "world/world_ports.h"

class CVMenuSLGMain;
class CVMenuSLG_CmdBase;

// Follows the command dialogs by the scene's own events (the automatic player's truth check): a
// dialog opened, each scene step while it is open (its menus updated, before the rules act on
// them), and its close. The serial counts the openings, so a dialog reopened is a new one.
struct SlgDialogWatch {
  virtual ~SlgDialogWatch() = default;
  virtual void DialogOpened(CVMenuSLG_CmdBase& dialog, uint32_t serial) = 0;
  virtual void DialogStep(CVMenuSLG_CmdBase& dialog, uint32_t serial) = 0;
  virtual void DialogClosed(CVMenuSLG_CmdBase& dialog, uint32_t serial) = 0;
};
// One watch for every strategy scene; null: none.
void SetSlgDialogWatch(SlgDialogWatch* watch);

class CVSceneSLG : public CVScene, public SlgScenePort, public SlgMapView, public PlayerQuestions {
 public:
  explicit CVSceneSLG(int32_t sceneId = 3);
  ~CVSceneSLG() override;

  // --- scene slots ---
  bool OnStart() override;
  bool Draw() override;
  int32_t UpdateMainMenu(int32_t x, int32_t y, int32_t leftClick, int32_t lastHit) override;
  bool OnEnter() override;
  bool OnPhaseChange(int32_t oldPhase) override;

  // --- tables (no object needed) ---
  static uint16_t SelModeMask(int32_t mode, bool* valid);
  static int32_t GetDialogKind(int32_t dialogId);
  static int32_t GetDialogGroup(int32_t dialogId);
  // The result code of a hit id that is no command button (-1 none).
  static int32_t ResultOfHit(int32_t hit);
  // The result of a hit on the map: a command button the phase's dispatcher runs gives
  // CommandResult(its command), any other hit ResultOfHit.
  static int32_t ResultOfCommandHit(const CVMenuSLGMain& map, int32_t hit);

  // --- SlgScenePort (the rules' view of the scene) ---
  bool HasScene() const override { return true; }
  void SetPhase(int phase) override { CVScene::SetPhase(phase, 1, 0); }
  void SetCurrentDaimyo(int clan) override;
  void SetSelMode(int mode) override;
  void SetSelectedKuni(int kuni) override;
  void RefreshMapMenu(int clan, int flag) override { ShowClanPanel(clan, flag != 0); }
  void RefreshMapMenu() override { RefreshMap(); }
  void CloseSidePanel() override { SetMapStateNormal(); }
  void ShowDaimyoOnMap(int clan) override { SetMapStateClan(clan); }
  void FocusKuni(int kuni, int flag) override;
  void PlayCastleIconAnime(int icon, int anime, int restart) override;
  void ShowPointer(int marker) override;
  void LockMapButtons(bool on) override;
  int GetLoadFlag() const override { return loadFlag_; }
  void SetLoadFlag(int flag) override { loadFlag_ = static_cast<uint8_t>(flag); }
  void SetKuniColor(int kuni, int color) override;
  void ResetKuniColors() override;
  void ShowLoadedWorld() override;
  void ShowMessage(const char* text, int kind, bool immediate) override;
  void ShowMessageMode2(const char* text, int kind, bool immediate) override;
  void ShowClickWait(bool on) override;
  void HoldForReading() override;
  void ShowToldChange() override;
  bool OpenDialog(int id, int a, int b, int c) override;
  bool IsNoDialog() const override { return dialog_ == nullptr; }
  void SetDialogValues(int slot, int value) override;
  void FinishDialog() override;
  void AddToListA(int busyo) override { listA_.Add(busyo); }
  bool IsListANotEmpty() const override { return listA_.Count() > 0; }
  void OpenSidePanel() override;
  void ShowSidePanelButton(bool on) override;
  // The question over the strategy scene (scene 10) and its answer, read after it has closed.
  bool OpenDialogScene(int kind, int flags) override;

  // --- SlgMapView (the command flows' view of the map) ---
  int GetSceneResult() override;
  int GetDialogResult(int slot) override;
  int GetDialogSceneResult() override;
  void ResetMapMenu() override;
  void ShowMapNormal() override { SetMapStateNormal(); }
  void ShowOwnDaimyoOnMap() override { ResetMapToCurrent(); }
  void BeginKuniPick() override { SetMapStatePlayer(); }
  void ClearKuniFocus() override;
  void RememberKuniFocus() override;
  void RestoreKuniFocus() override;
  bool IsKuniFocused() const override;
  void SetPanelDaimyo(int value) override;
  void ShowInfoPanel() override;
  void HideInfoPanel() override;
  void SetDialogState(int state) override;
  void SetDialogKey(const char* text) override;
  void HoldMessage() override;
  void ClearMarkedBusyo() override;
  void MarkBusyo(int busyo) override;
  int GetMarkedBusyo() const override;
  int CountMarkedBusyo() const override;
  void GetMarkedBusyoList(std::vector<int32_t>& out) const override;
  uint16_t GetSelectedCastle() const override;
  void SetSelectedCastle(uint16_t siro) override;
  uint16_t GetListedCastle() const override;
  int GetSelectedKuni() const override;
  void ClearSelectedKuni() override;
  // The generals the reserve dialog handed over.
  std::vector<int32_t> GetListB() const override { return listB_.Items(); }

  // --- PlayerQuestions (answered from the last hit, the open dialog and the question scene) ---
  Reply AllyWithClan(int clan) override;
  int GeneralPickedToDismiss() override;
  Reply DismissGeneral(int general) override;
  Reply EndWithUnification() override;
  bool EndingRead() override;
  Reply TakeNewGeneral(int general) override;
  bool ItemAcknowledged() override;
  bool GrowthListRead() override;
  int HoveredStartClan() override { return Choice(1); }
  int HoveredScenario() override { return Choice(5); }
  int ChosenStartClan() override { return Choice(0); }
  int ChosenScenario() override { return Choice(4); }
  StartPageAction ActionOnStartPage() override;
  Reply QuitToTitle() override;
  int HoveredStartRegion() override { return Choice(3); }
  int ChosenStartRegion() override { return Choice(2); }
  int FocusedListedClan() override;
  int ChosenListedClan() override;
  Reply LeaveClanList() override;
  Reply StartWithClan(int clan) override;
  Reply TakeStartBonus() override;
  int CarryOverChoosable() override;
  Reply CarryOverChosen() override;
  int CarriedGeneralsLeft() override;
  int NextCarriedGeneral() override;

  // --- the scene's own operations ---
  void RefreshMap();
  void ShowClanPanel(int32_t clan, bool animate);
  void HideClanPanel();
  void ShowMapMenu(bool on);
  void SetMapStateNormal();
  void SetMapStateClan(int32_t clan);
  void ResetMapToCurrent();
  void SetMapStatePlayer();
  void SetMapStateTarget();
  void SetMapStateNormalMenu();
  void ClearBusyoList();
  void AddBusyoToList(int32_t busyo);
  void ForgetDialog() { DialogGone(); }
  void ForgetDialogIf(const CVMenuSLG_CmdBase* menu) {
    if (dialog_ == menu) DialogGone();
  }
  void OnPostUpdate() override;
  // The command dialogs opened so far, and the loaded worlds the map was given (ShowLoadedWorld).
  uint32_t DialogSerial() const { return dialogSerial_; }
  uint32_t WorldsLoaded() const { return worldsLoaded_; }
  void OpenInfoDetail(int32_t busyo, int32_t ownClan, const slgui::CTenkaList_Busyo* list);
  // The battle scene: 8 when the player fights (battle mode 2), else 9.
  bool IsBattleSceneReady(bool request, int32_t battleMode);
  // Closes a general's information page the player left open over the map (nothing else).
  void CloseCoveringPage();
  bool IsFastForward() const;
  void ShowIconMarker(int32_t siro, int32_t mode) override;
  void HideIconMarker(int32_t siro) override;
  bool IsIconMarkerAnimating(int32_t siro) override;
  void ClearListA() { listA_.Clear(); }
  void AddToListB(int32_t busyo) { listB_.Add(busyo); }
  void ClearListB() { listB_.Clear(); }
  bool IsListBNotEmpty() const { return listB_.Count() > 0; }
  slgui::CTenkaList_Busyo* GetListA() { return &listA_; }
  slgui::CTenkaList_Busyo* GetListB() { return &listB_; }

  CVMenuSLGMain* MapMenu() const { return map_; }
  CVMenuSLG_CmdBase* DialogMenu() const { return dialog_; }
  int32_t CurrentDaimyo() const;

 private:
  int Choice(int i) const;
  void DialogGone();

  CVMenuSLGMain* map_ = nullptr;
  CVMenuSLG_CmdBase* dialog_ = nullptr;
  uint32_t dialogSerial_ = 0;
  uint32_t worldsLoaded_ = 0;
  slgui::CTenkaList_Busyo listA_;
  slgui::CTenkaList_Busyo listB_;
  uint8_t loadFlag_ = 0;
};

// Registers scene 3 and the menu types of the strategy screens (30, 38, 39). With installPort the
// scene, while it exists, is the strategy-scene port of the rules, and the player's command flows
// are the turn's player port from now on.
class CVSceneMgr;
void RegisterStrategyScenes(CVSceneMgr& mgr, bool installPort);
