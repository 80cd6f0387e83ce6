#include "outbox/key_inbox.hpp"

namespace zuduzer {

std::string_view KeySourceName(KeySource source) {
  static constexpr std::string_view kNames[] = {"keyboard", "mqtt", "web", "auto"};
  return kNames[static_cast<size_t>(source)];
}

std::string_view CommandOutcomeName(CommandOutcome outcome) {
  static constexpr std::string_view kNames[] = {"taken", "expired", "refused"};
  return kNames[static_cast<size_t>(outcome)];
}

std::string ExpiredReason() {
  return "the panel did not take it within " + std::to_string(KeyInbox::kCommandLifeUs / 1000000) +
         " s";
}

bool KeyInbox::Inject(const RemoteKey& key) {
  std::lock_guard lock(mutex_);
  if (keys_.size() >= kCapacity) {
    dropped_.fetch_add(1, std::memory_order_relaxed);
    return false;
  }
  keys_.push_back(key);
  keys_.back().queuedUs = Now();
  waiting_.store(true, std::memory_order_release);
  return true;
}

std::optional<RemoteKey> KeyInbox::Take(bool accept, std::vector<RemoteKey>& refused) {
  if (!waiting_.load(std::memory_order_acquire)) return std::nullopt;
  std::unique_lock lock(mutex_, std::try_to_lock);
  if (!lock.owns_lock()) return std::nullopt;
  std::optional<RemoteKey> taken;
  if (!accept) {
    refused.insert(refused.end(), keys_.begin(), keys_.end());
    keys_.clear();
  } else {
    // An outlived command stays for its consumer to expire, so that it is never both.
    uint64_t now = Now();
    for (auto it = keys_.begin(); it != keys_.end(); ++it) {
      if (Expired(*it, now)) continue;
      taken = *it;
      keys_.erase(it);
      break;
    }
  }
  waiting_.store(!keys_.empty(), std::memory_order_release);
  return taken;
}

void KeyInbox::Expire(KeySource source, std::vector<RemoteKey>& expired) {
  std::lock_guard lock(mutex_);
  uint64_t now = Now();
  for (auto it = keys_.begin(); it != keys_.end();) {
    if (it->source == source && Expired(*it, now)) {
      expired.push_back(*it);
      it = keys_.erase(it);
    } else {
      ++it;
    }
  }
  waiting_.store(!keys_.empty(), std::memory_order_release);
}

}  // namespace zuduzer
