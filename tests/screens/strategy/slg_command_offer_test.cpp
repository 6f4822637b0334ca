// The command panel after a look at another country: 情報 → 国情報 → a country → back to the map.
// Every command button is drawn as the command then acts: an available one starts its command
// and takes a general of the player's current country; a greyed one starts nothing and says why.
// Clicked on the real map and its dialogs, on the built sample data, as the clan of 摂津.
#include "tests/screens/strategy/slg_commands_fixture.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "battle/battle_services.h"
#include "tests/support/scoped_services.h"
#include "world/commands/command_table.h"
#include "world/slg_dialog_contract.h"
#include "world/world_services.h"

namespace {

class SlgCommandOffer : public SlgCommands {
 protected:
  static int KuniNamed(const char* name) {
    for (int k = 0; k < kKuniCount; ++k)
      if (std::strcmp(GetKuniName(static_cast<uint32_t>(k)), name) == 0) return k;
    return -1;
  }
  // The panel's button that shows the command (null when none does).
  CVMenuBtn* ButtonOf(int command) {
    for (int32_t id = 10000; id <= 10014; ++id) {
      CVMenuBtn* b = Map()->FindButtonById(id);
      if (b && b->TestFlag(kWfShown) && static_cast<int>(b->GetRefParam(2)) == command) return b;
    }
    return nullptr;
  }
  bool Waiting() { return (Map()->StateFlags() & CVMenuSLGMain::kWaiting) != 0; }
  bool CommandsShown() {
    return (Map()->StateFlags() & CVMenuSLGMain::kCommandMenu) && !Waiting() && SlgCommandCode == 255;
  }
  // 情報 → 国情報 → the country (its price confirmed) → 全国地図へ → a right click out of the pick.
  void LookAtCountry(int kuni) {
    Click(CommandAt(kCmdInfo));
    Driver().Ticks(4);
    const Pt info = CommandAt(kCmdKuniInfo);
    ASSERT_GE(info.x, 0) << "the information submenu shows 国情報";
    Click(info);
    Driver().Ticks(10);
    ASSERT_EQ(SlgCommandCode, kCmdKuniInfo) << Map()->MessageText();
    Click(PointInKuni(kuni));
    Driver().Ticks(4);
    if (CVMenuSLG_CmdBase* d = AwaitDialog(slgdlg::kLevy, 20)) Click(ButtonCentre(d, 1000));
    ASSERT_TRUE(Driver().TicksUntil(100, [&] { return Map()->IsKuniFocused() && CurrentKuniId == kuni; }))
        << "the country's view opens";
    Driver().Ticks(20);
    Click(ButtonCentre(Map(), 750));
    Driver().Ticks(20);
    EXPECT_FALSE(Map()->IsKuniFocused()) << "全国地図へ goes back to the pick on the whole map";
    for (int i = 0; i < 5 && SlgCommandCode != 255; ++i) {
      Click({60, 580}, true);
      Driver().Ticks(10);
    }
    ASSERT_TRUE(Driver().TicksUntil(100, [&] { return CommandsShown(); })) << "the command panel is back";
  }
  // Each command as its button is drawn: an available button starts its command without a
  // refusal, and a row of an unordered general of the current country opens its dialog (when one
  // is given); a greyed button starts nothing and says its reason.
  struct Expect {
    int command;
    int dialog;  // the dialog a general's pick opens; -1: the command is only started
  };
  void ExpectActsAsDrawn(const std::vector<Expect>& commands, const char* when) {
    for (const Expect& e : commands) {
      SCOPED_TRACE(std::string(when) + ", command " + std::to_string(e.command));
      ASSERT_TRUE(CommandsShown());
      CVMenuBtn* b = ButtonOf(e.command);
      ASSERT_NE(b, nullptr) << "the panel shows the command";
      const bool drawnAvailable = b->TestFlag(kWfEnabled);
      const std::string drawnWhy = Map()->RefusalOf(b->firstId);
      const uint8_t clan = PlayerDaimyoId;
      const int cp = DaimyoTable[clan].cp, money = DaimyoTable[clan].money;
      Click(ButtonCentre(Map(), b->firstId));
      Driver().Ticks(10);
      if (!drawnAvailable) {
        EXPECT_NE(SlgCommandCode, e.command) << "a greyed command starts nothing";
        EXPECT_FALSE(drawnWhy.empty());
        EXPECT_EQ(Map()->MessageText(), drawnWhy) << "the click says the button's reason";
        Driver().Ticks(200);
        continue;
      }
      EXPECT_EQ(SlgCommandCode, e.command) << "an available command starts: " << Map()->MessageText();
      EXPECT_FALSE(Waiting()) << "no refusal waits: " << Map()->MessageText();
      if (SlgCommandCode == e.command && e.dialog >= 0) {
        // The first row drawn available is what a player clicks: its pick opens the dialog. A row
        // drawn greyed says why when clicked (another force's general in the country is one).
        int row = -1;
        for (int i = 0; i < 6; ++i) {
          CVMenuBtn* r = Map()->Row(i);
          if (!r || !r->TestFlag(kWfShown) || Map()->RowValue(i) == 0xFFFF) continue;
          if (!r->TestFlag(kWfEnabled)) {
            const int g = Map()->RowValue(i);
            EXPECT_FALSE(Map()->RefusalOf(500 + i).empty()) << "a greyed row says why";
            if (GetBusyoDaimyo(static_cast<uint32_t>(g)) != clan) {
              EXPECT_EQ(Map()->RefusalOf(500 + i), cmd::kOtherClansGeneral);
            }
            continue;
          }
          if (row < 0) row = i;
        }
        ASSERT_GE(row, 0) << "a row drawn available";
        const int g = Map()->RowValue(row);
        EXPECT_EQ(GetBusyoKuni(static_cast<uint32_t>(g)), CurrentKuniId) << "the rows are the current country's";
        Click(ButtonCentre(Map(), 500 + row));
        EXPECT_NE(AwaitDialog(e.dialog, 60), nullptr)
            << "the general's pick opens the dialog; message: " << Map()->MessageText();
        EXPECT_EQ(Scene()->GetMarkedBusyo(), g);
      }
      LeaveCommand();
      Driver().TicksUntil(200, [&] { return CommandsShown(); });
      EXPECT_EQ(DaimyoTable[clan].cp, cp) << "left before anything was paid";
      EXPECT_EQ(DaimyoTable[clan].money, money);
    }
  }
};

TEST_F(SlgCommandOffer, ButtonsAfterALookAtAnotherCountryAreDrawnAsTheCommandsAct) {
  ASSERT_TRUE(StartNull());
  ScopedServices<WorldServices> scopedWorld([&](WorldServices& sv) { sv.battle = &BattleRulesPort(); });
  ScopedServices<BattleServices> scopedBattle([&](BattleServices& sv) { sv.config = &ReadWorldBattleConfig; });
  // The start choice's last row is the clan of 摂津 (the six highest ranks, ties by id).
  ASSERT_NO_FATAL_FAILURE(PlayToMap(5));
  const int settsu = KuniNamed("摂津"), yamashiro = KuniNamed("山城"), kaga = KuniNamed("加賀");
  ASSERT_TRUE(settsu >= 0 && yamashiro >= 0 && kaga >= 0);
  const uint8_t clan = PlayerDaimyoId;
  ASSERT_EQ(GetDaimyoHomeKuni(clan), settsu);
  ASSERT_NE(KuniTable[yamashiro].holder, clan) << "山城 is another clan's";
  DaimyoTable[clan].cp = 30;
  DaimyoTable[clan].money = 5000;
  ASSERT_TRUE(ToPhase(1));

  // Military phase: a look at 山城, then the commands as drawn on the country the map is left on.
  ASSERT_NO_FATAL_FAILURE(LookAtCountry(yamashiro));
  const std::vector<Expect> military = {{kCmdReward, slgdlg::kReward}, {kCmdGuns, -1}, {kCmdRecruit, -1}};
  ExpectActsAsDrawn(military, "after 山城");
  // 摂津 selected on the map: its commands are drawn available and act.
  if (CurrentKuniId != settsu) {
    Click(PointInKuni(settsu));
    Driver().Ticks(10);
  }
  ASSERT_EQ(CurrentKuniId, settsu);
  for (const Expect& e : military) EXPECT_TRUE(ButtonOf(e.command) && ButtonOf(e.command)->TestFlag(kWfEnabled));
  ExpectActsAsDrawn(military, "摂津 selected");

  // Politics phase: a look at 加賀, then the country's commands act for the current country (no
  // general of it has an order).
  ASSERT_TRUE(ToPhase(2));
  DaimyoTable[clan].cp = 30;
  DaimyoTable[clan].money = 5000;
  ASSERT_NO_FATAL_FAILURE(LookAtCountry(kaga));
  const std::vector<Expect> politics = {
      {kCmdFloodControl, slgdlg::kFlood}, {kCmdLevy, slgdlg::kLevy}, {kCmdFreeMarket, slgdlg::kMarket}};
  ExpectActsAsDrawn(politics, "after 加賀");
  if (CurrentKuniId != settsu) {
    Click(PointInKuni(settsu));
    Driver().Ticks(10);
  }
  ASSERT_EQ(CurrentKuniId, settsu);
  ExpectActsAsDrawn(politics, "摂津 selected");
  EXPECT_TRUE(boxes_.boxes.empty()) << (boxes_.boxes.empty() ? "" : boxes_.boxes.front().title);
}

}  // namespace

