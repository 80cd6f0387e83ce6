// The program killed outright (SIGKILL) at random moments while it saves SETUP.DAT and
// LEGEND.DAT in the set-up menu and while it records events in DEMO: afterwards each data
// file is its old version or its new one, never a mixture or a fragment, and EVENT.DAT holds
// every record the panel had shown as written, each line whole (at most the last one cut).
//
// The moments are drawn around the file changes themselves, seen through inotify: a kill a few
// microseconds to some milliseconds after the save's temporary file appears or after a record's
// write, or at any time after the key that starts the save. ZUDUZER_CRASH_POINTS sets the kill
// points of each kind (2 by default), ZUDUZER_CRASH_PARALLEL how many run at once, and
// ZUDUZER_CRASH_SEED the seed; scripts/crashsafe.sh runs a few hundred.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "e2e/modes.hpp"
#include "e2e/seed.hpp"

namespace zuduzer::e2e {
namespace {

using Steady = std::chrono::steady_clock;

enum class Kind { SetupSave, LegendSave, Recording };

const char* KindName(Kind kind) {
  switch (kind) {
    case Kind::SetupSave:
      return "SETUP.DAT save";
    case Kind::LegendSave:
      return "LEGEND.DAT save";
    case Kind::Recording:
      return "recording";
  }
  return "?";
}

struct KillPoint {
  Kind kind;
  uint32_t seed;
  bool restart;  // start the panel again afterwards and record once more
};

int EnvNumber(const char* name, int fallback) {
  const char* text = std::getenv(name);
  return text != nullptr ? std::atoi(text) : fallback;
}

// Kills a process with SIGKILL a given time after the n-th creation or change of a file whose
// name starts with prefix, in one directory; or, armed by hand, a time after Arm().
class Killer {
 public:
  Killer(const std::filesystem::path& dir, std::string prefix, uint32_t events, int nth,
         std::chrono::microseconds delay)
      : prefix_(std::move(prefix)), nth_(nth), delay_(delay) {
    fd_ = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    inotify_add_watch(fd_, dir.c_str(), events);
  }
  ~Killer() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    close(fd_);
  }
  Killer(const Killer&) = delete;
  Killer& operator=(const Killer&) = delete;

  // Starts watching for the file change.
  void Watch(pid_t pid) {
    thread_ = std::thread([this, pid] {
      int seen = 0;
      while (!stop_) {
        pollfd p{fd_, POLLIN, 0};
        if (poll(&p, 1, 20) <= 0) continue;
        alignas(inotify_event) char buffer[4096];
        ssize_t n = read(fd_, buffer, sizeof buffer);
        for (ssize_t at = 0; at < n;) {
          const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
          at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
          if (event->len > 0 && std::string_view(event->name).rfind(prefix_, 0) == 0 &&
              ++seen == nth_) {
            KillAfterDelay(pid);
            return;
          }
        }
      }
    });
  }

  // Kills after the delay from now, whatever the files do.
  void KillFromNow(pid_t pid) {
    thread_ = std::thread([this, pid] { KillAfterDelay(pid); });
  }

  bool Killed() const { return killed_; }

 private:
  void KillAfterDelay(pid_t pid) {
    const auto until = Steady::now() + delay_;
    // Short delays are spun out: a sleep ends too late for them.
    if (delay_ < std::chrono::microseconds(500)) {
      while (Steady::now() < until) {
      }
    } else {
      std::this_thread::sleep_until(until);
    }
    killed_ = kill(pid, SIGKILL) == 0;
  }

