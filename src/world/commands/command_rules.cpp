// The world side of the player's commands.
#include "world/commands/command_rules.h"

#include <algorithm>

#include "world/commands/command_costs.h"
#include "world/commands/strategy_rules.h"
#include "world/placement.h"
#include "world/slg_util.h"
#include "world/turn/command_check.h"
#include "world/turn/season_turn.h"
#include "world/turn/turn_loop.h"
#include "world/world_ports.h"
#include "world/world_queries.h"
#include "world/world_tables.h"

namespace {

// Indexes DaimyoTable without a bound check, so every function here that uses it needs
// PlayerDaimyoId to name a valid clan.
DaimyoRecord& Player() { return DaimyoTable[PlayerDaimyoId]; }
// CP and money are spent by adding negative amounts through the clan's own adders.
void SpendCp(int n) { AddDaimyoCP(PlayerDaimyoId, -n); }
void SpendMoney(int n) { AddDaimyoMoney(PlayerDaimyoId, -n); }

}  // namespace

CountryWorkResult ApplyFloodControl(uint16_t busyo, uint8_t kuni) {
  KuniRecord& k = KuniTable[kuni];
  DecayBusyoLoyalty(busyo);
  // CP and money are charged before any draw, so the charge does not depend on the outcome.
  SpendCp(kFloodControlCp);
  SpendMoney(FloodControlCost());
  CountryWorkResult out;
  out.skill = GetSkillEffectValue(busyo, 30);
  // The draws come in a fixed order (this one, then the mood draw, then the prestige draw), which
  // scripted tests and replays depend on.
  const int r = SlgRandom(2);
  int gain = FloodControlGain(GetBusyoStat3(busyo), r, out.skill);
  // The gain is cut to the room left under landLimit. The max(0, ...) keeps a country already past
  // its limit from losing land.
  gain = std::min(gain, std::max(0, k.landLimit - k.land));
  k.land = static_cast<uint16_t>(k.land + gain);
  const int t = gain * (SlgRandom(201) + 100);
  // Example: a gain of 40 with a draw of 100 gives t = 8000, so mood rises by 8. The comparison
  // keeps the sum at or below 100.
  if (k.mood <= 100 - t / 1000)
    k.mood = static_cast<uint8_t>(k.mood + t / 1000);
  else
    k.mood = 100;
  DaimyoRecord& p = Player();
  // The chance falls as prestige grows: at prestige 10 it is 5 in 100, and at 20 there is no rise.
  if (SlgRandom(100) < (20 - p.prestige) / 2 && p.prestige < 20) ++p.prestige;
  RecalcDaimyoTotals(0);
  BusyoTable[busyo].cmdFlags |= 1;
  // Country done bits: 1 is flood control, 2 is free markets and 4 is the levy.
  // ClearPoliticsTurnMarks clears all three.
  k.doneFlags |= 1;
  out.gain = gain;
  return out;
}

CountryWorkResult ApplyFreeMarket(uint16_t busyo, uint8_t kuni) {
  KuniRecord& k = KuniTable[kuni];
  DecayBusyoLoyalty(busyo);
  SpendCp(kFreeMarketCp);
  SpendMoney(FreeMarketCost());
  CountryWorkResult out;
  out.skill = GetSkillEffectValue(busyo, 31);
  const int r = SlgRandom(2);
  int gain = FreeMarketGain(GetBusyoStat3(busyo), k.town, r, out.skill);
  gain = std::min(gain, std::max(0, k.townLimit - k.town));
  k.town = static_cast<uint16_t>(k.town + gain);
  // The rise is between 1 and 5. Testing before adding keeps mood at or below 100 without a
  // uint8_t wrap.
  const int rise = SlgRandom(50) % 5 + 1;
  if (k.mood > 100 - rise)
    k.mood = 100;
  else
    k.mood = static_cast<uint8_t>(k.mood + rise);
  k.doneFlags |= 2;
  BusyoTable[busyo].cmdFlags |= 1;
  RecalcDaimyoTotals(0);
  out.gain = gain;
  return out;
}

