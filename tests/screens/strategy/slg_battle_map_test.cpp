// What the strategy map shows around a battle of the player's, through the real screens on the
// built sample data: the castle's icon marker while the battle opens and after the castle is
// taken (held until the player confirms, and only once its animation has played), and the
// question whether to take in each general who surrendered, answered in the appearance dialog,
// whose face opens the general's page. The appearance dialog's own forms are checked too.
#include "tests/screens/strategy/slg_play_fixture.h"

#include <cstdlib>

#include "core/game_rand.h"
#include "screens/strategy/slg_cmd_dialogs.h"
#include "world/player_questions.h"
#include "screens/strategy/slg_dialog_selectors.h"

namespace {

// The battle runs by itself and the player's side wins at once; every defender may surrender.
void AutoWinConfig(BattleConfig& c) {
  ReadWorldBattleConfig(c);
  c.startOption = 1;
  c.surrenderTest = 0;
  c.debugAutoWin = 1;
}

// The text of a widget's first text child ("" when it has none).
std::string FirstText(CVMenuBase* w) {
  auto* t = w ? dynamic_cast<CVMenuText*>(w->FindChild(kWidgetText, 0)) : nullptr;
  return t ? t->Text() : "";
}

class SlgBattleMap : public SlgPlay {
 protected:
  // Which part of the castle's icon marker shows: 0 the opening mark, 1 the taken mark, -1 none,
  // -2 when the castle has no icon on the map.
  int MarkerShown(int siro) {
    for (int i = 0; i < CVMenuSLGMain::kCastleIcons; ++i) {
      if (Map()->CastleIconValue(i) != siro) continue;
      CVMenuBase* marker = Map()->CastleIcon(i)->FindChild(kWidgetSprite, 0);
      if (!marker || !marker->IsShown() || !Map()->CastleIcon(i)->IsShown()) return -1;
      CVMenuBase* a = marker->FindChild(kWidgetSprite, 0);
      CVMenuBase* b = marker->FindChild(kWidgetSprite, 1);
      return a && a->IsShown() ? 0 : b && b->IsShown() ? 1 : -1;
    }
    return -2;
  }

  // The march on the castle as the player gives it: the command, the general's row, the target's
  // icon (or the road's contact icon), the march dialog's confirm.
  bool MarchByClicks(const March& m) {
    if (!ListCastle(m.source)) return false;
    Click(ButtonCentre(Map(), 10006));
    Driver().Ticks(10);
    if (RowOf(m.busyo) < 0 && !ClickCastleIcon(m.source)) return false;
    if (RowOf(m.busyo) < 0) return false;
    Click(ButtonCentre(Map(), 500 + RowOf(m.busyo)));
    Driver().Ticks(10);
    CVMenuSLG_CmdBase* march = nullptr;
    for (int i = 0; i < 6 && !march; ++i) {
      if (!ClickCastleIcon(m.target)) ClickContactIcon(m.target);
      for (int t = 0; t < 20 && !march; ++t) {
        march = dynamic_cast<CVMenuSLG_CmdBase*>(Scene()->DialogMenu());
        if (!march) Driver().Ticks(1);
      }
    }
    if (!march || march->GetDialogId() != slgdlg::kMarch) return false;
    Click(ButtonCentre(march, 1000));
    Driver().Ticks(10);
    for (int i = 0; i < 10 && SlgCommandCode != 255; ++i) Click({60, 580}, true);
    return BusyoTable[m.busyo].marchFlag == 1 && BusyoTable[m.busyo].siro2 == m.target;
  }

  // The player's clan takes a castle; the surrendered are taken in or refused.
  void TakeCastle(bool accept);

