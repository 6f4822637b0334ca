/*
 * Decides whether a player command may run now and which reason the screen names when it may not.
 * CheckCommandAvailable resets the shared check globals and runs the command's rule. Each rule
 * lists reason codes through a Check: Refuse marks the command refused and always lists its code,
 * while Grey marks it unavailable and lists its code only if nothing was refused. The last reason
 * listed is the one GetCommandReasonText shows, so later refusals win, and it fills a figure into
 * the castle-level and castle-room texts. RefreshCommandMenus runs the check with no general or
 * castle for each command of a menu and keeps one grey bit per command id.
 */
#include "world/turn/command_check.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "world/commands/command_costs.h"
#include "world/commands/command_table.h"
#include "world/commands/strategy_rules.h"
#include "world/float_rules.h"
#include "world/record_lists.h"
#include "world/world_ports.h"
#include "world/world_queries.h"
#include "world/world_tables.h"

// Reasons listed by the last check; GetCommandReasonText reads only the entry at this count minus
// one.
uint8_t CommandReasonCount = 0;
// Set to 1 by any Refuse or Grey; only CheckCommandAvailable resets it to 0.
uint8_t CommandUnavailable = 0;
// The selection's castle, used by the move rule as the castle the group leaves.
uint16_t CommandSourceSiro = kNoSiro;
// Size of the marked group. Some rules overwrite it while they test (0 or 1), and
// CheckCommandAvailable puts the selection's size back before returning.
uint8_t CommandSelCount = 0;
// One bit per command id, so 32 bytes cover ids 0 to 255, the range IsCommandGreyed accepts.
uint8_t CommandGreyBits[32];
uint16_t CommandMenuWord = 0;

