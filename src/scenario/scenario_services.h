// What the scenario engine reaches above itself through, held as one object: the services of the
// layers above it (interp/adv_services.h: sound, play record, scenes, shell), the scenario scene
// while it runs, and the rule that makes that scene current. Header-only, so that the scene's
// library and the interpreter's meet here without linking each other. A null member is the
// default: do-nothing services, no scene, none made.
#pragma once

class AdvServices;
class AdvPresenter;
// Makes the scenario scene (scene 2) the current scene when it is not: the "ensure" rule of the
// presentation opcodes.
using AdvSceneEnsurer = void (*)();

struct ScenarioServices {
  AdvServices* adv = nullptr;
  // The scenario scene changes this one member while it runs (set in its start, cleared in its stop).
  AdvPresenter* presenter = nullptr;
  AdvSceneEnsurer sceneEnsurer = nullptr;

  static const ScenarioServices& Installed() { return Slot(); }
  static void Install(const ScenarioServices& services) { Slot() = services; }

 private:
  static ScenarioServices& Slot() {
    static ScenarioServices installed;
    return installed;
  }
};
