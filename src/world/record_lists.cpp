/*
 * Builds id lists from the world tables: generals stationed in a castle, a range of castles or a
 * province, a clan's vassals, poach candidates, a province's castles in road order, item holders
 * and skill holders. Province walks go through ForKuniSiroIds and castle lists through
 * AppendSiroList1, and every List function clears its output first. The strategy event map keeps
 * one record per key with a closed bit, and is saved as raw packed records followed by
 * BusyoFlagTable. cbl.dat is read as two separately descrambled blocks, names then item counts,
 * and UpdateCblData rewrites both from the old file and the current game.
 */
#include "world/record_lists.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <set>
#include <string>
#include <vector>

#include "core/file_io.h"
#include "core/record_file.h"
#include "world/world_file.h"
#include "world/world_names.h"
#include "world/world_ports.h"
#include "world/world_queries.h"
#include "platform/byte_order.h"

// Keyed by the full 32-bit key; std::map keeps keys ascending, which fixes the order of
// ListSlgEventKeys and of the saved data.
std::map<uint32_t, SlgEventRecord> SlgEventMap;

namespace {

// True for an in-range castle slot with a non-empty name and a province; an unnamed or
// province-less slot is never listed.
bool SiroNamedWithKuni(uint32_t s) { return s < kSiroSlots && SiroTable[s].name[0] && SiroTable[s].kuni != kNoKuni; }

// Appends the generals of the castle's first list, where kNoDaimyo as force means any force. Each
// entry is resolved from its force and slot, and ids outside the general table are dropped.
void AppendSiroList1(uint32_t s, uint8_t force, CTenkaList_Busyo& out) {
  for (const SiroBusyoRef& r : SiroTable[s].list1) {
    if (r.slot == kNoSlot || (force != kNoDaimyo && r.force != force)) continue;
    uint16_t g = GetForceSlotBusyo(r.force, r.slot);
    if (g < kBusyoCount) out.push_back(g);
  }
}

// Calls f for each castle id in the province's firstSiro..lastSiro range (inclusive, cut at the
// table end) that is in use and still records this province; an out-of-range province calls
// nothing.
template <typename F>
void ForKuniSiroIds(uint32_t kuni, F&& f) {
  if (kuni >= kKuniSlots) return;
  const KuniRecord& k = KuniTable[kuni];
  for (uint32_t s = k.firstSiro; s <= k.lastSiro && s < kSiroSlots; ++s)
    if (IsSiroInUse(s) && SiroTable[s].kuni == kuni) f(s);
}

}  // namespace

void ListSiroRangeBusyo(uint32_t a, uint32_t b, uint8_t force, CTenkaList_Busyo& out) {
  out.clear();
  // The bounds may come in either order and the top is clamped to the last slot: a=7, b=3 scans
  // castles 3 to 7.
  uint32_t lo = std::min(a, b), hi = std::min<uint32_t>(std::max(a, b), kSiroSlots - 1);
  for (uint32_t s = lo; s <= hi; ++s)
    if (SiroNamedWithKuni(s)) AppendSiroList1(s, force, out);
}
void ListSiroBusyo(uint32_t siro, uint8_t force, CTenkaList_Busyo& out) { ListSiroRangeBusyo(siro, siro, force, out); }
void ListSiroBusyoAll(uint32_t siro, CTenkaList_Busyo& out) { ListSiroRangeBusyo(siro, siro, kNoDaimyo, out); }

void ListKuniBusyo(uint32_t kuni, uint8_t force, CTenkaList_Busyo& out) {
  out.clear();
  ForKuniSiroIds(kuni, [&](uint32_t s) {
    if (SiroNamedWithKuni(s)) AppendSiroList1(s, force, out);
  });
}

// Unlike ListKuniBusyo this needs no castle name, and it scans every entry without stopping at the
// first match.
bool KuniHasForceBusyo(uint32_t kuni, uint8_t force) {
  bool any = false;
  ForKuniSiroIds(kuni, [&](uint32_t s) {
    for (const SiroBusyoRef& r : SiroTable[s].list1) any |= r.slot != kNoSlot && r.force == force;
  });
  return any;
}

int ListKuniBusyoOfDaimyo(uint32_t kuni, uint32_t clan, CTenkaList_Busyo& out) {
  out.clear();
  // 255 here is no clan, never "any clan" as for ListKuniBusyo.
  if (clan >= kNoDaimyo) return 0;
  ListKuniBusyo(kuni, static_cast<uint8_t>(clan), out);
  return out.empty() ? 0 : 1;
}

