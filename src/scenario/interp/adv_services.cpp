/*
 * Returns the installed scenario services, else a shared do-nothing instance.
 */
#include "scenario/interp/adv_services.h"

namespace {
AdvServices g_default;
}  // namespace

AdvServices& AdvSvc() {
  AdvServices* installed = ScenarioServices::Installed().adv;
  return installed ? *installed : g_default;
}
