// The scan loop's passes as another thread sees them: the monotonic moment of the latest, for a
// part that tells whether the panel is still working (the healthy relay). While a part watches
// them, a scan loop at rest looks again every kEveryUs, so that a panel that only waits still
// beats; a hung one does not.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/supervisor.hpp"
#include "platform/wake_source.hpp"

namespace zuduzer {

class PassBeat : public WakeSource {
 public:
  static constexpr uint64_t kEveryUs = 15000000;

  // A part reads the beat: the panel's scan loops then beat.
  void Watch() { watched_ = true; }
  bool Watched() const { return watched_; }

  void Beat(uint64_t nowUs) { lastUs_.store(nowUs, std::memory_order_relaxed); }
  // The latest pass's moment; 0 before the first.
  uint64_t LastUs() const { return lastUs_.load(std::memory_order_relaxed); }

  // The next beat due while the scan loops pass at all (none in the set-up menu, or while a
  // screen of its own waits for a key).
  uint64_t NextLookUs(uint64_t nowUs) override {
    uint64_t last = LastUs();
    if (last == 0 || last + 2 * kEveryUs < nowUs) return kNever;
    return last + kEveryUs;
  }

 private:
  bool watched_ = false;
  std::atomic<uint64_t> lastUs_{0};
};

// Between the scan loops and the supervisor, passing every call on: each pass beats.
class BeatingSupervisor : public Supervisor {
 public:
  BeatingSupervisor(Supervisor& inner, PassBeat& beat, uint64_t (*nowUs)())
      : inner_(inner), beat_(beat), nowUs_(nowUs) {}
  void Ready() override { inner_.Ready(); }
  void Alive() override {
    beat_.Beat(nowUs_());
    inner_.Alive();
  }
  void Note(std::string_view line, LogPriority priority) override { inner_.Note(line, priority); }

 private:
  Supervisor& inner_;
  PassBeat& beat_;
  uint64_t (*nowUs_)();
};

}  // namespace zuduzer