// Empty vassal slots are skipped; an out-of-range clan gives an empty list.
void ListDaimyoBusyo(uint32_t clan, CTenkaList_Busyo& out) {
  out.clear();
  if (clan >= kDaimyoSlots) return;
  for (uint16_t v : DaimyoTable[clan].vassals)
    if (v != kNoBusyo) out.push_back(v);
}

// Every general standing in the province who serves another clan (or none), has bit 0 of cmdFlags
// clear and kizuna 0. The scan covers the whole general table, so the list is in id order.
void ListPoachCandidates(uint32_t clan, uint32_t kuni, CTenkaList_Busyo& out) {
  out.clear();
  for (int g = 0; g < kBusyoCount; ++g) {
    const BusyoRecord& b = BusyoTable[g];
    if (GetBusyoKuni(g) != static_cast<int>(kuni)) continue;
    if (GetBusyoDaimyo(g) == clan) continue;
    if ((b.cmdFlags & 1) || b.kizuna != 0) continue;
    out.push_back(g);
  }
}

// Breadth-first walk over roads from the first castle of the province, in slot order, that is
// named and owned or has a lord. Only castles of this province are expanded, so one cut off by
// road from the start is not listed. With withBorder, in-use neighbours in other provinces are
// collected once each and appended after the walk in ascending id order. A province with no such
// start castle gives an empty list.
void ListKuniSiroByRoad(uint32_t kuni, CTenkaList_Siro& out, bool withBorder) {
  out.clear();
  if (kuni >= kKuniSlots) return;
  int start = -1;
  ForKuniSiroIds(kuni, [&](uint32_t s) {
    const SiroRecord& r = SiroTable[s];
    if (start < 0 && ((r.name[0] && r.owner != kNoDaimyo) || r.lord != kNoSlot)) start = static_cast<int>(s);
  });
  if (start < 0) return;
  std::vector<bool> visited(kSiroSlots, false);
  std::set<uint16_t> border;
  std::deque<uint16_t> queue{static_cast<uint16_t>(start)};
  visited[start] = true;
  while (!queue.empty()) {
    uint16_t s = queue.front();
    queue.pop_front();
    out.push_back(s);
    for (uint16_t n : SiroTable[s].neighbours) {
      // Marking on discovery keeps each castle in the list once, even when several roads lead to
      // it.
      if (n >= kSiroSlots || visited[n] || !IsSiroInUse(n)) continue;
      visited[n] = true;
      if (SiroTable[n].kuni == kuni) {
        queue.push_back(n);
      } else if (withBorder) {
        border.insert(n);
      }
    }
  }
  for (uint16_t b : border) out.push_back(b);
}

// With byRoad the road-order list, border castles included, is filtered by owner, so the clan's
// castles in neighbouring provinces that touch this one follow its own; otherwise only the
// province's castles in slot order.
void ListDaimyoSiroInKuni(uint32_t kuni, uint32_t clan, CTenkaList_Siro& out, bool byRoad) {
  out.clear();
  if (kuni == kNoKuni) return;
  if (byRoad) {
    CTenkaList_Siro all;
    ListKuniSiroByRoad(kuni, all, true);
    for (uint16_t s : all)
      if (SiroTable[s].owner == clan) out.push_back(s);
    return;
  }
  ForKuniSiroIds(kuni, [&](uint32_t s) {
    if (SiroTable[s].owner == clan) out.push_back(static_cast<uint16_t>(s));
  });
}

// One record for each item id 1..kItemCount that is in stock or held in the first item slot of a
// vassal of the player's clan; reserved is always 0. Example: item 4 with stock 0 held by two
// vassals gives {4, 0, 2, 0}.
void ListItemsForDetail(std::vector<ItemListRecord>& out) {
  out.clear();
  for (int item = 1; item <= kItemCount; ++item) {
    int equipped = 0;
    if (PlayerDaimyoId < kDaimyoSlots)
      for (uint16_t v : DaimyoTable[PlayerDaimyoId].vassals)
        if (v < kBusyoCount && BusyoTable[v].items[0] == item) ++equipped;
    int stock = GetItemStock(item);
    if (stock > 0 || equipped > 0) out.push_back({item, stock, equipped, 0});
  }
}

