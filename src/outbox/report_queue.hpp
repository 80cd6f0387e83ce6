// A bounded queue between one producer thread and one consumer thread, without locks: a full
// queue refuses the new item and counts it, so the producer never waits for the consumer.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace zuduzer {

template <typename T>
class BoundedQueue {
 public:
  // capacity: at least 1.
  explicit BoundedQueue(size_t capacity) : slots_(capacity < 1 ? 1 : capacity) {}
  BoundedQueue(const BoundedQueue&) = delete;
  BoundedQueue& operator=(const BoundedQueue&) = delete;

  // Producer side. False when the queue is full: the item is dropped and counted.
  bool TryPush(T item) {
    size_t head = head_.load(std::memory_order_relaxed);
    if (head - tail_.load(std::memory_order_acquire) == slots_.size()) {
      dropped_.fetch_add(1, std::memory_order_relaxed);
      return false;
    }
    slots_[head % slots_.size()] = std::move(item);
    head_.store(head + 1, std::memory_order_release);
    return true;
  }

  // Consumer side. False when the queue is empty.
  bool TryPop(T& out) {
    size_t tail = tail_.load(std::memory_order_relaxed);
    if (tail == head_.load(std::memory_order_acquire)) return false;
    T& slot = slots_[tail % slots_.size()];
    out = std::move(slot);
    slot = T{};  // what the item holds is released by the consumer, not by a later push
    tail_.store(tail + 1, std::memory_order_release);
    return true;
  }

  // Items refused so far because the queue was full; readable from either side.
  uint64_t Dropped() const { return dropped_.load(std::memory_order_relaxed); }

 private:
  std::vector<T> slots_;
  alignas(64) std::atomic<size_t> head_{0};  // written by the producer alone
  alignas(64) std::atomic<size_t> tail_{0};  // written by the consumer alone
  alignas(64) std::atomic<uint64_t> dropped_{0};
};

}  // namespace zuduzer
