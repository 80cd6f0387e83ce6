// The live loop of ALARM mode: the four game-port inputs, decoded with the thresholds of
// IOSET.DAT, drive the eight points.
#pragma once

#include <array>
#include <cstdint>

namespace zuduzer {

struct Context;

using Thresholds = std::array<int16_t, 12>;    // T1..T12
using AxisCounts = std::array<int16_t, 4>;     // masks 1, 2, 4, 8

void RunLiveScan(Context& ctx);
AxisCounts ReadGamePort(Context& ctx);

}  // namespace zuduzer
