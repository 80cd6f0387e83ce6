// The log file under the user's state directory, and standard error sent there while the
// program runs, so that no library's message lands on the panel; or the journal, when standard
// error already goes there.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <utility>

#include "platform/linux/base/log_stream.hpp"
#include "platform/log.hpp"

namespace zuduzer {

// $XDG_STATE_HOME/zuduzer/zuduzer.log, or ~/.local/state/zuduzer/zuduzer.log when the variable
// is unset or not an absolute path.
std::filesystem::path LogFilePath(const char* xdgStateHome, const char* home);
std::filesystem::path LogFilePath();
// $HOME, else the user's home in the password database, else /tmp.
const char* HomeDirectory();

class StderrToLog {
 public:
  // program: the name that begins each message and the run's entry.
  explicit StderrToLog(std::string program) : program_(std::move(program)) {}
  ~StderrToLog() { Restore(); }
  StderrToLog(const StderrToLog&) = delete;
  StderrToLog& operator=(const StderrToLog&) = delete;

  // Points file descriptor 2 at the log (at /dev/null when the log cannot be opened) and starts
  // the run's entry in it.
  void Redirect(const std::filesystem::path& logFile);
  // A message for the user on the standard error the program was started with.
  void Tell(std::string_view message, LogPriority priority = LogPriority::Error) const;
  void Restore();

 private:
  std::string program_;
  int originalFd_ = -1;
};

}  // namespace zuduzer
