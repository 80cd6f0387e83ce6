// The bytes of a 16-bit mono PCM WAV file, the one format the program and its tools write
// sound in. Pure: the caller writes the bytes where it likes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace zuduzer {

inline constexpr size_t kWavHeaderBytes = 44;

// The header before dataBytes of samples. Past 4 GiB (about 12 hours at 48 kHz) it keeps the
// largest sizes it can hold.
std::array<uint8_t, kWavHeaderBytes> WavHeader(uint32_t sampleRate, uint64_t dataBytes);

// Samples of -1 to 1 (clamped beyond) as 16-bit little-endian PCM, appended to out.
void AppendPcm16(std::span<const float> samples, std::vector<uint8_t>& out);

}  // namespace zuduzer
