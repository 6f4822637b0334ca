/*
 * Runs one season turn as a resumable step machine. RunSeasonTurn first does the immediate work:
 * season start, turn announcement, country growth and income. It then steps through general
 * growth, random events with the recounts that follow, rank changes, the harvest-season upkeep,
 * new generals' appearance and succession, and ends with SeasonEndWork's recounts and summary.
 * Each long part is a child step that keeps its cursor in g_TurnWork.season, so it can wait on a
 * message or dialog and resume on the next call.
 */
#include "world/turn/season_turn.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/frame_wait.h"
#include "core/step_machine.h"
#include "world/turn/step_child.h"
#include "world/placement.h"
#include "world/slg_dialog_contract.h"
#include "world/slg_util.h"
#include "world/turn/turn_ports.h"
#include "world/turn/slg_sound_port.h"
#include "world/turn/turn_loop.h"
#include "world/turn/turn_state.h"
#include "world/player_questions.h"
#include "world/world_ports.h"
#include "world/world_queries.h"
#include "world/world_tables.h"

namespace {

// Step numbers of RunSeasonTurn; growth runs first although it has the highest number, and events
// follow it by a jump.
enum : uint32_t {
  kSeasonEvents = 2,
  kSeasonRank = 3,
  kSeasonUpkeep = 4,
  kSeasonAppear = 5,
  kSeasonSuccession = 6,
  kSeasonEmptySlot = 7,
  kSeasonEnd = 8,
  kSeasonGrowth = 9
};

// A child step that finishes on its first call.
int FinishAtOnce() {
  if (StepCheckDone()) return 0;
  StepBegin();
  StepFinish();
  return 0;
}

bool ClanHasHeadField(int clan) { return DaimyoTable[clan].head != kNoBusyo; }

void Message(const char* text) { SlgScene().ShowMessage(text, 7, false); }
void ClearMessage() { SlgScene().ShowMessage("", 7, true); }

void SelectCurrentKuni() { SelectSlgKuni(CurrentKuniId == kNoKuni ? -1 : CurrentKuniId, true); }

void RefreshPlayer() {
  RecalcDaimyoTotals(0);
  RefreshSlgMainMap(1, -1, 0);
}

int Clamp16(int v) { return v < 0 ? 0 : (v > 0xFFFF ? 0xFFFF : v); }

// Loyalty of a vassal whose loyalty is not fixed by a bond.
bool LoyaltyMovable(uint16_t b) { return b < kBusyoCount && !IsBusyoLoyaltyFixed(b); }

// Each vassal of the first 252 slots with loyalty above 1 loses 1 with chance 25 in 100.
void RankRiseLoyaltyLoss(int clan) {
  for (int i = 0; i < kVassalScan; ++i) {
    uint16_t b = DaimyoTable[clan].vassals[i];
    if (!LoyaltyMovable(b) || BusyoTable[b].loyalty <= 1) continue;
    if (SlgRandom(100) < 25) --BusyoTable[b].loyalty;
  }
}

int RankBonus(int rank, int quotient) {
  int bonus = rank <= 1 ? 2 : (rank == 2 ? 4 : 6);
  return quotient >= 10 ? bonus - 1 : bonus;
}

}  // namespace

// ---- Helpers ----

int BaseCommandPoints(int clan) {
  if (clan < 0 || clan >= kDaimyoInPlay) return 0;
  const DaimyoRecord& d = DaimyoTable[clan];
  int q = d.head < kBusyoCount ? GetBusyoStat3(d.head) / 5 : 0;
  return q + RankBonus(d.rank, q);
}

// Advances a general at stage 1 or 2 when the next block has a nonzero first stat and progress has
// reached SystemTableWord(0). The threshold is subtracted, so progress 130 against 100 leaves 30,
// and the next block replaces the current stats.
bool StageUpBusyo(uint32_t busyo) {
  if (busyo >= kBusyoCount) return false;
  BusyoRecord& b = BusyoTable[busyo];
  if (b.stage < 1 || b.stage >= 3) return false;
  const BusyoStatBlock& next = b.stageBlock[b.stage];
  const int32_t threshold = SystemTableWord(0);
  if (next.stat[0] == 0 || static_cast<int32_t>(b.progress) < threshold) return false;
  b.progress = static_cast<uint16_t>(b.progress - threshold);
  b.cur = next;
  ++b.stage;
  return true;
}

