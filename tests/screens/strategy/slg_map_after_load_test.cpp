// The map after a load: a game saved in the new-game event, at a phase's start or before a battle,
// and loaded from a later point of the same game shows the map the game without the load shows at
// the same point: every province's colour and mark on both maps, the tints, the legend, the
// province view, its castle and road icons, the panels and the list; and its colours follow the
// holding clans as the province panel names them. The load is made from the map of the later
// point, a province of another clan in view, so what that game left on the map is there to be
// wrongly kept.
#include "tests/screens/strategy/slg_commands_fixture.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "screens/scenario/menu_adv.h"
#include "ui/widgets/menu_text.h"
#include "world/placement.h"
#include "world/record_lists.h"
#include "world/turn/turn_loop.h"
#include "world/turn/world_hash.h"

namespace {

class SlgMapAfterLoad : public SlgCommands {
 protected:
  // The turn rules with the saves, as the program wires them (the quick load asks for a quick save).
  struct SavingRules : TurnRulesPort {
    bool LoadGameSlot(int slot) override { return ::LoadGameSlot(slot); }
    bool HasQuickSave() override { return ::HasQuickSave(); }
  };
  void UseSavingRules() {
    worldServices_.Change([this](WorldServices& s) { s.slgRules = &rules_; });
  }
  SavingRules rules_;

