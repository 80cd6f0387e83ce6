/*
 * These tests run a real Notifier against real shell scripts and judge it by what the scripts
 * write and what it logs. A test posts reports to the hub as the panel would, the notifier turns
 * the chosen ones into runs of the command, and each run leaves a line in a file. Runs happen
 * beside the test, so it waits for a log line or a number of runs before it checks. Start() comes
 * first, then Scan() for the legends, then the events. The last test needs no process: it checks
 * how the configuration section is read.
 */
#include "remote/notify/notifier.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "fakes/fake_platform.hpp"
#include "remote/notify/notify_settings.hpp"
#include "threaded.hpp"

namespace zuduzer {
namespace {

using namespace std::chrono_literals;
using S = PanelState;

ZUDUZER_THREADED_SUITE(Notifier);

// A notifier on a hub of its own, the reports posted as the panel would, the log recorded; the
// commands are shell scripts in a temporary folder.
struct NotifyFixture {
  // Members are destroyed in reverse order, so the notifier goes first, while the hub, the log and
  // the mutex its callback uses still exist. Keep it last: a failed ASSERT leaves a test with the
  // notifier running.
  fake::TempDir dir;
  OutboxHub hub;
  std::mutex mutex;
  std::vector<std::string> log;
  std::unique_ptr<Notifier> notifier;

  // A script that appends one line per run to "runs" (its kind, point, reason and repeat), then
  // does body.
  std::string Script(const std::string& body) {
    std::string path = (dir.Path() / "notify.sh").string();
    // The line is written before body runs, so a run counts even if body fails or hangs. Appending
    // lets runs at the same time share the file. A second call replaces the script.
    dir.Write("notify.sh",
              "#!/bin/sh\necho \"$ZUDUZER_KIND|$ZUDUZER_POINT|$ZUDUZER_REASON|"
              "$ZUDUZER_REPEAT\" >> \"" +
                  (dir.Path() / "runs").string() + "\"\n" + body + "\n");
    // The notifier executes the file directly, so it needs the execute permission.
    chmod(path.c_str(), 0755);
    return path;
  }

  // The settings are taken by value: what a test changes in its own copy afterwards does not reach
  // a notifier already started.
  void Start(NotifySettings settings) {
    notifier = std::make_unique<Notifier>(std::move(settings), hub.Attach(),
                                          [this](const std::string& line, LogPriority) {
                                            std::lock_guard lock(mutex);
                                            log.push_back(line);
                                          });
    notifier->Start(nullptr);
  }

  template <typename What>
  void Post(What what) {
    hub.Post(std::make_shared<const Report>(Report{0, std::move(what)}));
  }

  // Opens a run and hands over the legends. Index 2 is point 3, the point whose alarms the tests
  // raise; its legend has the padding of the panel's display, which must be gone from what the
  // command receives.
  void Scan() {
    Post(RunStarted{"ALARM", {2027, 1, 4, 1, 12, 0, 0, 0}, false});
    PanelReady ready;
    for (auto& legend : ready.legends) legend = "                  ";
    ready.legends[2] = "FRONT DOOR        ";
    Post(ready);
  }
  // Points count from 1 and the array from 0, so point 3 sets all[2]. As from the panel, the
  // change of state comes first and the event with its sequence number second.
  void Alarm(int point, uint64_t seq) {
    std::array<PanelState, kPointCount> all{};
    all[static_cast<size_t>(point - 1)] = S::Alarm;
    Post(PointChanged{point, S::Normal, S::Alarm, "FRONT DOOR        ", {}, all});
    Post(PointEvent{seq, point, EventKind::Alarm, KeySource::Auto, "FRONT DOOR        ", {}});
  }
  void Acknowledge(int point, uint64_t seq) {
    std::array<PanelState, kPointCount> all{};
    all[static_cast<size_t>(point - 1)] = S::Acknowledged;
    Post(PointChanged{point, S::Alarm, S::Acknowledged, "FRONT DOOR        ", {}, all});
    Post(PointEvent{
        seq, point, EventKind::Acknowledged, KeySource::Keyboard, "FRONT DOOR        ", {}});
  }