// Only the first clan listing the general counts. It is returned when its head stands at a castle
// and it has a free vassal slot; otherwise the search ends with kNoDaimyo.
uint8_t FindFreeClanOfBusyo(uint32_t busyo) {
  if (busyo >= kBusyoCount) return kNoDaimyo;
  for (int c = 0; c < kDaimyoInPlay; ++c) {
    const DaimyoRecord& d = DaimyoTable[c];
    bool holds = false, free = false;
    for (int i = 0; i < kVassalScan; ++i) {
      holds |= d.vassals[i] == busyo;
      free |= d.vassals[i] == kNoBusyo;
    }
    if (!holds) continue;
    bool headPlaced = d.head < kBusyoCount && d.head != NullBusyoId && BusyoTable[d.head].siro != kNoSiro;
    return headPlaced && free ? static_cast<uint8_t>(c) : kNoDaimyo;
  }
  return kNoDaimyo;
}

// Names are fixed-width fields: leading spaces are skipped, and the word runs to a space, a NUL or
// the field's end. The given name matches when it begins with that word, so the first such country
// in table order wins; blank entries never match.
uint8_t GetKuniIdByName(const char* name) {
  if (!name) return kNoKuni;
  for (int k = 0; k < kKuniCount; ++k) {
    const char* n = KuniTable[k].name;
    size_t i = 0;
    while (i < kKuniNameLen && n[i] == ' ') ++i;
    size_t len = 0;
    while (i + len < kKuniNameLen && n[i + len] && n[i + len] != ' ') ++len;
    if (len == 0) continue;
    if (std::strncmp(name, n + i, len) == 0) return static_cast<uint8_t>(k);
  }
  return kNoKuni;
}

const char* GetRegionName(int region) {
  static const char* const kNames[10] = {"東北", "関東", "東海", "甲信", "北陸",
                                         "近畿", "山陰", "山陽", "四国", "九州"};
  return region >= 0 && region < 10 ? kNames[region] : nullptr;
}

// ---- Recomputations ----

void RecalcPlayerShares() {
  for (int k = 0; k < kKuniCount; ++k)
    KuniTable[k].playerShare =
        static_cast<uint8_t>(PlayerDaimyoId < kDaimyoInPlay ? GetDaimyoKuniShare(k, PlayerDaimyoId) : 0);
  SelectCurrentKuni();
}

void RecalcAllRevenues() {
  for (int c = 0; c < kDaimyoInPlay; ++c) {
    int revenue = 0;
    // Each country's part is truncated on its own: land 300 at a share of 50 adds 150, and at 33
    // it adds 99.
    for (int k = 0; k < kKuniCount; ++k) revenue += KuniTable[k].land * GetDaimyoKuniShare(k, c) / 100;
    DaimyoTable[c].revenue = static_cast<uint16_t>(Clamp16(revenue));
  }
  for (int k = 0; k < kKuniCount; ++k)
    KuniTable[k].total = static_cast<uint16_t>(Clamp16(KuniTable[k].land + KuniTable[k].town * 4 / 10));
  RefreshPlayer();
  SelectCurrentKuni();
}

void RecalcKuniOwners() {
  for (int k = 0; k < kKuniCount; ++k) {
    // The first clan in index order with a share of 80 or more holds the country; if none reaches
    // it, the country has no holder.
    KuniTable[k].holder = kNoDaimyo;
    for (int c = 0; c < kDaimyoInPlay; ++c)
      if (GetDaimyoKuniShare(k, c) >= 80) {
        KuniTable[k].holder = static_cast<uint8_t>(c);
        break;
      }
  }
}

void RecalcSoldierTotals() {
  for (int c = 0; c < kDaimyoInPlay; ++c) {
    int sum = 0;
    for (int i = 0; i < kVassalScan; ++i)
      if (const BusyoRecord* b = BusyoPtr(DaimyoTable[c].vassals[i])) sum += b->soldiers;
    DaimyoTable[c].soldiers = static_cast<uint16_t>(Clamp16(sum));
  }
  RefreshPlayer();
}

void RecalcCommandPoints() {
  for (int c = 0; c < kDaimyoInPlay; ++c) {
    if (!ClanHasHeadField(c)) continue;
    // In a wide type, then capped: the byte never wraps.
    int v = BaseCommandPoints(c);
    // Points carry over but are capped at 130% of the base: base 10 with 5 left gives min(15, 13)
    // = 13.
    int points = std::min(DaimyoTable[c].cp + v, v * 13 / 10);
    DaimyoTable[c].cp = static_cast<uint8_t>(std::clamp(points, 0, 255));
  }
  RefreshPlayer();
}

