// The strategy map: the clan panel, the tooltips, the icon markers and the map locks.
#include "screens/strategy/menu_slg_main.h"

#include <algorithm>
#include <string>

#include "screens/strategy/menu_slg_main_internal.h"
#include "ui/widgets/menu_button.h"
#include "ui/widgets/menu_window.h"
#include "world/record_lists.h"
#include "world/slg_util.h"
#include "world/world_queries.h"
#include "world/world_tables.h"

namespace {

// The clan's soldiers as its generals hold them now: the record's total is recounted only at the
// season's and the map's refreshes, so a battle's losses (and generals lost with their soldiers)
// stood in the header until the next one.
int32_t ClanSoldiers(const DaimyoRecord& d) {
  int32_t n = 0;
  for (int i = 0; i < kVassalScan; ++i)
    if (const BusyoRecord* b = BusyoPtr(d.vassals[i])) n += b->soldiers;
  return n;
}

}  // namespace

using slgmain::Child;
using slgmain::kClanCountMs;
using slgmain::Num;
using slgmain::Show;

// ---- panels ----

void CVMenuSLGMain::ShowClanPanel(int32_t clan, bool animate) {
  if (!clanPanel_) return;
  if (clan < 0 || clan > 63) {
    Show(clanPanel_, false);
    clanShown_ = -1;
    return;
  }
  Show(clanPanel_, true);
  const DaimyoRecord& d = DaimyoTable[clan];
  if (auto* face = dynamic_cast<CVMenuWindow*>(Child(clanPanel_, kWidgetSprite, 0))) {
    // Any head id of 1999 or more is no general: no picture.
    if (d.head >= NullBusyoId) {
      Show(face, false);
    } else {
      Show(face, true);
      ShowFacePicture(face, BusyoTable[d.head].picture);
    }
  }
  SetText(clanPanel_, 0, GetDaimyoName(static_cast<uint32_t>(clan), true));
  SetText(clanPanel_, 7, GetDaimyoRankName(static_cast<uint32_t>(clan)));
  // The court title, when the court has granted one.
  SetText(clanPanel_, 8, d.title > 0 ? FormatDaimyoTitle(static_cast<uint32_t>(clan)) : "");
  // With animate the numbers count over 1,000 ms (CountClanPanel, every frame): from 0 for a clan
  // newly shown, from the figures on show for the same clan, so a change reads as a rise or a fall.
  clanFrom_ = clan == clanShown_ ? clanNow_ : std::array<int32_t, 6>{};
  clanShown_ = clan;
  clanCounts_ = {d.money, ClanSoldiers(d) * 100, d.revenue, CountDaimyoBusyo(static_cast<uint32_t>(clan)), d.prestige,
                 d.cp};
  clanCountMs_ = animate ? 0.0f : kClanCountMs;
  CountClanPanel();
}

void CVMenuSLGMain::CountClanPanel() {
  if (!clanPanel_) return;
  const float f = std::clamp(clanCountMs_ / kClanCountMs, 0.0f, 1.0f);
  for (size_t i = 0; i < clanNow_.size(); ++i)
    clanNow_[i] = clanFrom_[i] + static_cast<int32_t>(static_cast<float>(clanCounts_[i] - clanFrom_[i]) * f);
  auto at = [&](int i) { return clanNow_[static_cast<size_t>(i)]; };
  SetText(clanPanel_, 1, Num("金 %d", at(0)));
  SetText(clanPanel_, 2, Num("兵 %d", at(1)));
  SetText(clanPanel_, 3, Num("石高 %d", at(2)));
  SetText(clanPanel_, 4, Num("武将 %d", at(3)));
  SetText(clanPanel_, 5, Num("威信 %d", at(4)));
  SetText(clanPanel_, 6, Num("CP %d", at(5)));
}

