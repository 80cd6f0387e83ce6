#include "platform/linux/gameport/gpio_contacts.hpp"

#include <gtest/gtest.h>
#include <poll.h>

#include <cerrno>

#include "annunciator/live_scan.hpp"
#include "fakes/fake_gpio.hpp"
#include "fakes/game_port_fixture.hpp"
#include "platform/linux/gameport/game_port_backends.hpp"

namespace zuduzer {
namespace {

using fake::FakeGpio;
using fake::FakeGpioState;

constexpr const char* kLines = "17,27,22,23,24,25,5,6";

struct GpioFixture : fake::GamePortFixture {
  FakeGpioState gpio{std::vector{fake::GpioChip(0, "pinctrl-bcm2711", 54),
                                 fake::GpioChip(1, "raspberrypi-exp-gpio", 8)}};
  std::unique_ptr<GamePortBackend> backend;
  std::vector<std::string> log;
  std::string error;

  bool Start(const std::string& choice) {
    ContactSettings settings;
    if (!ParseContactChoice(choice, settings, error)) return false;
    backend = MakeGpioGamePort(
        std::make_unique<FakeGpio>(gpio), settings.gpio, fake.clock,
        [this](const std::string& line) { log.push_back(line); }, error);
    if (backend) port.target = backend.get();
    return backend != nullptr;
  }
  AxisCounts Read(uint64_t afterUs = kContactPollUs) {
    fake.clock.Advance(afterUs);
    return ReadGamePort(ctx);
  }
};

constexpr AxisCounts kAllNormal = {76, 76, 76, 76};
constexpr AxisCounts kAllInAlarm = {835, 835, 835, 835};

TEST(GpioContacts, LinesByNumberOrNameAreTheContactsOfPointsOneToEight) {
  GpioFixture f;
  ASSERT_TRUE(f.Start("gpio:gpiochip0:17,27,GPIO22,23,24,25,GPIO5,6")) << f.error;
  ASSERT_EQ(f.gpio.requests.size(), 1u);
  EXPECT_EQ(f.gpio.requests[0].offsets, (std::vector<uint32_t>{17, 27, 22, 23, 24, 25, 5, 6}));
  EXPECT_EQ(f.Read(), kAllNormal);
  f.gpio.active = 0xFF & ~0x04u;  // point 3's line inactive: its contact is open
  EXPECT_EQ(f.Read(), (AxisCounts{76, 318, 76, 76}));
  f.gpio.active = 0x7F;  // point 8
  EXPECT_EQ(f.Read(), (AxisCounts{76, 76, 76, 593}));
  f.gpio.active = 0;  // every line at the open level, or every wire cut
  EXPECT_EQ(f.Read(), kAllInAlarm);
  EXPECT_TRUE(f.log.empty());
}

TEST(GpioContacts, LevelBiasAndDebounceReachTheRequest) {
  struct Case {
    const char* settings;
    bool activeLow;
    GpioBias bias;
    uint32_t debounceUs;
  };
  const Case cases[] = {
      {"", true, GpioBias::PullUp, 20000},
      {":closed=high,bias=pull-down", false, GpioBias::PullDown, 20000},
      {":debounce=0,bias=off", true, GpioBias::Off, 0},
      {":debounce=1000,closed=low,bias=pull-up", true, GpioBias::PullUp, 1000000},
  };
  for (const Case& c : cases) {
    GpioFixture f;
    ASSERT_TRUE(f.Start(std::string("gpio:0:") + kLines + c.settings)) << f.error;
    const GpioLineRequest& request = f.gpio.requests.at(0);
    EXPECT_EQ(request.activeLow, c.activeLow) << c.settings;
    EXPECT_EQ(request.bias, c.bias) << c.settings;
    EXPECT_EQ(request.debounceUs, c.debounceUs) << c.settings;
  }
}

TEST(GpioContacts, TheChipIsFoundByPathDeviceNameNumberOrLabel) {
  for (const char* chip : {"/dev/gpiochip1", "gpiochip1", "1", "raspberrypi-exp-gpio"}) {
    GpioFixture f;
    ASSERT_TRUE(f.Start(std::string("gpio:") + chip + ":0,1,2,3,4,5,6,7")) << chip << f.error;
    EXPECT_EQ(f.gpio.openPath, "/dev/gpiochip1") << chip;
  }
  GpioFixture f;
  f.gpio.chips[0].openError = EACCES;
  EXPECT_FALSE(f.Start("gpio:nosuch:0,1,2,3,4,5,6,7"));
  EXPECT_EQ(f.error,
            "no GPIO chip is called 'nosuch'; this machine has gpiochip1 (raspberrypi-exp-gpio); "
            "cannot open GPIO chip /dev/gpiochip0: Permission denied (the user needs read and "
            "write access to it: run as root, or join the group that owns it)");
}

TEST(GpioContacts, WhatCannotBeUsedAtStartIsNamed) {
  struct Case {
    const char* choice;
    std::function<void(FakeGpioState&)> arrange;
    const char* error;
  };
  auto none = [](FakeGpioState&) {};
  const Case cases[] = {
      {"gpio:0:17,27,22,23,24,25,5,6", [](FakeGpioState& s) { s.chips.clear(); },
       "this machine has no GPIO chip (no /dev/gpiochip*)"},
      {"gpio:/dev/gpiochip7:17,27,22,23,24,25,5,6", none,
       "cannot open GPIO chip /dev/gpiochip7: No such file or directory"},
      {"gpio:/dev/null:17,27,22,23,24,25,5,6",
       [](FakeGpioState& s) {
         s.chips.push_back({"/dev/null", {}, {}, ENOTTY});
       },
       "/dev/null is not a GPIO chip"},
      {"gpio:0:60,27,22,23,24,25,5,6", none,
       "point 1: GPIO chip gpiochip0 has no line 60 (its lines are 0 to 53)"},
      {"gpio:0:17,27,GPIO99,23,24,25,5,6", none,
       "point 3: GPIO chip gpiochip0 has no line named 'GPIO99'"},
      {"gpio:0:17,27,22,17,24,25,5,6", none,
       "points 1 and 4 both name line 17 of GPIO chip gpiochip0"},
      {"gpio:0:17,27,22,23,24,25,5", none, "give eight lines, one per point, not 7"},
      {"gpio", none, "name the GPIO chip and its eight lines: gpio:CHIP:L1,...,L8"},
      {"gpio:0:17,27,22,23,24,25,5,6",
       [](FakeGpioState& s) {
         s.chips[0].lines[23] = {"GPIO23", "w1-gpio", true};
       },
       "line 23 (GPIO23) of GPIO chip gpiochip0 is in use by \"w1-gpio\""},
      {"gpio:0:17,27,22,23,24,25,5,6",
       [](FakeGpioState& s) {
         s.chips[0].lines[5] = {"", "", true};
       },
       "line 5 of GPIO chip gpiochip0 is in use by another program or driver (the kernel does "
       "not say which)"},
      {"gpio:0:17,27,22,23,24,25,5,6", [](FakeGpioState& s) { s.lineInfoError = EINVAL; },
       "cannot read line 17 of GPIO chip gpiochip0: Invalid argument (this needs version 2 of "
       "the kernel's GPIO interface, Linux 5.10 or later)"},
      {"gpio:0:17,27,22,23,24,25,5,6", [](FakeGpioState& s) { s.requestError = ENXIO; },
       "cannot request lines 17,27,22,23,24,25,5,6 of GPIO chip gpiochip0 as inputs: No such "
       "device or address (the kernel's debounce needs an interrupt on each line, which not "
       "every chip has: try debounce=0)"},
      {"gpio:0:17,27,22,23,24,25,5,6:debounce=0", [](FakeGpioState& s) { s.readError = EIO; },
       "cannot read lines 17,27,22,23,24,25,5,6 of GPIO chip gpiochip0: Input/output error"},
  };
  for (const Case& c : cases) {
    GpioFixture f;
    c.arrange(f.gpio);
    EXPECT_FALSE(f.Start(c.choice)) << c.choice;
    EXPECT_EQ(f.error, c.error) << c.choice;
  }
}

TEST(GpioContacts, LinesFailingWhileRunningCountAsOpenAndAreRequestedAgain) {
  GpioFixture f;
  ASSERT_TRUE(f.Start(std::string("gpio:0:") + kLines)) << f.error;
  EXPECT_EQ(f.Read(), kAllNormal);

  // The chip goes (a USB expander unplugged): every contact open, logged once.
  f.gpio.readError = ENODEV;
  f.gpio.chips[0].openError = ENOENT;
  EXPECT_EQ(f.Read(), kAllInAlarm);
  ASSERT_EQ(f.log.size(), 1u);
  EXPECT_EQ(f.log[0],
            "GPIO chip gpiochip0: reading the lines failed (No such device): every contact "
            "counts as open until they can be requested again");

  // Tried again each second; the same failure is logged once, then counted.
  EXPECT_EQ(f.Read(kGpioRetryUs), kAllInAlarm);
  EXPECT_EQ(f.Read(kGpioRetryUs), kAllInAlarm);
  ASSERT_EQ(f.log.size(), 2u);
  EXPECT_EQ(f.log[1],
            "GPIO lines still cannot be used: cannot open GPIO chip /dev/gpiochip0: No such file "
            "or directory");

  f.gpio.readError = 0;
  f.gpio.chips[0].openError = 0;
  EXPECT_EQ(f.Read(kGpioRetryUs), kAllNormal);
  ASSERT_EQ(f.log.size(), 4u);
  EXPECT_EQ(f.log[2],
            "GPIO lines still cannot be used: cannot open GPIO chip /dev/gpiochip0: No such file "
            "or directory (again 1 time)");
  EXPECT_EQ(f.log[3],
            "GPIO chip gpiochip0: lines 17,27,22,23,24,25,5,6 requested again; the contacts are "
            "read again");
  EXPECT_EQ(f.gpio.requests.size(), 2u);
}

bool Readable(int fd) {
  pollfd poll{fd, POLLIN, 0};
  return fd >= 0 && ::poll(&poll, 1, 0) == 1;
}

int FdOf(WakeSource& wake) {
  std::span<const int> fds = wake.WakeFds();
  return fds.empty() ? -1 : fds[0];
}

TEST(GpioContacts, AnEdgeWakesTheLoopAndTheNextPassReadsTheLines) {
  GpioFixture f;
  ASSERT_TRUE(f.Start(std::string("gpio:0:") + kLines)) << f.error;
  EXPECT_TRUE(f.gpio.requests.at(0).edgeEvents);
  WakeSource* wake = f.backend.get();
  EXPECT_EQ(f.Read(), kAllNormal);
  int fd = FdOf(*wake);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(wake->NextLookUs(f.fake.clock.NowUs()), WakeSource::kNever)
      << "the edges tell of every change: no pass of its own";
  EXPECT_FALSE(Readable(fd));

  f.gpio.SetActive(0xFF & ~0x01u);
  ASSERT_TRUE(Readable(fd));
  EXPECT_TRUE(wake->Woken(fd, f.fake.clock.NowUs()));
  EXPECT_FALSE(Readable(fd)) << "the events are taken";
  EXPECT_EQ(f.Read(1), (AxisCounts{318, 76, 76, 76})) << "read at once, not at the next poll";

  // Failed lines have no descriptor; their retry is the next look.
  f.gpio.readError = ENODEV;
  EXPECT_EQ(f.Read(), kAllInAlarm);
  EXPECT_EQ(FdOf(*wake), -1);
  uint64_t failedAt = f.fake.clock.NowUs();  // the pass read a little after the trigger
  EXPECT_GT(wake->NextLookUs(failedAt), failedAt + kGpioRetryUs - 10000);
  EXPECT_LE(wake->NextLookUs(failedAt), failedAt + kGpioRetryUs);
  f.gpio.readError = 0;
  EXPECT_EQ(f.Read(kGpioRetryUs), (AxisCounts{318, 76, 76, 76}));
  EXPECT_EQ(FdOf(*wake), fd);
  EXPECT_EQ(wake->NextLookUs(f.fake.clock.NowUs()), WakeSource::kNever);
}

TEST(GpioContacts, LinesThatGiveNoEdgesAreReadOnPasses) {
  GpioFixture f;
  f.gpio.edgeError = ENXIO;
  ASSERT_TRUE(f.Start(std::string("gpio:0:") + kLines + ":debounce=0")) << f.error;
  ASSERT_EQ(f.gpio.requests.size(), 1u);
  EXPECT_FALSE(f.gpio.requests[0].edgeEvents);
  EXPECT_EQ(f.Read(), kAllNormal);
  WakeSource* wake = f.backend.get();
  EXPECT_EQ(FdOf(*wake), -1);
  uint64_t now = f.fake.clock.NowUs();
  EXPECT_GT(wake->NextLookUs(now), now);
  EXPECT_LE(wake->NextLookUs(now), now + kSourcePassUs);
  EXPECT_EQ(wake->NextLookUs(now + 2000000), WakeSource::kNever) << "the port no longer read";
  EXPECT_TRUE(f.log.empty());
}

TEST(ContactChoices, OptionValuesFillTheSettingsOrAreRefused) {
  ContactSettings settings;
  std::string error;
  ASSERT_TRUE(ParseContactChoice("buttons:2:closed=released", settings, error)) << error;
  EXPECT_EQ(settings.buttons.joystick, 2);
  EXPECT_FALSE(settings.buttons.pressedIsClosed);
  settings = {};
  ASSERT_TRUE(ParseContactChoice("buttons", settings, error)) << error;
  EXPECT_EQ(settings.buttons.joystick, 0);
  EXPECT_TRUE(settings.buttons.pressedIsClosed);
  ASSERT_TRUE(ParseContactChoice("buttons:closed=released", settings, error)) << error;
  EXPECT_FALSE(settings.buttons.pressedIsClosed);

  // What a configuration file gave stays unless the option names it.
  settings = {};
  settings.gpio.lines = {"1", "2", "3", "4", "5", "6", "7", "8"};
  settings.gpio.debounceMs = 5;
  ASSERT_TRUE(ParseContactChoice("gpio:gpiochip2", settings, error)) << error;
  EXPECT_EQ(settings.gpio.chip, "gpiochip2");
  EXPECT_EQ(settings.gpio.lines.size(), 8u);
  EXPECT_EQ(settings.gpio.debounceMs, 5u);

  struct Refused {
    const char* choice;
    const char* error;
  };
  const Refused refused[] = {
      {"buttons:300", "the joystick number must be 0 to 255"},
      {"buttons:99999999999", "the joystick number must be 0 to 255"},
      {"buttons:x", "'x' is not a setting; use closed=pressed or closed=released"},
      {"buttons:1:closed=open", "'closed=open' is not a setting"},
      {"buttons:1:closed=pressed:2", "use buttons, buttons:N or buttons:N:SETTINGS"},
      {"gpio::1,2,3,4,5,6,7,8", "the GPIO chip is missing: gpio:CHIP:L1,...,L8"},
      {"gpio:0:1,,3,4,5,6,7,8", "a line is missing from '1,,3,4,5,6,7,8'"},
      {"gpio:0:1,2,3,4,5,6,7,8:debounce=1001", "'debounce=1001' is not a setting; use closed="},
      {"gpio:0:1,2,3,4,5,6,7,8:closed=pressed", "'closed=pressed' is not a setting"},
      {"gpio:0:1,2,3,4,5,6,7,8:debounce=5:x", "use gpio:CHIP:L1,...,L8 or"},
  };
  for (const Refused& r : refused) {
    ContactSettings fresh;
    EXPECT_FALSE(ParseContactChoice(r.choice, fresh, error)) << r.choice;
    EXPECT_EQ(error.rfind(r.error, 0), 0u) << r.choice << ": " << error;
  }

  fake::FakePlatform fake;
  EXPECT_EQ(MakeGamePort("gpio:0", fake.clock, error), nullptr);
  EXPECT_EQ(error, "--gameport=gpio:0: give eight lines, one per point, not 0");
}

// The real device on what this machine has: no GPIO chip.
TEST(KernelGpio, WhatIsNotAChipIsRefusedAndNothingIsReadBeforeARequest) {
  KernelGpio gpio;
  GpioChipInfo info;
  EXPECT_EQ(gpio.OpenChip("/dev/null", info), ENOTTY);
  EXPECT_EQ(gpio.OpenChip("/nonexistent/gpiochip0", info), ENOENT);
  uint64_t active = 0;
  EXPECT_EQ(gpio.ReadLines(active), EBADF);
  EXPECT_EQ(gpio.RequestLines({}), EINVAL);
}

}  // namespace
}  // namespace zuduzer
