#include "world/turn/auto_run_scene.h"

#include "world/slg_dialog_contract.h"
#include "world/world_queries.h"
#include "world/world_tables.h"

int AutoRunSlgScene::GetSceneResult() {
  if (!startAnswers_.empty()) {
    int r = startAnswers_.front();
    startAnswers_.pop_front();
    return r;
  }
  return openDialog_ == slgdlg::kNewGeneral ? slgdlg::kFirstButton : -1;
}

int AutoRunSlgScene::GetStartRegionChosen() {
  int home = clan_ >= 0 && clan_ < kDaimyoInPlay ? GetDaimyoHomeKuni(static_cast<uint32_t>(clan_)) : kNoKuni;
  if (home < kKuniCount && KuniDaimyoCount[home] > 0) return home;
  for (int k = 0; k < kKuniCount; ++k)
    for (int i = 0; i < KuniDaimyoCount[k] && i < 5; ++i)
      if (KuniDaimyoSet[k][i] == clan_) return k;
  for (int k = 0; k < kKuniCount; ++k)
    if (KuniDaimyoCount[k] > 0) return k;
  return -1;
}

bool AutoRunSlgScene::OpenDialog(int id, int, int, int) {
  if (openDialog_ != -1) return false;
  openDialog_ = id;
  return true;
}

int AutoRunSlgScene::GetDialogResult(int slot) {
  switch (openDialog_) {
    case slgdlg::kGrowth:
      return slot == slgdlg::growth::kSeasonState ? slgdlg::growth::kDismissed : -1;
    case slgdlg::kStartClan:
      return slot == slgdlg::start_clan::kChosen ? clan_ : -1;
    case slgdlg::kStartOptions:
      return slot == slgdlg::start_options::kChoosable ? 0 : -1;
    case slgdlg::kGeneralTable: {
      if (slot != slgdlg::general_table::kPickedWhilePicking || PlayerDaimyoId >= kDaimyoInPlay) return -1;
      const DaimyoRecord& d = DaimyoTable[PlayerDaimyoId];
      for (int i = kVassalScan - 1; i >= 0; --i)
        if (d.vassals[i] < kBusyoCount && d.vassals[i] != d.head) return d.vassals[i];
      return -1;
    }
    case slgdlg::kEnding:
      return slot == slgdlg::ending::kFinished ? 0 : -1;
    default:
      return -1;
  }
}
