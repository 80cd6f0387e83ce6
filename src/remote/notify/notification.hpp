// One notification as the notify command gets it: in its environment (ZUDUZER_KIND and the
// others) and as one line of JSON on its standard input.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "remote/notify/notify_settings.hpp"

namespace zuduzer {

struct Notification {
  NotifyKind kind = NotifyKind::Alarm;
  int point = 0;       // 1..8; 0 when it is of the panel as a whole
  std::string legend;  // UTF-8, without padding; empty without a point
  std::string state;   // the point's code now ("AL", "AA", "RN", "NO"); empty without a point
  std::string source;  // who acted: "auto", "keyboard", "web", "mqtt"; empty when nobody did
  std::string time;    // local ISO 8601 with the offset from UTC
  uint64_t seq = 0;    // the run's event number (ALARM ... RESET); 0 for the other kinds
  std::string run;     // the run's name: the local time it started
  std::string reason;  // the trouble's word, or the panel problem's cause
  int repeat = 0;      // 0: first told; N: the Nth repeat of an alarm not acknowledged
};

// "ZUDUZER_KIND=alarm", ... one per field, empty fields included, and ZUDUZER_HOST.
std::vector<std::string> NotificationEnvironment(const Notification& n, const std::string& host);

// {"kind":"alarm","point":3,...,"host":"..."} on one line, with its line end.
std::string NotificationJson(const Notification& n, const std::string& host);

// For the log: "alarm of point 3 (FRONT DOOR)", "trouble of point 2 (gpio-failing)",
// "panel problem (EVENT.DAT ...)", "start".
std::string NotificationTitle(const Notification& n);

}  // namespace zuduzer
