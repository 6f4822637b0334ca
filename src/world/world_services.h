// The ports the world rules reach the screens, the scenario engine, the battles, the AI, the
// player's turn and the sound through, held as one object. The program installs its services once
// (the shell's wiring); a tool, a bench or a test installs its own. A null member means the default
// port: every operation does nothing and answers "nothing there", so headless runs need no wiring.
#pragma once

class SlgScenePort;
class AdvPort;
class BattlePort;
class SlgRulesPort;
class AiTurnPort;
class PlayerTurnPort;
class SlgSoundPort;
class PlayerQuestions;

struct WorldServices {
  SlgScenePort* slgScene = nullptr;
  AdvPort* adv = nullptr;
  BattlePort* battle = nullptr;
  SlgRulesPort* slgRules = nullptr;
  AiTurnPort* aiTurn = nullptr;
  PlayerTurnPort* playerTurn = nullptr;
  SlgSoundPort* slgSound = nullptr;
  // What the world asks the player (world/player_questions.h).
  PlayerQuestions* questions = nullptr;

  // The services in force (all defaults until something is installed).
  static const WorldServices& Installed();
  // Replaces every port at once; the rules read them through SlgScene(), Adv(), Battle(), ...
  static void Install(const WorldServices& services);
};