void CVMenuSLGMain::FollowWorld() {
  // Commands, events and battles change the records between refreshes: a panel whose figures no
  // longer match the world is filled again (a few compares a frame).
  if (clanPanel_ && clanPanel_->IsShown() && CurrentDaimyo() >= 0 && CurrentDaimyo() < 64 &&
      clanCountMs_ >= kClanCountMs) {
    const DaimyoRecord& d = DaimyoTable[CurrentDaimyo()];
    const std::array<int32_t, 6> now = {d.money,    ClanSoldiers(d) * 100,
                                        d.revenue,  CountDaimyoBusyo(static_cast<uint32_t>(CurrentDaimyo())),
                                        d.prestige, d.cp};
    if (now != clanCounts_) ShowClanPanel(CurrentDaimyo(), false);
  }
  if ((stateFlags_ & kFocused) && !(stateFlags_ & kClosing) && selectedKuni_ >= 0 && selectedKuni_ < kKuni) {
    const KuniRecord& r = KuniTable[selectedKuni_];
    const std::array<int32_t, 6> now = {selectedKuni_, r.holder, r.land, r.town, r.mood, r.total};
    if (now != infoShown_) FillInfoPanel(selectedKuni_);
  }
  if (!RowsFollowWorld()) FillRows();
  // The castle icons likewise (a battle's fall and fates change a castle's owner and holders).
  if ((stateFlags_ & kFocused) && !(stateFlags_ & kClosing) && selectedKuni_ >= 0 && selectedKuni_ < kKuni &&
      !CastleIconsFollowWorld())
    RebuildCastleIcons();
  // The buttons are drawn as their commands act now: what the check reads (the clan's points and
  // money, the current country, its generals' orders) changes also without the map (a command's
  // price, an information view, an event, a load), so the panel is checked again every frame it
  // shows (a dozen checks).
  if (stateFlags_ & kCommandMenu) RefreshCommandAvailability();
}

void CVMenuSLGMain::ShowKuniTooltip(int32_t kuni, int32_t x, int32_t y) {
  if (!kuniTip_) return;
  if (kuni < 0) {
    Show(kuniTip_, false);
    stateFlags_ &= static_cast<uint16_t>(~kKuniTip);
    return;
  }
  static const char* const kRegions[10] = {"東北", "関東", "東海", "甲信", "北陸",
                                           "近畿", "山陰", "山陽", "四国", "九州"};
  SetText(kuniTip_, 0, std::string(GetKuniName(static_cast<uint32_t>(kuni))) + "国");
  SetText(kuniTip_, 1, kRegions[KuniTable[kuni].region % 10]);
  ::CTenkaList_Busyo own;
  ListKuniBusyo(static_cast<uint32_t>(kuni), static_cast<uint8_t>(CurrentDaimyo()), own);
  slgmain::AppendKuniTakenCastleWinners(kuni, static_cast<uint8_t>(CurrentDaimyo()), own);
  int others = 0;
  for (int g = 0; g < NullBusyoId; ++g) {
    if (BusyoTable[g].siro >= kSiroCount || SiroTable[BusyoTable[g].siro].kuni != kuni) continue;
    const uint8_t c = GetBusyoDaimyo(static_cast<uint32_t>(g));
    if (c != kNoDaimyo && c != CurrentDaimyo()) ++others;
  }
  SetText(kuniTip_, 2, Num("自家 %d", static_cast<int>(own.size())) + Num("  他家 %d", others));
  Show(kuniTip_, true);
  stateFlags_ |= kKuniTip;
  kuniTip_->SetPosXY(static_cast<float>(std::min(x + 16, 1280 - 200)), static_cast<float>(std::min(y + 16, 720 - 80)));
}

