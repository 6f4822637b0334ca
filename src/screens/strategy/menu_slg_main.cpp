/*
 * The main strategy-map menu screen. It looks up its widgets by position in a loaded layout,
 * builds per-province tint and highlight sprites from position tables, and each frame routes
 * pointer input to button decisions, hover feedback and map hits. The command buttons resolve to
 * commands through a table chosen by the open submenu or the turn sub-phase. Availability, labels,
 * refusal text and the quick save and load hooks come from a replaceable SlgCommandRules object
 * that starts with permissive defaults. Open must run before Update, because it finds the widgets,
 * loads the position tables and builds the highlights. Handlers decode button ids by fixed ranges
 * and treat 0xFFFF as an empty icon or row slot.
 */
#include "screens/strategy/menu_slg_main.h"

#include <algorithm>
#include <string>

#include "core/app_state.h"
#include "core/game_file.h"
#include "core/question_kind.h"
#include "platform/text/log.h"
#include "render/sprite.h"
#include "save/system_files.h"
#include "screens/strategy/menu_slg_main_internal.h"
#include "screens/strategy/scene_slg.h"
#include "ui/layout/layout_builder.h"
#include "ui/menus/menu_mgr.h"
#include "ui/scenes/scene_dlg.h"
#include "ui/scenes/scene_mgr.h"
#include "ui/widgets/menu_button.h"
#include "ui/widgets/menu_list.h"
#include "ui/widgets/menu_text.h"
#include "ui/widgets/menu_window.h"
#include "ui/widgets/sized_picture.h"
#include "world/commands/command_table.h"
#include "world/record_lists.h"
#include "world/slg_util.h"
#include "world/world_queries.h"
#include "world/world_tables.h"

using slgmain::Child;
using slgmain::kClanCountMs;
using slgmain::LayerFading;
using slgmain::Num;
using slgmain::Show;

namespace {

// Face picture numbers wrap modulo this count, so picture 17 shows face 1.
constexpr int kFaceCount = 16;
constexpr const char* kCountryShape = "Data\\Image\\zenkoku\\hl%02d.png";
constexpr const char* kSmallShape = "Data\\Image\\kokunai\\hl%02d.png";
constexpr const char* kFacePicture = "Data\\Image\\face\\f%02d.png";

// Shared by every screen instance; it stays empty until GetSlgCommandRules fills in the defaults.
SlgCommandRules g_rules;

// Falls back to an empty string when no command matches, so the default label never builds from a
// null pointer.
const char* TableLabel(int cmd) {
  const PlayerCommand* c = FindPlayerCommand(cmd);
  return c ? c->name : "";
}

// Permissive defaults: every command is available and has no refusal text, labels come from the
// command table, the menu refresh does nothing, and quick save and load report false.
void InstallDefaultRules(SlgCommandRules& r) {
  r.checkAvailable = [](int, int, int, int, int) { return true; };
  r.reasonText = [](int) { return std::string(); };
  r.label = [](int cmd) { return std::string(TableLabel(cmd)); };
  r.refreshCommandMenus = [](int) {};
  r.quickSave = [] { return false; };
  r.quickLoad = [] { return false; };
}

}  // namespace

// Defaults are installed only while checkAvailable is empty, so a rules object whose
// checkAvailable was already assigned keeps all its members as set.
SlgCommandRules& GetSlgCommandRules() {
  if (!g_rules.checkAvailable) InstallDefaultRules(g_rules);
  return g_rules;
}

// Overwrites all six members, discarding any replacements installed earlier.
void ResetSlgCommandRules() { InstallDefaultRules(g_rules); }

void ShowFacePicture(CVMenuBase* w, int32_t picture) {
  ShowPictureAtSize(dynamic_cast<CVMenuWindow*>(w), kFacePicture, picture % kFaceCount);
}

// The relation, clamped to 0..2, picks the column; level/10, clamped to 0..2, picks a band of
// three. For example, relation 1 and level 25 give 1 + 3*2 = 7, and relation 5 with level 3 gives
// 2.
int32_t CastleIconPicture(int32_t relation, int32_t level) {
  return std::clamp(relation, 0, 2) + 3 * std::clamp(level / 10, 0, 2);
}

CVMenuSLGMain::CVMenuSLGMain() {
  // 0xFFFF marks an empty slot; HandleDecided and HandleHover return or skip on it.
  std::fill(std::begin(castleValue_), std::end(castleValue_), 0xFFFF);
  std::fill(std::begin(contactValue_), std::end(contactValue_), 0xFFFF);
  std::fill(std::begin(rowValue_), std::end(rowValue_), 0xFFFF);
}

CVMenuSLGMain::~CVMenuSLGMain() = default;

CVSceneSLG* CVMenuSLGMain::SlgScene() const { return dynamic_cast<CVSceneSLG*>(scene); }

SlgCommandRow CVMenuSLGMain::TableRow(int32_t table, int32_t row) {
  // Tables 2 and 3 are the strategy panel with and without the declaration.
  static constexpr SlgPanel kPanels[6] = {kPanelMilitary, kPanelPolitics, kPanelStrategy,
                                          kPanelStrategy, kPanelInfo,     kPanelSystem};
  // Out-of-range input yields command -1, which CommandOfButton passes through as "no command".
  if (table < 0 || table > 5 || row < 0 || row >= kPanelRows) return {-1, -1, -1, ""};
  const PlayerCommand* c = CommandOnRow(kPanels[table], row, table != 3);
  if (!c) return {-1, -1, -1, ""};
  // The second picture id is always 16 above the first.
  return {c->picture, c->picture + 16, c->id, c->name};
}

