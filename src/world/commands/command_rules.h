// What the player's commands do to the world, as functions of the choices made in the dialogs: the
// flows ask, show and voice; these change the tables and report what changed (or why nothing was
// done). Draws go through SlgRandom in a fixed order, so tests script them with the game's random
// override and a replayed game stays the same.
#pragma once
#include <cstdint>
#include <vector>

// Flood control, free markets: the gain before any message (0 means no effect) and the skill
// strength that shaped it (the general's voice depends on it).
struct CountryWorkResult {
  int gain = 0;
  int skill = 0;
};
// Flood control of the player's country by the general: CP, money, land, mood and prestige, the
// general's and the country's done marks; the clan's totals are counted again.
CountryWorkResult ApplyFloodControl(uint16_t busyo, uint8_t kuni);
// Free markets: the same with the town size.
CountryWorkResult ApplyFreeMarket(uint16_t busyo, uint8_t kuni);

// The levy: the money raised (0 means no effect) and the skill-28 strength.
struct LevyResult {
  int amount = 0;
  int skill = 0;
};
LevyResult ApplyLevy(uint16_t busyo, uint8_t kuni);

// Why a general cannot be rewarded (kNone: he can).
enum class RewardRefusal : uint8_t {
  kNone,
  kBond,         // his loyalty is fixed by a bond
  kLoyaltyFull,  // loyalty at its maximum
  kUnavailable,  // not the player's, or the command check refuses (its reason text is set)
  kNoMoney,      // the clan cannot pay the reward chosen
};
RewardRefusal CheckReward(uint16_t busyo);
// The large reward is given only when chosen and the clan holds its 15; otherwise the small one (5).
struct RewardResult {
  RewardRefusal refusal = RewardRefusal::kNone;
  bool large = false;
  int cost = 0;
};
RewardResult PriceReward(bool wantLarge);  // refusal kNoMoney when even 5 is missing
// Gives the priced reward: loyalty up by 3..7 (large) or 1..3 (small), money spent, the general's
// done mark. Returns the rise.
int ApplyReward(uint16_t busyo, const RewardResult& price);

// Recruits beyond the clan's money: the country's applicants drop to what the money hires (at most
// 254, as 255 means "not recruited here yet").
void LimitApplicantsToMoney(uint8_t kuni);
// The turn's first recruitment in a country: its applicants counted, 1 CP spent. Returns the
// skill-26 general who drew more applicants (0xFFFF none).
uint16_t OpenRecruitment(uint8_t kuni);
// Hires v soldiers of the country for the general: applicants, money, land and mood go down.
void ApplyRecruit(uint16_t busyo, uint8_t kuni, int v);
// The turn's gun purchase: the clan's gun rate in CP, its lot of guns to hand out.
void BuyGunLot();
// Gives the general up to `wanted` guns of the lot at `price` each, as many as the clan can pay.
// Returns the guns given.
int ApplyGuns(uint16_t busyo, int wanted, int price);

// The training's marks: the clan trained this turn, and a general's pick in the training lists.
void MarkClanTrained();
void SetTrainingChoice(uint16_t busyo, uint16_t choice);
// A trained general whose growth comes to a new stage: his growth mark is taken up (cleared).
void StageUpTrained(uint16_t busyo);
// Clan information on a clan: CP and money the first time this turn, then its bought mark.
void BuyClanInfo(uint8_t clan);
// A general the visit showed as an event is marked as met.
void MarkBusyoMet(uint16_t busyo);

// Castle works of `levels` levels on the general's castle: at least one level, paid in money and CP.
bool CanDoCastleWorks(uint16_t busyo, int levels);
// The works: the general's experience, the loyalty decay draw, CP and money, the castle's level
// (never past its maximum) and its worked mark.
void ApplyCastleWorks(uint16_t busyo, uint16_t siro, int levels);
// Moves the marked generals of castle `from` to castle `to`, each paying his price, while the clan
// can pay and the castle has room; 1 CP for the move. Generals no longer in `from` are passed over.
// Returns the generals moved.
int ApplyMove(uint16_t from, uint16_t to, const std::vector<int32_t>& marked);
// Stations the player's reserve generals of the list in the castle while it has room. Returns the
// generals stationed.
int ApplyStationing(uint16_t siro, const std::vector<int32_t>& reserve);

// The declaration of unification: the game's end comes at the next turn.
void DeclareUnification();

// Attacking or plotting against an ally: the alliance with the castle's owner ends, the clan loses 3
// prestige and every unbonded vassal 1 to 3 loyalty (never below 1).
void BetrayAllyAt(uint16_t siro);
// Sends the accepted generals against the castle: loyalty decay draws, march marks, the summed
// cost; an ally's castle is a betrayal.
void ApplyInvade(const std::vector<int32_t>& generals, uint16_t siro, int cost, bool ally);
// A plot of the general against the castle. The general loses a soldier (keeping at least one) and
// the price; on success the castle's level drops, and at 0 (or with the debug switch) it falls to
// the player at level 1.
struct PlotResult {
  bool succeeded = false;
  bool taken = false;
  int soldiersLost = 0;  // what the plotter paid, in the records' units (told with the result)
  int gunsLost = 0;
};
PlotResult ApplyPlot(uint16_t busyo, uint16_t siro, bool ally);

// The alliance offer of the general to the clan: loyalty decay, 1 CP and the price, the general's
// and the clan's marks, then the answer. Accepted, prestige may rise and the alliance is formed;
// refused, half the price comes back. Returns whether the clan accepted.
bool ApplyAlliance(uint16_t busyo, uint8_t clan);
// Poaching general t with general g: the payment and the marks, before the answer.
void PayPoach(uint16_t busyo, uint16_t target);
// The poached general comes over: he leaves part of his soldiers and half his guns, starts at the
// poached loyalty, leaves any march, and the clan's prestige may rise.
void ApplyPoachWon(uint16_t target);

// ---- Phase starts ----
// The phase runs from its own start, not resumed from a load: a loaded game has it clear, so the
// phases rebuild their scene without clearing the turn's marks again.
void MarkPhaseStarted();
// The military phase's fresh marks: guns and applicants not yet bought, the player's generals
// unordered, training, country and clan information open again.
void ClearMilitaryTurnMarks();
// The politics phase's: castles unworked, every general unordered and the player's unmarched,
// the countries' works and information and the clans' marks open again.
void ClearPoliticsTurnMarks();
// The strategy phase's: every general unordered, castles unplotted, information open again.
void ClearStrategyTurnMarks();
