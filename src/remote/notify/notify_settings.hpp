// The notify command's settings from the configuration file's [notify] section: the program
// and its arguments (never a shell), the kinds of event it is run for, the repeats of an alarm
// that nobody acknowledges, and how each run is delivered (time limit, retries).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "conffile/config_file.hpp"

namespace zuduzer {

// What a notification tells of. Test is --notify-test's own, which no setting chooses.
enum class NotifyKind : uint8_t {
  Alarm,
  Acknowledged,
  Return,
  Reset,
  Trouble,
  TroubleOver,
  PanelProblem,
  Start,
  Stop,
  Test,
};
// "alarm", "acknowledged", "return", "reset", "trouble", "trouble over", "panel problem",
// "start", "stop", "test".
std::string_view NotifyKindName(NotifyKind kind);

constexpr uint32_t KindBit(NotifyKind kind) {
  return uint32_t{1} << static_cast<unsigned>(kind);
}

struct NotifySettings {
  std::vector<std::string> command;  // the program and its arguments; empty: no notify command
  uint32_t events =
      KindBit(NotifyKind::Alarm) | KindBit(NotifyKind::Trouble) | KindBit(NotifyKind::PanelProblem);
  uint64_t repeatUs = 0;      // an alarm still unacknowledged is told again after this; 0: never
  double repeatGrowth = 1.0;  // each further repeat waits this many times longer than the last
  uint64_t timeoutUs = 30000000;   // a run still going after this is killed
  int retries = 3;                 // a failed run is tried again this many times
  uint64_t retryUs = 5000000;      // the first retry's wait; each further one waits twice as long
  uint64_t stopGraceUs = 5000000;  // running commands get this long to end at the panel's stop

  bool Wants(NotifyKind kind) const { return (events & KindBit(kind)) != 0; }
};

extern const ConfigSection<NotifySettings> kNotifyConfigSection;

// "500ms", "30s", "5m", "2h", "1d"; a plain whole number is seconds. False with why.
bool ParseDuration(std::string_view text, uint64_t& us, std::string& why);

// Whether program names a file this user may run: a path, or a name found on PATH. False with
// why naming what was looked for.
bool CheckProgram(const std::string& program, std::string& why);

}  // namespace zuduzer
