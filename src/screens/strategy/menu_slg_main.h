// CVMenuSLGMain (menu type 30): the strategy map. A country map of the 67 provinces hit-tested
// through a byte mask, a province view with castle and contact icons, a small map and a list of
// generals, the command panel of the current phase, a typed message line, the clan panel, the
// turn indicators and the start choice of a new game. It reads the world tables and writes only
// the current province, the list marks and the play record's legend bit.
//
// Widget contract (docs/layouts.md, "Strategy map"): six top-level groups, in order: background,
// clan and turn panel, interface layer (command panel, continue panel, message line, pointer),
// country-map layer, province-view layer, start-choice layer. Buttons are found by id.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "screens/strategy/kuni_pos.h"
#include "screens/strategy/tenka_list.h"
#include "ui/menus/menu_root.h"
#include "world/commands/command_table.h"

class CVMenuBtn;
class CVMenuText;
class CVMenuWindow;
class CVMenuSBar;
class CVSceneSLG;

// What the map asks of the command rules (availability, refusal texts, labels, the per-phase
// refresh). The defaults make every command available with its table label; the turn engine
// installs the real rules.
struct SlgCommandRules {
  // (command, general, castle, province, first marked general) -> available.
  std::function<bool(int cmd, int busyo, int siro, int kuni, int marked)> checkAvailable;
  std::function<std::string(int cmd)> reasonText;
  std::function<std::string(int cmd)> label;
  std::function<void(int menu)> refreshCommandMenus;
  // Quick save and quick load of the system buttons; false when they failed.
  std::function<bool()> quickSave;
  std::function<bool()> quickLoad;
};
SlgCommandRules& GetSlgCommandRules();
void ResetSlgCommandRules();

struct SlgCommandRow {
  int32_t image, highlight, command;
  const char* label;
};

class CVMenuSLGMain : public CVMenuSceneRoot {
 public:
  // State flags.
  enum : uint16_t {
    kTyping = 0x0001,
    kFocused = 0x0002,
    kCastleTip = 0x0004,
    kKuniTip = 0x0008,
    kHelpTimer = 0x0020,
    kLegend = 0x0040,
    kClosing = 0x0080,
    kPointerSet = 0x0100,
    kCommandMenu = 0x0200,
    kWaiting = 0x0400,
    kSystemMenu = 0x0800,
    kInfoMenu = 0x1000,
    kSubmenuRequest = 0x2000,
    kHoverOwn = 0x4000,
    kHoverAlly = 0x8000,
  };
  static constexpr int kKuni = 67;
  static constexpr int kRows = 6;
  static constexpr int kCastleIcons = 8;
  static constexpr int kContactIcons = 10;
  static constexpr int32_t kFocusedMark = 9;  // the small map's mark of the province the view shows
  // Why a general of another castle than the marked group's is refused (a group goes from one castle).
  static constexpr const char* kOtherCastleGeneral = "一緒に選べるのは同じ城の武将だけです";

  CVMenuSLGMain();
  ~CVMenuSLGMain() override;

  void Update(int32_t x, int32_t y, uint32_t click) override;
  void Open(int32_t a, int32_t b, int32_t c) override;
  int32_t SetState(int32_t state, int32_t force) override;
  virtual void Refresh();
  // Another clan's view (the clan information, the start choice's hover) or, given the player's
  // clan, the player's own map again.
  virtual void SetCurrentDaimyo(int32_t clan);
  virtual int32_t GetSortColumn(int32_t buttonId) const;