namespace {

// Indexed by reason code, which is why code 0 and a few unused codes hold empty texts. The figure
// in code 16's text is swapped for the castle's own maximum when it is shown.
const char kReasonTexts[kReasonCount][kReasonTextBytes] = {
    "",
    "ＣＰが足りません",
    "計略する城に向かわせる\n兵がいません",
    "俸禄が最大です",
    "当主はできません",
    "残金が足りません",
    "この国では応募兵が\nもういないようです",
    "我が家の規模では、これ以上の兵は\n管理できません",
    "この武将が管理できる兵数は\nすでに最大です",
    "実行する必要はありません",
    "我が家で入手可能な鉄砲は\nないようです",
    "これ以上、兵に鉄砲を\n持たせられません",
    "台風のためこの先は行けません",
    "台風のため動けません",
    "すでにこの城の普請を\n行なっています",
    "命令済み武将です",
    "この城のレベルはすでに(40)最大です",
    "この国は、領国ではありません",
    "すでにこの国で治水開墾を\n行なっています",
    "命令可能武将がいません",
    "すでにこの国で楽市楽座を\n行なっています",
    "すでにこの国で臨時徴収を\n行なっています",
    "この指定総武将数では\n費用が足りません",
    "国内経路が塞がれています",
    "敵城です",
    "武将でいっぱいです",
    "勢力レベルが足りません",
    "調略は( 5)大名までしかできません。",
    "未調略で領国に隣接した未交渉の敵大名がありませぬぞ",
    "この大名はすでに交渉済みです",
    "この大名はすでに調略済みですぞ",
    "命令武将のいる領国に隣接した敵大名ではありません",
    "命令武将のいる領国に隣接していませんぞ",
    "大名国ではありません",
    "命令可能武将がいません。当主はできません。",
    "同盟は三大名家までしかできません",
    "未同盟で未交渉の敵大名がありませぬぞ",
    "敵大名ではありません",
    "この大名はすでに同盟済みです",
    "この国には敵武将がいません",
    "収容可能で引き抜けそうな未交渉の敵武将がいませぬぞ",
    "この武将はすでに行動済みです",
    "当主、重臣、一向一揆は引き抜けません",
    "この指定総兵数では\n費用が足りません",
    "残金十分で作戦可能城の隣接城に待機武将がいませぬぞ",
    "敵城ではありません",
    "隣接した城ではありません",
    "健在する、大名または豪族がいません",
    "指定可能な大名がありません",
    "滅亡しました",
    "当家の情報は一般画面で調べてください",
    "この兵数では費用がたりません",
    "我が家ではこれ以上の武将を\n抱えられません",
    "城が武将でいっぱいです、\n引き抜いた武将が入れません",
    "収容可能な城にいて、当主でない待機武将がいませぬぞ",
    "我が家の規模で城をさらに\n増築することはできません",
    "忠誠が最大です",
    "大雪のためこの先は行けません",
    "大雪のため動けません",
    "移動元城です",
    "移動可能な城がありません",
    "すでに計略済みです",
    "作戦参加武将数が多すぎます",
    "治水開墾する領地がありません",
    "これ以上は町の規模は\n大きくできません",
    "現在は国内のみ作戦が可能です",
    "会いにいける武将がいません。",
    "残金十分で普請可能城にいる\n待機武将がいません",
    "移動可能な武将がいません",
    "これ以上は計略できません",
    "今は侵攻できません",
    "同盟城です",
    "実行可能な武将がいません",
    "",
    "この武将の忠誠は最大です",
    "絆の武将には使用できません",
    "",
    "実行済みです",
    "実行可能な城がありません",
    "この城には配置できません。",
    "配置できる城がありません。",
    "孤立している城には配置できません",
    "このシナリオでは使用できません",
    "この武将には内通できません",
    "セーブデータがありません",
    "国情報で未調査の為、見ることが出来ません",
};

// ---- The check's working state ----
// A reason and the figure its text names (the castle's own maximum level of code 16).
struct Reason {
  uint8_t code = 0;
  int figure = 0;
};
// Shared by every check; CommandReasonCount says how many entries are live.
Reason reasonList[kReasonListCapacity];

// The selection a check reads, and its result: 0, or 1 once any rule refuses.
struct Check {
  const CommandSelection& selection;
  int result = 0;
  void Refuse(uint8_t code, int figure = 0) {
    List(code, figure);
    CommandUnavailable = 1;
    result = 1;
  }
  // A grey reason (nothing in the country fit for the command) never stands in for a refusal's own.
  void Grey(uint8_t code) {
    CommandUnavailable = 1;
    if (result == 0) List(code, 0);
  }
  // For example, with a capacity of 4 and four reasons listed, a fifth overwrites entry 3 and the
  // count stays at 4, so the newest code is still the one shown.
  static void List(uint8_t code, int figure) {
    if (CommandReasonCount < kReasonListCapacity)
      reasonList[CommandReasonCount++] = {code, figure};
    else
      reasonList[kReasonListCapacity - 1] = {code, figure};  // full: the last code still wins
  }
};

uint8_t P() { return PlayerDaimyoId; }
DaimyoRecord& Clan() { return DaimyoTable[P()]; }
int Money() { return Clan().money; }
int Cp() { return Clan().cp; }
int Rank() { return Clan().rank; }

bool IsGeneral(uint16_t b) { return b < kBusyoCount; }
// Bit 0 of cmdFlags marks a general who has already had an order; reason 15 reports it.
bool Ordered(uint16_t b) { return IsGeneral(b) && (BusyoTable[b].cmdFlags & 1); }
bool Bonded(uint16_t b) { return IsGeneral(b) && BusyoTable[b].kizuna != 0; }

// A castle id of the current country (kept between its first and last castle).
bool InKuni(uint16_t siro, uint8_t kuni) {
  if (kuni >= kKuniCount || siro >= kSiroSlots) return false;
  return siro >= KuniTable[kuni].firstSiro && siro <= KuniTable[kuni].lastSiro;
}
bool BusyoInCurrentKuni(uint16_t b) { return IsGeneral(b) && InKuni(BusyoTable[b].siro, CurrentKuniId); }

template <typename F>
bool AnyVassalInKuni(F&& pred) {
  if (P() >= kDaimyoInPlay) return false;
  for (int i = 0; i < kVassalScan; ++i) {
    uint16_t b = Clan().vassals[i];
    if (BusyoInCurrentKuni(b) && pred(b)) return true;
  }
  return false;
}

// Weather closing a country: a typhoon in season 1, snow otherwise.
uint8_t ClosedCode(bool stay) {
  // Codes 13 and 12 are the typhoon texts (can't move, can't go on), and 58 and 57 the snow texts;
  // stay picks the first of each pair.
  if (SeasonIndex == 1) return stay ? 13 : 12;
  return stay ? 58 : 57;
}

uint8_t SiroKuni(uint16_t s) { return s < kSiroSlots ? SiroTable[s].kuni : kNoKuni; }
bool OwnSiro(uint16_t s) { return s < kSiroSlots && SiroTable[s].owner == P() && SiroTable[s].lord == P(); }
bool CastleDone(uint16_t s) { return s < kSiroSlots && (SiroTable[s].turnFlags & 1); }
bool KuniDone(uint8_t kuni, int bit) { return kuni < kKuniSlots && (KuniTable[kuni].doneFlags & (1 << bit)); }
uint8_t HomeKuni() { return Clan().homeKuni; }
// The home country is always in reach; any other country needs a clan rank of at least 2.
bool KuniReachable(uint8_t kuni) { return kuni == HomeKuni() || Rank() >= 2; }

int SiroLevelCap(uint16_t siro) { return GetSiroLevelCap(P(), siro); }
int MoveCost() { return MoveCostPerBusyo(Rank()); }

// The group's march price, the sum of each marked general's own cost.
int MarkedInvadeCost(const std::vector<int32_t>& marked) {
  int sum = 0;
  for (int32_t g : marked) sum += InvadeCostPerBusyo(static_cast<uint16_t>(g));
  return sum;
}

// ---- Rules ----

}  // namespace

// Returns 0 when a reward may raise loyalty. A general with fixed loyalty gets
// kReasonLoyaltyFixed, and a loyalty of 16 or more counts as full, so 15 passes and 16 is refused.
uint8_t RewardLoyaltyReason(uint16_t busyo) {
  if (!IsGeneral(busyo)) return 0;
  if (IsBusyoLoyaltyFixed(busyo)) return kReasonLoyaltyFixed;
  return BusyoTable[busyo].loyalty >= 16 ? kReasonLoyaltyFull : 0;
}

