#include <gtest/gtest.h>

#include "tests/support/scoped_services.h"
#include "world/turn/slg_sound_port.h"
#include "world/turn/turn_ports.h"
#include "world/world_ports.h"
#include "world/world_services.h"

namespace {

struct SceneHere : SlgScenePort {
  bool HasScene() const override { return true; }
};

// A null member is the default port, also after a port was installed in its place: no accessor
// keeps the port it had or answers null.
TEST(WorldServices, ANullMemberGivesTheDefaultPortBack) {
  SceneHere scene;
  SlgRulesPort rules;
  BattlePort battle;
  AdvPort adv;
  AiTurnPort ai;
  PlayerTurnPort player;
  SlgSoundPort sound;
  const WorldServices all{&scene, &adv, &battle, &rules, &ai, &player, &sound};
  WorldServices::Install(all);
  EXPECT_EQ(&SlgScene(), &scene);
  EXPECT_EQ(&Adv(), &adv);
  EXPECT_EQ(&Battle(), &battle);
  EXPECT_EQ(&SlgRules(), &rules);
  EXPECT_EQ(&AiTurn(), &ai);
  EXPECT_EQ(&PlayerTurn(), &player);
  EXPECT_EQ(&SlgSound(), &sound);
  WorldServices::Install({});
  EXPECT_FALSE(SlgScene().HasScene());
  EXPECT_NE(&SlgScene(), &scene);
  EXPECT_NE(&Adv(), &adv);
  EXPECT_NE(&Battle(), &battle);
  EXPECT_NE(&SlgRules(), &rules);
  EXPECT_NE(&AiTurn(), &ai);
  EXPECT_NE(&PlayerTurn(), &player);
  EXPECT_NE(&SlgSound(), &sound);
  EXPECT_EQ(WorldServices::Installed().slgScene, nullptr);
}

// Guards nest: an inner guard changes one port and keeps the others; each scope's end puts back
// exactly what its guard found, down to the defaults.
TEST(WorldServices, ScopedGuardsPutBackWhatTheyFound) {
  SceneHere scene;
  BattlePort battle;
  SlgScenePort* const defaultScene = &SlgScene();
  BattlePort* const defaultBattle = &Battle();
  {
    ScopedServices<WorldServices> outer([&](WorldServices& s) { s.slgScene = &scene; });
    {
      ScopedServices<WorldServices> inner([&](WorldServices& s) { s.battle = &battle; });
      EXPECT_EQ(&SlgScene(), &scene);
      EXPECT_EQ(&Battle(), &battle);
      inner.Change([](WorldServices& s) { s.slgScene = nullptr; });
      EXPECT_EQ(&SlgScene(), defaultScene);
    }
    EXPECT_EQ(&SlgScene(), &scene);
    EXPECT_EQ(&Battle(), defaultBattle);
  }
  EXPECT_EQ(&SlgScene(), defaultScene);
  EXPECT_EQ(WorldServices::Installed().battle, nullptr);
}

}  // namespace
