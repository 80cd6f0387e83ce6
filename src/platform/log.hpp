// The program's log: standard error while the program runs, which the host points at the log
// file or leaves with the service manager's journal. Declared here so that the machine and the
// remote parts write it alike; the machine implements it (platform/linux/state_log.cpp). The
// portable program writes its lines through the Supervisor's Note.
#pragma once

#include <functional>
#include <string>

namespace zuduzer {

// One line in the log, stamped with the local time; written at once, whole, from any thread.
void LogLine(const std::string& message);

// Where a backend reports what happens to its device while the program runs (LogLine, or a
// test's record).
using LogSink = std::function<void(const std::string& message)>;

}  // namespace zuduzer