namespace {

// Every failing test is listed, and the last one is the reason shown. For a named general, a
// loyalty reason therefore outranks an earlier ordered or stipend refusal.
void RuleReward(Check& c, uint16_t g) {
  if (!IsCommandCostAffordable(GetRewardMinChoice())) c.Refuse(5);
  if (IsGeneral(g)) {
    const BusyoRecord& b = BusyoTable[g];
    if (Ordered(g)) c.Refuse(15);
    // Stat 3 at 99 stands for the highest stipend, which reason 3 reports.
    if (b.cur.stat[3] == 99) c.Refuse(3);
    // Listed last, so that it is the reason named.
    if (const uint8_t why = RewardLoyaltyReason(g)) c.Refuse(why);
  } else if (!AnyVassalInKuni([](uint16_t v) {
               return BusyoTable[v].cur.stat[3] < 99 && !Ordered(v) && RewardLoyaltyReason(v) == 0;
             })) {
    c.Grey(72);  // named: no general of the country can take a reward
  }
}

void RuleRecruit(Check& c, uint16_t g) {
  const uint8_t k = CurrentKuniId;
  const KuniRecord* kuni = k < kKuniCount ? &KuniTable[k] : nullptr;
  // CP is refused only while the country's applicant figure reads 255.
  if (Cp() < kRecruitCp && kuni && kuni->applicants == 255) c.Refuse(1);
  if (Money() < 1) c.Refuse(5);
  // The clan's soldier ceiling is revenue times the clan's recruit ratio, truncated and cut to 16
  // bits. At or above it, recruiting is refused with 7.
  const int cap = static_cast<uint16_t>(TruncProduct(Clan().revenue, RecruitRatio(P())));
  if (Clan().soldiers >= cap) c.Refuse(7);
  // There are no applicants when the count is 0 or the player's share times the base falls below
  // 100. A share of 2 with a base of 40 gives 80, so code 6 is listed.
  if (!kuni || kuni->applicants == 0 || kuni->playerShare * kuni->recruitBase < 100) c.Refuse(6);
  if (IsGeneral(g)) {
    // A single general manages at most 50 soldiers.
    if (BusyoTable[g].soldiers >= 50) c.Refuse(8);
  } else if (!AnyVassalInKuni([](uint16_t v) { return BusyoTable[v].soldiers < 50; })) {
    c.Grey(8);
  }
}

void RuleGuns(Check& c, uint16_t g) {
  // CP is tested only while gunsLeft reads 255; at 0 no guns can be had at all (code 10).
  if (Cp() < Clan().gunRate && Clan().gunsLeft == 255) c.Refuse(1);
  if (Money() < GetGunPrice(CurrentKuniId)) c.Refuse(5);
  if (Clan().gunsLeft == 0) c.Refuse(10);
  if (IsGeneral(g)) {
    // A general may hold no more guns than he has soldiers.
    if (BusyoTable[g].guns >= BusyoTable[g].soldiers) c.Refuse(11);
  } else if (!AnyVassalInKuni([](uint16_t v) { return BusyoTable[v].guns < BusyoTable[v].soldiers; })) {
    c.Grey(11);
  }
}

// The grey test for castle works with no general picked. The vassal's castle must be in range, not
// worked this turn, and affordable for one level. Its level must also be below both the castle's
// maximum and the clan's cap.
bool CanWorkCastle(uint16_t v) {
  const uint16_t s = BusyoTable[v].siro;
  if (s >= kSiroSlots || CastleDone(s) || Ordered(v)) return false;
  if (!IsSiroWorkAffordable(v, 1)) return false;
  return SiroTable[s].level < SiroTable[s].maxLevel && SiroTable[s].level < SiroLevelCap(s);
}

void RuleCastleWorks(Check& c, uint16_t g) {
  if (Cp() < kCastleWorksCp) c.Refuse(1);
  if (IsGeneral(g)) {
    const uint16_t s = BusyoTable[g].siro;
    if (CastleDone(s)) c.Refuse(14);
    if (Ordered(g)) c.Refuse(15);
    if (!IsSiroWorkAffordable(g, 1)) c.Refuse(5);
    if (s < kSiroSlots) {
      // A castle at its own maximum lists that maximum as the figure: with a maximum of 30, the
      // text shown says 30, not the table's 40. Below the maximum but at the clan's cap, reason 55
      // is listed instead.
      if (SiroTable[s].level >= SiroTable[s].maxLevel)
        c.Refuse(kReasonCastleAtMaximum, SiroTable[s].maxLevel);
      else if (SiroTable[s].level >= SiroLevelCap(s)) {
        c.Refuse(55);
      }
    }
  } else if (!AnyVassalInKuni(CanWorkCastle)) {
    c.Grey(67);
  }
}

// Flood control (5) and free markets (6).
void RuleDevelop(Check& c, uint16_t g, bool market) {
  const uint8_t k = CurrentKuniId;
  const KuniRecord* kuni = k < kKuniCount ? &KuniTable[k] : nullptr;
  if (Cp() < (market ? kFreeMarketCp : kFloodControlCp)) c.Refuse(1);
  if (Money() < (market ? FreeMarketCost() : FloodControlCost())) c.Refuse(5);
  if (!kuni || kuni->holder != P()) c.Refuse(17);
  if (KuniDone(k, market ? 1 : 0)) c.Refuse(market ? 20 : 18);
  // Only an exact match with the limit refuses: town equal to townLimit for markets, land equal to
  // landLimit for flood control.
  if (kuni && (market ? kuni->town == kuni->townLimit : kuni->land == kuni->landLimit)) c.Refuse(market ? 64 : 63);
  if (IsGeneral(g)) {
    if (Ordered(g)) c.Refuse(15);
  } else if (!AnyVassalInKuni([](uint16_t v) { return !Ordered(v); })) {
    c.Grey(15);
  }
}

void RuleLevy(Check& c, uint16_t g) {
  const uint8_t k = CurrentKuniId;
  if (Cp() < kLevyCp) c.Refuse(1);
  if (k >= kKuniCount || KuniTable[k].holder != P()) c.Refuse(17);
  // The levy uses the country's done-bit 2.
  if (KuniDone(k, 2)) c.Refuse(21);
  if (IsGeneral(g)) {
    if (Ordered(g)) c.Refuse(15);
  } else if (!AnyVassalInKuni([](uint16_t v) { return !Ordered(v); })) {
    c.Grey(15);
  }
}

// Returns false when the check ends here.
bool RuleMove(Check& c, uint16_t g, uint16_t siro) {
  if (IsKuniClosed(CurrentKuniId)) c.Refuse(ClosedCode(true));
  if (Cp() < kMoveCp) c.Refuse(1);
  if (IsGeneral(g)) {
    const int marked = static_cast<int>(c.selection.marked.size());
    const int n = marked > 0 ? marked : 1;
    if (MoveCost() * n > Money()) c.Refuse(22);
    if (siro != kNoSiro) {
      if (Ordered(g)) c.Refuse(15);
      // Only a marked group is tested for room: the target castle must fit CommandSelCount
      // generals.
      const bool fullAfter = marked > 0 && siro < kSiroSlots && SiroBusyoRoom(siro) < CommandSelCount;
      // A castle in another country must belong to the clan and be reachable by road. Moving
      // within the country refuses the general's own castle, and needs the clan to own and hold it
      // as lord.
      if (SiroKuni(siro) != SiroKuni(CommandSourceSiro)) {
        // A closed destination ends the rule at once, so it is the reason shown.
        if (IsKuniClosed(SiroKuni(siro))) {
          c.Refuse(ClosedCode(false));
          return false;
        }
        if (siro >= kSiroSlots || SiroTable[siro].owner != P()) c.Refuse(60);
        if (!CanReachSiro(g, siro, CommandSourceSiro, false)) c.Refuse(23);
        if (fullAfter) c.Refuse(kReasonCastleRoom, SiroBusyoRoom(siro));
      } else {
        // His own castle is refused as the source; the road test does not apply to it.
        const bool source = BusyoTable[g].siro == siro;
        if (source) c.Refuse(59);
        if (!OwnSiro(siro)) c.Refuse(24);
        if (!source && !CanMoveBusyoTo(g, siro)) c.Refuse(23);
        if (fullAfter) c.Refuse(kReasonCastleRoom, SiroBusyoRoom(siro));
      }
    } else {
      if (Ordered(g)) c.Refuse(15);
      // Without a target castle, money must cover one more move than the group: one general at a
      // price of 10 needs 20.
      if (Money() < (n + 1) * MoveCost()) c.Refuse(22);
      const uint16_t own = BusyoTable[g].siro;
      if (!CanReachSiro(g, own, own, true)) c.Grey(60);
    }
  } else {
    if (Money() < MoveCost()) c.Refuse(5);
    // With no general picked, each candidate is weighed as a group of one.
    CommandSelCount = 1;
    if (!AnyVassalInKuni([](uint16_t v) {
          const uint16_t own = BusyoTable[v].siro;
          return !Ordered(v) && CanReachSiro(v, own, own, true);
        }))
      c.Grey(68);
  }
  return true;
}

bool RulePlot(Check& c, uint16_t g, uint16_t siro) {
  // On the first turn a plot may target only a castle in the general's own country.
  if (IsGeneral(g) && siro != kNoSiro && FirstTurnFlag && SiroKuni(siro) != SiroKuni(BusyoTable[g].siro)) c.Refuse(65);
  if (IsKuniClosed(CurrentKuniId)) c.Refuse(ClosedCode(true));
  if (Cp() < kPlotCp) c.Refuse(1);
  if (Money() < kPlotBaseCost) c.Refuse(5);
  if (IsGeneral(g)) {
    if (Ordered(g)) c.Refuse(15);
    // The general needs at least 2 soldiers to send to the castle.
    if (BusyoTable[g].soldiers <= 1) c.Refuse(2);
    if (siro != kNoSiro) {
      const uint16_t from = BusyoTable[g].siro;
      if (IsSiroPassBlocked(from, siro)) c.Refuse(70);
      // The early returns keep the unreachable, own-castle, not-neighbouring and already-plotted
      // reasons from being followed by later ones, so each is the one shown.
      if (!KuniReachable(SiroKuni(siro))) {
        c.Refuse(26);
        return false;
      }
      if (IsKuniClosed(SiroKuni(siro))) c.Refuse(ClosedCode(false));
      if (siro < kSiroSlots && SiroTable[siro].owner == P()) {
        c.Refuse(45);
        return false;
      }
      if (!AreSiroNeighbours(from, siro)) {
        c.Refuse(46);
        return false;
      }
      if (CastleDone(siro)) {
        c.Refuse(61);
        return false;
      }
      // A castle at level 1 or below cannot be plotted against further (69).
      if (siro < kSiroSlots && SiroTable[siro].level <= 1) c.Refuse(69);
    } else {
      CommandSelCount = 0;
      if (!HasTargetSiroNearBusyo(g, kCmdPlot)) c.Grey(78);
    }
  } else {
    CommandSelCount = 0;
    if (!AnyVassalInKuni([](uint16_t v) {
          return !Ordered(v) && BusyoTable[v].soldiers >= 2 && HasTargetSiroNearBusyo(v, kCmdPlot);
        }))
      c.Grey(72);
  }
  return true;
}

void RulePoach(Check& c, uint16_t g, uint16_t other) {
  if (Cp() < kPoachCp) c.Refuse(1);
  if (Money() < kPoachCost) c.Refuse(5);
  // Poaching needs a rank of 2 or more, and a free vassal place. Without a place, reason 52 is
  // listed and no target general is tested.
  if (Rank() < 2) c.Refuse(26);
  if (CountKuniForeignBusyo(P(), CurrentKuniId) == 0) c.Refuse(39);
  if (CountDaimyoFreeSlots(P()) == 0) {
    c.Refuse(52);
  } else if (IsGeneral(other)) {
    if (Ordered(other)) c.Refuse(41);
    if (Bonded(other)) c.Refuse(42);
  } else {
    bool any = false;
    const uint8_t k = CurrentKuniId;
    // Scans the current country's castles in use for a general of another force who is neither
    // ordered nor bonded, stopping at the first.
    for (int s = k < kKuniCount ? KuniTable[k].firstSiro : 1; k < kKuniCount && s <= KuniTable[k].lastSiro && !any;
         ++s) {
      if (!IsSiroInUse(s)) continue;
      for (const SiroBusyoRef& r : SiroTable[s].list1) {
        if (r.slot == kNoSlot || r.force == P()) continue;
        uint16_t b = GetForceSlotBusyo(r.force, r.slot);
        if (IsGeneral(b) && !Ordered(b) && !Bonded(b)) any = true;
      }
    }
    if (!any) c.Grey(39);  // no other force's general in the country
  }
  if (IsGeneral(g)) {
    if (Ordered(g)) c.Refuse(15);
    // The clan's head cannot poach.
    if (Clan().head == g) c.Refuse(4);
  } else if (!AnyVassalInKuni([](uint16_t v) { return v != Clan().head && !Ordered(v); })) {
    c.Grey(34);
  }
}

bool RuleInvade(Check& c, uint16_t g, uint16_t siro) {
  // On the first turn an invasion stays in the general's own country, except against KakuuSiroId.
  if (IsGeneral(g) && siro != kNoSiro && FirstTurnFlag && siro != KakuuSiroId &&
      SiroKuni(siro) != SiroKuni(BusyoTable[g].siro))
    c.Refuse(65);
  if (IsKuniClosed(CurrentKuniId)) c.Refuse(ClosedCode(true));
  if (!IsGeneral(g)) {
    CommandSelCount = 1;
    // With no general picked, a vassal qualifies if he is unordered, has an invadable neighbour
    // and can pay his own march.
    if (!AnyVassalInKuni([](uint16_t v) {
          return HasTargetSiroNearBusyo(v, kCmdInvade) && !Ordered(v) && Money() >= InvadeCostPerBusyo(v);
        }))
      c.Grey(72);
    return true;
  }
  const std::vector<int32_t>& marked = c.selection.marked;
  // A marked group pays the sum of its members' costs, otherwise the general pays alone.
  const int total = marked.empty() ? InvadeCostPerBusyo(g) : MarkedInvadeCost(marked);
  if (Money() < total) c.Refuse(43);
  if (Ordered(g)) c.Refuse(15);
  if (siro != kNoSiro) {
    const uint16_t from = BusyoTable[g].siro;
    if (IsSiroPassBlocked(from, siro)) c.Refuse(70);
    if (!KuniReachable(SiroKuni(siro))) {
      c.Refuse(26);
      return false;
    }
    if (IsKuniClosed(SiroKuni(siro))) c.Refuse(ClosedCode(false));
    if (siro < kSiroSlots && SiroTable[siro].owner == P()) {
      c.Refuse(45);
      return false;
    }
    if (AreSiroNeighbours(from, siro)) {
      // A neighbouring castle must have march room for the whole group (62); a castle that is not
      // a neighbour lists 46.
      if (MarchBusyoRoom(siro) < CommandSelCount) c.Refuse(62);
    } else {
      c.Refuse(46);
    }
  } else {
    // Without a castle, money must cover the general's own cost on top of the group total. With
    // his cost at 10 and no marks, 20 is needed.
    if (Money() < InvadeCostPerBusyo(g) + total) c.Refuse(51);
    CommandSelCount = 1;
    if (!HasTargetSiroNearBusyo(g, kCmdInvade)) c.Grey(78);
  }
  return true;
}

// Secret contact from any of the candidates (no general given).
void SecretContactCandidates(Check& c, uint16_t other) {
  bool any = false, anyPays = false, anyTarget = false, allOrdered = true;
  auto test = [&](uint16_t v) {
    const bool pays = Money() >= kSecretContactCost;
    const bool target = HasTargetSiroNearBusyo(v, kCmdSecretContact);
    anyPays |= pays;
    anyTarget |= target;
    allOrdered &= Ordered(v);
    if (target && !Ordered(v) && pays) any = true;
  };
  if (IsGeneral(other)) {
    const uint16_t s = BusyoTable[other].siro;
    for (int i = 0; i < kVassalScan && P() < kDaimyoInPlay; ++i) {
      uint16_t v = Clan().vassals[i];
      if (IsGeneral(v) && BusyoTable[v].siro == s && BusyoInCurrentKuni(v)) test(v);
    }
  } else {
    AnyVassalInKuni([&](uint16_t v) {
      test(v);
      return false;
    });
  }
  if (any) return;
  c.Refuse(72);
  if (!anyPays) c.Refuse(5);
  if (!anyTarget) c.Refuse(78);
  if (allOrdered) c.Refuse(72);
}

void RuleSecretContact(Check& c, uint16_t g, uint16_t siro, uint16_t other) {
  if (Rank() < 2) c.Refuse(26);
  if (Cp() < kSecretContactCp) c.Refuse(1);
  if (!IsGeneral(g)) {
    SecretContactCandidates(c, other);
    return;
  }
  if (Money() < kSecretContactCost) c.Refuse(5);
  if (Ordered(g)) c.Refuse(15);
  if (siro != kNoSiro) {
    const uint8_t k = SiroKuni(siro);
    // Pass flags 0x0C on the target's country refuse with 70; only an open but out-of-reach
    // country lists 65.
    if (k < kKuniSlots && (KuniTable[k].passFlags & 0x0C))
      c.Refuse(70);
    else if (!KuniReachable(k))
      c.Refuse(65);
    if (siro < kSiroSlots && SiroTable[siro].owner == P()) c.Refuse(45);
    if (!AreSiroNeighbours(BusyoTable[g].siro, siro)) c.Refuse(46);
  } else if (!HasTargetSiroNearBusyo(g, kCmdSecretContact)) {
    c.Refuse(78);
  }
}

// Tests the picked target general. The contacting general must not already share his clan (9), and
// cmdFlags bit 0x08 lists 77. A bond value of 2 or above 4, or being his clan's head, lists 83.
void RuleContactChosen(Check& c, uint16_t target, uint16_t siro, uint16_t other) {
  if (!IsGeneral(target)) {
    if (IsGeneral(other)) SecretContactCandidates(c, other);
    return;
  }
  const BusyoRecord& t = BusyoTable[target];
  if (IsGeneral(other) && GetBusyoDaimyo(target) == GetBusyoDaimyo(other)) c.Refuse(9);
  if (t.cmdFlags & 0x08) c.Refuse(77);
  if (t.kizuna == 2 || t.kizuna > 4) c.Refuse(83);
  const uint8_t clan = GetBusyoDaimyo(target);
  if (clan < kDaimyoInPlay && DaimyoTable[clan].head == target) c.Refuse(83);
  (void)siro;
}

// True when any neighbour of the castle is owned by the player's clan.
bool OwnNeighbour(uint16_t s) {
  if (s >= kSiroSlots) return false;
  for (uint16_t n : SiroTable[s].neighbours)
    if (n < kSiroSlots && SiroTable[n].owner == P()) return true;
  return false;
}

void RuleReserve(Check& c, uint16_t siro, uint16_t other) {
  // With no reserve generals the rule still goes on, so a later castle reason can be the one
  // shown.
  if (CountDaimyoKakuuBusyo(P()) == 0) c.Refuse(19);
  if (siro != kNoSiro) {
    if (!OwnSiro(siro)) c.Refuse(24);
    if (!OwnNeighbour(siro)) c.Refuse(81);
    return;
  }
  if (IsGeneral(other)) {
    // With a general given: his castle is tested, and the entry stays grey.
    const uint16_t s = BusyoTable[other].siro;
    if (!OwnSiro(s)) c.Refuse(24);
    if (!OwnNeighbour(s)) c.Refuse(81);
    // With a general given, both grey codes are always listed after his castle's tests. If nothing
    // was refused, 80 is the one shown.
    c.Grey(25);
    c.Grey(80);
    return;
  }
  const uint8_t k = CurrentKuniId;
  bool any = false;
  // Stops at the first castle of the country that is in use, owned and held by the clan, and
  // borders another of its castles.
  for (int s = k < kKuniCount ? KuniTable[k].firstSiro : 1; k < kKuniCount && s <= KuniTable[k].lastSiro && !any; ++s)
    any = IsSiroInUse(s) && OwnSiro(static_cast<uint16_t>(s)) && OwnNeighbour(static_cast<uint16_t>(s));
  if (!any) {
    c.Grey(25);
    c.Grey(80);
  }
}

}  // namespace

