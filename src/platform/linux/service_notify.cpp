#include "platform/linux/service_notify.hpp"

#include <unistd.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/linux/state_log.hpp"

namespace zuduzer {
namespace {

class LogOnly : public Supervisor {
 public:
  void Note(std::string_view line) override { LogLine(std::string(line)); }
};

}  // namespace

NotifySocket::NotifySocket(const std::string& socketPath, uint64_t watchdogUs)
    : aliveEvery_(watchdogUs / 4) {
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

void NotifySocket::Note(std::string_view line) {
  LogLine(std::string(line));
}

void NotifySocket::Alive() {
  if (aliveEvery_.count() == 0) return;
  auto now = std::chrono::steady_clock::now();
  lastCall_ = now;
  if (now - lastAlive_ < aliveEvery_) return;
  lastAlive_ = now;
  Send("WATCHDOG=1");
}

uint64_t NotifySocket::NextLookUs(uint64_t nowUs) {
  using std::chrono::microseconds;
  auto us = [](std::chrono::steady_clock::time_point t) {
    return static_cast<uint64_t>(
        std::chrono::duration_cast<microseconds>(t.time_since_epoch()).count());
  };
  uint64_t everyUs = static_cast<uint64_t>(aliveEvery_.count());
  // The steady clock is the monotonic clock of the wait loop.
  if (everyUs == 0 || us(lastCall_) + everyUs + 1000000 < nowUs) return kNever;
  return us(lastAlive_) + everyUs;
}

void NotifySocket::Send(std::string_view message) {
  if (fd_ < 0) return;
  // Never waits: a manager that is not reading costs a lost datagram, not a stalled panel.
  [[maybe_unused]] ssize_t n =
      sendto(fd_, message.data(), message.size(), MSG_DONTWAIT | MSG_NOSIGNAL,
             reinterpret_cast<const sockaddr*>(&address_), addressLength_);
}

std::unique_ptr<Supervisor> SupervisorFromEnvironment() {
  const char* socketPath = std::getenv("NOTIFY_SOCKET");
  if (socketPath == nullptr || socketPath[0] == '\0') return std::make_unique<LogOnly>();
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
