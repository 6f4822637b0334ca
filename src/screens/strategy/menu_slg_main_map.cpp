// The strategy map: provinces (the country map's colours, the province view) and castles.
#include "screens/strategy/menu_slg_main.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

#include "core/debug_words.h"
#include "core/vmath.h"
#include "core/error_box.h"
#include "save/system_files.h"
#include "screens/strategy/menu_slg_main_internal.h"
#include "ui/widgets/menu_button.h"
#include "ui/widgets/menu_window.h"
#include "world/commands/strategy_rules.h"
#include "world/record_lists.h"
#include "world/slg_util.h"
#include "world/turn/command_check.h"
#include "world/world_queries.h"
#include "world/world_tables.h"

using slgmain::Child;
using slgmain::LayerFading;
using slgmain::Num;
using slgmain::Show;

namespace {

constexpr const char* kViewPicture = "Data\\Image\\kokunai\\view%02d.png";

// A colour per clan (255, mixed: grey), for the ownership tint.
Color ClanColour(int clan, float alpha) {
  if (clan < 0 || clan >= kDaimyoInPlay) return Color(150, 150, 150, alpha * 0.6f);
  static const float kPalette[12][3] = {{220, 60, 50},  {60, 110, 220}, {230, 190, 40}, {60, 170, 80},
                                        {170, 70, 190}, {240, 130, 40}, {40, 180, 190}, {200, 90, 130},
                                        {130, 160, 40}, {110, 90, 200}, {190, 140, 90}, {90, 200, 150}};
  const float* c = kPalette[(clan * 7) % 12];
  const float shade = 1.0f - 0.18f * static_cast<float>((clan / 12) % 3);
  return Color(c[0] * shade, c[1] * shade, c[2] * shade, alpha);
}

// The generals who hold the castle: its owner's in either list. That is its garrison, except
// between a castle's fall and the end of its battle, when the winners still stand in the second
// list and the defenders awaiting their fates in the first.
int CountSiroHolders(int32_t siro) {
  const SiroRecord& s = SiroTable[siro];
  int n = 0;
  for (const SiroBusyoRef* list : {s.list1, s.list2})
    for (int i = 0; i < kSiroListLen; ++i) n += list[i].slot != kNoSlot && list[i].force == s.owner;
  return n;
}

}  // namespace

// ---- provinces ----

int32_t CVMenuSLGMain::CurrentDaimyo() const { return viewedClan_ >= 0 ? viewedClan_ : PlayerDaimyoId; }

void CVMenuSLGMain::SetCurrentDaimyo(int32_t clan) {
  // A copy of the player's clan would go stale when a load or a succession changes it.
  viewedClan_ = clan == PlayerDaimyoId ? -1 : clan;
}

void CVMenuSLGMain::SelectKuni(int32_t kuni) {
  selectedKuni_ = kuni >= 0 && kuni < kKuni ? kuni : -1;
  RecolorKuni(selectedKuni_);
  CurrentKuniId = selectedKuni_ < 0 ? kNoKuni : static_cast<uint8_t>(selectedKuni_);
  SlgCommandRules& r = GetSlgCommandRules();
  r.refreshCommandMenus(TurnSubPhase);
  r.refreshCommandMenus(5);
  RefreshCommandAvailability();
  // The open province view always shows the selected province: a selection made while it is open
  // (a command's reselection, a country pick) moves the whole view, not only its side panel.
  if ((stateFlags_ & kFocused) && !(stateFlags_ & kClosing) && !focusing_ && selectedKuni_ >= 0 &&
      selectedKuni_ != shownViewKuni_)
    FocusKuni(selectedKuni_, true);
}

void CVMenuSLGMain::ToggleLegend() {
  stateFlags_ ^= kLegend;
  if (stateFlags_ & kLegend)
    PlayRecordBlock.optionFlags |= 1u;
  else
    PlayRecordBlock.optionFlags &= ~1u;
  SavePlcData();
  UpdateLegend();
}

