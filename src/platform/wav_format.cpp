#include "platform/wav_format.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace zuduzer {

std::array<uint8_t, kWavHeaderBytes> WavHeader(uint32_t sampleRate, uint64_t dataBytes) {
  const auto data = static_cast<uint32_t>(std::min<uint64_t>(dataBytes, 0xFFFFFFFFull - 36));
  std::array<uint8_t, kWavHeaderBytes> h{};
  auto put32 = [&h](size_t at, uint32_t v) {
    for (size_t i = 0; i < 4; ++i) h[at + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  auto put16 = [&h](size_t at, uint16_t v) {
    h[at] = static_cast<uint8_t>(v);
    h[at + 1] = static_cast<uint8_t>(v >> 8);
  };
  std::memcpy(h.data(), "RIFF", 4);
  put32(4, 36 + data);
  std::memcpy(h.data() + 8, "WAVEfmt ", 8);
  put32(16, 16);
  put16(20, 1);  // PCM
  put16(22, 1);  // mono
  put32(24, sampleRate);
  put32(28, sampleRate * 2);
  put16(32, 2);
  put16(34, 16);
  std::memcpy(h.data() + 36, "data", 4);
  put32(40, data);
  return h;
}

void AppendPcm16(std::span<const float> samples, std::vector<uint8_t>& out) {
  out.reserve(out.size() + 2 * samples.size());
  for (float s : samples) {
    auto v = static_cast<int16_t>(std::lround(std::clamp(s, -1.0f, 1.0f) * 32767.0f));
    out.push_back(static_cast<uint8_t>(v & 0xFF));
    out.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
  }
}

}  // namespace zuduzer
