#include "platform/clock.hpp"

#include <cmath>

namespace zuduzer {

uint32_t TicksSinceMidnight(double secondsSinceMidnight) {
  if (secondsSinceMidnight < 0) secondsSinceMidnight = 0;
  return static_cast<uint32_t>(std::floor(secondsSinceMidnight * kTicksPerSecond));
}

}  // namespace zuduzer
