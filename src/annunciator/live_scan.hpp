// The live loop of ALARM mode: the four game-port inputs, decoded with the thresholds of
// IOSET.DAT, drive the eight points.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace zuduzer {

struct Context;

using Thresholds = std::array<int16_t, 12>;  // T1..T12: low, middle, high of each input
using AxisCounts = std::array<int16_t, 4>;   // masks 1, 2, 4, 8

inline constexpr std::array<uint8_t, 4> kInputMasks = {1, 2, 4, 8};
// The thresholds of an input that is not used (skipped in the calibration): no count meets them,
// so its two points always show normal.
inline constexpr std::array<int16_t, 3> kUnusedInputThresholds = {32767, -32768, -32768};
inline constexpr std::string_view kThresholdsFile = "IOSET.DAT";

void RunLiveScan(Context& ctx);
AxisCounts ReadGamePort(Context& ctx);
// One input's measurement: wait out its running timer, trigger, count the reads; a count that
// reaches 65535 reads is -1.
int16_t ReadGameInput(Context& ctx, uint8_t mask);

}  // namespace zuduzer