// Vassals of the player's clan whose first item slot holds the item, leaving out the general given
// as except; -1 leaves out none, since the ids are unsigned.
void ListBusyoWithItem(uint32_t item, CTenkaList_Busyo& out, int32_t except) {
  out.clear();
  if (PlayerDaimyoId >= kDaimyoSlots) return;
  for (uint16_t v : DaimyoTable[PlayerDaimyoId].vassals)
    if (v < kBusyoCount && BusyoTable[v].items[0] == item && v != except) out.push_back(v);
}

// Returns the first general of the force in the castle's first list who has the skill effect, or
// -1 when there is none or the castle is not in use.
int32_t FindSiroBusyoWithSkill(uint8_t force, uint32_t siro, int kind) {
  if (!IsSiroInUse(siro)) return -1;
  for (const SiroBusyoRef& r : SiroTable[siro].list1) {
    if (r.slot == kNoSlot || r.force != force) continue;
    uint16_t g = GetForceSlotBusyo(r.force, r.slot);
    if (g < kBusyoCount && HasSkillEffect(g, kind)) return g;
  }
  return -1;
}
bool SiroHasBusyoWithSkill(uint8_t force, uint32_t siro, int kind) {
  return FindSiroBusyoWithSkill(force, siro, kind) >= 0;
}

// Scans all castles of the province for generals of the force with the skill and keeps the one
// with the highest effect value; on a tie the first found stays. With none found it returns -1 and
// writes 0 through outValue when it is given.
int32_t FindKuniBestSkillBusyo(int* outValue, uint8_t force, uint32_t kuni, int kind) {
  int32_t best = -1;
  int bestValue = 0;
  ForKuniSiroIds(kuni, [&](uint32_t s) {
    for (const SiroBusyoRef& r : SiroTable[s].list1) {
      if (r.slot == kNoSlot || r.force != force) continue;
      uint16_t g = GetForceSlotBusyo(r.force, r.slot);
      if (g >= kBusyoCount || !HasSkillEffect(g, kind)) continue;
      int v = GetSkillEffectValue(g, kind);
      if (best < 0 || v > bestValue) {
        best = g;
        bestValue = v;
      }
    }
  });
  if (outValue) *outValue = best < 0 ? 0 : bestValue;
  return best;
}

// Value of the first vassal, in slot order, who has the skill, not the highest; 0 when none has
// it.
int GetDaimyoSkillValue(uint32_t clan, int kind) {
  if (clan >= kNoDaimyo) return 0;
  for (uint16_t v : DaimyoTable[clan].vassals)
    if (v < kBusyoCount && HasSkillEffect(v, kind)) return GetSkillEffectValue(v, kind);
  return 0;
}

// Checks the clan's first three ally entries against the set; empty ally entries never match.
bool HasAllyInSet(uint32_t clan, const std::vector<uint8_t>& set) {
  if (clan >= kDaimyoSlots) return false;
  for (int i = 0; i < 3; ++i) {
    uint8_t ally = DaimyoTable[clan].allies[i];
    if (ally != kNoDaimyo && std::find(set.begin(), set.end(), ally) != set.end()) return true;
  }
  return false;
}
bool HasAllyInSetSmall(uint32_t clan, const std::vector<uint8_t>& set) {
  // Only a set of zero or one clan can pass, and an empty set never matches, so this asks whether
  // the single clan in the set is an ally.
  return set.size() < 2 && HasAllyInSet(clan, set);
}

// ---- Event map ----
void RegisterSlgEvent(uint32_t key, const char* name, int flag0, int flag1) {
  SlgEventRecord rec{};
  rec.key = static_cast<uint16_t>(key);
  rec.flags = static_cast<uint8_t>((flag0 ? 1 : 0) | (flag1 ? 2 : 0));
  if (name) SetFieldString(rec.name, sizeof rec.name, name);
  SlgEventMap[key] = rec;
}
// Sets bit 2 on an existing record; an unknown key is ignored.
void CloseSlgEvent(uint32_t key) {
  auto it = SlgEventMap.find(key);
  if (it != SlgEventMap.end()) it->second.flags |= 4;
}
void ClearSlgEventMap() { SlgEventMap.clear(); }
// Open keys in ascending order; closed records stay in the map and in the save.
void ListSlgEventKeys(std::vector<uint32_t>& out) {
  out.clear();
  for (const auto& [key, rec] : SlgEventMap)
    if (!(rec.flags & 4)) out.push_back(key);
}
// True for an empty map as well as one whose records are all closed.
bool NoVisitableBusyo() {
  for (const auto& [key, rec] : SlgEventMap)
    if (!(rec.flags & 4)) return false;
  return true;
}

