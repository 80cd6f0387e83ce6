// The service manager's notify socket: the datagram protocol of systemd's sd_notify, spoken
// directly. READY=1 once the scan loop starts; WATCHDOG=1 from the scan loops when the manager
// keeps a watchdog on the program. A scan loop at rest sleeps until something can change: the
// next report due is one such moment (a WakeSource for the front end's wait loop).
#pragma once

#include <sys/socket.h>
#include <sys/un.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/supervisor.hpp"
#include "platform/wake_source.hpp"

namespace zuduzer {

class NotifySocket : public Supervisor, public WakeSource {
 public:
  // socketPath: a file path, or "@name" for an abstract socket; any other (empty) for none, when
  // it only writes the log. watchdogUs: the watchdog's time-out, 0 for none.
  NotifySocket(const std::string& socketPath, uint64_t watchdogUs);
  ~NotifySocket() override;
  NotifySocket(const NotifySocket&) = delete;
  NotifySocket& operator=(const NotifySocket&) = delete;

  void Ready() override;
  // STOPPING=1: the program is ending.
  void Stopping();
  // The line goes to the log, which under a service manager is its journal.
  void Note(std::string_view line, LogPriority priority) override;
  // Sends four times per watchdog time-out, so that one slow pass does not miss it, and never
  // more often than kMinAliveUs apart whatever the time-out.
  void Alive() override;
  void AliveAt(uint64_t nowUs);  // Alive at a given moment of the monotonic clock
  static constexpr uint64_t kMinAliveUs = 200000;
  // The next report due, while the scan loops report at all (none in the set-up menu).
  uint64_t NextLookUs(uint64_t nowUs) override;

 private:
  void Send(std::string_view message);

  int fd_ = -1;
  sockaddr_un address_{};
  socklen_t addressLength_ = 0;
  uint64_t aliveEveryUs_;  // 0 without a watchdog
  uint64_t lastAliveUs_ = 0;
  uint64_t lastCallUs_ = 0;
  bool sent_ = false;
};

// The supervisor that NOTIFY_SOCKET, WATCHDOG_USEC and WATCHDOG_PID describe; it only writes the
// log when NOTIFY_SOCKET is unset or unusable.
std::unique_ptr<NotifySocket> SupervisorFromEnvironment();

}  // namespace zuduzer