int32_t CVMenuSLGMain::CommandOfButton(int32_t btnId) const {
  // Id 10009 is a gap in the panel. Ids 10000-10008 map to rows 0-8 and ids 10010-10014 to rows
  // 9-13, so button 10012 reads row 11.
  if (btnId < 10000 || btnId > 10014 || btnId == 10009) return -1;
  return TableRow(CurrentTable(), btnId <= 10008 ? btnId - 10000 : btnId - 10001).command;
}

// Mirrors the kPanels table in TableRow; table -1 yields a default-constructed panel.
SlgPanel CVMenuSLGMain::CurrentPanel() const {
  switch (CurrentTable()) {
    case 0:
      return kPanelMilitary;
    case 1:
      return kPanelPolitics;
    case 2:
    case 3:
      return kPanelStrategy;
    case 4:
      return kPanelInfo;
    case 5:
      return kPanelSystem;
    default:
      return SlgPanel{};
  }
}

int32_t CVMenuSLGMain::CurrentTable() const {
  // An open system menu outranks the info menu, and both outrank the turn sub-phase. Sub-phases
  // other than 1-3 give -1, so no command button resolves.
  if (stateFlags_ & kSystemMenu) return 5;
  if (stateFlags_ & kInfoMenu) return 4;
  switch (TurnSubPhase) {
    case 1:
      return 0;
    case 2:
      return 1;
    case 3:
      return UnificationStage != 0 ? 2 : 3;
    default:
      return -1;
  }
}

// Maps sort buttons 700-706 to the column numbers used by list_.StableSort; any other id gives
// column 0.
int32_t CVMenuSLGMain::GetSortColumn(int32_t btnId) const {
  switch (btnId) {
    case 700:
      return 9;
    case 701:
      return 10;
    case 702:
      return 11;
    case 703:
      return 7;
    case 704:
      return 8;
    case 705:
      return 5;
    case 706:
      return 12;
    default:
      return 0;
  }
}

void CVMenuSLGMain::FindWidgets() {
  // Lookups are positional (parent, widget kind, ordinal), so reordering the layout's children
  // changes what each member points to. A failed lookup leaves the member null.
  for (int i = 0; i < 6; ++i) layers_[i] = Child(this, kWidgetWindow, i);
  clanPanel_ = Child(layers_[1], kWidgetWindow, 0);
  turnPanel_ = Child(layers_[1], kWidgetWindow, 1);
  cmdPanel_ = Child(layers_[2], kWidgetWindow, 0);
  contPanel_ = Child(layers_[2], kWidgetWindow, 1);
  msgText_ = dynamic_cast<CVMenuText*>(Child(Child(layers_[2], kWidgetWindow, 2), kWidgetText, 0));
  clickMark_ = Child(Child(layers_[2], kWidgetWindow, 2), kWidgetText, 1);
  // The wait mark starts hidden; Update shows it only while ClickWaitMarkShown reports a wait.
  if (clickMark_) clickMark_->SetFlagAll(kWfShown, false);
  pointer_ = Child(layers_[2], kWidgetSprite, 0);
  tintHolder_ = Child(layers_[3], kWidgetWindow, 0);
  hlHolderZ_ = Child(layers_[3], kWidgetWindow, 1);
  legend_ = Child(layers_[3], kWidgetWindow, 3);
  sidePanel_ = Child(layers_[3], kWidgetWindow, 4);
  kuniTip_ = Child(layers_[3], kWidgetWindow, 5);
  viewPicture_ = Child(Child(layers_[4], kWidgetWindow, 0), kWidgetSprite, 0);
  hlHolderK_ = Child(Child(layers_[4], kWidgetWindow, 1), kWidgetWindow, 0);
  infoPanel_ = Child(layers_[4], kWidgetWindow, 2);
  listPanel_ = Child(layers_[4], kWidgetWindow, 3);
  castleTip_ = Child(layers_[4], kWidgetWindow, 4);
  commandTitle_ = Child(layers_[4], kWidgetWindow, 5);
  startPanel_ = Child(layers_[5], kWidgetWindow, 0);
  scroll_ = dynamic_cast<CVMenuSBar*>(Child(listPanel_, kWidgetSBar, 0));
  for (int i = 0; i < kCastleIcons; ++i) castleIcons_[i] = FindButtonById(300 + i);
  for (int i = 0; i < kContactIcons; ++i) contactIcons_[i] = FindButtonById(350 + i);
  // Row i is button 500+i and its detail button is 600+i, which lets HandleDecided find the row by
  // btnId % 100.
  for (int i = 0; i < kRows; ++i) rows_[i] = FindButtonById(500 + i), details_[i] = FindButtonById(600 + i);
  // A missing part is only logged; the screen keeps running with that member null.
  if (!layers_[5] || !cmdPanel_ || !msgText_ || !hlHolderZ_ || !listPanel_)
    plat::Log("slgmap", "the map layout lacks widgets the screen looks up; those parts are left out");
}