  // The 将 figure on the castle's icon (-1 without an icon).
  int IconHolders(int siro) {
    for (int i = 0; i < CVMenuSLGMain::kCastleIcons; ++i) {
      if (Map()->CastleIconValue(i) != siro) continue;
      auto* t = dynamic_cast<CVMenuText*>(Map()->CastleIcon(i)->FindChild(kWidgetText, 1));
      const std::string text = t && t->Text() ? t->Text() : "";
      const size_t at = text.find("将");
      return at == std::string::npos ? -1 : std::atoi(text.c_str() + at + std::string("将").size());
    }
    return -1;
  }
  // The player's generals standing in the castle, in either of its lists.
  static int PlayersInCastle(int siro) {
    int n = 0;
    for (const SiroBusyoRef* list : {SiroTable[siro].list1, SiroTable[siro].list2})
      for (int i = 0; i < kSiroListLen; ++i) n += list[i].slot != kNoSlot && list[i].force == PlayerDaimyoId;
    return n;
  }
  // How many of the map's listed generals stand in the castle, in either of its lists, for its owner.
  int ListedHolders(int siro) {
    int n = 0;
    const auto& list = Map()->BusyoList();
    for (int32_t i = 0; i < list.Count(); ++i)
      for (const SiroBusyoRef* l : {SiroTable[siro].list1, SiroTable[siro].list2})
        for (int k = 0; k < kSiroListLen; ++k)
          n += l[k].slot != kNoSlot && l[k].force == SiroTable[siro].owner &&
               GetForceSlotBusyo(l[k].force, l[k].slot) == list.At(i);
    return n;
  }
  int HeaderGenerals() {
    auto* t = dynamic_cast<CVMenuText*>(Map()->ClanPanel()->FindChild(kWidgetText, 4));
    const std::string text = t && t->Text() ? t->Text() : "";
    return text.size() > std::string("武将 ").size() ? std::atoi(text.c_str() + std::string("武将 ").size()) : -1;
  }
};

// The appearance dialog in both of its forms: the face button opens the general's page and
// closing the page comes back to the dialog; the appeared general is acknowledged with one button,
// a surrendered one is taken in or refused: the scene answers the world's question with it.
TEST_F(SlgBattleMap, AppearanceDialogFormsAndTheFaceOpensTheGeneralsPage) {
  ASSERT_TRUE(StartNull());
  ASSERT_NO_FATAL_FAILURE(PlayToMap());
  int32_t general = -1;
  for (int32_t b = 0; b < kBusyoCount && general < 0; ++b)
    if (GetBusyoDaimyo(static_cast<uint32_t>(b)) == PlayerDaimyoId) general = b;
  ASSERT_GE(general, 0);
  struct Case {
    int form;
    const char* title;
    const char* first;
    bool refuseShown;
    int press;
    Reply answer;
  } cases[] = {
      {slgdlg::new_general::kAppeared, "武将が登場しました", "確認", false, 1000, Reply::kYes},
      {slgdlg::new_general::kSurrendered, "降伏を受け入れますか？", "受け入れる", true, 1001, Reply::kNo},
      {slgdlg::new_general::kSurrendered, "降伏を受け入れますか？", "受け入れる", true, 1000, Reply::kYes},
      {slgdlg::new_general::kAppeared, "武将が登場しました", "確認", false, 1000, Reply::kYes},  // the form resets
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title + std::string(" ") + std::to_string(c.press));
    ASSERT_TRUE(SlgScene().OpenDialog(slgdlg::kNewGeneral, general, c.form, 0));
    Driver().Ticks(10);
    auto* d = dynamic_cast<CVMenuSLG_sikan*>(Scene()->DialogMenu());
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(FirstText(d->GetFrameWindow()), c.title);
    EXPECT_EQ(FirstText(d->FindButtonById(1000)), c.first);
    EXPECT_EQ(d->FindButtonById(1001)->IsShown(), c.refuseShown);
    EXPECT_EQ(FirstText(d->Face()), GetBusyoName(static_cast<uint32_t>(general)));

    Click(ButtonCentre(d, CVMenuSLG_sikan::kFaceId));
    Driver().Ticks(10);
    ASSERT_EQ(GetSceneMgr().GetCurrentSceneId(), CVSceneInfoDetail::kSceneId) << "the face opens the page";
    auto* detail = dynamic_cast<CVSceneInfoDetail*>(GetSceneById(CVSceneInfoDetail::kSceneId));
    ASSERT_NE(detail, nullptr);
    ASSERT_NE(detail->Detail(), nullptr);
    EXPECT_EQ(detail->Detail()->Busyo(), general);
    Click({640, 360}, true);
    Driver().Ticks(10);
    ASSERT_EQ(GetSceneMgr().GetCurrentSceneId(), 3);
    EXPECT_EQ(Scene()->DialogMenu(), d) << "closing the page returns to the dialog";

    const Pt p = ButtonCentre(d, c.press);
    Driver().SetPointer(p.x, p.y);
    Reply answer = Reply::kPending;
    for (int i = 0; i < 12 && answer == Reply::kPending; ++i) {
      Driver().SetButton(VK_LBUTTON, i >= 2 && i < 4);
      Driver().Tick();
      answer = Questions().TakeNewGeneral(general);
    }
    Driver().SetButton(VK_LBUTTON, false);
    EXPECT_EQ(answer, c.answer);
    SlgScene().FinishDialog();
    Driver().Ticks(10);
    EXPECT_TRUE(SlgScene().IsNoDialog());
  }
}

