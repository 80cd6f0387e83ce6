#include "platform/linux/game_port_backends.hpp"

#include <SDL.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <vector>

#include "platform/linux/contact_backends.hpp"
#include "platform/linux/sdl_joystick.hpp"
#include "platform/linux/state_log.hpp"

#if defined(__x86_64__) || defined(__i386__)
#include <sys/io.h>
#define ZUDUZER_HAS_IO_PORTS 1
#endif

namespace zuduzer {
namespace {

std::string_view Trim(std::string_view text) {
  while (!text.empty() && static_cast<unsigned char>(text.front()) <= 32) text.remove_prefix(1);
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= 32) text.remove_suffix(1);
  return text;
}

bool ParseWhole(std::string_view text, int64_t& value) {
  if (text.empty()) return false;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size();
}

bool SameWord(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != b[i]) return false;
  }
  return true;
}

// The emulated port together with the source it owns.
class EmulatedBackend : public GamePort {
 public:
  EmulatedBackend(Clock& clock, std::unique_ptr<InputSource> source)
      : source_(std::move(source)), port_(clock, *source_) {}
  uint8_t Read() override { return port_.Read(); }
  void Write(uint8_t value) override { port_.Write(value); }

 private:
  std::unique_ptr<InputSource> source_;
  EmulatedGamePort port_;
};

// Four lines need a few dozen bytes; a longer file is refused unread, so that a large one
// rewritten often cannot cost the scan loop its time and memory.
constexpr size_t kMaxSimFileBytes = 4096;

// The lines of a simulator file. It is opened without waiting and must be a regular file: a
// FIFO put at its path would otherwise stop the scan loop until something wrote to it.
bool ReadSimLines(const std::string& path, std::vector<std::string>& lines, std::string& error) {
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    error = "cannot read " + path + ": " + std::strerror(errno);
    return false;
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    error = path + " is not a regular file";
    return false;
  }
  std::string bytes;
  char buffer[4096];
  ssize_t got = 0;
  while (bytes.size() <= kMaxSimFileBytes && (got = ::read(fd, buffer, sizeof buffer)) != 0) {
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      error = "cannot read " + path + ": " + std::strerror(errno);
      ::close(fd);
      return false;
    }
    bytes.append(buffer, static_cast<size_t>(got));
  }
  ::close(fd);
  if (bytes.size() > kMaxSimFileBytes) {
    error = path + " is larger than " + std::to_string(kMaxSimFileBytes) +
            " bytes; it must have four lines, one per input";
    return false;
  }
  lines.clear();
  for (size_t start = 0; start < bytes.size();) {
    size_t end = bytes.find('\n', start);
    if (end == std::string::npos) end = bytes.size();
    lines.emplace_back(bytes, start, end - start);
    start = end + 1;
  }
  return true;
}

// The four input values of a simulator file, which must be complete and correct.
bool ReadSimFile(const std::string& path, InputValues& values, std::string& error) {
  std::vector<std::string> lines;
  if (!ReadSimLines(path, lines, error)) return false;
  while (!lines.empty() && Trim(lines.back()).empty()) lines.pop_back();
  if (lines.size() != values.size()) {
    error = path + " must have four lines, one per input, but has " + std::to_string(lines.size());
    return false;
  }
  InputValues read;
  for (size_t i = 0; i < read.size(); ++i) {
    if (!ParseSimLine(lines[i], read[i])) {
      error = path + " line " + std::to_string(i + 1) + ": \"" + std::string(Trim(lines[i])) +
              "\" is not a resistance in ohms, \"open\" or \"count N\" (N from 1 to 65535)";
      return false;
    }
  }
  values = read;
  return true;
}

// Four lines, one per input; read again whenever the file changes, by the same rules as at the
// start. A file that cannot be used at start stops the program; later, the inputs keep their
// values and the log says why, once for each new reason, so that a file rewritten many times a
// second cannot fill the log.
class SimFileInputs : public InputSource {
 public:
  SimFileInputs(std::string path, Clock& clock) : path_(std::move(path)), clock_(clock) {}

