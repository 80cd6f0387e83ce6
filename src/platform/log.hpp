// The program's log: standard error while the program runs, which the host points at the log
// file or leaves with the service manager's journal. Declared here so that the machine and the
// remote parts write it alike; the machine implements it (platform/linux/base/log.cpp, the library
// that the remote parts link). The portable program writes its lines through the Supervisor's Note.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace zuduzer {

// How much a line matters, with the numbers of syslog and the journal (`journalctl -p`).
enum class LogPriority : uint8_t {
  kError = 3,    // the program, or a part the user asked for, cannot do its work
  kWarning = 4,  // a fault it works around: an input, a device or a link that fails, data lost
  kNotice = 5,   // what it did of its own accord or what changed: a run, a connection
  kInfo = 6,     // detail that helps to follow a run
};

// One line in the log, written at once, whole, from any thread: stamped with the local time, or,
// when standard error is the journal, with the priority's prefix in place of the time.
void LogLine(const std::string& message, LogPriority priority = LogPriority::kNotice);

// Where a backend reports what happens to its device while the program runs (the log, at the
// priority that its maker chose, or a test's record).
using LogSink = std::function<void(const std::string& message)>;
// A sink that writes the log at priority.
LogSink LogAt(LogPriority priority);

// A thing that may be said over and over (a fault that repeats at every try, news from outside
// the program): said the first time, then counted. While it goes on, its count is told at most
// once a minute; when it ends (Over) a count not yet told is told, and the next time it is said
// again. A message that differs from the last one said is said at once, after the count of the
// last one. Used by one thread at a time.
class SaidOnce {
 public:
  // sink: where it is said (null: the log at priority); nowUs: the monotonic time in
  // microseconds (null: the machine's).
  explicit SaidOnce(LogPriority priority, LogSink sink = nullptr,
                    std::function<uint64_t()> nowUs = nullptr);

  // Says message, or counts it. True when it was said in full now.
  bool Say(const std::string& message);
  // The thing is over: the count not yet told is told, and the next Say says in full.
  void Over();
  // Times it was said or counted since it began.
  uint64_t Times() const { return times_; }

  static constexpr uint64_t kCountEveryUs = 60'000'000;

 private:
  void Write(const std::string& line) const;
  void TellCount();

  LogPriority priority_;
  LogSink sink_;
  std::function<uint64_t()> nowUs_;
  std::string last_;
  uint64_t times_ = 0;
  uint64_t untold_ = 0;
  uint64_t toldUs_ = 0;
};

}  // namespace zuduzer