LevyResult ApplyLevy(uint16_t busyo, uint8_t kuni) {
  KuniRecord& k = KuniTable[kuni];
  DaimyoRecord& p = Player();
  DecayBusyoLoyalty(busyo);
  SpendCp(kLevyCp);
  LevyResult out;
  // The amount is read from land and town before both are cut below, so the cut does not shrink
  // this turn's levy.
  out.amount = LevyAmount(k.land, k.town, SlgRandom(201));
  AddDaimyoMoney(PlayerDaimyoId, out.amount);
  // x is at most 16, so land and town keep 80 to 96 percent of their value. Example: x 10 keeps 90
  // percent.
  const int x = std::min(GetBusyoStat3(busyo) / 5, 16);
  k.land = static_cast<uint16_t>((x + 80) * k.land / 100);
  k.town = static_cast<uint16_t>((x + 80) * k.town / 100);
  RecalcDaimyoTotals(0);
  out.skill = GetSkillEffectValue(busyo, 28);
  const int drop = LevyMoodDrop(x, SlgRandom(100), out.skill);
  // Mood never falls below 1.
  k.mood = k.mood > drop ? static_cast<uint8_t>(k.mood - drop) : 1;
  // d runs from 1 to 30, so higher prestige loses a point more often. Example: prestige 10 loses
  // one on d from 1 to 9.
  const int d = SlgRandom(120) % 30 + 1;
  if (d < p.prestige && p.prestige > 0) --p.prestige;
  BusyoTable[busyo].cmdFlags |= 1;
  k.doneFlags |= 4;
  return out;
}

RewardRefusal CheckReward(uint16_t busyo) {
  // The check's own rule (the map draws the general's row by it).
  switch (RewardLoyaltyReason(busyo)) {
    case kReasonLoyaltyFixed:
      return RewardRefusal::kBond;
    case kReasonLoyaltyFull:
      return RewardRefusal::kLoyaltyFull;
    default:
      break;
  }
  // A nonzero result from CheckCommandAvailable counts as a refusal.
  if (GetBusyoDaimyo(busyo) != PlayerDaimyoId ||
      CheckCommandAvailable(kCmdReward, busyo, kNoSiro, PlayerDaimyoId, 0xFFFF))
    return RewardRefusal::kUnavailable;
  return RewardRefusal::kNone;
}

RewardResult PriceReward(bool wantLarge) {
  RewardResult out;
  // The large reward needs both the wish and the money for it. Otherwise the small one is priced,
  // and its own affordability decides kNoMoney.
  out.large = wantLarge && IsCommandCostAffordable(1);
  out.cost = GetRewardCost(out.large ? 1 : 0);
  if (!IsCommandCostAffordable(out.large ? 1 : 0)) out.refusal = RewardRefusal::kNoMoney;
  return out;
}

int ApplyReward(uint16_t busyo, const RewardResult& price) {
  // The done mark is set before the draw, and the money is spent after loyalty changes.
  BusyoTable[busyo].cmdFlags |= 1;
  const int rise = price.large ? SlgRandom(5) + 3 : SlgRandom(3) + 1;
  SetBusyoLoyalty(busyo, BusyoTable[busyo].loyalty + rise);
  SpendMoney(price.cost);
  RecalcDaimyoTotals(0);
  return rise;
}

uint16_t OpenRecruitment(uint8_t kuni) {
  uint16_t skilled = kNoBusyo;
  // GetKuniApplicants returns at most 254, so the cast fits and cannot collide with the 255 "not
  // recruited yet" marker.
  KuniTable[kuni].applicants = static_cast<uint8_t>(GetKuniApplicants(kuni, &skilled));
  SpendCp(kRecruitCp);
  return skilled;
}

void ApplyRecruit(uint16_t busyo, uint8_t kuni, int v) {
  KuniRecord& k = KuniTable[kuni];
  DaimyoRecord& p = Player();
  SetBusyoSoldiers(busyo, BusyoTable[busyo].soldiers + v);
  // Applicants floor at 0 and clan soldiers saturate at 0xFFFF. Each soldier costs one unit of
  // money.
  k.applicants = static_cast<uint8_t>(std::max(k.applicants - v, 0));
  p.soldiers = static_cast<uint16_t>(std::min(p.soldiers + v, 0xFFFF));
  SpendMoney(v);
  // The mood drop is measured against land before the land is reduced on the next line, and mood
  // is floored at 1.
  k.mood = static_cast<uint8_t>(std::max(k.mood - RecruitMoodDrop(k.mood, v, k.land), 1));
  k.land = static_cast<uint16_t>(std::max(k.land - v, 0));
  RecalcDaimyoTotals(0);
}

void BuyGunLot() {
  DaimyoRecord& p = Player();
  // The CP spent equals the clan's gun rate, the amount CommandCpPrice reports for the kCpGunRate
  // entry. The lot is capped at 254 because 255 marks "not bought".
  SpendCp(p.gunRate);
  p.gunsLeft = std::min<uint8_t>(p.gunsPerPurchase, 254);
}