void CVMenuSLGMain::UpdateLegend() {
  if (!legend_) return;
  // The legend explains the colouring on the map: the clans', or while 領有 or 同盟 is pointed at,
  // that view's (shown for as long as the pointer rests there, even with the legend closed).
  const bool own = (stateFlags_ & kHoverOwn) != 0, ally = (stateFlags_ & kHoverAlly) != 0;
  const char* lines[4] = {"凡例", "青：自家の国", "色：各大名家の勢力", "右クリック：閉じる"};
  bool noAlly = false;
  if (own) {
    lines[0] = "領有";
    lines[1] = "濃い黄：全城が自家の国";
    lines[2] = "淡い黄：自家の城がある国";
    lines[3] = "";
  } else if (ally) {
    bool any = false;
    const int32_t clan = CurrentDaimyo();
    for (int i = 0; i < 3 && clan >= 0 && clan < kDaimyoSlots; ++i) any |= DaimyoTable[clan].allies[i] != kNoDaimyo;
    // Without an ally the view colours nothing: the legend names no colour either.
    lines[0] = "同盟";
    lines[1] = any ? "緑：同盟国だけの国" : "同盟を結んだ大名家はありません";
    lines[2] = any ? "淡い緑：同盟国のいる国" : "";
    lines[3] = "";
    noAlly = !any;
  }
  for (int i = 0; i < 4; ++i) SetText(legend_, i, lines[i]);
  // Each colour line is written in the colour it names (the provinces' highlight colours).
  const Color plain(255, 245, 225, 255);
  const Color first = own      ? Color(255, 210, 90, 255)
                      : noAlly ? plain
                      : ally   ? Color(120, 255, 140, 255)
                               : Color(150, 210, 255, 255);
  const Color second = own ? Color(255, 240, 150, 255) : ally ? Color(190, 255, 190, 255) : plain;
  if (CVMenuBase* t = Child(legend_, kWidgetText, 1)) t->SetColour(first);
  if (CVMenuBase* t = Child(legend_, kWidgetText, 2)) t->SetColour(second);
  Show(legend_, (stateFlags_ & kLegend) != 0 || own || ally);
}

void CVMenuSLGMain::RecolorKuni(int32_t hovered) {
  const int32_t st = GetState();
  SlgCommandRules& rules = GetSlgCommandRules();
  CTenkaList_Busyo stationed;
  for (int k = 0; k < kKuni; ++k) {
    bool enabled;
    if (st == 2) {
      enabled = false;
    } else if (st == 3 || st == 4) {
      enabled = rules.checkAvailable(commandInProgress_, GetMarkedBusyo(), 0xFFFF, k, 0xFFFF);
      // The alliance pick offers only the countries whose holder the envoy could ask.
      if (enabled && commandInProgress_ == kCmdAlliance) enabled = AllianceKuniRefusal(static_cast<uint32_t>(k)) == 0;
    } else if (st == 1) {
      enabled = true;  // every province can be pointed at when choosing where to start
    } else {
      // In debug mode the province asked for is open too (browsing the map by selection).
      enabled = DaimyoHasSiroInKuni(static_cast<uint32_t>(k), static_cast<uint32_t>(CurrentDaimyo())) ||
                (GetDebugWords().debugMode != 0 && k == hovered);
    }
    kuniEnabled_[k] = enabled ? 1 : 0;
    // The province's owner is its holding clan, the one its panel names: the map's blue and the
    // tint follow it (a castle or two in another clan's province does not make it the clan's).
    const int holder = KuniTable[k].holder < kDaimyoInPlay ? KuniTable[k].holder : -1;
    if (CVMenuBase* t = tintZ_[k]) {
      // Without a holder ("勢力混在"), the clan holding most castles there, fainter.
      int count[kDaimyoInPlay] = {};
      int best = -1;
      for (int c = 0; c < kSiroCount && holder < 0; ++c) {
        if (SiroTable[c].kuni != k || SiroTable[c].owner >= kDaimyoInPlay) continue;
        if (++count[SiroTable[c].owner] > (best < 0 ? 0 : count[best])) best = SiroTable[c].owner;
      }
      const Color c = holder >= 0 ? ClanColour(holder, 120.0f) : ClanColour(best, 70.0f);
      t->SetColour(c);
      t->SetAlpha(c.a);
      ShowTint(k);
    }
    if (st == 1) continue;
    const auto kuni = static_cast<uint32_t>(k), clan = static_cast<uint32_t>(CurrentDaimyo());
    // Held: 2 with some of the clan's generals stationed there, 3 with none.
    const auto held = [&] { return 3 - ListKuniBusyoOfDaimyo(kuni, clan, stationed); };
    const bool owned = holder >= 0 && holder == CurrentDaimyo();
    int anime;
    if (stateFlags_ & kHoverOwn) {
      // The pointer rests on the button, so no province is hovered: every province shows how much
      // of it the clan holds (taking only the hovered one would never change the map). The others
      // are dimmed (13), or the map's own colours would read as the view's.
      anime = DaimyoOwnsWholeKuni(kuni, clan) ? 4 : DaimyoHasSiroInKuni(kuni, clan) ? 5 : 13;
    } else if (stateFlags_ & kHoverAlly) {
      // The clans holding castles in the province now (the shared per-country sets are made for
      // the start choice only), each once: one clan, an ally, is a province of allies only.
      std::vector<uint8_t> set;
      for (int c = 0; c < kSiroCount; ++c)
        if (SiroTable[c].kuni == k && SiroTable[c].owner != kNoDaimyo &&
            std::find(set.begin(), set.end(), SiroTable[c].owner) == set.end())
          set.push_back(SiroTable[c].owner);
      anime = HasAllyInSetSmall(clan, set) ? 6 : HasAllyInSet(clan, set) ? 7 : 13;
    } else if (st == 2) {
      anime = owned ? held() : 8;
    } else if (st == 3) {
      anime = !enabled ? 13 : (KuniTable[k].doneFlags & 8) ? 3 : 2;
    } else {
      // Still open where the clan only has a castle (it is picked there), but not blue.
      const bool debugOpen = GetDebugWords().debugMode != 0 && k == hovered;
      anime = enabled && (owned || debugOpen) ? held() : 8;
    }
    // The selected and the hovered province start their animation again, which is how they stand out.
    PlayKuniAnime(k, anime, enabled && (k == selectedKuni_ || k == hovered));
  }
}

