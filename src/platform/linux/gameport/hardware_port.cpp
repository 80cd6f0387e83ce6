// --gameport=port: the PC's own game port at 201h, where the machine has I/O ports.
#include <sched.h>

#include <cerrno>
#include <cstring>

#include "platform/linux/gameport/game_port_backends.hpp"
#include "platform/machine_time.hpp"

#if defined(__x86_64__) || defined(__i386__)
#include <sys/io.h>
#define ZUDUZER_HAS_IO_PORTS 1
#endif

namespace zuduzer {
namespace {

#ifdef ZUDUZER_HAS_IO_PORTS
constexpr unsigned short kGamePortAddress = 0x201;

// The PC's own port. Interrupts cannot be masked from a Linux program: each timed loop runs
// at real-time priority where the system allows it, and a loop that took visibly longer than
// its reads should (an interrupt or a switch to another task) is reported for measuring again.
class HardwarePort : public GamePortBackend {
 public:
  uint8_t Read() override {
    ++reads_;
    return inb(kGamePortAddress);
  }
  void Write(uint8_t value) override {
    lastTriggerUs_ = MonotonicNowUs();
    outb(value, kGamePortAddress);
  }
  uint64_t NextLookUs(uint64_t nowUs) override {
    return LookIfInUse(lastTriggerUs_ + kPortPassUs, lastTriggerUs_, nowUs);
  }

  void BeginTimedLoop() override {
    struct sched_param realTime {};
    realTime.sched_priority = 1;
    raised_ = sched_setscheduler(0, SCHED_FIFO, &realTime) == 0;
    reads_ = 0;
    startUs_ = MonotonicNowUs();
  }

  bool EndTimedLoop() override {
    int64_t elapsedNs = static_cast<int64_t>(MonotonicNowUs() - startUs_) * 1000;
    if (raised_) {
      struct sched_param normal {};
      sched_setscheduler(0, SCHED_OTHER, &normal);
    }
    if (reads_ < kMinReadsToLearn) return true;
    int64_t perReadNs = elapsedNs / reads_;
    if (bestPerReadNs_ == 0 || perReadNs < bestPerReadNs_) bestPerReadNs_ = perReadNs;
    return elapsedNs <= reads_ * bestPerReadNs_ + kInterruptedSlackNs;
  }

 private:
  static constexpr int64_t kMinReadsToLearn = 16;
  static constexpr int64_t kInterruptedSlackNs = 50000;

  uint64_t lastTriggerUs_ = 0;
  int64_t reads_ = 0;
  uint64_t startUs_ = 0;
  int64_t bestPerReadNs_ = 0;
  bool raised_ = false;
};
#endif

std::unique_ptr<GamePortBackend> MakeHardwarePort(std::string& error) {
#ifdef ZUDUZER_HAS_IO_PORTS
  if (ioperm(kGamePortAddress, 1, 1) != 0) {
    error = std::string("no access to the game port at 201h (") + std::strerror(errno) +
            "): run as root or with the raw-I/O capability (CAP_SYS_RAWIO)";
    return nullptr;
  }
  return std::make_unique<HardwarePort>();
#else
  error = "this machine has no I/O port 201h";
  return nullptr;
#endif
}

}  // namespace

GamePortKind HardwarePortKind() {
  return {.word = "port",
          .usage = "port",
          .help = "'port': the port at 201h itself\n",
          .make = [](std::string_view, Clock&, std::string& why) { return MakeHardwarePort(why); }};
}

}  // namespace zuduzer