std::vector<std::string> CVMenuSLGMain::MissingWidgets() {
  // Reruns the lookups and then names each absent part; an empty result means the layout carries
  // everything the screen uses.
  FindWidgets();
  std::vector<std::string> missing;
  auto need = [&](bool ok, const std::string& what) {
    if (!ok) missing.push_back(what);
  };
  for (int i = 0; i < 6; ++i) need(layers_[i] != nullptr, "layer " + std::to_string(i));
  need(clanPanel_ && Child(clanPanel_, kWidgetSprite, 0) && Child(clanPanel_, kWidgetText, 7), "clan panel");
  need(turnPanel_ && Child(turnPanel_, kWidgetSprite, 1) && Child(turnPanel_, kWidgetText, 1), "turn panel");
  std::vector<int32_t> ids;
  if (cmdPanel_)
    ForEachChild(cmdPanel_, [&](CVMenuBase* c) {
      if (auto* b = dynamic_cast<CVMenuBtn*>(c)) ids.push_back(b->firstId);
    });
  const std::vector<int32_t> wantIds = {10000, 10001, 10002, 10003, 10004, 10005, 10006,
                                        10007, 10008, 10010, 10011, 10012, 10013, 10014};
  // The ids are compared in child order and must match exactly, with 10009 absent, to agree with
  // CommandOfButton's mapping.
  need(ids == wantIds, "command panel of 14 buttons 10000-10008, 10010-10014");
  need(contPanel_ && contPanel_->FindButtonById(2) && contPanel_->FindButtonById(3), "continue panel");
  need(msgText_ != nullptr, "message text");
  need(clickMark_ != nullptr, "message wait mark");
  need(pointer_ != nullptr, "pointer");
  need(Child(tintHolder_, kWidgetSprite, 0) != nullptr, "tint template");
  need(Child(hlHolderZ_, kWidgetSprite, 0) != nullptr, "country highlight template");
  need(Child(hlHolderK_, kWidgetSprite, 0) != nullptr, "small-map highlight template");
  need(legend_ != nullptr, "legend panel");
  need(sidePanel_ && Child(sidePanel_, kWidgetText, 0), "side panel");
  need(kuniTip_ && Child(kuniTip_, kWidgetText, 2), "province tooltip");
  need(castleTip_ && Child(castleTip_, kWidgetText, 1), "castle tooltip");
  need(commandTitle_ && Child(commandTitle_, kWidgetText, 0), "command title");
  need(viewPicture_ != nullptr, "province view picture");
  need(infoPanel_ && Child(infoPanel_, kWidgetText, 5), "province info panel");
  need(scroll_ != nullptr, "list scroll bar");
  need(startPanel_ != nullptr, "start-choice panel");
  for (int i = 0; i < kCastleIcons; ++i) {
    CVMenuBase* marker = Child(castleIcons_[i], kWidgetSprite, 0);
    need(marker && Child(marker, kWidgetSprite, 1) && Child(castleIcons_[i], kWidgetText, 1),
         "castle icon " + std::to_string(300 + i));
  }
  for (int i = 0; i < kContactIcons; ++i)
    need(contactIcons_[i] && Child(contactIcons_[i], kWidgetText, 0), "contact icon " + std::to_string(350 + i));
  for (int i = 0; i < kRows; ++i) {
    need(rows_[i] && Child(rows_[i], kWidgetSprite, 1) && Child(rows_[i], kWidgetText, 7),
         "row " + std::to_string(500 + i));
    need(details_[i] != nullptr, "detail button " + std::to_string(600 + i));
  }
  for (int btnId = 700; btnId <= 706; ++btnId)
    need(Child(FindButtonById(btnId), kWidgetSprite, 0) != nullptr, "sort button " + std::to_string(btnId));
  for (int btnId : {750, 11000, 11001, 11002, 12000, 12001, 12500, 12501, 12502, 12503, 12504, 12505})
    need(FindButtonById(btnId) != nullptr, "button " + std::to_string(btnId));
  return missing;
}

void CVMenuSLGMain::Open(int32_t a, int32_t b, int32_t c) {
  CVMenuSceneRoot::Open(a, b, c);
  FindWidgets();
  const std::string dir = GetModuleDir();
  // The three position tables are reloaded from the module directory on every Open.
  kuniZ_.LoadKuniPos((dir + "Data\\sys\\kunipos_z.bin").c_str());
  kuniK_.LoadKuniPos((dir + "Data\\sys\\kunipos_k.bin").c_str());
  shiro_.LoadShiroPos((dir + "Data\\sys\\shiropos.bin").c_str());
  Show(layers_[4], false);
  ShowViewBackdrop(false);
  if (layers_[3]) layers_[3]->SetFlag(kWfAnimRunning, true);
  Show(kuniTip_, false);
  Show(castleTip_, false);
  Show(layers_[5], false);
  // The start choice's hint belongs to map state 1 only; a map opened for a loaded game never shows it.
  Show(sidePanel_, false);
  // Clears the transient view flags so that a reopened screen starts unfocused, with no tooltips
  // and no close in progress.
  stateFlags_ &= static_cast<uint16_t>(~(kKuniTip | kCastleTip | kFocused | kClosing));
  // The legend follows bit 0 of the play record's option flags.
  if (PlayRecordBlock.optionFlags & 1) {
    stateFlags_ |= kLegend;
  } else {
    stateFlags_ &= static_cast<uint16_t>(~kLegend);
  }
  Show(legend_, (stateFlags_ & kLegend) != 0);
  // A negative reference parameter 0 marks the pointer as unused; Update hides it once its queued
  // animations end.
  if (pointer_) pointer_->SetRefParam(0, -1.0f);
  Show(pointer_, false);
  // Back id 1 is what Update presses itself on a right click, since no map button carries it.
  cancelId = 1;
  selectedKuni_ = -1;
  selectedCastle_ = -1;
  viewedClan_ = -1;
  pendingQuestion_ = -1;
  rememberedKuni_ = -1;
  // Runs only once per object, so a reopened screen reuses the sprites built on the first Open.
  BuildHighlights();
  Refresh();
}

