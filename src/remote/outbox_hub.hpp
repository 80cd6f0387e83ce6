// The outbox's sink on Linux: a bounded lock-free queue per consumer, so that a consumer that
// falls behind loses only its own reports, counted, and never slows the panel or the others.
// Each queue has an event descriptor that is readable while reports may be waiting, for the
// consumer's own poll loop.
//
// Consumers attach before the run starts and are stopped before the hub goes (declare the hub
// first). The panel's thread alone posts; each queue is read by its consumer's thread alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "outbox/outbox.hpp"
#include "outbox/report_queue.hpp"

namespace zuduzer {

class OutboxQueue {
 public:
  explicit OutboxQueue(size_t capacity);
  ~OutboxQueue();
  OutboxQueue(const OutboxQueue&) = delete;
  OutboxQueue& operator=(const OutboxQueue&) = delete;

  // The next report, or null when none is waiting.
  ReportPtr Pop();
  // Waits at most timeoutMs (forever when negative) until reports may be waiting; false on
  // timeout. A true may be spurious: Pop says.
  bool Wait(int timeoutMs);
  // Readable while reports may be waiting; Wait(0) clears it.
  int WakeFd() const { return wakeFd_; }
  // Reports lost because this queue was full.
  uint64_t Dropped() const { return queue_.Dropped(); }

  // The panel's side: never waits.
  void Push(ReportPtr report);

 private:
  BoundedQueue<ReportPtr> queue_;
  int wakeFd_ = -1;
};

class OutboxHub : public OutboxSink {
 public:
  static constexpr size_t kDefaultCapacity = 1024;

  // A queue of its own for one consumer; before the run only.
  OutboxQueue& Attach(size_t capacity = kDefaultCapacity);
  bool HasConsumers() const { return !queues_.empty(); }

  void Post(ReportPtr report) override;

 private:
  std::vector<std::unique_ptr<OutboxQueue>> queues_;
};

}  // namespace zuduzer
