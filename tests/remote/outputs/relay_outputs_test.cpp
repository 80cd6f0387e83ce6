/*
 * Checks how panel reports become relay levels, first through a running RelayOutputs and then in
 * the parts below it. In the first three tests a report goes into the hub, is taken from the queue
 * that RelayOutputs was given, and ends as a call of Show on lines that record it; the tests wait
 * for the newest recorded levels to match. The remaining tests need no hub: they make GPIO and
 * file lines directly, or parse configuration text into settings.
 */
#include "remote/outputs/relay_outputs.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>

#include "fakes/fake_gpio.hpp"
#include "fakes/fake_platform.hpp"
#include "platform/linux/gameport/gpio_outputs.hpp"
#include "platform/linux/output_file.hpp"
#include "platform/machine_time.hpp"
#include "remote/outputs/outputs_settings.hpp"
#include "threaded.hpp"

namespace zuduzer {
namespace {

using namespace std::chrono_literals;
using S = PanelState;
using L = LineLevel;

ZUDUZER_THREADED_SUITE(RelayOutputs);

// Output lines that keep what they were told to show, and fail while told to.
class RecordingLines : public OutputLines {
 public:
  explicit RecordingLines(bool flashes) : flashes_(flashes) {}
  bool Show(std::span<const LineLevel> levels, std::string& error) override {
    std::lock_guard lock(mutex);
    if (failing) {
      // A failed call adds nothing to shown, so Last() goes on giving the levels from before the
      // failure.
      error = "the relay board is gone";
      return false;
    }
    shown.emplace_back(levels.begin(), levels.end());
    return true;
  }
  bool ShowsFlash() const override { return flashes_; }

  std::vector<LineLevel> Last() {
    std::lock_guard lock(mutex);
    return shown.empty() ? std::vector<LineLevel>(kOutputCount) : shown.back();
  }
  std::mutex mutex;
  std::vector<std::vector<LineLevel>> shown;
  bool failing = false;

 private:
  bool flashes_;
};

// horn, ringback, alarm, trouble, healthy, then the eight lamps.
std::vector<LineLevel> Levels(L horn, L ringback, L alarm, L trouble, L healthy,
                              std::array<L, 8> lamps = {}) {
  // The row has 5 + 8 = 13 entries, so lamp n sits at index n + 4: lamp 3 is entry 7, the same
  // place that the settings test below finds lamp.3.
  std::vector<LineLevel> levels{horn, ringback, alarm, trouble, healthy};
  levels.insert(levels.end(), lamps.begin(), lamps.end());
  return levels;
}

struct OutputsFixture {
  explicit OutputsFixture(bool flashes = true, uint64_t hangUs = RelayOutputs::kHangUs) {
    auto owned = std::make_unique<RecordingLines>(flashes);
    // The pointer is taken before ownership moves into RelayOutputs, so the tests can look at the
    // lines later; it must not be used once outputs is destroyed.
    lines = owned.get();
    outputs = std::make_unique<RelayOutputs>(
        std::move(owned), hub.Attach(), &passes,
        [this](const std::string& line) {
          std::lock_guard lock(mutex);
          log.push_back(line);
        },
        hangUs);
    outputs->Start(nullptr);
  }
  template <typename What>
  void Post(What what) {
    hub.Post(std::make_shared<const Report>(Report{MonotonicNowUs(), std::move(what)}));
  }
  void Point(int point, S from, S to) {
    // Points count from 1 and the array from 0, so point 3 writes all[2]. The array keeps earlier
    // changes, and each report carries the states of all points, not just the one that moved.
    all[static_cast<size_t>(point - 1)] = to;
    Post(PointChanged{point, from, to, "DOOR", {}, all});
  }
  // Looks at the newest levels every 2 ms and gives up after the limit. It returns at once if they
  // already match, and levels that come and go between two looks are not seen, so an expectation
  // proves a change only if it differs from the one before it.
  bool Shows(const std::vector<LineLevel>& levels, std::chrono::milliseconds most = 20s) {
    auto end = std::chrono::steady_clock::now() + most;
    while (lines->Last() != levels) {
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(2ms);
    }
    return true;
  }