void CVMenuSLGMain::PlayKuniAnime(int32_t kuni, int32_t anime, bool restart) {
  if (kuni < 0 || kuni >= kKuni) return;
  for (int map = 0; map < 2; ++map) {
    CVMenuBase* w = map == 0 ? hlZ_[kuni] : hlK_[kuni];
    // The small map keeps the province the view shows marked.
    const int32_t n = map == 1 && (stateFlags_ & kFocused) && kuni == selectedKuni_ ? kFocusedMark : anime;
    int32_t& shown = kuniAnime_[map][kuni];
    if (w && (n != shown || restart)) {
      // Animation 8 is "no highlight": a picture that draws nothing is not drawn at all.
      w->SetFlag(kWfShown, n != 8);
      w->ClearAnimeQueue();
      w->PlayAnime(n);
      if (n == 8) w->FinishAnime();
    }
    shown = n;
  }
  ShowTint(kuni);
}

void CVMenuSLGMain::ShowTint(int32_t kuni) {
  // A clan's tint lies in front of the highlights: it gives way wherever a highlight is shown
  // (held provinces are blue, as the legend says) and to the holding and alliance views.
  if (CVMenuBase* t = kuni >= 0 && kuni < kKuni ? tintZ_[kuni] : nullptr)
    Show(t, !(stateFlags_ & (kHoverOwn | kHoverAlly)) && (kuniAnime_[0][kuni] == 8 || kuniAnime_[0][kuni] < 0));
}

void CVMenuSLGMain::SetKuniColor(int32_t kuni, int32_t anime) { PlayKuniAnime(kuni, anime, false); }

void CVMenuSLGMain::ResetKuniColors() {
  for (int k = 0; k < kKuni; ++k) PlayKuniAnime(k, 8, false);
  // The player's map (and its picks) colours again at once; the start choice and a clan shown
  // for its phase (state 2) colour as their flows go.
  const int32_t st = GetState();
  if (st != 1 && st != 2) RecolorKuni(hoveredKuni_);
}

namespace {

// The province view's fades (1 in, 2 out) belong to whichever widgets of the layer carry them (the
// view picture lies a level down); each such widget is set running, or its queue never moves.
void PlayLayerFade(CVMenuBase* w, int32_t n, bool finish, const CVMenuBase* skip) {
  // The small map's highlights carry colour animations of the same numbers: they are not fades.
  if (w == skip) return;
  if (w->AnimeKeys().count(static_cast<uint32_t>(n))) {
    w->SetFlag(kWfAnimRunning, true);
    w->StopAnime(n == 1 ? 2 : 1);
    w->PlayAnime(n);
    if (finish) w->FinishAnime();
  }
  ForEachChild(w, [&](CVMenuBase* c) { PlayLayerFade(c, n, finish, skip); });
}

}  // namespace

