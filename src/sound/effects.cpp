#include "sound/effects.hpp"

#include <cmath>

#include "context.hpp"

namespace zuduzer {
namespace {

void Tone(Context& ctx, int hz) {
  ctx.platform.speaker.Tone(hz);
}
void Silence(Context& ctx) {
  ctx.platform.speaker.ToneOff();
}
void Wait(Context& ctx, int ms) {
  ctx.platform.clock.DelayMs(ms);
}

}  // namespace

void PlaySoundStyle(Context& ctx, int16_t style) {
  switch (style) {
    case Drill:
      DrillSound(ctx);
      break;
    case ConLow:
      ConLowSound(ctx);
      break;
    case Extra:
      ExtraSound(ctx);
      break;
    case Mach:
      MachSound(ctx);
      break;
    case Havic:
      HavicSound(ctx);
      break;
    default:
      break;
  }
}

void HavicSound(Context& ctx) {
  for (int f = 12000; f > 1400; f -= 100) {
    Tone(ctx, f);
    Wait(ctx, 6);
  }
  Silence(ctx);
}

void ConLowSound(Context& ctx) {
  for (int f = 37; f <= 100; ++f) {
    Tone(ctx, f);
    Wait(ctx, 6);
  }
  Silence(ctx);
}

void DrillSound(Context& ctx) {
  for (int burst = 0; burst < 20; ++burst) {
    for (int f = 5700; f < 16000; f += 1500) {
      Tone(ctx, f);
      Wait(ctx, 5);
      Silence(ctx);
    }
  }
  Wait(ctx, 300);
}

void MachSound(Context& ctx) {
  for (int f = 400; f > 100; f -= 10) {
    Tone(ctx, f);
    Wait(ctx, 3);
    Tone(ctx, static_cast<int>(std::lround(f / 2.0 + 37)));
    Wait(ctx, 3);
    Tone(ctx, static_cast<int>(std::lround(f / 3.0 + 37)));
    Wait(ctx, 3);
  }
  Silence(ctx);
}

void ExtraSound(Context& ctx) {
  for (int sweep = 0; sweep < 5; ++sweep) {
    for (int f = 300; f < 1800; f += 150) {
      Tone(ctx, f);
      Wait(ctx, 8);
    }
  }
  Silence(ctx);
}

void LowBuzz(Context& ctx) {
  for (int i = 0; i < 2; ++i) {
    Tone(ctx, 50);
    Wait(ctx, 100);
    Silence(ctx);
    Wait(ctx, 50);
  }
}

void Warble(Context& ctx) {
  for (int i = 0; i < 3; ++i) {
    Tone(ctx, 700);
    Wait(ctx, 50);
    Tone(ctx, 400);
    Wait(ctx, 50);
  }
  Silence(ctx);
}

void Chirp(Context& ctx) {
  for (int i = 0; i < 4; ++i) {
    Tone(ctx, 900);
    Wait(ctx, 50);
  }
  Silence(ctx);
}

void FlushKeyboard(Context& ctx) {
  ctx.platform.keyboard.Flush();
}

}  // namespace zuduzer