void CVMenuSLGMain::BuildHighlights() {
  if (highlightsBuilt_) return;
  highlightsBuilt_ = true;
  struct Set {
    CVMenuBase* holder;
    KuniPosTable* table;
    CVMenuBase** out;
    const char* shape;
  };
  // Both country-map sets share kuniZ_; only the small-map highlights use kuniK_ and the other
  // shape pattern.
  Set sets[3] = {{tintHolder_, &kuniZ_, tintZ_, kCountryShape},
                 {hlHolderZ_, &kuniZ_, hlZ_, kCountryShape},
                 {hlHolderK_, &kuniK_, hlK_, kSmallShape}};
  for (Set& s : sets) {
    CVMenuBase* tmpl = Child(s.holder, kWidgetSprite, 0);
    // A set whose holder has no template sprite is skipped whole, leaving its output array
    // unfilled.
    if (!tmpl) continue;
    for (int k = 0; k < kKuni; ++k) {
      int32_t r[4];
      // A province without a rectangle, or an empty one, gets no highlight.
      if (!s.table->GetKuniRect(k, r) || r[2] <= r[0] || r[3] <= r[1]) continue;
      // Each province gets its own copy of the template, parented to the same holder.
      CVMenuBase* copy = CopyWidgetTree(GetMenuMgr(), tmpl, s.holder);
      auto* w = dynamic_cast<CVMenuWindow*>(copy);
      if (!w) continue;
      w->Open(0, 0, 0);
      // Far first: highlights, then the ownership tints blended over them (a transparent picture
      // still hides what lies behind it, so the always-visible tints are the nearer ones).
      const float z = s.out == tintZ_ ? 0.5f : 0.1f + 0.001f * static_cast<float>(k + 1);
      w->SetPosXYZ(static_cast<float>(r[0]), static_cast<float>(r[1]), z);
      w->SetNamePattern(s.shape);
      // The province index is passed as the texture number for the shape pattern set just above.
      w->SetTextureF(k, true);
      // The shape picture is exactly the rectangle: drawn and sampled at that size.
      const float pw = static_cast<float>(r[2] - r[0]), ph = static_cast<float>(r[3] - r[1]);
      w->SetSize(pw, ph);
      if (CVSprite* sp = w->GetSprite()) {
        sp->SetWidth(pw);
        sp->SetHeight(ph);
        sp->SetCellWidth(pw);
        sp->SetCellHeight(ph);
      }
      w->SetFlag(kWfAnimRunning, true);
      // Province hits are found through the position tables' masks in HandleMapHit, not through
      // these sprites.
      w->SetFlag(kWfNoHit, true);
      s.out[k] = w;
    }
    // The template stays in the holder but hidden, so only the copies are drawn.
    Show(tmpl, false);
  }
  // Every per-province animation slot starts at -1.
  for (auto& map : kuniAnime_) std::fill(std::begin(map), std::end(map), -1);
}

void CVMenuSLGMain::Refresh() {
  // Castle icons and the info panel are rebuilt only while a province view is focused; the start
  // choice is filled only in map state 1.
  RecolorKuni(hoveredKuni_);
  if (stateFlags_ & kFocused) {
    RebuildCastleIcons();
    FillInfoPanel(selectedKuni_);
  }
  RebuildCommandMenu();
  ShowClanPanel(CurrentDaimyo(), false);
  RefreshTurnIndicators();
  FillRows();
  if (GetState() == 1) FillStartChoice();
}

namespace {
uint64_t TurnIndicatorKey() {
  // Packs the counter into the top 32 bits, the year at bit 16, the season at bit 8 and the
  // sub-phase in the low byte. Any change makes Update redraw the turn panel, e.g. counter 3, year
  // 1560, season 2, sub-phase 1 give (3<<32)|(1560<<16)|(2<<8)|1.
  return (uint64_t{TurnCounter} << 32) | (uint64_t{GameYear} << 16) | (uint64_t{SeasonIndex} << 8) | TurnSubPhase;
}
}  // namespace

void CVMenuSLGMain::RefreshTurnIndicators() {
  if (!turnPanel_) return;
  turnShown_ = TurnIndicatorKey();
  // The season picture uses the low two bits of the season index, and the phase picture is capped
  // at state 4.
  if (CVMenuBase* s = Child(turnPanel_, kWidgetSprite, 0)) s->SetState(SeasonIndex & 3, 0);
  if (CVMenuBase* p = Child(turnPanel_, kWidgetSprite, 1)) p->SetState(std::min<int>(TurnSubPhase, 4), 0);
  // The turn counter as the season's message names it ("%4dターンになりました").
  SetText(turnPanel_, 0, Num("第%d手", TurnCounter));
  SetText(turnPanel_, 1, Num("%d年", GameYear));
}

void CVMenuSLGMain::SetText(CVMenuBase* parentWidget, int index, const std::string& text) {
  // The text is set only when it differs from what is shown (or nothing is shown), so calling this
  // every frame leaves unchanged texts alone.
  if (auto* t = dynamic_cast<CVMenuText*>(Child(parentWidget, kWidgetText, index))) {
    const char* now = t->Text();
    if (!now || text != now) t->SetText(text.c_str(), true);
  }
}

// ---- map state ----