  bool Load(std::string& error) {
    if (!ReadSimFile(path_, values_, error)) return false;
    Stat(signature_);
    lastCheckUs_ = clock_.NowUs();
    return true;
  }

  void Refresh() override {
    uint64_t now = clock_.NowUs();
    if (now - lastCheckUs_ < kSimPollUs) return;
    lastCheckUs_ = now;
    Signature current;
    if (!Stat(current)) return;  // gone for a moment (being replaced): keep the values
    if (current == signature_ && settleChecks_ == 0) return;
    // A change inside one time-stamp tick would go unseen: look twice more after each change.
    settleChecks_ = current == signature_ ? settleChecks_ - 1 : 2;
    signature_ = current;
    std::string error;
    if (ReadSimFile(path_, values_, error) || error == lastLogged_) return;
    lastLogged_ = error;
    LogLine("--gameport=sim:" + path_ + ": " + error + "; the inputs keep their values");
  }

  InputValues Inputs() override { return values_; }

 private:
  struct Signature {
    int64_t seconds = -1;
    int64_t nanoseconds = 0;
    int64_t size = 0;
    uint64_t inode = 0;
    bool operator==(const Signature&) const = default;
  };

  bool Stat(Signature& signature) const {
    struct stat info {};
    if (::stat(path_.c_str(), &info) != 0) return false;
    signature = {info.st_mtim.tv_sec, info.st_mtim.tv_nsec, info.st_size, info.st_ino};
    return true;
  }

  std::string path_;
  Clock& clock_;
  InputValues values_{};
  Signature signature_;
  uint64_t lastCheckUs_ = 0;
  int settleChecks_ = 0;
  std::string lastLogged_;
};

// The first four axes of an SDL joystick; every input times out while it is unplugged.
class JoystickInputs : public InputSource {
 public:
  JoystickInputs(int index, Clock& clock) : slot_(index), clock_(clock) {}

  void Open() {
    slot_.Open();
    Sample();
  }

  void Refresh() override {
    uint64_t now = clock_.NowUs();
    if (now - lastCheckUs_ < kJoystickPollUs) return;
    lastCheckUs_ = now;
    slot_.Update();
    Sample();
  }

  InputValues Inputs() override { return values_; }
  uint8_t ButtonsDown() override { return buttons_; }

 private:
  void Sample() {
    SDL_Joystick* joystick = slot_.Get();
    int axes = joystick != nullptr ? SDL_JoystickNumAxes(joystick) : 0;
    int buttons = joystick != nullptr ? SDL_JoystickNumButtons(joystick) : 0;
    buttons_ = 0;
    for (int i = 0; i < 4; ++i) {
      values_[static_cast<size_t>(i)] =
          i < axes ? InputValue::Resistance(AxisToOhms(SDL_JoystickGetAxis(joystick, i)))
                   : InputValue::Nothing();
      if (i < buttons && SDL_JoystickGetButton(joystick, i) != 0) {
        buttons_ = static_cast<uint8_t>(buttons_ | (1u << i));
      }
    }
  }

  JoystickSlot slot_;
  Clock& clock_;
  InputValues values_{};
  uint8_t buttons_ = 0;
  uint64_t lastCheckUs_ = 0;
};

std::unique_ptr<GamePort> MakeJoystick(int index, Clock& clock) {
  auto source = std::make_unique<JoystickInputs>(index, clock);
  source->Open();
  return std::make_unique<EmulatedBackend>(clock, std::move(source));
}

std::unique_ptr<GamePort> MakeNone(Clock& clock) {
  return std::make_unique<EmulatedBackend>(clock, std::make_unique<FixedInputs>());
}

#ifdef ZUDUZER_HAS_IO_PORTS
constexpr unsigned short kGamePortAddress = 0x201;

