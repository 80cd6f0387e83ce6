#include "platform/linux/gameport/game_port_backends.hpp"

#include <fcntl.h>
#include <sched.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

#include "platform/linux/gameport/contact_backends.hpp"
#include "platform/linux/gameport/sdl_joystick.hpp"
#include "platform/linux/sdl_calls.hpp"
#include "platform/linux/state_log.hpp"
#include "platform/machine_time.hpp"
#include "text/text.hpp"

#if defined(__x86_64__) || defined(__i386__)
#include <sys/io.h>
#define ZUDUZER_HAS_IO_PORTS 1
#endif

namespace zuduzer {
namespace {

// A simulator file's line without the blanks and control characters around it.
std::string_view TrimLine(std::string_view line) {
  return text::Trim(line, text::IsSpaceOrControl);
}

// Every point's trouble, when a source's one fault touches all eight.
PointTroubles AllPoints(bool troubled, InputTrouble trouble) {
  PointTroubles troubles{};
  if (troubled) troubles.fill(trouble);
  return troubles;
}

// The emulated port together with the source it owns. What it offers the wait loop is the
// source's own (wake), for a source that can tell of its changes; a source that cannot
// (buttons) is looked at every kSourcePassUs while the port is read; fixed inputs need nothing.
class EmulatedBackend : public GamePortBackend {
 public:
  enum class Looks { OfTheSource, Scheduled, None };

  // owned: the source when the port owns it, else null. wake: the source's news, for
  // Looks::OfTheSource.
  EmulatedBackend(Clock& clock, InputSource& source, std::unique_ptr<InputSource>&& owned,
                  WakeSource* wake, Looks looks)
      : clock_(clock), owned_(std::move(owned)), port_(clock, source), wake_(wake), looks_(looks) {}
  EmulatedBackend(Clock& clock, std::unique_ptr<InputSource> source, WakeSource* wake, Looks looks)
      : EmulatedBackend(clock, *source, std::move(source), wake, looks) {}
  uint8_t Read() override { return port_.Read(); }
  void Write(uint8_t value) override {
    lastTriggerUs_ = clock_.NowUs();
    port_.Write(value);
  }
  PointTroubles Troubles() override { return port_.Troubles(); }

  std::span<const int> WakeFds() override {
    return looks_ == Looks::OfTheSource ? wake_->WakeFds() : std::span<const int>();
  }
  bool Woken(int fd, uint64_t nowUs) override {
    return looks_ != Looks::OfTheSource || wake_->Woken(fd, nowUs);
  }
  uint64_t NextLookUs(uint64_t nowUs) override {
    switch (looks_) {
      case Looks::OfTheSource:
        return wake_->NextLookUs(nowUs);
      case Looks::Scheduled:
        return CursorLookIfInUse(clock_, lastTriggerUs_ + kSourcePassUs, lastTriggerUs_, nowUs);
      case Looks::None:
        break;
    }
    return kNever;
  }
  uint64_t ChangesTaken() override {
    return looks_ == Looks::OfTheSource ? wake_->ChangesTaken() : 0;
  }