void CVMenuSLGMain::FillStartChoice() {
  if (!startPanel_) return;
  // The start-clan rows: the six highest-ranked clans in play (ties by id).
  std::vector<int> clans;
  for (int c = 0; c < kDaimyoInPlay; ++c)
    if (DaimyoTable[c].head < NullBusyoId && CountDaimyoHeldSiro(static_cast<uint32_t>(c)) > 0) clans.push_back(c);
  // stable_sort on descending rank keeps the ascending id order among clans of equal rank.
  std::stable_sort(clans.begin(), clans.end(), [](int a, int b) { return DaimyoTable[a].rank > DaimyoTable[b].rank; });
  for (int i = 0; i < 6; ++i) {
    CVMenuBtn* b = FindButtonById(12500 + i);
    // Only six buttons exist, 12500-12505; any beyond the clans found are hidden.
    if (!b) continue;
    if (i >= static_cast<int>(clans.size())) {
      Show(b, false);
      continue;
    }
    Show(b, true);
    // Reference parameter 1 holds the clan and parameter 2 the scenario number; UpdateStartChoice
    // reads both back.
    b->SetRefParam(1, static_cast<float>(clans[i]));
    b->SetRefParam(2, static_cast<float>(ScenarioNumber));
    SetText(b, 0,
            std::string(GetDaimyoName(static_cast<uint32_t>(clans[i]), true)) + "（" +
                GetKuniName(GetDaimyoHomeKuni(static_cast<uint32_t>(clans[i]))) + "）");
  }
  // The two other start buttons carry 0 and 1 in parameter 2, read back the same way.
  if (CVMenuBtn* b = FindButtonById(12000)) b->SetRefParam(2, 0.0f);
  if (CVMenuBtn* b = FindButtonById(12001)) b->SetRefParam(2, 1.0f);
}

int32_t CVMenuSLGMain::SetState(int32_t s, int32_t force) {
  const int32_t old = GetState();
  // Returns 0 when the state is unchanged and not forced, and 1 otherwise.
  if (old == s && !force) return 0;
  CVMenuSceneRoot::SetState(s, force);
  switch (s) {
    case 0:
      // Leaving the start choice undoes its layout. The legend is turned back on only if the
      // option asks for it; it is never turned off here.
      if (old == 1) {
        Show(layers_[5], false);
        Show(sidePanel_, false);
        if (PlayRecordBlock.optionFlags & 1) stateFlags_ |= kLegend;
        Show(legend_, (stateFlags_ & kLegend) != 0);
        for (int btnId = 11001; btnId <= 11002; ++btnId)
          if (CVMenuBtn* b = FindButtonById(btnId)) b->SetFlag(kWfEnabled, true);
        Show(layers_[1], true);
      }
      ClearKuniFocus();
      break;
    case 1:
      Show(layers_[5], true);
      Show(sidePanel_, true);
      Show(legend_, false);
      for (int btnId = 11001; btnId <= 11002; ++btnId)
        if (CVMenuBtn* b = FindButtonById(btnId)) b->SetFlag(kWfEnabled, false);
      stateFlags_ &= static_cast<uint16_t>(~(kCommandMenu | kWaiting));
      RebuildCommandMenu();
      FillStartChoice();
      break;
    case 2:
    // States 2 and 4 also hide the command menu, then share state 3's clearing of focus and hover
    // colouring.
    case 4:
      HideCommandMenu();
      [[fallthrough]];
    case 3:
      ClearKuniFocus();
      RecolorKuni(-1);
      break;
    default:
      break;
  }
  RefreshMapBackButton();
  return 1;
}

void CVMenuSLGMain::UpdateStartChoice(int32_t decided, int32_t hovered, uint32_t click) {
  // Slots: 0 and 1 are the decided and hovered clan, 2 and 3 the clicked and hovered province, 4
  // and 5 the decided and hovered parameter 2. All are reset each frame and stay -1 outside state
  // 1; deciding 12502 fills slot 0 with its clan and slot 4 with the scenario number.
  for (int32_t& w : choice_) w = -1;
  if (GetState() != 1) return;
  auto param = [this](int32_t btnId, int i) {
    CVMenuBtn* b = FindButtonById(btnId);
    return b ? static_cast<int32_t>(b->GetRefParam(i)) : -1;
  };
  if (decided >= 12500 && decided <= 12505) {
    choice_[0] = param(decided, 1);
    choice_[4] = param(decided, 2);
  } else if (decided == 12000 || decided == 12001) {
    choice_[4] = param(decided, 2);
  } else if (click && decided == -1 && hoveredKuni_ >= 0) {
    choice_[2] = hoveredKuni_;
  }
  if (hovered >= 12500 && hovered <= 12505) {
    choice_[1] = param(hovered, 1);
    choice_[5] = param(hovered, 2);
  } else if (hovered == -1 && hoveredKuni_ >= 0) {
    choice_[3] = hoveredKuni_;
  }
}

// ---- the frame ----