  // Whether the widget is drawn: it and every widget above it shown.
  static bool OnScreen(const CVMenuBase* w) {
    for (; w; w = w->GetParent())
      if (!w->TestFlag(kWfShown)) return false;
    return true;
  }
  // The texts drawn under the widget, in tree order.
  static std::string ShownTexts(CVMenuBase* w) { return OnScreen(w) ? TextsBelow(w) : std::string(); }
  static std::string TextsBelow(CVMenuBase* w) {
    std::string out;
    if (!w->TestFlag(kWfShown)) return out;
    if (auto* t = dynamic_cast<CVMenuText*>(w)) out += t->ShownText() + "|";
    ForEachChild(w, [&](CVMenuBase* c) { out += TextsBelow(c); });
    return out;
  }
  // What the map draws from the world, one line per thing (a difference names its line).
  std::vector<std::string> Drawn() {
    std::vector<std::string> out;
    CVMenuSLGMain* m = Map();
    char line[200];
    for (int k = 0; k < CVMenuSLGMain::kKuni; ++k) {
      CVMenuBase* t = m->Tint(k);
      Color c;
      if (t) t->GetColour(c);
      std::snprintf(line, sizeof line, "province %d: mark %d/%d, tint %s %.0f,%.0f,%.0f,%.0f", k, m->KuniAnime(0, k),
                    m->KuniAnime(1, k), t && OnScreen(t) ? "shown" : "hidden", c.r, c.g, c.b, c.a);
      out.emplace_back(line);
    }
    const uint16_t f = m->StateFlags();
    std::snprintf(line, sizeof line, "map: state %d, clan %d, selected %d, view %d, legend %d, commands %d",
                  m->MapState(), m->CurrentDaimyo(), m->SelectedKuni(), (f & CVMenuSLGMain::kFocused) != 0,
                  (f & CVMenuSLGMain::kLegend) != 0, (f & CVMenuSLGMain::kCommandMenu) != 0);
    out.emplace_back(line);
    out.push_back("legend: " + ShownTexts(m->Legend()));
    out.push_back("province panel: " + ShownTexts(m->InfoPanel()));
    out.push_back("clan panel: " + ShownTexts(m->ClanPanel()));
    for (int i = 0; i < CVMenuSLGMain::kCastleIcons; ++i) {
      CVMenuBtn* icon = m->CastleIcon(i);
      const bool shown = icon && OnScreen(icon);
      std::snprintf(line, sizeof line, "castle icon %d: castle %d, %s", i, shown ? m->CastleIconValue(i) : -1,
                    shown && icon->TestFlag(kWfEnabled) ? "open" : "closed");
      out.push_back(line + std::string(" ") + ShownTexts(icon));
    }
    for (int i = 0; i < CVMenuSLGMain::kContactIcons; ++i) {
      CVMenuBtn* icon = m->ContactIcon(i);
      const bool shown = icon && OnScreen(icon);
      std::snprintf(line, sizeof line, "road icon %d: castle %d ", i, shown ? m->ContactIconValue(i) : -1);
      out.push_back(line + ShownTexts(icon));
    }
    for (int i = 0; i < CVMenuSLGMain::kRows; ++i)
      out.push_back("row " + std::to_string(i) + ": " + ShownTexts(m->Row(i)));
    return out;
  }
  // The pointer on the sea, the map settled.
  void Settle() { Hover({60, 580}, 40); }
  void Yes() {
    ASSERT_EQ(GetSceneMgr().GetCurrentSceneId(), 10) << "the question";
    Click(ButtonCentre(GetSceneById(10)->FindMenu(0), 1));
    Driver().Ticks(4);
  }
  void QuickSave() {
    Click(CommandAt(kCmdQuickSave));
    ASSERT_NO_FATAL_FAILURE(Yes());
    ASSERT_TRUE(Driver().TicksUntil(60, [] { return GetSceneMgr().GetCurrentSceneId() == 3; }));
  }
  void QuickLoad() {
    const Pt at = CommandAt(kCmdQuickLoad);
    ASSERT_GE(at.x, 0);
    Click(at);
    ASSERT_EQ(GetSceneMgr().GetCurrentSceneId(), 10)
        << "the question; the map says " << Map()->MessageText() << ", refusal " << Map()->RefusalOf(10012);
    ASSERT_NO_FATAL_FAILURE(Yes());
  }
  void EndPhase() {
    const int now = TurnSubPhase;
    Click(CommandAt(kCmdEndPhase));
    for (int i = 0; i < 3000 && TurnSubPhase == now; ++i) Answer();
  }
  // A province of another clan looked at in its view: marks of the later game for the load to clear.
  void LookElsewhere() {
    for (int k = 0; k < CVMenuSLGMain::kKuni; ++k) {
      if (KuniTable[k].holder == PlayerDaimyoId || KuniTable[k].holder >= kDaimyoInPlay) continue;
      const Pt p = PointInKuni(k);
      if (p.x < 0) continue;
      if (Map()->IsKuniFocused()) Click(ButtonCentre(Map(), 750));
      for (int i = 0; i < 3 && !Map()->IsKuniFocused(); ++i) Click(p);
      if (Map()->IsKuniFocused()) return;
    }
  }
  // The map's colour and the province panel follow one rule: a province is its holding clan's. It
  // is blue (its tint hidden) exactly when the player's clan holds it, and provinces of one holding
  // clan share one tint.
  void ExpectColoursFollowTheHolders(const char* where) {
    CVMenuSLGMain* m = Map();
    std::map<int, std::string> tints;
    for (int k = 0; k < CVMenuSLGMain::kKuni; ++k) {
      const int holder = KuniTable[k].holder;
      const bool blue = (m->KuniAnime(0, k) == 2 || m->KuniAnime(0, k) == 3);
      EXPECT_EQ(blue, holder == PlayerDaimyoId) << where << ": province " << k << ", held by " << holder;
      CVMenuBase* t = m->Tint(k);
      ASSERT_NE(t, nullptr);
      EXPECT_EQ(t->IsShown(), !blue) << where << ": province " << k << "'s tint";
      if (blue || holder >= kDaimyoInPlay) continue;
      Color c;
      t->GetColour(c);
      char colour[64];
      std::snprintf(colour, sizeof colour, "%.0f,%.0f,%.0f,%.0f", c.r, c.g, c.b, c.a);
      const auto [it, first] = tints.emplace(holder, colour);
      EXPECT_TRUE(first || it->second == colour) << where << ": province " << k << " of clan " << holder;
    }
  }
  // Title -> strategy -> the first clan -> yes -> no bonus -> the new-game event's page holding
  // `text`, waiting for a click (as PlayToMap, stopped in the event).
  void PlayNewGameEventTo(const char* text) {
    ASSERT_NO_FATAL_FAILURE(StartScenes());
    Driver().TicksUntil(200, [] { return GetSceneById(1) && GetSceneById(1)->GetStepValue() == 2; });
    Click({640, 320 + 140 + 32});  // the strategy button
    Driver().Ticks(3);
    ASSERT_TRUE(Map() && Map()->MapState() == 1) << "the start choice";
    Click(ButtonCentre(Map(), 12500));
    ASSERT_TRUE(Driver().TicksUntil(100, [&] { return (Map()->StateFlags() & CVMenuSLGMain::kWaiting) != 0; }));
    Click(ButtonCentre(Map(), 2));
    Driver().Ticks(4);
    auto* options = dynamic_cast<CVMenuSLG_CmdBase*>(Scene()->DialogMenu());
    ASSERT_NE(options, nullptr);
    Click(ButtonCentre(options, 1100));
    const auto there = [text] {
      auto* a = dynamic_cast<CVSceneADV*>(GetSceneMgr().GetCurrentScene());
      return a && a->WaitAdvance() && a->Window() && !a->Window()->IsMessageBusy() &&
             std::string(a->Window()->PageText()).find(text) != std::string::npos;
    };
    for (int i = 0; i < 3000 && !there(); ++i) {
      auto* a = dynamic_cast<CVSceneADV*>(GetSceneMgr().GetCurrentScene());
      if (a && a->WaitAdvance())
        Click({640, 200});
      else
        Driver().Tick();
    }
    ASSERT_TRUE(there()) << "the page with " << text;
  }
  static void ExpectSame(const std::vector<std::string>& played, const std::vector<std::string>& loaded) {
    ASSERT_EQ(played.size(), loaded.size());
    for (size_t i = 0; i < played.size(); ++i) EXPECT_EQ(loaded[i], played[i]) << "after the load";
  }
};

// Saved in the new-game event (the message window's quick save) and loaded from the first
// commands' map: the event's marks on the map (the clan shown for its phase, a placing) give way to
// the loaded game's standing colours.
TEST_F(SlgMapAfterLoad, ASaveInTheNewGameEventLoadsTheSameMap) {
  ASSERT_TRUE(StartNull());
  RealQuickSlots slots;
  UseSavingRules();
  ASSERT_NO_FATAL_FAILURE(PlayNewGameEventTo("北の鷲尾"));
  Click(ButtonCentre(GetSceneById(2)->FindMenu(0), CVMenuADV::kBtnQuickSave));
  ASSERT_NO_FATAL_FAILURE(Yes());
  ASSERT_TRUE(Driver().TicksUntil(60, [] { return GetSceneMgr().GetCurrentSceneId() == 2; }));
  ASSERT_TRUE(PlayUntilCommands(1)) << "the first commands";
  Settle();
  const std::vector<std::string> played = Drawn();
  ASSERT_NO_FATAL_FAILURE(ExpectColoursFollowTheHolders("played"));
  LookElsewhere();
  ASSERT_NO_FATAL_FAILURE(QuickLoad());
  ASSERT_TRUE(PlayUntilCommands(1)) << "the loaded game's first commands";
  Settle();
  ExpectSame(played, Drawn());
  ASSERT_NO_FATAL_FAILURE(ExpectColoursFollowTheHolders("loaded"));
  EXPECT_TRUE(boxes_.boxes.empty()) << (boxes_.boxes.empty() ? "" : boxes_.boxes.front().title);
}

// The season's phases, each saved at its start and loaded from the next phase's map (the strategy
// phase's from the next season's military phase, past the wars), then a march saved before its
// battle: the map after the battle with and without the load.
TEST_F(SlgMapAfterLoad, ASaveAtEachPhaseStartAndBeforeABattleLoadsTheSameMap) {
  ASSERT_TRUE(StartNull());
  RealQuickSlots slots;
  UseSavingRules();
  ASSERT_NO_FATAL_FAILURE(PlayToMap());
  StartBattles();
  const uint8_t clan = PlayerDaimyoId;
  for (const int phase : {1, 2, 3}) {
    SCOPED_TRACE("the phase " + std::to_string(phase) + "'s start");
    ASSERT_TRUE(ToPhase(phase)) << "the phase's commands";
    Settle();
    ASSERT_NO_FATAL_FAILURE(QuickSave());
    Settle();
    const std::vector<std::string> played = Drawn();
    ASSERT_NO_FATAL_FAILURE(ExpectColoursFollowTheHolders("saved"));
    const uint64_t world = WorldHash();
    // On to the next phase's commands, a province of another clan in view.
    ASSERT_NO_FATAL_FAILURE(EndPhase());
    ASSERT_TRUE(PlayUntilCommands(phase == 3 ? 1 : phase + 1, 40000)) << "the next phase";
    LookElsewhere();
    ASSERT_NO_FATAL_FAILURE(QuickLoad());
    ASSERT_TRUE(PlayUntilCommands(phase)) << "the loaded phase's commands";
    Settle();
    ASSERT_EQ(WorldHash(), world) << "the loaded world is the saved one";
    ExpectSame(played, Drawn());
    ASSERT_NO_FATAL_FAILURE(ExpectColoursFollowTheHolders("loaded"));
  }
  // The strategy phase again (loaded): a march on a neighbour, saved before the phase ends.
  const March m = FindMarch(clan, [&](int s) { return OnMap(s); });
  ASSERT_GE(m.target, 0) << "a castle of the player's next to another clan's";
  ASSERT_TRUE(MarchByClicks(m)) << "the march given by clicks";
  ASSERT_TRUE(PlayUntilCommands(3, 200));
  Settle();
  ASSERT_NO_FATAL_FAILURE(QuickSave());
  // The battle, then the next military phase's map.
  auto battleToMap = [&](std::vector<std::string>& drawn, uint64_t& world) {
    battleSeen_ = false;
    ASSERT_NO_FATAL_FAILURE(EndPhase());
    ASSERT_TRUE(PlayUntilCommands(1, 40000)) << "the next military phase";
    ASSERT_TRUE(battleSeen_) << "the battle was fought in the battle scene";
    Settle();
    drawn = Drawn();
    world = WorldHash();
    ASSERT_NO_FATAL_FAILURE(ExpectColoursFollowTheHolders("after the battle"));
  };
  std::vector<std::string> played, loaded;
  uint64_t worldPlayed = 0, worldLoaded = 0;
  ASSERT_NO_FATAL_FAILURE(battleToMap(played, worldPlayed));
  LookElsewhere();
  ASSERT_NO_FATAL_FAILURE(QuickLoad());
  ASSERT_TRUE(PlayUntilCommands(3)) << "the loaded strategy phase";
  ASSERT_NO_FATAL_FAILURE(battleToMap(loaded, worldLoaded));
  ASSERT_EQ(worldLoaded, worldPlayed) << "the same battle was fought";
  ExpectSame(played, loaded);
  EXPECT_TRUE(boxes_.boxes.empty()) << (boxes_.boxes.empty() ? "" : boxes_.boxes.front().title);
}

}  // namespace

