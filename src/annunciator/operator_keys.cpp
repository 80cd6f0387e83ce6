#include "annunciator/operator_keys.hpp"

#include "context.hpp"

namespace zuduzer {

void HandleOperatorKey(Context& ctx) {
  ctx.flags.lastKey = ctx.platform.keyboard.ReadKey();
  ctx.platform.keyboard.Flush();
}

void ShowQuitScreen(Context&) {}

}  // namespace zuduzer
