#include "screens/strategy/slg_cmd_dialogs.h"

#include <cstdint>

#include "screens/strategy/slg_general_table.h"
#include "ui/menus/menu_factory.h"

namespace {

template <class D>
CVMenuSceneRoot* Make(int32_t) {
  return new D();
}

}  // namespace

void RegisterCommandDialogTypes() {
  RegisterMenuType(31, &Make<CVMenuSLG_simple>);
  RegisterMenuType(32, &Make<CVMenuSLG_chosyu>);
  RegisterMenuType(33, &Make<CVMenuSLG_domei>);
  RegisterMenuType(34, &Make<CVMenuSLG_hikinuki>);
  RegisterMenuType(35, &Make<CVMenuSLG_idou>);
  RegisterMenuType(36, &Make<CVMenuSLG_shutsujin>);
  RegisterMenuType(37, &Make<CVMenuSLG_exp>);
  RegisterMenuType(45, &Make<CVMenuSLG_event>);
  RegisterMenuType(40, &Make<CVMenuSLG_item>);
  RegisterMenuType(41, &Make<CVMenuSLG_sikan>);
  RegisterMenuType(43, &Make<CVMenuSLG_InfoSei>);
  RegisterMenuType(46, &Make<CVMenuSLG_ending>);
  RegisterGeneralTableTypes();
}
