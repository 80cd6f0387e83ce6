// One run of a program, as the notify command is run: its argument list without a shell, the
// panel's environment (less its own secrets) with the given variables added, the given input
// on its standard input, its standard output and error read into one bounded text, and its end
// told on a descriptor, so that one thread can watch many runs in one poll.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace zuduzer {

class CommandRun {
 public:
  // Output kept for the log and --notify-test; the rest is read and counted, never kept.
  static constexpr size_t kKeptOutput = 4096;

  CommandRun() = default;
  ~CommandRun();  // a run still going is killed
  CommandRun(const CommandRun&) = delete;
  CommandRun& operator=(const CommandRun&) = delete;

  // Starts argv[0] with argv in its own session (so that a kill reaches everything it started).
  // False with error.
  bool Start(const std::vector<std::string>& argv, const std::vector<std::string>& variables,
             const std::string& input, std::string& error);

  // Readable once the program has ended.
  int EndFd() const { return endFd_; }
  // Readable while output waits; -1 once it is closed.
  int OutputFd() const { return outputFd_; }
  // Takes the output waiting, without waiting.
  void ReadOutput();
  // Ends the program and all it started at once.
  void Kill();
  // Once EndFd is readable: collects the ended program. True with how it ended.
  bool Reap();

  bool Succeeded() const { return exited_ && status_ == 0; }
  // "exit status 3", "killed by signal 9"; after Reap.
  std::string EndText() const;
  const std::string& Output() const { return output_; }
  uint64_t OutputBytes() const { return outputBytes_; }
  pid_t Pid() const { return pid_; }

 private:
  void CloseAll();

  pid_t pid_ = -1;
  int endFd_ = -1;
  int outputFd_ = -1;
  bool reaped_ = false;
  bool exited_ = false;  // ended by exit, status_ its status; else by the signal status_
  int status_ = 0;
  std::string output_;
  uint64_t outputBytes_ = 0;
};

}  // namespace zuduzer
