// The title, caution and usage screens.
#pragma once

namespace zuduzer {

struct Context;

void ShowTitleScreen(Context& ctx);
void ShowCautionScreen(Context& ctx);
void ShowUsageScreen(Context& ctx);

}  // namespace zuduzer
