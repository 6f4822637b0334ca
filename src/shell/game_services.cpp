/*
 * Reads or installs every layer's services together, one layer's Installed or Install call at a
 * time.
 */
#include "shell/game_services.h"

GameServices GameServices::Installed() {
  GameServices g;
  g.world = WorldServices::Installed();
  g.render = RenderServices::Installed();
  g.battle = BattleServices::Installed();
  g.ui = UiServices::Installed();
  g.shell = ShellServices::Installed();
  return g;
}

// Installs in the same layer order that Installed reads them.
void GameServices::Install(const GameServices& services) {
  WorldServices::Install(services.world);
  RenderServices::Install(services.render);
  BattleServices::Install(services.battle);
  UiServices::Install(services.ui);
  ShellServices::Install(services.shell);
}