void RecalcRecruitBases() {
  for (int k = 0; k < kKuniCount; ++k) {
    KuniRecord& r = KuniTable[k];
    // The base saturates at 255 instead of wrapping, so a larger country never gets fewer.
    int base = std::min((SlgRandom(40) + 30) * r.land / 1000, 255);
    r.recruitBase = static_cast<uint8_t>(base * r.mood / 100);
  }
}

void RecalcGunRates() {
  static const int kGunKuni[4] = {30, 36, 39, 66};
  for (int c = 0; c < kDaimyoInPlay; ++c) {
    // The weight falls by one every ten years from 1550 and is 1 from 1600 on, with earlier years
    // clamped to 5; 1565 gives 4. Holding any of the four listed countries lowers it by one more,
    // never below 1, and the per-purchase figure is 6 - w, from 1 to 5.
    int w = GameYear < 1600 ? 5 - (static_cast<int>(GameYear) - 1550) / 10 : 1;
    w = std::clamp(w, 1, 5);
    bool port = false;
    for (int k : kGunKuni) port |= KuniTable[k].holder == c;
    if (port && w > 1) --w;
    DaimyoTable[c].gunRate = static_cast<uint8_t>(w);
    DaimyoTable[c].gunsPerPurchase = static_cast<uint8_t>(6 - w);
  }
}

void MoveIndependentGenerals() {
  // Five countries are drawn with repeats allowed. Each independent general at a castle in a drawn
  // country grows soldiers and raises the castle through AiTurn.
  for (int n = 0; n < 5; ++n) {
    const int kuni = SlgRandom(kKuniCount);
    for (int i = 0; i < kDokuSlots; ++i) {
      uint16_t b = DokuBusyoList[i];
      if (b >= kBusyoCount) continue;
      const SiroRecord* s = SiroPtr(BusyoTable[b].siro);
      if (!s || s->kuni != kuni) continue;
      AiTurn().IndependentGrowSoldiers(i);
      AiTurn().IndependentRaiseCastle(i);
    }
  }
}

void DriftLoyalty() {
  // Three passes raise loyalty and three lower it, each on a randomly drawn clan that may repeat.
  // Bonded generals, those at KakuuSiroId and those with fixed loyalty are left alone; a gain
  // stops at 16 and a loss at 1.
  for (int pass = 0; pass < 6; ++pass) {
    const bool gain = pass < 3;
    const int clan = SlgRandom(kDaimyoInPlay);
    if (!ClanHasHeadField(clan)) continue;
    for (int i = 0; i < kVassalScan; ++i) {
      uint16_t b = DaimyoTable[clan].vassals[i];
      if (b >= kBusyoCount || BusyoTable[b].kizuna != 0) continue;
      if (SlgRandom(100) >= 25) continue;
      BusyoRecord& g = BusyoTable[b];
      if (g.siro == KakuuSiroId || IsBusyoLoyaltyFixed(b)) continue;
      if (gain && g.loyalty >= 1 && g.loyalty <= 15) ++g.loyalty;
      if (!gain && g.loyalty > 1) --g.loyalty;
    }
  }
}

// ---- Season parts ----

void SeasonStart() {
  SlgScenePort& scene = SlgScene();
  const uint8_t p = PlayerDaimyoId;
  scene.SetCurrentDaimyo(p);
  // When the current country holds no castle of the player, the view moves to the player's home
  // country.
  if (p < kDaimyoInPlay && !DaimyoHasSiroInKuni(CurrentKuniId, p)) SelectSlgKuni(GetDaimyoHomeKuni(p), true);
  scene.SetSelMode(9);
  scene.LockMapButtons(false);
  scene.SetPhase(0);
  ResetKuniColors();
  if (p < kDaimyoInPlay)
    for (int i = 0; i < kVassalScan; ++i)
      if (BusyoRecord* b = BusyoPtr(DaimyoTable[p].vassals[i])) b->cmdFlags &= static_cast<uint8_t>(~0x03);
  RecalcDaimyoTotals(0);
}

