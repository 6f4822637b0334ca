/*
 * Answers the turn loop's player questions from a queue of three start answers (free start, yes to
 * the clan, no bonus), each question taking the next one whether or not it is the answer it looks
 * for. A question that gets the wrong answer, or finds the queue empty, replies pending. Once the
 * queue is spent, the new-general and carry-over questions say yes only while the new-general
 * dialog is open. OpenDialog keeps one open dialog id, and the read-back questions compare against
 * it until FinishDialog clears it.
 */
#include "world/turn/auto_run_scene.h"

#include "world/slg_dialog_contract.h"
#include "world/world_queries.h"
#include "world/world_tables.h"

AutoRunSlgScene::StartAnswer AutoRunSlgScene::NextStartAnswer() {
  if (startAnswers_.empty()) return StartAnswer::kNone;
  const StartAnswer a = startAnswers_.front();
  startAnswers_.pop_front();
  return a;
}

bool AutoRunSlgScene::NewGeneralShown() const { return openDialog_ == slgdlg::kNewGeneral; }

// Takes a queued answer even when it says no: asked while the first answer, kFreeStart, is still
// queued, the offer pends and the free start is used up.
Reply AutoRunSlgScene::AllyWithClan(int) {
  return NextStartAnswer() == StartAnswer::kYesToClan ? Reply::kYes : Reply::kPending;
}

Reply AutoRunSlgScene::TakeNewGeneral(int) {
  if (NextStartAnswer() != StartAnswer::kNone) return Reply::kPending;
  return NewGeneralShown() ? Reply::kYes : Reply::kPending;
}

// Spends one queued answer and never reports the item as acknowledged.
bool AutoRunSlgScene::ItemAcknowledged() {
  NextStartAnswer();
  return false;
}

StartPageAction AutoRunSlgScene::ActionOnStartPage() {
  return NextStartAnswer() == StartAnswer::kFreeStart ? StartPageAction::kFreeStart : StartPageAction::kNone;
}

Reply AutoRunSlgScene::LeaveClanList() {
  NextStartAnswer();
  return Reply::kPending;
}

Reply AutoRunSlgScene::StartWithClan(int) {
  return NextStartAnswer() == StartAnswer::kYesToClan ? Reply::kYes : Reply::kPending;
}

Reply AutoRunSlgScene::TakeStartBonus() {
  return NextStartAnswer() == StartAnswer::kNoBonus ? Reply::kNo : Reply::kPending;
}

Reply AutoRunSlgScene::CarryOverChosen() {
  if (NextStartAnswer() != StartAnswer::kNone) return Reply::kPending;
  return NewGeneralShown() ? Reply::kYes : Reply::kPending;
}

// The clan's home country when the clan is in play and that country lists at least one daimyo.
// Otherwise, the first country whose first five listed daimyo include the clan. Otherwise, the
// first country with any daimyo. It returns -1 only when no country lists one.
int AutoRunSlgScene::ChosenStartRegion() {
  int home = clan_ >= 0 && clan_ < kDaimyoInPlay ? GetDaimyoHomeKuni(static_cast<uint32_t>(clan_)) : kNoKuni;
  if (home < kKuniCount && KuniDaimyoCount[home] > 0) return home;
  for (int k = 0; k < kKuniCount; ++k)
    for (int i = 0; i < KuniDaimyoCount[k] && i < 5; ++i)
      if (KuniDaimyoSet[k][i] == clan_) return k;
  for (int k = 0; k < kKuniCount; ++k)
    if (KuniDaimyoCount[k] > 0) return k;
  return -1;
}

// Only one dialog is held at a time: a second open is refused until FinishDialog resets the id to
// -1.
bool AutoRunSlgScene::OpenDialog(int id, int, int, int) {
  if (openDialog_ != -1) return false;
  openDialog_ = id;
  return true;
}

int AutoRunSlgScene::ChosenListedClan() { return openDialog_ == slgdlg::kStartClan ? clan_ : -1; }

int AutoRunSlgScene::CarryOverChoosable() { return openDialog_ == slgdlg::kStartOptions ? 0 : -1; }

bool AutoRunSlgScene::EndingRead() { return openDialog_ == slgdlg::kEnding; }

// Scans the player clan's vassal slots from the last one down and names the first real general who
// is not the head. It gives -1 unless the general table is open and the player's clan id is in
// play.
int AutoRunSlgScene::GeneralPickedToDismiss() {
  if (openDialog_ != slgdlg::kGeneralTable || PlayerDaimyoId >= kDaimyoInPlay) return -1;
  const DaimyoRecord& d = DaimyoTable[PlayerDaimyoId];
  for (int i = kVassalScan - 1; i >= 0; --i)
    if (d.vassals[i] < kBusyoCount && d.vassals[i] != d.head) return d.vassals[i];
  return -1;
}