int ApplyGuns(uint16_t busyo, int wanted, int price) {
  DaimyoRecord& p = Player();
  // price must be positive. Example: money 100, price 30 and wanted 5 give 3 guns.
  const int v = std::min(wanted, p.money / price);
  SetBusyoGuns(busyo, BusyoTable[busyo].guns + v);
  SpendMoney(price * v);
  p.gunsLeft = static_cast<uint8_t>(std::max(p.gunsLeft - v, 0));
  return v;
}

bool CanDoCastleWorks(uint16_t busyo, int levels) {
  // Money is checked first, then at least kCastleWorksCp CP.
  return IsSiroWorkAffordable(busyo, levels) && Player().cp >= kCastleWorksCp;
}

void ApplyCastleWorks(uint16_t busyo, uint16_t siro, int levels) {
  SiroRecord& c = SiroTable[siro];
  const int cost = SiroWorkCost(busyo, levels);
  Battle().BusyoGainExperience2(busyo);
  DecayBusyoLoyalty(busyo);
  SpendCp(kCastleWorksCp);
  SpendMoney(cost);
  BusyoTable[busyo].cmdFlags |= 1;
  // The sum is taken in int before the min, so the level stops at maxLevel without wrapping
  // uint8_t.
  c.level = static_cast<uint8_t>(std::min<int>(c.level + levels, c.maxLevel));
  c.turnFlags |= 1;
  RecalcDaimyoTotals(0);
}

int ApplyMove(uint16_t from, uint16_t to, const std::vector<int32_t>& marked) {
  // The per-general price is read once from the player's rank at the start.
  const int each = MoveCostPerBusyo(Player().rank);
  int moved = 0;
  for (int32_t g : marked) {
    // Only the player's own generals: another clan's general in a castle of the player's would
    // leave a castle holding two clans.
    if (g < 0 || g >= kBusyoCount || BusyoTable[g].siro != from ||
        GetBusyoDaimyo(static_cast<uint32_t>(g)) != PlayerDaimyoId)
      continue;
    // Stopping here rather than skipping is correct, because once money or room runs out no later
    // general can move. Room is retested each pass since every move fills a slot.
    if (Player().money < each || SiroBusyoRoom(to) <= 0) break;
    DecayBusyoLoyalty(static_cast<uint32_t>(g));
    const uint8_t c = GetBusyoDaimyo(static_cast<uint32_t>(g));
    const uint16_t slot = FindForceSlot(c, static_cast<uint32_t>(g));
    // A general with no force slot is passed over without being charged.
    if (slot >= kVassalSlots) continue;
    MoveSiroBusyo(from, to, c, static_cast<uint8_t>(slot), 0);
    BusyoTable[g].siro = to;
    SpendMoney(each);
    BusyoTable[g].cmdFlags |= 1;
    ++moved;
  }
  // One CP is spent for the move even when no general moved.
  SpendCp(kMoveCp);
  return moved;
}

int ApplyStationing(uint16_t siro, const std::vector<int32_t>& reserve) {
  int stationed = 0;
  for (int32_t g : reserve) {
    // Only the player's generals held in the reserve castle qualify.
    if (g < 0 || g >= kBusyoCount || !IsBusyoInKakuuSiro(static_cast<uint32_t>(g)) ||
        GetBusyoDaimyo(static_cast<uint32_t>(g)) != PlayerDaimyoId)
      continue;
    if (SiroBusyoRoom(siro) <= 0) break;
    // Only a successful transfer is marked and counted.
    if (MoveVassalToSiro(static_cast<uint32_t>(g), PlayerDaimyoId, siro)) {
      BusyoTable[g].cmdFlags |= 1;
      ++stationed;
    }
  }
  return stationed;
}

void BetrayAllyAt(uint16_t siro) {
  if (siro >= kSiroSlots) return;
  // The alliance broken is the one with the castle's current owner.
  BreakAlliance(SiroTable[siro].owner);
  DaimyoRecord& p = Player();
  p.prestige = static_cast<uint8_t>(std::max(0, p.prestige - 3));
  for (int i = 0; i < kVassalScan; ++i) {
    const uint16_t b = p.vassals[i];
    // Bonded generals keep their loyalty. Others lose 1 to 3, each with its own draw.
    if (b >= kBusyoCount || BusyoTable[b].loyalty == kBondedLoyalty) continue;
    AddBusyoLoyalty(b, -(SlgRandom(100) % 3 + 1));
  }
}

