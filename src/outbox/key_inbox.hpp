// Keys from remote consumers: any thread offers a remote operator's command as the key it stands
// for, and the panel takes it at a key test of its scan loop as if it had been typed. Each
// command is one key press: it waits in the inbox until the panel next tests for keys (a flush
// of typed-ahead keys does not discard it), for at most kCommandLifeUs, and its consumer learns
// whether it was taken, refused (the panel is not in its scan loop, the inbox is full) or expired.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zuduzer {

// Who made a change: the panel's own keyboard, a remote consumer, or the sequence itself.
enum class KeySource : uint8_t { Keyboard, Mqtt, Web, Auto };
// "keyboard", "mqtt", "web", "auto".
std::string_view KeySourceName(KeySource source);

struct RemoteKey {
  uint8_t ch = 0;  // a key with a character (a code-page-437 byte)
  KeySource source = KeySource::Mqtt;
  uint64_t ticket = 0;    // the consumer's own number for the command, given back with its result
  uint64_t queuedUs = 0;  // set by the inbox
};

enum class CommandOutcome : uint8_t { Taken, Expired, Refused };
// "taken", "expired", "refused".
std::string_view CommandOutcomeName(CommandOutcome outcome);

// The reasons every consumer gives for a command the inbox did not keep: it outlived
// KeyInbox::kCommandLifeUs ("the panel did not take it within 10 s"), or the inbox was full.
std::string ExpiredReason();
inline constexpr std::string_view kInboxFullReason = "too many commands are waiting for the panel";
// And for one still waiting when the run ended.
inline constexpr std::string_view kRunEndedReason = "the panel's run ended";

class KeyInjector {
 public:
  virtual ~KeyInjector() = default;
  // Thread-safe; never waits for the panel. False when refused at once (the inbox is full).
  virtual bool Inject(const RemoteKey& key) = 0;
  // Moves the source's commands that outlived their life to expired; each consumer looks now
  // and then, so that every command gets its result even while the panel is stuck.
  virtual void Expire(KeySource source, std::vector<RemoteKey>& expired) = 0;
};

class KeyInbox : public KeyInjector {
 public:
  // How long a command waits for the panel to take it.
  static constexpr uint64_t kCommandLifeUs = 10'000'000;
  static constexpr size_t kCapacity = 256;  // commands waiting at most

  // nowUs: a monotonic clock in µs that every thread may read; without one nothing expires.
  explicit KeyInbox(std::function<uint64_t()> nowUs = {}) : nowUs_(std::move(nowUs)) {}

  bool Inject(const RemoteKey& key) override;

  // The panel's side, at a key test. accept: the panel is in its scan loop; otherwise every
  // waiting command is moved to refused. Else the oldest command still within its life, if any.
  // Never waits: while a consumer holds the inbox the commands stay for the next key test.
  std::optional<RemoteKey> Take(bool accept, std::vector<RemoteKey>& refused);

  void Expire(KeySource source, std::vector<RemoteKey>& expired) override;

  // Commands refused because the inbox was full (a consumer faster than the panel takes keys).
  uint64_t Dropped() const { return dropped_.load(std::memory_order_relaxed); }

 private:
  uint64_t Now() const { return nowUs_ ? nowUs_() : 0; }
  bool Expired(const RemoteKey& key, uint64_t now) const {
    return nowUs_ && now - key.queuedUs >= kCommandLifeUs;
  }

  std::function<uint64_t()> nowUs_;
  std::mutex mutex_;
  std::deque<RemoteKey> keys_;
  std::atomic<bool> waiting_{false};
  std::atomic<uint64_t> dropped_{0};
};

}  // namespace zuduzer