// Codes outside the table give an empty text.
const char* CommandRefusalReason(int code) { return code >= 0 && code < kReasonCount ? kReasonTexts[code] : ""; }

bool CommandOrdersGeneral(int command) {
  const PlayerCommand* c = FindPlayerCommand(command);
  return c && c->ordersGeneral;
}

// Replaces the whole list with one reason without a figure.
void SetCommandReason(uint8_t code) {
  reasonList[0] = {code, 0};
  CommandReasonCount = 1;
}

void ClearCommandReasons() { CommandReasonCount = 0; }

// Shows the last listed reason. The castle-room reason adds the places left, so a figure of 2
// shows the full-castle text with a line saying two more may enter; a figure of 0 or less shows
// the plain text.
std::string GetCommandReasonText() {
  if (CommandReasonCount == 0) return {};
  const Reason& r = reasonList[CommandReasonCount - 1];
  if (r.code == kReasonOtherForcesGeneral) return kOtherForcesGeneralText;
  if (r.code == kReasonCastleRoom) {
    // The castle's places left, beside the rule's own words: the group is larger than they are.
    if (r.figure <= 0) return CommandRefusalReason(kReasonCastleFull);
    char text[kReasonTextBytes];
    std::snprintf(text, sizeof text, "%s\n（この城に入れるのはあと%d人です）", CommandRefusalReason(kReasonCastleFull),
                  r.figure);
    return text;
  }
  if (r.code == kReasonCastleAtMaximum) {
    // The table's text stands for every castle: the refused castle's own maximum goes in its place.
    char text[kReasonTextBytes];
    std::snprintf(text, sizeof text, "この城のレベルはすでに(%2d)最大です", r.figure);
    return text;
  }
  return CommandRefusalReason(r.code);
}

