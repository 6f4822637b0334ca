/*
 * Looks up generals, countries, castles and clans by name for scripts, and answers script
 * questions built on those lookups. Each lookup returns the table index or -1, and on a miss
 * writes a message into NameSearchResult; only FindBusyoByName also shows it in an error box. A
 * general's name may end in "@n" or "@nn" to pick the n-th general of that name, and the bare name
 * is left in NameSearchState. In the clan lookups a name starting with P or p stands for the
 * player's clan.
 */
#include "world/world_names.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "core/error_box.h"
#include "platform/text/cp932.h"
#include "world/world_ports.h"
#include "world/world_queries.h"

char NameSearchState[64];
char NameSearchResult[256];

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Splits "name@n" / "name@nn" (the '@' must start a character, not be a trail byte).
// Writes the bare name into NameSearchState and returns n (0 without a suffix).
int SplitNamesakeSuffix(const char* name) {
  // The copy is cut to fit 64 bytes, so the suffix check only sees the first 63 bytes of a longer
  // name.
  std::snprintf(NameSearchState, sizeof NameSearchState, "%s", name);
  size_t len = std::strlen(NameSearchState);
  // Character starts, so that a trail byte 0x40 is not taken for '@'.
  std::string starts(len, 0);
  // A lead byte at the last position counts as one byte, so i never steps past len and every
  // marked start lies inside the string.
  for (size_t i = 0; i < len;) {
    starts[i] = 1;
    i += (plat::IsSjisLead(static_cast<unsigned char>(NameSearchState[i])) && i + 1 < len) ? 2 : 1;
  }
  auto charAt = [&](size_t i, char c) { return starts[i] && NameSearchState[i] == c; };
  auto digitAt = [&](size_t i) { return starts[i] && IsDigit(NameSearchState[i]); };
  // Example: "Abc@3" has len 5, '@' starts a character at 3 and '3' at 4, so n is 3 and
  // NameSearchState becomes "Abc".
  if (len >= 2 && charAt(len - 2, '@') && digitAt(len - 1)) {
    int n = NameSearchState[len - 1] - '0';
    NameSearchState[len - 2] = '\0';
    return n;
  }
  // Reached for two digits: with "Abc@12" position len-2 holds '1', not '@', so the one-digit form
  // fails and this gives n = 12 and "Abc".
  if (len >= 3 && charAt(len - 3, '@') && digitAt(len - 2) && digitAt(len - 1)) {
    int n = (NameSearchState[len - 2] - '0') * 10 + (NameSearchState[len - 1] - '0');
    NameSearchState[len - 3] = '\0';
    return n;
  }
  return 0;
}

int32_t FindBusyoImpl(const char* name, bool showBox) {
  if (!name) return -1;
  int n = SplitNamesakeSuffix(name);
  std::string wanted = NameSearchState;
  // n counts down over matches: a suffix of 0 or 1 both take the first namesake (--n gives -1 or
  // 0), 2 takes the second. An empty bare name matches nothing and goes to the miss message.
  for (int g = 0; g < kBusyoCount && !wanted.empty(); ++g) {
    if (!NormalizedNameEquals(BusyoTable[g].name, kBusyoNameLen, wanted)) continue;
    if (--n < 1) return g;
  }
  std::snprintf(NameSearchResult, sizeof NameSearchResult, "指定された武将名「%s」は存在しませんでした", name);
  if (showBox) ShowErrorBox(NameSearchResult, "武将名エラー");
  return -1;
}

// Any name beginning with P or p counts, whatever follows it.
bool IsPlayerPrefix(const char* name) { return name && (name[0] == 'P' || name[0] == 'p'); }

}  // namespace

int32_t FindBusyoByName(const char* name) { return FindBusyoImpl(name, true); }
int32_t FindBusyoByNameSilent(const char* name) { return FindBusyoImpl(name, false); }

int32_t FindKuniByName(const char* name) {
  if (!name) return -1;
  for (int k = 0; k < kKuniCount; ++k)
    if (NormalizedNameEquals(KuniTable[k].name, kKuniNameLen, name)) return k;
  std::snprintf(NameSearchResult, sizeof NameSearchResult, "指定された国名「%s」は存在しませんでした", name);
  return -1;
}

int32_t FindSiroByName(const char* name) {
  if (!name) return -1;
  for (int s = 0; s < kSiroSlots; ++s)
    if (IsSiroInUse(s) && NormalizedNameEquals(SiroTable[s].name, kSiroNameLen, name)) return s;
  std::snprintf(NameSearchResult, sizeof NameSearchResult, "指定された城名「%s」は存在しませんでした", name);
  return -1;
}

