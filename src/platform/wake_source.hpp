// A source of news for the wait loop besides the terminal and the signals (an input backend, the
// remote keys, the service manager's reports): it may offer descriptors that become readable
// when its inputs may have changed, and the moment by which the program should look again.
#pragma once

#include <cstdint>
#include <span>

namespace zuduzer {

class WakeSource {
 public:
  static constexpr uint64_t kNever = UINT64_MAX;

  virtual ~WakeSource() = default;
  // Readable when the inputs may have changed; none by default. Asked at every sleep at rest,
  // so the set may change; a negative descriptor is skipped.
  virtual std::span<const int> WakeFds() { return {}; }
  // One of WakeFds(), fd, was found readable at nowUs: takes what is there; true when the inputs
  // may have changed (the next pass looks again), false when the news was of something else or
  // is not complete yet (NextLookUs then tells when to look).
  virtual bool Woken(int /*fd*/, uint64_t /*nowUs*/) { return true; }
  // The real monotonic moment (microseconds) by which a pass should look at the inputs, as of
  // nowUs; kNever when the descriptors tell of every change, or when the program has not been
  // looking at the port at all (DEMO, the set-up menu).
  virtual uint64_t NextLookUs(uint64_t /*nowUs*/) { return kNever; }
  // How many changes the source has taken in by itself, while the program read it (not through
  // Woken): a count that moves tells the wait loop that the next passes may show something new.
  virtual uint64_t ChangesTaken() { return 0; }

 protected:
  // WakeFds() of a source with one descriptor, fd (negative for none just now).
  static std::span<const int> OneFd(const int& fd) {
    return fd >= 0 ? std::span<const int>(&fd, 1) : std::span<const int>();
  }
};

}  // namespace zuduzer