// A castle can be targeted only if it is in use and neighbours the general's castle. Invasion also
// needs march room for the group, a plot needs the castle not plotted this turn, and contact needs
// a candidate general in it.
bool CanTargetSiroFromBusyo(uint16_t busyo, uint16_t siro, int command) {
  if (!IsGeneral(busyo) || siro >= kSiroSlots || !IsSiroInUse(siro)) return false;
  if (!AreSiroNeighbours(BusyoTable[busyo].siro, siro)) return false;
  if (command == kCmdInvade) {
    if (MarchBusyoRoom(siro) < CommandSelCount) return false;
  } else if (command == kCmdPlot) {
    if (CastleDone(siro)) return false;
  } else if (command == kCmdSecretContact) {
    bool any = false;
    for (const SiroBusyoRef& r : SiroTable[siro].list1) {
      uint16_t b = r.slot == kNoSlot ? kNoBusyo : GetForceSlotBusyo(r.force, r.slot);
      if (IsGeneral(b) && IsSecretContactCandidate(b, GetBusyoDaimyo(busyo))) any = true;
    }
    if (!any) return false;
  }
  const SiroRecord& s = SiroTable[siro];
  // An unowned castle passes; an owned one passes only when its owner is also its lord and that
  // lord is not the player. Outside the current country, rank 2 or more is also needed.
  if (s.owner != kNoDaimyo && (s.lord == P() || s.owner != s.lord)) return false;
  return InKuni(siro, CurrentKuniId) || Rank() >= 2;
}