void CVMenuSLGMain::ShowCastleTooltip(int32_t siro, int32_t x, int32_t y) {
  if (!castleTip_) return;
  if (siro < 0) {
    if (stateFlags_ & kCastleTip) {
      castleTip_->ClearAnimeQueue();
      castleTip_->PlayAnime(2);
      Show(castleTip_, false);
    }
    stateFlags_ &= static_cast<uint16_t>(~kCastleTip);
    hoveredCastle_ = -1;
    return;
  }
  const SiroRecord& s = SiroTable[siro];
  SetText(castleTip_, 0,
          std::string(GetSiroName(static_cast<uint32_t>(siro), true)) + "・" +
              (s.owner == kNoDaimyo ? std::string("無主") : std::string(GetDaimyoName(s.owner, true))));
  SetText(castleTip_, 1, Num("規模 %d", s.level) + Num(" / %d", std::max<int>(s.level, s.maxLevel)));
  // The places are six whatever the level: a move or a march larger than the places left is refused.
  SetText(castleTip_, 2, Num("武将 %d", CountSiroBusyo(static_cast<uint32_t>(siro))) + Num(" / %d", kSiroListLen));
  Vector3 parentPos;
  castleTip_->GetParentWorldPos(parentPos);
  castleTip_->SetPosXY(static_cast<float>(x) - parentPos.x, static_cast<float>(y) - parentPos.y - 60.0f);
  if (siro != hoveredCastle_) {
    castleTip_->ClearAnimeQueue();
    castleTip_->PlayAnime(1);
  }
  Show(castleTip_, true);
  stateFlags_ |= kCastleTip;
  hoveredCastle_ = siro;
}

// ---- icon markers and locks ----

void CVMenuSLGMain::ShowIconMarker(int32_t siro, int32_t mode) {
  for (int i = 0; i < kCastleIcons; ++i) {
    if (castleValue_[i] != siro || !castleIcons_[i]) continue;
    CVMenuBase* marker = Child(castleIcons_[i], kWidgetSprite, 0);
    if (!marker) return;
    marker->SetFlag(kWfAnimRunning, true);
    Show(marker, true);
    marker->ClearAnimeQueue();
    marker->PlayAnime(10);
    CVMenuBase* a = Child(marker, kWidgetSprite, 0);
    CVMenuBase* b = Child(marker, kWidgetSprite, 1);
    Show(a, mode == 0);
    Show(b, mode == 1);
    if (mode == 2) marker->PlayAnime(5);
    return;
  }
}

void CVMenuSLGMain::HideIconMarker(int32_t siro) {
  for (int i = 0; i < kCastleIcons; ++i) {
    if (castleValue_[i] != siro || !castleIcons_[i]) continue;
    if (CVMenuBase* marker = Child(castleIcons_[i], kWidgetSprite, 0)) {
      marker->ClearAnimeQueue();
      Show(marker, false);
    }
  }
}

bool CVMenuSLGMain::IsIconMarkerAnimating(int32_t siro) {
  for (int i = 0; i < kCastleIcons; ++i) {
    if (castleValue_[i] != siro || !castleIcons_[i]) continue;
    CVMenuBase* marker = Child(castleIcons_[i], kWidgetSprite, 0);
    // A marker plays only while shown and running: one put away with its province view (a right
    // click closes the view while the map waits) would keep its queue for ever.
    return marker && marker->IsShown() && marker->TestFlag(kWfAnimRunning) && marker->IsAnimeQueued();
  }
  return false;
}

void CVMenuSLGMain::LockMapButtons(bool on) {
  if (on) {
    for (int i = 2; i <= 4; ++i)
      if (layers_[i]) layers_[i]->SetFlagAll(kWfNoHit, true);
    return;
  }
  if (layers_[2]) layers_[2]->SetFlagAll(kWfNoHit, false);
  const bool view = (stateFlags_ & kFocused) != 0;
  if (layers_[3]) layers_[3]->SetFlagAll(kWfNoHit, view);
  if (layers_[4]) layers_[4]->SetFlagAll(kWfNoHit, !view);
}

void CVMenuSLGMain::ShowSidePanelHint(bool byCountry) {
  CVMenuBase* panel = sidePanel_;
  Show(panel, GetState() == 1);
  // The hint says what the start choice waits for: a clan's row or a country (the story start), or
  // a country of the map (the choice by country); it never stands empty.
  SetText(panel, 0, byCountry ? "始める国を地図で選んでください" : "大名か国を選んでください");
  Show(panel ? Child(panel, kWidgetText, 0) : nullptr, true);
}
