// The live loop of ALARM mode: the four game-port inputs, decoded with the thresholds of
// IOSET.DAT, drive the eight points.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace zuduzer {

struct Context;

using Thresholds = std::array<int16_t, 12>;  // T1..T12: low, middle, high of each input
using AxisCounts = std::array<int16_t, 4>;   // masks 1, 2, 4, 8

inline constexpr std::array<uint8_t, 4> kInputMasks = {1, 2, 4, 8};
inline constexpr int kMaxPortReads = 65535;  // a count that reaches it is held as -1
inline constexpr std::string_view kThresholdsFile = "IOSET.DAT";

void RunLiveScan(Context& ctx);
AxisCounts ReadGamePort(Context& ctx);
// One input's measurement: wait out its running timer, trigger, count the reads.
int16_t ReadGameInput(Context& ctx, uint8_t mask);

// Reads IOSET.DAT; the I/O result of opening it (thresholds untouched unless 0). A short or
// damaged file is read as the rules say and named in the log.
int LoadThresholds(Context& ctx, Thresholds& thresholds);
// damage, when given, says what is wrong with a short or damaged file ("" for a whole one).
Thresholds ParseThresholds(std::string_view text, std::string* damage = nullptr);

// Which of the decoding tests a count meets; M - 1 and H - 1 wrap in 16 bits.
struct BandTests {
  bool oddLow;   // L < c < M - 1
  bool oddHigh;  // c > H - 1
  bool even;     // c > M - 1
};
BandTests TestBands(int16_t count, int16_t low, int16_t middle, int16_t high);

// Decodes input 0..3 (points 2i+1 and 2i+2) for this pass and dispatches its points.
void DecodeInput(Context& ctx, int input, int16_t count, const Thresholds& thresholds);

}  // namespace zuduzer