void ApplyInvade(const std::vector<int32_t>& generals, uint16_t siro, int cost, bool ally) {
  for (int32_t g : generals) {
    // Out-of-range ids are skipped. The cost is charged once for the whole group, after the marks.
    if (g < 0 || g >= kBusyoCount) continue;
    DecayBusyoLoyalty(static_cast<uint32_t>(g));
    BusyoTable[g].cmdFlags |= 1;
    BusyoTable[g].marchFlag = 1;
    BusyoTable[g].siro2 = siro;
  }
  SpendMoney(cost);
  if (ally) BetrayAllyAt(siro);
}

PlotResult ApplyPlot(uint16_t busyo, uint16_t siro, bool ally) {
  BusyoRecord& b = BusyoTable[busyo];
  DecayBusyoLoyalty(busyo);
  b.cmdFlags |= 1;
  PlotResult out;
  const int soldiers = b.soldiers, guns = b.guns;
  // A plotter with one soldier or fewer loses none. Guns are then cut to the soldier count, and
  // both losses are measured from the saved values.
  if (b.soldiers > 1) --b.soldiers;
  b.guns = std::min(b.guns, b.soldiers);
  out.soldiersLost = soldiers - b.soldiers;
  out.gunsLost = guns - b.guns;
  SiroRecord& t = SiroTable[siro];
  t.turnFlags |= 1;
  // Money, CP and any betrayal are settled before the success draw, so a failed plot still pays
  // them.
  SpendMoney(PlotCost(busyo));
  SpendCp(kPlotCp);
  if (ally) BetrayAllyAt(siro);
  // A failed plot returns here without recounting the clan's totals.
  if (!PlotSucceeds(GetBusyoStat2(busyo) / 5)) return out;
  out.succeeded = true;
  const int level = t.level;
  const int next = PlotNewLevel(level, GetSkillEffectValue(busyo, 34));
  // The castle keeps the new level only when it is lower. Otherwise the level is set to 1.
  // Example: level 10 with next 6 becomes 6, and with next 12 it becomes 1.
  t.level = static_cast<uint8_t>(level > next ? next : 1);
  if (DebugPlotSwitch || t.level == 0) {
    t.level = 1;
    t.owner = PlayerDaimyoId;
    t.lord = PlayerDaimyoId;
    out.taken = true;
  }
  RecalcDaimyoTotals(0);
  return out;
}

bool ApplyAlliance(uint16_t busyo, uint8_t clan) {
  DecayBusyoLoyalty(busyo);
  SpendCp(kAllianceCp);
  SpendMoney(kDiplomacyCost);
  BusyoTable[busyo].cmdFlags |= 1;
  DaimyoTable[clan].turnFlags |= 1;
  // Money is spent in full and half comes back on refusal. CP is not refunded.
  if (!DiplomacySucceeds(clan, busyo)) {
    AddDaimyoMoney(PlayerDaimyoId, kDiplomacyCost / 2);
    return false;
  }
  DaimyoRecord& p = Player();
  // d runs from 1 to 15, so low prestige rises more often. Example: prestige 5 rises when d is 6
  // to 15.
  const int d = SlgRandom(150) % 15 + 1;
  if (d > p.prestige && p.prestige < 20) ++p.prestige;
  FormAlliance(PlayerDaimyoId, clan);
  return true;
}

void PayPoach(uint16_t busyo, uint16_t target) {
  DecayBusyoLoyalty(busyo);
  SpendCp(kPoachCp);
  SpendMoney(kPoachCost);
  BusyoTable[busyo].cmdFlags |= 1;
  BusyoTable[target].cmdFlags |= 1;
}

void ApplyPoachWon(uint16_t target) {
  BusyoRecord& b = BusyoTable[target];
  // Example: stat 50 gives 50 - 30 = 20, cutting 20 percent of soldiers. A high enough stat makes
  // the factor negative, and the max turns that into no cut.
  const int cut = std::max(0, b.soldiers * (50 - GetBusyoStat1(target) / 5 * 3) / 100);
  b.soldiers = static_cast<uint8_t>(std::max(0, b.soldiers - cut));
  // A general with exactly one gun keeps it. Any other count is halved.
  if (b.guns != 1) b.guns = static_cast<uint8_t>(b.guns / 2);
  b.loyalty = kPoachedLoyalty;
  b.marchFlag = 0;
  b.siro2 = kNoSiro;
  // The record's soldiers, guns, loyalty and march fields are reset before the transfer to the
  // player clan.
  TransferBusyoToDaimyo(target, PlayerDaimyoId);
  DaimyoRecord& p = Player();
  const int draw = SlgRandom(100);
  if (draw < 18 - p.prestige && p.prestige < 20) ++p.prestige;
}

