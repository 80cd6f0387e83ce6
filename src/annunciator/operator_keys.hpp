// The operator's keys while a scan loop runs, and the closing screen.
#pragma once

namespace zuduzer {

struct Context;

void HandleOperatorKey(Context& ctx);
void ShowQuitScreen(Context& ctx);

}  // namespace zuduzer