// Whether a fade of the layer is still under way. Only a fade that can advance counts: a request
// on a hidden or stopped widget, or a looping marker pulse, must not hold the layer open.
bool slgmain::LayerFading(CVMenuBase* w, int32_t n, const CVMenuBase* skip) {
  if (w == skip) return false;
  if (w->AnimeKeys().count(static_cast<uint32_t>(n)) && w->IsAnimePlaying(n) && w->TestFlag(kWfShown) &&
      w->TestFlag(kWfAnimRunning))
    return true;
  bool fading = false;
  ForEachChild(w, [&](CVMenuBase* c) { fading = fading || LayerFading(c, n, skip); });
  return fading;
}

void CVMenuSLGMain::FocusKuni(int32_t kuni, bool immediate) {
  if (kuni < 0 || kuni >= kKuni) return;
  const int32_t st = GetState();
  if ((stateFlags_ & kFocused) && selectedKuni_ == kuni && (st == 1 || st == 2)) return;
  const bool wasShown = (stateFlags_ & kFocused) != 0 && (stateFlags_ & kClosing) == 0;
  stateFlags_ |= kFocused;
  stateFlags_ &= static_cast<uint16_t>(~kClosing);
  selectedCastle_ = -1;
  focusing_ = true;
  SelectKuni(kuni);
  focusing_ = false;
  if (!wasShown && layers_[4]) {
    Show(layers_[4], true);
    Show(castleTip_, false);
    PlayLayerFade(layers_[4], 1, immediate, hlHolderK_);
    if (layers_[3]) {
      layers_[3]->SetFlagAll(kWfNoHit, true);
      layers_[3]->SetFlag(kWfShown, false);
    }
    ShowViewBackdrop(true);
    layers_[4]->SetFlagAll(kWfNoHit, false);
  }
  Show(kuniTip_, false);
  stateFlags_ &= static_cast<uint16_t>(~kKuniTip);
  if (auto* v = dynamic_cast<CVMenuWindow*>(viewPicture_)) {
    v->SetNamePattern(kViewPicture);
    if (shownViewKuni_ != kuni) v->SetTextureF(kuni, true);
  }
  shownViewKuni_ = kuni;
  RebuildCastleIcons();
  if (commandInProgress_ == -1) ShowCommandMenu();
  FillInfoPanel(kuni);
  RefreshCommandTitle();
  // The small map's colours are the country map's, with this province marked (SelectKuni above).
  FillBusyoList(kuni, -1, -1);
}

void CVMenuSLGMain::ShowViewBackdrop(bool view) {
  // The background's map picture (first picture) or the plain sea behind the province view (fourth).
  Show(Child(layers_[0], kWidgetSprite, 0), !view);
  Show(Child(layers_[0], kWidgetSprite, 3), view);
}

void CVMenuSLGMain::ClearKuniFocus() {
  if (!(stateFlags_ & kFocused)) return;
  stateFlags_ &= static_cast<uint16_t>(~kFocused);
  selectedCastle_ = -1;
  if (layers_[4]) {
    PlayLayerFade(layers_[4], 2, false, hlHolderK_);
    layers_[4]->SetFlagAll(kWfNoHit, true);
  }
  if (layers_[3]) {
    layers_[3]->SetFlagAll(kWfNoHit, false);
    layers_[3]->SetFlag(kWfShown, true);
  }
  ShowViewBackdrop(false);
  stateFlags_ |= kClosing;
  Show(castleTip_, false);
  if (GetState() == 0) {
    SelectKuni(selectedKuni_ >= 0 ? selectedKuni_ : GetDaimyoHomeKuni(static_cast<uint32_t>(CurrentDaimyo())));
  } else {
    SelectKuni(-1);
  }
}

void CVMenuSLGMain::StartAfresh() {
  viewedClan_ = -1;  // no view of another clan carries over
  ClearKuniFocus();
  rememberedKuni_ = -1;
  ClearMarkedBusyo();
  refusalHeld_ = deferred_ = false;
  ShowMessage(nullptr, 1);
}

void CVMenuSLGMain::RestoreKuniFocus() {
  if (rememberedKuni_ >= 0)
    FocusKuni(rememberedKuni_, true);
  else
    ClearKuniFocus();
}