  int fd_ = -1;
  std::string prefix_;
  int nth_;
  std::chrono::microseconds delay_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> killed_{false};
  std::thread thread_;
};

// A delay from a few microseconds to tens of milliseconds, evenly spread over its magnitude.
std::chrono::microseconds RandomDelay(std::mt19937& random) {
  const double exponent = std::uniform_real_distribution<double>(0.5, 4.7)(random);
  return std::chrono::microseconds(static_cast<long>(std::pow(10.0, exponent)));
}

// What the kill points found, for the figures of a run.
struct Tally {
  std::mutex mutex;
  int killed = 0, oldKept = 0, newKept = 0, temporaryLeft = 0;
  std::atomic<int> eventFileMissing{0};  // killed between keeping EVENT.BAK and a new EVENT.DAT
  void Note(bool wasKilled, bool isNew, int temporaries) {
    std::lock_guard lock(mutex);
    killed += wasKilled ? 1 : 0;
    (isNew ? newKept : oldKept) += 1;
    temporaryLeft += temporaries;
  }
};
Tally gTallies[3];

int TemporaryFiles(const fake::TempDir& dir) {
  int count = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) {
    if (entry.path().filename().string().find(".new-") != std::string::npos) ++count;
  }
  return count;
}

std::string SavedLegends() {
  std::string text;
  for (int point = 1; point <= 8; ++point) text += "SAVED " + std::to_string(point) + "\r\n";
  return text;
}

constexpr std::string_view kDefaultSetup = "1\r\n2\r\n0\r\n0\r\n1\r\n0\r\n0\r\n";

// The menu saves the defaults it starts from over the run's own settings.
std::string KillInSetupSave(ModeRun& run, std::mt19937& random, bool& isNew, bool& killed) {
  TerminalSession& term = run.Term();
  const bool atKey = random() % 4 == 0;
  Killer killer(run.Dir().Path(), ".SETUP.DAT.new-", IN_CREATE, 1,
                atKey ? std::chrono::microseconds(random() % 500000) : RandomDelay(random));
  if (atKey) {
    term.Send("Q");
    killer.KillFromNow(term.Pid());
  } else {
    killer.Watch(term.Pid());
    term.Send("Q");
  }
  const int status = term.WaitExit(kGenerousMs);
  killed = killer.Killed();
  const std::string setup = run.Dir().Read("SETUP.DAT");
  isNew = setup == kDefaultSetup;
  if (!isNew && setup != kSetup) return "SETUP.DAT is neither old nor new: \"" + setup + "\"";
  if (run.Dir().Read("LEGEND.DAT") != Legends()) return "LEGEND.DAT changed";
  // The save starts a new EVENT.DAT once the old records are kept as EVENT.BAK.
  const std::string events = run.Dir().Read("EVENT.DAT");
  const bool kept =
      events == kHistory || (events.empty() && run.Dir().Read("EVENT.BAK") == kHistory);
  if (!kept) return "the old records are neither in EVENT.DAT nor in EVENT.BAK";
  if (!run.Dir().Exists("EVENT.DAT"))
    ++gTallies[static_cast<int>(Kind::SetupSave)].eventFileMissing;
  if (!killer.Killed() && status != 0) return "exit status " + std::to_string(status);
  return "";
}

// Types the eight legends of the editor; the kill comes with the save that follows.
std::string KillInLegendSave(ModeRun& run, std::mt19937& random, bool& isNew, bool& killed) {
  TerminalSession& term = run.Term();
  if (!PressUntil(term, "L", [&] { return Shows(term, 4, 19, "    Legend :"); }))
    return "no legend editor\n" + run.Screen();
  Killer killer(run.Dir().Path(), ".LEGEND.DAT.new-", IN_CREATE, 1, RandomDelay(random));
  killer.Watch(term.Pid());
  for (int point = 1; point <= 8; ++point) {
    const std::string legend = "SAVED " + std::to_string(point);
    // Keys typed during the spoken prompt are cleared when it ends, and an echo may come late:
    // until the editor shows the legend and nothing after it, the line is emptied (backspace
    // on an empty line does nothing) and the legend goes again.
    bool typed = false;
    const int width = static_cast<int>(legend.size()) + 1;
    for (int tries = 0; tries < 30 && !typed; ++tries) {
      term.Send(legend);
      typed = term.WaitFor([&] { return term.Text(16, 19, width) == legend + " "; }, 1000);
      if (!typed) term.Send(std::string(4 * legend.size(), '\b'));
    }
    if (!typed) return "legend " + std::to_string(point) + " not taken\n" + run.Screen();
    term.Send("\r");
  }
  const int status = term.WaitExit(kGenerousMs);
  killed = killer.Killed();
  if (!killed) return "the save was never seen (exit status " + std::to_string(status) + ")";
  const std::string legends = run.Dir().Read("LEGEND.DAT");
  isNew = legends == SavedLegends();
  if (!isNew && legends != Legends())
    return "LEGEND.DAT is neither old nor new: \"" + legends + "\"";
  if (run.Dir().Read("SETUP.DAT") != kSetup) return "SETUP.DAT changed";
  if (run.Dir().Read("EVENT.DAT") != kHistory) return "EVENT.DAT changed";
  return "";
}

