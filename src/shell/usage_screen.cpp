#include "context.hpp"
#include "shell/info_screens.hpp"

namespace zuduzer {

void ShowUsageScreen(Context& ctx) { ctx.console.GotoXY(1, 24); }

}  // namespace zuduzer
