// The battle port's operations that take place on the strategy map around a battle: the castle's
// icon marker and the question whether to take in a general who surrendered to the player.
#include "screens/battle/scene_kassen.h"
#include "ui/scenes/scene_mgr.h"
#include "world/player_questions.h"
#include "world/slg_dialog_contract.h"
#include "world/world_ports.h"
#include "world/world_tables.h"

namespace {
constexpr int kMapSceneId = 3;
}  // namespace

void KassenScreenPort::ShowCastleMarker(int siro, int mode) {
  SlgScenePort& map = SlgScene();
  if (mode < 0) {
    map.HideIconMarker(siro);
    return;
  }
  if (siro < 0 || siro >= kSiroCount) return;
  // Castle icons stand only in a province's view: the castle's province is opened so that its
  // marker can be seen (the battle keeps the map's buttons locked meanwhile).
  map.FocusKuni(SiroTable[siro].kuni, 1);
  map.LockMapButtons(true);
  map.ShowIconMarker(siro, mode);
}

bool KassenScreenPort::CastleMarkerAnimating(int siro) { return SlgScene().IsIconMarkerAnimating(siro); }

int KassenScreenPort::AcceptSurrender(int busyo) {
  SlgScenePort& map = SlgScene();
  // A question whose dialog went away (a game loaded meanwhile) is asked afresh.
  if (surrenderAsked_ == busyo && map.IsNoDialog()) surrenderAsked_ = -1;
  if (surrenderAsked_ != busyo) {
    // The question needs the map on top; without it (or with another dialog open) he is taken in,
    // as the battle AI would.
    if (busyo < 0 || busyo >= kBusyoCount || GetSceneMgr().GetCurrentSceneId() != kMapSceneId) return kTakeIn;
    if (!map.OpenDialog(slgdlg::kNewGeneral, busyo, slgdlg::new_general::kSurrendered, 0)) return kTakeIn;
    surrenderAsked_ = busyo;
    return -1;
  }
  // The map's new-general dialog asks it: taking him is the world's question of a new general.
  const Reply answer = Questions().TakeNewGeneral(busyo);
  if (answer != Reply::kYes && answer != Reply::kNo) return -1;
  map.FinishDialog();
  surrenderAsked_ = -1;
  return answer == Reply::kYes ? kTakeIn : kRefuse;
}