// Neighbours behind a blocked pass are skipped.
bool HasTargetSiroNearBusyo(uint16_t busyo, int command) {
  if (!IsGeneral(busyo)) return false;
  const uint16_t from = BusyoTable[busyo].siro;
  if (from >= kSiroSlots) return false;
  for (uint16_t n : SiroTable[from].neighbours)
    if (n < kSiroSlots && !IsSiroPassBlocked(from, n) && CanTargetSiroFromBusyo(busyo, n, command)) return true;
  return false;
}

// Returns 1 when refused and 0 otherwise; a command only greyed returns 0, with CommandUnavailable
// set. The clan argument is not read: every test uses PlayerDaimyoId.
int CheckCommandAvailable(int command, uint16_t busyo, uint16_t siro, uint8_t clan, uint16_t other,
                          const CommandSelection& selection) {
  (void)clan;
  CommandReasonCount = 0;
  CommandUnavailable = 0;
  CommandSourceSiro = selection.castle;
  const uint8_t selCount = static_cast<uint8_t>(selection.marked.size());
  CommandSelCount = selCount;
  Check c{selection};
  if (P() >= kDaimyoInPlay) {
    // Without a player's clan no command can run.
    c.Refuse(72);
  } else if (IsGeneral(busyo) && CommandOrdersGeneral(command) && GetBusyoDaimyo(busyo) != P()) {
    // Another force's general takes no order of the player's; no rule of the command applies to him.
    c.Refuse(kReasonOtherForcesGeneral);
  } else {
    switch (command) {
      case kCmdReward:
        RuleReward(c, busyo);
        break;
      case kCmdRecruit:
        RuleRecruit(c, busyo);
        break;
      case kCmdGuns:
        RuleGuns(c, busyo);
        break;
      case kCmdCastleWorks:
        RuleCastleWorks(c, busyo);
        break;
      case kCmdFloodControl:
        RuleDevelop(c, busyo, false);
        break;
      case kCmdFreeMarket:
        RuleDevelop(c, busyo, true);
        break;
      case kCmdLevy:
        RuleLevy(c, busyo);
        break;
      case kCmdMove:
        RuleMove(c, busyo, siro);
        break;
      case kCmdPlot:
        RulePlot(c, busyo, siro);
        break;
      case kCmdAlliance:
        // Refused when the price is not there (never spent into a wrap).
        if (Cp() < kAllianceCp) c.Refuse(1);
        if (Money() < kDiplomacyCost) c.Refuse(5);
        // With three allies a new alliance has no slot: refused before anything is paid.
        if (std::none_of(Clan().allies, Clan().allies + 3, [](uint8_t a) { return a == kNoDaimyo; })) c.Refuse(35);
        break;
      case kCmdPoach:
        RulePoach(c, busyo, other);
        break;
      case kCmdInvade:
        RuleInvade(c, busyo, siro);
        break;
      case kCmdVisit:
        if (NoVisitableBusyo()) c.Refuse(66);
        // A first visit's price is the one tested, even when visits were already made.
        if (Cp() < GetVisitCpCost(0)) c.Refuse(1);  // a first visit's price
        break;
      case kCmdSecretContact:
        RuleSecretContact(c, busyo, siro, other);
        break;
      // With a castle given, the picked general is tested as contacting that castle. Otherwise the
      // chosen-target test runs if either general is real, and the candidate search when neither
      // is.
      case kCmdContactChosen:
        // A castle asked for while the target is picked: the chosen general's test against it.
        if (siro != kNoSiro)
          RuleSecretContact(c, busyo, siro, kNoBusyo);
        else if (IsGeneral(other) || IsGeneral(busyo))
          RuleContactChosen(c, busyo, siro, other);
        else
          RuleSecretContact(c, busyo, siro, other);
        break;
      case kCmdTraining:
        if (Cp() < kTrainingCp) c.Refuse(1);
        // Clan turn flag 0x04 marks training as done this turn (77).
        if (Clan().turnFlags & 0x04) c.Refuse(77);
        break;
      case kCmdReserve:
        RuleReserve(c, siro, other);
        break;
      case kCmdQuickLoad:
        if (!SlgRules().HasQuickSave()) c.Refuse(84);
        break;
      case kCmdDeclareUnification:
        if (UnificationStage != 1) c.Refuse(77);
        break;
      default:
        break;
    }
  }
  // The rules above may have set it to 0 or 1.
  CommandSelCount = selCount;
  return c.result;
}