  // --- what the strategy scene forwards ---
  void SelectKuni(int32_t kuni);
  void FocusKuni(int32_t kuni, bool immediate);
  void ClearKuniFocus();
  void RememberKuniFocus() { rememberedKuni_ = (stateFlags_ & kFocused) ? selectedKuni_ : -1; }
  void RestoreKuniFocus();
  bool IsKuniFocused() const { return (stateFlags_ & kFocused) != 0; }
  void RecolorKuni(int32_t hovered);
  void SetKuniColor(int32_t kuni, int32_t anime);
  // Every province back to its standing colour: the event marks cleared, the clan's provinces blue
  // and the others tinted as the world now holds them (none is anyone's during the start choice).
  void ResetKuniColors();
  // Plays the animation on the province's highlights (both maps); a highlight already showing it is
  // left as it is unless restart is set.
  void PlayKuniAnime(int32_t kuni, int32_t anime, bool restart);
  // Modes 0 typed, 1 whole, 2 typed then wait, 3 whole then wait, 4 help text (whole).
  void ShowMessage(const char* text, int32_t mode);
  // A help text: shown at once, and after 2,000 ms the message it covered comes back, typed. A
  // refusal standing (below) is not covered by one.
  void ShowHelpText(const std::string& text);
  // A refusal ("ＣＰが足りません", the reason of a greyed button clicked): it stands until the next
  // click or for the reading wait (2,000 ms at least); a plain line shown meanwhile (the command's
  // prompt again) comes after it. HoldMessage makes the line shown now such a refusal.
  void ShowRefusal(const std::string& text);
  void HoldMessage();
  bool RefusalStanding() const { return refusalHeld_; }
  // The message waits for the player's click: the wait mark blinks after it once it is typed out
  // (until the next message, or until it is turned off). A wait for reading that runs asks for
  // the mark as well, for as long as it runs.
  void ShowClickWait(bool on) { clickWait_ = on; }
  bool ClickWaitAsked() const;
  bool ClickWaitMarkShown() const;
  // The refusal text of a greyed button ("" when it is not refused).
  std::string RefusalOf(int32_t buttonId) const {
    const auto it = refusals_.find(buttonId);
    return it == refusals_.end() ? std::string() : it->second;
  }
  // The greyed button with a refusal text under the point (-1 none).
  int32_t RefusedButtonAt(int32_t x, int32_t y);
  void ShowPointer(int32_t icon);
  void SetCommandInProgress(int32_t command);
  void ShowCommandMenu();
  void HideCommandMenu();
  void RebuildCommandMenu();
  void ShowClanPanel(int32_t clan, bool animate);
  void RefreshTurnIndicators();
  void FillBusyoList(int32_t kuni, int32_t siro, int32_t clan);
  void ClearBusyoList();
  void AddBusyoToList(int32_t busyo);
  // The list asked for again (a castle's or a country's generals as they stand now), at the row it
  // was scrolled to; a list made by hand (picked generals, added ones) stays as it is.
  void RefillBusyoList();
  void MarkBusyo(int32_t busyo);
  void UnmarkBusyo(int32_t busyo);
  void ClearMarkedBusyo();
  int32_t GetMarkedBusyo() const { return marked_.empty() ? 0xFFFF : *marked_.begin(); }
  void GetMarkedBusyoList(std::vector<int32_t>& out) const { out.assign(marked_.begin(), marked_.end()); }
  int32_t CountMarkedBusyo() const { return static_cast<int32_t>(marked_.size()); }
  int32_t GetSelectedCastle() const;
  // The castle selected on the province view itself (-1 none), whose generals the list shows.
  int32_t ListedCastle() const { return selectedCastle_; }
  void SelectCastle(int32_t siro);
  void ShowIconMarker(int32_t siro, int32_t mode);
  void HideIconMarker(int32_t siro);
  bool IsIconMarkerAnimating(int32_t siro);
  void LockMapButtons(bool on);
  // A game begins or is loaded on the map: the message line empty, the whole map (no province
  // view), no marked general.
  void StartAfresh();
  // The start choice's hint: by clan or country (false), or by a country of the map (true).
  void ShowSidePanelHint(bool byCountry);
  CVMenuBase* SidePanel() const { return sidePanel_; }
  CVMenuBase* Legend() const { return legend_; }
  bool IsBusyoSelectable(int32_t busyo) const;

  // What the screen looks up in its layout and did not find (empty when the layout keeps the
  // contract of docs/layouts.md); finds the widgets first.
  std::vector<std::string> MissingWidgets();

