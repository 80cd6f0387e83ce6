// The real binary brought into each of its run modes for the tests of endings and hostile
// input: DEMO and ALARM scanning, MENU at its set-up menu. Every run has its own directory
// with a full set of data files, an event history in EVENT.DAT, and the field simulator at
// rest; and the rows of a table run side by side, since most of their time is the program's
// own start-up.
#pragma once

#include <signal.h>
#include <sys/types.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "e2e/flows.hpp"
#include "e2e/pty_harness.hpp"
#include "fakes/fake_platform.hpp"

namespace zuduzer::e2e {

enum class Mode { Demo, Alarm, Menu };

inline const char* ModeName(Mode mode) {
  switch (mode) {
    case Mode::Demo:
      return "DEMO";
    case Mode::Alarm:
      return "ALARM";
    case Mode::Menu:
      return "MENU";
  }
  return "?";
}

constexpr std::array<Mode, 3> kModes = {Mode::Demo, Mode::Alarm, Mode::Menu};

// Styles 1 and 2, no printer, EVENT.DAT on, voice on, the full sequence.
constexpr std::string_view kSetup = "1\r\n2\r\n0\r\n1\r\n1\r\n0\r\n0\r\n";
// Midway between the readings of the wiring in docs/WIRING.md on the emulated port.
constexpr std::string_view kThresholds =
    "197\r\n456\r\n715\r\n197\r\n456\r\n715\r\n197\r\n456\r\n715\r\n197\r\n456\r\n715\r\n";
constexpr std::string_view kHistory =
    "BACK DOOR             Status: *ALARM on Mon., Jan. 15, 1990 at  9:05 am\r\n"
    "BACK DOOR             Status: RETURN on Mon., Jan. 15, 1990 at  9:06 am\r\n";

inline std::string Legends() {
  std::string text;
  for (int point = 1; point <= 8; ++point) text += "POINT " + std::to_string(point) + "\r\n";
  return text;
}

// Every line of EVENT.DAT is a whole record: 71 characters and CR LF. Empty when so.
inline std::string EventFileProblem(const std::string& text) {
  size_t start = 0;
  for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
    if (end - start != 71) return "a line of " + std::to_string(end - start) + " characters";
  }
  if (start != text.size()) return "text after the last CR LF";
  return "";
}

class ModeRun {
 public:
  explicit ModeRun(Mode mode) : mode_(mode), own_(std::make_unique<fake::TempDir>()), dir_(*own_) {
    dir_.Write("SETUP.DAT", std::string(kSetup));
    dir_.Write("LEGEND.DAT", Legends());
    dir_.Write("EVENT.DAT", std::string(kHistory));
    dir_.Write("IOSET.DAT", std::string(kThresholds));
    dir_.Write("field.sim", "4700\n4700\n4700\n4700\n");
  }
  // A run in the directory of an earlier one, on the files it left.
  ModeRun(Mode mode, const fake::TempDir& dir) : mode_(mode), dir_(dir) {}

  Mode mode() const { return mode_; }
  const fake::TempDir& Dir() const { return dir_; }
  TerminalSession& Term() { return *term_; }

  // Starts the program and answers its prompts until the mode's screen shows; an empty text,
  // or what went wrong.
  std::string Start() {
    const std::string sim = "--gameport=sim:" + (dir_.Path() / "field.sim").string();
    const std::string printer = "--printer=" + (dir_.Path() / "printer.txt").string();
    term_ = std::make_unique<TerminalSession>(
        std::vector<std::string>{"--audio=none", printer, sim, ModeName(mode_)}, dir_.Path());
    TerminalSession& term = *term_;
    if (!PressEnterAt(term, kStartPrompt)) return "no start prompt";
    switch (mode_) {
      case Mode::Demo:
        if (!PressEnterAt(term, kDemoReadyPrompt)) return "no ready box";
        if (!WaitForScan(term)) return "no scan";
        break;
      case Mode::Alarm:
        if (!PressEnterAt(term, kAlarmReadyPrompt)) return "no ready box";
        if (!term.WaitForText(16, 21, "Date:", kGenerousMs)) return "no scan";
        break;
      case Mode::Menu:
        return ReachMenu();
    }
    return "";
  }