// Menus 1 to 5 each list the commands whose checkMenu names them, in table order. The lists are
// built once, on the first call. Any other menu, or an empty one, gives nullptr and a count of 0.
const uint8_t* CommandMenuList(int menu, int& count) {
  // Built once from the command table, in its order.
  static const std::array<std::vector<uint8_t>, 6> kLists = [] {
    std::array<std::vector<uint8_t>, 6> lists;
    for (const PlayerCommand& c : PlayerCommands())
      if (c.checkMenu > 0 && c.checkMenu < lists.size()) lists[c.checkMenu].push_back(c.id);
    return lists;
  }();
  if (menu < 1 || menu >= static_cast<int>(kLists.size()) || kLists[menu].empty()) {
    count = 0;
    return nullptr;
  }
  count = static_cast<int>(kLists[menu].size());
  return kLists[menu].data();
}

// Each command of the menu is checked with no general, castle or clan. Its grey bit is set or
// cleared from CommandUnavailable, so a refused command is greyed too.
void RefreshCommandMenus(int menu) {
  CommandSelCount = 1;
  CommandMenuWord = 0;
  int count = 0;
  const uint8_t* list = CommandMenuList(menu, count);
  for (int i = 0; i < count; ++i) {
    const uint8_t id = list[i];
    CheckCommandAvailable(id, kNoBusyo, kNoSiro, kNoDaimyo, kNoBusyo);
    SetBit(id, CommandGreyBits, CommandUnavailable != 0);
  }
}