void CVMenuSLGMain::Update(int32_t x, int32_t y, uint32_t click) {
  CVMenuSceneRoot::Update(x, y, click);
  // Tracked also while a dialog holds the input: closing it is no pointer movement.
  const bool moved = x != lastPointerX_ || y != lastPointerY_;
  lastPointerX_ = x;
  lastPointerY_ = y;
  TypeMessage();
  // The wait mark follows the wait; it starts blinking when it appears.
  if (clickMark_ && clickMark_->IsShown() != ClickWaitMarkShown()) {
    clickMark_->SetFlagAll(kWfShown, ClickWaitMarkShown());
    if (ClickWaitMarkShown()) {
      clickMark_->ClearAnimeQueue();
      clickMark_->PlayAnime(1);
    }
  }
  // The clan panel counts up until kClanCountMs milliseconds of frame time have accumulated.
  if (clanCountMs_ < kClanCountMs) {
    clanCountMs_ += timeStep;
    CountClanPanel();
  }
  FollowWorld();
  // ApplySubmenuRequest runs before this frame's buttons are read, so a request raised below takes
  // effect on the next Update.
  ApplySubmenuRequest();
  // The turn panel follows the turn as it goes: the other clans' phases change the phase without a
  // scene phase change ("政略思考中" under 政略, not under the 軍事 before it).
  if (turnPanel_ && TurnIndicatorKey() != turnShown_) RefreshTurnIndicators();
  // Closing of the province view ends when its children have played their leave animations.
  if ((stateFlags_ & kClosing) && layers_[4]) {
    // The view layer is hidden, and focus dropped, only after LayerFading reports that layer 4 has
    // stopped fading.
    if (!LayerFading(layers_[4], 2, hlHolderK_)) {
      Show(layers_[4], false);
      stateFlags_ &= static_cast<uint16_t>(~(kFocused | kClosing));
    }
  }
  // The input gate: an open command dialog raised the depth bound above the map. The tooltips
  // belong to the pointer's last place on the map and would lie over the dialog: they go until the
  // pointer moves over the map again.
  if (GetWorldZ() < static_cast<float>(GetMenuMgr().GetDepthBound())) {
    ShowCastleTooltip(-1, 0, 0);
    if (stateFlags_ & kKuniTip) {
      Show(kuniTip_, false);
      stateFlags_ &= static_cast<uint16_t>(~kKuniTip);
    }
    return;
  }

  if (pendingQuestion_ != -1) {
    const int32_t answer = ::GetDialogResult();
    // Only a real answer ends the question: the dialog may not have opened yet.
    if (answer != -1) {
      // Only answer 1 acts: question 0 sets the game mode to idle, 1 quick-saves and rebuilds the
      // menu, 2 quick-loads. The hooks' return values are ignored.
      if (answer == 1) {
        SlgCommandRules& rules = GetSlgCommandRules();
        if (pendingQuestion_ == 0)
          GameMode = game_mode::kIdle;
        else if (pendingQuestion_ == 1) {
          rules.quickSave();
          RebuildCommandMenu();
        } else if (pendingQuestion_ == 2) {
          rules.quickLoad();
        }
      }
      pendingQuestion_ = -1;
    }
  }

  // No button of the map carries the back id 1, so a right click would press nothing and a command
  // waiting for a pick could never be left: the right click answers the back id itself.
  if (clickState == 2 && cancelId == 1 && decidedId == -1 && !FindButtonById(1)) SetSelect(1, true);
  const int32_t decided = decidedId;
  const int32_t hovered = selectedId;
  const int32_t command = CommandOfButton(decided);
  // Info, system and back are not decided here. They become a submenu request (3 for info, 4 for
  // system, -1 for back) only when the selection mask allows submenus.
  const bool submenuButton = command == kCmdInfo || command == kCmdSystem || command == kCmdBack;
  if (decided != -1 && !submenuButton) HandleDecided(decided);
  if (submenuButton && (selMask_ & kSelSubmenus)) {
    submenuRequest_ = command == kCmdInfo ? 3 : command == kCmdSystem ? 4 : -1;
    stateFlags_ |= kSubmenuRequest;
  }
  // The next click (a right click too: it takes a pick back) ends a refusal standing on the line; a
  // click on a refused button says why, and that stands in its turn.
  if ((click || clickState == 2) && refusalHeld_) EndRefusal();
  // The refused click is consumed each frame, and it is ignored if a button was also decided in
  // the same frame.
  const int32_t refused = disabledClickId;
  disabledClickId = -1;
  if (refused != -1 && decided == -1) {
    const std::string why = RefusalOf(refused);
    if (!why.empty()) ShowRefusal(why);
  }
  // A refused row under the pointer holds the list it belongs to (a castle's list shown while its
  // icon was hovered), as an available row does: the click lands on the general it shows.
  // A refused castle icon shows its tooltip as well (the generals it holds, its places).
  const int32_t refusedRow = hovered == -1 ? RefusedButtonAt(x, y) : -1;
  // Only rows 500-505 and castle icons 300-307 are treated as hovered while refused.
  const bool heldByRefused = (refusedRow >= 500 && refusedRow <= 505) || (refusedRow >= 300 && refusedRow <= 307);
  HandleHover(heldByRefused ? refusedRow : hovered, x, y);
  // The map sees the click only when no button is hovered, so a click on a button never also hits
  // the province beneath it.
  HandleMapHit(x, y, hovered == -1 ? click : 0u);
  // A greyed button carries its refusal as a help text, shown as the pointer comes onto it.
  // Only the pointer coming onto it shows it: a button that becomes refused under a resting pointer
  // (the row of the general a command just used) must not cover the command's result.
  const int32_t refusedHover = hovered == -1 ? RefusedButtonAt(x, y) : -1;
  if (refusedHover != hoveredRefused_) {
    hoveredRefused_ = refusedHover;
    if (refusedHover != -1 && moved) ShowHelpText(RefusalOf(refusedHover));
  }

  // The help timer counts down by frame time. At zero it either ends a held refusal or restores
  // the message line saved before the help text.
  if ((stateFlags_ & kHelpTimer) && (helpTimer_ -= timeStep) <= 0.0f) {
    if (refusalHeld_) {
      EndRefusal();
    } else {
      stateFlags_ &= static_cast<uint16_t>(~kHelpTimer);
      ShowLine(savedMessage_.c_str(), savedMode_);
    }
  }
  // The rows are refilled whenever the scroll bar's value changes.
  if (scroll_ && scroll_->value != lastScroll_) {
    lastScroll_ = scroll_->value;
    FillRows();
  }
  UpdateStartChoice(decided, hovered, click);
  if (pointer_ && pointer_->GetRefParam(0) < 0.0f && !pointer_->IsAnimeQueued()) Show(pointer_, false);
  // A click on empty space inside the tested rectangle, while a province view is focused and no
  // command runs, drops the castle selection.
  if (click && decided == -1 && selectedCastle_ >= 0 && commandInProgress_ == -1 && (stateFlags_ & kFocused) &&
      x >= 330 && x < 1230 && y >= 110 && y < 370) {
    SelectCastle(-1);
    if (CVSceneSLG* s = SlgScene()) s->ResetHit();
  }
  // The tooltip sits 16 pixels right of and below the pointer, clamped so its corner stays at or
  // before (1080, 640); a pointer at (1200, 700) puts it at (1080, 640).
  if (stateFlags_ & kKuniTip && kuniTip_)
    kuniTip_->SetPosXY(static_cast<float>(std::min(x + 16, 1280 - 200)),
                       static_cast<float>(std::min(y + 16, 720 - 80)));
}

