// A soak run: the whole program (DEMO or ALARM) on the fake machine for days of virtual time,
// in a world of random contact changes, operator keys, printer and disk faults and clock steps,
// with the panel's rules checked at every key test.
#pragma once

#include <cstdint>
#include <string>

namespace zuduzer::soak {

struct SoakCase {
  const char* name;
  bool demo;
  int16_t autoAcknowledge;
  int16_t autoReset;
};

struct SoakResult {
  bool ok = true;
  std::string failure;  // the first broken rule, with the time and the screen
  std::string summary;  // the figures of the run
  double days = 0;      // simulated
};

// Runs for the days of virtual time, or, when seconds is above 0, until the midnight after that
// much real time has passed.
SoakResult RunSoak(const SoakCase& soakCase, uint64_t seed, double days, double seconds = 0);

}  // namespace zuduzer::soak
