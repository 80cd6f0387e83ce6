#include "recorder/texts.hpp"

#include <gtest/gtest.h>

#include "fakes/fake_platform.hpp"
#include "recorder/private/recorder.hpp"

namespace zuduzer {
namespace {

TEST(Texts, DateAndTimeFollowTheLocalClock) {
  struct Case {
    LocalDateTime now;
    std::string date;
    std::string time;
  };
  const Case cases[] = {
      {{1990, 1, 15, 1, 9, 5}, "Mon., Jan. 15, 1990", " 9:05 am"},
      {{1991, 3, 1, 5, 0, 30}, "Fri., Mar.  1, 1991", "12:30 am"},
      {{2024, 12, 10, 2, 12, 0}, "Tue., Dec. 10, 2024", "12:00 pm"},
      {{1999, 10, 31, 0, 23, 59}, "Sun., Oct. 31, 1999", "11:59 pm"},
      {{2001, 7, 7, 6, 13, 1}, "Sat., Jul.  7, 2001", " 1:01 pm"},
  };
  for (const Case& c : cases) {
    fake::Fixture f;
    f.fake.clock.start = c.now;
    EXPECT_EQ(DateText(f.ctx), c.date);
    EXPECT_EQ(TimeText(f.ctx), c.time) << c.date;
  }
}

// Runs of the panel across midnight, a new year and a leap day, and a clock set back.
TEST(Texts, DateRollsOverWithTheClock) {
  struct Case {
    LocalDateTime start;
    uint64_t runUs;
    int64_t setUs;  // the clock set on or back after the run
    std::string date;
    std::string time;
  };
  const Case cases[] = {
      {{1999, 12, 31, 5, 23, 59}, 60000000, 0, "Sat., Jan.  1, 2000", "12:00 am"},
      {{2000, 2, 28, 1, 23, 0}, 3600000000, 0, "Tue., Feb. 29, 2000", "12:00 am"},
      {{2000, 3, 1, 3, 0, 30}, 0, -3600000000, "Tue., Feb. 29, 2000", "11:30 pm"},
  };
  for (const Case& c : cases) {
    fake::Fixture f;
    f.fake.clock.start = c.start;
    f.fake.clock.Advance(c.runUs);
    f.fake.clock.StepWallClock(c.setUs);
    EXPECT_EQ(DateText(f.ctx), c.date);
    EXPECT_EQ(TimeText(f.ctx), c.time) << c.date;
  }
}

TEST(Texts, SpacesAndPadding) {
  EXPECT_EQ(Spaces(0), "");
  EXPECT_EQ(Spaces(3), "   ");
  EXPECT_EQ(PadRight("", 21), std::string(21, ' '));
  EXPECT_EQ(PadRight("FRONT DOOR CONTACT", 21), "FRONT DOOR CONTACT   ");
}

TEST(Texts, DeviceErrorMessagesFillTheMessageField) {
  struct Case {
    int16_t code;
    std::string message;  // empty: nothing is written
  };
  const Case cases[] = {
      {152, "DEVICE NOT READY"},
      {2, " FILE NOT FOUND "},
      {4, " < ** ERROR ** >"},
      {101, "DISK WRITE ERROR"},
      {106, "   FILE ERROR   "},
      {158, " **** ERROR *** "},
      {162, " HARDWARE ERROR "},
      {0, ""},
      {107, ""},
      {163, ""},
      {-1, ""},
  };
  for (const Case& c : cases) {
    fake::Fixture f;
    f.ctx.console.WriteAt(63, 23, std::string(16, '.'));
    ShowDeviceError(f.ctx, c.code);
    std::string expected = c.message.empty() ? std::string(16, '.') : c.message;
    EXPECT_EQ(f.fake.Text(63, 23, 16), expected) << c.code;
    EXPECT_EQ(f.fake.Attr(63, 23), c.message.empty() ? 0x07 : 0xCF) << c.code;
    EXPECT_EQ(f.fake.Text(79, 23, 1), " ") << c.code;
    // The colours are set even when nothing is written.
    EXPECT_EQ(f.ctx.console.Attribute(), 0xCF) << c.code;
  }
}

}  // namespace
}  // namespace zuduzer
