/*
 * Drives the military, politics and strategy phases as resumable steps: each call does a little
 * work and returns kStepRunning until every clan in ClanOrderList has had its turn, then 0.
 * SlgPhaseIndex is the cursor the three share, and it is reset when a phase begins. The player's
 * clan, outside auto-run, runs PlayerTurn's phase as a child step. The others run AiTurn's
 * thinking, and any clan is passed while ActingSideFlag is not 1.
 */
#include "world/turn/phase_loops.h"

#include <cstdio>

#include "core/frame_wait.h"
#include "core/step_machine.h"
#include "world/turn/step_child.h"
#include "world/slg_util.h"
#include "world/turn/turn_loop.h"
#include "world/turn/turn_ports.h"
#include "world/turn/turn_state.h"
#include "world/world_ports.h"
#include "world/world_queries.h"
#include "world/world_tables.h"

namespace {

bool IsPlayersTurn(int clan) { return clan == PlayerDaimyoId && !IsAutoRun(); }

// Under auto-run the player's clan is played by the rules; its turn re-arms the acting flag as
// the player's own phase does, so that a game resumed from a save goes on for every clan.
void AutoRunPlayerTurn(int clan) {
  if (clan == PlayerDaimyoId && IsAutoRun()) ActingSideFlag = 1;
}

// The pattern's %s takes the head general's name; snprintf cuts a longer text to the 96-byte
// buffer.
void ShowThinking(const char* pattern, int clan) {
  char text[96];
  std::snprintf(text, sizeof text, pattern, GetBusyoName(DaimyoTable[clan].head));
  SlgScene().ShowMessage(text, 7, true);
}

}  // namespace

// Living means an in-play index, a head that is a real general other than the null record, and
// that head found among the clan's forces by FindForceSlot.
bool IsLivingClan(int clan) {
  if (clan < 0 || clan >= kDaimyoInPlay) return false;
  uint16_t head = DaimyoTable[clan].head;
  if (head >= kBusyoCount || head == NullBusyoId) return false;
  return FindForceSlot(static_cast<uint8_t>(clan), head) != 0xFFFF;
}

int MilitaryPhase() {
  if (StepCheckDone()) return 0;
  uint8_t& index = SlgPhaseIndex;
  if (StepBegin()) index = 0;
  // The guard passes at most kDaimyoInPlay + 1 clans in one call, so a run of skipped clans costs
  // no frames; if it runs out, the next call goes on from the same index.
  for (int guard = 0; guard <= kDaimyoInPlay; ++guard) {
    if (index >= kDaimyoInPlay) {
      StepFinish();
      return 0;
    }
    const int clan = ClanOrderList[index];
    if (IsPlayersTurn(clan)) {
      if (!RunChild([] { PlayerTurn().MilitaryPhase(); })) return kStepRunning;
      if (IsGameEnded()) {
        StepFinish();
        return 0;
      }
      ++index;
      return kStepRunning;
    }
    AutoRunPlayerTurn(clan);
    if (ActingSideFlag != 1 || !IsLivingClan(clan)) {
      ++index;
      continue;
    }
    // Sub-step 0 colours the clan's countries, shows the message and thinks (except on the first
    // turn), then returns so the half-speed wait is seen; sub-step 1 restores colour 7 and moves
    // on.
    if (SubStepGet() == 0) {
      ColorDaimyoKuni(static_cast<uint32_t>(clan), 2);
      ShowThinking("軍備思考中（%s）", clan);
      SetFrameWaitHalf(GameSpeedParams[0]);
      if (!FirstTurnFlag) {
        AiTurn().ChooseMilitaryTargets(clan);
        AiTurn().MilitaryThink(clan);
        // Its recruits cost the countries' koku: the player's figures follow at once (they were
        // put right only by the player's next command that recounted them, a failed poach's too).
        RecalcDaimyoTotals(0);
      }
      SubStepSet(1);
      return kStepRunning;
    }
    ColorDaimyoKuni(static_cast<uint32_t>(clan), 7);
    SubStepSet(0);
    ++index;
    return kStepRunning;
  }
  return kStepRunning;
}

int PoliticsPhase() {
  if (StepCheckDone()) return 0;
  uint8_t& index = SlgPhaseIndex;
  if (StepBegin()) index = 0;
  // Step 1 walks the clans; after the last one StepNext leads to step 2, a single AiTurn().Poach()
  // run, which is skipped once the game has ended.
  if (StepGet() == 1) {
    for (int guard = 0; guard <= kDaimyoInPlay; ++guard) {
      if (index >= kDaimyoInPlay) {
        StepNext();
        break;
      }
      const int clan = ClanOrderList[index];
      if (IsPlayersTurn(clan)) {
        if (!RunChild([] { PlayerTurn().PoliticsPhase(); })) return kStepRunning;
        ActingSideFlag = 1;
        ++index;
        if (IsGameEnded()) StepNext();
        return kStepRunning;
      }
      AutoRunPlayerTurn(clan);
      if (ActingSideFlag != 1) {
        ++index;
        continue;
      }
      if (!RunChild([clan] { AiTurn().PoliticsThink(clan); })) return kStepRunning;
      RecalcDaimyoTotals(0);  // its land development, counted as the military phase's recruits are
      ++index;
      return kStepRunning;
    }
  }
  if (StepGet() != 2) return kStepRunning;
  if (!IsGameEnded() && !RunChild([] { AiTurn().Poach(); })) return kStepRunning;
  StepFinish();
  return 0;
}

void ResetBusyoPhaseFlags() {
  for (BusyoRecord& b : BusyoTable) {
    // Bit 0x08 and the contact clan are reset for every general in the table, not only the
    // player's, before any clan plans.
    b.cmdFlags &= static_cast<uint8_t>(~0x08);
    b.contactDaimyo = 0xFFFF;
  }
  SlgScene().SetPhase(3);
  SlgScene().SetSelMode(9);
  RefreshSlgMainMap(1, -1, 1);
}

int StrategyPhase() {
  if (StepCheckDone()) return 0;
  uint8_t& index = SlgPhaseIndex;
  if (StepBegin()) {
    index = 0;
    ResetBusyoPhaseFlags();
  }
  for (int guard = 0; guard <= kDaimyoInPlay; ++guard) {
    if (index >= kDaimyoInPlay) {
      StepFinish();
      return 0;
    }
    const int clan = ClanOrderList[index];
    if (IsPlayersTurn(clan)) {
      if (!RunChild([] { PlayerTurn().StrategyPhase(); })) return kStepRunning;
      if (IsGameEnded()) {
        StepFinish();
        return 0;
      }
      ++index;
      return kStepRunning;
    }
    AutoRunPlayerTurn(clan);
    // Unlike the military phase, no IsLivingClan test is made here, and the AI's thinking runs as
    // a child that may take several calls.
    if (ActingSideFlag != 1) {
      ++index;
      continue;
    }
    if (!RunChild([clan] { AiTurn().StrategyThink(clan); })) return kStepRunning;
    ++index;
    return kStepRunning;
  }
  return kStepRunning;
}
