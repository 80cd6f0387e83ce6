// Keys from remote consumers: any thread injects whole keys, and the panel takes them at its
// next key test as if they had been typed. Which keys a consumer may send is the consumer's
// business; the inbox takes any key code.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/keyboard.hpp"

namespace zuduzer {

class KeyInjector {
 public:
  virtual ~KeyInjector() = default;
  // A key with a character (a code-page-437 byte). Thread-safe; never waits for the panel.
  virtual void InjectChar(uint8_t ch) = 0;
  // A key without a character, by its PC scan code (it reaches the program as 0, scanCode).
  virtual void InjectScan(uint8_t scanCode) = 0;
};

class KeyInbox : public KeyInjector {
 public:
  void InjectChar(uint8_t ch) override { Add({ch}); }
  void InjectScan(uint8_t scanCode) override { Add({0, scanCode}); }

  // The panel's side: moves the injected keys into buffer, in the order they came. It never
  // waits: while a consumer holds the inbox the keys stay for the next key test.
  void TakeInto(KeyBuffer& buffer);

  // Codes refused because the inbox was full (a consumer faster than the panel takes keys).
  uint64_t Dropped() const { return dropped_.load(std::memory_order_relaxed); }

  static constexpr size_t kCapacity = 4096;  // codes waiting at most

 private:
  void Add(std::initializer_list<uint8_t> codes);

  std::mutex mutex_;
  std::vector<uint8_t> codes_;
  std::atomic<bool> waiting_{false};
  std::atomic<uint64_t> dropped_{0};
};

}  // namespace zuduzer
