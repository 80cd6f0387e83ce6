// The music-string player: notes, rests, lengths, octaves, tempo and articulation, on the tone
// generator.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace zuduzer {

struct Context;

// Frequencies in whole hertz, indexed 1 to 120 (index 0 unused).
using FrequencyTable = std::array<uint16_t, 121>;

struct MusicState {
  FrequencyTable frequencies{};
  int16_t musicOctave = 3;
  int16_t musicLength = 4;
  int16_t musicTempo = 120;
  int16_t musicArticulation = 7;
};

void InitMusic(Context& ctx);
// Ctrl-C typed during a note ends the program with exit code 0.
void PlayTune(Context& ctx, std::string_view tune);

}  // namespace zuduzer
