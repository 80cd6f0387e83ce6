// An eventfd that another thread rings to wake the wait loop.
#pragma once

#include <cstdint>

#include "platform/wake_source.hpp"

namespace zuduzer {

// News that another thread brings (a remote consumer's key): Ring wakes a key test at rest.
class EventWake : public WakeSource {
 public:
  EventWake();
  ~EventWake() override;
  EventWake(const EventWake&) = delete;
  EventWake& operator=(const EventWake&) = delete;

  // Thread-safe; never waits.
  void Ring();
  std::span<const int> WakeFds() override { return OneFd(fd_); }
  bool Woken(int fd, uint64_t nowUs) override;

 private:
  int fd_;
};

}  // namespace zuduzer