void AnnounceTurn() {
  ++TurnCounter;
  // Four seasons make a year. Auto-run is stopped only at a year change, once TurnCounter has
  // reached AutoRunLastTurn.
  if (++SeasonIndex >= 4) {
    SeasonIndex = 0;
    ++GameYear;
    if (IsAutoRun() && TurnCounter >= AutoRunLastTurn) SetAutoRun(false);
  }
  char text[64];
  std::snprintf(text, sizeof text, "%4dターンになりました", TurnCounter);
  Message(text);
  SetFrameWait(200, WaitFor::kReading);
  SlgScene().SetPhase(0);
}

void GrowKuni() {
  // Below half its limit a value grows by 1.5% of the limit, otherwise by 0.75%, at least 1 and
  // never past the limit: with limit 1000, 400 becomes 415 and 600 becomes 607.
  auto grow = [](int cur, int max) {
    int add = cur < max / 2 ? max * 3 / 200 : max * 3 / 400;
    return static_cast<uint16_t>(std::min(cur + std::max(add, 1), max));
  };
  for (int k = 0; k < kKuniCount; ++k) {
    KuniRecord& r = KuniTable[k];
    r.land = grow(r.land, r.landLimit);
    r.town = grow(r.town, r.townLimit);
    // Mood gains a random step, drawn from a larger range while mood is 50 or below, capped at
    // 100.
    int mood = r.mood + (r.mood < 51 ? SlgRandom(3) : SlgRandom(2));
    r.mood = static_cast<uint8_t>(std::min(mood, 100));
  }
  SelectCurrentKuni();
}

void PayIncome() {
  // AnnounceTurn has already advanced SeasonIndex. Season 2 is the harvest, which is also the only
  // season RunUpkeep charges.
  const bool harvest = SeasonIndex == 2;
  for (int c = 0; c < kDaimyoInPlay; ++c) {
    int income = 0;
    for (int k = 0; k < kKuniCount; ++k) income += GetKuniIncome(k, c, harvest);
    DaimyoRecord& d = DaimyoTable[c];
    d.money = static_cast<uint16_t>(std::min(d.money + income, 65000));
    if (c == PlayerDaimyoId) {
      g_TurnWork.season.income = income;
      RecalcDaimyoTotals(0);
    }
  }
}

void ShuffleClanOrder() {
  // Each position swaps with one drawn from the first 58 entries, so ClanOrderList must hold at
  // least 58.
  for (int i = 0; i < kDaimyoInPlay; ++i) std::swap(ClanOrderList[i], ClanOrderList[SlgRandom(58)]);
}

// P is prestige times revenue over 50, S the vassals' fourth stats, H half their soldiers and L
// the clan's castle levels. At rank 2 with L 6, H 40, S 100 and P 10, upkeep is 12 + 20 + 100 + 10
// = 142. Rank 3 adds more above revenues of 2000 and 3000.
int DaimyoUpkeep(int clan) {
  const DaimyoRecord& d = DaimyoTable[clan];
  int P = d.prestige * d.revenue / 50;
  int S = 0, H = 0, L = 0;
  for (int i = 0; i < kVassalScan; ++i) {
    uint16_t b = d.vassals[i];
    if (b >= kBusyoCount) continue;
    S += BusyoTable[b].cur.stat[3];
    H += BusyoTable[b].soldiers / 2;
  }
  for (int s = 0; s < kSiroSlots; ++s)
    if (IsSiroInUse(s) && SiroTable[s].owner == clan) L += SiroTable[s].level;
  switch (d.rank) {
    case 0:
    case 1:
      return S / 2 + L + P;
    case 2:
      return 2 * L + H / 2 + S + P;
    default: {
      int u = H / 2 + 3 * L + S + P;
      if (d.revenue > 2000) u += H / 2;
      if (d.revenue > 3000) u += S / 2;
      return u;
    }
  }
}