// Each record is written as a little-endian u32 key followed by the packed record bytes as they
// lie in memory.
std::vector<uint8_t> SaveSlgEventData() {
  std::vector<uint8_t> out;
  le::Append32(out, static_cast<uint32_t>(SlgEventMap.size()));
  for (const auto& [key, rec] : SlgEventMap) {
    le::Append32(out, key);
    const uint8_t* p = reinterpret_cast<const uint8_t*>(&rec);
    out.insert(out.end(), p, p + sizeof rec);
  }
  out.insert(out.end(), BusyoFlagTable, BusyoFlagTable + kBusyoCount);
  return out;
}

// Fewer than 5 bytes gives 0 and changes nothing. Entries are merged into the current map without
// clearing it, each name is forced to end within its field, and the flag table is copied only when
// a whole table follows the entries.
size_t LoadSlgEventData(const uint8_t* data, size_t size) {
  if (!data || size < 5) return 0;
  uint32_t count = le::Get32(data);
  size_t pos = 4;
  constexpr size_t kEntry = 4 + sizeof(SlgEventRecord);
  // The stored count is not trusted: only whole entries inside the buffer are read.
  for (uint32_t i = 0; i < count && size - pos >= kEntry; ++i) {
    uint32_t key = le::Get32(data + pos);
    SlgEventRecord rec;
    std::memcpy(&rec, data + pos + 4, sizeof rec);
    rec.name[sizeof rec.name - 1] = '\0';
    SlgEventMap[key] = rec;
    pos += kEntry;
  }
  if (size - pos >= static_cast<size_t>(kBusyoCount)) {
    std::memcpy(BusyoFlagTable, data + pos, kBusyoCount);
    pos += kBusyoCount;
  }
  return pos;
}

// ---- cbl.dat ----
const char* CblDataPath() {
  // One static buffer, rebuilt on each call: the returned pointer holds until the next call.
  static std::string path;
  path = WorldDataPath("SaveData\\sys\\cbl.dat");
  return path.c_str();
}

namespace {
// In-memory copy of cbl.dat: the names block of kCarriedEntries entries of kCarriedEntryBytes
// each, then four bytes per item.
struct CblFile {
  uint8_t names[kCblNameBlock];
  uint8_t items[kCblItemBlock];
};

// A cbl.dat that cannot be the list (not a file, another size) is kept aside and read as empty;
// the next clear writes a whole one.
void ReadCbl(CblFile& f, bool itemsToo) {
  // Zeroed first so a missing or refused file reads as an empty list with zero item counts, and
  // items stay zero when itemsToo is false.
  std::memset(&f, 0, sizeof f);
  const FixedPath path(CblDataPath());
  std::vector<uint8_t> bytes;
  std::string why;
  const RecordRead read = ReadRecordFile(path, kCblNameBlock + kCblItemBlock, bytes, why);
  if (read == RecordRead::kRefused) SetRecordAside(path, "world", why.c_str(), "the carry-over list is empty");
  if (read != RecordRead::kRead) return;
  // Each block is scrambled by itself.
  std::memcpy(f.names, bytes.data(), kCblNameBlock);
  DescrambleBytes(f.names, kCblNameBlock, kWorldTableSeed);
  if (itemsToo) {
    std::memcpy(f.items, bytes.data() + kCblNameBlock, kCblItemBlock);
    DescrambleBytes(f.items, kCblItemBlock, kWorldTableSeed);
  }
}

// An entry holds a name of up to 17 bytes, not always terminated, followed by one value byte at
// offset 17.
std::string EntryName(const uint8_t* e) {
  return std::string(reinterpret_cast<const char*>(e), strnlen(reinterpret_cast<const char*>(e), 17));
}
}  // namespace

// Ids of the names in cbl.dat in file order, empty entries skipped; each name is resolved with
// FindBusyoByName.
void LoadCblData(CTenkaList_Busyo& out) {
  out.clear();
  CblFile f;
  ReadCbl(f, false);
  for (int i = 0; i < kCarriedEntries; ++i) {
    const uint8_t* e = &f.names[i * kCarriedEntryBytes];
    if (e[0] == 0) continue;
    out.push_back(FindBusyoByName(EntryName(e).c_str()));
  }
}

