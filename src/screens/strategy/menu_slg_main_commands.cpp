// The strategy map: the command menu of the current phase.
#include "screens/strategy/menu_slg_main.h"

#include <iterator>
#include <string>

#include "platform/text/log.h"
#include "screens/strategy/menu_slg_main_internal.h"
#include "ui/widgets/menu_button.h"
#include "world/world_tables.h"

using slgmain::Show;

// ---- command menu ----

void CVMenuSLGMain::SetCommandInProgress(int32_t command) {
  commandInProgress_ = command;
  if (command == -1) {
    stateFlags_ &= static_cast<uint16_t>(~(kSystemMenu | kInfoMenu));
    ShowCommandMenu();
  } else {
    stateFlags_ &= static_cast<uint16_t>(~kCommandMenu);
  }
  RebuildCommandMenu();
  RefreshCommandTitle();
  FillRows();
  RefreshMapBackButton();
}

void CVMenuSLGMain::RefreshMapBackButton() {
  // Inside a command whose picks are in the province view, leaving the view would leave the
  // command waiting there with no panel: the button is drawn refused and the right click, the
  // command's own way back, says so.
  CVMenuBtn* b = FindButtonById(750);
  if (!b) return;
  const bool offered = MapBackOffered();
  CheckButton(b, 750, offered, false);
  if (!offered) refusals_[750] = "命令の途中です。右クリックで命令をやめます";
}

void CVMenuSLGMain::RefreshCommandTitle() {
  if (!commandTitle_) return;
  // The command's name without its cost (the label reads "治水開墾　：CP2").
  std::string name = commandInProgress_ >= 0 ? GetSlgCommandRules().label(commandInProgress_) : std::string();
  if (const size_t colon = name.find("："); colon != std::string::npos) name.resize(colon);
  static const std::string kWideSpace = "　";
  while (name.size() >= kWideSpace.size() &&
         name.compare(name.size() - kWideSpace.size(), kWideSpace.size(), kWideSpace) == 0)
    name.resize(name.size() - kWideSpace.size());
  SetText(commandTitle_, 0, name);
  Show(commandTitle_, !name.empty());
}

void CVMenuSLGMain::ShowCommandMenu() {
  const int32_t st = GetState();
  if (st == 1 || st == 2 || TurnSubPhase == 0 || TurnSubPhase == 4 || commandInProgress_ != -1) return;
  stateFlags_ |= kCommandMenu;
  RebuildCommandMenu();
}

void CVMenuSLGMain::HideCommandMenu() {
  stateFlags_ &= static_cast<uint16_t>(~kCommandMenu);
  RebuildCommandMenu();
}

void CVMenuSLGMain::RebuildCommandMenu() {
  if (stateFlags_ & kWaiting) {
    Show(cmdPanel_, false);
    Show(contPanel_, true);
    cancelId = 3;
    return;
  }
  Show(contPanel_, false);
  if (!(stateFlags_ & kCommandMenu)) {
    Show(cmdPanel_, false);
    cancelId = 1;
    return;
  }
  const bool wasShown = cmdPanel_ && cmdPanel_->flags.Test(kWfShown);
  Show(cmdPanel_, true);
  // Once as the commands come up (not on each rebuild): a person or a test driving the real
  // window reads from it that the phase takes commands.
  if (cmdPanel_ && !wasShown) {
    static const char* const kPhases[] = {"", "military", "politics", "strategy"};
    plat::Log("slgmap", "commands shown: %s", TurnSubPhase < std::size(kPhases) ? kPhases[TurnSubPhase] : "other");
  }
  const int32_t table = CurrentTable();
  int row = 0;
  if (cmdPanel_) {
    ForEachChild(cmdPanel_, [&](CVMenuBase* c) {
      auto* b = dynamic_cast<CVMenuBtn*>(c);
      if (!b) return;
      const SlgCommandRow& r = TableRow(table, row++);
      if (r.image < 0) {
        Show(b, false);
        b->SetRefParam(2, -1.0f);
        return;
      }
      Show(b, true);
      b->SetRefParam(0, static_cast<float>(r.image));
      b->SetRefParam(1, static_cast<float>(r.highlight));
      b->SetRefParam(2, static_cast<float>(r.command));
      b->SetState(0, 1);
      SetText(b, 0, GetSlgCommandRules().label(r.command));
    });
  }
  cancelId = (stateFlags_ & (kSystemMenu | kInfoMenu)) ? 10014 : 1;
  RefreshCommandAvailability();
}

void CVMenuSLGMain::RefreshCommandAvailability() {
  if (!cmdPanel_ || !(stateFlags_ & kCommandMenu)) return;
  SlgCommandRules& rules = GetSlgCommandRules();
  ForEachChild(cmdPanel_, [&](CVMenuBase* c) {
    auto* b = dynamic_cast<CVMenuBtn*>(c);
    if (!b || !b->TestFlag(kWfShown)) return;
    const int cmd = static_cast<int>(b->GetRefParam(2));
    CheckButton(b, b->firstId, cmd < 0 || rules.checkAvailable(cmd, 0xFFFF, 0xFFFF, 255, 0xFFFF));
  });
}

bool CVMenuSLGMain::CheckButton(CVMenuBtn* b, int32_t btnId, bool ok, bool checked) {
  if (b) b->SetFlag(kWfEnabled, ok);
  if (ok || !checked) {
    refusals_.erase(btnId);
  } else {
    // The rules keep the reasons of their last check only: read them now, before the next check.
    std::string why = GetSlgCommandRules().reasonText(commandInProgress_);
    refusals_[btnId] = why.empty() ? std::string("これ以上はできません") : why;
  }
  return ok;
}

int32_t CVMenuSLGMain::RefusedButtonAt(int32_t x, int32_t y) {
  for (const auto& [btnId, why] : refusals_) {
    CVMenuBtn* b = FindButtonById(btnId);
    if (b && b->IsShown() && !b->TestFlag(kWfEnabled) && !b->TestFlag(kWfNoHit) && b->HitTest(x, y)) return btnId;
  }
  return -1;
}

void CVMenuSLGMain::ApplySubmenuRequest() {
  if (!(stateFlags_ & kSubmenuRequest) || !(stateFlags_ & kCommandMenu)) return;
  stateFlags_ &= static_cast<uint16_t>(~(kSubmenuRequest | kSystemMenu | kInfoMenu));
  if (submenuRequest_ == 3)
    stateFlags_ |= kInfoMenu;
  else if (submenuRequest_ == 4)
    stateFlags_ |= kSystemMenu;
  submenuRequest_ = -1;
  RebuildCommandMenu();
}