namespace {

// The command buttons are drawn by the clan's points as they stand, also when they change without
// the panel being rebuilt (it stayed drawn as the map last checked it: 引き抜き, CP 3, available
// at CP 2, its click refusing), and after a quick load by the loaded game's: saved at CP 2, the
// points raised to 9, then loaded: 引き抜き is drawn refused again and its click says the reason
// it is drawn with, starting nothing.
TEST_F(SlgMapAfterLoad, TheButtonsAreDrawnByThePointsAsTheyStandAlsoAfterALoad) {
  ASSERT_TRUE(StartNull());
  RealQuickSlots slots;
  UseSavingRules();
  ASSERT_NO_FATAL_FAILURE(PlayToMap());
  ASSERT_TRUE(ToPhase(2));
  const uint8_t clan = PlayerDaimyoId;
  DaimyoTable[clan].money = 3000;
  DaimyoTable[clan].rank = std::max<uint8_t>(DaimyoTable[clan].rank, 2);
  auto poach = [&]() -> CVMenuBtn* {
    for (int32_t id = 10000; id <= 10014; ++id) {
      CVMenuBtn* b = Map()->FindButtonById(id);
      if (b && b->TestFlag(kWfShown) && static_cast<int>(b->GetRefParam(2)) == kCmdPoach) return b;
    }
    return nullptr;
  };
  DaimyoTable[clan].cp = 2;
  Settle();
  ASSERT_NE(poach(), nullptr);
  EXPECT_FALSE(poach()->TestFlag(kWfEnabled)) << "CP 2 of 3";
  ASSERT_NO_FATAL_FAILURE(QuickSave());
  DaimyoTable[clan].cp = 9;
  Map()->RebuildCommandMenu();
  Settle();
  ASSERT_NO_FATAL_FAILURE(QuickLoad());
  ASSERT_TRUE(PlayUntilCommands(2)) << "the loaded phase's commands";
  Settle();
  ASSERT_EQ(DaimyoTable[clan].cp, 2) << "the saved points";
  CVMenuBtn* b = poach();
  ASSERT_NE(b, nullptr);
  EXPECT_FALSE(b->TestFlag(kWfEnabled)) << "drawn by the loaded points";
  const std::string why = Map()->RefusalOf(b->firstId);
  Click(ButtonCentre(Map(), b->firstId));
  Driver().Ticks(10);
  EXPECT_NE(SlgCommandCode, kCmdPoach) << "nothing starts";
  EXPECT_EQ(Map()->MessageText(), why) << "the click says the reason it is drawn with";
  EXPECT_FALSE(why.empty());
  EXPECT_TRUE(boxes_.boxes.empty()) << (boxes_.boxes.empty() ? "" : boxes_.boxes.front().title);
}

}  // namespace

