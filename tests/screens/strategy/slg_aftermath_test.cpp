// A battle's end as the strategy map tells it, through the real screens on the built sample data:
// every line the map holds after a battle of the player's (the castle's fall, each defender's
// fate, a withdrawal, the loss) shows the header, the general list and the castle's icon as the
// world stands after what the line tells, and every general who leaves, flees or joins is told.
#include "tests/screens/strategy/slg_play_fixture.h"

#include <cstdlib>

#include "world/slg_util.h"

namespace {

// The battle runs by itself on the map (as with the automatic-battle setting); every defender who
// is not killed may surrender.
void OnTheMapConfig(BattleConfig& c) {
  ReadWorldBattleConfig(c);
  c.startOption = 1;
  c.surrenderTest = 0;
}

std::string TextOf(CVMenuBase* w, int index) {
  auto* t = w ? dynamic_cast<CVMenuText*>(w->FindChild(kWidgetText, index)) : nullptr;
  return t && t->Text() ? t->Text() : "";
}

// The number in a header or icon text ("武将 28", "Lv3/5 将4"), -1 without one.
int NumberAfter(const std::string& text, const std::string& label) {
  const size_t at = text.find(label);
  if (at == std::string::npos) return -1;
  return std::atoi(text.c_str() + at + label.size());
}

bool StartsWith(const std::string& s, const std::string& prefix) { return s.rfind(prefix, 0) == 0; }

class SlgAftermath : public SlgPlay {
 protected:
  // What the map shows while a line stands.
  struct View {
    std::string soldiers, koku, generals, icon;
    std::vector<int32_t> rows;
    bool operator==(const View&) const = default;
  };
  View Capture(int siro) {
    View v;
    CVMenuBase* header = Map()->ClanPanel();
    v.soldiers = TextOf(header, 2);
    v.koku = TextOf(header, 3);
    v.generals = TextOf(header, 4);
    for (int i = 0; i < CVMenuSLGMain::kCastleIcons; ++i)
      if (Map()->CastleIconValue(i) == siro && Map()->CastleIcon(i)->IsShown())
        v.icon = TextOf(Map()->CastleIcon(i), 1);
    for (int i = 0; i < 6; ++i) v.rows.push_back(Map()->RowValue(i));
    return v;
  }

  // The castle's holders as the rules leave them: its owner's generals in either list.
  static int Holders(int siro) {
    const SiroRecord& s = SiroTable[siro];
    int n = 0;
    for (const SiroBusyoRef* list : {s.list1, s.list2})
      for (int i = 0; i < kSiroListLen; ++i) n += list[i].slot != kNoSlot && list[i].force == s.owner;
    return n;
  }
  // The clan's soldiers and its koku as the header counts them.
  static int Soldiers(int clan) {
    int n = 0;
    for (int i = 0; i < kVassalScan; ++i)
      if (DaimyoTable[clan].vassals[i] < kBusyoCount) n += BusyoTable[DaimyoTable[clan].vassals[i]].soldiers;
    return n;
  }
  static int Koku(int clan) {
    int n = 0;
    for (int k = 0; k < kKuniCount; ++k) n += KuniTable[k].land * GetDaimyoKuniShare(k, clan) / 100;
    return n;
  }

