// Rules of the strategy and diplomacy commands as functions of the world tables: attack and plot
// prices, the chance tests, and the alliance bookkeeping shared with the AI. Draws go through
// SlgRandom, so tests script them with the game's random override.
#pragma once
#include <array>
#include <cstdint>

#include "world/ai/ai_common.h"  // DaimyoTier, shared with the clans' thinking

inline constexpr int kPoachCost = 50;
inline constexpr int kPlotBaseCost = 50;  // before the general's discount (PlotCost)
inline constexpr int kSecretContactCost = 20;
inline constexpr int kDiplomacyCost = 40;
inline constexpr int kPlotCp = 3;
inline constexpr int kAllianceCp = 1;
inline constexpr int kSecretContactCp = 1;
inline constexpr int kPoachCp = 3;
inline constexpr int kAllianceCounter = 20;
inline constexpr int kPoachedLoyalty = 5;
inline constexpr int kSiroLevelCap = 40;

// Set from the debug menu: every plot succeeds and takes its castle.
extern uint8_t DebugPlotSwitch;

// Money one general costs to send against a castle (the player's clan's koku sets the factor).
int InvadeCostPerBusyo(uint16_t busyo);
// The player's generals ordered to march on the castle.
int CountBusyoMarchingTo(uint16_t siro);
// Room for more of them: at most six march on one castle (kSiroListLen); 0 or less is full.
int MarchBusyoRoom(uint16_t siro);
// Plot price for a general: 50 - x - x * r / 4 with x = second stat / 5, r drawn 0..3; at least 0.
int PlotCost(uint16_t busyo);
// The least and the most PlotCost may charge the general now.
struct PriceRange {
  int least = 0, most = 0;
};
PriceRange PlotCostRange(uint16_t busyo);
bool PlotSucceeds(int x);
// The castle level after a successful plot from level, with the general's skill-34 strength (0
// none); draws 0..9 without the skill. 0 means the castle falls.
int PlotNewLevel(int level, int skill34);
// Whether the target general answers a secret contact; sets his contact word and bit 3 (and the
// general's ordered bit), spends 1 CP and 20 money of the general's clan.
bool TrySecretContact(uint16_t busyo, uint16_t target);
// The secret-contact score before the roll (exposed for the score tables).
int SecretContactScore(uint16_t busyo, uint16_t target);

bool IsAllied(uint32_t a, uint32_t b);
// Why the player's clan cannot send an envoy to the clan holding a country, as a command reason
// code (33 no clan holds it, 37 the player's own, 38 already allied, 29 already asked this turn);
// 0 when it can. The alliance pick offers only the countries with 0.
int AllianceKuniRefusal(uint32_t kuni);
void FormAlliance(uint32_t a, uint32_t b);
// Ends the alliance between the player and clan t: ids and their counters move up together.
void BreakAlliance(uint32_t t);
// Every neighbour of every country t holds is held by t, the player or one of t's allies.
bool IsDaimyoEnclosed(uint32_t t);
bool DiplomacySucceeds(uint32_t t, uint16_t busyo);
// One stop of the poaching gauge (0..200): b against a, or `keep` when they are even.
int PoachGauge(int keep, int a, int b);
// The poaching score before the roll (clan c of target T, general G).
double PoachScore(uint32_t c, uint16_t target, uint16_t busyo);
// The attempt; `gauge` (optional) gets the four stops the dialog's gauge glides through, the last
// one the answer.
bool PoachSucceeds(uint32_t c, uint16_t target, uint16_t busyo, std::array<int, 4>* gauge = nullptr);
