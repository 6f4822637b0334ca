// One layer's services (WorldServices, BattleServices, UiServices, CoreServices, ...) changed for
// one scope: the guard installs a copy of the services in force with the test's changes, and puts
// the services it found back when the scope ends, whatever the test's outcome. A fixture's guard
// found the defaults, so the defaults come back after every test.
#pragma once
#include <utility>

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

// Changes one member of a layer's installed services and leaves it so (a test standing in for a
// binding with its own lifetime: the scenario scene's presenter, a window's box shower, ...). A
// fixture pairs it with a ScopedServices guard or sets the member back itself.
template <class Services, class Member, class Value>
void InstallMember(Member Services::*member, Value&& value) {
  Services next = Services::Installed();
  next.*member = std::forward<Value>(value);
  Services::Install(next);
}