std::string RecordLine(int point, const char* status) {
  std::string legend = "POINT " + std::to_string(point);
  return legend + std::string(21 - legend.size(), ' ') + status;
}

// Lines of a text ending in CR LF, and whatever follows the last CR LF.
std::vector<std::string> SplitLines(const std::string& text, std::string& rest) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
    lines.push_back(text.substr(start, end - start));
  rest = text.substr(start);
  return lines;
}

// Runs alarm cycles point after point; the kill comes after the n-th write of EVENT.DAT. A
// record is known written once the panel shows what follows it: AA after the ALARM record, RN
// after the ACKNOWLEDGED one, NO after the RETURN.
std::string KillInRecording(ModeRun& run, std::mt19937& random, bool& isNew, bool& killed) {
  TerminalSession& term = run.Term();
  const int nth = 1 + static_cast<int>(random() % 6);
  Killer killer(run.Dir().Path(), "EVENT.DAT", IN_MODIFY, nth, RandomDelay(random));
  killer.Watch(term.Pid());
  std::vector<std::string> expected;
  size_t witnessed = 0;
  for (int cycle = 0; cycle < 4; ++cycle) {
    const int point = 1 + cycle % 8;
    const std::string digit = std::to_string(point);
    auto [col, row] = CodeCell(point);
    // The code shown, or the program gone: after the kill nothing more will show.
    auto shows = [&, col = col, row = row](const char* code) {
      return [&term, col, row, code] {
        return term.Text(col, row, 2) == code || ProcessEnded(term.Pid());
      };
    };
    for (const char* status : {" Status: *ALARM ", " Status: *ACK** ", " Status: RETURN "})
      expected.push_back(RecordLine(point, status));
    const std::pair<std::string, const char*> steps[] = {
        {digit, "AL"}, {"a", "AA"}, {digit, "RN"}, {"r", "NO"}};
    bool ended = false;
    for (const auto& [key, code] : steps) {
      if (!PressUntil(term, key, shows(code)) || term.Text(col, row, 2) != code) {
        ended = true;
        break;
      }
      if (std::string_view(code) != "AL") ++witnessed;
    }
    if (ended) break;
  }
  term.WaitExit(kGenerousMs);
  killed = killer.Killed();
  std::string rest;
  const std::string events = run.Dir().Read("EVENT.DAT");
  if (events.compare(0, kHistory.size(), kHistory) != 0) return "EVENT.DAT lost its history";
  std::vector<std::string> lines = SplitLines(events.substr(kHistory.size()), rest);
  if (lines.size() < witnessed)
    return std::to_string(witnessed) + " records shown as written, " +
           std::to_string(lines.size()) + " in EVENT.DAT";
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i >= expected.size() || lines[i].size() != 71 || lines[i].compare(0, 37, expected[i]) != 0)
      return "record " + std::to_string(i + 1) + " is \"" + lines[i] + "\"";
  }
  // At most the last line cut, and then a beginning of the next record.
  if (!rest.empty() && (lines.size() >= expected.size() || rest.size() >= 73 ||
                        expected[lines.size()].compare(0, std::min<size_t>(rest.size(), 37), rest,
                                                       0, std::min<size_t>(rest.size(), 37)) != 0))
    return "a fragment after the last record: \"" + rest + "\"";
  isNew = !rest.empty();  // here: a cut last line
  return "";
}