  // Members are destroyed in reverse order, so hub, passes, mutex and log stand above outputs: it
  // holds a queue of the hub, a pointer to passes and a callback that uses the other two, and must
  // go before them.
  OutboxHub hub;
  PassBeat passes;
  RecordingLines* lines;
  std::mutex mutex;
  std::vector<std::string> log;
  std::unique_ptr<RelayOutputs> outputs;
  std::array<PanelState, kPointCount> all{};
};

// Point 3 goes once round its states. The horn is on in Alarm alone, the ringback in Returned
// alone, and the alarm relay through all three; the lamp flashes in Alarm and Returned and is
// steady while acknowledged.
TEST(RelayOutputs, TheLinesFollowThePanelThroughAnAlarmCycle) {
  OutputsFixture f;
  f.passes.Beat(MonotonicNowUs());
  f.Post(RunStarted{"DEMO", {}, false});
  f.Post(PanelReady{});
  ASSERT_TRUE(f.Shows(Levels(L::Off, L::Off, L::Off, L::Off, L::On)));
  f.Point(3, S::Normal, S::Alarm);
  EXPECT_TRUE(f.Shows(Levels(L::On, L::Off, L::On, L::Off, L::On,
                             {L::Off, L::Off, L::Flash, L::Off, L::Off, L::Off, L::Off, L::Off})));
  f.Point(3, S::Alarm, S::Acknowledged);
  EXPECT_TRUE(f.Shows(Levels(L::Off, L::Off, L::On, L::Off, L::On,
                             {L::Off, L::Off, L::On, L::Off, L::Off, L::Off, L::Off, L::Off})));
  f.Point(3, S::Acknowledged, S::Returned);
  EXPECT_TRUE(f.Shows(Levels(L::Off, L::On, L::On, L::Off, L::On,
                             {L::Off, L::Off, L::Flash, L::Off, L::Off, L::Off, L::Off, L::Off})));
  f.Point(3, S::Returned, S::Normal);
  EXPECT_TRUE(f.Shows(Levels(L::Off, L::Off, L::Off, L::Off, L::On)));

  // An input's trouble and the panel's own problem both hold the trouble relay.
  TroubleChanged trouble{2, InputTrouble::GpioFailing, {}};
  trouble.all[1] = InputTrouble::GpioFailing;
  f.Post(trouble);
  f.Post(PanelProblem{RecorderPart::Printer, true, "LPT1: not ready", 1});
  // The empty array ends the input's trouble while the printer still fails, so the relay has to
  // stay on until the printer's problem is withdrawn too.
  f.Post(TroubleChanged{2, InputTrouble::None, {}});
  EXPECT_TRUE(f.Shows(Levels(L::Off, L::Off, L::Off, L::On, L::On)));
  f.Post(PanelProblem{RecorderPart::Printer, false, "", 1});
  EXPECT_TRUE(f.Shows(Levels(L::Off, L::Off, L::Off, L::Off, L::On)));

  f.Point(5, S::Normal, S::Alarm);
  f.Post(RunEnded{0});
  EXPECT_TRUE(f.Shows(Levels(L::Off, L::Off, L::Off, L::Off, L::Off))) << "all off at the end";
}

// Lines that cannot flash by themselves are turned on and off at the panel's blink rate.
TEST(RelayOutputs, ALampFlashesByItsTurnsWhereTheLinesCannotFlash) {
  OutputsFixture f(false);
  f.Post(RunStarted{"DEMO", {}, false});
  f.Post(PanelReady{});
  f.Point(8, S::Normal, S::Alarm);
  std::array<L, 8> on{};
  on[7] = L::On;
  // Each wait starts after the one before has matched, so On, Off, On proves two turns of lamp 8,
  // while horn and alarm are expected on in all three.
  EXPECT_TRUE(f.Shows(Levels(L::On, L::Off, L::On, L::Off, L::On, on)));
  EXPECT_TRUE(f.Shows(Levels(L::On, L::Off, L::On, L::Off, L::On)));
  EXPECT_TRUE(f.Shows(Levels(L::On, L::Off, L::On, L::Off, L::On, on)));
}

// A scan loop that stops passing drops the healthy contact; a pass brings it back. Lines that
// fail are logged once and set again until they work.
TEST(RelayOutputs, HealthyDropsWhenTheScanLoopHangsAndFailingLinesAreSetAgain) {
  // The limit is 300000 us, 0.3 s, so the healthy contact drops soon after the single beat below
  // instead of after kHangUs.
  OutputsFixture f(true, 300000);
  f.Post(RunStarted{"ALARM", {}, false});
  f.passes.Beat(MonotonicNowUs());
  f.Post(PanelReady{});
  ASSERT_TRUE(f.Shows(Levels(L::Off, L::Off, L::Off, L::Off, L::On)));
  EXPECT_TRUE(f.Shows(Levels(L::Off, L::Off, L::Off, L::Off, L::Off))) << "no pass: hung";
  f.passes.Beat(MonotonicNowUs());
  f.Post(PanelReady{});  // any report wakes it; the beat alone is looked at when due
  EXPECT_TRUE(f.Shows(Levels(L::Off, L::Off, L::Off, L::Off, L::On)));

  {
    std::lock_guard lock(f.lines->mutex);
    f.lines->failing = true;
  }
  f.Point(1, S::Normal, S::Alarm);
  auto logged = [&] {
    std::lock_guard lock(f.mutex);
    return !f.log.empty();
  };
  for (int i = 0; i < 4000 && !logged(); ++i) std::this_thread::sleep_for(5ms);
  {
    std::lock_guard lock(f.mutex);
    ASSERT_FALSE(f.log.empty());
    EXPECT_EQ(f.log[0], "outputs: the relay board is gone; the lines are set again every second");
  }
  {
    std::lock_guard lock(f.lines->mutex);
    f.lines->failing = false;
  }
  // Set again within a second; by then the scan loop has not passed for longer than its limit.
  EXPECT_TRUE(f.Shows(Levels(L::On, L::Off, L::On, L::Off, L::Off,
                             {L::Flash, L::Off, L::Off, L::Off, L::Off, L::Off, L::Off, L::Off})));
  // Last() is read straight after, without waiting, so Stop() has to have shown the off levels by
  // the time it returns.
  f.outputs->Stop();
  EXPECT_EQ(f.lines->Last(), Levels(L::Off, L::Off, L::Off, L::Off, L::Off)) << "off at the stop";
}

OutputChoice Choice(const std::string& device, std::vector<std::pair<size_t, std::string>> wired,
                    std::vector<size_t> activeLow = {}) {
  OutputsSettings settings;
  settings.device = device;
  for (auto& [output, line] : wired) settings.lines[output] = line;
  for (size_t output : activeLow) settings.activeLow[output] = true;
  return settings.Choice();
}

TEST(GpioOutputs, WiredOutputsAreRequestedOffAndDrivenAtTheirActiveLevel) {
  // Each FakeGpio made below works on this one state, so requests and levels can be read after the
  // lines own the fake, and the count of requests adds up.
  fake::FakeGpioState gpio{{fake::GpioChip(0, "pinctrl-bcm2711", 54)}};
  std::string error;
  // horn on 17, healthy on GPIO27 active-low, lamp.2 on 5.
  auto lines =
      MakeGpioOutputs(std::make_unique<fake::FakeGpio>(gpio),
                      Choice("gpiochip0", {{0, "17"}, {4, "GPIO27"}, {6, "5"}}, {4}), error);
  ASSERT_TRUE(lines) << error;
  ASSERT_EQ(gpio.outputRequests.size(), 1u);
  EXPECT_EQ(gpio.outputRequests[0], (std::vector<uint32_t>{17, 27, 5}));
  // Bit i is the i-th line requested, not the line's number: bit 0 is 17, bit 1 is 27, bit 2 is 5.
  // Off is low for two of them and high for the active-low 27, hence 0b010.
  EXPECT_EQ(gpio.levels, 0b010u) << "all off: the active-low line high";
  EXPECT_TRUE(lines->Show(Levels(L::On, L::Off, L::On, L::Off, L::On, {L::Off, L::On}), error));
  // Horn and lamp.2 on set bits 0 and 2, and healthy on pulls its active-low bit 1 down. The alarm
  // level is on too but has no line, so it shows nowhere.
  EXPECT_EQ(gpio.levels, 0b101u);

  // A failed set is told, and the next change requests the lines again.
  gpio.setError = EIO;
  EXPECT_FALSE(lines->Show(Levels(L::Off, L::Off, L::Off, L::Off, L::On), error));
  EXPECT_EQ(error, "cannot set lines 17,27,5 of GPIO chip gpiochip0: Input/output error");
  gpio.setError = 0;
  EXPECT_TRUE(lines->Show(Levels(L::Off, L::Off, L::Off, L::Off, L::On), error)) << error;
  EXPECT_EQ(gpio.outputRequests.size(), 2u);
  EXPECT_EQ(gpio.levels, 0b000u);

  lines.reset();
  EXPECT_EQ(gpio.levels, 0b010u) << "off again before the lines are released";

  struct Case {
    OutputChoice choice;
    const char* error;
  };
  const Case cases[] = {
      {Choice("gpiochip0", {}), "no output names its line"},
      {Choice("gpiochip0", {{1, "60"}}),
       "ringback: GPIO chip gpiochip0 has no line 60 (its lines are 0 to 53)"},
      {Choice("gpiochip0", {{0, "17"}, {2, "17"}}),
       "horn and alarm both name line 17 of GPIO chip gpiochip0"},
      {Choice("gpiochip9", {{0, "17"}}), "no GPIO chip is called 'gpiochip9'"},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(MakeGpioOutputs(std::make_unique<fake::FakeGpio>(gpio), c.choice, error));
    EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
  }
}

TEST(FileOutputs, EveryOutputIsALineOfTheFileReplacedWhole) {
  fake::TempDir dir;
  std::string error;
  auto lines = MakeOutputLines(Choice("file:" + (dir.Path() / "relays").string(), {}), error);
  ASSERT_TRUE(lines) << error;
  // Making the lines writes the file at once with every output off, before any Show; likewise a
  // missing directory, below, is an error as soon as the lines are made.
  EXPECT_EQ(dir.Read("relays"),
            "horn off\nringback off\nalarm off\ntrouble off\nhealthy off\nlamp.1 off\n"
            "lamp.2 off\nlamp.3 off\nlamp.4 off\nlamp.5 off\nlamp.6 off\nlamp.7 off\n"
            "lamp.8 off\n");
  EXPECT_TRUE(lines->Show(Levels(L::On, L::Off, L::On, L::Off, L::On, {L::Flash, L::On}), error));
  EXPECT_TRUE(dir.Read("relays").starts_with(
      "horn on\nringback off\nalarm on\ntrouble off\nhealthy on\nlamp.1 flash\nlamp.2 on\n"));
  EXPECT_FALSE(dir.Exists("relays.new"));
  EXPECT_FALSE(MakeOutputLines(Choice("file:/no/such/dir/relays", {}), error));
  EXPECT_EQ(error, "cannot write /no/such/dir/relays: No such file or directory");
}

TEST(OutputsSettings, TheSectionsAreCheckedAsTheyAreRead) {
  OutputsSettings settings;
  std::array<ConfigTable, 2> tables = {ConfigTable(kOutputsConfigSection, settings),
                                       ConfigTable(kOutputLampsConfigSection, settings)};
  std::string error;
  ASSERT_TRUE(
      ParseConfigText("[outputs]\ndevice = \"gpiochip0\"\nhorn = 17\nhealthy = \"RELAY4\"\n"
                      "lamp.3 = 5\nactive_low = [\"healthy\", \"lamp.3\"]\n",
                      "z.conf", tables, error))
      << error;
  OutputChoice choice = settings.Choice();
  ASSERT_EQ(choice.lines.size(), kOutputCount);
  EXPECT_EQ(choice.lines[0].line, "17");
  EXPECT_EQ(choice.lines[4].line, "RELAY4");
  EXPECT_TRUE(choice.lines[4].activeLow);
  EXPECT_EQ(choice.lines[7].name, "lamp.3");
  EXPECT_EQ(choice.lines[7].line, "5");
  EXPECT_TRUE(choice.lines[7].activeLow);
  EXPECT_FALSE(choice.lines[0].activeLow);

  const std::pair<const char*, const char*> bad[] = {
      {"[outputs]\nactive_low = [\"siren\"]\n", "z.conf:2: outputs.active_low: has no output"},
      {"[outputs]\nhorn = \"\"\n", "z.conf:2: outputs.horn: must be the output's GPIO line"},
      {"[outputs]\nlamp.9 = 3\n", "z.conf:2: outputs.lamp.9: unknown key"},
      {"[outputs]\ndevice = \"file:\"\n", "z.conf:2: outputs.device: must be a GPIO chip"},
  };
  // Fresh settings and tables for each text keep a value read by one case out of the next.
  for (const auto& [text, expected] : bad) {
    OutputsSettings other;
    std::array<ConfigTable, 2> t = {ConfigTable(kOutputsConfigSection, other),
                                    ConfigTable(kOutputLampsConfigSection, other)};
    EXPECT_FALSE(ParseConfigText(text, "z.conf", t, error)) << text;
    EXPECT_EQ(error.rfind(expected, 0), 0u) << error;
  }
}

}  // namespace
}  // namespace zuduzer
