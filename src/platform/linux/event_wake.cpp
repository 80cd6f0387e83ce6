#include "platform/linux/event_wake.hpp"

#include <sys/eventfd.h>
#include <unistd.h>

namespace zuduzer {

EventWake::EventWake() : fd_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

EventWake::~EventWake() {
  if (fd_ >= 0) close(fd_);
}

void EventWake::Ring() {
  uint64_t one = 1;
  // A counter already at its limit wakes the loop all the same.
  if (fd_ >= 0) [[maybe_unused]]
    ssize_t n = write(fd_, &one, sizeof one);
}

bool EventWake::Woken(int, uint64_t) {
  uint64_t count = 0;
  [[maybe_unused]] ssize_t n = read(fd_, &count, sizeof count);
  return true;
}

}  // namespace zuduzer