namespace {

// One debt stage over the clan; each pass must pay something, so a stage with nothing left to
// give ends instead of looping.
void PayDebtStage(int clan, int stage, int32_t& debt) {
  DaimyoRecord& d = DaimyoTable[clan];
  for (bool paid = true; paid && debt > 0;) {
    paid = false;
    // Stage 0 lowers each castle above level 1 by one for 2 of debt, so the debt can end at -1.
    // Stage 1 takes 2 soldiers from each vassal above 2 for 1 of debt, trimming his guns and the
    // clan total. Stage 2 takes 1 loyalty from each movable vassal above 1.
    if (stage == 0) {
      for (int s = 0; s < kSiroSlots && debt > 0; ++s) {
        if (!IsSiroInUse(s) || SiroTable[s].owner != clan || SiroTable[s].level <= 1) continue;
        --SiroTable[s].level;
        debt -= 2;
        paid = true;
      }
    } else {
      for (int i = 0; i < kVassalScan && debt > 0; ++i) {
        uint16_t b = d.vassals[i];
        if (b >= kBusyoCount) continue;
        BusyoRecord& g = BusyoTable[b];
        if (stage == 1) {
          if (g.soldiers <= 2) continue;
          g.soldiers = static_cast<uint8_t>(g.soldiers - 2);
          if (g.guns > g.soldiers) g.guns = g.soldiers;
          d.soldiers = static_cast<uint16_t>(d.soldiers >= 2 ? d.soldiers - 2 : 0);
        } else {
          if (g.loyalty <= 1 || IsBusyoLoyaltyFixed(b)) continue;
          --g.loyalty;
        }
        debt -= 1;
        paid = true;
      }
    }
  }
}

}  // namespace

// Runs only in season 2. A clan whose money covers its upkeep pays it; otherwise money drops to 0
// and the rest is worked off through the three PayDebtStage stages, one per call. With money 100
// and upkeep 105, three castle levels meet the debt of 5, reaching -1, and the clan keeps 1.
int RunUpkeep() {
  if (StepCheckDone()) return 0;
  SeasonWork& w = g_TurnWork.season;
  if (StepBegin()) {
    w.upkeep = 0;
    w.upkeepClan = 0;
    w.debt = 0;
    w.debtStage = -1;
    if (SeasonIndex != 2) {
      StepFinish();
      return 0;
    }
  }
  for (; w.upkeepClan < kDaimyoInPlay; ++w.upkeepClan) {
    const int c = w.upkeepClan;
    DaimyoRecord& d = DaimyoTable[c];
    // A clan already in its debt stages resumes below without a second check; upkeepClan advances
    // only once that clan is settled.
    if (w.debtStage < 0) {
      if (!ClanHasHeadField(c)) continue;
      int u = DaimyoUpkeep(c);
      if (c == PlayerDaimyoId) w.upkeep = u;
      if (d.money >= u) {
        d.money = static_cast<uint16_t>(d.money - u);
        if (c == PlayerDaimyoId) RefreshPlayer();
        continue;
      }
      w.debt = u - d.money;
      d.money = 0;
      w.debtStage = 0;
    }
    // One stage per logic step while a debt is left.
    if (w.debtStage < 3 && w.debt > 0) {
      PayDebtStage(c, w.debtStage, w.debt);
      ++w.debtStage;
      return kStepRunning;
    }
    // Overpaid (castle levels pay 2) comes back; a debt left after all stages is dropped.
    d.money = static_cast<uint16_t>(w.debt < 0 ? -w.debt : 0);
    w.debt = 0;
    w.debtStage = -1;
    ClearMessage();
    if (c == PlayerDaimyoId) RefreshPlayer();
  }
  StepFinish();
  return 0;
}

int UpdateDaimyoRank() {
  if (StepCheckDone()) return 0;
  SeasonWork& w = g_TurnWork.season;
  if (StepBegin()) {
    w.rankClan = 0;
    w.rankStage = 0;
  }
  // Only the player's clan outside auto-run gets the sound, message and wait; true makes the
  // caller return so the wait is seen.
  auto announce = [](int clan, const char* pattern) {
    if (clan != PlayerDaimyoId || IsAutoRun()) return false;
    SlgSound().PlaySlgSe(5, 5, 0);
    char text[96];
    std::snprintf(text, sizeof text, pattern, GetDaimyoName(static_cast<uint32_t>(clan), true));
    Message(text);
    SelectCurrentKuni();
    RefreshSlgMainMap(1, -1, 0);
    SetFrameWait(MessageTime(), WaitFor::kReading);
    return true;
  };
  // The loop's increment resets rankStage for each clan. A return after an announcement resumes
  // the same clan at its next stage, which clears the message.
  for (; w.rankClan < kDaimyoInPlay; ++w.rankClan, w.rankStage = 0) {
    const int c = w.rankClan;
    DaimyoRecord& d = DaimyoTable[c];
    if (w.rankStage == 0) {
      const int best = GetDaimyoMaxKuniShare(c);
      if (best >= 50 && d.rank == 0) d.rank = 1;
      w.rankStage = 1;
      if (best >= 80 && d.rank == 1) {
        d.rank = 2;
        if (d.prestige < 20) ++d.prestige;
        RankRiseLoyaltyLoss(c);
        if (announce(c, "%sは小大名になりました")) return kStepRunning;
      }
    }
    if (w.rankStage == 1) {
      if (c == PlayerDaimyoId && !IsAutoRun()) ClearMessage();
      w.rankStage = 2;
      if (d.revenue >= 1000 && d.rank == 2) {
        d.rank = 3;
        if (d.prestige < 20) ++d.prestige;
        RankRiseLoyaltyLoss(c);
        if (announce(c, "%sは戦国大名になりました")) return kStepRunning;
      }
    }
    if (c == PlayerDaimyoId && !IsAutoRun()) ClearMessage();
  }
  StepFinish();
  return 0;
}

