// The fake machine of the tests: a virtual clock, keys scripted at virtual times, the console
// readable by position, every speaker change recorded with its virtual time, files in a fresh
// temporary directory, and doubles for the printer and the game port.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "context.hpp"
#include "platform/linux/linux_files.hpp"
#include "platform/platform.hpp"

namespace zuduzer::fake {

// Thrown when the program waits for a key that the script never types, or runs past the
// virtual time limit: a test fails instead of hanging.
struct ScriptExhausted : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class FakeClock : public Clock {
 public:
  uint64_t NowUs() override { return nowUs_; }
  void DelayMs(int n) override;
  void SpendUs(double us) override;
  uint32_t BiosTicks() override;
  LocalDateTime LocalNow() override;

  void Advance(uint64_t us);
  // Sets the wall clock (the local date and time, and the tick count) on or back by us, as an
  // operator or a change to summer time would; the time cursor runs on unchanged.
  void StepWallClock(int64_t us) { wallStepUs_ += us; }
  // The local date and time at virtual time 0 (a Monday, 15 January 1990, 9:05 by default);
  // the date rolls over at midnight.
  LocalDateTime start{1990, 1, 15, 1, 9, 5, 0, 0};
  uint64_t limitUs = 4ull * 3600 * 1000000;  // a run longer than this is a stuck test
  uint64_t totalDelayMs = 0;                 // sum of every DelayMs

 private:
  // Microseconds of local time since the start's midnight, steps included.
  int64_t LocalUs() const;

  uint64_t nowUs_ = 0;
  int64_t wallStepUs_ = 0;
  double spentFractionUs_ = 0;
};

class FakeKeyboard : public Keyboard {
 public:
  explicit FakeKeyboard(FakeClock& clock) : clock_(clock) {}

  bool KeyPressed() override;
  uint8_t ReadKey() override;
  void Flush() override;
  void PassBegins() override { ++passes; }

  // The scan passes begun.
  uint64_t passes = 0;
  // Types the bytes at virtual time atMs (or now when it has passed).
  void TypeAt(uint64_t atMs, std::string_view text);
  void Type(std::string_view text) { TypeAt(clock_.NowUs() / 1000, text); }
  void TypeScanAt(uint64_t atMs, uint8_t scanCode);
  // Called whenever the program has read every scripted key and tests the keyboard again,
  // so that a test can type the next keys in answer to the screen it sees.
  std::function<void()> onIdle;
  size_t Pending() const { return script_.size(); }

 private:
  struct Scripted {
    uint64_t timeUs;
    uint8_t code;
  };
  void ReleaseDue();

  FakeClock& clock_;
  std::deque<Scripted> script_;
  KeyBuffer buffer_;
};

struct SpeakerEvent {
  uint64_t timeUs;
  SpeakerState state;
};

class RecordingSpeaker : public SpeakerSink {
 public:
  void OnSpeakerChange(uint64_t timeUs, const SpeakerState& state) override {
    events.push_back({timeUs, state});
  }
  // The tones that started sounding (a Tone with both port bits set), as whole-hertz requests
  // recovered from the divisor, with their start times. Repeats of the same divisor are kept.
  std::vector<SpeakerEvent> events;
};

class FakePrinter : public Printer {
 public:
  int WriteLine(std::string_view line) override;
  int CheckAccess(std::string& where) override {
    if (accessResult != 0) where = "/dev/usb/lp0";
    return accessResult;
  }
  std::vector<std::string> lines;  // what was printed
  std::deque<int> results;         // results of the next writes (0 once empty)
  int accessResult = 0;            // what CheckAccess answers
};

// Files over the real files of a directory, with the results scripted per operation: a queued
// result answers the next call of its operation in place of the files (which are left as they
// are), and a standing write fault answers every write until it is set back to 0 (a full disk,
// a medium gone). Every call is counted, answered or not.
class ScriptedFiles : public Files {
 public:
  enum Operation { kRead, kCreate, kReplace, kProbeCreate, kRename, kAppend, kOperations };

  explicit ScriptedFiles(Files& inner) : inner_(inner) {}
  int Read(std::string_view name, std::string& contents) override;
  int Create(std::string_view name, std::string_view contents) override;
  int Replace(std::string_view name, std::string_view contents) override;
  int ProbeCreate(std::string_view name, size_t bytes) override;
  int Rename(std::string_view from, std::string_view to) override;
  void LogDamage(std::string_view name, std::string_view damage) override {
    inner_.LogDamage(name, damage);
  }
  int Append(std::string_view name, std::string_view text) override;

  // Results of the next calls of each operation, first to last.
  std::array<std::deque<int>, kOperations> results;
  int writeFault = 0;
  std::array<uint64_t, kOperations> calls{};

 private:
  // The scripted answer to this call of the operation, if any.
  std::optional<int> Scripted(Operation operation);

  Files& inner_;
};

// Days since 1 January 1970 of a date of the proleptic Gregorian calendar.
int64_t DaysFromCivil(int year, int month, int day);

// A fresh temporary directory, removed again with the fake.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& Path() const { return path_; }
  void Write(std::string_view name, std::string_view bytes) const;
  std::string Read(std::string_view name) const;
  bool Exists(std::string_view name) const;

 private:
  std::filesystem::path path_;
};

// Keeps what the program tells the service manager.
class RecordingSupervisor : public Supervisor {
 public:
  void Ready() override { ++readyCount; }
  void Note(std::string_view line, LogPriority priority) override {
    notes.emplace_back(line);
    priorities.push_back(priority);
  }
  int readyCount = 0;
  std::vector<std::string> notes;
  std::vector<LogPriority> priorities;  // one for each note
};

class FakePlatform {
 public:
  FakePlatform();

  FakeClock clock;
  Console console;
  FakeKeyboard keyboard{clock};
  RecordingSpeaker speakerLog;
  Speaker speaker{clock, speakerLog};
  TempDir dir;
  LinuxFiles realFiles{dir.Path()};
  ScriptedFiles files{realFiles};
  std::vector<std::string> logged;  // the lines realFiles.LogDamage wrote
  FakePrinter printer;
  NoGamePort gamePort;
  RecordingSupervisor supervisor;
  Platform platform;

  // Screen helpers: text and attribute at (column, row).
  std::string Text(int column, int row, int len) const { return console.TextAt(column, row, len); }
  uint8_t Attr(int column, int row) const { return console.At(column, row).attr; }
  // The whole screen as 25 lines of text (bytes as they stand), for failure messages.
  std::string Dump() const;
};

// A fake platform and a fresh context on it.
struct Fixture {
  FakePlatform fake;
  Context ctx{fake.platform};
};

// Runs f, turning the program's own ending (ProgramExit) into its exit code; -1 when f returns.
int RunUntilExit(const std::function<void()>& f);

}  // namespace zuduzer::fake