namespace {

// A change told on the map (a battle's fate) shows in the list under it: a castle's generals are
// listed as they stand after it, where a general lost to his clan stayed in the rows until the
// last message. A list of picked generals is the player's and stays as he made it.
TEST_F(SlgMapAfterLoad, TheListFollowsAToldChange) {
  ASSERT_TRUE(StartNull());
  ASSERT_NO_FATAL_FAILURE(PlayToMap());
  ASSERT_TRUE(ToPhase(1));
  const uint8_t clan = PlayerDaimyoId;
  int siro = -1;
  for (int s = 0; s < kSiroCount && siro < 0; ++s) {
    ::CTenkaList_Busyo ids;
    if (SiroTable[s].owner == clan) ListSiroBusyo(static_cast<uint32_t>(s), clan, ids);
    if (ids.size() >= 2) siro = s;
  }
  ASSERT_GE(siro, 0) << "a castle of the player's with two generals";
  Map()->FillBusyoList(-1, siro, clan);
  const int before = Map()->BusyoList().Count();
  int gone = -1;
  for (int i = 0; i < before && gone < 0; ++i)
    if (Map()->BusyoList().At(i) != DaimyoTable[clan].head) gone = Map()->BusyoList().At(i);
  ASSERT_GE(gone, 0);
  const int slot = FindForceSlot(clan, static_cast<uint32_t>(gone));
  ASSERT_NE(slot, 0xFFFF);
  RemoveBusyoFromDaimyo(clan, static_cast<uint32_t>(slot), static_cast<uint32_t>(siro));
  Scene()->ShowToldChange();
  Driver().Ticks(2);
  EXPECT_EQ(Map()->BusyoList().Count(), before - 1);
  for (int i = 0; i < Map()->BusyoList().Count(); ++i) EXPECT_NE(Map()->BusyoList().At(i), gone);
  for (int r = 0; r < CVMenuSLGMain::kRows; ++r)
    EXPECT_EQ(ShownTexts(Map()->Row(r)).find(GetBusyoName(static_cast<uint32_t>(gone))), std::string::npos) << r;
  // Picked generals: the list is the picks, not a castle's.
  const int head = DaimyoTable[clan].head;
  Map()->MarkBusyo(head);
  Map()->FillBusyoList(-1, -1, -1);
  Map()->AddBusyoToList(head);
  const int picks = Map()->BusyoList().Count();
  Scene()->ShowToldChange();
  EXPECT_EQ(Map()->BusyoList().Count(), picks);
  Map()->ClearMarkedBusyo();
}

}  // namespace