int RunGrowBusyo() {
  if (StepCheckDone()) return 0;
  SeasonWork& w = g_TurnWork.season;
  SlgScenePort& scene = SlgScene();
  if (StepBegin()) {
    w.growthStage = 0;
    // Every general tries StageUpBusyo, but only the player's generals with growthMark join the
    // growth list, and grownWord marks those that grew. growthMark is cleared for all.
    for (uint32_t g = 0; g < kBusyoCount; ++g) {
      BusyoRecord& b = BusyoTable[g];
      b.grownWord = 0;
      const bool grew = StageUpBusyo(g);
      if (b.growthMark && PlayerDaimyoId < kDaimyoInPlay && GetBusyoDaimyo(g) == PlayerDaimyoId) {
        scene.AddToListA(static_cast<int>(g));
        if (grew) b.grownWord = 1;
      }
      b.growthMark = 0;
    }
    if (IsAutoRun() || !scene.IsListANotEmpty()) {
      StepFinish();
      return 0;
    }
    scene.OpenDialog(slgdlg::kGrowth, 0, 0, 0);
    w.growthStage = 1;
    return kStepRunning;
  }
  // The dialog step ends when the dialog is gone or the questions report the list as read.
  if (scene.IsNoDialog() || Questions().GrowthListRead()) {
    scene.FinishDialog();
    StepFinish();
    return 0;
  }
  return kStepRunning;
}

