// The service manager that may be running the program: told once when the scan loop starts and
// then, again and again from the scan loops, that the program is still alive, so that a panel
// that hangs can be restarted; and the log that the service's operator reads. Without one every
// call does nothing.
#pragma once

#include <string_view>

#include "platform/log.hpp"

namespace zuduzer {

class Supervisor {
 public:
  virtual ~Supervisor() = default;
  virtual void Ready() {}
  // Cheap enough for every pass of a scan loop: an implementation limits how often it reports.
  virtual void Alive() {}
  // One line for the log (never the panel's screen): what the program did on its own, or a
  // fault it works around (LogPriority::Warning).
  virtual void Note(std::string_view line, LogPriority priority = LogPriority::Notice) {
    (void)line;
    (void)priority;
  }
};

// The supervisor of a machine that has none, and of the tests.
inline Supervisor& NoSupervisor() {
  static Supervisor none;
  return none;
}

}  // namespace zuduzer
