#include "annunciator/demo_scan.hpp"

#include "annunciator/private/annunciator.hpp"
#include "context.hpp"
#include "sound/effects.hpp"

namespace zuduzer {

void RunDemoScan(Context& ctx) {
  for (DemoContact& contact : ctx.demo) contact = DemoContact{};
  ctx.flags.quietPass = 1;
  ctx.flags.stopRequested = 0;
  ctx.console.TextColor(Blinking(Colour::Yellow));
  ctx.console.TextBackground(Colour::Blue);
  ctx.console.WriteAt(6, 21, "DEMO");
  ctx.flags.demoMode = 1;
  ScanBegins(ctx);

  do {
    ctx.platform.keyboard.PassBegins();
    ctx.platform.supervisor.Alive();
    WriteClockLine(ctx, 14, "Date:", "   Current Time is:");
    for (int k = 1; k <= kPointCount; ++k) ctx.points[k].inputActive = 0;
    ctx.flags.quietPass = 1;
    for (int k = 1; k <= kPointCount; ++k) {
      DemoContact& contact = ctx.demo[static_cast<size_t>(k - 1)];
      if (contact.demoContact == 1) {
        ctx.points[k].inputActive = 1;
        DispatchPoint(ctx, k);
        // Cleared only after the dispatch, so Q and X still work during this first display.
        contact.demoArmed = 0;
        ctx.flags.quietPass = 0;
      }
      if (ctx.points[k].inputActive == 0 && ctx.points[k].sequenceState > SequenceState::Normal) {
        DispatchPoint(ctx, k);
      }
    }
    while (ctx.platform.keyboard.KeyPressed()) {
      HandleOperatorKey(ctx);
      ToggleDemoContacts(ctx);
    }
  } while (ctx.flags.stopRequested == 0);
}

void ToggleDemoContacts(Context& ctx) {
  for (int k = 1; k <= kPointCount; ++k) {
    DemoContact& contact = ctx.demo[static_cast<size_t>(k - 1)];
    const bool digit = ctx.flags.lastKey == static_cast<uint8_t>('0' + k);
    if (digit && contact.demoArmed == 1) contact.demoContact = 1;
    if (digit && contact.demoArmed == 0) {
      contact.demoContact = 0;
      contact.demoArmed = 1;
    }
  }
  FlushKeyboard(ctx);
}

}  // namespace zuduzer