void LimitApplicantsToMoney(uint8_t kuni) {
  // Money above 254 still caps the count at 254, keeping 255 free for the "not recruited yet"
  // marker.
  if (kuni < kKuniSlots) KuniTable[kuni].applicants = static_cast<uint8_t>(std::min<int>(Player().money, 254));
}

void MarkClanTrained() { Player().turnFlags |= 4; }

void SetTrainingChoice(uint16_t busyo, uint16_t choice) {
  if (busyo < kBusyoCount) BusyoTable[busyo].trainingChoice = choice;
}

void StageUpTrained(uint16_t busyo) {
  // The growth mark is cleared only when StageUpBusyo reports a new stage.
  if (StageUpBusyo(busyo)) BusyoTable[busyo].growthMark = 0;
}

void BuyClanInfo(uint8_t clan) {
  // Clan turn bit 2 records that this clan's information was bought this turn, so later views are
  // free until a phase start clears it.
  if (!(DaimyoTable[clan].turnFlags & 2)) {
    SpendMoney(GetInfoCost(Player().rank));
    SpendCp(kInfoCp);
  }
  DaimyoTable[clan].turnFlags |= 2;
}

void MarkBusyoMet(uint16_t busyo) {
  if (busyo < kBusyoCount) BusyoFlagTable[busyo] |= 1;
}

void DeclareUnification() { UnificationStage = 2; }

// ---- Phase starts ----

void MarkPhaseStarted() { ActingSideFlag = 1; }

// 255 marks guns and applicants as not yet bought this turn. Clan bit 4 is the trained mark and
// bit 2 the information mark.
void ClearMilitaryTurnMarks() {
  DaimyoRecord& p = Player();
  p.gunsLeft = 255;
  for (int k = 0; k < kKuniSlots; ++k) KuniTable[k].applicants = 255;
  for (uint16_t b : p.vassals)
    if (b < kBusyoCount) BusyoTable[b].cmdFlags &= static_cast<uint8_t>(~3);
  for (DaimyoRecord& d : DaimyoTable) d.turnFlags &= static_cast<uint8_t>(~4);
  ClearAllKuniFlag8();
  for (DaimyoRecord& d : DaimyoTable) d.turnFlags &= static_cast<uint8_t>(~2);
}

void ClearPoliticsTurnMarks() {
  // Castle bit 1 is the worked or plotted mark, which castle works and plots set.
  for (int s = 0; s < kSiroCount; ++s) SiroTable[s].turnFlags &= static_cast<uint8_t>(~1);
  if (PlayerDaimyoId < kDaimyoInPlay)
    for (int i = 0; i < kVassalScan; ++i) {
      const uint16_t b = DaimyoTable[PlayerDaimyoId].vassals[i];
      if (b >= kBusyoCount) continue;
      // Only the player's vassals have their march target cleared here.
      BusyoTable[b].siro2 = kNoSiro;
      BusyoTable[b].cmdFlags &= static_cast<uint8_t>(~3);
    }
  for (BusyoRecord& b : BusyoTable) b.cmdFlags &= static_cast<uint8_t>(~3);
  // Clears the flood, market and levy done bits, then bit 8 below.
  for (int k = 0; k < kKuniCount; ++k) KuniTable[k].doneFlags &= static_cast<uint8_t>(~7);
  for (int c = 0; c < kDaimyoInPlay; ++c) DaimyoTable[c].turnFlags &= static_cast<uint8_t>(~1);
  for (KuniRecord& k : KuniTable) k.doneFlags &= static_cast<uint8_t>(~8);
  for (DaimyoRecord& d : DaimyoTable) d.turnFlags &= static_cast<uint8_t>(~2);
}

void ClearStrategyTurnMarks() {
  // Clears bits 1 and 2 of every general's command flags, not only the player's.
  for (BusyoRecord& b : BusyoTable) b.cmdFlags &= static_cast<uint8_t>(~3);
  for (int s = 0; s < kSiroCount; ++s) SiroTable[s].turnFlags &= static_cast<uint8_t>(~1);
  ClearAllKuniFlag8();
  for (DaimyoRecord& d : DaimyoTable) d.turnFlags &= static_cast<uint8_t>(~2);
}
