#include "platform/linux/state_log.hpp"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <system_error>
#include <utility>

#include "platform/machine_time.hpp"

namespace zuduzer {

std::filesystem::path LogFilePath(const char* xdgStateHome, const char* home) {
  std::filesystem::path base;
  if (xdgStateHome != nullptr && xdgStateHome[0] == '/') {
    base = xdgStateHome;
  } else {
    base = std::filesystem::path(home != nullptr ? home : "") / ".local" / "state";
  }
  return base / "zuduzer" / "zuduzer.log";
}

const char* HomeDirectory() {
  const char* home = std::getenv("HOME");
  if (home == nullptr || home[0] == '\0') {
    const passwd* user = getpwuid(getuid());
    home = user != nullptr ? user->pw_dir : "/tmp";
  }
  return home;
}

std::filesystem::path LogFilePath() {
  return LogFilePath(std::getenv("XDG_STATE_HOME"), HomeDirectory());
}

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
enum class ErrorStream : int { kUnknown, kJournal, kPlain };
std::atomic<ErrorStream> errorStream{ErrorStream::kUnknown};

bool StderrIsJournal() {
  ErrorStream known = errorStream.load(std::memory_order_relaxed);
  if (known == ErrorStream::kUnknown) {
    known = IsJournalStream(std::getenv("JOURNAL_STREAM"), STDERR_FILENO) ? ErrorStream::kJournal
                                                                          : ErrorStream::kPlain;
    errorStream.store(known, std::memory_order_relaxed);
  }
  return known == ErrorStream::kJournal;
}

}  // namespace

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
    : priority_(priority), sink_(std::move(sink)), nowUs_(std::move(nowUs)) {
  if (!nowUs_) nowUs_ = MonotonicNowUs;
}

bool SaidOnce::Say(const std::string& message) {
  ++times_;
  const uint64_t now = nowUs_();
  if (times_ > 1 && message == last_) {
    ++untold_;
    if (now - toldUs_ >= kCountEveryUs) {
      TellCount();
      toldUs_ = now;
    }
    return false;
  }
  TellCount();
  last_ = message;
  toldUs_ = now;
  Write(message);
  return true;
}

void SaidOnce::Over() {
  TellCount();
  times_ = 0;
  last_.clear();
}

void SaidOnce::TellCount() {
  if (untold_ == 0) return;
  Write(last_ + " (again " + std::to_string(untold_) + (untold_ == 1 ? " time)" : " times)"));
  untold_ = 0;
}

void SaidOnce::Write(const std::string& line) const {
  if (sink_) {
    sink_(line);
  } else {
    LogLine(line, priority_);
  }
}

void StderrToLog::Redirect(const std::filesystem::path& logFile) {
  if (originalFd_ >= 0) return;
  std::fflush(stderr);
  errorStream.store(ErrorStream::kUnknown, std::memory_order_relaxed);
  originalFd_ = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
  std::error_code ignored;
  std::filesystem::create_directories(logFile.parent_path(), ignored);
  int fd = open(logFile.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) fd = open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (fd >= 0) {
    dup2(fd, STDERR_FILENO);
    close(fd);
  }
  std::time_t now = std::time(nullptr);
  char stamp[64];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", std::localtime(&now));
  std::fprintf(stderr, "--- zuduzer " ZUDUZER_VERSION " started %s (pid %d)\n", stamp,
               static_cast<int>(getpid()));
  std::fflush(stderr);
}

void StderrToLog::Tell(std::string_view message, LogPriority priority) const {
  const std::string line = "zuduzer: " + std::string(message);
  // The journal takes it as a line of the log, with its priority.
  if (originalFd_ < 0 && StderrIsJournal()) return LogLine(line, priority);
  const std::string told = line + "\n";
  [[maybe_unused]] ssize_t n =
      write(originalFd_ >= 0 ? originalFd_ : STDERR_FILENO, told.data(), told.size());
  // The log keeps it too.
  if (originalFd_ >= 0) LogLine(line, priority);
}

void StderrToLog::Restore() {
  if (originalFd_ < 0) return;
  std::fflush(stderr);
  dup2(originalFd_, STDERR_FILENO);
  errorStream.store(ErrorStream::kUnknown, std::memory_order_relaxed);
  close(originalFd_);
  originalFd_ = -1;
}

}  // namespace zuduzer
