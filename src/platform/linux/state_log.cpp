#include "platform/linux/state_log.hpp"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <system_error>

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

void StderrToLog::Redirect(const std::filesystem::path& logFile) {
  if (originalFd_ >= 0) return;
  std::fflush(stderr);
  StderrMoved();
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
  std::fprintf(stderr, "--- %s " ZUDUZER_VERSION " started %s (pid %d)\n", program_.c_str(), stamp,
               static_cast<int>(getpid()));
  std::fflush(stderr);
}

void StderrToLog::Tell(std::string_view message, LogPriority priority) const {
  const std::string line = program_ + ": " + std::string(message);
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
  StderrMoved();
  close(originalFd_);
  originalFd_ = -1;
}

}  // namespace zuduzer