  // Plays on until the war phase is over (the next season's military phase waits for commands),
  // calling check with every line the map holds for the player while the battle at the castle
  // is on or just over; returns the lines.
  template <class Check>
  std::vector<std::string> PlayWar(int siro, Check check) {
    std::vector<std::string> lines;
    bool held = false;
    std::string typing;
    int typed = 0;
    for (int i = 0; i < 60000; ++i) {
      if (TurnSubPhase == 1 && GetSceneMgr().GetCurrentSceneId() == 3 &&
          (Map()->StateFlags() & CVMenuSLGMain::kCommandMenu) && !(Map()->StateFlags() & CVMenuSLGMain::kWaiting))
        break;
      const bool ours = GetSceneMgr().GetCurrentSceneId() == 3 && g_Battle.targetSiro == siro && TurnSubPhase == 4;
      const bool shows = ours && Map()->ClickWaitMarkShown();
      if (Map()->MessageText() != typing) {
        typing = Map()->MessageText();
        typed = 0;
        held = false;
      }
      if (ours && !shows && !typing.empty() && ++typed < 400) {
        // A line of the battle is still being typed: the player reads it before he clicks.
        Driver().Tick();
        continue;
      }
      if (shows && !held) {
        const std::string text = Map()->MessageText();
        Driver().Ticks(3);
        if (!Map()->ClickWaitMarkShown() || Map()->MessageText() != text) continue;
        lines.push_back(text);
        SCOPED_TRACE(lines.back());
        const View shown = Capture(siro);
        check(lines.back(), shown);
        // What the map shows is what a refresh of it would show now: nothing stands stale.
        Map()->Refresh();
        Map()->RefillBusyoList();
        EXPECT_EQ(Capture(siro), shown) << "the map did not show the world as it stands";
      }
      held = shows;
      if (auto* dialog = GetSceneMgr().GetCurrentSceneId() == 3 ? Scene()->DialogMenu() : nullptr;
          dialog && (ClickShown(dialog, 1000) || ClickShown(dialog, 1001)))
        continue;
      Answer();
    }
    return lines;
  }

  // A castle of the player's on the map, not his head's, with three or more generals and a
  // neighbour of another clan (no ally, a road between them) that holds generals; with refuge,
  // also a neighbour of his own with room for the whole garrison.
  struct Attack {
    int target = -1, from = -1;
    uint8_t enemy = kNoDaimyo;
    std::vector<int> attackers, defenders;
  };
  Attack FindAttack(bool refuge) {
    const uint8_t p = PlayerDaimyoId;
    for (int t = 0; t < kSiroCount; ++t) {
      if (!IsSiroInUse(t) || SiroTable[t].owner != p || !OnMap(t)) continue;
      if (BusyoTable[DaimyoTable[p].head].siro == t) continue;
      ::CTenkaList_Busyo garrison;
      ListSiroBusyo(static_cast<uint32_t>(t), p, garrison);
      if (garrison.size() < 3) continue;
      int from = -1, room = -1;
      for (int i = 0; i < 5; ++i) {
        const uint16_t n = SiroTable[t].neighbours[i];
        if (!IsSiroInUse(n) || IsSiroPassBlocked(n, t)) continue;
        const uint8_t o = SiroTable[n].owner;
        if (o == p && CountSiroFreeSlots(n) >= static_cast<int>(garrison.size())) room = n;
        if (o != p && o < kDaimyoInPlay && !IsDaimyoAllied(o, p) && CountSiroBusyo(n) >= 2 && from < 0) from = n;
      }
      if (from < 0 || (refuge && room < 0)) continue;
      Attack a;
      a.target = t;
      a.from = from;
      a.enemy = SiroTable[from].owner;
      a.defenders.assign(garrison.begin(), garrison.end());
      ::CTenkaList_Busyo them;
      ListSiroBusyo(static_cast<uint32_t>(from), a.enemy, them);
      for (int32_t g : them)
        if (a.attackers.size() < 3 && DaimyoTable[a.enemy].head != g) a.attackers.push_back(g);
      if (a.attackers.empty()) continue;
      return a;
    }
    return {};
  }

  // To the war phase's start with the enemy's strong march on the castle ordered (a castle without
  // strength falls as soon as it is besieged); without refuge the castle's own neighbours of the
  // player's are cut off, so its defenders hold it and meet their fates there.
  void MarchOnTheCastle(const Attack& a, bool refuge) {
    Click(ButtonCentre(Map(), 10014));
    for (int i = 0; i < 6000 && TurnSubPhase != 4; ++i) Answer();
    ASSERT_EQ(TurnSubPhase, 4) << "the war phase";
    if (!refuge)
      for (uint16_t& n : SiroTable[a.target].neighbours)
        if (n < kSiroCount && SiroTable[n].owner == PlayerDaimyoId) n = kNoSiro;
    SiroTable[a.target].level = 0;
    DaimyoTable[a.enemy].truce = 0;
    for (int g : a.defenders) BusyoTable[g].soldiers = 2;
    for (int g : a.attackers) {
      BusyoTable[g].soldiers = 200;
      BusyoTable[g].marchFlag = 1;
      BusyoTable[g].siro2 = static_cast<uint16_t>(a.target);
    }
  }