  // Plain state.
  uint16_t StateFlags() const { return stateFlags_; }
  void SetStateFlags(uint16_t f) { stateFlags_ = f; }
  // The selection mask's bits: what the strategy logic lets the player pick now.
  enum SelBits : uint16_t {
    kSelSubmenus = 0x0001,                                   // the information and system submenus, the back button
    kSelProvinces = 0x0002,                                  // hovering and clicking provinces on the country map
    kSelOneGeneral = 0x0004,                                 // one general from the list (while none is marked)
    kSelOneCastlesGenerals = 0x0008,                         // several generals, all of the first marked one's castle
    kSelEveryClansGenerals = 0x0010,                         // castle picks list every clan's generals
    kSelFirstMarkedsCastle = 0x0020,                         // castle icons: only the first marked general's castle
    kSelOwnCastles = 0x0040,                                 // castle icons: only the current clan's castles
    kSelCastleIcons = 0x0080,                                // castle icons by the command's availability
    kSelAnyGenerals = 0x0100,                                // several generals of any castle
    kSelMarking = kSelOneCastlesGenerals | kSelAnyGenerals,  // a pick that marks several
    kSelGenerals = kSelOneGeneral | kSelAnyGenerals,         // any pick of generals from the list
  };
  uint16_t SelMask() const { return selMask_; }
  void SetSelMask(uint16_t m) { selMask_ = m; }
  int32_t SelectedKuni() const { return selectedKuni_; }
  void SetSelectedKuniRaw(int32_t k) { selectedKuni_ = k; }
  int32_t HoveredKuni() const { return hoveredKuni_; }
  // The clan the map is coloured for: the player's, read as it stands (a load or a succession
  // changes it), unless another clan's view is deliberately open.
  int32_t CurrentDaimyo() const;
  bool ViewsOtherClan() const { return viewedClan_ >= 0; }
  int32_t CommandInProgress() const { return commandInProgress_; }
  int32_t MapState() { return GetState(); }
  int32_t ChoiceWord(int i) const { return i >= 0 && i < 6 ? choice_[i] : -1; }
  const std::string& MessageText() const { return message_; }
  // The message as the window types it: broken into lines that fit the message area.
  const std::string& TypedMessage() const { return typed_; }
  size_t MessageShown() const { return shown_; }
  const slgui::CTenkaList_Busyo& BusyoList() const { return list_; }
  int32_t SortButton() const { return sortButton_; }
  bool SortDescending() const { return sortDescending_; }
  int32_t PendingQuestion() const { return pendingQuestion_; }
  const KuniPosTable& CountryTable() const { return kuniZ_; }
  const KuniPosTable& SmallTable() const { return kuniK_; }
  const ShiroPosTable& CastleTable() const { return shiro_; }
  // The current command table (-1 none) and its rows.
  int32_t CurrentTable() const;
  // Row `row` of command table `table` (0 military, 1 politics, 2 strategy with the declaration,
  // 3 without it, 4 information, 5 system), made from the command table; command -1 when empty.
  static SlgCommandRow TableRow(int32_t table, int32_t row);
  // The command of a panel button now (-1 none): the one id the button stands for.
  int32_t CommandOfButton(int32_t btnId) const;
  SlgPanel CurrentPanel() const;

  // Widgets (null when the layout lacks them).
  CVMenuBase* Layer(int i) const { return i >= 0 && i < 6 ? layers_[i] : nullptr; }
  CVMenuBase* CommandPanel() const { return cmdPanel_; }
  CVMenuBase* ContinuePanel() const { return contPanel_; }
  CVMenuText* MessageWidget() const { return msgText_; }
  CVMenuBase* ClickWaitMark() const { return clickMark_; }
  CVMenuBase* InfoPanel() const { return infoPanel_; }
  CVMenuBase* CommandTitle() const { return commandTitle_; }
  CVMenuBase* Highlight(int k) const { return k >= 0 && k < kKuni ? hlZ_[k] : nullptr; }
  CVMenuBase* Tint(int k) const { return k >= 0 && k < kKuni ? tintZ_[k] : nullptr; }
  CVMenuBase* SmallHighlight(int k) const { return k >= 0 && k < kKuni ? hlK_[k] : nullptr; }
  // The animation province k's highlight plays last, on the country map (0) or the small map (1).
  int32_t KuniAnime(int map, int k) const {
    return map >= 0 && map < 2 && k >= 0 && k < kKuni ? kuniAnime_[map][k] : -1;
  }
  CVMenuBtn* CastleIcon(int i) const { return i >= 0 && i < kCastleIcons ? castleIcons_[i] : nullptr; }
  int32_t CastleIconValue(int i) const { return i >= 0 && i < kCastleIcons ? castleValue_[i] : 0xFFFF; }
  CVMenuBtn* ContactIcon(int i) const { return i >= 0 && i < kContactIcons ? contactIcons_[i] : nullptr; }
  int32_t ContactIconValue(int i) const { return i >= 0 && i < kContactIcons ? contactValue_[i] : 0xFFFF; }
  CVMenuBtn* Row(int i) const { return i >= 0 && i < kRows ? rows_[i] : nullptr; }
  int32_t RowValue(int i) const { return i >= 0 && i < kRows ? rowValue_[i] : 0xFFFF; }
  CVMenuSBar* ScrollBar() const { return scroll_; }
  CVMenuBase* ClanPanel() const { return clanPanel_; }
  CVMenuBase* KuniTooltip() const { return kuniTip_; }
  CVMenuBase* CastleTooltip() const { return castleTip_; }

