// The program's script services (src/shell/adv_wiring.cpp): script functions 14 and 18 read the
// battle state's last result and enemy clan; a script's web address reaches the desktop's opener.
#include <gtest/gtest.h>

#include "battle/battle_state.h"
#include "scenario/adv_presenter.h"
#include "scenario/interp/adv_interp.h"
#include "scenario/interp/adv_services.h"
#include "scenario/script/adv_script.h"
#include "platform/sdl/web_open.h"
#include "shell/adv_wiring.h"
#include "tests/support/stand_in_opener.h"
#include "world/world_ports.h"
#include "tests/support/scoped_services.h"
#include "world/world_services.h"
#include "scenario/scenario_services.h"

namespace {

TEST(GameScriptServices, BattleFunctionsReadTheLastBattle) {
  ScopedServices<WorldServices> world;  // the engine's port goes with the test
  InstallScenarioEngine();
  struct Case {
    uint32_t outcome, enemy;
  } cases[] = {{0, 255}, {1, 7}, {0, 12}};
  for (const Case& c : cases) {
    g_Battle.outcome = c.outcome;
    g_Battle.enemyClan = c.enemy;
    EXPECT_EQ(CallScriptFunc(GetAdvScript(), 14, ""), static_cast<int32_t>(c.outcome));
    EXPECT_EQ(CallScriptFunc(GetAdvScript(), 18, ""), static_cast<int32_t>(c.enemy));
  }
  g_Battle.outcome = 0;
  g_Battle.enemyClan = 255;
  InstallMember(&ScenarioServices::adv, nullptr);
  InstallMember(&ScenarioServices::sceneEnsurer, nullptr);
}

// #URLOpen's address (program text) reaches the opener in UTF-8 as its one argument; what is no
// web address does not start it.
TEST(GameScriptServices, WebAddressesOpenWithTheDesktopsOpener) {
  v4test::StandInOpener opener;
  ASSERT_TRUE(opener.Ready());
  ScopedServices<WorldServices> world;
  InstallScenarioEngine();
  AdvServices* services = ScenarioServices::Installed().adv;
  ASSERT_NE(services, nullptr);
  services->OpenUrl("https://example.org/武将?page=2");
  services->OpenUrl("file:///etc/passwd");
  plat::WaitForWebOpeners();
  // The source is compiled to CP932; the opener gets the same characters in UTF-8.
  const std::vector<std::string> utf8 = {"1\thttps://example.org/\xE6\xAD\xA6\xE5\xB0\x86?page=2"};
  EXPECT_EQ(opener.Calls(), utf8);
  InstallMember(&ScenarioServices::adv, nullptr);
  InstallMember(&ScenarioServices::sceneEnsurer, nullptr);
}

}  // namespace
