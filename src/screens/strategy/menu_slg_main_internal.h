// Helpers the strategy map's source files (menu_slg_main*.cpp) share; private to them.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

#include "ui/widgets/widget_base.h"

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

}  // namespace slgmain