// The player's clan takes a castle: the opening mark shows on its icon until the player confirms;
// after the battle every defender surrenders and the player is asked for each in the appearance
// dialog (taken in, or refused and dead by his own hand); then the taken mark shows, a click
// while its animation plays does not confirm it, and a click after it does.
void SlgBattleMap::TakeCastle(bool accept) {
  // The same world and the same war phase every run (the game seeds from the calendar).
  struct FixedSeed {
    FixedSeed() {
      SetGameRandSeedClock([] { return 20261212u; });
    }
    ~FixedSeed() { SetGameRandSeedClock(nullptr); }
  } seed;
  {
    ASSERT_TRUE(StartNull());
    ASSERT_NO_FATAL_FAILURE(PlayToMap());
    StartBattles();
    battleServices_.Change([](BattleServices& s) { s.config = &AutoWinConfig; });
    const uint8_t clan = PlayerDaimyoId;
    ASSERT_TRUE(ToPhase(3)) << "the strategy phase";
    const March m = FindMarch(clan, [&](int s) { return OnMap(s); });
    ASSERT_GE(m.target, 0) << "a castle of the player's next to another clan's";
    const uint8_t defender = SiroTable[m.target].owner;
    // No castle of the defenders' clan to flee to: every defender stays to surrender.
    for (uint16_t& n : SiroTable[m.target].neighbours)
      if (n < kSiroCount && SiroTable[n].owner == defender) n = kNoSiro;
    ::CTenkaList_Busyo garrison;
    ListSiroBusyo(static_cast<uint32_t>(m.target), defender, garrison);
    ASSERT_FALSE(garrison.empty());
    SCOPED_TRACE(testing::Message() << "march of " << m.busyo << " from " << m.source << " on " << m.target << " (clan "
                                    << int(defender) << ")");
    ASSERT_TRUE(MarchByClicks(m));
    ASSERT_TRUE(PlayUntilCommands(3, 200));
    Click(ButtonCentre(Map(), 10014));

    bool fought = false, opening = false, taken = false, earlyClickIgnored = false, animatedFirst = false;
    int openingFrames = 0;
    std::vector<int32_t> asked;
    std::string title;
    for (int i = 0; i < 40000; ++i) {
      if (TurnSubPhase == 1 && GetSceneMgr().GetCurrentSceneId() == 3 &&
          (Map()->StateFlags() & CVMenuSLGMain::kCommandMenu) && !(Map()->StateFlags() & CVMenuSLGMain::kWaiting))
        break;
      fought = fought || (g_Battle.targetSiro == m.target && g_Battle.attackerClan == clan);
      const int shown = GetSceneMgr().GetCurrentSceneId() == 3 ? MarkerShown(m.target) : -2;
      if (shown == 0 && g_Battle.targetSiro == m.target) {
        // The opening mark holds until a confirm.
        opening = true;
        if (++openingFrames < 5) {
          Driver().Ticks(1);
          continue;
        }
      }
      if (shown == 1 && !taken) {
        taken = true;
        animatedFirst = Scene()->IsIconMarkerAnimating(m.target);
        Click({60, 580});  // while the mark still animates
        Driver().Ticks(2);
        earlyClickIgnored = MarkerShown(m.target) == 1;
        Driver().Ticks(30);
        continue;
      }
      auto* dialog = GetSceneMgr().GetCurrentSceneId() == 3 ? Scene()->DialogMenu() : nullptr;
      if (auto* sikan = dynamic_cast<CVMenuSLG_sikan*>(dialog); sikan && sikan->FindButtonById(1001)->IsShown()) {
        if (asked.empty() || asked.back() != sikan->General()) {
          asked.push_back(sikan->General());
          title = FirstText(sikan->GetFrameWindow());
          // While he is asked about, the castle's icon counts whoever holds it (the player's
          // generals before it and those already taken in) and the header the clan as it stands.
          Driver().Ticks(3);
          EXPECT_EQ(IconHolders(m.target), PlayersInCastle(m.target)) << "asked about " << asked.back();
          EXPECT_EQ(HeaderGenerals(), CountDaimyoBusyo(clan)) << "asked about " << asked.back();
          // The province's list, open on the castle's province, names whoever the icon counts
          // (the winners included, who move in only with the results).
          ASSERT_EQ(CurrentKuniId, SiroTable[m.target].kuni);
          EXPECT_EQ(ListedHolders(m.target), IconHolders(m.target)) << "asked about " << asked.back();
        }
        ClickShown(sikan, accept ? 1000 : 1001);
        continue;
      }
      if (dialog && (ClickShown(dialog, 1000) || ClickShown(dialog, 1001))) continue;
      Answer();
    }
    EXPECT_TRUE(fought) << "the march's battle was fought; its general's castle " << BusyoTable[m.busyo].siro;
    EXPECT_TRUE(opening) << "the opening mark showed on the castle";
    EXPECT_GE(openingFrames, 5) << "and held until a confirm";
    EXPECT_EQ(SiroTable[m.target].owner, clan) << "the castle was taken";
    ASSERT_FALSE(asked.empty()) << "the player was asked about the surrendered";
    EXPECT_EQ(title, "降伏を受け入れますか？");
    for (int32_t g : asked) {
      EXPECT_NE(std::find(garrison.begin(), garrison.end(), g), garrison.end()) << g << " was of the garrison";
      const uint8_t now = GetBusyoDaimyo(static_cast<uint32_t>(g));
      if (accept) {
        EXPECT_EQ(now, clan) << GetBusyoName(static_cast<uint32_t>(g)) << " joined the player's clan";
        // He stands in the castle he gave up, on its garrison list, not in the clan's holding place.
        EXPECT_EQ(BusyoTable[g].siro, m.target) << GetBusyoName(static_cast<uint32_t>(g));
        ::CTenkaList_Busyo held;
        ListSiroBusyo(static_cast<uint32_t>(m.target), clan, held);
        EXPECT_NE(std::find(held.begin(), held.end(), g), held.end())
            << GetBusyoName(static_cast<uint32_t>(g)) << " is on the taken castle's garrison list";
      } else {
        EXPECT_NE(now, clan) << GetBusyoName(static_cast<uint32_t>(g));
        EXPECT_EQ(BusyoTable[g].siro, kNoSiro) << GetBusyoName(static_cast<uint32_t>(g)) << " died by his own hand";
      }
    }
    EXPECT_TRUE(taken) << "the taken mark showed";
    EXPECT_TRUE(animatedFirst) << "it animated";
    EXPECT_TRUE(earlyClickIgnored) << "a click while it animated did not confirm it";
    EXPECT_EQ(MarkerShown(m.target), -1) << "confirmed and hidden";
    EXPECT_EQ(IconHolders(m.target), CountSiroBusyo(static_cast<uint32_t>(m.target))) << "the garrison as it stands";
    // The header's soldiers are the clan's as the battle and the surrenders left them (the panel
    // counts up over a second).
    Driver().Ticks(80);
    int soldiers = 0;
    for (int i = 0; i < kVassalScan; ++i)
      if (DaimyoTable[clan].vassals[i] < kBusyoCount) soldiers += BusyoTable[DaimyoTable[clan].vassals[i]].soldiers;
    auto* header = dynamic_cast<CVMenuText*>(Map()->ClanPanel()->FindChild(kWidgetText, 2));
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(std::string(header->Text() ? header->Text() : ""), "兵 " + std::to_string(soldiers * 100));
    EXPECT_TRUE(boxes_.boxes.empty()) << (boxes_.boxes.empty() ? "" : boxes_.boxes.front().title);
  }
}

TEST_F(SlgBattleMap, TheCastleMarkerAndTheSurrenderedTakenIn) { TakeCastle(true); }

TEST_F(SlgBattleMap, TheCastleMarkerAndTheSurrenderedRefused) { TakeCastle(false); }

}  // namespace