void CVMenuSLGMain::HandleDecided(int32_t btnId) {
  CVSceneSLG* s = SlgScene();
  if (btnId >= 700 && btnId <= 706) {
    // Pressing the active sort button flips its direction. Another button resets the old indicator
    // and starts ascending; indicator states are 0 off, 1 ascending and 2 descending.
    if (sortButton_ == btnId) {
      sortDescending_ = !sortDescending_;
    } else {
      if (CVMenuBtn* prevBtn = FindButtonById(sortButton_))
        if (CVMenuBase* ind = Child(prevBtn, kWidgetSprite, 0)) ind->SetState(0, 0);
      sortButton_ = btnId;
      sortDescending_ = false;
    }
    if (CVMenuBtn* cur = FindButtonById(btnId))
      if (CVMenuBase* ind = Child(cur, kWidgetSprite, 0)) ind->SetState(sortDescending_ ? 2 : 1, 0);
    list_.StableSort(GetSortColumn(btnId), sortDescending_);
    FillRows();
  } else if (btnId >= 300 && btnId <= 307) {
    const int32_t c = castleValue_[btnId - 300];
    if (c == 0xFFFF) return;
    // Clicking the already selected castle in this mode marks all its unmarked selectable
    // generals. If none was newly marked, all its generals are unmarked instead.
    if (c == selectedCastle_ && (selMask_ & kSelOneCastlesGenerals)) {
      ::CTenkaList_Busyo ids;
      ListSiroBusyo(static_cast<uint32_t>(c), static_cast<uint8_t>(CurrentDaimyo()), ids);
      bool newly = false;
      for (int32_t g : ids)
        if (!marked_.count(g) && IsBusyoSelectable(g)) marked_.insert(g), newly = true;
      if (!newly)
        for (int32_t g : ids) marked_.erase(g);
      FillRows();
    } else if (c != selectedCastle_) {
      SelectCastle(c);
    }
  } else if (btnId >= 350 && btnId <= 359) {
    const int32_t c = contactValue_[btnId - 350];
    if (c == 0xFFFF) return;
    // A contact icon focuses its castle's province unless own-castle selection is on; in that case
    // it selects the castle.
    if (!(selMask_ & kSelOwnCastles))
      FocusKuni(GetSiroKuni(static_cast<uint32_t>(c)), true);
    else if (c != selectedCastle_)
      SelectCastle(c);
  } else if ((btnId >= 500 && btnId <= 505) || (btnId >= 600 && btnId <= 605)) {
    // btnId % 100 gives the row for both the 5xx row buttons and the 6xx detail buttons.
    const int32_t g = rowValue_[btnId % 100];
    if (g == 0xFFFF) return;
    // The detail page opens for a detail button, when generals are not selectable, or outside map
    // state 0.
    const bool detail = btnId >= 600 || ((selMask_ & kSelGenerals) == 0) || GetState() != 0;
    if (detail) {
      // Every general's page can be opened; only the player's own can be changed there.
      if (s) s->OpenInfoDetail(g, commandInProgress_ == -1 ? 1 : 0, &list_);
      return;
    }
    if (!marked_.count(g)) {
      // A single pick replaces the mark: the earlier general is unmarked before the test, or a
      // second pick could never be made.
      const bool single = (selMask_ & kSelOneGeneral) && !(selMask_ & kSelMarking);
      if (single && !marked_.empty()) {
        const std::set<int32_t> before = marked_;
        marked_.clear();
        if (!IsBusyoSelectable(g)) {
          // If the new general cannot be picked, the earlier mark is restored unchanged.
          marked_ = before;
          return;
        }
      } else if (!IsBusyoSelectable(g)) {
        return;
      }
      marked_.insert(g);
    } else if (!(selMask_ & kSelAnyGenerals)) {
      marked_.erase(g);
    }
    FillRows();
  } else if (btnId == 750) {
    if (MapBackOffered()) ClearKuniFocus();
  } else if (btnId == 11000) {
    ToggleLegend();
  } else if (btnId == 1) {
    // Back first leaves a focused view and otherwise closes the legend, but only while no command
    // is running.
    if ((stateFlags_ & kFocused) && commandInProgress_ == -1)
      ClearKuniFocus();
    else if ((stateFlags_ & kLegend) && commandInProgress_ == -1 && GetState() == 0)
      ToggleLegend();  // the legend's own "右クリック：戻る"
  } else {
    // The panel's own commands; the phase's flows are run by the rules from the scene's result.
    switch (CommandOfButton(btnId)) {
      case kCmdQuickSave:
        // The question is recorded only if its dialog opened; Update reads the answer once the
        // dialog lets go of the input.
        if (OpenDialogScene(question_kind::kQuickSave, 0)) pendingQuestion_ = 1;
        break;
      case kCmdQuickLoad:
        if (OpenDialogScene(question_kind::kQuickLoad, 0)) pendingQuestion_ = 2;
        break;
      case kCmdSave:  // the save, load and settings scenes
        GetSceneMgr().RequestChangeWithCover(4, 1, -1.0f, -1.0f);
        break;
      case kCmdLoad:
        GetSceneMgr().RequestChangeWithCover(5, 1, -1.0f, -1.0f);
        break;
      case kCmdSettings:
        GetSceneMgr().RequestChangeWithCover(6, 1, -1.0f, -1.0f);
        break;
      case kCmdTitle:
        if (OpenDialogScene(question_kind::kToTitle, 0)) pendingQuestion_ = 0;
        break;
      default:
        break;
    }
  }
}

