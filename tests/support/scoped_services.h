// One layer's services (WorldServices, BattleServices, UiServices, CoreServices, ...) changed for
// one scope: the guard installs a copy of the services in force with the test's changes, and puts
// the services it found back when the scope ends, whatever the test's outcome. A fixture's guard
// found the defaults, so the defaults come back after every test.
#pragma once

template <class Services>
class ScopedServices {
 public:
  // Remembers the services in force; a fixture changes them later (Change).
  ScopedServices() : previous_(Services::Installed()) {}
  template <class Edit>
  explicit ScopedServices(Edit&& edit) : ScopedServices() {
    Change(edit);
  }
  ~ScopedServices() { Services::Install(previous_); }
  // Installs the services in force with the edit's changes, until this guard's scope ends.
  template <class Edit>
  void Change(Edit&& edit) {
    Services next = Services::Installed();
    edit(next);
    Services::Install(next);
  }
  ScopedServices(const ScopedServices&) = delete;
  ScopedServices& operator=(const ScopedServices&) = delete;

 private:
  Services previous_;
};