bool CVMenuSLGMain::OwnCastleRefused(int32_t siro) const {
  return (selMask_ & kSelCastleIcons) && (selMask_ & kSelOwnCastles) && SiroTable[siro].owner == CurrentDaimyo();
}

void CVMenuSLGMain::RebuildCastleIcons() {
  const int32_t k = selectedKuni_;
  if (k < 0 || k >= kKuni) {
    ShowErrorBox("選択中の州番号が不正です。", "VMenuSLGMain");
    return;
  }
  SlgCommandRules& rules = GetSlgCommandRules();
  auto iconEnabled = [&](int32_t siro) {
    if (GetState() == 3) return rules.checkAvailable(commandInProgress_, 0xFFFF, siro, 255, 0xFFFF);
    if (commandInProgress_ == -1)
      return DaimyoHasSiroInKuni(GetSiroKuni(static_cast<uint32_t>(siro)), static_cast<uint32_t>(CurrentDaimyo()));
    if (!(selMask_ & kSelCastleIcons)) return false;
    // Bit 5 (a move): the first marked general's castle stays open, so a click there marks the rest
    // of its generals; every other castle is a destination the command's rules decide on.
    if ((selMask_ & kSelFirstMarkedsCastle) && GetMarkedBusyo() != 0xFFFF && siro == GetBusyoSiro(GetMarkedBusyo()))
      return true;
    // Bit 6 is set only while a march or a plot picks its target: another clan's castle.
    if (OwnCastleRefused(siro)) return false;
    return rules.checkAvailable(commandInProgress_, GetMarkedBusyo(), siro, 255, GetMarkedBusyo());
  };
  auto relationOf = [&](int32_t siro) {
    const uint8_t siroOwner = SiroTable[siro].owner;
    if (siroOwner == CurrentDaimyo()) return 0;
    return IsDaimyoAllied(static_cast<uint32_t>(CurrentDaimyo()), siroOwner) ? 2 : 1;
  };
  std::vector<int32_t> handled;
  int contact = 0;
  for (int i = 0; i < kCastleIcons; ++i) {
    CVMenuBtn* icon = castleIcons_[i];
    if (!icon) continue;
    const int32_t slotId = shiro_.GetShiroSlotId(k, i);
    // An empty slot, a castle id outside the table or a castle not in use hides the icon.
    if (slotId < 0 || slotId >= kSiroCount || SiroTable[slotId].kuni == kNoKuni) {
      castleValue_[i] = 0xFFFF;
      castleShown_[i] = 0;
      Show(icon, false);
      continue;
    }
    castleValue_[i] = slotId;
    castleShown_[i] = CastleIconKey(slotId);
    Show(icon, true);
    icon->SetPosXY(static_cast<float>(shiro_.GetShiroSlotX(k, i)), static_cast<float>(shiro_.GetShiroSlotY(k, i)));
    const int32_t pic = CastleIconPicture(relationOf(slotId), SiroTable[slotId].level);
    icon->SetStatePatterns(pic, pic, pic, pic, pic);
    icon->SetState(icon->GetState(), 1);
    const bool offered = iconEnabled(slotId);
    CheckButton(icon, 300 + i, offered, commandInProgress_ != -1 || GetState() == 3);
    // Refused before the rules are asked, so no check of theirs names the reason (the click said
    // the general line, or the reason of whatever was checked last): the rules' own word for it.
    if (!offered && commandInProgress_ != -1 && GetState() != 3 && OwnCastleRefused(slotId))
      refusals_[300 + i] = CommandRefusalReason(kReasonNotEnemyCastle);
    icon->SetFlag(kWfRest4, slotId == selectedCastle_);
    if (CVMenuBase* marker = Child(icon, kWidgetSprite, 0)) {
      if (!marker->IsAnimeQueued()) Show(marker, false);
    }
    SetText(icon, 0, GetSiroName(static_cast<uint32_t>(slotId), false));
    const int cap = std::max<int>(SiroTable[slotId].level, SiroTable[slotId].maxLevel);
    // 将: whoever holds the castle. From a castle's fall to the end of its battle the winners stand
    // in its second list and the defenders awaiting their fates in the first; counting the first
    // list showed the defenders' count under the winner's colour, and the winners only at the end.
    SetText(icon, 1, Num("Lv%d", SiroTable[slotId].level) + Num("/%d", cap) + Num(" 将%d", CountSiroHolders(slotId)));
    handled.push_back(slotId);
  }
  for (int i = 0; i < kCastleIcons; ++i) {
    const int32_t castleId = castleValue_[i];
    if (castleId == 0xFFFF) continue;
    for (uint16_t n : SiroTable[castleId].neighbours) {
      if (n == kNoSiro || n >= kSiroCount || SiroTable[n].kuni == kNoKuni) continue;
      if (SiroTable[n].kuni == k || std::find(handled.begin(), handled.end(), n) != handled.end()) continue;
      handled.push_back(n);
      const int32_t slot = shiro_.FindContactSlot(k, n);
      if (slot < 0) {
        char msg[160];
        std::snprintf(msg, sizeof msg, "城IDが割り当てられている連絡アイコンが見つかりません。\n城=%d  州=%d", n, k);
        ShowErrorBox(msg, "CVMenuSLGMain");
        continue;
      }
      // Icons run out before the neighbours do: the rest stay without an icon.
      if (contact >= kContactIcons) break;
      const int32_t x = shiro_.GetContactSlotX(k, slot);
      if (x < 0 || x == 0xFFFF) continue;
      CVMenuBtn* icon = contactIcons_[contact];
      contactValue_[contact++] = n;
      if (!icon) continue;
      Show(icon, true);
      icon->SetPosXY(static_cast<float>(x), static_cast<float>(shiro_.GetContactSlotY(k, slot)));
      const int32_t pic = relationOf(n);
      icon->SetStatePatterns(pic, pic, pic, pic, pic);
      icon->SetState(icon->GetState(), 1);
      CheckButton(icon, 350 + contact - 1, commandInProgress_ == -1 || iconEnabled(n), commandInProgress_ != -1);
      SetText(icon, 0, std::string(GetKuniName(GetSiroKuni(n))) + "・" + GetSiroName(n, false));
    }
  }
  for (int i = contact; i < kContactIcons; ++i) {
    contactValue_[i] = 0xFFFF;
    Show(contactIcons_[i], false);
  }
}

