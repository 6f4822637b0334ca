// Helpers the command dialogs' source files (slg_cmd_*.cpp) share; private to them.
#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "screens/strategy/slg_widgets.h"
#include "screens/strategy/tenka_list.h"
#include "ui/widgets/menu_list.h"
#include "ui/widgets/widget_base.h"

namespace slgcmd {

using namespace slgw;

// The widget of the same kind after w among its siblings.
template <class T>
T* NextOfKind(CVMenuBase* w) {
  for (CVMenuBase* n = w ? w->NextSibling() : nullptr; n; n = n->NextSibling())
    if (n->widgetType == w->widgetType) return dynamic_cast<T*>(n);
  return nullptr;
}

// A general's row (or face) is shown only while it holds a general: true when shown.
inline bool ShowIfGeneral(CVMenuBase* w, int32_t busyo) {
  if (!w) return false;
  const bool shown = ValidBusyo(busyo);
  Show(w, shown);
  return shown;
}

// A scrolled list panel: its scroll bar, and its rows (the first `rowKind` widget of the panel's
// first window and that widget's siblings of the same kind).
template <class Row, size_t N>
CVMenuSBar* FindScrolledRows(CVMenuBase* panel, int rowKind, Row* (&rows)[N]) {
  rows[0] = dynamic_cast<Row*>(Child(Child(panel, kWidgetWindow, 0), rowKind, 0));
  for (size_t i = 1; i < N; ++i) rows[i] = NextOfKind<Row>(rows[i - 1]);
  return dynamic_cast<CVMenuSBar*>(Child(panel, kWidgetSBar, 0));
}

// Fills the rows from the list entry the scroll bar points at: fill(row, busyo or -1 past the end,
// list index). Unless forced, nothing is redrawn while the bar stays where it was.
template <class Row, size_t N, class Fill>
void FillScrolledRows(Row* const (&rows)[N], const slgui::CTenkaList_Busyo& list, const CVMenuSBar* scroll,
                      int32_t& firstRow, bool force, Fill fill) {
  const int32_t first = scroll ? std::max(0, scroll->value) : 0;
  if (first == firstRow && !force) return;
  for (size_t i = 0; i < N; ++i) {
    const int32_t index = first + static_cast<int32_t>(i);
    fill(rows[i], index < list.Count() ? list.At(index) : -1, index);
  }
  firstRow = first;
}

}  // namespace slgcmd