namespace {

// 全国地図へ inside a command whose picks are in the province view is drawn refused and does
// nothing but say so: the view, the command and its pick stay (it left the map on the whole
// country without its command panel until a right click). The right click leaves the command,
// the panel comes back and the button is offered again; inside 国情報 (whose pick is on the whole
// map) it goes back to that pick, as LookAtCountry clicks it.
TEST_F(SlgCommandOffer, ToTheWholeMapInsideACommandIsDrawnRefusedAndKeepsTheCommand) {
  ASSERT_TRUE(StartNull());
  ScopedServices<WorldServices> scopedWorld([&](WorldServices& sv) { sv.battle = &BattleRulesPort(); });
  ScopedServices<BattleServices> scopedBattle([&](BattleServices& sv) { sv.config = &ReadWorldBattleConfig; });
  ASSERT_NO_FATAL_FAILURE(PlayToMap(5));
  const int settsu = KuniNamed("摂津");
  DaimyoTable[PlayerDaimyoId].cp = 30;
  CVMenuBtn* back = Map()->FindButtonById(750);
  ASSERT_NE(back, nullptr);
  const struct { int phase, command; } cases[] = {{1, kCmdReward}, {2, kCmdFloodControl}, {2, kCmdMove}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    ASSERT_TRUE(ToPhase(c.phase));
    for (int i = 0; i < 3 && !(Map()->IsKuniFocused() && CurrentKuniId == settsu); ++i) {
      Click(PointInKuni(settsu));
      Driver().Ticks(20);
    }
    ASSERT_TRUE(Map()->IsKuniFocused() && CurrentKuniId == settsu);
    EXPECT_TRUE(back->TestFlag(kWfEnabled)) << "offered with no command";
    Click(CommandAt(c.command));
    Driver().Ticks(10);
    ASSERT_EQ(SlgCommandCode, c.command) << Map()->MessageText();
    EXPECT_FALSE(back->TestFlag(kWfEnabled)) << "drawn refused inside the command";
    Click(ButtonCentre(Map(), 750));
    Driver().Ticks(20);
    EXPECT_TRUE(Map()->IsKuniFocused()) << "the province view stays";
    EXPECT_EQ(SlgCommandCode, c.command) << "the command still waits for its pick";
    EXPECT_EQ(Map()->MessageText(), Map()->RefusalOf(750));
    EXPECT_FALSE(Map()->RefusalOf(750).empty());
    LeaveCommand();
    ASSERT_TRUE(Driver().TicksUntil(100, [&] { return CommandsShown(); })) << "the panel is back";
    EXPECT_TRUE(back->TestFlag(kWfEnabled)) << "offered again";
    Click(ButtonCentre(Map(), 750));
    Driver().Ticks(20);
    EXPECT_FALSE(Map()->IsKuniFocused()) << "the whole map";
    EXPECT_TRUE(CommandsShown()) << "with its command panel";
  }
}

}  // namespace