  std::vector<std::string> Runs() {
    // Before the first run there is no file, which counts as no runs.
    std::istringstream in(dir.Exists("runs") ? dir.Read("runs") : "");
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  bool Logged(const std::string& part) {
    std::lock_guard lock(mutex);
    for (const std::string& line : log) {
      if (line.find(part) != std::string::npos) return true;
    }
    return false;
  }
  std::string Log() {
    std::lock_guard lock(mutex);
    std::string all;
    for (const std::string& line : log) all += line + "\n";
    return all;
  }
  // Waits for what is looked for, with room for a loaded machine.
  template <typename Check>
  bool Await(Check check, std::chrono::milliseconds most = 20s) {
    // The check is made before the clock is looked at, so it runs at least once. The steady clock
    // keeps the limit right if the system time is set meanwhile.
    auto end = std::chrono::steady_clock::now() + most;
    while (!check()) {
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(5ms);
    }
    return true;
  }
};

NotifySettings Settings(const std::string& program) {
  NotifySettings settings;
  settings.command = {program, "--urgent"};
  // Short waits keep the tests quick. The log texts expected below depend on these 50 ms; settings
  // not named here keep their defaults.
  settings.retryUs = 50000;
  settings.stopGraceUs = 2000000;
  return settings;
}

TEST(Notifier, TheCommandGetsTheEventInItsEnvironmentAndAsJsonOnItsInput) {
  NotifyFixture f;
  std::string out = f.dir.Path().string();
  // Set before the start, so that the secret is in the panel's own environment when the command is
  // launched.
  setenv("ZUDUZER_WEB_TOKEN", "a-secret-of-the-panel", 1);
  // cat ends only when its input is closed, so the run can finish only if the notifier closes the
  // pipe after writing the event.
  f.Start(Settings(f.Script("env | grep ^ZUDUZER_ | sort > \"" + out + "/env\"\ncat > \"" + out +
                            "/input\"\necho \"$*\" > \"" + out + "/args\"")));
  f.Scan();
  f.Alarm(3, 1);
  ASSERT_TRUE(f.Await([&] { return f.Logged("delivered"); })) << f.Log();
  unsetenv("ZUDUZER_WEB_TOKEN");
  f.notifier->Stop();

  EXPECT_EQ(f.dir.Read("args"), "--urgent\n") << "an argument list, no shell between";
  std::string env = f.dir.Read("env");
  for (const char* line :
       {"ZUDUZER_KIND=alarm\n", "ZUDUZER_POINT=3\n", "ZUDUZER_LEGEND=FRONT DOOR\n",
        "ZUDUZER_STATE=AL\n", "ZUDUZER_SOURCE=auto\n", "ZUDUZER_SEQ=1\n", "ZUDUZER_REASON=\n",
        "ZUDUZER_REPEAT=0\n", "ZUDUZER_RUN=2027-01-04T12:00:00"}) {
    // The newline in most entries pins the whole value: ZUDUZER_POINT=3 would otherwise match 30
    // as well. ZUDUZER_RUN has none and is compared only up to the seconds.
    EXPECT_NE(env.find(line), std::string::npos) << line << " in\n" << env;
  }
  EXPECT_NE(env.find("ZUDUZER_HOST="), std::string::npos);
  EXPECT_NE(env.find("ZUDUZER_TIME="), std::string::npos);
  EXPECT_EQ(env.find("a-secret-of-the-panel"), std::string::npos) << "the panel's secrets stay";

  std::string input = f.dir.Read("input");
  ASSERT_FALSE(input.empty());
  // The first newline is also the last character, so a script can take the event with a single
  // read.
  EXPECT_EQ(input.find('\n'), input.size() - 1) << "one line";
  auto json = nlohmann::json::parse(input);
  EXPECT_EQ(json["kind"], "alarm");
  EXPECT_EQ(json["point"], 3);
  EXPECT_EQ(json["legend"], "FRONT DOOR");
  EXPECT_EQ(json["state"], "AL");
  EXPECT_EQ(json["seq"], 1);
  EXPECT_EQ(json["repeat"], 0);
}

// Only the kinds chosen are told, each once when it begins; a trouble says its reason.
TEST(Notifier, TheChosenKindsAreToldOnceEach) {
  NotifyFixture f;
  NotifySettings settings = Settings(f.Script(""));
  // Added to the default kinds, which already include alarm, trouble and panel problem but neither
  // acknowledged nor stop.
  settings.events |= KindBit(NotifyKind::TroubleOver) | KindBit(NotifyKind::Start);
  f.Start(settings);
  f.Scan();
  f.Alarm(3, 1);
  f.Acknowledge(3, 2);  // not chosen
  TroubleChanged trouble{2, InputTrouble::GpioFailing, {}};
  trouble.all[1] = InputTrouble::GpioFailing;
  f.Post(trouble);
  f.Post(trouble);  // told again by the panel: no news
  f.Post(TroubleChanged{2, InputTrouble::None, {}});
  // The two problems differ only in their last number. Part and text are the same, so one run is
  // expected.
  f.Post(PanelProblem{RecorderPart::EventFile, true, "EVENT.DAT: disk full", 1});
  f.Post(PanelProblem{RecorderPart::EventFile, true, "EVENT.DAT: disk full", 2});
  // Start, alarm, trouble, trouble over and panel problem make five. Waiting for them before
  // Stop() keeps the stop from cutting one short; a run too many shows in the comparison below.
  ASSERT_TRUE(f.Await([&] { return f.Runs().size() >= 5; })) << f.Log();
  f.Post(RunEnded{0});  // stop is not chosen
  f.notifier->Stop();
  std::vector<std::string> runs = f.Runs();
  std::sort(runs.begin(), runs.end());  // up to four run at once
  // "trouble over" sorts before "trouble|2" because a blank comes before the bar.
  EXPECT_EQ(runs, (std::vector<std::string>{"alarm|3||0", "panel problem||EVENT.DAT: disk full|0",
                                            "start|||0", "trouble over|2||0",
                                            "trouble|2|gpio-failing|0"}));
}

TEST(Notifier, AFailedRunIsTriedAgainUntilItsLimit) {
  NotifyFixture f;
  // Fails twice, then works.
  std::string count = (f.dir.Path() / "count").string();
  // The file count holds the number of earlier runs. The first run reads 0 and the second 1, and
  // both fail; the third reads 2 and succeeds, hence three runs.
  NotifySettings settings = Settings(f.Script("n=$(cat \"" + count +
                                              "\" 2>/dev/null || echo 0)\n"
                                              "echo $((n + 1)) > \"" +
                                              count +
                                              "\"\n"
                                              "[ $n -ge 2 ] || { echo 'no route'; exit 1; }"));
  f.Start(settings);
  f.Scan();
  f.Alarm(3, 1);
  ASSERT_TRUE(f.Await([&] { return f.Logged("delivered"); })) << f.Log();
  EXPECT_EQ(f.Runs().size(), 3u);
  // The command's output is quoted as the reason. Four tries are the first one and the default
  // three retries, and the wait doubles from 50 ms to 100 ms.
  EXPECT_TRUE(
      f.Logged("alarm of point 3 (FRONT DOOR): failed (exit status 1: \"no route\"); "
               "tried again in 50 ms (try 2 of 4)"))
      << f.Log();
  EXPECT_TRUE(f.Logged("tried again in 100 ms (try 3 of 4)")) << f.Log();
  f.notifier->Stop();

  // One that always fails is given up after its retries, and says so.
  NotifyFixture g;
  settings = Settings(g.Script("exit 3"));
  // One retry makes two tries in all. This script prints nothing, so the log gives the exit status
  // alone.
  settings.retries = 1;
  g.Start(settings);
  g.Scan();
  g.Alarm(3, 1);
  ASSERT_TRUE(g.Await([&] { return g.Logged("not delivered"); })) << g.Log();
  EXPECT_TRUE(g.Logged("alarm of point 3 (FRONT DOOR): not delivered after 2 tries: exit status 3"))
      << g.Log();
  EXPECT_EQ(g.Runs().size(), 2u);
}

// The third field of the stat file is the state. Splitting at blanks works only for a program
// whose name has none, such as sleep. A missing file means the process is gone, and a zombie
// counts too: it is dead and only waits for its parent to collect it.
bool ProcessGone(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string skip;
  std::string state;
  return !(stat >> skip >> skip >> state) || state == "Z";
}

TEST(Notifier, ARunPastItsTimeLimitIsKilledWithAllItStarted) {
  NotifyFixture f;
  std::string pidFile = (f.dir.Path() / "pid").string();
  // The sleep is a child of the script, not of the notifier, and wait keeps the script alive until
  // the limit strikes. The process id is written to another name and then moved, so the file is
  // never seen half written.
  NotifySettings settings =
      Settings(f.Script("sleep 1000 &\necho $! > \"" + pidFile + ".tmp\"\nmv \"" + pidFile +
                        ".tmp\" \"" + pidFile + "\"\nwait"));
  settings.timeoutUs = 300000;
  // Without retries the first kill is final, and "not delivered" follows at once.
  settings.retries = 0;
  f.Start(settings);
  f.Scan();
  f.Alarm(3, 1);
  ASSERT_TRUE(f.Await([&] { return f.Logged("not delivered"); })) << f.Log();
  EXPECT_TRUE(
      f.Logged("alarm of point 3 (FRONT DOOR): not delivered after 1 try: killed after "
               "its time limit of 300 ms"))
      << f.Log();
  ASSERT_TRUE(f.dir.Exists("pid"));
  pid_t sleeper = std::stoi(f.dir.Read("pid"));
  // Killing the shell alone would leave the sleep running for 1000 seconds. The wait is needed
  // because a killed process may take a moment to disappear.
  EXPECT_TRUE(f.Await([&] { return ProcessGone(sleeper); })) << "what the command started";
}

TEST(Notifier, AnAlarmIsToldAgainUntilItIsAcknowledged) {
  NotifyFixture f;
  NotifySettings settings = Settings(f.Script(""));
  // A tenth of a second is below the 1s the configuration file accepts; a test can set the field
  // directly.
  settings.repeatUs = 100000;
  settings.repeatGrowth = 1.5;
  f.Start(settings);
  f.Scan();
  f.Alarm(3, 1);
  ASSERT_TRUE(f.Await([&] { return f.Runs().size() >= 3; })) << f.Log();
  f.Acknowledge(3, 2);
  // A trouble told after the acknowledgement marks the moment the repeats had to stop.
  TroubleChanged trouble{1, InputTrouble::GpioFailing, {}};
  trouble.all[0] = InputTrouble::GpioFailing;
  f.Post(trouble);
  // back() needs at least one run, which the wait for three above guarantees.
  ASSERT_TRUE(f.Await([&] { return f.Runs().back().starts_with("trouble"); })) << f.Log();
  // More than three may have been told by now, as repeats go on until the acknowledgement is
  // handled. So the number is taken here, and only the first three runs are compared by content.
  size_t told = f.Runs().size();
  std::this_thread::sleep_for(600ms);  // several repeat times: none may come
  std::vector<std::string> runs = f.Runs();
  EXPECT_EQ(runs.size(), told);
  EXPECT_EQ(runs[0], "alarm|3||0");
  EXPECT_EQ(runs[1], "alarm|3||1");
  EXPECT_EQ(runs[2], "alarm|3||2");
}

// Commands that hang hold every place; what comes meanwhile waits in the bounded queue, the
// oldest dropped; at the stop the running get their grace, and nothing lost is silent.
TEST(Notifier, AFullQueueDropsTheOldestAndTheStopTellsWhatWasNotDelivered) {
  NotifyFixture f;
  NotifySettings settings = Settings(f.Script("sleep 1000"));
  // With both kinds chosen, each pair of Alarm() and Acknowledge() makes two messages to deliver.
  settings.events = KindBit(NotifyKind::Alarm) | KindBit(NotifyKind::Acknowledged);
  settings.stopGraceUs = 200000;
  f.Start(settings);
  f.Scan();
  // Two more than the running places and the queue can hold together, so exactly two must be
  // dropped.
  const size_t told = Notifier::kMostRunning + Notifier::kQueueLimit + 2;
  // Each turn posts two messages, so the total is met exactly only while told is even: 6 gives the
  // turns 1, 3 and 5, but 7 would post 8.
  for (uint64_t seq = 1; seq <= told; seq += 2) {
    f.Alarm(3, seq);
    f.Acknowledge(3, seq + 1);
  }
  ASSERT_TRUE(f.Await([&] { return f.Logged("dropped in all: 2"); })) << f.Log();
  // Both waits come before the stop, so that every place is taken and the queue is full when it
  // begins.
  ASSERT_TRUE(f.Await([&] { return f.Runs().size() == Notifier::kMostRunning; }));
  f.notifier->Stop();
  EXPECT_EQ(f.notifier->Dropped(), 2u);
  std::string log = f.Log();
  size_t killed = 0;
  size_t unsent = 0;
  // Stepping one character past a match keeps the search from finding the same one again.
  for (size_t at = 0; (at = log.find("still running when the panel stopped", at)) != log.npos; ++at)
    ++killed;
  for (size_t at = 0; (at = log.find("the panel stopped first", at)) != log.npos; ++at) ++unsent;
  // Killed, unsent and dropped together make up told: every message is accounted for.
  EXPECT_EQ(killed, Notifier::kMostRunning);
  EXPECT_EQ(unsent, Notifier::kQueueLimit);
}

TEST(NotifySettings, TheSectionIsCheckedAsItIsRead) {
  struct Case {
    const char* text;
    // Compared only as the beginning of the real message, so a long text may be cut short here.
    const char* error;  // empty: accepted
  };
  const Case cases[] = {
      {"[notify]\ncommand = [\"/bin/true\", \"-x\"]\nevents = [\"alarm\", \"Trouble over\"]\n"
       "repeat = \"5m\"\nrepeat_growth = 2\ntimeout = \"10s\"\nretries = 5\nretry_wait = 3\n",
       ""},
      {"[notify]\ncommand = [\"true\"]\n", ""},
      {"[notify]\n\ncommand = [\"/nonexistent/page\", \"--urgent\"]\n",
       "z.conf:3: notify.command: cannot run /nonexistent/page: No such file or directory"},
      {"[notify]\ncommand = [\"no-such-pager-here\"]\n",
       "z.conf:2: notify.command: no program no-such-pager-here on the PATH"},
      {"[notify]\ncommand = \"/bin/true --x\"\n",
       "z.conf:2: notify.command: must be the program and its arguments"},
      {"[notify]\ncommand = []\n", "z.conf:2: notify.command: must name a program first"},
      {"[notify]\nevents = [\"fire\"]\n",
       "z.conf:2: notify.events: has no kind of event \"fire\"; the kinds are \"alarm\""},
      {"[notify]\nevents = [\"test\"]\n", "z.conf:2: notify.events: has no kind of event"},
      {"[notify]\nrepeat = \"500ms\"\n", "z.conf:2: notify.repeat: must be at least 1s"},
      {"[notify]\nrepeat = \"5 min\"\n", "z.conf:2: notify.repeat: must be a duration"},
      {"[notify]\nrepeat_growth = 0.5\n", "z.conf:2: notify.repeat_growth: must be a number"},
      {"[notify]\nretries = 11\n", "z.conf:2: notify.retries: must be a whole number from 0 to 10"},
  };
  for (const Case& c : cases) {
    // Fresh for each case, so no value from an earlier text can carry over.
    NotifySettings settings;
    std::string error;
    ConfigTable table(kNotifyConfigSection, settings);
    bool ok = ParseConfigText(c.text, "z.conf", std::span(&table, 1), error);
    if (c.error[0] == '\0') {
      EXPECT_TRUE(ok) << c.text << error;
    } else {
      EXPECT_FALSE(ok) << c.text;
      EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
    }
  }
  // The first case is read again for its values, so it must remain the full, accepted one.
  NotifySettings settings;
  std::string error;
  ConfigTable table(kNotifyConfigSection, settings);
  ASSERT_TRUE(ParseConfigText(cases[0].text, "z.conf", std::span(&table, 1), error));
  EXPECT_EQ(settings.command, (std::vector<std::string>{"/bin/true", "-x"}));
  // The list replaces the default kinds instead of adding to them, and "Trouble over" is matched
  // despite its capital.
  EXPECT_EQ(settings.events, KindBit(NotifyKind::Alarm) | KindBit(NotifyKind::TroubleOver));
  // Durations are kept in microseconds: 5m is 300 s, or 300000000. The bare 3 of retry_wait counts
  // as seconds and gives 3000000.
  EXPECT_EQ(settings.repeatUs, 300000000u);
  EXPECT_EQ(settings.repeatGrowth, 2.0);
  EXPECT_EQ(settings.timeoutUs, 10000000u);
  EXPECT_EQ(settings.retries, 5);
  EXPECT_EQ(settings.retryUs, 3000000u);
}

}  // namespace
}  // namespace zuduzer
