#include "platform/emulated_game_port.hpp"

#include <gtest/gtest.h>

#include "annunciator/live_scan.hpp"
#include "fakes/game_port_fixture.hpp"

namespace zuduzer {
namespace {

using V = InputValue;

TEST(EmulatedGamePort, CountsFollowTheResistanceOrTheGivenCount) {
  struct Case {
    InputValue input;
    int16_t count;
  };
  const Case cases[] = {
      {V::Resistance(0), 25},         // 24.2 us
      {V::Resistance(800), 33},       // exactly 33.0 us: the 33rd read finds the bit fallen
      {V::Resistance(1000), 36},      // 35.2 us
      {V::Resistance(100000), 1125},  // 1124.2 us
      {V::ExactCount(1), 1},
      {V::ExactCount(777), 777},
      {V::ExactCount(40000), -25536},  // held in 16 signed bits
      {V::ExactCount(65534), -2},
      {V::ExactCount(65535), -1},
      {V::Nothing(), -1},
      {V::Resistance(6000000), -1},  // beyond 65535 reads
  };
  for (const Case& c : cases) {
    fake::GamePortFixture f;
    f.SetInputs({c.input, V::Nothing(), V::Nothing(), V::Nothing()});
    EXPECT_EQ(ReadGameInput(f.ctx, 1), c.count)
        << "kind " << int(c.input.kind) << " value " << c.input.value;
  }
}

TEST(EmulatedGamePort, ReadGamePortMeasuresEachInputInMaskOrder) {
  fake::GamePortFixture f;
  f.SetInputs({V::ExactCount(300), V::Resistance(100000), V::Nothing(), V::ExactCount(90)});
  EXPECT_EQ(ReadGamePort(f.ctx), (AxisCounts{300, 1125, -1, 90}));
  // Again, with the timers left running from the first pass.
  EXPECT_EQ(ReadGamePort(f.ctx), (AxisCounts{300, 1125, -1, 90}));
}

TEST(EmulatedGamePort, EveryReadCostsOneMicrosecond) {
  fake::GamePortFixture f;
  f.SetInputs({V::Nothing(), V::Nothing(), V::Nothing(), V::Nothing()});
  ReadGamePort(f.ctx);  // from the second pass on, each time-out also waits out its running timer
  uint64_t start = f.fake.clock.NowUs();
  EXPECT_EQ(ReadGamePort(f.ctx), (AxisCounts{-1, -1, -1, -1}));
  EXPECT_EQ(f.fake.clock.NowUs() - start, 8u * 65535);
}

TEST(EmulatedGamePort, AWriteDoesNotRetriggerARunningTimer) {
  fake::GamePortFixture f;
  f.SetInputs({V::ExactCount(1000), V::Nothing(), V::Nothing(), V::Nothing()});
  f.port.Write(0);
  for (int i = 0; i < 400; ++i) ASSERT_EQ(f.port.Read() & 1, 1);
  f.port.Write(0);
  int reads = 1;
  while (f.port.Read() & 1) ++reads;
  EXPECT_EQ(reads, 600);
}

TEST(EmulatedGamePort, AnInputThatTimesOutIsOpenAndAChangeCountsAtTheNextTrigger) {
  // Any resistance whose timer would outlast 65535 reads is open: a long timer must not hold the
  // input at -1 after it changes, and 11 ns per ohm must not overflow into a short circuit.
  const InputValue timingOut[] = {V::Nothing(),
                                  V::Resistance(5955437),
                                  V::Resistance(1000000000),
                                  V::Resistance(1000000000000),
                                  V::Resistance(1676976733973595602),  // 11 x ohms wraps to 6
                                  V::Resistance(INT64_MAX)};
  for (const InputValue& input : timingOut) {
    fake::GamePortFixture f;
    f.SetInputs({input, V::Nothing(), V::Nothing(), V::Nothing()});
    EXPECT_EQ(ExpectedReads(input), 65535) << input.value;
    EXPECT_EQ(ReadGameInput(f.ctx, 1), -1) << input.value;
    f.SetInputs({V::Resistance(1000), V::Nothing(), V::Nothing(), V::Nothing()});
    EXPECT_EQ(ReadGameInput(f.ctx, 1), 36) << input.value;
  }
  // The largest resistance that still falls within the reads.
  fake::GamePortFixture f;
  f.SetInputs({V::Resistance(5955436), V::Nothing(), V::Nothing(), V::Nothing()});
  EXPECT_EQ(ReadGameInput(f.ctx, 1), -2);
}

TEST(EmulatedGamePort, ButtonBitsAreOneUnlessHeld) {
  struct Buttons : FixedInputs {
    uint8_t ButtonsDown() override { return down; }
    uint8_t down = 0;
  } source;
  fake::FakeClock clock;
  EmulatedGamePort port(clock, source);
  EXPECT_EQ(port.Read() & 0xF0, 0xF0);
  source.down = 0b0101;
  EXPECT_EQ(port.Read() & 0xF0, 0xA0);
}

TEST(EmulatedGamePort, ExpectedReadsMatchesAMeasurement) {
  for (int64_t ohms : {0, 4700, 22000, 47000, 99999}) {
    fake::GamePortFixture f;
    f.SetInputs({V::Resistance(ohms), V::Nothing(), V::Nothing(), V::Nothing()});
    EXPECT_EQ(ReadGameInput(f.ctx, 1), ExpectedReads(V::Resistance(ohms))) << ohms;
  }
}

}  // namespace
}  // namespace zuduzer
