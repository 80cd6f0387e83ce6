// The program's log: standard error while the program runs, which the host points at the log
// file or leaves with the service manager's journal. Declared here so that the machine and the
// remote parts write it alike; the machine implements it (platform/linux/base/log.cpp, the library
// that the remote parts link). The portable program writes its lines through the Supervisor's Note.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace zuduzer {

// How much a line matters, with the numbers of syslog and the journal (`journalctl -p`).
enum class LogPriority : uint8_t {
  Error = 3,    // the program, or a part the user asked for, cannot do its work
  Warning = 4,  // a fault it works around: an input, a device or a link that fails, data lost
  Notice = 5,   // what it did of its own accord or what changed: a run, a connection
  Info = 6,     // detail that helps to follow a run
};

// One line in the log, written at once, whole, from any thread: stamped with the local time, or,
// when standard error is the journal, with the priority's prefix in place of the time.
void LogLine(const std::string& message, LogPriority priority = LogPriority::Notice);

// Where a backend reports what happens to its device while the program runs (the log, at the
// priority that its maker chose, or a test's record).
using LogSink = std::function<void(const std::string& message)>;
// A sink that writes the log at priority.
LogSink LogAt(LogPriority priority);

// A thing that may be said over and over (a fault that repeats at every try, news from outside
// the program that comes and goes): said the first time, then counted. A message said again
// while it is remembered is counted; the counts are told at most once a minute, in the order of
// their last saying (so the last line told is the latest news), and then the messages that were
// not said again are forgotten: one said again later is said in full. A new message is said at
// once, after the counts not yet told. So a fault at every try gives a line a minute, and a state
// that flaps (trouble, over, trouble, ...) a line a minute for each of its messages.
// The logic is portable (platform/said_once.cpp); the constructor with a priority writes the
// machine's log (platform/linux/base/log.cpp). Used by one thread at a time.
class SaidOnce {
 public:
  // sink: where it is said; nowUs: a time in microseconds (the machine's monotonic one, or a
  // clock's time cursor).
  SaidOnce(LogSink sink, std::function<uint64_t()> nowUs);
  // The log at priority (or sink, when given) on the machine's monotonic time (or nowUs).
  explicit SaidOnce(LogPriority priority, LogSink sink = nullptr,
                    std::function<uint64_t()> nowUs = nullptr);

  // Says message, or counts it. True when it was said in full now.
  bool Say(const std::string& message) { return Say(message, message); }
  // The same for a message whose details vary (a payload, a reason): counted by its subject, and
  // the counts told with the subject.
  bool Say(const std::string& subject, const std::string& message);
  // Tells the counts once their minute is up; for a caller that may stop saying anything.
  void TellDue();
  // The thing is over: the counts not yet told are told, and everything is forgotten.
  void Over();
  // Times it was said or counted since it began (or was last over).
  uint64_t Times() const { return times_; }

  static constexpr uint64_t kCountEveryUs = 60'000'000;
  static constexpr size_t kRemembered = 32;

 private:
  struct Said {
    std::string subject;
    uint64_t untold = 0;    // times counted since its last line
    uint64_t lastTime = 0;  // the Times() of its last saying, for the order of the counts
  };
  void TellCounts();

  LogSink sink_;
  std::function<uint64_t()> nowUs_;
  std::vector<Said> said_;
  uint64_t times_ = 0;
  uint64_t toldUs_ = 0;
};

}  // namespace zuduzer
