#include "platform/log.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <utility>

#include "platform/linux/base/log_stream.hpp"
#include "platform/machine_time.hpp"

namespace zuduzer {

bool IsJournalStream(const char* journalStream, int fd) {
  struct stat st {};
  if (journalStream == nullptr || fstat(fd, &st) != 0) return false;
  unsigned long long device = 0, inode = 0;
  char end = 0;
  if (std::sscanf(journalStream, "%llu:%llu%c", &device, &inode, &end) != 2) return false;
  return device == st.st_dev && inode == st.st_ino;
}

namespace {

// Whether standard error is the journal, looked at once for each place it is pointed at.
enum class ErrorStream : int { Unknown, Journal, Plain };
std::atomic<ErrorStream> errorStream{ErrorStream::Unknown};

}  // namespace

void StderrMoved() {
  errorStream.store(ErrorStream::Unknown, std::memory_order_relaxed);
}

bool StderrIsJournal() {
  ErrorStream known = errorStream.load(std::memory_order_relaxed);
  if (known == ErrorStream::Unknown) {
    known = IsJournalStream(std::getenv("JOURNAL_STREAM"), STDERR_FILENO) ? ErrorStream::Journal
                                                                          : ErrorStream::Plain;
    errorStream.store(known, std::memory_order_relaxed);
  }
  return known == ErrorStream::Journal;
}

void LogLine(const std::string& message, LogPriority priority) {
  std::string line;
  if (StderrIsJournal()) {
    // The journal stamps each line itself and reads its priority from the sd-daemon prefix.
    const std::string prefix = "<" + std::to_string(static_cast<int>(priority)) + ">";
    line = prefix;
    for (char c : message) {
      line += c;
      if (c == '\n') line += prefix;
    }
  } else {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S ", &local);
    line = stamp + message;
  }
  line += '\n';
  [[maybe_unused]] ssize_t n = write(STDERR_FILENO, line.data(), line.size());
}

LogSink LogAt(LogPriority priority) {
  return [priority](const std::string& message) { LogLine(message, priority); };
}

SaidOnce::SaidOnce(LogPriority priority, LogSink sink, std::function<uint64_t()> nowUs)
    : SaidOnce(sink ? std::move(sink) : LogAt(priority),
               nowUs ? std::move(nowUs) : std::function<uint64_t()>(MonotonicNowUs)) {}

}  // namespace zuduzer