namespace {

// Every command button of every phase is drawn as its click then acts, as the clan's points, money
// and generals change without the panel being rebuilt: for CP from 0 up to the command's price,
// with no money and with ample, with and without a general of the country free to take an order.
// A button drawn available starts its command without a refusal; one drawn refused starts nothing
// and its click says the reason it is drawn with.
TEST_F(SlgCommandOffer, EveryCommandButtonOfEveryPhaseActsAsDrawn) {
  ASSERT_TRUE(StartNull());
  ScopedServices<WorldServices> scopedWorld([&](WorldServices& sv) { sv.battle = &BattleRulesPort(); });
  ScopedServices<BattleServices> scopedBattle([&](BattleServices& sv) { sv.config = &ReadWorldBattleConfig; });
  ASSERT_NO_FATAL_FAILURE(PlayToMap(5));
  const uint8_t clan = PlayerDaimyoId;
  const int settsu = KuniNamed("摂津");
  int checked = 0, drawnRefused = 0;
  for (const auto& [phase, panel] : {std::pair{1, kPanelMilitary}, {2, kPanelPolitics}, {3, kPanelStrategy}}) {
    ASSERT_TRUE(ToPhase(phase));
    if (CurrentKuniId != settsu) {
      Click(PointInKuni(settsu));
      Driver().Ticks(10);
    }
    ASSERT_TRUE(Driver().TicksUntil(100, [&] { return CommandsShown(); }));
    // The country's generals, whose orders the cases take away and give back.
    ::CTenkaList_Busyo own;
    ListKuniBusyo(CurrentKuniId, clan, own);
    ASSERT_FALSE(own.empty());
    std::vector<uint8_t> orders;
    for (int32_t g : own) orders.push_back(BusyoTable[g].cmdFlags);
    for (const PlayerCommand& pc : PlayerCommands()) {
      if (!(pc.panels & panel) || pc.run != CommandRun::kFlow || pc.needsDeclaration || pc.id == kCmdEndPhase) continue;
      const int price = std::max(CommandCpPrice(pc.id), 0);
      for (int cp = 0; cp <= price; ++cp)
        for (const int money : {0, 5000})
          for (const bool free : {true, false}) {
            SCOPED_TRACE(std::string(pc.name) + " CP " + std::to_string(cp) + " money " + std::to_string(money) +
                         (free ? " with" : " without") + " a free general");
            DaimyoTable[clan].cp = static_cast<uint8_t>(cp);
            DaimyoTable[clan].money = money;
            for (size_t i = 0; i < own.size(); ++i)
              BusyoTable[own[i]].cmdFlags =
                  free ? static_cast<uint8_t>(orders[i] & ~1u) : static_cast<uint8_t>(orders[i] | 1u);
            Driver().Ticks(2);
            ASSERT_TRUE(CommandsShown());
            CVMenuBtn* b = ButtonOf(pc.id);
            ASSERT_NE(b, nullptr) << "the panel shows the command";
            const bool drawnAvailable = b->TestFlag(kWfEnabled);
            const std::string drawnWhy = Map()->RefusalOf(b->firstId);
            Click(ButtonCentre(Map(), b->firstId));
            Driver().Ticks(10);
            ++checked;
            if (drawnAvailable) {
              EXPECT_EQ(SlgCommandCode, pc.id) << "drawn available, it starts: " << Map()->MessageText();
              EXPECT_FALSE(Waiting()) << "no refusal waits: " << Map()->MessageText();
              if (SlgCommandCode != 255) LeaveCommand();
            } else {
              ++drawnRefused;
              EXPECT_NE(SlgCommandCode, pc.id) << "drawn refused, it starts nothing";
              EXPECT_FALSE(drawnWhy.empty()) << "a refused button has its reason";
              EXPECT_EQ(Map()->MessageText(), drawnWhy) << "the click says the reason it is drawn with";
              if (SlgCommandCode != 255) LeaveCommand();
            }
            ASSERT_TRUE(Driver().TicksUntil(300, [&] { return CommandsShown(); })) << "the panel is back";
          }
    }
    for (size_t i = 0; i < own.size(); ++i) BusyoTable[own[i]].cmdFlags = orders[i];
  }
  EXPECT_GT(drawnRefused, 0);
  EXPECT_LT(drawnRefused, checked) << "some cases are drawn available";
  EXPECT_TRUE(boxes_.boxes.empty()) << (boxes_.boxes.empty() ? "" : boxes_.boxes.front().title);
}

}  // namespace
