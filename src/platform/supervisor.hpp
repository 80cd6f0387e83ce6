// The service manager that may be running the program: told once when the panel is up and then,
// again and again from the scan loops, that the program is still alive, so that a panel that
// hangs can be restarted. Without one every call does nothing.
#pragma once

namespace zuduzer {

class Supervisor {
 public:
  virtual ~Supervisor() = default;
  virtual void Ready() {}
  // Cheap enough for every pass of a scan loop: an implementation limits how often it reports.
  virtual void Alive() {}
};

// The supervisor of a machine that has none, and of the tests.
inline Supervisor& NoSupervisor() {
  static Supervisor none;
  return none;
}

}  // namespace zuduzer
