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
  for (int hz = 12000; hz > 1400; hz -= 100) {
    Tone(ctx, hz);
    Wait(ctx, 6);
  }
  Silence(ctx);
}

void ConLowSound(Context& ctx) {
  for (int hz = 37; hz <= 100; ++hz) {
    Tone(ctx, hz);
    Wait(ctx, 6);
  }
  Silence(ctx);
}

void DrillSound(Context& ctx) {
  for (int burst = 0; burst < 20; ++burst) {
    for (int hz = 5700; hz < 16000; hz += 1500) {
      Tone(ctx, hz);
      Wait(ctx, 5);
      Silence(ctx);
    }
  }
  Wait(ctx, 300);
}

void MachSound(Context& ctx) {
  for (int hz = 400; hz > 100; hz -= 10) {
    Tone(ctx, hz);
    Wait(ctx, 3);
    Tone(ctx, static_cast<int>(std::lround(hz / 2.0 + 37)));
    Wait(ctx, 3);
    Tone(ctx, static_cast<int>(std::lround(hz / 3.0 + 37)));
    Wait(ctx, 3);
  }
  Silence(ctx);
}

void ExtraSound(Context& ctx) {
  for (int sweep = 0; sweep < 5; ++sweep) {
    for (int hz = 300; hz < 1800; hz += 150) {
      Tone(ctx, hz);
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
