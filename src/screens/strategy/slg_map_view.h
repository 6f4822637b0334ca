// The strategy map as the player's command flows see it: what only the screens ask of the scene
// (the marked generals, the picked castle and country, the province focus, the clan panel, the
// open dialog's state and key line, list B). The world's scene port (world/world_ports.h) keeps
// what the rules below the screens ask. Every operation of the default view does nothing and
// answers "nothing there", as the scene does while it has no map menu or no open dialog.
#pragma once
#include <cstdint>
#include <vector>

class SlgMapView {
 public:
  virtual ~SlgMapView() = default;
  // Map states.
  virtual void ResetMapMenu() {}
  virtual void ShowMapNormal() {}
  virtual void ShowOwnDaimyoOnMap() {}
  virtual void BeginKuniPick() {}
  // The province view: leaving it, and returning to the province open before a command.
  virtual void ClearKuniFocus() {}
  virtual void RememberKuniFocus() {}
  virtual void RestoreKuniFocus() {}
  virtual bool IsKuniFocused() const { return false; }
  // Panel.
  virtual void SetPanelDaimyo(int value) {}
  virtual void ShowInfoPanel() {}
  virtual void HideInfoPanel() {}
  // What the player answered: the result code of the last menu hit (-1 none), a value the open
  // dialog gives back (screens/strategy/slg_dialog_selectors.h; -1 none or no dialog), and the
  // dialog scene's answer (-1 while unanswered or absent, 1 yes, 2 no).
  virtual int GetSceneResult() { return -1; }
  virtual int GetDialogResult(int slot) { return -1; }
  virtual int GetDialogSceneResult() { return -1; }
  // The open dialog (world/slg_dialog_contract.h names the states).
  virtual void SetDialogState(int state) {}
  virtual void SetDialogKey(const char* text) {}
  // The line the message shows now is a refusal: it stands until the player's next click or for the
  // reading wait; a plain line shown meanwhile (the prompt again) comes after it.
  virtual void HoldMessage() {}
  // Marked generals and the picked castle and country.
  virtual void ClearMarkedBusyo() {}
  virtual void MarkBusyo(int busyo) {}
  virtual int GetMarkedBusyo() const { return 0xFFFF; }
  virtual int CountMarkedBusyo() const { return 0; }
  virtual void GetMarkedBusyoList(std::vector<int32_t>& out) const { out.clear(); }
  virtual uint16_t GetSelectedCastle() const { return 0xFFFF; }
  virtual void SetSelectedCastle(uint16_t siro) {}
  // The castle whose generals the table lists (0xFFFF: it lists the country's, or the marked ones).
  virtual uint16_t GetListedCastle() const { return 0xFFFF; }
  virtual int GetSelectedKuni() const { return -1; }
  virtual void ClearSelectedKuni() {}
  // List B: the reserve generals ticked in the reserve dialog.
  virtual std::vector<int32_t> GetListB() const { return {}; }
};

// The installed scene port when it is a map view (the strategy scene, or a test's scripted
// scene), so the flows' marks and the rules' dialogs are one scene's; otherwise the default view.
SlgMapView& MapView();