// Loads the scenario's carry-over list and, for each general also named in cbl.dat, replaces the
// low 16 bits of its value with 10 and keeps the high half: 0x00030005 becomes 0x0003000A. The
// output is the list's ids in ascending order.
void BuildHikitugiList(CTenkaList_Busyo& out, HikitugiList& list) {
  out.clear();
  LoadHikitugi(list);
  CTenkaList_Busyo carried;
  LoadCblData(carried);
  for (auto& [id, value] : list)
    if (std::find(carried.begin(), carried.end(), id) != carried.end()) value = (value & 0xFFFF0000u) | 10u;
  for (const auto& [id, value] : list) out.push_back(id);
}

// Every general first gets 65535; offered ids in range then get the page from their list value, or
// 0 when the list lacks them.
void MarkCarryPages(const CTenkaList_Busyo& offered, const HikitugiList& list) {
  for (int g = 0; g < kBusyoCount; ++g) BusyoTable[g].carryWord = 65535;
  for (int32_t g : offered) {
    if (g < 0 || g >= kBusyoCount) continue;
    auto it = list.find(g);
    BusyoTable[g].carryWord = static_cast<uint16_t>(it == list.end() ? 0 : HikitugiPage(it->second));
  }
}

// Merges the old names with the player's current bonded generals. A name that resolves to a
// general keeps the highest value seen for that id; one that does not is kept as read, duplicates
// included. The names block is rewritten with resolved generals first in id order under their
// display names, then the unresolved ones, cut at kCarriedEntries.
bool UpdateCblData() {
  CblFile f;
  ReadCbl(f, true);
  std::map<int32_t, int8_t> found;
  std::vector<std::pair<std::string, int8_t>> side;
  for (int i = 0; i < kCarriedEntries; ++i) {
    const uint8_t* e = &f.names[i * kCarriedEntryBytes];
    if (e[0] == 0) continue;
    std::string name = EntryName(e);
    int32_t id = FindBusyoByNameSilent(GetBusyoDisplayName(name.c_str(), name.size()));
    int8_t value = static_cast<int8_t>(e[17]);
    if (id >= 0) {
      auto it = found.find(id);
      if (it == found.end() || it->second < value) found[id] = value;
    } else {
      side.emplace_back(name, value);
    }
  }
  int32_t unit = SystemTableWord(0);
  for (int g = 0; g < kBusyoCount; ++g) {
    const BusyoRecord& b = BusyoTable[g];
    // Only stationed generals with kizuna 1 and a non-zero charFlag, and below only those of the
    // player's clan.
    if (b.siro == kNoSiro || b.kizuna != 1 || b.charFlag == 0) continue;
    if (GetBusyoDaimyo(g) != PlayerDaimyoId) continue;
    // Low byte of unit*stage+progress read as signed: unit 10, stage 2, progress 3 gives 23.
    int8_t value = static_cast<int8_t>(static_cast<uint8_t>(unit * b.stage + b.progress));
    std::string stored = FieldString(b.name, kBusyoNameLen);
    int32_t id = FindBusyoByNameSilent(GetBusyoDisplayName(stored.c_str(), stored.size()));
    if (id >= 0) {
      auto it = found.find(id);
      if (it == found.end() || it->second < value) found[id] = value;
    } else {
      side.emplace_back(stored, value);
    }
  }
  std::memset(f.names, 0, sizeof f.names);
  int n = 0;
  auto put = [&](const std::string& name, int8_t value) {
    if (n >= kCarriedEntries) return;
    uint8_t* e = &f.names[n++ * kCarriedEntryBytes];
    SetFieldString(reinterpret_cast<char*>(e), 17, name.c_str());
    e[17] = static_cast<uint8_t>(value);
  };
  for (const auto& [id, value] : found) put(GetBusyoDisplayName(BusyoTable[id].name, kBusyoNameLen), value);
  for (const auto& [name, value] : side) put(name, value);
  for (int item = 1; item <= kItemCount; ++item) {
    uint8_t* p = &f.items[(item - 1) * 4];
    int32_t count = static_cast<int32_t>(le::Get32(p));
    // The current stock is added to the stored count, clamped to 0..99 and stored little-endian:
    // stored 95 plus stock 7 gives 99.
    count = std::clamp(count + GetItemStock(item), 0, 99);
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(static_cast<uint32_t>(count) >> (8 * i));
  }
  SaveBlockList list;
  list.Append(f.names, kCblNameBlock);
  list.Append(f.items, kCblItemBlock);
  // True only when WriteBlockFile returns 2; both blocks are written with the same seed that
  // ReadCbl descrambles with.
  return WriteBlockFile(FixedPath(CblDataPath()), &list, kWorldTableSeed, FileWrite::kAtomic) == 2;
}

void MarkGameCleared() { SlgRules().RecordGameCleared(); }
