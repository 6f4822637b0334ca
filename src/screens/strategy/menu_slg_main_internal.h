// Helpers the strategy map's source files (menu_slg_main*.cpp) share; private to them.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

#include "ui/widgets/widget_base.h"
#include "world/record_lists.h"

namespace slgmain {

// How long the clan panel's numbers take to count up.
constexpr float kClanCountMs = 1000.0f;

inline void Show(CVMenuBase* w, bool on) {
  if (w) w->SetFlagAll(kWfShown, on);
}

inline CVMenuBase* Child(CVMenuBase* w, uint32_t type, int index) {
  return w ? w->FindChild(static_cast<int32_t>(type), index) : nullptr;
}

inline std::string Num(const char* pattern, int v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, pattern, v);
  return buf;
}

// Whether a fade of the province view's layer is still under way (menu_slg_main_map.cpp).
bool LayerFading(CVMenuBase* w, int32_t n, const CVMenuBase* skip);

// Between a castle's fall and the end of its battle the winners still stand in its second list;
// these add them to a castle's or a province's list of generals (menu_slg_main_lists.cpp).
void AppendTakenCastleWinners(uint32_t siro, uint8_t force, ::CTenkaList_Busyo& ids);
void AppendKuniTakenCastleWinners(int32_t kuni, uint8_t force, ::CTenkaList_Busyo& ids);

}  // namespace slgmain