namespace {

// The map is coloured for the player's clan. 勢力情報 shows another clan's provinces and closes
// onto the player's map again; and a game loaded while the map stood on another clan (what the
// start choice's pointer or this view leaves) shows the loaded player's provinces blue and his
// clan in the header from the load on, before his phase sets anything: the season's messages come
// first. The map stayed on the other clan there, the player's provinces in their tint.
TEST_F(SlgMapAfterLoad, TheMapIsThePlayersClansAfterAClanViewAndAfterALoad) {
  ASSERT_TRUE(StartNull());
  RealQuickSlots slots;
  UseSavingRules();
  ASSERT_NO_FATAL_FAILURE(PlayToMap());
  Settle();
  ASSERT_NO_FATAL_FAILURE(QuickSave());
  DaimyoTable[PlayerDaimyoId].money = 30000;
  DaimyoTable[PlayerDaimyoId].cp = 20;
  CVMenuSLGMain* map = Map();
  const auto header = [&] { return ShownTexts(map->ClanPanel()); };
  const std::string own = GetDaimyoName(PlayerDaimyoId, true);
  ASSERT_NE(header().find(own), std::string::npos) << header();
  CVMenuSLG_InfoSei* list = nullptr;
  const auto listShown = [&] {
    list = dynamic_cast<CVMenuSLG_InfoSei*>(Scene()->DialogMenu());
    return list && !list->Closing() && list->GetState() == 0;
  };
  // 情報 → 勢力情報 → the first clan it offers → はい: the map shows that clan.
  const auto viewAnotherClan = [&](int& clan) {
    Click(CommandAt(kCmdInfo));
    Driver().Ticks(4);
    ASSERT_GE(CommandAt(kCmdClanInfo).x, 0);
    Click(CommandAt(kCmdClanInfo));
    ASSERT_TRUE(Driver().TicksUntil(60, listShown));
    Driver().Ticks(30);
    clan = -1;
    for (int i = 0; i < 64 && clan < 0; ++i)
      if (list->ClanButton(i) && list->ClanButton(i)->IsShown() && list->ClanButton(i)->TestFlag(kWfEnabled)) clan = i;
    ASSERT_GE(clan, 0);
    Click(ButtonCentre(list, 3000 + clan));
    ASSERT_TRUE(Driver().TicksUntil(30, [] { return GetSceneMgr().GetCurrentSceneId() == 10; }));
    Driver().Ticks(20);
    Click(ButtonCentre(GetSceneById(10)->FindMenu(0), 1));
    ASSERT_TRUE(Driver().TicksUntil(60, [&] { return Scene()->IsNoDialog() && map->MapState() == 2; }));
    Driver().Ticks(10);
    for (int k = 0; k < CVMenuSLGMain::kKuni; ++k) {
      if (KuniTable[k].holder == PlayerDaimyoId) {
        EXPECT_EQ(map->KuniAnime(0, k), 8) << "the view is the clan's";
      }
    }
    EXPECT_NE(header().find(GetDaimyoName(static_cast<uint32_t>(clan), true)), std::string::npos) << header();
  };
  int clan = -1;
  ASSERT_NO_FATAL_FAILURE(viewAnotherClan(clan));
  // A right click back to the list, 戻る: the player's map.
  Click({60, 580}, true);
  ASSERT_TRUE(Driver().TicksUntil(60, listShown));
  Driver().Ticks(30);
  Click(ButtonCentre(list, 1001));
  ASSERT_TRUE(Driver().TicksUntil(60, [] { return SlgCommandCode == 255; }));
  Settle();
  ASSERT_NO_FATAL_FAILURE(ExpectColoursFollowTheHolders("after the clan view"));
  EXPECT_NE(header().find(own), std::string::npos) << header();
  // The view again, and the saved game loaded over it.
  ASSERT_NO_FATAL_FAILURE(viewAnotherClan(clan));
  ASSERT_TRUE(::QuickLoad(-1));
  ASSERT_NO_FATAL_FAILURE(ExpectColoursFollowTheHolders("at the load"));
  EXPECT_NE(header().find(own), std::string::npos) << header();
  EXPECT_NE(map->MapState(), 2) << "no clan's view stands over the loaded game";
  ASSERT_TRUE(PlayUntilCommands(1)) << "the loaded game's commands";
  Settle();
  ASSERT_NO_FATAL_FAILURE(ExpectColoursFollowTheHolders("the loaded game's commands"));
  EXPECT_TRUE(boxes_.boxes.empty()) << (boxes_.boxes.empty() ? "" : boxes_.boxes.front().title);
}

}  // namespace
