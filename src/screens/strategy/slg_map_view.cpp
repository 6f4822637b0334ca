/*
 * Gives the installed scene as a map view, or one shared do-nothing view.
 */
#include "screens/strategy/slg_map_view.h"

#include "world/world_ports.h"

SlgMapView& MapView() {
  if (auto* view = dynamic_cast<SlgMapView*>(&SlgScene())) return *view;
  static SlgMapView none;
  return none;
}