namespace {

// Where a new general would go: fills clan, castle (513 the fictional castle) and vassal slot.
// False when nobody can receive him.
bool FindAppearancePlace(uint32_t g, int& clan, int& siro, int& slot) {
  BusyoRecord& b = BusyoTable[g];
  clan = kNoDaimyo;
  siro = kNoSiro;
  slot = -1;
  if (b.patron != kNoBusyo) b.appearDaimyo = FindFreeClanOfBusyo(b.patron);
  // Without a clan, one random castle in the general's appearance country is tried. It must be in
  // use, owned by a clan in play and have its last list1 entry empty.
  if (b.appearDaimyo == kNoDaimyo) {
    const KuniRecord* k = b.appearKuni < kKuniCount ? &KuniTable[b.appearKuni] : nullptr;
    if (!k || k->firstSiro > k->lastSiro || k->lastSiro >= kSiroSlots) return false;
    int s = k->firstSiro + SlgRandom(static_cast<uint8_t>(std::min(k->lastSiro - k->firstSiro + 1, 255)));
    if (!IsSiroInUse(s)) return false;
    int owner = SiroTable[s].owner;
    if (owner >= kDaimyoInPlay || SiroTable[s].list1[kSiroListLen - 1].slot != kNoSlot) return false;
    clan = owner;
    siro = s;
  } else {
    const int a = b.appearDaimyo;
    if (a >= kDaimyoInPlay) return false;
    const uint16_t head = DaimyoTable[a].head;
    if (head >= kBusyoCount || head == NullBusyoId) return false;
    const uint16_t hs = BusyoTable[head].siro;
    // With a clan, its head's place decides: the owner given for the fictional castle he is at, or
    // his real castle's owner. A head at neither leaves no clan.
    if (hs == KakuuSiroId) {
      clan = GetKakuuOwner(head);
      siro = KakuuSiroId;
    } else if (IsSiroInUse(hs)) {
      clan = SiroTable[hs].owner;
      siro = hs;
    }
    if (clan >= kDaimyoInPlay) return false;
  }
  for (int i = 0; i < kVassalScan && slot < 0; ++i)
    if (DaimyoTable[clan].vassals[i] == kNoBusyo) slot = i;
  if (slot < 0) return false;
  // A clan with a fictional castle always receives him there. Otherwise the chosen castle takes
  // him, or failing that its first neighbour owned by the clan whose last entry is free.
  if (GetDaimyoKakuuSiro(static_cast<uint32_t>(clan)) != kNoSiro) {
    siro = KakuuSiroId;
    return true;
  }
  if (siro == KakuuSiroId || !IsSiroInUse(siro)) return false;
  if (SiroTable[siro].list1[kSiroListLen - 1].slot == kNoSlot) return true;
  for (uint16_t n : SiroTable[siro].neighbours)
    if (IsSiroInUse(n) && SiroTable[n].owner == clan && SiroTable[n].list1[kSiroListLen - 1].slot == kNoSlot) {
      siro = n;
      return true;
    }
  return false;
}

void ShowPlacing(int clan, int siro, int kind) {
  if (siro == KakuuSiroId)
    ColorDaimyoKuni(static_cast<uint32_t>(clan), kind == 2 ? 5 : 7);
  else
    ShowKuniEventEffect(SiroTable[siro].kuni, kind, kind);
}

// The new general fills the castle's last list1 entry, the one checked empty before, and
// SortSiroSlots then reorders the list.
void PlaceNewBusyo(uint32_t g, int clan, int siro, int slot) {
  if (siro == KakuuSiroId) {
    AddBusyoToCastle(static_cast<int32_t>(g), clan, true);
  } else {
    DaimyoTable[clan].vassals[slot] = static_cast<uint16_t>(g);
    BusyoTable[g].siro = static_cast<uint16_t>(siro);
    SiroTable[siro].list1[kSiroListLen - 1] = {static_cast<uint8_t>(clan), static_cast<uint8_t>(slot)};
    SortSiroSlots(static_cast<uint32_t>(siro));
  }
}

bool AiTakesBusyo(uint32_t g, int clan) {
  // A clan of 30 generals or fewer takes anyone; a larger one takes only a general with 30 or more
  // in his first or third stat.
  if (CountDaimyoBusyo(static_cast<uint32_t>(clan)) <= 30) return true;
  return GetBusyoStat1(g) >= 30 || GetBusyoStat3(g) >= 30;
}

}  // namespace

