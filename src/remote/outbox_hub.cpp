#include "remote/outbox_hub.hpp"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace zuduzer {

OutboxQueue::OutboxQueue(size_t capacity)
    : queue_(capacity), wakeFd_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {
  if (wakeFd_ < 0) throw std::system_error(errno, std::generic_category(), "eventfd");
}

OutboxQueue::~OutboxQueue() {
  close(wakeFd_);
}

void OutboxQueue::Push(ReportPtr report) {
  if (!queue_.TryPush(std::move(report))) return;
  // Non-blocking: the counter cannot fill up in any real run, and a failed wake is made good
  // by the next report.
  eventfd_write(wakeFd_, 1);
}

ReportPtr OutboxQueue::Pop() {
  ReportPtr report;
  queue_.TryPop(report);
  return report;
}

bool OutboxQueue::Wait(int timeoutMs) {
  pollfd fd{wakeFd_, POLLIN, 0};
  int n = poll(&fd, 1, timeoutMs);
  if (n <= 0) return false;
  eventfd_t ignored = 0;
  eventfd_read(wakeFd_, &ignored);
  return true;
}

OutboxQueue& OutboxHub::Attach(size_t capacity) {
  queues_.push_back(std::make_unique<OutboxQueue>(capacity));
  return *queues_.back();
}

void OutboxHub::Post(ReportPtr report) {
  for (auto& queue : queues_) queue->Push(report);
}

}  // namespace zuduzer
