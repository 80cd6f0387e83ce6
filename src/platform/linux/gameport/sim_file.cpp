// --gameport=sim:FILE: a field simulator file of four lines, one per input.
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

#include "platform/linux/gameport/game_port_backends.hpp"
#include "platform/linux/state_log.hpp"
#include "text/text.hpp"

namespace zuduzer {
namespace {

// A simulator file's line without the blanks and control characters around it.
std::string_view TrimLine(std::string_view line) {
  return text::Trim(line, text::IsSpaceOrControl);
}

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
    if (unreadable_) {
      unreadableSaid_.Say("--gameport=sim:" + path_ + ": " + error +
                          "; the inputs keep their values");
    } else {
      unreadableSaid_.Over();
    }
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
  SaidOnce unreadableSaid_{LogPriority::Warning};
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

}  // namespace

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

GamePortKind SimFileGamePortKind() {
  return {.word = "sim",
          .rest = GamePortKind::Rest::Required,
          .usage = "sim:FILE",
          .help =
              "'sim:FILE': a text file of four lines, one per input: ohms,\n"
              "'open' or 'count N'\n",
          .make = [](std::string_view value, Clock& clock,
                     std::string& why) -> std::unique_ptr<GamePortBackend> {
            auto source = std::make_unique<SimFileInputs>(std::string(value.substr(4)), clock);
            if (!source->Load(why)) return nullptr;
            WakeSource* wake = source.get();
            return MakeEmulatedPort(clock, std::move(source), wake);
          }};
}

}  // namespace zuduzer
