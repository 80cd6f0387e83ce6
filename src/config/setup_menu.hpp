// The set-up menu of MENU mode and its option screens.
#pragma once

namespace zuduzer {

struct Context;

void RunSetupMenu(Context& ctx);

}  // namespace zuduzer
