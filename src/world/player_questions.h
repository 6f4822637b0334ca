// What the world asks the player, in its own words. The strategy scene answers from its map,
// dialogs and the question over it; auto-run answers as a player who says yes. The turn steps run
// once a frame and ask again each frame until the answer is no longer pending, so a question never
// blocks; how the screen gets the answer (which button, which dialog slot) is its own business.
// The world still puts the question up itself (the message, the dialog) through SlgScenePort.
#pragma once
#include <cstdint>

enum class Reply : uint8_t {
  kPending,  // not answered yet
  kYes,
  kNo,
  kBack,  // the player stepped back out of the question
};

// What the player did on the new game's start page besides pointing at a clan or a region.
enum class StartPageAction : uint8_t {
  kNone,
  kFreeStart,  // a free start (or another scenario for it), in ChosenScenario()
  kBack,       // back: from the free start to the story, from the story towards the title
};

class PlayerQuestions {
 public:
  virtual ~PlayerQuestions() = default;

  // ---- The turn ----
  // An AI clan's envoy offers the player an alliance.
  virtual Reply AllyWithClan(int clan) { return Reply::kPending; }
  // The player holds too many generals: the one he picked in his list to dismiss, -1 none yet.
  virtual int GeneralPickedToDismiss() { return -1; }
  // Whether he really dismisses that general.
  virtual Reply DismissGeneral(int general) { return Reply::kPending; }
  // The unification's conditions are met: yes ends the game with it, no plays on.
  virtual Reply EndWithUnification() { return Reply::kPending; }
  // The ending has shown its last page.
  virtual bool EndingRead() { return false; }
  // A general appeared for the player: yes he is taken (acknowledged), no a surrendered one is refused.
  virtual Reply TakeNewGeneral(int general) { return Reply::kPending; }
  // The item a battle won has been acknowledged.
  virtual bool ItemAcknowledged() { return false; }
  // The season's list of generals who grew has been looked through and put away.
  virtual bool GrowthListRead() { return false; }

  // ---- The new game's choice (-1: nothing chosen or under the cursor) ----
  // The story page: the clan under the cursor and its scenario, the clan chosen and its scenario
  // (also the scenario of a free start).
  virtual int HoveredStartClan() { return -1; }
  virtual int HoveredScenario() { return -1; }
  virtual int ChosenStartClan() { return -1; }
  virtual int ChosenScenario() { return -1; }
  virtual StartPageAction ActionOnStartPage() { return StartPageAction::kNone; }
  // Leave the story for the title (asked after a back)?
  virtual Reply QuitToTitle() { return Reply::kPending; }
  // The free start: the region under the cursor and the one chosen.
  virtual int HoveredStartRegion() { return -1; }
  virtual int ChosenStartRegion() { return -1; }
  // The clans of a region with several: the one under the cursor, the one chosen; kBack leaves the
  // list (kPending otherwise: the choice itself is ChosenListedClan).
  virtual int FocusedListedClan() { return -1; }
  virtual int ChosenListedClan() { return -1; }
  virtual Reply LeaveClanList() { return Reply::kPending; }
  // Start with that clan?
  virtual Reply StartWithClan(int clan) { return Reply::kPending; }
  // Take the start bonus? (kBack: back to the choice.)
  virtual Reply TakeStartBonus() { return Reply::kPending; }
  // The generals of earlier games that can be carried over (0 or less: none), whether the player
  // carries his choice over (kYes) or goes back (kBack), then his chosen ones one at a time: how
  // many are left, and the next (taken from the choice).
  virtual int CarryOverChoosable() { return -1; }
  virtual Reply CarryOverChosen() { return Reply::kPending; }
  virtual int CarriedGeneralsLeft() { return -1; }
  virtual int NextCarriedGeneral() { return -1; }
};

// The installed answerer (WorldServices::questions); never null: the default leaves every question
// pending and has nothing chosen.
PlayerQuestions& Questions();