// The panel started again on the file a kill left, and one more alarm cycle recorded.
std::string RecordAgain(ModeRun& killed) {
  const std::string before = killed.Dir().Read("EVENT.DAT");
  ModeRun again(Mode::Demo, killed.Dir());
  if (std::string problem = again.Start(); !problem.empty()) return "again: " + problem;
  TerminalSession& term = again.Term();
  auto [col, row] = CodeCell(1);
  auto shows = [&term, col = col, row = row](const char* code) {
    return [&term, col, row, code] { return term.Text(col, row, 2) == code; };
  };
  for (const auto& [key, code] : {std::pair{"1", "AL"}, {"a", "AA"}, {"1", "RN"}, {"r", "NO"}}) {
    if (!PressUntil(term, key, shows(code))) return std::string("again: no ") + code;
  }
  if (!PressUntil(term, "q", [&] { return Shows(term, 1, 1, "Thanks for Using"); }))
    return "again: Q does not quit";
  term.WaitExit(kGenerousMs);
  const std::string after = killed.Dir().Read("EVENT.DAT");
  std::string rest;
  std::vector<std::string> lines = SplitLines(after.substr(before.size()), rest);
  if (after.compare(0, before.size(), before) != 0) return "again: the old records changed";
  if (lines.size() != 3 || !rest.empty() || EventFileProblem(after.substr(before.size())) != "")
    return "again: the new records are \"" + after.substr(before.size()) + "\"";
  return "";
}

std::string RunKillPoint(const KillPoint& point) {
  std::mt19937 random(point.seed);
  ModeRun run(point.kind == Kind::Recording ? Mode::Demo : Mode::Menu);
  if (std::string problem = run.Start(); !problem.empty()) return problem + "\n" + run.Screen();
  bool isNew = false;
  bool killed = false;
  std::string problem;
  switch (point.kind) {
    case Kind::SetupSave:
      problem = KillInSetupSave(run, random, isNew, killed);
      break;
    case Kind::LegendSave:
      problem = KillInLegendSave(run, random, isNew, killed);
      break;
    case Kind::Recording:
      problem = KillInRecording(run, random, isNew, killed);
      break;
  }
  if (problem.empty() && point.restart) problem = RecordAgain(run);
  gTallies[static_cast<int>(point.kind)].Note(killed, isNew, TemporaryFiles(run.Dir()));
  return problem;
}

TEST(CrashSafetyE2E, KilledWhileSavingOrRecordingLeavesWholeFiles) {
  const int perKind = EnvNumber("ZUDUZER_CRASH_POINTS", 2);
  const int parallel = EnvNumber("ZUDUZER_CRASH_PARALLEL", 3 * perKind);
  // The same seed and as many points of each kind or more bring back the same kill points.
  const TestSeed seed("ZUDUZER_CRASH_SEED");
  SCOPED_TRACE(seed.Note() + " with ZUDUZER_CRASH_POINTS=" + std::to_string(perKind));
  std::mt19937 random(seed.value());
  std::vector<KillPoint> points;
  for (int i = 0; i < perKind; ++i) {
    for (Kind kind : {Kind::SetupSave, Kind::LegendSave, Kind::Recording})
      points.push_back({kind, static_cast<uint32_t>(random()), kind == Kind::Recording && i == 0});
  }
  std::vector<std::string> reports = RunSideBySide<KillPoint>(points, RunKillPoint, parallel);
  for (size_t i = 0; i < points.size(); ++i) EXPECT_EQ(reports[i], "") << KindName(points[i].kind);
  for (Kind kind : {Kind::SetupSave, Kind::LegendSave, Kind::Recording}) {
    const Tally& t = gTallies[static_cast<int>(kind)];
    std::printf("%s: %d kill points, %d killed: %d %s, %d %s; %d temporary files left\n",
                KindName(kind), t.oldKept + t.newKept, t.killed, t.oldKept,
                kind == Kind::Recording ? "with whole lines only" : "left the old file", t.newKept,
                kind == Kind::Recording ? "with a cut last line" : "left the new one",
                t.temporaryLeft);
    if (t.eventFileMissing > 0)
      std::printf("  %d left EVENT.BAK and no EVENT.DAT\n", t.eventFileMissing.load());
  }
}

}  // namespace
}  // namespace zuduzer::e2e