  bool MenuShown() { return Shows(*term_, 34, 8, "SET-UP MENU"); }

  // The data files as the run began, but EVENT.DAT, which may have grown by whole records.
  std::string FilesProblem() const {
    if (dir_.Read("SETUP.DAT") != kSetup) return "SETUP.DAT changed";
    if (dir_.Read("LEGEND.DAT") != Legends()) return "LEGEND.DAT changed";
    const std::string events = dir_.Read("EVENT.DAT");
    if (events.compare(0, kHistory.size(), kHistory) != 0) return "EVENT.DAT lost its history";
    if (std::string problem = EventFileProblem(events); !problem.empty())
      return "EVENT.DAT: " + problem;
    return "";
  }

  // The screen for a failure message, every character beyond ASCII shown as '#'.
  std::string Screen() const {
    std::string out;
    for (char ch : ScreenText(*term_)) {
      const auto byte = static_cast<unsigned char>(ch);
      if (byte < 0x80) out += ch;
      if (byte >= 0xC0) out += '#';
    }
    return out;
  }

 private:
  static constexpr Prompt kAlarmReadyPrompt{
      12, 11, "********************* ANNUNCIATOR *********************"};

  // The title screen's tunes take the keys typed while they play, so Enter goes again until
  // one is left waiting when a tune ends; it also answers the caution screen.
  std::string ReachMenu() {
    TerminalSession& term = *term_;
    if (!term.WaitForText(29, 1, "> X.E.B. Labs", kStartUpMs)) return "no title screen";
    bool caution = false;
    for (int tries = 0; !caution && tries < 200; ++tries) {
      term.Send("\r");
      caution = term.WaitFor(
          [&] { return term.Text(1, 1, 80).find("DISCLAIMER") != std::string::npos; }, 700);
    }
    if (!caution) return "no caution screen";
    if (!term.WaitFor([&] { return MenuShown(); }, kStartUpMs)) return "no set-up menu";
    return "";
  }

  Mode mode_;
  std::unique_ptr<fake::TempDir> own_;
  const fake::TempDir& dir_;
  std::unique_ptr<TerminalSession> term_;
};

// Runs the rows of a table side by side, at most `parallel` at a time (all at once by
// default), each on its own thread, and returns what each reported (empty for a row that
// held).
template <typename Row>
std::vector<std::string> RunSideBySide(const std::vector<Row>& rows,
                                       const std::function<std::string(const Row&)>& run,
                                       size_t parallel = 0) {
  if (parallel == 0) parallel = rows.size();
  std::vector<std::string> reports(rows.size());
  std::atomic<size_t> next{0};
  std::vector<std::thread> workers;
  for (size_t w = 0; w < std::min(parallel, rows.size()); ++w) {
    workers.emplace_back([&] {
      for (size_t i; (i = next.fetch_add(1)) < rows.size();) reports[i] = run(rows[i]);
    });
  }
  for (std::thread& worker : workers) worker.join();
  return reports;
}

// The peak resident memory of a running process in kB, from /proc; -1 when unknown.
inline long PeakMemoryKb(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  }
  return -1;
}

// Whether a child has ended (it stays a zombie until the session reaps it).
inline bool ProcessEnded(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return true;
  const size_t name = line.rfind(')');
  return name == std::string::npos || line.compare(name + 1, 3, " Z ") == 0;
}

// True in a build with AddressSanitizer, whose quarantine holds freed memory for a while.
constexpr bool kSanitized =
#if defined(__SANITIZE_ADDRESS__)
    true;
#else
    false;
#endif

}  // namespace zuduzer::e2e
