// The printer set-up dialogue at the start of a DEMO or ALARM run.
#pragma once

namespace zuduzer {

struct Context;

void RunPrinterSetup(Context& ctx);

}  // namespace zuduzer
