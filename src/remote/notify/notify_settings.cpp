/*
 * Checks the values of the [notify] section and stores them in NotifySettings. Each entry of the
 * key table hands its value to code that works on locals first and writes the setting once the
 * value has passed, so a refused value leaves the old setting in place and fills why. The
 * command's program is looked up on disk at that moment, through CheckProgram, and durations go
 * through ParseDuration, which turns text into microseconds.
 */
#include "remote/notify/notify_settings.hpp"

#include <unistd.h>

#include <array>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "text/text.hpp"

namespace zuduzer {
namespace {

using Value = const ConfigValue&;

// In the order of NotifyKind: a name's place is its kind's value and also its bit in the events
// mask. The test's name stays last, as kChosenKinds leaves out the last one.
constexpr std::array<std::string_view, 10> kKindNames = {
    "alarm",        "acknowledged",  "return", "reset", "trouble",
    "trouble over", "panel problem", "start",  "stop",  "test"};

// The kinds that events may choose: all but the test's.
constexpr size_t kChosenKinds = kKindNames.size() - 1;

std::string KindList() {
  std::string list;
  for (size_t i = 0; i < kChosenKinds; ++i)
    list += (i == 0 ? "\"" : ", \"") + std::string(kKindNames[i]) + "\"";
  return list;
}

bool StoreCommand(NotifySettings& s, Value v, std::string& why) {
  std::vector<std::string> command;
  if (!v.Texts(command, why)) {
    why = "must be the program and its arguments: [\"/usr/local/bin/page\", \"--urgent\"]";
    return false;
  }
  if (command.empty() || command[0].empty()) {
    why = "must name a program first";
    return false;
  }
  if (!CheckProgram(command[0], why)) return false;
  s.command = std::move(command);
  return true;
}

// Names match without regard to case, and a kind named twice sets the same bit again. ["alarm",
// "trouble"] sets bits 0 and 4, so events becomes 17, a mask that Wants tests with KindBit.
bool StoreEvents(NotifySettings& s, Value v, std::string& why) {
  std::vector<std::string> names;
  if (!v.Texts(names, why)) {
    why = "must be an array of kinds of event from " + KindList();
    return false;
  }
  uint32_t events = 0;
  for (const std::string& name : names) {
    size_t i = 0;
    while (i < kChosenKinds && !text::EqualsNoCase(kKindNames[i], name)) ++i;
    if (i == kChosenKinds) {
      why = "has no kind of event \"" + name + "\"; the kinds are " + KindList();
      return false;
    }
    events |= uint32_t{1} << i;
  }
  s.events = events;
  return true;
}

// leastUs should be whole seconds, since the message divides it down to them. With 1000000,
// "500ms" parses to 500000 and is refused with "must be at least 1s".
bool StoreDuration(uint64_t& out, uint64_t leastUs, Value v, std::string& why) {
  std::string text;
  uint64_t us = 0;
  if (!v.Word(text, why) || !ParseDuration(text, us, why)) return false;
  if (us < leastUs) {
    why = "must be at least " + std::to_string(leastUs / 1000000) + "s";
    return false;
  }
  out = us;
  return true;
}

bool StoreGrowth(NotifySettings& s, Value v, std::string& why) {
  std::string text;
  double growth = 0;
  char* end = nullptr;
  if (v.Word(text, why)) growth = std::strtod(text.c_str(), &end);
  // end is still null when Word failed, equals the text's start when strtod read no number, and
  // stops at the x of "1.5x". The range is tested negated so that a NaN, which fails the
  // comparisons, is refused too.
  if (end == nullptr || end == text.c_str() || *end != '\0' || !(growth >= 1.0 && growth <= 10.0)) {
    why = "must be a number from 1 (every repeat after the same wait) to 10";
    return false;
  }
  s.repeatGrowth = growth;
  return true;
}

constexpr ConfigKey<NotifySettings> kNotifyKeys[] = {
    {"command",
     [](NotifySettings& s, int, Value v, std::string& why) { return StoreCommand(s, v, why); }},
    {"events",
     [](NotifySettings& s, int, Value v, std::string& why) { return StoreEvents(s, v, why); }},
    {"repeat", [](NotifySettings& s, int, Value v,
                  std::string& why) { return StoreDuration(s.repeatUs, 1000000, v, why); }},
    {"repeat_growth",
     [](NotifySettings& s, int, Value v, std::string& why) { return StoreGrowth(s, v, why); }},
    {"timeout", [](NotifySettings& s, int, Value v,
                   std::string& why) { return StoreDuration(s.timeoutUs, 1000000, v, why); }},
    {"retries",
     [](NotifySettings& s, int, Value v, std::string& why) {
       int64_t retries = 0;
       if (!v.Whole(0, 10, retries, why)) return false;
       s.retries = static_cast<int>(retries);
       return true;
     }},
    {"retry_wait", [](NotifySettings& s, int, Value v,
                      std::string& why) { return StoreDuration(s.retryUs, 1000000, v, why); }},
};

}  // namespace

const ConfigSection<NotifySettings> kNotifyConfigSection{"notify", 0, kNotifyKeys};

std::string_view NotifyKindName(NotifyKind kind) {
  return kKindNames[static_cast<size_t>(kind)];
}

bool ParseDuration(std::string_view text, uint64_t& us, std::string& why) {
  struct Unit {
    std::string_view suffix;
    uint64_t us;
  };
  // Longest suffix first, so that "ms" is not read as minutes.
  constexpr Unit kUnits[] = {{"ms", 1000},         {"s", 1000000},        {"m", 60000000},
                             {"h", 3600000000ULL}, {"d", 86400000000ULL}, {"", 1000000}};
  // The empty suffix matches every text, so it must stay last. The first suffix that matches
  // decides the outcome, with no second try at another unit: "5m" gives 5 * 60000000 = 300000000.
  for (const Unit& unit : kUnits) {
    if (!text.ends_with(unit.suffix)) continue;
    uint64_t count = 0;
    // The limit of 365 days is divided by the unit before count is multiplied, so the product
    // cannot overflow: for "d" the largest count is 365.
    if (!text::ParseWhole(text.substr(0, text.size() - unit.suffix.size()), count) ||
        count > 365 * 86400000000ULL / unit.us) {
      break;
    }
    us = count * unit.us;
    return true;
  }
  why = "must be a duration: a whole number with ms, s, m, h or d (\"30s\", \"5m\")";
  return false;
}

bool CheckProgram(const std::string& program, std::string& why) {
  auto runnable = [](const std::string& path) { return access(path.c_str(), X_OK) == 0; };
  if (program.find('/') != std::string::npos) {
    if (runnable(program)) return true;
    why = "cannot run " + program + ": " + std::strerror(errno);
    return false;
  }
  const char* path = std::getenv("PATH");
  std::string_view dirs = path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin";
  // An empty entry in PATH stands for the current directory, so "/bin::/opt" tries /bin, . and
  // /opt in turn. The last entry has no colon after it: substr then takes the rest, and the search
  // ends.
  while (true) {
    size_t colon = dirs.find(':');
    std::string dir(dirs.substr(0, colon));
    if (runnable((dir.empty() ? "." : dir) + "/" + program)) return true;
    if (colon == std::string_view::npos) break;
    dirs.remove_prefix(colon + 1);
  }
  why = "no program " + program + " on the PATH (" + std::string(path != nullptr ? path : "") + ")";
  return false;
}

}  // namespace zuduzer
