// The calibration tool's own parts, reached by its tests: the checks of the readings and the
// thresholds and file made from them.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "annunciator/live_scan.hpp"

namespace zuduzer {

// The readings of one input in calibration order: both normal, odd point alone, even point
// alone, both in alarm.
using InputReadings = std::array<int16_t, 4>;
using InputThresholds = std::array<int16_t, 3>;  // low, middle, high

// Adjacent readings closer than this are too near to tell apart reliably.
inline constexpr int kMinReadingGap = 4;

// An unused input: no count ever meets a test (M - 1 and H - 1 wrap to 32767).
inline constexpr InputThresholds kUnusedInput = kUnusedInputThresholds;

enum class ReadingProblem {
  None,
  NoReading,       // a time-out, or a count beyond 32767
  OddNotAbove,     // odd point alone does not read above both normal
  EvenNotAbove,    // even point alone does not read above odd point alone
  BothNotHighest,  // both in alarm does not read highest
  TooClose,        // in order, but two readings less than kMinReadingGap apart
};

// The first problem of the readings, and which reading (0..3) it concerns.
ReadingProblem CheckReadings(const InputReadings& readings, int& which);
// Thresholds midway between readings that passed CheckReadings.
InputThresholds ThresholdsFor(const InputReadings& readings);
// IOSET.DAT: twelve lines of one whole number each, CR LF.
std::string ThresholdFileText(const Thresholds& thresholds);

}  // namespace zuduzer