int32_t CVMenuSLGMain::CastleIconKey(int32_t siro) {
  const SiroRecord& s = SiroTable[siro];
  return (int32_t{s.owner} << 24) | (int32_t{s.level} << 16) | (int32_t{s.maxLevel} << 8) | CountSiroHolders(siro);
}

bool CVMenuSLGMain::CastleIconsFollowWorld() const {
  for (int i = 0; i < kCastleIcons; ++i)
    if (castleValue_[i] != 0xFFFF && castleShown_[i] != CastleIconKey(castleValue_[i])) return false;
  return true;
}

void CVMenuSLGMain::FillInfoPanel(int32_t kuni) {
  if (!infoPanel_ || kuni < 0 || kuni >= kKuni) return;
  const KuniRecord& r = KuniTable[kuni];
  SetText(infoPanel_, 0, std::string(GetKuniName(static_cast<uint32_t>(kuni))) + "国");
  SetText(infoPanel_, 1, r.holder == kNoDaimyo ? std::string("勢力混在") : std::string(GetDaimyoName(r.holder, true)));
  SetText(infoPanel_, 2, Num("石高 %d", r.land / 10));
  SetText(infoPanel_, 3, Num("商業 %d", r.town / 10));
  SetText(infoPanel_, 4, Num("民心 %d", r.mood));
  SetText(infoPanel_, 5, Num("総石高 %d", r.total));
  infoShown_ = {kuni, r.holder, r.land, r.town, r.mood, r.total};
}

void CVMenuSLGMain::SelectCastle(int32_t siro) {
  selectedCastle_ = siro >= 0 && siro < kSiroCount ? siro : -1;
  for (int i = 0; i < kCastleIcons; ++i)
    if (castleIcons_[i]) castleIcons_[i]->SetFlag(kWfRest4, castleValue_[i] == selectedCastle_ && selectedCastle_ >= 0);
  if (selectedCastle_ >= 0) {
    FillBusyoList(selectedKuni_, selectedCastle_, (selMask_ & kSelEveryClansGenerals) ? -1 : CurrentDaimyo());
  } else if (selectedKuni_ >= 0) {
    FillBusyoList(selectedKuni_, -1, -1);
  }
}

int32_t CVMenuSLGMain::GetSelectedCastle() const {
  if (selectedCastle_ >= 0) return selectedCastle_;
  if (!marked_.empty()) return GetBusyoSiro(static_cast<uint32_t>(*marked_.begin()));
  return 0xFFFF;
}
