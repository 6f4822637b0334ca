/*
 * Keeps the installed WorldServices and, for each port, a pointer to either the supplied port or a
 * file-local default object, so the accessors only dereference. Install copies the whole struct
 * and resolves every pointer again, so a null member falls back to its default and replaces any
 * port installed before. Until Install runs, every accessor returns a default.
 */
#include "world/world_services.h"

#include "world/player_questions.h"
#include "world/turn/slg_sound_port.h"
#include "world/turn/turn_ports.h"
#include "world/world_ports.h"

namespace {

SlgScenePort g_nullScene;
AdvPort g_nullAdv;
BattlePort g_nullBattle;
SlgRulesPort g_defaultRules;
AiTurnPort g_nullAi;
PlayerTurnPort g_nullPlayer;
SlgSoundPort g_silent;
PlayerQuestions g_unanswered;

// Keeps the caller's struct as given, nulls included, so Installed() shows which ports were left
// to the defaults.
WorldServices g_installed;
// The ports resolved at install time, so a rule's call does not test for the default.
SlgScenePort* g_scene = &g_nullScene;
AdvPort* g_adv = &g_nullAdv;
BattlePort* g_battle = &g_nullBattle;
SlgRulesPort* g_rules = &g_defaultRules;
AiTurnPort* g_ai = &g_nullAi;
PlayerTurnPort* g_player = &g_nullPlayer;
SlgSoundPort* g_sound = &g_silent;
PlayerQuestions* g_questions = &g_unanswered;

// Null gives the address of the default object, so a resolved pointer is never null.
template <class Port>
Port* Or(Port* port, Port& fallback) {
  return port ? port : &fallback;
}

}  // namespace

const WorldServices& WorldServices::Installed() { return g_installed; }

void WorldServices::Install(const WorldServices& services) {
  // Only pointers are stored, so each installed port must outlive its installation.
  g_installed = services;
  g_scene = Or(services.slgScene, g_nullScene);
  g_adv = Or(services.adv, g_nullAdv);
  g_battle = Or(services.battle, g_nullBattle);
  g_rules = Or(services.slgRules, g_defaultRules);
  g_ai = Or(services.aiTurn, g_nullAi);
  g_player = Or(services.playerTurn, g_nullPlayer);
  g_sound = Or(services.slgSound, g_silent);
  g_questions = Or(services.questions, g_unanswered);
}

// Each accessor returns the port resolved by the last Install, or its default.
SlgScenePort& SlgScene() { return *g_scene; }
AdvPort& Adv() { return *g_adv; }
BattlePort& Battle() { return *g_battle; }
SlgRulesPort& SlgRules() { return *g_rules; }
AiTurnPort& AiTurn() { return *g_ai; }
PlayerTurnPort& PlayerTurn() { return *g_player; }
SlgSoundPort& SlgSound() { return *g_sound; }
PlayerQuestions& Questions() { return *g_questions; }
