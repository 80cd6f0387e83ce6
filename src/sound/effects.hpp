// The PC-speaker vocabulary: the five alarm effects, the three interface sounds and the keyboard
// flush. Each returns only when its sound has finished, with the speaker silent.
#pragma once

#include <cstdint>

namespace zuduzer {

struct Context;

void PlaySoundStyle(Context& ctx, int16_t style);
void DrillSound(Context& ctx);
void ConLowSound(Context& ctx);
void ExtraSound(Context& ctx);
void MachSound(Context& ctx);
void HavicSound(Context& ctx);
void LowBuzz(Context& ctx);
void Warble(Context& ctx);
void Chirp(Context& ctx);
void FlushKeyboard(Context& ctx);

}  // namespace zuduzer