int32_t FindDaimyoByName(const char* name) {
  if (!name) return -1;
  if (IsPlayerPrefix(name)) return PlayerDaimyoId;
  for (int d = 0; d < kDaimyoFileCount; ++d)
    if (NormalizedNameEquals(DaimyoTable[d].name, kDaimyoNameLen, name)) return d;
  std::snprintf(NameSearchResult, sizeof NameSearchResult, "指定された大名家名「%s」は存在しませんでした", name);
  return -1;
}

int32_t FindDaimyoOfBusyoName(const char* name) {
  if (!name) return -1;
  if (IsPlayerPrefix(name)) return PlayerDaimyoId;
  int32_t g = FindBusyoByName(name);
  if (g < 0) return -1;
  // Bit 0 of the general's flagWord puts him in the player's clan before any vassal list is
  // searched.
  if (BusyoTable[g].flagWord & 1) return PlayerDaimyoId;
  for (int d = 0; d < kDaimyoFileCount; ++d)
    for (uint16_t v : DaimyoTable[d].vassals)
      if (v == g) return d;
  return -1;
}

int32_t ScriptGetBusyoSiro(const char* name) {
  int32_t g = FindBusyoByName(name);
  // An unplaced general answers -1, the same as an unknown name.
  if (g < 0 || BusyoTable[g].siro == kNoSiro) return -1;
  return BusyoTable[g].siro;
}

int32_t ScriptGetBusyoKuni(const char* name) {
  int32_t g = FindBusyoByName(name);
  if (g < 0) return -1;
  return GetBusyoKuni(static_cast<uint32_t>(g));
}

int32_t ScriptIsBusyoPlaced(const char* name) { return ScriptGetBusyoSiro(name) != -1 ? 1 : 0; }

int32_t ScriptBusyoHasFlags(const char* name) {
  int32_t g = FindBusyoByName(name);
  if (g < 0) return -1;
  return BusyoTable[g].flagWord != 0 ? 1 : 0;
}

int32_t ScriptGetDaimyoLeader(const char* name) {
  int32_t d = FindDaimyoByName(name);
  // A P-prefixed name yields PlayerDaimyoId, which may lie outside the table; the bound check
  // turns that into -1.
  if (d < 0 || d >= kDaimyoSlots) return -1;
  return DaimyoTable[d].head;
}

int32_t ScriptGetKuniControlRate(const char* name) {
  int32_t k = FindKuniByName(name);
  if (k < 0) return -1;
  // The share is reported only for countries the player holds; any other holder gives 0.
  if (KuniTable[k].holder == PlayerDaimyoId) return KuniTable[k].playerShare;
  return 0;
}

int32_t ScriptSiroCountOfBusyoDaimyo(const char* name) {
  int32_t d = FindDaimyoOfBusyoName(name);
  // A name with no clan counts 0 castles rather than -1.
  return d < 0 ? 0 : CountDaimyoHeldSiro(static_cast<uint32_t>(d));
}

int32_t ScriptKuniCountOfBusyoDaimyo(const char* name) {
  int32_t d = FindDaimyoOfBusyoName(name);
  return d < 0 ? 0 : CountDaimyoKuni(static_cast<uint32_t>(d));
}

// Returns 2 when the player holds every country, 1 when unification is declared or his clan
// qualifies, else 0. Example with StoryEventBlockFlag set: prestige 15 and revenue 17000 give
// (17000 - 12000) / 1000 + 15 = 20, so 1; without the flag only revenue of 14000 or more counts.
int32_t GetUnificationState() {
  if (CountDaimyoKuni(PlayerDaimyoId) >= kKuniCount) return 2;
  if (UnificationDeclared) return 1;
  if (KuniTable[33].holder != PlayerDaimyoId) return 0;
  const DaimyoRecord& d = DaimyoTable[PlayerDaimyoId];
  if (StoryEventBlockFlag) {
    return (d.prestige >= 14 && d.revenue >= 12000 && (d.revenue - 12000) / 1000 + d.prestige >= 20) ? 1 : 0;
  }
  return d.revenue >= 14000 ? 1 : 0;
}

bool IsBusyoInBattleGroupA(int32_t busyo) { return Battle().IsBusyoInRosterA(busyo); }
bool IsBusyoInBattleGroupB(int32_t busyo) { return Battle().IsBusyoInRosterB(busyo); }

// True when some vassal not marching has siro2 pointing at a castle that clan owns.
bool PlayerBusyoInDaimyoSiro(uint32_t clan) {
  if (PlayerDaimyoId >= kDaimyoSlots) return false;
  for (uint16_t v : DaimyoTable[PlayerDaimyoId].vassals) {
    if (v >= kBusyoCount) continue;
    const BusyoRecord& b = BusyoTable[v];
    if (b.marchFlag == 0 && b.siro2 < kSiroSlots && SiroTable[b.siro2].owner == clan) return true;
  }
  return false;
}
