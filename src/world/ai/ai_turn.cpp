// The rules' AI behind the turn's port.
#include "world/ai/ai_entry.h"
#include "world/turn/turn_ports.h"

namespace {

// Holds no state. Each override passes its argument to the rules' free function of the same
// purpose and returns that result unchanged.
class RulesAiTurn : public AiTurnPort {
 public:
  void ChooseMilitaryTargets(int clan) override { AiChooseMilitaryTargets(clan); }
  void MilitaryThink(int clan) override { AiMilitaryThink(clan); }
  int PoliticsThink(int clan) override { return AiPoliticsThink(clan); }
  int Poach() override { return AiPoach(); }
  int StrategyThink(int clan) override { return AiStrategyThink(clan); }
  int IndependentForcesThink() override { return ::IndependentForcesThink(); }
  void IndependentGrowSoldiers(int listIndex) override { ::IndependentGrowSoldiers(listIndex); }
  void IndependentRaiseCastle(int listIndex) override { ::IndependentRaiseCastle(listIndex); }
  int RunRandomEvents() override { return ::RunRandomEvents(); }
  int RunSuccession() override { return ::RunSuccession(); }
  void ResolveKuniNameTables() override { ::ResolveKuniNameTables(); }
};

}  // namespace

AiTurnPort& RulesAiTurnPort() {
  // A function-local static, built on the first call, so every caller shares one port for the rest
  // of the program.
  static RulesAiTurn port;
  return port;
}
