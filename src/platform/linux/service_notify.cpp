#include "platform/linux/service_notify.hpp"

#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/linux/state_log.hpp"
#include "platform/machine_time.hpp"

namespace zuduzer {
namespace {

// A quarter of the time-out, at least kMinAliveUs; a time-out beyond a day (up to 2^64-1, which
// the manager may send for "infinity") counts as a day.
uint64_t AliveEveryUs(uint64_t watchdogUs) {
  constexpr uint64_t kDayUs = 86400ULL * 1000000;
  if (watchdogUs == 0) return 0;
  return std::clamp(watchdogUs / 4, NotifySocket::kMinAliveUs, kDayUs);
}

}  // namespace

NotifySocket::NotifySocket(const std::string& socketPath, uint64_t watchdogUs)
    : aliveEveryUs_(AliveEveryUs(watchdogUs)) {
  if (socketPath.size() < 2 || socketPath.size() >= sizeof address_.sun_path ||
      (socketPath[0] != '/' && socketPath[0] != '@')) {
    return;
  }
  address_.sun_family = AF_UNIX;
  std::memcpy(address_.sun_path, socketPath.data(), socketPath.size());
  if (socketPath[0] == '@') address_.sun_path[0] = '\0';
  addressLength_ = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + socketPath.size() +
                                          (socketPath[0] == '/' ? 1 : 0));
  fd_ = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
}

NotifySocket::~NotifySocket() {
  if (fd_ >= 0) close(fd_);
}

void NotifySocket::Ready() {
  Send("READY=1");
}

void NotifySocket::Stopping() {
  Send("STOPPING=1");
}

void NotifySocket::Note(std::string_view line, LogPriority priority) {
  LogLine(std::string(line), priority);
}

void NotifySocket::Alive() {
  AliveAt(MonotonicNowUs());
}

void NotifySocket::AliveAt(uint64_t nowUs) {
  if (aliveEveryUs_ == 0) return;
  lastCallUs_ = nowUs;
  if (sent_ && nowUs - lastAliveUs_ < aliveEveryUs_) return;
  sent_ = true;
  lastAliveUs_ = nowUs;
  Send("WATCHDOG=1");
}

uint64_t NotifySocket::NextLookUs(uint64_t nowUs) {
  if (aliveEveryUs_ == 0 || !sent_ || lastCallUs_ + aliveEveryUs_ + 1000000 < nowUs) return kNever;
  return lastAliveUs_ + aliveEveryUs_;
}

void NotifySocket::Send(std::string_view message) {
  if (fd_ < 0) return;
  // Never waits: a manager that is not reading costs a lost datagram, not a stalled panel.
  [[maybe_unused]] ssize_t n =
      sendto(fd_, message.data(), message.size(), MSG_DONTWAIT | MSG_NOSIGNAL,
             reinterpret_cast<const sockaddr*>(&address_), addressLength_);
}

std::unique_ptr<NotifySocket> SupervisorFromEnvironment() {
  const char* socketPath = std::getenv("NOTIFY_SOCKET");
  if (socketPath == nullptr || socketPath[0] == '\0') return std::make_unique<NotifySocket>("", 0);
  uint64_t watchdogUs = 0;
  if (const char* usec = std::getenv("WATCHDOG_USEC"))
    watchdogUs = std::strtoull(usec, nullptr, 10);
  // The watchdog is meant for the process WATCHDOG_PID names, when it names one.
  if (const char* pid = std::getenv("WATCHDOG_PID");
      pid != nullptr && std::strtol(pid, nullptr, 10) != getpid()) {
    watchdogUs = 0;
  }
  return std::make_unique<NotifySocket>(socketPath, watchdogUs);
}

}  // namespace zuduzer
