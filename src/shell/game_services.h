// The game's services: every layer's ports, factories and sources that the program fills from the
// layers above, as one object installed once at start-up. A null member is that layer's default
// (silent, headless or empty), so an object left empty gives a program with no game wired in.
// The scenario engine's services are installed with the engine (InstallScenarioEngine). Bindings
// that follow objects with their own lifetimes are not filled here: the window's input and error
// boxes (CoreServices), its box shower and the frame's services (members of ShellServices, kept as
// installed), and the debug window's event sink (plat::PlatformServices).
#pragma once
#include "battle/battle_services.h"
#include "render/effect/shader.h"
#include "shell/main_window.h"
#include "ui/widgets/widget_services.h"
#include "world/world_services.h"

struct GameServices {
  WorldServices world;
  RenderServices render;
  BattleServices battle;
  UiServices ui;
  ShellServices shell;

  // Every layer's services in force, and every layer's installed at once.
  static GameServices Installed();
  static void Install(const GameServices& services);
};
