// The recorded one-bit samples of the synthesizer: one block of 575 bytes per phoneme, in
// phoneme-table order. Within a block the bytes play in ascending order and within a byte the
// bits play in the order 0, 7, 6, 5, 4, 3, 2, 1. The data is made by tools/phoneme_synth.
#pragma once

#include <array>
#include <cstdint>

#include "sound/speech/phoneme_table.hpp"

namespace zuduzer {

// NOLINTNEXTLINE(readability-identifier-naming): the speech tables keep their own names
inline constexpr int phonemeBlockSize = 575;
inline constexpr int kSampleStoreSize = phonemeBlockSize * kPhonemeCount;  // 20125

// The bit positions of a byte in the order they are played.
inline constexpr std::array<int, 8> kBitPlayOrder = {0, 7, 6, 5, 4, 3, 2, 1};

// NOLINTNEXTLINE(readability-identifier-naming): the speech tables keep their own names
extern const std::array<uint8_t, kSampleStoreSize> SampleStore;

}  // namespace zuduzer