 private:
  Clock& clock_;
  std::unique_ptr<InputSource> owned_;
  EmulatedGamePort port_;
  WakeSource* wake_;
  Looks looks_;
  uint64_t lastTriggerUs_ = 0;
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
  while (!lines.empty() && TrimLine(lines.back()).empty()) lines.pop_back();
  if (lines.size() != values.size()) {
    error = path + " must have four lines, one per input, but has " + std::to_string(lines.size());
    return false;
  }
  InputValues read;
  for (size_t i = 0; i < read.size(); ++i) {
    if (!ParseSimLine(lines[i], read[i])) {
      error = path + " line " + std::to_string(i + 1) + ": \"" + std::string(TrimLine(lines[i])) +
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
// second cannot fill the log. inotify tells of every change: the directory of the file being
// removed or renamed (and made, while it is missing), the file's own watch of its writes (so that
// the other files made and written beside it, such as the event record, wake nothing). A finished
// change (the file closed after writing, renamed into place, made or removed) is read at the next
// pass, a write still going on once no other has come for kSimPollUs. Where inotify cannot be had,
// the file's time stamp is looked at every kSimPollUs.
class SimFileInputs : public InputSource, public WakeSource {
 public:
  SimFileInputs(std::string path, Clock& clock) : path_(std::move(path)), clock_(clock) {}
  ~SimFileInputs() override {
    if (notify_ >= 0) close(notify_);
  }
  SimFileInputs(const SimFileInputs&) = delete;
  SimFileInputs& operator=(const SimFileInputs&) = delete;

  bool Load(std::string& error) {
    if (!ReadSimFile(path_, values_, error)) return false;
    Stat(signature_);
    lastCheckUs_ = clock_.NowUs();
    Watch();
    return true;
  }

  void Refresh() override {
    if (notify_ >= 0) {
      TakeEvents();
      uint64_t now = clock_.NowUs();  // read after the events' stamps, so never before them
      lastCheckUs_ = now;
      bool settled = writtenUs_ != 0 && now - writtenUs_ >= kSimPollUs;
      if (!finished_ && !settled) return;
      finished_ = false;
      writtenUs_ = 0;
      ++changesTaken_;
      Reload();
      return;
    }
    uint64_t now = clock_.NowUs();
    if (now - lastCheckUs_ < kSimPollUs) return;
    lastCheckUs_ = now;
    Signature current;
    if (!Stat(current)) return;  // gone for a moment (being replaced): keep the values
    if (current == signature_ && settleChecks_ == 0) return;
    // A change inside one time-stamp tick would go unseen: look twice more after each change.
    settleChecks_ = current == signature_ ? settleChecks_ - 1 : 2;
    signature_ = current;
    ++changesTaken_;
    Reload();
  }

  InputValues Inputs() override { return values_; }
  PointTroubles Troubles() override { return AllPoints(unreadable_, InputTrouble::SimUnreadable); }

  std::span<const int> WakeFds() override { return OneFd(notify_); }
  bool Woken(int /*fd*/, uint64_t /*nowUs*/) override {
    TakeEvents();
    return finished_;
  }
  uint64_t NextLookUs(uint64_t nowUs) override {
    if (notify_ < 0) {
      return CursorLookIfInUse(clock_, lastCheckUs_ + kSimPollUs, lastCheckUs_, nowUs);
    }
    if (writtenUs_ == 0) return kNever;
    return CursorLookIfInUse(clock_, writtenUs_ + kSimPollUs, lastCheckUs_, nowUs);
  }
  uint64_t ChangesTaken() override { return changesTaken_; }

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

  void Reload() {
    std::string error;
    unreadable_ = !ReadSimFile(path_, values_, error);
    if (!unreadable_ || error == lastLogged_) return;
    lastLogged_ = error;
    LogLine("--gameport=sim:" + path_ + ": " + error + "; the inputs keep their values",
            LogPriority::kWarning);
  }

  static constexpr uint32_t kFileEvents =
      IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB | IN_MOVE_SELF | IN_DELETE_SELF;
  static constexpr uint32_t kDirectoryEvents = IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO;

  void Watch() {
    notify_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (notify_ < 0) return;
    std::filesystem::path path(path_);
    name_ = path.filename().string();
    directory_ = path.has_parent_path() ? path.parent_path().string() : ".";
    if (!WatchDirectory(false)) {
      close(notify_);
      notify_ = -1;
      return;
    }
    // The file itself too, for a path that names a link to a file elsewhere.
    fileWatch_ = WatchFile();
  }

  // The directory's makings are watched only while the file is missing: a file made anew at the
  // path gets its own watch as soon as its making is seen, before it is read, and while the file
  // is there the other files made beside it (a save's temporary file) wake nothing.
  bool WatchDirectory(bool making) {
    uint32_t events = kDirectoryEvents | (making ? static_cast<uint32_t>(IN_CREATE) : 0U);
    int watch = inotify_add_watch(notify_, directory_.c_str(), events);
    if (watch < 0) return false;  // the watch there is, if any, stays as it was
    directoryWatch_ = watch;
    watchingMakings_ = making;
    return true;
  }

  // The file's watch, or -1 while it is missing. A missing file's making is watched for, then
  // the file is looked for once more, in case it was made before that watch began.
  int WatchFile() {
    int watch = inotify_add_watch(notify_, path_.c_str(), kFileEvents);
    if (watch < 0) {
      if (!watchingMakings_) WatchDirectory(true);
      watch = inotify_add_watch(notify_, path_.c_str(), kFileEvents);
      if (watch >= 0) finished_ = true;  // made meanwhile: read it
    }
    if (watch >= 0 && watchingMakings_) WatchDirectory(false);
    return watch;
  }

  // Takes the waiting events of the file (not those of the rest of the directory): a finished
  // change sets finished_, a write notes its moment in writtenUs_. Every moment of the source
  // is the clock's, the wait loop's included, so that a write is never taken as settled before
  // it has been left alone for kSimPollUs.
  void TakeEvents() {
    if (!ReadEvents()) return;
    // A file renamed over the old one is a new file to watch (the same one keeps its watch). The
    // old one's watch goes at once, so that its end, when the old file is freed, wakes nothing.
    int watch = WatchFile();
    if (fileWatch_ >= 0 && watch != fileWatch_) {
      inotify_rm_watch(notify_, fileWatch_);
      ReadEvents();
    }
    fileWatch_ = watch;
  }

  // Reads every waiting event; whether one was the file's.
  bool ReadEvents() {
    alignas(inotify_event) char buffer[4096];
    bool ours = false;
    for (;;) {
      ssize_t n = read(notify_, buffer, sizeof buffer);
      if (n <= 0) break;
      for (ssize_t at = 0; at < n;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        // Every other watch is on the file (the one of the start, or one that replaced it). A
        // watch's end says nothing of the file: its removal or replacement has its own event.
        if (event->mask == IN_IGNORED) continue;
        if (event->wd == directoryWatch_ &&
            (event->len == 0 || name_ != static_cast<const char*>(event->name))) {
          continue;
        }
        ours = true;
        if ((event->mask & ~static_cast<uint32_t>(IN_MODIFY)) != 0) {
          finished_ = true;
        } else {
          writtenUs_ = clock_.NowUs();
        }
      }
    }
    return ours;
  }

  std::string path_;
  Clock& clock_;
  InputValues values_{};
  Signature signature_;
  uint64_t lastCheckUs_ = 0;
  int settleChecks_ = 0;
  std::string lastLogged_;
  int notify_ = -1;
  int directoryWatch_ = -1;
  int fileWatch_ = -1;
  bool watchingMakings_ = false;  // the directory's watch has IN_CREATE: the file is missing
  std::string directory_;
  std::string name_;
  bool finished_ = false;
  uint64_t writtenUs_ = 0;  // the last write seen of a change not yet finished
  bool unreadable_ = false;
  uint64_t changesTaken_ = 0;
};

// The first four axes of an SDL joystick; every input times out while it is unplugged. The
// joystick's device file, opened a second time, tells of its changes; a joystick without one
// (a virtual one) or none plugged in is looked at every kJoystickPassUs.
class JoystickInputs : public InputSource, public WakeSource {
 public:
  JoystickInputs(int index, Clock& clock) : slot_(index), clock_(clock) {}
  ~JoystickInputs() override { CloseDevice(); }
  JoystickInputs(const JoystickInputs&) = delete;
  JoystickInputs& operator=(const JoystickInputs&) = delete;

  void Open() {
    slot_.Open();
    OpenDevice();
    Sample();
  }

  void Refresh() override {
    uint64_t now = clock_.NowUs();
    if (!changed_ && now - lastCheckUs_ < kJoystickPollUs) return;
    changed_ = false;
    lastCheckUs_ = now;
    if (slot_.Update() != JoystickSlot::Change::None) OpenDevice();
    Sample();
  }

  InputValues Inputs() override { return values_; }
  uint8_t ButtonsDown() override { return buttons_; }
  PointTroubles Troubles() override {
    return AllPoints(slot_.Get() == nullptr, InputTrouble::JoystickUnplugged);
  }

  std::span<const int> WakeFds() override { return OneFd(deviceFd_); }
  bool Woken(int, uint64_t) override {
    // SDL reads its own copy of the events; these only tell that there were some.
    char events[1024];
    ssize_t n;
    while ((n = read(deviceFd_, events, sizeof events)) > 0) {
    }
    if (n < 0 && errno != EAGAIN && errno != EINTR) CloseDevice();  // unplugged
    changed_ = true;
    return true;
  }
  uint64_t NextLookUs(uint64_t nowUs) override {
    return deviceFd_ >= 0
               ? kNever
               : CursorLookIfInUse(clock_, lastCheckUs_ + kJoystickPassUs, lastCheckUs_, nowUs);
  }

 private:
  void OpenDevice() {
    CloseDevice();
    const char* path = slot_.Get() != nullptr ? SDL_JoystickPath(slot_.Get()) : nullptr;
    if (path != nullptr && *path != '\0') deviceFd_ = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  }
  void CloseDevice() {
    if (deviceFd_ >= 0) close(deviceFd_);
    deviceFd_ = -1;
  }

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
  int deviceFd_ = -1;
  bool changed_ = false;
};

std::unique_ptr<GamePortBackend> MakeJoystick(int index, Clock& clock) {
  auto source = std::make_unique<JoystickInputs>(index, clock);
  source->Open();
  WakeSource* wake = source.get();
  return MakeEmulatedPort(clock, std::move(source), wake);
}

// Nothing at all: every input open, every point's input in trouble.
std::unique_ptr<GamePortBackend> MakeNone(Clock& clock) {
  auto nothing = std::make_unique<FixedInputs>();
  nothing->troubles = AllPoints(true, InputTrouble::NoInput);
  return std::make_unique<EmulatedBackend>(clock, std::move(nothing), nullptr,
                                           EmulatedBackend::Looks::None);
}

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

uint64_t LookIfInUse(uint64_t lookUs, uint64_t lastUs, uint64_t nowUs) {
  constexpr uint64_t kInUseUs = 1000000;
  return lastUs + kInUseUs < nowUs ? WakeSource::kNever : lookUs;
}

uint64_t CursorLookIfInUse(Clock& clock, uint64_t lookUs, uint64_t lastUs, uint64_t loopNowUs) {
  // A second of use does not hang on the few milliseconds between the two times.
  if (LookIfInUse(lookUs, lastUs, loopNowUs) == WakeSource::kNever) return WakeSource::kNever;
  const uint64_t now = clock.NowUs();
  return loopNowUs + (lookUs > now ? lookUs - now : 0);
}

bool ParseSimLine(std::string_view line, InputValue& value) {
  line = TrimLine(line);
  int64_t number = 0;
  if (text::EqualsNoCase(line, "open")) {
    value = InputValue::Nothing();
    return true;
  }
  if (line.size() > 5 && text::EqualsNoCase(line.substr(0, 5), "count") &&
      text::IsSpaceOrControl(line[5])) {
    if (!text::ParseWhole(TrimLine(line.substr(5)), number) || number < 1 || number > 65535)
      return false;
    value = InputValue::ExactCount(number);
    return true;
  }
  if (!text::ParseWhole(line, number) || number < 0) return false;
  value = InputValue::Resistance(number);
  return true;
}

namespace {

EmulatedBackend::Looks LooksOf(const WakeSource* wake) {
  return wake != nullptr ? EmulatedBackend::Looks::OfTheSource : EmulatedBackend::Looks::Scheduled;
}

}  // namespace

std::unique_ptr<GamePortBackend> MakeEmulatedPort(Clock& clock, std::unique_ptr<InputSource> source,
                                                  WakeSource* wake) {
  return std::make_unique<EmulatedBackend>(clock, std::move(source), wake, LooksOf(wake));
}

std::unique_ptr<GamePortBackend> MakeEmulatedPort(Clock& clock, InputSource& source,
                                                  WakeSource* wake) {
  return std::make_unique<EmulatedBackend>(clock, source, nullptr, wake, LooksOf(wake));
}

int64_t AxisToOhms(int axis) {
  return (static_cast<int64_t>(axis) + 32768) * 100000 / 65535;
}

std::unique_ptr<GamePortBackend> MakeGamePort(const std::string& choice, Clock& clock,
                                              std::string& error, bool* nothing) {
  std::string_view rest(choice);
  if (nothing != nullptr) *nothing = choice == "none";
  auto fail = [&](const std::string& why) -> std::unique_ptr<GamePortBackend> {
    error = "--gameport=" + choice + ": " + why;
    return nullptr;
  };
  if (choice.empty()) {
    // SDL is opened to look for a joystick only when one may be there.
    std::string ignored;
    int joysticks = JoystickMayBePresent() ? StartJoysticks(ignored) : -1;
    if (joysticks > 0) return MakeJoystick(0, clock);
    if (joysticks == 0) SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
    if (nothing != nullptr) *nothing = true;
    return MakeNone(clock);
  }
  if (choice == "none") return MakeNone(clock);
  if (rest.starts_with("sim:")) {
    auto source = std::make_unique<SimFileInputs>(std::string(rest.substr(4)), clock);
    std::string why;
    if (!source->Load(why)) return fail(why);
    WakeSource* wake = source.get();
    return MakeEmulatedPort(clock, std::move(source), wake);
  }
  if (rest == "joystick" || rest.starts_with("joystick:")) {
    int64_t index = 0;
    if (rest.size() > 8 && !text::ParseWhole(rest.substr(9), index)) {
      const std::string_view number = rest.substr(9);
      const bool digits =
          !number.empty() && number.find_first_not_of("0123456789") == std::string_view::npos;
      if (!digits) return fail("the joystick number must be a whole number from 0 to 255");
      index = -1;  // too many digits for any number: out of range like the rest
    }
    if (index < 0 || index > 255) return fail("the joystick number is out of range (0 to 255)");
    std::string why;
    if (!StartJoystick(static_cast<int>(index), why)) return fail(why);
    return MakeJoystick(static_cast<int>(index), clock);
  }
  if (IsContactChoice(choice)) return MakeContactGamePort(choice, clock, error);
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