 private:
  void FindWidgets();
  CVSceneSLG* SlgScene() const;
  void TypeMessage();
  void ApplySubmenuRequest();
  void HandleDecided(int32_t id);
  void HandleHover(int32_t id, int32_t x, int32_t y);
  void HandleMapHit(int32_t x, int32_t y, uint32_t click);
  void UpdateStartChoice(int32_t decided, int32_t hovered, uint32_t click);
  void BuildHighlights();
  void ShowTint(int32_t kuni);
  void RebuildCastleIcons();
  // What a castle's icon shows of the world (owner, level, holders), to follow it between refreshes.
  static int32_t CastleIconKey(int32_t siro);
  bool CastleIconsFollowWorld() const;
  void FillInfoPanel(int32_t kuni);
  void ShowViewBackdrop(bool view);
  void FillRows();
  // What a row shows of a general and what its availability reads (all zero for an empty row): the
  // rows are filled again when the world no longer matches them (a command changed a general's
  // loyalty, soldiers or guns, his order mark, the clan's points or money).
  struct RowFigures {
    int32_t busyo = 0, relation = 0, stage = 0, soldiers = 0, guns = 0, loyalty = 0;
    int32_t stat1 = 0, stat3 = 0, stat2 = 0, orderMarks = 0;
    int32_t clanPoints = 0, clanMoney = 0;  // what the clan can still pay
    bool operator==(const RowFigures&) const = default;
  };
  RowFigures FiguresOf(int32_t busyo) const;
  bool RowsFollowWorld() const;
  void RefreshCommandAvailability();
  void ToggleLegend();
  void UpdateLegend();
  void CountClanPanel();
  void FollowWorld();
  void RefreshCommandTitle();
  // The availability of a button: enables it, and keeps the refusal text of one refused by a check
  // of the rules (checked: ok is the answer of the check made last).
  bool CheckButton(CVMenuBtn* b, int32_t id, bool ok, bool checked = true);
  // While a march or a plot picks its target, the clan's own castles are refused (the rules'
  // "敵城ではありません").
  bool OwnCastleRefused(int32_t siro) const;
  // The message line itself (ShowMessage without the standing refusal's deferral).
  void ShowLine(const char* text, int32_t mode);
  // The standing refusal ends: the line asked for meanwhile (or the one it covered) comes back.
  void EndRefusal();
  // 全国地図へ (750) is offered while no command runs, and inside a command that picks on the
  // whole map (map states 3 and 4), where it goes back to that pick.
  bool MapBackOffered() { return commandInProgress_ == -1 || GetState() == 3 || GetState() == 4; }
  void RefreshMapBackButton();
  void ShowKuniTooltip(int32_t kuni, int32_t x, int32_t y);
  void ShowCastleTooltip(int32_t siro, int32_t x, int32_t y);
  void SetText(CVMenuBase* parent, int index, const std::string& text);
  void FillStartChoice();
  bool KuniEnabled(int32_t k) const { return k >= 0 && k < kKuni && kuniEnabled_[k]; }

  uint16_t stateFlags_ = 0;
  uint16_t selMask_ = 0;
  int32_t pendingQuestion_ = -1;

