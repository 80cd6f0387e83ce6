// Days of operation of the whole program on the fake machine. The length and the seed come
// from ZUDUZER_SOAK_DAYS (7 by default) and ZUDUZER_SOAK_SEED (fixed by default), and
// ZUDUZER_SOAK_SECONDS bounds the real time; scripts/soak.sh runs a year with a new seed.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "soak/soak_run.hpp"

namespace zuduzer::soak {
namespace {

double DaysWanted() {
  const char* days = std::getenv("ZUDUZER_SOAK_DAYS");
  return days != nullptr ? std::strtod(days, nullptr) : 7.0;
}

double SecondsAllowed() {
  const char* seconds = std::getenv("ZUDUZER_SOAK_SECONDS");
  return seconds != nullptr ? std::strtod(seconds, nullptr) : 0.0;
}

uint64_t SeedWanted() {
  const char* seed = std::getenv("ZUDUZER_SOAK_SEED");
  return seed != nullptr ? std::strtoull(seed, nullptr, 10) : 20260101;
}

class Soak : public ::testing::TestWithParam<SoakCase> {};

TEST_P(Soak, RulesHoldDayAfterDay) {
  const SoakResult result = RunSoak(GetParam(), SeedWanted(), DaysWanted(), SecondsAllowed());
  std::printf("%s\n", result.summary.c_str());
  EXPECT_TRUE(result.ok) << result.failure;
}

INSTANTIATE_TEST_SUITE_P(Modes, Soak,
                         ::testing::Values(SoakCase{"DemoFullAlarm", true, 0, 0},
                                           SoakCase{"AlarmFullAlarm", false, 0, 0},
                                           SoakCase{"AlarmStatusOnly", false, 1, 1}),
                         [](const auto& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace zuduzer::soak