int RunBusyoAppearance() {
  if (StepCheckDone()) return 0;
  SeasonWork& w = g_TurnWork.season;
  SlgScenePort& scene = SlgScene();
  if (StepBegin()) {
    w.appearBusyo = 0;
    w.appearStage = 0;
  }
  // appearStage walks one general through four steps: 0 chooses and announces, 1 opens the
  // player's dialog, 2 waits for the answer, and 3 places or drops him and moves on.
  while (w.appearBusyo < kBusyoCount) {
    const uint32_t g = static_cast<uint32_t>(w.appearBusyo);
    BusyoRecord& b = BusyoTable[g];
    const bool player = w.appearClan == PlayerDaimyoId;
    switch (w.appearStage) {
      // A general comes forward only from year 1500 + appearYear on, only while not at a castle,
      // and only on a 25 in 100 roll; 255 marks one who never will.
      case 0: {
        // Record 1999 is the "no general" entry: it never comes forward.
        if (g == NullBusyoId || b.appearYear == 255 || 1500 + b.appearYear > GameYear || b.siro != kNoSiro ||
            SlgRandom(100) >= 25) {
          ++w.appearBusyo;
          continue;
        }
        int clan, siro, slot;
        if (!FindAppearancePlace(g, clan, siro, slot)) {
          ++w.appearBusyo;
          continue;
        }
        w.appearClan = clan;
        w.appearSiro = siro;
        w.appearSlot = slot;
        ShowPlacing(clan, siro, 2);
        const bool toPlayer = clan == PlayerDaimyoId;
        // The player's clan counts as taking the general for now; its answer can still turn him
        // away.
        w.appearTaken = toPlayer ? 1 : (AiTakesBusyo(g, clan) ? 1 : 0);
        if (!w.appearTaken) {
          w.appearStage = 3;
          continue;
        }
        char text[128];
        if (siro == KakuuSiroId)
          std::snprintf(text, sizeof text, "%sに%sが登場しました", GetDaimyoName(static_cast<uint32_t>(clan), false),
                        GetBusyoName(g));
        else
          std::snprintf(text, sizeof text, "%s城に%sが登場しました", GetSiroName(static_cast<uint32_t>(siro), false),
                        GetBusyoName(g));
        Message(text);
        SetFrameWait(MessageTime(), WaitFor::kReading);
        w.appearStage = 1;
        return kStepRunning;
      }
      case 1:
        if (player) {
          b.kizuna = 0;
          scene.OpenDialog(slgdlg::kNewGeneral, static_cast<int>(g), slgdlg::new_general::kAppeared, 0);
          // Under auto-run the dialog is closed at once and the general is taken.
          if (!IsAutoRun()) {
            w.appearStage = 2;
            return kStepRunning;
          }
          scene.FinishDialog();
        }
        w.appearStage = 3;
        continue;
      case 2: {
        const Reply r = Questions().TakeNewGeneral(static_cast<int>(g));
        if (r == Reply::kYes) {
          SlgSound().PlayGeneralVoice(2, static_cast<int>(g), 0);
        } else if (r == Reply::kNo) {
          // A refusal sets appearYear to 255 so he never comes forward again. A dialog closed
          // without an answer leaves him taken.
          b.appearYear = 255;
          w.appearTaken = 0;
        } else if (!scene.IsNoDialog()) {
          return kStepRunning;
        }
        scene.FinishDialog();
        w.appearStage = 3;
        continue;
      }
      default: {
        ShowPlacing(w.appearClan, w.appearSiro, 7);
        if (w.appearTaken) PlaceNewBusyo(g, w.appearClan, w.appearSiro, w.appearSlot);
        ClearMessage();
        if (w.appearTaken && player) RefreshPlayer();
        w.appearStage = 0;
        w.appearClan = kNoDaimyo;
        ++w.appearBusyo;
        continue;
      }
    }
  }
  StepFinish();
  return 0;
}

// Runs after the season's parts. The gun rates use the holders RecalcKuniOwners set in the events
// step. The summary shows upkeep 0 outside season 2, because RunUpkeep clears it each season.
void SeasonEndWork() {
  RecalcCommandPoints();
  RecalcRecruitBases();
  RecalcGunRates();
  RecalcSoldierTotals();
  MoveIndependentGenerals();
  DriftLoyalty();
  char text[96];
  std::snprintf(text, sizeof text, "今期の収入は %d でした\n支出は %d でした", g_TurnWork.season.income,
                g_TurnWork.season.upkeep);
  Message(text);
  SetFrameWait(8 * MessageTime(), WaitFor::kReading);
}

// The immediate parts run in the first call. Growth then comes before events by a jump, upkeep is
// followed by a new clan order, and the last part ends the turn after SeasonEndWork. An unknown
// step restarts at growth.
int RunSeasonTurn() {
  if (StepCheckDone()) return 0;
  if (StepBegin()) {
    SeasonStart();
    AnnounceTurn();
    GrowKuni();
    PayIncome();
    StepJump(kSeasonGrowth);
    return kStepRunning;
  }
  switch (StepGet()) {
    case kSeasonGrowth:
      if (RunChild(RunGrowBusyo)) StepJump(kSeasonEvents);
      return kStepRunning;
    case kSeasonEvents:
      if (!RunChild([] { AiTurn().RunRandomEvents(); })) return kStepRunning;
      RecalcPlayerShares();
      RecalcAllRevenues();
      RecalcKuniOwners();
      StepNext();
      return kStepRunning;
    case kSeasonRank:
      if (RunChild(UpdateDaimyoRank)) StepNext();
      return kStepRunning;
    case kSeasonUpkeep:
      if (!RunChild(RunUpkeep)) return kStepRunning;
      ShuffleClanOrder();
      StepNext();
      return kStepRunning;
    case kSeasonAppear:
      if (RunChild(RunBusyoAppearance)) StepNext();
      return kStepRunning;
    case kSeasonSuccession:
      if (RunChild([] { AiTurn().RunSuccession(); })) StepNext();
      return kStepRunning;
    case kSeasonEmptySlot:
      if (!RunChild(FinishAtOnce)) return kStepRunning;
      SeasonEndWork();
      StepFinish();
      return 0;
    default:
      StepJump(kSeasonGrowth);
      return kStepRunning;
  }
}