  CVMenuBase* layers_[6] = {};
  CVMenuBase* clanPanel_ = nullptr;
  CVMenuBase* turnPanel_ = nullptr;
  uint64_t turnShown_ = ~uint64_t{0};  // the turn, year, season and phase the panel shows
  CVMenuBase* cmdPanel_ = nullptr;
  CVMenuBase* contPanel_ = nullptr;
  CVMenuText* msgText_ = nullptr;
  CVMenuBase* clickMark_ = nullptr;  // the message line's wait mark
  bool clickWait_ = false;
  CVMenuBase* pointer_ = nullptr;
  CVMenuBase* tintHolder_ = nullptr;
  CVMenuBase* hlHolderZ_ = nullptr;
  CVMenuBase* hlHolderK_ = nullptr;
  CVMenuBase* legend_ = nullptr;
  CVMenuBase* sidePanel_ = nullptr;
  CVMenuBase* kuniTip_ = nullptr;
  CVMenuBase* castleTip_ = nullptr;
  CVMenuBase* commandTitle_ = nullptr;
  CVMenuBase* viewPicture_ = nullptr;
  CVMenuBase* infoPanel_ = nullptr;
  CVMenuBase* listPanel_ = nullptr;
  CVMenuBase* startPanel_ = nullptr;
  CVMenuSBar* scroll_ = nullptr;
  CVMenuBtn* castleIcons_[kCastleIcons] = {};
  CVMenuBtn* contactIcons_[kContactIcons] = {};
  CVMenuBtn* rows_[kRows] = {};
  CVMenuBtn* details_[kRows] = {};
  int32_t castleValue_[kCastleIcons];
  int32_t castleShown_[kCastleIcons] = {};  // CastleIconKey of each icon as last built
  int32_t contactValue_[kContactIcons];
  int32_t rowValue_[kRows];
  RowFigures rowFigures_[kRows] = {};
  CVMenuBase* hlZ_[kKuni] = {};
  CVMenuBase* tintZ_[kKuni] = {};
  CVMenuBase* hlK_[kKuni] = {};
  int32_t kuniAnime_[2][kKuni] = {};  // -1 until the highlights are built

  KuniPosTable kuniZ_{KuniPosTable::kCountryMap};
  KuniPosTable kuniK_{KuniPosTable::kSmallMap};
  ShiroPosTable shiro_;

  std::string message_;
  std::string typed_;  // message_ with its lines broken to the message area's width
  size_t shown_ = 0;
  int32_t messageMode_ = 0;
  float typingClock_ = 0.0f;
  float lastCharTime_ = 0.0f;
  std::string savedMessage_;
  int32_t savedMode_ = 0;
  float helpTimer_ = 0.0f;
  // A refusal stands on the line (ShowRefusal); the plain line asked for meanwhile, if any.
  bool refusalHeld_ = false;
  bool deferred_ = false;
  // Why each refused button is refused, by button id (the text of the check made when it was greyed).
  std::map<int32_t, std::string> refusals_;
  // The clan panel's numbers (money, soldiers, koku, vassals, prestige, command points) and how far
  // they have counted up.
  std::array<int32_t, 6> clanCounts_ = {};
  std::array<int32_t, 6> clanFrom_ = {};                         // where the count starts
  std::array<int32_t, 6> clanNow_ = {};                          // the figures on show
  int32_t clanShown_ = -1;                                       // the clan they belong to
  std::array<int32_t, 6> infoShown_ = {-1, -1, -1, -1, -1, -1};  // province, holder and figures shown
  float clanCountMs_ = 1000.0f;

  slgui::CTenkaList_Busyo list_;
  // What the list was filled from (FillBusyoList's arguments), while it follows a query.
  struct ListQuery {
    bool live = false;
    int32_t kuni = -1, siro = -1, clan = -1;
    bool marksAlone = false;  // the province's list narrowed to the marked generals
  } listQuery_;
  int32_t sortButton_ = -1;
  bool sortDescending_ = false;
  int32_t lastScroll_ = -1;
  std::set<int32_t> marked_;

  int32_t selectedKuni_ = -1;
  int32_t hoveredKuni_ = -1;
  int32_t selectedCastle_ = -1;
  int32_t viewedClan_ = -1;  // -1: the player's own map
  int32_t rememberedKuni_ = -1;
  int32_t hoveredCastle_ = -1;
  int32_t hoveredBusyo_ = -1;
  int32_t hoveredButton_ = -1;
  int32_t hoveredRefused_ = -1;  // the greyed button whose help text the pointer brought up
  int32_t choice_[6] = {-1, -1, -1, -1, -1, -1};
  int32_t commandInProgress_ = -1;
  uint8_t kuniEnabled_[kKuni] = {};
  int32_t submenuRequest_ = -1;
  bool highlightsBuilt_ = false;
  int32_t shownViewKuni_ = -1;
  bool focusing_ = false;  // FocusKuni is selecting its province
  int32_t lastPointerX_ = -1, lastPointerY_ = -1;
};

// A face window shows the face picture of a general's picture number (the sample data has 16).
void ShowFacePicture(CVMenuBase* w, int32_t picture);
// The picture of a castle icon: relation (0 own, 1 other clan, 2 ally) + 3 x size (level / 10,
// at most 2).
int32_t CastleIconPicture(int32_t relation, int32_t level);