void CVMenuSLGMain::HandleHover(int32_t btnId, int32_t x, int32_t y) {
  if (btnId == -1) {
    // Leaving every button restores the selected castle's list if a castle icon had been hovered.
    if (hoveredCastle_ >= 0 && selectedKuni_ >= 0 && (stateFlags_ & kFocused)) SelectCastle(selectedCastle_);
    if (hoveredBusyo_ >= 0) {
      // Icon lighting returns to showing only the selected castle.
      for (int i = 0; i < kCastleIcons; ++i)
        if (castleIcons_[i])
          castleIcons_[i]->SetFlag(kWfRest4, castleValue_[i] == selectedCastle_ && selectedCastle_ >= 0);
      hoveredBusyo_ = -1;
    }
    if (stateFlags_ & (kHoverOwn | kHoverAlly)) {
      stateFlags_ &= static_cast<uint16_t>(~(kHoverOwn | kHoverAlly));
      RecolorKuni(hoveredKuni_);
      UpdateLegend();
    }
    // Leaving a command button resets the message line, unless a message is waiting or still
    // typing.
    if (hoveredButton_ >= 10000 && hoveredButton_ <= 10014 && !(stateFlags_ & (kWaiting | kTyping)))
      ShowMessage(nullptr, 1);
    ShowCastleTooltip(-1, x, y);
    hoveredButton_ = -1;
    return;
  }
  if (btnId >= 300 && btnId <= 307) {
    const int32_t c = castleValue_[btnId - 300];
    // A newly hovered castle refills the list with its generals; the same castle only moves its
    // tooltip.
    if (c != 0xFFFF && c != hoveredCastle_) {
      ShowCastleTooltip(c, x, y);
      FillBusyoList(selectedKuni_, c, -1);
    } else if (c != 0xFFFF) {
      ShowCastleTooltip(c, x, y);
    }
  } else {
    ShowCastleTooltip(-1, x, y);
  }
  if (btnId >= 500 && btnId <= 505 && (stateFlags_ & kFocused)) {
    const int32_t g = rowValue_[btnId - 500];
    if (g != 0xFFFF) {
      hoveredBusyo_ = g;
      // Hovering a row lights the castle icon that holds that general.
      const uint16_t siro = GetBusyoSiro(static_cast<uint32_t>(g));
      for (int i = 0; i < kCastleIcons; ++i)
        if (castleIcons_[i]) castleIcons_[i]->SetFlag(kWfRest4, castleValue_[i] == siro);
    }
  }
  // Buttons 11001 and 11002 switch the colouring to own or allied provinces only when the pointer
  // enters them; any other button turns that colouring off.
  if ((btnId == 11001 || btnId == 11002) && btnId != hoveredButton_) {
    stateFlags_ &= static_cast<uint16_t>(~(kHoverOwn | kHoverAlly));
    stateFlags_ |= btnId == 11001 ? kHoverOwn : kHoverAlly;
    RecolorKuni(hoveredKuni_);
    UpdateLegend();
  } else if (btnId != 11001 && btnId != 11002 && (stateFlags_ & (kHoverOwn | kHoverAlly))) {
    stateFlags_ &= static_cast<uint16_t>(~(kHoverOwn | kHoverAlly));
    RecolorKuni(hoveredKuni_);
    UpdateLegend();
  }
  // A command's label goes to the message line once, on entering its button.
  if (btnId >= 10000 && btnId <= 10014 && btnId != 10009 && btnId != hoveredButton_ &&
      !(stateFlags_ & (kWaiting | kTyping))) {
    const int32_t command = CommandOfButton(btnId);
    if (command >= 0) ShowMessage(GetSlgCommandRules().label(command).c_str(), 1);
  }
  hoveredButton_ = btnId;
}

void CVMenuSLGMain::HandleMapHit(int32_t x, int32_t y, uint32_t click) {
  const bool view = (stateFlags_ & kFocused) != 0;
  int32_t p = -1;
  // The small-map table is used while a view is focused and the country table otherwise; without
  // kSelProvinces nothing is looked up.
  if (selMask_ & kSelProvinces) p = view ? kuniK_.MaskLookup(x, y) : kuniZ_.MaskLookup(x, y);
  if (p > 66) p = -1;  // mask bytes past the provinces are no province
  // Disabled provinces are ignored, except during the start choice.
  if (!KuniEnabled(p) && GetState() != 1) p = -1;
  if (view) {
    // In the focused view a click on another province refocuses it, and hover is always cleared.
    if (click && p >= 0 && p != selectedKuni_) FocusKuni(p, true);
    if (hoveredKuni_ != -1) {
      hoveredKuni_ = -1;
    }
    return;
  }
  if (!click) {
    // Hover work runs only when the province under the pointer changes; the tooltip is skipped
    // while a command runs.
    if (p != hoveredKuni_) {
      hoveredKuni_ = p;
      RecolorKuni(p);
      if (commandInProgress_ == -1) ShowKuniTooltip(p, x, y);
    }
    return;
  }
  if (p < 0) return;
  if (GetState() == 1) return;  // the start choice reports the click; the rules decide
  // The first click on a province selects it, and a second click on the same province focuses it.
  if (p == selectedKuni_)
    FocusKuni(p, true);
  else
    SelectKuni(p);
}