  void Start() {
    ASSERT_TRUE(StartNull());
    ASSERT_NO_FATAL_FAILURE(PlayToMap());
    StartBattles();
    battleServices_.Change([](BattleServices& s) { s.config = &OnTheMapConfig; });
    // The turn's own recounts, as the game installs them (the header's koku is the clan record's).
    worldServices_.Change([this](WorldServices& s) { s.slgRules = &rules_; });
    ASSERT_TRUE(ToPhase(3)) << "the strategy phase";
  }
  TurnRulesPort rules_;
};

// The player's castle falls and its defenders, with nowhere to flee, surrender to the enemy or take
// their lives: from the fall on the castle is the enemy's (his colour, his koku, his generals on
// its icon), and at each line the general it names has left the player's clan, the header counts
// without him, the list no longer shows him and the icon counts him when he joins the enemy.
TEST_F(SlgAftermath, ALostCastlesFatesShowTheMapAsEachLeavesIt) {
  ASSERT_NO_FATAL_FAILURE(Start());
  const Attack a = FindAttack(false);
  ASSERT_GE(a.target, 0) << "a castle of the player's next to another clan's";
  SCOPED_TRACE(testing::Message() << "castle " << a.target << " attacked from " << a.from);
  ASSERT_NO_FATAL_FAILURE(MarchOnTheCastle(a, false));
  const uint8_t p = PlayerDaimyoId;
  int generalsBefore = CountDaimyoBusyo(p), soldiersBefore = Soldiers(p);
  const int kokuBefore = Koku(p);
  int left = 0, fell = 0, surrendered = 0, died = 0;
  std::vector<std::string> lines = PlayWar(a.target, [&](const std::string& line, const View& v) {
    // The battle's announcement: what the player had before it (earlier battles of the phase may
    // have changed it).
    if (line.find("攻め込みました") != std::string::npos) {
      generalsBefore = CountDaimyoBusyo(p);
      soldiersBefore = Soldiers(p);
    }
    const bool fallen = SiroTable[a.target].owner == a.enemy;
    if (line.find("落城しました") != std::string::npos) {
      ++fell;
      EXPECT_TRUE(fallen) << "the castle is the enemy's when its fall is told";
      EXPECT_EQ(NumberAfter(v.koku, "石高 "), Koku(p)) << "the header's koku without the castle";
      EXPECT_NE(Koku(p), kokuBefore) << "the castle had land of the player's";
      // The soldiers are the battle's from the fall on: each defender keeps one hundred men, and
      // the header counts them so (it showed the figures from before the battle).
      for (int g : a.defenders)
        if (GetBusyoDaimyo(static_cast<uint32_t>(g)) == p) {
          EXPECT_EQ(BusyoTable[g].soldiers, 1) << GetBusyoName(static_cast<uint32_t>(g));
        }
      EXPECT_EQ(NumberAfter(v.soldiers, "兵 "), Soldiers(p) * 100) << "the header's soldiers after the fall";
      EXPECT_LT(Soldiers(p), soldiersBefore);
    }
    for (int g : a.defenders) {
      const std::string name = GetBusyoName(static_cast<uint32_t>(g));
      if (!StartsWith(line, name)) continue;
      const std::string rest = line.substr(name.size());
      if (rest == "は、降伏しました") {
        ++surrendered;
        EXPECT_EQ(GetBusyoDaimyo(static_cast<uint32_t>(g)), a.enemy) << "he has joined the enemy";
        EXPECT_EQ(BusyoTable[g].siro, a.target);
      } else if (rest == "は、切腹した" || rest == "は逃走に失敗しました") {
        ++died;
        EXPECT_EQ(BusyoTable[g].siro, kNoSiro) << "he is gone";
        EXPECT_EQ(std::find(v.rows.begin(), v.rows.end(), g), v.rows.end()) << "the list no longer shows him";
      } else {
        ADD_FAILURE() << "a fate this castle does not allow: " << line;
        continue;
      }
      ++left;
    }
    if (fell > 0) {
      EXPECT_TRUE(fallen);
      EXPECT_EQ(NumberAfter(v.generals, "武将 "), generalsBefore - left)
          << "the header counts each who left at his line";
      EXPECT_EQ(NumberAfter(v.icon, "将"), Holders(a.target)) << "the icon counts whoever holds the castle";
    }
    if (line.find("の損害") != std::string::npos) {
      const int lost = NumberAfter(line, "兵");
      EXPECT_EQ(lost, (soldiersBefore - Soldiers(p)) * 100);
      EXPECT_EQ(NumberAfter(v.soldiers, "兵 "), Soldiers(p) * 100) << "the header fell by the loss told";
    }
  });
  ASSERT_GE(fell, 1) << "the castle fell";
  EXPECT_EQ(left, static_cast<int>(a.defenders.size())) << "every defender's fate was told";
  EXPECT_GT(surrendered, 0);
  EXPECT_EQ(SiroTable[a.target].owner, a.enemy);
  EXPECT_EQ(CountDaimyoBusyo(p), generalsBefore - left);
  EXPECT_NE(std::find_if(lines.begin(), lines.end(),
                         [](const std::string& l) { return l.find("の損害") != std::string::npos; }),
            lines.end())
      << "the loss was told";
  EXPECT_TRUE(boxes_.boxes.empty()) << (boxes_.boxes.empty() ? "" : boxes_.boxes.front().text);
}

// The defenders leave the castle before the siege for a castle of their clan next to it: once the
// castle has fallen each is told going there ("…は、…城へ退却しました"), and at his line he stands
// there (the header still counts him: he is still the player's).
TEST_F(SlgAftermath, DefendersWhoWithdrewAreToldWhereTheyWent) {
  ASSERT_NO_FATAL_FAILURE(Start());
  const Attack a = FindAttack(true);
  ASSERT_GE(a.target, 0) << "a castle of the player's next to another clan's and one of his own with room";
  SCOPED_TRACE(testing::Message() << "castle " << a.target << " attacked from " << a.from);
  ASSERT_NO_FATAL_FAILURE(MarchOnTheCastle(a, true));
  const uint8_t p = PlayerDaimyoId;
  const int generalsBefore = CountDaimyoBusyo(p);
  int told = 0;
  std::vector<std::string> lines = PlayWar(a.target, [&](const std::string& line, const View& v) {
    for (int g : a.defenders) {
      const std::string name = GetBusyoName(static_cast<uint32_t>(g));
      if (!StartsWith(line, name)) continue;
      const uint16_t at = BusyoTable[g].siro;
      ASSERT_TRUE(IsSiroInUse(at)) << line;
      EXPECT_NE(at, a.target);
      EXPECT_EQ(line, name + "は、" + GetSiroName(at, false) + "城へ退却しました") << "told with where he went";
      EXPECT_EQ(GetBusyoDaimyo(static_cast<uint32_t>(g)), p);
      ++told;
    }
    EXPECT_EQ(NumberAfter(v.generals, "武将 "), CountDaimyoBusyo(p));
    if (SiroTable[a.target].owner == a.enemy) {
      EXPECT_EQ(NumberAfter(v.icon, "将"), Holders(a.target)) << "the icon counts whoever holds the castle";
    }
  });
  EXPECT_NE(std::find_if(lines.begin(), lines.end(),
                         [](const std::string& l) { return l.find("退却しました") != std::string::npos; }),
            lines.end());
  EXPECT_EQ(SiroTable[a.target].owner, a.enemy) << "the empty castle fell";
  EXPECT_EQ(told, static_cast<int>(a.defenders.size())) << "each defender who withdrew was told";
  for (int g : a.defenders) {
    EXPECT_NE(BusyoTable[g].siro, a.target);
    EXPECT_EQ(GetBusyoDaimyo(static_cast<uint32_t>(g)), p);
  }
  EXPECT_EQ(CountDaimyoBusyo(p), generalsBefore);
  EXPECT_TRUE(boxes_.boxes.empty()) << (boxes_.boxes.empty() ? "" : boxes_.boxes.front().text);
}

// The player's attack is beaten in the field: the line that tells what it lost names what the
// field battle cost his side in all, the loss line after the battle names the same figure, and the
// header falls by it.
TEST_F(SlgAftermath, ABeatenAttacksLossIsOneFigure) {
  ASSERT_NO_FATAL_FAILURE(Start());
  const uint8_t p = PlayerDaimyoId;
  const March m = FindMarch(p, [&](int s) { return OnMap(s); });
  ASSERT_GE(m.target, 0);
  SCOPED_TRACE(testing::Message() << "march of " << m.busyo << " from " << m.source << " on " << m.target);
  const uint8_t enemy = SiroTable[m.target].owner;
  Click(ButtonCentre(Map(), 10014));
  for (int i = 0; i < 6000 && TurnSubPhase != 4; ++i) Answer();
  ASSERT_EQ(TurnSubPhase, 4) << "the war phase";
  // The independents think before the war; a garrison made strong before that would march out.
  for (int i = 0; i < 6000 && g_StepMachine.step[1] != kSlgStepWar; ++i) Driver().Tick();
  ASSERT_EQ(g_StepMachine.step[1], kSlgStepWar) << "the war step";
  // The garrison stays home, strong; the player's general marches with few.
  ::CTenkaList_Busyo garrison;
  ListSiroBusyo(static_cast<uint32_t>(m.target), enemy, garrison);
  ASSERT_FALSE(garrison.empty());
  for (int32_t g : garrison) {
    BusyoTable[g].soldiers = 250;
    BusyoTable[g].marchFlag = 0;
    BusyoTable[g].siro2 = kNoSiro;
  }
  BusyoTable[m.busyo].soldiers = 40;
  BusyoTable[m.busyo].marchFlag = 1;
  BusyoTable[m.busyo].siro2 = static_cast<uint16_t>(m.target);
  int soldiersBefore = Soldiers(p);
  const std::string name = BattleForceName(p);
  int beaten = -1, cost = -1;
  PlayWar(m.target, [&](const std::string& line, const View& v) {
    if (line.find("攻め込みました") != std::string::npos) soldiersBefore = Soldiers(p);
    // A line may hold the battle's last two lines.
    for (size_t from = 0; from < line.size();) {
      const size_t lf = std::min(line.find('\n', from), line.size());
      const std::string one = line.substr(from, lf - from);
      from = lf + 1;
      if (StartsWith(one, name + "は敗れて兵")) {
        beaten = NumberAfter(one, "敗れて兵");
        EXPECT_EQ(NumberAfter(v.soldiers, "兵 "), soldiersBefore * 100 - beaten) << "the header shows the loss told";
      }
      if (StartsWith(one, name + "の損害")) {
        cost = NumberAfter(one, "兵");
        EXPECT_EQ(NumberAfter(v.soldiers, "兵 "), Soldiers(p) * 100);
      }
    }
  });
  ASSERT_GT(beaten, 0) << "the attack was beaten in the field and told its loss";
  EXPECT_NE(SiroTable[m.target].owner, p);
  EXPECT_EQ(cost, beaten) << "one battle, one figure";
  EXPECT_EQ(cost, (soldiersBefore - Soldiers(p)) * 100) << "what the header lost";
}

}  // namespace
