#include "outbox/key_inbox.hpp"

namespace zuduzer {

void KeyInbox::Add(std::initializer_list<uint8_t> codes) {
  std::lock_guard lock(mutex_);
  if (codes_.size() + codes.size() > kCapacity) {
    dropped_.fetch_add(codes.size(), std::memory_order_relaxed);
    return;
  }
  codes_.insert(codes_.end(), codes);
  waiting_.store(true, std::memory_order_release);
}

void KeyInbox::TakeInto(KeyBuffer& buffer) {
  if (!waiting_.load(std::memory_order_acquire)) return;
  std::unique_lock lock(mutex_, std::try_to_lock);
  if (!lock.owns_lock()) return;
  for (uint8_t code : codes_) buffer.PushChar(code);
  codes_.clear();
  waiting_.store(false, std::memory_order_release);
}

}  // namespace zuduzer