// A command is offered only when it was neither refused nor greyed.
bool IsCommandOfferedNow(int command, const CommandSelection& selection) {
  const int refused = CheckCommandAvailable(command, kNoBusyo, kNoSiro, P(), kNoBusyo, selection);
  return refused == 0 && CommandUnavailable == 0;
}

bool IsCommandGreyed(int command) {
  return command >= 0 && command < 256 && TestBit(static_cast<uint32_t>(command), CommandGreyBits);
}

// A command without a CP price shows its bare name.
void FormatCommandLabel(int command, char* out, size_t size) {
  if (!out || size == 0) return;
  out[0] = '\0';
  const PlayerCommand* c = FindPlayerCommand(command);
  if (!c) return;
  const int cp = CommandCpPrice(command);
  if (cp == kNoCp) {
    std::snprintf(out, size, "%s", c->name);
    return;
  }
  // A priced name is padded with wide spaces to five characters, so the prices line up.
  static const char kWideSpace[] = "　";
  // The pad is counted in bytes: the name is padded until it is as long as five wide spaces, so a
  // name of two wide characters gets three spaces before the price.
  constexpr size_t kWide = sizeof kWideSpace - 1;
  std::string padded = c->name;
  while (padded.size() < 5 * kWide) padded += kWideSpace;
  std::snprintf(out, size, "%s：CP%d", padded.c_str(), cp);
}