// The PC's own port. Interrupts cannot be masked from a Linux program: each timed loop runs
// at real-time priority where the system allows it, and a loop that took visibly longer than
// its reads should (an interrupt or a switch to another task) is reported for measuring again.
class HardwarePort : public GamePort {
 public:
  uint8_t Read() override {
    ++reads_;
    return inb(kGamePortAddress);
  }
  void Write(uint8_t value) override { outb(value, kGamePortAddress); }

  void BeginTimedLoop() override {
    struct sched_param realTime {};
    realTime.sched_priority = 1;
    raised_ = sched_setscheduler(0, SCHED_FIFO, &realTime) == 0;
    reads_ = 0;
    startNs_ = MonotonicNs();
  }

  bool EndTimedLoop() override {
    int64_t elapsedNs = MonotonicNs() - startNs_;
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

  static int64_t MonotonicNs() {
    struct timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
  }

  int64_t reads_ = 0;
  int64_t startNs_ = 0;
  int64_t bestPerReadNs_ = 0;
  bool raised_ = false;
};
#endif

std::unique_ptr<GamePort> MakeHardwarePort(std::string& error) {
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

bool ParseSimLine(std::string_view line, InputValue& value) {
  line = Trim(line);
  int64_t number = 0;
  if (SameWord(line, "open")) {
    value = InputValue::Nothing();
    return true;
  }
  if (line.size() > 5 && SameWord(line.substr(0, 5), "count") &&
      static_cast<unsigned char>(line[5]) <= 32) {
    if (!ParseWhole(Trim(line.substr(5)), number) || number < 1 || number > 65535) return false;
    value = InputValue::ExactCount(number);
    return true;
  }
  if (!ParseWhole(line, number) || number < 0) return false;
  value = InputValue::Resistance(number);
  return true;
}

std::unique_ptr<GamePort> MakeEmulatedPort(Clock& clock, std::unique_ptr<InputSource> source) {
  return std::make_unique<EmulatedBackend>(clock, std::move(source));
}

int64_t AxisToOhms(int axis) {
  return (static_cast<int64_t>(axis) + 32768) * 100000 / 65535;
}

std::unique_ptr<GamePort> MakeGamePort(const std::string& choice, Clock& clock,
                                       std::string& error) {
  std::string_view rest(choice);
  auto fail = [&](const std::string& why) -> std::unique_ptr<GamePort> {
    error = "--gameport=" + choice + ": " + why;
    return nullptr;
  };
  if (choice.empty()) {
    std::string ignored;
    if (StartJoysticks(ignored) > 0) return MakeJoystick(0, clock);
    if (SDL_WasInit(SDL_INIT_JOYSTICK) != 0) SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
    return MakeNone(clock);
  }
  if (choice == "none") return MakeNone(clock);
  if (rest.starts_with("sim:")) {
    auto source = std::make_unique<SimFileInputs>(std::string(rest.substr(4)), clock);
    std::string why;
    if (!source->Load(why)) return fail(why);
    return std::make_unique<EmulatedBackend>(clock, std::move(source));
  }
  if (rest == "joystick" || rest.starts_with("joystick:")) {
    int64_t index = 0;
    if (rest.size() > 8 && (!ParseWhole(rest.substr(9), index) || index < 0 || index > 255)) {
      return fail("the joystick number must be 0 or more");
    }
    std::string why;
    if (!StartJoystick(static_cast<int>(index), why)) return fail(why);
    return MakeJoystick(static_cast<int>(index), clock);
  }
  if (IsContactChoice(choice)) return MakeContactGamePort(choice, ContactSettings{}, clock, error);
  if (choice == "port") {
    std::string why;
    auto port = MakeHardwarePort(why);
    if (port == nullptr) return fail(why);
    return port;
  }
  return fail(
      "unknown game port; use none, sim:FILE, joystick[:N], buttons[:N], gpio:CHIP:L1,...,L8 or "
      "port");
}

}  // namespace zuduzer
